#pragma once
// Small operations on a panel's controls that several panels share.

#include <initializer_list>

#include "app/control_surface.h"

namespace lv {

// Checks `chosen` and clears the other radio buttons of its group, as a dialog's radio group
// does; an id outside the group clears them all.
void CheckRadio(ControlSurface& view, std::initializer_list<int> group, int chosen);

// The first radio button of the group that is checked, or `fallback`.
int CheckedRadio(const ControlSurface& view, std::initializer_list<int> group, int fallback);

void EnableAll(ControlSurface& view, std::initializer_list<int> ids, bool enabled);

}  // namespace lv
