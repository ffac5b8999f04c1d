// The firmware transfers over a loopback socket, read back message by message on the camera's
// side: chunk sizes, sequence numbers, checksums and closing messages, the files refused before
// anything is sent, transfers cut short (no closing message, the connection ended), and the
// head's progress as the watcher reads it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "control/camera_control.h"
#include "control/head_progress.h"
#include "fake_camera.h"
#include "firmware_checksum.h"
#include "loopback_peer.h"
#include "null_links.h"
#include "scripted_source.h"
#include "test_files.h"

namespace lv {
namespace {

using test::Bytes;

struct Message {
    ControlHeader header;
    Bytes payload;
};

// Splits what the camera received into messages; a message cut off at the end is dropped.
std::vector<Message> Messages(const Bytes& stream)
{
    std::vector<Message> out;
    size_t at = 0;
    while (at + kControlHeaderSize <= stream.size()) {
        const ControlHeader h = *DecodeControlHeader(std::span(stream).subspan(at));
        if (h.len < kControlHeaderSize || at + h.len > stream.size())
            break;
        out.push_back({h, Bytes(stream.begin() + static_cast<ptrdiff_t>(at + kControlHeaderSize),
                                stream.begin() + static_cast<ptrdiff_t>(at + h.len))});
        at += h.len;
    }
    return out;
}

// The camera's side of the connection: keeps everything the client sends until the client
// ends the connection, or answers each 0:104 with the next percentage of a script.
class CameraSide {
public:
    explicit CameraSide(int sock) : m_sock(sock) {}
    ~CameraSide() { Join(); }

