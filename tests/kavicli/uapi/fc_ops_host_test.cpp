// The Fibre Channel layer's parameter, boot, statistics and EDC operations
// through the exports, over the engine's own routines on a simulated host:
// what a write changed reads back, the counters follow the driver's, and a
// port whose NVRAM names a boot target is reported as booting from SAN.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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

// The engine's working image of a port is read when its device list is
// built: each write the API makes starts from the port as it stands, so what
// another program changed since stays.
TEST_F(FcOpsHost, WritesKeepWhatAnotherProgramChangedSince) {
  SDMDevice* port = engine_port(kPort);
  ASSERT_NE(port, nullptr);
  const int handle = static_cast<int>(port->DeviceHandle);
  // A setting is a variable of the driver interface, or a raw byte (the
  // alternate names the defaults carry over lie at 384-399).
  struct Setting {
    int variable;
    int byte;
  };
  const auto get = [&](std::uint8_t* image, Setting s) {
    return s.byte >= 0 ? image[s.byte] : SDGetVariableValue(handle, image, static_cast<EnumNVRAMVar>(s.variable));
  };
  const auto stored = [&](Setting s) {
    std::uint8_t image[512] = {};
    EXPECT_EQ(SDGetNVRam(handle, 0, 1, image, sizeof image), 0u);
    return get(image, s);
  };
  // Another program's change, straight to the adapter.
  const auto change_elsewhere = [&](Setting s, std::uint32_t value) {
    std::uint8_t image[512] = {};
    ASSERT_EQ(SDGetNVRam(handle, 0, 1, image, sizeof image), 0u);
    if (s.byte >= 0)
      image[s.byte] = static_cast<std::uint8_t>(value);
    else
      SDSetVariableValue(handle, image, static_cast<EnumNVRAMVar>(s.variable), value);
    ASSERT_EQ(SDUpdateNVRam(handle, 1, 3, image, sizeof image), 0u);
  };
  const struct {
    const char* what;
    Setting setting;
    std::uint32_t value;
    std::function<int()> write;
  } cases[] = {
      {"a boot device, then the parameters from the initial image", {NVRAMVarBootNodeName0, -1}, 0x50,
       [&] {
         ZUAPI_HBAParameters p{};
         ZUAPI_HBAParamsStructErrorFlags flags{};
         if (const int rc = ZUAPI_GetHBAParamsInfo(&copy_, &p, &flags, 0); rc != 0) return rc;
         p.LinkDownTimeout = 33;
         return ZUAPI_UpdateHBAParameters(&copy_, &p);
       }},
      {"the login retry count, then the boot settings from the initial image", {NVRAMVarRetryCount, -1}, 22,
       [&] {
         ZUAPI_HBAParameters p{};
         if (const int rc = ZUAPI_GetBootDeviceInfo(&copy_, &p, 0); rc != 0) return rc;
         return ZUAPI_SetBootDeviceInfo(&copy_, &p);
       }},
      {"an alternate name, then the defaults", {-1, 390}, 0x5A, [&] { return ZUAPI_RestoreDefaultNVRAM(&copy_); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    change_elsewhere(c.setting, c.value);
    int rc = -1;
    {
      Capture quiet;
      rc = c.write();
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(stored(c.setting), c.value);
    if (c.setting.variable == NVRAMVarBootNodeName0)
      EXPECT_EQ(stored({NVRAMVarLinkDownTimeout, -1}), 33u) << "the API's own change is written too";
  }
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
