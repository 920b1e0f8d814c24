// The chassis of a switch: power supplies, fans, slots and the backplane on
// both protocols.
#include "zsw_chassis.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_switch.h"
#include "zsw_trace.h"

namespace {

// Reads a chassis into one record, either by attribute paths or from the older platform's sensor
// table. On the path protocol the counts of supplies, fans and slots are fetched singly, because
// they decide which paths go into the message group that follows. Replies are then matched by
// position, so the request loops and the read loops have to run in the same order with the same
// counts. The table route needs no counts: it sorts entries by type and counts as it goes.
constexpr std::uint32_t kChassisExchangeMs = 5000;
// Serves as the cap for supplies and fans alike, on both protocols.
constexpr int kMaxSupplies = 9;  // PowerSupplyStatus, FanStatus, FanDirection
constexpr int kMaxSlots = ZSW_MAX_SLOTS;  // BladeStatus

// Frees its message group on every return; g can be null after construction and has to be tested
// first.
struct ChassisGroup {
  ZSW_SML_MSGGROUP_T* g;
  ChassisGroup() : g(zsw_smlMgCreate(ZSW_MGT_SMLGET)) {}
  ~ChassisGroup() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  ChassisGroup(const ChassisGroup&) = delete;
  ChassisGroup& operator=(const ChassisGroup&) = delete;
};

// A count from the switch, cut to what the record holds.
std::int32_t capped(const char* text, std::int32_t cap) {
  // For a cap of 9, "12" gives 9, and "-1" or text without a number gives 0, so the result can be
  // used as a loop bound on the arrays.
  const long n = std::strtol(text, nullptr, 10);
  if (n < 0) return 0;
  return n > cap ? cap : static_cast<std::int32_t>(n);
}

}  // namespace

ZSW_RESULT_T zsw_smlChassisGetAttributes(ZSW_CONNECTION_T* connection, int chassisNo, ZSW_CHASSIS_ATTRIBUTES_T* a) {
  static constexpr char kFn[] = "zsw_smlChassisGetAttributes";
  const unsigned c = static_cast<unsigned>(chassisNo);
  char path[80];
  ZSW_SML_STR value{};
  std::snprintf(path, sizeof path, "Oper.Chassis.%u.PowerSupplies", c);
  // A switch that doesn't answer this is taken to have one supply, while a missing fan count below
  // ends the read.
  a->PowerSupplyCount = zsw_smlGetAttribute(connection, path, value) == ZSW_SUCCESS ? capped(value, kMaxSupplies) : 1;
  std::snprintf(path, sizeof path, "Oper.Chassis.%u.Fans", c);
  ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, path, value);
  if (rc != ZSW_SUCCESS) return rc;
  a->FanCount = capped(value, kMaxSupplies);
  const bool bladed = zsw_connCheckFeature(connection, ZSW_SF_BLADED) == ZSW_SUCCESS;
  if (bladed) {
    std::snprintf(path, sizeof path, "Oper.Chassis.%u.MaxSlots", c);
    if ((rc = zsw_smlGetAttribute(connection, path, value)) != ZSW_SUCCESS) return rc;
    a->SlotCount = capped(value, kMaxSlots);
  } else {
    // A switch without blades fills one slot, whose state comes from the whole switch.
    a->SlotCount = 1;
  }

  ChassisGroup group;
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  auto add = [&](const char* format, unsigned i) {
    std::snprintf(path, sizeof path, format, c, i);
    return zsw_smlMgAddCommand(group.g, path);
  };
  // This format has a single number; printf ignores the surplus 0.
  rc = add("Oper.Chassis.%u.BackplaneVersion", 0);
  for (int i = 0; rc == ZSW_SUCCESS && i < a->PowerSupplyCount; ++i)
    rc = add("Oper.Chassis.%u.PowerSupply.%u", static_cast<unsigned>(i));
  for (int i = 0; rc == ZSW_SUCCESS && i < a->FanCount; ++i) {
    rc = add("Oper.Chassis.%u.Fan.%u", static_cast<unsigned>(i));
    // Each fan takes two requests, state and direction, so the fan replies come in pairs.
    if (rc == ZSW_SUCCESS) rc = add("Oper.Chassis.%u.FanDirection.%u", static_cast<unsigned>(i));
  }
  // From here the two kinds differ: one request for the switch's state, or one diagnosis per slot.
  // With 2 supplies and 3 fans, either starts at position 9: one version, two supplies and six fan
  // replies come first.
  if (rc == ZSW_SUCCESS && !bladed) rc = zsw_smlMgAddCommand(group.g, "Oper.Switch.OperState");
  for (int i = 0; rc == ZSW_SUCCESS && bladed && i < a->SlotCount; ++i) {
    std::snprintf(path, sizeof path, "Oper.Blade.%u.DiagStatus", static_cast<unsigned>(i));
    rc = zsw_smlMgAddCommand(group.g, path);
  }
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group.g, kChassisExchangeMs);
  if (rc != ZSW_SUCCESS) return rc;

  int index = 0;
  char* v = nullptr;
  // index moves on even for a failed reply, which keeps optional values from shifting the ones
  // after them.
  auto next = [&]() { return zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &v); };
  // A missing version doesn't end the read; the field gets "N/A" instead.
  if (next() == ZSW_SUCCESS) zsw_charcpy(a->BackPlaneVersion, sizeof a->BackPlaneVersion, v,
                                         static_cast<int>(strnlen(v, sizeof a->BackPlaneVersion - 1)));
  else std::snprintf(a->BackPlaneVersion, sizeof a->BackPlaneVersion, "N/A");
  do {
    for (int i = 0; i < a->PowerSupplyCount && rc == ZSW_SUCCESS; ++i)
      if ((rc = next()) == ZSW_SUCCESS) a->PowerSupplyStatus[i] = static_cast<ZSW_HW_STATUS_T>(zsw_smlCnvToZSWHardwareStatus(v));
    if (rc != ZSW_SUCCESS) break;
    for (int i = 0; i < a->FanCount && rc == ZSW_SUCCESS; ++i) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->FanStatus[i] = static_cast<ZSW_HW_STATUS_T>(zsw_smlCnvToZSWHardwareStatus(v));
      // An unreadable direction becomes ZSW_FD_UNKNOWN, and the next fan is still read from its
      // own position.
      a->FanDirection[i] =
          next() == ZSW_SUCCESS ? static_cast<ZSW_FAN_DIRECTION_T>(zsw_smlCnvToZSWFanDirection(v)) : ZSW_FD_UNKNOWN;
    }
    if (rc != ZSW_SUCCESS) break;
    if (!bladed) {
      if ((rc = next()) != ZSW_SUCCESS) break;
      // Only the exact word "Downed" counts as bad; every other state is good.
      a->BladeStatus[0] = std::strcmp(v, "Downed") == 0 ? ZSW_HS_BAD : ZSW_HS_GOOD;
    } else {
      for (int i = 0; i < a->SlotCount && rc == ZSW_SUCCESS; ++i)
        if ((rc = next()) == ZSW_SUCCESS)
          a->BladeStatus[i] = static_cast<ZSW_HW_STATUS_T>(zsw_smlCnvDiagToZSWHardwareStatus(v));
    }
  } while (false);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("read failed (%d)", rc));
  return rc;
}

