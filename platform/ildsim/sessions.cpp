// The simulating library's entry points that answer from the port's
// sessions, targets and blocks: a fault set for the entry point answers in
// their place with the record zeroed, as every other entry point does.
#include <cstring>
#include <vector>

#include "ildif.h"
#include "zvsim/ild.h"
#include "zvsim/iscsi_sessions.h"

namespace {

std::uint64_t address_of(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

// The logged call's fault status, with the record zeroed when there is one.
std::uint32_t faulted(const char* name, ILD_HANDLE h, const std::vector<std::uint64_t>& args, void* record,
                      std::uint32_t size) {
  const std::uint32_t st = zvsim::ild::on_call(name, h, args);
  if (st != 0 && record != nullptr) std::memset(record, 0, size);
  return st;
}

}  // namespace

#define ILD_EXPORT extern "C" __attribute__((visibility("default")))

ILD_EXPORT ILD_STATUS ILDGetACB(ILD_HANDLE h, ILD_UINT32 options, ILD_PVOID acb) {
  std::uint32_t st = faulted("ILDGetACB", h, {options, address_of(acb)}, acb, 768);
  if (st == 0) st = zvsim::sessions::ild_block(zvsim::ild::function_of(h), "acb", static_cast<std::uint8_t*>(acb));
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDGetRamInitFW(ILD_HANDLE h, ILD_PVOID buffer) {
  std::uint32_t st = faulted("ILDGetRamInitFW", h, {address_of(buffer)}, buffer, 768);
  if (st == 0)
    st = zvsim::sessions::ild_block(zvsim::ild::function_of(h), "ram_initfw", static_cast<std::uint8_t*>(buffer));
  return static_cast<ILD_STATUS>(st);
}

ILD_EXPORT ILD_STATUS ILDGetRamDDB(ILD_HANDLE h, ILD_UINT32 index, ILD_PVOID buffer) {
  std::uint32_t st = faulted("ILDGetRamDDB", h, {index, address_of(buffer)}, buffer, 552);
  if (st == 0) st = zvsim::sessions::ild_ram_ddb(zvsim::ild::function_of(h), index, static_cast<std::uint8_t*>(buffer));
  return static_cast<ILD_STATUS>(st);
}

// The request's words are logged with the call: target, connection,
// option word and parameter.
ILD_EXPORT ILD_STATUS ILDLogOutDDB(ILD_HANDLE h, ILD_PVOID request) {
  std::vector<std::uint64_t> args = {address_of(request)};
  if (request != nullptr) {
    std::uint16_t w[4];
    std::uint32_t param = 0;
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
  std::uint32_t st = faulted("ILDSendSCSIPassThru", h, {request_size, data_in_length}, data_in, data_in_length);
  if (returned != nullptr) *returned = 0;
  if (st == 0)
    st = zvsim::sessions::ild_scsi(zvsim::ild::function_of(h), static_cast<std::uint8_t*>(request), request_size,
                                   static_cast<std::uint8_t*>(data_in), data_in_length, returned);
  return static_cast<ILD_STATUS>(st);
}
