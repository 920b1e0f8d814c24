// The device-management entry points of the loopback and D-Port tests.
#include <cstring>
#include <memory>
#include <new>

#include "sdmapi.h"
#include "zv/clock.h"
#include "diag/zv_api_diag.h"
#include "flash/zv_api_flash_reset.h"
#include "debug/zv_dbg.h"
#include "ports/zv_api_chips.h"
#include "debug/zv_err.h"
#include "sd/zv_sdmapi_call.h"

namespace {

using zv::fcdrv::EntryPoint;
using zv::fcdrv::sdm_status;

// Two resets allow three runs of the test in all.
constexpr int kMaxResets = 2;
// The calling thread sleeps this long after each successful reset, so a loopback call that uses
// both resets spends 40 seconds in pauses alone.
constexpr double kResetPauseSeconds = 20;
constexpr double kDportTestSeconds = 90;

// One loopback test as the caller asked for it.
struct LoopbackTest {
  // The pointers are the caller's buffers, borrowed for the length of the call. A pointer may be
  // null only where its size is 0.
  std::uint16_t options;
  const std::uint8_t* tx;
  std::uint32_t tx_size;
  std::uint8_t* rx;
  std::uint32_t rx_size;
  std::uint32_t iterations;
};

// One attempt's request, from nothing.
void fill_request(INT_LOOPBACK_REQ& req, const LoopbackTest& test) {
  // The same request object serves each attempt, so it is cleared before it is filled. tx_size
  // must already be within the loopback limit, which SDRunDiagLoopbackEx checks, because the copy
  // below does not check it.
  std::memset(&req, 0, sizeof req);
  req.Options = test.options;
  req.TransferCount = test.tx_size;
  req.IterationCount = test.iterations;
  req.BufferLength = test.tx_size;
  if (test.tx_size != 0) std::memcpy(req.Buffer, test.tx, test.tx_size);
}

std::uint16_t test_result(const EntryPoint& t, std::uint16_t completion) {
  switch (completion) {
    case INT_DEF_LB_COMPLETE:
      return SDMGT_LB_RESULT_COMPLETE;
    case INT_DEF_LB_PARAM_ERR:
      return SDMGT_LB_RESULT_PARAM_ERROR;
    case INT_DEF_LB_LOOP_DOWN:
      return SDMGT_LB_RESULT_LOOP_DOWN;
    case INT_DEF_LB_CMD_ERROR:
      return SDMGT_LB_RESULT_ERROR;
    default:
      // A code outside the known ones is reported as an error, but run_loopback copies the error
      // counters only for INT_DEF_LB_CMD_ERROR itself, so such a result comes without them.
      t.error("): unknown result value=", completion, ZV_HEX_NUM);
      return SDMGT_LB_RESULT_ERROR;
  }
}

// Sends the test, and again after each firmware reset it asks for, at most
// two resets with a pause after each; the verdict goes into result.
SDMGT_STATUS run_loopback(const EntryPoint& t, zv_priv_db* pdb, const LoopbackTest& test, LOOPBACKSTATUS& result) {
  // Each is larger than a thread's stack should carry.
  std::unique_ptr<INT_LOOPBACK_REQ> req(new (std::nothrow) INT_LOOPBACK_REQ);
  if (req == nullptr) return t.fail(SDMGT_OUT_OF_MEMORY, "): reqest mem alloc failed.");
  std::unique_ptr<INT_LOOPBACK_RSP> rsp(new (std::nothrow) INT_LOOPBACK_RSP);
  if (rsp == nullptr) return t.fail(SDMGT_OUT_OF_MEMORY, "): response mem alloc failed.");
  const bool may_need_reset = zv::fcdrv::chip_is_one_of(pdb, zv::fcdrv::kResettableChips);

  SDMGT_STATUS rc = SDMGT_NONE;
  // resets counts the resets already done. If each run asks for one, the runs happen with resets
  // at 0, 1 and 2; the first two are followed by a reset and a pause, and the third leaves the
  // loop.
  for (int resets = 0;; ++resets) {
    fill_request(*req, test);
    std::memset(rsp.get(), 0, sizeof *rsp);
    rsp->BufferLength = test.rx_size;
    // These two fields are cleared for each attempt. The disparity, frame length and last error
    // fields are written only after a command error, so otherwise they keep what the caller had in
    // them.
    result.TestResult = 0;
    result.CRCErrorCount = 0;
    const std::uint32_t status = zvfcapi_loopback_test(pdb, req.get(), rsp.get());
    // A failed call leaves the response as it went out: no data, no command.
    if (test.rx_size != 0) std::memcpy(test.rx, rsp->Buffer, test.rx_size);
    result.CommandSent = rsp->CommandSent;
    // The code starts over with each attempt, so a failure before a reset does not outlive a later
    // run that succeeds.
    rc = SDMGT_NONE;
    if (status != EXT_STATUS_OK) {
      t.error("): vmkMgmt callback failed. status=", status, ZV_DEC_NUM);
      rc = sdm_status(status, 0);
    }
    // The CRC count doubles as a signal: the value INT_DEF_LB_NEED_RESET in it asks for a firmware
    // reset. A failed status does not end the loop by itself; this test decides, and it needs a
    // chip from the resettable list and a reset still left to spend.
    if (!may_need_reset || rsp->CrcErrorCount != INT_DEF_LB_NEED_RESET || resets == kMaxResets) break;
    const std::uint32_t reset_status = zvfcapi_reset_region(pdb, RESET_FC_FW);
    if (reset_status != EXT_STATUS_OK) {
      // The reset's own failure replaces the code of the test, while the result below is still
      // taken from the last response.
      rc = sdm_status(reset_status, 0);
      break;
    }
    // The firmware comes back up meanwhile.
    zv::sleep_seconds(kResetPauseSeconds);
  }

  // This runs for each way out of the loop, so the caller gets a verdict from the last response
  // even when the returned code is an error.
  result.TestResult = test_result(t, rsp->CompletionStatus);
  if (rsp->CompletionStatus == INT_DEF_LB_CMD_ERROR) {
    result.CRCErrorCount = rsp->CrcErrorCount;
    result.DisparityErrorCount = rsp->DisparityErrorCount;
    result.FrameLengthErrorCount = rsp->FrameLengthErrorCount;
    // One 32-bit word holds two 16-bit values, the low half going to LastError1 and the high half
    // to LastError2. For example, 0x00020005 gives 5 and 2.
    result.LastError1 = static_cast<std::uint16_t>(rsp->IterationCountLastError & 0xFFFF);
    result.LastError2 = static_cast<std::uint16_t>(rsp->IterationCountLastError >> 16);
  }
  return t.exit(rc);
}

}  // namespace

