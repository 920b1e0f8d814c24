#pragma once
// The driver's flash-update capability call and the process state of the
// online firmware update.
#include <cstddef>
#include <cstdint>

#include "channel/zv_api_channel.h"

struct zv_priv_db;

inline constexpr std::uint32_t INT_SC_GET_FLASH_UPDATE_CAPS = 1;
inline constexpr std::uint32_t INT_SC_SET_FLASH_UPDATE_CAPS = 2;

#pragma pack(push, 1)
struct zv_flash_update_caps {
  std::uint64_t capabilities;
  std::uint32_t outage_duration;
  std::uint8_t reserved[20];
};

struct zv_flash_update_caps_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_FLASH_UPDATE_CAPS};
  std::uint64_t host_no;
  std::uint32_t sub_code;
  zv_flash_update_caps caps;
  std::uint32_t status;
};
#pragma pack(pop)
static_assert(sizeof(zv_flash_update_caps) == 32);
static_assert(sizeof(zv_flash_update_caps_cb) == 48 && offsetof(zv_flash_update_caps_cb, caps) == 12);
static_assert(offsetof(zv_flash_update_caps_cb, status) == 44);

// 1 once a capable adapter was seen in this process, 0 again after a window
// was closed; the region writer honours windows while it is set.
extern std::uint8_t ofu_enabled;

// Reads (flag 0) or sets the capabilities; the driver status.
std::uint32_t zvfcapi_flash_update_capabilities(zv_priv_db* pdb, zv_flash_update_caps* caps, std::uint8_t flag);
