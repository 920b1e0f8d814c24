// Blades of a switch: administrative state, resets, beacon and attributes
// (sensors, versions, ports) on both protocols.
#include "zsw_blades.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsw_lib.h"
#include "zsw_smlmsg.h"
#include "zsw_switch.h"
#include "zsw_trace.h"

namespace {

// Front ends check the handle and what the switch supports, then pass on to one implementation per
// protocol, which either builds dotted attribute paths or loads whole reply records. Reads of
// several attributes share a message group whose replies come back by position, so the reading
// code has to repeat the order and the conditions of the requesting code. Commands that change the
// switch run between a request for admin rights and their release. On the path protocol,
// attributes take two exchanges: the first yields the sensor counts, and the second can then name
// each sensor.
constexpr std::uint32_t kBladeExchangeMs = 5000;
// Counts from the switch are cut to this before they steer the loops that write those arrays.
constexpr std::int32_t kMaxSensors = 9;  // Temperature, Voltage and their states
// The thresholds are compared with a strict greater-than: 0x01040000 is the first revision to pass
// this one, and 0x06020000 the first to pass the next.
constexpr std::uint32_t kRev104 = 0x0103FFFFu;
constexpr std::uint32_t kRev602 = 0x0601FFFFu;

// Owns one message group for a scope, so that every early return after a failed add or exchange
// still frees it. Creation can yield null, which the user has to test through g before adding
// anything.
struct BladeGroup {
  ZSW_SML_MSGGROUP_T* g;
  BladeGroup() : g(zsw_smlMgCreate(ZSW_MGT_SMLGET)) {}
  ~BladeGroup() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  // A copy would free the same group a second time.
  BladeGroup(const BladeGroup&) = delete;
  BladeGroup& operator=(const BladeGroup&) = delete;
};

// Every failure of the feature check reads as not bladed, whatever its code was.
bool isBladed(ZSW_CONNECTION_T* connection) { return zsw_connCheckFeature(connection, ZSW_SF_BLADED) == ZSW_SUCCESS; }

// The whole instruction sits in the path, argument included, as in Cmd.Blade.3.Beacon.True; the
// value goes along empty.
ZSW_RESULT_T setCommand(ZSW_CONNECTION_T* connection, const char* command) {
  ZSW_SML_STR value{};
  return zsw_smlSetAttribute(connection, command, value);
}

// A negative slot is no slot either: formatted unsigned it would name one
// the switch never had.
ZSW_RESULT_T slotTest(ZSW_CONNECTION_T* connection, int slotNo) {
  int slots = 0;
  const ZSW_RESULT_T rc = zsw_connGetSlotCount(connection, &slots);
  if (rc != ZSW_SUCCESS) return rc;
  // Slots count from 0: with 8 slots, 7 passes, while 8 and -1 give ZSW_ERR_INVALID_INSTANCE.
  return slotNo < 0 || slotNo >= slots ? ZSW_ERR_INVALID_INSTANCE : ZSW_SUCCESS;
}

// Admin rights around one command; the command's failure wins over the
// release's.
ZSW_RESULT_T adminCommand(ZSW_CONNECTION_T* connection, const char* command) {
  // Without the rights there is nothing to run and nothing to release, so a refusal returns at
  // once.
  ZSW_RESULT_T rc = setCommand(connection, "Cmd.Switch.ReqAdmin");
  if (rc != ZSW_SUCCESS) return rc;
  rc = setCommand(connection, command);
  // Sent whether or not the command worked; otherwise a refused command would leave the admin
  // rights held.
  const ZSW_RESULT_T released = setCommand(connection, "Cmd.Switch.RelAdmin");
  return rc != ZSW_SUCCESS ? rc : released;
}

// On failure *type keeps what the caller put there, so callers preset it and check the result
// before using it.
ZSW_RESULT_T readBladeType(ZSW_CONNECTION_T* connection, int slotNo, std::int32_t* type) {
  char path[64];
  ZSW_SML_STR value{};
  std::snprintf(path, sizeof path, "Oper.Blade.%u.Type", static_cast<unsigned>(slotNo));
  const ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, path, value);
  if (rc == ZSW_SUCCESS) *type = zsw_smlCnvToZSWBladeType(value);
  return rc;
}

