// The port table: one entry per iSCSI port the device API opens, the
// adapter records tying the ports of one adapter together, the current port
// and the process-wide flags of the table. Loaded at start-up and on every
// refresh; the main library reads the entries in place.
#include <cstdio>
#include <cstring>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/dumps/dumps.h"
#include "ildapi.h"
#include "ops/chap/chap_ops.h"
#include "ops/targets/tgt_ops.h"
#include "port_ops.h"
#include "sdsettings.h"
#include "support/tcix_log.h"
#include "targets/sendtarget_files.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "zv/export.h"

ZV_EXPORT hbaEntry_t* HBA_hbaTable[kHbaTableSlots];

namespace {
int g_portsLeftOut = 0;
// By slot: why the port of that number was left out of this load; 0 where
// a port loaded, or where none is.
SDMGT_STATUS g_leftOut[kHbaTableSlots];
}  // namespace

namespace tcix {
DriverFeatures g_DRVAPIFeatures;
int g_DriverMaskActive = 0;
int ports_left_out() { return g_portsLeftOut; }
SDMGT_STATUS port_left_out(int slot) { return slot >= 0 && slot < kHbaTableSlots ? g_leftOut[slot] : SDMGT_NONE; }
}  // namespace tcix

namespace {

hbaParent_t parentHBAs[kHbaTableSlots];
// The adapter number each record was handed out with, plus one; 0 marks a
// free record. A record handed out stays so until the next load, whatever
// its serial number holds: an empty one must not read as free.
int g_recordNumber[kHbaTableSlots];
int currentHBAInstance = -1;
int g_ipConfigSaveOperation = 0;
int g_portInfoRequest = 0;
int g_isnsWritten = 0;

// The image taken just before a port's InitFW write, compared at the next
// load when itcli.cfg names the port.
struct DebugSnapshot {
  INITFWISCSI image;
  int instance;
  int valid;
};
DebugSnapshot g_snapshot{};

bool in_range(int instance) { return instance >= 0 && instance < kHbaTableSlots; }

// An open that found no port at the index, or a port of a model the
// library refuses (which the load never numbers), against a port that is
// there but could not be opened.
bool no_port_there(SDMGT_STATUS open_status) {
  return open_status == SDMGT_DEV_NOT_FOUND || open_status == SDMGT_INVALID_HANDLE ||
         open_status == SDMGT_UNSUPPORTED_VERSION;
}

// The port keeps its number with nothing in its slot: the ports after it
// keep theirs, so a command naming one acts on that port and no other.
void leave_out(int slot, SDMGT_STATUS why) {
  ++g_portsLeftOut;
  if (slot >= 0 && slot < kHbaTableSlots) g_leftOut[slot] = why != SDMGT_NONE ? why : SDMGT_UNKNOWN;
}

// Frees what an entry of this load owns; the entry is no longer linked from
// its adapter record, so no record points at freed memory.
void drop_entry(hbaEntry_t* hba) {
  if (hba->parent != nullptr) {
    if (hba->parent->port0 == hba) hba->parent->port0 = nullptr;
    if (hba->parent->port1 == hba) hba->parent->port1 = nullptr;
  }
  if (hba->IFW != nullptr) tcix_CoreFree(hba->IFW);
  if (hba->hbaParms != nullptr) tcix_CoreFree(hba->hbaParms);
  tcix_CoreFree(hba);
}

// A device the load does not keep is closed: every refresh would leak it.
void close_unkept(SDMGT_HANDLE device, int index) {
  const SDMGT_STATUS rc = SDCloseDeviceiSCSI(device);
  TCIX_LOG(TCIX_LVL_TRACE, "idx %d Call SDCloseDeviceiSCSI ret=0x%x (rc=0x%x)\n", index, rc, rc);
}

struct ModelFilter {
  int (*gate)(void);
  std::uint32_t mask, value;
};
constexpr ModelFilter kFilters[] = {
    {hba_suppress_hbas_4xxx, 0xF000, 0x4000},
    {hba_suppress_hbas_8xxx, 0xF000, 0x8000},
    {hba_suppress_hbas_82xx, 0xFF00, 0x8200},
    {hba_suppress_hbas_83xx, 0xFF00, 0x8300},
};

// Step 3.3 of the load: true when a configured filter hides the device.
bool filtered_out(SDMGT_HANDLE device, int index, SDMGT_STATUS* model_status) {
  for (const ModelFilter& f : kFilters) {
    if (f.gate() == 0) continue;
    std::int32_t model = 0;
    const SDMGT_STATUS rc = SDGetHBAModel(device, &model);
    *model_status |= rc;
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Initial Call SDGetHBAModel rc=0x%x loc_hbaModel=0x%x\n", index, rc,
             static_cast<unsigned>(model));
    if ((static_cast<std::uint32_t>(model) & f.mask) == f.value) {
      TCIX_LOG(TCIX_LVL_TRACE, "inst %d Un-deteting detected loc_hbaModel=0x%x  \n", index,
               static_cast<unsigned>(model));
      return true;
    }
  }
  return false;
}

