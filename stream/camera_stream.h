#pragma once
// CIPCameraStream: the stream connection to the camera's TCP port 9001. Its thread (Run, owned
// by its camera session) connects, reads the camera's hello (identity, picture size, codec),
// reports the identity, then receives media frames until the connection ends, and tries again a
// second later, for as long as it runs. Video frames go to the frame tap as they came, are
// decoded, and the decoder's picture is handed to the video sink by reference; speech frames go
// to the speech sink. Every sink is optional.
//
// Thread rules, field by field, are beside the fields. "stream" is this object's thread; "any"
// means any thread of the program.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "base/byte_source.h"
#include "net/socket_slot.h"
#include "stream/frame_cutter.h"
#include "stream/stream_link.h"
#include "stream/wire.h"
#include "video/picture_size.h"
#include "video/video_picture.h"

namespace lv {

class CVideoDecoder;
class FrameTap;
class VideoSink;
class SpeechSink;

class CIPCameraStream {
public:
    static constexpr uint16_t kPort = 9001;
    static constexpr uint16_t kUdpPort = 9093;
    static constexpr int kRecvTimeoutMs = 5000;   // camera silence that ends a connection
    static constexpr int kRetryMs = 1000;         // between connection attempts
    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kCodecH264 = 264;
    static constexpr int kCodecMpeg4 = 0;

    struct Sinks {
        VideoSink* video = nullptr;     // the renderer; must outlive the object
        SpeechSink* speech = nullptr;   // the speech player; must outlive the object
        FrameTap* frames = nullptr;     // the compressed video frames (recording); must outlive it
    };

    // `port` and `udpPort` exist for tests; the camera listens on 9001 and the client binds 9093.
    CIPCameraStream(std::string ip, uint16_t port, uint16_t udpPort, StreamLink& link, Sinks sinks);
    ~CIPCameraStream();
    CIPCameraStream(const CIPCameraStream&) = delete;
    CIPCameraStream& operator=(const CIPCameraStream&) = delete;

    // The stream thread: connection attempts a second apart, each followed by reception until
    // the connection ends; returns once m_bRun is cleared.
    void Run();
    // The connection part of Disconnect: clears m_bRun and m_bConnected and wakes the thread,
    // which then ends within about 50 ms.
    void Stop();

    // The handshake on an open connection, then reception until the connection ends. Returns 0
    // after a successful handshake, -1 when it failed. Run by the stream thread on its socket;
    // tests and fuzzing run it on a scripted source.
    int RecvHello(ByteSource& source);

    // Texts of the identity, as the network panel shows them again.
    std::string Version() const;   // m_szVersion, "8.4.3.1"
    std::string CamDesc() const;   // m_szCamDesc, "DM365 release version.MT9M034.High speed dome"
    std::array<uint8_t, 4> CamVersion() const;

    // Asks for a copy of the next decoded picture ("frameRequest"); the request is pending
    // until SnapshotPending() turns false, and the copy is then in Snapshot().
    void RequestSnapshot() { m_frameRequest.store(1); }
    bool SnapshotPending() const { return m_frameRequest.load() != 0; }
    // The picture copied at the last request; read it once the request is no longer pending and
    // before asking again. m_nWidth x m_nHeight x 2 bytes of YUYV.
    const uint8_t* Snapshot() const { return m_Snapshot.get(); }

    const std::string& ip() const { return m_szIP; }

    // --- Read by other threads; written by the stream thread unless said otherwise ----------
    std::atomic<int32_t> m_nCodec{-1};       // 264 H.264, 0 MPEG-4, -1 before the hello
    std::atomic<uint8_t> m_bRun{1};          // cleared by Disconnect (UI); the thread ends
    std::atomic<uint8_t> m_bConnected{0};    // handshake done; cleared by stream and Disconnect
    std::atomic<uint16_t> m_nKernel{0};      // row of g_szKernelName
    std::atomic<uint16_t> m_nSensor{0};      // row of g_szSensorName
    std::atomic<uint16_t> m_nCamType{0};     // row of g_szCamTypeName
    std::atomic<uint16_t> m_nWidth{0};       // picture size from the hello
    std::atomic<uint16_t> m_nHeight{0};
    std::atomic<uint8_t> m_bIRCut{0};        // capabilities of the camera type; set, never cleared
    std::atomic<uint8_t> m_bIRLed{0};
    std::atomic<uint8_t> m_bPTZ{0};

private:
    // One attempt: connect, handshake, reception. Returns why it ended, in an error line's words.
    std::string Connect();
    void ShowCamInfo();
    int RecvPending(ByteSource& source);
    // At each handshake: drops the last connection's decoder and readies the video sink.
    void StartVideo();
    // Reception until the connection ends; returns why it ended.
    std::string RecvLoop(ByteSource& source);
    // Handles every whole frame held; false when the front frame can never fit the buffer.
    bool CutFrames();
    void HandleVideo(const CutFrame& frame);
    void HandleSpeech(const CutFrame& frame);
    void TakeSnapshot();
    // The decoder's picture, or black while the connection has none.
    VideoPicture PictureToShow();
    // Whether a wait of the stream thread goes on.
    bool KeepWaiting() const;

    // Set at construction, then read-only.
    const std::string m_szIP;
    const uint16_t m_nPort;
    const uint16_t m_nUdpPort;
    StreamLink& m_link;   // the session; outlives this object
    const Sinks m_sinks;

    // Stream thread only (and the destructor, after the thread has ended).
    std::unique_ptr<CVideoDecoder> m_pDecoder;    // this connection's, from its first decodable frame
    int m_UdpSock = -1;                           // bound to 9093; nothing travels on it
    std::unique_ptr<uint8_t[]> m_pRecvBuf;        // kRecvBufferSize bytes
    VideoPicture m_blackPicture;                  // of the hello's size, made when first shown
    int64_t m_nReadNs = 0;                        // when the last read returned (CLOCK_MONOTONIC)
    std::array<uint8_t, 8> m_Peek{};              // the 8 bytes after a dome's hello
    uint8_t m_newGSQ = 0;                         // the handshake read the first frame's start
    int32_t m_nPending = 0;                       // media bytes it left in m_pRecvBuf
    FrameCutter m_cutter;                         // over m_pRecvBuf
    bool m_bStarted = false;                      // a video frame to decode from has come
    bool m_bInLoop = false;                       // RecvLoop runs (KeepWaiting looks at it)
    bool m_bHandshook = false;                    // this attempt completed its handshake
    std::string m_handshakeFailure;               // why the last attempt ended

    // Owned by the stream thread, which opens and closes it; Stop (UI) shuts it down.
    SocketSlot m_TcpSock;

    // Set to 1 by a requester (any), cleared by the stream thread once m_Snapshot holds the
    // picture; that atomic orders the copy before the requester's read.
    std::atomic<uint8_t> m_frameRequest{0};
    struct FreeBytes {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], FreeBytes> m_Snapshot;   // kPictureBufferSize bytes, from calloc

    mutable std::mutex m_identityMutex;           // guards the three below
    std::array<uint8_t, 4> m_CamVersion{};        // written at each handshake, read by any
    std::string m_szVersion;
    std::string m_szCamDesc;
};

}  // namespace lv
