// Strings and object collections at their edges: parts past the ends, searches that find
// nothing, and list positions kept across insertions and removals.

#include <gtest/gtest.h>

#include "platform/mfc/mfc.h"

namespace {

TEST(CStringTest, PartsSearchesAndFormatting) {
  const CString s = "C:\\jobs\\qzx1.cmd";
  // The last backslash is at 7, so Mid starts at 8. Without a backslash the -1 becomes 0 and the
  // same expression gives the whole text.
  EXPECT_EQ(s.Mid(s.ReverseFind('\\') + 1), "qzx1.cmd");
  EXPECT_EQ(s.Left(2), "C:");
  EXPECT_EQ(s.Left(99), s);
  EXPECT_EQ(s.Left(-1), "");
  EXPECT_EQ(s.Right(3), "cmd");
  EXPECT_EQ(s.Mid(99), "");
  EXPECT_EQ(s.Mid(-5, 2), "C:");
  EXPECT_EQ(s.Find("jobs"), 3);
  EXPECT_EQ(s.Find('#'), -1);
  EXPECT_EQ(s.GetAt(99), '\0');
  EXPECT_EQ(CString().GetLength(), 0);
  EXPECT_EQ(CString(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(CString("abc", 2), "ab");

  CString f;
  f.Format("%0.1f%%", 12.345);
  EXPECT_EQ(f, "12.3%");
  f.Format("%s", std::string(5000, 'x').c_str());  // no fixed buffer
  EXPECT_EQ(f.GetLength(), 5000);
  CString t = "  Scan Shade \t";
  t.TrimLeft();
  t.TrimRight();
  EXPECT_EQ(t, "Scan Shade");
  EXPECT_EQ(t.CompareNoCase("SCAN SHADE"), 0);
  // The ten characters grow to 64 bytes. snprintf writes nine and a terminator, and ReleaseBuffer
  // then cuts the length back to nine.
  char* buffer = t.GetBuffer(64);
  std::snprintf(buffer, 64, "%s", "Lumenfold");
  t.ReleaseBuffer();
  EXPECT_EQ(t, "Lumenfold");
  EXPECT_EQ(t + "!" + CString('?', 2), "Lumenfold!??");
}

TEST(CStringTest, ResourceStringsOfTheModule) {
  CString s;
  EXPECT_TRUE(s.LoadString(57344));
  EXPECT_EQ(s, "Orvanta Class Test");
  // The string still holds the title from the load before, so the next check shows that a failed
  // load empties it.
  EXPECT_FALSE(s.LoadString(4242));
  EXPECT_EQ(s, "");
}

// The tests make these as local variables, so they depend on the collections holding bare pointers
// and never deleting them.
struct Item : CObject {
  explicit Item(int v) : value(v) {}
  int value;
};

int value_at(CObList& list, POSITION p) { return static_cast<Item*>(list.GetAt(p))->value; }

TEST(CObListTest, PositionsStayValidAcrossInsertionsAndRemovals) {
  Item a(1), b(2), c(3), d(4);
  CObList list(10);
  POSITION pa = list.AddTail(&a);
  POSITION pc = list.AddTail(&c);
  list.InsertBefore(pc, &b);
  list.AddHead(&d);
  std::vector<int> order;
  // GetNext answers the item at p and moves p on; after the tail p is null, which ends the loop.
  for (POSITION p = list.GetHeadPosition(); p;) order.push_back(static_cast<Item*>(list.GetNext(p))->value);
  EXPECT_EQ(order, (std::vector<int>{4, 1, 2, 3}));
  EXPECT_EQ(value_at(list, pa), 1);
  // Four items went in and one goes out, which leaves 4, 2, 3. Index 1 is therefore 2, and index 3
  // is past the end.
  list.RemoveAt(pa);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.Find(&a), nullptr);
  EXPECT_EQ(value_at(list, list.Find(&c)), 3);
  EXPECT_EQ(value_at(list, list.FindIndex(1)), 2);
  EXPECT_EQ(list.FindIndex(3), nullptr);
  EXPECT_EQ(static_cast<Item*>(list.RemoveTail())->value, 3);
  EXPECT_EQ(static_cast<Item*>(list.RemoveHead())->value, 4);
  EXPECT_EQ(static_cast<Item*>(list.GetHead())->value, 2);
  EXPECT_EQ(list.GetHead(), list.GetTail());
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
}

TEST(CObArrayTest, IndexesOutsideTheArrayChangeNothing) {
  Item a(1), b(2);
  CObArray array;
  EXPECT_EQ(array.Add(&a), 0);
  // Growing from one item to four leaves slots 1 and 2 null.
  array.SetAtGrow(3, &b);
  EXPECT_EQ(array.GetSize(), 4);
  EXPECT_EQ(array.GetAt(1), nullptr);
  EXPECT_EQ(array.GetAt(3), &b);
  EXPECT_EQ(array.GetAt(4), nullptr);
  EXPECT_EQ(array.GetAt(-1), nullptr);
  array.SetAt(9, &a);
  array.RemoveAt(9);
  array.InsertAt(99, &a);  // past the end: appended
  // The append made five items. An upper bound of 4 also shows that SetAt and RemoveAt at 9
  // neither grew nor shrank the array.
  EXPECT_EQ(array.GetUpperBound(), 4);
  // Takes out the two null slots, so b moves from index 3 to index 1.
  array.RemoveAt(1, 2);
  EXPECT_EQ(array.GetSize(), 3);
  EXPECT_EQ(array[1], &b);
  array.SetSize(1);
  EXPECT_EQ(array.GetSize(), 1);
}

}  // namespace
