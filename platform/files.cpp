/*
 * Reads a whole file through the descriptor wrappers in 4 KB chunks. A missing file (ENOENT at
 * open) is told apart from one that cannot be opened or read.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstring>

namespace lv::platform {

WholeFile ReadWholeFile(const std::filesystem::path& path)
{
    WholeFile result;
    const int fd = OpenForReading(path);
    if (fd < 0) {
        if (errno == ENOENT) {
            result.missing = true;
        } else {
            result.failed = true;
            result.error = std::strerror(errno);
        }
        return result;
    }
    char buf[4096];
    for (;;) {
        // ReadSome gives a positive count per chunk, 0 at the end, and -1 with errno on an error.
        // An error drops the partial text, so a failed result never carries half a file.
        const long n = ReadSome(fd, buf, sizeof buf);
        if (n > 0) {
            result.text.append(buf, static_cast<size_t>(n));
        } else if (n == 0) {
            break;
        } else {
            result.failed = true;
            result.error = std::strerror(errno);
            result.text.clear();
            break;
        }
    }
    CloseFd(fd);
    return result;
}

}  // namespace lv::platform
