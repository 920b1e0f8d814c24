// CT and ELS pass-through and the RNID wrappers. Lengths the driver reports
// are its word only: nothing is copied past what the caller asked for.
#include "fabric/zv_api_ct.h"

#include <algorithm>
#include <cstring>

#include "channel/zv_api_call.h"
#include "debug/zv_dbg.h"

namespace {

using zv::fcdrv::AnswerOn;
using zv::fcdrv::DriverCall;
using zv::fcdrv::WrapperTexts;

// Sends CT, ELS and RNID requests to the driver, each wrapper following the same path: check the
// caller's buffers, then hand DriverCall::run one step that fills the control block and one that
// copies the answer out. Arguments that fail a check are refused before run is reached, so they
// cause no driver request. CT and ELS share one control block type and differ in its sub code. The
// answer steps write straight into the caller's memory, so each bounds its copy by a size the
// caller gave or by one checked against it.
const WrapperTexts kMsiocbTexts = {"): msiocb alloc failed.", "): msiocb passthru failed, status=", ZV_DEC_NUM,
                                   "): exiting, status="};
const WrapperTexts kSendRnidTexts = {"): rnid_cb alloc failed.", "): send els rnid failed, status=", ZV_DEC_NUM,
                                     "): exiting, status="};
const WrapperTexts kSetRnidTexts = {"): set_rnid_cb alloc failed.", "): set rnid params failed, status=", ZV_DEC_NUM,
                                    "): exiting, status="};
const WrapperTexts kGetRnidTexts = {"): get_rnid_cb alloc failed.", "): get rnid params failed, status=", ZV_DEC_NUM,
                                    "): exiting, status="};

// The topology codes of a port that is logged in to a fabric.
constexpr std::uint16_t kTopologyFabric4 = 4;
constexpr std::uint16_t kTopologyFabric8 = 8;

// Both conditions must hold: port state 0 with topology 4 or 8 passes, while state 0 with any
// other topology does not.
bool on_fabric(const zv_priv_db& pdb) {
  return pdb.port_state == 0 && (pdb.topology == kTopologyFabric4 || pdb.topology == kTopologyFabric8);
}

}  // namespace

std::uint32_t zvfcapi_send_ct_passthru(const zv_priv_db* pdb, const void* preq_buf, std::uint32_t req_buf_size,
                                       void* presp_buf, std::uint32_t* presp_buf_size) {
  DriverCall call("zvfcapi_send_ct_passthru", pdb);
  // The null test has to come first, since on_fabric takes the record by reference.
  if (pdb == nullptr || !on_fabric(*pdb)) return call.refuse(EXT_STATUS_ERR, "): disallowing CT-Passthru");
  if (preq_buf == nullptr || req_buf_size == 0 || presp_buf == nullptr || presp_buf_size == nullptr ||
      *presp_buf_size == 0)
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // Must come before the lengths are narrowed to 16 bits, where 65537 would turn into 1, and
  // before the copy into the control block's data buffer.
  if (req_buf_size > ZV_MSIOCB_MAX_LEN) return call.refuse(EXT_STATUS_INVALID_PARAM, "): request too long.");
  // The fabric can answer no more than the length field carries.
  const std::uint32_t asked = std::min(*presp_buf_size, ZV_MSIOCB_MAX_LEN);
  return call.run<zv_msiocb_passthru_cb>(
      kMsiocbTexts,
      [&](zv_msiocb_passthru_cb& r) {
        r.sub_code = ZV_MSIOCB_CT;
        r.pt.request_length = static_cast<std::uint16_t>(req_buf_size);
        r.pt.response_length = static_cast<std::uint16_t>(asked);
        std::memcpy(r.pt.data_buffer, preq_buf, req_buf_size);
      },
      [&](const zv_msiocb_passthru_cb& r) {
        // If 4096 bytes were asked for, a reported length of 5000 copies 4096 and a reported 100
        // copies 100. The caller's size is replaced by the copied count only in this step, so a
        // refused call leaves it as it was.
        const std::uint32_t n = std::min<std::uint32_t>(r.pt.response_length, asked);
        *presp_buf_size = n;
        std::memcpy(presp_buf, r.pt.data_buffer, n);
      },
      AnswerOn::ok_or_residue);
}

