/*
 * Advances past each partial write. An empty buffer returns true without any call, and bytes
 * written before a failure stay written.
 */
#include "base/write_all.h"

#include "platform/files.h"

namespace lv {

bool WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const long n = platform::WriteSome(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace lv
