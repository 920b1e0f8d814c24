// The older platform's sensor table as the switch sends it: any claimed
// count, any types. The reader stays inside the twelve entries and keeps at
// most the record's nine supplies and fans.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zsw_chassis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ZSW_GET_CHASSIS_SENSORS_RET_T table;
  std::memset(&table, 0, sizeof table);
  std::memcpy(&table, data, size < sizeof table ? size : sizeof table);
  ZSW_CHASSIS_ATTRIBUTES_T a;
  std::memset(&a, 0, sizeof a);
  const std::uint32_t revision = size > 0 && (data[0] & 1) != 0 ? 0x00040118u : 0x07000000u;
  zsw_umReadChassisSensors(table, revision, &a);
  if (a.PowerSupplyCount < 0 || a.PowerSupplyCount > 9 || a.FanCount < 0 || a.FanCount > 9) std::abort();
  if (a.PowerSupplyCount + a.FanCount > 12) std::abort();
  return 0;
}
