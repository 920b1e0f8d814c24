// The image layout table: structural, adapter and chip checks on generated
// files (each cut copied into a buffer of its own size, so a read past the
// cut is caught), the card-type search, sums, locators and the time stamp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "fake_flash.h"
#include "zv/clock.h"
#include "zv/maker.h"
#include "zvsim/ilt.h"

using namespace zv::fu;

namespace {

using zvsim::fixtures::flt_locator;
using zvsim::fixtures::IltCardEntry;
using zvsim::fixtures::IltCardList;
using zvsim::fixtures::IltComponent;
using zvsim::fixtures::IltFile;
using Image = zvsim::fixtures::Bytes;

constexpr std::uint16_t kMaker = zv::kMakerPciVendorId;
constexpr int kLog = zvfutest::kCardLog;

class IltTest : public testing::Test {
 protected:
  // The lookup directs the library's messages to the kLog callback. Clearing comes last, so each
  // test starts with an empty list and can count its own lines.
  void SetUp() override {
    ASSERT_EQ(zvfutest::register_device(0x8021, kLog), 0);
    zvfuLookupDevice(0x8021);
    zvfutest::log_lines().clear();
  }
};

// Two components, a default list of two entries and a list for card type 3.
IltFile two_lists() {
  // Entry arguments run vendor, device, subsystem vendor, subsystem ID. The default list's entries
  // leave the last two out and so fit any subsystem; the entry for card type 3 takes any subsystem
  // vendor but only subsystem ID 0x1234. Many expected results below rest on this difference.
  IltFile f;
  f.image_version = {1, 2, 3};
  f.components = {IltComponent::of(0x74, Image(40, 0x11)), IltComponent::of(0x2E, Image(24, 0x22))};
  f.lists = {IltCardList::of(0, {IltCardEntry::of(kMaker, 0x8020), IltCardEntry::of(kMaker, 0x8030)}),
             IltCardList::of(3, {IltCardEntry::of(kMaker, 0x8022, 0xFFFF, 0x1234)})};
  return f;
}

// The count n must not exceed the size of b, since the end iterator is formed without a check.
Image cut(const Image& b, std::size_t n) { return Image(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)); }

// The sizes come in pairs around each bound. Region entries take 32 bytes, list headers and list
// entries 8, so 143 is one byte short of the first list's header (136 to 144) and 159 one short of
// its second entry. At 176 the table is complete and the file passes, although no component data
// follows.
TEST_F(IltTest, StructuralCheckFailsAtEachBoundWithItsMessage) {
  const Image file = two_lists().bytes();
  // Header, two entries, the stamp: the card-type header starts at 128, the
  // lists at 136 (2 entries, to 160) and 160 (1 entry, to 176).
  struct Case {
    std::size_t size;
    const char* message;  // null: accepted
  } cases[] = {
      {31, "no ILT_Header_t"},
      {95, "missing ILT_Region_t"},
      {96, "no ILT_Timestamp_t"},
      {127, "no ILT_Timestamp_t"},
      {135, "no ILT_CardTypeHeader_t"},
      {143, "no ILT_CardTypeList_t header"},
      {159, "missing ILT_CardTypeList_Entry_t"},
      {167, "no ILT_CardTypeList_t header"},
      {175, "missing ILT_CardTypeList_Entry_t"},
      {176, nullptr},
      {file.size(), nullptr},
  };
  for (const Case& c : cases) {
    zvfutest::log_lines().clear();
    const Image b = cut(file, c.size);
    EXPECT_EQ(zvfuILT_ValidateILTHeader(b), c.message ? 0 : 1) << c.size;
    if (c.message) {
      // Exactly one line is expected, because the walk has to stop at the first bound it fails.
      ASSERT_EQ(zvfutest::log_lines().size(), 1u) << c.size;
      EXPECT_NE(zvfutest::log_lines()[0].text.find(c.message), std::string::npos) << c.size;
      EXPECT_EQ(zvfutest::log_lines()[0].level, 1);
    }
  }
  EXPECT_EQ(zvfuILT_ValidateILTHeader(Bytes{}), 0);
}

