// The buffer-level VPD routines on hand-built images: what a keyword lookup
// takes and refuses, the checksum, the blank test, the descriptions, the
// record append and the embedded package version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "zvutil.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes field(const char* key, const std::string& value, int length = -1) {
  Bytes b{static_cast<std::uint8_t>(key[0]), static_cast<std::uint8_t>(key[1]),
          static_cast<std::uint8_t>(length < 0 ? value.size() : static_cast<std::size_t>(length))};
  b.insert(b.end(), value.begin(), value.end());
  return b;
}

// An image of 1024 bytes: identifier, read-only fields, "RV" with a right
// checksum (unless told otherwise), end tag, then 0xFF.
Bytes image(const std::vector<Bytes>& fields, bool good_sum = true, bool end_tag = true) {
  // Its 'x' is an 0x78 byte before the end tag: a cut buffer still has one.
  const std::string ident = "ZVE8242 iSCSI Exp";
  Bytes b{0x82, static_cast<std::uint8_t>(ident.size()), 0};
  b.insert(b.end(), ident.begin(), ident.end());
  Bytes ro;
  for (const Bytes& f : fields) ro.insert(ro.end(), f.begin(), f.end());
  b.push_back(0x90);
  b.push_back(static_cast<std::uint8_t>(ro.size() + 4));
  b.push_back(static_cast<std::uint8_t>((ro.size() + 4) >> 8));
  b.insert(b.end(), ro.begin(), ro.end());
  b.insert(b.end(), {'R', 'V', 1});
  std::uint8_t sum = 0;
  for (std::uint8_t v : b) sum = static_cast<std::uint8_t>(sum + v);
  b.push_back(static_cast<std::uint8_t>(-sum + (good_sum ? 0 : 1)));
  if (end_tag) b.push_back(0x78);
  b.resize(1024, 0xFF);
  return b;
}

std::string lookup(const Bytes& img, const char* key, SDMGT_STATUS* rc, std::uint32_t* offset,
                   std::uint32_t length = 1024) {
  char value[256] = {};
  *rc = GetVpdFieldFromBuf(img.data(), length, key, value, offset);
  return value;
}

