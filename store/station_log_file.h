#pragma once
// The station record of one station: station-log.jsonl in $XDG_DATA_HOME/lumivane/ (else
// ~/.local/share/lumivane/), one JSON object a line.
//
// Every append is one write of a whole line under an flock on station-log.jsonl.lock beside
// it, followed by fdatasync: two programs at once (the window and a factory script) never
// interleave, and a line that was reported kept survives a power cut. A cut in the middle of a
// write leaves a torn last line; the next append starts on a line of its own, and the reader
// skips the torn one with a warning.
//
// At `rollBytes` the file is renamed to station-log.N.jsonl (N one more than the last) and a
// new one begun, so no file grows without end; the older files are kept, and reading goes
// through them oldest first.

#include <cstdint>
#include <filesystem>

#include "store/station_record.h"

namespace lv::store {

// $XDG_DATA_HOME/lumivane, or ~/.local/share/lumivane.
std::filesystem::path StationDataDir();

class StationLogFile final : public StationRecord {
public:
    static constexpr uint64_t kRollBytes = 64ull << 20;
    // Another writer holds the lock for one write and one sync.
    static constexpr int kLockWaitMs = 5000;

    explicit StationLogFile(std::filesystem::path dir = StationDataDir(), uint64_t rollBytes = kRollBytes);

    std::string Append(const StationEntry& entry) override;
    std::string ReadAll(std::vector<StationEntry>& entries, const WarningSink& warn) override;
    std::string Where() const override { return path().string(); }

    // The current file; the rolled ones are station-log.1.jsonl, .2, ... beside it.
    std::filesystem::path path() const { return m_dir / "station-log.jsonl"; }
    // Every file of the record, oldest first, the current one last (if it is there).
    std::vector<std::filesystem::path> files() const;

    // Appends `text` as it stands, under the same lock and with the same sync: for lines that
    // are already JSON (a record moved in from elsewhere).
    std::string AppendLine(const std::string& text);

private:
    std::filesystem::path m_dir;
    uint64_t m_rollBytes;
};

}  // namespace lv::store
