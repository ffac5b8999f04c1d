#include "app/file_chooser.h"

#include "app/context.h"

namespace lv {

void SetFileDialog(AppContext& context, FileDialog dialog) { context.fileDialog = std::move(dialog); }

std::string ChooseUpgradeFile(const AppContext& context, const std::string& ext)
{
    if (!context.fileDialog)
        return {};
    // The head's extension text "*.bin" brings its own star; a second one ("**.bin") is a
    // pattern no file dialog matches as the operator means it.
    const std::string pattern = ext.starts_with('*') ? ext : "*" + ext;
    std::string path = context.fileDialog("Select upgrade file", "files (" + ext + ")", pattern);
    if (path.size() > kMaxUpgradePath)
        path.clear();
    return path;
}

}  // namespace lv
