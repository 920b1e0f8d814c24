// The SNIA SCSI handlers (INQUIRY, READ CAPACITY(10) and REPORT LUNS to a
// target named by its port name, in both argument forms) and the FCP target
// mapping built from REPORT LUNS over every target the driver lists.
// REPORT LUNS data and the driver's target list are read within their
// buffers only.
#include "snia/zv_sniaapi_scsi.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include "zv/bytes.h"
#include "fabric/zv_api_disc.h"
#include "ports/zv_api_enum.h"
#include "fabric/zv_api_scsi.h"
#include "snia/zv_sniaapi.h"
#include "snia/zv_sniaapi_call.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::answered;
using zv::fcdrv::capi_failure;
using zv::fcdrv::FreeDeleter;
using zv::fcdrv::SniaCall;

// REPORT LUNS of a target mapping: the header and 4096 LUN entries.
constexpr std::uint32_t EXT_DEF_MAX_LUNS = 4096;
// The size comes to 8 + 4096 * 8 = 32776 bytes, which the assertion below pins.
constexpr std::uint32_t kRlcBufSize = ZV_LUN_LIST_HEADER + EXT_DEF_MAX_LUNS * ZV_LUN_ENTRY;
constexpr std::uint32_t kMappingSenseSize = 256;

// The driver's target list: a 32-byte header and up to 256 targets.
constexpr std::size_t TGT_LUN_DATA_LIST_MAX_ENTRIES = 256;
constexpr std::size_t kTgtListHeader = offsetof(TGT_LUN_DATA_LIST, DataEntry);
constexpr std::uint32_t kTgtListSize = kTgtListHeader + TGT_LUN_DATA_LIST_MAX_ENTRIES * sizeof(TGT_LUN_DATA_ENTRY);
// The sweep steps through the raw list by these sizes, so a packing or field change that shifted
// them would make it read the wrong bytes. The total is 32 + 256 * 4128 = 1056800.
static_assert(kTgtListHeader == 32 && sizeof(TGT_LUN_DATA_ENTRY) == 4128 && kTgtListSize == 1056800);
static_assert(kRlcBufSize == 32776);

// A loop ID above this has no arbitrated-loop address.
constexpr std::uint8_t kMaxLoopId = 0x7E;

using Bytes = std::unique_ptr<std::uint8_t, FreeDeleter>;
// calloc(0) may return null, so an empty request still gets one byte. That way null means only
// that memory ran out, and a caller who passes a sense size of 0 is not turned away.
Bytes zeroed(std::size_t n) { return Bytes(static_cast<std::uint8_t*>(std::calloc(n == 0 ? 1 : n, 1))); }

// The SCSI address of the target port; a lookup the driver did not answer
// with 0 ends the command unsent, with the driver's status translated (a
// busy driver reads as busy, an unknown port as no such port).
HBA_STATUS scsi_address(const SniaCall& c, const zv_priv_db* pdb, const HBA_WWN& wwn, EXT_SCSI_ADDR& addr) {
  const std::uint32_t status = zvfcapi_wwpn_to_scsiaddr(pdb, wwn.wwn, sizeof wwn.wwn, &addr);
  if (status == EXT_STATUS_OK) return HBA_STATUS_OK;
  c.error("): wwpn to scsiaddr failed. status=", status, ZV_DEC_NUM);
  return capi_failure(status, 0);
}

// A command block in the making. The array starts as zeros, so a builder sets only the bytes it
// needs; len is how many of the 16 are sent.
struct Cdb {
  std::uint8_t bytes[16] = {};
  std::uint32_t len = 0;
};

// The allocation length is kept to the single byte 4, so larger buffers are capped: 512 asks for
// 255 bytes. Without the cap, 256 would be cut to 0 and ask for no data at all.
Cdb inquiry_cdb(std::uint8_t byte1, std::uint8_t byte2, std::uint32_t resp_size) {
  Cdb c;
  c.len = 6;
  c.bytes[0] = SCSI_CMD_INQ;
  c.bytes[1] = byte1;
  c.bytes[2] = byte2;
  c.bytes[4] = static_cast<std::uint8_t>(std::min<std::uint32_t>(resp_size, 255));
  return c;
}

