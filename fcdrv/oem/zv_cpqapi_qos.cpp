// The OEM API's port QoS and NPIV QoS handlers.
#include "oem/zv_cpqapi_qos.h"

#include <algorithm>
#include <cstring>

#include "zv/bytes.h"
#include "flash/zv_api_flash.h"
#include "qos/zv_api_qos.h"
#include "oem/zv_cpqapi.h"
#include "snia/zv_csup.h"
#include "debug/zv_dbg.h"
#include "sd/zv_sdmapi_call.h"

namespace {

using zv::fcdrv::EntryPoint;

// Four characters with no terminating zero, so memcmp with sizeof compares exactly the four
// signature bytes.
constexpr char kQosSignature[4] = {'H', 'Q', 'O', 'S'};
constexpr char kNpivSignature[4] = {'H', 'Q', 'V', 'P'};
// One version number serves both families: check_oem_qos_record tests it for "HQOS" records,
// npiv_header for "HQVP" ones, and stamp_npiv_header writes it. Changing it changes what all three
// accept or produce.
constexpr std::uint16_t kRecordVersion = 1;
// npiv_port refuses a chip that is not listed here with HBA_STATUS_ERROR_NOT_SUPPORTED, so every
// NPIV handler depends on this list. The port QoS handlers do not consult it.
constexpr std::uint16_t kNpivChips[] = {0x2422, 0x2432, 0x2532, 0x2533, 0x5422, 0x5432, 0x8432};

// Turns a driver or flash status into the SNIA status the caller sees. It is the last step:
// comparisons with EXT_STATUS_OK have to be made on the untranslated value.
HBA_STATUS capi(std::uint32_t status) { return zvfcapi_translate_to_capi_status(status, 0); }

std::int32_t device(HBA_HANDLE handle) { return static_cast<std::int32_t>(handle); }

// The physical port of the handle, or the status that refuses the call.
HBA_STATUS physical_port(const EntryPoint& t, zv_priv_db*& pdb) {
  // The caller's pointer is set even when the call is refused, so pdb may be used only after
  // HBA_STATUS_OK.
  pdb = t.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  // Requiring hw_info here is what lets qos_region_of read the device id and function number
  // without a check of its own.
  if (pdb->interface_type != EXT_DEF_FC_INTF_TYPE || pdb->hw_info == nullptr) {
    t.error("): Not supported for vport.");
    return HBA_STATUS_ERROR_ARG;
  }
  return HBA_STATUS_OK;
}

// Where the port keeps its QoS record in flash.
bool qos_region_of(const EntryPoint& t, zv_priv_db* pdb, std::uint64_t& start, std::uint64_t& size) {
  // The region depends on the PCI function as well as the device id, so functions of one adapter
  // can map to different regions. start and size hold a usable range only when this returns true.
  const std::uint32_t region = zv::fcdrv::qos_region(pdb->hw_info->device_id, pdb->hw_info->pci_func_num);
  if (zvfcapi_map_region(pdb, region, &start, &size) == ZVFCAPI_SUCCESS) return true;
  t.error("): Region not found");
  return false;
}

// Shared body of the port QoS switch: flag is 1 to enable and 0 to disable. The handler passes its
// own name so that messages carry the name of the exported call.
HBA_STATUS enable_qos(const char* func, HBA_HANDLE handle, std::uint32_t flag) {
  EntryPoint t(func, device(handle));
  zv_priv_db* pdb = nullptr;
  if (HBA_STATUS rc = physical_port(t, pdb); rc != HBA_STATUS_OK) return rc;
  const std::uint32_t status = zvfcapi_enable_disable_qos(pdb, flag);
  if (status != EXT_STATUS_OK) t.error("): failed. status=", status, ZV_DEC_NUM);
  return capi(status);
}

// The NPIV record's header: signature "HQVP" and version 1.
template <typename Record>
HBA_STATUS npiv_header(const EntryPoint& t, const Record* rec) {
  // The null test has to come first, since the signature and version are read from the record
  // right after it.
  if (rec == nullptr) {
    t.error("): NULL buffer.");
    return HBA_STATUS_ERROR_ARG;
  }
  if (std::memcmp(rec->Signature, kNpivSignature, sizeof kNpivSignature) != 0) {
    t.error(": Invalid Signature.");
    return HBA_STATUS_ERROR_ARG;
  }
  if (rec->Version != kRecordVersion) {
    t.error(": Invalid header version.");
    return HBA_STATUS_ERROR_ARG;
  }
  return HBA_STATUS_OK;
}

// The port of an NPIV handler: a chip with NPIV QoS and the kind of port the
// handler serves.
HBA_STATUS npiv_port(const EntryPoint& t, bool want_virtual, zv_priv_db*& pdb) {
  pdb = t.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  // The chip is tested before the kind of port, so an unlisted chip gets
  // HBA_STATUS_ERROR_NOT_SUPPORTED whichever port was opened. HBA_STATUS_ERROR_ARG means the chip
  // is listed but the port is of the wrong kind.
  if (!zv::fcdrv::chip_is_one_of(pdb, kNpivChips)) {
    t.error("): HBA not supported.");
    return HBA_STATUS_ERROR_NOT_SUPPORTED;
  }
  // The two kinds are tested separately because an interface type that is neither must be refused
  // whichever kind the handler wants.
  const bool is_virtual = pdb->interface_type == EXT_DEF_VIRTUAL_FC_INTF_TYPE;
  const bool is_physical = pdb->interface_type == EXT_DEF_FC_INTF_TYPE;
  if (want_virtual && !is_virtual) {
    t.error("): Not supported for physical port.");
    return HBA_STATUS_ERROR_ARG;
  }
  if (!want_virtual && !is_physical) {
    t.error("): Not supported for virtual port.");
    return HBA_STATUS_ERROR_ARG;
  }
  return HBA_STATUS_OK;
}

// A physical port and a record naming one of its virtual ports.
template <typename Record>
HBA_STATUS npiv_vport_request(const EntryPoint& t, const Record* rec, zv_priv_db*& pdb) {
  if (HBA_STATUS rc = npiv_header(t, rec); rc != HBA_STATUS_OK) return rc;
  if (HBA_STATUS rc = npiv_port(t, false, pdb); rc != HBA_STATUS_OK) return rc;
  // The handle is the physical port's; the virtual port is picked by the WWNN and WWPN in the
  // record. The lookup comes last because it needs both a checked record and a physical port. Only
  // its existence matters here, as the driver call gets the physical port and the record.
  if (zvfcapi_get_vport_from_wwn(pdb, rec->WWNN, rec->WWPN) == nullptr) {
    t.error("): Invalid vport WWNN/WWPN.");
    return HBA_STATUS_ERROR_ARG;
  }
  return HBA_STATUS_OK;
}

// Logs only a failure, with the handler's text and the raw status, but translates every status,
// success included.
HBA_STATUS driver_result(const EntryPoint& t, std::uint32_t status, const char* text) {
  if (status != EXT_STATUS_OK) t.error(text, status, ZV_DEC_NUM);
  return capi(status);
}

// One driver exchange of a virtual port's QoS record, after the record and
// its port are checked.
template <typename Record>
HBA_STATUS npiv_exchange(const char* func, HBA_HANDLE handle, Record* rec,
                         std::uint32_t (*op)(const zv_priv_db*, Record*, std::uint32_t), const char* failed) {
  EntryPoint t(func, device(handle));
  zv_priv_db* pdb = nullptr;
  if (HBA_STATUS rc = npiv_vport_request(t, rec, pdb); rc != HBA_STATUS_OK) return rc;
  // The size passed is that of the record type, not one given by the caller: 36 bytes for
  // HP_NPIV_QOS_PARAM and 48 for HP_NPIV_QOS_PERF. The caller's buffer must hold the whole record.
  return driver_result(t, op(pdb, rec, sizeof *rec), failed);
}

// Differs from enable_qos in going through npiv_port, which adds the chip check. No virtual port
// is named, so the switch is made on the physical port itself.
HBA_STATUS enable_npiv_qos(const char* func, HBA_HANDLE handle, std::uint32_t flag) {
  EntryPoint t(func, device(handle));
  zv_priv_db* pdb = nullptr;
  if (HBA_STATUS rc = npiv_port(t, false, pdb); rc != HBA_STATUS_OK) return rc;
  return driver_result(t, zvfcapi_enable_disable_npiv_qos(pdb, flag), "): failed. status=");
}

// The signature is taken as a reference to an array of four, which keeps sizeof at 4; a plain
// pointer parameter would give the pointer's size instead.
void stamp_npiv_header(HBA_UINT8 (&signature)[4], HBA_UINT16& version) {
  std::memcpy(signature, kNpivSignature, sizeof signature);
  version = kRecordVersion;
}

}  // namespace

