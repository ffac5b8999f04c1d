/*
 * Turns each whole control message into a ControlAction. handle logs the message, records it in
 * the shared CameraState, dispatches it by class to head, camera or network, and stamps the
 * reply's header where the query's replies begin with one. Head commands keep presets in PtzState,
 * answer lens, version and progress queries, and receive the head image; camera commands reboot,
 * take two firmware images, step the DpcScenario and set IR-cut and light fields; network commands
 * write the IP and MAC. The head-upgrade fields link three commands: 0:102 chunks start and verify
 * an upgrade, a 0:104 poll reaching 100 % opens a restart window, and 0:101 goes unanswered inside
 * that window.
 */
#include "control_responder.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace camsim {

namespace {

// Returns a zero-filled reply of `size` bytes whose header carries the class and code, a zero
// third field and the whole reply size as its length; callers write their fields from offset 8
// onward.
std::vector<uint8_t> WithHeader(uint16_t cls, uint16_t code, size_t size)
{
    std::vector<uint8_t> reply(size, 0);
    lv::EncodeControlHeader(reply.data(), {cls, code, 0, static_cast<uint16_t>(size)});
    return reply;
}

// The preset name follows three leading bytes (preset, group, interval) in a fixed field. A body
// too short for the whole field gives an empty name. strnlen stops at kPresetNameSize - 1, so an
// unterminated name loses its last byte and is never read past the field.
std::string YTName(std::span<const uint8_t> body)
{
    if (body.size() < 3 + lv::kPresetNameSize)
        return {};
    const char* name = reinterpret_cast<const char*>(body.data() + 3);
    return std::string(name, strnlen(name, lv::kPresetNameSize - 1));
}

}  // namespace

// Carries no header: value and state go as two 32-bit words at offsets 0 and 4, in lv::PutU32's
// byte order. A negative value goes out as its two's-complement pattern, so -1 becomes 0xFFFFFFFF.
std::vector<uint8_t> BuildLensReply(int32_t value, int32_t state)
{
    std::vector<uint8_t> reply(lv::kLensReplySize, 0);
    lv::PutU32(reply.data(), static_cast<uint32_t>(value));
    lv::PutU32(reply.data() + 4, static_cast<uint32_t>(state));
    return reply;
}

std::vector<uint8_t> BuildHeadVersionReply(int major, int minor)
{
    std::vector<uint8_t> reply = WithHeader(lv::kClassHead, 101, lv::kHeadVersionReplySize);
    // Each number is cut to one signed byte, so -1 is sent as 0xFF.
    reply[8] = static_cast<uint8_t>(static_cast<int8_t>(major));
    reply[9] = static_cast<uint8_t>(static_cast<int8_t>(minor));
    return reply;
}

std::vector<uint8_t> BuildProgressReply(float percent)
{
    std::vector<uint8_t> reply = WithHeader(lv::kClassHead, 104, lv::kProgressReplySize);
    // The float's bit pattern is sent rather than a rounded number: 50.0f goes out as 0x42480000.
    lv::PutU32(reply.data() + 8, std::bit_cast<uint32_t>(percent));
    return reply;
}

// options and state are held by reference and must outlive the responder. The clock defaults to
// CameraState::NowMs, and tests can pass their own.
ControlResponder::ControlResponder(const ControlOptions& options, CameraState& state,
                                   std::shared_ptr<JsonLog> log, Clock clock)
    : m_options(options),
      m_state(state),
      m_log(std::move(log)),
      m_clock(std::move(clock)),
      m_ptz(options.presets),
      m_dpc(options.dpcScenario, options.dpcSilent)
{
}

void ControlResponder::event(const std::string& name, const nlohmann::ordered_json& fields)
{
    if (m_log)
        m_log->event(name, fields);
}

// The message is logged and noted before answer runs, so it is recorded even when answering
// reboots the camera. In random header mode each stamped reply draws from m_headerRandom, which
// has a fixed seed, so a run's headers repeat.
ControlAction ControlResponder::handle(const ReceivedMessage& m)
{
    if (m_log)
        m_log->message(m.header, m.payload);
    m_state.noteReceived(m.header.msgClass, m.header.cmd);
    ControlAction action = answer(m);
    if (action.reply && ReplyBeginsWithHeader(m.header))
        StampReplyHeader(*action.reply, m_options.replyHeader, m_headerRandom);
    return action;
}

// A message of any other class gets an empty action: no reply, and the connection is kept.
ControlAction ControlResponder::answer(const ReceivedMessage& m)
{
    switch (m.header.msgClass) {
    case lv::kClassHead:
        return head(m);
    case lv::kClassCamera:
        return camera(m);
    case lv::kClassNetwork:
        return network(m);
    default:
        return {};
    }
}

