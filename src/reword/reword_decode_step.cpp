/*
 * Feeds new token ids and the existing cache to the decoder and turns its outputs into the next
 * step's logits and cache. The inputs are built as parallel lists of names and tensors, then
 * passed to the session as plain pointers. Cache arrays are lent to the run, and the present
 * outputs are moved into the new cache unless they share memory with the old one. The old cache
 * therefore has to stay alive until those outputs have been taken over.
 */
#include "reword/reword_decode_step.h"

#include <algorithm>
#include <string>
#include <utility>

#include "reword/ort/tensor.h"

namespace zarvi::reword {

namespace {

std::string prefixed(std::string_view where, const std::string& error) { return std::string(where) + ": " + error; }

// The output of that name, if the model has it.
const OrtValue* find_output(const std::vector<ort::NamedOutput>& outputs, std::string_view name) {
  const auto found = std::ranges::find(outputs, name, &ort::NamedOutput::name);
  return found == outputs.end() ? nullptr : found->value.get();
}

// Treats both as half-open ranges, so arrays that merely touch do not overlap. An empty span
// overlaps nothing, whatever its pointer.
bool overlaps(std::span<const float> a, std::span<const float> b) {
  return !a.empty() && !b.empty() && a.data() < b.data() + b.size() && b.data() < a.data() + a.size();
}

// Takes the output over as a cache array that reads it in place; copied instead when the runtime
// handed back an input's own buffer (a graph that passes a past input straight through), which
// goes with the step's `past`.
Result<RewordPastArray> take_float_output(std::vector<ort::NamedOutput>& outputs, const std::string& name,
                                          std::string_view where, const RewordPast& past) {
  const auto found = std::ranges::find(outputs, name, &ort::NamedOutput::name);
  // The value is null when an earlier call has already moved it out of the list.
  if (found == outputs.end() || found->value == nullptr) {
    return fail(prefixed(where, "the model has no output " + name));
  }
  const auto view = ort::read_float_tensor(*found->value);
  if (!view) return fail(prefixed(where, view.error()));
  for (const RewordLayerPast& layer : past.layers) {
    if (overlaps(view->data, layer.key.values()) || overlaps(view->data, layer.value.values())) {
      return RewordPastArray(std::vector<float>(view->data.begin(), view->data.end()));
    }
  }
  // Moving the handle does not move the tensor's buffer, so the view still points at the right
  // data.
  return RewordPastArray(std::move(found->value), view->data);
}

}  // namespace

Result<RewordStep> reword_decode_step(ort::Session& session, const RewordCacheShape& shape,
                                      std::span<const int64_t> ids, int64_t past_length, RewordPast past) {
  // The mask writes to position 0 and the token positions start at past_length - 1, so a past
  // length of 0 would give a first position of -1.
  if (ids.empty() || past_length < 1) return fail("decode step: needs at least one new id and one past position");
  const auto n = static_cast<int64_t>(ids.size());

  std::vector<ort::Tensor> tensors;
  std::vector<std::string> names;
  tensors.reserve(3 + 2 * past.layers.size());
  names.reserve(tensors.capacity());
  // Appends to both lists together or to neither, which keeps each name at the index of its
  // tensor.
  const auto add = [&](std::string name, Result<ort::Tensor> tensor, std::string_view where) -> Result<void> {
    if (!tensor) return fail(prefixed(where, tensor.error()));
    tensors.push_back(std::move(*tensor));
    names.push_back(std::move(name));
    return {};
  };

  ZARVI_TRY(add("input_ids", ort::Tensor::of_int64(std::vector<int64_t>(ids.begin(), ids.end()), {1, n}), "input_ids"));

  // The mask covers the past and the new ids. With past_length 1 and three ids it is 0, 1, 1, 1.
  std::vector<int64_t> mask(static_cast<size_t>(past_length + n), 1);
  mask[0] = 0;  // the zero placeholder at cache position 0
  ZARVI_TRY(add("attention_mask", ort::Tensor::of_int64(std::move(mask), {1, past_length + n}), "attention_mask"));

  std::vector<int64_t> positions(ids.size());
  // The placeholder takes up a cache position but no token position, hence the minus one. With
  // past_length 1, three ids get 0, 1, 2; a single id after them, at past_length 4, gets 3.
  for (size_t k = 0; k < positions.size(); ++k) positions[k] = past_length - 1 + static_cast<int64_t>(k);
  ZARVI_TRY(add("position_ids", ort::Tensor::of_int64(std::move(positions), {1, n}), "position_ids"));

  // Each array has to hold exactly this many floats, or making its tensor fails. With 5 heads, 4
  // past positions and head size 64 that is 1280.
  const std::vector<int64_t> past_shape{1, shape.kv_heads, past_length, shape.head_size};
  for (size_t i = 0; i < past.layers.size(); ++i) {
    const std::string layer = std::to_string(i);
    // `past` outlives the run, so the tensors read its arrays in place.
    ZARVI_TRY(add("past_key_values." + layer + ".key",
                  ort::Tensor::borrowing_float(past.layers[i].key.values(), past_shape), "past key " + layer));
    ZARVI_TRY(add("past_key_values." + layer + ".value",
                  ort::Tensor::borrowing_float(past.layers[i].value.values(), past_shape), "past value " + layer));
  }

  // Collected only once both lists are complete, since growing the names could move the strings
  // these pointers refer to.
  std::vector<const char*> input_names;
  std::vector<const OrtValue*> input_values;
  for (size_t k = 0; k < tensors.size(); ++k) {
    input_names.push_back(names[k].c_str());
    input_values.push_back(tensors[k].value());
  }
  auto outputs = session.run(input_names, input_values);
  if (!outputs) return fail(prefixed("ort run", outputs.error()));

  const OrtValue* logits_value = find_output(*outputs, "logits");
  if (logits_value == nullptr) return fail("extract logits: the model has no output logits");
  const auto logits = ort::read_float_tensor(*logits_value);
  if (!logits) return fail(prefixed("extract logits", logits.error()));
  // A scalar has no last dimension to read below.
  if (logits->shape.empty()) return fail("empty logits shape");
  const auto vocabulary = static_cast<size_t>(std::max<int64_t>(logits->shape.back(), 0));
  RewordStep step;
  // Keeps only the last new position: shape {1, 3, 100} holds 300 values, of which the final 100
  // are copied. The minimum stops the start from falling before the data. A copy is needed because
  // the outputs are destroyed on return.
  step.logits.assign(logits->data.end() - static_cast<std::ptrdiff_t>(std::min(vocabulary, logits->data.size())),
                     logits->data.end());

  step.past.layers.reserve(shape.layer_count);
  // Outputs are looked up by the model's layer count, not by the number of layers passed in. One
  // missing output fails the whole step.
  for (uint64_t i = 0; i < shape.layer_count; ++i) {
    const std::string layer = std::to_string(i);
    RewordLayerPast entry;
    entry.key =
        ZARVI_TRY(take_float_output(*outputs, "present." + layer + ".key", "extract present key " + layer, past));
    entry.value =
        ZARVI_TRY(take_float_output(*outputs, "present." + layer + ".value", "extract present value " + layer, past));
    step.past.layers.push_back(std::move(entry));
  }
  return step;
}

}  // namespace zarvi::reword
