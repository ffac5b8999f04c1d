// The control port over loopback TCP: a scripted session and its log, nonsense input, faults,
// and the reboot downtime.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "control/replies.h"
#include "control_test_support.h"
#include "firmware_checksum.h"

namespace camsim {
namespace {

using test::ControlClient;
using test::ControlServerRunner;
using test::Hex;

// Copies only the first m.size bytes of the message buffer, so a test compares and sends exactly
// the bytes that a builder produced, with no unused tail.
std::vector<uint8_t> Bytes(const lv::ControlMessage& m) { return {m.bytes.begin(), m.bytes.begin() + static_cast<long>(m.size)}; }

// These are fixed camera settings, and the expected replies below depend on them. Tests change the
// returned options before handing them to the runner. The runner then forces the port to 0 and
// fills in a log path of its own.
std::unique_ptr<ControlOptions> Options()
{
    auto o = std::make_unique<ControlOptions>();
    o->headMajor = 2;
    o->headMinor = 5;
    o->lensValue = 1234;
    o->lensState = 1;
    o->dpcScenario = {0};
    o->rebootDowntimeMs = 500;
    return o;
}

// A firmware image as the client sends it: chunks of 1016 bytes with sequence numbers, then
// the closing message with the checksum.
std::vector<std::vector<uint8_t>> ImageMessages(uint16_t cls, uint16_t code, const std::vector<uint8_t>& image,
                                                uint32_t* checksum = nullptr)
{
    std::vector<std::vector<uint8_t>> out;
    uint16_t seq = 0;
    // Cuts the image into chunks of at most kFirmwareChunkMax bytes. With a limit of 1016, an
    // image of 1017 bytes gives chunks of 1016 and 1, then the close: three messages. An empty
    // image skips the loop and yields the close alone.
    for (size_t at = 0; at < image.size(); at += lv::kFirmwareChunkMax) {
        auto chunk = std::span(image).subspan(at, std::min(lv::kFirmwareChunkMax, image.size() - at));
        // Sequence numbers start at 0 and rise by one per chunk, which is what lets a test drop
        // one chunk to make a gap.
        out.push_back(Bytes(lv::BuildFirmwareChunk(cls, code, seq++, chunk)));
    }
    // The checksum covers the whole image, not each chunk, and comes from the test's own helper
    // rather than from the server code.
    const uint32_t sum = lv::test::ExpectedChecksum(image);
    out.push_back(Bytes(lv::BuildFirmwareClose(cls, code, sum)));
    if (checksum)
        *checksum = sum;
    return out;
}

// Sends a fixed session and then requires the log to hold one message line per sent message, in
// the same order, with the same header fields and payload.
TEST(ControlServer, ScriptedSessionIsLoggedByteForByte)
{
    ControlServerRunner server(Options());
    ASSERT_NE(server.port(), 0);
    std::vector<std::vector<uint8_t>> sent;
    {
        ControlClient client(server.port());
        ASSERT_TRUE(client.connected());
        // Every message goes through here, so `sent` keeps the exact bytes for the log comparison
        // after the session.
        auto send = [&](std::vector<uint8_t> bytes) {
            ASSERT_TRUE(client.send(bytes));
            sent.push_back(std::move(bytes));
        };
        // The literal bytes the client puts on the wire.
        send({0x01, 0x00, 0x54, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x01, 0x00, 0x00, 0x00});   // 1:84 IR 1
        send({0x01, 0x00, 0x6C, 0x00, 0x01, 0x00, 0x08, 0x00});                           // 1:108 param 1
        send({0x01, 0x00, 0x22, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x03, 0x00, 0x00, 0x00});   // 1:34 "P"
        send(Bytes(lv::BuildValue(1, 83, 0)));                                               // light on
        send(Bytes(lv::BuildBare(0, 0)));                                                    // tilt up
        send(Bytes(lv::BuildBare(0, 24)));                                                   // tilt stop
        // Bytes after the listed ones are zero, so the name "gate" ends within the 30 bytes. The
        // record read back must show it as preset 0.
        std::array<uint8_t, 30> add{6, 0, 15, 'g', 'a', 't', 'e'};
        send(Bytes(lv::BuildYTData(19, add)));
        send(Bytes(lv::BuildBare(0, 32)));
        // Checks the size as a literal, so a changed kPtzRecordSize is caught rather than silently
        // followed.
        auto record = client.read(lv::kPtzRecordSize);
        ASSERT_EQ(record.size(), 16444u);
        EXPECT_EQ(lv::PtzPresetName(record, 0, 6), "gate");
        send(Bytes(lv::BuildBare(0, 101)));
        EXPECT_EQ(Hex(client.read(12)), "0000650000000c0002050000");
        send(Bytes(lv::BuildBare(0, 100)));
        EXPECT_EQ(Hex(client.read(8)), "d204000001000000");
        send(Bytes(lv::BuildBare(1, 74)));
        auto dpc = client.read(32);
        ASSERT_EQ(dpc.size(), 32u);
        // Only the first 12 bytes are compared. Bytes 8 to 11 are the value
        // DeadPixelModeRebootsToo reads as the current dead-pixel step, here 0 from dpcScenario
        // {0}.
        EXPECT_EQ(Hex(dpc).substr(0, 24), "01004a0000002000" "00000000");
        send({0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0xC0, 0xA8, 0x01, 0xC9});   // 2:0 192.168.1.201
        // The address bytes go on the wire in reverse: 79 56 34 12 00 00 is stored as
        // 00-00-12-34-56-79, as the state and mac checks below expect.
        send({0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x79, 0x56, 0x34, 0x12, 0x00, 0x00});   // 2:5 00-00-12-34-56-79

        // A firmware file of 1017 bytes: 1:43 of 1004 bytes, 1:45 "ABCDE".
        std::vector<uint8_t> first(1004);
        // Fills the bytes with i modulo 256, so each byte differs from its neighbours.
        for (size_t i = 0; i < first.size(); ++i)
            first[i] = static_cast<uint8_t>(i);
        for (auto& m : ImageMessages(1, 43, first))
            send(m);
        uint32_t sum = 0;
        for (auto& m : ImageMessages(1, 45, {'A', 'B', 'C', 'D', 'E'}, &sum))
            send(m);
        EXPECT_EQ(sum, 0x44434286u);
        // Nothing is answered to the commands; the next query's answer comes at once.
        send(Bytes(lv::BuildBare(0, 101)));
        // A reply here also means every earlier message was handled before the client closes,
        // since the server takes them in order.
        EXPECT_EQ(client.read(12).size(), 12u);
    }
    // The client has left; wait until the camera noticed it.
    ASSERT_TRUE(test::WaitForEvent(server.logPath(), "disconnect"));
    EXPECT_EQ(server.state().irCut, 1);
    EXPECT_EQ(server.state().lightOff, 0);
    EXPECT_EQ(server.state().ip, (std::array<uint8_t, 4>{192, 168, 1, 201}));
    EXPECT_EQ(server.state().mac, (std::array<uint8_t, 6>{0x00, 0x00, 0x12, 0x34, 0x56, 0x79}));

    // log() stops and joins the server before reading, so the file is complete. state() stays
    // readable afterwards.
    auto log = server.log();
    auto messages = test::Messages(log);
    ASSERT_EQ(messages.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        const auto& m = messages[i];
        const auto h = *lv::DecodeControlHeader(sent[i]);
        EXPECT_EQ(m["class"], h.msgClass) << i;
        EXPECT_EQ(m["code"], h.cmd) << i;
        EXPECT_EQ(m["param"], h.param) << i;
        EXPECT_EQ(m["len"], h.len) << i;
        // The payload is everything after the 8-byte header, shown as lowercase hex.
        EXPECT_EQ(m["payload"], Hex({sent[i].begin() + 8, sent[i].end()})) << i;
        EXPECT_TRUE(m["t"].is_number()) << i;
    }
    // The first line as it stands in the file, fields in their order.
    std::ifstream in(server.logPath());
    std::string line;
    // Skips lines without "class", such as the connect event, up to the first message line.
    while (std::getline(in, line) && line.find("\"class\"") == std::string::npos) {
    }
    // Key order can only be checked on the raw text, because nlohmann::json keeps object keys
    // sorted once parsed.
    EXPECT_EQ(line.substr(0, 5), "{\"t\":");
    EXPECT_NE(line.find(",\"class\":1,\"code\":84,\"param\":0,\"len\":12,\"payload\":\"01000000\"}"), std::string::npos)
        << line;

    auto firmware = test::Events(log, "firmware");
    ASSERT_EQ(firmware.size(), 2u);
    EXPECT_EQ(firmware[0]["image"], "1:43");
    EXPECT_EQ(firmware[0]["bytes"], 1004);
    EXPECT_EQ(firmware[0]["chunks"], 1);
    EXPECT_EQ(firmware[0]["ok"], true);
    EXPECT_EQ(firmware[1]["image"], "1:45");
    EXPECT_EQ(firmware[1]["checksum"], "0x44434286");
    EXPECT_EQ(firmware[1]["ok"], true);
    EXPECT_EQ(test::Events(log, "connect").size(), 1u);
    ASSERT_EQ(test::Events(log, "disconnect").size(), 1u);
    EXPECT_EQ(test::Events(log, "disconnect")[0]["reason"], "closed by client");
    EXPECT_EQ(test::Events(log, "ip")[0]["ip"], "192.168.1.201");
    EXPECT_EQ(test::Events(log, "mac")[0]["mac"], "00-00-12-34-56-79");
    EXPECT_EQ(test::Events(log, "preset")[0]["name"], "gate");
}

// Sends three images on one connection: a good one, one with a bad checksum, and one with a gap in
// its sequence. Each must give one firmware event in that order.
TEST(ControlServer, FirmwareOf1017BytesGoesInTwoChunks)
{
    ControlServerRunner server(Options());
    {
        ControlClient client(server.port());
        std::vector<uint8_t> image(1017, 0xA5);
        auto messages = ImageMessages(1, 43, image);
        ASSERT_EQ(messages.size(), 3u);
        for (auto& m : messages)
            ASSERT_TRUE(client.send(m));
        // A wrong checksum and a skipped sequence number are logged as failures.
        auto bad = ImageMessages(1, 45, image);
        // Flips one bit in the first byte after the header of the closing message, so the declared
        // checksum no longer matches the chunks.
        bad.back()[8] ^= 1;
        for (auto& m : bad)
            ASSERT_TRUE(client.send(m));
        auto skipped = ImageMessages(0, 102, std::vector<uint8_t>(3000, 1));
        // Removes the chunk with sequence number 1, so the server sees 0 and then 2.
        skipped.erase(skipped.begin() + 1);
        for (auto& m : skipped)
            ASSERT_TRUE(client.send(m));
        client.send(Bytes(lv::BuildBare(0, 101)));
        // The answered query shows that all three images were processed before the client leaves
        // and the log is read.
        ASSERT_EQ(client.read(12).size(), 12u);
    }
    auto firmware = test::Events(server.log(), "firmware");
    ASSERT_EQ(firmware.size(), 3u);
    EXPECT_EQ(firmware[0]["image"], "1:43");
    EXPECT_EQ(firmware[0]["bytes"], 1017);
    EXPECT_EQ(firmware[0]["chunks"], 2);
    EXPECT_EQ(firmware[0]["ok"], true);
    EXPECT_EQ(firmware[1]["ok"], false);
    EXPECT_EQ(firmware[1]["error"], "checksum");
    EXPECT_EQ(firmware[2]["image"], "0:102");
    EXPECT_EQ(firmware[2]["ok"], false);
    EXPECT_EQ(firmware[2]["error"], "sequence");
}

// A closed connection is not the end of service. Each of the three bad inputs must log its own
// nonsense event, and a later client must still get a correct answer.
TEST(ControlServer, NonsenseDropsTheConnectionAndTheNextClientIsServed)
{
    ControlServerRunner server(Options());
    {
        ControlClient client(server.port());
        ASSERT_TRUE(client.send(std::vector<uint8_t>{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'}));
        EXPECT_TRUE(client.closedByPeer());
    }
    for (const auto& garbage : {std::vector<uint8_t>{0x01, 0, 0x2A, 0, 0, 0, 0xFF, 0xFF},
                                std::vector<uint8_t>{0x01, 0, 0x2A, 0, 0, 0, 0x02, 0}}) {
        // A new connection for each input, since the server drops the previous one.
        ControlClient client(server.port());
        ASSERT_TRUE(client.send(garbage));
        EXPECT_TRUE(client.closedByPeer());
    }
    ControlClient next(server.port());
    ASSERT_TRUE(next.send(Bytes(lv::BuildBare(0, 101))));
    EXPECT_EQ(Hex(next.read(12)), "0000650000000c0002050000");
    auto log = server.log();
    EXPECT_EQ(test::Events(log, "nonsense").size(), 3u);
}

// The old client is served first, so the server is certainly holding it when the second client
// connects. That connection then takes over and the old one is closed.
TEST(ControlServer, NewClientReplacesTheOldOne)
{
    ControlServerRunner server(Options());
    ControlClient old(server.port());
    ASSERT_TRUE(old.send(Bytes(lv::BuildBare(0, 101))));
    ASSERT_EQ(old.read(12).size(), 12u);
    ControlClient fresh(server.port());
    ASSERT_TRUE(fresh.send(Bytes(lv::BuildBare(0, 101))));
    EXPECT_EQ(fresh.read(12).size(), 12u);
    EXPECT_TRUE(old.closedByPeer());
}

TEST(ControlServer, SplitRepliesArriveWhole)
{
    auto o = Options();
    // splitReplies is the piece size: replies leave in 100-byte pieces with a 2 ms pause after
    // each.
    o->faults.splitReplies = 100;
    ControlServerRunner server(std::move(o));
    ControlClient client(server.port());
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 32))));
    // The camera pauses 2 ms after every piece of 100 bytes, so byte i cannot arrive before
    // i / 100 pauses have passed, however late this client reads.
    size_t early = 0;
    auto record = client.read(lv::kPtzRecordSize, test::kPatienceMs, [&](size_t received) {
        // Byte number `received` sits in piece (received - 1) / 100 counting from 0, the number of
        // pauses before it. For received = 250 that is 2 pauses, so it cannot arrive before 4 ms.
        // The whole 16444-byte record needs 164 pauses, at least 328 ms.
        const auto pauses = static_cast<int64_t>((received - 1) / 100);
        if (std::chrono::steady_clock::now() - asked < pauses * std::chrono::milliseconds(2) && early == 0)
            early = received;
    });
    EXPECT_EQ(record.size(), 16444u);
    EXPECT_EQ(early, 0u) << "the first " << early << " bytes came sooner than their pieces allow";
    // Later replies, split as well, must still arrive whole and in step with their queries.
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(1, 74))));
    EXPECT_EQ(client.read(32).size(), 32u);
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 101))));
    EXPECT_EQ(Hex(client.read(12)), "0000650000000c0002050000");
}

