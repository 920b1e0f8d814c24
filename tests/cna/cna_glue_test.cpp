// The flash-update glue, from the library's objects where its own copy of
// the device table can be seen: registering twice leaves one row per
// device ID, each with all five callbacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "flash_road.h"
#include "region_writers.h"
#include "sdmapi.h"
#include "zv/clock.h"
#include "zvfu_lib.h"

namespace {

TEST(CnaFlashGlue, RegistersEachFamilyOnce) {
  ASSERT_EQ(cnaZVFUInit(), 0);
  ASSERT_EQ(cnaZVFUInit(), 0);
  ASSERT_EQ(zv::fu::gDeviceUpdateFunctionCount, 3);
  const std::uint32_t want[] = {0x8020, 0x8030, 0x8040};
  for (int i = 0; i < 3; ++i) {
    const DEVICE_UPDATE_FUNCTIONS& row = zv::fu::gDeviceUpdateFunctions[i];
    EXPECT_EQ(row.deviceID, want[i]);
    EXPECT_NE(row.zvfuReadFlashRegion, nullptr);
    EXPECT_NE(row.zvfuWriteFlashRegion, nullptr);
    EXPECT_NE(row.zvfuGetFlashLayoutTable, nullptr);
    EXPECT_NE(row.zvfuLogMsg, nullptr);
    EXPECT_NE(row.zvfuGetRunningFirmwareVersion, nullptr);
  }
  EXPECT_EQ(zv::fu::zvfuLookupDevice(0x8022), -1) << "the iSCSI functions are the iSCSI library's";
}

// The converged road's region writer: busy answers are waited out at most
// ten times, one second apart on the sleep seam; any other answer ends it,
// a reset-disabled answer included, and is what the caller gets.
std::vector<std::uint32_t> g_answers;
std::size_t g_calls = 0;
std::uint32_t scripted(int, std::uint16_t disable_reset, std::uint8_t*, std::uint32_t, std::uint32_t) {
  EXPECT_EQ(disable_reset, 0);
  const std::uint32_t a = g_calls < g_answers.size() ? g_answers[g_calls] : g_answers.back();
  ++g_calls;
  return a;
}

TEST(CnaFlashGlue, RegionWriterWaitsOutBusyOnly) {
  zv::VirtualClock clock;
  zv::set_clock(&clock);
  ::setenv("ZV_SLEEP_SCALE", "1", 1);
  struct Case {
    std::vector<std::uint32_t> answers;
    std::uint32_t result;
    std::size_t calls;
    std::uint64_t slept_ms;
  } cases[] = {
      {{0}, 0, 1, 0},
      {{SDMGT_DEVICE_BUSY, SDMGT_DEVICE_BUSY, 0}, 0, 3, 2000},
      {{SDMGT_DEVICE_BUSY}, SDMGT_DEVICE_BUSY, 10, 10000},
      {{SDMGT_UPDATED_NOT_ACTIVATED}, SDMGT_UPDATED_NOT_ACTIVATED, 1, 0},
      {{SDMGT_UNKNOWN}, SDMGT_UNKNOWN, 1, 0},
  };
  for (const Case& c : cases) {
    g_answers = c.answers;
    g_calls = 0;
    const std::uint64_t start = clock.monotonic_ms();
    std::uint8_t buf[4] = {};
    EXPECT_EQ(cna::write_region_with_retries(scripted, "test", 3, buf, 0x97, sizeof buf), c.result);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(clock.monotonic_ms() - start, c.slept_ms);
  }
  EXPECT_EQ(cna::write_region_with_retries(nullptr, "test", 3, nullptr, 0x97, 0), SDMGT_COMMAND_NOT_SUPPORTED);
  zv::set_clock(nullptr);
}

}  // namespace
