#pragma once
// Vital product data and the port's I2C bus: the driver's VPD and I2C
// records, where each chip keeps its VPD, and the keyword lookup. The
// version fields an image write refreshes in VPD and in the FRU EEPROM of
// one board are in zv_api_vpd_versions.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

// ---- Driver records ---------------------------------------------------------

inline constexpr std::uint32_t ZV_VPD_DATA_SIZE = 4096;
inline constexpr std::size_t ZVA_I2C_BUF = 64;  // bytes of one I2C piece
inline constexpr std::uint32_t INT_SC_WRITE_I2C = 1;
inline constexpr std::uint32_t INT_SC_READ_I2C = 2;

#pragma pack(push, 1)
struct zv_vpd_data {
  std::uint64_t len;  // bytes wanted or sent; the driver answers the bytes read
  std::uint8_t data[ZV_VPD_DATA_SIZE];
};

struct zv_vpd_cb {
  std::uint64_t host_no;
  zv_vpd_data vpd;
  std::uint32_t status;
};

struct zv_i2c_op {
  std::uint16_t device;  // I2C device address
  std::uint16_t offset;
  std::uint16_t option;
  std::uint16_t length;
  std::uint8_t buffer[ZVA_I2C_BUF];
};

struct zv_i2c_op_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_I2C_OP};
  std::uint64_t host_no;
  std::uint32_t sub_code;  // INT_SC_WRITE_I2C or INT_SC_READ_I2C
  zv_i2c_op i2c;
  std::uint32_t status;
};
#pragma pack(pop)
static_assert(sizeof(zv_vpd_cb) == 4116);
static_assert(offsetof(zv_vpd_cb, vpd) + offsetof(zv_vpd_data, data) == 16 && offsetof(zv_vpd_cb, status) == 4112);
ZV_CB_SIZE(zv_i2c_op_cb);
static_assert(sizeof(zv_i2c_op) == 72);
ZV_CB_AT(zv_i2c_op_cb, sub_code, 8);
ZV_CB_AT(zv_i2c_op_cb, i2c, 12);
ZV_CB_AT(zv_i2c_op_cb, status, 84);
static_assert(offsetof(zv_i2c_op, offset) == 2 && offsetof(zv_i2c_op, option) == 4);
static_assert(offsetof(zv_i2c_op, length) == 6 && offsetof(zv_i2c_op, buffer) == 8);

// ---- VPD and I2C access ----------------------------------------------------
// Results are driver statuses: 6 for bad arguments, 27 for a chip whose VPD
// is a flash region (or a port without a hardware record), 17 when the
// record cannot be had.

// Asks for *pbuf_sz bytes; on success *pbuf_sz becomes the bytes the driver
// read, cut to what was asked, and that many are copied.
std::uint32_t zvfcapi_get_vpd(zv_priv_db* pdb, std::uint8_t* pBuffer, std::uint32_t* pbuf_sz);
// Sends bufferSize bytes, at most 512.
std::uint32_t zvfcapi_set_vpd(zv_priv_db* pdb, const std::uint8_t* pBuffer, std::uint32_t bufferSize);

// len bytes of I2C device dev from adr on, in pieces of ZVA_I2C_BUF. A piece
// that fails ends the transfer; the pieces before it stay moved.
std::uint32_t zvfcapi_get_i2c_buffer(zv_priv_db* pdb, std::uint16_t dev, std::uint16_t adr, std::uint16_t opt,
                                     std::uint16_t len, std::uint8_t* i2c);
std::uint32_t zvfcapi_set_i2c_buffer(zv_priv_db* pdb, std::uint16_t dev, std::uint16_t adr, std::uint16_t opt,
                                     std::uint16_t len, const std::uint8_t* i2c);

// ---- VPD keywords ----------------------------------------------------------

inline constexpr std::uint8_t ZV_VPD_TAG_ID = 0x82;
inline constexpr std::uint8_t ZV_VPD_TAG_READ_ONLY = 0x90;
inline constexpr std::uint8_t ZV_VPD_TAG_READ_WRITE = 0x91;
inline constexpr std::uint8_t ZV_VPD_TAG_END = 0x78;

// 0 and the field copied into pbuf (bufsz bytes, zero-filled first; no
// terminating zero when the value fills them), or 1. A ptag of one byte
// 0x82 asks for the identifier string, one of two characters for that
// keyword. pvpd holds 512 bytes.
std::uint32_t zvfcapi_get_field_from_vpd(const std::uint8_t* pvpd, const std::uint8_t* ptag, std::uint16_t tag_sz,
                                         std::uint8_t* pbuf, std::uint16_t bufsz);
// 1 when len is 0 or every byte is white space, else 0.
std::uint32_t zvfcapi_is_all_spaces(const std::uint8_t* string, std::size_t len);

namespace zv::fcdrv {

// The VPD of a chip: its size, whether it is a flash region, and which.
std::uint32_t vpd_size(std::uint16_t device_id);
bool vpd_in_flash(std::uint16_t device_id);
std::uint32_t vpd_region(std::uint16_t device_id, std::uint16_t pci_func_num);

// The port's VPD into vpd: the first vpd.size() bytes of flash region
// `region` (at most the region's size), or with no region the driver's
// VPD; either read is tried again while it answers busy. region_found is
// false when the layout lacks the region (nothing is then read).
struct VpdRead {
  bool region_found = true;
  std::uint64_t status = 0;  // the driver status of the last try
  std::uint32_t len = 0;     // the bytes read on success
};
VpdRead read_port_vpd(zv_priv_db* pdb, std::optional<std::uint32_t> region, std::span<std::uint8_t> vpd);

// The lookup on a VPD of any size: 0 and the field in out (zeroed first), or 1.
std::uint32_t field_from_vpd(std::span<const std::uint8_t> vpd, std::span<const std::uint8_t> tag,
                             std::span<std::uint8_t> out);

}  // namespace zv::fcdrv
