// The flash memo block over region images in memory: an erased region
// rebuilt, a valid block rewritten in place, the display's lines and texts,
// the chip rule and the 32-bit sum.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "fc_hosts.h"
#include "core/print.h"
#include "optrom/memo.h"
#include "zv/clock.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::HasSubstr;

// Adds the first 48 bytes as twelve little-endian words, wrapping at 32 bits. A good block gives 0
// because its stored sum cancels the other eleven words. Built from shifts, it does not depend on
// the host's byte order or on the library's own check. The buffer must hold at least 48 bytes.
std::uint32_t word_sum(const Bytes& b) {
  std::uint32_t sum = 0;
  for (int i = 0; i < 12; ++i)
    sum += std::uint32_t{b[4 * i]} | (std::uint32_t{b[4 * i + 1]} << 8) | (std::uint32_t{b[4 * i + 2]} << 16) |
           (std::uint32_t{b[4 * i + 3]} << 24);
  return sum;
}

// A zeroed device with just the fields these tests need. The six model bytes carry no terminator
// of their own; the zeroed rest of the field ends the text. Number 3 and this model reappear in
// the expected messages as "3 ZV2772".
SDMDevice board(std::uint16_t device_id) {
  SDMDevice d{};
  d.DeviceChipProperty.DeviceID = device_id;
  d.DeviceNumber = 3;
  std::memcpy(d.DeviceNodeProperty.Model, "ZV2772", 6);
  return d;
}

// The seven version numbers all differ, so two fields stored in each other's place show up in the
// byte comparisons.
MultibootVersions versions() {
  MultibootVersions v{};
  v.NewMultibootVersionMajor = 3;
  v.NewMultibootVersionMinor = 10;
  v.NewMultibootVersionSubMinor = 7;
  v.NewFFVVersionMajor = 8;
  v.NewFFVVersionMinor = 1;
  v.NewFFVVersionSubMinor = 5;
  v.NewFFVVersionBuild = 9;
  v.NewImageBuildYear = 2026;
  v.NewImageBuildMonth = 3;
  v.NewImageBuildDay = 14;
  return v;
}

// The update time in the block comes from the clock, so a virtual one with a fixed start makes it
// predictable. The global pointer is cleared before clock_ is destroyed.
class OptromMemo : public ::testing::Test {
 protected:
  void SetUp() override { zv::set_clock(&clock_); }
  void TearDown() override { zv::set_clock(nullptr); }
  zv::VirtualClock clock_{1750000000};
};

TEST_F(OptromMemo, AnErasedRegionIsRebuilt) {
  SDMDevice d = board(0x2261);
  Bytes region(0x200, 0xFF);
  const MultibootVersions v = versions();
  ASSERT_EQ(UpdateFlashMemoBlockData(&d, region.data(), 0x200, &v), 0);
  EXPECT_EQ(std::string(region.begin(), region.begin() + 4), "FMBS");
  EXPECT_EQ(region[4], 12);
  EXPECT_EQ(region[8], 3);
  EXPECT_EQ(word_sum(region), 0u) << "the twelve words sum to 0";
  // The four bytes are major, minor, build, sub-minor: version 8.1.5 build 9 is stored as 8, 1, 9,
  // 5.
  EXPECT_EQ(Bytes(region.begin() + 16, region.begin() + 20), (Bytes{8, 1, 9, 5})) << "build before sub-minor";
  EXPECT_EQ(Bytes(region.begin() + 20, region.begin() + 23), (Bytes{3, 10, 7}));
  EXPECT_EQ(std::string(region.begin() + 24, region.begin() + 32), "20260314");
  EXPECT_EQ(std::string(region.begin() + 32, region.begin() + 36), "DASR");
  EXPECT_EQ(Bytes(region.begin() + 44, region.begin() + 48), (Bytes{2, 2, 0, 0}));
  std::time_t now = 1750000000;
  std::tm tm{};
  localtime_r(&now, &tm);
  // The year takes two bytes, low byte first: 2025 is 0x07E9, stored as 0xE9, 0x07.
  EXPECT_EQ(region[36] | (region[37] << 8), tm.tm_year + 1900);
  EXPECT_EQ(region[38], tm.tm_mon + 1);
  EXPECT_EQ(region[42], tm.tm_sec);
  EXPECT_EQ(region[23], 0xFF) << "reserved bytes stay erased";
  EXPECT_EQ(region[43], 0xFF);
  for (std::size_t i = 48; i < region.size(); ++i) ASSERT_EQ(region[i], 0xFF) << i;
}

