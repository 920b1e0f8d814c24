// The board-level wrappers: temperature, beacon, SerDes, event trace and the
// firmware dump fetched piece by piece.
#include "diag/zv_api_board.h"

#include <algorithm>
#include <cstring>

#include "channel/zv_api_call.h"
#include "debug/zv_dbg.h"

namespace {

using zv::fcdrv::DriverCall;
using zv::fcdrv::WrapperTexts;

constexpr char kFailed[] = "): vmkMgmt callback failed. status=";
constexpr char kExiting[] = "): exiting, status=";
// One table per record type, alike but for the allocation text. kBeaconTexts has a fifth text
// because the beacon record carries a detail status beside the driver status.
constexpr WrapperTexts kTempTexts{"): board_temp_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};
constexpr WrapperTexts kBeaconTexts{"): beacon_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting, " detail_status="};
constexpr WrapperTexts kSerdesTexts{"): serdes_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};
constexpr WrapperTexts kRegTexts{"): serdes_reg_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};
constexpr WrapperTexts kRegExTexts{"): serdes_reg_ex_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};
constexpr WrapperTexts kFceTexts{"): fcet_dump_cb alloc failed.", kFailed, ZV_DEC_NUM, kExiting};
// One line per piece; the dump's own exit follows the last.
constexpr WrapperTexts kDumpTexts{"): get_dump alloc failed.", "): get fw dump failed. status=", ZV_DEC_NUM,
                                  "): piece done, status="};

// Serves both reading and setting, which share one record and callback. detail_status is required
// either way; a null in means that the answer is not copied back.
std::uint32_t beacon(const char* name, const zv_priv_db* pdb, std::uint32_t is_get, const zv_beacon_data& out,
                     zv_beacon_data* in, std::uint32_t* detail_status) {
  DriverCall call(name, pdb);
  if (detail_status == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  return call.run<zv_beacon_cb>(
      kBeaconTexts,
      [&](zv_beacon_cb& r) {
        r.is_get_beacon = is_get;
        r.beacon_data = out;
      },
      [&](const zv_beacon_cb& r) {
        if (in != nullptr) *in = r.beacon_data;
      },
      [&](const zv_beacon_cb& r) {
        *detail_status = r.detail_status;
        return r.detail_status;
      });
}

// Both register forms: the caller's request goes out as far as it reaches
// and comes back answered.
template <typename Record, typename Reg>
std::uint32_t serdes_reg(const char* name, const WrapperTexts& texts, Reg Record::*field, const zv_priv_db* pdb,
                         Reg* reg, std::uint32_t size) {
  DriverCall call(name, pdb);
  // Nothing to copy answers 6, while more than the register struct holds answers 1. The second
  // check keeps both memcpy calls inside the record's field.
  if (reg == nullptr || size == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  if (size > sizeof(Reg)) return call.refuse(EXT_STATUS_ERR, "): invalid parameter.");
  // reg is both request and answer, so success overwrites the request. A short size cuts both
  // ways: 4 bytes of zv_serdes_reg cover cmd and addr but not val, so a value read would not come
  // back.
  return call.run<Record>(
      texts, [&](Record& r) { std::memcpy(&(r.*field), reg, size); },
      [&](const Record& r) { std::memcpy(reg, &(r.*field), size); });
}

}  // namespace

// Copies a prefix of the temperature block: a size of 4 brings IntTemp and FracTemp without the
// reserved words. A size over 64 is refused with 1 instead of being cut.
std::uint32_t zvfcapi_get_board_temp(const zv_priv_db* pdb, zv_board_temp* pboard_temp, std::uint32_t size) {
  DriverCall call("zvfcapi_get_board_temp", pdb);
  if (pboard_temp == nullptr || size == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  if (size > sizeof(zv_board_temp)) return call.refuse(EXT_STATUS_ERR, "): invalid parameter.");
  return call.run<zv_get_board_temp_cb>(kTempTexts, zv::fcdrv::no_request, [&](const zv_get_board_temp_cb& r) {
    std::memcpy(pboard_temp, &r.get_board_temp, size);
  });
}

std::uint32_t zvfcapi_get_beacon(const zv_priv_db* pdb, zv_beacon_data* pbeacon_st, std::uint32_t* detail_status) {
  // Checked here because beacon takes a null in as a set and would drop the answer without an
  // error.
  if (pbeacon_st == nullptr)
    return DriverCall("zvfcapi_get_beacon", pdb).refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  return beacon("zvfcapi_get_beacon", pdb, 1, zv_beacon_data{}, pbeacon_st, detail_status);
}

std::uint32_t zvfcapi_set_beacon(const zv_priv_db* pdb, zv_beacon_data beacon_st, std::uint32_t* detail_status) {
  return beacon("zvfcapi_set_beacon", pdb, 0, beacon_st, nullptr, detail_status);
}

std::uint32_t zvfcapi_read_serdes_params(const zv_priv_db* pdb, std::uint8_t* pbuf, std::uint32_t buf_size) {
  DriverCall call("zvfcapi_read_serdes_params", pdb);
  if (pbuf == nullptr || buf_size == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  // A larger buffer is no error: of 8192 bytes the first 4096 are filled and the rest stays as it
  // was.
  const std::size_t n = std::min<std::size_t>(buf_size, SERDES_PARAM_SIZE);
  return call.run<zv_get_serdes_params_cb>(kSerdesTexts, zv::fcdrv::no_request,
                                           [&](const zv_get_serdes_params_cb& r) { std::memcpy(pbuf, r.Buffer, n); });
}

std::uint32_t zvfcapi_serdes_reg_ops(const zv_priv_db* pdb, zv_serdes_reg* serdes_reg,
                                     std::uint32_t serdes_reg_size) {
  // The leading :: is needed, as the parameter serdes_reg hides the helper function of the same
  // name.
  return ::serdes_reg("zvfcapi_serdes_reg_ops", kRegTexts, &zv_serdes_reg_cb::serdes_reg, pdb, serdes_reg,
                      serdes_reg_size);
}

std::uint32_t zvfcapi_serdes_reg_ops_ex(const zv_priv_db* pdb, zv_serdes_reg_ex* serdes_reg,
                                        std::uint32_t serdes_reg_size) {
  return ::serdes_reg("zvfcapi_serdes_reg_ops_ex", kRegExTexts, &zv_serdes_reg_ex_cb::serdes_reg_ex, pdb, serdes_reg,
                      serdes_reg_size);
}

std::uint32_t zvfcapi_get_fce_buffer(const zv_priv_db* pdb, std::uint8_t* pbuf, std::uint32_t* pbuf_size) {
  DriverCall call("zvfcapi_get_fce_buffer", pdb);
  if (pbuf == nullptr || pbuf_size == nullptr || *pbuf_size == 0)
    return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  return call.run<zv_get_fcet_dump_cb>(
      kFceTexts, zv::fcdrv::no_request, [&](const zv_get_fcet_dump_cb& r) -> std::uint32_t {
        // Cut to the record's buffer before it is compared or copied, so an overlong length from
        // the driver can neither read past the record nor ask the caller for more than 262144
        // bytes.
        const std::uint32_t length = std::min<std::uint32_t>(r.response_length, sizeof r.response_buffer);
        // *pbuf_size is rewritten only in this case; on success it keeps the caller's capacity.
        if (*pbuf_size < length) {
          *pbuf_size = length;
          call.trace_error("): buffer too small.");
          return EXT_STATUS_BUFFER_TOO_SMALL;
        }
        std::memcpy(pbuf, r.response_buffer, length);
        return EXT_STATUS_OK;
      });
}

// With a capacity of 0xA0000 and a dump of 0x50000, the first round asks for 0x40000 and learns
// the real length, and the second asks for the remaining 0x10000. *buf_size is written on success
// and on status 16, and left alone otherwise.
std::uint32_t zvfcapi_get_fw_dump(const zv_priv_db* pdb, std::uint8_t* buf, std::uint32_t* buf_size) {
  DriverCall call("zvfcapi_get_fw_dump", pdb);
  if (buf_size == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): invalid parameter.");
  // Kept apart from wanted, which takes the dump's length after each good piece, so later answers
  // are still checked against the caller's real room.
  const std::uint32_t capacity = *buf_size;
  std::uint32_t wanted = capacity;
  std::uint32_t obtained = 0;  // also where the next piece starts
  while (true) {
    const std::uint32_t ask = std::min(wanted - obtained, MAX_FW_DUMP_SIZE);
    std::uint32_t complete = 0;
    std::uint32_t piece = 0;
    const std::uint32_t status = call.run<zv_fw_dump_op_cb>(
        kDumpTexts,
        [&](zv_fw_dump_op_cb& r) {
          r.fw_dump.complete_length = wanted;
          r.fw_dump.offset = obtained;
          r.fw_dump.length = ask;
        },
        [&](const zv_fw_dump_op_cb& r) -> std::uint32_t {
          complete = r.fw_dump.complete_length;
          // Tested before buf, so a null buf with a size of 0 learns the length of a dump instead
          // of getting status 6. It also bounds the memcpy below, as obtained + piece stays within
          // complete.
          if (complete > capacity) return EXT_STATUS_BUFFER_TOO_SMALL;
          // Never more than was asked for, nor past the dump's end.
          piece = std::min({r.fw_dump.length, ask, complete > obtained ? complete - obtained : 0u});
          // Also met when the dump is empty or is now reported no longer than what has been
          // fetched. Without this, obtained would stand still and the loop would not end.
          if (piece == 0) return ZVFCAPI_FW_DUMP_NO_PROGRESS;
          if (buf == nullptr) return EXT_STATUS_INVALID_PARAM;
          std::memcpy(buf + obtained, r.fw_dump.buffer, piece);
          return EXT_STATUS_OK;
        },
        [&](const zv_fw_dump_op_cb& r) {
          // Picks up the length on a failed call too, so a status 16 from the driver itself
          // reports a size just as the capacity check above does.
          complete = r.fw_dump.complete_length;
          return 0u;
        });
    if (status == EXT_STATUS_BUFFER_TOO_SMALL) {
      *buf_size = complete;
      call.trace_error("): buffer too small, actual_length=", complete, ZV_HEX_NUM);
      return call.done(status);
    }
    if (status != EXT_STATUS_OK) return call.done(status);
    obtained += piece;
    wanted = complete;
    if (obtained == wanted) {
      *buf_size = wanted;
      return call.done(EXT_STATUS_OK);
    }
  }
}