SDMGT_STATUS traced(SDMGT_STATUS rc, int index, const char* call, int fail_level) {
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call %s ret=0x%x (rc=0x%x)\n", index, call, rc, rc);
  if (rc != SDMGT_NONE)
    TCIX_LOG(fail_level, "%sinst %d %s return code = 0x%x\n", fail_level == TCIX_LVL_ERROR ? "ERROR " : "", index, call,
             rc);
  return rc;
}

// Steps 3.7 to 3.16 for one opened device: the reads whose failure drops
// the port go into *port_status; allocation failures return 101.
int read_port(hbaEntry_t* hba, int index, SDMGT_STATUS* port_status) {
  const SDMGT_HANDLE dev = hba->device;
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  *port_status |= traced(SDGetHbaDeviceNodePropertyiSCSI(dev, &hba->NodeInfo), index, "SDGetHbaDeviceNodePropertyiSCSI",
                         TCIX_LVL_TRACE);
  dump_HBAISCSINODE(index, TCIX_LVL_MEMORY, &hba->NodeInfo, "Dump after call SDGetHbaDeviceNodePropertyiSCSI");
  *port_status |= traced(SDGetHbaDevicePortalPropertyiSCSI(dev, hba->NodeInfo.PortNumber, &hba->PortalInfo), index,
                         "SDGetHbaDevicePortalPropertyiSCSI", TCIX_LVL_TRACE);
  char serial[48] = {};
  SDMGT_STATUS rc = traced(SDGetFlashSerialNum_V2(dev, sizeof serial, serial), index, "SDGetFlashSerialNum_V2",
                           TCIX_LVL_TRACE);
  // First-generation boards keep no long serial number in flash, and a
  // board whose VPD cannot be read gives none: both keep the portal's, as
  // the device API's own open does, instead of being lost.
  if (rc != SDMGT_NONE && rc != SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL)
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d serial number from flash not read (0x%x): the portal's is kept\n", index,
             static_cast<unsigned>(rc));
  if (rc == SDMGT_NONE) {
    serial[sizeof serial - 1] = '\0';
    TCIX_LOG(TCIX_LVL_TRACE, "hbaPortal->SerialNumV2=%s size=%d \n", serial, static_cast<int>(sizeof serial));
    std::memset(hba->PortalInfo.SerialNumber, 0, sizeof hba->PortalInfo.SerialNumber);
    std::snprintf(hba->PortalInfo.SerialNumber, sizeof hba->PortalInfo.SerialNumber, "%s", serial);
  }
  dump_HBAISCSIPORTAL(index, TCIX_LVL_MEMORY, &hba->PortalInfo, "Dump after call SDGetHbaDevicePortalPropertyiSCSI");
  CHIPINFO chip{};
  rc = traced(SDGetHbaDeviceChipPropertyiSCSI(dev, &chip), index, "SDGetHbaDeviceChipPropertyiSCSI", TCIX_LVL_ERROR);
  *port_status |= rc;
  if (rc == SDMGT_NONE) hba->ChipInfo = chip;
  dump_CHIPINFO(index, TCIX_LVL_MEMORY, &hba->ChipInfo, "Dump after call SDGetHbaDeviceChipPropertyiSCSI");
  DRIVERINFO driver{};
  rc = traced(SDGetHbaDeviceDriverPropertyiSCSI(dev, &driver), index, "SDGetHbaDeviceDriverPropertyiSCSI",
              TCIX_LVL_ERROR);
  *port_status |= rc;
  if (rc == SDMGT_NONE) hba->DriverInfo = driver;
  *port_status |= traced(SDGetInitFW(dev, &hba->IFW->IFW_image), index, "SDGetInitFW", TCIX_LVL_ERROR);
  tcix::remember_read(hba, tcix::Piece::firmware);
  // Compared with the image kept before this port's last save, when
  // itcli.cfg names the port; any other port is compared with itself.
  const bool kept = g_snapshot.valid != 0 && cfg != nullptr && cfg->dump_fw_cmp_inst.value == index;
  dump_FW_cmp(index, TCIX_LVL_MEMORY, &hba->IFW->IFW_image, kept ? &g_snapshot.image : nullptr,
              "Dump after call SDGetInitFW");

  hba->hbaParms = static_cast<HBA_PARAMS*>(tcix_CoreZMalloc(sizeof(HBA_PARAMS)));
  if (hba->hbaParms == nullptr) return TCIX_ERR_NO_MEMORY;
  std::memset(hba->flashImageVersion, 0, sizeof hba->flashImageVersion);
  traced(SDGetFlashImageVerV2(dev, hba->flashImageVersion), index, "SDGetFlashImageVerV2", TCIX_LVL_TRACE);
  hba->flashImageVersion[sizeof hba->flashImageVersion - 1] = '\0';
  rc = SDGetHBALevelParams_Implementation(dev, &hba->hbaParms->params);
  if (rc != SDMGT_NONE) TCIX_LOG(TCIX_LVL_TRACE, "ERROR inst %d SDGetHBALevelParams return code = 0x%x\n", index, rc);
  tcix::note_read(hba, tcix::Piece::adapter, rc);
  dump_HBA_PARAMS(index, TCIX_LVL_MEMORY, hba->hbaParms, "Dump after call SDGetHBALevelParams");
  std::snprintf(hba->hbaParms->progVersion, sizeof hba->hbaParms->progVersion, "%s", getProgramVersion());
  return 0;
}