TEST(ControlServer, WithheldQueryGetsNoAnswerOthersDo)
{
    auto o = Options();
    o->faults.withheld = {{1, 74}};
    ControlServerRunner server(std::move(o));
    ControlClient client(server.port());
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(1, 74))));
    // The withheld 1:74 reply must not come within 300 ms. The 0:100 answer then shows that the
    // connection stayed open.
    EXPECT_TRUE(client.silent(300));
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 100))));
    EXPECT_EQ(client.read(8).size(), 8u);
}

TEST(ControlServer, DelayedReplyComesLate)
{
    auto o = Options();
    o->faults.replyDelayMs = 400;
    ControlServerRunner server(std::move(o));
    ControlClient client(server.port());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 101))));
    // Nothing may arrive within the first 200 ms of the 400 ms delay.
    EXPECT_TRUE(client.silent(200));
    EXPECT_EQ(client.read(12).size(), 12u);
    // A 10 ms margin below the 400 ms delay allows for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(390));
}

TEST(ControlServer, CloseMidReplySendsHalfThenCloses)
{
    auto o = Options();
    o->faults.closeMidReply = true;
    ControlServerRunner server(std::move(o));
    ControlClient client(server.port());
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 32))));
    // Exactly half of the 16444-byte record, 8222 bytes, is sent before the close.
    EXPECT_EQ(client.read(lv::kPtzRecordSize).size(), lv::kPtzRecordSize / 2);
    EXPECT_TRUE(client.closedByPeer());
}

