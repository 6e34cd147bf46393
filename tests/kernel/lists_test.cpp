/*
 * Checks the typed lists, the keyed pointer collection and the handle map by comparing contents,
 * returned indexes and thrown errors with literal values. Each test builds its own containers, so
 * nothing carries over between tests. Within a test the steps depend on each other: the sorted
 * flag, the duplicates mode and earlier adds decide what later calls return, so moving or adding a
 * call shifts the expected indexes after it.
 */
#include "kernel/lists.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "kernel/objects_map.h"

namespace plotwright {
namespace {

std::vector<int> Items(const TsgIntegerList& l) { return {l.begin(), l.end()}; }

TEST(Lists, UnsortedAcceptsEverythingByDefault) {
  TsgIntegerList l;
  EXPECT_EQ(l.Add(5), 0);
  EXPECT_EQ(l.Add(5), 1);
  l.Insert(0, 7);
  // Index 3 equals the count here, so this insert appends.
  l.Insert(3, 9);
  EXPECT_EQ(Items(l), (std::vector<int>{7, 5, 5, 9}));
  l.Exchange(0, 3);
  l.Delete(1);
  EXPECT_EQ(Items(l), (std::vector<int>{9, 5, 7}));
  EXPECT_EQ(l.IndexOf(7), 2);
  EXPECT_EQ(l.IndexOf(42), -1);
  l.Reverse();
  EXPECT_EQ(Items(l), (std::vector<int>{7, 5, 9}));
  // The second argument is a number of items, not a last index: two go from {7, 5, 9} and the 9
  // stays.
  l.Delete(0, 2);
  EXPECT_EQ(Items(l), (std::vector<int>{9}));
}

TEST(Lists, UnsortedIgnoreModeSkipsPresentElements) {
  TsgIntegerList l;
  l.SetDuplicates(dupIgnore);
  EXPECT_EQ(l.Add(3), 0);
  EXPECT_EQ(l.Add(1), 1);
  EXPECT_EQ(l.Add(3), 0);     // existing index, nothing added
  l.SetDuplicates(dupError);  // error mode adds like ignore mode
  EXPECT_EQ(l.Add(1), 1);
  EXPECT_EQ(Items(l), (std::vector<int>{3, 1}));
}

TEST(Lists, SortedListsInsertInOrderAndFindTheLeftmostMatch) {
  TsgIntegerList l;
  for (int v : {5, 1, 4}) l.Add(v);
  l.SetSorted(true);  // sorts what is there
  EXPECT_EQ(Items(l), (std::vector<int>{1, 4, 5}));
  l.SetDuplicates(dupIgnore);
  EXPECT_EQ(l.Add(4), 1);
  EXPECT_EQ(l.Count(), 3);
  l.SetDuplicates(dupAccept);
  for (int v : {4, 4, 0, 9, 2}) l.Add(v);
  EXPECT_EQ(Items(l), (std::vector<int>{0, 1, 2, 4, 4, 4, 5, 9}));
  int index = -1;
  EXPECT_TRUE(l.Find(4, index));
  EXPECT_EQ(index, 3);  // leftmost of the three
  // The index is 3 here as well, because 0, 1 and 2 sort before the value 3. Only the return value
  // tells a match from an insertion point.
  EXPECT_FALSE(l.Find(3, index));
  EXPECT_EQ(index, 3);  // insertion point
  EXPECT_FALSE(l.Find(10, index));
  EXPECT_EQ(index, 8);
  EXPECT_EQ(l.IndexOf(4), 3);
  // Duplicates not accepted: an add answers the leftmost equal element.
  l.SetDuplicates(dupIgnore);
  EXPECT_EQ(l.Add(4), 3);
  // Position 0 would be the right place for -1, so the throw comes from inserting by position into
  // a sorted list, not from breaking the order.
  EXPECT_THROW(l.Insert(0, -1), EsgListError);
}

TEST(Lists, SuppliedCompareProcedure) {
  TsgDoubleList l;
  // A negative result puts a first, so answering -1 for the larger value gives descending order.
  l.SetProc([](const double& a, const double& b) { return a > b ? -1 : (a < b ? 1 : 0); });
  l.SetSorted(true);
  for (double v : {1.5, -2.0, 8.0, 0.0}) l.Add(v);
  EXPECT_EQ(std::vector<double>(l.begin(), l.end()), (std::vector<double>{8.0, 1.5, 0.0, -2.0}));
  l.SetProc(nullptr);  // default order, re-sorted
  EXPECT_EQ(l.First(), -2.0);
  EXPECT_EQ(l.Last(), 8.0);
}

TEST(Lists, PointListsOrderByXThenYThenZ) {
  TFPointList l;
  l.SetSorted(true);
  l.SetDuplicates(dupIgnore);
  l.Add({1, 2, 3});
  l.Add({1, 1, 9});
  l.Add({0, 5, 5});
  l.Add({1, 2, 3});
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l[0], (TFPoint{0, 5, 5}));
  EXPECT_EQ(l[1], (TFPoint{1, 1, 9}));
  EXPECT_EQ(l[2], (TFPoint{1, 2, 3}));
}

TEST(Lists, CheckedAccessCountAndSpans) {
  TsgInt64List l;
  EXPECT_THROW(l[0], EsgListError);
  EXPECT_THROW(l.Last(), EsgListError);
  l.SetCount(3);  // new slots are zero
  EXPECT_EQ(l[2], 0);
  // Needs more than 32 bits, so a narrower element type would lose the value.
  l[2] = 1LL << 40;
  EXPECT_THROW(l[3], EsgListError);
  EXPECT_THROW(l[-1], EsgListError);
  EXPECT_THROW(l.Delete(3), EsgListError);
  // Index 2 is valid, but two items from there would end at 4, past the count of 3.
  EXPECT_THROW(l.Delete(2, 2), EsgListError);
  EXPECT_THROW(l.Insert(4, 1), EsgListError);
  EXPECT_THROW(l.SetCount(-1), EsgListError);
  std::span<const std::int64_t> s = l;
  EXPECT_EQ(s.size(), 3u);
  EXPECT_EQ(s[2], 1LL << 40);
  l.SetCount(1);
  EXPECT_EQ(l.Count(), 1);
  EXPECT_GE(l.Capacity(), 1);
  // The constructor argument reserves room only; the count stays zero.
  TsgSingleList f(100);
  EXPECT_GE(f.Capacity(), 100);
  EXPECT_EQ(f.Count(), 0);
  f.AddRange(std::vector<float>{1.f, 2.f});
  EXPECT_EQ(f.Count(), 2);
}

TEST(Lists, PointerListsAndCollections) {
  int a = 0, b = 0;
  TsgPointerList p;
  p.Add(&a);
  p.Add(&b);
  p.Add(&a);
  EXPECT_EQ(p.Count(), 3);
  EXPECT_EQ(p.IndexOf(&b), 1);

  TsgCollection c;
  EXPECT_EQ(c.AddItem(30, &a), 0);
  // Entries are ordered by key, so 10 goes in at 0 and moves 30 to index 1, the index the repeated
  // add of 30 then returns.
  EXPECT_EQ(c.AddItem(10, &b), 0);
  EXPECT_EQ(c.AddItem(30, &b), 1);  // key present: first entry kept
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c.DataOf(30), &a);
  EXPECT_EQ(c.DataOf(10), &b);
  EXPECT_EQ(c.DataOf(20), nullptr);
  EXPECT_EQ(c.IndexOfKey(-5), -1);
}

