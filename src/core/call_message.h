#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zq {

// One value of a call message's "params" array.
struct CallParam {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  // For strings: the decoded value. Points into the message text when the
  // string holds no escape (no copy), else into `decoded`.
  std::string_view text() const { return hasDecoded ? std::string_view(decoded) : raw; }

  std::string_view raw;  // string without its quotes, as written
  std::string decoded;   // the value of a string that held escapes
  bool hasDecoded = false;
};

// A call message: {"scope":…, "method":…, "params":[…]}. Keys match exactly
// or, failing that, without letter case; the last of a repeated key counts;
// missing keys and null values leave a field empty.
struct CallMessage {
  std::string scope;
  std::string method;
  std::vector<CallParam> params;
};

// Reads `text` (RFC 8259, white space around the value allowed). False when
// the text is not valid JSON, its value is neither an object nor null, scope
// or method is not a string or null, or params is not an array or null.
// The string views in `out` point into `text`, which must outlive them.
bool readCallMessage(std::string_view text, CallMessage& out);

}  // namespace zq
