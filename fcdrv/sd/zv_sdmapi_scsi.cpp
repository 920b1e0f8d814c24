// The SCSI entry points: any CDB by SCSI numbers or by port name, and the
// canned INQUIRY, READ CAPACITY and REPORT LUNS with the LUN probe for
// targets that refuse REPORT LUNS.
#include <algorithm>
#include <array>
#include <cstring>

#include "sdmapi.h"
#include "zv/bytes.h"
#include "fabric/zv_api_scsi.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "sd/zv_sdmapi_call.h"

namespace {

using zv::fcdrv::EntryPoint;

constexpr std::uint32_t kProbeLuns = 256;
constexpr std::uint32_t kProbeInquiryLen = 36;
constexpr std::uint32_t kReadCapacityLen = 8;
constexpr std::uint8_t kFixedSense = 0x70;
constexpr std::uint8_t kIllegalRequest = 0x5;
// INQUIRY byte 0 for a LUN the target does not have: nothing connected
// there, or no LUN by that number at all (and none above it).
constexpr std::uint8_t kNotConnected = 0x20;
constexpr std::uint8_t kLunNotSupported = 0x7F;

struct Buffers {
  void* req;
  std::uint32_t req_size;
  void* resp;
  std::uint32_t resp_size;
  void* sense;
  std::uint32_t sense_size;
};

Buffers data_in(void* resp, std::uint32_t resp_size, void* sense, std::uint32_t sense_size) {
  return {nullptr, 0, resp, resp_size, sense, sense_size};
}

SDMGT_STATUS finish(const EntryPoint& ep, std::uint32_t status, std::uint32_t scsi_stat, const Buffers& b) {
  const SDMGT_STATUS rc = zv::fcdrv::xlate_residue_ok(status, scsi_stat);
  if (rc == SDMGT_NONE) return rc;
  ep.error("): scsi pass-through failed. status=", status, ZV_DEC_NUM);
  if (rc == SDMGT_SCSISTAT_CHECK_CONDITION)
    ep.dump(ZV_DEBUG_LEVEL_3, "): sense data:", b.sense, std::min(b.sense_size, ZV_MAX_SENSE_LEN));
  return rc;
}

// A command to bus 0, TargetID, LUN; the caller has checked the handle.
SDMGT_STATUS pass_thru(const EntryPoint& ep, const zv_priv_db* pdb, const TARGETINFORMATION* t,
                       const std::uint8_t* cdb, std::uint32_t cdb_len, Buffers b) {
  if (cdb_len > ZV_MAX_CDB_LEN || t == nullptr || cdb == nullptr) return SDMGT_INVALID_PARAMETER;
  if (b.sense != nullptr) std::memset(b.sense, 0, b.sense_size);
  // Commands without data are not sent by this form.
  if (b.req == nullptr && b.resp == nullptr) return SDMGT_INVALID_PARAMETER;
  const EXT_SCSI_ADDR addr{0, t->TargetID, t->LUN};
  std::uint8_t scsi_stat = 0;
  const std::uint32_t status =
      zvfcapi_send_scsipt_n(pdb, &addr, cdb, cdb_len, b.req, b.req_size, b.resp, &b.resp_size,
                            static_cast<std::uint8_t*>(b.sense), &b.sense_size, &scsi_stat);
  return finish(ep, status, scsi_stat, b);
}

// A command to LunNumber of the target with the given port name.
SDMGT_STATUS pass_thru(const EntryPoint& ep, const zv_priv_db* pdb, const DESTINATIONADDRESS* d,
                       const std::uint8_t* cdb, std::uint32_t cdb_len, Buffers b) {
  if (cdb_len > ZV_MAX_CDB_LEN || d == nullptr || cdb == nullptr) return SDMGT_INVALID_PARAMETER;
  if (d->AddressType != SDMGT_ADDRESSTYPE_PORT) {
    ep.error("): Unsupported WW Address Type=", d->AddressType, ZV_DEC_NUM);
    return SDMGT_INVALID_PARAMETER;
  }
  EXT_FC_SCSI_ADDR addr{};
  std::memcpy(addr.WWPN, d->AddressUsing.PortWWN, sizeof addr.WWPN);
  addr.Lun = d->LunNumber;
  std::uint32_t scsi_stat = 0;
  const std::uint32_t status =
      zvfcapi_send_fc_scsipt_n(pdb, &addr, cdb, cdb_len, b.req, b.req_size, b.resp, b.resp_size,
                               static_cast<std::uint8_t*>(b.sense), &b.sense_size, &scsi_stat);
  return finish(ep, status, scsi_stat, b);
}

template <typename Target>
SDMGT_STATUS inquiry(const EntryPoint& ep, const zv_priv_db* pdb, const Target* t, void* resp, std::uint32_t size,
                     void* sense, std::uint32_t sense_size) {
  const std::uint8_t cdb[6] = {SCSI_CMD_INQ, 0, 0, 0, static_cast<std::uint8_t>(std::min<std::uint32_t>(size, 255)), 0};
  return pass_thru(ep, pdb, t, cdb, sizeof cdb, data_in(resp, size, sense, sense_size));
}

const std::uint8_t kReadCapacityCdb[10] = {SCSI_CMD_READCAP};

// The form by port name hands the caller's sense buffer through.
SDMGT_STATUS read_capacity(const EntryPoint& ep, const zv_priv_db* pdb, const DESTINATIONADDRESS* d, void* resp,
                           std::uint32_t size, void* sense, std::uint32_t sense_size) {
  return pass_thru(ep, pdb, d, kReadCapacityCdb, sizeof kReadCapacityCdb, data_in(resp, size, sense, sense_size));
}

// The form by SCSI numbers takes the sense into a buffer of its own and
// gives the caller the first SenseSize bytes of it.
SDMGT_STATUS read_capacity(const EntryPoint& ep, const zv_priv_db* pdb, const TARGETINFORMATION* t, void* resp,
                           std::uint32_t size, void* sense, std::uint32_t sense_size) {
  std::uint8_t own[ZV_MAX_SENSE_LEN] = {};
  const SDMGT_STATUS rc =
      pass_thru(ep, pdb, t, kReadCapacityCdb, sizeof kReadCapacityCdb, data_in(resp, size, own, sizeof own));
  if (sense != nullptr && sense_size != 0) std::memcpy(sense, own, std::min(sense_size, ZV_MAX_SENSE_LEN));
  return rc;
}

std::uint16_t& lun_field(TARGETINFORMATION* t) { return t->LUN; }
std::uint16_t& lun_field(DESTINATIONADDRESS* d) { return d->LunNumber; }

enum class Probe { absent, present, stop };

// Probing by SCSI numbers: a LUN is there when it reports a capacity.
Probe probe_lun(const EntryPoint& ep, const zv_priv_db* pdb, const TARGETINFORMATION* t, std::uint8_t* sense) {
  std::uint8_t cap[kReadCapacityLen] = {};
  return read_capacity(ep, pdb, t, cap, sizeof cap, sense, ZV_MAX_SENSE_LEN) == SDMGT_NONE ? Probe::present
                                                                                          : Probe::absent;
}

// Probing by port name asks INQUIRY first: the target says when nothing is
// connected at a LUN, or that it has no LUN by that number and none above.
Probe probe_lun(const EntryPoint& ep, const zv_priv_db* pdb, const DESTINATIONADDRESS* d, std::uint8_t* sense) {
  std::uint8_t inq[kProbeInquiryLen] = {};
  if (inquiry(ep, pdb, d, inq, sizeof inq, sense, ZV_MAX_SENSE_LEN) == SDMGT_NONE) {
    if (inq[0] == kNotConnected) return Probe::absent;
    if (inq[0] == kLunNotSupported) {
      ep.note("): Inquiry terminate at lun=", d->LunNumber, ZV_DEC_NUM);
      return Probe::stop;
    }
  }
  std::uint8_t cap[kReadCapacityLen] = {};
  return read_capacity(ep, pdb, d, cap, sizeof cap, sense, ZV_MAX_SENSE_LEN) == SDMGT_NONE ? Probe::present
                                                                                          : Probe::absent;
}

// The list REPORT LUNS would have given, in single-level peripheral
// addressing: whole entries only, as many as the buffer holds, and no
// length field into a buffer shorter than it.
void write_lun_list(const std::array<bool, kProbeLuns>& present, void* resp, std::uint32_t size) {
  if (resp == nullptr) return;
  const std::span<std::uint8_t> out(static_cast<std::uint8_t*>(resp), size);
  const std::size_t room = size >= ZV_LUN_LIST_HEADER ? (size - ZV_LUN_LIST_HEADER) / ZV_LUN_ENTRY : 0;
  const std::size_t count = static_cast<std::size_t>(std::count(present.begin(), present.end(), true));
  const std::size_t written = std::min(room, count);
  // The length counts every present LUN, so a caller with a short buffer
  // learns how large a buffer the whole list needs.
  if (!zv::write_be<std::uint32_t>(out, 0, static_cast<std::uint32_t>(count * ZV_LUN_ENTRY))) return;
  std::size_t at = ZV_LUN_LIST_HEADER;
  for (std::uint32_t n = 0; n < kProbeLuns && at < ZV_LUN_LIST_HEADER + written * ZV_LUN_ENTRY; ++n) {
    if (!present[n]) continue;
    std::uint8_t entry[ZV_LUN_ENTRY] = {static_cast<std::uint8_t>((n >> 8) & 0x3F), static_cast<std::uint8_t>(n)};
    std::memcpy(out.data() + at, entry, sizeof entry);
    at += ZV_LUN_ENTRY;
  }
}

template <typename Target>
SDMGT_STATUS report_luns(const EntryPoint& ep, const zv_priv_db* pdb, Target* t, void* resp, std::uint32_t size,
                         void* sense, std::uint32_t sense_size) {
  std::uint8_t own[ZV_MAX_SENSE_LEN] = {};
  std::uint8_t cdb[12] = {SCSI_CMD_RLC};
  zv::write_be<std::uint32_t>(cdb, 6, size);
  const SDMGT_STATUS rc = pass_thru(ep, pdb, t, cdb, sizeof cdb, data_in(resp, size, own, sizeof own));
  if (sense != nullptr && sense_size != 0) std::memcpy(sense, own, std::min(sense_size, ZV_MAX_SENSE_LEN));
  if (own[0] != kFixedSense || (own[2] & 0x0F) != kIllegalRequest) {
    ep.note("): RLC executed.");
    return rc;
  }
  ep.note("): RLC failed. Enumerating.");
  std::array<bool, kProbeLuns> present{};
  for (std::uint32_t n = 0; n < kProbeLuns; ++n) {
    lun_field(t) = static_cast<std::uint16_t>(n);
    std::memset(own, 0, 4);
    const Probe p = probe_lun(ep, pdb, t, own);
    if (p == Probe::stop) break;
    present[n] = p == Probe::present;
  }
  write_lun_list(present, resp, size);
  return SDMGT_API_BUILT_DATA;
}

// The handle check every entry point of this file starts with, then the
// command.
template <typename Command>
SDMGT_STATUS on_port(const char* func, std::int32_t device, Command&& command) {
  EntryPoint ep(func, device);
  const zv_priv_db* pdb = ep.port();
  if (pdb == nullptr) return ep.exit(SDMGT_INVALID_HANDLE);
  return ep.exit(command(ep, pdb));
}

}  // namespace