TEST_F(OptromMemo, AValidBlockKeepsWhatItDoesNotOwn) {
  SDMDevice d = board(0x2261);
  Bytes region(0x200, 0xFF);
  const MultibootVersions v = versions();
  ASSERT_EQ(UpdateFlashMemoBlockData(&d, region.data(), 0x200, &v), 0);
  // Byte 23 lies inside the twelve summed words, so this edit also makes the stored sum stale. The
  // next update has to accept the block as it is and work out a new sum over the changed bytes.
  region[23] = 0x5A;
  region[43] = 0xA5;
  for (std::size_t i = 48; i < region.size(); ++i) region[i] = static_cast<std::uint8_t>(i * 7);
  Bytes before = region;
  // 3661 seconds are one hour, one minute and one second, so several time fields change and the
  // stored update time must differ from the earlier one.
  clock_.advance_seconds(3661);
  // With no versions given, the rewrite leaves the version and build date bytes as they are and
  // renews the update time and the sum.
  ASSERT_EQ(UpdateFlashMemoBlockData(&d, region.data(), 0x200, nullptr), 0);
  EXPECT_EQ(word_sum(region), 0u);
  for (std::size_t i = 0; i < region.size(); ++i) {
    const bool owned = (i >= 12 && i < 16) || (i >= 36 && i < 43);  // the sum and the update time
    if (!owned) EXPECT_EQ(region[i], before[i]) << "byte " << i;
  }
  EXPECT_NE(Bytes(region.begin() + 36, region.begin() + 43), Bytes(before.begin() + 36, before.begin() + 43));

  // A wrong sum still counts as a block; the rewrite mends it.
  region[12] ^= 1;
  // The signature check does not look at the sum, which is why a block with a damaged sum is
  // rewritten in place and keeps its other bytes.
  EXPECT_EQ(isCorrectFlashMemoBlockSignature(region.data(), 48), 1);
  ASSERT_EQ(UpdateFlashMemoBlockData(&d, region.data(), 0x200, nullptr), 0);
  EXPECT_EQ(word_sum(region), 0u);

  // A missing or empty region gives 115, a missing device -1; callers can tell the two apart.
  EXPECT_EQ(UpdateFlashMemoBlockData(&d, nullptr, 0x200, nullptr), 115);
  EXPECT_EQ(UpdateFlashMemoBlockData(&d, region.data(), 0, nullptr), 115);
  EXPECT_EQ(UpdateFlashMemoBlockData(nullptr, region.data(), 0x200, nullptr), -1);
}

TEST_F(OptromMemo, SumOfWords) {
  Bytes words(48, 0);
  // The arguments are the buffer, its size in bytes and the number of words. Twelve words need 12
  // * 4 = 48 bytes, so 44 is refused with 29, as is a count of zero. A sum other than 0 gives 25,
  // a null buffer 17.
  EXPECT_EQ(VerifyChecksum32Bit(words.data(), 48, 12), 0);
  EXPECT_EQ(VerifyChecksum32Bit(words.data(), 44, 12), 29) << "twelve words do not fit 44 bytes";
  EXPECT_EQ(VerifyChecksum32Bit(words.data(), 48, 0), 29);
  EXPECT_EQ(VerifyChecksum32Bit(nullptr, 48, 12), 17);
  words[0] = 1;
  EXPECT_EQ(VerifyChecksum32Bit(words.data(), 48, 12), 25);
}

