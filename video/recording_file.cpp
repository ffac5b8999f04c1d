#include "video/recording_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/rational.h>
}

#include "base/trace.h"

namespace lv {

namespace {

// Frames are timed to the microsecond; the muxer may choose a coarser base (Matroska: 1 ms).
constexpr AVRational kMicroseconds{1, 1000000};
// The last frame's duration when there is no next frame to give it: the cameras' usual 25 fps.
constexpr int64_t kDefaultFrameUs = 40000;
// How long the arrival of the first frames is watched before the file declares its rate: a
// second holds five intervals of the slowest camera (5 fps) and a few milliseconds of network
// jitter move its measure by well under 1 %. A burst that brings 60 frames, or 16 MiB of them,
// sooner ends it too.
constexpr int64_t kRateWindowNs = 1'000'000'000;
constexpr size_t kMostLeadInFrames = 60;
constexpr size_t kMostLeadInBytes = size_t{16} << 20;

std::string ErrorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// The stream headers (H.264 parameter sets, MPEG-4 configuration) of a key frame, which the
// file keeps in its codec description.
bool ExtractHeaders(AVCodecID codec, const CompressedFrame& frame, AVCodecParameters* par)
{
    const AVBitStreamFilter* filter = av_bsf_get_by_name("extract_extradata");
    AVBSFContext* bsf = nullptr;
    if (!filter || av_bsf_alloc(filter, &bsf) < 0)
        return false;
    bool found = false;
    bsf->par_in->codec_id = codec;
    AVPacket* packet = av_packet_alloc();
    if (packet && av_bsf_init(bsf) >= 0 && av_new_packet(packet, static_cast<int>(frame.size)) >= 0) {
        std::memcpy(packet->data, frame.data, frame.size);
        if (av_bsf_send_packet(bsf, packet) >= 0 && av_bsf_receive_packet(bsf, packet) >= 0) {
            size_t size = 0;
            const uint8_t* headers = av_packet_get_side_data(packet, AV_PKT_DATA_NEW_EXTRADATA, &size);
            if (headers && size > 0) {
                par->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
                if (par->extradata) {
                    std::memcpy(par->extradata, headers, size);
                    par->extradata_size = static_cast<int>(size);
                    found = true;
                }
            }
        }
    }
    av_packet_free(&packet);
    av_bsf_free(&bsf);
    return found;
}

}  // namespace

RecordingFile::~RecordingFile()
{
    Finish();
}

bool RecordingFile::IsMp4Name(const std::string& path)
{
    return EndsWith(path, ".mp4") || EndsWith(path, ".m4v") || EndsWith(path, ".mov");
}

std::string RecordingFile::Open(const std::string& path)
{
    m_path = path;
    const char* format = IsMp4Name(path) ? "mp4" : "matroska";
    if (avformat_alloc_output_context2(&m_format, nullptr, format, path.c_str()) < 0 || !m_format)
        return "cannot record into " + path;
    if (const int rc = avio_open(&m_format->pb, path.c_str(), AVIO_FLAG_WRITE); rc < 0) {
        avformat_free_context(m_format);
        m_format = nullptr;
        return "cannot write " + path + ": " + ErrorText(rc);
    }
    // Each finished cluster or fragment reaches the file at once, not when a buffer fills.
    m_format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    return {};
}

bool RecordingFile::Fail(const std::string& why)
{
    if (m_error.empty()) {
        m_error = why;
        Trace("Recording: %s\n", why.c_str());
    }
    return false;
}

bool RecordingFile::Begin(const CompressedFrame& frame)
{
    const AVCodecID codec = frame.codec == 0 ? AV_CODEC_ID_MPEG4 : AV_CODEC_ID_H264;
    m_stream = avformat_new_stream(m_format, nullptr);
    if (!m_stream)
        return Fail("out of memory");
    AVCodecParameters* par = m_stream->codecpar;
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->codec_id = codec;
    par->width = frame.width;
    par->height = frame.height;
    // Players need the stream headers up front; the camera sends them inside its key frames.
    if (!ExtractHeaders(codec, frame, par))
        Trace("Recording: no stream headers in the first key frame\n");
    // Until the header is written, the held frames are timed in this base.
    m_stream->time_base = kMicroseconds;
    m_codec = frame.codec;
    m_width = frame.width;
    m_height = frame.height;
    m_firstNs = frame.receivedNs;
    Trace("Recording: %s, %s %dx%d\n", m_path.c_str(), frame.codec == 0 ? "MPEG-4" : "H.264", frame.width,
          frame.height);
    return true;
}

double RecordingFile::MeasuredRate(const std::vector<int64_t>& arrivalsNs)
{
    // The slope of arrival time over frame number, by least squares: one frame held up by the
    // network, or two read in one go, moves it far less than it moves the first-to-last span.
    const size_t n = arrivalsNs.size();
    if (n < 2)
        return 0;
    double meanIndex = 0;
    double meanTime = 0;
    for (size_t i = 0; i < n; ++i) {
        meanIndex += static_cast<double>(i);
        meanTime += static_cast<double>(arrivalsNs[i] - arrivalsNs[0]);
    }
    meanIndex /= static_cast<double>(n);
    meanTime /= static_cast<double>(n);
    double covariance = 0;
    double variance = 0;
    for (size_t i = 0; i < n; ++i) {
        const double di = static_cast<double>(i) - meanIndex;
        covariance += di * (static_cast<double>(arrivalsNs[i] - arrivalsNs[0]) - meanTime);
        variance += di * di;
    }
    const double periodNs = covariance / variance;
    return periodNs > 0 ? 1e9 / periodNs : 0;
}

void RecordingFile::DeclaredRate(double rate, int& num, int& den)
{
    num = 0;
    den = 1;
    if (!(rate > 0) || rate > 1000)
        return;
    const double halves = std::round(rate * 2);
    if (halves > 0 && std::fabs(rate - halves / 2) <= 0.01 * (halves / 2)) {
        av_reduce(&num, &den, static_cast<int64_t>(halves), 2, 1 << 30);
        return;
    }
    av_reduce(&num, &den, std::llround(rate * 1000), 1000, 1 << 30);
}

uint64_t RecordingFile::framesWritten() const
{
    // The newest held frame, like the pending one, still waits for the next to give its length.
    return m_written + (m_leadIn.empty() ? 0 : m_leadIn.size() - 1);
}

bool RecordingFile::WriteHeader()
{
    std::vector<int64_t> arrivals;
    arrivals.reserve(m_leadIn.size());
    for (const AVPacket* packet : m_leadIn)
        arrivals.push_back(packet->pts * 1000);
    int num = 0;
    int den = 1;
    DeclaredRate(MeasuredRate(arrivals), num, den);
    // A single frame tells no rate: the file then declares none and players go by its times.
    m_stream->avg_frame_rate = AVRational{num, den};

    AVDictionary* options = nullptr;
    if (IsMp4Name(m_path)) {
        // A fragment from each key frame, the index up front and empty: what is written stays
        // readable without the index that only the end of a normal MP4 writes.
        av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    } else {
        av_dict_set(&options, "cluster_time_limit", "1000", 0);
    }
    const int rc = avformat_write_header(m_format, &options);
    av_dict_free(&options);
    if (rc < 0)
        return Fail("cannot start " + m_path + ": " + ErrorText(rc));
    m_headerWritten = true;
    if (num > 0)
        Trace("Recording: %s at %.3f fps, measured over %zu frames\n", m_path.c_str(), av_q2d(AVRational{num, den}),
              arrivals.size());
    // The held frames were timed in microseconds; the muxer may have chosen a coarser base.
    std::vector<AVPacket*> held;
    held.swap(m_leadIn);
    bool ok = true;
    int64_t last = -1;
    for (AVPacket* packet : held) {
        av_packet_rescale_ts(packet, kMicroseconds, m_stream->time_base);
        if (packet->pts <= last)
            packet->pts = packet->dts = last + 1;
        last = packet->pts;
        if (ok)
            ok = Pass(packet);
        else
            av_packet_free(&packet);
    }
    m_lastPts = last;
    return ok;
}

bool RecordingFile::Hold(AVPacket* packet)
{
    m_leadIn.push_back(packet);
    m_leadInBytes += static_cast<size_t>(packet->size);
    if (m_lastNs - m_firstNs < kRateWindowNs && m_leadIn.size() < kMostLeadInFrames &&
        m_leadInBytes < kMostLeadInBytes)
        return true;
    return WriteHeader();
}

// Into the file, once the next frame has told this one's duration.
bool RecordingFile::Pass(AVPacket* packet)
{
    if (m_pending && !WritePending(packet->pts - m_pending->pts)) {
        av_packet_free(&packet);
        return false;
    }
    m_pending = packet;
    return true;
}

bool RecordingFile::Write(const CompressedFrame& frame)
{
    if (!m_format || m_finished || !m_error.empty())
        return false;
    if (!frame.data || frame.size == 0 || frame.size > INT32_MAX)
        return true;
    if (!m_stream) {
        if (!frame.keyFrame)
            return true;   // a file starts at a key frame
        if (!Begin(frame))
            return false;
    } else if (frame.codec != m_codec || frame.width != m_width || frame.height != m_height) {
        // Another camera, or the same one set to another size: not the same stream any more.
        return Fail("the stream changed to " + std::string(frame.codec == 0 ? "MPEG-4" : "H.264") + " " +
                    std::to_string(frame.width) + "x" + std::to_string(frame.height) + "; the recording ends");
    }

    AVPacket* packet = av_packet_alloc();
    if (!packet || av_new_packet(packet, static_cast<int>(frame.size)) < 0) {
        av_packet_free(&packet);
        return Fail("out of memory");
    }
    std::memcpy(packet->data, frame.data, frame.size);
    if (frame.keyFrame)
        packet->flags |= AV_PKT_FLAG_KEY;
    // Arrival time, in the stream's base, always later than the frame before.
    const int64_t sinceFirstUs = std::max<int64_t>(0, (frame.receivedNs - m_firstNs) / 1000);
    int64_t pts = av_rescale_q(sinceFirstUs, kMicroseconds, m_stream->time_base);
    if (pts <= m_lastPts)
        pts = m_lastPts + 1;
    packet->pts = packet->dts = pts;
    packet->stream_index = m_stream->index;
    m_lastPts = pts;
    m_lastNs = frame.receivedNs;
    return m_headerWritten ? Pass(packet) : Hold(packet);
}

bool RecordingFile::WritePending(int64_t duration)
{
    AVPacket* packet = m_pending;
    m_pending = nullptr;
    packet->duration = duration;
    const int rc = av_write_frame(m_format, packet);
    av_packet_free(&packet);
    if (rc < 0)
        return Fail("cannot write " + m_path + ": " + ErrorText(rc));
    ++m_written;
    return true;
}

void RecordingFile::Finish()
{
    if (!m_format || m_finished)
        return;
    // A recording shorter than the rate's measure: its rate is what its frames tell.
    if (!m_headerWritten && !m_leadIn.empty())
        WriteHeader();
    for (AVPacket* packet : m_leadIn)
        av_packet_free(&packet);
    m_leadIn.clear();
    m_finished = true;
    if (m_pending) {
        // The last frame lasts as long as the frames before it did on average.
        const int64_t frames = static_cast<int64_t>(m_written);
        const int64_t average = frames > 0 ? m_pending->pts / frames : 0;
        const int64_t duration =
            average > 0 ? average : av_rescale_q(kDefaultFrameUs, kMicroseconds, m_stream->time_base);
        WritePending(std::max<int64_t>(duration, 1));
    }
    if (m_headerWritten)
        av_write_trailer(m_format);
    avio_closep(&m_format->pb);
    avformat_free_context(m_format);
    m_format = nullptr;
    m_stream = nullptr;
    if (m_headerWritten) {
        Trace("Recording: %s closed, %llu frames\n", m_path.c_str(), static_cast<unsigned long long>(m_written));
    } else {
        // Not one key frame came: no file rather than an empty one.
        std::remove(m_path.c_str());
        Trace("Recording: no key frame came; %s not written\n", m_path.c_str());
    }
}

}  // namespace lv