void read_port_rest(hbaEntry_t* hba, int index, int* adapters, SDMGT_STATUS* model_status, SDMGT_STATUS* port_status) {
  const SDMGT_HANDLE dev = hba->device;
  linkToParentHBA(hba, adapters);
  if (HBA_iSNSSupported(hba) != 0 && OSD_iSNSSupported(hba->PortalInfo.DriverVersion) == 0) {
    hba->IFW->iSNSInfo.RequestFlags = 3;
    const SDMGT_STATUS isns =
        traced(SDGet_iSNSDiscoveryConfig(dev, &hba->IFW->iSNSInfo), index, "SDGet_iSNSDiscoveryConfig", TCIX_LVL_TRACE);
    tcix::note_read(hba, tcix::Piece::isns, isns);
    dump_SDM_ISNS_CONFIG(index, TCIX_LVL_MEMORY, &hba->IFW->iSNSInfo, "Dump after call SDGet_iSNSDiscoveryConfig");
  }
  std::int32_t model = 0;
  *model_status |= traced(SDGetHBAModel(dev, &model), index, "SDGetHBAModel", TCIX_LVL_TRACE);
  hba->hbaModel = static_cast<std::uint32_t>(model);

  hba->IPv6Supported = isBoardIPv6SupportedForDevice(dev, index);
  TCIX_LOG(TCIX_LVL_TRACE, hba->IPv6Supported != 0 ? "inst %d IPv6 Supported\n" : "inst %d IPv6 NOT Supported\n",
           index);
  if (hba_suppress_IPv6(hba) != 0) {
    hba->IPv6Supported = 0;
    hba->IFW->IFW_image.DeviceInfo.IPv6Options &= static_cast<std::uint16_t>(~0x8000u);
  }

  TCIX_LOG(TCIX_LVL_TRACE, "inst %d FW version %s (%s)\n", index, hba->PortalInfo.FWVersion,
           iutils_get_trimmed_fw_version(hba->PortalInfo.FWVersion));
  BOOTCODEINFOISCSI& boot = hba->BootcodeInfo.BootcodeData;
  SDMGT_STATUS boot_read = SDMGT_NONE;
  if (OSD_FWSupportsReadBootcode(hba->PortalInfo.FWVersion, hba->hbaModel) != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Bootcode not supported\n", index);
    boot.BootcodeValid = 14;
  } else if (OSD_HWSupportsBootcode() != 0) {
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Bootcode not supported\n", index);
    boot.BootcodeValid = 13;
  } else {
    hba->BootcodeInfo.modified = 0;
    boot_read = traced(SDGetBootcodeInfo(dev, &boot), index, "SDGetBootcodeInfo", TCIX_LVL_TRACE);
    if (boot_read == SDMGT_NONE && boot.BootcodeValid != 0) {
      if (OSD_BootcodeSupported(boot.MajorVer, boot.MinorVer, hba->hbaModel) != 0) boot.BootcodeValid = 15;
      if (hbaVersionCheck_BootcodeDhcpWithModel(hba->hbaModel, hba) == 0) {
        boot_read = traced(SDGetBootcodeDhcp(dev, &hba->BootcodeInfo.BootcodeDhcpData), index, "SDGetBootcodeDhcp",
                           TCIX_LVL_TRACE);
        // A port whose road serves no DHCP boot block still has its boot
        // settings: only a read that failed leaves them unread.
        if (boot_read == SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL) boot_read = SDMGT_NONE;
      }
    }
  }
  tcix::note_read(hba, tcix::Piece::boot, boot_read);
  dump_HBABOOTCODE(index, TCIX_LVL_MEMORY, &hba->BootcodeInfo, "Dump after call SDGetBootcodeInfo");

  std::int32_t no_acb = 0;
  const SDMGT_STATUS rc = SDGetACBNotSupported(dev, &no_acb);
  // Unasked, the port's settings road is unknown: taken as "no ACB", a
  // change would be written the older way, or refused where it is not.
  *port_status |= traced(rc, index, "SDGetACBNotSupported", TCIX_LVL_TRACE);
  if (rc != SDMGT_NONE || no_acb != 0) {
    hba->IFW->acbSupported = 0;
    hba->IPv6Supported = 0;
    TCIX_LOG(TCIX_LVL_EVENT, "inst %d ACB is NOT supported; ACBVersion=0x%x\n\n", index,
             hba->IFW->IFW_image.ACBVersion);
  } else {
    hba->IFW->acbSupported = 1;
    TCIX_LOG(TCIX_LVL_EVENT, "inst %d ACB is supported; ACBVersion=0x%x\n", index, hba->IFW->IFW_image.ACBVersion);
  }
}

