// The dead-pixel state query that ends every connect of the control connection.
#include "control/camera_control.h"

namespace lv {

// The dead-pixel procedure brings the 1:74 exchange; until then a connect reads nothing here.
void CIPCameraControl::DpcProcess() {}

}  // namespace lv