TEST_F(IltTest, StructuralCheckBoundsTheCounts) {
  IltFile many = two_lists();
  // This overrides the count written to the header without adding entries.
  many.entries = 257;
  Image b = many.bytes();
  // The header and 257 entries need 32 * 258 = 8256 bytes, and the buffer has 8320. The file is
  // thus long enough, and only the limit of 256 can refuse it.
  b.resize(32 * 260, 0);
  EXPECT_EQ(zvfuILT_ValidateILTHeader(b), 0);
  EXPECT_TRUE(zvfutest::logged(kLog, "invalid ILT Region count"));

  IltFile full;
  // The count includes the time stamp, so 256 is the largest value accepted.
  full.entries = 256;
  Image ok = full.bytes();
  ok.resize(32 * 257 + 8, 0);  // the stamp and an empty card-type header
  EXPECT_EQ(zvfuILT_ValidateILTHeader(ok), 1);

  // A card-type list has its own limit of 1024 entries. Going over it logs the same "Region count"
  // text as too many region entries do, so that message alone does not tell which count was wrong.
  for (std::size_t entries : {1024u, 1025u}) {
    IltFile f;
    f.lists = {IltCardList::of(0, std::vector<IltCardEntry>(entries, IltCardEntry::of(kMaker, 0x8020)))};
    zvfutest::log_lines().clear();
    EXPECT_EQ(zvfuILT_ValidateILTHeader(f.bytes()), entries == 1024 ? 1 : 0) << entries;
    EXPECT_EQ(zvfutest::logged(kLog, "invalid ILT Region count"), entries == 1025) << entries;
  }
}

TEST_F(IltTest, AdapterCheckTable) {
  // Builds a fresh file for each row with one field changed, so no row inherits another's damage.
  auto with = [](auto change) {
    IltFile f = two_lists();
    change(f);
    return f.bytes();
  };
  const Image good = two_lists().bytes();
  // Both searches must succeed: first some entry of the default list has to fit, then a list of
  // another card type. Subsystem ID 0x4321 passes the first through the wildcards and fails the
  // second with "No matching card type!". The single list of type 5 does hold a fitting K7X entry,
  // but without a default list the first search already fails.
  struct Case {
    const char* what;
    Image file;
    std::uint32_t device, ssdid, ssvid;
    ZVFU_STATUS want;
    const char* message;
  } cases[] = {
      {"fits the default list and card type 3", good, 0x8022, 0x1234, 0x1E5A, 0, "Image version=01.02.03"},
      {"ZILT is as good as ZFIM", with([](IltFile& f) { f.signature = "ZILT"; }), 0x8022, 0x1234, 0, 0, nullptr},
      {"version 2", with([](IltFile& f) { f.version = 2; }), 0x8022, 0x1234, 0, 0, nullptr},
      {"stale table sum is only logged", with([](IltFile& f) { f.checksum = 0x1111; }), 0x8022, 0x1234, 0, 0,
       "instead of zero"},
      {"31 bytes", cut(good, 31), 0x8022, 0x1234, 0, 5, "Image buffer too small"},
      {"signature", with([](IltFile& f) { f.signature = "ZFLT"; }), 0x8022, 0x1234, 0, 6, "signature not match"},
      {"version 3", with([](IltFile& f) { f.version = 3; }), 0x8022, 0x1234, 0, 25, "tableVersion=0x3"},
      {"version 0", with([](IltFile& f) { f.version = 0; }), 0x8022, 0x1234, 0, 25, nullptr},
      {"cut inside the lists", cut(good, 170), 0x8022, 0x1234, 0, 5, "missing ILT_CardTypeList_Entry_t"},
      {"no default list holds a Cedar", good, 0x8040, 0x1234, 0, 5, "Signature not OK"},
      {"subsystem ID of another card", good, 0x8022, 0x4321, 0, 5, "No matching card type!"},
      {"single list of type 5",
       with([](IltFile& f) { f.lists = {IltCardList::of(5, {IltCardEntry::of(kMaker, 0x8021)})}; }), 0x8021, 1, 1, 5,
       "Signature not OK"},
  };
  for (const Case& c : cases) {
    zvfutest::log_lines().clear();
    EXPECT_EQ(zvfuValidateILTImageHeader(c.device, c.ssdid, c.ssvid, c.file), c.want) << c.what;
    // Rows with a null message check the status alone.
    if (c.message) {
      EXPECT_TRUE(zvfutest::logged(kLog, c.message)) << c.what;
    }
  }
}

