#include "automation/render_request.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <iterator>
#include <optional>

#include "automation/render_reply.h"
#include "base/json_read.h"

namespace zarvi::automation {

namespace {

using nlohmann::json;

// The fields in the order of their positions in the array form.
enum class Field { Token, Op, ToolUrl, ToolId, Query, Format, Params, OutPath, Skip };
constexpr std::array<std::string_view, 8> kFieldKeys = {
    "token", "op", "toolUrl", "toolId", "query", "format", "params", "outPath",
};

// Reports how far the JSON reader has read, so that our own errors can name the line and column
// like the reader's syntax errors do. The reader pulls characters one at a time through this.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  CountingIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    if (furthest_ != nullptr && at_ > *furthest_) *furthest_ = at_;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* at_ = nullptr;
  const char** furthest_ = nullptr;
};

std::string position_text(std::size_t line, std::size_t column) {
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The position after the first `read` bytes of the body, counted as the reader counts: lines from
// 1, and the column is the number of bytes read on the current line.
std::string position_after(std::string_view read) {
  const std::size_t last_break = read.rfind('\n');
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  const std::size_t column = last_break == std::string_view::npos ? read.size() : read.size() - last_break - 1;
  return position_text(line, column);
}

bool is_json_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A wrong value is described in the error; a long string is cut so that the reply does not carry
// the client's bytes back at length.
nlohmann::json described(nlohmann::json value) {
  if (value.is_string() && value.get_ref<const std::string&>().size() > kRenderExcerptLimit) {
    return nlohmann::json(render_excerpt(value.get_ref<const std::string&>()));
  }
  return value;
}

// "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error … ; last read:
// '…'" becomes "syntax error … at line 1 column 4" (or `instead`, when given, at that place). The
// echo of what was read is dropped: it can hold bytes that are not UTF-8, which no reply could
// carry. Nothing when `what` is not a syntax error with a position.
std::optional<std::string> reword_syntax_error(std::string_view what, std::string_view instead) {
  std::size_t line = 0;
  std::size_t column = 0;
  constexpr std::string_view kAt = "parse error at line ";
  const auto at = what.find(kAt);
  if (at == std::string_view::npos) return std::nullopt;
  {
    std::string_view rest = what.substr(at + kAt.size());
    auto [after_line, line_error] = std::from_chars(rest.data(), rest.data() + rest.size(), line);
    rest.remove_prefix(static_cast<std::size_t>(after_line - rest.data()));
    if (line_error == std::errc() && rest.starts_with(", column ")) {
      rest.remove_prefix(9);
      auto [after_column, column_error] =
          std::from_chars(rest.data(), rest.data() + rest.size(), column);
      if (column_error == std::errc()) rest.remove_prefix(static_cast<std::size_t>(after_column - rest.data()));
    }
    if (rest.starts_with(": ")) what = rest.substr(2);
  }
  if (auto echo = what.find("; last read:"); echo != std::string_view::npos) {
    what = what.substr(0, echo);
  }
  return std::string(instead.empty() ? what : instead) + position_text(line, column);
}

// A streaming reader (nlohmann's SAX interface): skipped values are walked without being built, at
// any depth, and a key that occurs twice is seen as it arrives.
class RequestReader {
 public:
  RequestReader(const char* begin, const char* const* furthest) : begin_(begin), furthest_(furthest) {}

  [[nodiscard]] Request take_request() { return std::move(request_); }
  [[nodiscard]] const std::string& error() const { return error_; }

  bool null() { return scalar(json(nullptr)); }
  bool boolean(bool value) { return scalar(json(value)); }
  bool number_integer(json::number_integer_t value) { return scalar(json(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return scalar(json(value)); }
  bool number_float(json::number_float_t value, const json::string_t&) { return scalar(json(value)); }
  bool string(json::string_t& value) { return scalar(json(std::move(value))); }
  bool binary(json::binary_t&) { return fail_here("binary values are not JSON"); }

  bool start_object(std::size_t) { return start_container(json::object()); }
  bool start_array(std::size_t) { return start_container(json::array()); }
  bool end_object() { return end_container(); }
  bool end_array() { return end_container(); }

  bool key(json::string_t& key) {
    if (skip_depth_ > 0) return true;
    if (in_params_) {
      param_key_ = std::move(key);
      return true;
    }
    const auto found = std::find(kFieldKeys.begin(), kFieldKeys.end(), key);
    if (found == kFieldKeys.end()) {
      next_ = Field::Skip;
      return true;
    }
    const auto index = static_cast<std::size_t>(found - kFieldKeys.begin());
    if (seen_[index]) return fail_here("duplicate field `" + key + "`");
    seen_[index] = true;
    next_ = static_cast<Field>(index);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    if (auto syntax = reword_syntax_error(error.what(), finished_ ? "trailing characters" : "")) {
      error_ = std::move(*syntax);
      return false;
    }
    // Not a syntax error: the reader's own text would echo the number's digits whole and carry
    // the library's tag, so it is worded here.
    constexpr int kNumberOverflow = 406;
    return fail_here(error.id == kNumberOverflow ? "number out of range" : "invalid value");
  }

  // After a value that the reader took as complete, the rest of the body must be white space.
  // The reader itself stops at a NUL byte as if the body ended there.
  [[nodiscard]] bool check_rest(std::string_view body) {
    std::size_t at = value_end_;
    while (at < body.size() && is_json_white_space(body[at])) ++at;
    if (at == body.size()) return true;
    error_ = "trailing characters" + position_after(body.substr(0, at + 1));
    return false;
  }

 private:
  enum class Top { None, Object, Array };

  // The field that the next value at the top level belongs to.
  Field take_target() {
    if (top_ == Top::Object) return std::exchange(next_, Field::Skip);
    const std::size_t index = elements_++;
    return index < kFieldKeys.size() ? static_cast<Field>(index) : Field::Skip;
  }

  bool scalar(json value) {
    if (skip_depth_ > 0) return true;
    if (top_ == Top::None) return fail_here(base::invalid_type(described(value), "struct Request"));
    if (in_params_) {
      if (!value.is_string()) return fail_here(base::invalid_type(described(value), "a string"));
      (*request_.params)[param_key_] = value.get<std::string>();
      return true;
    }
    return assign(take_target(), std::move(value));
  }

  bool start_container(json shape) {
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (top_ == Top::None) {
      top_ = shape.is_object() ? Top::Object : Top::Array;
      return true;
    }
    if (in_params_) return fail_here(base::invalid_type(shape, "a string"));
    const Field target = take_target();
    if (target == Field::Skip) {
      skip_depth_ = 1;
      return true;
    }
    if (target == Field::Params && shape.is_object()) {
      in_params_ = true;
      request_.params.emplace();
      return true;
    }
    return fail_here(base::invalid_type(shape, target == Field::Params ? "a map" : "a string"));
  }

  bool end_container() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    if (in_params_) {
      in_params_ = false;
      return true;
    }
    if (top_ == Top::Array && elements_ > kFieldKeys.size()) {
      return fail_here(base::invalid_length(elements_, "fewer elements in array"));
    }
    finished_ = true;
    value_end_ = static_cast<std::size_t>(*furthest_ - begin_);
    return true;
  }

  bool assign(Field target, json value) {
    switch (target) {
      case Field::Skip:
        return true;
      case Field::Token:
        if (!value.is_string()) return fail_here(base::invalid_type(described(value), "a string"));
        request_.token = value.get<std::string>();
        return true;
      case Field::Params:
        if (!value.is_null()) return fail_here(base::invalid_type(described(value), "a map"));
        request_.params.reset();
        return true;
      case Field::Op:
        return assign_text(request_.op, std::move(value));
      case Field::ToolUrl:
        return assign_text(request_.tool_url, std::move(value));
      case Field::ToolId:
        return assign_text(request_.tool_id, std::move(value));
      case Field::Query:
        return assign_text(request_.query, std::move(value));
      case Field::Format:
        return assign_text(request_.format, std::move(value));
      case Field::OutPath:
        return assign_text(request_.out_path, std::move(value));
    }
    return true;
  }

  bool assign_text(std::optional<std::string>& field, json value) {
    if (value.is_null()) {
      field.reset();
      return true;
    }
    if (!value.is_string()) return fail_here(base::invalid_type(described(value), "a string"));
    field = value.get<std::string>();
    return true;
  }

  bool fail_here(std::string message) {
    error_ = std::move(message) + position_after(std::string_view(begin_, static_cast<std::size_t>(*furthest_ - begin_)));
    return false;
  }

  const char* begin_;
  const char* const* furthest_;
  Request request_;
  std::string error_;

  Top top_ = Top::None;
  std::array<bool, 8> seen_{};
  Field next_ = Field::Skip;
  std::size_t elements_ = 0;
  std::size_t skip_depth_ = 0;
  bool in_params_ = false;
  bool finished_ = false;  // the request's value is complete; only white space may follow
  std::size_t value_end_ = 0;  // bytes read when the value was complete
  std::string param_key_;
};

}  // namespace

Result<Request> parse_render_request(std::string_view body) {
  const char* furthest = body.data();
  RequestReader reader(body.data(), &furthest);
  const CountingIterator first(body.data(), &furthest);
  const CountingIterator last(body.data() + body.size(), nullptr);
  // The reader would skip a byte-order mark; JSON text between programs has none (RFC 8259).
  if (body.starts_with("\xEF\xBB\xBF")) {
    return fail("syntax error while parsing value - invalid literal" + position_text(1, 1));
  }
  if (!json::sax_parse(first, last, &reader, json::input_format_t::json, /*strict=*/true) ||
      !reader.check_rest(body)) {
    return fail(reader.error());
  }
  return reader.take_request();
}

}  // namespace zarvi::automation
