// The library as the SNIA loader sees it: the loader reads /etc/hba.conf
// (covered by the test's own in a private mount namespace), registers the
// library and forwards an application's calls to it. The demo host answers.
// The program does not link the library: the loader opens it.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <hbaapi.h>

#include "tempdir.h"
#include "zv/ipc.h"
#include "zv/paths.h"
#include "sysv_sets.h"

namespace {

constexpr HBA_WWN kDemoPort = {{0x21, 0, 0x02, 0x5a, 0x1e, 0xa1, 0, 0}};
constexpr HBA_WWN kDemoArray = {{0x21, 0, 0x02, 0x5a, 0x1e, 0x10, 0, 0}};

class SniaLoader : public testing::Test {
 protected:
  void SetUp() override {
    zvtest::make_dirs(zv::sys_path("/run"));
    ::setenv("ZV_SIM_STATE", dir_.file("state").c_str(), 1);
    ::unsetenv("ZV_SIM_HOST");
  }
  // The library's host-wide semaphores outlive its unload.
  void TearDown() override {
    zvtest::remove_semaphores({0x33D, 0x3D4, 0x333});
  }
  zvtest::TempDir dir_{"snia-loader"};
};

TEST_F(SniaLoader, AnApplicationReachesTheDemoHostThroughTheLoader) {
  ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
  ASSERT_EQ(HBA_GetNumberOfAdapters(), 12u);
  char name[256] = {};
  ASSERT_EQ(HBA_GetAdapterName(0, name), HBA_STATUS_OK);
  EXPECT_STREQ(name, "zelvor-ZV2562-0");
  ASSERT_EQ(HBA_GetAdapterName(3, name), HBA_STATUS_OK);
  EXPECT_STREQ(name, "zelvor-ZV2772-3");

  const HBA_HANDLE h = HBA_OpenAdapter(const_cast<char*>("zelvor-ZV2562-0"));
  ASSERT_NE(h, HBA_HANDLE_INVALID);
  HBA_ADAPTERATTRIBUTES a{};
  ASSERT_EQ(HBA_GetAdapterAttributes(h, &a), HBA_STATUS_OK);
  EXPECT_STREQ(a.Manufacturer, "Zelvor");
  EXPECT_STREQ(a.Model, "ZV2562");
  EXPECT_STREQ(a.SerialNumber, "ZV25A10001");
  EXPECT_STREQ(a.DriverName, "zvnativefc");

  HBA_PORTATTRIBUTES p{};
  ASSERT_EQ(HBA_GetAdapterPortAttributes(h, 0, &p), HBA_STATUS_OK);
  EXPECT_EQ(std::memcmp(p.PortWWN.wwn, kDemoPort.wwn, 8), 0);
  EXPECT_EQ(p.PortState, HBA_PORTSTATE_ONLINE);
  EXPECT_EQ(p.NumberofDiscoveredPorts, 3u);

  HBA_PORTATTRIBUTES remote{};
  ASSERT_EQ(HBA_GetPortAttributesByWWN(h, kDemoArray, &remote), HBA_STATUS_OK);
  EXPECT_EQ(std::memcmp(remote.PortWWN.wwn, kDemoArray.wwn, 8), 0);

  HBA_PORTSTATISTICS s{};
  ASSERT_EQ(HBA_GetPortStatistics(h, 0, &s), HBA_STATUS_OK);
  EXPECT_EQ(s.SecondsSinceLastReset, -1);

  // The name server's port name for the array's address (GPN_ID).
  std::uint8_t req[20] = {0x01, 0, 0, 0, 0xFC, 0x02, 0, 0, 0x01, 0x12, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x05, 0x00};
  std::uint8_t rsp[64] = {};
  HBA_UINT32 size = sizeof rsp;
  ASSERT_EQ(HBA_SendCTPassThruV2(h, kDemoPort, req, sizeof req, rsp, &size), HBA_STATUS_OK);
  EXPECT_EQ(rsp[8], 0x80) << "accepted";
  EXPECT_EQ(std::memcmp(rsp + 16, kDemoArray.wwn, 8), 0);

  HBA_CloseAdapter(h);
  EXPECT_EQ(HBA_FreeLibrary(), HBA_STATUS_OK);
}

}  // namespace
