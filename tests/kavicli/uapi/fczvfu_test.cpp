// The Fibre Channel layer's flash-access callbacks: the status translation,
// the running firmware version, the registration in the main library's copy
// of the flash-update library, the two-step layout read (against a stand-in
// driver and on the demo host's converged port) and the library reading the
// versions on that port through the callbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/ossimpl.h"
#include "core/prefs.h"
#include "fc_hosts.h"
#include "fcmodel/engine/devicelist.h"
#include "optrom/regionio.h"
#include "uapi/fc/fczvfu.h"
#include "zvfu_lib.h"
#include "zvsim/faults.h"

namespace {

using fcmodeltest::Capture;

TEST(FcZvfuStatus, EveryFlashUpdateStatusHasItsUnifiedApiStatus) {
  const std::pair<std::uint32_t, int> table[] = {
      {0, 0},   {2, 38},  {3, 39},  {4, 40},  {5, 41},  {6, 42},  {7, 43},  {9, 44},  {10, 52},
      {11, 45}, {12, 46}, {13, 47}, {14, 48}, {15, 47}, {16, 49}, {17, 50}, {18, 51}, {19, 52},
      {20, 53}, {21, 54}, {22, 55}, {23, 56}, {24, 57}, {25, 58}, {26, 59}, {34, 60}, {35, 61},
      // Whatever has no row of its own is a flash-update failure.
      {1, 37},  {8, 37},  {27, 37}, {28, 37}, {29, 37}, {33, 37}, {36, 37}, {37, 37}, {0xFFFFFFFFu, 37},
  };
  for (const auto& [from, to] : table) EXPECT_EQ(fcZVFUStatusToCNAStatus(from), to) << from;
}

TEST(FcZvfuVersion, TheRunningFirmwareTextGivesThreeNumbersOrAsManyAsItHas) {
  struct Case {
    const char* text;
    std::uint32_t major, minor, sub;
    ZVFU_STATUS result;
  };
  const Case cases[] = {
      {"8.02.01", 8, 2, 1, 0},
      {"8.2", 8, 2, 0, 1},
      {"9.08.02 (d2)", 9, 8, 2, 0},
      {"", 0, 0, 0, 1},
      {"v8.1.1", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SDMDevice d{};
    std::strncpy(d.DeviceNodeProperty.FirmwareVersion, c.text, sizeof d.DeviceNodeProperty.FirmwareVersion);
    std::uint32_t major = 77, minor = 77, sub = 77;
    EXPECT_EQ(fcZVFUGetRunningFirmwareVersion(&d, &major, &minor, &sub), c.result) << c.text;
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
    EXPECT_EQ(sub, c.sub) << c.text;
  }
  // A text that fills the whole field has no end of its own.
  SDMDevice full{};
  std::memset(full.DeviceNodeProperty.FirmwareVersion, 'x', sizeof full.DeviceNodeProperty.FirmwareVersion);
  std::memcpy(full.DeviceNodeProperty.FirmwareVersion, "7.3", 3);
  std::uint32_t major = 0, minor = 0, sub = 0;
  EXPECT_EQ(fcZVFUGetRunningFirmwareVersion(&full, &major, &minor, &sub), 1);
  EXPECT_EQ(major, 7u);
  EXPECT_EQ(minor, 3u);
}

// ---- registration -----------------------------------------------------------

ZVFU_STATUS other_read(void*, std::uint32_t, std::uint32_t, std::uint8_t*) { return 0; }

TEST(FcZvfuInit, RegistersFourDeviceIdsOnceAndLeavesAnotherUsersRowAlone) {
  using zv::fu::gDeviceUpdateFunctionCount;
  using zv::fu::gDeviceUpdateFunctions;
  gDeviceUpdateFunctionCount = 0;
  ASSERT_EQ(zv::fu::zvfuRegisterDevice({0x8031, other_read, nullptr, nullptr, nullptr, nullptr}), 0);
  fcZVFUInit();
  fcZVFUInit();
  ASSERT_EQ(gDeviceUpdateFunctionCount, 4) << "not eight";
  EXPECT_EQ(gDeviceUpdateFunctions[0].deviceID, 0x8031u);
  EXPECT_EQ(gDeviceUpdateFunctions[0].zvfuReadFlashRegion, &other_read) << "the other user's row stays";
  EXPECT_EQ(gDeviceUpdateFunctions[0].zvfuWriteFlashRegion, nullptr);
  const std::uint32_t ids[] = {0x8021, 0x8041, 0x2031};
  for (int i = 1; i < 4; ++i) {
    const DEVICE_UPDATE_FUNCTIONS& row = gDeviceUpdateFunctions[i];
    EXPECT_EQ(row.deviceID, ids[i - 1]);
    EXPECT_EQ(row.zvfuReadFlashRegion, &fcZVFUReadFlashRegion);
    EXPECT_EQ(row.zvfuWriteFlashRegion, &fcZVFUWriteFlashRegion);
    EXPECT_EQ(row.zvfuGetFlashLayoutTable, &fcZVFUGetFlashLayoutTable);
    EXPECT_EQ(row.zvfuLogMsg, &fcZVFULogMsg);
    EXPECT_EQ(row.zvfuGetRunningFirmwareVersion, &fcZVFUGetRunningFirmwareVersion);
  }
  gDeviceUpdateFunctionCount = 0;
}

// ---- the layout table through a stand-in driver ----------------------------

struct LayoutScript {
  std::uint32_t count = 7;
  SDMGT_STATUS first = SDMGT_BUFFER_TOO_SMALL;
  SDMGT_STATUS second = SDMGT_NONE;
  int calls = 0;
  std::uint32_t second_room = 0;
  // What the second answer claims as its row count, when not the room.
  std::optional<std::uint32_t> claimed;
};
LayoutScript* g_script = nullptr;

SDMGT_STATUS scripted_layout(int, std::uint16_t, SDM_OPT_ROM_LAYOUT* layout) {
  LayoutScript& s = *g_script;
  if (++s.calls == 1) {
    layout->NoOfRegions = s.count;
    return s.first;
  }
  s.second_room = layout->NoOfRegions;
  layout->Size = s.count * 16;
  // Every row the count names: a block smaller than 8 + 8 n shows here.
  auto* rows = reinterpret_cast<std::uint8_t*>(layout) + 8;
  for (std::uint32_t i = 0; i < s.count; ++i) {
    const SDM_OPT_ROM_REGION r{0x10 + i, 0x1000 * (i + 1)};
    std::memcpy(rows + 8 * i, &r, sizeof r);
  }
  if (s.claimed) layout->NoOfRegions = *s.claimed;
  return s.second;
}

const zv::optrom::SdFlashCalls kScripted{scripted_layout, SDGetOptionRomEx, SDUpdateOptionRomEx, SDUpdateOptionRomEx2};

TEST(FcZvfuLayout, TheSecondReadFillsATableOfEightPlusEightNBytes) {
  LayoutScript script;
  g_script = &script;
  zv::optrom::set_sd_flash_calls(&kScripted);
  SDMDevice d{};
  ZVFU_FLASH_LAYOUT_TABLE* table = nullptr;
  std::uint32_t size = 0;
  EXPECT_EQ(fcZVFUGetFlashLayoutTable(&d, &table, &size), 0);
  EXPECT_EQ(script.second_room, 7u);
  EXPECT_EQ(size, 64u);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->NoOfRegions, 7u);
  zvfu_flash_layout_table_region last{};
  std::memcpy(&last, reinterpret_cast<std::uint8_t*>(table) + 8 + 6 * 8, sizeof last);
  EXPECT_EQ(last.Region, 0x16u);
  EXPECT_EQ(last.Size, 0x7000u);
  std::free(table);  // as the flash-update library does

  struct Case {
    std::uint32_t count;
    SDMGT_STATUS first, second;
    int calls;
    const char* why;
  };
  const Case failing[] = {
      {7, SDMGT_BUFFER_TOO_SMALL, SDMGT_UNKNOWN, 2, "the second read fails: its block is freed"},
      {7, SDMGT_DEV_NOT_FOUND, SDMGT_NONE, 1, "the first read fails otherwise than too small"},
      {0xFFFFFFFFu, SDMGT_BUFFER_TOO_SMALL, SDMGT_NONE, 1, "a count no table has: nothing allocated"},
  };
  for (const Case& c : failing) {
    script = LayoutScript{c.count, c.first, c.second, 0, 0, std::nullopt};
    table = reinterpret_cast<ZVFU_FLASH_LAYOUT_TABLE*>(&script);  // overwritten on every path
    size = 99;
    EXPECT_EQ(fcZVFUGetFlashLayoutTable(&d, &table, &size), 1) << c.why;
    EXPECT_EQ(table, nullptr) << c.why;
    EXPECT_EQ(size, 0u) << c.why;
    EXPECT_EQ(script.calls, c.calls) << c.why;
  }
  zv::optrom::set_sd_flash_calls(nullptr);
  g_script = nullptr;
}

// A second answer that claims more rows than the first gave room for: the
// table handed to the flash-update library counts only the rows it holds.
TEST(FcZvfuLayout, TheTableCountsNoMoreRowsThanItHolds) {
  LayoutScript script;
  script.claimed = 50;
  g_script = &script;
  zv::optrom::set_sd_flash_calls(&kScripted);
  SDMDevice d{};
  ZVFU_FLASH_LAYOUT_TABLE* table = nullptr;
  std::uint32_t size = 0;
  EXPECT_EQ(fcZVFUGetFlashLayoutTable(&d, &table, &size), 0);
  zv::optrom::set_sd_flash_calls(nullptr);
  g_script = nullptr;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(table->NoOfRegions, 7u);
  std::free(table);
}

// ---- the demo host's converged port -----------------------------------------

class DemoConvergedPort : public fcmodeltest::SimulatedPorts {
 protected:
  void SetUp() override {
    SimulatedPorts::SetUp();
    use_install_dir();
    {
      Capture quiet;
      ASSERT_EQ(TCLIReinitializeDevices(), 0);
    }
    for (SDMDevice* d : fcmodeltest::devices())
      if (d->DeviceChipProperty.DeviceID == 0x8021 && port_ == nullptr) port_ = d;
    std::string seen;
    for (SDMDevice* d : fcmodeltest::devices()) seen += std::to_string(d->DeviceChipProperty.DeviceID) + " ";
    ASSERT_NE(port_, nullptr) << "the demo host's converged board; seen: " << seen;
    zv::fu::gDeviceUpdateFunctionCount = 0;
  }
  void TearDown() override {
    zv::fu::gDeviceUpdateFunctionCount = 0;
    {
      Capture quiet;
      FreeMyDeviceList(0);
    }
    SimulatedPorts::TearDown();
  }
  SDMDevice* port_ = nullptr;
};

// One test: a second build of the device list in one process does not
// list the demo host's converged ports again.
TEST_F(DemoConvergedPort, LayoutReadsWritesAndTheLibrarysVersionReadGoThroughTheCallbacks) {
  // The layout: more rows than the first read has room for, all of them.
  ZVFU_FLASH_LAYOUT_TABLE* table = nullptr;
  std::uint32_t size = 0;
  ASSERT_EQ(fcZVFUGetFlashLayoutTable(port_, &table, &size), 0);
  ASSERT_NE(table, nullptr);
  const std::uint32_t n = table->NoOfRegions;
  EXPECT_GT(n, 1u);
  EXPECT_EQ(size, 8 + 8 * n);
  std::vector<std::uint8_t> direct(8 + 8 * n, 0);
  auto* layout = reinterpret_cast<SDM_OPT_ROM_LAYOUT*>(direct.data());
  layout->NoOfRegions = n;
  ASSERT_EQ(SDGetOptionRomLayout(static_cast<int>(port_->DeviceHandle), 0, layout), SDMGT_NONE);
  EXPECT_EQ(std::memcmp(table, direct.data(), direct.size()), 0);
  std::free(table);

  // A region written through the write callback reads back through the read
  // callback.
  constexpr std::uint32_t kNicBoot = 0x2E;
  ASSERT_EQ(OSSInitCriticalSection(), 0);
  const int sized = GetOptionROMRegionSize(port_, kNicBoot, &size);
  OSSDeleteCriticalSection();
  ASSERT_EQ(sized, 0);
  std::vector<std::uint8_t> original(size, 0);
  ASSERT_EQ(fcZVFUReadFlashRegion(port_, kNicBoot, size, original.data()), 0);
  std::vector<std::uint8_t> data(size);
  for (std::uint32_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i ^ 0x3C);
  ASSERT_EQ(fcZVFUWriteFlashRegion(port_, kNicBoot, size, data.data()), 0);
  std::vector<std::uint8_t> back(size, 0);
  ASSERT_EQ(fcZVFUReadFlashRegion(port_, kNicBoot, size, back.data()), 0);
  EXPECT_EQ(back, data);
  EXPECT_EQ(fcZVFUReadFlashRegion(port_, 0x99, size, back.data()), 1) << "a region the port lacks";
  // The board's boot code back, for the version read below.
  ASSERT_EQ(fcZVFUWriteFlashRegion(port_, kNicBoot, size, original.data()), 0);

  // The library finds the port's device ID only once registered, then reads
  // the board's regions through the layout and read callbacks.
  ZVFU_FW_IMAGE_VERSIONS v{};
  ZVFU_STATUS unregistered = 0, registered = 0;
  std::uint64_t reads_unregistered = 0, reads_registered = 0;
  {
    Capture quiet;
    zvsim::Faults::reset();
    unregistered = zv::fu::zvfuGetFlashVersions(port_, 0x8021, 0, &v);
    reads_unregistered = zvsim::Faults::calls(zvsim::Channel::fc, 21);
    fcZVFUInit();
    registered = zv::fu::zvfuGetFlashVersions(port_, 0x8021, port_->DeviceChipProperty.ChipType, &v);
    reads_registered = zvsim::Faults::calls(zvsim::Channel::fc, 21);
  }
  EXPECT_EQ(unregistered, ZVFU_STATUS_UNKNOWN_DEVICE);
  EXPECT_EQ(reads_unregistered, 0u);
  EXPECT_EQ(registered, ZVFU_STATUS_SUCCESS);
  EXPECT_STRNE(v.NICFirmwareVersion, "") << "the firmware region read too";
  EXPECT_GT(reads_registered, 0u) << "the VPD region read through the driver";
}

}  // namespace
