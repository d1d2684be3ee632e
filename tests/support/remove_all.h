#pragma once

#include <string>

#include "core/error.h"

// The tests' own cleanup. The product removes only through a held folder
// (FolderBelow::removeAll), never by a path that a link on the way could
// redirect; tests clear their scratch folders by path with this.
namespace zq::test {

// Removes `path` with everything below it, read-only items included; a link
// goes itself, what it leads to stays. Nothing at `path` is no failure; a
// path holding a NUL is refused.
Error removeAll(const std::string& path);

}  // namespace zq::test
