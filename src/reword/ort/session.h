// One ONNX Runtime session over a model file, with the names (and, for tensors, the shapes) of
// its inputs and the names of its outputs, read once when it is created.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reword/ort/ort_handles.h"

namespace zarvi::reword::ort {

struct InputInfo {
  std::string name;
  // The declared dimensions when the input is a tensor; a symbolic dimension is -1.
  std::optional<std::vector<int64_t>> tensor_shape;
};

struct NamedOutput {
  std::string name;
  ValuePtr value;
};

class Session {
 public:
  // An error is ONNX Runtime's text (a missing or unreadable file included).
  [[nodiscard]] static Result<Session> create(const OrtSessionOptions& options, const std::filesystem::path& model);

  // In the order the model declares them.
  [[nodiscard]] const std::vector<InputInfo>& inputs() const noexcept { return inputs_; }
  [[nodiscard]] const std::vector<std::string>& output_names() const noexcept { return output_names_; }

  // Runs the model once with the named inputs and answers every output of the model, in the
  // order of output_names(); an error is ONNX Runtime's text.
  [[nodiscard]] Result<std::vector<NamedOutput>> run(std::span<const char* const> input_names,
                                                     std::span<const OrtValue* const> input_values);

 private:
  Session(SessionPtr session, std::vector<InputInfo> inputs, std::vector<std::string> output_names)
      : session_(std::move(session)), inputs_(std::move(inputs)), output_names_(std::move(output_names)) {}

  SessionPtr session_;
  std::vector<InputInfo> inputs_;
  std::vector<std::string> output_names_;
};

}  // namespace zarvi::reword::ort