// The request buffer starts with an EXT_ELS_PT_REQ and the payload follows it. Unlike CT, no
// fabric topology is required here.
std::uint32_t zvfcapi_send_els_passthru(const zv_priv_db* pdb, const void* preq_buf, std::uint32_t req_buf_size,
                                        void* presp_buf, std::uint32_t resp_buf_size) {
  DriverCall call("zvfcapi_send_els_passthru", pdb);
  // A request shorter than its header would make the payload length below wrap around to a huge
  // value. One of exactly the header's size is accepted and copies no payload.
  if (preq_buf == nullptr || req_buf_size < sizeof(EXT_ELS_PT_REQ) || presp_buf == nullptr || resp_buf_size == 0)
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  if (req_buf_size > ZV_MSIOCB_MAX_LEN || resp_buf_size > ZV_MSIOCB_MAX_LEN)
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): request too long.");
  const auto* req = static_cast<const std::uint8_t*>(preq_buf);
  return call.run<zv_msiocb_passthru_cb>(
      kMsiocbTexts,
      [&](zv_msiocb_passthru_cb& r) {
        r.sub_code = ZV_MSIOCB_ELS;
        std::memcpy(&r.pt.els_pt_req, req, sizeof r.pt.els_pt_req);
        // Counts the whole request including the header, although only the part behind the header
        // goes into the data buffer.
        r.pt.request_length = static_cast<std::uint16_t>(req_buf_size);
        r.pt.response_length = static_cast<std::uint16_t>(resp_buf_size);
        std::memcpy(r.pt.data_buffer, req + sizeof(EXT_ELS_PT_REQ), req_buf_size - sizeof(EXT_ELS_PT_REQ));
      },
      [&](const zv_msiocb_passthru_cb& r) { std::memcpy(presp_buf, r.pt.data_buffer, resp_buf_size); });
}

std::uint32_t zvfcapi_send_rnid(const zv_priv_db* pdb, const EXT_RNID_REQ* prnid_req, void* prnid_rsp,
                                const std::uint32_t* prnid_rsp_size) {
  DriverCall call("zvfcapi_send_rnid", pdb);
  if (prnid_req == nullptr || prnid_rsp == nullptr || prnid_rsp_size == nullptr)
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // Set from inside the answer step, so it stays false when that step does not run, and the status
  // of the call is then returned unchanged.
  bool too_small = false;
  const std::uint32_t status = call.run<zv_send_els_rnid_cb>(
      kSendRnidTexts, [&](zv_send_els_rnid_cb& r) { r.rnid_req = *prnid_req; },
      [&](const zv_send_els_rnid_cb& r) {
        // The size is judged only once an answer is there: a buffer that is too small does not
        // stop the request from being sent, it only keeps the answer from being copied.
        too_small = *prnid_rsp_size < SEND_RNID_RSP_SIZE;
        if (!too_small) std::memcpy(prnid_rsp, r.response_buffer, SEND_RNID_RSP_SIZE);
      },
      AnswerOn::ok_or_residue);
  return too_small ? EXT_STATUS_BUFFER_TOO_SMALL : status;
}

std::uint32_t zvfcapi_set_rnid_info(const zv_priv_db* pdb, const EXT_SET_RNID_REQ* pset_rnid_buf,
                                    std::uint32_t set_rnid_size) {
  DriverCall call("zvfcapi_set_rnid_info", pdb);
  if (pset_rnid_buf == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // A larger size is accepted, but only the one structure is read from the buffer.
  if (set_rnid_size < sizeof(EXT_SET_RNID_REQ)) return call.refuse(EXT_STATUS_BUFFER_TOO_SMALL, "): too small buffer.");
  return call.run<zv_set_rnid_params_cb>(
      kSetRnidTexts, [&](zv_set_rnid_params_cb& r) { r.set_rnid_req = *pset_rnid_buf; }, zv::fcdrv::no_answer);
}

std::uint32_t zvfcapi_get_rnid_info(const zv_priv_db* pdb, void* prnid_buf, std::uint32_t rnid_size) {
  DriverCall call("zvfcapi_get_rnid_info", pdb);
  if (prnid_buf == nullptr || rnid_size == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): no buffer.");
  // A data overrun or underrun still carries the data, and counts as success.
  return call.run<zv_get_rnid_params_cb>(
      kGetRnidTexts, zv::fcdrv::no_request,
      [&](const zv_get_rnid_params_cb& r) {
        // A short buffer gets the leading part of the data and no error, unlike in
        // zvfcapi_send_rnid. A longer one is filled only up to the size of the structure, and the
        // caller is not told how much was written.
        std::memcpy(prnid_buf, &r.rnid_data, std::min<std::uint32_t>(rnid_size, sizeof r.rnid_data));
      },
      AnswerOn::ok_or_residue);
}
