#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace zq {

// One trace line: "YYYY/MM/DD HH:MM:SS " + text + "\n", with a four-digit
// year and two digits for every other field.
std::string formatTraceLine(const std::tm& local, std::string_view text);

}  // namespace zq
