/*
 * Works out how the bandwidth of a physical port is divided among the virtual ports in its linked
 * list, and changes that division on request. A request enters by WWPN, is resolved to an entry
 * and its list in the shared masterList, sets the type across the list, takes points from other
 * unlocked ports when needed, stores the value and then commits to the adapter list. The setters
 * rely on CalculateRemainingPercentageBW, which refreshes the remaining figure held in the list
 * and refuses a division where locked shares exceed the maximum. Types must be set before values,
 * because the value setters refuse an entry of the other type.
 */
#include "fabric/qos_bandwidth.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils_adapter.h"
#include "fcmodel/list/adapterlist.h"

namespace {

constexpr std::int16_t kBwMaxPercent = 100;
// Virtual port IDs from 0 to 14 can carry a QoS setting; 15 and above are refused or reported as
// locked and not enabled.
constexpr std::uint16_t kBwVPortLimit = 15;

// Both pointers must reach 8 readable bytes; null is not checked here.
bool bw_same_name(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 8) == 0; }

bool bw_in_master(const QoSvPortEntry* entry, const QoSvPortList* list) {
  return IsVirtualListValid(list) && IsVirtualPortValid(entry);
}

bool bw_is_priority(int v) { return v == 1 || v == 3 || v == 5; }

// The addition is done in int and narrowed back, so the running sums keep the 16-bit type of the
// list fields.
std::int16_t bw_add16(std::int16_t a, int b) { return static_cast<std::int16_t>(a + b); }

// Locked and enabled entries keep their share; disabled ones reserve theirs.
std::int16_t bw_locked_share(const QoSvPortList* list) {
  std::int16_t sum = 0;
  for (const QoSvPortEntry* e = list->head; e != nullptr; e = e->next)
    if (e->QoSSettingLock == 1 && e->QoSSettingEnable == 1) sum = bw_add16(sum, e->QoSVal);
  return sum;
}

// The lock flag plays no part here. A locked but disabled entry is counted in this sum only, since
// bw_locked_share also requires the enable flag, so no entry is subtracted twice by
// CalculateRemainingPercentageBW.
std::int16_t bw_reserved_share(const QoSvPortList* list) {
  std::int16_t sum = 0;
  for (const QoSvPortEntry* e = list->head; e != nullptr; e = e->next)
    if (e->QoSSettingEnable == 0) sum = bw_add16(sum, e->QoSVal);
  return sum;
}

// Builds the QoS list on first use. Entry points that look ports up in masterList call this before
// they search it.
int bw_ensure_list() {
  if (QoSListInitialized == 0) return InitializeQoSList();
  return 0;
}

// Shared body of the two adapter-wide setters, with the list setter passed in as set. An empty
// masterList or a physical port without a list answers 0, so the caller cannot tell "nothing to
// do" from "done"; only a null name is an error at this level.
int bw_set_adapter_list(const char* fn, const std::uint8_t* physical, std::int16_t type,
                     int (*set)(QoSvPortList*, std::int16_t)) {
  bw_ensure_list();
  if (physical == nullptr) return QOS_STATUS_NOT_IN_MASTER;
  if (masterList.portCount == 0) {
    TCLILogMessage(100, "%s: QoSList is empty", fn);
    return 0;
  }
  QoSvPortList* list = GetPhysicalPortList(physical);
  if (list == nullptr) return 0;
  return set(list, type);
}

}  // namespace