TEST(Vpd, KeywordLookup) {
  const Bytes img = image({field("PN", "PX2810403-01"), field("SN", "ABCDEFGHIJKLMNOPQRST"),
                           // Refused lengths, then a later valid field of the same keyword.
                           field("EC", std::string(0x20, 'e')), field("EC", std::string(0x9C, 'f')),
                           field("EC", "A05"),
                           // Keywords inside another field's value are data.
                           field("V0", std::string("SN\x02ZZ", 5)), field("V1", std::string("MN\x01Q", 4))});
  struct Case {
    const char* key;
    SDMGT_STATUS rc;
    const char* value;
  } cases[] = {
      {"PN", SDMGT_NONE, "PX2810403-01"},
      {"SN", SDMGT_NONE, "ABCDEFGHIJKLMNOPQRST"},
      {"EC", SDMGT_NONE, "A05"},
      {"MN", SDMGT_UNKNOWN, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    SDMGT_STATUS rc;
    std::uint32_t offset = 77;
    EXPECT_EQ(lookup(img, c.key, &rc, &offset), c.value);
    EXPECT_EQ(rc, c.rc);
    if (c.rc == SDMGT_NONE) {
      // The offset is that of the value, just after the length byte.
      EXPECT_EQ(std::memcmp(img.data() + offset, c.value, std::strlen(c.value)), 0);
      EXPECT_EQ(img[offset - 1], std::strlen(c.value));
    } else {
      EXPECT_EQ(offset, 0u);
    }
  }
}

TEST(Vpd, LookupNeedsBothTagsAndStaysInsideTheBuffer) {
  SDMGT_STATUS rc;
  std::uint32_t offset;
  Bytes no_end = image({field("PN", "P1")}, true, false);
  std::replace(no_end.begin(), no_end.end(), std::uint8_t{0x78}, std::uint8_t{0x77});
  EXPECT_EQ(lookup(no_end, "PN", &rc, &offset), "");
  EXPECT_EQ(rc, SDMGT_UNKNOWN);
  Bytes no_start = image({field("PN", "P1")});
  no_start[0] = 0x83;
  lookup(no_start, "PN", &rc, &offset);
  EXPECT_EQ(rc, SDMGT_UNKNOWN);
  // A field whose value would run past the buffer's length is no field.
  Bytes img = image({field("SN", "0123456789")});
  const std::string text(img.begin(), img.end());
  const auto at = static_cast<std::uint32_t>(text.find("SN\x0a"));
  ASSERT_NE(at, static_cast<std::uint32_t>(std::string::npos));
  EXPECT_EQ(lookup(img, "SN", &rc, &offset, at + 3 + 9), "");
  EXPECT_EQ(rc, SDMGT_UNKNOWN);
  EXPECT_EQ(lookup(img, "SN", &rc, &offset, at + 3 + 10), "0123456789");
}

TEST(Vpd, TagsChecksumAndBlank) {
  const Bytes good = image({field("PN", "P1")});
  EXPECT_EQ(VerifyVpdStartTag(good.data(), 1024), SDMGT_NONE);
  EXPECT_EQ(VerifyVpdStartTag(nullptr, 1024), 0x20000107u);
  std::uint32_t pos = 99;
  EXPECT_EQ(VerifyVpdEndTag(1024, &pos, good.data()), SDMGT_NONE);
  EXPECT_EQ(good[pos], 0x78);
  EXPECT_EQ(VerifyVpdChecksum(good.data(), 1024), SDMGT_NONE);
  EXPECT_EQ(VerifyVpdChecksum(image({field("PN", "P1")}, false).data(), 1024), 0x20000108u);
  Bytes no_rv = good;
  for (std::size_t i = 0; i + 1 < no_rv.size(); ++i)
    if (no_rv[i] == 'R' && no_rv[i + 1] == 'V') no_rv[i] = 'Q';
  EXPECT_EQ(VerifyVpdChecksum(no_rv.data(), 1024), 0x20000107u);
  Bytes blank(1024, 0xFF);
  pos = 5;
  EXPECT_EQ(VerifyVpdEndTag(1024, &pos, blank.data()), 0x20000107u);
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(isBlankVpd(blank.data(), 1024), 1);
  Bytes zeros(1024, 0);
  EXPECT_EQ(isBlankVpd(zeros.data(), 1024), 1);
  zeros[1] = 0xFF;
  EXPECT_EQ(isBlankVpd(zeros.data(), 1024), 0);
  EXPECT_EQ(isBlankVpd(good.data(), 1024), 0);
}

TEST(Vpd, Descriptions) {
  EXPECT_STREQ(SDGetVPDFieldDescripton("PN"), "Part Number");
  EXPECT_STREQ(SDGetVPDFieldDescripton("00"), "Description");
  EXPECT_STREQ(SDGetVPDFieldDescripton("FFV"), "Flash Image Version");
  EXPECT_STREQ(SDGetVPDFieldDescripton("RM"), "Flash Image Version");
  EXPECT_STREQ(SDGetVPDFieldDescripton("V6"), "UNKNOWN");
  EXPECT_STREQ(SDGetVPDFieldDescripton("P"), "UNKNOWN");
}

TEST(Vpd, MissingFieldIsAppendedOnce) {
  const Bytes img = image({field("PN", "P1"), field("RM", "FFV05.02.10")});
  static VPD_V2 rec;
  std::memset(&rec, 0, sizeof rec);
  zvutil_ManualVpdSearchIfNeeded(&rec, img.data(), "RM");
  zvutil_ManualVpdSearchIfNeeded(&rec, img.data(), "RM");
  zvutil_ManualVpdSearchIfNeeded(&rec, img.data(), "YA");  // not in the image
  ASSERT_EQ(rec.NumEntries, 1u);
  EXPECT_STREQ(rec.Entries[0].Tag, "RM");
  EXPECT_STREQ(rec.Entries[0].FieldData, "FFV05.02.10");
  EXPECT_STREQ(rec.Entries[0].Description, "Flash Image Version");
  EXPECT_EQ(zvutil_IsVPDTagAlreadyDiscovered(&rec, "RM"), 1);
  // A full record takes nothing more.
  rec.NumEntries = VPD_V2_ENTRIES;
  zvutil_ManualVpdSearchIfNeeded(&rec, img.data(), "PN");
  EXPECT_EQ(rec.NumEntries, VPD_V2_ENTRIES);
}

TEST(Vpd, EmbeddedPackageVersion) {
  struct Case {
    std::vector<Bytes> fields;
    int rc;
    const char* version;
  } cases[] = {
      {{field("VA", "FFV03.01.12")}, 0, "030112"},
      // "VV" goes before "VA", wherever it stands.
      {{field("VA", "FFV03.01.12"), field("VV", "FFV05.02.10")}, 0, "050210"},
      // A field that is not a package version is passed over.
      {{field("VA", "EFI 1.2"), field("VC", "FFV00.00.00")}, 0, "000000"},
      {{field("VW", "FFV01.02.03")}, 1, "------"},
      {{field("PN", "P1")}, 1, "------"},
  };
  for (const Case& c : cases) {
    const Bytes img = image(c.fields);
    char version[7] = "------";
    EXPECT_EQ(zvutil_GetVPDEmbeddedFlashPackageVersion(img.data(), version), c.rc);
    EXPECT_STREQ(version, c.version);
    EXPECT_EQ(zvutil_UpdateVPDEmbeddedFlashPackageVersion(img.data(), "050210"), c.rc);
  }
  // The update is prepared only: the image keeps its bytes.
  const Bytes img = image({field("VA", "FFV03.01.12")});
  Bytes copy = img;
  zvutil_UpdateVPDEmbeddedFlashPackageVersion(copy.data(), "990000");
  EXPECT_EQ(copy, img);
}

}  // namespace
