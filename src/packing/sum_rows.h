#pragma once
// Sets of cluster sums as rows of 64-bit words, bit s of a row standing for the sum s, and the
// step of the subset-sum on them: a row takes in the sums of another row raised by one file's
// clusters. In front of every row lies one word that stays 0, so that the step reads the word
// below bit 0 without a test.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The words of a row for the sums 0 to capacity, and the bits of its last word that stand for
// sums within the capacity.
constexpr int sumRowWords(uint16_t capacity) { return capacity / 64 + 1; }
constexpr uint64_t lastSumWordMask(uint16_t capacity) {
  return capacity % 64 == 63 ? ~uint64_t{0} : (uint64_t{1} << (capacity % 64 + 1)) - 1;
}

inline bool hasSum(const uint64_t* row, uint16_t sum) { return (row[sum / 64] >> (sum % 64)) & 1; }

// Two neighbouring words; GCC and Clang compile operations on them to vector instructions.
using SumWordPair = uint64_t __attribute__((vector_size(16)));

inline SumWordPair loadSumPair(const uint64_t* from) {
  SumWordPair pair;
  std::memcpy(&pair, from, sizeof pair);
  return pair;
}

inline void storeSumPair(uint64_t* to, SumWordPair pair) { std::memcpy(to, &pair, sizeof pair); }

// True when any bit of the two pairs is set; with SSE2 a byte compare and its mask, which keeps
// the words in their registers.
inline bool anySumBits(SumWordPair low, SumWordPair high) {
#if defined(__SSE2__)
  __m128i either = reinterpret_cast<__m128i>(low | high);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(either, _mm_setzero_si128())) != 0xFFFF;
#else
  SumWordPair either = low | high;
  return (either[0] | either[1]) != 0;
#endif
}

// `to` takes in the sums of `from` raised by `shift` (1 or more), in its words from `topWord`
// down to `bottomWord` or the first that the raise reaches; of `topWord` only the bits of
// `topMask`. Each word whose new bits are not 0 is told to `added(word, newBits)`. `from` may be
// `to` itself: the words are updated downward, and each reads only words at or below it, which
// still hold their values from before the step.
template <class Added>
inline void raiseSums(uint64_t* to, const uint64_t* from, int topWord, uint64_t topMask,
                      uint16_t shift, Added&& added, int bottomWord = 0) {
  const int skip = shift / 64;
  const unsigned bits = shift % 64;
  const int stop = bottomWord > skip ? bottomWord : skip;
  if (topWord < stop) return;
  // The bits coming up from the word below move right by 64 - bits, in two steps so that a
  // shift of whole words (bits = 0) brings none.
  const unsigned down = 63 - bits;
  auto raiseWord = [&](int word, uint64_t mask) {
    uint64_t raised = (from[word - skip] << bits) | ((from[word - skip - 1] >> down) >> 1);
    uint64_t fresh = raised & mask & ~to[word];
    if (fresh != 0) {
      to[word] |= fresh;
      added(word, fresh);
    }
  };
  raiseWord(topWord, topMask);
  int word = topWord - 1;
  // Steps of four words, first to first + 3, as two pairs, the upper pair first; a step reads
  // words down to first - 1 - skip.
  for (; word - 3 >= stop; word -= 4) {
    const int first = word - 3;
    SumWordPair fresh[2];
    for (int half = 1; half >= 0; --half) {
      const int at = first + 2 * half;
      SumWordPair high = loadSumPair(from + (at - skip));
      SumWordPair low = loadSumPair(from + (at - skip - 1));
      SumWordPair old = loadSumPair(to + at);
      fresh[half] = ((high << bits) | ((low >> down) >> 1)) & ~old;
      storeSumPair(to + at, old | fresh[half]);
    }
    if (anySumBits(fresh[0], fresh[1])) {  // rare once the sums are dense
      uint64_t freshWords[4];
      std::memcpy(freshWords, fresh, sizeof freshWords);
      for (int n = 3; n >= 0; --n) {
        if (freshWords[n] != 0) added(first + n, freshWords[n]);
      }
    }
  }
  for (; word >= stop; --word) raiseWord(word, ~uint64_t{0});
}
