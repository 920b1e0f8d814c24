// The tables of an iSCSI gateway blade: initiators, the Fibre Channel
// targets and LUNs it sees, the targets it presents and the LUN masks.
#include <cstdio>
#include <cstring>

#include "zsw_gatewayapi.h"
#include "zsw_iports.h"
#include "zsw_lib.h"
#include "zsw_secret.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"

namespace {

// Moves the blade's tables as ordered groups of text commands and matches answers to commands
// purely by position. A read checks mode and blade, fetches a bounded count, allocates zeroed
// rows, queues one command per field and converts the answers in that same order. Its count and
// list are handed out only at the end; a failure on the way frees the rows and leaves 0 and null.
// An edit checks its texts before contacting the switch, queues the setup commands with the action
// last, and runs them inside one administrative session. Nothing read from the switch is kept
// between calls.
constexpr std::uint32_t kGwExchangeMs = 5000;
// Bounds a count as read and also the running totals of LUNs over all targets and of masks over
// all initiators, which keeps the allocation sizes and index sums small.
constexpr int kGwMaxCount = 4096;
constexpr char kGwFn[] = "zsw_gw";

// Owns one message group for the length of a scope, so the early returns need no free of their
// own. Creation can fail and leave g null; callers test g before the first add or exchange.
// Copying is deleted because two owners would free the same group twice.
struct gwGroup {
  ZSW_SML_MSGGROUP_T* g;
  // Index of the next answer to read. It only moves forward, so answers must be taken in the order
  // in which their commands were added.
  int next = 0;
  explicit gwGroup(ZSW_MSGGROUP_TYPE_T type) : g(zsw_smlMgCreate(type)) {}
  ~gwGroup() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  gwGroup(const gwGroup&) = delete;
  gwGroup& operator=(const gwGroup&) = delete;
  // Formats one command and queues it. A command must fit a ZSW_SML_STR with its terminator; a
  // longer one is refused with ZSW_ERR_INVALID_SML_CMD_LEN instead of being queued cut short.
  template <typename... A>
  ZSW_RESULT_T add(const char* format, A... args) {
    char command[2 * sizeof(ZSW_SML_STR)];
    const int n = std::snprintf(command, sizeof command, format, args...);
    ZSW_RESULT_T rc = n < 0 || n >= static_cast<int>(sizeof(ZSW_SML_STR)) ? ZSW_ERR_INVALID_SML_CMD_LEN
                                                                           : zsw_smlMgAddCommand(g, command);
    // The result is held in rc first so that the buffer is wiped on both paths, whether the
    // command was queued or refused.
    zsw_swWipe(command, sizeof command);  // may hold a CHAP secret
    return rc;
  }
  // The next answer in order; a response without a value reads as empty.
  ZSW_RESULT_T value(char** v) {
    static char empty[1] = {'\0'};
    // The index advances even when the answer is a failure, so a caller must stop at the first
    // error, as the rc tests in the reading loops do.
    const ZSW_RESULT_T rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(g, next++), v);
    if (rc == ZSW_SUCCESS && *v == nullptr) *v = empty;
    return rc;
  }
};

struct gwRow {
  const char* text;
  std::int32_t value;
};

// Maps a switch's word to an enum value: empty or "Unknown" gives 0, a listed word its row's
// value, and anything else the caller's fallback. With gwState's rows "Online" gives 1, "Unknown"
// 0 and "Testing" 255. The row count n is passed by hand, so it must change along with the table.
std::int32_t gwLookup(const char* text, const gwRow* rows, std::size_t n, std::int32_t other) {
  if (*text == '\0' || std::strcmp(text, "Unknown") == 0) return 0;
  for (std::size_t i = 0; i < n; ++i)
    if (std::strcmp(text, rows[i].text) == 0) return rows[i].value;
  return other;
}

