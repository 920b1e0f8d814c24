// Loading and freeing the library: its locks, the NPAR mutex shared with
// every process that changes partitioning or flash, and the Fibre Channel
// library it reaches converged ports through, loaded by name.
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "cna_lib.h"
#include "zv/export.h"
#include "zv/ipc.h"

namespace cna {
namespace {

constexpr const char* kSdLibrary = "libzvsdm_adapter_provider.so";

std::mutex g_load_mutex;
std::atomic<bool> g_loaded{false};
SdCalls g_sd;
int g_npar_sem = -1;
std::int32_t g_stored_device = -1;
bool g_npar = false;

std::uint32_t crc32(std::string_view text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : text) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// One semaphore, created with mode 0600 so no other user can hold it, and
// set free in the same step: a set made but never set up would keep every
// process waiting on it.
int open_npar_semaphore() {
  const key_t key = zv::ipc_key(static_cast<key_t>(crc32("NPARMutexKey")));
  static constexpr unsigned short kFree[1] = {1};
  const int id = zv::sem_open_initialised(key, 1, 0600, kFree);
  if (id < 0) CNA_ERROR("cannot open the NPAR mutex: %s", std::strerror(errno));
  return id;
}

template <typename F>
void bind(void* lib, const char* name, F& slot) {
  slot = reinterpret_cast<F>(dlsym(lib, name));
  if (slot == nullptr) CNA_ERROR("%s lacks %s: the features that use it are off", kSdLibrary, name);
}

void load_sd() {
  g_sd = SdCalls{};
  void* lib = dlopen(kSdLibrary, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    CNA_ERROR("cannot load %s: %s; converged ports are not reachable", kSdLibrary, why != nullptr ? why : "");
    return;
  }
  g_sd.library = lib;
  bind(lib, "SDGetNumberOfAdapters", g_sd.get_number_of_adapters);
  bind(lib, "SDOpenDevice", g_sd.open_device);
  bind(lib, "SDCloseDevice", g_sd.close_device);
  bind(lib, "SDGetHbaDeviceNodeProperty", g_sd.node_property);
  bind(lib, "SDGetHbaDevicePortProperty", g_sd.port_property);
  bind(lib, "SDGetHbaDeviceChipProperty", g_sd.chip_property);
  bind(lib, "SDGetVpd", g_sd.get_vpd);
  bind(lib, "SDUpdateOptionRom", g_sd.update_option_rom);
  bind(lib, "SDGetCnaPortData", g_sd.cna_port_data);
  bind(lib, "SDUpdateOptionRomEx", g_sd.update_option_rom_ex);
  bind(lib, "SDUpdateOptionRomEx2", g_sd.update_option_rom_ex2);
  bind(lib, "SDGetOptionRomLayout", g_sd.option_rom_layout);
  bind(lib, "SDGetOptionRomEx", g_sd.get_option_rom_ex);
  bind(lib, "SDGetNVRam", g_sd.get_nvram);
  bind(lib, "SDGetVariableValue", g_sd.get_variable_value);
  bind(lib, "SDGetErrorString", g_sd.error_string);
  // One device stays open while this library is loaded: the Fibre Channel
  // library unloads itself at the last close, and would otherwise load again
  // for every discovery.
  if (g_sd.get_number_of_adapters != nullptr && g_sd.open_device != nullptr && g_sd.close_device != nullptr &&
      g_sd.get_number_of_adapters() > 0) {
    std::int32_t dev = -1;
    if (g_sd.open_device(0, &dev) == 0) g_stored_device = dev;
  }
}

}  // namespace

bool loaded() { return g_loaded.load(); }
const SdCalls& sd() { return g_sd; }
bool npar_detected() { return g_npar; }

bool npar_lock() {
  if (g_npar_sem < 0) return false;
  sembuf op{0, -1, SEM_UNDO};
  while (semop(g_npar_sem, &op, 1) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void npar_unlock() {
  sembuf op{0, 1, SEM_UNDO};
  semop(g_npar_sem, &op, 1);
}

CNA_STATUS load() {
  std::lock_guard<std::mutex> lock(g_load_mutex);
  if (g_loaded.load()) return CNA_STATUS_OK;
  g_npar_sem = open_npar_semaphore();
  load_sd();
  g_loaded = true;
  // Partitioned adapters show more NIC functions than physical ports.
  std::vector<Adapter> found;
  g_npar = false;
  if (adapters(&found) == CNA_STATUS_OK) {
    for (const Adapter& a : found) {
      std::uint32_t nic_ports = 0;
      for (const Port& p : a.ports) nic_ports += p.backend == Backend::nic ? 1 : 0;
      if (a.props.PhysicalPortIDCount != 0 && nic_ports > a.props.PhysicalPortIDCount) g_npar = true;
    }
  }
  return CNA_STATUS_OK;
}

CNA_STATUS unload() {
  std::lock_guard<std::mutex> lock(g_load_mutex);
  if (!g_loaded.load()) return CNA_STATUS_OK;
  drop_tests();
  drop_handles();
  delete_cache();
  if (g_sd.library != nullptr) {
    // The stored device's close is the last: the Fibre Channel library then
    // frees its state. Without ports it has no way to free it, so it stays
    // mapped rather than lose that state unfreed.
    if (g_stored_device >= 0 && g_sd.close_device(g_stored_device) == 0) dlclose(g_sd.library);
  }
  g_stored_device = -1;
  g_sd = SdCalls{};
  // The semaphore itself stays for the other processes that share it.
  g_npar_sem = -1;
  g_loaded = false;
  return CNA_STATUS_OK;
}

}  // namespace cna

namespace {

struct StatusText {
  CNA_STATUS status;
  const char* text;
};
constexpr StatusText kStatusTexts[] = {
    {CNA_STATUS_OK, "No Error"},
    {CNA_STATUS_INVALID_PARAMETER, "Function parameter check failed, ie: null target pointer"},
    {CNA_STATUS_BUFFER_TOO_SMALL, "Data is too large to fit into supplied buffer."},
    {CNA_STATUS_INVALID_INDEX, "Index is out of range"},
    {CNA_STATUS_INVALID_HANDLE, "No open object found with matching handle"},
    {CNA_STATUS_NOT_LOADED, "Library must be Loaded before any other functions are called"},
    {CNA_STATUS_CANNOT_OPEN_FILE, "Unable to open the file"},
    {CNA_STATUS_LOCK_FAILED, "Unable to obtain a lock"},
    {CNA_STATUS_NOT_SUPPORTED, "Function is not supported for this adapter or port"},
    {CNA_STATUS_INVALID_FLASH_IMAGE, "The flash image is not valid for this adapter"},
    {CNA_STATUS_FLASH_UPDATE_FAILED, "The flash update failed"},
};

}  // namespace

ZV_API CNA_STATUS cnaLoadLibrary(void) {
  try {
    return cna::load();
  } catch (...) {
    return CNA_STATUS_INVALID_PARAMETER;
  }
}

ZV_API CNA_STATUS cnaFreeLibrary(void) {
  try {
    return cna::unload();
  } catch (...) {
    return CNA_STATUS_INVALID_PARAMETER;
  }
}

ZV_API CNA_STATUS cnaFreeMem(void* buffer) {
  if (buffer == nullptr) return CNA_STATUS_INVALID_PARAMETER;
  std::free(buffer);
  return CNA_STATUS_OK;
}

ZV_API const char* cnaGetStatusDescription(CNA_STATUS status) {
  for (const StatusText& s : kStatusTexts) {
    if (s.status == status) return s.text;
  }
  return "Unknown status";
}

ZV_API CNA_STATUS cnaSetEventLogFile(const char* name) { return cna::log::set_trace_file(name); }

ZV_API CNA_STATUS cnaSetEventLogFilter(std::uint32_t filter) {
  cna::log::set_trace_level(static_cast<std::int32_t>(filter));
  return CNA_STATUS_OK;
}
