// The version call, the process-wide flags, the port table's MAC search and
// the feature and install-directory setters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sdmgt.h"

namespace {

TEST(Version, TextIsCutToTheBufferAndTheNumberAlwaysReturned) {
  char eight[8];
  std::memset(eight, 'x', sizeof eight);
  // The number holds the four parts of the version, one per byte: 00, 06, 03 and 0x1E, which is
  // 30. Eight bytes of buffer leave room for seven characters and the terminator.
  EXPECT_EQ(SDGetVersioniSCSI(eight, sizeof eight), 0x0006031Eu);
  EXPECT_STREQ(eight, "00.06.0");
  char whole[64];
  EXPECT_EQ(SDGetVersioniSCSI(whole, sizeof whole), 0x0006031Eu);
  EXPECT_STREQ(whole, "00.06.03.30 ZVSDM.DLL 06 IOCTL");
  EXPECT_EQ(SDGetVersioniSCSI(nullptr, 8), 0x0006031Eu);
  char one[1] = {'x'};
  EXPECT_EQ(SDGetVersioniSCSI(one, 1), 0x0006031Eu);
  EXPECT_EQ(one[0], '\0');
  char untouched[4] = {'a', 'b', 'c', 'd'};
  // With size 0 not even a terminator may be written. The pointer starts one byte in, so a write
  // just before it would show as well.
  EXPECT_EQ(SDGetVersioniSCSI(untouched + 1, 0), 0x0006031Eu);
  EXPECT_EQ(std::string(untouched, 4), "abcd");
}

TEST(Flags, AenSupportStaysOffOnAVmwareHost) {
  struct Case {
    int vmware, flag, expected;
  } cases[] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
  for (const Case& c : cases) {
    // The host mark is set before the flag, and the result is the two combined: it is 0 only when
    // both are 0.
    EXPECT_EQ(SDSetIsVMwareOS(c.vmware), 0);
    EXPECT_EQ(SDIsVMwareOS(), c.vmware);
    EXPECT_EQ(SDDisableAENSupport(c.flag), 0);
    EXPECT_EQ(g_DisableAENSupport, c.expected) << c.vmware << "," << c.flag;
  }
  // These flags outlive the test. The host mark is cleared first, since with it set a flag of 0
  // would still end as 1.
  SDSetIsVMwareOS(0);
  SDDisableAENSupport(0);
}

TEST(MacSearch, OnlyTheDiscoverySlotsAreSearched) {
  // Static storage starts zeroed, so the slots not filled below cannot match. Slot 33 lies past
  // the 32 that are searched.
  static SDMGT_DEVICE_ENTRY table[34];
  const std::uint8_t mac5[6] = {0x02, 0x5a, 0x1e, 0, 0, 5};
  const std::uint8_t mac33[6] = {0x02, 0x5a, 0x1e, 0, 0, 33};
  const std::uint8_t mac31[6] = {0x02, 0x5a, 0x1e, 0, 0, 31};
  std::memcpy(table[5].mac_addr, mac5, 6);
  std::memcpy(table[31].mac_addr, mac31, 6);
  std::memcpy(table[33].mac_addr, mac33, 6);
  std::int32_t index = -7;
  EXPECT_EQ(zvutil_MACInTable(table, mac5, &index), 1);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(zvutil_MACInTable(table, mac31, &index), 1);
  EXPECT_EQ(index, 31);
  // A miss must leave the index alone, so callers have to look at the return value.
  index = -7;
  EXPECT_EQ(zvutil_MACInTable(table, mac33, &index), 0);
  EXPECT_EQ(index, -7);
}

TEST(Features, MasksGoInAndComeOutAndNullIsRefused) {
  // Holds only while nothing in the process has set the masks before this test.
  EXPECT_EQ(g_ISDApiFeatures.FeatureMask1, 0u);
  const std::uint32_t in[2] = {0x24, 0x40e};
  EXPECT_EQ(SDISetAPIFeatures(in), SDMGT_NONE);
  std::uint32_t out[2] = {};
  EXPECT_EQ(SDIGetAPIFeatures(out), SDMGT_NONE);
  EXPECT_EQ(out[0], 0x24u);
  EXPECT_EQ(out[1], 0x40eu);
  EXPECT_EQ(SDISetAPIFeatures(nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(SDIGetAPIFeatures(nullptr), SDMGT_INVALID_PARAMETER);
  // The refused null call left the earlier masks in place.
  EXPECT_EQ(g_ISDApiFeatures.FeatureMask2, 0x40eu);
}

TEST(InstallDirectory, KeepsAtMost255CharactersAndClearsTheOldOne) {
  // Stands in for the real record with a longer text, so that 300 characters fit and the cut at
  // 255 can be seen. The cast below relies on text starting at byte 8.
  struct {
    std::uint32_t reserved[2];
    char text[400];
  } rec{};
  std::memset(rec.text, 'd', 300);
  ASSERT_EQ(offsetof(decltype(rec), text), 8u);
  EXPECT_EQ(SDRARADADInit(reinterpret_cast<const SDRARADAD_INIT*>(&rec)), SDMGT_NONE);
  EXPECT_EQ(std::string(g_ISDMInstallDirectory), std::string(255, 'd'));
  std::memset(rec.text, 0, sizeof rec.text);
  std::strcpy(rec.text, "/opt/x");
  EXPECT_EQ(SDRARADADInit(reinterpret_cast<const SDRARADAD_INIT*>(&rec)), SDMGT_NONE);
  EXPECT_STREQ(g_ISDMInstallDirectory, "/opt/x");
  EXPECT_EQ(SDRARADADInit(nullptr), SDMGT_INVALID_PARAMETER);
  EXPECT_STREQ(g_ISDMInstallDirectory, "/opt/x");
}

}  // namespace