    void Record()
    {
        m_thread = std::thread([this] {
            uint8_t buf[65536];
            for (;;) {
                const long n = ::recv(m_sock, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                std::lock_guard lock(m_mutex);
                m_bytes.insert(m_bytes.end(), buf, buf + n);
            }
            m_ended = true;
        });
    }
    // Answers 0:104 with the percentages in turn, each behind `replyHeader`; after the last,
    // closes the connection.
    void AnswerProgress(const std::vector<float>& percents)
    {
        std::vector<Bytes> replies;
        for (float percent : percents) {
            Bytes reply = replyHeader;
            reply.resize(12);
            PutU32(reply.data() + 8, std::bit_cast<uint32_t>(percent));
            replies.push_back(reply);
        }
        AnswerWith(std::move(replies));
    }
    // Answers each 0:104 with the next of these byte strings, sent whole in one go.
    void AnswerWith(std::vector<Bytes> replies)
    {
        m_thread = std::thread([this, replies = std::move(replies)] {
            size_t next = 0;
            uint8_t header[kControlHeaderSize];
            while (next < replies.size() && ReadAll(header, sizeof header)) {
                {
                    std::lock_guard lock(m_mutex);
                    m_bytes.insert(m_bytes.end(), header, header + sizeof header);
                }
                const Bytes& reply = replies[next++];
                ::send(m_sock, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            m_answered = next;
            if (closeAfterScript)
                ::shutdown(m_sock, SHUT_RDWR);
        });
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    Bytes bytes() const
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    bool ended() const { return m_ended; }
    size_t answered() const { return m_answered; }
    bool closeAfterScript = true;
    Bytes replyHeader = {0, 0, 104, 0, 0, 0, 12, 0};   // what the progress replies begin with

private:
    bool ReadAll(uint8_t* data, size_t size)
    {
        size_t got = 0;
        while (got < size) {
            const long n = ::recv(m_sock, data + got, size - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

    const int m_sock;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    Bytes m_bytes;
    std::atomic<bool> m_ended{false};
    std::atomic<size_t> m_answered{0};
};

class TempFile {
public:
    explicit TempFile(const Bytes& content)
    {
        char name[] = "/tmp/lumivane-firmware-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        m_path = name;
        std::ofstream(m_path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                      static_cast<std::streamsize>(content.size()));
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A firmware image file: the two sizes, then the two images.
Bytes FirmwareFile(const Bytes& first, const Bytes& second)
{
    Bytes file(8);
    PutU32(file.data(), static_cast<uint32_t>(first.size()));
    PutU32(file.data() + 4, static_cast<uint32_t>(second.size()));
    file.insert(file.end(), first.begin(), first.end());
    file.insert(file.end(), second.begin(), second.end());
    return file;
}

Bytes Pattern(size_t n, uint8_t seed = 3)
{
    Bytes data(n);
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + seed);
    return data;
}

// One control connection to a camera side of the test's.
struct Rig {
    Rig()
    {
        EXPECT_EQ(control.OpenSocket(), 0);
        EXPECT_TRUE(peer.accept());
        camera = std::make_unique<CameraSide>(peer.connection());
    }
    // The camera's side waits for the end of the connection; a check that failed halfway must
    // not leave it waiting.
    ~Rig() { control.ShutdownSocket(); }

    test::RecordingControlLink link;
    test::LoopbackPeer peer;
    CIPCameraControl control{"127.0.0.1", peer.port(), link};
    std::unique_ptr<CameraSide> camera;
};

class FirmwareTransfer : public ::testing::Test {
protected:
    // Runs a transfer to its end on a fresh connection, then ends the client's side so that the
    // camera's record is whole.
    UpgradeResult Run(bool head, const std::string& path, TransferHooks hooks = {})
    {
        rig = std::make_unique<Rig>();
        progress.clear();
        rig->camera->Record();
        hooks.progress = [this, next = hooks.progress](int percent) {
            progress.push_back(percent);
            if (next)
                next(percent);
        };
        const UpgradeResult result = head ? rig->control.UpgradeYT(path, hooks) : rig->control.Upgrade(path, hooks);
        rig->control.ShutdownSocket();
        rig->camera->Join();
        return result;
    }
    std::vector<Message> Received() const { return Messages(rig->camera->bytes()); }

    std::unique_ptr<Rig> rig;
    std::vector<int> progress;
};

// What the camera must receive for one image: its chunks and its closing message, whose
// checksum is reckoned from the image apart from the client's code.
void ExpectImage(const std::vector<Message>& got, size_t& at, uint16_t cls, uint16_t code, const Bytes& image)
{
    uint16_t seq = 0;
    for (size_t offset = 0; offset < image.size(); offset += kFirmwareChunkMax, ++seq) {
        const size_t n = std::min(kFirmwareChunkMax, image.size() - offset);
        const Bytes chunk(image.begin() + static_cast<ptrdiff_t>(offset), image.begin() + static_cast<ptrdiff_t>(offset + n));
        ASSERT_LT(at, got.size());
        EXPECT_EQ(got[at].header, (ControlHeader{cls, code, seq, static_cast<uint16_t>(n + 8)})) << "chunk " << seq;
        EXPECT_EQ(got[at].payload, chunk) << "chunk " << seq;
        ++at;
    }
    ASSERT_LT(at, got.size());
    const uint32_t sum = test::ExpectedChecksum(image);
    EXPECT_EQ(got[at].header, (ControlHeader{cls, code, 0xFFFF, 12}));
    EXPECT_EQ(got[at].payload, Bytes({static_cast<uint8_t>(sum), static_cast<uint8_t>(sum >> 8),
                                      static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 24)}));
    ++at;
}

struct ImageCase {
    const char* name;
    Bytes first;
    Bytes second;
    size_t messages;
};

TEST_F(FirmwareTransfer, ImagesGoOutInNumberedChunksWithTheirChecksums)
{
    const ImageCase cases[] = {
        {"two empty images: two closing messages", {}, {}, 2},
        {"1016 bytes: one chunk", Pattern(1016), {}, 3},
        {"1017 bytes: a second chunk of one byte", Pattern(1017), {}, 4},
        {"both images, several chunks each", Pattern(3000, 1), Pattern(2033, 9), 3 + 1 + 3 + 1},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFile file(FirmwareFile(c.first, c.second));
        const UpgradeResult result = Run(false, file.path());
        ASSERT_TRUE(result.ok()) << UpgradeFailureText(result.failure());
        EXPECT_EQ(result->messages, c.messages);
        EXPECT_EQ(result->imageBytes, c.first.size() + c.second.size());
        const std::vector<Message> got = Received();
        ASSERT_EQ(got.size(), c.messages);
        size_t at = 0;
        ExpectImage(got, at, 1, 43, c.first);
        ExpectImage(got, at, 1, 45, c.second);
        // done x 100 / file length after each chunk, then 100.
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
}

TEST_F(FirmwareTransfer, ChecksumOfABCDEIsSentLowByteFirst)
{
    const TempFile file(FirmwareFile({}, {'A', 'B', 'C', 'D', 'E'}));
    ASSERT_TRUE(Run(false, file.path()).ok());
    const std::vector<Message> got = Received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].header, (ControlHeader{1, 45, 0, 13}));
    EXPECT_EQ(got[2].header, (ControlHeader{1, 45, 0xFFFF, 12}));
    EXPECT_EQ(got[2].payload, (Bytes{0x86, 0x42, 0x43, 0x44}));
}

TEST_F(FirmwareTransfer, RefusedFilesSendNothing)
{
    Bytes threeSizes(12);
    PutU32(threeSizes.data(), 1);
    PutU32(threeSizes.data() + 4, 2);
    PutU32(threeSizes.data() + 8, 3);
    threeSizes.resize(18);
    Bytes damaged = FirmwareFile(Pattern(10), Pattern(20));
    damaged.pop_back();
    const TempFile threeFile(threeSizes), damagedFile(damaged), shortFile(Bytes{1, 2, 3});
    const struct {
        const char* name;
        std::string path;
        UpgradeFailure failure;
    } cases[] = {
        {"three sizes", threeFile.path(), UpgradeFailure::kThreeSizes},
        {"damaged", damagedFile.path(), UpgradeFailure::kDamaged},
        {"shorter than its sizes", shortFile.path(), UpgradeFailure::kDamaged},
        {"missing", "/tmp/lumivane-no-such-firmware.wiu", UpgradeFailure::kCannotOpen},
        {"a folder", "/tmp", UpgradeFailure::kCannotOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool started = false;
        TransferHooks hooks;
        hooks.started = [&] { started = true; };
        const UpgradeResult result = Run(false, c.path, hooks);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure(), c.failure);
        EXPECT_FALSE(started);
        EXPECT_TRUE(rig->camera->bytes().empty());
    }
}

// Images of zeros in sparse files, one byte past the longest the sequence numbers can count and
// the longest itself: data messages numbered 0 to 65,534 (65,535 closes the image) of 1,016
// bytes each carry 66,583,560 bytes. A camera image is refused whichever of the two is too
// long, before the first goes out.
TEST_F(FirmwareTransfer, ImagesTooLongToNumberAreRefusedBeforeAnythingIsSent)
{
    const test::TempPath first(".wiu"), second(".wiu"), head(".bin");
    test::SparseFirmwareImageFile(first.str(), 66583561, 0);
    test::SparseFirmwareImageFile(second.str(), 1016, 66583561);
    test::SparseFile(head.str(), 66583561);
    const struct {
        const char* name;
        bool head;
        std::string path;
    } cases[] = {
        {"first image of 66,583,561 bytes", false, first.str()},
        {"second image of 66,583,561 bytes", false, second.str()},
        {"head file of 66,583,561 bytes", true, head.str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool started = false;
        int checks = 0;
        TransferHooks hooks;
        hooks.started = [&] { started = true; };
        hooks.keepGoing = [&] { return checks++ < 1; };   // a transfer begun by mistake ends soon
        const UpgradeResult result = Run(c.head, c.path, hooks);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure(), UpgradeFailure::kTooLarge);
        EXPECT_STREQ(UpgradeFailureText(result.failure()), "an image of the file has more chunks than sequence numbers");
        EXPECT_FALSE(started);
        EXPECT_TRUE(rig->camera->bytes().empty());
    }
}

TEST_F(FirmwareTransfer, TheLongestImageThatCanBeNumberedGoesOut)
{
    const test::TempPath first(".wiu"), second(".wiu"), head(".bin");
    test::SparseFirmwareImageFile(first.str(), 66583560, 0);
    test::SparseFirmwareImageFile(second.str(), 0, 66583560);
    test::SparseFile(head.str(), 66583560);
    const Bytes zeros(1016, 0);
    const struct {
        const char* name;
        bool head;
        std::string path;
        std::vector<ControlHeader> headers;   // what goes out before the transfer is stopped
    } cases[] = {
        {"first image of 66,583,560 bytes", false, first.str(), {{1, 43, 0, 1024}}},
        {"second image of 66,583,560 bytes", false, second.str(), {{1, 43, 0xFFFF, 12}, {1, 45, 0, 1024}}},
        {"head file of 66,583,560 bytes", true, head.str(), {{0, 102, 0, 1024}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stopped after its first data message: 65 s of zeros would prove nothing more.
        int checks = 0;
        TransferHooks hooks;
        hooks.keepGoing = [&] { return checks++ < 1; };
        const UpgradeResult result = Run(c.head, c.path, hooks);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure(), UpgradeFailure::kStopped);
        const std::vector<Message> got = Received();
        EXPECT_EQ(got.size(), c.headers.size());
        if (got.size() != c.headers.size())
            continue;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i].header, c.headers[i]) << i;
        EXPECT_EQ(got.back().payload, zeros);
    }
}

TEST_F(FirmwareTransfer, NothingGoesOutWithoutAConnection)
{
    const TempFile file(FirmwareFile(Pattern(10), {}));
    Rig r;
    r.control.m_bConnected = 0;
    for (bool head : {false, true}) {
        const UpgradeResult result = head ? r.control.UpgradeYT(file.path(), {}) : r.control.Upgrade(file.path(), {});
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure(), UpgradeFailure::kNotConnected);
    }
    EXPECT_TRUE(r.peer.silent(100));
}

TEST_F(FirmwareTransfer, StoppedTransferSendsNoClosingMessageAndEndsTheConnection)
{
    // Stopped before the first chunk, and after the third chunk of the first image.
    for (int stopAfter : {0, 3}) {
        SCOPED_TRACE(stopAfter);
        const TempFile file(FirmwareFile(Pattern(10 * 1016), Pattern(100)));
        std::atomic<int> checks{0};
        TransferHooks hooks;
        hooks.keepGoing = [&] { return checks++ < stopAfter; };
        Rig r;
        r.camera->Record();
        const UpgradeResult result = r.control.Upgrade(file.path(), hooks);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure(), UpgradeFailure::kStopped);
        // The camera sees the connection end without anything more from the client.
        EXPECT_TRUE(test::WaitUntil([&] { return r.camera->ended(); }, 5000));
        r.control.ShutdownSocket();
        r.camera->Join();
        const std::vector<Message> got = Messages(r.camera->bytes());
        EXPECT_EQ(got.size(), static_cast<size_t>(stopAfter));
        for (const Message& m : got)
            EXPECT_NE(m.header.param, 0xFFFF);
    }
}

TEST_F(FirmwareTransfer, DisconnectStopsTheTransfer)
{
    const TempFile file(FirmwareFile(Pattern(50 * 1016), {}));
    TransferHooks hooks;
    hooks.progress = [&](int percent) {
        if (percent >= 10)
            rig->control.Stop();   // what Disconnect does to the connection
    };
    const UpgradeResult result = Run(false, file.path(), hooks);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure(), UpgradeFailure::kStopped);
    const std::vector<Message> got = Received();
    EXPECT_GE(got.size(), 5u);
    EXPECT_LT(got.size(), 50u);
    for (const Message& m : got)
        EXPECT_NE(m.header.param, 0xFFFF);
}

TEST_F(FirmwareTransfer, CameraThatEndsTheConnectionMidImageFailsTheTransfer)
{
    const TempFile file(FirmwareFile(Pattern(200 * 1016), {}));
    Rig r;
    bool dropped = false;
    TransferHooks hooks;
    hooks.progress = [&](int percent) {
        if (percent >= 5 && !dropped) {
            dropped = true;
            r.peer.resetConnection();
        }
    };
    const UpgradeResult result = r.control.Upgrade(file.path(), hooks);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure(), UpgradeFailure::kCameraClosed);
    EXPECT_STREQ(UpgradeFailureText(result.failure()), "the camera closed the connection");
}

TEST_F(FirmwareTransfer, ConnectionMarkedDownGoesOnOnTheSameSocket)
{
    // The stream dropped and the session marked the connection down: the transfer goes on on
    // the socket it began on, to its closing message.
    const Bytes image = Pattern(40 * 1016 + 5);
    const TempFile file(FirmwareFile(image, {}));
    TransferHooks hooks;
    hooks.progress = [&](int percent) {
        if (percent >= 20)
            rig->control.m_bConnected = 0;
    };
    const UpgradeResult result = Run(false, file.path(), hooks);
    ASSERT_TRUE(result.ok()) << UpgradeFailureText(result.failure());
    const std::vector<Message> got = Received();
    size_t at = 0;
    ExpectImage(got, at, 1, 43, image);
    ExpectImage(got, at, 1, 45, {});
}

TEST_F(FirmwareTransfer, ASocketOpenedInItsPlaceTakesNothingOfTheImage)
{
    const TempFile file(FirmwareFile(Pattern(40 * 1016), {}));
    Rig r;
    r.camera->Record();
    TransferHooks hooks;
    hooks.progress = [&](int percent) {
        if (percent >= 20 && r.control.ConnectionNumber() == 1) {
            EXPECT_EQ(r.control.OpenSocket(), 0);   // what the worker does after a stream drop
        }
    };
    const UpgradeResult result = r.control.Upgrade(file.path(), hooks);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure(), UpgradeFailure::kSendFailed);
    ASSERT_TRUE(r.peer.accept());
    EXPECT_TRUE(r.peer.silent(300)) << "the new connection got part of the image, or was ended";
}

TEST_F(FirmwareTransfer, CameraThatStopsReadingEndsTheTransferAtTheSendTimeOut)
{
    // The camera takes the connection and never reads: its buffers fill, and each send then
    // waits the send time-out (300 ms here) instead of the kernel's retransmissions.
    const TempFile file(FirmwareFile(Pattern(16 * 1024 * 1024), {}));
    test::RecordingControlLink link;
    test::LoopbackPeer peer;
    ControlTimeouts timeouts;
    timeouts.sendMs = 300;
    CIPCameraControl control("127.0.0.1", peer.port(), link, timeouts);
    ASSERT_EQ(control.OpenSocket(), 0);
    ASSERT_TRUE(peer.accept());
    std::atomic<bool> done{false};
    std::optional<UpgradeResult> result;
    std::thread transfer([&] {
        result = control.Upgrade(file.path(), {});
        done = true;
    });
    // A generous bound only: without the time-out the send would wait some fifteen minutes.
    const bool ended = test::WaitUntil([&] { return done.load(); }, 60000);
    if (!ended)
        control.Stop();
    transfer.join();
    ASSERT_TRUE(ended) << "the transfer waited on a camera that takes nothing";
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->failure(), UpgradeFailure::kCameraStalled);
    EXPECT_STREQ(UpgradeFailureText(result->failure()), "the camera stopped taking data");
}

TEST_F(FirmwareTransfer, FileThatShrinksMeanwhileIsNotSentAsZeros)
{
    const Bytes content = FirmwareFile(Pattern(20 * 1016), Pattern(10));
    const TempFile file(content);
    TransferHooks hooks;
    bool shrunk = false;
    hooks.progress = [&](int percent) {
        if (percent >= 10 && !shrunk) {
            shrunk = true;   // after the third chunk, leaving two more
            std::filesystem::resize_file(file.path(), 8 + 5 * 1016);
        }
    };
    const UpgradeResult result = Run(false, file.path(), hooks);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure(), UpgradeFailure::kReadFailed);
    const std::vector<Message> got = Received();
    EXPECT_EQ(got.size(), 5u);
    for (const Message& m : got)
        EXPECT_NE(m.header.param, 0xFFFF);
}

