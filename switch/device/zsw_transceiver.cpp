// The transceiver in a switch port: its identity and speeds on both
// protocols, and the switch's diagnostic monitor readings on SML switches.
#include "zsw_transceiver.h"

#include <cstdio>
#include <cstring>

#include "zsw_lib.h"
#include "zsw_switch.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

// Both the attribute read and the diagnostics read pass this to their single group exchange.
constexpr std::uint32_t kTransceiverExchangeMs = 5000;

// Frees the group on every way out.
struct TransceiverGroup {
  // A constructor cannot return an error, so g stays null when creation fails; users of the struct
  // test it before adding any command.
  ZSW_SML_MSGGROUP_T* g;
  TransceiverGroup() : g(zsw_smlMgCreate(ZSW_MGT_SMLGET)) {}
  ~TransceiverGroup() {
    if (g != nullptr) zsw_smlMgFree(g);
  }
  // Copying is deleted because two copies would each free the same group.
  TransceiverGroup(const TransceiverGroup&) = delete;
  TransceiverGroup& operator=(const TransceiverGroup&) = delete;
};

// Port 3 with item SFPRev becomes Oper.UserPort.0.3.SFPRev. Answers are later picked by position
// alone, so the order of these calls fixes the order in which the readers must consume them.
ZSW_RESULT_T addPortItem(ZSW_SML_MSGGROUP_T* group, int portNo, const char* item) {
  char path[80];
  std::snprintf(path, sizeof path, "Oper.UserPort.%u.%u.%s", 0u, static_cast<unsigned>(portNo), item);
  return zsw_smlMgAddCommand(group, path);
}

// The size is taken from the type because an array parameter decays to a pointer, so sizeof out
// would measure the pointer. The length stops one short of the full size, which leaves room for
// the terminator.
void copyField(ZSW_STRING_T out, const char* value) {
  zsw_charcpy(out, sizeof(ZSW_STRING_T), value, static_cast<int>(strnlen(value, sizeof(ZSW_STRING_T) - 1)));
}

// Leading hexadecimal digits; a value past 32 bits reads as all ones.
std::uint32_t leadingHex(const char* text) {
  // Sixty-four bits let the overflow test run after the multiplication. "1a2 " goes 1, 26, 418 and
  // stops at the space; text with no leading hex digit, such as an empty string, gives 0.
  std::uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'f') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') d = *p - 'A' + 10;
    else break;
    value = value * 16 + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<std::uint32_t>(value);
}

float number(const char* text) { return static_cast<float>(zsw_libStrToFloat(text, 0.0)); }

}  // namespace

// Splits a comma-separated list and returns how many entries were written, never more than
// capacity. Order and duplicates are kept, and an unrecognised name still takes up a slot.
int zsw_smlReadMediaSpeeds(const char* text, ZSW_LINKSPEED_T* speeds, int capacity) {
  if (text == nullptr || *text == '\0') return 0;
  int count = 0;
  const char* item = text;
  while (count < capacity) {
    const char* end = std::strchr(item, ',');
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - item) : std::strlen(item);
    char one[32];
    // The item ends at a comma rather than a terminator, so the precision limits the copy. A
    // 31-character item just fits; one of 32 is cut here and then rejected by the length test
    // below.
    std::snprintf(one, sizeof one, "%.*s", static_cast<int>(length < sizeof one ? length : sizeof one - 1), item);
    // An item too long for any speed name stays unknown rather than cut.
    const ZSW_LINKSPEED_T speed = length < sizeof one ? zsw_smlCnvToZSWLinkSpeed(one) : ZSW_LINKSPEED_OTHER;
    speeds[count++] = speed == ZSW_LINKSPEED_OTHER ? ZSW_LINKSPEED_UNKNOWN : speed;
    if (end == nullptr) break;
    item = end + 1;
    // Accepts both "a,b" and "a, b"; just one space is skipped.
    if (*item == ' ') ++item;
  }
  return count;
}

