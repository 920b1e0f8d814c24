// The engine's target list as the diagnostics reach it by default. A unit of
// its own: the diagnostics declare these names for their replaceable table
// with C++ linkage, the target list with C linkage.
#include "targets/targetinfo.h"

#include <cstdint>

namespace zvdiag {

SDMTarget* listed_target_by_wwpn(SDMDevice* device, const std::uint8_t* wwpn) {
  return ::FindTargetInTargetListByWWPN(device, wwpn);
}

int listed_target_count(SDMDevice* device) { return ::GetDiscTargetCount(device); }

}  // namespace zvdiag
