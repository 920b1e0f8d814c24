#pragma once
// The iSCSI part of a PCI function of the simulated host.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zvsim {

// Where the iSCSI driver offers its node for the function.
enum class IscsiNode : std::uint8_t {
  dev,        // "/dev/<driver>"
  vmkdriver,  // the hypervisor's driver directory
  proc,       // "/proc/scsi/<driver>/HbaApiNode"
  sysfs,      // no node: sysfs entries only
};

struct IscsiFunction {
  std::optional<std::array<std::uint8_t, 6>> mac;  // none described: none reported
  // The driver serving it: "zva4010", "zva4022", "zva4032", "zva4xxx" or "zvis".
  std::string driver = "zva4xxx";
  IscsiNode node = IscsiNode::dev;
  // The driver's instance number; none described: its place among the
  // host's functions of the same driver.
  std::optional<std::uint8_t> instance;
};

}  // namespace zvsim
