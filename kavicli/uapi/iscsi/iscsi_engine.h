#pragma once
// What the iSCSI layer's units include: the iSCSI command-line engine's
// contract and the device library's calls, then the unified API. The device
// library's status names are enumerators and the Fibre Channel library's are
// macros of the same values, so the device headers must come first.
#include "sdaen.h"
#include "sddiag.h"
#include "sddump.h"
#include "sdupdate.h"
#include "tcix/engine_abi.h"
// Then the unified API.
#include "core/logmessage2.h"
#include "uapi/iscsi/iscsi_layer.h"
#include "uapi/iscsi/iscsi_ops.h"
#include "uapi/zuapi.h"

#define ISCSI_DEBUG(...) LogDebug("ISCSIHelper", __LINE__, __VA_ARGS__)
#define ISCSI_ERROR(...) LogError("ISCSIHelper", __LINE__, __VA_ARGS__)

namespace iscsi {

// Bits of an iSCSI protocol entry's ValidFlags.
inline constexpr std::uint32_t kChipValid = 0x1;
inline constexpr std::uint32_t kDriverValid = 0x2;
inline constexpr std::uint32_t kNodeValid = 0x4;
inline constexpr std::uint32_t kPortalValid = 0x8;

// Results of the family.
inline constexpr int kOk = 0;
inline constexpr int kUpdateFailed = 6;
inline constexpr int kNoPort = 8;
inline constexpr int kDeviceFailed = 10;
inline constexpr int kResetFailed = 25;

// Each iSCSI protocol entry of an inventory, in list order.
template <typename Fn>
void for_each_iscsi_entry(ZUAPI_AdapterEntryList* list, Fn fn) {
  if (list == nullptr) return;
  for (ZUAPI_AdapterEntry* a = list->Head; a != nullptr; a = a->Next) {
    if (a->PhyPortList == nullptr) continue;
    for (ZUAPI_PhyPortEntry* p = a->PhyPortList->Head; p != nullptr; p = p->Next) {
      if (p->ProtocolList == nullptr) continue;
      for (ZUAPI_ProtocolEntry* e = p->ProtocolList->Head; e != nullptr; e = e->Next)
        if (e->ProtocolType == ZUAPI_PROTOCOL_ISCSI) fn(*e);
    }
  }
}

}  // namespace iscsi
