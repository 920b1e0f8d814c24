#pragma once
// Small helpers the state units share.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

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

}  // namespace zvsim::detail
