/*
 * Opens a model file as an ONNX Runtime session and reads the names and tensor shapes it declares,
 * so that later runs need not ask again. Creation goes from the shared environment to the raw
 * session, then through the inputs and outputs by index. A run lends the runtime arrays of
 * pointers and takes ownership of each value it hands back. Runtime calls go through check, and a
 * failure returns early, so raw handles are put into owning pointers before the next call that can
 * fail.
 */
#include "reword/ort/session.h"

#include "reword/ort/ort_environment.h"

namespace zarvi::reword::ort {

namespace {

using NameGetter = OrtStatus* (*)(const OrtSession*, size_t, OrtAllocator*, char**);

// Serves inputs and outputs alike: the getter decides which list the index refers to. The runtime
// allocates the text with the allocator passed in, so it has to go back to that same allocator.
Result<std::string> name_at(const OrtSession& session, size_t index, NameGetter getter) {
  OrtAllocator* allocator = nullptr;
  ZARVI_TRY(check(api().GetAllocatorWithDefaultOptions(&allocator)));
  char* raw = nullptr;
  ZARVI_TRY(check(getter(&session, index, allocator, &raw)));
  // Copied before the free below, which ends the life of the runtime's text.
  std::string name(raw);
  ZARVI_TRY(check(api().AllocatorFree(allocator, raw)));
  return name;
}

// An input that is not a tensor gives an empty optional, while a scalar tensor gives a present but
// empty list, since its rank is 0.
Result<std::optional<std::vector<int64_t>>> tensor_shape_at(const OrtSession& session, size_t index) {
  OrtTypeInfo* raw_type = nullptr;
  ZARVI_TRY(check(api().SessionGetInputTypeInfo(&session, index, &raw_type)));
  const TypeInfoPtr type(raw_type);
  ONNXType kind = ONNX_TYPE_UNKNOWN;
  ZARVI_TRY(check(api().GetOnnxTypeFromTypeInfo(type.get(), &kind)));
  if (kind != ONNX_TYPE_TENSOR) return std::optional<std::vector<int64_t>>();
  const OrtTensorTypeAndShapeInfo* info = nullptr;  // owned by `type`
  ZARVI_TRY(check(api().CastTypeInfoToTensorInfo(type.get(), &info)));
  size_t rank = 0;
  ZARVI_TRY(check(api().GetDimensionsCount(info, &rank)));
  // Sized to the rank beforehand because GetDimensions fills a buffer of the caller's.
  std::vector<int64_t> dims(rank);
  ZARVI_TRY(check(api().GetDimensions(info, dims.data(), rank)));
  return std::optional<std::vector<int64_t>>(std::move(dims));
}

}  // namespace

Result<Session> Session::create(const OrtSessionOptions& options, const std::filesystem::path& model) {
  OrtEnv* env = ZARVI_TRY(environment());
  OrtSession* raw = nullptr;
  ZARVI_TRY(check(api().CreateSession(env, model.c_str(), &options, &raw)));
  // Owned from here on, so an early return in the queries below releases the session.
  SessionPtr session(raw);

  size_t input_count = 0;
  ZARVI_TRY(check(api().SessionGetInputCount(session.get(), &input_count)));
  std::vector<InputInfo> inputs;
  inputs.reserve(input_count);
  for (size_t i = 0; i < input_count; ++i) {
    std::string name = ZARVI_TRY(name_at(*session, i, api().SessionGetInputName));
    auto shape = ZARVI_TRY(tensor_shape_at(*session, i));
    inputs.push_back(InputInfo{.name = std::move(name), .tensor_shape = std::move(shape)});
  }

  size_t output_count = 0;
  ZARVI_TRY(check(api().SessionGetOutputCount(session.get(), &output_count)));
  std::vector<std::string> outputs;
  outputs.reserve(output_count);
  for (size_t i = 0; i < output_count; ++i) outputs.push_back(ZARVI_TRY(name_at(*session, i, api().SessionGetOutputName)));

  return Session(std::move(session), std::move(inputs), std::move(outputs));
}

Result<std::vector<NamedOutput>> Session::run(std::span<const char* const> input_names,
                                              std::span<const OrtValue* const> input_values) {
  // The runtime gets a single count for both arrays, so a shorter list of names would be read past
  // its end.
  if (input_names.size() != input_values.size()) return fail("input names and values differ in number");
  std::vector<const char*> names;
  names.reserve(output_names_.size());
  for (const std::string& name : output_names_) names.push_back(name.c_str());
  // A null entry asks the runtime to allocate that output itself. It also keeps the takeover below
  // well defined after a failed run, as entries that were not filled in are still null.
  std::vector<OrtValue*> raw(output_names_.size(), nullptr);
  const Result<void> ran = check(api().Run(session_.get(), nullptr, input_names.data(), input_values.data(),
                                           input_values.size(), names.data(), names.size(), raw.data()));
  std::vector<NamedOutput> outputs;
  outputs.reserve(raw.size());
  // Taken over even after a failed run, so that nothing the runtime filled in leaks.
  for (size_t i = 0; i < raw.size(); ++i) outputs.push_back(NamedOutput{.name = output_names_[i], .value = ValuePtr(raw[i])});
  if (!ran) return fail(ran.error());
  return outputs;
}

}  // namespace zarvi::reword::ort