extern "C" {

ZV_EXPORT SDMGT_STATUS SDRunDiagLoopbackEx(int32_t Device, uint16_t HbaDevPortNum, uint16_t TestOptions,
                                           uint8_t* pTxBuffer, uint32_t TxBufferSize, uint8_t* pRxBuffer,
                                           uint32_t RxBufferSize, uint32_t NumberOfIteration,
                                           LOOPBACKSTATUS* pLoopbackStatus) {
  (void)HbaDevPortNum;
  EntryPoint t("SDRunDiagLoopbackEx", Device);
  zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_INVALID_HANDLE);
  // Whether a reset may help depends on the chip.
  if (pdb->hw_info == nullptr) return t.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): Card not supported.");
  // These sizes later bound the copies into the request's Buffer and out of the response's Buffer,
  // so they have to be refused here, before run_loopback.
  if (TxBufferSize > ZV_VMKMGMT_MAX_LOOPBACK_BUFFER_SIZE || RxBufferSize > ZV_VMKMGMT_MAX_LOOPBACK_BUFFER_SIZE)
    return t.fail(SDMGT_INVALID_PARAMETER, "): buffer larger than 65536 bytes.");
  // A null data buffer is fine as long as its size is 0, which the copies allow for by skipping
  // empty transfers. The status record is always required, since it is written on each attempt.
  if (pLoopbackStatus == nullptr || (pTxBuffer == nullptr && TxBufferSize != 0) ||
      (pRxBuffer == nullptr && RxBufferSize != 0))
    return t.fail(SDMGT_INVALID_PARAMETER, "): invalid parameter.");
  const LoopbackTest test{TestOptions, pTxBuffer, TxBufferSize, pRxBuffer, RxBufferSize, NumberOfIteration};
  return run_loopback(t, pdb, test, *pLoopbackStatus);
}

