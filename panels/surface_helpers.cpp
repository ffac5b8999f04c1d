#include "panels/surface_helpers.h"

namespace lv {

void CheckRadio(ControlSurface& view, std::initializer_list<int> group, int chosen)
{
    // Clear first: a toolkit that keeps one button of a group checked ignores the clearing of
    // the checked one and clears it itself when the chosen one is checked.
    for (int id : group)
        if (id != chosen)
            view.setChecked(id, false);
    for (int id : group)
        if (id == chosen)
            view.setChecked(id, true);
}

int CheckedRadio(const ControlSurface& view, std::initializer_list<int> group, int fallback)
{
    for (int id : group)
        if (view.isChecked(id))
            return id;
    return fallback;
}

void EnableAll(ControlSurface& view, std::initializer_list<int> ids, bool enabled)
{
    for (int id : ids)
        view.setEnabled(id, enabled);
}

}  // namespace lv
