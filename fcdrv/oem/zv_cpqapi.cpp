// The OEM management API: registration, the library and adapter life cycle,
// the adapter and port attributes and the FCP command.
#include "oem/zv_cpqapi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "events/zv_api_db.h"
#include "fabric/zv_api_disc.h"
#include "ports/zv_api_enum.h"
#include "flash/zv_api_flash_versions.h"
#include "ports/zv_api_list.h"
#include "load/zv_api_load.h"
#include "fabric/zv_api_scsi.h"
#include "snia/zv_csup.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "sd/zv_sdmapi_call.h"
#include "util/zv_util.h"
#include "oem/zv_cpqapi_qos.h"

char Selka_Version[80] = "SELKA LIB VERSION v2.03-beta";

namespace {

using zv::fcdrv::trace;
using zv::fcdrv::EntryPoint;
using zv::fcdrv::zeroed;

constexpr char kNoDatabase[] = ": error in shared database setup. Exiting.";
constexpr std::uint32_t kSenseSize = 256;

// Bits of the FCP response's flag byte.
constexpr std::uint8_t kRspSenseValid = 0x02;
constexpr std::uint8_t kRspResidOver = 0x04;
constexpr std::uint8_t kRspResidUnder = 0x08;
// Positions of the flag byte and the SCSI status byte within rspStatus.
constexpr std::size_t kRspFlags = 2;
constexpr std::size_t kRspScsiStatus = 3;

bool database_open(const char* func) {
  if (zvfcapi_shdb_setup_done()) return true;
  trace(ZV_DEBUG_LEVEL_3, func, kNoDatabase);
  return false;
}

HBA_STATUS capi(std::uint32_t status) { return zvfcapi_translate_to_capi_status(status, 0); }

using zv::fcdrv::answered;

// Turns a failed driver query into an API status. Busy is reported as such, so that callers can
// tell it from a failure; other codes go through the common translation.
HBA_STATUS failed_query(const EntryPoint& t, std::uint32_t status) {
  if (status == EXT_STATUS_BUSY) {
    t.error("): driver returned busy.");
    return HBA_STATUS_ERROR_BUSY;
  }
  t.error("): vmkMgmt failed. stat=", status, ZV_DEC_NUM);
  return capi(status);
}

// Does the work of both exported attribute calls; func just names the call in the trace. attrs is
// not written until the driver query has succeeded.
HBA_STATUS adapter_attributes(const char* func, HBA_HANDLE handle, CPQFC_ADAPTERATTRIBUTES* attrs) {
  EntryPoint t(func, static_cast<std::int32_t>(handle));
  zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (attrs == nullptr) return HBA_STATUS_ERROR_ARG;
  auto node = zeroed<zv_hba_node>();
  if (!node) {
    t.error("): mem alloc failed.");
    return HBA_STATUS_ERROR;
  }
  const std::uint32_t status = zvfcapi_query_hbanode(pdb, node.get());
  if (!answered(status)) return failed_query(t, status);
  const zv_hw_info* hw = pdb->hw_info;
  if (hw != nullptr && (hw->device_id == 0x0101 || hw->device_id == 0x8021)) {
    // These chips report their image versions only in flash.
    zv_priv_db* owner = pdb->interface_type == EXT_DEF_VIRTUAL_FC_INTF_TYPE && pdb->parent != nullptr ? pdb->parent : pdb;
    // A virtual port reads through its parent when it has one, otherwise through itself. This
    // comes after the node query and before the copy below, so versions read into the node reach
    // the caller.
    zvfcapi_read_flash_versions(owner, node.get());
  }
  // CPQFC_ADAPTERATTRIBUTES has to begin with the layout of HBA_ADAPTERATTRIBUTES, since that many
  // bytes are copied in and out. Copying in first means that fields the attribute copy does not
  // set go back with the caller's values.
  HBA_ADAPTERATTRIBUTES snia{};
  std::memcpy(&snia, attrs, sizeof snia);
  zvfccapi_copy_hbanode_attributes(pdb, node.get(), &snia);
  std::memcpy(attrs, &snia, sizeof snia);
  // Without hardware data the fields below keep what the caller had in them, and the call still
  // succeeds.
  if (hw != nullptr) {
    // The device id goes into the upper half: device 0x2532 and vendor 0x1234 give 0x25321234.
    attrs->VendorSpecificID = static_cast<HBA_UINT32>(hw->device_id) << 16 | hw->vendor_id;
    attrs->SubsystemID = static_cast<HBA_UINT32>(hw->sub_system_id) << 16 | hw->sub_vendor_id;
    attrs->BusID = static_cast<HBA_UINT8>(hw->pci_bus_num);
    // The device number lies above three function bits: device 3, function 1 gives 25.
    attrs->DevFuncID = static_cast<HBA_UINT8>(hw->pci_dev_num * 8 + hw->pci_func_num);
    attrs->DomainID = static_cast<HBA_UINT8>(hw->pci_domain_num);
  }
  return HBA_STATUS_OK;
}

}  // namespace

