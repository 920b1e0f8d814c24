// The device-management entry points of the QoS configuration and of a
// target port's iiDMA speed.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sdmapi.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_reset.h"
#include "qos/zv_api_qos.h"
#include "debug/zv_dbg.h"
#include "sd/zv_sdmapi_call.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::EntryPoint;
using zv::fcdrv::FreeDeleter;
using zv::fcdrv::sdm_status;

// Device ids compared through chip_is_one_of. Each id in this list is also in kIdmaChips, so a
// chip that passes the QoS check passes the iDMA check too, but not the other way round.
constexpr std::uint16_t kQosChips[] = {0x2031, 0x2071, 0x2261, 0x2271, 0x8031};
constexpr std::uint16_t kIdmaChips[] = {0x2031, 0x2071, 0x2261, 0x2271, 0x2422, 0x2432, 0x2532,
                                        0x2533, 0x5422, 0x5432, 0x8001, 0x8031, 0x8432};
// Used in both directions: the set call refuses a speed that is not listed, and the get call does
// not hand one out. A new speed has to be added here before either call will pass it on.
constexpr std::uint32_t kSpeeds[] = {SDMGT_PORTSPEED_1GBIT,  SDMGT_PORTSPEED_2GBIT,  SDMGT_PORTSPEED_4GBIT,
                                     SDMGT_PORTSPEED_8GBIT,  SDMGT_PORTSPEED_10GBIT, SDMGT_PORTSPEED_16GBIT,
                                     SDMGT_PORTSPEED_32GBIT};

bool is_speed(std::uint32_t code) { return std::find(std::begin(kSpeeds), std::end(kSpeeds), code) != std::end(kSpeeds); }

// Works from the field's offset in bytes because the record may run on past the declared Entry
// array. Nothing is checked here; NumEntries is the only bound the callers have.
std::uint8_t* entries_of(SDM_QOS_CONFIG* qos) {
  return reinterpret_cast<std::uint8_t*>(qos) + offsetof(SDM_QOS_CONFIG, Entry);
}

// A port whose QoS region can be read and written.
struct QosPort {
  // Filled by qos_port step by step, so after a refusal the later fields still hold their zeros.
  // The read uses only pdb; start and size serve the write.
  zv_priv_db* pdb = nullptr;
  std::uint32_t region = 0;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
};

