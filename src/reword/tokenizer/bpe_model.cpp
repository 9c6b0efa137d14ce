/*
 * Loads a BPE vocabulary with its ranked merges and turns one word at a time into token ids.
 * Loading checks all it reads, so encoding can look up pairs of ids without touching text again. A
 * word is first spelled as one id per character, or as byte or unknown tokens, and neighbouring
 * ids are then merged by rank. Encoding keeps its working state in locals and leaves the model
 * unchanged.
 */
#include "reword/tokenizer/bpe_model.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <limits>
#include <queue>
#include <string>

#include "base/utf8.h"
#include "reword/tokenizer/component_json.h"

namespace zarvi::reword {
namespace {

Result<std::uint32_t> id_from(const nlohmann::json& value, std::string_view what) {
  if (!value.is_number_integer()) return fail(std::string(what) + ": token id must be an integer");
  const auto id = value.get<std::int64_t>();
  if (id < 0 || id > std::numeric_limits<std::uint32_t>::max()) return fail(std::string(what) + ": token id out of range");
  return static_cast<std::uint32_t>(id);
}

// A value of another type, such as a number, counts as present, so the caller refuses it instead
// of ignoring it.
bool empty_or_null(const nlohmann::json& config, const char* key) {
  const auto it = config.find(key);
  return it == config.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
}

}  // namespace

Result<BpeModel> BpeModel::from_json(const nlohmann::json& config) {
  if (!config.is_object()) return fail("model: expected an object");
  // A missing type is read as BPE; a type that is present must be exactly that string.
  if (const auto type = config.find("type"); type != config.end() && (!type->is_string() || *type != "BPE")) {
    if (!type->is_string()) return fail("model: expected an object with a type");
    return fail(unsupported_type("model", type->get_ref<const std::string&>()) + " (only BPE is read)");
  }
  if (!empty_or_null(config, "continuing_subword_prefix") || !empty_or_null(config, "end_of_word_suffix")) {
    return fail("model: word prefixes and suffixes are not supported");
  }
  // A dropout of 0 changes nothing in the result and is accepted, like null.
  if (const auto dropout = config.find("dropout");
      dropout != config.end() && !dropout->is_null() && !(dropout->is_number() && dropout->get<double>() == 0.0)) {
    return fail("model: dropout is not supported");
  }

  BpeModel model;
  const auto vocab = config.find("vocab");
  if (vocab == config.end() || !vocab->is_object()) return fail("model: vocab must be an object");
  for (const auto& [text, value] : vocab->items()) {
    const std::uint32_t id = ZARVI_TRY(id_from(value, "model vocab"));
    model.vocab_.add(text, id);
  }

  const auto merges = config.find("merges");
  if (merges == config.end() || !merges->is_array()) return fail("model: merges must be a list");
  std::uint32_t rank = 0;
  for (const auto& merge : *merges) {
    std::string left;
    std::string right;
    if (merge.is_string()) {
      const auto& line = merge.get_ref<const std::string&>();
      // Only the first space separates, so "a b c" gives "a" and "b c". The list form needs no
      // separator and can hold tokens with spaces.
      const auto space = line.find(' ');
      if (space == std::string::npos) return fail("model: merge without a space: " + quote_file_text(line));
      left = line.substr(0, space);
      right = line.substr(space + 1);
    } else if (merge.is_array() && merge.size() == 2 && merge[0].is_string() && merge[1].is_string()) {
      left = merge[0].get<std::string>();
      right = merge[1].get<std::string>();
    } else {
      return fail("model: a merge must be \"a b\" or [a, b]");
    }
    // Both parts and their concatenation must have ids, so a stored merge leads to an id of the
    // vocabulary and encoding has no missing target to handle.
    const auto left_id = model.vocab_.id(left);
    const auto right_id = model.vocab_.id(right);
    const auto merged_id = model.vocab_.id(left + right);
    if (!left_id || !right_id || !merged_id) return fail("model: merge token not in vocab: " + quote_file_text(left + " " + right));
    // The first occurrence of a pair keeps its rank, as with a ranked merges file.
    model.merges_.try_emplace(pair_key(*left_id, *right_id), MergeTarget{rank, *merged_id});
    // Counts repeated pairs too, so a rank is the index in the file's list: for pairs X, X, Y the
    // ranks are 0 for X and 2 for Y.
    ++rank;
  }

  if (const auto unk = config.find("unk_token"); unk != config.end() && !unk->is_null()) {
    if (!unk->is_string()) return fail("model: unk_token must be a string");
    model.unk_id_ = model.vocab_.id(unk->get_ref<const std::string&>());
    if (!model.unk_id_) return fail("model: unk_token not in vocab");
  }
  // A missing or non-boolean flag reads as false.
  const auto flag = [&](const char* key) {
    const auto it = config.find(key);
    return it != config.end() && it->is_boolean() && it->get<bool>();
  };
  model.fuse_unk_ = flag("fuse_unk");
  model.byte_fallback_ = flag("byte_fallback");
  model.ignore_merges_ = flag("ignore_merges");
  return model;
}

// Tries each character as a vocabulary entry, then as byte tokens, then as the unknown token, in
// that order.
Result<void> BpeModel::initial_symbols(std::string_view word, std::vector<std::uint32_t>& ids) const {
  bool last_was_unk = false;
  for (std::size_t pos = 0; pos < word.size();) {
    const auto length = base::decode_code_point(word, pos).length;
    const std::string_view character = word.substr(pos, length);
    pos += length;
    if (const auto id = vocab_.id(character)) {
      ids.push_back(*id);
      last_was_unk = false;
      continue;
    }
    if (byte_fallback_) {
      // Collected apart from ids, because the fallback is all or nothing: if one byte has no
      // token, none of the character's bytes may be left in the output.
      std::vector<std::uint32_t> bytes;
      for (const char byte : character) {
        // Six characters and the terminating zero: byte 0xE2 is spelled "<0xE2>", in upper-case
        // hex.
        char name[7];
        std::snprintf(name, sizeof name, "<0x%02X>", static_cast<unsigned char>(byte));
        const auto id = vocab_.id(name);
        if (!id) break;
        bytes.push_back(*id);
      }
      if (bytes.size() == character.size()) {
        ids.insert(ids.end(), bytes.begin(), bytes.end());
        last_was_unk = false;
        continue;
      }
    }
    // NOTE: a character that the vocabulary cannot spell would otherwise vanish from the ids.
    if (!unk_id_) return fail("no token for the character " + std::string(character) + " and no unknown token");
    // With fuse_unk a run of unknown characters gives one id. Any known character or byte fallback
    // in between resets the flag and starts a new run.
    if (!(fuse_unk_ && last_was_unk)) ids.push_back(*unk_id_);
    last_was_unk = true;
  }
  return {};
}

Result<void> BpeModel::encode_word(std::string_view word, std::vector<std::uint32_t>& out) const {
  // A word that is itself an entry skips the merges; any other word goes through them as usual.
  if (ignore_merges_) {
    if (const auto id = vocab_.id(word)) {
      out.push_back(*id);
      return {};
    }
  }
  std::vector<std::uint32_t> ids;
  // Works on a local list, so out is untouched when a character has no token.
  ZARVI_TRY(initial_symbols(word, ids));

  // Merges applied lowest rank first, leftmost first among equals, as a linked list of symbols
  // so that a long word costs n log n.
  struct Candidate {
    std::uint32_t rank;
    std::size_t pos;
    std::uint32_t id;
    // With std::greater the queue yields its smallest element: the lowest rank, then the leftmost
    // position.
    bool operator>(const Candidate& other) const {
      return rank != other.rank ? rank > other.rank : pos > other.pos;
    }
  };
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  const std::size_t n = ids.size();
  std::vector<std::size_t> prev(n);
  std::vector<std::size_t> next(n);
  std::vector<bool> alive(n, true);
  std::priority_queue<Candidate, std::vector<Candidate>, std::greater<>> queue;
  // Queues a snapshot of the pair at left. Later merges do not remove it from the queue, so it has
  // to be checked again when it is popped.
  const auto consider = [&](std::size_t left) {
    const std::size_t right = next[left];
    if (right == kNone) return;
    const auto it = merges_.find(pair_key(ids[left], ids[right]));
    if (it != merges_.end()) queue.push({it->second.rank, left, it->second.id});
  };
  for (std::size_t i = 0; i < n; ++i) {
    prev[i] = i == 0 ? kNone : i - 1;
    next[i] = i + 1 == n ? kNone : i + 1;
  }
  // Written as i + 1 < n because n - 1 would wrap round for an empty word.
  for (std::size_t i = 0; i + 1 < n; ++i) consider(i);
  while (!queue.empty()) {
    const Candidate top = queue.top();
    queue.pop();
    // Skips stale candidates. For a, b, c with "b c" at rank 0 and "a b" at rank 1, the first
    // merge leaves a, bc; the queued "a b" then finds the pair (a, bc) at its position, which
    // differs, and is dropped.
    if (!alive[top.pos] || next[top.pos] == kNone) continue;
    const std::size_t right = next[top.pos];
    const auto it = merges_.find(pair_key(ids[top.pos], ids[right]));
    if (it == merges_.end() || it->second.id != top.id || it->second.rank != top.rank) continue;
    // The left symbol takes the merged id and keeps its position, while the right one is unlinked.
    // Positions therefore stay in text order, which the final loop relies on.
    ids[top.pos] = top.id;
    alive[right] = false;
    next[top.pos] = next[right];
    if (next[right] != kNone) prev[next[right]] = top.pos;
    // Only the pairs on either side of the new symbol have changed, so a merge queues at most two
    // candidates.
    if (prev[top.pos] != kNone) consider(prev[top.pos]);
    consider(top.pos);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (alive[i]) out.push_back(ids[i]);
  }
  return {};
}

}  // namespace zarvi::reword
