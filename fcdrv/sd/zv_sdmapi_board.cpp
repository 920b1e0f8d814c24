// The device-management entry points of the temperature, beacon, SerDes,
// event trace and firmware dump.
#include <cstring>

#include "sdmapi.h"
#include "diag/zv_api_board.h"
#include "debug/zv_dbg.h"
#include "ports/zv_api_chips.h"
#include "debug/zv_err.h"
#include "sd/zv_sdmapi_call.h"

namespace {

using zv::fcdrv::EntryPoint;
using zv::fcdrv::sdm_status;
using zv::fcdrv::chip_is_one_of;

constexpr std::uint16_t kTempChips[] = {0x2532, 0x2533, 0x2031, 0x2071, 0x2271,
                                        0x2261, 0x0101, 0x8021, 0x8031, 0x8044};
constexpr std::uint16_t kSerdesParamChips[] = {0x2532, 0x2533};
constexpr std::uint16_t kSerdesRegExChips[] = {0x8044};
constexpr std::uint16_t kTraceChips[] = {0x2532, 0x2533, 0x8001, 0x2031, 0x2071, 0x2271, 0x2261, 0x8031};

// One register request of either width: with out, a read whose value goes
// there; without, a write.
template <typename Reg, typename Op>
SDMGT_STATUS serdes_reg(const char* name, std::int32_t device, std::span<const std::uint16_t> chips, Reg reg,
                        decltype(Reg::val)* out, Op&& op) {
  // The frame comes first so that the exits below are all traced. The type of out hangs on
  // Reg::val and is not deduced from the argument, so a write can pass a plain nullptr and a
  // pointer of the wrong width does not compile.
  EntryPoint t(name, device);
  // Only a read needs out, so cmd decides whether a null pointer is an error. The test comes
  // before the handle lookup: a read with no out is an invalid parameter even when the handle is
  // unknown.
  if (reg.cmd == INT_SC_READ_SERDES_REG && out == nullptr)
    return t.fail(SDMGT_INVALID_PARAMETER, "): Invalid parameter.");
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_DEV_NOT_FOUND);
  if (!chip_is_one_of(pdb, chips)) return t.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): Card not supported.");
  // The register part only: command, address and, to write, the value.
  const SDMGT_STATUS rc = sdm_status(op(pdb, &reg, static_cast<std::uint32_t>(sizeof reg)), 0);
  // reg is this call's own copy and op works on it, so the caller's word changes only on success.
  // After a failed read it keeps its earlier value.
  if (rc == SDMGT_NONE && out != nullptr) *out = reg.val;
  return t.exit(rc);
}

}  // namespace

extern "C" {

// The port is found from Device alone; HbaDevPortNum plays no part. The order of the tests decides
// which status a caller with several mistakes sees: port, chip, size, then pointer, so a short
// size together with a null ptemp reports the size.
ZV_EXPORT SDMGT_STATUS SDGetBoardTemp(int32_t Device, uint16_t HbaDevPortNum, BOARD_TEMP* ptemp, uint16_t size) {
  (void)HbaDevPortNum;
  EntryPoint t("SDGetBoardTemp", Device);
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_DEV_NOT_FOUND);
  if (!chip_is_one_of(pdb, kTempChips)) return t.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): Card not supported.");
  if (size < sizeof(BOARD_TEMP)) return t.fail(SDMGT_BUFFER_TOO_SMALL, "): Invalid BufferSize=", size, ZV_HEX_NUM);
  if (ptemp == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): Invalid parameter.");
  // The answer lands in a local record first, so a failed call leaves *ptemp untouched. On success
  // the two temperature fields alone are assigned, and anything else in the caller's buffer stays
  // as it was.
  zv_board_temp temp{};
  const std::uint32_t status = zvfcapi_get_board_temp(pdb, &temp, sizeof temp);
  if (status != EXT_STATUS_OK) return t.exit(sdm_status(status, 0));
  ptemp->IntTemp = temp.IntTemp;
  ptemp->FracTemp = temp.FracTemp;
  return t.exit(SDMGT_NONE);
}

