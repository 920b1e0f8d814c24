// The VPD refresh after an update on a fake card: version keywords rewritten
// with a right checksum and every other byte as it was read, or nothing
// written at all; the single-keyword rewrite and the keyword table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_flash.h"
#include "zvsim/images.h"

using namespace zv::fu;

namespace {

namespace fx = zvsim::fixtures;
using fx::VpdImage;
using fx::VpdKeyword;
using Image = fx::Bytes;

// Puts a generated VPD image into a region of a fake card, or hands it over as a plain buffer,
// runs the library on it and compares the result with a second image generated with the new
// values. Comparing whole images covers the checksum and the bytes that had to stay, not just the
// keywords. The card records its calls and can be told to fail reads or writes of a region, which
// is how the tests prove that nothing was written. The later tests call the keyword search, the
// table builder and the tag checks directly, with buffers whose lengths claim too much.
constexpr int kLog = zvfutest::kCardLog;

// One device per way of choosing keywords: 0x8022 for K7X, 0x8032 for Birch, 0x8042 for Cedar and
// 0x2031 for the FC function. The log is cleared last, so messages from the setup cannot satisfy a
// test.
class VpdTest : public testing::Test {
 protected:
  void SetUp() override {
    for (std::uint32_t id : {0x8022u, 0x8032u, 0x8042u, 0x2031u}) ASSERT_EQ(zvfutest::register_device(id, kLog), 0);
    zvfuLookupDevice(0x8022);
    zvfutest::log_lines().clear();
  }
};

VpdKeyword kw(const std::string& name, const std::string& value) { return VpdKeyword::text(name, value); }

// A board's VPD with the version keywords given (name, value) among its own.
VpdImage board_vpd(std::vector<VpdKeyword> versions, std::size_t size = 0x200) {
  // The given keywords sit between EC and MN, so a rewrite that runs over a field's end damages a
  // neighbour and shows in the comparison. V0 and YA belong to the read-write area, which a
  // refresh has to leave alone even though V0 looks like a version keyword.
  VpdImage v;
  v.id = "ZV8242 CONVERGED ADAPTER";
  v.read_only = {kw("PN", "ZV8242-01"), kw("SN", "ZVS00012345"), kw("EC", "A03")};
  for (auto& k : versions) v.read_only.push_back(std::move(k));
  v.read_only.push_back(kw("MN", "1E5A"));
  v.read_write = {kw("YA", "ASSET-0042"), kw("V0", "board data")};
  v.size = size;
  v.fill = 0xFF;
  return v;
}

// The FC boot versions (1.2 and 3.4) differ from the FCoE ones (11.12 and 13.14), so a test can
// see which pair went into V4 and V5. EFI 5.6 ends up in V1, firmware 7.8.9 in V3 and the package
// 5.6.7 in RM, V9 or the FFV keyword.
MultibootVersions new_versions() {
  MultibootVersions v{};
  v.NewEFIVersionMajor = 5, v.NewEFIVersionMinor = 6;
  v.NewRiscFwVersionMajor = 7, v.NewRiscFwVersionMinor = 8, v.NewRiscFwVersionSubMinor = 9;
  v.NewBiosVersionMajor = 1, v.NewBiosVersionMinor = 2;
  v.NewFCodeVersionMajor = 3, v.NewFCodeVersionMinor = 4;
  v.NewFCoEBiosVersionMajor = 11, v.NewFCoEBiosVersionMinor = 12;
  v.NewFCoEFCodeVersionMajor = 13, v.NewFCoEFCodeVersionMinor = 14;
  v.NewMultibootVersionMajor = 5, v.NewMultibootVersionMinor = 6, v.NewMultibootVersionSubMinor = 7;
  return v;
}

// The usual layout is needed because a refresh asks the card for its layout before it reads the
// region.
zvfutest::FakeCard card_with(std::uint32_t region, const Image& vpd) {
  zvfutest::FakeCard c = zvfutest::card_with_usual_layout();
  c.regions[region] = vpd;
  return c;
}

// The size passed on is fixed at 0x200, the default size of board_vpd, so an image for this helper
// has to be that long. A restore buffer, when given, must hold as many bytes.
ZVFU_STATUS refresh(zvfutest::FakeCard& card, std::uint32_t device, std::uint32_t region, const MultibootVersions& v,
                    std::uint8_t* restore = nullptr) {
  const int duf = zvfuLookupDevice(device);
  return zvfuUpdateK7XVpdRegion(&card, duf, device, &v, region, 0x200, restore);
}

// Which keyword takes the package version depends on the family: K7X uses RM and leaves V9 alone,
// Birch and Cedar use V9, and the FFV keyword serves when the family's own one is absent. V4 and
// V5 take the FCoE boot versions on the K7X device and the FC ones on 0x2031.
TEST_F(VpdTest, VersionKeywordsAreRewrittenAndNothingElse) {
  MultibootVersions big = new_versions();
  // 123 does not fit a two-digit field. The V3 of that case is 11 characters long, and the new
  // text keeps this length by writing each number with three digits: 123.008.009.
  big.NewRiscFwVersionMajor = 123;
  struct Case {
    const char* name;
    std::uint32_t device;
    std::uint32_t region;
    VpdImage before;
    VpdImage after;
    const MultibootVersions versions;
  } cases[] = {
      {"K7X with RM", 0x8022, 0x81,
       board_vpd({kw("V1", "01.02"), kw("V3", "01.02.03"), kw("V4", "01.00"), kw("V5", "02.00"), kw("RM", "010203"),
                  kw("V9", "010203")}),
       board_vpd({kw("V1", "05.06"), kw("V3", "07.08.09"), kw("V4", "11.12"), kw("V5", "13.14"), kw("RM", "050607"),
                  kw("V9", "010203")}),
       new_versions()},
      {"FC function takes the FC boot versions", 0x2031, 0x14,
       board_vpd({kw("V1", "01.02"), kw("V4", "01.00"), kw("V5", "02.00"), kw("RM", "010203")}),
       board_vpd({kw("V1", "05.06"), kw("V4", "01.02"), kw("V5", "03.04"), kw("RM", "050607")}), new_versions()},
      {"three-digit firmware major", 0x8022, 0x81, board_vpd({kw("V3", "001.002.003"), kw("RM", "010203")}),
       board_vpd({kw("V3", "123.008.009"), kw("RM", "050607")}), big},
      {"Birch uses V9", 0x8032, 0x16, board_vpd({kw("V1", "01.02"), kw("V9", "010203")}),
       board_vpd({kw("V1", "05.06"), kw("V9", "050607")}), new_versions()},
      {"Cedar uses V9", 0x8042, 0x81, board_vpd({kw("V9", "010203")}), board_vpd({kw("V9", "050607")}), new_versions()},
      {"the FFV keyword", 0x8022, 0x81, board_vpd({kw("V1", "01.02"), kw("VA", "FFV03.02.01")}),
       board_vpd({kw("V1", "05.06"), kw("VA", "FFV05.06.07")}), new_versions()},
      {"K7X passes over V9 for the FFV keyword", 0x8022, 0x81, board_vpd({kw("V9", "010203"), kw("VB", "FFV03.02.01")}),
       board_vpd({kw("V9", "010203"), kw("VB", "FFV05.06.07")}), new_versions()},
      // Three bytes cannot take the five of 05.06: left as it is.
      {"a field of another length", 0x8022, 0x81,
       board_vpd({kw("V1", "1.2"), kw("V3", "01.02.03"), kw("RM", "010203")}),
       board_vpd({kw("V1", "1.2"), kw("V3", "07.08.09"), kw("RM", "050607")}), new_versions()},
  };
  for (const Case& c : cases) {
    zvfutest::FakeCard card = card_with(c.region, c.before.bytes());
    std::vector<std::uint8_t> restore(0x200, 0);
    // A field whose length does not match is no failure: the status is still 0 and the other
    // keywords are rewritten.
    EXPECT_EQ(refresh(card, c.device, c.region, c.versions, restore.data()), 0) << c.name;
    const Image& now = card.regions[c.region];
    EXPECT_EQ(now, c.after.bytes()) << c.name;
    // Checked by itself as well, so that the test does not depend on the expected image having
    // been generated with a right checksum.
    EXPECT_TRUE(VpdImage::checksum_ok(now)) << c.name;
    // The restore buffer must end up with the refreshed image, not with the one that was read.
    EXPECT_EQ(restore, now) << c.name;
  }
}

// A refresh either writes the complete new image or nothing. Several images here hold keywords
// that could be rewritten, so a version written before the fault is noticed would change the
// region.
TEST_F(VpdTest, FailedRefreshWritesNothing) {
  VpdImage no_rv = board_vpd({kw("V1", "01.02"), kw("RM", "010203")});
  no_rv.rv = false;
  // V1 could be updated, but K7X does not accept V9 as its package keyword and there is no RM or
  // FFV keyword, so the refresh has to give up as a whole.
  const Image k7x_only_v9 = board_vpd({kw("V1", "01.02"), kw("V9", "010203")}).bytes();
  Image no_end = board_vpd({kw("RM", "010203")}).bytes();
  // Replaces each 0x78, not just the end tag itself, so that no data byte of that value can be
  // taken for the tag. The 0x82 loop below does the same for the start tag.
  for (auto& b : no_end)
    if (b == 0x78) b = 0x77;
  Image no_start = board_vpd({kw("RM", "010203")}).bytes();
  for (auto& b : no_start)
    if (b == 0x82) b = 0x83;
  struct Case {
    const char* name;
    Image vpd;
    ZVFU_STATUS status;
    const char* message;
  } cases[] = {
      {"no RV", no_rv.bytes(), ZVFU_STATUS_CORRUPTED_VPD, "Failed to update FC EFI Version, status=13"},
      {"no flash image version keyword", k7x_only_v9, ZVFU_STATUS_INVALID_VPD_DATA,
       "No Flash Image Version tag found (both checked)"},
      {"blank 0xFF", Image(0x200, 0xFF), ZVFU_STATUS_BLANK_VPD, "Detected a blank VPD!"},
      {"blank 0", Image(0x200, 0), ZVFU_STATUS_BLANK_VPD, "Detected a blank VPD!"},
      {"no end tag", no_end, ZVFU_STATUS_CORRUPTED_VPD, "No end tag found"},
      {"no start tag", no_start, ZVFU_STATUS_CORRUPTED_VPD, "No start tag found"},
  };
  const MultibootVersions v = new_versions();
  for (const Case& c : cases) {
    // Two cases expect the same blank message, so without this the second could pass on the line
    // logged by the first.
    zvfutest::log_lines().clear();
    zvfutest::FakeCard card = card_with(0x81, c.vpd);
    EXPECT_EQ(refresh(card, 0x8022, 0x81, v), c.status) << c.name;
    EXPECT_EQ(card.regions[0x81], c.vpd) << c.name;
    // 129 is region 0x81 in decimal. Comparing the complete list proves that no write was even
    // tried, which an unchanged region alone would not.
    EXPECT_EQ(card.calls, (std::vector<std::string>{"layout", "read 129"})) << c.name;
    EXPECT_TRUE(zvfutest::logged(kLog, c.message)) << c.name;
  }
}

TEST_F(VpdTest, RegionAndCardFailures) {
  const MultibootVersions v = new_versions();
  const Image vpd = board_vpd({kw("RM", "010203")}).bytes();
  zvfutest::FakeCard card = card_with(0x81, vpd);
  // Not a VPD region: refused before the card is asked anything.
  EXPECT_EQ(refresh(card, 0x8022, 0x15, v), ZVFU_STATUS_ERROR_POST_VALIDATE_FLASH);
  EXPECT_TRUE(card.calls.empty());

  // The refusal above must come before this step, since its check needs a card with no calls
  // recorded yet.
  card.failing_writes = {0x81};
  EXPECT_EQ(refresh(card, 0x8022, 0x81, v), ZVFU_STATUS_ERROR_UPDATE_VPD_REGION);
  EXPECT_EQ(card.regions[0x81], vpd);

  // A new card drops the failing write and the recorded calls of the step before. The failed read
  // is reported as the general ZVFU_STATUS_FAIL, and the call list shows that no write follows it.
  card = card_with(0x81, vpd);
  card.failing_reads = {0x81};
  EXPECT_EQ(refresh(card, 0x8022, 0x81, v), ZVFU_STATUS_FAIL);
  EXPECT_EQ(card.calls, (std::vector<std::string>{"layout", "read 129"}));

  // A card without the region reads as blank.
  card = zvfutest::card_with_usual_layout();
  EXPECT_EQ(refresh(card, 0x8022, 0x81, v), ZVFU_STATUS_BLANK_VPD);
}

// The K7X call is given no region and works on 0x81; the Birch call refreshes the one region it is
// told. The device is a Birch one in both, which is why V9 takes the package version.
TEST_F(VpdTest, UpdateAndRestoreRefreshTheirRegions) {
  const MultibootVersions v = new_versions();
  const Image before = board_vpd({kw("V1", "01.02"), kw("V9", "010203")}).bytes();
  const Image after = board_vpd({kw("V1", "05.06"), kw("V9", "050607")}).bytes();
  zvfutest::FakeCard card = card_with(0x81, before);
  // Three regions start out with the same image, so an update that lands in the wrong one can be
  // seen.
  card.regions[0x14] = before;
  card.regions[0x16] = before;
  EXPECT_EQ(zvfuUpdateAndRestoreK7XVPD(&card, zvfuLookupDevice(0x8032), 0x8032, &v, 0x200), 0);
  EXPECT_EQ(card.regions[0x81], after);
  EXPECT_EQ(zvfuUpdateAndRestoreBirchVPD(&card, zvfuLookupDevice(0x8032), 0x8032, &v, 0x14, 0x200), 0);
  EXPECT_EQ(card.regions[0x14], after);
  // Still the old image, although the call just made was a Birch refresh too: 0x14 and 0x16 are
  // refreshed by separate calls.
  EXPECT_EQ(card.regions[0x16], before);
  card.failing_writes = {0x16};
  EXPECT_EQ(zvfuUpdateAndRestoreBirchVPD(&card, zvfuLookupDevice(0x8032), 0x8032, &v, 0x16, 0x200),
            ZVFU_STATUS_ERROR_UPDATE_VPD_REGION);
  EXPECT_TRUE(zvfutest::logged(kLog, "UpdateK7XVpdRegion: Unable to update PD (0x21)."));
}

// The rewrite works in place on a buffer and demands a text exactly as long as the field. An
// absent keyword and a wrong length share one status; a buffer whose structure cannot be followed
// gets another.
TEST_F(VpdTest, SingleKeywordRewrite) {
  zvfuLookupDevice(0x8022);
  const Image good = board_vpd({kw("RM", "010203")}).bytes();
  struct Case {
    const char* name;
    Image vpd;
    const char* tag;
    const char* text;
    ZVFU_STATUS status;
  } cases[] = {
      {"rewritten", good, "RM", "050607", 0},
      {"absent keyword", good, "V7", "050607", ZVFU_STATUS_ERROR_RETRIEVE_VPD},
      {"other length", good, "RM", "0506", ZVFU_STATUS_ERROR_RETRIEVE_VPD},
      // Read-write keywords are never searched.
      {"read-write keyword", good, "YA", "ASSET-0043", ZVFU_STATUS_ERROR_RETRIEVE_VPD},
      {"two bytes", Image{0x82, 0x78}, "RM", "050607", ZVFU_STATUS_INVALID_VPD_DATA},
      // The identifier claims more than the buffer holds.
      {"long identifier", Image{0x82, 0xF0, 0x00, 'Z', 0x90, 0x00, 0x78}, "RM", "050607", ZVFU_STATUS_INVALID_VPD_DATA},
      // The read-only area claims more than the buffer holds.
      {"long read-only area", Image{0x82, 0x01, 0x00, 'Z', 0x90, 0x40, 0x00, 'R', 'M', 0x01, '1', 0x78}, "RM", "2",
       ZVFU_STATUS_INVALID_VPD_DATA},
  };
  // The lengths in the broken images are low byte first: F0 00 claims 240 bytes for the identifier
  // in a buffer of 7, and 40 00 claims 64 for the read-only area in one of 12. In the latter RM
  // and the one-character text would fit, so the area length is the sole reason to refuse it.
  for (const Case& c : cases) {
    Image vpd = c.vpd;
    EXPECT_EQ(zvfuUpdateVpdField(vpd, c.tag, c.text, static_cast<int>(std::strlen(c.text))), c.status) << c.name;
    // A refused rewrite must leave the buffer exactly as it was, including the cases where the
    // keyword was found but the length was wrong.
    if (c.status != 0) {
      EXPECT_EQ(vpd, c.vpd) << c.name;
    }
  }
  Image vpd = good;
  // The whole image is compared afterwards, so besides the field the checksum has to match that of
  // an image generated with 050607.
  ASSERT_EQ(zvfuUpdateVpdField(vpd, "RM", "050607", 6), 0);
  EXPECT_EQ(vpd, board_vpd({kw("RM", "050607")}).bytes());
}

// The keyword wanted is a V followed by a letter, with data starting with FFV. What follows these
// three characters is not checked here: FFV1 is accepted.
TEST_F(VpdTest, EmbeddedFlashVersionKeyword) {
  struct Case {
    const char* name;
    VpdKeyword keyword;
    const char* tag;  // null: none found
  } cases[] = {
      {"VA", kw("VA", "FFV03.02.01"), "VA"},
      {"VV", kw("VV", "FFV03.02.01"), "VV"},
      {"VZ", kw("VZ", "FFV1"), "VZ"},
      {"no V", kw("XA", "FFV03.02.01"), nullptr},
      {"V then a digit", kw("V7", "FFV03.02.01"), nullptr},
      {"too short", kw("VA", "FF"), nullptr},
  };
  for (const Case& c : cases) {
    const Image vpd = board_vpd({c.keyword}).bytes();
    // Two characters and the terminator. The question marks are no possible keyword of these
    // cases, so a tag that is not filled in fails the comparison.
    char tag[3] = "??";
    EXPECT_EQ(zvfuFindEmbeddedFFVTag(vpd, tag), c.tag ? 0 : ZVFU_STATUS_INVALID_VPD_DATA) << c.name;
    if (c.tag) {
      EXPECT_STREQ(tag, c.tag) << c.name;
    }
  }
  char tag[3];
  // The keyword claims four bytes of data but the buffer ends after two, so the search must stop
  // at the end instead of comparing beyond it.
  EXPECT_EQ(zvfuFindEmbeddedFFVTag(Image{'V', 'A', 4, 'F', 'F'}, tag), ZVFU_STATUS_INVALID_VPD_DATA);
}

// The table lists the identifier under the tag 00, then the read-only keywords in their order; the
// read-write ones do not appear. If there is no RM, one is added from the FFV keyword without its
// prefix and dots: FFV03.02.01 becomes 030201.
TEST_F(VpdTest, KeywordTable) {
  ZVFU_VPD_INFO info;
  const Image ffv = board_vpd({kw("V1", "01.02"), kw("VA", "FFV03.02.01")}).bytes();
  ASSERT_EQ(zvfuGetVPDInfoFromBuf(ffv, &info), 0);
  // Identifier, PN, SN, EC, V1, VA, MN, RV, then the added RM.
  ASSERT_EQ(info.NumEntries, 9u);
  EXPECT_STREQ(info.Entries[0].Tag, "00");
  EXPECT_STREQ(info.Entries[0].FieldData, "ZV8242 CONVERGED ADAPTER");
  EXPECT_STREQ(info.Entries[0].Description, "Description");
  EXPECT_STREQ(info.Entries[1].FieldData, "ZV8242-01");
  EXPECT_STREQ(info.Entries[1].Description, "Part Number");
  EXPECT_STREQ(info.Entries[5].Tag, "VA");
  EXPECT_STREQ(info.Entries[5].Description, "UNKNOWN");
  EXPECT_STREQ(info.Entries[7].Description, "Checksum & Reserved");
  EXPECT_STREQ(info.Entries[8].Tag, "RM");
  EXPECT_STREQ(info.Entries[8].FieldData, "030201");
  EXPECT_STREQ(info.Entries[8].Description, "Flash Image Version");
  EXPECT_EQ(zvfuIsVPDTagAlreadyDiscovered(&info, "VA"), 1);
  EXPECT_EQ(zvfuIsVPDTagAlreadyDiscovered(&info, "V9"), 0);

  // With RM present nothing is added.
  ASSERT_EQ(zvfuGetVPDInfoFromBuf(board_vpd({kw("RM", "010203"), kw("VA", "FFV03.02.01")}).bytes(), &info), 0);
  // One fewer than before: V1 is gone, RM stands in its place, and no extra entry is appended from
  // VA.
  EXPECT_EQ(info.NumEntries, 8u);

  // 40 keywords: the table keeps its 30 entries and has no room for RM.
  VpdImage many = board_vpd({kw("VA", "FFV03.02.01")}, 0x400);
  // The names repeat after 26, from ZA to ZZ and again from ZA. Even counting a repeated name
  // once, they exceed 30 entries together with the board's own keywords.
  for (int i = 0; i < 40; ++i) many.read_only.push_back(kw("Z" + std::string(1, static_cast<char>('A' + i % 26)), "x"));
  ASSERT_EQ(zvfuGetVPDInfoFromBuf(many.bytes(), &info), 0);
  EXPECT_EQ(info.NumEntries, 30u);
  EXPECT_EQ(zvfuIsVPDTagAlreadyDiscovered(&info, "RM"), 0);

  // A long identifier keeps its first 127 characters.
  VpdImage long_id = board_vpd({});
  long_id.id = std::string(200, 'I');
  ASSERT_EQ(zvfuGetVPDInfoFromBuf(long_id.bytes(), &info), 0);
  // 127 characters and the terminator make 128 bytes; the rest of the 200 is cut off without an
  // error.
  EXPECT_EQ(std::strlen(info.Entries[0].FieldData), 127u);

  // A blank image has no status of its own here, unlike in the refresh, which reports
  // ZVFU_STATUS_BLANK_VPD.
  EXPECT_EQ(zvfuGetVPDInfoFromBuf(Image(64, 0xFF), &info), ZVFU_STATUS_CORRUPTED_VPD);
  EXPECT_EQ(zvfuGetVPDInfoFromBuf(Image{0x82, 0x10}, &info), ZVFU_STATUS_CORRUPTED_VPD);
  // Areas that claim more than the buffer: the walk stops at its end.
  EXPECT_EQ(
      zvfuGetVPDInfoFromBuf(Image{0x82, 0x02, 0x00, 'A', 'B', 0x90, 0x50, 0x00, 'P', 'N', 0x40, 'y', 0x78}, &info), 0);
  EXPECT_EQ(info.NumEntries, 2u);
  // PN claims 0x40 bytes but two are left, so its data is cut to those two, and the byte meant as
  // the end tag becomes part of the text. With no FFV keyword no RM is added, which leaves the
  // identifier and PN.
  EXPECT_STREQ(info.Entries[1].FieldData, "yx");  // 0x78 is 'x'
}

TEST_F(VpdTest, DescriptionsAndBlankness) {
  struct Case {
    const char* tag;
    const char* text;
  } cases[] = {{"PN", "Part Number"},
               {"00", "Description"},
               {"RV", "Checksum & Reserved"},
               {"FFV", "Flash Image Version"},
               {"V9", "Flash Image Version"},
               {"FN", "FRU Number"},
               {"FC", "FC Code"},
               {"Q1", "UNKNOWN"},
               {"", "UNKNOWN"}};
  // A tag the library does not know, the empty one included, gets the text UNKNOWN and not a null
  // pointer, so the result can be compared as a string.
  for (const Case& c : cases) EXPECT_STREQ(zvfuGetVPDFieldDescripton(c.tag), c.text) << c.tag;

  // The differing byte is the last one, so a check that looks at just the beginning would wrongly
  // call this image blank.
  Image mostly_ff(64, 0xFF);
  mostly_ff[63] = 0;
  EXPECT_EQ(zvfuIsBlankVpd(Image(64, 0xFF)), 1);
  EXPECT_EQ(zvfuIsBlankVpd(Image(64, 0)), 1);
  EXPECT_EQ(zvfuIsBlankVpd(mostly_ff), 0);
  // Equal bytes alone do not make an image blank; the value has to be 0xFF or 0.
  EXPECT_EQ(zvfuIsBlankVpd(Image(64, 0x82)), 0);
  int at = -1;
  EXPECT_EQ(zvfuVerifyVpdEndTag(Image{1, 0x78, 0x78}, &at), 0);
  // Of two end tags the position of the first is reported, counted from 0.
  EXPECT_EQ(at, 1);
  // An empty buffer must be refused before its first byte is looked at.
  EXPECT_EQ(zvfuVerifyVpdStartTag(Bytes{}), ZVFU_STATUS_CORRUPTED_VPD);
}

}  // namespace