// The low three LUN bits go to the top of byte 1, so LUN 3 gives 0x60; the cast drops any higher
// bits. The full LUN travels to the driver in the SCSI address, not here.
Cdb read_capacity_cdb(std::uint16_t lun) {
  Cdb c;
  c.len = 10;
  c.bytes[0] = SCSI_CMD_READCAP;
  c.bytes[1] = static_cast<std::uint8_t>(lun << 5);
  return c;
}

// The allocation length is big-endian in bytes 6 to 9: the mapping's 32776 bytes become 00 00 80
// 08.
Cdb report_luns_cdb(std::uint32_t resp_size) {
  Cdb c;
  c.len = 12;
  c.bytes[0] = SCSI_CMD_RLC;
  zv::write_be<std::uint32_t>(c.bytes, 6, resp_size);
  return c;
}

// REPORT LUNS in both forms: the sense goes to a buffer of the handler's own
// and reaches the caller only when the command fails; any failure is
// HBA_STATUS_ERROR. no_sense is the form's own line for a sense buffer it
// cannot get.
HBA_STATUS report_luns(const SniaCall& c, HBA_HANDLE Device, const HBA_WWN& wwn, void* resp, std::uint32_t resp_size,
                       void* sense, std::uint32_t sense_size, const char* no_sense) {
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  // Sized by the caller's sense_size even when the caller passed no sense buffer, since the
  // pass-through clears and fills it to that length.
  Bytes own = zeroed(sense_size);
  if (!own) return c.fail(HBA_STATUS_ERROR, no_sense);
  EXT_SCSI_ADDR addr{};
  // Kept apart from rc, because the last return must tell a failed lookup from a failed command.
  const HBA_STATUS addressed = scsi_address(c, pdb, wwn, addr);
  HBA_STATUS rc = addressed;
  if (rc == HBA_STATUS_OK) {
    // The command is put to LUN 0, which answers for the whole target, whatever the lookup left in
    // the address.
    addr.Lun = 0;
    const Cdb cdb = report_luns_cdb(resp_size);
    c.dump(ZV_DEBUG_LEVEL_3, ": before SendScsiPassThru callback. CDB=", cdb.bytes, cdb.len);
    rc = zv::fcdrv::zvhba_SendScsiPassThru(Device, addr, cdb.bytes, cdb.len, nullptr, 0, resp, &resp_size, own.get(),
                                           sense_size);
  }
  if (rc == HBA_STATUS_OK) {
    // On success the caller's sense area is zeroed rather than left as it was, so old bytes in it
    // cannot be taken for sense data of this command.
    if (sense != nullptr && sense_size != 0) std::memset(sense, 0, sense_size);
    return c.done(HBA_STATUS_OK);
  }
  c.error("): send scsi passthru failed. status=", rc, ZV_DEC_NUM);
  // If the lookup failed, no command was sent and own still holds zeros, so the caller gets a
  // cleared buffer here too.
  if (sense != nullptr && sense_size != 0) std::memcpy(sense, own.get(), sense_size);
  // A target without an address keeps its lookup's meaning; a command that
  // failed is one error, whatever the target answered.
  return c.done(addressed != HBA_STATUS_OK ? addressed : HBA_STATUS_ERROR);
}

// An enabled LUN's entry of the caller's mapping.
void fill_entry(const TGT_LUN_DATA_ENTRY& t, const std::uint8_t* lun_entry, std::uint16_t lun, HBA_FCPSCSIENTRY& e) {
  // The entry carries no OS device name; it is marked empty by its first byte alone, and the rest
  // of the array is left as it was.
  e.ScsiId.OSDeviceName[0] = '\0';
  e.ScsiId.ScsiBusNumber = t.BusNumber;
  e.ScsiId.ScsiTargetNumber = t.TargetId;
  // The LUN keeps its addressing method bits: flat space LUN 300 arrives as the bytes 41 2C and is
  // stored as 0x412C.
  e.ScsiId.ScsiOSLun = lun;
  std::uint8_t fcid[4] = {};
  // A fabric device, or one without a loop address, has its port ID copied as the driver gave it.
  // Any other device gets only the loop address in the last byte, with the upper three left 0. The
  // loop ID test also bounds the table index at 0x7E.
  if ((t.DevType & EXT_DEF_FABRIC_DEV) != 0 || t.LoopId > kMaxLoopId) {
    std::memcpy(fcid, t.PortId, sizeof fcid);
  } else {
    fcid[3] = zv_alpa_table[t.LoopId];
  }
  // Copied as bytes, so the ID lies in memory most significant byte first on any host; it is not a
  // host-order integer.
  std::memcpy(&e.FcpId.FcId, fcid, sizeof fcid);
  std::memcpy(e.FcpId.NodeWWN.wwn, t.NodeName, sizeof t.NodeName);
  std::memcpy(e.FcpId.PortWWN.wwn, t.PortName, sizeof t.PortName);
  // The eight bytes stay as the target sent them, so a caller can hand FcpLun back as the fcLUN of
  // the SCSI handlers, where driver_lun() takes it apart.
  std::memcpy(&e.FcpId.FcpLun, lun_entry, ZV_LUN_ENTRY);
}

}  // namespace