ZV_EXPORT SDMGT_STATUS SDGetBeaconControl(int32_t Device, uint32_t* pUpdateMode) {
  EntryPoint t("SDGetBeaconControl", Device);
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_DEV_NOT_FOUND);
  if (pUpdateMode == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): Invalid parameter.");
  zv_beacon_data beacon{};
  // detail starts at 0, so the translation gets a defined value even if the call fails without
  // giving a detail status.
  std::uint32_t detail = 0;
  const std::uint32_t status = zvfcapi_get_beacon(pdb, &beacon, &detail);
  if (status != EXT_STATUS_OK) return t.exit(sdm_status(status, detail));
  *pUpdateMode = beacon.State;
  return t.exit(SDMGT_NONE);
}

ZV_EXPORT SDMGT_STATUS SDUpdateBeaconControl(int32_t Device, uint32_t UpdateMode) {
  EntryPoint t("SDUpdateBeaconControl", Device);
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_DEV_NOT_FOUND);
  // Changing the beacon needs a port whose interface type is EXT_DEF_FC_INTF_TYPE.
  // SDGetBeaconControl has no such test, so reading goes ahead on other port types too.
  if (pdb->interface_type != EXT_DEF_FC_INTF_TYPE)
    return t.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): Not supported for vport.");
  zv_beacon_data beacon{};
  beacon.State = UpdateMode;
  std::uint32_t detail = 0;
  const std::uint32_t status = zvfcapi_set_beacon(pdb, beacon, &detail);
  // Success takes this path as well: sdm_status turns EXT_STATUS_OK into SDMGT_NONE whatever
  // detail holds.
  return t.exit(sdm_status(status, detail));
}

// The two argument tests stand apart: a size of 0 is refused before the handle is looked up, a
// null pserdes only after the chip test. With an unsupported chip, size 0 therefore gives
// SDMGT_INVALID_PARAMETER, but a null buffer with a size of 16 gives SDMGT_COMMAND_NOT_SUPPORTED.
ZV_EXPORT SDMGT_STATUS SDReadSerdesParams(int32_t Device, uint8_t* pserdes, uint32_t pserdes_size) {
  EntryPoint t("SDReadSerdesParams", Device);
  if (pserdes_size == 0) return t.fail(SDMGT_INVALID_PARAMETER, "): Invalid parameter.");
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_DEV_NOT_FOUND);
  if (!chip_is_one_of(pdb, kSerdesParamChips)) return t.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): Card not supported.");
  if (pserdes == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): Invalid parameter.");
  return t.exit(sdm_status(zvfcapi_read_serdes_params(pdb, pserdes, pserdes_size), 0));
}

ZV_EXPORT SDMGT_STATUS SDGetFCSerDesRegister(int32_t Device, uint16_t HbaDevPortNum, uint16_t SerDesRegAddr,
                                             uint16_t* pData) {
  (void)HbaDevPortNum;
  // The 0 only fills the value's place in the request; what reaches pData is the value in the
  // record after the call.
  return serdes_reg("SDGetFCSerDesRegister", Device, zv::fcdrv::k16And32GbChips,
                    zv_serdes_reg{INT_SC_READ_SERDES_REG, SerDesRegAddr, 0}, pData, zvfcapi_serdes_reg_ops);
}

ZV_EXPORT SDMGT_STATUS SDSetFCSerDesRegister(int32_t Device, uint16_t HbaDevPortNum, uint16_t SerDesRegAddr,
                                             uint16_t Data) {
  (void)HbaDevPortNum;
  // The null out tells serdes_reg there is nothing to copy back. It passes the parameter test
  // there because the command is not a read.
  return serdes_reg("SDSetFCSerDesRegister", Device, zv::fcdrv::k16And32GbChips,
                    zv_serdes_reg{INT_SC_WRITE_SERDES_REG, SerDesRegAddr, Data}, nullptr, zvfcapi_serdes_reg_ops);
}