// An entry fits when the vendor is the same, both device IDs are of one family, and each subsystem
// ID is equal or 0xFFFF on either side. Equal device IDs are not enough: 0x2532 against itself
// fails because it belongs to no family. 0x18020 is not cut to 16 bits, or it would pass as
// 0x8020.
TEST_F(IltTest, CardTypeEntriesFitBySameFamilyAndWildcards) {
  struct Case {
    IltCardEntry entry;
    std::uint32_t device, ssdid, ssvid;
    int fits;
  } cases[] = {
      {IltCardEntry::of(kMaker, 0x8020, 0x1000, 0x1234), 0x8022, 0x1234, 0x1000, 1},  // same family, other ID
      {IltCardEntry::of(kMaker, 0x8020, 0x1000, 0x1234), 0x8022, 0xFFFF, 0xFFFF, 1},  // adapter wildcards
      {IltCardEntry::of(kMaker, 0x8020, 0x1000, 0x1234), 0x8022, 0x1235, 0x1000, 0},
      {IltCardEntry::of(kMaker, 0x8020, 0x1000, 0x1234), 0x8022, 0x1234, 0x1001, 0},
      {IltCardEntry::of(0x1077, 0x8020), 0x8020, 0xFFFF, 0xFFFF, 0},                   // another maker
      {IltCardEntry::of(kMaker, 0x8030), 0x8020, 0xFFFF, 0xFFFF, 0},                   // another family
      {IltCardEntry::of(kMaker, 0x2031), 0x8033, 1, 1, 1},                             // Birch both
      {IltCardEntry::of(kMaker, 0x8001), 0x8000, 1, 1, 1},                             // Ebbard both
      {IltCardEntry::of(kMaker, 0x8044), 0x8040, 1, 1, 1},                             // Cedar both
      {IltCardEntry::of(kMaker, 0x2532), 0x2532, 0xFFFF, 0xFFFF, 0},                   // no family
      {IltCardEntry::of(kMaker, 0x8020), 0x18020, 0xFFFF, 0xFFFF, 0},                  // device ID as given
  };
  for (const Case& c : cases) {
    // The entry stores the subsystem vendor before the subsystem ID, while the compare function
    // takes the ID first. Swapping either pair would make the 0x1234/0x1000 rows fail.
    ILT_CardTypeList_Entry_t e{c.entry.vendor, c.entry.device, c.entry.ssvid, c.entry.ssdid};
    EXPECT_EQ(zvfuILT_CardTypeList_CompareSignature(e, c.device, c.ssdid, c.ssvid), c.fits)
        << std::hex << c.entry.device << " vs " << c.device;
  }
}

TEST_F(IltTest, CardTypeSearchesVisitTheListsTheyServe) {
  const Image b = two_lists().bytes();
  EXPECT_EQ(zvfuILT_CardTypeList_SearchSignatureInDefaultCardList(b, 0x8021, 0x1234, 1), 1);
  // The general search passes over the default list, although it fits, and answers with the type
  // of the next fitting list, here 3.
  EXPECT_EQ(zvfuILT_CardTypeList_GetMyCardTypeFromCardList(b, 0x8021, 0x1234, 1), 3);
  // The K7X form stops at the default list, which comes first.
  EXPECT_EQ(zvfuILT_K7XCardTypeList_GetMyCardTypeFromCardList(b, 0x8021, 0x1234, 1), 0);
  // Subsystem ID 0x9999 fits the default list's wildcards but not the entry for type 3, so the
  // result is -1 and not 0.
  EXPECT_EQ(zvfuILT_CardTypeList_GetMyCardTypeFromCardList(b, 0x8021, 0x9999, 1), -1);
  EXPECT_EQ(zvfuILT_CardTypeList_SearchSignatureInDefaultCardList(b, 0x8040, 1, 1), 0);

  IltFile single;
  // Type 5 is found by the general search, but the default search serves only lists of type 0 and
  // so finds nothing.
  single.lists = {IltCardList::of(5, {IltCardEntry::of(kMaker, 0x8020)})};
  const Image s = single.bytes();
  EXPECT_EQ(zvfuILT_CardTypeList_GetMyCardTypeFromCardList(s, 0x8021, 1, 1), 5);
  EXPECT_EQ(zvfuILT_CardTypeList_SearchSignatureInDefaultCardList(s, 0x8021, 1, 1), 0);

  // Lists counted past the end of the file are not read.
  IltFile overcounted = two_lists();
  // The header claims 40 lists where two exist. The Birch device fits only the default list, which
  // this search skips, so it runs through the second list and must stop at byte 176, where the
  // buffer ends.
  overcounted.list_count = 40;
  EXPECT_EQ(zvfuILT_CardTypeList_GetMyCardTypeFromCardList(cut(overcounted.bytes(), 176), 0x8030, 1, 1), -1);
}

