/*
 * Defines the display texts of the four connection states, indexed by ConnectState, and loads the
 * settings mirror.
 */
#include "app/context.h"

namespace lv {

const std::array<const char*, 4> g_connectStateText = {"Not connected", "Connecting", "Connected",
                                                       "Disconnected"};

void LoadSettings(AppContext& context) { context.settings = LoadSettingsFile(); }

}  // namespace lv
