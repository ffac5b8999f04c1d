#pragma once
// The camera's side of the dead-pixel procedure, played from a list of modes. The camera
// reports the current mode to 1:74; each step of the procedure (1:73 entering the dead-pixel
// mode, 1:50 a search step, 1:70 the deletion) moves one mode along the list, and the list's
// last mode stays once reached. The procedure lives in the camera, so the position survives
// connections and reboots.
//
// The client reads an answer to 1:50 only where it waits for one: after mode 1 (the first
// hardware search, or the second step of the software-reported procedure) and after -1 (the
// software-reported search). There the camera answers with the mode it moved to; elsewhere it
// answers nothing. After the second hardware search (modes 3 and 4) the client waits for the
// camera to restart, so the camera reboots there, as it does after 1:73 and 1:70.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "control/replies.h"

namespace camsim {

class DpcScenario {
public:
    // `silent`: the camera does not know the dead-pixel query and never answers it.
    DpcScenario(std::vector<int> modes, bool silent);

    struct Step {
        std::optional<int> answer;   // the mode to answer with, if the client reads one
        bool reboot = false;
    };

    // The mode to report to 1:74, or nothing when the camera never answers.
    std::optional<int> query() const;
    Step search();       // 1:50
    Step enterMode();    // 1:73
    Step remove();       // 1:70

    int mode() const { return m_modes[m_index]; }
    size_t index() const { return m_index; }

private:
    void advance();

    std::vector<int> m_modes;
    size_t m_index = 0;
    bool m_silent;
};

// The 32-byte status reply: header {1, code, 0, 32}, the mode, then 20 zero bytes.
std::array<uint8_t, lv::kDpcReplySize> BuildDpcReply(uint16_t code, int mode);

}  // namespace camsim