const char* model_text(const hbaEntry_t* hba) {
  return CORE_IsiSCSIGen2ChipSupported(hba->hbaModel) != 0 ? hba->ChipInfo.BoardName : hba->ChipInfo.BoardType;
}

}  // namespace

// ---- Load and clean ------------------------------------------------------

ZV_API void HBA_initFeatures(void) {
  SDRARADAD_INIT init{};
  std::snprintf(init.InstallDirPath, 256, "%s", iutils__get_install_dir());
  const SDMGT_STATUS rc = SDRARADADInit(&init);
  TCIX_LOG(TCIX_LVL_TRACE, "Call SDRARADADInit rc=0x%x\n", rc);
  if (hba_get_sdm_init_flag() != 0) {
    const std::uint32_t masks[2] = {hba_get_raradad_bit_mask_1(), hba_get_raradad_bit_mask_2()};
    const SDMGT_STATUS set = SDISetAPIFeatures(masks);
    TCIX_LOG(TCIX_LVL_TRACE, "Call SDISetAPIFeatures(0x%x, 0x%x) rc=0x%x\n", masks[0], masks[1], set);
  } else {
    TCIX_LOG(TCIX_LVL_TRACE, "SDISetAPIFeatures will NOT be called \n");
  }
}

// Out of memory stops the load with 101; the ports loaded before stay in
// their slots.
ZV_API int HBA_initHBATable(void) {
  std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
  std::memset(parentHBAs, 0, sizeof parentHBAs);
  std::memset(g_recordNumber, 0, sizeof g_recordNumber);
  HBA_initFeatures();
  g_isnsWritten = 0;
  g_portsLeftOut = 0;
  std::memset(g_leftOut, 0, sizeof g_leftOut);
  tcix::forget_reads();
  trace_LogMessage(__LINE__, __FILE__, TCIX_LVL_INFO, "Loading iSCSI Data ...\n");
  iutils__initialize_semafor();

  int adapters = -1;
  int accepted = 0;
  bool created = false;
  SDMGT_HANDLE handle = 0;
  for (int index = 0; index < kHbaTableSlots; ++index) {
    HBA_init_sdm_trace(index, index);
    SDMGT_STATUS port_status = SDOpenDeviceiSCSI(static_cast<std::uint32_t>(index), &handle);
    SDMGT_STATUS model_status = SDMGT_NONE;
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDOpenDeviceiSCSI ret=0x%x (rc=0x%x)\n", index, port_status, port_status);
    if (port_status != SDMGT_NONE) {
      if (no_port_there(port_status) || accepted >= kHbaTableSlots) continue;
      TCIX_LOG(TCIX_LVL_ERROR, "iSCSI port %d could not be opened (0x%x) and is left out.\n", accepted, port_status);
      leave_out(accepted, port_status);
      ++accepted;
      continue;
    }
    if (filtered_out(handle, index, &model_status)) {
      close_unkept(handle, index);
      continue;
    }
    auto* hba = static_cast<hbaEntry_t*>(tcix_CoreZMalloc(sizeof(hbaEntry_t)));
    if (hba == nullptr) {
      close_unkept(handle, index);
      return TCIX_ERR_NO_MEMORY;
    }
    if (!created) hba_getDRVAPIFeatureMaskFromSDMAPILayer();
    created = true;
    hba->device = handle;
    hba->driverInst = index;
    hba->IFW = static_cast<hbaIFW_t*>(tcix_CoreZMalloc(sizeof(hbaIFW_t)));
    if (hba->IFW == nullptr || read_port(hba, index, &port_status) != 0) {
      drop_entry(hba);
      close_unkept(handle, index);
      return TCIX_ERR_NO_MEMORY;
    }
    read_port_rest(hba, index, &adapters, &model_status, &port_status);
    if (HBA_ignore_sdm_non_zero_ret_codes() != 0) {
      TCIX_LOG(TCIX_LVL_TRACE, "overriding ret code to SDMGT_NONE based on the configuration flag in itcli.cfg file\n");
      port_status = SDMGT_NONE;
    }
    HBA_dbg_thisHBA(hba, "after reads", index);
    if (port_status != SDMGT_NONE) {
      // The port is left out, said, and keeps its number: the listing
      // would otherwise read as a host with one port fewer. It is named by
      // its model and MAC address too, as the load lists the others.
      char model[64];
      std::snprintf(model, sizeof model, "%.63s", model_text(hba));
      const std::uint8_t* mac = hba->PortalInfo.MacAddr;
      TCIX_LOG(TCIX_LVL_ERROR, "iSCSI port %d (%s, %s) could not be read (0x%x) and is left out.\n", accepted,
               model[0] != '\0' ? model : "unknown model", getMACStr(mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]),
               port_status);
      leave_out(accepted, port_status);
      ++accepted;
      drop_entry(hba);
      close_unkept(handle, index);
      continue;
    }
    hba->driverInst = index;
    hba->tableInst = accepted;
    // The image names its port by slot: the converters of the adapter-class
    // rows find the port through it.
    hba->IFW->IFW_image.Instance = static_cast<std::uint8_t>(accepted);
    HBA_hbaTable[accepted] = hba;
    std::snprintf(hba->modelName, sizeof hba->modelName, "%.63s", model_text(hba));
    HBA_setBootcodeEnabledAtRefresh(hba);
    dump_hbaEntry(accepted, TCIX_LVL_MEMORY, hba, "Dump of hbaEntry_t after all SDM calls");
    if (model_status == SDMGT_NONE) {
      TCIX_LOG(TCIX_LVL_TRACE, "About to call HBA_LoadDDBs with hbaCount(inst) = %d (inst=%d)\n", accepted, index);
      HBA_LoadDDBs(accepted, 'r');
      hbaChap_LoadTbl(accepted);
      set_send_target_info(hba);
      set_disco_target_info(hba);
    }
    ++accepted;
  }

  currentHBAInstance = -1;
  int first_slot = 0;
  while (first_slot < kHbaTableSlots && HBA_hbaTable[first_slot] == nullptr) ++first_slot;
  if (first_slot < kHbaTableSlots) {
    currentHBAInstance = first_slot;
    TCIX_LOG(TCIX_LVL_LOW, "DBG:Set default HBA to %d\n", currentHBAInstance);
    hbaEntry_t* first = HBA_hbaTable[first_slot];
    if (OSD_DelayedAckSupported(first->PortalInfo.FWVersion, first->hbaModel) != 0)
      HBAParam[HBAP_AFW_Delayed_Ack].type |= kParamReadOnly;
    hbaVersionCheck_SetHBAParams(first);
  }
  const int result = created ? 0 : TCIX_ERR_BAD_INSTANCE;
  g_portInfoRequest = 0;
  if (in_interactive_mode() != 0) update_HBAParam_By_Grp(1024);

  for (int slot = 0; slot < kHbaTableSlots; ++slot) {
    const hbaEntry_t* h = HBA_hbaTable[slot];
    if (h == nullptr) continue;
    const std::uint8_t* mac = h->PortalInfo.MacAddr;
    const char* mac_text = getMACStr(mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    trace_LogMessage(__LINE__, __FILE__, TCIX_LVL_INFO,
                     "Loading iSCSI Instance: %d HBA: %d Physical Port: %d (%s, %s) ...\n", slot + 1,
                     h->hbaNumber + 1, h->NodeInfo.BoardPortNum + 1, h->modelName, mac_text);
    TCIX_LOG(TCIX_LVL_TRACE, "Loading iSCSI Instance: %d HBA: %d Physical Port: %d (%s, %x, %s) ...\n", slot + 1,
             h->hbaNumber + 1, h->NodeInfo.BoardPortNum + 1, h->modelName, h->hbaModel, mac_text);
  }
  hba_update_port_dcbx_properties();
  return result;
}

