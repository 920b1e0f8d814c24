// Chassis attributes against simulated switches of both protocols, and the
// older platform's sensor table on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_chassis.h"
#include "zsw_portapi.h"
#include "zvsim/switch_peer.h"
#include "connected.h"

namespace {

using zswtest::Connected;

TEST(ChassisAttributes, ChassisNumberOutsideZeroAndOneLeavesTheRecord) {
  Connected s(zvsim::SwitchProfile{});
  // Both sides of the range are tried. The record is filled with 0x5A first, so a refusal that
  // cleared or wrote its first byte would show.
  for (int chassis : {2, -1}) {
    ZSW_CHASSIS_ATTRIBUTES_T a;
    std::memset(&a, 0x5A, sizeof a);
    EXPECT_EQ(zsw_swChassisGetAttributes(s.h, chassis, &a), ZSW_ERR_INVALID_VALUE) << chassis;
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&a)[0], 0x5A);
  }
  ZSW_CHASSIS_ATTRIBUTES_T a;
  // A null handle or record gets the parameter error, which callers can tell apart from the value
  // error of a bad chassis number.
  EXPECT_EQ(zsw_swChassisGetAttributes(nullptr, 0, &a), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swChassisGetAttributes(s.h, 0, nullptr), ZSW_ERR_INVALID_PARAMETER);
}

TEST(ChassisAttributes, SupplyFansAndSlotOfASwitchWithoutBlades) {
  Connected s(zvsim::SwitchProfile{});
  ZSW_CHASSIS_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swChassisGetAttributes(s.h, 0, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.PowerSupplyCount, 2);
  EXPECT_EQ(a.PowerSupplyStatus[1], ZSW_HS_GOOD);
  EXPECT_EQ(a.FanCount, 3);
  EXPECT_EQ(a.FanStatus[2], ZSW_HS_BAD);
  EXPECT_EQ(a.FanDirection[0], ZSW_FD_BACKTOFRONT) << "the switch's FrontToBack";
  EXPECT_EQ(a.FanDirection[2], ZSW_FD_UNKNOWN) << "no direction reading";
  // Without blades the switch counts as one slot, and that slot's status follows the operating
  // state of the whole switch, as the "Downed" step below shows.
  EXPECT_EQ(a.SlotCount, 1);
  EXPECT_EQ(a.BladeStatus[0], ZSW_HS_GOOD);
  EXPECT_STREQ(a.BackPlaneVersion, "BP-2");

  s.peer.set_attribute("Oper.Switch.OperState", "Downed");
  // An unreadable supply count or backplane version does not fail the call: each has a fallback,
  // one supply and "N/A".
  s.peer.set_attribute_error("Oper.Chassis.0.PowerSupplies", 4);
  s.peer.set_attribute_error("Oper.Chassis.0.BackplaneVersion", 4);
  ASSERT_EQ(zsw_swChassisGetAttributes(s.h, 0, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.PowerSupplyCount, 1) << "an unreadable count is one supply";
  EXPECT_EQ(a.BladeStatus[0], ZSW_HS_BAD);
  EXPECT_STREQ(a.BackPlaneVersion, "N/A");

  // A fan that cannot be read has no fallback and ends the call with an error. The record may then
  // be partly filled, so its contents count only after ZSW_SUCCESS.
  s.peer.set_attribute_error("Oper.Chassis.0.Fan.1", 4);
  EXPECT_EQ(zsw_swChassisGetAttributes(s.h, 0, &a), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(a.FanStatus[0], ZSW_HS_GOOD) << "read before the failure";
}

TEST(ChassisAttributes, CountsAboveTheArraysAreCut) {
  zvsim::SwitchProfile p;
  p.attributes["Oper.Switch.BladedFeature"] = "True";
  p.attributes["Oper.Chassis.0.PowerSupplies"] = "12";
  p.attributes["Oper.Chassis.0.Fans"] = "0x0A";  // not decimal: no fans
  p.attributes["Oper.Chassis.0.MaxSlots"] = "20";
  // Answers exist for all 20 indexes, beyond the 9 supplies and 16 slots kept, so reading too far
  // would meet good values and not an error that stops it.
  for (int i = 0; i < 20; ++i) {
    p.attributes["Oper.Chassis.0.PowerSupply." + std::to_string(i)] = "Good";
    p.attributes["Oper.Blade." + std::to_string(i) + ".DiagStatus"] = "Passed";
  }
  // Blade 15 is the last one kept. Its differing result shows that the last array element is
  // filled from its own blade.
  p.attributes["Oper.Blade.15.DiagStatus"] = "Failed";
  Connected s(p);
  ZSW_CHASSIS_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swChassisGetAttributes(s.h, 0, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.PowerSupplyCount, 9);
  EXPECT_EQ(a.FanCount, 0);
  // The record was not initialised here, so this zero has to come from the call itself.
  EXPECT_EQ(a.FanStatus[0], 0) << "nothing written past the supplies";
  EXPECT_EQ(a.SlotCount, 16);
  EXPECT_EQ(a.BladeStatus[0], ZSW_HS_GOOD);
  EXPECT_NE(a.BladeStatus[15], ZSW_HS_GOOD);
  EXPECT_EQ(a.BackPlaneVersion[0], 'B') << "nothing written past the slots";
}

TEST(ChassisAttributes, UtilityMessageSensorTable) {
  zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
  Connected s(p);
  ZSW_CHASSIS_ATTRIBUTES_T a;
  ASSERT_EQ(zsw_swChassisGetAttributes(s.h, 0, &a), ZSW_SUCCESS);
  EXPECT_EQ(a.PowerSupplyCount, 1) << "type 0";
  EXPECT_EQ(a.FanCount, 1) << "type 3; type 7 is skipped";
  EXPECT_EQ(a.SlotCount, 1);
  // This platform leaves the version empty, unlike the "N/A" of an unreadable attribute above.
  EXPECT_STREQ(a.BackPlaneVersion, "");
  EXPECT_EQ(zsw_swChassisGetAttributes(s.h, 1, &a), ZSW_ERR_INVALID_VALUE);
}

TEST(ChassisAttributes, SensorTableReadsOnlyItsTwelveEntries) {
  ZSW_GET_CHASSIS_SENSORS_RET_T table;
  std::memset(&table, 0, sizeof table);
  // The claimed count is far above the table's size, so two limits apply in turn: 255 is cut to
  // the twelve entries, and their twelve fans to the nine the record holds.
  table.numSensors = 255;
  for (auto& s : table.sensorInformation) s.type.b[1] = 2;  // fans
  table.temp1.b[3] = 0xEE;  // what follows the entries is never a sensor
  ZSW_CHASSIS_ATTRIBUTES_T a{};
  zsw_umReadChassisSensors(table, 0x07000000, &a);
  EXPECT_EQ(a.FanCount, 9) << "twelve fans, nine kept";
  EXPECT_EQ(a.PowerSupplyCount, 0);
  // Below twelve, the table's own count decides: the other ten entries still say fan but are not
  // read. A fresh record keeps the earlier nine out of the result.
  table.numSensors = 2;
  ZSW_CHASSIS_ATTRIBUTES_T b{};
  zsw_umReadChassisSensors(table, 0x07000000, &b);
  EXPECT_EQ(b.FanCount, 2);
}

}  // namespace
