/*
 * Provides the shared pieces of the stream tests. BuildLibrary encodes every loop before it
 * returns. RunningServer hands those loops to a StreamServer, which serves on its own thread until
 * Stop sets the shared flag and joins. StreamClient connects over loopback and reads
 * header-then-payload frames through poll-bounded receives. Decoder passes each payload to
 * libavcodec as one packet. The measures convert a decoded picture to packed YUYV and then sample
 * it.
 */
#include "stream_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "scene_osd.h"

namespace camsim::test {

StreamOptions SmallOptions()
{
    StreamOptions o;
    // Port 0 leaves the choice to the system at bind, so tests running side by side do not
    // collide; port() reads back the one taken.
    o.streamPort = 0;
    o.width = 320;
    o.height = 240;
    o.gop = 10;
    o.loopSeconds = 1;
    return o;
}

std::unique_ptr<VideoLibrary> BuildLibrary(const StreamOptions& options, std::string* error)
{
    auto lib = VideoLibrary::Build(options, LookState(1, 1), error);
    // WaitComplete reporting false means some loop failed to encode; the library is dropped so a
    // caller never gets partly built loops.
    if (lib && !lib->WaitComplete()) {
        *error = "a loop could not be encoded";
        return nullptr;
    }
    return lib;
}

RunningServer::RunningServer(StreamOptions options) : m_options(std::move(options))
{
    std::string error;
    m_video = BuildLibrary(m_options, &error);
    if (!m_video)
        throw std::runtime_error("video: " + error);
    // The server keeps references to m_video and m_state, which are declared before m_server and
    // so outlive it.
    m_server = std::make_unique<StreamServer>(m_options, *m_video, m_state);
    if (!m_server->Bind(&error))
        throw std::runtime_error("bind: " + error);
    // The destructor calls Stop before any member is destroyed, so this thread is joined while
    // m_server, m_video and m_state still exist.
    m_thread = std::thread([this] { m_server->Run(m_stop); });
}

RunningServer::~RunningServer() { Stop(); }

void RunningServer::Stop()
{
    // The flag goes up before the join so Run can see it and return; a second Stop finds the
    // thread no longer joinable and does nothing.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

StreamClient::StreamClient(uint16_t port, int timeoutMs)
{
    m_sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Splits milliseconds into seconds and microseconds: 2500 becomes {2, 500000}.
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(m_sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    if (::connect(m_sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // errno is saved before close can overwrite it; m_sock at -1 makes connected() false and
        // keeps the destructor from closing again.
        m_error = errno;
        ::close(m_sock);
        m_sock = -1;
    }
}

StreamClient::~StreamClient()
{
    if (m_sock >= 0)
        ::close(m_sock);
}

long StreamClient::RecvOnce(uint8_t* data, size_t n, int timeoutMs)
{
    pollfd pfd{m_sock, POLLIN, 0};
    // poll gives 0 on time-out and -1 on error; both become -1 here.
    if (::poll(&pfd, 1, timeoutMs) != 1)
        return -1;
    return ::recv(m_sock, data, n, 0);
}

std::vector<uint8_t> StreamClient::Read(size_t n, int timeoutMs)
{
    std::vector<uint8_t> out(n);
    size_t got = 0;
    // Each receive waits up to the full timeoutMs, so a slow trickle can take longer than
    // timeoutMs in total.
    while (got < n) {
        long r = RecvOnce(out.data() + got, n - got, timeoutMs);
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    // On close or time-out the vector shrinks to what came, so callers detect a short read by its
    // size.
    out.resize(got);
    return out;
}

std::optional<ReceivedFrame> StreamClient::ReadFrame(int timeoutMs)
{
    auto head = Read(lv::kFrameHeaderSize, timeoutMs);
    if (head.size() != lv::kFrameHeaderSize)
        return std::nullopt;
    ReceivedFrame f;
    std::copy(head.begin(), head.end(), f.headerBytes.begin());
    f.header = lv::ParseFrameHeader(std::span<const uint8_t, lv::kFrameHeaderSize>(f.headerBytes));
    // The length is checked before Read allocates that many bytes.
    if (f.header.length > lv::kMaxFramePayload)
        return std::nullopt;
    f.payload = Read(f.header.length, timeoutMs);
    if (f.payload.size() != f.header.length)
        return std::nullopt;
    return f;
}

bool StreamClient::ClosedWithin(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    uint8_t buf[65536];
    while (std::chrono::steady_clock::now() < end) {
        // Short 50 ms polls keep the deadline check frequent; the bytes received are thrown away.
        long r = RecvOnce(buf, sizeof buf, 50);
        if (r == 0)
            return true;
        // EAGAIN, EINTR or no errno at all keep waiting; any other error counts as closed.
        if (r < 0 && errno != EAGAIN && errno != EINTR && errno != 0)
            return true;
    }
    return false;
}

Decoder::Decoder(VideoCodec codec)
{
    // Any codec value other than kH264 gets the MPEG-4 decoder.
    const AVCodec* c = avcodec_find_decoder(codec == VideoCodec::kH264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
    m_ctx = avcodec_alloc_context3(c);
    // One thread avoids the output delay of frame threading, so each packet can yield its picture
    // at once.
    m_ctx->thread_count = 1;
    avcodec_open2(m_ctx, c, nullptr);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
}

Decoder::~Decoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

const AVFrame* Decoder::Decode(const std::vector<uint8_t>& bytes)
{
    // Drops the previous packet's buffer before av_new_packet allocates a new one.
    av_packet_unref(m_packet);
    if (av_new_packet(m_packet, static_cast<int>(bytes.size())) < 0)
        return nullptr;
    std::copy(bytes.begin(), bytes.end(), m_packet->data);
    if (avcodec_send_packet(m_ctx, m_packet) < 0)
        return nullptr;
    // m_frame is reused, so the returned picture is valid only until the next Decode.
    if (avcodec_receive_frame(m_ctx, m_frame) < 0)
        return nullptr;
    return m_frame;
}

bool IsKeyPicture(const AVFrame* frame) { return frame->key_frame != 0; }

namespace {

std::vector<uint8_t> ToYuyv(const AVFrame* frame)
{
    // YUYV takes two bytes per pixel: 320x240 needs 153600 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(frame->width) * frame->height * 2);
    SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_YUYV422, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {frame->width * 2, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    return out;
}

int Measure(const AVFrame* frame, bool red)
{
    const std::vector<uint8_t> pic = ToYuyv(frame);
    int64_t sum = 0, count = 0;
    // A 128-byte step moves 64 pixels and always lands on a Y0 U Y1 V group. The bound keeps V at
    // off + 3 in range. For 320x240 that gives 1200 samples.
    for (size_t off = 0; off + 3 < pic.size(); off += 128) {
        const int y = pic[off];
        const int v = pic[off + 3];
        // Worked case: Y 100 and V 150 give 100 + 1.402 × 22 = 130.844, truncated to 130.
        sum += red ? static_cast<int64_t>(y + 1.402 * (v - 128)) : y;
        ++count;
    }
    // A picture too small for one sample measures 0.
    return count ? static_cast<int>(sum / count) : 0;
}

}  // namespace

int MeasureRed(const AVFrame* frame) { return Measure(frame, true); }
int MeasureLuma(const AVFrame* frame) { return Measure(frame, false); }

int64_t ReadFrameCounter(const AVFrame* frame)
{
    // The counter's place depends only on the picture size; it is read from the luma plane.
    const CounterPlace c = FrameCounterPlace(frame->width, frame->height);
    return ReadCounter(frame->data[0], frame->linesize[0], frame->width, frame->height, c.x, c.scale, c.y, c.digits);
}

}  // namespace camsim::test