// The sizes and the iteration count are widened from 16 bits, so a size here is at most 65535. The
// work, the checks and the traces are those of SDRunDiagLoopbackEx, whose name the traces carry.
ZV_EXPORT SDMGT_STATUS SDRunDiagLoopback(int32_t Device, uint16_t HbaDevPortNum, uint16_t TestOptions,
                                         uint8_t* pTxBuffer, uint16_t TxBufferSize, uint8_t* pRxBuffer,
                                         uint16_t RxBufferSize, uint16_t NumberOfIteration,
                                         LOOPBACKSTATUS* pLoopbackStatus) {
  return SDRunDiagLoopbackEx(Device, HbaDevPortNum, TestOptions, pTxBuffer, TxBufferSize, pRxBuffer, RxBufferSize,
                             NumberOfIteration, pLoopbackStatus);
}

// The test takes two driver calls, one to start it and one to fetch the result, with a fixed wait
// of kDportTestSeconds between them. The calling thread is blocked for that whole time.
ZV_EXPORT SDMGT_STATUS SDRunDportDiag(int32_t Device, uint16_t HbaDevPortNum, uint8_t* pResultBuf,
                                      uint32_t* pResultBufSize) {
  (void)HbaDevPortNum;
  EntryPoint t("SDRunDportDiag", Device);
  if (pResultBufSize == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): invalid parameter.");
  // A caller can learn the size by passing a null or short buffer: the required size is written
  // back along with SDMGT_INVALID_PARAMETER. This comes before the handle lookup, so it works for
  // whatever handle was given.
  if (pResultBuf == nullptr || *pResultBufSize < SDMGT_DPORT_DIAG_BUFSIZE) {
    *pResultBufSize = SDMGT_DPORT_DIAG_BUFSIZE;
    return t.fail(SDMGT_INVALID_PARAMETER, "): invalid parameter.");
  }
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_DEV_NOT_FOUND);
  if (!zv::fcdrv::chip_is_one_of(pdb, zv::fcdrv::k16And32GbChips))
    return t.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): Card not supported.");

  zv_dport_diag diag{};
  diag.options = ZVA_DPORT_START;
  std::uint32_t status = zvfcapi_dport_ops(pdb, &diag);
  if (status != EXT_STATUS_OK)
    return t.fail(sdm_status(status, 0), "): dport start callback failed. status=", status, ZV_DEC_NUM);

  // The test runs on the link meanwhile; the driver has no way to say it is done.
  zv::sleep_seconds(kDportTestSeconds);

  SDMGT_STATUS rc = SDMGT_NONE;
  // The record is cleared again so that nothing the start call left in it can pass for a result.
  diag = {};
  diag.options = ZVA_DPORT_RESULT;
  status = zvfcapi_dport_ops(pdb, &diag);
  if (status != EXT_STATUS_OK) {
    // The failure is kept in rc rather than returned at once, so the caller's buffer is still
    // written below and does not keep its old content.
    t.error("): dport result callback failed. status=", status, ZV_DEC_NUM);
    rc = sdm_status(status, 0);
  }
  // After a failed result call these are the zeros the request went out with.
  std::memcpy(pResultBuf, diag.buf, SDMGT_DPORT_DIAG_BUFSIZE);
  return t.exit(rc);
}

}  // extern "C"
