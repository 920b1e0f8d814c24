// Switch-wide actions: fault lists, inter-CPU link status, switch-over, the
// support file (dumped by the switch, fetched by FTP), resets, shutdown,
// the locator beacon and the donor groups.
#include "zsw_swops.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsw_events.h"
#include "zsw_fabric.h"
#include "zsw_ftp.h"
#include "zsw_lib.h"
#include "zsw_secret.h"
#include "zsw_smlmsg.h"
#include "zsw_switch.h"
#include "zsw_threads.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

// Passed to the group exchanges of the list readers and to the protocol command that sets the
// beacon. The hot start gets a second more, and the support dump up to two minutes before scaling,
// because zsw_swWaitForEvent stretches its timeout through zsw_answerMs.
constexpr std::uint32_t kExchangeMs = 5000;
constexpr std::uint32_t kHotStartMs = 6000;
constexpr std::uint32_t kSupportWaitMs = 120000;

// Owns one message group for the length of a scope, so the many early returns below need no
// cleanup of their own. Creation can fail and leave g null, so test it before adding a command.
struct Group {
  ZSW_SML_MSGGROUP_T* g;
  explicit Group(ZSW_MSGGROUP_TYPE_T type) : g(zsw_smlMgCreate(type)) {}
  ~Group() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  // A copy would free the same group a second time when it goes out of scope.
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
};

// The command text carries the whole action; whatever the call leaves in the local value buffer is
// dropped, and callers see only the result code.
ZSW_RESULT_T smlSet(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_STRING_T value{};
  return zsw_smlSetAttribute(connection, command, value);
}

// Callers reuse one buffer for several requests. Emptying it first keeps the text of an earlier
// answer from being read as the new one if the call writes nothing.
ZSW_RESULT_T smlGet(ZSW_CONNECTION_T* connection, const char* command, ZSW_STRING_T value) {
  value[0] = '\0';
  return zsw_smlGetAttribute(connection, command, value);
}

// Admin rights are kept after a successful command (the switch may go away
// with them); a failed command gives them back.
ZSW_RESULT_T adminCommand(ZSW_CONNECTION_T* connection, const char* command, bool release) {
  // If the rights are refused there is nothing to give back, so this failure returns directly.
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = smlSet(connection, command);
  // The result of giving the rights back is ignored here, so the caller sees why the command
  // itself failed.
  if (rc != ZSW_SUCCESS) {
    smlSet(connection, "Cmd.Switch.RelAdmin");
    return rc;
  }
  // With release set, a failed release becomes the result even though the command has already
  // taken effect.
  return release ? smlSet(connection, "Cmd.Switch.RelAdmin") : ZSW_SUCCESS;
}

// Any result other than success counts as false, so an error during the check reads the same as a
// missing feature.
bool has(ZSW_CONNECTION_T* connection, ZSW_SWITCHFEATURE_T feature) {
  return zsw_connCheckFeature(connection, feature) == ZSW_SUCCESS;
}

std::int32_t decimal(const char* text) { return zsw_libStrToInt32(text, 0); }

// Allocates at least one element, because calloc may return null for a size of zero. Null
// therefore means that memory ran out, and an empty list is still a pointer to free. The memory
// comes from calloc and belongs to std::free.
template <typename T>
T* zeroed(int count) {
  return static_cast<T*>(std::calloc(static_cast<std::size_t>(count > 0 ? count : 1), sizeof(T)));
}

