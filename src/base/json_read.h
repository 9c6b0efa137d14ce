// Typed reading of JSON values with the reader's own error wording ("invalid type: integer `5`,
// expected a string", "missing field `url`", …). The page sees these texts unchanged, so their
// wording is part of the program's interface.
//
// Supported targets: bool, integer types (range-checked, named u8…u64 / i8…i64), float and
// double (integers accepted), std::string, std::optional<T> (null → nullopt), std::vector<T>,
// std::map<std::string, T>, std::pair / std::tuple (fixed-size arrays) and records.
//
// A record is a struct that a feature describes next to its definition, in its own namespace:
//
//   struct CropSpec { double top = 0; double right = 0; double bottom = 0; double left = 0; };
//   inline auto json_record(std::type_identity<CropSpec>) {
//     using base::WhenAbsent;
//     return base::record("CropSpec",
//                         base::field("top", &CropSpec::top, WhenAbsent::UseDefault), …);
//   }
//
// A record reads from an object or from an array of its fields in order:
// - object: keys are visited in ascending byte order (nlohmann::json keeps its keys sorted),
//   unknown keys are skipped, the first value that fails decides the message; afterwards the
//   first absent required field, in field order, gives "missing field `x`". An absent
//   std::optional member is nullopt; an absent UseDefault member keeps the value it has in a
//   value-initialised record (its default member initialiser).
// - array: elements are read in field order; when the array ends early, UseDefault members keep
//   their default and any other member (std::optional included) fails with
//   "invalid length {i}, expected struct X with {n} elements"; extra elements fail after the
//   fields are read with "invalid length {len}, expected fewer elements in array".
// Null is a value like any other: only std::optional accepts it.
#pragma once

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"

namespace zarvi::base {

// --- Error wording -------------------------------------------------------------------------

// "null", "boolean `true`", "integer `-1`", "floating point `1.5`", "string \"abc\"",
// "sequence", "map".
[[nodiscard]] std::string describe_json_value(const nlohmann::json& value);
// "invalid type: {description of found}, expected {expected}"
[[nodiscard]] std::string invalid_type(const nlohmann::json& found, std::string_view expected);
// "invalid value: {found}, expected {expected}", `found` already described.
[[nodiscard]] std::string invalid_value(std::string_view found, std::string_view expected);
// "invalid length {length}, expected {expected}"
[[nodiscard]] std::string invalid_length(std::size_t length, std::string_view expected);
// "missing field `{field}`"
[[nodiscard]] std::string missing_field(std::string_view field);

// --- Readers -------------------------------------------------------------------------------

// JsonReader<T> has `static std::string expecting()` (the expected-text of the messages) and
// `static Result<T> read(const nlohmann::json&)`.
template <class T>
struct JsonReader;

template <class T>
[[nodiscard]] Result<T> read_json(const nlohmann::json& value) {
  return JsonReader<T>::read(value);
}

template <>
struct JsonReader<bool> {
  static std::string expecting() { return "a boolean"; }
  static Result<bool> read(const nlohmann::json& value) {
    if (!value.is_boolean()) return fail(invalid_type(value, expecting()));
    return value.get<bool>();
  }
};

template <>
struct JsonReader<std::string> {
  static std::string expecting() { return "a string"; }
  static Result<std::string> read(const nlohmann::json& value) {
    if (!value.is_string()) return fail(invalid_type(value, expecting()));
    return value.get<std::string>();
  }
};

namespace json_read_detail {

template <class T>
concept Character = std::same_as<T, char> || std::same_as<T, wchar_t> ||
                    std::same_as<T, char8_t> || std::same_as<T, char16_t> ||
                    std::same_as<T, char32_t>;

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !Character<T>;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

std::string integer_text(std::uint64_t value);
std::string integer_text(std::int64_t value);

}  // namespace json_read_detail

template <json_read_detail::Integer T>
struct JsonReader<T> {
  static std::string expecting() {
    return (std::is_signed_v<T> ? "i" : "u") + std::to_string(sizeof(T) * 8);
  }
  static Result<T> read(const nlohmann::json& value) {
    using Limits = std::numeric_limits<T>;
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(Limits::max())) {
        return fail(invalid_value(json_read_detail::integer_text(n), expecting()));
      }
      return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
      const auto n = value.get<std::int64_t>();
      const bool fits = std::cmp_greater_equal(n, Limits::min()) && std::cmp_less_equal(n, Limits::max());
      if (!fits) return fail(invalid_value(json_read_detail::integer_text(n), expecting()));
      return static_cast<T>(n);
    }
    return fail(invalid_type(value, expecting()));
  }
};