TEST_F(FirmwareTransfer, HeadFileGoesOutWholeAsOneImage)
{
    const Bytes content = Pattern(2500, 5);
    const TempFile file(content);
    int messagesWhenStarted = -1;
    TransferHooks hooks;
    hooks.started = [&] { messagesWhenStarted = static_cast<int>(Received().size()); };
    const UpgradeResult result = Run(true, file.path(), hooks);
    ASSERT_TRUE(result.ok()) << UpgradeFailureText(result.failure());
    EXPECT_EQ(result->messages, 4u);
    EXPECT_EQ(messagesWhenStarted, 0);
    const std::vector<Message> got = Received();
    size_t at = 0;
    ExpectImage(got, at, 0, 102, content);
    EXPECT_EQ(at, got.size());
}

TEST_F(FirmwareTransfer, HeadFileThatCannotBeOpenedStartsNothing)
{
    bool started = false;
    TransferHooks hooks;
    hooks.started = [&] { started = true; };
    const UpgradeResult result = Run(true, "/tmp/lumivane-no-such-head.bin", hooks);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure(), UpgradeFailure::kCannotOpen);
    EXPECT_FALSE(started);
    EXPECT_TRUE(rig->camera->bytes().empty());
}

// --- The head's progress ------------------------------------------------------------------