// The text need not end at length, so a piece from the middle of a longer string can be copied.
// The limit is taken from the type, since out is only a pointer inside the function and its own
// sizeof would be the size of a pointer.
void copyField(ZSW_STRING_T out, const char* text, std::size_t length) {
  // The field holds 255 characters; a longer text is cut there.
  if (length > sizeof(ZSW_STRING_T) - 1) length = sizeof(ZSW_STRING_T) - 1;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

// Shared by both fault lists: a negative slot asks the switch as a whole, any other slot asks that
// blade. It reads the count, queues one request per fault, sends them in a single exchange and
// parses the answers by index. The outputs are filled only after every record has parsed, so a
// failure leaves a count of 0 and a null list.
ZSW_RESULT_T faultList(ZSW_CONNECTION_T* connection, int slot, int* pFaultCount, ZSW_FAULT_RECORD_T** pFaultList) {
  *pFaultCount = 0;
  *pFaultList = nullptr;
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  char command[sizeof(ZSW_SML_STR)];
  ZSW_STRING_T value;
  if (slot < 0) {
    std::snprintf(command, sizeof command, "Oper.Switch.FaultCount");
  } else {
    std::snprintf(command, sizeof command, "Oper.Blade.%d.FaultCount", slot);
  }
  ZSW_RESULT_T rc = smlGet(connection, command, value);
  if (rc != ZSW_SUCCESS) return rc;
  // One request and one record per fault: a count past any list the library
  // walks is refused before anything is asked or allocated.
  int count = 0;
  if ((rc = zsw_libReadCount(value, kZswFabricWalkLimit, &count)) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_smlSwitchGetFaultList", "fault count out of range");
    return rc;
  }
  // No faults is a success with a null list, so callers must go by the result code and the count,
  // not by the pointer.
  if (count == 0) return ZSW_SUCCESS;
  // Requests are added in index order because the loop that parses the answers takes response i
  // for fault i.
  for (int i = 0; i < count; ++i) {
    if (slot < 0) {
      std::snprintf(command, sizeof command, "Oper.Switch.Fault.%d", i);
    } else {
      std::snprintf(command, sizeof command, "Oper.Blade.%d.Fault.%d", slot, i);
    }
    rc = zsw_smlMgAddCommand(group.g, command);
    if (rc != ZSW_SUCCESS) return rc;
  }
  rc = zsw_smlMgExchange(connection, group.g, kExchangeMs);
  if (rc != ZSW_SUCCESS) return rc;
  auto* list = zeroed<ZSW_FAULT_RECORD_T>(count);
  if (list == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // The first failure ends the loop, and the whole list is then freed; a partly parsed list is not
  // handed out.
  for (int i = 0; i < count && rc == ZSW_SUCCESS; ++i) {
    char* text = nullptr;
    rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, i), &text);
    // A missing text is passed on as an empty one. It holds no '|', so the parser answers
    // ZSW_ERR_INVALID_RESPONSE instead of reading through a null pointer.
    if (rc == ZSW_SUCCESS) rc = zsw_smlParseFaultValue(text != nullptr ? text : "", &list[i]);
  }
  if (rc != ZSW_SUCCESS) {
    std::free(list);
    return rc;
  }
  *pFaultCount = count;
  *pFaultList = list;
  return ZSW_SUCCESS;
}

// Queues the requests for one blade into the caller's group without sending them, so two blades
// can share one exchange. The count it stores is what the caller later needs to tell which
// responses belong to which blade.
ZSW_RESULT_T iccEntries(ZSW_CONNECTION_T* connection, int slot, ZSW_SML_MSGGROUP_T* group, int* count) {
  char command[sizeof(ZSW_SML_STR)];
  ZSW_STRING_T value;
  std::snprintf(command, sizeof command, "Oper.Blade.%d.ICCEntries", slot);
  ZSW_RESULT_T rc = smlGet(connection, command, value);
  if (rc != ZSW_SUCCESS) return rc;
  // Three requests and one record per entry, as for a fault list.
  if ((rc = zsw_libReadCount(value, kZswFabricWalkLimit, count)) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_smlGetInterconnectStatus", "entry count out of range");
    return rc;
  }
  for (int i = 0; i < *count; ++i) {
    // The order of these three names is a contract with zsw_smlGetInterconnectStatus, which reads
    // the state at 3*j, the LSDBID at 3*j+1 and the reason at 3*j+2. A name added or moved here
    // must be matched there.
    for (const char* item : {"State", "LSDBID", "IsoReason"}) {
      std::snprintf(command, sizeof command, "Oper.Blade.%d.ICC.%d.%s", slot, i, item);
      rc = zsw_smlMgAddCommand(group, command);
      if (rc != ZSW_SUCCESS) return rc;
    }
  }
  return ZSW_SUCCESS;
}

// Returns 1 for a blade type of exactly "IO" and 0 otherwise, the reverse of the strcmp
// convention.
int compareDonor(const char* blade) { return std::strcmp(blade, "IO") == 0; }

}  // namespace

