// The device table holds 100 rows and refuses the 101st; its own process,
// since the table only grows.
#include <gtest/gtest.h>

#include "fake_flash.h"

using namespace zv::fu;

namespace {

TEST(DeviceTable, HoldsOneHundredRowsThenRefuses) {
  ASSERT_EQ(gDeviceUpdateFunctionCount, 0);
  for (std::uint32_t i = 0; i < 100; ++i) ASSERT_EQ(zvfutest::register_device(0x9000 + i, 0), ZVFU_STATUS_SUCCESS);
  EXPECT_EQ(gDeviceUpdateFunctionCount, 100);
  EXPECT_EQ(zvfutest::register_device(0x8020, 0), ZVFU_STATUS_FAIL);
  // Registering a known ID again is still fine when the table is full.
  EXPECT_EQ(zvfutest::register_device(0x9000, 0), ZVFU_STATUS_SUCCESS);
  EXPECT_EQ(zvfutest::register_device(0x9063, 0), ZVFU_STATUS_SUCCESS);
  EXPECT_EQ(gDeviceUpdateFunctionCount, 100);
  EXPECT_EQ(zvfuLookupDevice(0x8020), -1);
  EXPECT_EQ(zvfuLookupDevice(0x9063), 99);
}

}  // namespace
