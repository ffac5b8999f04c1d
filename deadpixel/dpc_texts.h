#pragma once
// The operator guidance of the dead-pixel procedure: the messages shown in the network panel's
// message box (1231) and the hints shown in its light-font label (1252). The texts are what the
// factory operators know; they stay exactly as written, misspellings included.

#include <array>

namespace lv {

inline constexpr int kDpcMessageCount = 15;
inline constexpr int kDpcHintCount = 3;

// Selected by g_dpcMsgIndex; rows 3, 5 and 9 are never chosen by any step.
extern const std::array<const char*, kDpcMessageCount> g_dpcMessages;
// Selected by g_dpcHintIndex; row 0 is the empty hint.
extern const std::array<const char*, kDpcHintCount> g_dpcHints;

// The row for an index that may be out of range (a corrupt index shows nothing).
const char* DpcMessageText(int index);
const char* DpcHintText(int index);

}  // namespace lv