ZSW_INITIATOR_TYPE_T gwInitiatorType(const char* t) {
  static const gwRow rows[] = {{"iSCSI", ZSW_ITYPE_ISCSI}};
  return static_cast<ZSW_INITIATOR_TYPE_T>(gwLookup(t, rows, 1, ZSW_ITYPE_OTHER));
}
ZSW_INITIATOR_STATUS_T gwInitiatorStatus(const char* t) {
  static const gwRow rows[] = {{"NotAvailable", ZSW_ISTATUS_NOTAVAILABLE},
                             {"LoggedIn", ZSW_ISTATUS_LOGGEDIN},
                             {"LoggedOut", ZSW_ISTATUS_LOGGEDOUT},
                             {"Recovery", ZSW_ISTATUS_RECOVERY}};
  return static_cast<ZSW_INITIATOR_STATUS_T>(gwLookup(t, rows, 4, ZSW_ISTATUS_OTHER));
}
ZSW_INITIATOR_OSTYPE_T gwOsType(const char* t) {
  static const gwRow rows[] = {{"MS_Windows", ZSW_IOSTYPE_WINDOWS}};
  return static_cast<ZSW_INITIATOR_OSTYPE_T>(gwLookup(t, rows, 1, ZSW_IOSTYPE_OTHER));
}
// The reverse of gwOsType for commands. Values other than Windows and Unknown are sent as "Other",
// which gwOsType reads back as ZSW_IOSTYPE_OTHER because it is not in its table.
const char* gwOsTypeText(ZSW_INITIATOR_OSTYPE_T t) {
  return t == ZSW_IOSTYPE_WINDOWS ? "MS_Windows" : t == ZSW_IOSTYPE_UNKNOWN ? "Unknown" : "Other";
}
ZSW_TARGET_TYPE_T gwTargetType(const char* t) {
  static const gwRow rows[] = {{"iSCSI", ZSW_TARGETTYPE_ISCSI}, {"FC", ZSW_TARGETTYPE_FC}};
  return static_cast<ZSW_TARGET_TYPE_T>(gwLookup(t, rows, 2, ZSW_TARGETTYPE_OTHER));
}
// Serves both target and LUN states; the callers cast the number to their own enum, so 0, 1, 2 and
// 255 must keep matching both enums.
std::int32_t gwState(const char* t) {
  static const gwRow rows[] = {{"Online", 1}, {"Offline", 2}};
  return gwLookup(t, rows, 2, 255);
}

std::int32_t gwDecimal(const char* text) { return zsw_libStrToInt32(text, 0); }

// Copies at most size - 1 characters, leaving room for a terminator; longer text from the switch
// is cut rather than refused. The size must be that of the field itself, so callers pass sizeof
// the array.
void gwCopyText(char* field, std::size_t size, const char* text) {
  zsw_charcpy(field, static_cast<int>(size), text, static_cast<int>(strnlen(text, size - 1)));
}

// Converts through a zeroed local buffer. A text of 16 or more characters skips the conversion,
// and the address is then stored as an empty text.
void gwIpText(ZSW_STRING_T out, const char* hex) {
  char ip[64] = {};
  if (std::strlen(hex) < 16) zsw_smlCnvToIPString(ip, hex);
  gwCopyText(out, sizeof(ZSW_STRING_T), ip);
}

// Only texts of exactly the field's width are taken.
void gwWwnText(std::uint8_t* out, const char* text) {
  // Sixteen hex digits make the 8 bytes of a world wide name. Any other length leaves the
  // destination untouched, which in a freshly cleared row means all zero.
  if (std::strlen(text) == 16) zsw_StrToByte(out, text, 16, 8);
}

// Refuses transparent mode first, so the blade test is not made for a switch where these tables
// are not supported.
ZSW_RESULT_T gwCommonChecks(ZSW_CONNECTION_T* connection, int slotNo) {
  if (zsw_connGetOperatingMode(connection) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
  return zsw_smlIsIPBlade(connection, slotNo);
}

// A count of a table: 38 for a text outside 0 .. 4096, so that nothing is
// allocated from a switch's wild number.
ZSW_RESULT_T gwReadCount(ZSW_CONNECTION_T* connection, int slotNo, const char* item, int* count) {
  char path[96];
  std::snprintf(path, sizeof path, "Oper.Blade.%d.%s", slotNo, item);
  ZSW_SML_STR value{};
  const ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, path, value);
  if (rc != ZSW_SUCCESS) return rc;
  *count = zsw_gwReadCount(value);
  if (*count < 0) {
    zsw__trace(ZSW_TRACE_ERRS, kGwFn, zsw_sprintf("%s out of range", item));
    return ZSW_ERR_INVALID_RESPONSE;
  }
  return ZSW_SUCCESS;
}