template <std::floating_point T>
  requires(sizeof(T) <= sizeof(double))
struct JsonReader<T> {
  static std::string expecting() { return "f" + std::to_string(sizeof(T) * 8); }
  static Result<T> read(const nlohmann::json& value) {
    if (!value.is_number()) return fail(invalid_type(value, expecting()));
    // Integers are taken as the nearest float; a double too large for a float becomes infinite.
    return static_cast<T>(value.get<double>());
  }
};

template <class T>
struct JsonReader<std::optional<T>> {
  static std::string expecting() { return JsonReader<T>::expecting(); }
  static Result<std::optional<T>> read(const nlohmann::json& value) {
    if (value.is_null()) return std::optional<T>();
    auto inner = read_json<T>(value);
    if (!inner) return fail(std::move(inner).error());
    return std::optional<T>(std::move(inner).value());
  }
};

template <class T>
struct JsonReader<std::vector<T>> {
  static std::string expecting() { return "a sequence"; }
  static Result<std::vector<T>> read(const nlohmann::json& value) {
    if (!value.is_array()) return fail(invalid_type(value, expecting()));
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& element : value) out.push_back(ZARVI_TRY(read_json<T>(element)));
    return out;
  }
};

template <class T>
struct JsonReader<std::map<std::string, T>> {
  static std::string expecting() { return "a map"; }
  static Result<std::map<std::string, T>> read(const nlohmann::json& value) {
    if (!value.is_object()) return fail(invalid_type(value, expecting()));
    std::map<std::string, T> out;
    for (const auto& [key, element] : value.items()) out.emplace(key, ZARVI_TRY(read_json<T>(element)));
    return out;
  }
};

namespace json_read_detail {

inline constexpr std::string_view kFewerElements = "fewer elements in array";

// Reads a fixed-size array into a tuple-like T: every element first, then the count.
template <class T, std::size_t... I>
Result<T> read_fixed_array(const nlohmann::json& value, const std::string& expected,
                           std::index_sequence<I...>) {
  if (!value.is_array()) return fail(invalid_type(value, expected));
  T out{};
  std::string error;
  const auto read_one = [&]<std::size_t Index>(std::integral_constant<std::size_t, Index>) {
    if (Index >= value.size()) {
      error = invalid_length(Index, expected);
      return false;
    }
    auto element = read_json<std::tuple_element_t<Index, T>>(value[Index]);
    if (!element) {
      error = std::move(element).error();
      return false;
    }
    std::get<Index>(out) = std::move(element).value();
    return true;
  };
  if (!(read_one(std::integral_constant<std::size_t, I>{}) && ...)) return fail(std::move(error));
  if (value.size() > sizeof...(I)) return fail(invalid_length(value.size(), kFewerElements));
  return out;
}

}  // namespace json_read_detail

template <class A, class B>
struct JsonReader<std::pair<A, B>> {
  static std::string expecting() { return "a tuple of size 2"; }
  static Result<std::pair<A, B>> read(const nlohmann::json& value) {
    return json_read_detail::read_fixed_array<std::pair<A, B>>(value, expecting(),
                                                               std::make_index_sequence<2>{});
  }
};

template <class... Ts>
struct JsonReader<std::tuple<Ts...>> {
  static std::string expecting() { return "a tuple of size " + std::to_string(sizeof...(Ts)); }
  static Result<std::tuple<Ts...>> read(const nlohmann::json& value) {
    return json_read_detail::read_fixed_array<std::tuple<Ts...>>(
        value, expecting(), std::index_sequence_for<Ts...>{});
  }
};

// --- Records -------------------------------------------------------------------------------

enum class WhenAbsent { Fail, UseDefault };

