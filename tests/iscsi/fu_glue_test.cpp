// The flash-update callbacks: registration, the layout table the library
// reads, region reads and writes, the running version and status numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fu_glue.h"
#include "iscsi_host.h"
#include "zvfu_lib.h"

namespace {

using iscsitest::IscsiHost;
namespace fx = iscsitest::fx;

// Calls the zvfuISCSI callbacks as the update library does, passing a pointer to an int that holds
// the port handle and taking results through output pointers. The first two tests need no board.
// The others open a simulated Gen2 board at handle 2 and compare what the callbacks return with
// the simulator's own flash or host description.
constexpr SDMGT_HANDLE kGen2 = 2;

// Walks the whole shared table and adds one per matching id, so rows with other ids do not disturb
// the count.
int iscsi_rows() {
  int n = 0;
  for (int i = 0; i < zv::fu::gDeviceUpdateFunctionCount; ++i) {
    const std::uint32_t id = zv::fu::gDeviceUpdateFunctions[i].deviceID;
    n += id == 0x8022 || id == 0x8032 || id == 0x8042;
  }
  return n;
}

// The second call must find the rows already there: three rows after two calls, not six.
TEST(FuGlue, InitRegistersEachChipOnce) {
  zvfuISCSIInit();
  zvfuISCSIInit();
  EXPECT_EQ(iscsi_rows(), 3);
  EXPECT_GE(zv::fu::zvfuLookupDevice(0x8032), 0);
}

// From 1 to 37 the result is 0x20000110 plus n - 1, with the sum written in decimal digits: 10
// gives ...119 and 11 gives ...120, not ...11A. 38 is past the range and falls back to the code of
// 1.
TEST(FuGlue, StatusNumbersReadAsDecimalDigits) {
  struct Case {
    std::uint32_t in;
    SDMGT_STATUS out;
  } cases[] = {{0, 0},           {1, 0x20000110}, {2, 0x20000111},  {10, 0x20000119}, {11, 0x20000120},
               {21, 0x20000130}, {31, 0x20000140}, {37, 0x20000146}, {38, 0x20000110}};
  for (const Case& c : cases) EXPECT_EQ(cnaZVFUStatusToIsdmStatus(c.in), c.out) << c.in;
}

class FuGlueFlash : public IscsiHost {
 protected:
  // The access set is taken before the base fixture starts and dropped after it ends, so it covers
  // the whole life of the open port.
  void SetUp() override {
    take_access_set();
    IscsiHost::SetUp();
    open(kGen2, "zva4xxx", 0, isdm::kModel8242, 0);
  }
  void TearDown() override {
    IscsiHost::TearDown();
    drop_access_set();
  }
  int index_ = static_cast<int>(kGen2);
};

TEST_F(FuGlueFlash, LayoutTableCarriesBareRegionCodes) {
  ZVFU_FLASH_LAYOUT_TABLE* table = nullptr;
  std::uint32_t size = 0;
  ASSERT_EQ(zvfuISCSIGetFlashLayoutTable(&index_, &table, &size), ZVFU_STATUS_SUCCESS);
  ASSERT_NE(table, nullptr);
  // An 8-byte head and 52 rows of 8 bytes: 8 + 416 = 424.
  EXPECT_EQ(size, 424u);
  EXPECT_EQ(table->Size, 424u);
  EXPECT_EQ(table->NoOfRegions, 52u);
  const auto* rows = reinterpret_cast<const zvfu_flash_layout_table_region*>(reinterpret_cast<std::uint8_t*>(table) + 8);
  EXPECT_EQ(rows[0].Region, 0x65u);
  EXPECT_EQ(rows[0].Size, 0x10000u);
  // The callback allocates the table with malloc and the caller owns it.
  std::free(table);

  // A row with an attribute still names its region by the bare code.
  g_Gen2FlashLayoutTable[kGen2][0].attribute = 0x20;
  ASSERT_EQ(zvfuISCSIGetFlashLayoutTable(&index_, &table, &size), ZVFU_STATUS_SUCCESS);
  EXPECT_EQ(reinterpret_cast<const zvfu_flash_layout_table_region*>(reinterpret_cast<std::uint8_t*>(table) + 8)[0].Region,
            0x65u);
  std::free(table);

  // table still holds the pointer just freed, so the null check proves that a failing call clears
  // both outputs.
  int bad = -1;
  EXPECT_EQ(zvfuISCSIGetFlashLayoutTable(&bad, &table, &size), ZVFU_STATUS_FAIL);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(size, 0u);
}

TEST_F(FuGlueFlash, RegionsReadAndWriteFromTheirStart) {
  const auto data = pattern(0x1000, 9);
  // The write callback takes a mutable buffer, so data stays apart as the expected value.
  std::vector<std::uint8_t> copy(data);
  ASSERT_EQ(zvfuISCSIWriteFlashRegion(&index_, 0x71, 0x1000, copy.data()), ZVFU_STATUS_SUCCESS);
  EXPECT_EQ(flash("ZVGEN2", 0x160000, 0x1000), data);
  std::vector<std::uint8_t> back(0x1000);
  ASSERT_EQ(zvfuISCSIReadFlashRegion(&index_, 0x71, 0x1000, back.data()), ZVFU_STATUS_SUCCESS);
  EXPECT_EQ(back, data);
  // A region the flash does not hold, or a write past its end, fails.
  EXPECT_EQ(zvfuISCSIReadFlashRegion(&index_, 0x6E, 16, back.data()), ZVFU_STATUS_FAIL);
  std::vector<std::uint8_t> big(0x2000, 1);
  EXPECT_EQ(zvfuISCSIWriteFlashRegion(&index_, 0x71, 0x2000, big.data()), ZVFU_STATUS_FAIL);
}

TEST_F(FuGlueFlash, RunningVersionNeedsThreeNumbers) {
  struct Case {
    const char* text;
    ZVFU_STATUS rc;
    std::uint32_t major, minor, sub;
  } cases[] = {{"4.2.1", ZVFU_STATUS_SUCCESS, 4, 2, 1}, {"4.2", ZVFU_STATUS_FAIL, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fx::HostDescription h;
    // A Gen2 board (id 0x25 in its board record) whose firmware reports no
    // numbers: the version is the driver's text.
    const std::string board = std::string(32, '0') + "2500" + std::string(92, '0');
    h.add(iscsitest::gen2_adapter(iscsitest::port("02:5a:1e:00:82:00", 0)
                                      .set("nvram", iscsitest::Json::array({{{"at", 8}, {"hex", board}}})),
                                  iscsitest::port("02:5a:1e:00:82:01", 1))
              .set("firmware_version", c.text));
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    setenv("ZV_SIM_HOST", h.write(dir_.file(std::string("v") + c.text + ".json")).c_str(), 1);
    zvsim::current_host();
    // Starting at 9 shows that a failed parse writes zeros to all three, and does not hand out the
    // 4 and 2 it could read.
    std::uint32_t a = 9, b = 9, s = 9;
    EXPECT_EQ(zvfuISCSIGetRunningFirmwareVersion(&index_, &a, &b, &s), c.rc);
    EXPECT_EQ(a, c.major);
    EXPECT_EQ(b, c.minor);
    EXPECT_EQ(s, c.sub);
  }
}

}  // namespace
