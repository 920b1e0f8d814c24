// Switch diagnostics: asynchronous port, blade and switch tests that the
// switch runs by itself (started, polled, read and cancelled here), and the
// synchronous port loopback that ends with the switch's notification.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_events.h"
#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_swops.h"
#include "zsw_switch.h"
#include "zsw_threads.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

// Timeout for each message-group exchange and each utility-message exchange. The single smlSet and
// smlGet calls do not take it.
constexpr std::uint32_t kExchangeMs = 5000;
// Used only for the wait on the loopback notification, which covers the running of the test itself
// and so is longer than one exchange.
constexpr std::uint32_t kLoopbackWaitMs = 30000;
constexpr std::uint16_t kUmPortTest = ZSW_UM_CMD_PORT_TEST;
// Chassis part of the port paths built with two numbers. The Halder result and status paths
// further down spell the 0 out in their text, so a change here does not reach them.
constexpr int kChassis = 0;

using Text = char[sizeof(ZSW_SML_STR)];

// The whole instruction travels in the attribute path, whose last part is the setting itself, such
// as ".True" or a number. The value buffer is therefore only a zeroed placeholder.
ZSW_RESULT_T smlSet(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_STRING_T value{};
  return zsw_smlSetAttribute(connection, command, value);
}

// Callers pass an uninitialised buffer, so it is made an empty string before the request and never
// holds stray stack bytes.
ZSW_RESULT_T smlGet(ZSW_CONNECTION_T* connection, const char* command, ZSW_STRING_T value) {
  value[0] = '\0';
  return zsw_smlGetAttribute(connection, command, value);
}

bool isSml(ZSW_CONNECTION_T* c) { return (zsw_connGetPlatform(c) & ZSW_PFM_SMAPI_MASK) != 0; }
bool isHalder(ZSW_CONNECTION_T* c) { return zsw_connGetPlatform(c) == ZSW_PFM_HALDER; }
// The bound is the last revision without the port tests: 0x0102FFFF is refused and 0x01030000 is
// accepted.
bool portTestsOffered(ZSW_CONNECTION_T* c) { return isSml(c) && zsw_connGetRevision(c) > 0x0102FFFF; }
// Works the same way for blade and switch tests, with 0x06000000 as the first accepted revision.
// It does not tell the platforms apart, so callers need isHalder or smlUnitTestStart for that.
bool bladeTestsOffered(ZSW_CONNECTION_T* c) { return isSml(c) && zsw_connGetRevision(c) > 0x05FFFFFF; }

// A slot the switch lacks is asked nothing and cancelled nothing: 8 for a
// negative one, and on a bladed switch for one past its chassis's slots.
// Without the bladed feature the switch alone knows its blades.
ZSW_RESULT_T bladeSlot(ZSW_CONNECTION_T* c, int slotNo) {
  if (slotNo < 0) return ZSW_ERR_INVALID_INSTANCE;
  // Any result but success counts as not bladed, so the slot number then goes on to the switch
  // unchecked apart from its sign.
  if (zsw_connCheckFeature(c, ZSW_SF_BLADED) != ZSW_SUCCESS) return ZSW_SUCCESS;
  int slots = 0;
  const ZSW_RESULT_T rc = zsw_connGetSlotCount(c, &slots);
  if (rc != ZSW_SUCCESS) return rc;
  // Slots count from 0: with 8 slots, 7 is the last one accepted and 8 is refused.
  return slotNo >= slots ? ZSW_ERR_INVALID_INSTANCE : ZSW_SUCCESS;
}

// Scope guard for the connection's data lock. Taking it can fail, so each user must test held
// right after construction and return ZSW_ERR_SYNCH_FAILURE if it is false; the destructor opens
// only a lock that was really taken.
struct DataLock {
  ZSW_DATALOCK_T* lock;
  bool held;
  explicit DataLock(ZSW_CONNECTION_T* c) : lock(c->dataLock), held(zsw_mtCloseLock(c->dataLock) != 0) {}
  ~DataLock() {
    if (held) zsw_mtOpenLock(lock);
  }
  // A copy would open the same lock a second time when it is destroyed.
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;
};

// Every failure after the admin request gives the rights back; success
// returns the release's own result.
struct Admin {
  // There is no destructor doing this: each return after a granted admin request has to go through
  // finish, or the rights stay taken.
  ZSW_CONNECTION_T* c;
  // The release is sent first, whatever rc says, and an earlier failure then outranks a failed
  // release, so the caller sees the cause and not the aftermath.
  ZSW_RESULT_T finish(ZSW_RESULT_T rc) const {
    const ZSW_RESULT_T released = smlSet(c, "Cmd.Switch.RelAdmin");
    return rc != ZSW_SUCCESS ? rc : released;
  }
};

// Sends the commands as one message group. With kept null the responses are verified here and the
// group is freed. With kept set, a successful exchange hands the group to the caller, who must
// read the responses and free it; on failure the group is freed here and *kept is not written.
ZSW_RESULT_T sendGroup(ZSW_CONNECTION_T* connection, ZSW_MSGGROUP_TYPE_T type, const Text* commands, int count,
                       ZSW_SML_MSGGROUP_T** kept = nullptr) {
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(type);
  if (group == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  // Stops at the first command that cannot be added, so an incomplete group is never sent.
  for (int i = 0; i < count && rc == ZSW_SUCCESS; ++i) rc = zsw_smlMgAddCommand(group, commands[i]);
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group, kExchangeMs);
  // Verification is left out for a kept group because its reader checks each response while taking
  // the value out.
  if (rc == ZSW_SUCCESS && kept == nullptr) rc = zsw_smlMgVerifyResponseList(group);
  if (kept != nullptr && rc == ZSW_SUCCESS) {
    *kept = group;
  } else {
    zsw_smlMgFree(group);
  }
  return rc;
}