TEST(ObjectsMap, EntriesStaySortedByUnsignedHandle) {
  TsgObjectsMap m;
  EXPECT_EQ(m.AddEntry(0x10, 100, 1), 0);
  EXPECT_EQ(m.AddEntry(0x20, 200, 2), 1);
  EXPECT_EQ(m.AddEntry(0x1'0000'0000ULL, 300, 3), 2);  // high word decides first
  // Its high word is 0, so it sorts before 0x1'0000'0000 despite the larger low word, and takes
  // index 2.
  EXPECT_EQ(m.AddEntry(0xFFFF'FFFFULL, 400, 4), 2);
  EXPECT_EQ(m.AddEntry(0x15, 500, 5), 1);
  // Read as signed this handle would be -1 and sort first; index 5 shows the comparison is
  // unsigned.
  EXPECT_EQ(m.AddEntry(0xFFFF'FFFF'FFFF'FFFFULL, 600, 6), 5);
  ASSERT_EQ(m.Count(), 6);
  const std::uint64_t want[] = {0x10,       0x15,           0x20,
                                0xFFFFFFFF, 0x100000000ULL, 0xFFFFFFFFFFFFFFFFULL};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.Entry(i).Handle(), want[i]) << i;
  EXPECT_EQ(m.Entry(3).HandleLo, 0xFFFFFFFFu);
  EXPECT_EQ(m.Entry(4).HandleHi, 1u);
  EXPECT_EQ(m.Entry(4).Value1, 300u);
  EXPECT_EQ(m.IndexOfHandle(0x20), 2);
  EXPECT_EQ(m.IndexOfHandle(0x21), -1);
  // A duplicate handle keeps the first location.
  EXPECT_EQ(m.AddEntry(0x20, 999, 9), 2);
  EXPECT_EQ(m.Entry(2).Value1, 200u);
  EXPECT_EQ(m.Count(), 6);
  EXPECT_THROW(m.Entry(6), EsgListError);
  EXPECT_THROW(m.SetObject(-1, nullptr), EsgListError);
}

TEST(ObjectsMap, LoadCounters) {
  TsgObjectsMap m;
  for (std::uint64_t h = 1; h <= 3; ++h) m.AddEntry(h, 0, 0);
  // The address serves only as a non-null marker for the load bookkeeping.
  auto* obj = reinterpret_cast<TsgDXFEntity*>(&m);  // never dereferenced
  EXPECT_FALSE(m.IsLoaded(1));
  EXPECT_EQ(m.LoadCounter(1), -1);
  m.SetObject(1, obj);
  EXPECT_TRUE(m.IsLoaded(1));
  // The first load moves the counter from -1 straight to 1, not to 0.
  EXPECT_EQ(m.LoadCounter(1), 1);
  EXPECT_EQ(m.Entry(1).Object, obj);
  m.SetObject(1, obj);
  EXPECT_EQ(m.LoadCounter(1), 2);
  // Counts loaded entries rather than loads, so entry 1 counts once although its counter is 2.
  EXPECT_EQ(m.LoadedCount(), 1);
  m.SetObject(2, obj);
  EXPECT_EQ(m.LoadedCount(), 2);
  // One reset unloads the entry even though it was set twice.
  m.ResetLoaded(1);
  EXPECT_FALSE(m.IsLoaded(1));
  EXPECT_EQ(m.LoadedCount(), 1);
  // Inserting in front shifts the counters with their entries.
  m.AddEntry(0, 0, 0);
  // Handle 0 sorts in front, so the entry loaded at index 2 is now at index 3.
  EXPECT_TRUE(m.IsLoaded(3));
  EXPECT_FALSE(m.IsLoaded(0));
  m.Clear();
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.LoadedCount(), 0);
}

}  // namespace
}  // namespace plotwright