TEST(HeadProgress, IsPolledUntilTheHeadReportsAHundred)
{
    Rig r;
    r.camera->AnswerProgress({50.0f, 99.9f, 100.0f});
    std::vector<int> seen;
    const HeadWatchEnd end = WatchHeadProgress(r.control, {}, [&](int percent) { seen.push_back(percent); });
    EXPECT_EQ(end, HeadWatchEnd::kCompleted);
    EXPECT_EQ(seen, (std::vector<int>{50, 99, 100}));
    r.camera->Join();
    const std::vector<Message> got = Messages(r.camera->bytes());
    ASSERT_EQ(got.size(), 3u);
    for (const Message& m : got)
        EXPECT_EQ(m.header, (ControlHeader{0, 104, 0, 8}));
}

TEST(HeadProgress, EndsWithTheConnection)
{
    // A head that stays below 100 % for as long as the camera answers.
    Rig r;
    r.camera->AnswerProgress({99.0f, 99.9f});
    std::vector<int> seen;
    const HeadWatchEnd end = WatchHeadProgress(r.control, {}, [&](int percent) { seen.push_back(percent); });
    EXPECT_EQ(end, HeadWatchEnd::kConnectionEnded);
    EXPECT_EQ(seen, (std::vector<int>{99, 99}));
    EXPECT_FALSE(r.control.HasSocket());
}

