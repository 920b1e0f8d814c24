// The VPD operations over buffers the VPD builder makes: the checksum and
// the keyword rewrite, the lookups, the in-place version rewrite and walks
// over damaged tags that must stop at the buffer's length.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fc_hosts.h"
#include "optrom/vpd.h"
#include "zvsim/images_nvram.h"

namespace {

using zvsim::fixtures::VpdImage;
using zvsim::fixtures::VpdKeyword;
using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;
using ::testing::Not;

int size_of(const Bytes& b) { return static_cast<int>(b.size()); }

// The two SN fields differ in value and length, which lets tests tell the first from the second.
// V3 carries blanks on both sides, and the read-write area gives the walks something after the
// checksum.
VpdImage sample() {
  VpdImage v;
  v.id = "ZV2562 8Gb FC Adapter";
  v.read_only = {VpdKeyword::text("PN", "ZV-PN-100"), VpdKeyword::text("SN", "ZVSERIAL01"),
                 VpdKeyword::text("V3", " 8.07.00 "), VpdKeyword::text("SN", "SECOND")};
  v.read_write = {VpdKeyword::text("YA", "asset-tag-0"), VpdKeyword::text("RW", std::string(8, '\0'))};
  return v;
}

// Finds the index of the checksum byte: two keyword letters and a length byte precede it, hence i
// + 3. Without RV it returns b.size(), which must not be used as an index. The scan takes the
// first "RV" pair anywhere, so sample() must not hold these letters inside an earlier value.
std::size_t rv_byte(const Bytes& b) {
  for (std::size_t i = 0; i + 3 < b.size(); ++i)
    if (b[i] == 'R' && b[i + 1] == 'V') return i + 3;
  return b.size();
}

TEST(OptromVpd, ChecksumOfTheBuiltVpdAndItsFaults) {
  EXPECT_EQ(verifyVpdChecksum(sample().bytes().data(), 512), 0);
  VpdImage wrong = sample();
  // The fixed byte replaces the computed one. The case holds as long as the right checksum of
  // sample() is not itself 0x11, which matters when its fields are edited.
  wrong.rv_checksum = 0x11;
  VpdImage no_rv = sample();
  no_rv.rv = false;
  EXPECT_EQ(verifyVpdChecksum(wrong.bytes().data(), 512), 162);
  EXPECT_EQ(verifyVpdChecksum(no_rv.bytes().data(), 512), 162) << "a VPD without RV";
  EXPECT_EQ(verifyVpdChecksum(nullptr, 512), 162);
  // A buffer cut before RV: the walk ends at its length.
  const Bytes b = sample().bytes();
  // rv_byte() is the index of the checksum byte, so one less as a length ends the buffer right
  // after the letters "RV", with neither the length byte nor the checksum inside.
  EXPECT_EQ(verifyVpdChecksum(b.data(), static_cast<int>(rv_byte(b)) - 1), 162);
}

TEST(OptromVpd, UpdateVpdFieldTable) {
  struct Row {
    const char* what;
    VpdImage vpd;
    const char* opcode;
    const char* data;
    int rc;
    bool rv_kept;  // the checksum byte is what it was
  };
  // Without RV, a keyword that is present still ends in 162, while an absent keyword gives 164.
  VpdImage no_rv = sample();
  no_rv.rv = false;
  // The checksum makes the bytes up to and including its own add up to zero modulo 256. Changing
  // "100" to "999" in PN adds 8 + 9 + 9 = 26, so the RV byte has to drop by 26. YA lies behind RV
  // and doesn't enter the sum.
  const Row rows[] = {
      {"read-write keyword: the sum before RV is unchanged", sample(), "YA", "ASSET-TAG-9", 0, true},
      {"read-only keyword: RV follows the change", sample(), "PN", "ZV-PN-999", 0, false},
      {"absent keyword", sample(), "V7", "xx", 164, true},
      {"no RV to store the sum in", no_rv, "PN", "ZV-PN-999", 162, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Bytes b = r.vpd.bytes();
    const Bytes before = b;
    // UpdateVpdField gets no length for the new data; the stored field's length decides how much
    // is used. A length byte can ask for at most 255 bytes, so this buffer covers every field.
    std::vector<std::uint8_t> data(255, 0);
    std::memcpy(data.data(), r.data, std::strlen(r.data));
    EXPECT_EQ(UpdateVpdField(b.data(), size_of(b), r.opcode, data.data()), r.rc);
    if (r.rc == 164) EXPECT_EQ(b, before) << "nothing changes";
    // rv_kept is looked at only in rows that succeed; a false value asserts nothing here, and the
    // checksum checks below cover that row.
    if (r.rv_kept && r.rc == 0) EXPECT_EQ(b[rv_byte(b)], before[rv_byte(before)]);
    if (r.rc == 0) {
      EXPECT_EQ(verifyVpdChecksum(b.data(), size_of(b)), 0);
      EXPECT_TRUE(VpdImage::checksum_ok(b)) << "the builder's own reading of the sum agrees";
      const auto value = VpdImage::keyword(b, r.opcode);
      ASSERT_TRUE(value.has_value());
      // Equality works without padding because each replacement has exactly the length of the
      // stored text, such as 11 characters for YA.
      EXPECT_EQ(std::string(value->begin(), value->end()), r.data) << "the field keeps its length";
    }
  }
  // Both SN fields are rewritten.
  Bytes b = sample().bytes();
  // The stored serials are 10 and 6 bytes long, so this text fits the first one exactly. The
  // lookup below reads back that first field.
  const std::uint8_t sn[] = "ABCDEFGHIJ";
  ASSERT_EQ(UpdateVpdField(b.data(), size_of(b), "SN", sn), 0);
  char text[64] = "";
  EXPECT_EQ(getSerialNoFromVPD(b.data(), size_of(b), text, sizeof text), 0);
  EXPECT_STREQ(text, "ABCDEFGHIJ");
  // Missing tags: 160 and nothing written.
  Bytes no_end = sample().bytes();
  // Every 0x78 byte is replaced, not just the end tag, so no other byte of that value can be taken
  // for one.
  for (auto& c : no_end)
    if (c == 0x78) c = 0x77;
  const Bytes kept = no_end;
  EXPECT_EQ(UpdateVpdField(no_end.data(), size_of(no_end), "PN", sn), 160);
  EXPECT_EQ(no_end, kept);
}

TEST(OptromVpd, FieldTextsAsTheLookupDeliversThem) {
  struct Row {
    const char* tag;
    const char* stored;
    // The expected text after the call. RV delivers two of its three bytes, and the unknown tag ZZ
    // leaves the output buffer as it was, which is why the buffer starts as "kept".
    const char* text;
  } const rows[] = {
      {"SN", " AB12 ", " AB12 "},  // as stored
      {"V3", " 8.07.00 ", "8.07.00"},  // trimmed
      {"VA", " 8.1.5 ", "8.1.5"},      // the family firmware version is trimmed too
      {"RV", "\x12\x34\x56", "\x12\x34"},
      {"ZZ", "other", "kept"},
  };
  for (const Row& r : rows) {
    char text[32] = "kept";
    getVpdTagField(r.tag, reinterpret_cast<const std::uint8_t*>(r.stored), static_cast<int>(std::strlen(r.stored)),
                   text, sizeof text);
    EXPECT_STREQ(text, r.text) << r.tag;
  }
  char small[4] = "";
  // Four bytes of output leave room for three characters and the terminating zero.
  getVpdTagField("SN", reinterpret_cast<const std::uint8_t*>("ABCDEFG"), 7, small, sizeof small);
  EXPECT_STREQ(small, "ABC") << "cut to the output's size";
}

TEST(OptromVpd, TagsSerialAndBlankChecks) {
  const Bytes b = sample().bytes();
  EXPECT_EQ(verifyVpdStartTag(b.data(), size_of(b)), 0);
  EXPECT_EQ(verifyVpdEndTag(b.data(), size_of(b)), 0);
  EXPECT_EQ(verifyVpdStartTag(nullptr, 10), 1);
  EXPECT_EQ(verifyVpdEndTag(nullptr, 10), 2);
  VpdImage open = sample();
  open.end = false;
  const Bytes o = open.bytes();
  EXPECT_EQ(verifyVpdEndTag(o.data(), size_of(o)), 2);

  char sn[64] = "";
  EXPECT_EQ(getSerialNoFromVPD(b.data(), size_of(b), sn, sizeof sn), 0);
  EXPECT_STREQ(sn, "ZVSERIAL01") << "the first SN";
  // The failures have separate codes: 163 for no output buffer, 160 for no VPD, 161 for a missing
  // end tag and, further down, 164 for a missing SN field.
  EXPECT_EQ(getSerialNoFromVPD(b.data(), size_of(b), nullptr, 0), 163);
  EXPECT_EQ(getSerialNoFromVPD(nullptr, 0, sn, sizeof sn), 160);
  EXPECT_EQ(getSerialNoFromVPD(o.data(), size_of(o), sn, sizeof sn), 161);
  // No SN field: not found, and the text no longer holds the earlier serial.
  VpdImage unnamed = sample();
  unnamed.read_only = {VpdKeyword::text("PN", "ZV-PN-100")};
  const Bytes u = unnamed.bytes();
  std::strcpy(sn, "STALE");
  EXPECT_EQ(getSerialNoFromVPD(u.data(), size_of(u), sn, sizeof sn), 164);
  EXPECT_STREQ(sn, "");

  EXPECT_EQ(IsBlankVpd(Bytes(512, 0xFF).data(), 512), 1);
  EXPECT_EQ(IsBlankVpd(Bytes(512, 0).data(), 512), 1);
  // Blank means one value throughout, either 0xFF or 0. This buffer mixes the two, and since the
  // odd byte is the last of 512, the check has to look at the full length to see it.
  Bytes almost(512, 0xFF);
  almost[511] = 0;
  EXPECT_EQ(IsBlankVpd(almost.data(), 512), 0);
  EXPECT_EQ(IsBlankVpd(b.data(), size_of(b)), 0);
}

TEST(OptromVpd, ParseRewritesVersionTextsInPlace) {
  VpdImage v;
  v.id = "ZV";
  // The new text must fit the space the field already has. "09.08.02" is 8 characters in a field
  // of 10, so the trailing "xx" stays, while V1 has one byte too few for "07.05" and loses the 5.
  v.read_only = {VpdKeyword::text("SN", "S1"), VpdKeyword::text("V1", "7.05"), VpdKeyword::text("V4", "03.64"),
                 VpdKeyword::text("V3", "09.08.02xx"), VpdKeyword::text("RM", "03.10.07"),
                 VpdKeyword::text("VA", "08.01.09")};
  Bytes b = v.bytes();
  {
    fcmodeltest::Capture quiet;
    EXPECT_EQ(parseVPD(b.data(), size_of(b)), 0);
  }
  // A missing keyword reads as "(none)", so a failed comparison names the cause instead of
  // dereferencing an empty optional.
  const auto text = [&](const char* k) {
    const auto value = VpdImage::keyword(b, k);
    return value ? std::string(value->begin(), value->end()) : std::string("(none)");
  };
  EXPECT_EQ(text("V1"), "07.0") << "\"%02d.%02d\" of 7 and 5, cut to the field's four bytes";
  EXPECT_EQ(text("V4"), "03.64");
  EXPECT_EQ(text("V3"), "09.08.02xx");
  EXPECT_EQ(text("RM"), "03.10.07");
  EXPECT_EQ(text("VA"), "08.01.09");
  EXPECT_EQ(text("SN"), "S1");
  // The read-write area ends the walk with 160.
  Bytes rw = sample().bytes();
  fcmodeltest::Capture quiet;
  EXPECT_EQ(parseVPD(rw.data(), size_of(rw)), 160);
}

TEST(OptromVpd, DamagedTagsAreNotWalkedPastTheLength) {
  // A keyword whose length runs past the buffer, and no end tag: every walk
  // stops at the length (the sanitizer lane sees any read past it).
  Bytes b = {0x82, 0x02, 0x00, 'Z', 'V', 0x90, 0x10, 0x00, 'S', 'N', 0x40, 'A', 'B'};
  Bytes heap(b);
  char text[32] = "";
  fcmodeltest::Capture quiet;
  EXPECT_EQ(getSerialNoFromVPD(heap.data(), size_of(heap), text, sizeof text), 161);
  // The end tag is now accepted although the read-only area's length would lead to offset 8 + 16 =
  // 24, beyond the 14 bytes. The lookup therefore gets as far as the SN field and rejects that, so
  // the result changes from 161 to 164.
  heap.push_back(0x78);
  EXPECT_EQ(getSerialNoFromVPD(heap.data(), size_of(heap), text, sizeof text), 164);
  EXPECT_STREQ(text, "") << "the SN that runs past the buffer is not read";
  EXPECT_EQ(verifyVpdChecksum(heap.data(), size_of(heap)), 162);
  EXPECT_EQ(UpdateVpdField(heap.data(), size_of(heap), "SN", reinterpret_cast<const std::uint8_t*>("zz")), 160);
  EXPECT_EQ(parseVPD(heap.data(), size_of(heap)), 0);
  // Nothing is compared here: the call passes if it returns without reading beyond the buffer.
  DisplayVpdInfo(nullptr, heap.data(), size_of(heap));
}

TEST(OptromVpd, DisplayLabelsAndHiddenVersions) {
  VpdImage v;
  v.id = "ZV2562 8Gb FC Adapter";
  v.read_only = {VpdKeyword::text("PN", "PN1"), VpdKeyword::text("SN", "SN1"), VpdKeyword::text("V1", " 7.05 "),
                 VpdKeyword::text("V3", "9.08.02"), VpdKeyword::text("V9", "03.10.07"),
                 VpdKeyword::text("VV", "MBI 3.10.07"), VpdKeyword::text("CC", "card")};
  const Bytes b = v.bytes();
  // DisplayVpdInfo takes a writable pointer, so it works on a copy that can be compared with the
  // original afterwards.
  Bytes copy = b;
  fcmodeltest::Capture c;
  DisplayVpdInfo(nullptr, copy.data(), size_of(copy));
  const std::string hidden = c.take();
  EXPECT_EQ(copy, b) << "the display leaves the buffer alone";
  EXPECT_THAT(hidden, HasSubstr("Product Identifier             : ZV2562 8Gb FC Adapter\n"));
  EXPECT_THAT(hidden, HasSubstr("Part Number                    : PN1\n"));
  EXPECT_THAT(hidden, HasSubstr("Serial Number                  : SN1\n"));
  EXPECT_THAT(hidden, HasSubstr("Flash Image Version            : 03.10.07\n"));
  EXPECT_THAT(hidden, HasSubstr("Flash Image Version (Vura)     : 31007\n\n"));
  EXPECT_THAT(hidden, Not(HasSubstr("EFI Driver Version"))) << "no device: versions hidden";
  EXPECT_THAT(hidden, Not(HasSubstr("Custom Card"))) << "debug channel only";

  fcmodeltest::Capture c2;
  // The last argument hides version fields: with 0 the V1 line is printed, with 1 the V3 line is
  // not. The length 6 counts the blanks on both sides, which the output drops.
  printVpdFieldData("V1", reinterpret_cast<const std::uint8_t*>(" 7.05 "), 6, 0);
  printVpdFieldData("V3", reinterpret_cast<const std::uint8_t*>("9.08.02"), 7, 1);
  const std::string shown = c2.take();
  EXPECT_THAT(shown, HasSubstr("EFI Driver Version             : 7.05\n")) << "trimmed";
  EXPECT_THAT(shown, Not(HasSubstr("Firmware Version")));
}

TEST(OptromVpd, RawListings) {
  const Bytes b = sample().bytes();
  fcmodeltest::Capture c;
  // printVdp2 and printTags are given no length, so they need a well-formed image with its end
  // tag.
  printVdp2(b.data());
  printTags(b.data());
  DumpVpd(b.data(), 18);
  const std::string out = c.take();
  EXPECT_THAT(out, HasSubstr(" 0x82  \"ZV2562 8Gb FC Adapter\"\n"));
  EXPECT_THAT(out, HasSubstr(" \"SN\"  \"ZVSERIAL01\"\n"));
  EXPECT_THAT(out, HasSubstr(" 0x78\n"));
  // The length is stored low byte first: 15 00 is 0x0015, the 21 characters of the identifier.
  EXPECT_THAT(out, HasSubstr(" 0x82  0015\n"));
  // The dump breaks after 16 bytes. Its 18 bytes are the 3-byte tag header and 15 characters of
  // the identifier, so the second line holds the blank and the "A" of "Adapter".
  EXPECT_THAT(out, HasSubstr("82 15 00 5A 56 32 35 36 32 20 38 47 62 20 46 43\n20 41\n"));
}

}  // namespace
