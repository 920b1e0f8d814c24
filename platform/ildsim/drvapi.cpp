// The simulating low-level iSCSI driver library: the 61 entry points, each
// answering from the simulated host. The open, the feature masks, raw flash
// and SendTargets discovery have their own answers; every other entry point
// logs its call and answers the status a fault sets (0 by default) with its
// record zeroed. Which names the file exports is its version script's
// choice, so one build can leave some out.
#include <cstring>
#include <type_traits>
#include <vector>

#include "ildif.h"
#include "zvsim/ild.h"

namespace {

using Args = std::vector<std::uint64_t>;

// Gives the log the address itself, not what it points to. Going through uintptr_t makes the
// widening to 64 bits well defined where pointers are narrower.
std::uint64_t ptr(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

// A null record is skipped, and a size of 0 leaves the record as it is.
void zero(void* record, std::uint32_t size) {
  if (record != nullptr) std::memset(record, 0, size);
}

// A call answered with a zeroed record of a known size.
ILD_STATUS answer(const char* name, ILD_HANDLE h, const Args& args, void* record, std::uint32_t size) {
  // The call is logged whatever the outcome, and the status is the one a fault set for this name,
  // or 0.
  const std::uint32_t st = zvsim::ild::on_call(name, h, args);
  // The record is cleared on success as well as on a fault, so a caller that goes on to fill it
  // starts from zeros. For the same reason a buffer that is input must be passed here as null.
  zero(record, size);
  return static_cast<ILD_STATUS>(st);
}

}  // namespace

// C linkage keeps the names unmangled, so they can be looked up by plain name, and default
// visibility keeps them exportable when the build hides symbols.
#define ILD_EXPORT extern "C" __attribute__((visibility("default")))

ILD_EXPORT ILD_STATUS ILDInit(ILD_INIT_PARAMS* params) {
  // Starts zeroed, so the bytes after the copied install path act as its terminator.
  char path[81] = {};
  if (params != nullptr) std::memcpy(path, params->InstallPath, sizeof params->InstallPath);
  // The path is recorded before the fault status is asked for, so an ILDInit told to fail still
  // leaves its path behind. Null params record an empty path.
  zvsim::ild::record_init(path);
  return static_cast<ILD_STATUS>(zvsim::ild::on_call("ILDInit", 0, {ptr(params)}));
}

ILD_EXPORT ILD_STATUS ILDCleanUp(ILD_UINT32 value) {
  return static_cast<ILD_STATUS>(zvsim::ild::on_call("ILDCleanUp", 0, {value}));
}

// No handle exists yet, so the instance number stands in its place when the call is logged. A
// fault returns before the open and leaves both handle and info untouched, unlike the calls that
// zero their record.
ILD_EXPORT ILD_STATUS ILDOpenDeviceiSCSI(ILD_UINT32 instance, ILD_UINT32* handle, ILD_DEVICE_INFO* info) {
  const std::uint32_t st = zvsim::ild::on_call("ILDOpenDeviceiSCSI", instance, {instance, ptr(handle), ptr(info)});
  if (st != 0) return static_cast<ILD_STATUS>(st);
  return static_cast<ILD_STATUS>(zvsim::ild::open_device(instance, handle, reinterpret_cast<std::uint8_t*>(info)));
}

// Only logs and answers the status; no device state is released here.
ILD_EXPORT ILD_STATUS ILDCloseDeviceiSCSI(ILD_UINT32 device) {
  return static_cast<ILD_STATUS>(zvsim::ild::on_call("ILDCloseDeviceiSCSI", device, {device}));
}

ILD_EXPORT ILD_STATUS ILDGetAPIFeatures(ILD_API_FEATURES* features) {
  const std::uint32_t st = zvsim::ild::on_call("ILDGetAPIFeatures", 0, {ptr(features)});
  if (st == 0 && features != nullptr) {
    std::uint32_t w[5];
    // Fills five words in a fixed order: the active mask, the two commanded words, then the two
    // supported words. The assignments below depend on that order.
    zvsim::ild::features(w);
    features->DriverFeatureMaskActive = w[0];
    features->CommandedFeatures1 = w[1];
    features->CommandedFeatures2 = w[2];
    features->DriverSupported1 = w[3];
    features->DriverSupported2 = w[4];
  }
  return static_cast<ILD_STATUS>(st);
}

// Takes its two words from the DriverSupported fields; the other fields of the record are not
// read. Nothing is commanded on a fault or with null features.
ILD_EXPORT ILD_STATUS ILDSetAPIFeatures(ILD_API_FEATURES* features) {
  const std::uint32_t st = zvsim::ild::on_call("ILDSetAPIFeatures", 0, {ptr(features)});
  if (st == 0 && features != nullptr) zvsim::ild::command_features(features->DriverSupported1, features->DriverSupported2);
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDGetVersion(char* text, ILD_UINT32 size) {
  const std::uint32_t st = zvsim::ild::on_call("ILDGetVersion", 0, {ptr(text), size});
  if (st == 0 && text != nullptr && size > 0) {
    // Clearing the whole buffer and copying at most size - 1 characters guarantees a terminator. A
    // size of 8 yields "0.01.00", and a size of 1 an empty string.
    std::memset(text, 0, size);
    std::strncpy(text, "0.01.00.04-sim", size - 1);
  }
  return static_cast<ILD_STATUS>(st);
}

// The options word is only logged. Unlike the record calls, this one does not clear the buffer on
// a fault.
ILD_EXPORT ILD_STATUS ILDGetRawFlashData(ILD_HANDLE h, ILD_UINT32 options, ILD_UINT32 address, ILD_UINT32 length,
                                         ILD_UINT32* returned, ILD_PVOID buffer) {
  std::uint32_t st = zvsim::ild::on_call("ILDGetRawFlashData", h, {options, address, length});
  // The false selects a read; ILDSetRawFlashData passes true to the same function to write.
  if (st == 0) st = zvsim::ild::flash(h, false, address, static_cast<std::uint8_t*>(buffer), length);
  // All or nothing: the full length on success and 0 on a fault or a failed read, with no partial
  // count.
  if (returned != nullptr) *returned = st == 0 ? length : 0;
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDSetRawFlashData(ILD_HANDLE h, ILD_UINT32 options, ILD_UINT32 address, ILD_UINT32 length,
                                         ILD_PVOID data) {
  std::uint32_t st = zvsim::ild::on_call("ILDSetRawFlashData", h, {options, address, length});
  // A fault stops the call before this line, so the simulated flash keeps its contents.
  if (st == 0) st = zvsim::ild::flash(h, true, address, static_cast<std::uint8_t*>(data), length);
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDSetInteractiveSendTarget(ILD_HANDLE h, ILD_PVOID request, ILD_UINT32 out_length,
                                                  ILD_UINT32* returned, ILD_UINT32* status, ILD_PVOID out) {
  // On a fault the returned, status and out arguments are left as the caller had them; they are
  // filled by send_targets alone.
  std::uint32_t st = zvsim::ild::on_call("ILDSetInteractiveSendTarget", h, {ptr(request), out_length});
  if (st == 0) st = zvsim::ild::send_targets(h, out_length, returned, status, static_cast<std::uint8_t*>(out),
                                             static_cast<const std::uint8_t*>(request));
  return static_cast<ILD_STATUS>(st);
}

// Fixed-size records.
#define ILD_RECORD(name, size)                                      \
  ILD_EXPORT ILD_STATUS name(ILD_HANDLE h, ILD_PVOID buffer) {      \
    return answer(#name, h, {ptr(buffer)}, buffer, size);           \
  }
// Requests the library only reads.
ILD_RECORD(ILDGetCoreDump, 0)
ILD_RECORD(ILDCmdMiniDump, 0)
ILD_RECORD(ILDRegisterAEN, 0)
#undef ILD_RECORD

// Records of what the firmware and driver tell of the port.
#define ILD_FACT(name, size)                                          \
  ILD_EXPORT ILD_STATUS name(ILD_HANDLE h, ILD_PVOID buffer) {        \
    ILD_STATUS st = answer(#name, h, {ptr(buffer)}, buffer, size);    \
    if (st == 0) st = static_cast<ILD_STATUS>(zvsim::ild::fact(h, #name, static_cast<std::uint8_t*>(buffer))); \
    return st;                                                        \
  }
ILD_FACT(ILDGetISCSIHBANode, 452)
ILD_FACT(ILDGetFWSysInfo, 356)
ILD_FACT(ILDGetFWDetailInfo, 304)
ILD_FACT(ILDGetISCSIHBAPortal, 692)
ILD_FACT(ILDGetDriverInfo, 200)
#undef ILD_FACT

ILD_EXPORT ILD_STATUS ILDGetFWState(ILD_HANDLE h, ILD_FW_STATE_PROPS* state) {
  // Does the same as the ILD_FACT functions, but is written out because its parameter is a typed
  // record pointer, which the type check at the end of this file compares.
  ILD_STATUS st = answer("ILDGetFWState", h, {ptr(state)}, state, sizeof(ILD_FW_STATE_PROPS));
  if (st == 0) st = static_cast<ILD_STATUS>(zvsim::ild::fact(h, "ILDGetFWState", reinterpret_cast<std::uint8_t*>(state)));
  return st;
}

// zero_word is logged and otherwise ignored. The caller's count sets both how much is cleared and
// how much is read, so the buffer must hold that many bytes.
ILD_EXPORT ILD_STATUS ILDGet4xxxNVRamData(ILD_HANDLE h, ILD_UINT32 zero_word, ILD_UINT32 offset, ILD_UINT32 count,
                                          ILD_UINT32* returned, ILD_PVOID buffer) {
  ILD_STATUS st = answer("ILDGet4xxxNVRamData", h, {zero_word, offset, count}, buffer, count);
  if (st == 0) st = static_cast<ILD_STATUS>(zvsim::ild::nvram(h, offset, count, static_cast<std::uint8_t*>(buffer)));
  // Reports the full count or 0, and does so on a fault too, so the caller does not see an old
  // value.
  if (returned != nullptr) *returned = st == 0 ? count : 0;
  return st;
}

// The port's chip answer and its system-information block (NVRAM 8).
ILD_EXPORT ILD_STATUS ILDGetChipInfo(ILD_HANDLE h, ILD_PVOID buffer) {
  // Clears 80 bytes before chip_info writes, so the buffer must be at least that large even when a
  // fault is set.
  ILD_STATUS st = answer("ILDGetChipInfo", h, {ptr(buffer)}, buffer, 80);
  if (st == 0) st = static_cast<ILD_STATUS>(zvsim::ild::chip_info(h, static_cast<std::uint8_t*>(buffer)));
  return st;
}
ILD_EXPORT ILD_STATUS ILDHBAGetSysInfo(ILD_HANDLE h, ILD_PVOID buffer) {
  ILD_STATUS st = answer("ILDHBAGetSysInfo", h, {ptr(buffer)}, buffer, 64);
  // Gives the same bytes as ILDGet4xxxNVRamData with offset 8 and count 64, so a write to that
  // range through ILDSet4xxxNVRamData shows up here.
  if (st == 0) st = static_cast<ILD_STATUS>(zvsim::ild::nvram(h, 8, 64, static_cast<std::uint8_t*>(buffer)));
  return st;
}

// A write lands in the image the read answers.
ILD_EXPORT ILD_STATUS ILDSet4xxxNVRamData(ILD_HANDLE h, ILD_UINT32 zero_word, ILD_UINT32 offset, ILD_UINT32 count,
                                          ILD_PVOID data) {
  // The data is the caller's input, so it is not passed as the record; answer would zero it before
  // it was stored.
  ILD_STATUS st = answer("ILDSet4xxxNVRamData", h, {zero_word, offset, count}, nullptr, 0);
  if (st == 0)
    st = static_cast<ILD_STATUS>(zvsim::ild::set_nvram(h, offset, count, static_cast<const std::uint8_t*>(data)));
  return st;
}

// The function's name, turned into a string, serves twice: it is the name logged and matched
// against faults, and it tells indexed which kind of record to answer. Renaming an entry therefore
// needs the same change there.
#define ILD_INDEXED(name, size)                                                  \
  ILD_EXPORT ILD_STATUS name(ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer) { \
    ILD_STATUS st = answer(#name, h, {index, ptr(buffer)}, buffer, size);        \
    if (st == 0)                                                                 \
      st = static_cast<ILD_STATUS>(                                              \
          zvsim::ild::indexed(h, #name, index, static_cast<std::uint8_t*>(buffer))); \
    return st;                                                                   \
  }
// The number is how many bytes are cleared before the lookup. It is not handed on to indexed, so
// the two must agree on the record's size.
ILD_INDEXED(ILDGetIPState, 32)
ILD_INDEXED(ILDGetCurrentDDBIP, 32)
ILD_INDEXED(ILDGetISCSIHBADiscPortal, 154)
ILD_INDEXED(ILDGetISCSIDiscNode, 344)
#undef ILD_INDEXED

ILD_EXPORT ILD_STATUS ILDGetStatistics(ILD_HANDLE h, ILD_PVOID buffer) {
  // Calls on_call directly because no record size is given here; on a fault the buffer keeps its
  // old contents.
  std::uint32_t st = zvsim::ild::on_call("ILDGetStatistics", h, {ptr(buffer)});
  if (st == 0) st = zvsim::ild::statistics(h, static_cast<std::uint8_t*>(buffer));
  return static_cast<ILD_STATUS>(st);
}

// The value is logged with the call, and with no record to fill the status is the whole answer.
ILD_EXPORT ILD_STATUS ILDGetDCBXInfo(ILD_HANDLE h, ILD_UINT32 value) { return answer("ILDGetDCBXInfo", h, {value}, nullptr, 0); }
ILD_EXPORT ILD_STATUS ILDSetDDBBootTgt(ILD_HANDLE h, ILD_UINT32 value) {
  return answer("ILDSetDDBBootTgt", h, {value}, nullptr, 0);
}
// Has no arguments beyond the handle, so the logged list is empty.
ILD_EXPORT ILD_STATUS ILDRefreshCHAP(ILD_HANDLE h) { return answer("ILDRefreshCHAP", h, {}, nullptr, 0); }



// Here the caller's size, not a fixed one, decides how much is cleared and how much table may
// write. The null is the place for an entry count, which these calls have no way to return;
// ILDGetConnErrorTable passes a real pointer there.
#define ILD_SIZED(name)                                                                           \
  ILD_EXPORT ILD_STATUS name(ILD_HANDLE h, ILD_UINT32 first, ILD_UINT32 size, ILD_PVOID buffer) { \
    ILD_STATUS st = answer(#name, h, {first, size}, buffer, size);                                \
    if (st == 0)                                                                                  \
      st = static_cast<ILD_STATUS>(                                                               \
          zvsim::ild::table(h, #name, first, size, nullptr, static_cast<std::uint8_t*>(buffer)));  \
    return st;                                                                                    \
  }
// As with the indexed calls, the name selects the table, so each line needs a table known under
// exactly that name.
ILD_SIZED(ILDGetNeighborCache)
ILD_SIZED(ILDGetDestinationCache)
ILD_SIZED(ILDGetDefaultRouter)
ILD_SIZED(ILDGetLocalPrefixList)
ILD_SIZED(ILDGetARPTable)
#undef ILD_SIZED

ILD_EXPORT ILD_STATUS ILDGetConnErrorTable(ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32* count, ILD_PVOID buffer) {
  // Set first, so a fault leaves a count of 0 beside the zeroed buffer instead of the caller's old
  // value.
  if (count != nullptr) *count = 0;
  ILD_STATUS st = answer("ILDGetConnErrorTable", h, {size}, buffer, size);
  if (st == 0)
    st = static_cast<ILD_STATUS>(zvsim::ild::table(h, "ILDGetConnErrorTable", 0, size, count,
                                                   static_cast<std::uint8_t*>(buffer)));
  return st;
}

ILD_EXPORT ILD_STATUS ILDGetAEN(ILD_HANDLE h, ILD_UINT32 size, ILD_PVOID buffer, ILD_UINT32* returned) {
  const ILD_STATUS st = answer("ILDGetAEN", h, {size}, buffer, size);
  // No events are simulated: the call succeeds with a cleared buffer and a returned value of 0
  // unless a fault is set.
  if (returned != nullptr) *returned = 0;
  return st;
}

#define ILD_RETURNED(name)                                                                              \
  ILD_EXPORT ILD_STATUS name(ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32* returned, ILD_PVOID buffer) { \
    const ILD_STATUS st = answer(#name, h, {size}, buffer, size);                                       \
    if (returned != nullptr) *returned = 0;                                                             \
    return st;                                                                                          \
  }
#undef ILD_RETURNED

// Defined in sessions.cpp, where they answer from the port's sessions.
ILD_EXPORT ILD_STATUS ILDGetRamInitFW(ILD_HANDLE h, ILD_PVOID buffer);
// These declarations must follow the definitions in sessions.cpp. C linkage carries no parameter
// types, so the linker would not notice a difference between the two.
ILD_EXPORT ILD_STATUS ILDGetACB(ILD_HANDLE h, ILD_UINT32 options, ILD_PVOID acb);
ILD_EXPORT ILD_STATUS ILDGetRamDDB(ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer);
ILD_EXPORT ILD_STATUS ILDLogOutDDB(ILD_HANDLE h, ILD_PVOID request);
ILD_EXPORT ILD_STATUS ILDSetACB(ILD_HANDLE h, ILD_UINT32 options, ILD_PVOID acb);
ILD_EXPORT ILD_STATUS ILDDisableACB(ILD_HANDLE h, ILD_UINT32 options);
ILD_EXPORT ILD_STATUS ILDRestoreFactorDefaults(ILD_HANDLE h, ILD_PVOID request);
ILD_EXPORT ILD_STATUS ILDSetRamDDB(ILD_HANDLE h, ILD_UINT32 target, ILD_PVOID request);
ILD_EXPORT ILD_STATUS ILDGetDefaultDDB(ILD_HANDLE h, ILD_PVOID buffer);
// Takes a plain device number where its neighbours take a handle type; the check below compares
// the parameter types exactly.
ILD_EXPORT ILD_STATUS ILDDeleteDDB(ILD_UINT32 device, ILD_PVOID request);
ILD_EXPORT ILD_STATUS ILDGetPersistDDB(ILD_HANDLE h, ILD_UINT32 target, ILD_UINT32 selector, ILD_PVOID buffer);
ILD_EXPORT ILD_STATUS ILDSetPersistDDB(ILD_HANDLE h, ILD_UINT32 target, ILD_UINT32 flag, ILD_PVOID request);
ILD_EXPORT ILD_STATUS ILDGetTargetList(ILD_HANDLE h, ILD_PVOID buffer);
ILD_EXPORT ILD_STATUS ILDSendSCSIPassThru(ILD_HANDLE h, ILD_PVOID request, ILD_UINT32 request_size, ILD_PVOID data_in,
                                          ILD_UINT32 data_in_length, ILD_UINT32* returned);
ILD_EXPORT ILD_STATUS ILDDiagTest(ILD_HANDLE h, ILD_PVOID request);
ILD_EXPORT ILD_STATUS ILDGetISNSServer(ILD_HANDLE h, ILD_PVOID record);
ILD_EXPORT ILD_STATUS ILDGetISNSDiscoveredTargetsV1(ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32* returned,
                                                    ILD_PVOID buffer);
ILD_EXPORT ILD_STATUS ILDSetISNSServer(ILD_HANDLE h, ILD_PVOID record);
ILD_EXPORT ILD_STATUS ILDGetISNSTargetBuffer(ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32* returned, ILD_PVOID buffer);
ILD_EXPORT ILD_STATUS ILDGetMiniDumpConfig(ILD_HANDLE h, ILD_PVOID buffer);
ILD_EXPORT ILD_STATUS ILDSetMiniDumpConfig(ILD_HANDLE h, ILD_PVOID buffer);
ILD_EXPORT ILD_STATUS ILDDiagPing(ILD_HANDLE h, ILD_PVOID request);
ILD_EXPORT ILD_STATUS ILDHBAReset(ILD_HANDLE h, ILD_PVOID request);

// Every entry point of the interface is defined with its declared type.
#define ILD_CHECK(name, params) static_assert(std::is_same_v<decltype(&name), name##_fn>);
// Expands to one static_assert for each entry point in the list. A name without a declaration, or
// one whose signature differs from its _fn type, stops the build here instead of misreading
// arguments at run time.
ILD_ENTRY_POINTS(ILD_CHECK)
#undef ILD_CHECK