ZV_API void HBA_cleanHBATable(void) {
  for (int slot = 0; slot < kHbaTableSlots; ++slot) {
    hbaEntry_t* h = HBA_hbaTable[slot];
    if (h == nullptr) continue;
    TCIX_LOG(TCIX_LVL_TRACE, "cleaning HBA_hbaTable[%d] ...\n", slot);
    if (h->TgtTbl != nullptr) {
      HBA_clearTgtTbl(h->TgtTbl);
      tcix_CoreFree(h->TgtTbl);
      h->TgtTbl = nullptr;
    }
    hbaChap_clearTbl(&h->ChapTbl);
    freeDiscoTargets(h);
    freeSendTargets(h);
    if (h->IFW != nullptr) tcix_CoreFree(h->IFW);
    if (h->hbaParms != nullptr) tcix_CoreFree(h->hbaParms);
    if (h->device != static_cast<SDMGT_HANDLE>(-1)) {
      const SDMGT_STATUS rc = SDCloseDeviceiSCSI(h->device);
      TCIX_LOG(TCIX_LVL_TRACE, "idx %d Call SDCloseDeviceiSCSI ret=0x%x (rc=0x%x)\n", slot, rc, rc);
      if (rc != SDMGT_NONE) TCIX_LOG(TCIX_LVL_ERROR, "ERROR idx %d SDCloseDeviceiSCSI return code = 0x%x\n", slot, rc);
    }
    tcix_CoreFree(h);
    HBA_hbaTable[slot] = nullptr;
  }
}

