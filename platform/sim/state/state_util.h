#pragma once
// Small helpers the state units share.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "zvsim/host.h"
#include "zvsim/state.h"

namespace zvsim::detail {

inline std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%" PRIx64, v);
  return buf;
}

// The Fibre Channel port with the given host number; none is a fault of the
// caller's description.
inline const FcPort& port_of(const Host& host, std::uint64_t host_no) {
  const FcPort* port = host.fc_port_by_host_no(host_no);
  if (port == nullptr) throw StateError("no port has the host number " + std::to_string(host_no));
  return *port;
}

// Makes the folder and its parents when missing. Asked on every state
// access: one stat when the folder is there, where building and walking the
// path's parts cost more than many a driver call.
inline void ensure_dir(const std::string& dir) {
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw StateError(dir + ": cannot create: " + ec.message());
}

}  // namespace zvsim::detail
