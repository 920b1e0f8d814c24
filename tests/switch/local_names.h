#pragma once
// Host names for tests that hand the switch library a name, served in the
// process in place of the host resolver: that one may wait seconds for a
// name server (while the link's keep-alives go on) and sends the name out
// to the network. Every name outside the table, the reserved ".invalid"
// ones among them, does not resolve.

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

#include "zsw_ipconn.h"

namespace zvswtest {

struct LocalNames {
  // The address "trap-host.test" resolves to, in host order.
  static constexpr std::uint32_t kTrapHost = 0x0A0B0C0D;  // 10.11.12.13

  LocalNames() : previous_(zsw_ipSetNameResolver(&resolve)) {}
  ~LocalNames() { zsw_ipSetNameResolver(previous_); }
  LocalNames(const LocalNames&) = delete;
  LocalNames& operator=(const LocalNames&) = delete;

  static int resolve(const char* name, std::uint32_t* address) {
    if (std::strcmp(name, "trap-host.test") != 0) return 1;
    *address = htonl(kTrapHost);
    return 0;
  }

 private:
  ZSW_NAME_RESOLVER_T previous_;
};

}  // namespace zvswtest