ZV_API void HBA_cleanup(void) {
  for (hbaEntry_t* h : HBA_hbaTable) {
    if (h == nullptr || h->device == static_cast<SDMGT_HANDLE>(-1)) continue;
    const SDMGT_STATUS rc = SDCloseDeviceiSCSI(h->device);
    TCIX_LOG(TCIX_LVL_TRACE, "Call SDCloseDeviceiSCSI ret=0x%x (rc=0x%x)\n", rc, rc);
    if (rc != SDMGT_NONE) TCIX_LOG(TCIX_LVL_ERROR, "ERROR SDCloseDeviceiSCSI return code = 0x%x\n", rc);
    h->device = static_cast<SDMGT_HANDLE>(-1);
  }
  // The command line's last step: a signal that came meanwhile ends it,
  // unless the command changed an adapter (then its result stands).
  tcix::finish_command(in_interactive_mode() != 0);
}

// ---- Accessors -----------------------------------------------------------

ZV_API hbaEntry_t* HBA_getHBA(int instance) { return in_range(instance) ? HBA_hbaTable[instance] : nullptr; }
ZV_API hbaEntry_t* HBA_getCurrentHBA(void) { return HBA_getHBA(currentHBAInstance); }
ZV_API int HBA_getCurrentInstance(void) { return currentHBAInstance; }

