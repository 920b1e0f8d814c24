// Port discovery against the simulated iSCSI driver: the nodes of each
// driver name (one made from its sysfs entry), the port table across
// rescans on a virtual clock, and the small per-port questions.
#include <gtest/gtest.h>

#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zv/clock.h"
#include "zv/devnode.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/iscsi.h"
#include "zvutil.h"

namespace {

using zvsim::IscsiDriver;
using zvsim::IscsiFault;
namespace fx = zvsim::fixtures;
using fx::Json;

std::string mac_text(int n) {
  char b[24];
  std::snprintf(b, sizeof b, "02:5a:1e:00:00:%02x", n);
  return b;
}

fx::Function port(int mac, const char* driver, int instance, const char* node = "dev") {
  return fx::Function::iscsi(mac_text(mac)).set("iscsi_driver", driver).set("instance", instance).set("node", node);
}

class Discovery : public testing::Test {
 protected:
  void SetUp() override {
    zv::set_clock(&clock_);
    g_AccessMutexHandle = CreateiSDMAccessMutex(g_AccessMutexKey);
    ASSERT_GE(g_AccessMutexHandle, 0);
    for (auto& e : globalDevice) e = SDMGT_DEVICE_ENTRY{};
    updatedLast = 0;
    OSD_Kernel2_4 = -1;
  }
  void TearDown() override {
    for (auto& e : globalDevice) {
      if (e.handle > 0) zv::dev_close(e.handle);
      e = SDMGT_DEVICE_ENTRY{};
    }
    semctl(g_AccessMutexHandle, 0, IPC_RMID);
    g_AccessMutexHandle = -1;
    g_IsVMwareOS = 0;
    g_DisableAENSupport = 0;
    zv::set_clock(nullptr);
  }

  // Each description goes to a new file, so the simulator reads it again.
  void use(fx::HostDescription h) {
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    const std::string path = dir_.file("host" + std::to_string(++hosts_) + ".json");
    setenv("ZV_SIM_HOST", h.write(path).c_str(), 1);
    zvsim::current_host();
    IscsiDriver::reset_faults();
    IscsiDriver::clear_requests();
  }

  // The usual host: two ports behind "zva4022" and one "zvis" port whose
  // node has to be made from sysfs.
  static fx::HostDescription two_drivers(bool swapped = false, bool second_gone = false) {
    fx::HostDescription h;
    fx::Adapter a("ZV4022A", "ZVA4052C");
    // A driver numbers its ports from 0: the one left takes 0.
    a.device(0x4022).pci("0000:0d:00").add(port(1, "zva4022", swapped && !second_gone ? 1 : 0));
    if (!second_gone) a.add(port(2, "zva4022", swapped ? 0 : 1));
    h.add(a);
    h.add(fx::Adapter("ZVGEN2B", "ZVE8242").device(0x8022).pci("0000:0e:00").add(port(0x10, "zvis", 0, "sysfs")));
    h.set("files", {{"char_devices", Json::array({{{"driver", "zvis"}, {"major", 245}, {"minor", 300}}})}});
    return h;
  }

  static int index_of_mac(int mac) {
    const std::uint8_t want[6] = {0x02, 0x5a, 0x1e, 0, 0, static_cast<std::uint8_t>(mac)};
    for (int i = 0; i < isdm::kDeviceCount; ++i)
      if (std::memcmp(globalDevice[i].mac_addr, want, 6) == 0 && globalDevice[i].phys_path[0] != '\0') return i;
    return -1;
  }

  static std::size_t scans() {
    std::size_t n = 0;
    for (const auto& r : IscsiDriver::requests()) n += r.request == 0xff ? 1 : 0;
    return n;
  }

