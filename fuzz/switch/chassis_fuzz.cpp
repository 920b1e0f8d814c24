// The older platform's sensor table as the switch sends it: any claimed
// count, any types. The reader stays inside the twelve entries and keeps at
// most the record's nine supplies and fans. The same bytes as the blade's
// replies and a sensor count text: counts stay within the nine sensors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zsw_blades.h"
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

  ZSW_GET_CHASSIS_INFO_RET_T info;
  ZSW_GET_VER_RET_T version;
  std::memset(&info, 0, sizeof info);
  std::memset(&version, 0, sizeof version);
  std::memcpy(&info, data, size < sizeof info ? size : sizeof info);
  std::memcpy(&version, data, size < sizeof version ? size : sizeof version);
  ZSW_BLADE_ATTRIBUTES_T blade;
  std::memset(&blade, 0, sizeof blade);
  zsw_umReadBladeAttributes(info, version, table, &blade);
  if (blade.TempSensorCount < 0 || blade.TempSensorCount > 3 || blade.HWVersion[sizeof blade.HWVersion - 1] != 0)
    std::abort();
  char text[64];
  const std::size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
  std::memcpy(text, data, n);
  text[n] = '\0';
  const std::int32_t count = zsw_smlSensorCount(text);
  if (count < 0 || count > 9) std::abort();
  return 0;
}