namespace zv::fcdrv {

// The checks of an OEM QoS record before anything is written: a header
// that fits, the signature, the version, a checksum length within the
// record and a zero word sum over it, and no more than the driver takes.
HBA_STATUS check_oem_qos_record(std::span<const std::uint8_t> record, const char** why) {
  // Sets the reason and the status together. The reason is written only on a refusal, so the
  // caller may read it only when the result is not HBA_STATUS_OK.
  auto refuse = [&](const char* text) {
    *why = text;
    return HBA_STATUS_ERROR_ARG;
  };
  // Accepts 16 to 32768 bytes. This must stay first: the signature, version and length reads below
  // rely on the 16 header bytes being there.
  if (record.size() < offsetof(HP_QOS_CONFIG, Entry) || record.size() > CPQFC_QOS_MAX_CONFIG_SIZE)
    return refuse("): Invalid buffer size=");
  if (std::memcmp(record.data(), kQosSignature, sizeof kQosSignature) != 0) return refuse("): Invalid Signature.");
  std::uint16_t version = 0, length = 0;
  zv::read_u16_le(record, offsetof(HP_QOS_CONFIG, Version), version);
  zv::read_u16_le(record, offsetof(HP_QOS_CONFIG, Length), length);
  if (version != kRecordVersion) return refuse("): Invalid header version.");
  // Length comes from the record itself, so it is held to the real size before first(length) takes
  // that many bytes. For example, a 48-byte record that claims 64 is refused here and never
  // summed.
  if (length > record.size()) return refuse("): Invalid Checksum.");
  if (length / 2 >= 1 && word_sum16(record.first(length)) != 0) return refuse("): Invalid Checksum.");
  return HBA_STATUS_OK;
}

}  // namespace zv::fcdrv