namespace zv::fcdrv {

// The common way to the driver for the handlers that do not return its lengths. RespBufSize is
// only read, so a caller's size never changes, and the port is looked up again from Device even if
// the calling handler already has it.
HBA_STATUS zvhba_SendScsiPassThru(HBA_HANDLE Device, EXT_SCSI_ADDR scsi_addr, const std::uint8_t* pCdbBuf,
                                  std::uint32_t ValidCdbLen, const void* pReqBuf, std::uint32_t ReqBufSize,
                                  void* pRespBuf, const std::uint32_t* RespBufSize, void* pSenseBuf,
                                  std::uint32_t SenseBufSize) {
  const SniaCall c("zvhba_SendScsiPassThru", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  c.note(") entered. Tgt=", scsi_addr.Target, " LUN=", scsi_addr.Lun);
  if (ValidCdbLen > ZV_MAX_CDB_LEN) return c.fail(HBA_STATUS_ERROR, "): invalid cdb length=", ValidCdbLen, ZV_DEC_NUM);
  // Cleared before the command so that a failure without sense data leaves zeros, not old bytes.
  // pSenseBuf must hold SenseBufSize bytes. A CDB of invalid length returns earlier and leaves the
  // buffer untouched.
  if (pSenseBuf != nullptr) std::memset(pSenseBuf, 0, SenseBufSize);
  // The command must move data one way.
  if (pReqBuf == nullptr && pRespBuf == nullptr)
    return c.fail(HBA_STATUS_ERROR, "): Invalid direction. No valid buffer pointers.");
  // The lengths the driver reports stay here.
  std::uint32_t resp_size = RespBufSize != nullptr ? *RespBufSize : 0;
  // Without a sense buffer the driver is told a length of 0, whatever size the caller named.
  std::uint32_t sense_size = pSenseBuf != nullptr ? SenseBufSize : 0;
  std::uint8_t scsi_stat = 0;
  const std::uint32_t status =
      zvfcapi_send_scsipt_n(pdb, &scsi_addr, pCdbBuf, ValidCdbLen, pReqBuf, ReqBufSize, pRespBuf, &resp_size,
                            static_cast<std::uint8_t*>(pSenseBuf), &sense_size, &scsi_stat);
  if (answered(status)) return c.done(HBA_STATUS_OK);
  c.error("): scsi passthru failed. status=", status, ZV_DEC_NUM);
  c.error(" scsi_status=", scsi_stat, ZV_DEC_NUM);
  return c.done(capi_failure(status, scsi_stat));
}

// Works on the bytes in memory order, so the result does not depend on the host's byte order.
// Bytes 00 05 and 01 05 both give 5, while 41 2C gives 0x412C.
std::uint16_t driver_lun(HBA_UINT64 fcLUN) {
  std::uint8_t b[8];
  std::memcpy(b, &fcLUN, sizeof b);
  // Flat space addressing keeps its method bits; peripheral addressing
  // drops the bus.
  if ((b[0] & 0x40) != 0) return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
  return b[1];
}

// Splits a REPORT LUNS entry into the LUN as reported (both bytes, method bits included) and its
// position in the driver's per-target LUN table. The top two bits choose the method: 41 2C gives
// LUN 0x412C at position 300, and 80 23 gives LUN 0x8023 at position 3. No case yields a position
// above 4095.
LunPlace lun_place(const std::uint8_t entry[8]) {
  const auto lun = static_cast<std::uint16_t>(entry[0] << 8 | entry[1]);
  switch (lun >> 14) {
    case 1: return {lun, static_cast<std::uint16_t>(lun & 0xFFF)};      // flat space
    case 2: return {lun, static_cast<std::uint16_t>(entry[1] & 0x1F)};  // logical unit
    default: return {lun, entry[1]};                                    // peripheral, extended
  }
}

}  // namespace zv::fcdrv

// ---- The first form ------------------------------------------------------------------------

namespace {

// INQUIRY and READ CAPACITY: address, LUN, command. one_failure folds every
// failure of the command (not of the address lookup) into HBA_STATUS_ERROR.
template <typename MakeCdb>
HBA_STATUS to_lun(const char* func, HBA_HANDLE Device, const HBA_WWN& wwn, HBA_UINT64 fcLUN, MakeCdb&& make,
                  void* resp, std::uint32_t resp_size, void* sense, std::uint32_t sense_size,
                  bool one_failure = false) {
  const SniaCall c(func, Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  EXT_SCSI_ADDR addr{};
  // A lookup failure returns here with its own status, before one_failure can have any effect.
  if (HBA_STATUS rc = scsi_address(c, pdb, wwn, addr); rc != HBA_STATUS_OK) return c.done(rc);
  addr.Lun = zv::fcdrv::driver_lun(fcLUN);
  c.note("): entered. Lun=", addr.Lun, ZV_DEC_NUM);
  // The builder gets the driver's form of the LUN; READ CAPACITY puts it into the CDB, while
  // INQUIRY ignores it.
  const Cdb cdb = make(addr.Lun);
  c.dump(ZV_DEBUG_LEVEL_3, ": before SendScsiPassThru callback. CDB=", cdb.bytes, cdb.len);
  const HBA_STATUS rc = zv::fcdrv::zvhba_SendScsiPassThru(Device, addr, cdb.bytes, cdb.len, nullptr, 0, resp,
                                                          &resp_size, sense, sense_size);
  // resp_size is still the buffer's size, not the length that arrived, so the dump shows up to 64
  // bytes of the buffer even after a short answer.
  c.dump(ZV_DEBUG_LEVEL_3, ": after SendScsiPassThru callback. RspBuffer=", resp, std::min<std::uint32_t>(resp_size, 64));
  if (rc != HBA_STATUS_OK) c.error("): send scsi passthru failed. status=", rc, ZV_DEC_NUM);
  return c.done(rc != HBA_STATUS_OK && one_failure ? HBA_STATUS_ERROR : rc);
}

}  // namespace

HBA_STATUS zvhba_SendScsiInquiry(HBA_HANDLE Device, HBA_WWN PortWWN, HBA_UINT64 fcLUN, HBA_UINT8 EVPD,
                                 HBA_UINT32 PageCode, void* pRspBuffer, HBA_UINT32 RspBufferSize, void* pSenseBuffer,
                                 HBA_UINT32 SenseBufferSize) {
  // Only the lowest bit counts: an EVPD of 3 reads as 1, and 2 as 0.
  const std::uint8_t evpd = EVPD & 1;
  // The CDB has one byte for the page: a larger code would ask for the page
  // its low byte names.
  if (evpd != 0 && PageCode > 0xFF) {
    const SniaCall c("zvhba_SendScsiInquiry", Device);
    return c.fail(HBA_STATUS_ERROR_ARG, "): no such page=", PageCode, ZV_HEX_NUM);
  }
  // Without EVPD the page byte must be 0 for a standard INQUIRY, so a PageCode passed along with
  // EVPD 0 is dropped and not refused.
  const auto page = static_cast<std::uint8_t>(evpd != 0 ? PageCode : 0);
  return to_lun(
      "zvhba_SendScsiInquiry", Device, PortWWN, fcLUN,
      [&](std::uint16_t) { return inquiry_cdb(evpd, page, RspBufferSize); }, pRspBuffer, RspBufferSize,
      pSenseBuffer, SenseBufferSize);
}

HBA_STATUS zvhba_SendReadCapacity(HBA_HANDLE Device, HBA_WWN PortWWN, HBA_UINT64 fcLUN, void* pRspBuffer,
                                  HBA_UINT32 RspBufferSize, void* pSenseBuffer, HBA_UINT32 SenseBufferSize) {
  return to_lun("zvhba_SendReadCapacity", Device, PortWWN, fcLUN, read_capacity_cdb, pRspBuffer, RspBufferSize,
                pSenseBuffer, SenseBufferSize);
}

HBA_STATUS zvhba_SendReportLUNs(HBA_HANDLE Device, HBA_WWN PortWWN, void* pRspBuffer, HBA_UINT32 RspBufferSize,
                                void* pSenseBuffer, HBA_UINT32 SenseBufferSize) {
  const SniaCall c("zvhba_SendReportLUNs", Device);
  return report_luns(c, Device, PortWWN, pRspBuffer, RspBufferSize, pSenseBuffer, SenseBufferSize,
                     "): no memory for sense data");
}

// ---- The second form ----------------------------------------------------------------------

HBA_STATUS zvhba_ScsiInquiryV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN discoveredPortWWN, HBA_UINT64 fcLUN,
                               HBA_UINT8 CDB_Byte1, HBA_UINT8 CDB_Byte2, void* pRspBuffer,
                               HBA_UINT32* pRspBufferSize, HBA_UINT8* pScsiStatus, void* pSenseBuffer,
                               HBA_UINT32* pSenseBufferSize) {
  (void)hbaPortWWN;
  // This form calls the driver directly instead of going through to_lun(), because the
  // pass-through handler keeps the returned lengths and SCSI status to itself and this form has to
  // report them.
  const SniaCall c("zvhba_ScsiInquiryV2", Device);
  const zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (pRspBufferSize == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no size.");
  EXT_SCSI_ADDR addr{};
  if (HBA_STATUS rc = scsi_address(c, pdb, discoveredPortWWN, addr); rc != HBA_STATUS_OK) return c.done(rc);
  addr.Lun = zv::fcdrv::driver_lun(fcLUN);
  // The size has to be read here, before the call: the driver then overwrites it with the length
  // it returned. Both CDB bytes go out as given, without the EVPD masking of the first form.
  const Cdb cdb = inquiry_cdb(CDB_Byte1, CDB_Byte2, *pRspBufferSize);
  std::uint8_t scsi_stat = 0;
  // The driver needs a place for the SCSI status, and the translation below reads it, even if the
  // caller does not want it.
  HBA_UINT8* stat = pScsiStatus != nullptr ? pScsiStatus : &scsi_stat;
  // The response and sense lengths and the SCSI status come back as the
  // driver reports them.
  const std::uint32_t status =
      zvfcapi_send_scsipt_n(pdb, &addr, cdb.bytes, cdb.len, nullptr, 0, pRspBuffer, pRspBufferSize,
                            static_cast<std::uint8_t*>(pSenseBuffer), pSenseBufferSize, stat);
  if (answered(status)) return c.done(HBA_STATUS_OK);
  c.error("): send scsi passthru failed. status=", status, ZV_DEC_NUM);
  return c.done(capi_failure(status, *stat));
}

HBA_STATUS zvhba_ScsiReadCapacityV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN discoveredPortWWN,
                                    HBA_UINT64 fcLUN, void* pRspBuffer, HBA_UINT32* pRspBufferSize,
                                    HBA_UINT8* pScsiStatus, void* pSenseBuffer, HBA_UINT32* pSenseBufferSize) {
  (void)hbaPortWWN;
  (void)pScsiStatus;  // never written by this form
  // Checked before to_lun() because the size is dereferenced to make the call. There is no
  // SniaCall yet, so this return leaves no trace.
  if (pRspBufferSize == nullptr) return HBA_STATUS_ERROR_ARG;
  // Both sizes are passed by value, so unlike the INQUIRY of this form, the caller's size fields
  // come back unchanged.
  return to_lun("zvhba_ScsiReadCapacityV2", Device, discoveredPortWWN, fcLUN, read_capacity_cdb, pRspBuffer,
                *pRspBufferSize, pSenseBuffer, pSenseBufferSize != nullptr ? *pSenseBufferSize : 0, true);
}

HBA_STATUS zvhba_ScsiReportLUNsV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_WWN discoveredPortWWN, void* pRspBuffer,
                                  HBA_UINT32* pRspBufferSize, HBA_UINT8* pScsiStatus, void* pSenseBuffer,
                                  HBA_UINT32* pSenseBufferSize) {
  (void)hbaPortWWN;
  (void)pScsiStatus;  // never written by this form
  const SniaCall c("zvhba_ScsiReportLUNsV2", Device);
  if (pRspBufferSize == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no size.");
  // The sizes go by value here as well and are not updated with what the target returned.
  return report_luns(c, Device, discoveredPortWWN, pRspBuffer, *pRspBufferSize, pSenseBuffer,
                     pSenseBufferSize != nullptr ? *pSenseBufferSize : 0, "): no memory for sense data.");
}

// ---- FCP target mapping ------------------------------------------------------------------

HBA_STATUS zvhba_GetFcpTargetMapping(HBA_HANDLE Device, HBA_FCPTARGETMAPPING* mapping) {
  // On entry NumberOfEntries must hold the number of entries the caller has room for; on return it
  // holds the number found.
  const SniaCall c("zvhba_GetFcpTargetMapping", Device);
  zv_priv_db* pdb = c.port();
  if (pdb == nullptr) return HBA_STATUS_ERROR_INVALID_HANDLE;
  if (mapping == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  HBA_WWN own{};
  std::memcpy(own.wwn, pdb->wwpn, sizeof own.wwn);
  const HBA_STATUS rc = zvfcapi_fcp_target_mapping(Device, pdb, own, mapping);
  // More data is an ordinary answer to a caller probing for the size, so it is not traced as a
  // failure.
  if (rc != HBA_STATUS_OK && rc != HBA_STATUS_ERROR_MORE_DATA)
    c.error("): get fcp target mapping failed. ret=", rc, ZV_DEC_NUM);
  return c.done(rc);
}

// Runs the sweep twice, first to count and then to fill, so that a caller with too little room
// still learns the total. With room for 10 and 25 enabled LUNs, 10 entries are written,
// NumberOfEntries becomes 25 and the result is more data. With room for 40, 25 are written and the
// result is OK.
HBA_STATUS zvfcapi_fcp_target_mapping(HBA_HANDLE Device, zv_priv_db* pdb, HBA_WWN hbaPortWWN,
                                      HBA_FCPTARGETMAPPING* pmapping) {
  (void)hbaPortWWN;
  const SniaCall c("zvfcapi_fcp_target_mapping", Device);
  if (pdb == nullptr || pmapping == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  // The sweep asks its targets through the handle: one that is not this
  // port's would answer for another port, or count none and call it done.
  if (c.port() != pdb) return c.fail(HBA_STATUS_ERROR_INVALID_HANDLE, "): handle is not the port's.");
  std::unique_ptr<zv_hba_port, FreeDeleter> port(static_cast<zv_hba_port*>(std::calloc(1, sizeof(zv_hba_port))));
  if (!port) return c.fail(HBA_STATUS_ERROR, "): mem alloc failed.");
  // Must be saved first: the same field is overwritten with the total after the counting pass.
  const HBA_UINT32 capacity = pmapping->NumberOfEntries;
  // Asked for its count of discovered targets, which stands in for the total if the counting pass
  // fails. If this query fails, the caller's record is left untouched.
  const std::uint32_t status = zvfcapi_query_hbaport(pdb, port.get());
  if (status != EXT_STATUS_OK) return c.fail(HBA_STATUS_ERROR, "): query hba port failed. stat=", status, ZV_DEC_NUM);

  HBA_UINT32 total = 0;
  const HBA_STATUS counted = zvfcapi_check_all_entries(Device, pdb, &total, 0, 1, pmapping);
  pmapping->NumberOfEntries = counted == HBA_STATUS_OK ? total : port->disc_tgt_cnt;
  c.note("): return total entry count=", pmapping->NumberOfEntries, ZV_DEC_NUM);
  // A capacity of 0 is answered with more data even when no entry was found; the total is already
  // in place for the next call.
  if (capacity == 0) return c.fail(HBA_STATUS_ERROR_MORE_DATA, "): received small entry size=", capacity, ZV_DEC_NUM);
  // Carries the capacity into the sweep and the number of entries written out of it.
  HBA_UINT32 written = capacity;
  const HBA_STATUS rc = zvfcapi_check_all_entries(Device, pdb, &written, 0, 0, pmapping);
  // A fill that found every entry within the capacity knows the total: the
  // counting pass may have failed and left the count of targets instead.
  if (rc == HBA_STATUS_OK) pmapping->NumberOfEntries = written;
  if (rc == HBA_STATUS_ERROR_MORE_DATA) {
    c.error("): buffer too small. entry count=", pmapping->NumberOfEntries, ZV_DEC_NUM);
    c.error(" actual count copied=", written, ZV_DEC_NUM);
  }
  return c.done(rc);
}

// One sweep over the driver's targets. With get_count_only set it only counts, and pmapping may be
// null; otherwise entry_cnt brings in the capacity and pmapping must have room for that many
// entries. entry_cnt receives the result only when the sweep itself has run; the earlier error
// returns leave it alone.
HBA_STATUS zvfcapi_check_all_entries(HBA_HANDLE Device, zv_priv_db* pdb, HBA_UINT32* entry_cnt, HBA_UINT32 tgt_cnt,
                                     HBA_UINT8 get_count_only, HBA_FCPTARGETMAPPING* pmapping) {
  (void)tgt_cnt;
  const SniaCall c("zvfcapi_check_all_entries", Device);
  if (pdb == nullptr || entry_cnt == nullptr || (get_count_only == 0 && pmapping == nullptr))
    return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  if (c.port() != pdb) return c.fail(HBA_STATUS_ERROR_INVALID_HANDLE, "): handle is not the port's.");
  // The three buffers are allocated once and reused for each target; their owners free them on
  // every return.
  Bytes rlc = zeroed(kRlcBufSize);
  if (!rlc) return c.fail(HBA_STATUS_ERROR, "): rlc malloc failed.");
  Bytes list = zeroed(kTgtListSize);
  if (!list) return c.fail(HBA_STATUS_ERROR, "): lun_data malloc failed.");
  Bytes sense = zeroed(kMappingSenseSize);
  if (!sense) return c.fail(HBA_STATUS_ERROR, "): sense malloc failed.");
  const std::uint32_t status = zvfcapi_get_tgt_lun_data_list(pdb, list.get(), kTgtListSize);
  if (status != EXT_STATUS_OK) return c.fail(HBA_STATUS_ERROR, "): get_tgt_lun_data failed. stat=", status, ZV_DEC_NUM);

  const std::span<const std::uint8_t> targets(list.get(), kTgtListSize);
  std::uint16_t listed = 0;
  zv::read_u16_le(targets, offsetof(TGT_LUN_DATA_LIST, EntryCount), listed);
  // Never more targets than the list holds, whatever the driver claims.
  const std::size_t target_count = std::min<std::size_t>(listed, TGT_LUN_DATA_LIST_MAX_ENTRIES);
  // Counting has no limit to hit: 256 targets with at most 4096 LUNs each make 1048576 entries,
  // far below the maximum.
  const std::uint32_t limit = get_count_only != 0 ? std::numeric_limits<std::uint32_t>::max() : *entry_cnt;
  const std::span<const std::uint8_t> luns(rlc.get(), kRlcBufSize);
  std::uint32_t i = 0;
  HBA_STATUS result = HBA_STATUS_OK;

  for (std::size_t t = 0; t < target_count; ++t) {
    TGT_LUN_DATA_ENTRY target;
    // Copied out to a properly aligned local, since the list is a plain byte buffer.
    std::memcpy(&target, targets.data() + kTgtListHeader + t * sizeof target, sizeof target);
    // Cleared for each target, or a target that answers with little or nothing would appear to
    // have the LUNs of the one before it.
    std::memset(rlc.get(), 0, kRlcBufSize);
    std::memset(sense.get(), 0, kMappingSenseSize);
    HBA_WWN name{};
    std::memcpy(name.wwn, target.PortName, sizeof name.wwn);
    const HBA_STATUS rc =
        zvhba_SendReportLUNs(Device, name, rlc.get(), kRlcBufSize, sense.get(), kMappingSenseSize);
    // A target that fails is left out and the sweep goes on, with the result unchanged. Other
    // lookup failures, such as a busy driver, pass this test, but no command was sent then: the
    // cleared buffer has length 0 and adds no LUNs.
    if (rc == HBA_STATUS_ERROR || rc == HBA_STATUS_ERROR_INVALID_HANDLE || rc == HBA_STATUS_ERROR_ILLEGAL_WWN) {
      c.error("): RLC failed. stat=", rc, ZV_DEC_NUM);
      continue;
    }
    std::uint32_t length = 0;
    // The list length is in bytes and leaves out the header: 24 means three entries.
    zv::read_u32_be(luns, 0, length);
    std::uint32_t n = length / ZV_LUN_ENTRY;
    // The target may report a longer list than was fetched; only what fits in the buffer can be
    // read.
    if (n > EXT_DEF_MAX_LUNS) {
      c.error("): RLC returned lun_cnt=", n, ", reduced to ", EXT_DEF_MAX_LUNS);
      n = EXT_DEF_MAX_LUNS;
    }
    if (n > target.LunCount) {
      c.error("): current RLC lun_cnt=", n, ", reduced to ", target.LunCount);
      n = target.LunCount;
    }
    c.note("): final RLC lun cnt=", n, ZV_DEC_NUM);
    for (std::uint32_t k = 0; k < n; ++k) {
      const std::uint8_t* entry = luns.data() + ZV_LUN_LIST_HEADER + k * ZV_LUN_ENTRY;
      const zv::fcdrv::LunPlace place = zv::fcdrv::lun_place(entry);
      if ((target.Data[place.position] & ZV_LUN_ENABLED) == 0) {
        c.note("): not enabled lun=", place.lun, ZV_DEC_NUM);
        continue;
      }
      // Tested only once an enabled LUN is at hand, so a mapping that is exactly full still ends
      // as OK. The break leaves this target only: later targets are still queried, but i stays at
      // the limit and nothing more is written.
      if (i >= limit) {
        result = HBA_STATUS_ERROR_MORE_DATA;
        break;
      }
      ++i;
      // i has already counted this entry, so its slot is i - 1.
      if (get_count_only == 0) fill_entry(target, entry, place.lun, pmapping->entry[i - 1]);
    }
  }
  c.note("): exiting with entry_cnt=", i, ZV_DEC_NUM);
  *entry_cnt = i;
  return c.done(result);
}

// Builds the mapping in the older record layout in a buffer of its own, then copies it over entry
// by entry, because the two entry types differ.
HBA_STATUS zvhba_FcpTargetMappingV2(HBA_HANDLE Device, HBA_WWN hbaPortWWN, HBA_FCPTARGETMAPPINGV2* pmapping) {
  (void)hbaPortWWN;
  const SniaCall c("zvhba_FcpTargetMappingV2", Device);
  if (pmapping == nullptr) return c.fail(HBA_STATUS_ERROR_ARG, "): no record.");
  const HBA_UINT32 capacity = pmapping->NumberOfEntries;
  constexpr std::size_t kHeader = offsetof(HBA_FCPTARGETMAPPING, entry);
  constexpr std::size_t kEntry = sizeof(HBA_FCPSCSIENTRY);
  // A capacity whose entries the address space cannot hold is no mapping
  // anybody could pass.
  std::size_t size = 0;
  if (__builtin_mul_overflow(std::size_t{capacity}, kEntry, &size) || __builtin_add_overflow(size, kHeader, &size))
    return c.fail(HBA_STATUS_ERROR, "): malloc failed. Exiting");
  // With a capacity of 0 the sum is just the header, less than the declared struct; the allocation
  // must cover a whole HBA_FCPTARGETMAPPING.
  size = std::max(size, sizeof(HBA_FCPTARGETMAPPING));
  std::unique_ptr<HBA_FCPTARGETMAPPING, FreeDeleter> m(static_cast<HBA_FCPTARGETMAPPING*>(std::calloc(1, size)));
  if (!m) return c.fail(HBA_STATUS_ERROR, "): malloc failed. Exiting");
  m->NumberOfEntries = capacity;
  const HBA_STATUS rc = zvhba_GetFcpTargetMapping(Device, m.get());
  // On a real failure the caller's record is left as it was, its NumberOfEntries included.
  if (rc != HBA_STATUS_OK && rc != HBA_STATUS_ERROR_MORE_DATA)
    return c.fail(rc, "): get FCP Target Mapping failed. ret=", rc, ZV_DEC_NUM);
  const HBA_UINT32 total = m->NumberOfEntries;
  pmapping->NumberOfEntries = total;
  // The total may exceed what was filled: with room for 4 and 6 found, 4 entries are copied and
  // NumberOfEntries says 6.
  const HBA_UINT32 copied = std::min(capacity, total);
  for (HBA_UINT32 k = 0; k < copied; ++k) {
    // Only these two members are set; anything else in the caller's entry keeps its earlier
    // content.
    pmapping->entry[k].ScsiId = m->entry[k].ScsiId;
    pmapping->entry[k].FcpId = m->entry[k].FcpId;
  }
  c.note("): found ", total, ZV_DEC_NUM);
  c.note(" entries, copied ", copied, ZV_DEC_NUM);
  // rc can still be more data when the comparison is false: a capacity of 0 with no entries found
  // compares 0 < 0 and passes on the inner answer.
  return c.done(capacity < total ? HBA_STATUS_ERROR_MORE_DATA : rc);
}
