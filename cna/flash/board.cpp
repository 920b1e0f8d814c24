// A NIC adapter's port boot settings and board configuration, read and
// written through the library's copy of the flash-update library.
#include <cstring>
#include <vector>

#include "../backends/backend.h"
#include "flash_road.h"
#include "zv/export.h"
#include "zvfu_lib.h"

namespace cna {
namespace {

static_assert(sizeof(CNA_BOOTINFO) == sizeof(ZVFU_BOOTINFO_T));

// The frame of these calls: loaded (11), arguments (1), an adapter handle
// (10) of a NIC adapter (29), and its first NIC interface.
template <typename F>
CNA_STATUS card_call(CNA_HANDLE adapter, bool args_given, F&& f) {
  return guarded_call([&]() -> CNA_STATUS {
    if (!loaded()) return CNA_STATUS_NOT_LOADED;
    if (!args_given) return CNA_STATUS_INVALID_PARAMETER;
    std::optional<HandleEntry> a = find_handle(adapter, HandleKind::adapter);
    if (!a) return CNA_STATUS_INVALID_HANDLE;
    if (a->adapter.backend != Backend::nic) return CNA_STATUS_NOT_SUPPORTED;
    for (const Port& p : a->adapter.ports) {
      if (p.backend != Backend::nic) continue;
      cnaZVFUInit();
      FlashPort port{p.ifname};
      const ZVFU_STATUS s = f(&port, a->adapter.props);
      if (s == ZVFU_STATUS_SUCCESS) return CNA_STATUS_OK;
      CNA_ERROR("adapter %s: the card answered %d", a->adapter.serial.c_str(), s);
      if (s == ZVFU_STATUS_UNKNOWN_DEVICE) return CNA_STATUS_NOT_SUPPORTED;
      if (s == ZVFU_STATUS_INVALID_PARAMETER) return CNA_STATUS_INVALID_PARAMETER;
      return CNA_STATUS_FLASH_UPDATE_FAILED;
    }
    return CNA_STATUS_NOT_SUPPORTED;
  });
}

// The flash-update library writes the text's terminator into its last byte:
// it gets a copy, never the caller's buffer.
std::vector<char> text_copy(const char* text, std::uint32_t size) { return std::vector<char>(text, text + size); }

}  // namespace
}  // namespace cna

ZV_API CNA_STATUS cnaGetAdapterBootInfo(CNA_HANDLE adapter, std::uint32_t physical_port, CNA_BOOTINFO* info) {
  return cna::card_call(adapter, info != nullptr && physical_port < 4, [&](void* port, const CNA_ADAPTER_PROPERTIES& p) {
    ZVFU_BOOTINFO_T b{};
    const ZVFU_STATUS s = zv::fu::zvfuGetPortBootInfo(port, p.DeviceID, physical_port, &b);
    if (s == ZVFU_STATUS_SUCCESS) std::memcpy(info, &b, sizeof b);
    return s;
  });
}

ZV_API CNA_STATUS cnaUpdateBoardConfig(CNA_HANDLE adapter, const char* text, std::uint32_t size) {
  cna::NparGuard lock;
  if (!lock.held()) return CNA_STATUS_LOCK_FAILED;
  return cna::card_call(adapter, text != nullptr && size > 1, [&](void* port, const CNA_ADAPTER_PROPERTIES& p) {
    std::vector<char> copy = cna::text_copy(text, size);
    return zv::fu::zvfuUpdateBoardConfigData(port, p.DeviceID, p.SubSystemID, p.SubVendorID, size, copy.data());
  });
}

ZV_API CNA_STATUS cnaReplaceBoardConfig(CNA_HANDLE adapter, const char* text, std::uint32_t size) {
  cna::NparGuard lock;
  if (!lock.held()) return CNA_STATUS_LOCK_FAILED;
  return cna::card_call(adapter, text != nullptr && size > 1, [&](void* port, const CNA_ADAPTER_PROPERTIES& p) {
    std::vector<char> copy = cna::text_copy(text, size);
    return zv::fu::zvfuReplaceBoardConfigData(port, p.DeviceID, size, copy.data());
  });
}
