#include "common/open_table.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace trimwell {
namespace {

struct entry {
  std::uint32_t id = 0;  // 0: free
  bool free() const { return id == 0; }
};

// A hash whose home is the last of 16 slots: its top 32 bits' share.
constexpr std::uint64_t last_home = 0xffff'ffffull << 32;

TEST(OpenTable, SlotsAreTwiceTheEntriesRoundedToSixteenAtEveryCount) {
  // A count just past a power of two must not double the table.
  const struct {
    std::size_t entries, slots;
  } cases[] = {{0, 16},           {1, 16},           {8, 16},           {9, 32},
               {524288, 1048576}, {524290, 1048592}, {1000001, 2000016}};
  for (const auto& c : cases)
    EXPECT_EQ(open_table<entry>(c.entries).size(), c.slots) << c.entries;
}

TEST(OpenTable, AProbeGoesRoundTheEndAndStopsAtTheFirstFreeSlot) {
  open_table<entry> table(3);
  ASSERT_EQ(table.size(), 16u);
  for (std::uint32_t id = 1; id <= 3; ++id) table.add(last_home, {id});
  // One home for the three: the last slot, then round the end.
  EXPECT_EQ(table[15].id, 1u);
  EXPECT_EQ(table[0].id, 2u);
  EXPECT_EQ(table[1].id, 3u);
  const auto slot_of = [&](std::uint32_t id) {
    return table.find(last_home, [&](const entry& e) { return e.id == id; });
  };
  EXPECT_EQ(slot_of(2), 0u);
  EXPECT_EQ(slot_of(3), 1u);
  EXPECT_EQ(table.probe_length(last_home, slot_of(3)), 3u);
  // One that is not held ends where it would go.
  EXPECT_EQ(slot_of(4), 2u);
  EXPECT_TRUE(table[slot_of(4)].free());
  // A probe from another home reads past what stands there, to the first
  // free slot.
  EXPECT_EQ(table.find(0, [](const entry&) { return false; }), 2u);
  table.clear();
  EXPECT_TRUE(table[slot_of(2)].free());
  EXPECT_EQ(slot_of(2), 15u);
}

}  // namespace
}  // namespace trimwell
