// The NVRAM wrappers of the driver and where each chip family keeps the image.
#include "nvram/zv_api_nvram.h"

#include <cstring>

#include "sdmapi.h"
#include "channel/zv_api_call.h"
#include "debug/zv_dbg.h"
#include "load/zv_api.h"
#include "debug/zv_err.h"

namespace {

using zv_read_nvram_cb = zv::fcdrv::OnCallback<zv_nvram_cb, ZV_READ_NVRAM>;
using zv_write_nvram_cb = zv::fcdrv::OnCallback<zv_nvram_cb, ZV_WRITE_NVRAM>;
// OnCallback adds only a static callback key, so the derived records keep the packed layout that
// the header's assertions pin down.
ZV_CB_SIZE(zv_read_nvram_cb);
ZV_CB_SIZE(zv_write_nvram_cb);

constexpr zv::fcdrv::WrapperTexts kReadTexts{"): nvram_ds alloc failed.", "): read nvram failed. status=", ZV_DEC_NUM,
                                             "): exiting, status="};
constexpr zv::fcdrv::WrapperTexts kWriteTexts{"): nvram_ds alloc failed.", "): write nvram failed. status=",
                                              ZV_DEC_NUM, "): exiting, status="};

// The checks both wrappers make before asking the driver; 0 to go on.
std::uint32_t refusal(const zv::fcdrv::DriverCall& call, const void* buffer, std::uint32_t size) {
  if (buffer == nullptr || size == 0) return call.refuse(EXT_STATUS_INVALID_PARAM, "): Invalid parameter.");
  // Both wrappers copy nvr_buf_size bytes between the caller's buffer and the record's fixed data
  // array, so this bound keeps either copy inside it: 4096 passes, 4097 is refused.
  if (size > MAX_NVRAM_SIZE) return call.refuse(EXT_STATUS_ERR, "): Invalid buffer size.");
  return EXT_STATUS_OK;
}

}  // namespace

std::uint64_t zvfcapi_get_nvram(zv_priv_db* pdb, std::uint8_t* buffer, std::uint32_t nvr_buf_size) {
  const zv::fcdrv::DriverCall call("zvfcapi_get_nvram", pdb);
  if (std::uint32_t rc = refusal(call, buffer, nvr_buf_size); rc != EXT_STATUS_OK) return rc;
  // The copy out takes nvr_buf_size bytes whatever len the answer carries, so buffer must have
  // room for the full size asked for.
  return call.run<zv_read_nvram_cb>(
      kReadTexts, [&](zv_read_nvram_cb& r) { r.nvram.len = nvr_buf_size; },
      [&](const zv_read_nvram_cb& r) { std::memcpy(buffer, r.nvram.data, nvr_buf_size); });
}

std::uint64_t zvfcapi_set_nvram(zv_priv_db* pdb, const std::uint8_t* buffer, std::uint32_t nvr_buf_size) {
  const zv::fcdrv::DriverCall call("zvfcapi_set_nvram", pdb);
  if (std::uint32_t rc = refusal(call, buffer, nvr_buf_size); rc != EXT_STATUS_OK) return rc;
  // This comes after the refusals, so a rejected call does not mark the process, and before the
  // driver is asked, so a signal no longer ends a lock wait once the write may have begun.
  zvfcapi_note_adapter_written();
  return call.run<zv_write_nvram_cb>(
      kWriteTexts,
      [&](zv_write_nvram_cb& r) {
        r.nvram.len = nvr_buf_size;
        std::memcpy(r.nvram.data, buffer, nvr_buf_size);
      },
      zv::fcdrv::no_answer);
}

namespace zv::fcdrv {

std::optional<std::uint32_t> nvram_region(std::uint16_t device_id, std::uint16_t pci_func_num) {
  const bool odd = (pci_func_num & 1) != 0;
  switch (device_id) {
    case 0x2031:
    case 0x8001:
    case 0x0101:
    case 0x8021:
      // Just the parity of the function number counts on these chips: functions 1 and 3 share one
      // region, 0 and 2 the other.
      return odd ? SDM_OPT_ROM_REGION_NVRAM_1 : SDM_OPT_ROM_REGION_NVRAM_0;
    case 0x8031:
    case 0x8044:
      return odd ? SDM_OPT_ROM_REGION_FCOE_NVRAM_1 : SDM_OPT_ROM_REGION_FCOE_NVRAM_0;
    case 0x2071:
    case 0x2271:
    case 0x2261:
      // Functions 0 to 3 have a region each here, so parity would not do: it would send function 2
      // to the image of function 0. Numbers above 3 fall back to the region of function 0.
      switch (pci_func_num) {
        case 1: return SDM_OPT_ROM_REGION_NVRAM_1;
        case 2: return SDM_OPT_ROM_REGION_FC_NVRAM_2;
        case 3: return SDM_OPT_ROM_REGION_FC_NVRAM_3;
        default: return SDM_OPT_ROM_REGION_NVRAM_0;
      }
    default:
      return std::nullopt;
  }
}

}  // namespace zv::fcdrv
