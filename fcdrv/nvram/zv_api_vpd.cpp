// VPD through the driver, the chunked I2C transfer, and the VPD keyword
// lookup. VPD and driver answers are read through bounded readers only.
#include "nvram/zv_api_vpd.h"

#include <algorithm>
#include <cstring>

#include "sdmapi.h"
#include "zv/bytes.h"
#include "channel/zv_api_busy.h"
#include "channel/zv_api_call.h"
#include "ports/zv_api_chips.h"
#include "flash/zv_api_flash.h"
#include "nvram/zv_api_nvram.h"
#include "debug/zv_dbg.h"
#include "load/zv_api.h"
#include "debug/zv_err.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::DriverCall;
using zv::fcdrv::trace_port;

using zv_read_vpd_cb = zv::fcdrv::OnCallback<zv_vpd_cb, ZV_READ_VPD>;
using zv_write_vpd_cb = zv::fcdrv::OnCallback<zv_vpd_cb, ZV_WRITE_VPD>;
ZV_CB_SIZE(zv_read_vpd_cb);
ZV_CB_SIZE(zv_write_vpd_cb);

constexpr zv::fcdrv::WrapperTexts kReadVpdTexts{"): read_vpd alloc failed.", "): read vpd failed. status=",
                                                ZV_DEC_NUM, "): exiting, status="};
constexpr zv::fcdrv::WrapperTexts kWriteVpdTexts{"): new_vpd alloc failed.", "): write vpd failed. status=",
                                                 ZV_DEC_NUM, "): exiting, status="};
constexpr zv::fcdrv::WrapperTexts kGetI2cTexts{"): zv_i2c alloc failed.", "): get i2c buffer failed. status=",
                                               ZV_DEC_NUM, "): exiting, status="};
constexpr zv::fcdrv::WrapperTexts kSetI2cTexts{"): zv_i2c alloc failed.", "): set i2c buffer failed. status=",
                                               ZV_DEC_NUM, "): exiting, status="};

// A port this library cannot reach the VPD of through the driver.
bool driver_vpd_refused(const zv_priv_db* pdb) {
  // A null pdb is not refused by this check; it is tested first only so that hw_info can be read.
  return pdb != nullptr && (pdb->hw_info == nullptr || zv::fcdrv::vpd_in_flash(pdb->hw_info->device_id));
}

// One I2C transfer in pieces: fill(buffer, done, length) puts a write's
// bytes into a piece, take(buffer, done, length) copies a read's out.
template <typename Fill, typename Take>
std::uint32_t i2c_pieces(const char* func, const zv::fcdrv::WrapperTexts& texts, zv_priv_db* pdb,
                         std::uint32_t sub_code, std::uint16_t dev, std::uint16_t adr, std::uint16_t opt,
                         std::uint16_t len, Fill&& fill, Take&& take) {
  const DriverCall call(func, pdb);
  std::uint16_t done = 0;
  std::uint16_t remaining = len;
  while (true) {
    // A len of 150 goes out as pieces of 64, 64 and 22 bytes at adr, adr + 64 and adr + 128.
    const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(remaining, ZVA_I2C_BUF));
    const std::uint32_t status = call.run<zv_i2c_op_cb>(
        texts,
        [&](zv_i2c_op_cb& r) {
          r.sub_code = sub_code;
          r.i2c.device = dev;
          r.i2c.offset = static_cast<std::uint16_t>(adr + done);
          r.i2c.option = opt;
          r.i2c.length = length;
          fill(r.i2c.buffer, done, length);
        },
        [&](const zv_i2c_op_cb& r) { take(r.i2c.buffer, done, length); });
    // The last piece is the one that takes all that remains. Testing this after the call means a
    // len of 0 still makes one driver call, with length 0, and a len of 64 makes one call rather
    // than a second empty one.
    if (status != EXT_STATUS_OK || remaining == length) return status;
    remaining = static_cast<std::uint16_t>(remaining - length);
    done = static_cast<std::uint16_t>(done + length);
  }
}