// An instance outside the table changes nothing.
ZV_API void HBA_setCurrentInstance(int instance) {
  if (!in_range(instance)) return;
  currentHBAInstance = instance;
  if (in_interactive_mode() != 0) update_HBAParam_By_Grp(1024);
}

// -1 outside the table and for an empty slot: 0 is the device library's
// first port, which a call for a port that is not there must not reach.
ZV_API SDMGT_HANDLE HBA_GetDevice(int instance) {
  if (!in_range(instance) || HBA_hbaTable[instance] == nullptr) return static_cast<SDMGT_HANDLE>(-1);
  return HBA_hbaTable[instance]->device;
}

ZV_API int HBA_readInstParam(void) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", currentHBAInstance);
  setInstParam(text);
  return 0;
}

// A port whose serial number matches an adapter record joins it with the
// number the adapter counter gave that record, so interleaved ports keep
// their own adapter's number. A port without a serial number matches no
// record: it is an adapter of its own.
ZV_API void linkToParentHBA(hbaEntry_t* hba, int* adapterCounter) {
  if (hba == nullptr || adapterCounter == nullptr) return;
  const char* serial = hba->PortalInfo.SerialNumber;
  for (int k = 0; k < kHbaTableSlots; ++k) {
    hbaParent_t& p = parentHBAs[k];
    if (g_recordNumber[k] == 0) {
      std::snprintf(p.serialNum, sizeof p.serialNum, "%.47s", serial);
      ++*adapterCounter;
      g_recordNumber[k] = *adapterCounter + 1;
      hba->hbaNumber = *adapterCounter;
      p.port0 = hba;
      hba->hbaPort = 0;
      hba->parent = &p;
      break;
    }
    if (serial[0] != '\0' && std::strncmp(p.serialNum, serial, sizeof p.serialNum - 1) == 0) {
      hba->hbaNumber = g_recordNumber[k] - 1;
      p.port1 = hba;
      hba->hbaPort = 1;
      hba->parent = &p;
      break;
    }
  }
  if (hba->parent == nullptr) return;
  std::uint16_t word = 0;
  const SDMGT_STATUS rc = SDGetAutoNegFlowCntlLinkSpd(hba->device, &word);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetAutoNegFlowCntlLinkSpd rc=0x%x\n", hba->driverInst, rc);
  if (rc != SDMGT_NONE)
    TCIX_LOG(TCIX_LVL_TRACE, "ERROR inst %d Call SDGetAutoNegFlowCntlLinkSpd failed rc=0x%x\n", hba->driverInst, rc);
  hba->portConfigParams.linkWord = rc != SDMGT_NONE || word == 0 ? kNoLinkWord : word;
  hba->portConfigParams.modified = 0;
  tcix::remember_read(hba, tcix::Piece::link);
}

ZV_API int isBoardIPv6SupportedForDevice(SDMGT_HANDLE device, int instance) {
  std::int32_t model = 0;
  const SDMGT_STATUS rc = SDGetHBAModel(device, &model);
  if (rc != SDMGT_NONE)
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d SDGetHBAModel return code = 0x%x\n hbaModel=0x%x", instance, rc,
             static_cast<unsigned>(model));
  return model == 0x4032 || CORE_IsiSCSIGen2ChipSupported(static_cast<std::uint32_t>(model)) != 0 ? 1 : 0;
}

