#pragma once
// The engine device list's test hosts: the stand-ins for the virtual-port
// services and the command-line switches, port records the library does not
// open, and a fixture that rebuilds the engine on a simulated host with an
// installation directory of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cli/clparser.h"
#include "core/corestruc.h"
#include "core/prefs.h"
#include "core/utils_adapter.h"
#include "fc_hosts.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/enginecalls.h"
#include "fcmodel/engine/entrybuild.h"
#include "fcmodel/engine/hostinfo.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/services.h"
#include "zv/maker.h"

namespace enginetest {

using namespace fcmodeltest;
using namespace zvsim::fixtures;

inline constexpr std::uint16_t kMaker = zv::kMakerPciVendorId;

inline std::string serial_of(SDMDevice* d) {
  char s[64] = "";
  GetAdapterSerialNo(d, s);
  return s;
}

inline std::vector<SDMDevice*> engine() {
  std::vector<SDMDevice*> out;
  for (SDMDevice* d = GetMyDeviceList()->firstDevice; d != nullptr; d = d->next) out.push_back(d);
  return out;
}

inline std::vector<std::string> wwpns() {
  std::vector<std::string> out;
  for (SDMDevice* d : engine()) out.push_back(text(d->DevicePortProperty.WWN));
  return out;
}

inline int entry_count() {
  int n = 0;
  for (const AdapterEntry* e = GetAdapterList()->firstDevice; e != nullptr; e = e->next) ++n;
  return n;
}

inline SDMDevice* listed(const std::string& wwpn) {
  for (SDMDevice* d : engine())
    if (text(d->DevicePortProperty.WWN) == wwpn) return d;
  ADD_FAILURE() << wwpn << " is not in the engine list";
  return nullptr;
}

// What the virtual-port subsystem will answer, as the tests need it: the
// database's virtual ports of an adapter, found by serial number and domain
// under the VMware driver, by the virtual port number otherwise.
inline int valid_wwpn(const std::uint8_t* w) {
  bool zero = true, ones = true, digits = true;
  for (int i = 0; i < 8; ++i) {
    zero = zero && w[i] == 0;
    ones = ones && w[i] == 0xFF;
    digits = digits && w[i] == '0';
  }
  return zero || ones || digits ? 0 : 1;
}

inline SDMDevice* vmware_virtual_port(SDMDevice* physical, const char*, int n) {
  if (physical->DeviceNodeProperty.InterfaceType == 3) return nullptr;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next)
    if (d->DeviceNodeProperty.InterfaceType == 3 && d->DeviceNumber != physical->DeviceNumber &&
        std::memcmp(d->DeviceNodeProperty.SerialNumber, physical->DeviceNodeProperty.SerialNumber, 32) == 0 &&
        d->DevicePortProperty.PortID[0] == physical->DevicePortProperty.PortID[0] &&
        d->DeviceNodeProperty.NumberOfPorts == n)
      return d;
  return nullptr;
}

inline VPORT_INFO* vport_by_id(std::uint32_t instance, std::uint32_t id) {
  SDMDevice* physical = FindSDMDeviceInSDMDeviceList(instance);
  if (physical == nullptr) return nullptr;
  for (SDMDevice* d = GetDeviceList()->firstDevice; d != nullptr; d = d->next) {
    if (d->DeviceNodeProperty.InterfaceType != 3 || d->DeviceNodeProperty.NumberOfPorts != id ||
        std::memcmp(d->DeviceNodeProperty.SerialNumber, physical->DeviceNodeProperty.SerialNumber, 32) != 0)
      continue;
    auto* v = static_cast<VPORT_INFO*>(CoreZMalloc(sizeof(VPORT_INFO)));
    v->id = id;
    std::memcpy(v->wwpn, d->DevicePortProperty.WWN, 8);
    return v;
  }
  return nullptr;
}

inline int g_birch = 0;
inline int g_k7x = 0;
inline int g_vsans = 0;
inline int g_vport_options_freed = 0;
inline int g_vsan_lists_freed = 0;
inline int g_targets_passes = 0;

inline zvengine::EngineCalls fakes() {
  zvengine::EngineCalls c = zvengine::engine_calls();
  c.find_vmware_virtual_port = vmware_virtual_port;
  c.birch_enabled = [] { return g_birch; };
  c.k7x_enabled = [] { return g_k7x; };
  c.create_user_vsans = [] { return ++g_vsans, 0; };
  c.free_user_vport_options = [] { ++g_vport_options_freed; };
  c.free_user_vsans = [] { ++g_vsan_lists_freed; };
  c.initialize_targets = [] { return ++g_targets_passes, 0; };
  return c;
}