// Expects a zeroed structure, since several paths return success with fields left untouched.
ZSW_RESULT_T zsw_smlTransceiverGetAttributes(ZSW_CONNECTION_T* connection, int portNo,
                                             ZSW_TRANSCEIVER_ATTRIBUTES_T* a) {
  const std::uint32_t revision = zsw_connGetRevision(connection);
  // These two flags decide both what is requested and what is read back. Using the same flag in
  // both places keeps the answers aligned with the commands.
  const bool moduleType = revision >= 0x04010000u;
  const bool mediaSpeeds = revision >= 0x04020000u;
  TransceiverGroup group;
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  for (const char* item : {"GBICType", "SFPVendor", "SFPVendorID", "SFPPartNumber", "SFPRev"})
    if ((rc = addPortItem(group.g, portNo, item)) != ZSW_SUCCESS) return rc;
  if (moduleType && (rc = addPortItem(group.g, portNo, "MediaModuleType")) != ZSW_SUCCESS) return rc;
  if (mediaSpeeds && (rc = addPortItem(group.g, portNo, "MediaSpeeds")) != ZSW_SUCCESS) return rc;
  if ((rc = zsw_smlMgExchange(connection, group.g, kTransceiverExchangeMs)) != ZSW_SUCCESS) return rc;

  int index = 0;
  char* v = nullptr;
  // The index advances even when an answer is an error, so tolerating one failed item does not
  // shift the ones after it.
  auto next = [&]() { return zsw_smlMgResponseVal(zsw_smlMgGetResponse(group.g, index++), &v); };
  if (next() == ZSW_SUCCESS) {
    copyField(a->TransceiverCode, v);
    a->TransceiverType = static_cast<ZSW_TRANSCEIVERTYPE_T>(zsw_smlCnvGBICTypeToTransType(v));
    // With no module present the identity answers are not consulted, and the remaining fields keep
    // the caller's zeros.
    if (a->TransceiverType == ZSW_PMT_NOT_INSTALLED) return ZSW_SUCCESS;
  }
  if ((rc = next()) != ZSW_SUCCESS) return rc;
  copyField(a->Vendor, v);
  if ((rc = next()) != ZSW_SUCCESS) return rc;
  a->VendorID = leadingHex(v);
  // The part number is optional, unlike vendor, vendor ID and revision, whose failure ends the
  // read with an error.
  if (next() == ZSW_SUCCESS) copyField(a->PartNumber, v);
  if ((rc = next()) != ZSW_SUCCESS) return rc;
  copyField(a->Revision, v);
  if (moduleType) {
    if (next() != ZSW_SUCCESS) return ZSW_SUCCESS;
    // Replaces the type derived earlier from GBICType.
    a->TransceiverType = static_cast<ZSW_TRANSCEIVERTYPE_T>(zsw_smlCnvMediaModuleTypeToZSWTransType(v));
  }
  if (mediaSpeeds) {
    if (next() != ZSW_SUCCESS) return ZSW_SUCCESS;
    // Names beyond the sixteenth are dropped.
    a->SupportedSpeedsCount = zsw_smlReadMediaSpeeds(v, a->SupportedSpeeds, 16);
  }
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_umTransceiverGetAttributes(ZSW_CONNECTION_T* connection, int portNo,
                                            ZSW_TRANSCEIVER_ATTRIBUTES_T* a) {
  ZSW_GET_CHASSIS_INFO_RET_T info{};
  const ZSW_RESULT_T rc = zsw_umLoadChassisInfo(connection, &info);
  if (rc != ZSW_SUCCESS) return rc;
  // The media table has 16 entries whatever port count the switch claims.
  constexpr int kTable = static_cast<int>(sizeof info.gbic_types);
  const int ports = info.num_of_ports < kTable ? info.num_of_ports : kTable;
  // Port numbers are zero-based: a switch reporting 8 ports accepts 0 to 7, and one claiming 64
  // accepts 0 to 15.
  if (portNo < 0 || portNo >= ports) return ZSW_ERR_INVALID_VALUE;
  a->TransceiverType = zsw_umCnvToZSWMediaType(info.gbic_types[portNo]) != 0 ? ZSW_PMT_GBIC : ZSW_PMT_UNKNOWN;
  return ZSW_SUCCESS;
}

// Consumes the answers in exactly the order zsw_swTransceiverGetDiagnostics requested them: two
// general items, then seven for each of five sensors, 37 in all. An error return can leave the
// earlier fields filled.
ZSW_RESULT_T zsw_smlReadDiagnostics(ZSW_SML_MSGGROUP_T* group, ZSW_TRANSCEIVER_DIAGNOSTICS_T* d) {
  int index = 0;
  char* v = nullptr;
  auto next = [&]() { return zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, index++), &v); };
  ZSW_RESULT_T rc = next();
  if (rc != ZSW_SUCCESS) return rc;
  d->CalibrationMethod = static_cast<ZSW_DDM_CALIBRATION_T>(zsw_smlCnvToZSWCalibration(v));
  if ((rc = next()) != ZSW_SUCCESS) return rc;
  d->PowerMeasurementType = static_cast<ZSW_DDM_POWER_MEASUREMENT_TYPE_T>(zsw_smlCnvToZSWPowerMeasurementType(v));
  // Pointers into the result let one loop fill every sensor.
  struct Sensor {
    ZSW_BOOLEAN_T* valid;
    float* value;
    ZSW_DDM_SENSOR_STATUS_T* status;
    float* thresholds[4];
  };
  // Rows must follow the request order of Temp, Vcc, TxBias, TxPower, RxPower, and thresholds the
  // order high alarm, low alarm, high warning, low warning.
  const Sensor sensors[] = {
      {&d->TempValid, &d->Temp, &d->TempStatus,
       {&d->TempHighAlarm, &d->TempLowAlarm, &d->TempHighWarn, &d->TempLowWarn}},
      {&d->VoltageValid, &d->Voltage, &d->VoltageStatus,
       {&d->VoltageHighAlarm, &d->VoltageLowAlarm, &d->VoltageHighWarn, &d->VoltageLowWarn}},
      {&d->TxBiasValid, &d->TxBias, &d->TxBiasStatus,
       {&d->TxBiasHighAlarm, &d->TxBiasLowAlarm, &d->TxBiasHighWarn, &d->TxBiasLowWarn}},
      {&d->TxPowerValid, &d->TxPower, &d->TxPowerStatus,
       {&d->TxPowerHighAlarm, &d->TxPowerLowAlarm, &d->TxPowerHighWarn, &d->TxPowerLowWarn}},
      {&d->RxPowerValid, &d->RxPower, &d->RxPowerStatus,
       {&d->RxPowerHighAlarm, &d->RxPowerLowAlarm, &d->RxPowerHighWarn, &d->RxPowerLowWarn}},
  };
  for (const Sensor& s : sensors) {
    // A failed answer and a false one are treated alike; the short circuit keeps v from being read
    // after a failure.
    const bool valid = next() == ZSW_SUCCESS && zsw_smlCnvToZSWBoolean(v) == ZSW_TRUE;
    if (!valid) {
      // The group's other six answers belong to it whatever they say.
      *s.valid = ZSW_FALSE;
      *s.value = 0.0f;
      *s.status = ZSW_DDMS_UNKNOWN;
      for (float* t : s.thresholds) *t = 0.0f;
      // Skips the value, four thresholds and flags. For Temp, Valid is answer 2, so the index goes
      // from 3 to 9, where the Vcc answers begin.
      index += 6;
      continue;
    }
    *s.valid = ZSW_TRUE;
    if ((rc = next()) != ZSW_SUCCESS) return rc;
    *s.value = number(v);
    for (float* t : s.thresholds) {
      if ((rc = next()) != ZSW_SUCCESS) return rc;
      *t = number(v);
    }
    if ((rc = next()) != ZSW_SUCCESS) return rc;
    *s.status = static_cast<ZSW_DDM_SENSOR_STATUS_T>(zsw_smlCnvToZSWDDMSensorStatus(v));
  }
  return ZSW_SUCCESS;
}

