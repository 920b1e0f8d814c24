// SDSendCTPassThru and SDSendElsEcho.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sdmapi.h"
#include "fabric/zv_api_ct.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "sd/zv_sdmapi_call.h"

namespace {

using zv::fcdrv::EntryPoint;

using Buffer = std::unique_ptr<std::uint8_t, decltype(&std::free)>;

// The memory comes from calloc, so it must be given back with free, which the deleter does. A null
// Buffer means the allocation failed, and callers test for it before use. The zero fill matters on
// both sides: request bytes nobody sets go out as 0, and a reply that was never filled in starts
// with 0, which is neither an accept nor a reject.
Buffer zeroed(std::size_t size) { return Buffer(static_cast<std::uint8_t*>(std::calloc(1, size)), &std::free); }

// What an ECHO request carries before its data and its accept before the
// echoed data.
constexpr std::uint32_t kEchoRequestHead = sizeof(EXT_ELS_PT_REQ) + sizeof(zv_els_echo_req);
constexpr std::uint32_t kEchoReplyHead = sizeof(zv_els_echo_req);
// The reply buffer is never made smaller than this, so report_reject can read each reject field
// even when the echo carried no data.
constexpr std::uint32_t kEchoReplyMin = sizeof(zv_els_reject);

// An LS_RJT hands the caller its reply code and the reject reason, each only
// where the caller's buffer has room for it.
SDMGT_STATUS report_reject(const EntryPoint& ep, const std::uint8_t* reply, std::uint8_t* out,
                           std::uint32_t* out_size) {
  ep.error("): got LS_RJT.");
  // The caller's size is kept before it is overwritten, because the loop below has to compare
  // against the room there was, not the size reported back.
  const std::uint32_t room = *out_size;
  *out_size = std::min(room, kEchoReplyMin);
  // Each byte lands at the same offset it has in the reject, and the bytes between them in the
  // caller's buffer stay as they were. With a room of 0 no offset passes the test, so a null out,
  // which SDSendElsEcho allows for an empty echo, is not touched.
  for (std::size_t at : {offsetof(zv_els_reject, reply_code), offsetof(zv_els_reject, reson_code),
                         offsetof(zv_els_reject, reson_explanation), offsetof(zv_els_reject, vendor_unique)}) {
    if (at < room) out[at] = reply[at];
  }
  return SDMGT_ELS_REJECT;
}

}  // namespace

SDMGT_STATUS SDSendCTPassThru(int32_t Device, void* pReqBuffer, uint32_t ReqBufferSize, void* pRespBuffer,
                              uint32_t RespBufferSize) {
  EntryPoint ep("SDSendCTPassThru", Device);
  const zv_priv_db* pdb = ep.port();
  if (pdb == nullptr) return ep.exit(SDMGT_DEV_NOT_FOUND);
  // The call gets the address of a local copy, so a length it stores there does not reach the
  // caller, who passed the size by value.
  std::uint32_t resp_size = RespBufferSize;
  const std::uint32_t status = zvfcapi_send_ct_passthru(pdb, pReqBuffer, ReqBufferSize, pRespBuffer, &resp_size);
  return ep.exit(zv::fcdrv::xlate_residue_ok(status, 0));
}

SDMGT_STATUS SDSendElsEcho(int32_t Device, uint16_t HbaDevPortNum, DESTINATIONADDRESS* pTargetAddr, void* pReqData,
                           uint32_t ReqDataSize, void* pRespData, uint32_t* pRespDataSize) {
  (void)HbaDevPortNum;
  EntryPoint ep("SDSendElsEcho", Device);
  // The target is addressed by port name only, so other address types are refused before the
  // handle is looked up. A null address is traced as type 0.
  if (pTargetAddr == nullptr || pTargetAddr->AddressType != SDMGT_ADDRESSTYPE_PORT) {
    ep.error("): Unsupported WW Address Type=", pTargetAddr != nullptr ? pTargetAddr->AddressType : 0, ZV_DEC_NUM);
    return ep.exit(SDMGT_INVALID_PARAMETER);
  }
  // An echo brings back as much data as it sent, so both sizes must agree. Null buffers are
  // accepted only when that size is 0.
  if (pRespDataSize == nullptr || ReqDataSize != *pRespDataSize ||
      (ReqDataSize != 0 && (pReqData == nullptr || pRespData == nullptr))) {
    ep.error("): Invalid parameter");
    return ep.exit(SDMGT_INVALID_PARAMETER);
  }
  // The whole request travels in a 16-bit length.
  if (ReqDataSize > ZV_MSIOCB_MAX_LEN - kEchoRequestHead) return ep.exit(SDMGT_INVALID_PARAMETER);
  const zv_priv_db* pdb = ep.port();
  if (pdb == nullptr) return ep.exit(SDMGT_DEV_NOT_FOUND);

  // The limit above was checked by subtracting from the constant, so this sum can neither wrap nor
  // exceed ZV_MSIOCB_MAX_LEN.
  const std::uint32_t req_size = ReqDataSize + kEchoRequestHead;
  // An accept needs its head plus the data and a reject has a fixed size. The buffer takes the
  // larger of the two, since which one arrives is known only after the call.
  const std::uint32_t resp_size = std::max(ReqDataSize + kEchoReplyHead, kEchoReplyMin);
  Buffer req = zeroed(req_size);
  if (req == nullptr) {
    ep.error("): req buf malloc failed");
    return ep.exit(SDMGT_OUT_OF_MEMORY);
  }
  Buffer resp = zeroed(resp_size);
  if (resp == nullptr) {
    ep.error("): resp buf malloc failed");
    return ep.exit(SDMGT_OUT_OF_MEMORY);
  }
  EXT_ELS_PT_REQ dest{};
  std::memcpy(dest.WWPN, pTargetAddr->AddressUsing.PortWWN, sizeof dest.WWPN);
  dest.ValidMask = EXT_DEF_WWPN_VALID;
  std::memcpy(req.get(), &dest, sizeof dest);
  // The command byte opens the echo header right after the destination record. The rest of that
  // header stays zero from the allocation, and the data follows at kEchoRequestHead.
  req.get()[sizeof dest] = ELS_COMMAND_ECHO;
  if (ReqDataSize != 0) std::memcpy(req.get() + kEchoRequestHead, pReqData, ReqDataSize);
  ep.dump(ZV_DEBUG_LEVEL_2, ": before ioctl. ECHO data dump:", req.get(), req_size);

  const std::uint32_t status = zvfcapi_send_els_passthru(pdb, req.get(), req_size, resp.get(), resp_size);
  ep.dump(ZV_DEBUG_LEVEL_2, ": after ioctl. ECHO data dump:", resp.get(), resp_size);
  if (status != EXT_STATUS_OK) return ep.exit(SDXlateSDMErr(status, 0));
  // The call succeeding only means that a reply came back; its first byte tells whether the target
  // accepted.
  switch (resp.get()[0]) {
    case ELS_LS_ACC:
      // The size still equals ReqDataSize, so the copy stays inside resp, which was sized as head
      // plus data. The bytes are handed over as received and are not compared here with those
      // sent.
      if (*pRespDataSize != 0) std::memcpy(pRespData, resp.get() + kEchoReplyHead, *pRespDataSize);
      return ep.exit(SDMGT_NONE);
    case ELS_LS_RJT:
      return ep.exit(report_reject(ep, resp.get(), static_cast<std::uint8_t*>(pRespData), pRespDataSize));
    default:
      return ep.exit(SDMGT_UNKNOWN);
  }
}