  zv::VirtualClock clock_;
  zvtest::TempDir dir_{"hosts"};
  int hosts_ = 0;
};

TEST_F(Discovery, FillsTheTableFromEveryDriverNode) {
  use(two_drivers());
  EXPECT_EQ(OSD_LoadLib(), 0u);
  const int a = index_of_mac(1), b = index_of_mac(2), c = index_of_mac(0x10);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  EXPECT_STREQ(globalDevice[a].phys_path, "/dev//zva4022");
  EXPECT_STREQ(globalDevice[a].model, "zva4022");
  EXPECT_EQ(globalDevice[a].drvr_inst, 0);
  EXPECT_EQ(globalDevice[b].drvr_inst, 1);
  EXPECT_EQ(globalDevice[a].hbaCount, 2);
  EXPECT_EQ(globalDevice[a].stale, 0);
  EXPECT_STREQ(globalDevice[c].phys_path, "/dev//zvis");
  EXPECT_EQ(globalDevice[c].hbaCount, 1);
  // Unused entries hold no instance.
  EXPECT_EQ(globalDevice[3].drvr_inst, 255);

  // The "zvis" node was made from "245:300": a minor above 255 needs the
  // system's encoding, not a shift by 8.
  auto made = IscsiDriver::nodes_made();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].name, "zvis");
  EXPECT_EQ(made[0].dir, ZV_DEVDIR_DEV);
  EXPECT_EQ(made[0].mode, static_cast<std::uint32_t>(S_IFCHR | 0600));
  EXPECT_EQ(made[0].dev, static_cast<std::uint64_t>(makedev(245, 300)));
  EXPECT_EQ(major(made[0].dev), 245u);
  EXPECT_EQ(minor(made[0].dev), 300u);
}

TEST_F(Discovery, RescansOnlyAfterFiveSeconds) {
  use(two_drivers());
  SDMGT_HANDLE opened = 99;
  const int a = [&] {
    OSD_LoadLib();
    return index_of_mac(1);
  }();
  ASSERT_GE(a, 0);
  const std::size_t first = scans();
  clock_.advance_seconds(4);
  // The model read is not there yet: the open says so but keeps its handle.
  EXPECT_EQ(OSD_OpenDevice(a, &opened), SDMGT_INVALID_HANDLE);
  EXPECT_EQ(opened, static_cast<SDMGT_HANDLE>(a));
  EXPECT_GT(globalDevice[a].handle, 2);
  EXPECT_EQ(g_fd[a], globalDevice[a].handle);
  EXPECT_EQ(scans(), first);
  clock_.advance_seconds(6);
  EXPECT_EQ(OSD_OpenDevice(a, &opened), SDMGT_INVALID_HANDLE);
  EXPECT_GT(scans(), first);
  EXPECT_EQ(index_of_mac(1), a);
}

TEST_F(Discovery, PortsKeepTheirEntriesAcrossRescans) {
  use(two_drivers());
  ASSERT_EQ(OSD_LoadLib(), 0u);
  const int a = index_of_mac(1), b = index_of_mac(2), c = index_of_mac(0x10);

  // The two ports swap instances: both entries follow, neither is lost.
  use(two_drivers(/*swapped=*/true));
  clock_.advance_seconds(6);
  ASSERT_EQ(OSD_LoadLib(), 0u);
  EXPECT_EQ(index_of_mac(1), a);
  EXPECT_EQ(index_of_mac(2), b);
  EXPECT_EQ(globalDevice[a].drvr_inst, 1);
  EXPECT_EQ(globalDevice[b].drvr_inst, 0);
  EXPECT_EQ(index_of_mac(0x10), c);

  // The second port goes: its unopened entry is cleared.
  use(two_drivers(true, /*second_gone=*/true));
  clock_.advance_seconds(6);
  OSD_LoadLib();
  EXPECT_EQ(index_of_mac(2), -1);
  EXPECT_EQ(globalDevice[b].phys_path[0], '\0');
  EXPECT_EQ(globalDevice[b].drvr_inst, 255);
  EXPECT_EQ(index_of_mac(1), a);
  EXPECT_EQ(globalDevice[a].drvr_inst, 0);
}

