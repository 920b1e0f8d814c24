// The simulating library's entry points that answer from the port's
// sessions, targets, blocks and flash device database: a fault set for the entry point answers in
// their place with the record zeroed, as every other entry point does.
#include <cstring>
#include <vector>

#include "ildif.h"
#include "zvsim/ild.h"
#include "zvsim/iscsi_sessions.h"

namespace {

// Logs a pointer by its value; what it points to is not read.
std::uint64_t address_of(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The logged call's fault status, with the record zeroed when there is one.
std::uint32_t faulted(const char* name, ILD_HANDLE h, const std::vector<std::uint64_t>& args, void* record,
                      std::uint32_t size) {
  // Every call is logged here, before its arguments are checked or used, so calls that go on to
  // fail appear in the log as well.
  const std::uint32_t st = zvsim::ild::on_call(name, h, args);
  // The record is cleared only on a fault. On success it reaches the session function as the
  // caller left it, which matters where the function reads it first. Calls whose buffer is input
  // pass null and 0, so a fault does not erase their request.
  if (st != 0 && record != nullptr) std::memset(record, 0, size);
  return st;
}

}  // namespace

// Unmangled names and default visibility, so that callers can find these functions by name in the
// built library.
#define ILD_EXPORT extern "C" __attribute__((visibility("default")))

// The options word is logged but does not affect the answer. The buffer must hold 768 bytes,
// because a fault clears that many.
ILD_EXPORT ILD_STATUS ILDGetACB(ILD_HANDLE h, ILD_UINT32 options, ILD_PVOID acb) {
  std::uint32_t st = faulted("ILDGetACB", h, {options, address_of(acb)}, acb, 768);
  if (st == 0) st = zvsim::sessions::ild_block(zvsim::ild::function_of(h), "acb", static_cast<std::uint8_t*>(acb));
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDGetRamInitFW(ILD_HANDLE h, ILD_PVOID buffer) {
  std::uint32_t st = faulted("ILDGetRamInitFW", h, {address_of(buffer)}, buffer, 768);
  // Uses the same ild_block as ILDGetACB; the string picks which of the port's blocks is answered.
  if (st == 0)
    st = zvsim::sessions::ild_block(zvsim::ild::function_of(h), "ram_initfw", static_cast<std::uint8_t*>(buffer));
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDGetRamDDB(ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer) {
  // 552 bytes is also the record size ILDGetPersistDDB uses.
  std::uint32_t st = faulted("ILDGetRamDDB", h, {index, address_of(buffer)}, buffer, 552);
  if (st == 0) st = zvsim::sessions::ild_ram_ddb(zvsim::ild::function_of(h), index, static_cast<std::uint8_t*>(buffer));
  return static_cast<ILD_STATUS>(st);
}

// The request's words are logged with the call: target, connection,
// option word and parameter.
ILD_EXPORT ILD_STATUS ILDLogOutDDB(ILD_HANDLE h, ILD_PVOID request) {
  // A null request is logged by its address; otherwise the contents replace it below, which makes
  // the log readable without the caller's memory.
  std::vector<std::uint64_t> args = {address_of(request)};
  if (request != nullptr) {
    std::uint16_t w[4];
    std::uint32_t param = 0;
    // Copying avoids reading through a pointer that may not be aligned. The log needs 12 readable
    // bytes: four 16-bit words at 0 and a 32-bit parameter at 8. The fourth word is read but not
    // logged.
    std::memcpy(w, request, sizeof w);
    std::memcpy(&param, static_cast<const std::uint8_t*>(request) + 8, 4);
    args = {w[0], w[1], w[2], param};
  }
  std::uint32_t st = faulted("ILDLogOutDDB", h, args, nullptr, 0);
  if (st == 0) st = zvsim::sessions::ild_logout(zvsim::ild::function_of(h), static_cast<const std::uint8_t*>(request));
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDSendSCSIPassThru(ILD_HANDLE h, ILD_PVOID request, ILD_UINT32 request_size, ILD_PVOID data_in,
                                          ILD_UINT32 data_in_length, ILD_UINT32* returned) {
  // Logs the two sizes only. A fault clears the data-in buffer over its full stated length, and
  // the request stays as it was.
  std::uint32_t st = faulted("ILDSendSCSIPassThru", h, {request_size, data_in_length}, data_in, data_in_length);
  // Cleared before the command runs, so a fault reports 0 bytes. After that ild_scsi receives the
  // same pointer, which may be null.
  if (returned != nullptr) *returned = 0;
  if (st == 0)
    st = zvsim::sessions::ild_scsi(zvsim::ild::function_of(h), static_cast<std::uint8_t*>(request), request_size,
                                   static_cast<std::uint8_t*>(data_in), data_in_length, returned);
  return static_cast<ILD_STATUS>(st);
}

// Diagnostic test, ping and port reset: logged with their requests; the
// test answers its completion words in place.
#define ILD_DIAG(name, kind)                                                                           \
  ILD_EXPORT ILD_STATUS name(ILD_HANDLE h, ILD_PVOID request) {                                         \
    std::uint32_t st = faulted(#name, h, {address_of(request)}, nullptr, 0);                            \
    if (st == 0) st = zvsim::sessions::ild_diag(zvsim::ild::function_of(h), kind, static_cast<std::uint8_t*>(request)); \
    return static_cast<ILD_STATUS>(st);                                                                 \
  }
// The second argument tells ild_diag which of the three operations to perform. Requests are passed
// writable because the test answers in them, and a fault leaves them unchanged.
ILD_DIAG(ILDDiagTest, "diag")
ILD_DIAG(ILDDiagPing, "ping")
ILD_DIAG(ILDHBAReset, "reset")
#undef ILD_DIAG

ILD_EXPORT ILD_STATUS ILDGetISNSServer(ILD_HANDLE h, ILD_PVOID record) {
  std::uint32_t st = faulted("ILDGetISNSServer", h, {address_of(record)}, record, 288);
  // The false asks ild_isns for the server record; ILDSetISNSServer passes true to store one.
  if (st == 0) st = zvsim::sessions::ild_isns(zvsim::ild::function_of(h), false, static_cast<std::uint8_t*>(record));
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDGetISNSDiscoveredTargetsV1(ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32* returned,
                                                    ILD_PVOID buffer) {
  // The caller's size bounds both the clearing on a fault and the answer, so it must not exceed
  // the real buffer.
  std::uint32_t st = faulted("ILDGetISNSDiscoveredTargetsV1", h, {size}, buffer, size);
  // Must come before the list call, which gets the same pointer and may store its own value there.
  if (returned != nullptr) *returned = 0;
  if (st == 0)
    st = zvsim::sessions::ild_isns_list(zvsim::ild::function_of(h), size, static_cast<std::uint8_t*>(buffer), returned);
  return static_cast<ILD_STATUS>(st);
}

// Follows the same steps as ILDGetISNSDiscoveredTargetsV1, but the answer comes from ild_isns_text
// instead of ild_isns_list.
ILD_EXPORT ILD_STATUS ILDGetISNSTargetBuffer(ILD_HANDLE h, ILD_UINT32 size, ILD_UINT32* returned, ILD_PVOID buffer) {
  std::uint32_t st = faulted("ILDGetISNSTargetBuffer", h, {size}, buffer, size);
  if (returned != nullptr) *returned = 0;
  if (st == 0)
    st = zvsim::sessions::ild_isns_text(zvsim::ild::function_of(h), size, static_cast<std::uint8_t*>(buffer), returned);
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDGetMiniDumpConfig(ILD_HANDLE h, ILD_PVOID buffer) {
  // A fault clears 16 bytes, so the buffer must have at least those.
  std::uint32_t st = faulted("ILDGetMiniDumpConfig", h, {address_of(buffer)}, buffer, 16);
  if (st == 0)
    st = zvsim::sessions::ild_minidump_config(zvsim::ild::function_of(h), false, static_cast<std::uint8_t*>(buffer));
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDSetMiniDumpConfig(ILD_HANDLE h, ILD_PVOID buffer) {
  // The buffer is input here, so it is not offered for clearing; the true below selects the store.
  std::uint32_t st = faulted("ILDSetMiniDumpConfig", h, {address_of(buffer)}, nullptr, 0);
  if (st == 0)
    st = zvsim::sessions::ild_minidump_config(zvsim::ild::function_of(h), true, static_cast<std::uint8_t*>(buffer));
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDSetISNSServer(ILD_HANDLE h, ILD_PVOID record) {
  std::uint32_t st = faulted("ILDSetISNSServer", h, {address_of(record)}, nullptr, 0);
  if (st == 0) st = zvsim::sessions::ild_isns(zvsim::ild::function_of(h), true, static_cast<std::uint8_t*>(record));
  return static_cast<ILD_STATUS>(st);
}

// The options word is only logged, so the same block is set whatever its value.
ILD_EXPORT ILD_STATUS ILDSetACB(ILD_HANDLE h, ILD_UINT32 options, ILD_PVOID acb) {
  std::uint32_t st = faulted("ILDSetACB", h, {options, address_of(acb)}, nullptr, 0);
  if (st == 0) st = zvsim::sessions::ild_set_acb(zvsim::ild::function_of(h), static_cast<const std::uint8_t*>(acb));
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDDisableACB(ILD_HANDLE h, ILD_UINT32 options) {
  // Only the handle's function reaches the session code; the options word goes no further than
  // this log entry.
  std::uint32_t st = faulted("ILDDisableACB", h, {options}, nullptr, 0);
  if (st == 0) st = zvsim::sessions::ild_disable_acb(zvsim::ild::function_of(h));
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDRestoreFactorDefaults(ILD_HANDLE h, ILD_PVOID request) {
  std::uint32_t st = faulted("ILDRestoreFactorDefaults", h, {address_of(request)}, nullptr, 0);
  // Runs only when no fault is set, so a simulated failure leaves the port's settings alone.
  if (st == 0) st = zvsim::sessions::ild_restore(zvsim::ild::function_of(h), static_cast<const std::uint8_t*>(request));
  return static_cast<ILD_STATUS>(st);
}

// The target travels beside the request, not inside it, and both are logged before the entry is
// changed.
ILD_EXPORT ILD_STATUS ILDSetRamDDB(ILD_HANDLE h, ILD_UINT32 target, ILD_PVOID request) {
  std::uint32_t st = faulted("ILDSetRamDDB", h, {target, address_of(request)}, nullptr, 0);
  if (st == 0)
    st = zvsim::sessions::ild_set_ram_ddb(zvsim::ild::function_of(h), target, static_cast<const std::uint8_t*>(request));
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDGetDefaultDDB(ILD_HANDLE h, ILD_PVOID buffer) {
  // The family byte is the caller's: it is read before any answer is written.
  std::uint32_t st = zvsim::ild::on_call("ILDGetDefaultDDB", h, {address_of(buffer)});
  // On a fault this is skipped and the buffer keeps the caller's bytes; on success the same buffer
  // is both input and output.
  if (st == 0) st = zvsim::sessions::ild_default_ddb(zvsim::ild::function_of(h), static_cast<std::uint8_t*>(buffer));
  return static_cast<ILD_STATUS>(st);
}

// The 24-byte request's two words are logged with the call.
ILD_EXPORT ILD_STATUS ILDDeleteDDB(ILD_UINT32 device, ILD_PVOID request) {
  std::vector<std::uint64_t> args = {address_of(request)};
  if (request != nullptr) {
    // The first eight bytes are copied for the log only. ild_delete_ddb gets the whole request and
    // reads it for itself.
    std::uint32_t w[2];
    std::memcpy(w, request, sizeof w);
    args = {w[0], w[1]};
  }
  // The device number is used as the handle, both for the log and fault lookup and in function_of
  // below.
  std::uint32_t st = faulted("ILDDeleteDDB", device, args, nullptr, 0);
  if (st == 0)
    st = zvsim::sessions::ild_delete_ddb(zvsim::ild::function_of(device), static_cast<const std::uint8_t*>(request));
  return static_cast<ILD_STATUS>(st);
}

// The persistent entries are the flash slots the driver's nodes serve: the
// slot at 40 of the 552-byte record, its target at 0.
ILD_EXPORT ILD_STATUS ILDGetPersistDDB(ILD_HANDLE h, ILD_UINT32 target, ILD_UINT32 selector, ILD_PVOID buffer) {
  std::uint32_t st = faulted("ILDGetPersistDDB", h, {target, selector, address_of(buffer)}, buffer, 552);
  if (st == 0 && buffer != nullptr) {
    auto* rec = static_cast<std::uint8_t*>(buffer);
    // Clears the record first, so bytes 4 to 39, which nothing here fills, read as zero.
    std::memset(rec, 0, 552);
    std::memcpy(rec, &target, 4);
    // The slot takes the rest of the record: 40 + 512 = 552 bytes. The target is already in place,
    // so it is there even if this read fails.
    st = zvsim::ild::flash_ddb(h, false, target, rec + 40);
  }
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDSetPersistDDB(ILD_HANDLE h, ILD_UINT32 target, ILD_UINT32 flag, ILD_PVOID request) {
  std::uint32_t st = faulted("ILDSetPersistDDB", h, {target, flag, address_of(request)}, nullptr, 0);
  if (st == 0) {
    // The slot is copied out of the request because flash_ddb takes a writable pointer for reads
    // and writes alike; this way the caller's record cannot change.
    std::uint8_t slot[512] = {};
    if (request != nullptr) std::memcpy(slot, static_cast<const std::uint8_t*>(request) + 40, sizeof slot);
    // A null request answers status 6 and stores nothing. A fault set for the call takes
    // precedence, since this branch is then not reached.
    st = request != nullptr ? zvsim::ild::flash_ddb(h, true, target, slot) : 6;
  }
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDGetTargetList(ILD_HANDLE h, ILD_PVOID buffer) {
  // The call has no size argument and passes none here, so a fault leaves the buffer as it was
  // instead of clearing it.
  std::uint32_t st = faulted("ILDGetTargetList", h, {address_of(buffer)}, nullptr, 0);
  if (st == 0) st = zvsim::ild::target_list(h, static_cast<std::uint8_t*>(buffer));
  return static_cast<ILD_STATUS>(st);
}