// Logs and notes the message as handle does but never calls answer, so presets, images and state
// fields stay untouched.
ControlAction ControlResponder::rebootInsteadOf(const ReceivedMessage& m)
{
    if (m_log)
        m_log->message(m.header, m.payload);
    m_state.noteReceived(m.header.msgClass, m.header.cmd);
    return reboot("fault");
}

// Each receiver that was partway through an image returns an outcome when abandoned, which is
// logged as a failed firmware event. Dropping the head image also clears the upgrade start, so
// progress reads 0 again.
void ControlResponder::connectionEnded()
{
    for (FirmwareReceiver* r : {&m_image1, &m_image2, &m_headImage}) {
        if (auto out = r->abandon()) {
            event("firmware", {{"image", out->image()}, {"bytes", out->bytes}, {"chunks", out->chunks},
                               {"ok", false}, {"error", out->error}});
            if (r == &m_headImage)
                m_headUpgradeStart.reset();
        }
    }
}

// Returns 0 until a head image's chunk 0 has arrived. Otherwise it is elapsed ms as a share of
// headUpgradeMs: 1500 ms into a 3000 ms upgrade gives 50. A non-positive headUpgradeMs counts as
// finished at once.
float ControlResponder::headProgress() const
{
    if (!m_headUpgradeStart)
        return 0.0f;
    const int64_t elapsed = m_clock() - *m_headUpgradeStart;
    float percent = m_options.headUpgradeMs <= 0
                        ? 100.0f
                        : static_cast<float>(elapsed) * 100.0f / static_cast<float>(m_options.headUpgradeMs);
    // The head cannot have finished an image it has not got whole.
    const float ceiling = m_headImageVerified ? 100.0f : 99.0f;
    return std::clamp(percent, 0.0f, ceiling);
}

ControlAction ControlResponder::head(const ReceivedMessage& m)
{
    const uint16_t code = m.header.cmd;
    switch (code) {
    case 19: {
        // Add, delete and cruise only change or log head state and never reply.
        const bool ok = m_ptz.add(m.payload);
        nlohmann::ordered_json f{{"action", "add"}, {"ok", ok}};
        // The log fields are read only when the payload holds them: preset is byte 0, group byte 1
        // and interval byte 2.
        if (m.payload.size() >= 3) {
            f["group"] = m.payload[1];
            f["preset"] = m.payload[0];
            f["interval"] = m.payload[2];
            f["name"] = YTName(m.payload);
        }
        event("preset", f);
        return {};
    }
    case 20: {
        const bool ok = m_ptz.remove(m.payload);
        nlohmann::ordered_json f{{"action", "delete"}, {"ok", ok}};
        if (m.payload.size() >= 2) {
            f["group"] = m.payload[1];
            f["preset"] = m.payload[0];
        }
        event("preset", f);
        return {};
    }
    case 32: {
        std::vector<uint8_t> record = m_ptz.record();
        // The record's first bytes are overwritten with the header and its own length, so the
        // record must be at least one header long.
        lv::EncodeControlHeader(record.data(), {lv::kClassHead, 32, 0, static_cast<uint16_t>(record.size())});
        return {std::move(record)};
    }
    case 80:
    case 81:
        // 80 turns cruise on and 81 turns it off; the group logs as -1 when the payload lacks byte
        // 1.
        event("cruise", {{"on", code == 80}, {"group", m.payload.size() >= 2 ? m.payload[1] : -1}});
        return {};
    case 100:
        return {BuildLensReply(m_options.lensValue, m_options.lensState)};
    case 101:
        // While the head is restarting after reporting 100 %, a version query gets no reply at
        // all.
        if (headRestarting())
            return {};
        return {BuildHeadVersionReply(m_options.headMajor, m_options.headMinor)};
    case 102:
        // A head image begins with chunk 0; its progress clock starts there.
        if (m.header.param == 0 && !m.payload.empty()) {
            m_headUpgradeStart = m_clock();
            // Clearing the flag keeps an earlier image's verification from lifting this image's 99
            // % ceiling.
            m_headImageVerified = false;
        }
        return firmware(m_headImage, m);
    case 104: {
        const float percent = headProgress();
        // Once the head has said 100 % it is idle again, so the next upgrade's watcher, which
        // starts polling before the first chunk, does not see the last one's completion.
        if (percent >= 100.0f) {
            // Polls after this one read 0, and the restart window is timed from this moment.
            m_headUpgradeStart.reset();
            m_headRestartFrom = m_clock();
        }
        return {BuildProgressReply(percent)};
    }
    default:
        return {};
    }
}

bool ControlResponder::headRestarting() const
{
    // False before any 100 % report; otherwise true for headRestartMs after it.
    return m_headRestartFrom && m_clock() - *m_headRestartFrom < m_options.headRestartMs;
}