TEST(HeadProgress, TheReplysHeaderIsNotLookedAt)
{
    // Cameras fill it as they please: the query's name, zeros, another message's, noise.
    const Bytes headers[] = {
        {0, 0, 104, 0, 0, 0, 12, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 101, 0, 0, 0, 12, 0},
        {0x5a, 0xc3, 0x11, 0xfe, 0x00, 0x80, 0x7f, 0x01},
    };
    for (const Bytes& header : headers) {
        SCOPED_TRACE(::testing::PrintToString(header));
        Rig r;
        r.camera->replyHeader = header;
        r.camera->AnswerProgress({50.0f, 100.0f});
        std::vector<int> seen;
        EXPECT_EQ(WatchHeadProgress(r.control, {}, [&](int percent) { seen.push_back(percent); }),
                  HeadWatchEnd::kCompleted);
        EXPECT_EQ(seen, (std::vector<int>{50, 100}));
    }
}

TEST(HeadProgress, ABodyThatIsNoPercentageEndsTheWatch)
{
    // Noise must not read as 100 % and announce an upgrade that never finished: what is no
    // percentage ends the watch as a failed receive does.
    const float bodies[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -1.0f, 101.0f, 1e12f};
    for (float body : bodies) {
        SCOPED_TRACE(body);
        Rig r;
        r.camera->closeAfterScript = false;
        r.camera->AnswerProgress({50.0f, body});
        std::vector<int> seen;
        EXPECT_EQ(WatchHeadProgress(r.control, {}, [&](int percent) { seen.push_back(percent); }),
                  HeadWatchEnd::kConnectionEnded);
        EXPECT_EQ(seen, (std::vector<int>{50}));
        EXPECT_FALSE(r.control.HasSocket());
    }
}

