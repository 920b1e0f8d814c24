// The Fibre Channel layer's parameter, boot, statistics and EDC operations
// through the exports, over the engine's own routines on a simulated host:
// what a write changed reads back, the counters follow the driver's, and a
// port whose NVRAM names a boot target is reported as booting from SAN.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fc_hosts.h"
#include "fcdrv/load/zv_api.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/enginecalls.h"
#include "settings/edc.h"
#include "uapi/exports/fc_exports.h"
#include "uapi/fchelper.h"
#include "zv/clock.h"

namespace {

using fcmodeltest::Capture;
using fcmodeltest::text;
using fcmodeltest::wwn;
namespace fx = zvsim::fixtures;

constexpr const char* kPort = "21:00:02:5a:1e:91:00:00";
constexpr const char* kOther = "21:00:02:5a:1e:91:00:01";
constexpr std::uint16_t kBoard = 0x0176;
constexpr std::uint32_t kIoCount = 100, kIoGrowth = 7;

// One two-port 8 Gb EDC board; the first port's I/O count grows by 7 at each
// read of its counters.
class FcOpsHost : public fcmodeltest::SimulatedPorts {
 protected:
  void SetUp() override {
    SimulatedPorts::SetUp();
    use_install_dir();
    zv::set_clock(&clock_);
    fx::Adapter a("SN-OPS-1", "ZV2562E");
    a.device(0x2532).subsystem(kBoard).pci("0000:71:00").set("profile", "25xx").set("edc_status", 0x10);
    for (const char* w : {kPort, kOther}) {
      std::string node = w;
      node[1] = '0';
      const std::string id = w == kPort ? "p0" : "p1";
      fx::Function f = fx::Function::fc(id, node, w);
      f.set("nvram_image", nvram_file(id + ".bin", wwn(w), wwn(node), kBoard)).function(w == kPort ? 0 : 1);
      if (w == kPort)
        f.set("stats", {{"total_io_count", kIoCount}, {"grow", {{"total_io_count", kIoGrowth}}}});
      a.add(f);
    }
    fx::HostDescription d;
    d.add(a).fc_port("p0", 30).fc_port("p1", 31);
    use(d);
    Capture quiet;
    ASSERT_EQ(TCLIReinitializeDevices(), 0);
    SDMDevice* port = engine_port(kPort);
    ASSERT_NE(port, nullptr);
    CopyToZUAPISDMDevice(port, &copy_);
  }
  void TearDown() override {
    FreeTargetList(&copy_.TargetList);
    {
      Capture quiet;
      FreeMyDeviceList(0);
    }
    zv::set_clock(nullptr);
    SimulatedPorts::TearDown();
    // The semaphores went with the test: the next flash access makes them anew.
    for (int* id : {&api_flash_sem_id, &api_dbupdate_sem_id, &api_dbg_sem_id}) *id = -1;
  }
  static SDMDevice* engine_port(const char* wwpn) {
    const SDMDeviceList* list = GetMyDeviceList();
    for (SDMDevice* d = list != nullptr ? list->firstDevice : nullptr; d != nullptr; d = d->next)
      if (text(d->DevicePortProperty.WWN) == wwpn) return d;
    return nullptr;
  }
  // The parameters as the adapter's NVRAM holds them now.
  ZUAPI_HBAParameters current() {
    ZUAPI_HBAParameters p{};
    ZUAPI_HBAParamsStructErrorFlags flags{};
    Capture quiet;
    EXPECT_EQ(ZUAPI_GetHBAParamsInfo(&copy_, &p, &flags, 1), 0);
    return p;
  }

  zv::VirtualClock clock_;
  ZUAPI_SDMDevice copy_{};
};

TEST_F(FcOpsHost, UpdatedParameterReadsBack) {
  ZUAPI_HBAParameters p = current();
  const std::int32_t before = p.LinkDownTimeout;
  p.LinkDownTimeout = before == 45 ? 60 : 45;
  {
    Capture quiet;
    ASSERT_EQ(ZUAPI_UpdateHBAParameters(&copy_, &p), 0);
  }
  EXPECT_EQ(current().LinkDownTimeout, p.LinkDownTimeout);
  // The engine rebuilt from the adapter reads the same.
  {
    Capture quiet;
    ASSERT_EQ(TCLIReinitializeDevices(), 0);
  }
  EXPECT_EQ(current().LinkDownTimeout, p.LinkDownTimeout);
  int rc = -1;
  {
    Capture quiet;
    rc = ZUAPI_RestoreDefaultNVRAM(&copy_);
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(current().LinkDownTimeout, before);
}

TEST_F(FcOpsHost, BootTargetMakesThePortBootFromSan) {
  std::uint8_t answer = 9;
  ASSERT_EQ(ZUAPI_FCIsConfigureToBootFromSAN(&copy_, &answer), 0);
  EXPECT_EQ(answer, 0);
  ZUAPI_HBAParameters p{};
  {
    Capture quiet;
    ASSERT_EQ(ZUAPI_GetBootDeviceInfo(&copy_, &p, 1), 0);
  }
  const std::uint8_t target[8] = {0x50, 0x00, 0x02, 0x5a, 0x1e, 0x91, 0x00, 0x42};
  p.EnableSelectableBoot = 1;
  for (int i = 0; i < 8; ++i) p.BootPortName[i] = target[i];
  {
    Capture quiet;
    ASSERT_EQ(ZUAPI_SetBootDeviceInfo(&copy_, &p), 0);
  }
  ZUAPI_HBAParameters back{};
  {
    Capture quiet;
    ASSERT_EQ(ZUAPI_GetBootDeviceInfo(&copy_, &back, 1), 0);
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(back.BootPortName[i], target[i]) << i;
  EXPECT_EQ(back.EnableSelectableBoot, 1);
  answer = 0;
  {
    Capture quiet;
    ASSERT_EQ(ZUAPI_FCIsConfigureToBootFromSAN(&copy_, &answer), 0);
  }
  EXPECT_EQ(answer, 1);
}

TEST_F(FcOpsHost, RefreshReadsTheDriversCounters) {
  const std::uint32_t first = copy_.DeviceStatistics.IOCount;
  for (int read = 1; read <= 2; ++read) {
    clock_.advance_seconds(1);
    {
      Capture quiet;
      ASSERT_EQ(ZUAPI_RefreshDeviceStats(&copy_), 0);
    }
    EXPECT_EQ(copy_.DeviceStatistics.IOCount, first + read * kIoGrowth) << read;
  }
  EXPECT_GE(first, kIoCount);
  int rc = -1;
  {
    Capture quiet;
    rc = ZUAPI_ResetDeviceStats(&copy_);
  }
  EXPECT_EQ(rc, 0);
}

TEST_F(FcOpsHost, EdcSettingsOfTheBoard) {
  AdapterEDCSettings s{};
  int rc = -1;
  {
    Capture quiet;
    rc = ZUAPI_GetAdapterEDCSettings(&copy_, &s);
  }
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(s.FlashEDC1, 0);
  EXPECT_EQ(s.RunningEDC1, 1);
}

}  // namespace