// Narrows by saturating: 3000000000 becomes 2147483647, where a plain cast would turn it negative.
std::int32_t clamp32(long long v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// Reads up to the first character that is no digit, so "42 C" gives 42 and text without a number
// gives 0. Overlong numbers saturate in strtoll first and are then clamped to 32 bits.
std::int32_t decimal(const char* text) { return clamp32(std::strtoll(text, nullptr, 10)); }

}  // namespace

std::int32_t zsw_smlSensorCount(const char* text) {
  if (text == nullptr) return 0;
  // Base 0 lets the prefix pick the base: "010" is 8, and "0x0A" is 10, which the cap below turns
  // into 9.
  const long long n = std::strtoll(text, nullptr, 0);
  if (n < 0) return 0;
  return n > kMaxSensors ? kMaxSensors : static_cast<std::int32_t>(n);
}

std::int32_t zsw_umFahrenheitToCelsius(std::uint32_t word) {
  // The word is reinterpreted as signed, then widened so that neither the subtraction nor the
  // multiplication can overflow. Division drops the fraction towards zero: 100 gives 340 / 9 = 37,
  // 31 gives -5 / 9 = 0, and 0xFFFFFFD8, which is -40, gives -40.
  return static_cast<std::int32_t>((static_cast<std::int64_t>(static_cast<std::int32_t>(word)) - 32) * 5 / 9);
}

// ---- Configuration and actions ---------------------------------------------------------

