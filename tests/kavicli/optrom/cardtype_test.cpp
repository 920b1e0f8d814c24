// Card types and chip-revision rules: the mask comparison, the entry
// matches per family, the searches and counts, the per-region revision rule.
#include <gtest/gtest.h>

#include "image_support.h"
#include "optrom/cardtype.h"

namespace {

using namespace optromtest;

// Bit 15 of the region mask is dropped first. An empty remainder matches any adapter; otherwise
// one common bit is enough. For 0x8003 against 2, 3 & 2 = 2 matches; for 4 against 3 the result is
// 0 and fails.
TEST(OptromCardType, MaskAndRevisionCompares) {
  struct Row {
    std::uint32_t region, adapter;
    int expected;
  };
  const Row masks[] = {
      {0x8000, 5, 1},       // only the swap bit: a region of every card type
      {5, 0, 0},            //
      {0x8003, 0x0002, 1},  // the swap bit is ignored
      {0x4000, 0x4000, 1},  // bit 14 counts
      {0x8000, 0x8000, 1},  // by the empty-mask rule alone
      {0x0004, 0x0003, 0},
  };
  for (const Row& r : masks)
    EXPECT_EQ(CardTypeComapre(r.region, r.adapter), r.expected) << std::hex << r.region << " vs " << r.adapter;
  // Zero is a wildcard on the adapter's side only: 0x54 against 0 matches, 0 against 0x54 does
  // not.
  const Row revisions[] = {{0x54, 0, 1}, {0x54, 0x54, 1}, {0, 0x54, 0}, {0x58, 0x54, 0}};
  for (const Row& r : revisions)
    EXPECT_EQ(HwRevComapre(r.region, r.adapter), r.expected) << std::hex << r.region << " / " << r.adapter;
  std::uint16_t ct = 0x8005;
  ResetSwapBit(&ct);
  EXPECT_EQ(ct, 5);
}

// The entry stores the subsystem vendor before the subsystem ID, but the compare functions take
// the ID first; swapping them would make the exact rows fail. The generic compare takes 0xFFFF as
// a wildcard for the Ebbard and K7X device IDs of this maker, in either field. The Birch compare
// shows no wildcard: its match on 0xFFFF comes from an adapter that really has those values.
TEST(OptromCardType, EntryMatchesPerFamily) {
  struct Row {
    const char* what;
    ILT_CardTypeList_Entry_t entry;
    std::uint16_t ssdid, ssvid;
    int generic, birch;
  };
  const Row rows[] = {
      {"Ebbard wildcard", {kMaker, 0x8000, 0xFFFF, 0xFFFF}, kSsdid, kSsvid, 1, 0},
      {"K7X wildcard", {kMaker, 0x8021, 0xFFFF, 0xFFFF}, kSsdid, kSsvid, 1, 0},
      {"K7X wildcard on one side", {kMaker, 0x8020, kSsvid, 0xFFFF}, kSsdid, kSsvid, 1, 0},
      {"K7X, other vendor: no wildcard", {0x1077, 0x8020, 0xFFFF, 0xFFFF}, kSsdid, kSsvid, 0, 0},
      {"other vendor, adapter of 0xFFFF", {0x1077, 0x8020, 0xFFFF, 0xFFFF}, 0xFFFF, 0xFFFF, 1, 1},
      {"Birch entry: exact IDs", {kMaker, 0x8030, kSsvid, kSsdid}, kSsdid, kSsvid, 1, 1},
      {"Birch entry: no wildcard", {kMaker, 0x8030, 0xFFFF, 0xFFFF}, kSsdid, kSsvid, 0, 0},
      {"Ebbard, wrong subsystem", {kMaker, 0x8001, kSsvid, 0x1111}, kSsdid, kSsvid, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ILT_CardTypeList_CompareSignature(&r.entry, r.ssdid, r.ssvid), r.generic) << r.what;
    EXPECT_EQ(ILT_BirchCardTypeList_CompareSignature(&r.entry, r.ssdid, r.ssvid), r.birch) << r.what;
  }
  EXPECT_EQ(ILT_CardTypeList_CompareSignature(nullptr, 0, 0), 0);
}

TEST(OptromCardType, SearchesAndCounts) {
  // Each region is type, chip revision and card-type mask. The adapter kSsdid/kSsvid stands in
  // both card lists, while 7/7 stands in the default list alone, which is what separates the
  // lookups below.
  IltFile f = table({{0x07, 0, 0x0004}, {0x2E, 0, 0x0000}, {0x4F, 0x58, 0x8004}, {0x70, 0, 0x0002}});
  f.lists = {IltCardList::of(0, {IltCardEntry::of(kMaker, 0x8030, kSsvid, kSsdid),
                                 IltCardEntry::of(kMaker, 0x8030, 7, 7)}),
             IltCardList::of(4, {IltCardEntry::of(kMaker, 0x8030, kSsvid, kSsdid)})};
  const Image b = f.bytes();
  const auto n = static_cast<std::uint32_t>(b.size());
  EXPECT_EQ(ILT_CardType_Header_GetNumOfCardTypeList(b.data(), n), 2);
  ASSERT_NE(ILT_CardTypeList_GetCardTypeListByIndex(b.data(), n, 1), nullptr);
  EXPECT_EQ(ILT_CardTypeList_GetCardTypeListByIndex(b.data(), n, 1)->listForCardType, 4);
  EXPECT_EQ(ILT_CardTypeList_GetCardTypeListByIndex(b.data(), n, 2), nullptr);
  EXPECT_EQ(ILT_CardTypeList_SearchSignatureInDefaultCardList(b.data(), n, kSsdid, kSsvid), 1);
  // The adapter is also in the default list, type 0, but the type comes from the specific list.
  EXPECT_EQ(ILT_CardTypeList_GetMyCardTypeFromCardList(b.data(), n, kSsdid, kSsvid), 4);
  EXPECT_EQ(ILT_BirchCardTypeList_GetMyCardTypeFromCardList(b.data(), n, kSsdid, kSsvid), 4);
  // Listed only in the default list: known to the image, no card type.
  EXPECT_EQ(ILT_CardTypeList_SearchSignatureInDefaultCardList(b.data(), n, 7, 7), 1);
  EXPECT_EQ(ILT_K7XCardTypeList_GetMyCardTypeFromCardList(b.data(), n, 7, 7), -1);

  // For card type 4 the region 0x70 drops out, as its mask 2 shares no bit with 4. The mask 0x8004
  // of 0x4F counts as 4 once the swap bit is gone.
  EXPECT_EQ(HowManyImagesForCardType(b.data(), n, 4), 3) << "0x07, the maskless 0x2E, 0x4F";
  EXPECT_EQ(HowManyImagesForCardTypeGeneric(b.data(), n, 4, 0x50), 2) << "0x4F is for revision 0x58";
  EXPECT_EQ(HowManyImagesForCardType(b.data(), n, -1), 1) << "a negative card type counts maskless regions";
  // The header takes 32 bytes and so does an entry, so a length of 40 cuts the first entry short.
  // The answer is then -1 and not 0, which would mean a readable table without a match.
  EXPECT_EQ(HowManyImagesForCardType(b.data(), 40, 4), -1) << "entries beyond the buffer are unreadable";

  // A single card list of type 0: its adapters get card type 0.
  IltFile one = table({{0x07, 0, 0x0004}, {0x2E}});
  const Image o = one.bytes();
  const auto on = static_cast<std::uint32_t>(o.size());
  EXPECT_EQ(ILT_CardTypeList_GetMyCardTypeFromCardList(o.data(), on, kSsdid, kSsvid), 0);
  // Type 0 shares no bit with the mask 4 of region 0x07, so only the maskless 0x2E is counted.
  EXPECT_EQ(HowManyImagesForCardType(o.data(), on, 0), 1);

  // An entry count that passes the buffer: the entries inside it count (the
  // time-stamp slot read as a maskless region), the first one beyond makes
  // the count -1.
  IltFile more = table({{0x2E}});
  more.entries = 4;
  const Image m = more.bytes();
  // 96 bytes hold the header and two entries, 128 bytes hold three. With the count set to 4, three
  // readable entries are enough for an answer of 3, and two are not.
  EXPECT_EQ(HowManyImagesForCardType(m.data(), 32 + 32 * 2, 0), -1);
  EXPECT_EQ(HowManyImagesForCardType(m.data(), 32 + 32 * 3, 0), 3);
}

// The rule depends on the region type. For 0x97 and 0x70 a nonzero image revision must equal the
// adapter's: a newer adapter gives -3, and 0x97 gives -13 for an older one. 0x74 lets image 0x54
// run on adapter 0x50 but refuses 0x55 on 0x54. 0xA3 and 0xB1 accept image revision 0 and refuse 1
// even on an equal adapter, with codes of their own. 0x2E and 0xD1 pass despite different
// revisions.
TEST(OptromCardType, ChipRevisionRule) {
  struct Row {
    std::uint16_t type, image, adapter;
    int expected;
  };
  const Row rows[] = {
      {0x97, 0x58, 0x58, 0},   {0x97, 0x58, 0x59, -3},  {0x97, 0x58, 0x57, -13}, {0x97, 0, 0x10, 0},
      {0x74, 0x54, 0x50, 0},   {0x74, 0x54, 0x54, 0},   {0x74, 0x55, 0x54, -13}, {0x74, 0, 0x54, 0},
      {0x74, 0, 0x58, -13},    {0x70, 0x54, 0, -12},    {0x70, 0x54, 0x55, -3},  {0x70, 0x54, 0x54, 0},
      {0x70, 0, 0, 0},         {0xA3, 0, 0x54, 0},      {0xA3, 1, 1, -16},       {0xB1, 0, 0x54, 0},
      {0xB1, 1, 1, -15},       {0x81, 0, 0x54, -13},    {0x67, 0, 0x54, -13},    {0x71, 0, 0, -13},
      {0xE6, 0, 0, -13},       {0x2E, 0x99, 0x54, 0},   {0xE5, 0, 0, 0},         {0xD1, 5, 1, 0},
  };
  for (const Row& r : rows) {
    // Zeroed first, so that each result rests on the region type and chip revision set here and
    // not on leftover fields.
    ILT_Region_t e{};
    e.regionType = r.type;
    e.chipRevision = r.image;
    EXPECT_EQ(ValidateImageChipRevision(&e, r.adapter), r.expected)
        << std::hex << "region 0x" << r.type << " image 0x" << r.image << " adapter 0x" << r.adapter;
  }
  // A missing region entry counts as no objection: the result is 0, the same as for a match, so a
  // caller that needs the region must check for null itself.
  EXPECT_EQ(ValidateImageChipRevision(nullptr, 0x54), 0);
}

}  // namespace
