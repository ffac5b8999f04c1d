#pragma once
// Where a run of the tool takes its MAC addresses from: the line's shared store when one is
// set (--store, or [NET] STORE= in ipcamera.ini), else this station's counter in ipcamera.ini.
// A store that cannot be used refuses; the tool then sends nothing, and never falls back to
// the station's own counter, which would hand out addresses the line has given already.

#include <memory>
#include <string>

#include "cli/cli_options.h"
#include "store/mac_assigner.h"

namespace lv::cli {

// The counter's step for this run: --step, else ipcamera.ini's MACSTEP.
int32_t MacStepFor(const CliOptions& options);

// Nothing, and `why` for the operator, when the store cannot be used. The refusals here and in
// the assigner's grants are bare reasons: the verb adds "; nothing was sent".
std::unique_ptr<store::MacAssigner> OpenMacAssigner(const CliOptions& options, std::string& why);

}  // namespace lv::cli