// The checks the read and the write share, after the record's own.
SDMGT_STATUS qos_port(const EntryPoint& t, QosPort& q) {
  // Traces most refusals but leaves the exit to the caller, which passes the returned code through
  // t.exit.
  q.pdb = t.port();
  if (q.pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  if (!zv::fcdrv::chip_is_one_of(q.pdb, kQosChips)) {
    t.error("): Card not supported.");
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  if (q.pdb->interface_type == EXT_DEF_VIRTUAL_FC_INTF_TYPE) {
    t.error("): Not supported for vport.");
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  // The region depends on the chip and on the PCI function, so it is worked out only after the
  // chip has been accepted.
  q.region = zv::fcdrv::qos_region(q.pdb->hw_info->device_id, q.pdb->hw_info->pci_func_num);
  // SDGetQoS shares this check, so a read-only region is refused for reading as well.
  // ZVFCAPI_SUCCESS here means "yes, it is read-only", not that the port may go on.
  if (zvfcapi_is_readonly_region(q.pdb, q.region) == ZVFCAPI_SUCCESS) {
    t.error("): Read only Region, can't do write.");
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  if (zvfcapi_map_region(q.pdb, q.region, &q.start, &q.size) != ZVFCAPI_SUCCESS) {
    t.error("): No such Region=", q.region, ZV_HEX_NUM);
    return SDMGT_REGION_NOT_FOUND;
  }
  return SDMGT_NONE;
}

// A line with two numbers, as the flash write's failure reports itself.
void error2(const char* func, int device, const char* text, std::uint64_t a, const char* text2, std::uint64_t b) {
  if ((zv_debug & ZV_DEBUG_LEVEL_3) == 0) return;
  // The three calls build one line, and text must begin with "):" to close the bracket opened
  // here. Device 3 in SDSetQoS gives "SDSetQoS(3): write flash failed for region=", then the
  // region in hex and the status in decimal.
  zvfcapi_dbg_print(func, "(", static_cast<std::uint32_t>(device), ZV_DEC_NUM, ZV_NNL);
  zvfcapi_dbg_print(nullptr, text, a, ZV_HEX_NUM, ZV_NNL);
  zvfcapi_dbg_print(nullptr, text2, b, ZV_DEC_NUM, ZV_NL);
}

// The target port's name, from the only address form the driver takes.
SDMGT_STATUS target_of(const EntryPoint& t, const DESTINATIONADDRESS* addr, zv_update_port_param_data& param) {
  // Refusals here go through t.fail, so the callers return the code as it is instead of passing it
  // to t.exit.
  if (addr == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): invalid parameter.");
  if (addr->AddressType != SDMGT_ADDRESSTYPE_PORT)
    return t.fail(SDMGT_INVALID_PARAMETER, "): Unsupported WW Address Type=", addr->AddressType, ZV_DEC_NUM);
  // The length is that of the driver's field. Mode and Speed are left for the caller to set.
  std::memcpy(param.FCScsiAddr.WWPN, addr->AddressUsing.PortWWN, sizeof param.FCScsiAddr.WWPN);
  return SDMGT_NONE;
}

// Unlike qos_port, this does not turn virtual ports away. On an unsupported chip pdb is already
// set, so callers must go by the status and not by the pointer.
SDMGT_STATUS idma_port(const EntryPoint& t, zv_priv_db*& pdb) {
  pdb = t.port();
  if (pdb == nullptr) return SDMGT_DEV_NOT_FOUND;
  if (!zv::fcdrv::chip_is_one_of(pdb, kIdmaChips)) {
    t.error("): Card not supported.");
    return SDMGT_COMMAND_NOT_SUPPORTED;
  }
  return SDMGT_NONE;
}

}  // namespace

extern "C" {

// NumEntries works both ways: the room on entry, the number of entries on return. Zero room is
// refused, and a driver status other than OK or BUFFER_TOO_SMALL leaves the field as the caller
// set it.
ZV_EXPORT SDMGT_STATUS SDGetQoS(int Device, SDM_QOS_CONFIG* pQoS) {
  EntryPoint t("SDGetQoS", Device);
  if (pQoS == nullptr || pQoS->NumEntries == 0) return t.fail(SDMGT_INVALID_PARAMETER, "): invalid parameter.");
  QosPort q;
  if (SDMGT_STATUS rc = qos_port(t, q); rc != SDMGT_NONE) return t.exit(rc);
  // Never more than the driver's record carries: a larger room asks for
  // that many, and whatever the driver has beyond it is reported as needed.
  const std::uint32_t room = pQoS->NumEntries;
  const std::uint32_t asked = std::min(room, ZV_QOS_MAX_ENTRIES);
  // The driver's record is its header up to buffer plus ZV_QOS_ENTRY_SIZE for each entry asked
  // for. Room for 4, if within the driver's maximum, gives the header plus four entries.
  const std::uint32_t size = offsetof(zv_qos_config, buffer) + ZV_QOS_ENTRY_SIZE * asked;
  std::unique_ptr<zv_qos_config, FreeDeleter> work(static_cast<zv_qos_config*>(std::calloc(1, size)));
  if (!work) return t.fail(SDMGT_OUT_OF_MEMORY, "): mem alloc failed.");
  work->num_entries = static_cast<std::uint16_t>(asked);
  const std::uint32_t status = zvfcapi_get_qos(q.pdb, work.get(), size);
  // Only the count changes on this path: no entry is copied, and the caller still gets the
  // translated error.
  if (status == EXT_STATUS_BUFFER_TOO_SMALL) pQoS->NumEntries = work->num_entries;
  if (status == EXT_STATUS_OK) {
    // Limits the driver's count to what was asked for, which bounds both the reads from work and
    // the writes to the caller. With 4 asked for and 6 reported, 4 are copied.
    const std::uint32_t n = std::min<std::uint32_t>(work->num_entries, asked);
    pQoS->NumEntries = static_cast<std::uint16_t>(n);
    pQoS->QoSVendor = work->qos_vendor;
    for (std::uint32_t i = 0; i < n; ++i) {
      zv_qos_entry e;
      // The entries are packed in a byte buffer at a fixed stride, so each is copied out rather
      // than accessed through a cast pointer.
      std::memcpy(&e, work->buffer + std::size_t{i} * ZV_QOS_ENTRY_SIZE, sizeof e);
      // The caller sized the record; entries go after the declared one by address.
      std::uint8_t* at = entries_of(pQoS) + std::size_t{i} * sizeof(SDM_QOS_ENTRY);
      SDM_QOS_ENTRY out;
      // Loads the caller's entry first, so that any bytes the four assignments below do not cover
      // go back unchanged.
      std::memcpy(&out, at, sizeof out);
      out.Type = e.type;
      out.Val = e.val;
      out.Status = e.status;
      std::memcpy(out.WWPN, e.wwpn, sizeof out.WWPN);
      std::memcpy(at, &out, sizeof out);
    }
  }
  return t.exit(sdm_status(status, 0));
}

// Builds the whole record in memory, writes it from the start of the region, then has the driver
// reload it. The caller's record is only read.
ZV_EXPORT SDMGT_STATUS SDSetQoS(int Device, SDM_QOS_CONFIG* pQoS) {
  static const char kFunc[] = "SDSetQoS";
  EntryPoint t(kFunc, Device);
  if (pQoS == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): invalid parameter.");
  QosPort q;
  if (SDMGT_STATUS rc = qos_port(t, q); rc != SDMGT_NONE) return t.exit(rc);
  // Without entries the record fills the whole region: a header and zeros.
  const std::uint64_t length =
      pQoS->NumEntries > 0 ? sizeof(zv_flash_qos_config) + std::uint64_t{ZV_QOS_ENTRY_SIZE} * pQoS->NumEntries : q.size;
  // The first test catches too many entries for the region. With no entries length equals q.size
  // and that test cannot trip, so the second one catches a region too small for the header.
  if (q.size < length || length < sizeof(zv_flash_qos_config))
    return t.fail(SDMGT_OPT_ROM_SIZE_TOO_BIG, "): buffer too big, actual size=", q.size, ZV_HEX_NUM);
  std::unique_ptr<std::uint8_t, FreeDeleter> record(static_cast<std::uint8_t*>(std::calloc(1, length)));
  if (!record) return t.fail(SDMGT_OUT_OF_MEMORY, "): mem alloc failed.");
  zv::fcdrv::build_flash_qos_record({reinterpret_cast<const SDM_QOS_ENTRY*>(entries_of(pQoS)), pQoS->NumEntries}, {record.get(), static_cast<std::size_t>(length)});
  std::uint32_t status = static_cast<std::uint32_t>(zvfcapi_write_flash(q.pdb, record.get(), length, q.start));
  // A failed write returns before the reset, so the driver is not told to reload after it.
  if (status != EXT_STATUS_OK) {
    error2(kFunc, Device, "): write flash failed for region=", q.region, " status=", status);
    return t.exit(sdm_status(status, 0));
  }
  // The driver reads the configuration again from flash.
  status = zvfcapi_reset_region(q.pdb, RESET_VPORT_QOS);
  // The flash already holds the new record at this point; an error from here means the reload
  // failed, and nothing is rolled back.
  if (status != EXT_STATUS_OK) {
    t.error("): Reset failed for Region=", q.region, ZV_HEX_NUM);
    return t.exit(sdm_status(status, 0));
  }
  return t.exit(SDMGT_NONE);
}

ZV_EXPORT SDMGT_STATUS SDGetTargetIDMALinkSpeed(int Device, uint16_t HbaDevPortNum, DESTINATIONADDRESS* pTargetAddr,
                                                uint32_t* pIDMALinkSpeed) {
  (void)HbaDevPortNum;
  EntryPoint t("SDGetTargetIDMALinkSpeed", Device);
  zv_priv_db* pdb = nullptr;
  if (SDMGT_STATUS rc = idma_port(t, pdb); rc != SDMGT_NONE) return t.exit(rc);
  zv_update_port_param_data param{};
  if (SDMGT_STATUS rc = target_of(t, pTargetAddr, param); rc != SDMGT_NONE) return rc;
  if (pIDMALinkSpeed == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): invalid parameter.");
  param.Mode = ZV_PORT_PARAM_READ;
  const std::uint32_t status = zvfcapi_port_param(pdb, &param, sizeof param);
  if (status != EXT_STATUS_OK) return t.exit(sdm_status(status, 0));
  // A speed outside kSpeeds leaves the caller's variable untouched although the call still
  // succeeds, so a caller that needs to notice this must preset it.
  if (is_speed(param.Speed)) *pIDMALinkSpeed = param.Speed;
  return t.exit(SDMGT_NONE);
}

// Uses the same driver call as the read; only Mode tells the two apart. Target, speed and mode are
// all checked before anything is sent.
ZV_EXPORT SDMGT_STATUS SDSetTargetIDMALinkSpeed(int Device, uint16_t HbaDevPortNum, uint32_t Mode,
                                                DESTINATIONADDRESS* pTargetAddr, uint32_t iDMALinkSpeed) {
  (void)HbaDevPortNum;
  EntryPoint t("SDSetTargetIDMALinkSpeed", Device);
  zv_priv_db* pdb = nullptr;
  if (SDMGT_STATUS rc = idma_port(t, pdb); rc != SDMGT_NONE) return t.exit(rc);
  zv_update_port_param_data param{};
  if (SDMGT_STATUS rc = target_of(t, pTargetAddr, param); rc != SDMGT_NONE) return rc;
  if (!is_speed(iDMALinkSpeed))
    return t.fail(SDMGT_INVALID_PARAMETER, "): Unsupported Speed=", iDMALinkSpeed, ZV_DEC_NUM);
  // The driver takes a 16-bit mode, and 0 asks it to read: a mode that is 0
  // or has it as its low bits would set nothing and still answer success.
  if (Mode == ZV_PORT_PARAM_READ || Mode > 0xFFFF)
    return t.fail(SDMGT_INVALID_PARAMETER, "): Unsupported Mode=", Mode, ZV_HEX_NUM);
  // The range check above makes this cast lossless. Without it 0x10000 would become 0, a read, and
  // 0x10001 would become 1.
  param.Mode = static_cast<std::uint16_t>(Mode);
  param.Speed = static_cast<std::uint16_t>(iDMALinkSpeed);
  return t.exit(sdm_status(zvfcapi_port_param(pdb, &param, sizeof param), 0));
}

}  // extern "C"
