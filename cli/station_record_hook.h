#pragma once
// What a run of the tool leaves in the station record: one entry per camera that a verb which
// changes cameras reached, whether the verb succeeded there or not.

#include <cstdio>
#include <memory>
#include <vector>

#include "cli/camera_task.h"

namespace lv::cli {

struct VerbSpec;

// After the run: appends the entries to the line's store when there is one, else to this
// station's file. A record that cannot be written is told on `err`; the run's outcome stands.
void RecordStationEntries(const CliOptions& options, const VerbSpec& verb,
                          const std::vector<std::unique_ptr<CameraTask>>& tasks, std::FILE* err);

}  // namespace lv::cli