// Two decimal values of one get group: loops, then failures.
ZSW_RESULT_T readCounts(ZSW_CONNECTION_T* connection, const char* loops, const char* failures,
                        std::uint32_t* loopCount, std::uint32_t* errCount) {
  // Both values come from one exchange instead of two separate reads. The order of the commands
  // fixes the order of the responses read below: index 0 is loops, index 1 is failures.
  Text commands[2];
  std::snprintf(commands[0], sizeof commands[0], "%s", loops);
  std::snprintf(commands[1], sizeof commands[1], "%s", failures);
  ZSW_SML_MSGGROUP_T* group = nullptr;
  ZSW_RESULT_T rc = sendGroup(connection, ZSW_MGT_SMLGET, commands, 2, &group);
  if (rc != ZSW_SUCCESS) return rc;
  char* value = nullptr;
  // The exchange succeeding says nothing about the single attributes, so each response has its own
  // result. If the second one fails, *loopCount has already been written.
  rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, 0), &value);
  if (rc == ZSW_SUCCESS) {
    *loopCount = zsw_libStrToUInt32(value != nullptr ? value : "", 0);
    rc = zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, 1), &value);
    if (rc == ZSW_SUCCESS) *errCount = zsw_libStrToUInt32(value != nullptr ? value : "", 0);
  }
  // Freed only after both texts have been turned into numbers, on the failure path as well.
  zsw_smlMgFree(group);
  return rc;
}

// Both ends are included and the default frame skips the check, since its Size is not used. The
// callers pass 292 for the text-attribute switches and 2112 for the utility-message switch, so a
// size of 300 fits only the latter.
bool frameSizeFits(const ZSW_TESTFRAME_T& frame, int largest) {
  return frame.UseDefault != 0 || (frame.Size >= 40 && frame.Size <= largest);
}

// Frame size and pattern text of a test: the switch's default or the caller's.
ZSW_RESULT_T frameOf(ZSW_CONNECTION_T* connection, const ZSW_TESTFRAME_T& frame, const char* defaultPath, int* size,
                     char* pattern, std::size_t patternSize) {
  // The caller's pattern becomes exactly eight hex digits with leading zeros: 0x1F gives
  // "0000001f". With its terminator that takes 9 of the 16 bytes the callers provide.
  if (frame.UseDefault == 0) {
    *size = frame.Size;
    std::snprintf(pattern, patternSize, "%8.8x", frame.Pattern);
    return ZSW_SUCCESS;
  }
  // For the default frame the size is read from the switch and sent back as a number, while the
  // pattern is sent as the word "Default". If the read fails, neither output is written.
  ZSW_STRING_T value;
  const ZSW_RESULT_T rc = smlGet(connection, defaultPath, value);
  if (rc != ZSW_SUCCESS) return rc;
  *size = zsw_libStrToInt32(value, 0);
  std::snprintf(pattern, patternSize, "Default");
  return ZSW_SUCCESS;
}

const char* trueFalse(bool b) { return b ? "True" : "False"; }

// ---- Text-attribute switches ---------------------------------------------------------

ZSW_RESULT_T smlPortTestStart(ZSW_CONNECTION_T* connection, int port, ZSW_PORTTEST_TYPE_T type, std::uint32_t loops,
                              const ZSW_TESTFRAME_T& frame, ZSW_BOOLEAN_T stopOnError) {
  static constexpr char kFn[] = "zsw_smlAsyncPortTestStart";
  // Checked before the admin request, so a refusal here has no rights to give back.
  if (!frameSizeFits(frame, 292)) return ZSW_ERR_INVALID_FRAME_SIZE;
  // Admin rights cover everything from the state check to the start command. They are released as
  // soon as the start has been sent; the test then runs on without them.
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  const Admin admin{connection};
  Text path;
  ZSW_STRING_T value;
  std::snprintf(path, sizeof path, "Oper.UserPort.%i.%i.OperState", kChassis, port);
  rc = smlGet(connection, path, value);
  if (rc != ZSW_SUCCESS) return admin.finish(rc);
  const ZSW_PORTSTATE_T state = zsw_smlCnvToZSWPortState(value);
  // Also keeps the index into the start tables below within their four entries.
  if (type == ZSW_PORTTEST_UNKNOWN || type > ZSW_PORTTEST_ONLINE || type < 0) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "testType unrecognized");
    return admin.finish(ZSW_ERR_INVALID_VALUE);
  }
  // The two loopback types need firmware above 0x0103FFFF and a port already in diagnostics. The
  // online type instead needs a port that is online, and it has no extra revision limit.
  if (type != ZSW_PORTTEST_ONLINE) {
    if (zsw_connGetRevision(connection) <= 0x0103FFFF) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "Loopback not supported on this firmware");
      return admin.finish(ZSW_ERR_INVALID_VALUE);
    }
    if (state != ZSW_PS_DIAGNOSTICS) {
      zsw__trace(ZSW_TRACE_ERRS, kFn, "Port must be diagnostics");
      return admin.finish(ZSW_ERR_INVALID_PORT_STATE);
    }
  } else if (state != ZSW_PS_ONLINE) {
    zsw__trace(ZSW_TRACE_ERRS, kFn, "Port must be online");
    return admin.finish(ZSW_ERR_INVALID_PORT_STATE);
  }
  int size = 0;
  char pattern[16];
  std::snprintf(path, sizeof path, "Default.UserPort.%i.%i.Test.FrameSize", kChassis, port);
  rc = frameOf(connection, frame, path, &size, pattern, sizeof pattern);
  if (rc != ZSW_SUCCESS) return admin.finish(rc);
  // Room for the four common settings plus the one that only Halder takes; count tells sendGroup
  // how many were filled in.
  Text settings[5];
  int count = 0;
  std::snprintf(settings[count++], sizeof(Text), "Config.UserPort.%i.%i.Test.StopOnError.%s", kChassis, port,
                trueFalse(stopOnError == ZSW_TRUE));
  std::snprintf(settings[count++], sizeof(Text), "Config.UserPort.%i.%i.Test.FrameCount.%i", kChassis, port,
                static_cast<int>(loops));
  std::snprintf(settings[count++], sizeof(Text), "Config.UserPort.%i.%i.Test.FrameSize.%i", kChassis, port, size);
  std::snprintf(settings[count++], sizeof(Text), "Config.UserPort.%i.%i.Test.Pattern.%s", kChassis, port, pattern);
  const bool halder = isHalder(connection);
  // A loop count of 0 means run without end and is sent as LoopForever.True. Any other count sends
  // False explicitly, so each start states the choice one way or the other.
  if (halder) {
    std::snprintf(settings[count++], sizeof(Text), "Config.UserPort.%i.%i.Test.LoopForever.%s", kChassis, port,
                  trueFalse(loops == 0));
  }
  // The settings go out and are verified before the start command. If any of them is refused, the
  // test is not started with a partly applied setup.
  rc = sendGroup(connection, ZSW_MGT_SMLSET, settings, count);
  if (rc != ZSW_SUCCESS) return admin.finish(rc);
  // Indexed by test type. Types begin at 1, so entry 0 is an unused filler. The two platforms name
  // the same three tests differently.
  static constexpr const char* kHalderStart[] = {"", "Test.Offline.Internal", "Test.Offline.External", "Test.Online"};
  static constexpr const char* kOtherStart[] = {"", "TestInternal", "TestExternal", "TestOnline"};
  std::snprintf(path, sizeof path, "Cmd.UserPort.%i.%i.%s", kChassis, port,
                (halder ? kHalderStart : kOtherStart)[type]);
  return admin.finish(smlSet(connection, path));
}