extern "C" {

// ---- list limits and figures

int SetMaxPercentageBW(QoSvPortList* list, std::int16_t maximum) {
  // Only the maximum is stored; MaxRemainingPercentageBW follows at the next
  // CalculateRemainingPercentageBW.
  if (list == nullptr) return QOS_STATUS_NOT_IN_MASTER;
  if (maximum > kBwMaxPercent) {
    TCLILogMessage(100, "SetMaxPercentageBW: Invalid MaxPercentage: %d", maximum);
    return QOS_STATUS_BAD_PERCENT;
  }
  list->MaxPercentageBW = maximum;
  return 0;
}

int InitializePortListValues(QoSvPortList* list) {
  if (list == nullptr) return -1;
  list->MaxPercentageBW = MAX_BW_PERCENTAGE;
  return CalculateRemainingPercentageBW(list);
}

// Remaining is what an unlocked port could reach if the other unlocked, enabled ports gave up
// everything, so their shares are not subtracted. With a maximum of 100, 30 locked and 10 held by
// a disabled port, the result is 60.
int CalculateRemainingPercentageBW(QoSvPortList* list) {
  if (list == nullptr) return QOS_STATUS_NOT_IN_MASTER;
  const std::int16_t locked = bw_locked_share(list);
  // On overflow the previous remaining figure stays in the list, so a caller must check the status
  // before using it.
  if (list->MaxPercentageBW < locked) return QOS_STATUS_OVERFLOW;
  list->MaxRemainingPercentageBW = static_cast<std::int16_t>(list->MaxPercentageBW - locked - bw_reserved_share(list));
  return 0;
}

// The sum starts at included, which lets a caller test a value not yet stored in any entry. Locked
// and unlocked ports both count.
std::int16_t GetTotalPercentageBW(const QoSvPortList* list, std::int16_t included) {
  std::int16_t sum = included;
  if (list == nullptr) return sum;
  for (const QoSvPortEntry* e = list->head; e != nullptr; e = e->next)
    if (e->QoSSettingEnable == 0 || e->QoSSettingEnable == 1) sum = bw_add16(sum, e->QoSVal);
  return sum;
}

// Looks at the lock flag alone, so disabled ports are counted too, as they are in
// GetLockedPercentBw.
std::int16_t GetUnlockedPercentBw(const QoSvPortList* list) {
  std::int16_t sum = 0;
  if (list == nullptr) return sum;
  for (const QoSvPortEntry* e = list->head; e != nullptr; e = e->next)
    if (e->QoSSettingLock == 0) sum = bw_add16(sum, e->QoSVal);
  return sum;
}

std::int16_t GetLockedPercentBw(const QoSvPortList* list) {
  std::int16_t sum = 0;
  if (list == nullptr) return sum;
  for (const QoSvPortEntry* e = list->head; e != nullptr; e = e->next)
    if (e->QoSSettingLock == 1) sum = bw_add16(sum, e->QoSVal);
  return sum;
}

std::uint8_t GetNumOfUnlockedPorts(const QoSvPortList* list) {
  std::uint8_t n = 0;
  if (list == nullptr) return n;
  for (const QoSvPortEntry* e = list->head; e != nullptr; e = e->next)
    if (e->QoSSettingLock == 0) ++n;
  return n;
}

std::uint8_t GetNumOfLockedPorts(const QoSvPortList* list) {
  std::uint8_t n = 0;
  if (list == nullptr) return n;
  for (const QoSvPortEntry* e = list->head; e != nullptr; e = e->next)
    if (e->QoSSettingLock == 1) ++n;
  return n;
}

// Sums what the other unlocked ports hold; the entry itself is left out by comparing names, so a
// copy of the entry works as well as the list's own node.
std::int16_t GetUnlockedReservedPercentBw(const QoSvPortEntry* entry, const QoSvPortList* list) {
  std::int16_t sum = 0;
  if (entry == nullptr || list == nullptr) return sum;
  for (const QoSvPortEntry* e = list->head; e != nullptr; e = e->next)
    if (e->QoSSettingLock == 0 && !bw_same_name(e->WWPN, entry->WWPN)) sum = bw_add16(sum, e->QoSVal);
  return sum;
}

int CompareBw(const void* a, const void* b) {
  const auto* x = static_cast<const QoSBwCandidate*>(a);
  const auto* y = static_cast<const QoSBwCandidate*>(b);
  // The value is weighted by 256 so that the ID only breaks ties, which holds for IDs below 256.
  // Values of 40 with IDs 2 and 5 give keys 10242 and 10245, so ID 5 sorts first.
  return (y->value * 256 + y->vPortId) - (x->value * 256 + x->vPortId);
}

// ---- entry and list setters

int SetPriority(QoSvPortEntry* entry, std::int16_t value) {
  // The entry must already be of the priority type; ValidateQoSTypeAndValue therefore calls
  // SetListQoSType first.
  if (entry == nullptr || entry->QoSType != QOS_BY_PRIORITY) return QOS_STATUS_BAD_TYPE;
  if (!bw_is_priority(value)) return QOS_STATUS_BAD_PRIORITY;
  entry->QoSVal = value;
  return 0;
}

int SetQosType(QoSvPortEntry* entry, std::int16_t type) {
  if (entry == nullptr || (type != QOS_BY_PRIORITY && type != QOS_BY_BANDWIDTH)) return QOS_STATUS_BAD_TYPE;
  entry->QoSType = type;
  return 0;
}

int SetBwType(QoSvPortEntry* entry, std::int16_t type) {
  if (entry == nullptr || (type != QOS_BW_PERCENTAGE && type != QOS_BW_SPEED)) return QOS_STATUS_BAD_TYPE;
  entry->QoSBwType = type;
  return 0;
}

// Stores a percentage only if the list still adds up with it.
int SetQoSValType(QoSvPortEntry* entry, QoSvPortList* list, std::int16_t value) {
  // Read unsigned, a negative value counts as too large.
  if (static_cast<std::uint16_t>(value) > kBwMaxPercent) return QOS_STATUS_BAD_PERCENT;
  if (entry == nullptr || entry->QoSType != QOS_BY_BANDWIDTH) return QOS_STATUS_BAD_TYPE;
  const std::int16_t old = entry->QoSVal;
  // The new value has to be in the entry before the recalculation, which reads it from the list.
  // If that fails, the old value goes back and the entry is unchanged.
  entry->QoSVal = value;
  const int rc = CalculateRemainingPercentageBW(list);
  if (rc != 0) entry->QoSVal = old;
  return rc;
}

int SetListQoSType(QoSvPortList* list, std::int16_t type) {
  if (type != QOS_BY_PRIORITY && type != QOS_BY_BANDWIDTH) return QOS_STATUS_BAD_TYPE;
  if (!IsVirtualListValid(list)) return QOS_STATUS_NOT_IN_MASTER;
  int rc = 0;
  // Defaults and limits are reset only on a real change of type, so repeating the current type
  // keeps the list's MaxPercentageBW.
  if (list->QoSType != type) {
    if (type == QOS_BY_PRIORITY) {
      list->QoSType = QOS_BY_PRIORITY;
      list->QoSVal = 1;
    } else {
      list->QoSType = QOS_BY_BANDWIDTH;
      list->QoSVal = 0;
      rc = InitializePortListValues(list);
    }
  }
  // The entries are visited even when the list already had this type, which brings a stray entry
  // back in line. Their QoSVal is not touched here.
  for (QoSvPortEntry* e = list->head; e != nullptr; e = e->next) {
    const std::uint8_t* w = e->WWPN;
    TCLILogMessage(100, "SetListQoSType: vPort=%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X QoS Type=%d", w[0], w[1], w[2],
                   w[3], w[4], w[5], w[6], w[7], type);
    SetQosType(e, type);
  }
  return rc;
}

int SetListBwType(QoSvPortList* list, std::int16_t type) {
  if (type != QOS_BW_PERCENTAGE && type != QOS_BW_SPEED) return QOS_STATUS_BAD_TYPE;
  if (!IsVirtualListValid(list)) return QOS_STATUS_NOT_IN_MASTER;
  list->QoSBwType = type;
  for (QoSvPortEntry* e = list->head; e != nullptr; e = e->next) SetBwType(e, type);
  return 0;
}

int SetAdapterListQoSType(const std::uint8_t* physicalWwpn, std::int16_t type) {
  return bw_set_adapter_list("SetAdapterListQoSType", physicalWwpn, type, SetListQoSType);
}

int SetAdapterListQoSBwType(const std::uint8_t* physicalWwpn, std::int16_t type) {
  return bw_set_adapter_list("SetAdapterListQoSBwType", physicalWwpn, type, SetListBwType);
}

// A lock turns an enabled port's share from one others may take into one that is fixed, so the
// remaining figure has to be worked out again. Unlocking does the reverse.
int LockVirtualPort(QoSvPortEntry* entry, QoSvPortList* list) {
  if (!bw_in_master(entry, list)) return QOS_STATUS_NOT_IN_MASTER;
  entry->QoSSettingLock = 1;
  return CalculateRemainingPercentageBW(list);
}

int UnlockVirtualPort(QoSvPortEntry* entry, QoSvPortList* list) {
  if (!bw_in_master(entry, list)) return QOS_STATUS_NOT_IN_MASTER;
  entry->QoSSettingLock = 0;
  return CalculateRemainingPercentageBW(list);
}

// Unlike LockVirtualPort this does not ask whether the entry and list are valid in the master
// list; it checks only for null and the ID limit.
int LockAndEnableVirtualPort(QoSvPortEntry* entry, QoSvPortList* list) {
  if (entry == nullptr || list == nullptr || entry->vPortId >= kBwVPortLimit) return QOS_STATUS_UPDATE_FAILED;
  entry->QoSSettingLock = 1;
  entry->QoSSettingEnable = 1;
  return CalculateRemainingPercentageBW(list);
}

int UnlockAndEnableVirtualPort(QoSvPortEntry* entry, QoSvPortList* list) {
  if (entry == nullptr || list == nullptr || entry->vPortId >= kBwVPortLimit) return QOS_STATUS_UPDATE_FAILED;
  entry->QoSSettingLock = 0;
  entry->QoSSettingEnable = 1;
  return CalculateRemainingPercentageBW(list);
}

int EnableVirtualPort(QoSvPortEntry* entry, QoSvPortList* list) {
  if (!bw_in_master(entry, list)) return QOS_STATUS_NOT_IN_MASTER;
  if (entry->vPortId >= kBwVPortLimit) return QOS_STATUS_DISABLED;
  // A port that is already enabled returns before its value is checked or anything is
  // recalculated.
  if (entry->QoSSettingEnable == 1) return 0;
  entry->QoSSettingEnable = 1;
  if (entry->QoSType == QOS_BY_PRIORITY) {
    // A port of the priority type must hold 1, 3 or 5; a leftover value such as 40 becomes 1.
    if (!bw_is_priority(entry->QoSVal)) entry->QoSVal = 1;
    return 0;
  }
  if (entry->QoSType != QOS_BY_BANDWIDTH) return QOS_STATUS_BAD_TYPE;
  const int rc = CalculateRemainingPercentageBW(list);
  // Enabling a locked port moves its share into the locked sum, which can break the limit. With 80
  // locked elsewhere and 30 here, 110 exceeds 100, so this port starts at 0 and the call still
  // succeeds.
  if (rc == QOS_STATUS_OVERFLOW) {
    TCLILogMessage(100, "EnableVirtualPort: The existing QoSVal caused overflow.  Resetting QoSVal...");
    entry->QoSVal = 0;
    return 0;
  }
  return rc;
}

int DisableVirtualPort(QoSvPortEntry* entry, QoSvPortList* list) {
  if (!bw_in_master(entry, list)) return QOS_STATUS_NOT_IN_MASTER;
  // The value stays in the entry, and from the next calculation on it counts as reserved.
  entry->QoSSettingEnable = 0;
  return 0;
}

// A null entry or an ID beyond the limit reads as locked, and IsVirtualPortEnabled reads it as
// disabled, so a caller testing either flag leaves such a port alone.
int IsVirtualPortLocked(const QoSvPortEntry* entry) {
  if (entry == nullptr || entry->vPortId >= kBwVPortLimit) return 1;
  return entry->QoSSettingLock;
}

int IsVirtualPortEnabled(const QoSvPortEntry* entry) {
  if (entry == nullptr || entry->vPortId >= kBwVPortLimit) return 0;
  return entry->QoSSettingEnable;
}

// ---- bandwidth requests

int SetPercentBwFor(QoSvPortEntry* entry, QoSvPortList* list, std::int16_t percent, int* adjusted) {
  if (entry == nullptr || list == nullptr) return QOS_STATUS_NOT_IN_MASTER;
  if (percent >= entry->QoSVal) {
    const int rc = StealPercentBwFor(entry, list, percent);
    if (rc != 0) {
      if (rc == QOS_STATUS_OVERFLOW)
        TCLILogMessage(100, "SetPercentBwFor: Percentage overflow error");
      else
        TCLILogMessage(100, "SetPercentBwFor: Error setting bandwidth percentage, status=%d", rc);
      return rc;
    }
    // Set for any request at or above the current value, even if no other port had to give
    // anything. It is never cleared, so the caller must start it at 0.
    if (adjusted != nullptr) *adjusted = 1;
  }
  // StealPercentFromOthers only makes room and does not store the request, so it is stored here.
  // Where StealPercentBwFor has already stored it, this repeats the same value.
  return SetQoSValType(entry, list, percent);
}

int StealPercentBwFor(QoSvPortEntry* entry, QoSvPortList* list, std::int16_t value) {
  if (entry == nullptr) return QOS_STATUS_NOT_IN_MASTER;
  // The remaining figure may be stale, so it is refreshed before use. This call also turns away a
  // null list before the list is read below.
  int rc = CalculateRemainingPercentageBW(list);
  if (rc != 0) return rc;
  // Even taking every point from the unlocked ports could not satisfy a value above the remaining
  // figure, so nothing is changed.
  if (value > list->MaxRemainingPercentageBW) {
    TCLILogMessage(100,
                   "StealPercentBwFor: Overflow error, NewQoSVal=%d, vPortList->MaxRemainingPercentageBW=%d, "
                   "vPort->QoSVal=%d",
                   value, list->MaxRemainingPercentageBW, entry->QoSVal);
    return QOS_STATUS_OVERFLOW;
  }
  // The unlocked sum includes this port's own share. With 100 remaining and unlocked shares of 20,
  // 30 and 30, free is 20; if the first port asks for 30 it goes on to StealPercentFromOthers,
  // which finds a total of 90 and trims nothing.
  const std::int16_t free =
      static_cast<std::int16_t>(list->MaxRemainingPercentageBW - GetUnlockedPercentBw(list));
  if (value <= free) return SetQoSValType(entry, list, value);
  const std::int32_t steal = value - free;
  const std::int32_t divisor = list->MaxRemainingPercentageBW - entry->QoSVal - free;
  const float fraction = divisor != 0 ? static_cast<float>(steal / divisor) : 0.0f;
  return StealPercentFromOthers(entry, list, value, fraction);
}

// Makes room in two passes: it scales the other ports down by fraction, then takes single points
// until the total fits. Locked ports are left alone in both.
int StealPercentFromOthers(QoSvPortEntry* entry, QoSvPortList* list, std::int16_t value, float fraction) {
  if (entry == nullptr || list == nullptr) return 0;
  QoSvPortEntry* e = list->head;
  for (int n = 0; n < list->NumOfVirtualPorts && e != nullptr; ++n, e = e->next) {
    if (e->QoSSettingLock != 0 || e->QoSSettingEnable != 1 || bw_same_name(e->WWPN, entry->WWPN) || e->QoSVal <= 0)
      continue;
    // Rounding to whole percent can leave the sum a little over the limit, which the second pass
    // corrects. A fraction above 1 would give a negative share, so the result is held at 0.
    const long share = std::lround(static_cast<float>(e->QoSVal) * (1.0f - fraction));
    e->QoSVal = static_cast<std::int16_t>(share < 0 ? 0 : share);
  }
  // Counts the list as if the entry already had the new value: the request is added and the
  // entry's old share removed.
  int total = GetTotalPercentageBW(list, value) - entry->QoSVal;
  if (total <= list->MaxPercentageBW) return 0;

  QoSBwCandidate candidates[ZV_QOS_MAX_VPORTS];
  int count = 0;
  // Disabled ports are candidates here as long as they are unlocked, whereas the scaling above
  // passes over them.
  for (const QoSvPortEntry* c = list->head; c != nullptr && count < ZV_QOS_MAX_VPORTS; c = c->next)
    if (c->QoSSettingLock == 0 && !bw_same_name(c->WWPN, entry->WWPN)) candidates[count++] = {c->vPortId, c->QoSVal};
  for (int i = 0; i < count; ++i)
    TCLILogMessage(100, "StealPercentFromOthers: [vp %d,%d%%]", candidates[i].vPortId, candidates[i].value);
  std::qsort(candidates, static_cast<std::size_t>(count), sizeof candidates[0], CompareBw);
  for (int i = 0; i < count; ++i)
    TCLILogMessage(100, "StealPercentFromOthers: [vp %d,%d%%]", candidates[i].vPortId, candidates[i].value);
  auto is_candidate = [&](std::uint16_t id) {
    for (int i = 0; i < count; ++i)
      if (candidates[i].vPortId == id) return true;
    return false;
  };
  // Each round takes one point per candidate in list order, which spreads the loss evenly. With a
  // maximum of 100, a request raising 20 to 40 beside shares of 50 and 30, and a fraction of 0,
  // the total is 120; ten rounds leave 40 and 20.
  while (total > list->MaxPercentageBW) {
    bool took = false;
    for (QoSvPortEntry* c = list->head; c != nullptr && total > list->MaxPercentageBW; c = c->next) {
      if (c == entry || bw_same_name(c->WWPN, entry->WWPN) || !is_candidate(c->vPortId) || c->QoSSettingLock != 0 ||
          c->QoSVal <= 0)
        continue;
      --c->QoSVal;
      --total;
      took = true;
    }
    // A list whose candidates hold nothing more cannot be trimmed further:
    // refuse rather than loop for ever.
    if (!took) return QOS_STATUS_OVERFLOW;
  }
  return 0;
}

// Answers the largest percentage the port could ask for. It gives 0 for a type other than
// bandwidth and for a port it cannot find.
std::int16_t GetMaxQoSBandWidthValue(const std::uint8_t* wwpn, std::int16_t type) {
  if (type == -1 || wwpn == nullptr) return 0;
  bw_ensure_list();
  QoSvPortList* list = GetVirtualPortList(wwpn);
  if (list == nullptr) {
    TCLILogMessage(100, "GetMaxQoSBandWidthValue: Detected an invalid vPort List");
    return 0;
  }
  // The query also writes to the list: its maximum is put back to 100 before the remaining figure
  // is calculated.
  list->MaxPercentageBW = kBwMaxPercent;
  QoSvPortEntry* entry = GetVirtualPort(wwpn);
  if (entry == nullptr) {
    TCLILogMessage(100, "GetMaxQoSBandWidthValue: Detected an invalid vPort");
    return 0;
  }
  if (!bw_in_master(entry, list)) {
    TCLILogMessage(100, "GetMaxQoSBandWidthValue: Detected an invalid vPort or vPort List");
    return 0;
  }
  if (type != QOS_BY_BANDWIDTH) return 0;
  if (CalculateRemainingPercentageBW(list) == 0) return list->MaxRemainingPercentageBW;
  return static_cast<std::int16_t>(list->MaxPercentageBW - GetLockedPercentBw(list));
}

int ValidateQoSTypeAndValue(const std::uint8_t* wwpn, std::int16_t type, std::int16_t value, int* adjusted) {
  // Type -1 means there is no setting to apply and counts as success.
  if (type == -1) return 0;
  bw_ensure_list();
  QoSvPortList* list = wwpn != nullptr ? GetVirtualPortList(wwpn) : nullptr;
  QoSvPortEntry* entry = wwpn != nullptr ? GetVirtualPort(wwpn) : nullptr;
  if (!bw_in_master(entry, list)) {
    TCLILogMessage(100, "ValidateQoSTypeAndValue: Detected an invalid vPort or vPort List");
    return QOS_STATUS_NOT_IN_MASTER;
  }
  if (type == QOS_BY_PRIORITY) {
    // The value is tested first, so a bad priority leaves the list's type as it was. The type must
    // then be set before SetPriority will accept the entry.
    if (bw_is_priority(value) && SetListQoSType(list, QOS_BY_PRIORITY) == 0 && SetPriority(entry, value) == 0) {
      CommitChangesToAdapterList();
      return 0;
    }
    return QOS_STATUS_BAD_PRIORITY;
  }
  if (type == QOS_BY_BANDWIDTH) {
    // Each step runs only if the one before it succeeded, and the commit is reached only when all
    // have. The list type comes first because SetQoSValType refuses an entry that is not of the
    // bandwidth type.
    int rc = SetListQoSType(list, QOS_BY_BANDWIDTH);
    if (rc == 0) rc = SetListBwType(list, QOS_BW_PERCENTAGE);
    int moved = 0;
    if (rc == 0) rc = SetPercentBwFor(entry, list, value, &moved);
    if (rc != 0) return rc;
    CommitChangesToAdapterList();
    if (moved != 0 && adjusted != nullptr) *adjusted = 1;
    return 0;
  }
  TCLILogMessage(100, "ValidateQoSTypeAndValue: Detected invalid QoSType=%d", type);
  return QOS_STATUS_BAD_TYPE;
}

// Checks a request against the adapter's entry and its place in masterList, then hands it to
// ValidateQoSTypeAndValue, which makes the change.
int AutoAdjustAndUpdateQoS(const AdapterEntry* entry, std::int16_t type, std::int16_t value, int* adjusted) {
  if (entry == nullptr) return -1;
  bw_ensure_list();
  if (value < 0) return QOS_STATUS_NEGATIVE_VALUE;
  if (masterList.portCount == 0) return -1;
  const int slot = GetVirtualPortListIndex(entry->WWPN);
  if (slot == -1) {
    TCLILogMessage(100, "AutoAdjustAndUpdateQoS: Couldn't find matching hba index!");
    return -1;
  }
  const int position = GetVirtualPortIndex(entry->WWPN);
  if (position == -1) {
    TCLILogMessage(100, "AutoAdjustAndUpdateQoS: Couldn't find matching hba port index!");
    return -1;
  }
  QoSvPortList* list = masterList.index[slot];
  // The position counts from the head, so position 2 ends on the third entry. The walk leaves the
  // list's cursor there, and the speed branch reads the port speed through it.
  list->cursor = list->head;
  for (int n = 0; n < position && list->cursor != nullptr; ++n) list->cursor = list->cursor->next;
  if (list->cursor == nullptr) return QOS_STATUS_NO_VPORT_ENTRY;
  if (type == QOS_BY_PRIORITY) return ValidateQoSTypeAndValue(entry->WWPN, QOS_BY_PRIORITY, value, adjusted);
  if (type != QOS_BY_BANDWIDTH) return -1;
  if (entry->QoSBwType == QOS_BW_PERCENTAGE) {
    if (value > kBwMaxPercent) {
      TCLILogMessage(100, "AutoAdjustAndUpdateQoS: Percentage value (%d%%) exceeds maximum percentage allowed!", value);
      return QOS_STATUS_BAD_PERCENT;
    }
  } else if (entry->QoSBwType == QOS_BW_SPEED) {
    const float speed = PercentageToSpeed(static_cast<std::uint16_t>(entry->QoSVal),
                                          static_cast<std::uint32_t>(list->cursor->PortSpeed));
    if (entry->QoSVal > kBwMaxPercent) {
      TCLILogMessage(100, "AutoAdjustAndUpdateQoS: Speed value (%01.02f) exceeds maximum speed allowed!",
                     static_cast<double>(speed));
      return QOS_STATUS_BAD_PERCENT;
    }
  } else if (entry->QoSVal > kBwMaxPercent) {
    TCLILogMessage(100, "AutoAdjustAndUpdateQoS: Current percentage value (%d%%) exceeds maximum percentage allowed!",
                   entry->QoSVal);
    return QOS_STATUS_BAD_PERCENT;
  }
  return ValidateQoSTypeAndValue(entry->WWPN, QOS_BY_BANDWIDTH, value, adjusted);
}

// Puts the new setting into the matching entry, then checks the lists in masterList against the
// type and writes entries that fail to their devices. The result is the last problem found, so it
// is nonzero even when the writes succeeded.
int ValidateAndAdjustQoSList(const AdapterEntry* entry, std::int16_t type, std::int16_t value) {
  if (masterList.portCount == 0) return 0;
  if (entry == nullptr) return QOS_STATUS_NOT_IN_MASTER;
  int last = 0;
  bool written = false;
  int total = 0;
  for (int i = 0; i < masterList.portCount; ++i) {
    QoSvPortList* list = masterList.index[i];
    if (list == nullptr || list->head == nullptr) continue;
    // The 100 % limit belongs to each physical port.
    total = 0;
    for (QoSvPortEntry* e = list->head; e != nullptr; e = e->next) {
      if (bw_same_name(e->WWPN, entry->WWPN)) {
        e->QoSType = type;
        e->QoSVal = value;
      }
      int status = 0;
      if (e->QoSType != type) {
        e->QoSType = type == QOS_BY_BANDWIDTH ? QOS_BY_BANDWIDTH : QOS_BY_PRIORITY;
        status = QOS_STATUS_BAD_TYPE;
      } else if (e->QoSType == QOS_BY_PRIORITY) {
        if (!bw_is_priority(e->QoSVal)) status = QOS_STATUS_BAD_PRIORITY;
      } else if (e->QoSType == QOS_BY_BANDWIDTH) {
        if (e->QoSVal < 0 || e->QoSVal > kBwMaxPercent)
          status = QOS_STATUS_BAD_PERCENT;
        else if (total + e->QoSVal <= kBwMaxPercent)
          total += e->QoSVal;
        else
          status = QOS_STATUS_BAD_PERCENT;
      } else {
        e->QoSType = type;
        status = QOS_STATUS_BAD_TYPE;
      }
      if (status == 0) continue;
      last = status;
      SDMDevice* device = FindDeviceInDeviceListByDeviceWWPN(e->WWPN);
      // A missing device or a failed update ends the whole walk at once, before the commit below.
      if (device == nullptr) return QOS_STATUS_NO_DEVICE;
      const int rc = UpdatevPortQoSTypeAndValue(device, type, e->QoSVal);
      if (rc != 0) return rc;
      written = true;
    }
  }
  if (written) CommitChangesToAdapterList();
  return last;
}

// Adds up the shares of a physical port's enabled virtual ports and requests again those that take
// the sum past 100. Some chip types and an adapter without an entry are left alone with 0.
int AddjustVirtualPortsQoS(SDMDevice* device) {
  if (device == nullptr) return QOS_STATUS_NULL_ENTRY;
  const int type = CheckVirtualPortsQoSType(device);
  const int chip = CoreGetKXCType(device);
  if (chip <= 11 || chip == 13) return 0;
  AdapterEntry* physical = FindAdapterInAdapterListBySDMDevice(device);
  if (physical == nullptr) return 0;
  int total = 0;
  for (int i = 0; i < kAdapterVPortSlots; ++i) {
    const std::uint8_t* name = physical->WindowsVPortArray[i];
    if (name == nullptr || !IsWwpnValid(name)) continue;
    AdapterEntry* v = FindAdapterInAdapterListByWWN(name);
    if (v == nullptr) continue;
    // The port number is copied before the QoS tests, so virtual ports that take no part in the
    // bandwidth sum receive it as well.
    v->PortNumber = physical->PortNumber;
    if (v->vPortId >= kBwVPortLimit || v->QoSSettingEnable != 1 || type != QOS_BY_BANDWIDTH) continue;
    const std::int16_t before = v->QoSVal;
    // The full old share is added and not reduced afterwards. Shares of 50, 40 and 30 give 50, 90
    // and 120, so only the third is adjusted; further ports with a share of 0 or more would be
    // too.
    total += before;
    if (total <= kBwMaxPercent) continue;
    TCLILogMessage(100, "AddjustVirtualPortsQoS: Max bandwith exceeded!");
    if (before > 1) {
      AdapterEntry copy = *v;
      // The entry is written back with a share of 0 before its old value is requested again
      // through the normal validation. A share of 1 or less skips this step.
      copy.QoSVal = 0;
      copy.QoSType = static_cast<std::int16_t>(type);
      UpdateAdapterEntryInAdapterList(&copy);
    }
    int adjusted = 0;
    std::uint8_t wwpn[8];
    // The name is copied out first, so the validation reads it from this buffer and not from the
    // adapter list entry.
    std::memcpy(wwpn, v->WWPN, 8);
    ValidateQoSTypeAndValue(wwpn, static_cast<std::int16_t>(type), before, &adjusted);
  }
  return 0;
}

// Works from the adapter list, not from masterList, and subtracts only shares that are both locked
// and enabled. An adapter without an entry has the full 100 left.
int GetRemainingPercentageBW(const SDMDevice* device) {
  if (device == nullptr) return QOS_STATUS_NULL_ENTRY;
  const AdapterEntry* physical = FindAdapterInAdapterListBySDMDevice(device);
  if (physical == nullptr) return kBwMaxPercent;
  int sum = 0;
  for (int i = 0; i < kAdapterVPortSlots && sum <= kBwMaxPercent; ++i) {
    const std::uint8_t* name = physical->WindowsVPortArray[i];
    if (name == nullptr || !IsWwpnValid(name)) continue;
    const AdapterEntry* v = FindAdapterInAdapterListByWWN(name);
    if (v == nullptr) continue;
    if (v->QoSType == QOS_BY_BANDWIDTH && v->QoSSettingLock == 1 && v->QoSSettingEnable == 1) sum += v->QoSVal;
  }
  // Locked shares of 60 and 50 add up to 110 and answer 0, not -10.
  return sum > kBwMaxPercent ? 0 : kBwMaxPercent - sum;
}

// ---- conversions

float GetQoSMaxLineRate(std::uint32_t speedGbps) {
  switch (speedGbps) {
    case 1: return 1.0625f;
    case 2: return 2.125f;
    case 4: return 4.25f;
    case 8: return 8.5f;
    case 10: return 10.52f;
    case 16: return 14.025f;
    case 20: return 21.04f;
    // A speed not listed, 0 included, gets this rate too, so the division in SpeedToPercentage
    // never has a zero divisor.
    default: return 21.04f;
  }
}

std::int16_t SpeedToPercentage(float speedGbps, std::uint32_t portSpeedGbps) {
  const long double rate = GetQoSMaxLineRate(portSpeedGbps);
  const long double percent = static_cast<long double>(speedGbps) / rate * 100.0L;
  // Only a value that fits is converted: NaN answers -1, and anything beyond
  // the 16-bit range its nearest end, both outside every valid percentage.
  if (std::isnan(percent)) return -1;
  if (percent >= 32767.0L) return INT16_MAX;
  if (percent <= -32768.0L) return INT16_MIN;
  // The fraction is cut off, not rounded: 4 on a port of speed 8 is 4 / 8.5, about 47.06 percent,
  // and answers 47. Turning 47 back with PercentageToSpeed gives 3.995.
  return static_cast<std::int16_t>(percent);
}

float PercentageToSpeed(std::uint16_t percent, std::uint32_t portSpeedGbps) {
  const float p = static_cast<float>(percent) * GetQoSMaxLineRate(portSpeedGbps) / 100.0f;
  // Results below 1 are scaled by 1.024. On a port of speed 8, 50 percent gives 4.25 unchanged,
  // while 10 percent gives 0.85 and answers 0.8704.
  return p < 1.0f ? p * 1024.0f / 1000.0f : p;
}

}  // extern "C"
