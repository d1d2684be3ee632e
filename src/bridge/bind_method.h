/*
 * Adapts a typed member function to the untyped call that the method table stores. The parameter
 * pack deduced from the method pointer yields both the ParamType list and the index sequence that
 * unpacks the arguments, so the two stay in step.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/method_list.h"

namespace zq {

namespace detail {

template <typename Param>
constexpr ParamType paramTypeOf() {
  static_assert(std::is_same_v<Param, std::string_view> || std::is_same_v<Param, bool>,
                "a page method takes texts (std::string_view) and flags (bool) only");
  return std::is_same_v<Param, bool> ? ParamType::Flag : ParamType::Text;
}

template <typename Param>
Param argumentAs(const ArgValue& a) {
  if constexpr (std::is_same_v<Param, bool>) {
    return a.flag;
  } else {
    return a.text;
  }
}

// Indexes `a` without a bounds check: the caller must pass at least one value per parameter, as
// Binding::handle does by sizing its vector from the same list.
template <typename Record, typename... Params, std::size_t... I>
void callWith(Record& record, void (Record::*method)(Params...), const std::vector<ArgValue>& a,
              std::index_sequence<I...>) {
  (record.*method)(argumentAs<Params>(a[I])...);
}

}  // namespace detail

// The method table's entry for `method` of `record`, its parameter types
// taken from the method's own declaration.
template <typename Record, typename... Params>
MethodDef bindMethod(std::string name, Record& record, void (Record::*method)(Params...)) {
  // The closure holds the record by reference, so the record must outlive every copy of the entry.
  return {std::move(name),
          {detail::paramTypeOf<Params>()...},
          [&record, method](const std::vector<ArgValue>& a) {
            detail::callWith(record, method, a, std::index_sequence_for<Params...>{});
          }};
}

}  // namespace zq