// Gives a list its first block. A success that still yields null counts as out of memory, and
// *list is written only when the block is usable.
template <typename T>
ZSW_RESULT_T gwAllocate(T** list, std::size_t bytes) {
  void* block = nullptr;
  if (zsw_libAllocMem(&block, bytes) != ZSW_SUCCESS || block == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, kGwFn, "calloc failed");
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  // The converters skip texts of unexpected length, and a target without LUNs never has its
  // pointer set; both rely on the rows starting as zero.
  std::memset(block, 0, bytes);
  *list = static_cast<T*>(block);
  return ZSW_SUCCESS;
}

// Runs the change group inside the switch's administrative session; the
// release's result counts only when all before it succeeded.
ZSW_RESULT_T gwRunChanges(ZSW_CONNECTION_T* connection, gwGroup& group) {
  ZSW_STRING_T unused{};
  ZSW_RESULT_T rc = zsw_smlSetAttribute(connection, "Cmd.Switch.ReqAdmin", unused);
  // Without the session no change is sent, and there is nothing to release.
  if (rc != ZSW_SUCCESS) return rc;
  rc = zsw_smlMgExchange(connection, group.g, kGwExchangeMs);
  // A completed exchange does not yet mean the commands were accepted, so the answers are checked
  // too. The reading functions do this one by one through value().
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgVerifyResponseList(group.g);
  // Sent whether or not the changes succeeded, because returning early here would leave the
  // administrative session held. The first error wins over the result of the release.
  const ZSW_RESULT_T released = zsw_smlSetAttribute(connection, "Cmd.Switch.RelAdmin", unused);
  return rc != ZSW_SUCCESS ? rc : released;
}

// A name bound for a command: 1 .. 255 characters, nothing that would
// split or mark the command ("." stays allowed for iSCSI names).
ZSW_RESULT_T gwCheckName(const char* name, bool allowEmpty) {
  // The bounded length stops at the size of ZSW_STRING_T, so a name without a terminator in that
  // range is refused instead of being read further.
  const std::size_t length = strnlen(name, sizeof(ZSW_STRING_T));
  if (length >= sizeof(ZSW_STRING_T) || (!allowEmpty && length == 0)) return ZSW_ERR_INVALID_VALUE;
  return zsw_smlCheckValue(name, static_cast<int>(length)) == ZSW_SUCCESS ? ZSW_SUCCESS : ZSW_ERR_INVALID_VALUE;
}

// Common failure exit of the table readers: drops the partly filled block, resets both outputs and
// passes the error code through, so the caller has nothing to free.
template <typename T>
ZSW_RESULT_T gwFailList(ZSW_RESULT_T rc, int* pCount, T** ppList, T* list) {
  zsw_libFreeMemory(list);
  *pCount = 0;
  *ppList = nullptr;
  return rc;
}

}  // namespace

// Strict decimal reader that returns -1 for null, empty, signed, spaced or otherwise non-digit
// text. Nine digits at most keep the sum within a 32-bit int, as 999999999 still fits. "305"
// builds up as 3, 30, 305; "4096" is accepted, while "4097" and "12a" give -1.
int zsw_gwReadCount(const char* text) {
  if (text == nullptr || *text == '\0' || std::strlen(text) > 9) return -1;
  int value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
  }
  return value <= kGwMaxCount ? value : -1;
}