// An empty span counts as blank, while a zero byte does not. The characters are spelled out, so
// the result does not depend on the locale.
bool all_spaces(std::span<const std::uint8_t> s) {
  return std::all_of(s.begin(), s.end(), [](std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  });
}

// Copies a found value the way a string copy would, within the bytes the
// VPD still holds; an empty or blank value is no value.
bool copy_value(std::span<const std::uint8_t> vpd, std::size_t value, std::size_t len, std::span<std::uint8_t> out) {
  // A value offset at or past the end gives 0 here instead of an unsigned difference that wraps
  // round. With 512 bytes of VPD, a value at 508 and a len of 10, left is 4 and at most 4 bytes
  // are copied.
  const std::size_t left = value < vpd.size() ? vpd.size() - value : 0;
  const std::size_t n = std::min({out.size(), len, left});
  // The test for 0 must come first, because subspan needs an offset inside the VPD. Blankness is
  // judged on the n bytes that fit, not on the whole field.
  if (n == 0 || all_spaces(vpd.subspan(value, n))) return false;
  // Bytes after a zero are not copied, and out keeps there what the caller put in it, which is why
  // field_from_vpd clears it first. A value that opens with a zero byte still counts as found.
  for (std::size_t k = 0; k < n && vpd[value + k] != 0; ++k) out[k] = vpd[value + k];
  return true;
}

}  // namespace

std::uint32_t zvfcapi_get_vpd(zv_priv_db* pdb, std::uint8_t* pBuffer, std::uint32_t* pbuf_sz) {
  const DriverCall call("zvfcapi_get_vpd", pdb);
  if (pBuffer == nullptr || pbuf_sz == nullptr) return call.refuse(EXT_STATUS_INVALID_PARAM, "): Inavlid parameter.");
  if (driver_vpd_refused(pdb)) return call.refuse(EXT_STATUS_NOT_SUPPORTED, "): adapter not supported.");
  // The request is kept aside because *pbuf_sz is overwritten with the answer, and the answer must
  // still be limited by it.
  const std::uint32_t wanted = *pbuf_sz;
  return call.run<zv_read_vpd_cb>(
      kReadVpdTexts, [&](zv_read_vpd_cb& r) { r.vpd.len = wanted; },
      [&](const zv_read_vpd_cb& r) {
        // The driver's count never takes more than was asked for.
        const auto n = static_cast<std::uint32_t>(
            std::min<std::uint64_t>({r.vpd.len, wanted, std::uint64_t{ZV_VPD_DATA_SIZE}}));
        *pbuf_sz = n;
        // Asked for 512 bytes with a driver count of 256, this copies 256; with a count of 600 it
        // copies 512. The third limit keeps the read inside the record's data.
        std::memcpy(pBuffer, r.vpd.data, n);
      });
}

std::uint32_t zvfcapi_set_vpd(zv_priv_db* pdb, const std::uint8_t* pBuffer, std::uint32_t bufferSize) {
  static const char kFunc[] = "zvfcapi_set_vpd";
  const DriverCall call(kFunc, pdb);
  if (pBuffer == nullptr || bufferSize == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): Inavlid parameter.");
  if (driver_vpd_refused(pdb)) return call.refuse(EXT_STATUS_NOT_SUPPORTED, "): adapter not supported.");
  // This limit is tighter than the record's own 4096 bytes, so it also keeps the copy below within
  // r.vpd.data.
  if (bufferSize > SDM_VPD_SIZE) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): Inavlid bufsize=.", bufferSize, ZV_HEX_NUM);
    return EXT_STATUS_INVALID_PARAM;
  }
  // Placed after the last refusal and before the driver call: a rejected request leaves lock waits
  // open to signals, a write that may have started does not.
  zvfcapi_note_adapter_written();
  return call.run<zv_write_vpd_cb>(
      kWriteVpdTexts,
      [&](zv_write_vpd_cb& r) {
        r.vpd.len = bufferSize;
        std::memcpy(r.vpd.data, pBuffer, bufferSize);
      },
      zv::fcdrv::no_answer);
}

