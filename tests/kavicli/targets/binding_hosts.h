#pragma once
// What the binding and selective-LUN tests share: ports of the engine's
// device list built by the test, each with its targets and LUNs; the
// driver's persistent store as the module options line under the test's
// system root; a stand-in of the failover driver's current lists; and the
// driver's binding mode.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "../fcmodel/fc_hosts.h"
#include "../fcmodel/stores_support.h"
#include "cli/request.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/failover.h"
#include "fcmodel/stores/features.h"
#include "targets/bindlists.h"
#include "targets/selectlun.h"
#include "targets/targetids.h"
#include "zvsim/host_files.h"

namespace bindingtest {

using Wwn = std::array<std::uint8_t, 8>;

inline Wwn node(std::uint8_t n) { return {0x20, 0, 0, 0x0e, 0x1e, 0x10, 0, n}; }
inline Wwn tport(std::uint8_t n) { return {0x21, 0, 0, 0x0e, 0x1e, 0x10, 0, n}; }
inline std::array<std::uint8_t, 3> pid(std::uint8_t n) { return {0x01, 0x02, n}; }
inline Wwn hba_port(std::uint8_t n) { return {0x21, 0, 0, 0x1b, 0x32, 0, 0, n}; }

// The driver's current lists by request code (empty: nothing current).
inline std::map<std::uint32_t, std::vector<std::uint8_t>> g_answers;
inline void* g_resp = nullptr;
inline std::uint32_t g_respLen = 0;
// The driver's "Bind by WWPN" value; -1 makes the feature query fail.
inline int g_byPortName = 1;

inline zvapi_priv_db_t* check(std::uint32_t) { return nullptr; }
inline std::uint32_t build(std::uint16_t, std::uint16_t, void*, std::uint32_t, void* resp, std::uint32_t respLen,
                           void*, void*) {
  g_resp = resp;
  g_respLen = respLen;
  return 0;
}
// A request code the driver refuses (0: none).
inline std::uint32_t g_refusedCode = 0;
inline std::int32_t answer(int, int code, void*, void*) {
  if (g_refusedCode != 0 && static_cast<std::uint32_t>(code) == g_refusedCode) return -1;
  const auto& a = g_answers[static_cast<std::uint32_t>(code)];
  if (g_resp != nullptr) {
    std::memset(g_resp, 0, g_respLen);
    std::memcpy(g_resp, a.data(), std::min<std::size_t>(a.size(), g_respLen));
  }
  return 0;
}
inline std::int32_t no_lookup(std::int32_t, std::uint16_t*) { return -1; }
inline std::int32_t specifics(std::int32_t, void*, std::uint8_t*, std::uint32_t* status) {
  *status = 1;
  return 0;
}
inline SDMGT_STATUS open_instance(std::uint32_t, std::int32_t*) { return SDMGT_INVALID_PARAMETER; }
inline SDMGT_STATUS close_handle(std::int32_t) { return SDMGT_NONE; }
inline std::uint32_t features(std::uint32_t, FEATURE_GET_LIST* list) {
  if (g_byPortName < 0) return SDMGT_COMMAND_NOT_SUPPORTED;
  list->NoOfEntries = 1;
  list->Entry[0] = FEATURE_GET_ENTRY{};
  list->Entry[0].Feature = 4;
  list->Entry[0].Current = static_cast<std::uint32_t>(g_byPortName);
  return SDMGT_NONE;
}

class BindingStore : public storestest::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    g_answers.clear();
    g_refusedCode = 0;
    g_byPortName = 1;
    driver_ = {check, build, build, answer, no_lookup, specifics, open_instance, close_handle, api_priv_data};
    previous_ = zvfcmodel::set_failover_driver(&driver_);
    previous_query_ = zvfcmodel::set_feature_list_query(features);
    saved_list_ = *GetMyDeviceList();
    *GetMyDeviceList() = SDMDeviceList{};
    zvtest::write_file(etc("modules.conf"), "options zva2300 x=1\n");
    bXmlOutPut = 0;
    bSetFeatures = 0;
    bAllHBA = 0;
  }
  void TearDown() override {
    FreeTargetItemList();
    FreeCmdTargetItemList();
    FreeLunItemList();
    FreePersistentDeviceList();
    FreeUsedTargetIDList();
    {
      fcmodeltest::Capture quiet;
      for (SDMDevice* d : ports_) DeleteDevice(d);
    }
    *GetMyDeviceList() = saved_list_;
    zvfcmodel::set_feature_list_query(previous_query_);
    zvfcmodel::set_failover_driver(previous_);
    bXmlOutPut = 0;
    bSetFeatures = 0;
    bAllHBA = 0;
    StoreTest::TearDown();
  }

  // Port n of the engine's list, instance n - 1, on the module zva2300.
  SDMDevice* add_port(std::uint8_t n, const char* driver = "8.07.00.08-k") {
    SDMDevice* d = CreateNewDevice();
    d->DeviceHandle = 0x7000U + n;
    d->DeviceNumber = n - 1U;
    std::memcpy(d->DevicePortProperty.WWN, hba_port(n).data(), 8);
    const Wwn nn = {0x20, 0, 0, 0x1b, 0x32, 0, 0, n};
    std::memcpy(d->DeviceNodeProperty.WWN, nn.data(), 8);
    std::snprintf(d->DeviceNodeProperty.Model, sizeof d->DeviceNodeProperty.Model, "ZV2562");
    std::snprintf(d->DeviceNodeProperty.DriverVersion, sizeof d->DeviceNodeProperty.DriverVersion, "%s", driver);
    instance(static_cast<int>(n - 1), "zva2300", static_cast<std::uint16_t>(n - 1));
    SDMDeviceList* list = GetMyDeviceList();
    d->prev = list->lastDevice;
    d->next = nullptr;
    if (list->lastDevice != nullptr)
      list->lastDevice->next = d;
    else
      list->firstDevice = d;
    list->lastDevice = d;
    ++list->count;
    ports_.push_back(d);
    return d;
  }
  // Target n of a port (names and port id end in n), a disk with these LUNs.
  static SDMTarget* add_target(SDMDevice* d, std::uint8_t n, std::initializer_list<std::uint16_t> luns = {0}) {
    SDMTarget* t = CreateNewTarget();
    std::memcpy(t->DiscTargetProperty.NodeWWN, node(n).data(), 8);
    std::memcpy(t->DiscTargetProperty.PortWWN, tport(n).data(), 8);
    std::memcpy(t->DiscTargetProperty.PortID, pid(n).data(), 3);
    t->DiscTargetProperty.TargetID = static_cast<std::uint16_t>(0x100 + n);
    std::memcpy(t->TargetVendorID, "ZELVOR  ", 8);
    std::memcpy(t->TargetProductID, "RAID-ARRAY      ", 16);
    t->TargetType = 0;
    for (std::uint16_t id : luns) {
      SDMLun* l = CreateNewLun();
      l->LunID = id;
      AddLunToLunList(t, l);
    }
    AddTargetToTargetList(d, t);
    return t;
  }
  static zvsim::BoundTarget bound(std::uint8_t n, std::uint32_t id, std::vector<std::uint16_t> disabled = {}) {
    zvsim::BoundTarget b;
    b.target = id;
    b.node = node(n);
    b.port = tport(n);
    b.port_id = pid(n);
    b.disabled = std::move(disabled);
    return b;
  }
  // The store holding these bindings of port n.
  void store(std::uint8_t n, const std::vector<zvsim::BoundTarget>& targets) {
    zvsim::BoundAdapter a;
    a.slot = n - 1U;
    a.adapter_port = hba_port(n);
    a.targets = targets;
    zvtest::write_file(etc("modules.conf"), "options zva2300 x=1 " + zvsim::binding_text({a}) + "\n");
  }
  std::string conf() const { return zvtest::read_file(etc("modules.conf")); }
  // The port's stored bindings as (port name's last byte, id).
  std::vector<std::pair<int, int>> stored(SDMDevice* d) {
    FOPORTSUMMARYLISTBUFFER s{};
    EXPECT_EQ(zvtargets::read_port_summary(d, &s), 0u);
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < zvtargets::entry_count(s.EntryCount); ++i)
      out.emplace_back(s.Entry[i].PortName[7], s.Entry[i].TargetId);
    return out;
  }
  // The driver's current LUN list: these targets, every LUN byte as given.
  void driver_luns(std::initializer_list<std::uint8_t> targets, std::uint8_t byte) {
    std::vector<std::uint8_t> luns(32 + 256 * (32 + 2048), 0);
    int k = 0;
    for (std::uint8_t n : targets) {
      std::uint8_t* l = luns.data() + 32 + k * (32 + 2048);
      std::memcpy(l, node(n).data(), 8);
      std::memcpy(l + 8, tport(n).data(), 8);
      std::memset(l + 32, byte, 2048);
      ++k;
    }
    luns[2] = static_cast<std::uint8_t>(k);
    g_answers[FO_CC_GET_LUN_DATA] = luns;
  }

  std::vector<SDMDevice*> ports_;
  zvfcmodel::FailoverDriver driver_{};
  const zvfcmodel::FailoverDriver* previous_ = nullptr;
  zvfcmodel::FeatureListQuery previous_query_ = nullptr;
  SDMDeviceList saved_list_{};
};

}  // namespace bindingtest
