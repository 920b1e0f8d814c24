#pragma once
// The simulated low-level iSCSI driver library (libdrvapi.so of
// platform/ildsim) answers from here: the same adapters, flash and memories
// the simulated driver's nodes serve, so what one road writes the other
// reads. Its ports are the host's iSCSI functions in order; a port's handle
// is its place there unless the function names another. Every call is
// logged in the state directory; a fault of driver "ild" and the entry
// point's name sets the status it answers.
#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

struct IldCall {
  std::string name;
  std::uint32_t handle = 0;
  std::vector<std::uint64_t> args;
};

class IldLibrary {
 public:
  static std::vector<IldCall> calls();
  static void clear_calls();
  // The installation path the last ILDInit was given.
  static std::string init_path();
  // The masks the last ILDSetAPIFeatures commanded.
  static std::vector<std::uint32_t> commanded();
};

namespace ild {

// Logs the call; the status a fault sets for it, else 0.
std::uint32_t on_call(const char* name, std::uint32_t handle, const std::vector<std::uint64_t>& args);
void record_init(const char* path);
// The five feature words: active, commanded 1 and 2, supported 1 and 2.
void features(std::uint32_t out[5]);
void command_features(std::uint32_t mask1, std::uint32_t mask2);
// Fills the 388-byte device information of the port at instance.
std::uint32_t open_device(std::uint32_t instance, std::uint32_t* handle, std::uint8_t* info);
// The 80-byte chip answer of the port, as the driver's chip query gives it
// (left zeroed for a handle that names no port, as is the NVRAM read's).
std::uint32_t chip_info(std::uint32_t handle, std::uint8_t* out);
// The port's record of a fact entry point (ILDGetISCSIHBAPortal,
// ILDGetISCSIHBANode, ILDGetDriverInfo, ILDGetFWSysInfo, ILDGetFWState,
// ILDGetFWDetailInfo), as the driver answers it.
std::uint32_t fact(std::uint32_t handle, const std::string& name, std::uint8_t* out);
// The port's record of an indexed entry point (ILDGetISCSIDiscNode,
// ILDGetISCSIHBADiscPortal, ILDGetIPState, ILDGetCurrentDDBIP).
std::uint32_t indexed(std::uint32_t handle, const std::string& name, std::uint32_t index, std::uint8_t* out);
// The port's network tables: the four IPv6 table calls (size bytes: the
// answer), ILDGetARPTable (size bytes of entries from entry `first`) and
// ILDGetConnErrorTable (the 2004-byte ring; *count the errors recorded).
std::uint32_t table(std::uint32_t handle, const std::string& name, std::uint32_t first, std::uint32_t size,
                    std::uint32_t* count, std::uint8_t* out);
// The port's statistics block, as long as its chip's block.
std::uint32_t statistics(std::uint32_t handle, std::uint8_t* out);
// count bytes of the port's NVRAM from address.
std::uint32_t nvram(std::uint32_t handle, std::uint32_t address, std::uint32_t count, std::uint8_t* out);
// count bytes written into the port's NVRAM at address.
std::uint32_t set_nvram(std::uint32_t handle, std::uint32_t address, std::uint32_t count, const std::uint8_t* data);
// A flash read or write by data-type code or raw address.
std::uint32_t flash(std::uint32_t handle, bool set, std::uint32_t address, std::uint8_t* data, std::uint32_t length);
// Flash device-database slot tid (512 bytes) of the port, read or written.
std::uint32_t flash_ddb(std::uint32_t handle, bool set, std::uint32_t tid, std::uint8_t* slot);
// Flags the valid flash slots in a target list: u32 count at 0 (as many as
// the caller's list holds, at most the port's slots), flag byte 52 + t.
std::uint32_t target_list(std::uint32_t handle, std::uint8_t* list);
// The port's described targets as 304-byte entries, as many as fit.
// The function id of the port a handle names; empty for none.
std::string function_of(std::uint32_t handle);
// The request's entry (its address at 88) names the discovery portal; a
// null request finds what every portal offers.
std::uint32_t send_targets(std::uint32_t handle, std::uint32_t out_length, std::uint32_t* returned,
                           std::uint32_t* status, std::uint8_t* out, const std::uint8_t* request = nullptr);

}  // namespace ild
}  // namespace zvsim