// With bit 0x8000 ignored on both sides, a set of 0 fits the listed cards, and any other set must
// share a bit with the card. 3 and 2 share bit 1 and fit; 4 and 3 share none and do not.
TEST_F(IltTest, CardTypeCompareIgnoresTheSwapBit) {
  struct Case {
    std::uint16_t set, card;
    int want;
  } cases[] = {
      {0x0000, 0x0001, 1}, {0x0000, 0x0000, 1}, {0x8003, 0x0002, 1}, {0x0004, 0x8003, 0},
      {0x8000, 0x0005, 1}, {0x0006, 0x0000, 0}, {0x7FFF, 0x8001, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(zvfuCardTypeCompare(c.set, c.card), c.want) << std::hex << c.set << " vs " << c.card;
  std::uint16_t t = 0x8005;
  zvfuResetSwapBit(&t);
  EXPECT_EQ(t, 0x0005);
}

// Where components name no revision, the firmware type decides: 0x74 serves 0x54 and 0x97 serves
// 0x58. Where they do name revisions, one of them must equal the chip's. 0x60 is named on a 0x2E
// component and still counts, while 0x5D lies between the two named values and is refused with 26.
TEST_F(IltTest, ChipCheckWantsFirmwareForTheRevision) {
  auto file = [](std::vector<IltComponent> components) {
    IltFile f;
    f.components = std::move(components);
    return f.bytes();
  };
  const Image fw74 = file({IltComponent::of(0x74, Image(16, 1)), IltComponent::of(0x2E, Image(16, 2))});
  const Image fw97 = file({IltComponent::of(0x97, Image(16, 1))});
  const Image named = file({IltComponent::of(0x97, Image(16, 1), 0x5C), IltComponent::of(0x2E, Image(16, 2), 0x60)});
  struct Case {
    const char* what;
    std::uint16_t chip;
    const Image* file;
    ZVFU_STATUS want;
  } cases[] = {
      {"0x54 takes a 0x74 firmware", 0x54, &fw74, 0},
      {"0x58 needs a 0x97 firmware", 0x58, &fw74, 26},
      {"0x58 with a 0x97 firmware", 0x58, &fw97, 0},
      {"0x54 does not take 0x97", 0x54, &fw97, 26},
      {"revision 0 never fits", 0, &fw74, 26},
      {"revision 0 never fits 0x97", 0, &fw97, 26},
      {"named revision present", 0x60, &named, 0},
      {"named revisions, not this one", 0x5D, &named, 26},
  };
  for (const Case& c : cases) EXPECT_EQ(zvfuValidateILTChipVersion(c.chip, *c.file), c.want) << c.what;
  // One byte less than the header gives 5 before the signature is looked at; the spoiled fourth
  // signature byte below gives 6.
  EXPECT_EQ(zvfuValidateILTChipVersion(0x54, cut(fw74, 31)), 5);
  Image unsigned_file = fw74;
  unsigned_file[3] = 'X';
  EXPECT_EQ(zvfuValidateILTChipVersion(0x54, unsigned_file), 6);
  // Entries counted past the file's end are refused before the walk.
  IltFile overcounted;
  overcounted.components = {IltComponent::of(0x74, Image(16, 1))};
  overcounted.entries = 200;
  EXPECT_EQ(zvfuValidateILTChipVersion(0x54, overcounted.bytes()), 5);
  // The log was last cleared in SetUp, so this looks back over every call of the test, including
  // the rows with revision 0.
  EXPECT_TRUE(zvfutest::logged(kLog, "chipRevision 0x00 not found in image"));
}

TEST_F(IltTest, ReadersGiveTheFieldsAndRefuseIndexesOutOfRange) {
  const Image b = two_lists().bytes();
  EXPECT_EQ(zvfuILT_Header_CompareSignature(b), 1);
  EXPECT_EQ(zvfuILT_Header_GetImageHeaderSize(b), 32u);
  EXPECT_EQ(zvfuILT_Header_GetTableVersion(b), 1);
  // The length covers the table up to the end of the last list and leaves out the component data,
  // so it is also the offset of the first component. The three region entries are the two
  // components and the time stamp.
  EXPECT_EQ(zvfuILT_Header_GetTableLength(b), 176);
  EXPECT_EQ(zvfuILT_Header_GetNumOfRegionEntries(b), 3);
  // The sum counts 16-bit words, hence half the byte length. A result of 0 means that the stored
  // checksum balances the table.
  EXPECT_EQ(zvfuHLPR_Sum16(b, zvfuILT_Header_GetTableLength(b) / 2), 0);
  char version[16];
  EXPECT_STREQ(zvfuILT_Header_GetImageVersion(b, version), "01.02.03");
  char digits[7] = "xxxxxx";
  // The span hands over 6 of the 7 characters. The terminator stays outside it, which lets the
  // string comparison below find its end.
  EXPECT_EQ(zvfuILT_Header_GetImageVersionNoSeparator(b, std::span<char>(digits, 6)), 0);
  EXPECT_STREQ(digits, "010203");

  auto r1 = zvfuILT_Region_GetRegionByIndex(b, 1);
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->regionType, 0x2E);
  // The second component starts where the first one's 40 bytes end: 176 + 40 = 216.
  EXPECT_EQ(zvfuHLPR_GetDoubleWord(r1->offsetLo, r1->offsetHi), 176u + 40u);
  // The table counts three entries, but the last is the time stamp, which has its own reader, so 2
  // is already out of range here.
  EXPECT_FALSE(zvfuILT_Region_GetRegionByIndex(b, 2));
  EXPECT_TRUE(zvfutest::logged(kLog, "zvfuILT_Region_GetRegionByIndex: invalid index 2"));
  EXPECT_FALSE(zvfuILT_Region_GetRegionByIndex(b, -1));

  auto stamp = zvfuILT_Region_GetTimeStampEntry(b);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->dateYear, 2020);
  EXPECT_EQ(zvfuILT_CardType_Header_GetNumOfCardTypeList(b), 2);
  auto l1 = zvfuILT_CardTypeList_GetCardTypeListByIndex(b, 1);
  ASSERT_TRUE(l1);
  EXPECT_EQ(l1->listForCardType, 3);
  EXPECT_EQ(l1->noEntriesInList, 1);
  EXPECT_FALSE(zvfuILT_CardTypeList_GetCardTypeListByIndex(b, 2));
  IltFile none;
  Image n = none.bytes();
  // The 8 zero bytes leave room for one list header after the table. Index 0 is answered although
  // the file has no list, so callers must look at the list count themselves.
  n.resize(n.size() + 8, 0);
  EXPECT_TRUE(zvfuILT_CardTypeList_GetCardTypeListByIndex(n, 0));  // the first list's place
}

