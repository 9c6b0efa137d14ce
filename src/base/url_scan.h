// Byte classes the URL parser skips over in bulk: a class is every byte below `Low`, every byte
// from 0x80 up, DEL when `Del` is set, and the listed ASCII characters. `find` gives the first
// byte of the class, 16 bytes at a time where SSE2 is available, so long plain runs (path
// segments, queries) cost a load and a few compares per 16 bytes instead of a branch per byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarvi::base::url_scan {

template <unsigned char Low, bool Del, char... Listed>
struct ByteClass {
  static_assert(Low <= 0x7F, "the signed compare below relies on Low being ASCII");

  static constexpr bool contains(unsigned char c) noexcept {
    return c < Low || c >= 0x80 || (Del && c == 0x7F) || ((c == static_cast<unsigned char>(Listed)) || ...);
  }

  static constexpr std::array<bool, 256> kTable = [] {
    std::array<bool, 256> table{};
    for (unsigned c = 0; c < 256; ++c) table[c] = contains(static_cast<unsigned char>(c));
    return table;
  }();

  // The index of the first byte at or after `from` in the class; `text.size()` when there is none.
  static std::size_t find(std::string_view text, std::size_t from) noexcept {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = from;
    // Most runs in a URL are short: a few bytes by table before the 16-byte steps.
    for (const std::size_t stop = std::min(size, from + 8); i < stop; ++i) {
      if (kTable[data[i]]) return i;
    }
#if defined(__SSE2__)
    // Bytes from 0x80 up are negative as signed, so one signed compare catches them with the
    // bytes below Low.
    const __m128i low = _mm_set1_epi8(static_cast<char>(Low));
    for (; i + 16 <= size; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      __m128i hits = _mm_cmplt_epi8(v, low);
      if constexpr (Del) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
      ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8(Listed)))), ...);
      if (const int mask = _mm_movemask_epi8(hits); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    while (i < size && !kTable[data[i]]) ++i;
    return i;
  }
};

}  // namespace zarvi::base::url_scan
