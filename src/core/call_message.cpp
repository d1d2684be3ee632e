/*
 * Parses a page's call message, a JSON object, into scope, method and parameters. readCallMessage
 * walks the keys once, fieldOf matches each to a field, and readText or readParams checks the
 * value's kind. Values wait in Candidates until the whole text has been accepted, and only then is
 * the result filled in. Unknown keys are skipped.
 */
#include "core/call_message.h"

#include <utility>

#include "core/ascii.h"
#include "core/json_reader.h"

namespace zq {
namespace {

enum class Field { None, Scope, Method, Params };

// The field that `key` names, and whether it names it exactly.
Field fieldOf(std::string_view key, bool& exact) {
  constexpr std::pair<std::string_view, Field> kFields[] = {
      {"scope", Field::Scope}, {"method", Field::Method}, {"params", Field::Params}};
  for (const auto& [name, field] : kFields) {
    if (key == name) {
      exact = true;
      return field;
    }
  }
  for (const auto& [name, field] : kFields) {
    // Reached only when no name matched exactly, so "Scope" arrives here and "scope" does not. For
    // an unknown key `exact` keeps the caller's value.
    if (ascii::equalsNoCase(key, name)) {
      exact = false;
      return field;
    }
  }
  return Field::None;
}

// The last value seen for a field under its exact key and under any other
// spelling; an exact key wins over the others wherever it stands.
template <typename T>
struct Candidates {
  // Separate flags are needed because a null value looks like the default: an exact "scope":null
  // must still win over "Scope":"x".
  bool exactSeen = false;
  bool otherSeen = false;
  T exact{};
  T other{};

  // Later values overwrite earlier ones of the same sort. For "Scope":"a", "scope":"b",
  // "SCOPE":"c" the slots end as exact "b" and other "c", and take() gives "b".
  void set(bool isExact, T value) {
    (isExact ? exactSeen : otherSeen) = true;
    (isExact ? exact : other) = std::move(value);
  }
  T take() { return exactSeen ? std::move(exact) : otherSeen ? std::move(other) : T{}; }
};

// A text field's value: null or a string body as written.
struct TextValue {
  std::string_view raw;
  bool hasEscapes = false;
};

bool readText(json::Reader& reader, TextValue& value) {
  if (reader.consumeLiteral("null")) {
    // Drops the raw text and the escape flag together, so textOf turns null into an empty string,
    // just like an absent field.
    value = {};
    return true;
  }
  return reader.peek() == '"' && reader.readString(value.raw, value.hasEscapes);
}

bool readParam(json::Reader& reader, CallParam& param) {
  switch (reader.peek()) {
    case '"': {
      param.kind = CallParam::Kind::String;
      bool escapes = false;
      if (!reader.readString(param.raw, escapes)) return false;
      // A decoded copy is made only for a body with escapes; hasDecoded records that it exists.
      if (escapes) {
        json::decodeString(param.raw, param.decoded);
        param.hasDecoded = true;
      }
      return true;
    }
    case 't':
      param.kind = CallParam::Kind::Boolean;
      param.boolean = true;
      return reader.consumeLiteral("true");
    case 'f':
      param.kind = CallParam::Kind::Boolean;
      return reader.consumeLiteral("false");
    case 'n':
      // Leaves the parameter as it was created; convert in the binding accepts a null for either
      // type and keeps the argument's default.
      return reader.consumeLiteral("null");
    case '[':
      param.kind = CallParam::Kind::Array;
      // Arrays and objects are recorded by kind alone, their content skipped, since no method
      // parameter type takes them.
      return reader.skipValue(2);
    case '{':
      param.kind = CallParam::Kind::Object;
      return reader.skipValue(2);
    default:
      // Everything else has to parse as a number, so a stray character fails in readNumber.
      param.kind = CallParam::Kind::Number;
      return reader.readNumber(param.raw);
  }
}

// Reads params: null, or an array whose values are recorded by kind.
bool readParams(json::Reader& reader, std::vector<CallParam>& params) {
  params.clear();
  // Null and [] both give an empty list, which suits a method without parameters.
  if (reader.consumeLiteral("null")) return true;
  if (!reader.consume('[')) return false;
  if (reader.consume(']')) return true;
  do {
    params.emplace_back();
    if (!readParam(reader, params.back())) return false;
  } while (reader.consume(','));
  return reader.consume(']');
}

std::string textOf(const TextValue& value) {
  if (!value.hasEscapes) return std::string(value.raw);
  std::string decoded;
  json::decodeString(value.raw, decoded);
  return decoded;
}

}  // namespace

bool readCallMessage(std::string_view text, CallMessage& out) {
  // Reset first, so a caller that reuses `out` sees an empty message after a failure, not the
  // previous call's values.
  out = CallMessage{};
  json::Reader reader(text);
  // A bare null counts as a valid message with empty fields, provided nothing follows it.
  if (reader.consumeLiteral("null")) return reader.atEnd();
  if (!reader.consume('{')) return false;

  Candidates<TextValue> scope;
  Candidates<TextValue> method;
  Candidates<std::vector<CallParam>> params;
  std::string decodedKey;
  if (!reader.consume('}')) {
    do {
      std::string_view key;
      bool keyEscapes = false;
      // A key is also required after each comma, so {"scope":"x",} is refused when the loop meets
      // the closing brace.
      if (reader.peek() != '"' || !reader.readString(key, keyEscapes)) return false;
      if (keyEscapes) {
        // `key` then views decodedKey, which is declared outside the loop and stays unchanged
        // until fieldOf has compared it.
        json::decodeString(key, decodedKey);
        key = decodedKey;
      }
      if (!reader.consume(':')) return false;
      bool exact = false;
      // Every spelling of a field's key must carry a value of the field's
      // kind, even one that an exact key overrides.
      const Field field = fieldOf(key, exact);
      switch (field) {
        case Field::Scope:
        case Field::Method: {
          TextValue value;
          if (!readText(reader, value)) return false;
          (field == Field::Scope ? scope : method).set(exact, value);
          break;
        }
        case Field::Params: {
          std::vector<CallParam> values;
          if (!readParams(reader, values)) return false;
          params.set(exact, std::move(values));
          break;
        }
        case Field::None:
          if (!reader.skipValue(1)) return false;
          break;
      }
    } while (reader.consume(','));
    if (!reader.consume('}')) return false;
  }
  // Text after the closing brace refuses the whole message, before any field reaches `out`.
  if (!reader.atEnd()) return false;

  out.scope = textOf(scope.take());
  out.method = textOf(method.take());
  out.params = params.take();
  return true;
}

}  // namespace zq