ZSW_RESULT_T zsw_smlBladeGetConfig(ZSW_CONNECTION_T* connection, ZSW_BOOLEAN_T defaults, int slotNo,
                                   ZSW_BLADE_CONFIG_T* pConfig) {
  ZSW_RESULT_T rc = slotTest(connection, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  char path[64];
  // The same attribute exists under two roots: slot 3 is read from Default.Blade.3.AdminState or
  // from Config.Blade.3.AdminState. Any value of defaults other than ZSW_TRUE picks the second.
  std::snprintf(path, sizeof path, "%s.Blade.%d.AdminState", defaults == ZSW_TRUE ? "Default" : "Config", slotNo);
  ZSW_SML_STR value{};
  if ((rc = zsw_smlGetAttribute(connection, path, value)) != ZSW_SUCCESS) return rc;
  pConfig->BladeState = static_cast<ZSW_BLADESTATE_T>(zsw_smlCnvToZSWBladeState(value));
  return ZSW_SUCCESS;
}

// Runs a configuration edit as a fixed sequence: request admin rights, open the edit, set the
// state, save, activate, release. Each step is sent only if the one before it succeeded, except
// the release, which follows as soon as the rights were granted.
ZSW_RESULT_T zsw_smlBladeSetConfig(ZSW_CONNECTION_T* connection, int slotNo, ZSW_BLADE_CONFIG_T config) {
  ZSW_RESULT_T rc = slotTest(connection, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  if ((rc = setCommand(connection, "Cmd.Switch.ReqAdmin")) != ZSW_SUCCESS) return rc;
  rc = setCommand(connection, "Cmd.Switch.EditConfig");
  if (rc == ZSW_SUCCESS) {
    char state[32];
    char command[96];
    zsw_smlCnvFromZSWBladeState(state, config.BladeState);
    // The buffer holds the 25 fixed characters, a slot of up to ten digits and a state word of up
    // to 31 characters with room to spare.
    std::snprintf(command, sizeof command, "Config.Blade.%d.AdminState.%s", slotNo, state);
    rc = setCommand(connection, command);
    if (rc != ZSW_SUCCESS) {
      // A refused setting drops the open edit instead of saving it. The result of the cancel is
      // ignored so that rc still reports why the setting failed.
      setCommand(connection, "Cmd.Switch.CancelConfig");
    } else {
      rc = setCommand(connection, "Cmd.Switch.SaveConfig");
      // Activation works on the saved configuration, so it is skipped when saving fails.
      if (rc == ZSW_SUCCESS) rc = setCommand(connection, "Cmd.Switch.ActConfig");
    }
  }
  const ZSW_RESULT_T released = setCommand(connection, "Cmd.Switch.RelAdmin");
  // The first failure of the sequence is reported; a failed release shows only when all else went
  // well.
  return rc != ZSW_SUCCESS ? rc : released;
}

ZSW_RESULT_T zsw_smlBladeForceReset(ZSW_CONNECTION_T* connection, int slotNo) {
  ZSW_RESULT_T rc = slotTest(connection, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  // A switch without blades is treated as a single I/O blade, so the type is asked for only when
  // the switch is bladed.
  std::int32_t type = ZSW_BLADETYPE_IO;
  if (isBladed(connection) && (rc = readBladeType(connection, slotNo, &type)) != ZSW_SUCCESS) return rc;
  // Other blade types are turned away here, before any admin rights are requested.
  if (type != ZSW_BLADETYPE_IO && type != ZSW_BLADETYPE_CPU) return ZSW_ERR_NOT_SUPPORTED_BY_BLADE;
  char command[64];
  std::snprintf(command, sizeof command, "Cmd.Blade.%d.Reset", slotNo);
  return adminCommand(connection, command);
}

ZSW_RESULT_T zsw_smlBladeResetIPorts(ZSW_CONNECTION_T* connection, int slotNo) {
  ZSW_RESULT_T rc = slotTest(connection, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  // The type is read without a test for a bladed switch; the front end has made that test already,
  // and a direct caller has to make it too.
  std::int32_t type = ZSW_BLADETYPE_UNKNOWN;
  if ((rc = readBladeType(connection, slotNo, &type)) != ZSW_SUCCESS) return rc;
  if (type != ZSW_BLADETYPE_IO) return ZSW_ERR_NOT_SUPPORTED_BY_BLADE;
  char path[64];
  ZSW_SML_STR value{};
  std::snprintf(path, sizeof path, "Oper.Blade.%d.InstalledIPorts", slotNo);
  if ((rc = zsw_smlGetAttribute(connection, path, value)) != ZSW_SUCCESS) return rc;
  // An I/O blade can come without such ports, and then there is nothing to reset; the command is
  // not sent.
  if (zsw_libStrToInt32(value, 0) == 0) return ZSW_ERR_NOT_SUPPORTED_BY_BLADE;
  // Reusing path is fine, because the count it asked for has been read by now.
  std::snprintf(path, sizeof path, "Cmd.Blade.%d.ResetIPorts", slotNo);
  return adminCommand(connection, path);
}

ZSW_RESULT_T zsw_smlBladeGetBeacon(ZSW_CONNECTION_T* connection, int slotNo, ZSW_BEACON_STATUS_T* pStatus) {
  ZSW_RESULT_T rc = slotTest(connection, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  char path[64];
  ZSW_SML_STR value{};
  // A plain read, so unlike the setter it needs no admin rights.
  std::snprintf(path, sizeof path, "Oper.Blade.%d.IsBeaconOn", slotNo);
  rc = zsw_smlGetAttribute(connection, path, value);
  if (rc != ZSW_SUCCESS) return rc;
  *pStatus = zsw_smlCnvToZSWBoolean(value) == ZSW_TRUE ? ZSW_BS_ON : ZSW_BS_OFF;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_smlBladeSetBeacon(ZSW_CONNECTION_T* connection, int slotNo, ZSW_BEACON_STATUS_T status) {
  // A slot the switch lacks never has its beacon command sent.
  const ZSW_RESULT_T rc = slotTest(connection, slotNo);
  if (rc != ZSW_SUCCESS) return rc;
  char command[64];
  // Any status other than ZSW_BS_ON switches the beacon off.
  std::snprintf(command, sizeof command, "Cmd.Blade.%d.Beacon.%s", slotNo, status == ZSW_BS_ON ? "True" : "False");
  return adminCommand(connection, command);
}

// ---- Attributes ------------------------------------------------------------------------

namespace {

// Reads the second group: the sensor values and states.
ZSW_RESULT_T readSensors(ZSW_CONNECTION_T* connection, unsigned s, bool bladed, std::uint32_t revision,
                         ZSW_BLADE_ATTRIBUTES_T* a) {
  // With no sensors the group would be empty, so the exchange is skipped and the read succeeds.
  if (a->TempSensorCount + a->VoltageSensorCount == 0) return ZSW_SUCCESS;
  BladeGroup group;
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  // Revisions above the threshold have a value and a status path per temperature sensor; older
  // ones have a single BoardTemp path without a status.
  const bool current = revision > kRev602;
  char path[80];
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  // Once an add fails, later calls do nothing and rc keeps the first error, so the loops need no
  // checks of their own. Each format must take exactly two unsigned numbers, the slot and the
  // sensor.
  auto add = [&](const char* format, unsigned i) {
    if (rc != ZSW_SUCCESS) return;
    std::snprintf(path, sizeof path, format, s, i);
    rc = zsw_smlMgAddCommand(group.g, path);
  };
  for (int t = 0; t < a->TempSensorCount; ++t) {
    const unsigned i = static_cast<unsigned>(t);
    if (current) {
      add("Oper.Blade.%u.TempSensor.%u.Value", i);
      if (bladed) add("Oper.Blade.%u.TempSensor.%u.Status", i);
    } else {
      add("Oper.Blade.%u.BoardTemp.%u", i);
    }
  }
  // The status is requested without a test for bladed, because zsw_smlBladeGetAttributes sets a
  // voltage count only for bladed switches above the later threshold.
  for (int v = 0; v < a->VoltageSensorCount; ++v) {
    add("Oper.Blade.%u.VoltageSensor.%u.Value", static_cast<unsigned>(v));
    add("Oper.Blade.%u.VoltageSensor.%u.Status", static_cast<unsigned>(v));
  }
  if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group.g, kBladeExchangeMs);
  if (rc != ZSW_SUCCESS) return rc;
  int index = 0;
  char* value = nullptr;
  // Replies are taken by position, and index moves on even when the value is an error. With 2
  // temperature sensors on a current bladed switch, replies 0 to 3 are value, status, value,
  // status, and the voltages start at 4.
  auto next = [&]() { return zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &value); };
  for (int t = 0; t < a->TempSensorCount; ++t) {
    if ((rc = next()) != ZSW_SUCCESS) return rc;
    a->Temperature[t] = std::strcmp(value, "NotApplicable") == 0 ? -99 : decimal(value);
    a->TempSensorStatus[t] = ZSW_TS_UNKNOWN;
    // The order of the tests matters: next() runs only if a status was requested, or it would
    // consume the following sensor's value. A status that can't be read leaves ZSW_TS_UNKNOWN and
    // doesn't end the read.
    if (current && bladed && next() == ZSW_SUCCESS)
      a->TempSensorStatus[t] = static_cast<ZSW_TEMP_STATUS_T>(zsw_smlCnvToZSWTempStatus(value));
  }
  for (int v = 0; v < a->VoltageSensorCount; ++v) {
    if ((rc = next()) != ZSW_SUCCESS) return rc;
    // Here 9999.99 plays the part that -99 plays for temperatures.
    a->Voltage[v] = std::strcmp(value, "NotApplicable") == 0 ? 9999.99 : zsw_libStrToFloat(value, 0.0);
    if ((rc = next()) != ZSW_SUCCESS) return rc;
    a->VoltageStatus[v] = static_cast<ZSW_VOLTAGE_STATUS_T>(zsw_smlCnvToZSWVoltageStatus(value));
  }
  return ZSW_SUCCESS;
}

}  // namespace

// Expects a cleared record: counts and ports that don't apply to the blade type are not all
// written, and readSensors relies on the two counts. The ask flags are worked out once and used
// both for requesting and for reading, which keeps the two sides in step. On failure the record
// may be partly filled.
ZSW_RESULT_T zsw_smlBladeGetAttributes(ZSW_CONNECTION_T* connection, int slotNo, ZSW_BLADE_ATTRIBUTES_T* a) {
  static constexpr char kFn[] = "zsw_smlBladeGetAttributes";
  const unsigned s = static_cast<unsigned>(slotNo);
  const bool bladed = isBladed(connection);
  const std::uint32_t revision = zsw_connGetRevision(connection);
  const bool gateway = zsw_connCheckFeature(connection, ZSW_SF_GWTOLM) == ZSW_SUCCESS;
  // A switch without blades is read as one I/O blade; a bladed one replaces this with the type it
  // reports.
  std::int32_t type = ZSW_BLADETYPE_IO;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  if (bladed && (rc = readBladeType(connection, slotNo, &type)) != ZSW_SUCCESS) return rc;
  a->Type = static_cast<ZSW_BLADETYPE_T>(type);
  const bool io = type == ZSW_BLADETYPE_IO;
  const bool cpu = type == ZSW_BLADETYPE_CPU;
  // Each flag stands for one optional request. Changing a condition in only one of the two places
  // below would shift every later reply onto the wrong field.
  const bool askFru = revision > kRev602 && bladed;
  const bool askTempCount = (io || cpu) && revision > kRev104;
  const bool askVoltCount = (io || cpu) && revision > kRev602 && bladed;
  const bool askPrimary = cpu && revision > kRev602;

  {
    BladeGroup group;
    if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
    char path[80];
    auto add = [&](const char* item) {
      if (rc != ZSW_SUCCESS) return;
      std::snprintf(path, sizeof path, "Oper.Blade.%u.%s", s, item);
      rc = zsw_smlMgAddCommand(group.g, path);
    };
    // The order of these adds is the order of the replies. For a CPU blade at revision 0x06020000
    // they are DiagStatus, HwVersion, FRUType, TempSensors, TempStatus, VoltageSensors, OperState
    // and PrimaryCPU, at positions 0 to 7.
    add("DiagStatus");
    add("HwVersion");
    if (askFru) add("FRUType");
    if (askTempCount) add("TempSensors");
    if (io || cpu) add("TempStatus");
    if (askVoltCount) add("VoltageSensors");
    if (askTempCount) add("OperState");
    if (io) {
      add("CreditPool");
      add("UserPorts");
      add("FirstUserPort");
      if (gateway) {
        add("InstalledIPorts");
        add("FirstIPort");
      }
    }
    // Added directly, because this path belongs to the switch and not to the blade, so the
    // lambda's prefix would not fit.
    if (askPrimary && rc == ZSW_SUCCESS) rc = zsw_smlMgAddCommand(group.g, "Oper.Switch.PrimaryCPU");
    if (rc == ZSW_SUCCESS) rc = zsw_smlMgExchange(connection, group.g, kBladeExchangeMs);
    if (rc != ZSW_SUCCESS) return rc;

    a->ChassisNo = 0;
    a->SlotNo = slotNo;
    // The conditional covers the whole test: both flags are true for any blade but a CPU blade,
    // and false on a switch without blades.
    a->FieldReplaceable = a->HotSwappable = bladed && !cpu ? ZSW_TRUE : ZSW_FALSE;
    int index = 0;
    char* v = nullptr;
    auto next = [&]() { return zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &v); };
    // The loop runs once; break jumps to the common trace at the end and still frees the group.
    do {
      if ((rc = next()) != ZSW_SUCCESS) break;
      a->BladeStatus = static_cast<ZSW_HW_STATUS_T>(zsw_smlCnvDiagToZSWHardwareStatus(v));
      // DiagStatus is requested first so that an empty slot ends here, before replies about a
      // missing blade are taken for errors.
      if (a->BladeStatus == ZSW_HS_NOTINSTALLED) {
        // An empty slot: nothing more to read, and no ports.
        a->HWVersion[0] = a->Model[0] = '\0';
        a->FRUType = ZSW_BFT_UNKNOWN;
        a->TempSensorCount = a->VoltageSensorCount = 0;
        a->TempStatus = ZSW_TS_UNKNOWN;
        a->BladeState = ZSW_BLS_UNKNOWN;
        a->CreditPool = a->PortCount = a->IPortCount = 0;
        a->IsPrimary = ZSW_FALSE;
        a->FirstPortNo = a->FirstIPortNo = -1;
        return ZSW_SUCCESS;
      }
      // The version is optional: on failure the field stays as it was and reading goes on with the
      // next position.
      if (next() == ZSW_SUCCESS)
        zsw_charcpy(a->HWVersion, sizeof a->HWVersion, v, static_cast<int>(strnlen(v, sizeof a->HWVersion - 1)));
      if (askFru) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        zsw_charcpy(a->Model, sizeof a->Model, v, static_cast<int>(strnlen(v, sizeof a->Model - 1)));
        a->FRUType = static_cast<ZSW_BLADE_FRU_TYPE_T>(zsw_smlCnvFRUTypeToZSWFRUType(v, type));
      }
      if (io || cpu) {
        // Two sensors are assumed for revisions that can't be asked for the count.
        a->TempSensorCount = 2;
        if (askTempCount) {
          if ((rc = next()) != ZSW_SUCCESS) break;
          a->TempSensorCount = zsw_smlSensorCount(v);
        }
        // An unreadable temperature status becomes unknown, while a failed count, before or after
        // it, ends the read.
        a->TempStatus = next() == ZSW_SUCCESS ? static_cast<ZSW_TEMP_STATUS_T>(zsw_smlCnvToZSWTempStatus(v))
                                              : ZSW_TS_UNKNOWN;
        if (askVoltCount) {
          if ((rc = next()) != ZSW_SUCCESS) break;
          a->VoltageSensorCount = zsw_smlSensorCount(v);
        }
        if (askTempCount) {
          if ((rc = next()) != ZSW_SUCCESS) break;
          a->BladeState = static_cast<ZSW_BLADESTATE_T>(zsw_smlCnvToZSWBladeState(v));
        }
      }
      // -1 marks the absence of ports, since 0 is a valid first port.
      a->FirstPortNo = a->FirstIPortNo = -1;
      if (io) {
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->CreditPool = decimal(v);
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->PortCount = decimal(v);
        if ((rc = next()) != ZSW_SUCCESS) break;
        a->FirstPortNo = decimal(v);
        if (gateway) {
          if ((rc = next()) != ZSW_SUCCESS) break;
          a->IPortCount = decimal(v);
          if ((rc = next()) != ZSW_SUCCESS) break;
          a->FirstIPortNo = decimal(v);
        }
      }
      if (cpu) {
        // A CPU blade counts as primary unless the switch can be asked which slot is; then the
        // reported number has to equal slotNo.
        a->IsPrimary = ZSW_TRUE;
        if (askPrimary) {
          if ((rc = next()) != ZSW_SUCCESS) break;
          a->IsPrimary = decimal(v) == slotNo ? ZSW_TRUE : ZSW_FALSE;
        }
      }
    } while (false);
  }
  // Comes after the first group has been freed, and needs the counts that group delivered.
  if (rc == ZSW_SUCCESS) rc = readSensors(connection, s, bladed, revision, a);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_ERRS, kFn, zsw_sprintf("read failed (%d)", rc));
  return rc;
}

ZSW_RESULT_T zsw_umBladeGetAttributes(ZSW_CONNECTION_T* connection, int slotNo, ZSW_BLADE_ATTRIBUTES_T* a) {
  // The older platform has a single blade, at slot 0.
  if (slotNo != 0) return ZSW_ERR_INVALID_INSTANCE;
  ZSW_GET_CHASSIS_INFO_RET_T info{};
  ZSW_GET_VER_RET_T version{};
  ZSW_GET_CHASSIS_SENSORS_RET_T sensors{};
  // All three replies are needed, so each load runs only after the one before it succeeded, and
  // the record stays untouched if any fails.
  ZSW_RESULT_T rc = zsw_umLoadChassisInfo(connection, &info);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadVersion(connection, &version, ZSW_FALSE);
  if (rc == ZSW_SUCCESS) rc = zsw_umLoadChassisSensors(connection, &sensors);
  if (rc != ZSW_SUCCESS) return rc;
  zsw_umReadBladeAttributes(info, version, sensors, a);
  return ZSW_SUCCESS;
}

void zsw_umReadBladeAttributes(const ZSW_GET_CHASSIS_INFO_RET_T& info, const ZSW_GET_VER_RET_T& version,
                               const ZSW_GET_CHASSIS_SENSORS_RET_T& sensors, ZSW_BLADE_ATTRIBUTES_T* a) {
  // The temperature count is raised with ++ and so has to start at zero, which is why the record
  // must come in cleared.
  a->Type = ZSW_BLADETYPE_IO;
  // Written as hexadecimal without a prefix: 0x1A becomes "1a".
  std::snprintf(a->HWVersion, sizeof a->HWVersion, "%x", version.prom_hw_version.get());
  const ZSW_BE32* temps[3] = {&sensors.temp1, &sensors.temp2, &sensors.temp3};
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t word = temps[i]->get();
    if (word == 0) continue;
    a->Temperature[i] = zsw_umFahrenheitToCelsius(word);
    ++a->TempSensorCount;
  }
  switch (info.board_heat_status) {
    case 0: a->TempStatus = ZSW_TS_NORMAL; break;
    case 1: a->TempStatus = ZSW_TS_WARM; break;
    case 2: a->TempStatus = ZSW_TS_OVERHEATING; break;
    default: a->TempStatus = ZSW_TS_UNKNOWN; break;
  }
  a->PortCount = info.num_of_ports;
  a->FirstPortNo = 0;
  a->ChassisNo = 0;
  a->SlotNo = 0;
  a->IsPrimary = ZSW_FALSE;
}

