// Reads the iSCSI part of a function.
#include "reader.h"

namespace zvsim::detail {

IscsiFunction read_iscsi_function(Obj& o) {
  IscsiFunction i;
  if (o.has("mac")) i.mac = o.hex_bytes("mac", std::array<std::uint8_t, 6>{}, true);
  i.driver = o.text("iscsi_driver", i.driver);
  if (i.driver != "zva4010" && i.driver != "zva4022" && i.driver != "zva4032" && i.driver != "zva4xxx" &&
      i.driver != "zvis")
    o.fail("iscsi_driver", "expected \"zva4010\", \"zva4022\", \"zva4032\", \"zva4xxx\" or \"zvis\"");
  std::string node = o.text("node", "dev");
  if (node == "dev") {
    i.node = IscsiNode::dev;
  } else if (node == "vmkdriver") {
    i.node = IscsiNode::vmkdriver;
  } else if (node == "proc") {
    i.node = IscsiNode::proc;
  } else if (node == "sysfs") {
    i.node = IscsiNode::sysfs;
  } else {
    o.fail("node", "expected \"dev\", \"vmkdriver\", \"proc\" or \"sysfs\"");
  }
  if (o.has("instance")) {
    std::uint8_t n = o.number<std::uint8_t>("instance");
    if (n == 255) o.fail("instance", "255 means no instance");
    i.instance = n;
  }
  return i;
}

}  // namespace zvsim::detail
