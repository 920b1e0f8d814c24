// The in-band switch address change through the simulated fabric, reached by
// Debian's SNIA loader through a private /etc/hba.conf: the set and commit
// requests go through the adapter whose fabric starts with the switch, and
// the fabric reports the committed address afterwards.
#include <gtest/gtest.h>

#include <hbaapi.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "core/coreutil.h"
#include "core/fabrictopo.h"
#include "core/ossimpl.h"
#include "core/pending_fcmodel.h"
#include "fabric/switch_ops.h"
#include "fcmodel/devicedb.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "wwn_text.h"
#include "zv/paths.h"
#include "zvsim/fixtures.h"

namespace {

using namespace zvsim::fixtures;
using zvtest::wwn;

// The demo fabric: the first switch starts the first port's fabric, the
// second sits behind it.
const auto kFirstSwitch = wwn("10:00:02:5a:1e:f0:00:01");
const auto kSecondSwitch = wwn("10:00:02:5a:1e:f0:00:21");

class SwitchAddressInBand : public testing::Test {
 protected:
  void SetUp() override {
    zvtest::remove_fc_semaphores_at_exit();
    zvtest::make_dirs(zv::sys_path("/run"));
    g_bOperateInQuietMode = 1;
    g_coreFabricScanningEnable = 1;
    InitDeviceList();
    ASSERT_EQ(CoreInitializeDevices(), 0);
    ASSERT_EQ(HBA_LoadLibrary(), HBA_STATUS_OK);
    ASSERT_EQ(OSSUpdateCoreDevices(), 0);
  }
  void TearDown() override {
    OSSCleanupTopo();
    RemoveAllDevicesFromDeviceList();
    HBA_FreeLibrary();
    g_coreFabricScanningEnable = 0;
    ::unlink(zv::sys_path("/run/zvnative_shared.dat").c_str());
  }
  static std::string first_address() {
    const InterConnectElement* e = g_topoArray[0] != nullptr ? *g_topoArray[0] : nullptr;
    if (e == nullptr || e->MgmtAddressList == nullptr) return "";
    return std::string(e->MgmtAddressList->Address, e->MgmtAddressList->Length);
  }
  zvtest::TempDir dir_{"switch-inband"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  ScopedEnv demo_{"ZV_SIM_HOST", std::nullopt};
};

TEST_F(SwitchAddressInBand, AcceptedAndCommittedThroughTheAttachedAdapter) {
  ASSERT_EQ(first_address(), "telnet://127.0.0.11");
  EXPECT_EQ(SwitchSetIPAddress(kFirstSwitch.data(), "127.0.0.77", "255.0.0.0", "127.0.0.1"), 0);
  ASSERT_EQ(OSSUpdateCoreDevices(), 0);
  EXPECT_EQ(first_address(), "telnet://127.0.0.77") << "the switch answers at its new address";
}

TEST_F(SwitchAddressInBand, RefusalsBeforeAndFromTheSwitch) {
  // The second switch starts no adapter's fabric.
  EXPECT_EQ(SwitchSetIPAddress(kSecondSwitch.data(), "127.0.0.78", "255.0.0.0", "127.0.0.1"), 25);
  // The switch refuses the address 0.0.0.0; nothing is committed.
  EXPECT_EQ(SwitchSetIPAddress(kFirstSwitch.data(), "0.0.0.0", "255.0.0.0", "127.0.0.1"), 21);
  // A three-part address is refused before anything is sent.
  EXPECT_EQ(SwitchSetIPAddress(kFirstSwitch.data(), "127.0.78", "255.0.0.0", "127.0.0.1"), 6);
  ASSERT_EQ(OSSUpdateCoreDevices(), 0);
  EXPECT_EQ(first_address(), "telnet://127.0.0.11");
  // Without a fabric picture no adapter is attached to any switch.
  OSSCleanupTopo();
  EXPECT_EQ(SwitchSetIPAddress(kFirstSwitch.data(), "127.0.0.79", "255.0.0.0", "127.0.0.1"), 25);
}

}  // namespace

#include <cstring>

#include "core/prefs.h"
#include "fabric/topology.h"
#include "scripted_console.h"

namespace {

// The host topology command over the same simulated fabric: both switches
// once, each adapter's own element, the ports the fabric reports.
TEST_F(SwitchAddressInBand, HostTopologyCommandPrintsTheSimulatedFabric) {
  char saved[sizeof g_TCLIConfigFileName];
  std::memcpy(saved, g_TCLIConfigFileName, sizeof saved);
  const std::string prefs = dir_.file("topology.properties");
  zvtest::write_file(prefs, "");
  std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", prefs.c_str());
  ASSERT_EQ(TCLIPreferenceSetKeyValue("node.agent.fabric.scanning.enable", 1), 0);
  std::string out;
  {
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(ShowHostTopology(0), 0);
    out = console.output();
  }
  std::memcpy(g_TCLIConfigFileName, saved, sizeof saved);
  auto count = [&](const std::string& what) {
    int n = 0;
    for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(out.rfind("Scanning FC/FCoE HBAs and Devices.", 0), 0u) << out;
  EXPECT_EQ(count("World Wide Name          : 10-00-02-5A-1E-F0-00-01\n"), 1) << out;
  EXPECT_EQ(count("World Wide Name          : 10-00-02-5A-1E-F0-00-21\n"), 1) << out;
  // Both switches report a management address.
  EXPECT_EQ(count("IP Address               : "), 2) << out;
  EXPECT_GE(count("Type                     : HBA\n"), 1) << out;
  EXPECT_GE(count("Physical Port Number     : "), 1) << out;
  EXPECT_EQ(g_ptrIEList, nullptr) << "the command releases its list";
}

}  // namespace