// Blade or switch test start on the two-CPU platform.
ZSW_RESULT_T smlUnitTestStart(ZSW_CONNECTION_T* connection, bool blade, int slot, int type, std::uint32_t loops,
                              const ZSW_TESTFRAME_T& frame, ZSW_BOOLEAN_T stopOnError) {
  const char* fn = blade ? "zsw_smlAsyncBladeTestStart" : "zsw_smlAsyncSwitchTestStart";
  // Refused before anything is sent. The public start functions check only the revision themselves
  // and rely on this line for the platform.
  if (!isHalder(connection)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  if (!frameSizeFits(frame, 292)) return ZSW_ERR_INVALID_FRAME_SIZE;
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  const Admin admin{connection};
  // The one part of the paths that differs between a blade and the whole switch. For slot 3 it is
  // "Blade.3", which gives "Oper.Blade.3.OperState"; for the switch it gives
  // "Oper.Switch.OperState".
  char unit[32];
  if (blade) {
    std::snprintf(unit, sizeof unit, "Blade.%i", slot);
  } else {
    std::snprintf(unit, sizeof unit, "Switch");
  }
  Text path;
  ZSW_STRING_T value;
  std::snprintf(path, sizeof path, "Oper.%s.OperState", unit);
  rc = smlGet(connection, path, value);
  if (rc != ZSW_SUCCESS) return admin.finish(rc);
  // The blade conversion serves the switch's own state too, so the state numbers compared below
  // mean the same in both cases.
  const std::int32_t state = zsw_smlCnvToZSWBladeState(value);
  const ZSW_RESULT_T wrongState = blade ? ZSW_ERR_INVALID_BLADE_STATE : ZSW_ERR_INVALID_SWITCH_STATE;
  // The range matches entries 1 to 5 of kStart, so the later lookup stays inside the table.
  if (type < 1 || type > 5) {
    zsw__trace(ZSW_TRACE_ERRS, fn, "testType unrecognized");
    return admin.finish(ZSW_ERR_INVALID_VALUE);
  }
  // Type 1 is the online test and needs state 1. The other four types need state 3, the
  // diagnostics state.
  if (type == 1 && state != 1) {
    zsw__trace(ZSW_TRACE_ERRS, fn, blade ? "Blade must be online" : "Switch must be online");
    return admin.finish(wrongState);
  }
  if (type != 1 && state != 3) {
    zsw__trace(ZSW_TRACE_ERRS, fn, blade ? "Blade must be diagnostics" : "Switch must be diagnostics");
    return admin.finish(wrongState);
  }
  int size = 0;
  char pattern[16];
  std::snprintf(path, sizeof path, "Default.%s.Test.FrameSize", unit);
  rc = frameOf(connection, frame, path, &size, pattern, sizeof pattern);
  if (rc != ZSW_SUCCESS) return admin.finish(rc);
  Text settings[5];
  // Only Halder gets this far, so LoopForever is always among the settings and all five are sent.
  // The count is called LoopCount here, where the port tests use FrameCount.
  std::snprintf(settings[0], sizeof(Text), "Config.%s.Test.StopOnError.%s", unit, trueFalse(stopOnError == ZSW_TRUE));
  std::snprintf(settings[1], sizeof(Text), "Config.%s.Test.LoopCount.%i", unit, static_cast<int>(loops));
  std::snprintf(settings[2], sizeof(Text), "Config.%s.Test.FrameSize.%i", unit, size);
  std::snprintf(settings[3], sizeof(Text), "Config.%s.Test.Pattern.%s", unit, pattern);
  std::snprintf(settings[4], sizeof(Text), "Config.%s.Test.LoopForever.%s", unit, trueFalse(loops == 0));
  rc = sendGroup(connection, ZSW_MGT_SMLSET, settings, 5);
  if (rc != ZSW_SUCCESS) return admin.finish(rc);
  static constexpr const char* kStart[] = {"", "Test.Online", "Test.Offline.Internal", "Test.Offline.External",
                                           "Test.Connectivity.Internal", "Test.Connectivity.External"};
  // Type 4 on slot 3 gives "Cmd.Blade.3.Test.Connectivity.Internal"; type 1 on the switch gives
  // "Cmd.Switch.Test.Online".
  std::snprintf(path, sizeof path, "Cmd.%s.%s", unit, kStart[type]);
  return admin.finish(smlSet(connection, path));
}

// Shared by the port, blade and switch stops, which differ only in the command text. The release
// is sent even when the cancel fails, and the cancel's error is the one returned.
ZSW_RESULT_T smlCancel(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_RESULT_T rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = smlSet(connection, command);
  const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
  return rc != ZSW_SUCCESS ? rc : released;
}

// Shared by the port, blade and switch status calls, each of which casts the number to its own
// status type. On failure *status is left alone, so the caller's unknown value stands.
ZSW_RESULT_T smlStatus(ZSW_CONNECTION_T* connection, const char* path, std::int32_t* status) {
  ZSW_STRING_T value;
  const ZSW_RESULT_T rc = smlGet(connection, path, value);
  if (rc == ZSW_SUCCESS) *status = zsw_smlCnvToZSWPortTestStatus(value);
  return rc;
}

// ---- Utility-message switch ------------------------------------------------------------------

void putBe32(std::uint8_t* p, std::uint32_t v) {
  // Most significant byte first, whatever the host's byte order: 0x01020304 is stored as 01 02 03
  // 04.
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
// The inverse of putBe32. Each byte is widened to 32 unsigned bits before the shift, because a
// plain byte would be promoted to int and a high top byte would be shifted into its sign.
std::uint32_t readBe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// One command-49 message with its sub-command; body bytes follow at 20.
ZSW_RESULT_T umExchange(ZSW_CONNECTION_T* connection, std::uint8_t* message, int size, std::uint32_t sub,
                        std::uint8_t* reply, int replySize) {
  // The caller has already filled the body from byte 20 on. This adds the header and the
  // sub-command at 16 and computes the checksum last; a byte changed after that would no longer
  // agree with it.
  ZSW_FCADDR_T address{};
  zsw_connGetFCAddr(connection, &address);
  ZSW_RESULT_T rc = zsw_umInitMsgHdr(message, size, &address, kUmPortTest);
  if (rc != ZSW_SUCCESS) return rc;
  putBe32(message + 16, sub);
  zsw_umSetChksum(message, size);
  return zsw_connExchangeMsgs(connection, message, size, reply, replySize, kExchangeMs, 1);
}

// The status reply of every port (176 bytes).
struct UmStatus {
  // Offsets within the reply: one state byte per port from 28, then four-byte loop counts from 44
  // and failure counts from 108. That leaves room for 16 ports. For port 3 the state is byte 31,
  // the loops start at 56 and the failures at 120. The accessors check nothing, so callers compare
  // the port with ports() first.
  std::uint8_t raw[176];
  int ports() const { return raw[21]; }
  std::uint8_t state(int port) const { return raw[28 + port]; }
  std::uint32_t loops(int port) const { return readBe32(raw + 44 + 4 * port); }
  std::uint32_t failures(int port) const { return readBe32(raw + 108 + 4 * port); }
};

ZSW_RESULT_T umReadStatus(ZSW_CONNECTION_T* connection, UmStatus* out, const char* fn) {
  // Request for sub-command 10. It names no port: one reply covers them all. Callers hold the data
  // lock around this.
  std::uint8_t request[28] = {};
  // Cleared first so that nothing left on the stack can be read as a port count or a state. A port
  // count of 0 makes the callers refuse every port.
  std::memset(out->raw, 0, sizeof out->raw);
  const ZSW_RESULT_T rc = umExchange(connection, request, sizeof request, 10, out->raw, sizeof out->raw);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, fn, "coExchange failed");
  return rc;
}

ZSW_RESULT_T umPortTestStart(ZSW_CONNECTION_T* connection, int port, std::uint32_t loops,
                             const ZSW_TESTFRAME_T& frame, ZSW_BOOLEAN_T stopOnError, ZSW_BOOLEAN_T resetLog) {
  static constexpr char kFn[] = "zsw_umAsyncPortTestStart";
  // Size and port are checked before the lock is taken and before any message goes out.
  if (!frameSizeFits(frame, 2112)) return ZSW_ERR_INVALID_FRAME_SIZE;
  // The request carries the port in one byte: only a port the switch has.
  const ZSW_RESULT_T checked = zsw_umCheckPortNo(connection, port);
  if (checked != ZSW_SUCCESS) return checked;
  // Held over both the log reset and the start, so no other holder of this lock can put an
  // exchange between the two.
  DataLock lock(connection);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  // Receives the replies to both exchanges. Its content is not looked at; only the exchange result
  // counts.
  std::uint8_t reply[1472];
  // The reset comes before the start, and a failed reset ends the call, so the test does not run
  // on top of old log entries.
  if (resetLog == ZSW_TRUE) {
    std::uint8_t command[24] = {};
    const ZSW_RESULT_T rc = umExchange(connection, command, sizeof command, 8, reply, sizeof reply);
    if (rc != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_WARNINGS, kFn, "coExchange failed on reset log");
      return rc;
    }
  }
  // Body of the start message: port at 20, two flags for a caller-given frame at 21 and 22,
  // stop-on-error at 23, then size, pattern and loop count as big-endian words at 24, 28 and 32.
  // Port 5 with the default frame and stop-on-error begins 05 00 00 01.
  std::uint8_t start[40] = {};
  const bool given = frame.UseDefault == 0;
  start[20] = static_cast<std::uint8_t>(port);
  start[21] = given ? 1 : 0;
  start[22] = given ? 1 : 0;
  start[23] = stopOnError == ZSW_TRUE ? 1 : 0;
  // For the default frame both words stay 0, in step with the flags at 21 and 22. Unlike on the
  // text-attribute switches, the default size is not looked up first.
  putBe32(start + 24, given ? static_cast<std::uint32_t>(frame.Size) : 0);
  putBe32(start + 28, given ? frame.Pattern : 0);
  putBe32(start + 32, loops);
  const ZSW_RESULT_T rc = umExchange(connection, start, sizeof start, 13, reply, sizeof reply);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, kFn, "coExchange failed on start");
  return rc;
}

