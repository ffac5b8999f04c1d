#pragma once
// Helpers for the simulated camera's stream tests: a stream server on an ephemeral loopback
// port, a client that reads its frames, a libavcodec decoder and the client's picture measures.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "camera_state.h"
#include "media_video.h"
#include "stream/wire.h"
#include "stream_options.h"
#include "stream_server.h"
#include "test_patience.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace camsim::test {

// Small, fast defaults for tests: 320x240 H.264, a GOP of 10, a one-second loop.
StreamOptions SmallOptions();

// Every loop of the options, encoded before it returns; nothing and a reason on failure.
std::unique_ptr<VideoLibrary> BuildLibrary(const StreamOptions& options, std::string* error);

// A stream server on 127.0.0.1 with a port of its own, serving on a thread until destroyed.
class RunningServer {
public:
    explicit RunningServer(StreamOptions options);
    ~RunningServer();
    uint16_t port() const { return m_server->port(); }
    CameraState& state() { return m_state; }
    StreamServer& server() { return *m_server; }
    const VideoLibrary& video() const { return *m_video; }
    const StreamOptions& options() const { return m_options; }
    // Stops the server and waits for its thread.
    void Stop();

private:
    StreamOptions m_options;
    CameraState m_state;
    std::unique_ptr<VideoLibrary> m_video;
    std::unique_ptr<StreamServer> m_server;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;   // owned here, stopped and joined by Stop()
};

struct ReceivedFrame {
    lv::FrameHeader header;
    std::array<uint8_t, lv::kFrameHeaderSize> headerBytes{};
    std::vector<uint8_t> payload;
    // The capture time the camera stamped on the frame, in milliseconds since the connection
    // began: what pacing is checked against, since arrival times here depend on the machine.
    uint32_t timeMs() const { return lv::GetU32(headerBytes.data() + 8); }
};

// A client of the stream port.
class StreamClient {
public:
    // Connects to 127.0.0.1:port; connected() tells whether that worked.
    explicit StreamClient(uint16_t port, int timeoutMs = kPatienceMs);
    ~StreamClient();
    bool connected() const { return m_sock >= 0; }
    int error() const { return m_error; }
    int socket() const { return m_sock; }

    // Exactly n bytes, or fewer when the camera closed or nothing came for timeoutMs.
    std::vector<uint8_t> Read(size_t n, int timeoutMs = kPatienceMs);
    // One media frame; nothing on close or time-out.
    std::optional<ReceivedFrame> ReadFrame(int timeoutMs = kPatienceMs);
    // True when the camera closes the connection (a read returns 0) within timeoutMs, dropping
    // what arrives until then.
    bool ClosedWithin(int timeoutMs);
    // One recv call of at most n bytes; -1 on time-out or error, 0 on close.
    long RecvOnce(uint8_t* data, size_t n, int timeoutMs = kPatienceMs);

private:
    int m_sock = -1;
    int m_error = 0;
};

// libavcodec's decoder for the stream's codec.
class Decoder {
public:
    explicit Decoder(VideoCodec codec);
    ~Decoder();
    // Decodes one access unit; the picture, or nothing when none came out.
    const AVFrame* Decode(const std::vector<uint8_t>& bytes);

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
};

bool IsKeyPicture(const AVFrame* frame);

// The client's measures of a picture: converted to packed Y0 U Y1 V with the fast bilinear
// scaler as the client does, then averaged over every 64th pixel: red Y + 1.402 (V - 128)
// truncated toward zero per sample, or luma Y.
int MeasureRed(const AVFrame* frame);
int MeasureLuma(const AVFrame* frame);

// The frame counter drawn into the picture, or -1.
int64_t ReadFrameCounter(const AVFrame* frame);

}  // namespace camsim::test