ZV_API SDMGT_STATUS SDGetHBALevelParams_Implementation(SDMGT_HANDLE device, HBALEVELPARAMSISCSI* params) {
  const SDMGT_STATUS rc = SDGetHBALevelParams(device, params);
  TCIX_LOG(TCIX_LVL_TRACE, "Call SDGetHBALevelParams (rc=0x%x)\n", rc);
  if (rc == SDMGT_NOT_SUPPORTED_FOR_HBA_MODEL) {
    TCIX_LOG(TCIX_LVL_TRACE, "ERROR Ret code overwritten for SDGetHBALevelParams return code = 0x%x\n", rc);
    return SDMGT_NONE;
  }
  return rc;
}

ZV_API SDMGT_STATUS hba_getDRVAPIFeatureMaskFromSDMAPILayer(void) {
  tcix::g_DRVAPIFeatures = {};
  tcix::g_DriverMaskActive = 0;
  ILD_API_FEATURES f{};
  const SDMGT_STATUS rc = SDILDGetAPIFeatures(&f);
  tcix::g_DRVAPIFeatures = {f.DriverFeatureMaskActive, f.CommandedFeatures1, f.CommandedFeatures2, f.DriverSupported1,
                            f.DriverSupported2};
  if (f.DriverFeatureMaskActive != 0) tcix::g_DriverMaskActive = 1;
  TCIX_LOG(TCIX_LVL_TRACE,
           "IFILDGetAPIFeatures()-Values Returned:\n  DriverFeatureMaskActive=%d\n  DriverSupported1=0x%x\n  "
           "DriverSupported2=0x%x\n  CommandedFeatures1=0x%x\n  CommandedFeatures2=0x%x\n",
           static_cast<int>(f.DriverFeatureMaskActive), f.DriverSupported1, f.DriverSupported2, f.CommandedFeatures1,
           f.CommandedFeatures2);
  return rc;
}

// ---- Process-wide flags ----------------------------------------------------

ZV_API int getIPConfigSaveOperation(void) { return g_ipConfigSaveOperation; }
ZV_API int setIPConfigSaveOperation(int value) { return g_ipConfigSaveOperation = value; }
ZV_API int getiSCSIPortInfoRequest(void) { return g_portInfoRequest; }
ZV_API int setiSCSIPortInfoRequest(int value) { return g_portInfoRequest = value; }
ZV_API int hba_SET_SDSet_iSNSDiscoveryConfig_CALLED(int value) {
  g_isnsWritten = value;
  return 0;
}
ZV_API int hba_IS_SDSet_iSNSDiscoveryConfig_CALLED(void) { return g_isnsWritten; }
ZV_API void HBA_init_debug_values(void) { g_snapshot = DebugSnapshot{}; }

void tcix::take_initfw_snapshot(int instance, const INITFWISCSI& image) {
  g_snapshot.image = image;
  g_snapshot.instance = instance;
  g_snapshot.valid = 1;
}

// ---- Trace routines ------------------------------------------------------

ZV_API int HBA_dbg_thisHBA(hbaEntry_t* hba, const char* text, int instance) {
  TCIX_LOG(TCIX_LVL_TRACE, "HERE >>> inst=%d \"%s\" inst=%d thisHBA=0x%lx  thisHBA->TgtTbl=0x%lx \n", instance,
           text != nullptr ? text : "", instance, reinterpret_cast<unsigned long>(hba),
           reinterpret_cast<unsigned long>(hba != nullptr ? hba->TgtTbl : nullptr));
  return 0;
}

ZV_API int HBA_tmp_list_HBA_hbaTable(void) {
  TCIX_LOG(TCIX_LVL_TRACE, " sizeof(HBA_hbaTable)/sizeof(hbaEntry_t*) = %d\n", kHbaTableSlots);
  for (int i = 0; i < kHbaTableSlots; ++i) {
    TCIX_LOG(TCIX_LVL_TRACE, "HBA_hbaTable[%d]=0x%lx\n", i, reinterpret_cast<unsigned long>(HBA_hbaTable[i]));
    if (HBA_hbaTable[i] != nullptr)
      TCIX_LOG(TCIX_LVL_TRACE, "              HBA_hbaTable[%d].TgtTbl=0x%lx\n", i,
               reinterpret_cast<unsigned long>(HBA_hbaTable[i]->TgtTbl));
  }
  return 0;
}
