#pragma once
// A port's NVRAM image as the driver exchanges it (callbacks 23 and 24), and
// which chip families keep it as a flash region instead.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "channel/zv_api_channel.h"
#include "ports/zv_api_records.h"

// The most the driver's record carries.
inline constexpr std::uint32_t MAX_NVRAM_SIZE = 4096;

#pragma pack(push, 1)
struct zv_nvram_data {
  std::uint64_t len;  // bytes of data asked for or sent
  std::uint8_t data[MAX_NVRAM_SIZE];
};

struct zv_nvram_cb {
  std::uint64_t host_no;
  zv_nvram_data nvram;
  std::uint32_t status;
};
#pragma pack(pop)
static_assert(sizeof(zv_nvram_cb) == 4116);
static_assert(offsetof(zv_nvram_cb, nvram) + offsetof(zv_nvram_data, len) == 8);
static_assert(offsetof(zv_nvram_cb, nvram) + offsetof(zv_nvram_data, data) == 16);
static_assert(offsetof(zv_nvram_cb, status) == 4112);

// Driver statuses: 6 for no buffer or size 0, 1 for a size above
// MAX_NVRAM_SIZE, 17 when the record cannot be had. The read fills buffer
// only when the driver answers 0.
std::uint64_t zvfcapi_get_nvram(zv_priv_db* pdb, std::uint8_t* buffer, std::uint32_t nvr_buf_size);
std::uint64_t zvfcapi_set_nvram(zv_priv_db* pdb, const std::uint8_t* buffer, std::uint32_t nvr_buf_size);

namespace zv::fcdrv {

// A record of the NVRAM and VPD wrappers under the callback it travels with.
template <typename Record, std::uint64_t Id>
struct OnCallback : Record {
  static constexpr zv_callback_key callback{zv_channel::fc, Id};
};

// The flash region holding the NVRAM image of a chip's PCI function, or
// nullopt for the chips whose driver keeps the image.
std::optional<std::uint32_t> nvram_region(std::uint16_t device_id, std::uint16_t pci_func_num);

}  // namespace zv::fcdrv