// Waits for an event that the predicate accepts by listening in rounds until the scaled time has
// run out. On success the event is not null and the caller must free it.
ZSW_RESULT_T zsw_swWaitForEvent(ZSW_CONNECTION_T* connection, ZSW_LISTEN_CALLBACK_T predicate, void* data,
                                std::uint32_t timeoutMs, ZSW_EVENTOBJ_T** event) {
  if (event == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *event = nullptr;
  // An awaited notification is an answer too.
  const std::uint32_t scaled = zsw_answerMs(timeoutMs);
  // Listening stays on between the wake-ups of the loop: an event that came
  // between two of them would otherwise be dropped. A caller that armed the
  // listener before its request keeps it armed.
  const bool own = !zsw_connListenerArmed(connection, predicate, data);
  // Armed before the clock starts and disarmed on the single way out of the loop. Only a listener
  // armed here is disarmed here, so one that the caller set up survives this call.
  if (own) zsw_connArmListener(connection, predicate, data);
  ZSW_RESULT_T rc = ZSW_ERR_NO_RESPONSE;
  ZSW_REALTIME_T start;
  zsw_RTime(&start);
  for (;;) {
    ZSW_REALTIME_T now;
    zsw_RTime(&now);
    // The nanosecond part may be negative and corrects the seconds. From 10.9 s to 12.1 s gives 2
    // * 1000 - 800 = 1200 ms.
    const std::int64_t elapsed =
        (static_cast<std::int64_t>(now.tv_sec) - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= scaled) {
      rc = ZSW_ERR_NO_RESPONSE;
      break;
    }
    // Back to the unscaled milliseconds the listener scales itself.
    const std::uint64_t left = static_cast<std::uint64_t>(scaled - elapsed) * timeoutMs / (scaled != 0 ? scaled : 1);
    // With a timeout of 1000 ms scaled to 3000 and 1500 ms gone, left is 1500 * 1000 / 3000 = 500.
    // Close to the end the division can give 0, for instance 1 * 1000 / 3000, and the listener is
    // then given 1 ms instead of a zero timeout.
    rc = zsw_connListenForEvent(connection, predicate, data, static_cast<std::uint32_t>(left > 0 ? left : 1), event);
    // A success without an event is not an answer, so the loop listens again for the time that
    // remains.
    if (rc == ZSW_SUCCESS && *event != nullptr) break;
    // A round that ends without a response is not final either, as only the clock check above
    // decides that. Any other error ends the wait at once.
    if (rc != ZSW_SUCCESS && rc != ZSW_ERR_NO_RESPONSE) break;
  }
  if (own) zsw_connDisarmListener(connection);
  return rc;
}

// Takes a fault text of the form stamp|name|description. The stamp is converted first, so a bad
// date leaves the name and description of the record untouched.
ZSW_RESULT_T zsw_smlParseFaultValue(const char* value, ZSW_FAULT_RECORD_T* record) {
  if (value == nullptr || record == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const char* first = std::strchr(value, '|');
  if (first == nullptr) return ZSW_ERR_INVALID_RESPONSE;
  const char* second = std::strchr(first + 1, '|');
  // The stamp with its zone must be exactly 28 characters long. The fixed offsets of the copies
  // below depend on this check.
  if (second == nullptr || first - value != 28) return ZSW_ERR_INVALID_RESPONSE;
  // Drop the zone word and its blank: "Tue Mar 04 05:06:07 UTC 2025".
  char stamp[25];
  // The first 20 characters run through the blank after the time, the zone and its blank take 20
  // to 23, and the year starts at 24. The example becomes "Tue Mar 04 05:06:07 2025", which is 24
  // characters and the terminator.
  std::memcpy(stamp, value, 20);
  std::memcpy(stamp + 20, value + 24, 4);
  stamp[24] = '\0';
  const ZSW_RESULT_T rc = zsw_smlCnvTimestampToZSWTime(&record->TimeStamp, stamp);
  if (rc != ZSW_SUCCESS) return rc;
  copyField(record->FaultName, first + 1, static_cast<std::size_t>(second - first - 1));
  // Everything after the second bar belongs to the description, further bars included:
  // "...|Fan|Fan 2 failed|slot 3" gives the name "Fan" and the description "Fan 2 failed|slot 3".
  copyField(record->Description, second + 1, std::strlen(second + 1));
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_smlSwitchGetFaultList(ZSW_CONNECTION_T* connection, int* pFaultCount,
                                       ZSW_FAULT_RECORD_T** pFaultList) {
  // The slot of -1 selects the switch-wide commands in faultList.
  return faultList(connection, -1, pFaultCount, pFaultList);
}

ZSW_RESULT_T zsw_smlBladeGetFaultList(ZSW_CONNECTION_T* connection, int slotNo, int* pFaultCount,
                                      ZSW_FAULT_RECORD_T** pFaultList) {
  // A negative slot would silently ask for the switch-wide list here; the exported front end
  // refuses it beforehand.
  return faultList(connection, slotNo, pFaultCount, pFaultList);
}

// Collects the link entries of the blades in slots 8 and 9 into one list, slot 8 first. Without
// entries it succeeds with a null list and a count of 0.
ZSW_RESULT_T zsw_smlGetInterconnectStatus(ZSW_CONNECTION_T* connection, ZSW_INTERCONNECT_STATUS_T** pStatus,
                                          int* pCnt) {
  *pStatus = nullptr;
  *pCnt = 0;
  Group group(ZSW_MGT_SMLGET);
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  int blade8 = 0, blade9 = 0;
  // Slot 8 must be queued before slot 9, because the fill loop takes the first blade8 entries as
  // those of slot 8.
  ZSW_RESULT_T rc = iccEntries(connection, 8, group.g, &blade8);
  if (rc == ZSW_SUCCESS) rc = iccEntries(connection, 9, group.g, &blade9);
  if (rc != ZSW_SUCCESS) return rc;
  const int count = blade8 + blade9;
  if (count == 0) return ZSW_SUCCESS;
  rc = zsw_smlMgExchange(connection, group.g, kExchangeMs);
  if (rc != ZSW_SUCCESS) return rc;
  auto* list = zeroed<ZSW_INTERCONNECT_STATUS_T>(count);
  if (list == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  *pStatus = list;
  *pCnt = count;
  // With two entries on slot 8 and one on slot 9, j = 2 reads responses 6, 7 and 8 and becomes
  // slot 9 with index 0.
  for (int j = 0; j < count; ++j) {
    char* state = nullptr;
    char* lsdb = nullptr;
    char* reason = nullptr;
    rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, 3 * j), &state);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, 3 * j + 1), &lsdb);
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, 3 * j + 2), &reason);
    if (rc != ZSW_SUCCESS) {
      // No half-filled list goes out with a failure: its zero entries would
      // read as connections in an unknown state.
      std::free(list);
      *pStatus = nullptr;
      *pCnt = 0;
      return rc;
    }
    ZSW_INTERCONNECT_STATUS_T& e = list[j];
    e.slotNo = j < blade8 ? 8 : 9;
    e.ICCIndex = j < blade8 ? j : j - blade8;
    e.ICCState = static_cast<ZSW_HALDER_CPU_ICC_STATE_T>(zsw_smlCnvICCStateToZSWICCState(state != nullptr ? state : ""));
    // The LSDBID text is hexadecimal, so "1F" is stored as 31. A missing text gives 0.
    e.LSDBID = static_cast<std::int32_t>(std::strtoul(lsdb != nullptr ? lsdb : "0", nullptr, 16));
    e.IsoReason = static_cast<ZSW_HALDER_CPU_ICC_ISOREASON_T>(
        zsw_smlCnvICCIsoReasonToZSWICCIsoReason(reason != nullptr ? reason : ""));
  }
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_smlSwitchOver(ZSW_CONNECTION_T* connection) {
  return adminCommand(connection, "Cmd.Switch.FTFailover", false);
}