extern "C" {

// The initializer is positional, so its order must follow the members of CPQFC_EntryPoints. Two
// functions of the same signature, such as the two attribute calls, could be swapped without a
// compile error.
ZV_EXPORT HBA_STATUS CPQFC_RegisterLibrary(CPQFC_EntryPoints* entry_points) {
  if (entry_points == nullptr) return HBA_STATUS_ERROR_ARG;
  *entry_points = CPQFC_EntryPoints{
      CPQFC_GetVersion,
      CPQFC_LoadLibrary,
      CPQFC_FreeLibrary,
      CPQFC_GetNumberOfAdapters,
      CPQFC_GetAdapterName,
      CPQFC_OpenAdapter,
      CPQFC_CloseAdapter,
      CPQFC_GetAdapterAttributes,
      CPQFC_GetAdapterPortAttributes,
      CPQFC_GetDiscoveredPortAttributes,
      CPQFC_GetAdapterAttributes2,
      CPQFC_SendScsiCommand,
      CPQFC_QosEnable,
      CPQFC_QosDisable,
      CPQFC_QosGetConfig,
      CPQFC_QosSetConfig,
      CPQFC_NpivQosCompRegister,
      CPQFC_NpivQosGetCap,
      CPQFC_NpivSetQos,
      CPQFC_NpivGetQos,
      CPQFC_NpivEnableQos,
      CPQFC_NpivDisableQos,
      CPQFC_NpivQosGetPerf,
      CPQFC_NpivQosTuneSlo,
      CPQFC_NpivQosGetList,
  };
  return HBA_STATUS_OK;
}

HBA_UINT32 CPQFC_GetVersion(void) { return 2; }

// Sets the debug level before the first trace. Loading again while the database is up succeeds
// without a second load, and no count of loads is kept here.
HBA_STATUS CPQFC_LoadLibrary(void) {
  static const char kFunc[] = "CPQFC_LoadLibrary";
  zvfcapi_set_debug_level();
  if (zvfcapi_shdb_setup_done()) {
    trace(ZV_DEBUG_LEVEL_2, kFunc, ": already loaded.");
    return HBA_STATUS_OK;
  }
  const std::uint64_t ret = zvfcapi_load_lib();
  // Without a database the load has failed, whatever it returned, so this comes before ret is
  // examined. A busy load is reported as not supported, unlike a busy query.
  if (!zvfcapi_shdb_setup_done()) return HBA_STATUS_ERROR;
  if (ret == EXT_STATUS_BUSY) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": load failed. ret=", ret, ZV_DEC_NUM);
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
  }
  return ret == 0 ? HBA_STATUS_OK : HBA_STATUS_ERROR;
}

HBA_STATUS CPQFC_FreeLibrary(void) { return zvfcapi_unload_lib() == 0 ? HBA_STATUS_OK : HBA_STATUS_ERROR; }

// 0 stands both for no adapters and for a library that is not loaded.
HBA_UINT32 CPQFC_GetNumberOfAdapters(void) {
  if (!database_open("CPQFC_GetNumberOfAdapters")) return 0;
  // Indexes are instance numbers, a port the load left out among them.
  return zvfcapi_instance_count();
}

// Takes no buffer size: adaptername must have room for ZV_ADAPTER_NAME_MAX + 1 bytes. An index
// below the adapter count can still fail here, so a caller going through the indexes should skip
// it and go on.
HBA_STATUS CPQFC_GetAdapterName(HBA_UINT32 adapterindex, char* adaptername) {
  static const char kFunc[] = "CPQFC_GetAdapterName";
  if (!database_open(kFunc)) return HBA_STATUS_ERROR;
  const zv_priv_db* pdb = zvfcapi_get_pdb_from_user_instance(adapterindex);
  if (pdb == nullptr || pdb->hw_info == nullptr || adaptername == nullptr) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": get pdb failed");
    return HBA_STATUS_ERROR;
  }
  zv::fcdrv::adapter_name(pdb, adapterindex, adaptername, ZV_ADAPTER_NAME_MAX + 1);
  return HBA_STATUS_OK;
}