TEST_F(Discovery, ASwapOnOneNodeLeavesAnotherNodesPortAlone) {
  // Instance numbers count per node: "zva4010" has D at 0, "zva4022" has A
  // at 0 and B at 1; then A and B swap.
  auto host = [](bool swapped) {
    fx::HostDescription h;
    h.add(fx::Adapter("ZV4010D", "ZVA4010C").device(0x4010).pci("0000:0c:00").add(port(0xd, "zva4010", 0)));
    h.add(fx::Adapter("ZV4022A", "ZVA4052C")
              .device(0x4022)
              .pci("0000:0d:00")
              .add(port(0xa, "zva4022", swapped ? 1 : 0))
              .add(port(0xb, "zva4022", swapped ? 0 : 1)));
    return h;
  };
  use(host(false));
  ASSERT_EQ(OSD_LoadLib(), 0u);
  const int d = index_of_mac(0xd), a = index_of_mac(0xa), b = index_of_mac(0xb);
  ASSERT_GE(d, 0);
  ASSERT_LT(d, a);
  use(host(true));
  clock_.advance_seconds(6);
  ASSERT_EQ(OSD_LoadLib(), 0u);
  EXPECT_EQ(globalDevice[d].drvr_inst, 0);
  EXPECT_EQ(globalDevice[a].drvr_inst, 1);
  EXPECT_EQ(globalDevice[b].drvr_inst, 0);
  // D's requests still reach its own port.
  // (No model read is served here: the open says so and keeps its handle.)
  SDMGT_HANDLE opened = 0;
  EXPECT_EQ(OSD_OpenDevice(d, &opened), SDMGT_INVALID_HANDLE);
  ASSERT_GT(globalDevice[d].handle, 2);
  std::int32_t count = 0;
  EXPECT_EQ(OSD_GetHBACount(d, &count), 0u);
  EXPECT_EQ(count, 1);
}

TEST_F(Discovery, AnOpenedPortStaysWhenItVanishes) {
  use(two_drivers());
  ASSERT_EQ(OSD_LoadLib(), 0u);
  const int b = index_of_mac(2);
  SDMGT_HANDLE opened = 0;
  OSD_OpenDevice(b, &opened);
  use(two_drivers(false, /*second_gone=*/true));
  clock_.advance_seconds(6);
  OSD_LoadLib();
  EXPECT_STREQ(globalDevice[b].phys_path, "/dev//zva4022");
  EXPECT_EQ(globalDevice[b].stale, 1);
}

TEST_F(Discovery, AFailedMacQuerySkipsOnlyThatInstance) {
  fx::HostDescription h;
  h.add(fx::Adapter("ZV4022A", "ZVA4052C")
            .device(0x4022)
            .pci("0000:0d:00")
            .add(port(1, "zva4xxx", 0).set("portal_status", 1))
            .add(port(2, "zva4xxx", 1)));
  use(h);
  OSD_LoadLib();
  EXPECT_EQ(index_of_mac(1), -1);
  const int b = index_of_mac(2);
  ASSERT_GE(b, 0);
  EXPECT_EQ(globalDevice[b].drvr_inst, 1);
  EXPECT_EQ(globalDevice[b].hbaCount, 2);
}

TEST_F(Discovery, HypervisorNodeTurnsEventsOff) {
  fx::HostDescription h;
  h.add(fx::Adapter("ZVESX", "ZVE8242").device(0x8022).pci("0000:0d:00").add(port(1, "zva4xxx", 0, "vmkdriver")));
  use(h);
  EXPECT_EQ(OSD_InitialOSCheck("zva4xxx"), 0);
  EXPECT_EQ(g_IsVMwareOS, 1);
  EXPECT_EQ(g_DisableAENSupport, 1);
  // Its ports are found through the hypervisor's directory.
  OSD_LoadLib();
  const int a = index_of_mac(1);
  ASSERT_GE(a, 0);
  EXPECT_STREQ(globalDevice[a].phys_path, "/vmfs/devices/char/vmkdriver//zva4xxx");
}

TEST_F(Discovery, NoHypervisorNodeNoChange) {
  use(two_drivers());
  EXPECT_EQ(OSD_InitialOSCheck("zva4xxx"), 0);
  EXPECT_EQ(g_IsVMwareOS, 0);
  EXPECT_EQ(g_DisableAENSupport, 0);
}

TEST_F(Discovery, AFullTableEndsTheScan) {
  fx::HostDescription h;
  // 32 ports fill the table; the 33rd has no entry left.
  for (int a = 0; a < 8; ++a) {
    fx::Adapter ad("ZVFULL" + std::to_string(a), "ZVE8242");
    ad.device(0x8022).pci("0000:" + std::to_string(20 + a) + ":00");
    for (int f = 0; f < 4; ++f) ad.add(port(a * 4 + f + 1, "zva4xxx", a * 4 + f));
    h.add(ad);
  }
  h.add(fx::Adapter("ZVLAST", "ZVA4052C").device(0x4022).pci("0000:30:00").add(port(0x40, "zva4022", 0)));
  use(h);
  // The "zva4022" port is scanned first and takes entry 0.
  EXPECT_EQ(OSD_LoadLib(), 0u);
  EXPECT_EQ(index_of_mac(0x40), 0);
  EXPECT_EQ(index_of_mac(31), 31);
  EXPECT_EQ(index_of_mac(32), -1);
  EXPECT_EQ(globalDevice[32].phys_path[0], '\0');
  EXPECT_EQ(OSD_FindAllInstances("zva4xxx", nullptr), SDMGT_OUT_OF_MEMORY);
  EXPECT_EQ(index_of_mac(31), 31);
}