TEST_F(IltTest, ComponentCopyStaysInsideBothBuffers) {
  IltFile f = two_lists();
  // The low 16 bits of this size are 24, the component's real length. Code that ignored the upper
  // half would accept the copy, since 24 bytes fit in the file and in the output.
  f.components[1].size = 0x10000 + 24;  // past the end of the file
  const Image b = f.bytes();
  auto fw = zvfuILT_Region_GetRegionByIndex(b, 0);
  auto boot = zvfuILT_Region_GetRegionByIndex(b, 1);
  ASSERT_TRUE(fw && boot);
  Image out(40, 0);
  EXPECT_EQ(zvfuGetSpecificImageComponentInBuffer(out, b, &*fw), 0);
  EXPECT_EQ(out, Image(40, 0x11));
  EXPECT_EQ(zvfuGetSpecificImageComponentInBuffer(out, b, &*boot), -1);
  EXPECT_EQ(zvfuGetSpecificImageComponentInBuffer(out, b, nullptr), -1);
  // One byte less than the 40 the firmware needs, so the copy is refused as a whole and not
  // shortened.
  Image small(39, 0);
  EXPECT_EQ(zvfuGetSpecificImageComponentInBuffer(small, b, &*fw), -1);
}

// The bytes are read as little-endian words 1, 2, 3 and 0. The plain sum is 6 and Sum16 returns
// its negative, 0x10000 - 6 = 0xFFFA. As 32-bit words they are 0x20001 and 3, which add up to
// 0x20004 before the sign is turned.
TEST_F(IltTest, SumsAndByteHelpers) {
  const Image words = {1, 0, 2, 0, 3, 0, 0, 0};
  EXPECT_EQ(zvfuCalculateChksum(words, 4), 6);
  EXPECT_EQ(zvfuHLPR_Sum16(words, 4), 0xFFFA);
  // Words past the buffer are not read.
  EXPECT_EQ(zvfuHLPR_Sum16(words, 1000), 0xFFFA);
  EXPECT_EQ(zvfuHLPR_Sum32(words, 2), 0u - 0x20004u);
  EXPECT_EQ(zvfuHLPR_Sum32(words, 9), 0u - 0x20004u);
  EXPECT_EQ(zvfuHLPR_GetDoubleWord(0x1234, 0x3F), 0x3F1234u);
  EXPECT_EQ(zvfuHLPR_GetByte0(0x11223344), 0x44);
  EXPECT_EQ(zvfuHLPR_GetByte1(0x11223344), 0x33);
  EXPECT_EQ(zvfuHLPR_GetByte2(0x11223344), 0x22);
  EXPECT_EQ(zvfuHLPR_GetByte3(0x11223344), 0x11);
  const Image be = {0x12, 0x34, 0x56, 0x78};
  EXPECT_EQ(zvfuHLPR_BEndian4(be), 0x12345678u);
}

