// The SCSI pass-through wrappers and the two target queries. The driver's
// lengths are its word only: data and sense bytes are copied no further than
// the record holds and the caller asked for.
#include "fabric/zv_api_scsi.h"

#include <algorithm>
#include <cstring>

#include "channel/zv_api_call.h"
#include "debug/zv_dbg.h"

namespace {

using zv::fcdrv::AnswerOn;
using zv::fcdrv::DriverCall;
using zv::fcdrv::WrapperTexts;

const WrapperTexts kPassThruTexts = {"): scsi_pt alloc failed.", "): cmd failed. status=", ZV_DEC_NUM,
                                     "): exiting, status="};
const WrapperTexts kWwpnTexts = {"): wwpn_to_scsiaddr alloc failed.", "): wwpn to scsi addr failed, status=",
                                 ZV_DEC_NUM, "): exiting, status="};
const WrapperTexts kLunListTexts = {"): lun_by_q alloc failed.", "): get lun data failed, status=", ZV_DEC_NUM,
                                    "): exiting, status="};

// The one driver call of both pass-through wrappers: callback 30, whose
// answer the wrapper reads whatever status the driver set.
template <typename Request, typename Answer>
std::uint32_t zvfcapi_send_fc_scsipt(const DriverCall& call, Request&& request, Answer&& answer) {
  return call.run<zv_scsi_passthru_cb>(kPassThruTexts, std::forward<Request>(request), std::forward<Answer>(answer),
                                       AnswerOn::any_status);
}

// What one pass-through moves and where its data goes.
struct Transfer {
  std::uint8_t direction = ZV_SCSI_DIR_NONE;
  std::uint32_t length = 0;
};

// Data goes one way: both buffers given is a caller's mistake.
bool choose_direction(const void* req, std::uint32_t req_size, const void* resp, std::uint32_t resp_size,
                      Transfer& t) {
  if (req != nullptr && resp != nullptr) return false;
  if (req != nullptr) {
    t = {ZV_SCSI_DIR_OUT, req_size};
  } else if (resp != nullptr) {
    t = {ZV_SCSI_DIR_IN, std::min(resp_size, ZV_SCSI_DATA_SIZE)};
  }
  return true;
}

// Data to the device that the record cannot carry whole: sending its first
// part would write less than the command says, and report success.
bool request_too_long(const void* req, std::uint32_t req_size) {
  return req != nullptr && req_size > ZV_SCSI_DATA_SIZE;
}

void fill_command(zv_scsi_passthru_data& pt, const Transfer& t, const std::uint8_t* cdb, std::uint32_t cdb_len,
                  const void* req, std::uint32_t sense_len) {
  pt.Direction = t.direction;
  pt.length = t.length;
  pt.CdbLength = static_cast<std::uint8_t>(cdb_len);
  std::memcpy(pt.Cdb, cdb, cdb_len);
  pt.SenseLength = static_cast<std::uint16_t>(std::min(sense_len, ZV_MAX_SENSE_LEN));
  pt.Timeout = 0;
  if (t.direction == ZV_SCSI_DIR_OUT) std::memcpy(pt.data_buffer, req, t.length);
}

// Whether the command reached a target that answered it, with data or a
// SCSI status. One the driver did not carry out (no such target, a busy or
// failed driver) moved no data: its record still holds the length asked
// for, over a buffer of zeros.
bool reached_target(std::uint32_t status) { return zv::fcdrv::answered(status) || status == EXT_STATUS_SCSI_STATUS; }

// Bytes the device sent, as many as the driver says it moved and no more
// than were asked for.
std::uint32_t copy_data_in(const zv_scsi_passthru_data& pt, std::uint32_t asked, void* resp) {
  if (pt.Direction != ZV_SCSI_DIR_IN || resp == nullptr) return 0;
  const std::uint32_t n = std::min({pt.length, asked, ZV_SCSI_DATA_SIZE});
  std::memcpy(resp, pt.data_buffer, n);
  return n;
}

// Sense bytes the target sent, no more than the record holds and the caller
// asked for; returns how many were copied.
std::uint32_t copy_sense(const zv_scsi_passthru_data& pt, std::uint32_t asked, std::uint8_t* sense) {
  if (sense == nullptr) return 0;
  const std::uint32_t n = std::min({static_cast<std::uint32_t>(pt.SenseLength), asked, ZV_MAX_SENSE_LEN});
  std::memcpy(sense, pt.SenseData, n);
  return n;
}

}  // namespace