TEST_F(OptromMemo, DisplayTexts) {
  struct Row {
    const char* tool;
    const char* name;
  } const tools[] = {{"ABCD", "Unknown"}, {"zcli", "Meridane CLI"}, {"DASR", "ESXi Plugin"}, {"GUXE",
                      "UEFI Firmware Management Protocol Driver"}};
  for (const Row& r : tools) EXPECT_STREQ(zv::optrom::memo_tool_name(r.tool), r.name);
  struct Month {
    int month;
    const char* name;
  } const months[] = {{1, "Jan."}, {5, "May"}, {6, "June"}, {7, "July"}, {9, "Sept."}, {12, "Dec."}, {0, ""}, {13, ""}};
  for (const Month& m : months) {
    // Filled beforehand, so an empty text for month 0 or 13 cannot come from a buffer that merely
    // started out empty.
    char name[8] = "xxxxxxx";
    EXPECT_STREQ(GetAbbreviationNameOfMonth(m.month, name, sizeof name), m.name) << m.month;
  }
  EXPECT_EQ(GetAbbreviationNameOfMonth(1, nullptr, 8), nullptr);

  SDMDevice d = board(0x2261);
  Bytes region(0x200, 0xFF);
  const MultibootVersions v = versions();
  ASSERT_EQ(UpdateFlashMemoBlockData(&d, region.data(), 0x200, &v), 0);
  SFlashMemoBlock b{};
  std::memcpy(&b, region.data(), 48);
  // Mode 0 prints the whole block, 1 the family version line and 2 the MBI version line. Each call
  // has its own capture, so the text returned is from that call alone.
  const auto shown = [&](int mode) {
    fcmodeltest::Capture c;
    zv::optrom::print_memo_block(b, mode);
    return c.take();
  };
  const std::string all = shown(0);
  // The third number shown is the build, 9, which is stored third; the sub-minor 5 does not
  // appear.
  EXPECT_THAT(all, HasSubstr("Family FW Version : 8.01.09\n"));
  EXPECT_THAT(all, HasSubstr("MBI Version       : 3.10.07\n"));
  EXPECT_THAT(all, HasSubstr("MBI Build Date    : Mar. 14, 2026\n"));
  EXPECT_THAT(all, HasSubstr("Flash Tool ID     : ESXi Plugin\n"));
  EXPECT_THAT(all, HasSubstr("Flash Tool Version: 2.02.00.00\n"));
  EXPECT_THAT(all, HasSubstr("Last Update Time  : "));
  EXPECT_EQ(shown(1), "Family FW Version : 8.01.09\n");
  EXPECT_EQ(shown(2), "MBI Version       : 3.10.07\n");
  // Eight digits fill the date field without a terminator. The edits to b leave its sum wrong and
  // the block is still printed, so the display does not depend on the sum.
  std::memcpy(b.bld_time, "20263401", 8);
  EXPECT_THAT(shown(0), HasSubstr("MBI Build Date    : Jan. 01, 2026\n")) << "a month above 12 counts as 1";
  std::memcpy(b.bld_time, "20260001", 8);
  EXPECT_THAT(shown(0), HasSubstr("MBI Build Date    :  01, 2026\n")) << "month 00 has no name";
  // Clears major, minor and build but leaves the sub-minor 5, and that still counts as no family
  // version. Mode 1 then prints the MBI's numbers under the family label, while mode 0 drops the
  // line.
  std::memset(b.ffv_ver, 0, 3);
  EXPECT_EQ(shown(1), "Family FW Version : 3.10.07\n") << "no family version: the MBI's";
  EXPECT_THAT(shown(0), ::testing::Not(HasSubstr("Family FW Version")));
}

TEST_F(OptromMemo, ChipRules) {
  SDMDevice chip23 = board(0x8033);
  fcmodeltest::Capture c;
  // The commands differ in how they answer a chip without a memo block: the display and the block
  // reader return 7, the version reader 35, and the version display 0. A null device gives 8.
  EXPECT_EQ(DisplayAdapterFlashMemoBlock(&chip23, 1), 7);
  EXPECT_EQ(DisplayAdapterFlashMemoBlock(nullptr, 0), 8);
  const std::string out = c.take();
  EXPECT_THAT(out, HasSubstr("Command not supported with current HBA 3 ZV2772!"));
  EXPECT_THAT(out, HasSubstr("No compatible HBA(s) found in current system !"));
  SFlashMemoBlock b{};
  EXPECT_EQ(GetAdapterFlashMemoBlock(&chip23, &b), 7);
  char text[16];
  EXPECT_EQ(RetrieveFFVVersionFromAdapter(&chip23, text, sizeof text, 1), 35);
  EXPECT_EQ(DisplayFFVVersionFromAdapter(&chip23), 0);
  EXPECT_EQ(UpdateFlashMemoBlockRegion(nullptr, nullptr), 8);
}

// A family version that cannot be read fails the document with its words:
// before, the document held an empty version under a status of success.
TEST_F(OptromMemo, AnUnreadFamilyVersionFailsItsDocument) {
  SDMDevice chip27 = board(0x2261);
  bXmlOutPut = 1;
  fcmodeltest::Capture c;
  // This chip passes the chip rule, so the read is attempted and fails. That must give a nonzero
  // result, unlike the 0 for the chip in ChipRules.
  const int rc = DisplayFFVVersionFromAdapter(&chip27);
  // The output format is a global, put back to plain text before the checks so that later tests do
  // not print XML.
  bXmlOutPut = 0;
  const std::string out = c.take();
  EXPECT_NE(rc, 0) << out;
  EXPECT_THAT(out, HasSubstr("<Status> 1 </Status>"));
  EXPECT_THAT(out, HasSubstr("<ErrorMsg> Unable to read FFV version of HBA instance 3 ZV2772 </ErrorMsg>"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("<FFV>")));
}

}  // namespace
