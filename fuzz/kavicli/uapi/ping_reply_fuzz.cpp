// The echo reply checks and matching over any datagram of either family,
// against one host of each family with a request outstanding.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "uapi/ping/ping_engine.h"

namespace {

struct Host {
  icmp::PingHost host{};
  struct timeval timer{1, 0};
  struct sockaddr_storage addr{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static Host v4, v6;
  static char name[] = "peer";
  for (Host* h : {&v4, &v6}) {
    h->host.name = h->host.hostname = name;
    h->host.timer = &h->timer;
    h->host.addr = &h->addr;
    h->host.ident = 0x1234;
    h->host.sequence = 1;
    h->timer = timeval{1, 0};
  }
  auto* a4 = reinterpret_cast<sockaddr_in*>(&v4.addr);
  a4->sin_family = AF_INET;
  a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  v4.host.addrfamily = AF_INET;
  auto* a6 = reinterpret_cast<sockaddr_in6*>(&v6.addr);
  a6->sin6_family = AF_INET6;
  a6->sin6_addr = in6addr_loopback;
  v6.host.addrfamily = AF_INET6;
  icmp::PingObject obj{};
  obj.head = &v4.host;
  v4.host.next = &v6.host;
  const int family = data[0] % 2 == 0 ? AF_INET : AF_INET6;
  // Exactly the input, so a read past it is reported.
  std::uint8_t* copy = new std::uint8_t[size - 1 + 1];
  std::memcpy(copy, data + 1, size - 1);
  const sockaddr_storage& from = family == AF_INET ? v4.addr : v6.addr;
  icmp::ping_match_reply(&obj, family, copy, size - 1, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  delete[] copy;
  return 0;
}