extern "C" {

HBA_STATUS CPQFC_QosEnable(HBA_HANDLE handle) { return enable_qos("CPQFC_QosEnable", handle, 1); }

HBA_STATUS CPQFC_QosDisable(HBA_HANDLE handle) { return enable_qos("CPQFC_QosDisable", handle, 0); }

HBA_STATUS CPQFC_QosSetConfig(HBA_HANDLE handle, HBA_UINT32 qos_config_size, HP_QOS_CONFIG* qos_config) {
  EntryPoint t("CPQFC_QosSetConfig", device(handle));
  if (qos_config_size == 0 || qos_config == nullptr) {
    t.error("): Zero sized or NULL buffer.");
    return HBA_STATUS_ERROR_ARG;
  }
  // A view of the caller's buffer, not a copy; qos_config_size is taken as its true length.
  const std::span<const std::uint8_t> record(reinterpret_cast<const std::uint8_t*>(qos_config), qos_config_size);
  const char* why = nullptr;
  // The whole record is checked before the port is looked up, so a malformed one is refused before
  // either the flash or the driver is touched.
  if (HBA_STATUS rc = zv::fcdrv::check_oem_qos_record(record, &why); rc != HBA_STATUS_OK) {
    t.error(why, qos_config_size, ZV_DEC_NUM);
    return rc;
  }
  zv_priv_db* pdb = nullptr;
  if (HBA_STATUS rc = physical_port(t, pdb); rc != HBA_STATUS_OK) return rc;
  // Flash is written before the driver's copy. If the region is not found or the write fails, the
  // driver keeps its old configuration; if the driver call fails afterwards, the flash already
  // holds the new record.
  if ((qos_config->Attributes & CPQFC_QOS_ATTR_FLASH) != 0) {
    std::uint64_t start = 0, size = 0;
    if (!qos_region_of(t, pdb, start, size)) return HBA_STATUS_ERROR;
    // The region's bytes as far as the record reaches; never past it.
    const std::uint64_t n = std::min<std::uint64_t>(size, qos_config_size);
    const auto status = static_cast<std::uint32_t>(zvfcapi_write_flash(pdb, record.data(), n, start));
    if (status != EXT_STATUS_OK) return driver_result(t, status, "): flash write failed. status=");
  }
  return driver_result(t, zvfcapi_set_qos_config(pdb, qos_config, qos_config_size), "): driver cache failed. status=");
}

// The record is both input and output: the caller supplies the signature and Attributes, which
// select flash or the driver as the source, and the same buffer receives the answer.
HBA_STATUS CPQFC_QosGetConfig(HBA_HANDLE handle, HBA_UINT32 qos_config_size, HP_QOS_CONFIG* qos_config) {
  EntryPoint t("CPQFC_QosGetConfig", device(handle));
  // The header is read before the record is cleared, so it must be there.
  if (qos_config == nullptr || qos_config_size < offsetof(HP_QOS_CONFIG, Entry) ||
      qos_config_size > CPQFC_QOS_MAX_CONFIG_SIZE) {
    t.error("): Zero sized or NULL buffer.");
    return HBA_STATUS_ERROR_ARG;
  }
  if (std::memcmp(qos_config->Signature, kQosSignature, sizeof kQosSignature) != 0) {
    t.error("): Invalid Signature.");
    return HBA_STATUS_ERROR_ARG;
  }
  zv_priv_db* pdb = nullptr;
  if (HBA_STATUS rc = physical_port(t, pdb); rc != HBA_STATUS_OK) return rc;
  // Attributes must be saved before the memset, which would clear the flash bit and send every
  // request to the driver. The caller's signature is cleared too, so it has to be filled in again
  // before a retry after a later failure.
  const HBA_UINT8 attributes = qos_config->Attributes;
  std::memset(qos_config, 0, qos_config_size);
  std::uint32_t status;
  if ((attributes & CPQFC_QOS_ATTR_FLASH) != 0) {
    std::uint64_t start = 0, size = 0;
    if (!qos_region_of(t, pdb, start, size)) return HBA_STATUS_ERROR;
    // Reads no more than the smaller of region and buffer. With a region of 4096 bytes and a
    // buffer of 8192, 4096 are read and the rest stays zero from the memset.
    const std::uint64_t n = std::min<std::uint64_t>(size, qos_config_size);
    status = static_cast<std::uint32_t>(zvfcapi_read_flash(pdb, reinterpret_cast<std::uint8_t*>(qos_config), n, start));
  } else {
    status = zvfcapi_get_qos_config(pdb, qos_config, qos_config_size);
  }
  return driver_result(t, status, "): failed. status=");
}

HBA_STATUS CPQFC_NpivEnableQos(HBA_HANDLE handle) { return enable_npiv_qos("CPQFC_NpivEnableQos", handle, 1); }

HBA_STATUS CPQFC_NpivDisableQos(HBA_HANDLE handle) { return enable_npiv_qos("CPQFC_NpivDisableQos", handle, 0); }

// The record type is spelled out because a lambda does not let the compiler deduce the op
// parameter. The lambda must capture nothing, or it would not convert to a function pointer.
HBA_STATUS CPQFC_NpivSetQos(HBA_HANDLE handle, HP_NPIV_QOS_PARAM* npiv_qos_param) {
  return npiv_exchange<HP_NPIV_QOS_PARAM>(
      "CPQFC_NpivSetQos", handle, npiv_qos_param,
      [](const zv_priv_db* pdb, HP_NPIV_QOS_PARAM* r, std::uint32_t n) { return zvfcapi_set_npiv_qos_config(pdb, r, n); },
      "): set driver cache failed. status=");
}

// Takes exactly the path of CPQFC_NpivSetQos, so its messages carry that handler's name.
HBA_STATUS CPQFC_NpivQosTuneSlo(HBA_HANDLE handle, HP_NPIV_QOS_PARAM* npiv_qos_param) {
  return CPQFC_NpivSetQos(handle, npiv_qos_param);
}

HBA_STATUS CPQFC_NpivGetQos(HBA_HANDLE handle, HP_NPIV_QOS_PARAM* npiv_qos_param) {
  return npiv_exchange<HP_NPIV_QOS_PARAM>(
      "CPQFC_NpivGetQos", handle, npiv_qos_param,
      [](const zv_priv_db* pdb, HP_NPIV_QOS_PARAM* r, std::uint32_t n) { return zvfcapi_get_npiv_qos_config(pdb, r, n); },
      "): get driver cache failed. status=");
}

// The caller must fill in the signature, version and both WWNs even though this is a query,
// because npiv_exchange checks them before asking the driver.
HBA_STATUS CPQFC_NpivQosGetPerf(HBA_HANDLE handle, HP_NPIV_QOS_PERF* npiv_qos_perf) {
  return npiv_exchange<HP_NPIV_QOS_PERF>(
      "CPQFC_NpivQosGetPerf", handle, npiv_qos_perf,
      [](const zv_priv_db* pdb, HP_NPIV_QOS_PERF* r, std::uint32_t n) { return zvfcapi_get_npiv_qos_perf(pdb, r, n); },
      "): get npiv qos perf failed. status=");
}

HBA_STATUS CPQFC_NpivQosGetList(HBA_HANDLE handle, HP_NPIV_QOS_LIST* npiv_qos_list) {
  EntryPoint t("CPQFC_NpivQosGetList", device(handle));
  if (HBA_STATUS rc = npiv_header(t, npiv_qos_list); rc != HBA_STATUS_OK) return rc;
  // The driver's list holds 256 entries; a longer one would run past it.
  if (npiv_qos_list->NumOfEntries == 0 || npiv_qos_list->NumOfEntries > CPQFC_NPIV_QOS_MAX_ENTRIES) {
    t.error(": Invalid number of entries.");
    return HBA_STATUS_ERROR_ARG;
  }
  zv_priv_db* pdb = nullptr;
  if (HBA_STATUS rc = npiv_port(t, false, pdb); rc != HBA_STATUS_OK) return rc;
  // The handler gets no buffer size, so the caller's NumOfEntries alone sets it: 8 header bytes
  // plus 32 per entry. One entry gives 40 bytes, the maximum of 256 gives 8200, and the caller
  // must have room for that many.
  const std::uint32_t size = offsetof(HP_NPIV_QOS_LIST, Vp) + sizeof(HP_NPIV_QOS_VP) * npiv_qos_list->NumOfEntries;
  return driver_result(t, zvfcapi_get_npiv_qos_list(pdb, npiv_qos_list, size), "): get npiv qos list failed. status=");
}

HBA_STATUS CPQFC_NpivQosGetCap(HBA_HANDLE handle, HP_NPIV_QOS_CAP* npiv_qos_cap) {
  EntryPoint t("CPQFC_NpivQosGetCap", device(handle));
  if (npiv_qos_cap == nullptr) {
    t.error("): NULL buffer.");
    return HBA_STATUS_ERROR_ARG;
  }
  zv_priv_db* pdb = nullptr;
  // Wants a virtual port's handle, unlike the handlers that exchange a QoS record and name the
  // virtual port inside it.
  if (HBA_STATUS rc = npiv_port(t, true, pdb); rc != HBA_STATUS_OK) return rc;
  // The header is written here rather than checked, so the caller need not prepare it. The answer
  // is fixed and needs no driver call; fields not set here keep the caller's values.
  stamp_npiv_header(npiv_qos_cap->Signature, npiv_qos_cap->Version);
  npiv_qos_cap->NumOfCap = 1;
  npiv_qos_cap->Cap[0] = 1;
  return HBA_STATUS_OK;
}

HBA_STATUS CPQFC_NpivQosCompRegister(HBA_HANDLE handle, HP_NPIV_QOS_PROP* npiv_qos_prop) {
  EntryPoint t("CPQFC_NpivQosCompRegister", device(handle));
  if (npiv_qos_prop == nullptr) {
    t.error("): NULL buffer.");
    return HBA_STATUS_ERROR_ARG;
  }
  zv_priv_db* pdb = nullptr;
  if (HBA_STATUS rc = npiv_port(t, true, pdb); rc != HBA_STATUS_OK) return rc;
  stamp_npiv_header(npiv_qos_prop->Signature, npiv_qos_prop->Version);
  npiv_qos_prop->CompType = 1;
  // The ids are those of the adapter behind the virtual port, taken from the port's hw_info.
  // Nothing is sent to the driver.
  npiv_qos_prop->VendorId = pdb->hw_info->vendor_id;
  npiv_qos_prop->DeviceId = pdb->hw_info->device_id;
  return HBA_STATUS_OK;
}

}  // extern "C"
