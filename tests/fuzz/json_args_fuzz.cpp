// Fuzzes the typed JSON argument reader: the input is a JSON document, read as the arguments of a
// command (every supported target type, records included) and as a record on its own. Whatever
// the document, each read gives a value or the page's error text, worded by the reader's rules.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/json_args.h"
#include "base/json_read.h"
#include "fuzz_check.h"

namespace fuzz_records {

using zarvi::base::WhenAbsent;

// Holds a plain string, an optional narrow integer and a flag with a default, and is used on its
// own, in a list and as an optional member of Job.
struct Layer {
  std::string name;
  std::optional<std::uint8_t> level;
  bool visible = true;
};
// The std::type_identity<Layer> parameter lets argument-dependent lookup find this overload in the
// namespace of Layer, so it has to stay beside the type.
inline auto json_record(std::type_identity<Layer>) {
  return zarvi::base::record("Layer", zarvi::base::field("name", &Layer::name),
                             zarvi::base::field("level", &Layer::level),
                             zarvi::base::field("visible", &Layer::visible, WhenAbsent::UseDefault));
}

// The members mix integer widths, both floating types, containers, a pair, a tuple with an
// optional in the middle and nested records. The plain numbers have initializers, so a Job that is
// only partly filled holds no indeterminate value.
struct Job {
  std::string url;
  std::uint64_t size = 0;
  std::int16_t delta = 0;
  double scale = 1.0;
  float ratio = 0;
  std::vector<Layer> layers;
  std::map<std::string, std::int32_t> counts;
  std::pair<std::string, bool> pair;
  std::tuple<std::uint32_t, std::optional<std::string>, double> triple;
  std::optional<Layer> cover;
};
// A member takes part in reading only if it is listed here, under the key given as text. `url`,
// `size` and `cover` carry no UseDefault mark, unlike the rest.
inline auto json_record(std::type_identity<Job>) {
  using zarvi::base::field;
  return zarvi::base::record("Job", field("url", &Job::url), field("size", &Job::size),
                             field("delta", &Job::delta, WhenAbsent::UseDefault),
                             field("scale", &Job::scale, WhenAbsent::UseDefault),
                             field("ratio", &Job::ratio, WhenAbsent::UseDefault),
                             field("layers", &Job::layers, WhenAbsent::UseDefault),
                             field("counts", &Job::counts, WhenAbsent::UseDefault),
                             field("pair", &Job::pair, WhenAbsent::UseDefault),
                             field("triple", &Job::triple, WhenAbsent::UseDefault),
                             field("cover", &Job::cover));
}

}  // namespace fuzz_records

namespace {

using zarvi::base::Args;
using zarvi::base::Result;

// Args gets its command name from here and read_arg builds the expected error text from it, so the
// two cannot drift apart.
constexpr std::string_view kCommand = "fuzz_command";

// A value that reads is accepted as it is; only the wording of a refusal is checked. For key `url`
// the error must begin "invalid args `url` for command `fuzz_command`: " and go on with a reason.
// The key is compared byte for byte, so quotes or backticks in it must appear unescaped.
template <class T>
void read_arg(const Args& args, std::string_view key) {
  const Result<T> read = args.get<T>(key);
  if (read) return;
  const std::string prefix = "invalid args `" + std::string(key) + "` for command `" +
                             std::string(kCommand) + "`: ";
  ZARVI_FUZZ_CHECK(read.error().starts_with(prefix));
  ZARVI_FUZZ_CHECK(read.error().size() > prefix.size());
}

// No command or key is known at this level, so the error has no prefix to compare and need only be
// non-empty.
template <class T>
void read_value(const nlohmann::json& value) {
  const Result<T> read = zarvi::base::read_json<T>(value);
  if (!read) ZARVI_FUZZ_CHECK(!read.error().empty());
}

// Reads every argument key of the document with each target type, so that each reader meets
// every kind of value.
template <class T>
void read_every_key(const Args& args, const nlohmann::json& payload) {
  // This read comes before the object test, so a document that is an array or a bare number is
  // still used as arguments once per type.
  read_arg<T>(args, "absent");
  // items() would also walk an array, giving its indexes as keys, so anything but an object stops
  // here.
  if (!payload.is_object()) return;
  for (const auto& [key, value] : payload.items()) {
    read_arg<T>(args, key);
    read_value<T>(value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  nlohmann::json payload = nlohmann::json::parse(input, nullptr, /*allow_exceptions=*/false);
  if (payload.is_discarded()) return 0;

  read_value<fuzz_records::Job>(payload);
  // An array document gets its elements read as records here, since read_every_key does not walk
  // arrays.
  read_value<std::vector<fuzz_records::Layer>>(payload);

  // The payload is copied, not moved, because the calls below walk it for keys while reading the
  // same keys through `args`.
  const Args args(std::string(kCommand), payload);
  read_every_key<bool>(args, payload);
  // Widths and signs differ so that one number meets several ranges: 300 fits std::uint32_t but
  // not std::uint8_t, and -1 fits std::int8_t but neither of those.
  read_every_key<std::uint8_t>(args, payload);
  read_every_key<std::int8_t>(args, payload);
  read_every_key<std::uint32_t>(args, payload);
  read_every_key<std::int64_t>(args, payload);
  read_every_key<std::uint64_t>(args, payload);
  read_every_key<float>(args, payload);
  read_every_key<double>(args, payload);
  read_every_key<std::string>(args, payload);
  read_every_key<std::optional<std::string>>(args, payload);
  read_every_key<std::vector<std::int32_t>>(args, payload);
  read_every_key<std::map<std::string, std::optional<double>>>(args, payload);
  read_every_key<std::pair<std::uint16_t, std::string>>(args, payload);
  read_every_key<std::tuple<bool, std::optional<std::int8_t>, std::vector<std::string>>>(args, payload);
  read_every_key<fuzz_records::Layer>(args, payload);
  read_every_key<fuzz_records::Job>(args, payload);
  read_every_key<std::optional<fuzz_records::Job>>(args, payload);

  // These arguments hold no JSON document, yet a refusal must still use the same prefix, so the
  // command name is the same.
  const Args bytes = Args::bytes_payload(std::string(kCommand));
  read_arg<std::string>(bytes, "url");
  return 0;
}