std::uint32_t zvfcapi_send_scsipt_n(const zv_priv_db* pdb, const EXT_SCSI_ADDR* pscsi_addr, const std::uint8_t* pcdb,
                                    std::uint32_t cdb_len, const void* preq_buf, std::uint32_t req_buf_size,
                                    void* presp_buf, std::uint32_t* presp_buf_size, std::uint8_t* psense_buf,
                                    std::uint32_t* psense_buf_size, std::uint8_t* pscsi_stat) {
  DriverCall call("zvfcapi_send_scsipt_n", pdb);
  if (cdb_len > ZV_MAX_CDB_LEN) {
    call.trace_error("): Invalid cdb length=", cdb_len, ZV_DEC_NUM);
    return call.done(EXT_STATUS_INVALID_PARAM);
  }
  if (pscsi_addr == nullptr || pcdb == nullptr || (presp_buf != nullptr && presp_buf_size == nullptr))
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  if (request_too_long(preq_buf, req_buf_size))
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): request larger than the data area.");
  const bool sense_given = psense_buf != nullptr && psense_buf_size != nullptr;
  const std::uint32_t sense_len = sense_given ? std::min(*psense_buf_size, ZV_MAX_SENSE_LEN) : 0;
  if (sense_given) std::memset(psense_buf, 0, *psense_buf_size);
  const std::uint32_t resp_asked = presp_buf != nullptr ? *presp_buf_size : 0;
  Transfer t;
  if (!choose_direction(preq_buf, req_buf_size, presp_buf, resp_asked, t))
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): Invalid direction. No valid buffer pointers.");

  return zvfcapi_send_fc_scsipt(
      call,
      [&](zv_scsi_passthru_cb& r) {
        r.sub_code = ZV_SCSI_BY_ADDR;
        r.pt.TargetAddr = *pscsi_addr;
        r.detailStatus = 0;
        fill_command(r.pt, t, pcdb, cdb_len, preq_buf, sense_len);
      },
      [&](const zv_scsi_passthru_cb& r) {
        const std::uint32_t s = r.status;
        if (pscsi_stat != nullptr) {
          if (zv::fcdrv::answered(s)) *pscsi_stat = 0;
          if (s == EXT_STATUS_SCSI_STATUS) *pscsi_stat = static_cast<std::uint8_t>(r.detailStatus);
        }
        if ((r.detailStatus & EXT_DSTATUS_CHECK_CONDITION) != 0 && sense_given)
          *psense_buf_size = copy_sense(r.pt, sense_len, psense_buf);
        if (r.pt.Direction == ZV_SCSI_DIR_IN && presp_buf != nullptr && reached_target(s))
          *presp_buf_size = copy_data_in(r.pt, t.length, presp_buf);
      });
}

std::uint32_t zvfcapi_send_fc_scsipt_n(const zv_priv_db* pdb, const EXT_FC_SCSI_ADDR* pDestAddr,
                                       const std::uint8_t* pCdbBuf, std::uint32_t ValidCdbLen, const void* pReqBuf,
                                       std::uint32_t ReqBufSize, void* pRespBuf, std::uint32_t RespBufSize,
                                       std::uint8_t* pSenseBuf, std::uint32_t* SenseBufSize,
                                       std::uint32_t* scsi_stat) {
  DriverCall call("zvfcapi_send_fc_scsipt_n", pdb);
  // The callers keep to 16 bytes; a longer CDB would not fit the record.
  if (ValidCdbLen > ZV_MAX_CDB_LEN) {
    call.trace_error("): Invalid cdb length=", ValidCdbLen, ZV_DEC_NUM);
    return call.done(EXT_STATUS_INVALID_PARAM);
  }
  if (pDestAddr == nullptr || pCdbBuf == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  if (request_too_long(pReqBuf, ReqBufSize))
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): request larger than the data area.");
  const std::uint32_t sense_asked = SenseBufSize != nullptr ? *SenseBufSize : 0;
  Transfer t;
  if (!choose_direction(pReqBuf, ReqBufSize, pRespBuf, RespBufSize, t))
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): Invalid direction. No valid buffer pointers.");

  return zvfcapi_send_fc_scsipt(
      call,
      [&](zv_scsi_passthru_cb& r) {
        r.sub_code = ZV_SCSI_BY_WWPN;
        std::memcpy(r.pt.FCScsiAddr.WWPN, pDestAddr->WWPN, sizeof r.pt.FCScsiAddr.WWPN);
        r.pt.FCScsiAddr.Lun = pDestAddr->Lun;
        r.detailStatus = 0;
        fill_command(r.pt, t, pCdbBuf, ValidCdbLen, pReqBuf, sense_asked);
      },
      [&](const zv_scsi_passthru_cb& r) {
        if (scsi_stat != nullptr) *scsi_stat = r.detailStatus;
        if (reached_target(r.status)) copy_data_in(r.pt, t.length, pRespBuf);
        if (r.detailStatus == EXT_DSTATUS_CHECK_CONDITION) {
          const std::uint32_t copied = copy_sense(r.pt, std::min(sense_asked, ZV_MAX_SENSE_LEN), pSenseBuf);
          if (SenseBufSize != nullptr) *SenseBufSize = copied;
          if (scsi_stat != nullptr) *scsi_stat = EXT_DSTATUS_CHECK_CONDITION;
        }
      });
}

std::uint32_t zvfcapi_wwpn_to_scsiaddr(const zv_priv_db* pdb, const std::uint8_t* pwwpn_buf, std::uint32_t buf_len,
                                       EXT_SCSI_ADDR* pscsi_addr) {
  DriverCall call("zvfcapi_wwpn_to_scsiaddr", pdb);
  if (pwwpn_buf == nullptr || buf_len == 0 || pscsi_addr == nullptr)
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  return call.run<zv_wwpn_to_scsiaddr_cb>(
      kWwpnTexts,
      [&](zv_wwpn_to_scsiaddr_cb& r) {
        std::memcpy(r.wwpn, pwwpn_buf, std::min<std::uint32_t>(buf_len, sizeof r.wwpn));
      },
      [&](const zv_wwpn_to_scsiaddr_cb& r) { *pscsi_addr = r.scsi_addr; });
}

std::uint32_t zvfcapi_get_tgt_lun_data_list(const zv_priv_db* pdb, void* plun_data_list,
                                            std::uint32_t lun_data_list_len) {
  DriverCall call("zvfcapi_get_tgt_lun_data_list", pdb);
  if (plun_data_list == nullptr || lun_data_list_len == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  const std::uint32_t asked = std::min(lun_data_list_len, ZV_LUN_DATA_SIZE);
  return call.run<zv_get_lun_by_q_cb>(
      kLunListTexts, [&](zv_get_lun_by_q_cb& r) { r.response_length = asked; },
      [&](const zv_get_lun_by_q_cb& r) {
        std::memcpy(plun_data_list, r.response_buffer, std::min(r.response_length, asked));
      });
}
