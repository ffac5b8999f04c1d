#pragma once
// Writes a whole buffer to a descriptor, however many calls the kernel makes of it.

#include <string_view>

namespace lv {

// Repeats write() until every byte is written; a call a signal interrupted is made again.
// False when a call fails or writes nothing (a full disk, a closed pipe).
bool WriteAll(int fd, std::string_view bytes);

}  // namespace lv
