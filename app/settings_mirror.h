#pragma once
// The window's mirror of ipcamera.ini: the six keys of sections NET and AUTOSET in the
// application context, read at start-up.

#include "ops/settings.h"

namespace lv {

// Reads the six keys with their defaults in table order, then writes all six back. A file that
// is there but cannot be read leaves the defaults in the mirror and is not written.
void LoadSettings();

}  // namespace lv
