#pragma once
// Ports with targets and LUNs in the engine's device list, for the target,
// binding and LUN menus; the pending, persistent and name lists the menus
// read, emptied after each test; the driver's feature answer scripted.
#include <cstring>
#include <deque>
#include <string>

#include "cli/request.h"
#include "core/corestruc.h"
#include "diag/params/exclusion.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/stores/features.h"
#include "menu_hosts.h"
#include "sdmapi.h"
#include "targets/beacon.h"
#include "targets/bindlists.h"
#include "targets/udevnames.h"

namespace menutest {

struct TargetSpec {
  std::uint32_t type = 0;
  std::uint8_t tag = 1;  // names 50:..:tag (node 40:..:tag), port ID 01:02:tag
  const char* vendor = "ZELVOR  ";
  const char* product = "DISK ARRAY      ";
  const char* revision = "0001";
  const char* serial = "SER-1";
  bool online = true;
};

// Feature answers of the driver: feature 4 (bind by port name) with its
// value, or feature 8 (bind by port ID) set; or the query fails.
struct Features {
  static inline int by_port_name = 1;
  static inline bool bind_port_id = false;
  static inline bool fails = false;
  static std::uint32_t answer(std::uint32_t, FEATURE_GET_LIST* list) {
    if (fails) return SDMGT_COMMAND_NOT_SUPPORTED;
    list->Entry[0].Feature = bind_port_id ? 8 : 4;
    list->Entry[0].Current = bind_port_id ? 1 : static_cast<std::uint32_t>(by_port_name);
    return SDMGT_NONE;
  }
};

class TargetHost : public MenuHost {
 protected:
  void SetUp() override {
    MenuHost::SetUp();
    Features::by_port_name = 1;
    Features::bind_port_id = false;
    Features::fails = false;
    previous_query_ = zvfcmodel::set_feature_list_query(Features::answer);
    bSelectiveLUN = bPersistentBinding = bReadWriteBufferTest = 0;
  }
  void TearDown() override {
    zvfcmodel::set_feature_list_query(previous_query_);
    bSelectiveLUN = bPersistentBinding = bReadWriteBufferTest = 0;
    FreeTargetItemList();
    FreePersistentDeviceList();
    FreeUdevNameList();
    FreeBeaconTargetList();
    DeleteAllDeviceFromDisableDiagList();
    MenuHost::TearDown();
  }

  static void fill(char* field, const char* text, std::size_t size) {
    std::memset(field, 0, size);
    std::memcpy(field, text, std::min(size, std::strlen(text)));
  }
  static void names(std::uint8_t tag, std::uint8_t* node, std::uint8_t* port, std::uint8_t* id) {
    const std::uint8_t n[8] = {0x40, 0, 0, 0x0E, 0x1E, 0, 0, tag};
    const std::uint8_t p[8] = {0x50, 0, 0, 0x0E, 0x1E, 0, 0, tag};
    const std::uint8_t i[3] = {1, 2, tag};
    if (node != nullptr) std::memcpy(node, n, 8);
    if (port != nullptr) std::memcpy(port, p, 8);
    if (id != nullptr) std::memcpy(id, i, 3);
  }

  SDMTarget* target(SDMDevice* d, const TargetSpec& s) {
    SDMTarget& t = targets_.emplace_back();
    auto& p = t.DiscTargetProperty;
    names(s.tag, p.NodeWWN, p.PortWWN, p.PortID);
    p.TargetID = s.tag;
    t.TargetType = s.type;
    fill(t.TargetVendorID, s.vendor, 8);
    fill(t.TargetProductID, s.product, 16);
    fill(t.TargetRevision, s.revision, 4);
    fill(reinterpret_cast<char*>(t.SerialNumber), s.serial, 64);
    t.SerialSize = static_cast<std::uint32_t>(std::strlen(s.serial));
    if (s.online) {
      t.TargetAgentFlags = 0x2;
      t.TargetFlags = 0x1;
    }
    t.prev = d->TargetList.lastTarget;
    if (d->TargetList.lastTarget != nullptr)
      d->TargetList.lastTarget->next = &t;
    else
      d->TargetList.firstTarget = &t;
    d->TargetList.lastTarget = &t;
    ++d->TargetList.count;
    return &t;
  }
  SDMLun* lun(SDMTarget* t, std::uint16_t id) {
    SDMLun& l = luns_.emplace_back();
    l.LunID = id;
    fill(l.LunVendorID, "LUNVEND ", 8);
    fill(l.LunProductID, "VOLUME          ", 16);
    l.prev = t->LunList.lastLun;
    if (t->LunList.lastLun != nullptr)
      t->LunList.lastLun->next = &l;
    else
      t->LunList.firstLun = &l;
    t->LunList.lastLun = &l;
    ++t->LunList.count;
    return &l;
  }

  // List nodes come from the core allocator: the menus and the tear-down
  // free them through the lists' own calls.
  static void pending(std::uint8_t tag, std::uint16_t id, const std::uint8_t* port_id = nullptr) {
    auto* i = static_cast<TargetItem*>(CoreZMalloc(sizeof(TargetItem)));
    names(tag, i->NodeName, i->PortName, i->PortId);
    if (port_id != nullptr) std::memcpy(i->PortId, port_id, 3);
    i->TargetId = id;
    i->next = g_headtargetitemlist;
    g_headtargetitemlist = i;
  }
  static void persistent(std::uint8_t tag, std::uint16_t id, bool other_names = false) {
    auto* e = static_cast<PersistentDeviceEntry*>(CoreZMalloc(sizeof(PersistentDeviceEntry)));
    names(tag, e->NodeName, e->PortName, e->PortId);
    if (other_names) e->PortName[1] = 0x99;
    e->TargetId = id;
    e->next = g_GetDevicePersisListWWNList;
    g_GetDevicePersisListWWNList = e;
  }
  static void udev_name(const std::string& name) {
    auto* n = static_cast<UdevNameItem*>(CoreZMalloc(sizeof(UdevNameItem)));
    std::snprintf(n->UdevName, sizeof n->UdevName, "%s", name.c_str());
    UdevNameItem** at = &g_udevnamelist;
    while (*at != nullptr) at = &(*at)->next;
    *at = n;
  }

  std::deque<SDMTarget> targets_;
  std::deque<SDMLun> luns_;
  zvfcmodel::FeatureListQuery previous_query_ = nullptr;
};

// An output pointer's start value, to see that a menu left it alone.
template <typename T>
T* untouched() {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(0x10));
}

}  // namespace menutest