std::uint32_t zvfcapi_get_i2c_buffer(zv_priv_db* pdb, std::uint16_t dev, std::uint16_t adr, std::uint16_t opt,
                                     std::uint16_t len, std::uint8_t* i2c) {
  // A null buffer is accepted for an empty transfer, and the piece copy is then skipped because
  // its length is 0.
  if (i2c == nullptr && len != 0) return EXT_STATUS_INVALID_PARAM;
  return i2c_pieces(
      "zvfcapi_get_i2c_buffer", kGetI2cTexts, pdb, INT_SC_READ_I2C, dev, adr, opt, len,
      [](std::uint8_t*, std::uint16_t, std::uint16_t) {},
      [&](const std::uint8_t* piece, std::uint16_t done, std::uint16_t length) {
        if (length != 0) std::memcpy(i2c + done, piece, length);
      });
}

std::uint32_t zvfcapi_set_i2c_buffer(zv_priv_db* pdb, std::uint16_t dev, std::uint16_t adr, std::uint16_t opt,
                                     std::uint16_t len, const std::uint8_t* i2c) {
  if (i2c == nullptr && len != 0) return EXT_STATUS_INVALID_PARAM;
  return i2c_pieces(
      "zvfcapi_set_i2c_buffer", kSetI2cTexts, pdb, INT_SC_WRITE_I2C, dev, adr, opt, len,
      [&](std::uint8_t* piece, std::uint16_t done, std::uint16_t length) {
        // The offset done is relative to the caller's buffer, while piece always starts at the
        // record's first byte.
        if (length != 0) std::memcpy(piece, i2c + done, length);
      },
      [](const std::uint8_t*, std::uint16_t, std::uint16_t) {});
}

std::uint32_t zvfcapi_get_field_from_vpd(const std::uint8_t* pvpd, const std::uint8_t* ptag, std::uint16_t tag_sz,
                                         std::uint8_t* pbuf, std::uint16_t bufsz) {
  if (pbuf == nullptr) return 1;
  // With a usable pbuf the failure still clears it, so the caller finds an empty field rather than
  // old bytes.
  if (pvpd == nullptr || (ptag == nullptr && tag_sz != 0)) {
    std::memset(pbuf, 0, bufsz);
    return 1;
  }
  // The span is always 512 bytes, whatever the caller really holds. A VPD of another size goes to
  // field_from_vpd directly, with its own length.
  return zv::fcdrv::field_from_vpd({pvpd, SDM_VPD_SIZE}, {ptag, tag_sz}, {pbuf, bufsz});
}

std::uint32_t zvfcapi_is_all_spaces(const std::uint8_t* string, std::size_t len) {
  // Length 0 is answered before the pointer is looked at, so a null string of length 0 gives 1 and
  // a null string of any other length gives 0.
  if (len == 0) return 1;
  return string != nullptr && all_spaces({string, len}) ? 1 : 0;
}