ZSW_RESULT_T umPortTestStop(ZSW_CONNECTION_T* connection) {
  DataLock lock(connection);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  // The message holds nothing beyond the sub-command, so it cannot say which port is meant. The
  // caller has to check the port beforehand.
  std::uint8_t command[24] = {};
  std::uint8_t reply[1472];
  const ZSW_RESULT_T rc = umExchange(connection, command, sizeof command, 1, reply, sizeof reply);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, "zsw_umAsyncPortTestStop", "coExchange failed");
  return rc;
}

ZSW_RESULT_T umPortTestResults(ZSW_CONNECTION_T* connection, int port, std::uint32_t* loops, std::uint32_t* errors) {
  // Two checks guard the offsets: this one against the switch, and the one after the read against
  // the port count in the reply itself.
  const ZSW_RESULT_T checked = zsw_umCheckPortNo(connection, port);
  if (checked != ZSW_SUCCESS) return checked;
  DataLock lock(connection);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  UmStatus status;
  const ZSW_RESULT_T rc = umReadStatus(connection, &status, "zsw_umAsyncPortTestResults");
  if (rc != ZSW_SUCCESS) return rc;
  if (port >= status.ports()) return ZSW_ERR_INVALID_VALUE;
  *loops = status.loops(port);
  *errors = status.failures(port);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T umPortTestStatus(ZSW_CONNECTION_T* connection, int port, ZSW_PORTTEST_STATUS_T* out) {
  // The protocol reports only a state byte and counters, so completion has to be worked out from
  // two readings. Both are taken under one lock.
  static constexpr char kFn[] = "zsw_umAsyncPortTestStatus";
  ZSW_RESULT_T rc = zsw_umCheckPortNo(connection, port);
  if (rc != ZSW_SUCCESS) return rc;
  DataLock lock(connection);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  UmStatus first;
  rc = umReadStatus(connection, &first, kFn);
  if (rc != ZSW_SUCCESS) return rc;
  if (port >= first.ports()) return ZSW_ERR_INVALID_VALUE;
  // State 0 is never started, 1 is running, and every other value is reported as failed.
  const std::uint8_t state = first.state(port);
  *out = state == 0 ? ZSW_PTS_NEVERSTARTED : state == 1 ? ZSW_PTS_RUNNING : ZSW_PTS_FAILED;
  // Loop counts of 500 and then 500 turn running into complete; 500 and then 512 leave it running.
  // If the second read fails, its error is returned although *out already says running.
  if (state == 1) {
    // A running test whose count stands still has finished.
    UmStatus second;
    rc = umReadStatus(connection, &second, kFn);
    if (rc != ZSW_SUCCESS) return rc;
    if (second.loops(port) == first.loops(port)) *out = ZSW_PTS_COMPLETE;
  }
  return ZSW_SUCCESS;
}

// ---- Loopback -------------------------------------------------------------------------------

int compareLoopback(const ZSW_EVENTOBJ_T* event, void* data) {
  // Returns 1 for a match and 0 otherwise. The listener and the wait both use it with the same tag
  // text, so they pick out the same event. A missing event or tag never matches.
  if (event == nullptr || data == nullptr) return 0;
  // One byte longer than the event's field, because a tag that fills the field completely would
  // have no terminator for strcmp to stop at.
  char tag[sizeof event->Tag + 1];
  std::memcpy(tag, event->Tag, sizeof event->Tag);
  tag[sizeof event->Tag] = '\0';
  return std::strcmp(tag, static_cast<const char*>(data)) == 0 ? 1 : 0;
}

ZSW_RESULT_T smlLoopBackTestRun(ZSW_CONNECTION_T* connection, ZSW_LOOPBACK_TEST_T type, int port,
                                ZSW_BOOLEAN_T* passed) {
  // Only the two loopbacks exist: another value would run the external one
  // the caller did not ask for.
  if (type != ZSW_LOOPBACK_INTERNAL && type != ZSW_LOOPBACK_EXTERNAL) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_smlLoopBackTestRun", "testType unrecognized");
    return ZSW_ERR_INVALID_VALUE;
  }
  Text path;
  ZSW_STRING_T value;
  std::snprintf(path, sizeof path, "Oper.UserPort.%i.%i.OperState", kChassis, port);
  // Read before the lock, the registration and the admin request, so a port in the wrong state is
  // refused with nothing to undo.
  ZSW_RESULT_T rc = smlGet(connection, path, value);
  if (rc != ZSW_SUCCESS) return rc;
  if (zsw_smlCnvToZSWPortState(value) != ZSW_PS_DIAGNOSTICS) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_smlLoopBackTestRun", "Port must be in diagnostics mode");
    return ZSW_ERR_INVALID_PORT_STATE;
  }
  // Held until the function returns, which includes the wait for the notification of up to 30000
  // ms.
  DataLock lock(connection);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  std::uint8_t wwn[8] = {};
  zsw_connGetWWN(connection, wwn);
  // Eight bytes as hex text take 16 characters plus the terminator.
  char name[17];
  zsw_ByteToStr(name, wwn, 8);
  char tag[40];
  // The switch's own name makes the tag specific to it. The same text goes into the registration
  // and is what compareLoopback looks for, so the two must stay identical. It needs 13 + 16
  // characters and a terminator, 30 of the 40 bytes.
  std::snprintf(tag, sizeof tag, "LOOPBACKDONE_%s", name);
  std::snprintf(path, sizeof path, "Notify.UserPort.LoopbackDone.%s.Ack.False.Reg.True", tag);
  rc = smlSet(connection, path);
  // Nothing has been registered at this point, so returning directly leaves only the lock, which
  // its guard opens.
  if (rc != ZSW_SUCCESS) return rc;
  // From here the registration is withdrawn on every path, a failed one too.
  rc = smlSet(connection, "Cmd.Switch.ReqAdmin");
  // Kept apart from rc, which later steps overwrite: the rights are given back exactly when they
  // were granted, even if the settings or the start fail.
  const bool admin = rc == ZSW_SUCCESS;
  // Newer firmware gets a fixed test of 100 frames of size 256 with the default pattern, stopping
  // on the first error. Up to 0x0103FFFF no settings are sent and the test starts directly.
  if (rc == ZSW_SUCCESS && zsw_connGetRevision(connection) > 0x0103FFFF) {
    Text settings[4];
    std::snprintf(settings[0], sizeof(Text), "Config.UserPort.%i.%i.Test.StopOnError.True", kChassis, port);
    std::snprintf(settings[1], sizeof(Text), "Config.UserPort.%i.%i.Test.FrameCount.%i", kChassis, port, 100);
    std::snprintf(settings[2], sizeof(Text), "Config.UserPort.%i.%i.Test.FrameSize.%i", kChassis, port, 256);
    std::snprintf(settings[3], sizeof(Text), "Config.UserPort.%i.%i.Test.Pattern.Default", kChassis, port);
    rc = sendGroup(connection, ZSW_MGT_SMLSET, settings, 4);
  }
  // Listening before the test starts: a short test may end before the reply.
  ZswArmedListener listening(connection, compareLoopback, tag);
  if (rc == ZSW_SUCCESS) {
    // The type was checked at the top, so anything that is not internal can only be external here.
    std::snprintf(path, sizeof path, "Cmd.UserPort.%u.%u.%s", static_cast<unsigned>(kChassis),
                  static_cast<unsigned>(port), type == ZSW_LOOPBACK_INTERNAL ? "TestInternal" : "TestExternal");
    rc = smlSet(connection, path);
  }
  // The rights are returned before the wait, so they are not held while the test runs. If the
  // release fails, rc carries that error and the wait is skipped.
  if (admin) {
    const ZSW_RESULT_T released = smlSet(connection, "Cmd.Switch.RelAdmin");
    if (rc == ZSW_SUCCESS) rc = released;
  }
  if (rc == ZSW_SUCCESS) {
    ZSW_EVENTOBJ_T* event = nullptr;
    rc = zsw_swWaitForEvent(connection, compareLoopback, tag, kLoopbackWaitMs, &event);
    // Only the exact text "Passed" counts as a pass. With no event, *passed keeps the ZSW_FALSE
    // set by zsw_LoopBackTestRun. The event belongs to this function once returned, hence the
    // free.
    if (rc == ZSW_SUCCESS && event != nullptr) {
      *passed = std::strcmp(event->Event.Text, "Passed") == 0 ? ZSW_TRUE : ZSW_FALSE;
      std::free(event);
    }
  }
  // Names the same tag as the registration above, with Reg.False to withdraw it. An error from an
  // earlier step still wins over one from here.
  std::snprintf(path, sizeof path, "Notify.UserPort.LoopbackDone.LOOPBACKDONE_%s.Ack.False.Reg.False", name);
  const ZSW_RESULT_T removed = smlSet(connection, path);
  if (rc == ZSW_SUCCESS) rc = removed;
  // Starts as false, and the call's result is not examined. Only when the flag comes back set is
  // the notification registered again, now under a tag made of the event number and the name, and
  // with Ack.True.
  ZSW_BOOLEAN_T registered = ZSW_FALSE;
  zsw_enIsRegistered(connection, &registered);
  if (registered != ZSW_FALSE) {
    std::snprintf(path, sizeof path, "Notify.UserPort.LoopbackDone.%i_%s.Ack.True.Reg.True",
                  static_cast<int>(ZSW_EVENT_PORT_TEST_COMPLETE), name);
    const ZSW_RESULT_T again = smlSet(connection, path);
    if (rc == ZSW_SUCCESS) rc = again;
  }
  return rc;
}

