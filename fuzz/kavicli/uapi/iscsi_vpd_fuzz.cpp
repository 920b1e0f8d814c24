// The iSCSI layer's readers of what the device library reports: the VPD
// texts from any list record (any entry count, texts that fill their fields)
// and any fixed block, and the event log of any event records.
#include "uapi/iscsi/iscsi_engine.h"
#include "uapi/iscsi/iscsi_vpd.h"
// After the device headers (see there).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/corestruc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static VPD_V2 list;
  std::memset(&list, 0, sizeof list);
  std::memcpy(&list, data, std::min(size, sizeof list));
  char* text = nullptr;
  std::uint32_t length = 0;
  if (iscsi::vpd_list_text(&list, &text, &length) != 0) __builtin_trap();
  if (text != nullptr) {
    const std::uint32_t entries = std::min<std::uint32_t>(list.NumEntries, VPD_V2_ENTRIES);
    if (std::strlen(text) != length || length > entries * 256u) __builtin_trap();
    CoreFree(text);
  }

  SD_VPD_INFO block{};
  std::memcpy(&block, data, std::min(size, sizeof block));
  iscsi::vpd_fixed_text(block, &text, &length);
  if (text != nullptr) {
    if (std::strlen(text) != length || length >= 2560) __builtin_trap();
    CoreFree(text);
  }

  // As many whole event records as the input holds, at most a buffer's room.
  const std::size_t count = std::min<std::size_t>(size / sizeof(SDMGT_AEN_RECORD), 256);
  std::vector<SDMGT_AEN_RECORD> events(count);
  if (count != 0) std::memcpy(events.data(), data, count * sizeof(SDMGT_AEN_RECORD));
  iSCSIAENCallback(0, events.data(), static_cast<std::uint32_t>(count), 0, size > 0 ? data[0] : 0, nullptr);
  return 0;
}
