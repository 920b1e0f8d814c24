#pragma once
// What the simulated NIC driver's device nodes and its requests share.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cna/nic_requests.h"

#include "zvsim/host.h"

namespace zvsim::nic {

// A record's bytes as the driver copies them out.
template <typename T>
std::vector<std::uint8_t> bytes_of(const T& v) {
  std::vector<std::uint8_t> out(sizeof v);
  std::memcpy(out.data(), &v, sizeof v);
  return out;
}
template <typename T>
std::vector<std::uint8_t> bytes_of(const std::vector<T>& v) {
  std::vector<std::uint8_t> out(v.size() * sizeof(T));
  if (!v.empty()) std::memcpy(out.data(), v.data(), out.size());
  return out;
}

// A function's PCI address as the driver writes it, "dddd:bb:dd.f".
inline std::string pci_text(const PciAddress& a) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04x:%02x:%02x.%x", a.domain, a.bus, a.device, a.function);
  return buf;
}

// The NIC function behind an interface, and its place among the host's NIC
// functions (default counter values follow from it).
struct NicTarget {
  const Adapter* adapter;
  const PciFunction* function;
  std::uint32_t position;
};

std::optional<NicTarget> find_interface(const Host& host, std::string_view ifname);
bool interface_missing(const NicTarget& t);
// One ethtool request; data is the caller's record. >= 0 or a negated errno.
std::int32_t ethtool(const Host& host, const NicTarget& t, void* data);
// One private request of the converged-adapter library; data is its head
// and payload room.
std::int32_t private_request(const Host& host, const NicTarget& t, void* data);
// The backend requests (items, lists, mini-dump, port tests): the driver
// status, and the answer's bytes.
std::uint32_t backend_request(const NicTarget& t, cna::nicreq::Head& head, std::uint8_t* payload,
                              std::vector<std::uint8_t>& answer);

}  // namespace zvsim::nic