TEST(HeadProgress, LateBytesOfAnEarlierReplyAreNotTakenForTheNext)
{
    // Six bytes arrive after the first reply. Read as the start of the second, its header's
    // bytes 2 to 5 (00 00 C8 42, 100.0) would stand where the percentage belongs.
    Rig r;
    Bytes first = {0, 0, 104, 0, 0, 0, 12, 0};
    first.resize(12);
    PutU32(first.data() + 8, std::bit_cast<uint32_t>(10.0f));
    first.insert(first.end(), {0xee, 0xee, 0xee, 0xee, 0xee, 0xee});
    Bytes second = {0, 0, 0, 0, 0xc8, 0x42, 0, 0};
    second.resize(12);
    PutU32(second.data() + 8, std::bit_cast<uint32_t>(20.0f));
    Bytes third = {0, 0, 104, 0, 0, 0, 12, 0};
    third.resize(12);
    PutU32(third.data() + 8, std::bit_cast<uint32_t>(100.0f));
    r.camera->AnswerWith({first, second, third});
    std::vector<int> seen;
    EXPECT_EQ(WatchHeadProgress(r.control, {}, [&](int percent) { seen.push_back(percent); }),
              HeadWatchEnd::kCompleted);
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 100}));
}

TEST(HeadProgress, EndsWhenStoppedOrWhenTheConnectionIsMarkedDown)
{
    Rig r;
    r.camera->closeAfterScript = false;
    r.camera->AnswerProgress({10.0f});
    std::atomic<bool> going{true};
    std::vector<int> seen;
    std::thread stopper([&] {
        test::WaitUntil([&] { return r.camera->answered() == 1; }, 5000);
        going = false;
    });
    EXPECT_EQ(WatchHeadProgress(r.control, [&] { return going.load(); }, [&](int p) { seen.push_back(p); }),
              HeadWatchEnd::kStopped);
    stopper.join();
    EXPECT_EQ(seen, (std::vector<int>{10}));
    // The stream dropped: the session marks the control connection down.
    r.control.m_bConnected = 0;
    EXPECT_EQ(WatchHeadProgress(r.control, {}, {}), HeadWatchEnd::kConnectionEnded);
}

}  // namespace
}  // namespace lv
