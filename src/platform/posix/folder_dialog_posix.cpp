#include "platform/folder_dialog.h"

namespace zq::platform {

// The GTK window shows its own chooser on its own loop; there is no
// window-less chooser here.
std::optional<std::string> showFolderDialog(const std::string&) { return std::nullopt; }

}  // namespace zq::platform
