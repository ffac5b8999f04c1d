#pragma once
// The open-file dialog with which the operator picks a firmware file. The Qt layer installs the
// real dialog; tests install a stand-in that answers as told. UI thread only.

#include <functional>
#include <string>

namespace lv {

struct AppContext;

// Longest path the dialog hands back; a longer one counts as no choice.
inline constexpr size_t kMaxUpgradePath = 127;

// Shows the dialog titled "Select upgrade file" with one filter built from `ext` ("wiu" offers
// "files (wiu)" matching *wiu, "*.bin" offers "files (*.bin)" matching *.bin), for an existing
// file. Returns its path, or an empty text when the operator cancelled; the caller keeps it.
std::string ChooseUpgradeFile(const AppContext& context, const std::string& ext);

// The dialog itself: (title, filter text, pattern) -> path or empty. Null: every choice is
// cancelled. The window's context holds it.
using FileDialog = std::function<std::string(const std::string& title, const std::string& filterText,
                                             const std::string& pattern)>;
void SetFileDialog(AppContext& context, FileDialog dialog);

}  // namespace lv
