// Zoning replies of the older platform: whatever the bytes, the batch
// decoders keep to the batch arrays and the name fields, and every name they
// hand out is a terminated text of at most 64 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zsw_fzsum.h"

namespace {

template <typename Reply>
Reply replyFrom(const std::uint8_t* data, std::size_t size) {
  Reply r{};
  std::memcpy(&r, data, size < sizeof r ? size : sizeof r);
  return r;
}

void checkList(char* list, int count, int filled, int capacity) {
  if (filled < 0 || filled > capacity || count != filled) std::abort();
  for (int i = 0; i < count; ++i)
    if (strnlen(list + i * sizeof(ZSW_FZS_ZONE_NAME_T), sizeof(ZSW_FZS_ZONE_NAME_T)) > 64) std::abort();
  zsw_libFreeMemory(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  {
    const auto r = replyFrom<ZSW_EZONE_GET_ZONESETS_RET_T>(data, size);
    char* list = nullptr;
    int count = 0, filled = 0;
    if (zsw_umTakeZonesetBatch(r, &list, &count, &filled) == ZSW_SUCCESS) checkList(list, count, filled, 6);
  }
  {
    const auto r = replyFrom<ZSW_EZONE_GET_ZONELIST_RET_T>(data, size);
    char* list = nullptr;
    int count = 0, filled = 0;
    if (zsw_umTakeZoneBatch(r, &list, &count, &filled) == ZSW_SUCCESS) checkList(list, count, filled, 5);
  }
  {
    const auto r = replyFrom<ZSW_EZONE_GET_MEMBERLIST_RET_T>(data, size);
    for (const ZoneMember& m : r.members) {
      ZSW_FZS_ZONEMEMBER_TYPE_T type{};
      ZSW_FZS_ZONEMEMBER_IDENTIFIER_T id{};
      if (zsw_umMemberFromRecord(m, &type, &id) != (m.type >= 1 && m.type <= 4)) std::abort();
    }
    char name[sizeof(ZSW_FZS_ZONE_NAME_T)];
    zsw_umNameFromRecord(r.zoneName, name);
    if (strnlen(name, sizeof name) > 64) std::abort();
  }
  return 0;
}