// A port record as the device database would hold it, for chips and boards
// the library does not open.
inline SDMDevice synthetic(std::uint32_t instance, std::uint16_t device, std::uint16_t ssvid, std::uint16_t ssdid,
                    const char* serial, const std::string& wwn_tail, int function, std::uint8_t chip_port = 0) {
  SDMDevice d{};
  d.DeviceNumber = instance;
  // No handle the library gave out.
  d.DeviceHandle = 0x7F00 + instance;
  d.DeviceChipProperty.DeviceID = device;
  d.DeviceChipProperty.SubVendorID = ssvid;
  d.DeviceChipProperty.SubSystemID = ssdid;
  d.DeviceChipProperty.PciBusNumber = static_cast<std::uint16_t>(0x40 + instance);
  d.DeviceChipProperty.PciSlotNumber = static_cast<std::uint16_t>(function);
  d.DeviceChipProperty.PortNumber = chip_port;
  d.DeviceNodeProperty.InterfaceType = 1;
  std::snprintf(d.DeviceNodeProperty.Model, sizeof d.DeviceNodeProperty.Model, "%s", "ZVOEM");
  std::snprintf(reinterpret_cast<char*>(d.DeviceNodeProperty.SerialNumber), 32, "%s", serial);
  const Wwn node = wwn("20:00:02:5a:1e:" + wwn_tail);
  const Wwn portname = wwn("21:00:02:5a:1e:" + wwn_tail);
  std::memcpy(d.DeviceNodeProperty.WWN, node.data(), 8);
  std::memcpy(d.DevicePortProperty.WWN, portname.data(), 8);
  return d;
}

// Records put into the device database for the object's life.
class Database {
 public:
  void add(const SDMDevice& record) {
    SDMDevice* d = CreateNewDevice();
    std::memcpy(d, &record, sizeof record);
    d->next = d->prev = nullptr;
    ASSERT_EQ(AddDeviceToDeviceList(d), 0);
  }
  ~Database() {
    Capture quiet;
    FreeMyDeviceList(0);
    RemoveAllDevicesFromDeviceList();
  }
};

inline std::vector<std::string> sorted_wwpns() {
  Capture quiet;
  std::vector<std::string> out;
  SDMDevice* chain = SortAdapterList(GetDeviceList());
  for (SDMDevice* d = chain; d != nullptr; d = d->next) out.push_back(text(d->DevicePortProperty.WWN));
  CloneFreeTCLIDeviceList(chain);
  RemoveAllAdaptersFromAdapterList();
  return out;
}

class EngineHosts : public SimulatedPorts {
 protected:
  void SetUp() override {
    SimulatedPorts::SetUp();
    use_install_dir();
    g_birch = g_k7x = g_vsans = g_vport_options_freed = g_vsan_lists_freed = g_targets_passes = 0;
    const zvengine::EngineCalls c = fakes();
    saved_ = zvengine::set_engine_calls(&c);
    zvfcmodel::set_wwpn_check(valid_wwpn);
    zvfcmodel::set_vport_lookup(vport_by_id);
  }
  void TearDown() override {
    {
      Capture quiet;
      FreeMyDeviceList(0);
      RemoveAllDevicesFromDeviceList();
    }
    zvengine::set_engine_calls(&saved_);
    zvfcmodel::set_wwpn_check(nullptr);
    zvfcmodel::set_vport_lookup(nullptr);
    g_HostType[0] = '\0';
    SimulatedPorts::TearDown();
  }
  std::string rebuild() {
    Capture c;
    EXPECT_EQ(TCLIReinitializeDevices(), 0);
    return c.take();
  }
  void install_file(const std::string& name, const std::string& content) {
    zvtest::write_file(dir_.file("install") + "/" + name, content);
  }
  // Rows "SSDID,SSVID,chip,description,supported".
  void properties(const std::string& rows) { install_file(ZV_ADAPTERS_PROPERTIES_FILE, rows); }
  // The row that makes the engine serve a board: its subsystem and maker IDs.
  static std::string board_row(std::uint16_t ssdid, std::uint16_t ssvid) {
    char row[64];
    std::snprintf(row, sizeof row, "0x%04X,0x%04X,KXC,Board,TRUE\n", ssdid, ssvid);
    return row;
  }

  zvengine::EngineCalls saved_{};
};

// A command line as the outside program hands it over, through the built-in
// routine tables on the simulated host, from no engine lists as in a new
// process (the port records a test held are gone after it): its exit code
// and everything it printed.
inline std::pair<int, std::string> command_line(const std::vector<std::string>& words) {
  CommandOutcome o = run_command_line(words);
  return {o.rc, std::move(o.out)};
}

}  // namespace enginetest
