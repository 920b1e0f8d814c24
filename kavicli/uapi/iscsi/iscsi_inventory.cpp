// The iSCSI layer of the inventory: the ports of the iSCSI command-line
// libraries' port table become adapter, port and iSCSI protocol entries,
// joined with the other layers' adapters by serial number. The unit also
// owns what those libraries read from this one (mode flags, directory).
#include "uapi/iscsi/iscsi_engine.h"
#include "tcix/tcix_core.h"
// After the device headers (see there).
#include <cstdio>
#include <cstring>
#include <string>

#include "uapi/fchelper.h"
#include "zv/paths.h"

std::atomic<std::int32_t> gPreviousHBACount{0};
std::atomic<std::uint8_t> gChipResetInProgress{0};

namespace {

char g_mac_text[32];

template <std::size_t N, std::size_t M>
void copy_text(char (&to)[N], const char (&from)[M]) {
  static_assert(N > 0);
  const std::size_t n = strnlen(from, M < N - 1 ? M : N - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// The trace settings of the command-line libraries from itcli.cfg in the
// installation directory; without the file they keep their built-in ones.
void read_itcli_cfg() {
  listm_t list{};
  if (listm_init(&list, 250, 100, sizeof(cfg_name_value_t)) == nullptr) return;
  const std::string path = std::string(get_itcli_path()) + "/itcli.cfg";
  ISCSI_DEBUG("itcli.cfg config file path is set to = %s", path.c_str());
  if (cfg_read_config_file(path.c_str(), &list) == 0) {
    ISCSI_DEBUG("opened successfully itcli.cfg");
    cfg_set_trace_cfg_values(&list);
    trace_set_silent(0);
    const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
    if (cfg != nullptr) {
      if (cfg->file_output.value != 0) trace_open_file(cfg->file_name.value);
      ISCSI_DEBUG("trace output file name = %.*s", TCIX_CFG_TEXT_SIZE, cfg->file_name.value);
    }
  } else {
    ISCSI_DEBUG("Failed to open itcli.cfg");
  }
  // The pairs' texts with the list: listm_free alone would keep them.
  free_name_value_list(&list);
}

// Targets without a LUN list get one, quietly: a target that refuses the
// LUN report must not fill the log with errors at every build.
void load_missing_lun_lists() {
  for (int slot = 0; slot < kHbaTableSlots; ++slot) {
    hbaEntry_t* hba = HBA_hbaTable[slot];
    if (hba == nullptr || hba->TgtTbl == nullptr) continue;
    for (int t = 0; t < 512; ++t) {
      const HBATgtEntry_t& tgt = hba->TgtTbl[t];
      if (tgt.dev != nullptr && tgt.LunTbl == nullptr) HBATGT_LoadTgtLunInfo(hba->tableInst, t, 1);
    }
  }
}

}  // namespace

// The builder's own steps; the Fibre Channel and NIC builders have steps of
// the same names.
namespace iscsi::builder {

ZUAPI_AdapterEntry* FindAdapterEntryUsingSerialNo(ZUAPI_AdapterEntryList* list, const char* serial) {
  for (ZUAPI_AdapterEntry* a = list->Head; a != nullptr; a = a->Next)
    if (std::strncmp(a->SerialNumber, serial, sizeof a->SerialNumber) == 0) return a;
  return nullptr;
}

ZUAPI_AdapterEntry* CreateAdapterEntry(ZUAPI_AdapterEntryList* list, const char* serial) {
  ZUAPI_AdapterEntry* a = core_CreateAdapterEntry();
  if (a == nullptr) return nullptr;
  std::memcpy(a->SerialNumber, serial, strnlen(serial, sizeof a->SerialNumber));
  a->Next = nullptr;
  if (list->Head == nullptr) list->Head = a;
  if (list->Tail != nullptr) list->Tail->Next = a;
  list->Tail = a;
  ++list->Count;
  ISCSI_DEBUG("CreateAdapterEntry() created an adapter with serial number = %.32s", a->SerialNumber);
  return a;
}

ZUAPI_PhyPortEntry* FindPhyPortEntry(ZUAPI_AdapterEntry* adapter, unsigned portNo) {
  if (adapter->PhyPortList == nullptr) return nullptr;
  for (ZUAPI_PhyPortEntry* p = adapter->PhyPortList->Head; p != nullptr; p = p->Next) {
    if (p->PortNumber == portNo) return p;
    ISCSI_DEBUG("pPort->PortNumber = %u, nPortNo = %u", static_cast<unsigned>(p->PortNumber), portNo);
  }
  return nullptr;
}

template <typename List, typename Entry>
void append(List* list, Entry* entry) {
  entry->Next = nullptr;
  if (list->Head == nullptr || list->Count == 0) {
    list->Head = entry;
  } else if (list->Tail != nullptr) {
    list->Tail->Next = entry;
  }
  list->Tail = entry;
  ++list->Count;
}

ZUAPI_PhyPortEntry* CreatePhyPortEntry(ZUAPI_AdapterEntry* adapter, unsigned portNo) {
  if (adapter->PhyPortList == nullptr) {
    adapter->PhyPortList = core_CreatePhyPortList();
    if (adapter->PhyPortList == nullptr) return nullptr;
  }
  ZUAPI_PhyPortEntry* p = core_CreatePhyPortEntry();
  if (p == nullptr) return nullptr;
  p->PortNumber = static_cast<std::uint8_t>(portNo);
  append(adapter->PhyPortList, p);
  return p;
}

ZUAPI_ProtocolEntry* FindProtocolEntry(ZUAPI_PhyPortEntry* port, const char* mac, std::uint32_t instance) {
  if (port->ProtocolList == nullptr) return nullptr;
  for (ZUAPI_ProtocolEntry* e = port->ProtocolList->Head; e != nullptr; e = e->Next) {
    if (e->ProtocolType != ZUAPI_PROTOCOL_ISCSI) continue;
    const ZUAPI_iSCSIInfo& i = e->Info.iSCSIInfo;
    if (i.DeviceInstance == instance && std::strncmp(i.MACAddress, mac, sizeof i.MACAddress) == 0) return e;
  }
  return nullptr;
}

ZUAPI_ProtocolEntry* CreateProtocolEntry(ZUAPI_PhyPortEntry* port, const char* mac, std::uint32_t instance) {
  if (port->ProtocolList == nullptr) {
    port->ProtocolList = core_CreateProtocolList();
    if (port->ProtocolList == nullptr) return nullptr;
  }
  ZUAPI_ProtocolEntry* e = core_CreateProtocolEntry();
  if (e == nullptr) return nullptr;
  ZUAPI_iSCSIInfo& i = e->Info.iSCSIInfo;
  i.DeviceInstance = instance;
  std::snprintf(i.MACAddress, sizeof i.MACAddress, "%s", mac);
  e->ProtocolType = ZUAPI_PROTOCOL_ISCSI;
  ISCSI_DEBUG("CreateProtocolEntry() - iSCSI - pProtocol->iSCSIInfo.MACAddress = %s", i.MACAddress);
  ISCSI_DEBUG("CreateProtocolEntry() - iSCSI -  pProtocol->iSCSIInfo.DeviceInstance = %d", static_cast<int>(instance));
  append(port->ProtocolList, e);
  return e;
}

// The copies the device API read for one port.
struct PortRecords {
  CHIPINFO chip{};
  DRIVERINFO driver{};
  HBAISCSINODE node{};
  HBAISCSIPORTAL portal{};
  std::uint32_t valid = 0;
};

void PopulateProtocolEntryInfo(ZUAPI_ProtocolEntry* e, const PortRecords& r, hbaEntry_t* hba) {
  ZUAPI_iSCSIInfo& i = e->Info.iSCSIInfo;
  e->ProtocolType = ZUAPI_PROTOCOL_ISCSI;
  std::memcpy(&i.ChipInfo, &r.chip, sizeof i.ChipInfo);
  std::memcpy(&i.DriverInfo, &r.driver, sizeof i.DriverInfo);
  std::memcpy(&i.NodeInfo, &r.node, sizeof i.NodeInfo);
  std::memcpy(&i.PortalInfo, &r.portal, sizeof i.PortalInfo);
  e->FunctionNumber = static_cast<std::uint8_t>(r.node.PCIFunction);
  i.ValidFlags = r.valid;
  i.TgtTbl = reinterpret_cast<ZUAPI_HBATgtEntry_t*>(hba->TgtTbl);
}

// One status line per read: a failure at error level with a line end, a
// success without.
bool read_logged(const char* name, SDMGT_STATUS status) {
  if (status != 0) {
    ISCSI_ERROR("BuildAdapterInfoForISCSI(): %s() call failed.\n", name);
    return false;
  }
  ISCSI_DEBUG("BuildAdapterInfoForISCSI(): %s() call succeeded", name);
  return true;
}

PortRecords read_port(hbaEntry_t* hba) {
  PortRecords r;
  if (read_logged("SDGetHbaDeviceChipPropertyiSCSI", SDGetHbaDeviceChipPropertyiSCSI(hba->device, &r.chip)))
    r.valid |= iscsi::kChipValid;
  if (read_logged("SDGetHbaDeviceDriverPropertyiSCSI", SDGetHbaDeviceDriverPropertyiSCSI(hba->device, &r.driver)))
    r.valid |= iscsi::kDriverValid;
  if (read_logged("SDGetHbaDeviceNodePropertyiSCSI", SDGetHbaDeviceNodePropertyiSCSI(hba->device, &r.node)))
    r.valid |= iscsi::kNodeValid;
  if (read_logged("SDGetHbaDevicePortalPropertyiSCSI", SDGetHbaDevicePortalPropertyiSCSI(hba->device, 0, &r.portal)))
    r.valid |= iscsi::kPortalValid;
  return r;
}

void add_port(ZUAPI_AdapterEntryList* list, int slot, hbaEntry_t* hba) {
  const PortRecords r = read_port(hba);
  // Without the portal there is neither serial number nor MAC address to
  // place the port by.
  if ((r.valid & iscsi::kPortalValid) == 0) return;

  char serial[33] = {};
  std::memcpy(serial, r.portal.SerialNumber, strnlen(r.portal.SerialNumber, 32));
  char mac[32];
  std::snprintf(mac, sizeof mac, "%s", MACAddressToString(r.portal.MacAddr));
  ISCSI_DEBUG("Card Serial Number = %s", serial);
  ISCSI_DEBUG("MAC Address = %s", mac);
  ISCSI_DEBUG("Manufacturer = %.128s", r.portal.Manufacturer);
  ISCSI_DEBUG("Model = %.128s", r.portal.Model);
  ISCSI_DEBUG("FWVersion = %.128s", r.portal.FWVersion);
  ISCSI_DEBUG("Link Status for iSCSI = %d", static_cast<int>(r.portal.linkStatus));

  ZUAPI_AdapterEntry* adapter = builder::FindAdapterEntryUsingSerialNo(list, serial);
  if (adapter == nullptr) {
    adapter = builder::CreateAdapterEntry(list, serial);
    if (adapter == nullptr) return;
    iscsi::PopulateAdapterEntryInfo(adapter, &r.chip, &r.portal);
  }
  const unsigned portNo = static_cast<unsigned>(r.node.BoardPortNum) + 1;
  ZUAPI_PhyPortEntry* port = builder::FindPhyPortEntry(adapter, portNo);
  if (port == nullptr) port = builder::CreatePhyPortEntry(adapter, portNo);
  if (port == nullptr) return;
  const auto instance = static_cast<std::uint32_t>(slot);
  ZUAPI_ProtocolEntry* e = builder::FindProtocolEntry(port, mac, instance);
  if (e == nullptr) e = builder::CreateProtocolEntry(port, mac, instance);
  if (e == nullptr) return;
  builder::PopulateProtocolEntryInfo(e, r, hba);
}

}  // namespace iscsi::builder

namespace iscsi {

void PopulateAdapterEntryInfo(ZUAPI_AdapterEntry* adapter, const CHIPINFO* chip, const HBAISCSIPORTAL* portal) {
  adapter->FunctionType = GetAdapterFunctionType(chip->DeviceID);
  copy_text(adapter->Manufacturer, portal->Manufacturer);
  adapter->VendorID = chip->VendorID;
  adapter->SubVendorID = chip->SubVendorID;
  adapter->SubSystemID = chip->SubSystemID;
  copy_text(adapter->FirmwareVersion, portal->FWVersion);
  copy_text(adapter->Model, chip->BoardName);
  copy_text(adapter->FlashMultiBootVersion, portal->OptRomVersion);
  adapter->ChipRevision = chip->ChipVersion;
}

}  // namespace iscsi

extern "C" {

const char* MACAddressToString(const std::uint8_t* mac) {
  std::snprintf(g_mac_text, sizeof g_mac_text, "%2.2X:%2.2X:%2.2X:%2.2X:%2.2X:%2.2X", mac[0], mac[1], mac[2], mac[3],
                mac[4], mac[5]);
  return g_mac_text;
}

int BuildAdapterInfoForISCSI(ZUAPI_AdapterEntryList* list) {
  iscsi::set_itcli_dir(gpInstallationPath);
  read_itcli_cfg();
  // The table's load starts from empty slots without closing or freeing what
  // they held: release the previous build's ports first, or every rebuild
  // keeps their device handles open and their memory.
  HBA_cleanup();
  HBA_cleanHBATable();
  HBA_initHBATable();
  load_missing_lun_lists();
  gPreviousHBACount = 0;
  for (int slot = 0; slot < kHbaTableSlots; ++slot) {
    hbaEntry_t* hba = HBA_hbaTable[slot];
    if (hba == nullptr) {
      ISCSI_DEBUG("Could not find the hba entry for instance number = %d", slot);
      continue;
    }
    ++gPreviousHBACount;
    if (list != nullptr) iscsi::builder::add_port(list, slot, hba);
  }
  return 0;
}

int ISCSI_Cleanup(void) {
  ZUAPI_AdapterEntryList* list = ZUAPI_GetAdapterList();
  if (list == nullptr) return 0;
  iscsi::for_each_iscsi_entry(list, [](ZUAPI_ProtocolEntry& e) {
    if (FindHbaEntryFromDeviceInst(e.Info.iSCSIInfo.DeviceInstance) != nullptr)
      ISCSI_DEBUG("ISCSI_Cleanup(): FindHbaEntryFromDeviceInst returned non-null hba instance.");
  });
  HBA_cleanup();
  HBA_cleanHBATable();
  return 0;
}

void iSCSIEnableLogging(void) {
  // Beside the unified API's own log in the root-owned log directory: a fixed
  // name in a world-writable one could be planted.
  const std::string path = zv::sys_path("/var/log/iSCSI_SDMAPI.log");
  SDEnableDebugTraceiSCSI(path.c_str(), "_old", 5000000, 0x400);
}

int CheckiSCSIStructureSizes(void) {
  struct Pair {
    const char* name;
    std::size_t ours;
    std::size_t theirs;
  };
  // The static checks in iscsi_mirrors.cpp hold these; this reports a build
  // that broke them anyway (a record edited on one side only).
  const Pair pairs[] = {
      {"ZUAPI_CHIPINFO", sizeof(ZUAPI_CHIPINFO), sizeof(CHIPINFO)},
      {"DRIVERINFO", sizeof(ZUAPI_DRIVERINFO), sizeof(DRIVERINFO)},
      {"HBAISCSINODE", sizeof(ZUAPI_HBAISCSINODE), sizeof(HBAISCSINODE)},
      {"ZUAPI_HBAISCSIPORTAL", sizeof(ZUAPI_HBAISCSIPORTAL), sizeof(HBAISCSIPORTAL)},
      {"ZUAPI_QUERY_DEVICE_CURRENT_IP", sizeof(ZUAPI_QUERY_DEVICE_CURRENT_IP), sizeof(HBATgtCurrentIP_t)},
      {"ZUAPI_NODEINFOISCSI", sizeof(ZUAPI_NODEINFOISCSI), sizeof(NODEINFOISCSI)},
      {"ZUAPI_DEVICEENTRYISCSI", sizeof(ZUAPI_DEVICEENTRYISCSI), sizeof(DEVICEENTRYISCSI)},
      {"ZUAPI_HBATgtLunEntry_t", sizeof(ZUAPI_HBATgtLunEntry_t), sizeof(HBATgtLunEntry_t)},
      {"ZUAPI_HBATgtEntry_t", sizeof(ZUAPI_HBATgtEntry_t), sizeof(HBATgtEntry_t)},
      {"ZUAPI_ISCSIIPADDR", sizeof(ZUAPI_ISCSIIPADDR), sizeof(ISCSIIPADDR)},
      {"ZUAPI_ISCSI_DCBX_PORT_CONFIG", sizeof(ZUAPI_ISCSI_DCBX_PORT_CONFIG), sizeof(ISCSI_DCBX_PORT_CONFIG)},
      {"ZUAPI_ISCSI_DCBX_CNTRL_PARAM", sizeof(ZUAPI_ISCSI_DCBX_CNTRL_PARAM), sizeof(ISCSI_DCBX_CNTRL_PARAM)},
      {"ZUAPI_ISCSI_DCBX_TLV_DATA", sizeof(ZUAPI_ISCSI_DCBX_TLV_DATA), sizeof(ISCSI_DCBX_TLV_DATA)},
  };
  int rc = 0;
  for (const Pair& p : pairs) {
    if (p.ours == p.theirs) continue;
    ISCSI_ERROR("%s structure size differs", p.name);
    rc = 1;
  }
  return rc;
}

}  // extern "C"