TEST(ControlServer, GarbageRepliesKeepTheirSize)
{
    auto o = Options();
    o->faults.garbage = true;
    ControlServerRunner server(std::move(o));
    ControlClient client(server.port());
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 101))));
    auto reply = client.read(12);
    EXPECT_EQ(reply.size(), 12u);
    // Only the content is replaced: the client still gets the 12 bytes it expects.
    EXPECT_NE(Hex(reply), "0000650000000c0002050000");
}

TEST(ControlServer, FaultsAimedAtOneQuerySpareTheOthers)
{
    auto o = Options();
    o->faults.garbage = true;
    // `only` limits the garbage to 0:100, so the 0:101 reply must be exact.
    o->faults.only = {{0, 100}};
    ControlServerRunner server(std::move(o));
    ControlClient client(server.port());
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 101))));
    EXPECT_EQ(Hex(client.read(12)), "0000650000000c0002050000");
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 100))));
    auto lens = client.read(8);
    ASSERT_EQ(lens.size(), 8u);
    // The damaged lens reply must not hold both lensValue 1234 and lensState 1 from Options.
    EXPECT_FALSE(lv::GetU32(lens.data()) == 1234 && lv::GetU32(lens.data() + 4) == 1) << Hex(lens);
}

TEST(ControlServer, RebootOnAQueryStrikesOnceInsteadOfTheAnswer)
{
    auto o = Options();
    // The connection is closed in place of the 0:101 reply, with a downtime of 100 ms.
    o->faults.rebootOn = {{0, 101}};
    o->rebootDowntimeMs = 100;
    ControlServerRunner server(std::move(o));
    {
        ControlClient client(server.port());
        ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 101))));
        EXPECT_TRUE(client.closedByPeer());
    }
    // Polls until the downtime is over; a connection made before that would be refused.
    while (server.state().rebooting())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ControlClient again(server.port());
    ASSERT_TRUE(again.send(Bytes(lv::BuildBare(0, 101))));
    // The second 0:101 is answered, so the fault struck once. The log must show one reboot caused
    // by the fault.
    EXPECT_EQ(Hex(again.read(12)), "0000650000000c0002050000");
    auto log = server.log();
    ASSERT_EQ(test::Events(log, "reboot").size(), 1u);
    EXPECT_EQ(test::Events(log, "reboot")[0]["cause"], "fault");
}