SDMGT_STATUS SDSendScsiPassThru(int32_t Device, TARGETINFORMATION* pTargetInfo, uint8_t* pCdbBuf,
                                uint32_t ValidCdbLen, void* pReqBuf, uint32_t ReqBufSize, void* pRespBuf,
                                uint32_t RespBufSize, void* pSenseBuf, uint32_t SenseBufSize) {
  return on_port("SDSendScsiPassThru", Device, [&](const EntryPoint& ep, const zv_priv_db* pdb) {
    return pass_thru(ep, pdb, pTargetInfo, pCdbBuf, ValidCdbLen,
                     {pReqBuf, ReqBufSize, pRespBuf, RespBufSize, pSenseBuf, SenseBufSize});
  });
}

SDMGT_STATUS SDSendScsiPassThruFC(int32_t Device, DESTINATIONADDRESS* pDestAddr, uint8_t* pCdbBuf,
                                  uint32_t ValidCdbLen, void* pReqBuf, uint32_t ReqBufSize, void* pRespBuf,
                                  uint32_t RespBufSize, void* pSenseBuf, uint32_t SenseBufSize) {
  return on_port("SDSendScsiPassThruFC", Device, [&](const EntryPoint& ep, const zv_priv_db* pdb) {
    return pass_thru(ep, pdb, pDestAddr, pCdbBuf, ValidCdbLen,
                     {pReqBuf, ReqBufSize, pRespBuf, RespBufSize, pSenseBuf, SenseBufSize});
  });
}

