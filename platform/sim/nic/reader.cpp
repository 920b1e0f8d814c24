// Reads the NIC part of a function.
#include "reader.h"

namespace zvsim::detail {

NicFunction read_nic_function(Obj& o) {
  NicFunction n;
  if (o.has("mac")) n.mac = o.hex_bytes("mac", std::array<std::uint8_t, 6>{}, true);
  return n;
}

}  // namespace zvsim::detail
