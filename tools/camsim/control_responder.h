#pragma once
// What the simulated camera does with each control message: it logs it, answers the queries
// with their fixed-size replies, keeps the head's presets, plays the dead-pixel procedure,
// receives firmware images, and changes the shared state (IR-cut, lights, identity, reboot).
// It knows nothing of sockets or faults; the control server feeds it whole messages, one
// connection after another, and sends what it returns. The camera's memory (presets, dead-pixel
// step, head upgrade) lives here across connections, as it lives in a camera across reboots.
// Used by the control server's thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "camera_state.h"
#include "control_framing.h"
#include "control_options.h"
#include "dpc_scenario.h"
#include "firmware_receiver.h"
#include "json_log.h"
#include "ptz_state.h"

namespace camsim {

struct ControlAction {
    std::optional<std::vector<uint8_t>> reply;   // the answer, when the message is a query answered
    bool dropConnection = false;                 // the camera reboots
};

class ControlResponder {
public:
    using Clock = std::function<int64_t()>;   // milliseconds, steady

    ControlResponder(const ControlOptions& options, CameraState& state, std::shared_ptr<JsonLog> log,
                     Clock clock = &CameraState::NowMs);

    ControlAction handle(const ReceivedMessage& message);
    // The client left: firmware images it had begun are cut off.
    void connectionEnded();

    // Head upgrade progress as the 0:104 reply carries it.
    float headProgress() const;

    const PtzState& ptz() const { return m_ptz; }
    const DpcScenario& dpc() const { return m_dpc; }

    // The message is logged, and the camera restarts instead of acting on it (a power cut):
    // both ports drop their clients and refuse new ones for the downtime.
    ControlAction rebootInsteadOf(const ReceivedMessage& message);

private:
    ControlAction answer(const ReceivedMessage& m);
    ControlAction head(const ReceivedMessage& m);
    ControlAction camera(const ReceivedMessage& m);
    ControlAction network(const ReceivedMessage& m);
    ControlAction firmware(FirmwareReceiver& receiver, const ReceivedMessage& m);
    ControlAction dpcStep(uint16_t code, DpcScenario::Step step);
    ControlAction reboot(const char* cause);
    // The head restarts after an upgrade it reported done, and does not answer meanwhile.
    bool headRestarting() const;
    void event(const std::string& name, const nlohmann::ordered_json& fields = nlohmann::ordered_json::object());

    const ControlOptions& m_options;
    CameraState& m_state;
    std::shared_ptr<JsonLog> m_log;
    Clock m_clock;

    PtzState m_ptz;
    DpcScenario m_dpc;
    FirmwareReceiver m_image1{lv::kClassCamera, 43};
    FirmwareReceiver m_image2{lv::kClassCamera, 45};
    FirmwareReceiver m_headImage{lv::kClassHead, 102};
    std::optional<int64_t> m_headUpgradeStart;   // first chunk of the current head image
    bool m_headImageVerified = false;            // its closing message checked out
    std::mt19937 m_headerRandom{0x4ead};          // --reply-header=random, the same on every run
    std::optional<int64_t> m_headRestartFrom;     // when the head last reported 100 %
};

// Reply layouts, exposed for tests.
std::vector<uint8_t> BuildLensReply(int32_t value, int32_t state);                  // 0:100, 8 bytes
std::vector<uint8_t> BuildHeadVersionReply(int major, int minor);                   // 0:101, 12 bytes
std::vector<uint8_t> BuildProgressReply(float percent);                             // 0:104, 12 bytes

}  // namespace camsim
