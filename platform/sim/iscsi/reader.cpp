// Reads the iSCSI part of a function.
#include "reader.h"

namespace zvsim::detail {

IscsiFunction read_iscsi_function(Obj& o) {
  IscsiFunction i;
  if (o.has("mac")) i.mac = o.hex_bytes("mac", std::array<std::uint8_t, 6>{}, true);
  return i;
}

}  // namespace zvsim::detail
