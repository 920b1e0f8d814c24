// The main library's image layout table checks: header check per family,
// regions-to-update, region length, build date and time stamp, on tables
// built by the simulator's fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "image_support.h"
#include "optrom/cardtype.h"
#include "optrom/ilt.h"
#include "zv/clock.h"

namespace {

using namespace optromtest;

using HeaderCheck = int (*)(std::uint32_t, std::uint32_t, const std::uint8_t*, std::uint32_t, std::uint32_t);
using RegionsCheck = int (*)(const std::uint8_t*, std::uint32_t, const std::uint32_t*, int, std::uint32_t);

// One optrom family with its two checks. The members are plain function pointers, so a family fits
// here as long as its functions keep the two signatures above.
struct FamilyChecks {
  const char* name;
  HeaderCheck header;
  RegionsCheck regions;
};

// Tests that loop over this array expect the same code from all four families, so their fixtures
// need region types that every family accepts. Type 0x07 at chip revision 0x58 is such a case.
// What differs between families belongs in the rows of RowsPerFamily.
const FamilyChecks kFamilies[] = {
    {"K7X", ValidateILTImageHeader, ValidateILTImageRegionsToUpdate},
    {"Birch", ValidateBirchILTImageHeader, ValidateBirchILTImageRegionsToUpdate},
    {"Cedar", ValidateCedarILTImageHeader, ValidateCedarILTImageRegionsToUpdate},
    {"Dorrit", ValidateDorritILTImageHeader, ValidateDorritILTImageRegionsToUpdate},
};

// A size of 0 stands for the whole image, so a shortened size can be passed without cutting the
// buffer. It also means that a real length of 0 cannot be tested through this helper; the
// null-buffer case calls the check directly for that reason.
int header(HeaderCheck check, const Image& b, std::uint32_t chipRev, std::uint32_t size = 0) {
  return check(kSsdid, kSsvid, b.data(), size ? size : static_cast<std::uint32_t>(b.size()), chipRev);
}

// The expected codes tell which rule answered: 506 for the table version, 505 for region types
// against the chip revision, 451 for the card lists, and 0 for an accepted table. A row should
// break one rule at a time, or the code no longer shows which check fired.
TEST(OptromIltHeader, RowsPerFamily) {
  struct Row {
    const char* fault;
    HeaderCheck check;
    IltFile file;
    std::uint32_t chip_rev;
    int expected;
  };
  IltFile ebbard_cards = table({{0x07}});
  // No subsystem IDs are given here, so the fixture's defaults stay in the entry; these are the
  // 0xFFFF wildcards that the matching row relies on.
  ebbard_cards.lists = {IltCardList::of(0, {IltCardEntry::of(kMaker, 0x8001)})};
  IltFile no_default = table({{0x07}});
  // The entry names the adapter exactly, but its list has type 4 where table() uses 0. The refusal
  // therefore comes from the kind of list, not from the IDs.
  no_default.lists = {IltCardList::of(4, {IltCardEntry::of(kMaker, 0x8030, kSsvid, kSsdid)})};
  IltFile default_only_hit = table({{0x07}});
  // A lone default list is enough for acceptance, as the plain table() rows show. Here a second
  // list of type 4 is present and holds other IDs, 1 and 2, so the adapter gets no card type and
  // the result is 451.
  default_only_hit.lists = {IltCardList::of(0, {IltCardEntry::of(kMaker, 0x8030, kSsvid, kSsdid)}),
                            IltCardList::of(4, {IltCardEntry::of(kMaker, 0x8030, 1, 2)})};
  // The first row joins version 5 with type 0x81, both of which later rows refuse at revision
  // 0x58, so its 0 shows that both checks were skipped. The two rows with 0x70 for revisions 0x30
  // and 0x31 swap the entry order: a search that stopped at the first mismatch would fail one, and
  // a search that let the last entry decide would fail the other.
  const Row rows[] = {
      {"a K7X adapter of revision 0 skips the version and revision checks", ValidateILTImageHeader,
       table({{0x81}}, 5), 0, 0},
      {"version 5 is beyond the library", ValidateILTImageHeader, table({{0x07}}, 5), 0x58, 506},
      {"version 5, Birch", ValidateBirchILTImageHeader, table({{0x07}}, 5), 0x58, 506},
      {"version 5, Cedar", ValidateCedarILTImageHeader, table({{0x2E}}, 5), 0x58, 506},
      {"version 5, Dorrit", ValidateDorritILTImageHeader, table({{0x07}}, 5), 0x58, 506},
      {"versions 0 and 4 are understood", ValidateBirchILTImageHeader, table({{0x07}}, 0), 0x58, 0},
      {"version 4", ValidateCedarILTImageHeader, table({{0x2E}}, 4), 0x58, 0},
      {"revision 0x54 asks 0x74, so a 0x97 for another chip is not looked at", ValidateILTImageHeader,
       table({{0x97, 0x58}}), 0x54, 0},
      {"any other revision asks 0x97", ValidateILTImageHeader, table({{0x97, 0x58}}), 0x59, 505},
      {"0x74 is not looked at for revision 0x58", ValidateILTImageHeader, table({{0x74}}), 0x58, 0},
      {"a type carried only for another revision", ValidateBirchILTImageHeader, table({{0x70, 0x30}}), 0x31, 505},
      {"two entries of one type: the second fits", ValidateBirchILTImageHeader, table({{0x70, 0x30}, {0x70, 0x31}}),
       0x31, 0},
      {"two entries of one type: the first fits", ValidateBirchILTImageHeader, table({{0x70, 0x31}, {0x70, 0x30}}),
       0x31, 0},
      {"0x81 is refused by the revision rule (K7X)", ValidateILTImageHeader, table({{0x81}}), 0x58, 505},
      {"0x81, Birch", ValidateBirchILTImageHeader, table({{0x81}}), 0x58, 505},
      {"0x81, Cedar", ValidateCedarILTImageHeader, table({{0x81}}), 0x58, 505},
      {"0x67 on the Dorrit list", ValidateDorritILTImageHeader, table({{0x07}, {0x67}}), 0x58, 505},
      {"a Dorrit table with none of its twelve types", ValidateDorritILTImageHeader, table({{0x2E}}), 0x58, 505},
      {"a Dorrit table with one of them", ValidateDorritILTImageHeader, table({{0x2E}, {0x01}}), 0x58, 0},
      {"a type the table lacks passes its slot", ValidateCedarILTImageHeader, table({{0x2E}}), 0x58, 0},
      {"Ebbard entry with 0xFFFF subsystem IDs matches any adapter", ValidateILTImageHeader, ebbard_cards, 0x58, 0},
      {"no default list holds the adapter", ValidateILTImageHeader, no_default, 0x58, 451},
      {"default-list hit, but no card type", ValidateILTImageHeader, default_only_hit, 0x58, 451},
  };
  for (const Row& r : rows) {
    const Image b = r.file.bytes();
    EXPECT_EQ(header(r.check, b, r.chip_rev), r.expected) << r.fault;
  }
}

// The cases follow the order of the checks. Since the image is otherwise good, the change from 451
// at 31 bytes to 450 at 32 bytes shows that the length is tested before the table's extent.
TEST(OptromIltHeader, SizeSignatureAndBoundsComeFirst) {
  const Image good = table({{0x07}}).bytes();
  for (const FamilyChecks& f : kFamilies) {
    // A buffer one byte short of a header: too short whatever it holds.
    EXPECT_EQ(header(f.header, good, 0x58, 31), 451) << f.name;
    EXPECT_EQ(f.header(kSsdid, kSsvid, nullptr, 0, 0x58), 451) << f.name;
    // 32 bytes pass the size step, but the table's entries lie beyond them.
    EXPECT_EQ(header(f.header, good, 0x58, 32), 450) << f.name;
    Image bad = good;
    // Only the case of one letter changes, giving "ZiLT", so the signature compare has to be
    // exact.
    bad[1] = 'i';
    EXPECT_EQ(header(f.header, bad, 0x58), 450) << f.name;
    // "ZFIM" is the other signature.
    Image older = good;
    // Four bytes are copied without the string's terminator, which would otherwise overwrite the
    // first byte of the next field.
    std::memcpy(older.data(), "ZFIM", 4);
    EXPECT_EQ(header(f.header, older, 0x58), 0) << f.name;
    // A count of entries that reaches past the buffer is refused before a loop.
    IltFile far = table({{0x07}});
    // The count is overridden while the table still has one entry. At 32 bytes an entry, 400 of
    // them would need 12800 bytes.
    far.entries = 400;
    EXPECT_EQ(header(f.header, far.bytes(), 0x58), 450) << f.name;
    // Cut through the card-type area.
    EXPECT_EQ(header(f.header, good, 0x58, static_cast<std::uint32_t>(table({{0x07}}).table_size() - 1)), 450)
        << f.name;
  }
}

// Both counts are made to fit the buffer on purpose. A refusal for bounds would give 450, so the
// expected 451 shows that the size of the count itself is what gets refused.
TEST(OptromIltHeader, TablesBeyondTheCountersAreRefused) {
  // 300 card lists (of no entries) that all lie inside the buffer.
  IltFile lists = table({});
  lists.list_count = 300;
  Image b = lists.bytes();
  // Adds 2400 zero bytes, room for 300 records of 8 bytes, which read as lists without entries.
  b.resize(b.size() + 300 * 8, 0);
  EXPECT_EQ(header(ValidateBirchILTImageHeader, b, 0x58), 451);
  EXPECT_EQ(ILT_CardTypeList_GetMyCardTypeFromCardList(b.data(), static_cast<std::uint32_t>(b.size()), kSsdid, kSsvid),
            -1);
  // A list claiming 300 entries.
  IltFile entries = table({{0x07}});
  entries.lists[0].count = 300;
  Image e = entries.bytes();
  // The same padding for 300 card entries. Without it the claimed entries would run past the end
  // and the bounds check would answer first.
  e.resize(e.size() + 300 * 8, 0);
  EXPECT_EQ(header(ValidateCedarILTImageHeader, e, 0x58), 451);
}

TEST(OptromIltRegions, RegionsToUpdate) {
  // The closing 0 is part of the list and is counted in the length 5 passed below. None of these
  // types is 0xE5, the one type in the table named missing.
  const std::uint32_t sequence[] = {0x07, 0x2E, 0x4F, 0x70, 0};
  const Image missing = table({{0xE5}}).bytes();
  const Image v5 = table({{0x07}}, 5).bytes();
  Image bad = missing;
  bad[0] = 'X';
  for (const FamilyChecks& f : kFamilies) {
    const auto size = static_cast<std::uint32_t>(missing.size());
    EXPECT_EQ(f.regions(missing.data(), size, sequence, 5, 0x58), 0) << f.name << ": all regions missing";
    // The chip revision is 0 here, yet the version is still refused for all families, K7X
    // included. The K7X header check differs, as it skips the version at revision 0.
    EXPECT_EQ(f.regions(v5.data(), static_cast<std::uint32_t>(v5.size()), sequence, 5, 0), 506) << f.name;
    EXPECT_EQ(f.regions(bad.data(), size, sequence, 5, 0x58), 450) << f.name;
    // A null table gives 0 here, while the header checks answer 451 for the same input. Callers
    // cannot take 0 as proof that a table was present.
    EXPECT_EQ(f.regions(nullptr, 0, sequence, 5, 0x58), 0) << f.name;
    // 40 bytes hold the 32-byte header and 8 bytes of the first entry, so the signature can be
    // read but the entries cannot.
    EXPECT_EQ(f.regions(missing.data(), 40, sequence, 5, 0x58), 450) << f.name << ": table beyond the buffer";
  }
}

// The length is compared with the size stored in the region's entry: 16 passes and 15 gives -4. A
// region that is absent, or a null table, gives 0 whatever the length, so 0 does not mean that the
// region was found.
TEST(OptromIltRegions, RegionLength) {
  const Image b = table({{0x70}, {0x97}}).bytes();  // 16 bytes each
  const auto size = static_cast<std::uint32_t>(b.size());
  EXPECT_EQ(ValidateILTRegionLen(b.data(), size, 0x97, 16), 0);
  EXPECT_EQ(ValidateILTRegionLen(b.data(), size, 0x97, 15), -4);
  EXPECT_EQ(ValidateILTRegionLen(b.data(), size, 0x01, 0), 0) << "a region the table lacks";
  EXPECT_EQ(ValidateILTRegionLen(nullptr, 0, 0x97, 0), 0);
}

TEST(OptromIltAccessors, HeaderFieldsAndEntries) {
  IltFile f = table({{0x70}, {0x97}});
  f.build_month = 11, f.build_day = 3, f.build_year = 2025;
  const Image b = f.bytes();
  const auto size = static_cast<std::uint32_t>(b.size());
  char text[12];
  // Filling with 'x' makes the string compare prove that a terminator is written after the eight
  // characters.
  std::memset(text, 'x', sizeof text);
  EXPECT_STREQ(ILT_Header_GetImageVersion(b.data(), size, text), "05.06.07");
  std::memset(text, 0, sizeof text);
  // A marker just behind the six digits; a terminator written there would replace it.
  text[6] = 'x';
  EXPECT_EQ(ILT_Header_GetImageVersionNoSeparator(b.data(), size, text), 0);
  EXPECT_EQ(std::string(text, 7), "050607x") << "no terminator is written";
  ASSERT_NE(ILT_Region_GetRegionByIndex(b.data(), size, 1), nullptr);
  EXPECT_EQ(ILT_Region_GetRegionByIndex(b.data(), size, 1)->regionType, 0x97);
  EXPECT_EQ(ILT_Region_GetRegionByIndex(b.data(), size, 2), nullptr) << "the time stamp is no region";
  // The header takes bytes 0 to 31 and entry 0 takes 32 to 63, so with 64 bytes entry 1 starts
  // exactly at the end.
  EXPECT_EQ(ILT_Region_GetRegionByIndex(b.data(), 64, 1), nullptr) << "entry beyond the buffer";
  // The first argument is the low half and the second the high half: 0x0002 shifted by 16 bits
  // plus 0x1234 is 0x21234.
  EXPECT_EQ(HLPR_GetDoubleWord(0x1234, 0x0002), 0x21234u);
  const std::uint16_t words[] = {1, 2, 3};
  EXPECT_EQ(HLPR_Sum16(words, 3), 0) << "the sums yield 0 in this library";
  EXPECT_EQ(CalculateChksum(words, 3), 0);
  EXPECT_EQ(HLPR_Sum32(words, 1), 0u);

  MultibootVersions v{};
  EXPECT_EQ(GetILTImageBuildDate(b.data(), size, &v), 0);
  EXPECT_EQ(v.NewImageBuildMonth, 11);
  EXPECT_EQ(v.NewImageBuildDay, 3);
  EXPECT_EQ(v.NewImageBuildYear, 2025);
  Image bad = b;
  bad[0] = 'Q';
  EXPECT_EQ(GetILTImageBuildDate(bad.data(), size, &v), 450);
}

TEST(OptromIltAccessors, RegionListsPerFamily) {
  std::uint32_t list[16];
  // The fill differs from 0, so the zeros expected at the end of the Dorrit list must have been
  // written by the function.
  std::memset(list, 0xEE, sizeof list);
  // Slot 6 depends on the chip revision: 0x74 for 0x54 and 0x97 otherwise, the same choice the K7X
  // header rows test.
  EXPECT_EQ(ILT_InitK7XRegionsToUpdate(list, 8, 0x54), 8);
  EXPECT_EQ(list[6], 0x74u);
  EXPECT_EQ(ILT_InitK7XRegionsToUpdate(list, 8, 0x58), 8);
  EXPECT_EQ(list[6], 0x97u);
  EXPECT_EQ(list[7], 0x81u);
  std::memset(list, 0xEE, sizeof list);
  EXPECT_EQ(ILT_InitDorritSecuredOnlineRegionsToUpdate(list, 14, 0), 14);
  EXPECT_EQ(list[11], 0xD6u);
  // Twelve types fill slots 0 to 11, and the two slots left of the 14 asked for are set to 0.
  EXPECT_EQ(list[12], 0u);
  EXPECT_EQ(list[13], 0u);
  EXPECT_EQ(ILT_InitBirchRegionsToUpdate(list, 13, 0), 13);
  EXPECT_EQ(list[12], 0x16u);
  EXPECT_EQ(ILT_InitCedarRegionsToUpdate(list, 10, 0), 10);
  EXPECT_EQ(list[9], 0x81u);
}

// Puts a virtual clock in place of the library's clock, so that the stamped time is known.
// TearDown must unset it, because the library holds a pointer to a member that dies with the
// fixture.
class OptromIltStamp : public testing::Test {
 protected:
  void SetUp() override { zv::set_clock(&clock_); }
  void TearDown() override { zv::set_clock(nullptr); }
  zv::VirtualClock clock_{1750000000};
};

// Stamps the same source twice at different times. The copies may differ in the time fields alone,
// and bytes behind the table must keep the 0xAA fill.
TEST_F(OptromIltStamp, StampsTheCopyAndLeavesBothChecksumsZero) {
  IltFile f = table({{0x70}, {0x97}});
  Image src = f.bytes();
  ASSERT_NE(src[8] | src[9], 0) << "the fixture writes a checksum to be cleared";
  const auto table_len = static_cast<std::uint32_t>(f.table_size());
  Image first(src.size(), 0xAA), second(src.size(), 0xAA);
  ASSERT_EQ(UdpateTimeStamp(first.data(), static_cast<std::uint32_t>(first.size()), src.data(),
                            static_cast<std::uint32_t>(src.size())),
            1);
  // The source buffer is changed too: its checksum at bytes 8 and 9 is cleared, not just the one
  // in the copy. The source therefore has to be writable.
  EXPECT_EQ(src[8] | src[9], 0);
  EXPECT_EQ(first[8] | first[9], 0);
  // The stamp follows the 32-byte header and two 32-byte entries, at offset 96.
  const std::size_t ts = 32 * 3;
  std::time_t now = 1750000000;
  std::tm tm{};
  // The stamp is in local time, so the expected values are worked out in the machine's own zone;
  // fixed numbers would fail in other zones.
  localtime_r(&now, &tm);
  EXPECT_EQ(first[ts + 8], tm.tm_mon + 1);
  EXPECT_EQ(first[ts + 9], tm.tm_mday);
  EXPECT_EQ(first[ts + 6] | (first[ts + 7] << 8), tm.tm_year + 1900);
  EXPECT_EQ(first[ts + 10], tm.tm_hour);
  EXPECT_EQ(first[ts + 12], 0) << "funSource";
  EXPECT_EQ(first[ts + 13], 0x14) << "originatorID";
  EXPECT_EQ(first[table_len], 0xAA) << "only the table is copied";

  // The step of 11220 seconds changes both hour and minute; in UTC it goes from 15:06 to 18:13.
  clock_.advance_seconds(3 * 3600 + 7 * 60);
  ASSERT_EQ(UdpateTimeStamp(second.data(), static_cast<std::uint32_t>(second.size()), src.data(),
                            static_cast<std::uint32_t>(src.size())),
            1);
  for (std::size_t i = 0; i < first.size(); ++i) {
    const bool time_field = i >= ts + 6 && i <= ts + 11;
    if (!time_field) EXPECT_EQ(first[i], second[i]) << "byte " << i;
  }
  EXPECT_NE(std::memcmp(first.data() + ts + 6, second.data() + ts + 6, 6), 0);
}

// For UdpateTimeStamp 0 means refusal and 1 success. The two getters return 0 for a good table,
// and GetImageTimeStamp does so for null as well.
TEST_F(OptromIltStamp, RefusesATableThatDoesNotFit) {
  Image src = table({{0x70}}).bytes();
  Image small(40, 0);
  EXPECT_EQ(UdpateTimeStamp(small.data(), 40, src.data(), static_cast<std::uint32_t>(src.size())), 0);
  EXPECT_EQ(UdpateTimeStamp(small.data(), 40, nullptr, 0), 0);
  EXPECT_EQ(small, Image(40, 0)) << "nothing written";
  EXPECT_EQ(GetImageTimeStampSized(src.data(), static_cast<std::uint32_t>(src.size())), 0);
  // The exported form reads the header and, from its entry count, no more
  // than the entries and the stamp: a buffer that ends there is enough.
  const std::size_t upto = sizeof(ILT_Region_t) * ILT_Header_GetNumOfRegionEntries(src.data(), 32) +
                           sizeof(ILT_Timestamp_t);
  // A copy of exactly the needed length, so that a memory checker can catch a read beyond it.
  const std::vector<std::uint8_t> exact(src.begin(), src.begin() + static_cast<std::ptrdiff_t>(upto));
  EXPECT_EQ(GetImageTimeStamp(exact.data()), 0);
  EXPECT_EQ(GetImageTimeStamp(nullptr), 0);
}

}  // namespace
