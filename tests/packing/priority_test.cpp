// Priority ordering: the example orders, ties exactly as the sort leaves them, whole records,
// and a bounded stack on the 2000-entry input that drives the sort deepest.

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "catalogue/file_table.h"
#include "settings/options.h"
#include "packing/priority.h"

namespace {

// Clears the whole table first, so entries of an earlier, longer input cannot remain. Entries are
// numbered from 1, so sizes[0] goes to fileTable[1]. The name records the original number, which
// tells entries of equal size apart after sorting.
void setSizes(const std::vector<int32_t>& sizes) {
  for (FileEntry& entry : fileTable) entry = FileEntry{};
  for (size_t n = 0; n < sizes.size(); ++n) {
    FileEntry& entry = fileTable[n + 1];
    std::snprintf(entry.name, sizeof entry.name, "E%u", static_cast<unsigned>(n + 1));
    entry.size = sizes[n];
  }
  fileCount = static_cast<uint16_t>(sizes.size());
}

// The entries' original numbers in table order (E7 is 7).
std::vector<int> tableOrder() {
  std::vector<int> order;
  for (uint16_t n = 1; n <= fileCount; ++n) order.push_back(std::stoi(fileTable[n].name + 1));
  return order;
}

// The sort's steps with both recursive calls, on an array of (size, number).
struct Sortable {
  int32_t size;
  int number;
};

// Sorts first to last, both included, by partitioning around the middle item. The pivot's size is
// copied because the item itself may be swapped away during the pass.
void referenceSort(std::vector<Sortable>& items, int first, int last) {
  int i = first;
  int j = last;
  int32_t pivot = items[static_cast<size_t>((first + last) / 2)].size;
  for (;;) {
    while (items[static_cast<size_t>(i)].size < pivot && i < last) ++i;
    while (items[static_cast<size_t>(j)].size > pivot && j > first) --j;
    // Equal items are swapped too, and an item may be swapped with itself; both indexes then move
    // on, which ends the loop and fixes the order of ties. With three equal items, 1 and 3 change
    // places and 2 stays, giving MLK from KLM.
    if (i <= j) {
      std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
      ++i;
      --j;
    }
    if (i > j) break;
  }
  // The two ranges do not overlap, so the order of the calls does not affect the result. The depth
  // can grow with the number of items.
  if (first < j) referenceSort(items, first, j);
  if (i < last) referenceSort(items, i, last);
}

std::vector<int> referenceOrder(const std::vector<int32_t>& sizes, uint8_t priority) {
  // The unused item in slot 0 makes the indexes equal the table's entry numbers.
  std::vector<Sortable> items{{0, 0}};
  for (size_t n = 0; n < sizes.size(); ++n) items.push_back({sizes[n], static_cast<int>(n + 1)});
  if (priority != priorityStandard && sizes.size() > 1) {
    referenceSort(items, 1, static_cast<int>(sizes.size()));
  }
  std::vector<int> order;
  for (size_t n = 1; n < items.size(); ++n) order.push_back(items[n].number);
  // Large is the exact reverse of small, ties included. Sorting with the comparisons turned round
  // would leave equal entries in a different order.
  if (priority == priorityLarge) std::reverse(order.begin(), order.end());
  return order;
}

class PriorityTest : public ::testing::Test {
 protected:
  void SetUp() override { options = Options{}; }
};

TEST_F(PriorityTest, ExampleOrders) {
  struct Case {
    std::vector<int32_t> sizes;  // K, L, M, N, P in table order
    std::string small, large;
  };
  // In the first case the pivot is L (100). K and N are swapped, giving N L M K, and the remaining
  // range M K is already in order: NLMK. Reversed, it is KMLN.
  const Case cases[] = {
      {{300, 100, 200, 100}, "NLMK", "KMLN"},
      {{10, 30, 20, 30, 10}, "PKMLN", "NLMKP"},
      {{5, 5, 5}, "MLK", "KLM"},
      {{5, 5, 5, 5}, "MNKL", "LKNM"},
      {{5, 5}, "LK", "KL"},
      {{5}, "K", "K"},
  };
  const char letters[] = "KLMNP";
  for (const Case& c : cases) {
    for (uint8_t priority : {prioritySmall, priorityLarge, priorityStandard}) {
      // Sorting changes the table in place, so it is loaded again for each priority.
      setSizes(c.sizes);
      options.priority = priority;
      orderByPriority();
      std::string order;
      for (int number : tableOrder()) order += letters[number - 1];
      std::string expected = priority == prioritySmall   ? c.small
                             : priority == priorityLarge ? c.large
                                                         : std::string(letters, c.sizes.size());
      EXPECT_EQ(order, expected) << "priority " << int{priority} << ", " << c.sizes.size()
                                 << " entries from " << c.sizes[0];
    }
  }
}

TEST_F(PriorityTest, StandardAfterSmallKeepsTheAscendingOrder) {
  setSizes({300, 100, 200, 100});
  options.priority = prioritySmall;
  orderByPriority();
  // Standard means that the table is left as it stands, not that the original order comes back.
  options.priority = priorityStandard;
  orderByPriority();
  EXPECT_EQ(tableOrder(), (std::vector<int>{4, 2, 3, 1}));
}

TEST_F(PriorityTest, WholeRecordsMove) {
  setSizes({30, 10, 20});
  for (uint16_t n = 1; n <= 3; ++n) {
    fileTable[n].clusters = static_cast<uint16_t>(n * 7);
    // One tagged entry among untagged ones shows that the flag travels with its file and does not
    // stay with the slot.
    fileTable[n].flags = static_cast<uint8_t>(n == 2 ? flagTagged : 0);
    fileTable[n].attributes = static_cast<uint8_t>(n);
    std::snprintf(fileTable[n].extension, sizeof fileTable[n].extension, "X%u", n);
  }
  options.priority = priorityLarge;
  orderByPriority();
  EXPECT_EQ(tableOrder(), (std::vector<int>{1, 3, 2}));
  const FileEntry& last = fileTable[3];  // was entry 2
  EXPECT_STREQ(last.extension, "X2");
  EXPECT_EQ(last.size, 10);
  EXPECT_EQ(last.clusters, 14);
  EXPECT_EQ(last.flags, flagTagged);
  EXPECT_EQ(last.attributes, 2);
}

TEST_F(PriorityTest, TiesEndInTheOrderOfTheSortSteps) {
  std::mt19937 random(5);
  for (int round = 0; round < 400; ++round) {
    size_t count = 1 + random() % (round < 300 ? 40 : 2000);
    // Few distinct sizes among many entries give long runs of ties; each fourth round has at most
    // three sizes.
    int32_t distinct = static_cast<int32_t>(1 + random() % (round % 4 == 0 ? 3 : 60));
    std::vector<int32_t> sizes(count);
    for (int32_t& size : sizes) size = 1 + static_cast<int32_t>(random() % distinct) * 512;
    for (uint8_t priority : {prioritySmall, priorityLarge}) {
      setSizes(sizes);
      options.priority = priority;
      orderByPriority();
      ASSERT_EQ(tableOrder(), referenceOrder(sizes, priority))
          << count << " entries of " << distinct << " sizes, priority " << int{priority};
    }
  }
}

// Sizes that make every partition split off a single entry: the middle entry of each range is
// its largest, so a sort that recursed into both ranges would go 2000 calls deep.
std::vector<int32_t> deepestInput(int count) {
  // slot[n] is the original entry that stands at position n once the partitions so far have been
  // carried out.
  std::vector<int> slot(static_cast<size_t>(count) + 1);
  for (int n = 1; n <= count; ++n) slot[static_cast<size_t>(n)] = n;
  std::vector<int32_t> sizes(static_cast<size_t>(count));
  // Works backwards from the sort's own steps: the middle position gets the largest remaining
  // size, and the swap repeats what the partition does, moving it to the end and leaving a range
  // one shorter. For four entries this gives the sizes 2, 4, 1, 3.
  for (int last = count; last >= 2; --last) {
    int middle = (1 + last) / 2;
    sizes[static_cast<size_t>(slot[static_cast<size_t>(middle)] - 1)] = last;
    std::swap(slot[static_cast<size_t>(middle)], slot[static_cast<size_t>(last)]);
  }
  sizes[static_cast<size_t>(slot[1] - 1)] = 1;
  return sizes;
}

// Has the signature pthread_create needs. Input and result go through the global table and
// options, so the argument is unused.
void* sortLargest(void*) {
  options.priority = priorityLarge;
  orderByPriority();
  return nullptr;
}

TEST_F(PriorityTest, TheDeepestInputSortsOnASmallStack) {
  std::vector<int32_t> sizes = deepestInput(2000);
  // The reference recurses about as deep as there are entries on this input, so it runs here on
  // the test's own stack and not on the small one.
  std::vector<int> expected = referenceOrder(sizes, priorityLarge);
  setSizes(sizes);

  // 64 KiB: enough for a logarithmic depth, far too little for 2000 nested calls.
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, sortLargest, nullptr), 0);
  // The table may be read only after the join. A sort that nested too deep would crash the test
  // program rather than fail an expectation.
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);

  EXPECT_EQ(tableOrder(), expected);
  // The sizes are 1 to 2000 without repeats, so each must be strictly larger than the next.
  for (uint16_t n = 1; n < fileCount; ++n) ASSERT_GT(fileTable[n].size, fileTable[n + 1].size);
}

}  // namespace