TEST(ControlServer, SparedMessagesAreServedBeforeTheAimedFaultStrikes)
{
    auto o = Options();
    o->faults.silent = true;
    o->faults.only = {{0, 101}};
    o->faults.rebootOn = {{0, 100}};
    // spare counts matching messages let through across the aimed faults before any fault strikes.
    o->faults.spare = 2;
    ControlServerRunner server(std::move(o));
    ControlClient client(server.port());
    // One 0:101 and one 0:100 are spared; the next 0:101 meets the silence, the next 0:100 the
    // reboot.
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 101))));
    EXPECT_EQ(client.read(12).size(), 12u);
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 100))));
    EXPECT_EQ(client.read(8).size(), 8u);
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 101))));
    EXPECT_TRUE(client.silent(300));
    ASSERT_TRUE(client.send(Bytes(lv::BuildBare(0, 100))));
    EXPECT_TRUE(client.closedByPeer());
    EXPECT_EQ(test::Events(server.log(), "reboot").size(), 1u);
}

TEST(ControlServer, RebootRefusesClientsForTheDowntime)
{
    // A downtime of a minute that no client of the test can outlast by chance; the test ends it
    // itself once the refusal has been seen.
    auto o = Options();
    // Sends 1:42, which reboots the camera; the log names that command as the cause.
    o->rebootDowntimeMs = 60000;
    ControlServerRunner server(std::move(o));
    ControlClient client(server.port());
    ASSERT_TRUE(client.send(std::vector<uint8_t>{0x01, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00}));
    EXPECT_TRUE(client.closedByPeer());
    {
        ControlClient during(server.port());
        EXPECT_TRUE(during.closedByPeer());
    }
    EXPECT_TRUE(server.state().rebooting());
    // Moving rebootUntilMs to the present ends the downtime at once, so the next client is served
    // without waiting a minute.
    server.state().rebootUntilMs = CameraState::NowMs();
    ControlClient after(server.port());
    ASSERT_TRUE(after.send(Bytes(lv::BuildBare(0, 101))));
    EXPECT_EQ(after.read(12).size(), 12u);
    auto log = server.log();
    ASSERT_EQ(test::Events(log, "reboot").size(), 1u);
    EXPECT_EQ(test::Events(log, "reboot")[0]["cause"], "1:42");
    // At least one refusal must be logged, from the connection attempted during the downtime.
    EXPECT_GE(test::Events(log, "refused").size(), 1u);
}