SDMGT_STATUS SDSendScsiInquiryCmd(int32_t Device, TARGETINFORMATION* pTargetInfo, void* pResp, uint32_t RespSize,
                                  void* pSense, uint32_t SenseSize) {
  return on_port("SDSendScsiInquiryCmd", Device, [&](const EntryPoint& ep, const zv_priv_db* pdb) {
    return inquiry(ep, pdb, pTargetInfo, pResp, RespSize, pSense, SenseSize);
  });
}

SDMGT_STATUS SDSendScsiInquiryCmdFC(int32_t Device, DESTINATIONADDRESS* pDestAddr, void* pResp, uint32_t RespSize,
                                    void* pSense, uint32_t SenseSize) {
  return on_port("SDSendScsiInquiryCmdFC", Device, [&](const EntryPoint& ep, const zv_priv_db* pdb) {
    return inquiry(ep, pdb, pDestAddr, pResp, RespSize, pSense, SenseSize);
  });
}

SDMGT_STATUS SDSendScsiReadCapacityCmd(int32_t Device, TARGETINFORMATION* pTargetInfo, void* pResp,
                                       uint32_t RespSize, void* pSense, uint32_t SenseSize) {
  return on_port("SDSendScsiReadCapacityCmd", Device, [&](const EntryPoint& ep, const zv_priv_db* pdb) {
    return read_capacity(ep, pdb, pTargetInfo, pResp, RespSize, pSense, SenseSize);
  });
}