// Matches on the event code alone, so a dump that the switch reports as failed ends the wait too.
// The caller has to look at the event text to tell the two apart.
int zsw_compareSupportComplete(const ZSW_EVENTOBJ_T* pEventObj, void*) {
  return pEventObj != nullptr && pEventObj->Event.Code == ZSW_EVENT_CREATE_SUPPORT_DONE ? 1 : 0;
}

// Registers for the completion event if the connection is not registered yet, starts the dump,
// waits for the event, fetches the file by FTP and withdraws the notification. The caller must
// pass in a null buffer pointer, as the front end does, because the last step may free it.
ZSW_RESULT_T zsw_smlGetSupportFile(ZSW_CONNECTION_T* connection, std::uint8_t** imageBuf, int* imageSize,
                                   ZSW_DUMPSUPPORT_CALLBACK_T callback) {
  static constexpr char kFn[] = "zsw_smlGetSupportFile";
  std::uint8_t wwn[8] = {};
  zsw_connGetWWN(connection, wwn);
  // Room for two characters for each of the 8 bytes and the terminator. The name becomes part of
  // both notification commands.
  char name[17];
  zsw_ByteToStr(name, wwn, 8);
  char notify[sizeof(ZSW_SML_STR)];
  ZSW_BOOLEAN_T registered = ZSW_FALSE;
  zsw_enIsRegistered(connection, &registered);
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  if (registered == ZSW_FALSE) {
    std::snprintf(notify, sizeof notify, "Notify.Switch.SupportComplete.%i_%s.Ack.True.Reg.True",
                  static_cast<int>(ZSW_EVENT_CREATE_SUPPORT_DONE), name);
    rc = smlSet(connection, notify);
    if (rc != ZSW_SUCCESS) return rc;
  }
  ZSW_EVENTOBJ_T* event = nullptr;
  {
    // Listening before the request: the switch may be done before its reply is read.
    ZswArmedListener listening(connection, zsw_compareSupportComplete, nullptr);
    rc = smlSet(connection, "Cmd.Switch.DumpSupport");
    // A refused dump still withdraws the notification registered for it below.
    if (rc == ZSW_SUCCESS) rc = zsw_swWaitForEvent(connection, zsw_compareSupportComplete, nullptr, kSupportWaitMs, &event);
  }
  if (rc == ZSW_SUCCESS) {
    // The file is fetched only if the event says "Passed", the connection is out of band and the
    // firmware is above 0x103002A; otherwise the result is ZSW_ERR_FAILED and no FTP session is
    // opened. The null test must stay first because the next one reads the event.
    if (event == nullptr || std::strcmp(event->Event.Text, "Passed") != 0 ||
        zsw_connGetConnectMethod(connection) != ZSW_CM_OUTBAND || zsw_connGetRevision(connection) <= 0x103002A) {
      rc = ZSW_ERR_FAILED;
    } else {
      char user[80], password[80];
      zsw_ftpGetAccount(user, sizeof user, password, sizeof password);
      SOCKET control = -1;
      rc = zsw_ftpOpenCMDSocket(zsw_connGetIPAddr(connection), user, password, nullptr, &control);
      // Wiped before the result of the open is looked at, so the password does not stay on the
      // stack whether or not the login worked.
      zsw_swWipe(password, sizeof password);
      if (rc == ZSW_SUCCESS) {
        zsw__trace(ZSW_TRACE_INFO, kFn, "calling ftpGetBinary()");
        rc = zsw_ftpGetBinary(control, imageBuf, imageSize, "dump_support.tgz", callback);
        if (rc == ZSW_SUCCESS) {
          zsw__trace(ZSW_TRACE_INFO, kFn, "ftpGetBinary() passed");
          // Reports 100 only once the file has arrived. The flag that the callback may set is not
          // read, as there is nothing left to cancel.
          if (callback != nullptr) {
            ZSW_BOOLEAN_T ignored = ZSW_FALSE;
            callback(100, &ignored);
          }
        }
        // The image is already in memory by now, so a failed close is traced but does not change
        // the result.
        if (zsw_ftpCloseCMDSocket(control) != ZSW_SUCCESS) {
          zsw__trace(ZSW_TRACE_WARNINGS, "zsw_getSupportFile", "zsw_ftpCloseCMDSocket failed");
        }
      }
    }
    std::free(event);
  }
  // Asked again because the registration may have changed during the long wait. Whether to
  // withdraw depends on this answer, not on the one from the start.
  zsw_enIsRegistered(connection, &registered);
  if (registered == ZSW_FALSE) {
    std::snprintf(notify, sizeof notify, "Notify.Switch.SupportComplete.%i_%s.Ack.False.Reg.False",
                  static_cast<int>(ZSW_EVENT_CREATE_SUPPORT_DONE), name);
    const ZSW_RESULT_T withdrawn = smlSet(connection, notify);
    // An earlier error takes precedence over a failed withdrawal. If the withdrawal is the only
    // failure, the fetched image is freed, so that a failing call does not leave the caller with a
    // buffer to release.
    if (rc == ZSW_SUCCESS && withdrawn != ZSW_SUCCESS) {
      rc = withdrawn;
      std::free(*imageBuf);
      *imageBuf = nullptr;
      *imageSize = 0;
    }
  }
  return rc;
}

