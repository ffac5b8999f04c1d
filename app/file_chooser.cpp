#include "app/file_chooser.h"

namespace lv {

namespace {
FileDialog& Dialog()
{
    static FileDialog dialog;   // UI thread only
    return dialog;
}
}  // namespace

void SetFileDialog(FileDialog dialog) { Dialog() = std::move(dialog); }

std::string ChooseUpgradeFile(const std::string& ext)
{
    if (!Dialog())
        return {};
    // The head's extension text "*.bin" brings its own star; a second one ("**.bin") is a
    // pattern no file dialog matches as the operator means it.
    const std::string pattern = ext.starts_with('*') ? ext : "*" + ext;
    std::string path = Dialog()("Select upgrade file", "files (" + ext + ")", pattern);
    if (path.size() > kMaxUpgradePath)
        path.clear();
    return path;
}

}  // namespace lv