// Lists the blade's initiators with a single exchange for all rows. On success the block passes to
// the caller.
extern "C" ZSW_RESULT_T zsw_gwGetInitiators(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, int* pCount,
                                            ZSW_INITIATOR_T** ppInitiators) {
  if (hSwitch == nullptr || pCount == nullptr || ppInitiators == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppInitiators = nullptr;
  ZSW_RESULT_T rc = gwCommonChecks(hSwitch, slotNo);
  int count = 0;
  if (rc == ZSW_SUCCESS) rc = gwReadCount(hSwitch, slotNo, "InitiatorCount", &count);
  // An empty table is a success with count 0 and a null list, not an error.
  if (rc != ZSW_SUCCESS || count == 0) return rc;
  ZSW_INITIATOR_T* list = nullptr;
  if ((rc = gwAllocate(&list, sizeof(ZSW_INITIATOR_T) * static_cast<std::size_t>(count))) != ZSW_SUCCESS) return rc;
  gwGroup group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return gwFailList(ZSW_ERR_MEMORY_ALLOC_ERROR, pCount, ppInitiators, list);
  // Queues eight commands per initiator, and the item order here fixes the meaning of v[0] to v[7]
  // below. With two initiators, the second one's Name is answer 8 + 4 = 12, counted from 0. Adding
  // or moving an item means changing the indexes as well.
  for (int i = 0; i < count && rc == ZSW_SUCCESS; ++i)
    for (const char* item : {"Type", "OperStatus", "OSType", "Portal", "Name", "Alias", "IpAddress", "CHAPEnabled"})
      if (rc == ZSW_SUCCESS) rc = group.add("Oper.Blade.%d.Initiator.%d.%s", slotNo, i, item);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(hSwitch, group.g, kGwExchangeMs);
  for (int i = 0; i < count && rc == ZSW_SUCCESS; ++i) {
    ZSW_INITIATOR_T& r = list[i];
    char* v[8] = {};
    for (char*& one : v)
      if (rc == ZSW_SUCCESS) rc = group.value(&one);
    if (rc != ZSW_SUCCESS) break;
    r.Type = gwInitiatorType(v[0]);
    r.Status = gwInitiatorStatus(v[1]);
    r.OSType = gwOsType(v[2]);
    r.Portal = gwDecimal(v[3]);
    // Details is filled in its iSCSI form only, so one row of another type fails the whole call
    // rather than yielding a shorter list.
    if (r.Type != ZSW_ITYPE_ISCSI) {
      rc = ZSW_ERR_FAILED;
      break;
    }
    gwCopyText(r.Details.iSCSI.Name, sizeof r.Details.iSCSI.Name, v[4]);
    gwCopyText(r.Details.iSCSI.Alias, sizeof r.Details.iSCSI.Alias, v[5]);
    gwIpText(r.Details.iSCSI.IPAddress, v[6]);
    r.Details.iSCSI.ChapEnabled = zsw_smlCnvToZSWBoolean(v[7]);
  }
  if (rc != ZSW_SUCCESS) return gwFailList(rc, pCount, ppInitiators, list);
  *pCount = count;
  *ppInitiators = list;
  return ZSW_SUCCESS;
}

// Queues the properties of a new initiator and then the command that creates it. Name and secret
// are checked before the switch is contacted.
extern "C" ZSW_RESULT_T zsw_gwAddISCSIInitiator(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, const char* name,
                                                ZSW_INITIATOR_OSTYPE_T osTypeValue, ZSW_BOOLEAN_T chapEnabled,
                                                const char* secret) {
  if (hSwitch == nullptr || name == nullptr || secret == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Bounded like the name: a secret that fills its whole type without a terminator is refused.
  const std::size_t secretLength = strnlen(secret, sizeof(ZSW_INITIATOR_SECRET_T));
  // CHAP switched on requires a secret. With CHAP off the secret may be empty, but one that is
  // given is still checked and sent.
  if (gwCheckName(name, true) != ZSW_SUCCESS || secretLength >= sizeof(ZSW_INITIATOR_SECRET_T) ||
      (chapEnabled == ZSW_TRUE && secretLength == 0) ||
      (secretLength > 0 && zsw_smlCheckValue(secret, static_cast<int>(secretLength)) != ZSW_SUCCESS))
    return ZSW_ERR_INVALID_VALUE;
  ZSW_RESULT_T rc = gwCommonChecks(hSwitch, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  gwGroup group(ZSW_MGT_SMLSET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  char flag[8];
  rc = group.add("Cmd.Blade.%d.SetupInitiator.OSType.%s", slotNo, gwOsTypeText(osTypeValue));
  if (rc == ZSW_SUCCESS)
    rc = group.add("Cmd.Blade.%d.SetupInitiator.CHAPEnabled.%s", slotNo, zsw_smlCnvFromZSWBoolean(flag, chapEnabled));
  if (rc == ZSW_SUCCESS && secretLength > 0) rc = group.add("Cmd.Blade.%d.SetupInitiator.CHAPSecret.%s", slotNo, secret);
  // Comes last because it carries only the name; OS type, CHAP flag and secret have to reach the
  // switch before it.
  if (rc == ZSW_SUCCESS) rc = group.add("Cmd.Blade.%d.AddInitiator.%s", slotNo, name);
  if (rc != ZSW_SUCCESS) return rc;
  return gwRunChanges(hSwitch, group);
}

extern "C" ZSW_RESULT_T zsw_gwRemoveISCSIInitiator(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, const char* name) {
  if (hSwitch == nullptr || name == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (gwCheckName(name, true) != ZSW_SUCCESS) return ZSW_ERR_INVALID_VALUE;
  ZSW_RESULT_T rc = gwCommonChecks(hSwitch, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  gwGroup group(ZSW_MGT_SMLSET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  if ((rc = group.add("Cmd.Blade.%d.RemoveInitiatorByName.%s", slotNo, name)) != ZSW_SUCCESS) return rc;
  return gwRunChanges(hSwitch, group);
}

// Works in two rounds: the first reads the targets and their LUN counts, the second enlarges the
// block and reads the LUNs into its tail. Targets and LUNs thus share one allocation, and freeing
// the list releases both.
extern "C" ZSW_RESULT_T zsw_gwGetTargets(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, int* pCount,
                                         ZSW_TARGET_T** ppTargets) {
  if (hSwitch == nullptr || pCount == nullptr || ppTargets == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppTargets = nullptr;
  ZSW_RESULT_T rc = gwCommonChecks(hSwitch, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  int count = 0;
  if ((rc = gwReadCount(hSwitch, slotNo, "TargetCount", &count)) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_gwGetTargets", "get targetCount failed");
    return rc;
  }
  if (count == 0) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_gwGetTargets", zsw_sprintf("target count = %s (%d)", "0", count));
    return ZSW_SUCCESS;
  }
  ZSW_TARGET_T* list = nullptr;
  if ((rc = gwAllocate(&list, sizeof(ZSW_TARGET_T) * static_cast<std::size_t>(count))) != ZSW_SUCCESS) return rc;
  int total = 0;
  {
    // The braces end this group's life before the second round builds its own.
    gwGroup group(ZSW_MGT_SMLGET);
    if (group.g == nullptr) return gwFailList(ZSW_ERR_MEMORY_ALLOC_ERROR, pCount, ppTargets, list);
    for (int i = 0; i < count && rc == ZSW_SUCCESS; ++i)
      for (const char* item : {"Type", "State", "Portal", "WWPN", "WWNN", "PortID", "LUNCount"})
        if (rc == ZSW_SUCCESS) rc = group.add("Oper.Blade.%d.Target.%d.%s", slotNo, i, item);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(hSwitch, group.g, kGwExchangeMs);
    for (int i = 0; i < count && rc == ZSW_SUCCESS; ++i) {
      ZSW_TARGET_T& t = list[i];
      char* v[7] = {};
      for (char*& one : v)
        if (rc == ZSW_SUCCESS) rc = group.value(&one);
      if (rc != ZSW_SUCCESS) break;
      t.Type = gwTargetType(v[0]);
      t.State = static_cast<ZSW_TARGET_STATE_T>(gwState(v[1]));
      t.Portal = gwDecimal(v[2]);
      if (t.Type != ZSW_TARGETTYPE_FC) {
        zsw__trace(ZSW_TRACE_ERRS, "zsw_gwGetTargets", "ISCSI target not supported");
        rc = ZSW_ERR_FAILED;
        break;
      }
      gwWwnText(t.Details.FC.PortName, v[3]);
      gwWwnText(t.Details.FC.NodeName, v[4]);
      // A port address is taken only as six characters; otherwise PortID stays zero.
      if (std::strlen(v[5]) == 6) zsw_smlCnvToZSWFCAddr(&t.Details.FC.PortID, v[5]);
      t.LunCount = zsw_gwReadCount(v[6]);
      // The negative test comes first so that -1 cannot lower the sum. With 4000 LUNs already
      // counted, a target with 96 more is accepted and one with 97 is refused.
      if (t.LunCount < 0 || total + t.LunCount > kGwMaxCount) {
        zsw__trace(ZSW_TRACE_ERRS, "zsw_gwGetTargets", "LUN count out of range");
        rc = ZSW_ERR_INVALID_RESPONSE;
        break;
      }
      total += t.LunCount;
    }
  }
  if (rc == ZSW_SUCCESS && total > 0) {
    const std::size_t head = sizeof(ZSW_TARGET_T) * static_cast<std::size_t>(count);
    // Passing the present block in asks for it to be enlarged with the target rows kept; their LUN
    // counts are read again below.
    void* block = list;
    if (zsw_libAllocMem(&block, head + sizeof(ZSW_LUN_T) * static_cast<std::size_t>(total)) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_gwGetTargets", "calloc failed");
      return gwFailList(ZSW_ERR_MEMORY_ALLOC_ERROR, pCount, ppTargets, list);
    }
    // The block may have moved, so the old pointer must not be used from here on. For the same
    // reason the Luns pointers are set only after this step.
    list = static_cast<ZSW_TARGET_T*>(block);
    auto* luns = reinterpret_cast<ZSW_LUN_T*>(static_cast<char*>(block) + head);
    // Clears only the new tail, as the head already holds the targets read in the first round.
    std::memset(luns, 0, sizeof(ZSW_LUN_T) * static_cast<std::size_t>(total));
    gwGroup group(ZSW_MGT_SMLGET);
    if (group.g == nullptr) return gwFailList(ZSW_ERR_MEMORY_ALLOC_ERROR, pCount, ppTargets, list);
    for (int i = 0; i < count && rc == ZSW_SUCCESS; ++i)
      for (int j = 0; j < list[i].LunCount && rc == ZSW_SUCCESS; ++j)
        for (const char* item : {"Number", "VendorID", "ProductID", "Revision", "Size", "State", "Portal"})
          if (rc == ZSW_SUCCESS) rc = group.add("Oper.Blade.%d.Target.%d.LUN.%d.%s", slotNo, i, j, item);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(hSwitch, group.g, kGwExchangeMs);
    ZSW_LUN_T* next = luns;
    for (int i = 0; i < count && rc == ZSW_SUCCESS; ++i) {
      // LUN runs lie back to back in target order. With counts 2, 0 and 3, the first target points
      // to luns[0], the second keeps null and the third points to luns[2].
      if (list[i].LunCount > 0) list[i].Luns = next;
      // next moves on with j and is not reset per target, which keeps it in step with the order in
      // which the commands were queued.
      for (int j = 0; j < list[i].LunCount && rc == ZSW_SUCCESS; ++j, ++next) {
        char* v[7] = {};
        for (char*& one : v)
          if (rc == ZSW_SUCCESS) rc = group.value(&one);
        if (rc != ZSW_SUCCESS) break;
        next->Number = gwDecimal(v[0]);
        gwCopyText(next->VendorID, sizeof next->VendorID, v[1]);
        gwCopyText(next->ProductID, sizeof next->ProductID, v[2]);
        gwCopyText(next->Revision, sizeof next->Revision, v[3]);
        next->Size = gwDecimal(v[4]);
        next->State = static_cast<ZSW_LUN_STATE_T>(gwState(v[5]));
        next->Portal = gwDecimal(v[6]);
      }
    }
  }
  if (rc != ZSW_SUCCESS) return gwFailList(rc, pCount, ppTargets, list);
  *pCount = count;
  *ppTargets = list;
  return ZSW_SUCCESS;
}

// Lists the targets the blade presents, each with the Fibre Channel target it maps to. It follows
// the same pattern as the initiator list, with eight answers per row.
extern "C" ZSW_RESULT_T zsw_gwGetPresentedTargets(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, int* pCount,
                                                  ZSW_PRESENTED_TARGET_T** ppTargets) {
  if (hSwitch == nullptr || pCount == nullptr || ppTargets == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppTargets = nullptr;
  ZSW_RESULT_T rc = gwCommonChecks(hSwitch, slotNo);
  int count = 0;
  if (rc == ZSW_SUCCESS) rc = gwReadCount(hSwitch, slotNo, "VTargetCount", &count);
  if (rc != ZSW_SUCCESS || count == 0) return rc;
  ZSW_PRESENTED_TARGET_T* list = nullptr;
  if ((rc = gwAllocate(&list, sizeof(ZSW_PRESENTED_TARGET_T) * static_cast<std::size_t>(count))) != ZSW_SUCCESS)
    return rc;
  gwGroup group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return gwFailList(ZSW_ERR_MEMORY_ALLOC_ERROR, pCount, ppTargets, list);
  for (int i = 0; i < count && rc == ZSW_SUCCESS; ++i)
    for (const char* item :
         {"Type", "Portal", "Name", "IpAddress", "CHAPEnabled", "MapsToType", "MapsToWWPN", "MapsToWWNN"})
      if (rc == ZSW_SUCCESS) rc = group.add("Oper.Blade.%d.VTarget.%d.%s", slotNo, i, item);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(hSwitch, group.g, kGwExchangeMs);
  for (int i = 0; i < count && rc == ZSW_SUCCESS; ++i) {
    ZSW_PRESENTED_TARGET_T& t = list[i];
    char* v[8] = {};
    for (char*& one : v)
      if (rc == ZSW_SUCCESS) rc = group.value(&one);
    if (rc != ZSW_SUCCESS) break;
    t.Type = gwTargetType(v[0]);
    t.Portal = gwDecimal(v[1]);
    if (t.Type != ZSW_TARGETTYPE_ISCSI) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_gwGetPresentedTargets", "FC VTarget not supported");
      rc = ZSW_ERR_FAILED;
      break;
    }
    gwCopyText(t.Details.iSCSI.Name, sizeof t.Details.iSCSI.Name, v[2]);
    gwIpText(t.Details.iSCSI.IPAddress, v[3]);
    t.Details.iSCSI.ChapEnabled = zsw_smlCnvToZSWBoolean(v[4]);
    t.MapToIdentity.Type = gwTargetType(v[5]);
    // The mapped identity is stored as two Fibre Channel names, so a mapping to another type fails
    // the call, just as a presented target that is not iSCSI does.
    if (t.MapToIdentity.Type != ZSW_TARGETTYPE_FC) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_gwGetPresentedTargets", "ISCSI MappedTo target not supported");
      rc = ZSW_ERR_FAILED;
      break;
    }
    gwWwnText(t.MapToIdentity.Value.FC.PortName, v[6]);
    gwWwnText(t.MapToIdentity.Value.FC.NodeName, v[7]);
  }
  if (rc != ZSW_SUCCESS) return gwFailList(rc, pCount, ppTargets, list);
  *pCount = count;
  *ppTargets = list;
  return ZSW_SUCCESS;
}

// Collects the masks of all initiators into one flat list. Each initiator takes one exchange for
// its name and mask count, and a second one for the masks if it has some; the list grows in
// between.
extern "C" ZSW_RESULT_T zsw_gwGetLunMaskEntries(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, int* pCount,
                                                ZSW_LUNMASK_T** ppMasks) {
  if (hSwitch == nullptr || pCount == nullptr || ppMasks == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pCount = 0;
  *ppMasks = nullptr;
  ZSW_RESULT_T rc = gwCommonChecks(hSwitch, slotNo);
  int initiators = 0;
  if (rc == ZSW_SUCCESS) rc = gwReadCount(hSwitch, slotNo, "InitiatorCount", &initiators);
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_LUNMASK_T* list = nullptr;
  int total = 0;
  for (int i = 0; i < initiators && rc == ZSW_SUCCESS; ++i) {
    // Kept outside the inner block because the name is copied into each mask row after the first
    // group has been freed.
    ZSW_STRING_T name{};
    int masks = 0;
    {
      gwGroup group(ZSW_MGT_SMLGET);
      if (group.g == nullptr) rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
      for (const char* item : {"Type", "Name", "LUNMaskCount"})
        if (rc == ZSW_SUCCESS) rc = group.add("Oper.Blade.%d.Initiator.%d.%s", slotNo, i, item);
      if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(hSwitch, group.g, kGwExchangeMs);
      char* v[3] = {};
      for (char*& one : v)
        if (rc == ZSW_SUCCESS) rc = group.value(&one);
      // Leaves the loop over the initiators, not just the inner block, and ends at the common
      // failure exit.
      if (rc != ZSW_SUCCESS) break;
      if (gwInitiatorType(v[0]) != ZSW_ITYPE_ISCSI) {
        rc = ZSW_ERR_FAILED;
        break;
      }
      gwCopyText(name, sizeof name, v[1]);
      // A negative count, or one past the table's bound, is refused before
      // anything is allocated or asked for it.
      if ((rc = zsw_libReadCount(v[2], kGwMaxCount - total, &masks)) != ZSW_SUCCESS) {
        zsw__trace(ZSW_TRACE_ERRS, "zsw_gwGetLunMaskEntries", "LUN mask count out of range");
        break;
      }
    }
    if (masks == 0) continue;
    // Enlarges the list by this initiator's masks. With mask counts 3, 0 and 2 it holds 3 rows,
    // then 5, and the third initiator fills list[3] and list[4].
    void* block = list;
    if (zsw_libAllocMem(&block, sizeof(ZSW_LUNMASK_T) * static_cast<std::size_t>(total + masks)) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_gwGetLunMaskEntries", "calloc failed");
      rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
      break;
    }
    list = static_cast<ZSW_LUNMASK_T*>(block);
    std::memset(&list[total], 0, sizeof(ZSW_LUNMASK_T) * static_cast<std::size_t>(masks));
    gwGroup group(ZSW_MGT_SMLGET);
    // Sets rc instead of returning, so the steps below are skipped and the list is freed at the
    // end.
    if (group.g == nullptr) rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
    for (int j = 0; j < masks && rc == ZSW_SUCCESS; ++j)
      for (const char* item : {"LUN", "VendorID", "TargetType", "TargetWWNN", "TargetWWPN"})
        if (rc == ZSW_SUCCESS) rc = group.add("Oper.Blade.%d.Initiator.%d.LUNMask.%d.%s", slotNo, i, j, item);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(hSwitch, group.g, kGwExchangeMs);
    for (int j = 0; j < masks && rc == ZSW_SUCCESS; ++j) {
      ZSW_LUNMASK_T& m = list[total + j];
      char* v[5] = {};
      for (char*& one : v)
        if (rc == ZSW_SUCCESS) rc = group.value(&one);
      if (rc != ZSW_SUCCESS) break;
      m.InitiatorID.Type = ZSW_ITYPE_ISCSI;
      // Copies the whole array, terminator and padding included, so the Name field must be at
      // least as large as ZSW_STRING_T.
      std::memcpy(m.InitiatorID.Value.iSCSI.Name, name, sizeof name);
      m.LunNumber = zsw_libStrToInt32(v[0], 0);
      gwCopyText(m.LunVendor, sizeof m.LunVendor, v[1]);
      m.TargetID.Type = gwTargetType(v[2]);
      if (m.TargetID.Type != ZSW_TARGETTYPE_FC) {
        rc = ZSW_ERR_FAILED;
        break;
      }
      gwWwnText(m.TargetID.Value.FC.NodeName, v[3]);
      gwWwnText(m.TargetID.Value.FC.PortName, v[4]);
    }
    total += masks;
  }
  if (rc != ZSW_SUCCESS) return gwFailList(rc, pCount, ppMasks, list);
  *pCount = total;
  *ppMasks = list;
  return ZSW_SUCCESS;
}

namespace {

// Shared body for adding and removing a mask: both describe it by initiator name, target names and
// LUN number, and differ only in the closing command. An empty initiator name is refused here.
ZSW_RESULT_T gwLunMask(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, const char* initiatorName,
                     const ZSW_TARGET_ID_T* target, int lunNumber, const char* action) {
  if (hSwitch == nullptr || initiatorName == nullptr || target == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (gwCheckName(initiatorName, false) != ZSW_SUCCESS) return ZSW_ERR_INVALID_VALUE;
  ZSW_RESULT_T rc = gwCommonChecks(hSwitch, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  // Eight bytes become 16 hex digits, plus one place for the terminator.
  char wwnn[17], wwpn[17];
  zsw_ByteToStr(wwnn, target->Value.FC.NodeName, 8);
  zsw_ByteToStr(wwpn, target->Value.FC.PortName, 8);
  gwGroup group(ZSW_MGT_SMLSET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  rc = group.add("Cmd.Blade.%d.SetupLUNMask.InitiatorName.%s", slotNo, initiatorName);
  if (rc == ZSW_SUCCESS) rc = group.add("Cmd.Blade.%d.SetupLUNMask.TargetWWNN.%s", slotNo, wwnn);
  if (rc == ZSW_SUCCESS) rc = group.add("Cmd.Blade.%d.SetupLUNMask.TargetWWPN.%s", slotNo, wwpn);
  if (rc == ZSW_SUCCESS) rc = group.add("Cmd.Blade.%d.SetupLUNMask.LUN.%d", slotNo, lunNumber);
  // The action names no mask itself, so it must follow the four setup commands in the same group.
  if (rc == ZSW_SUCCESS) rc = group.add("Cmd.Blade.%d.%s", slotNo, action);
  if (rc != ZSW_SUCCESS) return rc;
  return gwRunChanges(hSwitch, group);
}

}  // namespace

extern "C" ZSW_RESULT_T zsw_gwAddISCSILunMask(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, const char* initiatorName,
                                              const ZSW_TARGET_ID_T* pTargetIdentifier, int lunNumber) {
  return gwLunMask(hSwitch, slotNo, initiatorName, pTargetIdentifier, lunNumber, "AddLUNMask");
}

extern "C" ZSW_RESULT_T zsw_gwRemoveISCSILunMask(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, const char* initiatorName,
                                                 const ZSW_TARGET_ID_T* pTargetIdentifier, int lunNumber) {
  return gwLunMask(hSwitch, slotNo, initiatorName, pTargetIdentifier, lunNumber, "RemoveLUNMask");
}