ZV_EXPORT SDMGT_STATUS SDGetFCSerDesRegisterEx(int32_t Device, uint16_t HbaDevPortNum, uint32_t SerDesRegAddr,
                                               uint32_t* pData) {
  (void)HbaDevPortNum;
  // The Ex pair uses the record with the 32-bit value and has its own wrapper and chip list, so a
  // port served by SDGetFCSerDesRegister is not thereby served here.
  return serdes_reg("SDGetFCSerDesRegisterEx", Device, kSerdesRegExChips,
                    zv_serdes_reg_ex{INT_SC_READ_SERDES_REG, SerDesRegAddr, 0}, pData, zvfcapi_serdes_reg_ops_ex);
}

ZV_EXPORT SDMGT_STATUS SDSetFCSerDesRegisterEx(int32_t Device, uint16_t HbaDevPortNum, uint32_t SerDesRegAddr,
                                               uint32_t Data) {
  (void)HbaDevPortNum;
  return serdes_reg("SDSetFCSerDesRegisterEx", Device, kSerdesRegExChips,
                    zv_serdes_reg_ex{INT_SC_WRITE_SERDES_REG, SerDesRegAddr, Data}, nullptr,
                    zvfcapi_serdes_reg_ops_ex);
}

// *size is both input and output. A size that is too small but not 0 is replaced by
// SDMGT_FCE_TRACE_BUFSIZE, so a caller can pass 1, read the size needed and call again. A size of
// 0 is refused as an invalid parameter and learns nothing. Both answers come before the handle is
// looked up.
ZV_EXPORT SDMGT_STATUS SDGetTraceBuffer(int32_t Device, uint8_t* buffer, uint32_t* size) {
  EntryPoint t("SDGetTraceBuffer", Device);
  if (buffer == nullptr || size == nullptr || *size == 0) return t.fail(SDMGT_INVALID_PARAMETER, "): Invalid parameter.");
  if (*size < SDMGT_FCE_TRACE_BUFSIZE) {
    *size = SDMGT_FCE_TRACE_BUFSIZE;
    return t.fail(SDMGT_BUFFER_TOO_SMALL, "): smaller buf allocated.");
  }
  const zv_priv_db* pdb = t.port();
  // An unknown handle is SDMGT_INVALID_HANDLE here and in SDGetFwDump, while the other entry
  // points above return SDMGT_DEV_NOT_FOUND. Callers may tell the two apart, so keep them
  // distinct.
  if (pdb == nullptr) return t.exit(SDMGT_INVALID_HANDLE);
  if (!chip_is_one_of(pdb, kTraceChips)) return t.fail(SDMGT_COMMAND_NOT_SUPPORTED, "): Card not supported.");
  return t.exit(sdm_status(zvfcapi_get_fce_buffer(pdb, buffer, size), 0));
}

ZV_EXPORT SDMGT_STATUS SDGetFwDump(int32_t Device, uint16_t HbaDevPortNum, uint8_t* pBuffer, uint32_t* BufferSize) {
  (void)HbaDevPortNum;
  EntryPoint t("SDGetFwDump", Device);
  const zv_priv_db* pdb = t.port();
  if (pdb == nullptr) return t.exit(SDMGT_INVALID_HANDLE);
  if (pdb->interface_type != EXT_DEF_FC_INTF_TYPE)
    return t.fail(SDMGT_INVALID_REQUEST, "): Not supported for virtual port, handle=", static_cast<std::uint32_t>(Device),
                  ZV_DEC_NUM);
  if (BufferSize == nullptr) return t.fail(SDMGT_INVALID_PARAMETER, "): Invalid parameter.");
  // BufferSize goes down as a pointer, so the wrapper sees the caller's size and can write one
  // back.
  const std::uint32_t status = zvfcapi_get_fw_dump(pdb, pBuffer, BufferSize);
  if (status == EXT_STATUS_OK) return t.exit(SDMGT_NONE);
  // This status is picked out before the general translation so that a dump that stopped bringing
  // data gets a code of its own.
  if (status == ZVFCAPI_FW_DUMP_NO_PROGRESS) return t.fail(SDMGT_INVALID_FWDUMP_DATA, "): dump piece brought no data.");
  // The failure line carries the untranslated status in decimal; the exit line that fail adds
  // shows the translated one in hexadecimal.
  return t.fail(sdm_status(status, 0), "): vmkMgmt callback failed. status=", status, ZV_DEC_NUM);
}

}  // extern "C"