void zsw_umReadChassisSensors(const ZSW_GET_CHASSIS_SENSORS_RET_T& table, std::uint32_t revision,
                              ZSW_CHASSIS_ATTRIBUTES_T* a) {
  constexpr int kEntries = static_cast<int>(sizeof table.sensorInformation / sizeof table.sensorInformation[0]);
  // The claimed count is cut to the table's size, so a wrong claim can't lead the loop past the
  // last entry.
  const int count = table.numSensors < kEntries ? table.numSensors : kEntries;
  for (int i = 0; i < count; ++i) {
    const TorvikSensor& s = table.sensorInformation[i];
    const std::uint16_t type = s.type.get();
    const auto status = static_cast<ZSW_HW_STATUS_T>(zsw_umCnvToZSWHardwareStatus(revision, s.status));
    // Types 0 and 1 go to the supplies, 2 to 4 to the fans, and higher ones are skipped. Entries
    // are packed in table order: types 0, 2, 5, 3 give one supply and two fans. Both counts are
    // used as write positions and have to start at zero.
    if (type <= 1) {
      if (a->PowerSupplyCount < kMaxSupplies) a->PowerSupplyStatus[a->PowerSupplyCount++] = status;
    } else if (type <= 4) {
      if (a->FanCount < kMaxSupplies) a->FanStatus[a->FanCount++] = status;
    }
  }
}

ZSW_RESULT_T zsw_umChassisGetAttributes(ZSW_CONNECTION_T* connection, int chassisNo, ZSW_CHASSIS_ATTRIBUTES_T* a) {
  // The front end also lets chassis 1 through; on this route it is refused here.
  if (chassisNo != 0) return ZSW_ERR_INVALID_VALUE;
  ZSW_GET_CHASSIS_SENSORS_RET_T table{};
  const ZSW_RESULT_T rc = zsw_umLoadChassisSensors(connection, &table);
  if (rc != ZSW_SUCCESS) return rc;
  // Clears the counts that the next call appends to, so a direct caller may pass an uncleared
  // record.
  std::memset(a, 0, sizeof *a);
  zsw_umReadChassisSensors(table, zsw_connGetRevision(connection), a);
  a->SlotCount = 1;
  return ZSW_SUCCESS;
}

extern "C" {

ZSW_RESULT_T zsw_swChassisGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, int chassisNo,
                                        ZSW_CHASSIS_ATTRIBUTES_T* pAttributes) {
  if (hSwitch == nullptr || pAttributes == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Checked before the record is cleared, so a chassis number out of range leaves the caller's
  // record as it was.
  if (chassisNo < 0 || chassisNo > 1) return ZSW_ERR_INVALID_VALUE;
  std::memset(pAttributes, 0, sizeof *pAttributes);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlChassisGetAttributes(hSwitch, chassisNo, pAttributes);
    case ZswRoute::Um: return zsw_umChassisGetAttributes(hSwitch, chassisNo, pAttributes);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

}  // extern "C"