ZSW_RESULT_T zsw_smlSwitchForceReset(ZSW_CONNECTION_T* connection) {
  return adminCommand(connection, "Cmd.Switch.Reset", false);
}

ZSW_RESULT_T zsw_smlSwitchForcePostReset(ZSW_CONNECTION_T* connection) {
  return adminCommand(connection, "Cmd.Switch.PostReset", false);
}

ZSW_RESULT_T zsw_smlSwitchForceShutdown(ZSW_CONNECTION_T* connection) {
  return adminCommand(connection, "Cmd.Switch.Shutdown", false);
}

// Does by hand what adminCommand does for the other resets, because the restart needs its own
// timeout and a lost connection must not count as a failure straight away.
ZSW_RESULT_T zsw_smlSwitchForceHotReset(ZSW_CONNECTION_T* connection) {
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  {
    Group group(ZSW_MGT_SMLSET);
    if (group.g == nullptr) {
      rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
    } else {
      rc = zsw_smlMgAddCommand(group.g, "Cmd.Switch.HotStart");
      if (rc == ZSW_SUCCESS) {
        rc = zsw_smlMgExchange(connection, group.g, kHotStartMs);
        // The switch restarting under us is how a hot reset usually ends.
        if (rc == ZSW_SUCCESS || rc == ZSW_ERR_NO_RESPONSE || rc == ZSW_ERR_CONNECTION_LOST) {
          // In these three cases the verdict on the responses replaces the result of the exchange.
          // Any other exchange error is kept as it is.
          rc = zsw_smlMgVerifyResponseList(group.g);
        }
      }
    }
  }
  // The rights are given back only after a failure; after a success they stay with the connection,
  // as with the other resets.
  if (rc != ZSW_SUCCESS) smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc;
}