// Goes from the name to the port record, from there to its instance number, and opens that for the
// handle. 0 means failure at whichever step, with the reason left to the trace.
HBA_HANDLE CPQFC_OpenAdapter(char* adaptername) {
  static const char kFunc[] = "CPQFC_OpenAdapter";
  if (!zvfcapi_shdb_setup_done()) return 0;
  zv_priv_db* pdb = zvfcapi_get_pdb_from_adaptername(adaptername);
  if (pdb == nullptr) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": pdb not found");
    return 0;
  }
  std::uint32_t instance = 0;
  if (const std::uint32_t status = zvfcapi_get_instance_from_pdb(pdb, &instance); status != 0) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, ": instance num not found, status=", status, ZV_DEC_NUM);
    return 0;
  }
  std::uint32_t handle = 0;
  if (const std::uint64_t err = zvfcapi_open_adapter(pdb, instance, &handle); err != 0) {
    trace(ZV_DEBUG_LEVEL_3, kFunc, "open error=", err, ZV_DEC_NUM);
    return 0;
  }
  return handle;
}

// With no status to return, a failure to close shows up in the trace alone.
void CPQFC_CloseAdapter(HBA_HANDLE handle) {
  EntryPoint t("CPQFC_CloseAdapter", static_cast<std::int32_t>(handle));
  zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return;
  if (!zvfcapi_shdb_setup_done()) {
    t.error("): error in shared database setup. Exiting.");
    return;
  }
  if (zvfcapi_close_adapter(pdb) != 0) t.error("): close adapter failed.");
}

HBA_STATUS CPQFC_GetAdapterAttributes(HBA_HANDLE handle, CPQFC_ADAPTERATTRIBUTES* hbaattributes) {
  return adapter_attributes("CPQFC_GetAdapterAttributes", handle, hbaattributes);
}

HBA_STATUS CPQFC_GetAdapterAttributes2(HBA_HANDLE handle, CPQFC_ADAPTERATTRIBUTES* hbaattributes) {
  return adapter_attributes("CPQFC_GetAdapterAttributes2", handle, hbaattributes);
}

// portattributes is written after a successful query; on the error returns it is left as it was.
HBA_STATUS CPQFC_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 portindex,
                                          CPQFC_PORTATTRIBUTES* portattributes) {
  EntryPoint t("CPQFC_GetAdapterPortAttributes", static_cast<std::int32_t>(handle));
  zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (portattributes == nullptr) return HBA_STATUS_ERROR_ARG;
  // Each adapter of this library is one port: another index names no port.
  if (portindex != 0) {
    t.error("): no such port=", portindex, ZV_HEX_NUM);
    return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  }
  auto port = zeroed<zv_hba_port>();
  if (!port) {
    t.error("): mem alloc failed.");
    return HBA_STATUS_ERROR;
  }
  const std::uint32_t status = zvfcapi_query_hbaport(pdb, port.get());
  if (!answered(status)) return failed_query(t, status);
  zvfccapi_copy_hbaport_attributes(pdb, port.get(), portattributes);
  return HBA_STATUS_OK;
}

HBA_STATUS CPQFC_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 portindex,
                                             HBA_UINT32 discoveredportindex, CPQFC_PORTATTRIBUTES* portattributes) {
  EntryPoint t("CPQFC_GetDiscoveredPortAttributes", static_cast<std::int32_t>(handle));
  zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (portattributes == nullptr) return HBA_STATUS_ERROR_ARG;
  if (portindex != 0) {
    t.error("): no such port=", portindex, ZV_HEX_NUM);
    return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  }
  // The driver counts its ports in 16 bits: a larger index is past its list,
  // never the port its low bits would name.
  if (discoveredportindex > 0xFFFF) {
    t.error("): index past the driver's list=", discoveredportindex, ZV_HEX_NUM);
    return HBA_STATUS_ERROR_ILLEGAL_INDEX;
  }
  auto disc = zeroed<zv_disc_port_op_data>();
  if (!disc) {
    t.error("): mem alloc failed.");
    return HBA_STATUS_ERROR;
  }
  // The check above keeps this cast from losing bits: 0x10002 would otherwise be asked for as port
  // 2.
  const std::uint32_t status =
      zvfcapi_query_discport(pdb, static_cast<std::uint16_t>(discoveredportindex), disc.get());
  // Overrun and underrun count as success, so their answer is handed on too.
  if (!answered(status)) return failed_query(t, status);
  zvfccapi_copy_discport_attributes(pdb, disc.get(), portattributes);
  return HBA_STATUS_OK;
}