template <class Owner, class Member>
struct RecordField {
  std::string_view key;
  Member Owner::*member;
  WhenAbsent when_absent;
};

template <class Owner, class Member>
constexpr RecordField<Owner, Member> field(std::string_view key, Member Owner::*member,
                                           WhenAbsent when_absent = WhenAbsent::Fail) {
  return {key, member, when_absent};
}

template <class Owner, class... Fields>
struct RecordShape {
  std::string_view name;
  std::tuple<Fields...> fields;
};

template <class Owner, class... Members>
constexpr RecordShape<Owner, RecordField<Owner, Members>...> record(
    std::string_view name, RecordField<Owner, Members>... fields) {
  return {name, std::tuple<RecordField<Owner, Members>...>(fields...)};
}

// A type is a record when `json_record(std::type_identity<T>)` is found (by argument-dependent
// lookup, so in the type's own namespace) and describes T.
template <class T>
concept JsonRecord = requires {
  { json_record(std::type_identity<T>{}).fields };
  requires std::default_initializable<T>;
};

namespace json_read_detail {

template <class Tuple, class F, std::size_t... I>
bool for_each_field_until(const Tuple& fields, F&& f, std::index_sequence<I...>) {
  return (f(std::integral_constant<std::size_t, I>{}, std::get<I>(fields)) && ...);
}

// Calls f(index, field) for each field in order while f returns true; true if none stopped.
template <class Tuple, class F>
bool for_each_field_until(const Tuple& fields, F&& f) {
  return for_each_field_until(fields, std::forward<F>(f),
                              std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

template <class Member, class Owner>
bool read_member(Owner& out, Member Owner::*member, const nlohmann::json& value, std::string& error) {
  auto read = read_json<Member>(value);
  if (!read) {
    error = std::move(read).error();
    return false;
  }
  out.*member = std::move(read).value();
  return true;
}

template <class T>
Result<T> read_record_object(const nlohmann::json& object) {
  const auto shape = json_record(std::type_identity<T>{});
  constexpr std::size_t kCount = std::tuple_size_v<decltype(shape.fields)>;
  T out{};
  bool seen[kCount] = {};
  std::string error;
  for (const auto& [key, value] : object.items()) {
    const bool ok = for_each_field_until(shape.fields, [&](auto index, const auto& f) {
      if (f.key != key) return true;
      seen[index] = true;
      return read_member(out, f.member, value, error);
    });
    if (!ok) return fail(std::move(error));
  }
  for_each_field_until(shape.fields, [&](auto index, const auto& f) {
    using Member = std::remove_cvref_t<decltype(out.*(f.member))>;
    if (seen[index] || IsOptional<Member>::value || f.when_absent == WhenAbsent::UseDefault) return true;
    error = missing_field(f.key);
    return false;
  });
  if (!error.empty()) return fail(std::move(error));
  return out;
}

template <class T>
Result<T> read_record_array(const nlohmann::json& array) {
  const auto shape = json_record(std::type_identity<T>{});
  constexpr std::size_t kCount = std::tuple_size_v<decltype(shape.fields)>;
  T out{};
  std::string error;
  const bool ok = for_each_field_until(shape.fields, [&](auto index, const auto& f) {
    if (index < array.size()) return read_member(out, f.member, array[index], error);
    if (f.when_absent == WhenAbsent::UseDefault) return true;
    error = invalid_length(index, "struct " + std::string(shape.name) + " with " +
                                      std::to_string(kCount) + (kCount == 1 ? " element" : " elements"));
    return false;
  });
  if (!ok) return fail(std::move(error));
  if (array.size() > kCount) return fail(invalid_length(array.size(), kFewerElements));
  return out;
}

}  // namespace json_read_detail

template <JsonRecord T>
struct JsonReader<T> {
  static std::string expecting() {
    return "struct " + std::string(json_record(std::type_identity<T>{}).name);
  }
  static Result<T> read(const nlohmann::json& value) {
    if (value.is_object()) return json_read_detail::read_record_object<T>(value);
    if (value.is_array()) return json_read_detail::read_record_array<T>(value);
    return fail(invalid_type(value, expecting()));
  }
};

}  // namespace zarvi::base