TEST_F(Discovery, NothingToFind) {
  fx::HostDescription h;
  use(h);
  EXPECT_EQ(OSD_LoadLib(), 0u);
  SDMGT_HANDLE opened = 77;
  EXPECT_EQ(OSD_OpenDevice(0, &opened), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(OSD_OpenDevice(34, &opened), SDMGT_INVALID_HANDLE);
  EXPECT_EQ(opened, 77u);
}

class PortQuestions : public Discovery {
 protected:
  void open_port(fx::Function f) {
    fx::HostDescription h;
    h.add(fx::Adapter("ZVQ", "ZVE8242").device(0x8022).pci("0000:0d:00").add(f));
    use(h);
    ASSERT_EQ(OSD_LoadLib(), 0u);
    SDMGT_HANDLE opened = 0;
    OSD_OpenDevice(0, &opened);
    ASSERT_GT(globalDevice[0].handle, 0);
  }
};

TEST_F(PortQuestions, FirstUnusedDatabaseIndex) {
  open_port(port(1, "zva4xxx", 0).set("ddb_in_use", Json::array({1, 2})));
  EXPECT_EQ(OSD_GetPhysicalDeviceIndex(0), 0);
  Json all = Json::array();
  for (int i = 0; i < 128; ++i) all.push_back(i);
  open_port(port(1, "zva4xxx", 0).set("ddb_in_use", all));
  EXPECT_EQ(zvutil_GetPhysicalDeviceIndex(0), -1);
  Json some = Json::array({0, 1, 2, 3, 4});
  open_port(port(1, "zva4xxx", 0).set("ddb_in_use", some));
  EXPECT_EQ(OSD_GetPhysicalDeviceIndex(0), 5);
  IscsiDriver::set_fault(0x03, 3, {.status = 9});
  EXPECT_EQ(OSD_GetPhysicalDeviceIndex(0), static_cast<std::int32_t>(SDMGT_DEV_NOT_FOUND));
}

TEST_F(PortQuestions, PortCount) {
  open_port(port(1, "zva4xxx", 0));
  std::int32_t count = 0;
  EXPECT_EQ(OSD_GetHBACount(0, &count), 0u);
  EXPECT_EQ(count, 1);
  IscsiDriver::set_fault(0xff, 0, {.status = 9});
  EXPECT_EQ(OSD_GetHBACount(0, &count), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(count, -1);
}

TEST_F(PortQuestions, OsDeviceNameAfterFailures) {
  open_port(port(1, "zva4xxx", 0).set("os_device_name", "/vmfs/devices/vmhba37/x"));
  char name[64];
  std::memset(name, 'Z', sizeof name);
  // One request's 30 busy answers fail it; the next one gets through.
  IscsiDriver::set_fault(0xfb, 0, {.busy = 35});
  EXPECT_EQ(OSD_GetVMWareOSDevName(0, name), 0u);
  EXPECT_STREQ(name, "/vmfs/devices/vmhba37/x");
  EXPECT_EQ(IscsiDriver::calls(0xfb, 0), 36u);
  char host[32];
  EXPECT_EQ(zvutil_ExtractHostDevice(name, sizeof host, host), 0u);
  EXPECT_STREQ(host, "vmhba37");

  // Failing for good: the first failure allows 15 more attempts.
  IscsiDriver::reset_faults();
  IscsiDriver::set_fault(0xfb, 0, {.status = 9});
  std::memset(name, 'Z', sizeof name);
  EXPECT_EQ(OSD_GetVMWareOSDevName(0, name), SDMGT_DEV_NOT_FOUND);
  EXPECT_EQ(IscsiDriver::calls(0xfb, 0), 16u);
  EXPECT_EQ(name[0], '\0');
}

}  // namespace