// Neither check is a stricter form of the other. The K7X one accepts a lower-case signature that
// the plain one refuses, and refuses two table addresses that the plain one accepts. A wrong
// checksum, a wrong signature and a short buffer fail both.
TEST_F(IltTest, LocatorChecksTable) {
  struct Case {
    const char* what;
    Image locator;
    int plain, k7x;
  } cases[] = {
      {"good", flt_locator(0x200000), 1, 1},
      {"table at 0x3F1000", flt_locator(0x3F1000), 1, 0},
      {"lower case", flt_locator(0x200000, "zflt"), 0, 1},
      {"address byte right after the signature", flt_locator(0x201234), 1, 0},
      {"checksum", flt_locator(0x200000, "ZFLT", 0x1234), 0, 0},
      {"signature", flt_locator(0x200000, "ZFLX"), 0, 0},
      {"15 bytes", cut(flt_locator(0x200000), 15), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zvfuValidateFLTLocator(c.locator), c.plain) << c.what;
    EXPECT_EQ(zvfuValidateK7XFLTLocator(c.locator), c.k7x) << c.what;
  }
}

TEST_F(IltTest, TimeStampOnTheVirtualClockKeepsTheTableSummingToZero) {
  // The stamp holds local time, so the zone is fixed before the routine runs; otherwise the
  // expected hour, and possibly the day, would depend on the machine.
  setenv("TZ", "UTC", 1);
  tzset();
  zv::VirtualClock clock(1700000000);  // 2023-11-14 22:13:20 UTC
  zv::set_clock(&clock);
  IltFile f = two_lists();
  // With a stale sum on entry, the zero sum checked below can only come from a checksum worked out
  // anew after the stamp was written.
  f.checksum = 0x5555;  // stale before the stamp
  const Image in = f.bytes();
  Image out(in.size(), 0xEE);
  EXPECT_EQ(zvfuUdpateTimeStamp(out, in), 1);
  // Withdrawn before the assertions that can leave the test early, because the global would
  // otherwise point at a destroyed local clock.
  zv::set_clock(nullptr);
  const std::size_t length = zvfuILT_Header_GetTableLength(in);
  EXPECT_EQ(zvfuHLPR_Sum16(out, static_cast<std::uint32_t>(length / 2)), 0);
  auto ts = zvfuILT_Region_GetTimeStampEntry(out);
  ASSERT_TRUE(ts);
  EXPECT_EQ(ts->dateYear, 2023);
  EXPECT_EQ(ts->dateMonth, 11);
  EXPECT_EQ(ts->dateDay, 14);
  EXPECT_EQ(ts->timeHour, 22);
  EXPECT_EQ(ts->timeMin, 13);
  EXPECT_EQ(ts->funSource, 0);
  EXPECT_EQ(ts->originatorID, 4);
  EXPECT_TRUE(zvfutest::logged(kLog, "UdpateTimeStamp: 11/14/2023 22:13"));
  // Only the table is copied; the components are left as they were.
  EXPECT_EQ(Image(out.begin() + 32, out.begin() + 96), Image(in.begin() + 32, in.begin() + 96));
  // Byte 176 is the first one after the table and still has its fill value, so the copy ended
  // exactly at the table length.
  EXPECT_EQ(out[length], 0xEE);

  // A table longer than either buffer is not copied at all.
  Image small(length - 1, 0xEE);
  // The output is one byte short of the table. The unchanged fill shows that the length is checked
  // before the first byte is written.
  EXPECT_EQ(zvfuUdpateTimeStamp(small, in), 0);
  EXPECT_EQ(small, Image(length - 1, 0xEE));
  EXPECT_EQ(zvfuUdpateTimeStamp(out, cut(in, length - 1)), 0);
}

}  // namespace
