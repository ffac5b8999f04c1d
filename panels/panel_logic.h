#pragma once
// What the window layer needs of a panel's logic: it is created over the shown controls, told
// of every command of its controls, and told when its window goes away. The panel's lasting
// state is in its record of the window's context, never in the logic object.

#include "app/control_surface.h"

namespace lv {

struct AppContext;

class PanelLogic {
public:
    virtual ~PanelLogic() = default;
    // The panel's window has just been built from its form; put the saved state back from
    // `context`, which outlives the logic object.
    virtual void OnCreate(ControlSurface& view, AppContext& context) = 0;
    // The panel's window is about to go; later updates addressed to it are dropped.
    virtual void OnDestroy() = 0;
    // A button, check box, radio button or combo box of the panel was used.
    virtual void OnCommand(int id) = 0;
    // While a long operation runs the panel takes no input, but through the controls named
    // here: those that end the operation.
    virtual bool LiveWhileBusy(int /*id*/) const { return false; }
};

}  // namespace lv