// Sends one SCSI command to the port named by wwpn and turns the driver's answer into an FCP
// response. Returns before the driver call leave fcp_response untouched; after the call it is
// cleared and filled again, so it is meaningful just when the command was handed to the driver.
HBA_STATUS CPQFC_SendScsiCommand(HBA_HANDLE handle, HBA_WWN wwpn, FCP_CMD* fcp_request, void* data_buf,
                                 HBA_UINT32* data_buf_len, FCP_RSP* fcp_response) {
  EntryPoint t("CPQFC_SendScsiCommand", static_cast<std::int32_t>(handle));
  zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (fcp_request == nullptr || fcp_response == nullptr) return HBA_STATUS_ERROR_ARG;
  auto sense = zeroed<std::uint8_t>(kSenseSize);
  if (!sense) {
    t.error("): no memory for sense data");
    return HBA_STATUS_ERROR;
  }
  EXT_FC_SCSI_ADDR addr{};
  std::memcpy(addr.WWPN, wwpn.wwn, sizeof addr.WWPN);
  // The upper 16 bits of FcpLunHigh are the LUN: 0x00050000 addresses LUN 5.
  addr.Lun = static_cast<std::uint16_t>(fcp_request->FcpLunHigh >> 16);

  const void* out = nullptr;
  void* in = nullptr;
  std::uint32_t out_len = 0, in_len = 0;
  // The two low bits choose the direction: 1 writes, 2 reads, 0 moves no data. Both bits together
  // are refused. At most one of out and in is set, and the other side goes to the driver as null
  // with length 0.
  switch (fcp_request->FcpCntl[3] & 0x03) {
    case 1:
      t.note("): entered for write.");
      out = data_buf;
      // A missing length becomes 0 to avoid reading through null; the check after the switch then
      // refuses the call.
      out_len = data_buf_len != nullptr ? *data_buf_len : 0;
      break;
    case 2:
      t.note("): entered for read.");
      in = data_buf;
      in_len = data_buf_len != nullptr ? *data_buf_len : 0;
      break;
    case 0:
      t.note("): entered for non-data cmd.");
      break;
    default:
      t.error("): Invalid direction. No valid buffer pointers.");
      return HBA_STATUS_ERROR_ARG;
  }
  // A data phase needs its buffer and its length.
  if ((fcp_request->FcpCntl[3] & 0x03) != 0 && (data_buf == nullptr || data_buf_len == nullptr)) {
    t.error("): Invalid direction. No valid buffer pointers.");
    return HBA_STATUS_ERROR_ARG;
  }

  // Goes in as the size of the sense buffer and is read after the call as the length of the sense
  // data.
  std::uint32_t sense_len = kSenseSize;
  std::uint32_t scsi_stat = 0;
  const std::uint32_t status = zvfcapi_send_fc_scsipt_n(pdb, &addr, fcp_request->FcpCdb, sizeof fcp_request->FcpCdb,
                                                         out, out_len, in, in_len, sense.get(), &sense_len, &scsi_stat);
  // The flag bits below are or-ed in, so they need a response that starts from zero.
  std::memset(fcp_response, 0, sizeof *fcp_response);
  HBA_STATUS rc;
  switch (status) {
    case EXT_STATUS_OK:
      rc = HBA_STATUS_OK;
      break;
    case EXT_STATUS_SCSI_STATUS:
      // The call itself counts as a success here, so a caller has to look at this byte to learn
      // how the device answered.
      fcp_response->rspStatus[kRspScsiStatus] = static_cast<HBA_UINT8>(scsi_stat);
      rc = HBA_STATUS_OK;
      break;
    case EXT_STATUS_BUSY:
      t.error("): driver busy. Status=", status, ZV_DEC_NUM);
      rc = HBA_STATUS_ERROR_BUSY;
      break;
    case EXT_STATUS_DATA_UNDERRUN:
      t.error("): Underrun. Status=", status, ZV_DEC_NUM);
      fcp_response->rspStatus[kRspFlags] |= kRspResidUnder;
      return CPQFC_STATUS_DATA_UNDERRUN;
    case EXT_STATUS_DATA_OVERRUN:
      t.error("): Overrun. Status=", status, ZV_DEC_NUM);
      fcp_response->rspStatus[kRspFlags] |= kRspResidOver;
      return CPQFC_STATUS_DATA_OVERRUN;
    default:
      t.error("): cmd failed. Status=", status, ZV_DEC_NUM);
      // Tells the caller that no data came of the failed command. The length may be null for a
      // command without data.
      if (data_buf_len != nullptr) *data_buf_len = 0;
      return HBA_STATUS_ERROR;
  }
  if ((scsi_stat & EXT_DSTATUS_CHECK_CONDITION) != 0) {
    // Cuts the sense data to the room in the response; rspSenseLen then gives the number of bytes
    // copied, not the length the driver reported.
    const std::uint32_t n = std::min<std::uint32_t>(sense_len, sizeof fcp_response->snsInfo);
    fcp_response->rspStatus[kRspFlags] |= kRspSenseValid;
    std::memcpy(fcp_response->snsInfo, sense.get(), n);
    fcp_response->rspSenseLen = n;
  }
  return rc;
}

}  // extern "C"
