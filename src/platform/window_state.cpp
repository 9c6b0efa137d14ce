/*
 * Converts window records between JSON text and a map keyed by label, and moves that text to and
 * from a file. Loading puts each record through one strict check and drops those that fail, while
 * saving reports its errors as a Result. Updating a single window goes through both: load the map,
 * change one entry, write the whole map back.
 */
#include "platform/window_state.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <system_error>

#include "base/file_read.h"
#include "base/json_write.h"
#include "platform/atomic_file.h"
#include "platform/known_folders.h"

namespace zarvi::platform {

namespace {

namespace fs = std::filesystem;

// A window-state file is a few hundred bytes; a huge one is not ours.
constexpr std::uint64_t kMaxFileSize = 1024 * 1024;
constexpr std::int64_t kMaxExtent = std::numeric_limits<std::int32_t>::max();

std::optional<std::int64_t> integer(const nlohmann::json& record, const char* key) {
  const auto found = record.find(key);
  // A number written with a fraction or exponent, such as 800.0, is stored as floating point and
  // is turned away here.
  if (found == record.end() || !found->is_number_integer()) return std::nullopt;
  // The parser stores non-negative integers as unsigned, so values above the int64 maximum must be
  // stopped before the cast: 9223372036854775808 gives nothing, 800 passes.
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  return found->get<std::int64_t>();
}

std::optional<WindowState> read_record(const nlohmann::json& record) {
  if (!record.is_object()) return std::nullopt;
  const auto width = integer(record, "width");
  const auto height = integer(record, "height");
  const auto x = integer(record, "x");
  const auto y = integer(record, "y");
  const auto maximized = record.find("maximized");
  // One missing or mistyped field drops the whole record, so a window never gets a mix of saved
  // and default values.
  if (!width || !height || !x || !y || maximized == record.end() || !maximized->is_boolean()) {
    return std::nullopt;
  }
  const auto extent = [](std::int64_t v) { return v >= 1 && v <= kMaxExtent; };
  const auto coordinate = [](std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
  };
  // This must come before the narrowing casts below, which would wrap: a width of 4294967297 would
  // turn into 1.
  if (!extent(*width) || !extent(*height) || !coordinate(*x) || !coordinate(*y)) return std::nullopt;
  return WindowState{
      .width = static_cast<std::uint32_t>(*width),
      .height = static_cast<std::uint32_t>(*height),
      .x = static_cast<std::int32_t>(*x),
      .y = static_cast<std::int32_t>(*y),
      .maximized = maximized->get<bool>(),
  };
}

}  // namespace

Result<fs::path> window_state_path(std::string_view identifier, const EnvironmentLookup& env) {
  return ZARVI_TRY(app_config_dir(identifier, env)) / kWindowStateFileName;
}

WindowStates parse_window_states(std::string_view text) {
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // ends in the empty map.
  const nlohmann::json file = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  WindowStates states;
  if (!file.is_object()) return states;
  for (const auto& [label, record] : file.items()) {
    if (auto state = read_record(record)) states.emplace(label, *state);
  }
  return states;
}

std::string window_states_json(const WindowStates& states) {
  // The ordered type keeps the keys as inserted, where plain nlohmann::json would sort them; the
  // labels are already sorted by the std::map.
  nlohmann::ordered_json file = nlohmann::ordered_json::object();
  for (const auto& [label, state] : states) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["width"] = state.width;
    record["height"] = state.height;
    record["x"] = state.x;
    record["y"] = state.y;
    record["maximized"] = state.maximized;
    file[label] = std::move(record);
  }
  return base::to_json_text(file);
}

WindowStates load_window_states(const fs::path& path) {
  // Anything but a regular file (a FIFO would hold the start for ever) counts as damaged.
  auto text = base::read_whole_file(path.native(), {.limit = kMaxFileSize});
  if (!text) return {};
  return parse_window_states(*text);
}

Result<void> save_window_states(const fs::path& path, const WindowStates& states) {
  std::error_code error;
  // A folder that already exists sets no error.
  fs::create_directories(path.parent_path(), error);
  if (error) return fail("could not create " + path.parent_path().string() + ": " + error.message());
  if (auto written = replace_file_atomically(path, window_states_json(states), 0644); !written) {
    return fail("could not write " + path.string() + ": " + written.error());
  }
  return {};
}

Result<void> save_window_state(const fs::path& path, std::string_view label, const WindowState& state) {
  // Records that failed the check are not in this map, so the rewritten file no longer has them.
  WindowStates states = load_window_states(path);
  states.insert_or_assign(std::string(label), state);
  return save_window_states(path, states);
}

}  // namespace zarvi::platform
