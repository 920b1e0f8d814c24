#pragma once
// The system root a benchmark writes under: $ZV_SYSROOT when set (scripts/bench
// sets one per benchmark), otherwise a fresh temporary directory, which the
// benchmark removes at its end and names in $ZV_SYSROOT for the code it calls.
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace zvbench {

struct Root {
  std::string path;
  bool owned = false;
};

inline Root take_root() {
  if (const char* root = std::getenv("ZV_SYSROOT"); root != nullptr && *root != '\0') return {root, false};
  char tmpl[] = "/tmp/zvbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) std::abort();
  ::setenv("ZV_SYSROOT", tmpl, 1);
  return {tmpl, true};
}

}  // namespace zvbench

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "zv/ipc.h"
#include "zvsim/fixtures.h"

namespace zvbench {

// The run's system root, state directory and IPC keys; the root goes at the
// end when the run made it. A benchmark that leaves System V objects removes
// them in the destructor of its own scratch, which runs first.
class Scratch {
 public:
  explicit Scratch(const char* ipc_key_offset) {
    Root root = take_root();
    root_ = root.path;
    owned_ = root.owned;
    ::setenv("ZV_IPC_KEY_OFFSET", ipc_key_offset, 0);
    ::setenv("ZV_SIM_STATE", (root_ + "/zvsim").c_str(), 1);
    std::filesystem::create_directories(root_ + "/run");
  }
  ~Scratch() {
    std::error_code ec;
    if (owned_) std::filesystem::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
  bool owned_ = false;
};

// The key of a named mutex: the CRC-32 of its name, as the libraries make it.
inline key_t crc_key(const std::string& text) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : text) {
    crc ^= c;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return static_cast<key_t>(~crc);
}

// Removes the semaphore sets of these keys (moved by the run's offset).
inline void remove_semaphores(std::initializer_list<key_t> keys) {
  for (key_t key : keys) {
    const int id = semget(zv::ipc_key(key), 0, 0);
    if (id >= 0) semctl(id, 0, IPC_RMID);
  }
}

// A host of n Fibre Channel ports, per_adapter functions to an adapter of
// the 25xx family, serial numbers "<prefix>-NN".
inline zvsim::fixtures::HostDescription fc_host(int ports, int per_adapter, const char* serial_prefix) {
  using namespace zvsim::fixtures;
  HostDescription d;
  for (int a = 0; a * per_adapter < ports; ++a) {
    char serial[32], pci[32];
    std::snprintf(serial, sizeof serial, "%s-%02d", serial_prefix, a);
    std::snprintf(pci, sizeof pci, "0000:%02x:00", 0x10 + a);
    Adapter adapter(serial, "ZV2562");
    adapter.device(0x2532).pci(pci);
    for (int f = 0; f < per_adapter && a * per_adapter + f < ports; ++f) {
      char id[32], wwnn[48], wwpn[48];
      std::snprintf(id, sizeof id, "p%d", a * per_adapter + f);
      std::snprintf(wwnn, sizeof wwnn, "20:00:02:5a:1e:%02x:00:%02x", a, f);
      std::snprintf(wwpn, sizeof wwpn, "21:00:02:5a:1e:%02x:00:%02x", a, f);
      adapter.add(Function::fc(id, wwnn, wwpn));
      d.fc_port(id);
    }
    d.add(adapter);
  }
  return d;
}

}  // namespace zvbench