void fillTypes(ZSW_PORTTEST_TYPE_T* list, int* count, int last) {
  // Appends the types 1 to last and advances *count with each one. Callers start from a zeroed
  // count, so last = 3 gives the list 1, 2, 3 and a count of 3. The list must have room for them;
  // nothing here checks that.
  for (int t = 1; t <= last; ++t) list[(*count)++] = static_cast<ZSW_PORTTEST_TYPE_T>(t);
}

}  // namespace

extern "C" {

ZSW_RESULT_T zsw_getTestCapabilities(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_TEST_CAPS_T* pCaps) {
  if (hSwitch == nullptr || pCaps == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const std::uint32_t platform = zsw_connGetPlatform(hSwitch);
  // Filled in locally and copied out only at the end, so an unknown platform leaves the caller's
  // structure untouched.
  ZSW_TEST_CAPS_T caps{};
  // The order of the tests matters: Halder is matched by its exact value before the broader
  // text-attribute mask, so it gets its own blade and switch tests and not the loopback.
  if ((platform & ZSW_PFM_UTIL_MASK) != 0) {
    caps.PortTest = ZSW_TRUE;
    fillTypes(caps.SupportedPortTestTypes, &caps.SupportedPortTestTypesCount, 3);
  } else if (platform == ZSW_PFM_HALDER) {
    caps.PortTest = caps.BladeTest = caps.SwitchTest = ZSW_TRUE;
    fillTypes(caps.SupportedPortTestTypes, &caps.SupportedPortTestTypesCount, 3);
    fillTypes(caps.SupportedBladeTestTypes, &caps.SupportedBladeTestTypesCount, 5);
    fillTypes(caps.SupportedSwitchTestTypes, &caps.SupportedSwitchTestTypesCount, 5);
  } else if ((platform & ZSW_PFM_SMAPI_MASK) != 0) {
    caps.LoopBackTest = ZSW_TRUE;
    // The same limit as portTestsOffered, so what is announced here agrees with what the port test
    // calls accept.
    if (zsw_connGetRevision(hSwitch) > 0x0102FFFF) {
      caps.PortTest = ZSW_TRUE;
      fillTypes(caps.SupportedPortTestTypes, &caps.SupportedPortTestTypesCount, 3);
    }
  } else {
    return ZSW_ERR_FAILED;
  }
  *pCaps = caps;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_AsyncPortTestStart(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_PORTTEST_TYPE_T testType,
                                    std::uint32_t loopCount, ZSW_TESTFRAME_T testFrame, ZSW_BOOLEAN_T stopOnError,
                                    ZSW_BOOLEAN_T resetLog) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The platform decides the protocol: text attributes when the mask matches, utility messages for
  // Torvik, and no support for anything else. The other port calls follow the same pattern.
  if (isSml(hSwitch)) {
    if (!portTestsOffered(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
    return smlPortTestStart(hSwitch, portNo, testType, loopCount, testFrame, stopOnError);
  }
  // Only this path uses resetLog; the text-attribute path has no counterpart for it.
  if (zsw_connGetPlatform(hSwitch) == ZSW_PFM_TORVIK) {
    return umPortTestStart(hSwitch, portNo, loopCount, testFrame, stopOnError, resetLog);
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_AsyncPortTestStop(ZSW_SWITCH_HANDLE_T hSwitch, int portNo) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (isSml(hSwitch)) {
    if (!portTestsOffered(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
    Text command;
    std::snprintf(command, sizeof command, "Cmd.UserPort.%i.%i.TestCancel", kChassis, portNo);
    return smlCancel(hSwitch, command);
  }
  // The older platform stops whatever test runs: a port it does not have
  // must not stop another port's test.
  if (zsw_connGetPlatform(hSwitch) == ZSW_PFM_TORVIK) {
    const ZSW_RESULT_T rc = zsw_umCheckPortNo(hSwitch, portNo);
    return rc != ZSW_SUCCESS ? rc : umPortTestStop(hSwitch);
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_AsyncPortTestResults(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, std::uint32_t* loopCount,
                                      std::uint32_t* errCount) {
  if (hSwitch == nullptr || loopCount == nullptr || errCount == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *loopCount = 0;
  *errCount = 0;
  if (isSml(hSwitch)) {
    if (!portTestsOffered(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
    Text loops, failures;
    // Halder keeps counts for each port. The other text-attribute switches are asked for a single
    // switch-wide pair, so portNo has no effect on what they return.
    if (isHalder(hSwitch)) {
      std::snprintf(loops, sizeof loops, "Oper.UserPort.0.%i.TestLoops", portNo);
      std::snprintf(failures, sizeof failures, "Oper.UserPort.0.%i.TestFailures", portNo);
    } else {
      std::snprintf(loops, sizeof loops, "Oper.Switch.TestFrames");
      std::snprintf(failures, sizeof failures, "Oper.Switch.TestFailures");
    }
    return readCounts(hSwitch, loops, failures, loopCount, errCount);
  }
  if (zsw_connGetPlatform(hSwitch) == ZSW_PFM_TORVIK) return umPortTestResults(hSwitch, portNo, loopCount, errCount);
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_AsyncPortTestStatus(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_PORTTEST_STATUS_T* status) {
  if (hSwitch == nullptr || status == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *status = ZSW_PTS_UNKNOWN;
  if (isSml(hSwitch)) {
    if (!portTestsOffered(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
    Text path;
    // The same split as in the results: a status per port on Halder, one for the whole switch
    // elsewhere.
    if (isHalder(hSwitch)) {
      std::snprintf(path, sizeof path, "Oper.UserPort.0.%i.TestStatus", portNo);
    } else {
      std::snprintf(path, sizeof path, "Oper.Switch.TestStatus");
    }
    std::int32_t value = 0;
    const ZSW_RESULT_T rc = smlStatus(hSwitch, path, &value);
    // Written only on success; otherwise the caller keeps ZSW_PTS_UNKNOWN from above.
    if (rc == ZSW_SUCCESS) *status = static_cast<ZSW_PORTTEST_STATUS_T>(value);
    return rc;
  }
  if (zsw_connGetPlatform(hSwitch) == ZSW_PFM_TORVIK) return umPortTestStatus(hSwitch, portNo, status);
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_AsyncBladeTestStart(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, ZSW_BLADETEST_TYPE_T testType,
                                     std::uint32_t loopCount, ZSW_TESTFRAME_T testFrame, ZSW_BOOLEAN_T stopOnError) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (!bladeTestsOffered(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  // The slot is looked up only on Halder. Other platforms skip the question and are refused by
  // smlUnitTestStart, so they get "not supported" and not a slot error.
  if (isHalder(hSwitch)) {
    const ZSW_RESULT_T rc = bladeSlot(hSwitch, slotNo);
    if (rc != ZSW_SUCCESS) return rc;
  }
  return smlUnitTestStart(hSwitch, true, slotNo, testType, loopCount, testFrame, stopOnError);
}

ZSW_RESULT_T zsw_AsyncBladeTestStop(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The stop, status and results calls go straight to the attribute helpers, which do not check
  // the platform, so isHalder has to be tested here.
  if (!bladeTestsOffered(hSwitch) || !isHalder(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  const ZSW_RESULT_T rc = bladeSlot(hSwitch, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  Text command;
  std::snprintf(command, sizeof command, "Cmd.Blade.%i.TestCancel", slotNo);
  return smlCancel(hSwitch, command);
}

ZSW_RESULT_T zsw_AsyncBladeTestStatus(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, ZSW_TEST_STATUS_T* status) {
  if (hSwitch == nullptr || status == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *status = ZSW_TESTSTATUS_UNKNOWN;
  if (!bladeTestsOffered(hSwitch) || !isHalder(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  // Runs before the path is built, so a slot the switch lacks gets an error and no status request.
  ZSW_RESULT_T rc = bladeSlot(hSwitch, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  Text path;
  std::snprintf(path, sizeof path, "Oper.Blade.%i.TestStatus", slotNo);
  std::int32_t value = 0;
  rc = smlStatus(hSwitch, path, &value);
  if (rc == ZSW_SUCCESS) *status = static_cast<ZSW_TEST_STATUS_T>(value);
  return rc;
}

ZSW_RESULT_T zsw_AsyncBladeTestResults(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, std::uint32_t* loopCount,
                                       std::uint32_t* errCount) {
  if (hSwitch == nullptr || loopCount == nullptr || errCount == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (!bladeTestsOffered(hSwitch) || !isHalder(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  const ZSW_RESULT_T rc = bladeSlot(hSwitch, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  // The blade's counts are named TestLoops and TestFailures, as for a Halder port, while the
  // switch's own loop count is read from TestFrames.
  Text loops, failures;
  std::snprintf(loops, sizeof loops, "Oper.Blade.%i.TestLoops", slotNo);
  std::snprintf(failures, sizeof failures, "Oper.Blade.%i.TestFailures", slotNo);
  return readCounts(hSwitch, loops, failures, loopCount, errCount);
}

ZSW_RESULT_T zsw_AsyncSwitchTestStart(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SWITCHTEST_TYPE_T testType,
                                      std::uint32_t loopCount, ZSW_TESTFRAME_T testFrame, ZSW_BOOLEAN_T stopOnError) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (!bladeTestsOffered(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  // Slot 0 is only a filler: with blade false the paths use "Switch" and the slot is never read.
  return smlUnitTestStart(hSwitch, false, 0, testType, loopCount, testFrame, stopOnError);
}

ZSW_RESULT_T zsw_AsyncSwitchTestStop(ZSW_SWITCH_HANDLE_T hSwitch) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (!bladeTestsOffered(hSwitch) || !isHalder(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return smlCancel(hSwitch, "Cmd.Switch.TestCancel");
}

ZSW_RESULT_T zsw_AsyncSwitchTestStatus(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_TEST_STATUS_T* status) {
  if (hSwitch == nullptr || status == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *status = ZSW_TESTSTATUS_UNKNOWN;
  if (!bladeTestsOffered(hSwitch) || !isHalder(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  std::int32_t value = 0;
  const ZSW_RESULT_T rc = smlStatus(hSwitch, "Oper.Switch.TestStatus", &value);
  if (rc == ZSW_SUCCESS) *status = static_cast<ZSW_TEST_STATUS_T>(value);
  return rc;
}

ZSW_RESULT_T zsw_AsyncSwitchTestResults(ZSW_SWITCH_HANDLE_T hSwitch, std::uint32_t* loopCount,
                                        std::uint32_t* errCount) {
  if (hSwitch == nullptr || loopCount == nullptr || errCount == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (!bladeTestsOffered(hSwitch) || !isHalder(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return readCounts(hSwitch, "Oper.Switch.TestFrames", "Oper.Switch.TestFailures", loopCount, errCount);
}

ZSW_RESULT_T zsw_LoopBackTestRun(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_LOOPBACK_TEST_T testType, int portNo,
                                 ZSW_BOOLEAN_T* passed) {
  // Set to not passed up front, so every failure and a missing event read as a failed test.
  if (hSwitch == nullptr || passed == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *passed = ZSW_FALSE;
  if (!isSml(hSwitch)) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return smlLoopBackTestRun(hSwitch, testType, portNo, passed);
}

ZSW_RESULT_T zsw_OnlineTestStart(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, std::uint32_t loopCount,
                                 ZSW_TESTFRAME_T testFrame, ZSW_BOOLEAN_T stopOnError, ZSW_BOOLEAN_T resetLog) {
  // The online calls are the port calls under another name, with the type fixed to
  // ZSW_PORTTEST_ONLINE, so the same platform, revision and port state rules apply.
  return zsw_AsyncPortTestStart(hSwitch, portNo, ZSW_PORTTEST_ONLINE, loopCount, testFrame, stopOnError, resetLog);
}

ZSW_RESULT_T zsw_OnlineTestStop(ZSW_SWITCH_HANDLE_T hSwitch) { return zsw_AsyncPortTestStop(hSwitch, 0); }

ZSW_RESULT_T zsw_OnlineTestResults(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, std::uint32_t* loopCount,
                                   std::uint32_t* errCount) {
  return zsw_AsyncPortTestResults(hSwitch, portNo, loopCount, errCount);
}

ZSW_RESULT_T zsw_OnlineTestStatus(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_PORTTEST_STATUS_T* status) {
  return zsw_AsyncPortTestStatus(hSwitch, portNo, status);
}

}  // extern "C"
