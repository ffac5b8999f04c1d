#include "stream/camera_stream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "base/stoppable_wait.h"
#include "base/trace.h"
#include "net/socket.h"
#include "net/socket_source.h"
#include "audio/speech_sink.h"
#include "stream/camera_identity.h"
#include "stream/stream_handshake.h"
#include "video/frame_tap.h"
#include "video/video_decoder.h"
#include "video/video_sink.h"

namespace lv {

namespace {
// Black in YUYV: what a snapshot holds when the connection has no decoded picture yet, rather
// than the last picture of another camera.
void FillBlack(uint8_t* picture, size_t bytes)
{
    bytes = std::min(bytes, kPictureBufferSize) & ~size_t{1};
    if (bytes == 0)
        return;
    picture[0] = 16;
    picture[1] = 128;
    // The pattern doubles with each copy.
    for (size_t filled = 2; filled < bytes;) {
        const size_t n = std::min(filled, bytes - filled);
        std::memcpy(picture + filled, picture, n);
        filled += n;
    }
}

size_t PictureBytes(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 2;
}

// Why a read of the handshake or the reception ended, in an error line's words.
std::string ReadEnd(long result, const char* what)
{
    switch (result) {
    case 0: return std::string("camera closed the stream ") + what;
    case ByteSource::kTimedOut: return std::string("no data for 5 s ") + what;
    case ByteSource::kStopped: return "disconnected";
    default: return std::string("stream read failed ") + what;
    }
}
}  // namespace

CIPCameraStream::CIPCameraStream(std::string ip, uint16_t port, uint16_t udpPort, StreamLink& link, Sinks sinks)
    : m_szIP(std::move(ip)),
      m_nPort(port),
      m_nUdpPort(udpPort),
      m_link(link),
      m_sinks(sinks),
      m_pRecvBuf(std::make_unique<uint8_t[]>(kRecvBufferSize)),
      m_cutter(m_pRecvBuf.get(), kRecvBufferSize),
      // calloc: zeros from fresh pages that take no memory until a snapshot is written, while
      // make_unique would zero, and so keep, all 4 MB from the start.
      m_Snapshot(static_cast<uint8_t*>(std::calloc(kPictureBufferSize, 1)))
{
}

CIPCameraStream::~CIPCameraStream()
{
    m_TcpSock.Close();
    CloseSocket(m_UdpSock);
    m_pDecoder.reset();
    m_blackPicture = VideoPicture();
    Trace("CIPCameraStream::~CIPCameraStream\n");
}

void CIPCameraStream::Stop()
{
    m_bRun = 0;
    m_bConnected = 0;
    m_TcpSock.Shutdown();
}

std::string CIPCameraStream::Version() const
{
    std::lock_guard lock(m_identityMutex);
    return m_szVersion;
}

std::string CIPCameraStream::CamDesc() const
{
    std::lock_guard lock(m_identityMutex);
    return m_szCamDesc;
}

std::array<uint8_t, 4> CIPCameraStream::CamVersion() const
{
    std::lock_guard lock(m_identityMutex);
    return m_CamVersion;
}

bool CIPCameraStream::KeepWaiting() const
{
    return m_bRun.load() && (!m_bInLoop || m_bConnected.load());
}

void CIPCameraStream::Run()
{
    const KeepGoing running = [this] { return m_bRun.load() != 0; };
    for (;;) {
        if (!m_bConnected) {
            if (m_bRun) {
                m_bHandshook = false;
                const std::string reason = Connect();
                // The control connection opens again after the next handshake.
                m_link.OnConnectionEnded(m_bHandshook, reason);
            }
            m_TcpSock.Close();
            if (!m_bRun)
                break;
        } else if (!m_bRun) {
            break;
        }
        SleepWhile(kRetryMs, running);
    }
    m_bConnected = 0;
}

std::string CIPCameraStream::Connect()
{
    // No address means no camera; Linux would take 0.0.0.0 for this computer.
    if (m_szIP.empty() || m_szIP == "0.0.0.0")
        return "no camera address";
    // The camera expects the client to hold this port; nothing is sent or received on it, and
    // a port already taken does not stop the connection.
    if (m_UdpSock < 0)
        m_UdpSock = BindUdp(m_nUdpPort);
    const KeepGoing running = [this] { return m_bRun.load() != 0; };
    ConnectFailure failure = ConnectFailure::kNone;
    const int sock = ConnectTcp(m_szIP, m_nPort, kConnectTimeoutMs, running, &failure);
    if (sock < 0) {
        if (failure == ConnectFailure::kStopped)
            return "disconnected";
        char text[64];
        std::snprintf(text, sizeof text, "stream port %u %s", static_cast<unsigned>(m_nPort), ConnectFailureText(failure));
        return text;
    }
    m_TcpSock.Reset(sock);
    SocketSource source(sock, kRecvTimeoutMs, [this] { return KeepWaiting(); });
    m_handshakeFailure.clear();
    if (RecvHello(source) != 0)
        return m_handshakeFailure.empty() ? "disconnected" : m_handshakeFailure;
    return m_handshakeFailure;   // set by the reception loop as it ended
}

int CIPCameraStream::RecvHello(ByteSource& source)
{
    // Media bytes read ahead by an earlier handshake of this object are not this connection's.
    m_newGSQ = 0;
    m_nPending = 0;
    StreamHello hello;
    if (const long n = ReadStreamHello(source, hello); n <= 0) {
        m_handshakeFailure = ReadEnd(n, "before its hello");
        return -1;
    }
    m_nCodec = hello.isH264() ? kCodecH264 : kCodecMpeg4;
    {
        std::lock_guard lock(m_identityMutex);
        m_CamVersion = hello.identity;
    }
    m_nWidth = hello.width;
    m_nHeight = hello.height;
    Trace("w = %d h = %d\n", hello.width, hello.height);
    Trace("m_CamVersion[2] = %d\n", hello.identity[2]);
    ShowCamInfo();
    m_link.OnIdentity(DescribeCamera(hello.identity), hello);

    if (ExpectsDomePreamble(hello.identity[2])) {
        DomePreamble preamble;
        if (const long n = ReadDomePreamble(source, preamble); n <= 0) {
            m_handshakeFailure = ReadEnd(n, "in its dome preamble");
            return -1;
        }
        if (preamble.isFramePrefix) {
            m_Peek = preamble.peek;
            m_newGSQ = 1;
            if (const long n = RecvPending(source); n <= 0) {
                m_handshakeFailure = ReadEnd(n, "before its first frame");
                return -1;
            }
        }
    }

    Trace("m_newGSQ = %d\n", m_newGSQ);
    if (!m_bRun) {
        m_handshakeFailure = "disconnected";
        return -1;   // Disconnect came during the handshake: open no control connection
    }
    m_bConnected = 1;
    m_bHandshook = true;
    m_link.OnHandshakeDone();
    Trace("Stream connect success\n");

    StartVideo();
    m_handshakeFailure = RecvLoop(source);
    return 0;
}

void CIPCameraStream::ShowCamInfo()
{
    const CameraIdentity identity = DescribeCamera(CamVersion());
    m_nKernel = identity.kernel;
    m_nSensor = identity.sensor;
    m_nCamType = identity.camType;
    // Only raised: a flag that the type's row does not mark keeps its value.
    if (identity.caps.irCut)
        m_bIRCut = 1;
    if (identity.caps.irLed)
        m_bIRLed = 1;
    if (identity.caps.ptz)
        m_bPTZ = 1;
    std::lock_guard lock(m_identityMutex);
    m_szVersion = identity.version;
    m_szCamDesc = identity.description;
}

int CIPCameraStream::RecvPending(ByteSource& source)
{
    std::memcpy(m_pRecvBuf.get(), m_Peek.data(), m_Peek.size());
    const long n = source.Receive(m_pRecvBuf.get() + m_Peek.size(), kRecvBufferSize - m_Peek.size());
    if (n <= 0)
        return static_cast<int>(n);
    m_nPending = static_cast<int32_t>(m_Peek.size() + static_cast<size_t>(n));
    return 1;
}

void CIPCameraStream::StartVideo()
{
    // The decoder is made for the first frame decoding can start from (HandleVideo): a
    // connection that brings none never pays for one (an H.264 decoder is most of a megabyte).
    m_pDecoder.reset();
    const int width = m_nWidth;
    const int height = m_nHeight;
    // The black of the last connection serves again only for the same size; it is made when a
    // frame first needs it.
    if (m_blackPicture && (m_blackPicture.width() != width || m_blackPicture.height() != height))
        m_blackPicture = VideoPicture();
    // The renderer refuses a size the picture buffer cannot hold; it then draws nothing.
    if (m_sinks.video)
        m_sinks.video->CreateSurfaces(width, height);
}

std::string CIPCameraStream::RecvLoop(ByteSource& source)
{
    m_cutter.Reset();
    m_bStarted = false;
    m_bInLoop = true;
    m_nReadNs = MonotonicNs();
    std::string ended = "disconnected";
    while (m_bConnected) {
        if (m_newGSQ) {
            m_cutter.Preload(static_cast<size_t>(m_nPending));
            m_newGSQ = 0;
        }
        if (!CutFrames()) {
            // A frame that can never fit the buffer: the stream is out of step for good.
            Trace("Close recv\n");
            m_bConnected = 0;
            ended = "camera sent a frame too large for the receive buffer";
            break;
        }
        const std::span<uint8_t> room = m_cutter.Room();
        const long n = source.Receive(room.data(), room.size());
        if (n == ByteSource::kStopped)
            break;
        if (n <= 0) {
            // While the camera works on its dead pixels it may say nothing for a long time;
            // only silence is waited out: a closed or broken connection never speaks again.
            if (n == ByteSource::kTimedOut && m_link.KeepSilentConnection())
                continue;
            Trace("Close recv\n");
            m_bConnected = 0;
            ended = ReadEnd(n, "");
            while (!ended.empty() && ended.back() == ' ')
                ended.pop_back();
            break;
        }
        if (!m_bRun)
            break;
        m_nReadNs = MonotonicNs();
        m_cutter.Commit(static_cast<size_t>(n));
    }
    m_bInLoop = false;
    return ended;
}

bool CIPCameraStream::CutFrames()
{
    CutFrame frame;
    for (;;) {
        switch (m_cutter.Next(frame)) {
        case FrameCutter::Result::kNeedMore:
            return true;
        case FrameCutter::Result::kOversize:
            return false;
        case FrameCutter::Result::kFrame:
            break;
        }
        switch (frame.header.kind()) {
        case kMediaVideo:
            HandleVideo(frame);
            break;
        case kMediaSpeech:
            HandleSpeech(frame);
            break;
        default:
            break;   // kinds this client does not know are skipped
        }
    }
}

void CIPCameraStream::HandleVideo(const CutFrame& frame)
{
    if (m_sinks.frames) {
        m_sinks.frames->OnVideoFrame({frame.payload, frame.header.length, !frame.header.notDecodable(),
                                      m_nCodec == kCodecH264 ? CVideoDecoder::kH264 : CVideoDecoder::kMpeg4,
                                      m_nWidth, m_nHeight, m_nReadNs});
    }
    if (!m_bStarted && !frame.header.notDecodable()) {
        m_bStarted = true;
        const int width = m_nWidth;
        const int height = m_nHeight;
        m_pDecoder = std::make_unique<CVideoDecoder>(
            width, height, m_nCodec == kCodecH264 ? CVideoDecoder::kH264 : CVideoDecoder::kMpeg4);
    }
    if (m_bStarted && m_pDecoder) {
        const int size = static_cast<int>(frame.header.length);
        Trace("sampleSize = %d\n", size);
        try {
            // A rejected frame leaves the decoder's last good picture, drawn again below.
            m_pDecoder->DecodePicture(frame.payload, size, m_nReadNs);
            if (m_frameRequest.load())
                TakeSnapshot();
        } catch (const std::exception& e) {
            Trace("decode failed: %s\n", e.what());
        }
    }
    if (m_sinks.video)
        m_sinks.video->DrawFrame(PictureToShow());
}

VideoPicture CIPCameraStream::PictureToShow()
{
    if (m_pDecoder) {
        if (VideoPicture picture = m_pDecoder->DisplayPicture()) {
            // Decoded pictures flow: the black (4 MB at 1080p) is not needed again on this
            // connection.
            m_blackPicture = VideoPicture();
            return picture;
        }
    }
    // Black until the first picture, rather than the last picture of another camera; none for a
    // size the picture buffer cannot hold, which the renderer refuses anyway.
    const int width = m_nWidth;
    const int height = m_nHeight;
    if (!m_blackPicture && PictureBytes(width, height) <= kPictureBufferSize)
        m_blackPicture = VideoPicture::BlackYuyv(width, height);
    return m_blackPicture;
}

void CIPCameraStream::TakeSnapshot()
{
    std::memset(m_Snapshot.get(), 0, kPictureBufferSize);
    const int width = m_nWidth;
    const int height = m_nHeight;
    // The packed picture is made only now, from the decoder's last picture, at the hello's size.
    if (!m_pDecoder || m_pDecoder->ConvertPicture(m_Snapshot.get(), kPictureBufferSize) != 0)
        FillBlack(m_Snapshot.get(), PictureBytes(width, height));
    // Cleared only now: the requester reads the snapshot once it sees 0.
    m_frameRequest.store(0);
    m_link.OnSnapshot(width, height);
}

void CIPCameraStream::HandleSpeech(const CutFrame& frame)
{
    if (!m_sinks.speech)
        return;
    // Always 512 bytes of codes, whatever the length says; the length only finds the next
    // frame. A frame shorter than that is completed with zero codes, never with the bytes of
    // the frames behind it.
    const uint8_t* codes = frame.payload;
    std::array<uint8_t, kSpeechPayloadSize> padded{};
    if (frame.header.length < kSpeechPayloadSize) {
        std::memcpy(padded.data(), frame.payload, frame.header.length);
        codes = padded.data();
    }
    m_sinks.speech->PlaySpeech(codes);
}

}  // namespace lv
