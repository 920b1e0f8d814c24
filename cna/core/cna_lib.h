#pragma once
// What the library's units share: the loaded state, the discovery of
// adapters and ports on both roads, and the handles.
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cna/cnaapi.h"
#include "cna_log.h"
#include "sdmapi.h"

namespace cna {

// The road an adapter or port is reached by. A record left zero-filled has
// no road, and every call that needs one answers "not supported" for it.
enum class Backend : std::uint32_t { none = 0, sd = 1, nic = 2 };

struct Port {
  Backend backend = Backend::nic;
  std::string ifname;          // NIC ports
  std::uint32_t sd_instance = 0;  // converged ports: the Fibre Channel library's instance
  CNA_PORT_PROPERTIES props{};
};

struct Adapter {
  Backend backend = Backend::nic;
  std::string serial;
  CNA_ADAPTER_PROPERTIES props{};
  bool can_reset_chip = false;
  std::vector<Port> ports;  // NIC ports first, then converged ones
};

// The Fibre Channel library's entry points this library uses; a null one
// was missing and its feature is off.
struct SdCalls {
  void* library = nullptr;
  decltype(&SDGetNumberOfAdapters) get_number_of_adapters = nullptr;
  decltype(&SDOpenDevice) open_device = nullptr;
  decltype(&SDCloseDevice) close_device = nullptr;
  decltype(&SDGetHbaDeviceNodeProperty) node_property = nullptr;
  decltype(&SDGetHbaDevicePortProperty) port_property = nullptr;
  decltype(&SDGetHbaDeviceChipProperty) chip_property = nullptr;
  decltype(&SDGetVpd) get_vpd = nullptr;
  decltype(&SDUpdateOptionRom) update_option_rom = nullptr;
  decltype(&SDGetCnaPortData) cna_port_data = nullptr;
  decltype(&SDUpdateOptionRomEx) update_option_rom_ex = nullptr;
  decltype(&SDUpdateOptionRomEx2) update_option_rom_ex2 = nullptr;
  // The converged update's layout, region reads and NVRAM identity.
  decltype(&SDGetOptionRomLayout) option_rom_layout = nullptr;
  decltype(&SDGetOptionRomEx) get_option_rom_ex = nullptr;
  decltype(&SDGetNVRam) get_nvram = nullptr;
  decltype(&SDGetVariableValue) get_variable_value = nullptr;
  decltype(&SDGetErrorString) error_string = nullptr;
};

// ---- library.cpp ----
bool loaded();
const SdCalls& sd();
// The NPAR mutex, held across processes.
bool npar_lock();
void npar_unlock();
bool npar_detected();

// ---- discovery.cpp ----
// The adapters now, from the cache in cache mode.
CNA_STATUS adapters(std::vector<Adapter>* out);
void set_cache_mode(bool on);
CNA_STATUS refresh_cache();
CNA_STATUS delete_cache();

// ---- nic.cpp: the NIC driver's private requests ----
// One request on the interface's node; payload is the room offered and
// holds what was answered. Answers a library status.
CNA_STATUS nic_request(const std::string& ifname, std::uint32_t cmd, std::uint32_t offset,
                       std::vector<std::uint8_t>& payload);
std::vector<std::string> nic_interfaces();
// Parses the adapter's VPD bytes into at most 30 entries; stops at the end
// tag or where a header would run past the bytes.
void parse_vpd(std::span<const std::uint8_t> bytes, CNA_VPD_INFO* out);

// ---- handles.cpp ----
enum class HandleKind { adapter, port, test };
struct HandleEntry {
  HandleKind kind;
  Adapter adapter;  // what was found at the open
  std::size_t port = 0;
  std::int32_t sd_device = -1;  // an open converged device of an adapter
};
CNA_HANDLE add_handle(HandleEntry e);
std::optional<HandleEntry> find_handle(CNA_HANDLE h, HandleKind kind);
std::optional<HandleEntry> remove_handle(CNA_HANDLE h, HandleKind kind);
void drop_handles();

// ---- backends/port_tests.cpp ----
// Stops every running port test and waits for its thread.
void drop_tests();

// Copies a text into a fixed field, always terminated.
void copy_text(char* dst, std::size_t size, std::string_view src);
template <std::size_t N>
void copy_text(char (&dst)[N], std::string_view src) {
  copy_text(dst, N, src);
}

}  // namespace cna
