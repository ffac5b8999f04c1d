/*
 * Keeps one station's record as JSON lines in a folder. AppendLine holds a lock file throughout.
 * It first renames the current file to the next numbered name if the new line would pass the roll
 * size, then appends the line and syncs. ReadAll walks files(), the rolled files by number and
 * then the current file, parsing each one with ParseStationLog. Append serialises an entry and
 * passes it to AppendLine.
 */
#include "store/station_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/file_lock.h"
#include "base/write_all.h"
#include "store/station_log_text.h"

namespace lv::store {

namespace {

constexpr const char* kRolledPrefix = "station-log.";
constexpr const char* kSuffix = ".jsonl";

// N of "station-log.N.jsonl", or 0 when the name is not a rolled file's.
uint64_t RolledNumber(const std::string& name)
{
    const std::string prefix = kRolledPrefix;
    const std::string suffix = kSuffix;
    // The name must be longer than the prefix plus the suffix, so "station-log..jsonl", which has
    // no digits, is rejected.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // At most 18 digits keeps strtoull within uint64_t. "station-log.0.jsonl" also gives 0 and so
    // is not counted as a rolled file.
    if (digits.empty() || digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return 0;
    return std::strtoull(digits.c_str(), nullptr, 10);
}

std::string SystemError(const std::string& what, const std::filesystem::path& path)
{
    return what + " " + path.string() + " (" + std::strerror(errno) + ")";
}

void SyncFolder(const std::filesystem::path& dir)
{
    // A rename or a new file is only safe once its folder is.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::filesystem::path StationDataDir()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when it is an absolute path. An empty or relative value falls
    // back to $HOME/.local/share/lumivane, and to /tmp when HOME is unset or empty.
    if (data && *data == '/')
        return std::filesystem::path(data) / "lumivane";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share" / "lumivane";
}

StationLogFile::StationLogFile(std::filesystem::path dir, uint64_t rollBytes) : m_dir(std::move(dir)), m_rollBytes(rollBytes)
{
}

std::vector<std::filesystem::path> StationLogFile::files() const
{
    std::vector<std::pair<uint64_t, std::filesystem::path>> rolled;
    std::error_code ec;
    // A folder that cannot be listed, such as one not yet created, sets ec and yields no rolled
    // files rather than throwing.
    for (const auto& item : std::filesystem::directory_iterator(m_dir, ec))
        if (const uint64_t n = RolledNumber(item.path().filename().string()); n > 0)
            rolled.emplace_back(n, item.path());
    // Sorting by number, not by name, puts station-log.10 after station-log.9.
    std::sort(rolled.begin(), rolled.end());
    std::vector<std::filesystem::path> out;
    for (auto& [n, p] : rolled)
        out.push_back(std::move(p));
    if (std::filesystem::exists(path(), ec))
        out.push_back(path());
    return out;
}

std::string StationLogFile::Append(const StationEntry& entry)
{
    // error_handler_t::replace writes invalid UTF-8 in any field as replacement characters instead
    // of throwing, so an entry with bad bytes is still kept.
    return AppendLine(entry.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string StationLogFile::AppendLine(const std::string& text)
{
    std::filesystem::path lockPath = path();
    lockPath += ".lock";
    const FileLock lock(lockPath, kLockWaitMs);
    if (!lock.held())
        return "the station record's lock " + lockPath.string() + " could not be had";

    const std::filesystem::path file = path();
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    // The file is rolled only when it already has content and the line plus its line feed would
    // take it past m_rollBytes. A single line larger than the limit is therefore still written,
    // into a new or empty file. For example, with a 64 MiB limit, a file 10 bytes short of it and
    // a 20-byte line, the file is rolled first.
    if (exists && st.st_size > 0 && static_cast<uint64_t>(st.st_size) + text.size() + 1 > m_rollBytes) {
        uint64_t last = 0;
        std::error_code ec;
        for (const auto& item : std::filesystem::directory_iterator(m_dir, ec))
            last = std::max(last, RolledNumber(item.path().filename().string()));
        const std::filesystem::path rolled = m_dir / (kRolledPrefix + std::to_string(last + 1) + kSuffix);
        if (::rename(file.c_str(), rolled.c_str()) != 0)
            return SystemError("cannot roll the station record over to", rolled);
    }

    // O_CREAT makes the file, with mode 0644, on the first append and after each roll.
    const int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return SystemError("cannot open the station record", file);
    // A line torn by a crash has no line feed: ours must not join it, or both would be lost.
    std::string line;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    char lastByte = '\n';
    // If the last byte cannot be read, lastByte stays '\n' and no extra line feed is added.
    if (size > 0 && ::pread(fd, &lastByte, 1, size - 1) == 1 && lastByte != '\n')
        line = "\n";
    line += text;
    line += '\n';
    const bool written = WriteAll(fd, line) && ::fdatasync(fd) == 0;
    const std::string why = written ? std::string() : SystemError("cannot write the station record", file);
    ::close(fd);
    // An empty or newly created file, which includes the file begun after a roll, also syncs its
    // folder so the new directory entry survives a power cut.
    if (size == 0)
        SyncFolder(m_dir);
    return why;
}

std::string StationLogFile::ReadAll(std::vector<StationEntry>& entries, const WarningSink& warn)
{
    // Stops at the first file that cannot be opened and returns its reason. Entries from earlier
    // files stay appended to entries.
    for (const std::filesystem::path& file : files()) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return SystemError("cannot read the station record", file);
        std::ostringstream text;
        text << in.rdbuf();
        std::vector<StationEntry> more = ParseStationLog(text.str(), file.filename().string(), warn);
        entries.insert(entries.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    return {};
}

}  // namespace lv::store