namespace zv::fcdrv {

std::uint32_t vpd_size(std::uint16_t device_id) {
  return is_converged_vpd(device_id) ? SDM_VPD_SIZE_1K : SDM_VPD_SIZE;
}

bool vpd_in_flash(std::uint16_t device_id) {
  return is_converged_vpd(device_id) || is_27xx(device_id) || chip_in(device_id, {0x2031, 0x8001});
}

std::uint32_t vpd_region(std::uint16_t device_id, std::uint16_t pci_func_num) {
  if (is_converged_vpd(device_id)) return SDM_OPT_ROM_REGION_VPD;
  if (is_27xx(device_id)) {
    switch (pci_func_num) {
      case 1: return SDM_OPT_ROM_REGION_VPD_1;
      case 2: return SDM_OPT_ROM_REGION_FC_VPD_2;
      case 3: return SDM_OPT_ROM_REGION_FC_VPD_3;
      default: return SDM_OPT_ROM_REGION_VPD_0;
    }
  }
  // Chips that keep their VPD with the driver also end up here and get a region, so the answer
  // means something only where vpd_in_flash is true.
  return (pci_func_num & 1) != 0 ? SDM_OPT_ROM_REGION_VPD_1 : SDM_OPT_ROM_REGION_VPD_0;
}

VpdRead read_port_vpd(zv_priv_db* pdb, std::optional<std::uint32_t> region, std::span<std::uint8_t> vpd) {
  VpdRead r;
  if (region) {
    std::uint64_t start = 0, region_size = 0;
    if (zvfcapi_map_region(pdb, *region, &start, &region_size) != ZVFCAPI_SUCCESS) {
      // The status stays 0 in this case, so a caller has to look at region_found before it takes
      // status 0 for a successful read.
      r.region_found = false;
      return r;
    }
    // A region larger than the buffer gives its first bytes only.
    const std::uint64_t n = std::min<std::uint64_t>(region_size, vpd.size());
    r.status = retry_while_busy([&] { return zvfcapi_read_flash(pdb, vpd.data(), n, start); });
    if (r.status == EXT_STATUS_OK) r.len = static_cast<std::uint32_t>(n);
    return r;
  }
  r.status = retry_while_busy([&] {
    // zvfcapi_get_vpd uses len both as request and as answer, so it is set anew for each try;
    // otherwise a retry could ask for what an earlier try left there.
    r.len = static_cast<std::uint32_t>(vpd.size());
    return std::uint64_t{zvfcapi_get_vpd(pdb, vpd.data(), &r.len)};
  });
  // After a failure len may still hold the size asked for, which must not pass for bytes read.
  if (r.status != EXT_STATUS_OK) r.len = 0;
  return r;
}

std::uint32_t field_from_vpd(std::span<const std::uint8_t> vpd, std::span<const std::uint8_t> tag,
                             std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  std::size_t i = 0;
  while (!tag.empty() && i < vpd.size()) {
    const std::uint8_t t = vpd[i];
    if (t == ZV_VPD_TAG_END) break;
    if (t == ZV_VPD_TAG_READ_ONLY || t == ZV_VPD_TAG_READ_WRITE) {
      // Only the three header bytes are skipped and the section's own length is not used, so the
      // walk goes straight on to the first keyword inside.
      i += 3;  // the keywords inside are visited
      continue;
    }
    // The identifier string has a two-byte little-endian length right after its tag; a keyword has
    // two name bytes and then a one-byte length. Both headers are 3 bytes long, so the value
    // starts at i + 3 either way.
    const bool id = t == ZV_VPD_TAG_ID;
    std::size_t len = 0;
    if (id) {
      std::uint16_t l = 0;
      if (!zv::read_u16_le(vpd, i + 1, l)) {
        // A header cut off by the end of the VPD moves i to the end, so that the trace after the
        // loop reports an overrun.
        i = vpd.size();
        break;
      }
      len = l;
    } else {
      std::uint8_t l = 0;
      if (!zv::read_u8(vpd, i + 2, l)) {
        i = vpd.size();
        break;
      }
      len = l;
    }
    // Reading vpd[i + 1] is within bounds because the keyword branch has already read the length
    // byte at i + 2.
    const bool wanted = id ? tag.size() == 1 && tag[0] == ZV_VPD_TAG_ID
                           : tag.size() == 2 && vpd[i] == tag[0] && vpd[i + 1] == tag[1];
    if (wanted) {
      // The first match decides: a blank or empty value ends the search with 1, and out stays
      // zeroed because copy_value wrote nothing.
      if (copy_value(vpd, i + 3, len, out)) return 0;
      break;
    }
    // Each step moves at least 3 bytes, so a length of 0 cannot stall the walk. An identifier of 5
    // bytes at 0 leads to 8; a read-only tag there leads to 11, and a keyword there with 7 bytes
    // leads to 21.
    i += 3 + len;
  }
  constexpr char kFunc[] = "zvfcapi_get_field_from_vpd";
  // This tells a walk that ran off the end from one that stopped at the end tag, at a match
  // without a value or on an empty tag; the result is 1 for all of them.
  if (i >= vpd.size()) trace(ZV_DEBUG_LEVEL_3, kFunc, ": exceeding vpd buf size. bidx=", i, ZV_DEC_NUM);
  trace(ZV_DEBUG_LEVEL_3, kFunc, ": failed. exiting.");
  return 1;
}

}  // namespace zv::fcdrv