extern "C" {

ZSW_RESULT_T zsw_swTransceiverGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, int portNo,
                                            ZSW_TRANSCEIVER_ATTRIBUTES_T* pAttributes) {
  if (hSwitch == nullptr || pAttributes == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Clearing before routing gives both protocol readers the zeroed structure they leave partly
  // unfilled.
  std::memset(pAttributes, 0, sizeof *pAttributes);
  switch (zsw_swRoute(hSwitch)) {
    case ZswRoute::Sml: return zsw_smlTransceiverGetAttributes(hSwitch, portNo, pAttributes);
    case ZswRoute::Um: return zsw_umTransceiverGetAttributes(hSwitch, portNo, pAttributes);
    case ZswRoute::Unsupported: break;
  }
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

ZSW_RESULT_T zsw_swTransceiverGetDiagnostics(ZSW_SWITCH_HANDLE_T hSwitch, int portNo,
                                             ZSW_TRANSCEIVER_DIAGNOSTICS_T* pDiagnostics) {
  if (hSwitch == nullptr || pDiagnostics == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  std::memset(pDiagnostics, 0, sizeof *pDiagnostics);
  ZSW_RESULT_T rc = zsw_connCheckFeature(hSwitch, ZSW_SF_MEDIA_DDM);
  if (rc != ZSW_SUCCESS) return rc;
  if (zsw_swRoute(hSwitch) != ZswRoute::Sml) return ZSW_ERR_COMMAND_NOT_SUPPORTED;
  const unsigned port = static_cast<unsigned>(portNo);
  char path[80];
  std::snprintf(path, sizeof path, "Oper.UserPort.%u.%u.DDM.Supported", 0u, port);
  ZSW_SML_STR supported{};
  // Support is asked on its own first, so a port without monitoring costs one small query instead
  // of the full group.
  if ((rc = zsw_smlGetAttribute(hSwitch, path, supported)) != ZSW_SUCCESS) return rc;
  if (zsw_smlCnvToZSWBoolean(supported) != ZSW_TRUE) return ZSW_ERR_COMMAND_NOT_SUPPORTED;

  TransceiverGroup group;
  if (group.g == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  for (const char* item : {"DDM.Calibration", "DDM.PowerMeasurementType"})
    if ((rc = addPortItem(group.g, portNo, item)) != ZSW_SUCCESS) return rc;
  for (const char* sensor : {"Temp", "Vcc", "TxBias", "TxPower", "RxPower"}) {
    // The empty suffix requests the reading itself, as in DDM.Temp. Changing this list means
    // changing the reading order and the skip of six in zsw_smlReadDiagnostics.
    for (const char* suffix : {"Valid", "", "HighAlarm", "LowAlarm", "HighWarn", "LowWarn", "Flags"}) {
      char item[48];
      std::snprintf(item, sizeof item, "DDM.%s%s", sensor, suffix);
      if ((rc = addPortItem(group.g, portNo, item)) != ZSW_SUCCESS) return rc;
    }
  }
  if ((rc = zsw_smlMgExchange(hSwitch, group.g, kTransceiverExchangeMs)) != ZSW_SUCCESS) return rc;
  rc = zsw_smlReadDiagnostics(group.g, pDiagnostics);
  if (rc != ZSW_SUCCESS)
    zsw__trace(ZSW_TRACE_ERRS, "zsw_swTransceiverGetDiagnostics", zsw_sprintf("read failed (%d)", rc));
  return rc;
}

}  // extern "C"