ControlAction ControlResponder::camera(const ReceivedMessage& m)
{
    // Reads the first four payload bytes as a signed 32-bit value. A shorter payload leaves the
    // state field unchanged.
    auto value = [&m]() -> std::optional<int32_t> {
        if (m.payload.size() < 4)
            return std::nullopt;
        return static_cast<int32_t>(lv::GetU32(m.payload.data()));
    };
    switch (m.header.cmd) {
    case 42:
        return reboot("1:42");
    case 43:
        return firmware(m_image1, m);
    case 45:
        return firmware(m_image2, m);
    case 50:
        // DpcScenario decides whether each step answers and whether it reboots; dpcStep logs the
        // step and builds the reply.
        return dpcStep(50, m_dpc.search());
    case 70:
        return dpcStep(70, m_dpc.remove());
    case 73:
        return dpcStep(73, m_dpc.enterMode());
    case 74: {
        auto mode = m_dpc.query();
        // With no mode the query goes unanswered.
        if (!mode)
            return {};
        auto r = BuildDpcReply(74, *mode);
        return {std::vector<uint8_t>(r.begin(), r.end())};
    }
    case 82:
        if (auto v = value())
            m_state.irCutMode = *v;
        return {};
    case 83:
        if (auto v = value())
            m_state.lightOff = *v;
        return {};
    case 84:
        if (auto v = value())
            m_state.irCut = *v;
        return {};
    default:
        return {};
    }
}

ControlAction ControlResponder::network(const ReceivedMessage& m)
{
    // Never replies. Command 0 needs exactly 4 bytes and command 5 exactly 6; any other length is
    // logged as malformed and ignored, and other commands are ignored.
    if (m.header.cmd == 0) {
        if (m.payload.size() != 4) {
            event("malformed", {{"command", "2:0"}, {"payload_len", m.payload.size()}});
            return {};
        }
        std::array<uint8_t, 4> ip{};
        std::copy_n(m.payload.begin(), 4, ip.begin());
        {
            // The discovery responder reads ip and mac under this mutex on its own thread.
            std::lock_guard lock(m_state.identityMutex);
            m_state.ip = ip;
        }
        event("ip", {{"ip", FormatIp(ip)}});
    } else if (m.header.cmd == 5) {
        if (m.payload.size() != 6) {
            event("malformed", {{"command", "2:5"}, {"payload_len", m.payload.size()}});
            return {};
        }
        // The MAC arrives last displayed byte first.
        std::array<uint8_t, 6> mac{};
        // Payload 66 55 44 33 22 11 is stored as 11:22:33:44:55:66.
        std::reverse_copy(m.payload.begin(), m.payload.end(), mac.begin());
        {
            std::lock_guard lock(m_state.identityMutex);
            m_state.mac = mac;
        }
        event("mac", {{"mac", FormatMac(mac)}});
    }
    return {};
}

ControlAction ControlResponder::firmware(FirmwareReceiver& receiver, const ReceivedMessage& m)
{
    // Every message except the closing one counts as a chunk in the shared state.
    if (m.header.param != lv::kFirmwareCloseParam)
        ++m_state.firmwareChunks;
    auto out = receiver.take(m.header, m.payload);
    // take returns nothing until it has an outcome to report, so chunks produce no event and no
    // reply.
    if (!out)
        return {};
    // "0x" plus eight hex digits is ten characters, so 11 bytes hold it with its terminator.
    char sum[11], computed[11];
    std::snprintf(sum, sizeof sum, "0x%08x", out->checksum);
    std::snprintf(computed, sizeof computed, "0x%08x", out->computed);
    nlohmann::ordered_json f{{"image", out->image()}, {"bytes", out->bytes}, {"chunks", out->chunks},
                             {"checksum", sum},       {"computed", computed}, {"ok", out->ok}};
    if (!out->ok)
        f["error"] = out->error;
    event("firmware", f);
    if (&receiver == &m_headImage) {
        if (out->ok)
            m_headImageVerified = true;
        else
            m_headUpgradeStart.reset();   // a bad image is thrown away; progress falls back to 0
    }
    return {};
}

ControlAction ControlResponder::dpcStep(uint16_t code, DpcScenario::Step step)
{
    // The mode is read after the scenario step, so the log shows the mode that step left.
    nlohmann::ordered_json f{{"command", "1:" + std::to_string(code)}, {"mode", m_dpc.mode()}};
    f["answered"] = step.answer.has_value();
    event("dpc", f);
    ControlAction action;
    if (step.answer) {
        auto r = BuildDpcReply(code, *step.answer);
        action.reply = std::vector<uint8_t>(r.begin(), r.end());
    }
    if (step.reboot)
        action.dropConnection = reboot(("1:" + std::to_string(code)).c_str()).dropConnection;
    return action;
}

// Starts the state's reboot downtime and logs its cause. The action carries no reply and drops the
// connection.
ControlAction ControlResponder::reboot(const char* cause)
{
    m_state.reboot(m_options.rebootDowntimeMs);
    event("reboot", {{"cause", cause}, {"downtime_ms", m_options.rebootDowntimeMs}});
    ControlAction action;
    action.dropConnection = true;
    return action;
}

}  // namespace camsim
