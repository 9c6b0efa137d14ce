// One run of the merged decoder: new token ids plus the cache of everything before them in, the
// logits of the last new position and the extended cache out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "reword/ort/session.h"
#include "reword/reword_cache_shape.h"
#include "reword/reword_past.h"

namespace zarvi::reword {

struct RewordStep {
  std::vector<float> logits;  // one per vocabulary entry
  RewordPast past;            // past length = the old one + the number of new ids
};

// `past` holds `past_length` positions; the run reads its arrays in place, and the new cache reads
// the run's present outputs in place, so a caller that moves its cache in copies no cache at all.
// The caller holds the session's lock for the whole call. Every error names the input or output it
// concerns.
[[nodiscard]] Result<RewordStep> reword_decode_step(ort::Session& session, const RewordCacheShape& shape,
                                                    std::span<const int64_t> ids, int64_t past_length,
                                                    RewordPast past);

}  // namespace zarvi::reword