TEST(ControlServer, DeadPixelModeRebootsToo)
{
    auto o = Options();
    // The dead-pixel value that 1:74 reports starts at 0 and is 1 after the reboot that 1:73
    // causes.
    o->dpcScenario = {0, 1, 3, 6};
    o->rebootDowntimeMs = 100;
    ControlServerRunner server(std::move(o));
    {
        ControlClient client(server.port());
        ASSERT_TRUE(client.send(Bytes(lv::BuildBare(1, 74))));
        EXPECT_EQ(lv::GetU32(client.read(32).data() + 8), 0u);
        ASSERT_TRUE(client.send(Bytes(lv::BuildBare(1, 73))));
        EXPECT_TRUE(client.closedByPeer());
    }
    // Waits for the 100 ms downtime before reconnecting.
    while (server.state().rebooting())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ControlClient again(server.port());
    ASSERT_TRUE(again.send(Bytes(lv::BuildBare(1, 74))));
    auto reply = again.read(32);
    ASSERT_EQ(reply.size(), 32u);
    EXPECT_EQ(lv::GetU32(reply.data() + 8), 1u);
}

TEST(ControlServer, RefuseClosesEveryConnection)
{
    auto o = Options();
    // The connection is closed without the client sending anything.
    o->faults.refuse = true;
    ControlServerRunner server(std::move(o));
    ControlClient client(server.port());
    EXPECT_TRUE(client.closedByPeer());
}

}  // namespace
}  // namespace camsim
