// Board-configuration texts: the parse and the layout of their fields, the
// merge into the card's region 0x71 (written only when every item merged,
// its words then summing to 0), and a port's boot settings from regions
// 0x65, 0x15 and 0x17.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fake_flash.h"

using namespace zv::fu;

namespace {

// The log that the devices are registered with, and the one in which expected messages are looked
// up.
constexpr int kLog = zvfutest::kCardLog;

class BoardConfigTest : public testing::Test {
 protected:
  // Registers the devices the tests name as known. 0x8023 is left out on purpose of the
  // unknown-device checks, and 0x8000 is registered although boot information does not support it.
  void SetUp() override {
    for (std::uint32_t id : {0x8020u, 0x8021u, 0x8031u, 0x8042u, 0x8000u})
      ASSERT_EQ(zvfutest::register_device(id, kLog), 0);
    zvfuLookupDevice(0x8021);
    // Cleared last, so that lines logged by registration or lookup cannot satisfy a test's message
    // check.
    zvfutest::log_lines().clear();
  }
};

// The text with its spare byte, as a caller hands it over.
std::vector<char> dat(const std::string& text) {
  // The parser does not read the last byte of the size it is given. The added NUL takes that
  // place, so the text's own last character survives.
  std::vector<char> b(text.begin(), text.end());
  b.push_back('\0');
  return b;
}

// One parsed entry in comparable form: width in bits, then the byte and bit where the field
// starts, then the value as parsed, before any cut to the width.
struct Item {
  std::string id;
  std::uint32_t bits, byte, bit, value;
  bool operator==(const Item&) const = default;
};

// Found by GoogleTest through argument lookup, so a failed comparison prints readable fields such
// as "B bits 2 at 0.1 = 2" instead of raw bytes.
void PrintTo(const Item& i, std::ostream* os) {
  *os << i.id << " bits " << i.bits << " at " << i.byte << "." << i.bit << " = " << i.value;
}

struct Parsed {
  ZVFU_STATUS status;
  std::vector<Item> items;
};

Parsed parse(const std::string& text) {
  std::vector<char> b = dat(text);
  // The outputs start as a bogus pointer and a count of 99, so the checks below prove that a
  // failing parse resets both. Without that reset the loop and the free would act on the bogus
  // values.
  DATFILE_ENTRY_T* entries = reinterpret_cast<DATFILE_ENTRY_T*>(1);
  std::uint32_t count = 99;
  Parsed p{parseBoardConfigBuffer(static_cast<std::uint32_t>(b.size()), b.data(), &entries, &count), {}};
  if (p.status != 0) {
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(count, 0u);
  }
  for (std::uint32_t i = 0; i < count; ++i)
    p.items.push_back({entries[i].ID, entries[i].bits, entries[i].byteOffset, entries[i].bitOffset, entries[i].value});
  // The entry array belongs to the caller and is released with free; the IDs were copied into
  // strings before this.
  std::free(entries);
  return p;
}

// Each upper bound sets a width: 1, 3, 7 and F give 1 to 4 bits, 7Fh gives 7 and decimal 255 is
// FF, so 8. Decimal 12 becomes C, which is not all ones, and is refused. Values are read as hex
// with or without 0x. Fields pack from bit 0 upwards: A (1 bit), B (2) and C (3) put D at bit 6.
// In the restart row, B starts at bit 7 and ends at offset 9, yet C starts at bit 0 of byte 1, not
// bit 1.
TEST_F(BoardConfigTest, ParseAndLayout) {
  const struct {
    const char* name;
    std::string text;
    ZVFU_STATUS status;
    std::vector<Item> items;
    const char* message;
  } cases[] = {
      {"small fields share a byte; an 8-bit one starts where they end",
       "A[0-1]=1\nB[0-3]=2\nC[0-7]=5\nD[0-255]=AB\n",
       0,
       {{"A", 1, 0, 0, 1}, {"B", 2, 0, 1, 2}, {"C", 3, 0, 3, 5}, {"D", 8, 0, 6, 0xAB}},
       nullptr},
      {"four 2-bit items fill a byte",
       "P[0-3]=1\nQ[0-3]=2\nR[0-3]=3\nS[0-3]=0\nT[0-FFFFh]=0x1234",
       0,
       {{"P", 2, 0, 0, 1}, {"Q", 2, 0, 2, 2}, {"R", 2, 0, 4, 3}, {"S", 2, 0, 6, 0}, {"T", 16, 1, 0, 0x1234}},
       nullptr},
      {"comments, blank lines, white space and a MAC address",
       "; board file\n\n   \n  ; indented comment\nMAC_ADDRESS_0 [0-FFFFFFFFh]=  0001\r\nN[0-Fh]=f\n",
       0,
       {{"MAC_ADDRESS_0", 32, 0, 0, 1}, {"N", 4, 4, 0, 0xF}},
       nullptr},
      {"leading white space stays in the ID", "  X[0-1]=1", 0, {{"  X", 1, 0, 0, 1}}, nullptr},
      {"a bit offset past 7 restarts at bit 0 of the next byte",
       "A[0-7Fh]=1\nB[0-3]=1\nC[0-1]=1",
       0,
       {{"A", 7, 0, 0, 1}, {"B", 2, 0, 7, 1}, {"C", 1, 1, 0, 1}},
       nullptr},
      {"decimal bound 12 is C", "X[0-12]=1", 9, {},
       "parseBoardConfigBuffer() - unexpected char in upper range [C] for item 'X'"},
      {"range not from 0", "ID[1-7]=1", 9, {},
       "parseBoardConfigBuffer() - invalid range, expected 0-xxxxx for item 'ID'"},
      {"no [", "ITEM=1", 9, {}, "parseBoardConfigBuffer() - missing '[' marker for item 'ITEM=1'"},
      {"no ID", "[0-1]=1", 9, {}, "parseBoardConfigBuffer() - missing missing ID"},
      {"blank ID", "   [0-1]=1", 9, {}, "parseBoardConfigBuffer() - blank ID"},
      {"no ]", "A[0-1=1", 9, {}, "parseBoardConfigBuffer() - missing ']' marker for item 'A'"},
      {"no =", "A[0-1] 1", 9, {}, "parseBoardConfigBuffer() - missing '=' marker for item 'A'"},
      {"no value", "A[0-1]=   ", 9, {}, "parseBoardConfigBuffer() - missing VALUE for item 'A'"},
      {"a later bad line fails the whole text", "A[0-1]=1\nB[0-5]=1", 9, {},
       "parseBoardConfigBuffer() - unexpected char in upper range [5] for item 'B'"},
      {"an ID longer than 63 characters is cut", std::string(70, 'L') + "[0-1]=1", 0,
       {{std::string(63, 'L'), 1, 0, 0, 1}}, nullptr},
      {"nothing but comments", "; only\n", 0, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts with an empty log, so a message from an earlier row cannot pass for this
    // one's.
    zvfutest::log_lines().clear();
    const Parsed p = parse(c.text);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.items, c.items);
    // Rows with a null message leave the log unchecked.
    if (c.message != nullptr) {
      EXPECT_TRUE(zvfutest::logged(kLog, c.message));
    }
  }
}

TEST_F(BoardConfigTest, ParseArgumentsAndTheSpareByte) {
  DATFILE_ENTRY_T* entries = nullptr;
  std::uint32_t count = 0;
  // sizeof counts the literal's terminating NUL, which serves as the spare byte: 9 bytes for 8
  // characters.
  char text[] = "A[0-1]=1";
  EXPECT_EQ(parseBoardConfigBuffer(sizeof text, nullptr, &entries, &count), ZVFU_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(parseBoardConfigBuffer(sizeof text, text, nullptr, &count), ZVFU_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(parseBoardConfigBuffer(sizeof text, text, &entries, nullptr), ZVFU_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(parseBoardConfigBuffer(0, text, &entries, &count), ZVFU_STATUS_INVALID_PARAMETER);
  // A size without the spare byte loses the text's last character.
  char cut[] = {'A', '[', '0', '-', '1', ']', '=', '5'};
  // With size 8 only "A[0-1]=" is read, so the value is missing and the text is refused.
  ASSERT_EQ(parseBoardConfigBuffer(sizeof cut, cut, &entries, &count), ZVFU_STATUS_VALIDATE_FLASH_IMAGE);
  // Here the 7 sits in the spare position and is dropped, so the value is 5 and not 57.
  char tight[] = {'A', '[', '0', '-', '1', ']', '=', '5', '7'};
  ASSERT_EQ(parseBoardConfigBuffer(sizeof tight, tight, &entries, &count), 0);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(entries[0].value, 5u);
  std::free(entries);
  // Makes the next allocation fail; the 0 afterwards switches this off so that later tests can
  // allocate again.
  zvfuFailNthAllocation(1);
  EXPECT_EQ(parseBoardConfigBuffer(sizeof text, text, &entries, &count), ZVFU_STATUS_MALLOC_ERROR);
  zvfuFailNthAllocation(0);
}

// ---- Update and replacement ------------------------------------------------------------

constexpr std::uint32_t kDevice = 0x8021;
// The subsystem ID forms the high half of the first identity item and the vendor ID the low half:
// 1234 and ABCD give 1234ABCD.
constexpr std::uint32_t kSsid = 0x1234;
constexpr std::uint32_t kSvid = 0xABCD;

// These two items take 32 and 16 bits, so whatever a test appends starts at byte 6, bit 0.
const std::string kIdentity = "SUBVEND_SUBDEV_0[0-FFFFFFFFh]=1234ABCD\nDEVICE_ID_0[0-FFFFh]=8021\n";

zvfutest::FakeCard board_card() {
  zvfutest::FakeCard c;
  std::vector<std::uint8_t> region(0x40);
  // Gives neighbouring bytes different values, from 0x01 up to 0xEF, repeating every 15 bytes. A
  // field written at the wrong place therefore shows up as a changed byte.
  for (std::size_t i = 0; i < region.size(); ++i) region[i] = static_cast<std::uint8_t>(0x11 * (i % 15) + 1);
  c.regions[0x71] = region;
  return c;
}

// Adds the region as 32-bit words in host byte order, wrapping modulo 2^32, so a sum of 0 means
// the checksum word cancels all others. memcpy avoids an unaligned read, and a tail shorter than 4
// bytes is ignored.
std::uint32_t word_sum(const std::vector<std::uint8_t>& r) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 4 <= r.size(); i += 4) {
    std::uint32_t w;
    std::memcpy(&w, r.data() + i, 4);
    sum += w;
  }
  return sum;
}

// The defaults match kIdentity, so a test that passes none gets through the identity check and
// reaches the merge.
ZVFU_STATUS update(zvfutest::FakeCard& card, const std::string& text, std::uint32_t ssid = kSsid,
                   std::uint32_t svid = kSvid, std::uint32_t device = kDevice) {
  std::vector<char> b = dat(text);
  return zvfuUpdateBoardConfigData(&card, device, ssid, svid, static_cast<std::uint32_t>(b.size()), b.data());
}

// Replacement takes no subsystem or vendor ID, as it compares no identity.
ZVFU_STATUS replace(zvfutest::FakeCard& card, const std::string& text) {
  std::vector<char> b = dat(text);
  return zvfuReplaceBoardConfigData(&card, kDevice, static_cast<std::uint32_t>(b.size()), b.data());
}

TEST_F(BoardConfigTest, UpdateMergesEveryItemAndSumsTheRegionToZero) {
  // The identity items lie first, so the card's fields start at byte 6 of
  // the layout (32 + 16 bits).
  zvfutest::FakeCard card = board_card();
  // Copied before the update. Bytes 0 to 9 are never changed in this copy, so the comparison below
  // also proves that the identity and MAC items left the card's own values in place.
  std::vector<std::uint8_t> want = card.regions[0x71];
  const std::string text = kIdentity +
                           "MAC_ADDRESS_0[0-FFFFFFFFh]=DEADBEEF\n"  // bytes 6-9: never written
                           "PAD[0-FFFFh]=BEEF\n"                    // bytes 10-11
                           "W[0-FFFFFFFFh]=0x11223344\n"            // bytes 12-15
                           "H[0-FFFFh]=ABCDEF\n"                    // bytes 16-17: low bytes only
                           "B[0-255]=1FF\n"                         // byte 18
                           "F1[0-3]=3\n"                            // byte 19 bits 0-1
                           "F2[0-7]=F\n"                            // byte 19 bits 2-4: cut to 7
                           "F3[0-1]=0\n"                            // byte 19 bit 5
                           "X[0-3]=0\n"                             // byte 19 bits 6-7
                           "CHECKSUM[0-FFFFFFFFh]=FFFFFFFF\n";      // bytes 20-23
  ASSERT_EQ(update(card, text), 0);
  // Multi-byte values are stored low byte first: BEEF becomes EF BE.
  want[10] = 0xEF, want[11] = 0xBE;
  want[12] = 0x44, want[13] = 0x33, want[14] = 0x22, want[15] = 0x11;
  want[16] = 0xEF, want[17] = 0xCD;
  want[18] = 0xFF;
  // The card held 0x45 (0100 0101) here. F1 sets bits 0-1, F2 sets bits 2-4, F3 leaves bit 5 clear
  // and X clears bit 6, giving 0001 1111.
  want[19] = 0x1F;  // F1 11, F2 111, F3 0, X 00
  const auto& got = card.regions[0x71];
  // The text's checksum FFFFFFFF is only a placeholder for the position: the stored word is
  // computed so that the region sums to 0. Bytes 20-23 are therefore left out of the comparison
  // below.
  EXPECT_EQ(word_sum(got), 0u);
  for (std::size_t i = 0; i < got.size(); ++i)
    if (i < 20 || i > 23) {
      EXPECT_EQ(got[i], want[i]) << "byte " << i;
    }
  // The fake card records region numbers in decimal: 113 is 0x71. Being the last call, the write
  // comes after all merging.
  EXPECT_EQ(card.calls.back(), "write 113");
  EXPECT_TRUE(zvfutest::logged(kLog, "ID                            Range           Bits  ByteOffset  BitOffset  Value"));
  // The logged offsets are hex, so 0xC is byte 12, where W was placed.
  EXPECT_TRUE(zvfutest::logged(kLog, "W                             0-FFFFFFFFh       32         0xC        0x0          11223344"));
}

TEST_F(BoardConfigTest, SmallFieldKeepsItsNeighbours) {
  // A value wider than its 2-bit field lands in its field only.
  zvfutest::FakeCard card = board_card();
  card.regions[0x71][6] = 0xA5;
  // L and M take 3 bits, so the checksum would start at byte 6, bit 3, and the update refuses it.
  ASSERT_EQ(update(card, kIdentity + "L[0-1]=1\nM[0-3]=F\nCHECKSUM[0-FFFFFFFFh]=0"), ZVFU_STATUS_VALIDATE_FLASH_IMAGE)
      << "the checksum does not start at bit 0";
  card = board_card();
  card.regions[0x71][6] = 0xA5;  // 1010 0101
  // L, M, N and O use 1 + 2 + 4 + 1 bits and fill byte 6; P takes byte 7, so the checksum starts
  // at byte 8, bit 0. M's value F is cut to 11.
  ASSERT_EQ(update(card, kIdentity + "L[0-1]=0\nM[0-3]=F\nN[0-Fh]=0\nO[0-1]=1\nP[0-FFh]=0\nCHECKSUM[0-FFFFFFFFh]=0"),
            0);
  // L bit 0 -> 0, M bits 1-2 -> 11, N bits 3-6 -> 0000, O bit 7 -> 1.
  EXPECT_EQ(card.regions[0x71][6], 0x86);
  EXPECT_EQ(word_sum(card.regions[0x71]), 0u);
}

// In the row past the region, the items before the G fields end at byte 11. The thirteenth G
// covers bytes 59-62 and still fits; the fourteenth would cover 63-66 of a 64-byte region.
// Everything merged before it must be dropped too. A 12-bit field in an update, or a 16-bit item
// in a replacement, is refused with the same message although it lies within the region.
TEST_F(BoardConfigTest, FailuresLeaveTheCardUnchanged) {
  const struct {
    const char* name;
    bool replacement;
    std::string text;
    // Used by update rows only; replacement rows carry it just to fill the column.
    std::uint32_t ssid;
    ZVFU_STATUS status;
    const char* message;
  } cases[] = {
      {"another subsystem", false, kIdentity + "CHECKSUM[0-FFFFFFFFh]=0", 0xABCD, ZVFU_STATUS_INCORRECT_FLASH_IMAGE,
       "zvfuUpdateBoardConfigData() ssid/svid/deviceid match failed"},
      {"no device ID item", false, "SUBVEND_SUBDEV_0[0-FFFFFFFFh]=1234ABCD\nCHECKSUM[0-FFFFFFFFh]=0", kSsid,
       ZVFU_STATUS_INCORRECT_FLASH_IMAGE, "zvfuUpdateBoardConfigData() ssid/svid/deviceid match failed"},
      {"no checksum", false, kIdentity + "W[0-FFFFFFFFh]=1", kSsid, ZVFU_STATUS_VALIDATE_FLASH_IMAGE,
       "zvfuUpdateBoardConfigData: CHECKSUM entry not found"},
      {"field past the region", false, kIdentity + "CHECKSUM[0-FFFFFFFFh]=0\nPAD[0-FFh]=0\n" + std::string(
           "G[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=0\n"
           "G[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=0\n"
           "G[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=0\nG[0-FFFFFFFFh]=7\n"),
       kSsid, ZVFU_STATUS_VALIDATE_FLASH_IMAGE, "zvfuUpdateBoardConfigData: skip overwrite past end of region buffer"},
      {"a 12-bit field", false, kIdentity + "T[0-FFFh]=1\nCHECKSUM[0-FFFFFFFFh]=0", kSsid,
       ZVFU_STATUS_VALIDATE_FLASH_IMAGE, "zvfuUpdateBoardConfigData: skip overwrite past end of region buffer"},
      {"a text without items", false, "; nothing\n", kSsid, ZVFU_STATUS_VALIDATE_FLASH_IMAGE, nullptr},
      {"a text that does not parse", false, "A[0-9]=1", kSsid, ZVFU_STATUS_VALIDATE_FLASH_IMAGE,
       "zvfuUpdateBoardConfigData() parseBoardConfigBuffer() failed with error 9"},
      {"replacement with a 16-bit item", true, "W[0-FFFFFFFFh]=1\nH[0-FFFFh]=2\nCHECKSUM[0-FFFFFFFFh]=0", kSsid,
       ZVFU_STATUS_VALIDATE_FLASH_IMAGE, "zvfuReplaceBoardConfigData: skip overwrite past end of region buffer"},
      {"replacement without a checksum", true, "W[0-FFFFFFFFh]=1", kSsid, ZVFU_STATUS_VALIDATE_FLASH_IMAGE,
       "zvfuReplaceBoardConfigData: CHECKSUM entry not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zvfutest::log_lines().clear();
    // A new card per row, so its call list and region hold nothing from earlier rows.
    zvfutest::FakeCard card = board_card();
    const std::vector<std::uint8_t> before = card.regions[0x71];
    EXPECT_EQ(c.replacement ? replace(card, c.text) : update(card, c.text, c.ssid), c.status);
    EXPECT_EQ(card.regions[0x71], before);
    // Reads are allowed, but no call may begin with "write". This also catches a write that would
    // have stored the same bytes again, which the region comparison cannot see.
    for (const std::string& call : card.calls) EXPECT_EQ(call.rfind("write", 0), std::string::npos) << call;
    if (c.message != nullptr) {
      EXPECT_TRUE(zvfutest::logged(kLog, c.message));
    }
  }
}

// The identity item is 32 bits wide here and covers bytes 0-3. Its 9999 does not match the device,
// yet the replacement succeeds and those bytes keep the card's values. W follows at bytes 4-7 and
// the checksum at 8-11.
TEST_F(BoardConfigTest, ReplacementWritesWholeWords) {
  zvfutest::FakeCard card = board_card();
  std::vector<std::uint8_t> want = card.regions[0x71];
  // No identity check: the identity items are skipped, not compared.
  ASSERT_EQ(replace(card, "DEVICE_ID_0[0-FFFFFFFFh]=9999\nW[0-FFFFFFFFh]=A1B2C3D4\nCHECKSUM[0-FFFFFFFFh]=5"), 0);
  want[4] = 0xD4, want[5] = 0xC3, want[6] = 0xB2, want[7] = 0xA1;
  const auto& got = card.regions[0x71];
  EXPECT_EQ(word_sum(got), 0u);
  // The checksum word is computed, not the 5 from the text, so it is checked through the sum
  // alone.
  for (std::size_t i = 0; i < got.size(); ++i)
    if (i < 8 || i > 11) {
      EXPECT_EQ(got[i], want[i]) << "byte " << i;
    }
}

TEST_F(BoardConfigTest, CardAndArgumentFailures) {
  zvfutest::FakeCard card = board_card();
  std::vector<char> b = dat(kIdentity + "CHECKSUM[0-FFFFFFFFh]=0");
  const auto size = static_cast<std::uint32_t>(b.size());
  EXPECT_EQ(zvfuUpdateBoardConfigData(nullptr, kDevice, kSsid, kSvid, size, b.data()), ZVFU_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(zvfuUpdateBoardConfigData(&card, kDevice, kSsid, kSvid, size, nullptr), ZVFU_STATUS_INVALID_PARAMETER);
  // This device was not registered in SetUp, and the lookup fails before the matching of the
  // identity can matter.
  EXPECT_EQ(zvfuUpdateBoardConfigData(&card, 0x8023, kSsid, kSvid, size, b.data()), ZVFU_STATUS_UNKNOWN_DEVICE);
  EXPECT_EQ(zvfuReplaceBoardConfigData(&card, 0x8023, size, b.data()), ZVFU_STATUS_UNKNOWN_DEVICE);
  EXPECT_TRUE(zvfutest::logged(kLog, "zvfuReplaceBoardConfigData: deviceID 8023 not found in ZVFU"));
  card.failing_reads = {0x71};
  EXPECT_EQ(update(card, kIdentity + "CHECKSUM[0-FFFFFFFFh]=0"), ZVFU_STATUS_ERROR_READ_FLASH);
  EXPECT_TRUE(zvfutest::logged(kLog, "zvfuUpdateBoardConfigData() zvfuReadFlashRegion( 0x71 ) failed with status=37"));
  // A new card drops the injected read failure, so the update gets as far as the write.
  card = board_card();
  card.failing_writes = {0x71};
  EXPECT_EQ(update(card, kIdentity + "CHECKSUM[0-FFFFFFFFh]=0"), ZVFU_STATUS_ERROR_UPDATE_VPD_REGION);
  card = board_card();
  // A region that the card lacks gives a different status from one that is present but cannot be
  // read.
  card.regions.erase(0x71);
  EXPECT_EQ(update(card, kIdentity + "CHECKSUM[0-FFFFFFFFh]=0"), ZVFU_STATUS_REGION_NOT_FOUND);
}

// ---- Port boot information ---------------------------------------------------------------

zvfutest::FakeCard boot_card(bool k7x) {
  zvfutest::FakeCard c;
  std::vector<std::uint8_t> params(0x1000, 0);
  // Each port's flag word, mode in its high byte.
  const std::uint16_t words[4] = {0x0101, 0x0203, 0x0305, 0x0607};
  // The ports' blocks are 0x400 apart, so the words lie at 0x3B0, 0x7B0, 0xBB0 and 0xFB0, low byte
  // first. For port 1, 0x0203 means mode 2 with 03 in the low byte.
  for (int p = 0; p < 4; ++p) {
    params[0x3B0 + 0x400 * p] = static_cast<std::uint8_t>(words[p]);
    params[0x3B1 + 0x400 * p] = static_cast<std::uint8_t>(words[p] >> 8);
  }
  c.regions[0x65] = params;
  if (k7x) {
    c.regions[0x15] = std::vector<std::uint8_t>(512, 0);
    c.regions[0x17] = std::vector<std::uint8_t>(512, 0);
    // Port 1's settings start at byte 256, and 0x08 is its boot-from-SAN bit. Port 0's half stays
    // zero, so the two ports must give different answers.
    c.regions[0x17][256] = 0x08;
    // The opposite pattern in region 0x15: if 0x8021 took port 1's setting from here instead of
    // 0x17, the bit would read as off and the test would fail.
    c.regions[0x15][256] = 0xF7;  // every bit but boot from SAN
    c.regions[0x15][257] = 0xFF;
  }
  return c;
}

// The mode comes from the high byte of the flag word, and 6 is reported as 4 while the flags keep
// the unchanged 0x0607. Boot from SAN stays 0 for the cards without NVRAM regions.
TEST_F(BoardConfigTest, PortBootInformation) {
  const struct {
    const char* name;
    std::uint32_t device;
    std::uint32_t port;
    std::uint32_t flags;
    std::uint8_t mode;
    std::uint8_t fcbfs;
  } cases[] = {
      {"Birch port 0", 0x8031, 0, 0x0101, 1, 0},
      {"Birch port 2 reads 0xBB0", 0x8031, 2, 0x0305, 3, 0},
      {"Cedar port 3 mode 6 becomes 4", 0x8042, 3, 0x0607, 4, 0},
      {"K7X port 0 without boot from SAN", 0x8021, 0, 0x0101, 1, 0},
      {"K7X port 1 with boot from SAN", 0x8021, 1, 0x0203, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zvfutest::FakeCard card = boot_card(zvfuIsK7XDevice(c.device));
    ZVFU_BOOTINFO_T info;
    // The record is filled with a non-zero pattern, so every zero expected below must have been
    // written by the call, including all 128 reserved bytes.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(zvfuGetPortBootInfo(&card, c.device, c.port, &info), 0);
    EXPECT_EQ(info.ISCSIFlags, c.flags);
    EXPECT_EQ(info.ISCSIMode, c.mode);
    EXPECT_EQ(info.FCBFSEnabled, c.fcbfs);
    EXPECT_EQ(std::count(info.reserved, info.reserved + sizeof info.reserved, 0), 128);
  }
}

TEST_F(BoardConfigTest, PortBootInformationFailures) {
  ZVFU_BOOTINFO_T info;
  zvfutest::FakeCard card = boot_card(true);
  EXPECT_EQ(zvfuGetPortBootInfo(&card, 0x8021, 0, nullptr), ZVFU_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(zvfuGetPortBootInfo(&card, 0x8023, 0, &info), ZVFU_STATUS_UNKNOWN_DEVICE);
  // This device is registered but of an unsupported kind. The status is the same as for an
  // unregistered one, and only the log message tells them apart.
  EXPECT_EQ(zvfuGetPortBootInfo(&card, 0x8000, 0, &info), ZVFU_STATUS_UNKNOWN_DEVICE);
  EXPECT_TRUE(zvfutest::logged(kLog, "zvfuGetPortBootInfo: DeviceID HW not supported"));
  // A port past the card's four is refused before any read, the record as
  // it was: no success for a port that is not there, and a K7X card's port
  // 256 is not port 1.
  for (std::uint32_t port : {4u, 5u, 256u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(port);
    for (std::uint32_t device : {0x8031u, 0x8021u}) {
      zvfutest::FakeCard fresh = boot_card(zvfuIsK7XDevice(device));
      // Filled again before each call, so the unchanged pattern afterwards shows that a refused
      // port leaves the record alone.
      std::memset(&info, 0x5A, sizeof info);
      EXPECT_EQ(zvfuGetPortBootInfo(&fresh, device, port, &info), ZVFU_STATUS_INVALID_PARAMETER);
      EXPECT_EQ(info.ISCSIFlags, 0x5A5A5A5Au);
      EXPECT_EQ(info.FCBFSEnabled, 0x5A);
    }
  }
  // K7X: a failed parameters read stays the answer after a good NVRAM read;
  // the flags were never read, so no success may vouch for them.
  card.failing_reads = {0x65};
  EXPECT_EQ(zvfuGetPortBootInfo(&card, 0x8021, 1, &info), ZVFU_STATUS_ERROR_READ_FLASH);
  // The record last held the 0x5A pattern, so this 0 was written by the call although the read
  // failed.
  EXPECT_EQ(info.ISCSIFlags, 0u);
  EXPECT_EQ(info.FCBFSEnabled, 1) << "the NVRAM read still runs";
  // Replaces the earlier list, so region 0x65 reads again: the flags are filled in, yet the failed
  // NVRAM read still decides the status.
  card.failing_reads = {0x17};
  EXPECT_EQ(zvfuGetPortBootInfo(&card, 0x8021, 1, &info), ZVFU_STATUS_ERROR_READ_FLASH);
  EXPECT_EQ(info.ISCSIFlags, 0x0203u);
  zvfutest::FakeCard birch = boot_card(false);
  birch.failing_reads = {0x65};
  EXPECT_EQ(zvfuGetPortBootInfo(&birch, 0x8031, 1, &info), ZVFU_STATUS_ERROR_READ_FLASH);
  // The read failure is still armed, but a missing region is noticed first and gives its own
  // status.
  birch.regions.erase(0x65);
  EXPECT_EQ(zvfuGetPortBootInfo(&birch, 0x8031, 1, &info), ZVFU_STATUS_REGION_NOT_FOUND);
  EXPECT_TRUE(zvfutest::logged(kLog, "zvfuGetPortBootInfo: zvfuMakeFlashRegionBuffer(ISCSI_PARAMETERS) failed with error 28"));
  // A parameters region too short for the port's word leaves it 0.
  birch = boot_card(false);
  // Leaves 0x3B0 as the last byte, so only the low half of port 0's word exists. The call succeeds
  // with 0 and does not return the half word 0x01.
  birch.regions[0x65].resize(0x3B1);
  EXPECT_EQ(zvfuGetPortBootInfo(&birch, 0x8031, 0, &info), 0);
  EXPECT_EQ(info.ISCSIFlags, 0u);
}

}  // namespace
