// The diagnostics wrappers.
#include "diag/zv_api_diag.h"

#include <cstring>

#include "channel/zv_api_call.h"
#include "debug/zv_dbg.h"

namespace {

using zv::fcdrv::DriverCall;
using zv::fcdrv::WrapperTexts;

constexpr WrapperTexts kLoopbackTexts{"): loopback_cb alloc failed.", "): vmkMgmt callback failed. status=", ZV_DEC_NUM,
                                      "): exiting, status="};
constexpr WrapperTexts kDportTexts{"): diag_cb alloc failed.", "): vmkMgmt callback failed. status=", ZV_DEC_NUM,
                                   "): exiting, status="};

}  // namespace

std::uint32_t zvfcapi_loopback_test(const zv_priv_db* pdb, const INT_LOOPBACK_REQ* ploopback_req,
                                    INT_LOOPBACK_RSP* ploopback_rsp) {
  DriverCall call("zvfcapi_loopback_test", pdb);
  if (ploopback_req == nullptr || ploopback_rsp == nullptr)
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  return call.run<zv_send_loopback_cb>(
      kLoopbackTexts,
      [&](zv_send_loopback_cb& r) {
        r.sub_code = INT_DEF_LB_LOOPBACK_CMD;
        // Both structs are copied at full size whatever their BufferLength says, so each pointer
        // must reach a whole struct.
        std::memcpy(&r.lb_req, ploopback_req, sizeof r.lb_req);
        // The response struct goes out as well, so whatever the caller left in it reaches the
        // driver.
        std::memcpy(&r.lb_rsp, ploopback_rsp, sizeof r.lb_rsp);
      },
      [&](const zv_send_loopback_cb& r) { std::memcpy(ploopback_rsp, &r.lb_rsp, sizeof r.lb_rsp); });
}

std::uint32_t zvfcapi_dport_ops(const zv_priv_db* pdb, zv_dport_diag* pdiag) {
  DriverCall call("zvfcapi_dport_ops", pdb);
  if (pdiag == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  // Only options is taken from the caller's record, for instance ZVA_DPORT_START to begin a test.
  // On success the answer replaces all 128 bytes, options included, so a caller that reuses the
  // record sets options again before the next call.
  return call.run<zv_dport_diag_cb>(
      kDportTexts, [&](zv_dport_diag_cb& r) { r.ddiag.options = pdiag->options; },
      [&](const zv_dport_diag_cb& r) { *pdiag = r.ddiag; });
}
