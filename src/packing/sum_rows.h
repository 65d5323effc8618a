#pragma once
// Sets of cluster sums as rows of 64-bit words, bit s of a row standing for the sum s, and the
// step of the subset-sum on them: a row takes in the sums of another row raised by one file's
// clusters. In front of every row lies one word that stays 0, so that the step reads the word
// below bit 0 without a test.

#include <cstdint>
#include <cstring>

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

// `to` takes in the sums of `from` raised by `shift` (1 or more), in its words from `topWord`
// down to the first that the raise reaches; of `topWord` only the bits of `topMask`. Each word
// whose new bits are not 0 is told to `added(word, newBits)`. `from` may be `to` itself: the
// words are updated downward, and each reads only words at or below it, which still hold their
// values from before the step.
template <class Added>
inline void raiseSums(uint64_t* to, const uint64_t* from, int topWord, uint64_t topMask,
                      uint16_t shift, Added&& added) {
  const int skip = shift / 64;
  const unsigned bits = shift % 64;
  if (topWord < skip) return;
  // The bits coming up from the word below move right by 64 - bits, in two steps so that a
  // shift of whole words (bits = 0) brings none.
  const unsigned down = 63 - bits;
  auto raised = [&](int word) {
    return (from[word - skip] << bits) | ((from[word - skip - 1] >> down) >> 1);
  };
  uint64_t fresh = raised(topWord) & topMask & ~to[topWord];
  if (fresh != 0) {
    to[topWord] |= fresh;
    added(topWord, fresh);
  }
  int word = topWord - 1;
  for (; word > skip; word -= 2) {  // the words word - 1 and word
    SumWordPair high = loadSumPair(from + (word - 1 - skip));
    SumWordPair low = loadSumPair(from + (word - 2 - skip));
    SumWordPair old = loadSumPair(to + (word - 1));
    SumWordPair freshPair = ((high << bits) | ((low >> down) >> 1)) & ~old;
    storeSumPair(to + (word - 1), old | freshPair);
    if ((freshPair[0] | freshPair[1]) != 0) {
      if (freshPair[1] != 0) added(word, freshPair[1]);
      if (freshPair[0] != 0) added(word - 1, freshPair[0]);
    }
  }
  if (word == skip) {
    fresh = raised(word) & ~to[word];
    if (fresh != 0) {
      to[word] |= fresh;
      added(word, fresh);
    }
  }
}
