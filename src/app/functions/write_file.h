#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/path_below.h"

namespace zq {

// The payload of a data URL: the text from seven characters after the start
// of the first "base64" (the marker and the comma after it). False when there
// is no marker or the text ends before the character after it.
bool dataUrlPayload(std::string_view dataStr, std::string_view& payload);

// Writes `bytes` as the whole content of `target`, placed below `folder` by
// the target rule (resolveTarget): created with mode 0644 when missing, otherwise
// replaced. The new content is written beside the target and put in place
// only when complete, so a failed write leaves an existing file as it was.
// Missing folders on the way are not created. A link on the way below
// `folder`, or at the target itself, is refused (platform::FolderBelow).
Error DoWriteText(const std::string& folder, const PathBelow& target, std::string_view bytes);

// Decodes the base64 payload of the data URL `dataStr` and writes the bytes
// as DoWriteText does. A text that is not a base64 data URL, or a payload
// that is not valid base64, writes nothing and fails.
Error DoWriteFile(const std::string& folder, const PathBelow& target, std::string_view dataStr);

}  // namespace zq
