#pragma once

#include <optional>
#include <string>

namespace zq::win32 {

// The system's own folder chooser, with `title` as the text above the folder
// tree, no owner window and no starting selection; waits until it closes.
// The chosen folder's full file-system path, or nothing: cancel, an item
// without a file-system path, a path too long for the chooser and every
// failure all give nothing.
std::optional<std::string> showFolderDialog(const std::string& title);

}  // namespace zq::win32