SDMGT_STATUS SDSendScsiReadCapacityCmdFC(int32_t Device, DESTINATIONADDRESS* pDestAddr, void* pResp,
                                         uint32_t RespSize, void* pSense, uint32_t SenseSize) {
  return on_port("SDSendScsiReadCapacityCmdFC", Device, [&](const EntryPoint& ep, const zv_priv_db* pdb) {
    return read_capacity(ep, pdb, pDestAddr, pResp, RespSize, pSense, SenseSize);
  });
}

SDMGT_STATUS SDSendScsiReportLunsCmd(int32_t Device, TARGETINFORMATION* pTargetInfo, void* pRespBuf,
                                     uint32_t RespBufSize, void* pSense, uint32_t SenseSize) {
  return on_port("SDSendScsiReportLunsCmd", Device, [&](const EntryPoint& ep, const zv_priv_db* pdb) {
    if (pTargetInfo == nullptr) return SDMGT_STATUS{SDMGT_INVALID_PARAMETER};
    return report_luns(ep, pdb, pTargetInfo, pRespBuf, RespBufSize, pSense, SenseSize);
  });
}

SDMGT_STATUS SDSendScsiReportLunsCmdFC(int32_t Device, DESTINATIONADDRESS* pDestAddr, void* pRespBuf,
                                       uint32_t RespBufSize, void* pSense, uint32_t SenseSize) {
  return on_port("SDSendScsiReportLunsCmdFC", Device, [&](const EntryPoint& ep, const zv_priv_db* pdb) {
    if (pDestAddr == nullptr) return SDMGT_STATUS{SDMGT_INVALID_PARAMETER};
    return report_luns(ep, pdb, pDestAddr, pRespBuf, RespBufSize, pSense, SenseSize);
  });
}