// ---- Front ends ------------------------------------------------------------------------

extern "C" {

ZSW_RESULT_T zsw_swBladeGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T defaults, int slotNo,
                                  ZSW_BLADE_CONFIG_T* pConfig) {
  if (hSwitch == nullptr || pConfig == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (slotNo < 0) return ZSW_ERR_INVALID_VALUE;
  // Cleared before the checks below, so a caller that ignores an error sees zeros and not old
  // contents.
  std::memset(pConfig, 0, sizeof *pConfig);
  const ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_BLADED);
  if (rc != ZSW_SUCCESS) return rc;
  // Only the path protocol has an implementation for blade configuration.
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlBladeGetConfig(hSwitch, defaults, slotNo, pConfig);
}

ZSW_RESULT_T zsw_swBladeSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, ZSW_BLADE_CONFIG_T config) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_BLADED);
  if (rc != ZSW_SUCCESS) return rc;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlBladeSetConfig(hSwitch, slotNo, config);
}

ZSW_RESULT_T zsw_swBladeForceReset(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_BLADED);
  if (rc != ZSW_SUCCESS) return rc;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlBladeForceReset(hSwitch, slotNo);
}

ZSW_RESULT_T zsw_swBladeResetIPorts(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo) {
  static constexpr char kFn[] = "zsw_swBladeResetIPorts";
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_BLADED);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_INFO, kFn, "Not SF_BLADED");
    return rc;
  }
  // Tested after the bladed feature, so the trace names the first requirement the switch fails to
  // meet.
  if ((rc = zsw_connCheckFeature(hSwitch, ZSW_SF_GWTOLM)) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_INFO, kFn, "Not SF_GWTOLM");
    return rc;
  }
  if (zsw_connGetPlatform(hSwitch) != ZSW_PFM_HALDER) {
    zsw__trace(ZSW_TRACE_INFO, kFn, "Not HALDER");
    return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  }
  return zsw_smlBladeResetIPorts(hSwitch, slotNo);
}

ZSW_RESULT_T zsw_swBladeGetBeacon(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, ZSW_BEACON_STATUS_T* pStatus) {
  if (hSwitch == nullptr || pStatus == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The beacon depends on the platform alone; a switch without blades gets past this point and is
  // held to its slot count later.
  if (zsw_connGetPlatform(hSwitch) != ZSW_PFM_HALDER) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlBladeGetBeacon(hSwitch, slotNo, pStatus);
}

ZSW_RESULT_T zsw_swBladeSetBeacon(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, ZSW_BEACON_STATUS_T status) {
  if (hSwitch == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (zsw_connGetPlatform(hSwitch) != ZSW_PFM_HALDER) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  return zsw_smlBladeSetBeacon(hSwitch, slotNo, status);
}

ZSW_RESULT_T zsw_swBladeGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, ZSW_BLADE_ATTRIBUTES_T* pAttributes) {
  if (hSwitch == nullptr || pAttributes == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Both implementations count on this clearing.
  std::memset(pAttributes, 0, sizeof *pAttributes);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlBladeGetAttributes(hSwitch, slotNo, pAttributes);
    case ZswRoute::Um: return zsw_umBladeGetAttributes(hSwitch, slotNo, pAttributes);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

}  // extern "C"