ZSW_RESULT_T zsw_umSwitchForceReset(ZSW_CONNECTION_T* connection) {
  std::uint8_t message[20] = {};
  ZSW_FCADDR_T address{};
  zsw_connGetFCAddr(connection, &address);
  if (zsw_umInitMsgHdr(message, sizeof message, &address, ZSW_UM_CMD_RESET) == ZSW_SUCCESS) {
    // The checksum covers the whole message, so it has to be set after the header has been filled
    // in.
    zsw_umSetChksum(message, sizeof message);
    std::uint8_t reply[64];
    // The switch resets instead of answering: no answer or a dropped link is
    // the reset. An answer that carries an error is the switch refusing it.
    const ZSW_RESULT_T rc = zsw_connExchangeMsgs(connection, message, sizeof message, reply, sizeof reply, 0, 0);
    if (rc != ZSW_SUCCESS && rc != ZSW_ERR_NO_RESPONSE && rc != ZSW_ERR_CONNECTION_LOST) return rc;
  }
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_smlSwitchGetBeacon(ZSW_CONNECTION_T* connection, ZSW_BEACON_STATUS_T* pStatus) {
  ZSW_STRING_T value;
  const ZSW_RESULT_T rc = smlGet(connection, "Oper.Switch.IsBeaconOn", value);
  if (rc != ZSW_SUCCESS) return rc;
  *pStatus = zsw_smlCnvToZSWBoolean(value) == ZSW_TRUE ? ZSW_BS_ON : ZSW_BS_OFF;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_umSwitchGetBeacon(ZSW_CONNECTION_T* connection, ZSW_BEACON_STATUS_T* pStatus) {
  ZSW_GET_BEACON_RET_T reply{};
  const ZSW_RESULT_T rc = zsw_umLoadBeaconStatus(connection, &reply);
  if (rc != ZSW_SUCCESS) return rc;
  *pStatus = reply.id_switch != 0 ? ZSW_BS_ON : ZSW_BS_OFF;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_smlSwitchSetBeacon(ZSW_CONNECTION_T* connection, ZSW_BEACON_STATUS_T status) {
  // The switch stays up after this command, so the admin rights are released straight away. Any
  // status other than ZSW_BS_ON switches the beacon off.
  return adminCommand(connection, status == ZSW_BS_ON ? "Cmd.Switch.Beacon.True" : "Cmd.Switch.Beacon.False", true);
}

ZSW_RESULT_T zsw_umSwitchSetBeacon(ZSW_CONNECTION_T* connection, ZSW_BEACON_STATUS_T status) {
  return zsw_umSimpleCommand(connection, status == ZSW_BS_ON ? 20 : 21, kExchangeMs);
}

// Firmware above 0x4000000 lists its donor groups itself; for older firmware the list is put
// together from the credit pools of the blades. The outputs are written only on success, and even
// an empty list is then an allocated array that the caller must free.
ZSW_RESULT_T zsw_smlSwitchGetDonorGroups(ZSW_CONNECTION_T* connection, int* pGroupCount,
                                         ZSW_DONOR_GROUP_T** pGroupList) {
  static constexpr char kFn[] = "zsw_smlSwitchGetDonorGroups";
  ZSW_STRING_T value;
  char command[sizeof(ZSW_SML_STR)];
  ZSW_DONOR_GROUP_T* list = nullptr;
  int filled = 0;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  if (zsw_connGetRevision(connection) > 0x4000000) {
    rc = smlGet(connection, "Oper.Switch.DonorGroups", value);
    if (rc != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "get DonorGroup count failed");
      return rc;
    }
    // Two requests and one record per group, as for a fault list.
    int count = 0;
    if ((rc = zsw_libReadCount(value, kZswFabricWalkLimit, &count)) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "DonorGroup count out of range");
      return rc;
    }
    list = zeroed<ZSW_DONOR_GROUP_T>(count);
    if (list == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    // Each group needs two separate requests. An error in either one drops the whole list below,
    // including the groups already read.
    for (int i = 0; i < count && rc == ZSW_SUCCESS; ++i) {
      std::snprintf(command, sizeof command, "Oper.Switch.DonorGroupCredits.%i", i);
      rc = smlGet(connection, command, value);
      if (rc != ZSW_SUCCESS) break;
      list[i].Credits = decimal(value);
      std::snprintf(command, sizeof command, "Oper.Switch.DonorGroupBlade.%i", i);
      rc = smlGet(connection, command, value);
      if (rc != ZSW_SUCCESS) break;
      list[i].SlotNo = decimal(value);
      filled = i + 1;
    }
  } else {
    int slots = 0;
    rc = zsw_connGetSlotCount(connection, &slots);
    if (rc != ZSW_SUCCESS) return rc;
    // A slot yields at most one group, so an array of one record per slot cannot overflow in the
    // loop over the blades.
    list = zeroed<ZSW_DONOR_GROUP_T>(slots > 0 ? slots : 1);
    if (list == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    // A switch without blades has its single credit pool under slot 0.
    if (!has(connection, ZSW_SF_BLADED)) {
      rc = smlGet(connection, "Oper.Blade.0.CreditPool", value);
      if (rc == ZSW_SUCCESS) {
        list[0].Credits = decimal(value);
        list[0].SlotNo = 0;
        filled = 1;
      }
    } else {
      for (int s = 0; s < slots && rc == ZSW_SUCCESS; ++s) {
        std::snprintf(command, sizeof command, "Oper.Blade.%i.Type", s);
        rc = smlGet(connection, command, value);
        // A failed request also takes this continue, but the loop condition then sees the error
        // and stops, so it still reaches the caller. Blades of another type are skipped.
        if (rc != ZSW_SUCCESS || !compareDonor(value)) continue;
        std::snprintf(command, sizeof command, "Oper.Blade.%i.CreditPool", s);
        rc = smlGet(connection, command, value);
        if (rc != ZSW_SUCCESS) break;
        // The list is packed while SlotNo keeps the real slot: with "IO" blades only in slots 1
        // and 3, list[0] has slot 1 and list[1] has slot 3.
        list[filled].Credits = decimal(value);
        list[filled].SlotNo = s;
        ++filled;
      }
    }
  }
  if (rc != ZSW_SUCCESS) {
    std::free(list);
    return rc;
  }
  *pGroupCount = filled;
  *pGroupList = list;
  return ZSW_SUCCESS;
}

// Only the number of groups comes from the reply, one for every four ports: 16 ports give 4
// groups. The records themselves stay zeroed, so Credits and SlotNo carry no information here.
ZSW_RESULT_T zsw_umSwitchGetDonorGroups(ZSW_CONNECTION_T* connection, int* pGroupCount,
                                        ZSW_DONOR_GROUP_T** pGroupList) {
  ZSW_GET_ALL_PORTS_STATE_RET_T reply{};
  const ZSW_RESULT_T rc = zsw_umLoadAllPortsState(connection, &reply);
  if (rc != ZSW_SUCCESS) return rc;
  *pGroupCount = reply.num_of_ports / 4;
  *pGroupList = zeroed<ZSW_DONOR_GROUP_T>(*pGroupCount);
  return *pGroupList != nullptr ? ZSW_SUCCESS : ZSW_ERR_MEMORY_ALLOC_ERROR;
}

// ---- Front ends ----------------------------------------------------------------

extern "C" {

// The pointers are tested before the feature, and the outputs are not touched until the
// implementation runs. After a failed feature check they still hold whatever the caller had in
// them.
ZSW_RESULT_T zsw_swSwitchGetFaultList(ZSW_SWITCH_HANDLE_T hSwitch, int* pFaultCount, ZSW_FAULT_RECORD_T** pFaultList) {
  if (hSwitch == nullptr || pFaultCount == nullptr || pFaultList == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_ENH_FAULT_MON);
  if (rc != ZSW_SUCCESS) return rc;
  return zsw_smlSwitchGetFaultList(hSwitch, pFaultCount, pFaultList);
}

ZSW_RESULT_T zsw_swBladeGetFaultList(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, int* pFaultCount,
                                     ZSW_FAULT_RECORD_T** pFaultList) {
  if (hSwitch == nullptr || pFaultCount == nullptr || pFaultList == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // faultList reads a negative slot as the whole switch, so it has to be stopped here.
  if (slotNo < 0) return ZSW_ERR_INVALID_VALUE;
  ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_BLADED);
  if (rc == ZSW_SUCCESS) rc = zsw_connCheckFeature(hSwitch, ZSW_SF_ENH_FAULT_MON);
  if (rc != ZSW_SUCCESS) return rc;
  return zsw_smlBladeGetFaultList(hSwitch, slotNo, pFaultCount, pFaultList);
}

ZSW_RESULT_T zsw_swGetInterconnectStatus(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_INTERCONNECT_STATUS_T** pStatus, int* pCnt) {
  if (hSwitch == nullptr || pStatus == nullptr || pCnt == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_INTERCONNECT);
  if (rc != ZSW_SUCCESS) return rc;
  // Only this platform with a revision from 0x6060000 upwards gets through; the implementation
  // relies on its fixed slots 8 and 9.
  if (zsw_connGetPlatform(hSwitch) != ZSW_PFM_HALDER || zsw_connGetRevision(hSwitch) <= 0x605FFFF) {
    return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  }
  return zsw_smlGetInterconnectStatus(hSwitch, pStatus, pCnt);
}

ZSW_RESULT_T zsw_swSwitchOver(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_CPUFAILOVER);
  if (rc != ZSW_SUCCESS) return rc;
  // The same platform and revision limit as for the interconnect status, checked after the
  // failover feature.
  if (zsw_connGetPlatform(hSwitch) != ZSW_PFM_HALDER || zsw_connGetRevision(hSwitch) <= 0x605FFFF) {
    return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  }
  return zsw_smlSwitchOver(hSwitch);
}

ZSW_RESULT_T zsw_swGetSupportFile(ZSW_SWITCH_HANDLE_T hSwitch, std::uint8_t** imageBuf, int* imageSize,
                                  ZSW_DUMPSUPPORT_CALLBACK_T callback) {
  if (hSwitch == nullptr || imageBuf == nullptr || imageSize == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *imageBuf = nullptr;
  *imageSize = 0;
  // The outputs are already cleared at this point, so a refusal leaves a null buffer and a size of
  // 0. The implementation depends on that too, since it may free the buffer pointer.
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlGetSupportFile(hSwitch, imageBuf, imageSize, callback);
}

ZSW_RESULT_T zsw_swSwitchForcePostReset(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml:
      // Revisions from 0x2000000 upwards pass.
      if (zsw_connGetRevision(hSwitch) <= 0x1FFFFFF) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
      return zsw_smlSwitchForcePostReset(hSwitch);
    // This protocol has no separate command for it here, so the switch gets the same reset as from
    // zsw_swSwitchForceReset.
    case ZswRoute::Um: return zsw_umSwitchForceReset(hSwitch);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swSwitchForceReset(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlSwitchForceReset(hSwitch);
    case ZswRoute::Um: return zsw_umSwitchForceReset(hSwitch);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swSwitchForceHotReset(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  // Checked after the route, so a switch on another protocol answers ZSW_ERR_COMMAND_NOT_SUPPORTED
  // whatever its features are.
  const ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_HOT_RESET);
  if (rc != ZSW_SUCCESS) return rc;
  return zsw_smlSwitchForceHotReset(hSwitch);
}

ZSW_RESULT_T zsw_swSwitchForceShutdown(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlSwitchForceShutdown(hSwitch);
}

ZSW_RESULT_T zsw_swSwitchGetBeacon(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BEACON_STATUS_T* pStatus) {
  if (hSwitch == nullptr || pStatus == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pStatus = ZSW_BS_OFF;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml:
      // Reading the beacon needs a revision above 0x1020008. The status was set to off before
      // this, so a refused caller still finds a defined value.
      if (zsw_connGetRevision(hSwitch) <= 0x1020008) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
      return zsw_smlSwitchGetBeacon(hSwitch, pStatus);
    case ZswRoute::Um: return zsw_umSwitchGetBeacon(hSwitch, pStatus);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swSwitchSetBeacon(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BEACON_STATUS_T status) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlSwitchSetBeacon(hSwitch, status);
    case ZswRoute::Um: return zsw_umSwitchSetBeacon(hSwitch, status);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swSwitchGetDonorGroups(ZSW_SWITCH_HANDLE_T hSwitch, int* pGroupCount, ZSW_DONOR_GROUP_T** pGroupList) {
  if (hSwitch == nullptr || pGroupCount == nullptr || pGroupList == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *pGroupCount = 0;
  *pGroupList = nullptr;
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml:
      // Transparent mode is refused with its own code, so callers can tell it from a switch that
      // lacks the command. The check applies to this protocol only.
      if (zsw_connGetOperatingMode(hSwitch) == ZSW_OM_TRANSPARENT) return ZSW_ERR_NOT_SUPPORTED_BY_MODE;
      return zsw_smlSwitchGetDonorGroups(hSwitch, pGroupCount, pGroupList);
    case ZswRoute::Um: return zsw_umSwitchGetDonorGroups(hSwitch, pGroupCount, pGroupList);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

}  // extern "C"
