/*
 * Defines the C interface through which a caller reads and changes a switch's ports, blades,
 * chassis and iSCSI ports. A call takes the switch handle, usually a port or slot number, and a
 * record that the caller owns; the result code is the return value. The records are packed to one
 * byte and their sizes and offsets are pinned by static assertions, so a field cannot be added,
 * moved or resized without breaking the build. To change a configuration, read it with the
 * matching get function, edit the record and pass it by value to the set function. For a Fibre
 * Channel port the set compares that record with the present settings, so fields the caller does
 * not mean to change must hold the values that were read.
 */
#pragma once
// Public records and entry points of the switch's ports: the switch's reset
// count, the counters and rates of one Fibre Channel port, the interval over
// which the switch computes its rates, and the port's transceiver.
#include <cstddef>
#include <cstdint>

#include "zsw_api.h"

#pragma pack(push, 1)
typedef struct zsw_switch_counters_s {
  std::uint32_t Resets;
} ZSW_SWITCH_COUNTERS;

// A 64-bit counter as the older platform sends it: both words big-endian,
// the high word first. The fields hold the wire bytes unchanged.
typedef struct zsw_counter_64bit_s {
  // On a little-endian host these words are not usable as numbers until converted. The counter
  // value 1 arrives as seven zero bytes and a final 01, so low32 read directly there gives
  // 0x01000000; zsw_convert64 turns the pair into host layout.
  std::uint32_t high32;
  std::uint32_t low32;
} COUNTER_64BIT;

// Counters a switch does not provide hold ZSW_COUNTER_NOT_AVAILABLE.
typedef struct zsw_port_counters_s {
  // The record is 49 consecutive 64-bit fields, so a field's offset is its position times 8. The
  // eight rates come first and end at byte 64, where the running totals begin.
  ZSW_INT64 RxFrameRate;
  ZSW_INT64 TxFrameRate;
  ZSW_INT64 RxPeakFrameRate;
  ZSW_INT64 TxPeakFrameRate;
  ZSW_INT64 RxByteRate;
  ZSW_INT64 TxByteRate;
  ZSW_INT64 RxPeakByteRate;
  ZSW_INT64 TxPeakByteRate;
  ZSW_INT64 TotalRxFrames;
  ZSW_INT64 TotalTxFrames;
  ZSW_INT64 AddressErrors;
  ZSW_INT64 Class2RxFrames;
  ZSW_INT64 Class2TxFrames;
  ZSW_INT64 Class3RxFrames;
  ZSW_INT64 Class3TxFrames;
  ZSW_INT64 Class3Discards;
  ZSW_INT64 DelimiterErrors;
  ZSW_INT64 InvalidCRC;
  ZSW_INT64 FramesTooLong;
  ZSW_INT64 FramesTruncated;
  ZSW_INT64 FRJTFrames;
  ZSW_INT64 FBSYFrames;
  // The byte totals sit after the frame and error counters, not beside the frame totals: this is
  // field 22 counting from 0, at offset 22 * 8 = 176.
  ZSW_INT64 TotalRxBytes;
  ZSW_INT64 TotalTxBytes;
  ZSW_INT64 BBCredit0;
  ZSW_INT64 TxWaits;
  ZSW_INT64 BBCreditFrameFailures;
  ZSW_INT64 BBCreditRRDYFailures;
  ZSW_INT64 LinkFailures;
  ZSW_INT64 RxLinkResets;
  ZSW_INT64 TxLinkResets;
  // Field 31 counting from 0, at offset 248. The assertions below check this one along with the
  // fields near the start, middle and end, so an insertion anywhere before it is caught even if
  // another field was removed later.
  ZSW_INT64 NumberLinkResets;
  ZSW_INT64 LossOfSignal;
  ZSW_INT64 LossOfSynchronization;
  ZSW_INT64 RxOfflineSequences;
  ZSW_INT64 TxOfflineSequences;
  ZSW_INT64 NumberOfflineSequences;
  ZSW_INT64 PrimitiveSequenceProtocolErrors;
  ZSW_INT64 InvalidTxWords;
  ZSW_INT64 SmoothingOverflowErrors;
  ZSW_INT64 AlInitErrors;
  ZSW_INT64 AlInitAttempts;
  ZSW_INT64 LIPCountTotal;
  ZSW_INT64 LIPCountF7F7;
  ZSW_INT64 LIPCountF8F7;
  ZSW_INT64 LIPCountF7ALPS;
  ZSW_INT64 LIPCountF8ALPS;
  ZSW_INT64 LIPCountALPDALPS;
  ZSW_INT64 DecodeErrors;
} ZSW_PORT_COUNTERS_T;
#pragma pack(pop)
// These assertions are the guard on the binary layout: callers built separately rely on the same
// offsets. If one fails after an edit, the record has changed for them too.
static_assert(sizeof(ZSW_SWITCH_COUNTERS) == 4);
static_assert(sizeof(COUNTER_64BIT) == 8 && offsetof(COUNTER_64BIT, low32) == 4);
// 49 fields of 8 bytes make 392 bytes; the last field, DecodeErrors, therefore starts at 384.
static_assert(sizeof(ZSW_PORT_COUNTERS_T) == 49 * 8);
static_assert(offsetof(ZSW_PORT_COUNTERS_T, TotalRxFrames) == 64 && offsetof(ZSW_PORT_COUNTERS_T, TotalRxBytes) == 176);
static_assert(offsetof(ZSW_PORT_COUNTERS_T, NumberLinkResets) == 248 &&
              offsetof(ZSW_PORT_COUNTERS_T, DecodeErrors) == 384);

// The fixed 32-bit base keeps the enumeration at four bytes inside the packed records, whatever
// values it lists. Values 254 and 255 stand apart from the numbered module kinds, so the range is
// not dense and cannot index a table directly.
typedef enum zsw_transceivertype_e : std::int32_t {
  ZSW_PMT_UNKNOWN = 0,
  ZSW_PMT_GBIC = 1,
  ZSW_PMT_EMBEDDED = 2,
  ZSW_PMT_GLM = 3,
  ZSW_PMT_SFP = 4,
  ZSW_PMT_XFP = 5,
  ZSW_PMT_X2 = 6,
  ZSW_PMT_XPAK = 7,
  ZSW_PMT_XENPAK = 8,
  ZSW_PMT_NOT_INSTALLED = 254,
  ZSW_PMT_OTHER = 255,
} ZSW_TRANSCEIVERTYPE_T;

typedef enum zsw_ddm_calibration_e : std::int32_t {
  ZSW_DDMC_UNKNOWN = 0,
  ZSW_DDMC_INTERNAL = 1,
  ZSW_DDMC_EXTERNAL = 2,
  ZSW_DDMC_OTHER = 255,
} ZSW_DDM_CALIBRATION_T;

// Tells how the optical power readings of the diagnostics record are to be understood. A reading
// taken one way must not be compared with one taken the other way.
typedef enum zsw_ddm_power_measurement_type_e : std::int32_t {
  ZSW_DDMP_UNKNOWN = 0,
  ZSW_DDMP_OMA = 1,
  ZSW_DDMP_AVERAGE = 2,
  ZSW_DDMP_OTHER = 255,
} ZSW_DDM_POWER_MEASUREMENT_TYPE_T;

// The values run from the high end of the scale to the low end, not by severity: normal is 3, in
// the middle, and both 1 and 5 are alarms. A test such as status > 3 finds the low side, not the
// bad states.
typedef enum zsw_ddm_sensor_status_e : std::int32_t {
  ZSW_DDMS_UNKNOWN = 0,
  ZSW_DDMS_HIGHALARM = 1,
  ZSW_DDMS_HIGHWARNING = 2,
  ZSW_DDMS_NORMAL = 3,
  ZSW_DDMS_LOWWARNING = 4,
  ZSW_DDMS_LOWALARM = 5,
  ZSW_DDMS_OTHER = 255,
} ZSW_DDM_SENSOR_STATUS_T;

#pragma pack(push, 1)
// Texts are inline 256-byte arrays, so the record holds no pointers and can be copied as a block.
// It takes 256 + 4 + 64 + 4 + 256 + 4 + 256 + 256 = 1100 bytes.
typedef struct zsw_transceiver_attributes_s {
  ZSW_STRING_T TransceiverCode;
  ZSW_TRANSCEIVERTYPE_T TransceiverType;
  // The array has a fixed 16 places; SupportedSpeedsCount behind it is what bounds a loop over the
  // entries.
  ZSW_LINKSPEED_T SupportedSpeeds[16];
  std::int32_t SupportedSpeedsCount;
  ZSW_STRING_T Vendor;
  std::uint32_t VendorID;
  ZSW_STRING_T PartNumber;
  ZSW_STRING_T Revision;
} ZSW_TRANSCEIVER_ATTRIBUTES_T;

// One sensor: whether the switch measures it, the value, its state and the
// high alarm, low alarm, high warning and low warning thresholds.
typedef struct zsw_transceiver_diagnostics_s {
  // Two general fields are followed by five blocks of seven 4-byte fields, one block a sensor. A
  // block is 28 bytes long, so temperature starts at 8, voltage at 36, bias at 64, transmit power
  // at 92 and receive power at 120.
  ZSW_DDM_CALIBRATION_T CalibrationMethod;
  ZSW_DDM_POWER_MEASUREMENT_TYPE_T PowerMeasurementType;
  // Look at the valid flag of a block before its value, status and thresholds; the other sensor
  // blocks follow the same pattern.
  ZSW_BOOLEAN_T TempValid;
  float Temp;
  ZSW_DDM_SENSOR_STATUS_T TempStatus;
  // The thresholds are ordered alarm pair first, then warning pair, which is not the order of
  // ZSW_DDM_SENSOR_STATUS_T. A status value cannot be used to index them.
  float TempHighAlarm, TempLowAlarm, TempHighWarn, TempLowWarn;
  ZSW_BOOLEAN_T VoltageValid;
  float Voltage;
  ZSW_DDM_SENSOR_STATUS_T VoltageStatus;
  float VoltageHighAlarm, VoltageLowAlarm, VoltageHighWarn, VoltageLowWarn;
  ZSW_BOOLEAN_T TxBiasValid;
  float TxBias;
  ZSW_DDM_SENSOR_STATUS_T TxBiasStatus;
  float TxBiasHighAlarm, TxBiasLowAlarm, TxBiasHighWarn, TxBiasLowWarn;
  ZSW_BOOLEAN_T TxPowerValid;
  float TxPower;
  ZSW_DDM_SENSOR_STATUS_T TxPowerStatus;
  float TxPowerHighAlarm, TxPowerLowAlarm, TxPowerHighWarn, TxPowerLowWarn;
  ZSW_BOOLEAN_T RxPowerValid;
  float RxPower;
  ZSW_DDM_SENSOR_STATUS_T RxPowerStatus;
  float RxPowerHighAlarm, RxPowerLowAlarm, RxPowerHighWarn, RxPowerLowWarn;
} ZSW_TRANSCEIVER_DIAGNOSTICS_T;
#pragma pack(pop)
static_assert(sizeof(ZSW_TRANSCEIVER_ATTRIBUTES_T) == 256 + 4 + 64 + 4 + 256 + 4 + 256 + 256);
static_assert(offsetof(ZSW_TRANSCEIVER_ATTRIBUTES_T, SupportedSpeedsCount) == 324 &&
              offsetof(ZSW_TRANSCEIVER_ATTRIBUTES_T, VendorID) == 584);
// 2 + 5 * 7 = 37 fields of four bytes give 148 bytes. The assertion also holds ZSW_BOOLEAN_T to
// four bytes, as a narrower flag would shift the blocks.
static_assert(sizeof(ZSW_TRANSCEIVER_DIAGNOSTICS_T) == 4 * 37);
static_assert(offsetof(ZSW_TRANSCEIVER_DIAGNOSTICS_T, VoltageValid) == 36 &&
              offsetof(ZSW_TRANSCEIVER_DIAGNOSTICS_T, RxPowerLowWarn) == 144);

// Port enumerations carried as 32-bit values.
typedef std::int32_t ZSW_MEDIATYPE_T;
typedef enum zsw_linkstate_e : std::int32_t {
  ZSW_LINKSTATE_UNKNOWN = 0,
  ZSW_LINKSTATE_ACTIVE = 1,
  ZSW_LINKSTATE_INACTIVE = 2,
  ZSW_LINKSTATE_OTHER = 255,
} ZSW_LINKSTATE_T;
// Plain 32-bit integers rather than enumerations: the compiler accepts any number here, so it
// gives no help against a wrong value.
typedef std::int32_t ZSW_EPORT_CONNSTATE_T;
typedef std::int32_t ZSW_ISOLATION_REASON_T;
// For a port this mode and the RSCNEnable field of ZSW_PORT_CONFIG_T are two views of one switch
// setting. The automatic mode is offered by the SML capabilities just when the switch has the
// matching feature.
typedef enum zsw_iosg_mode_e : std::int32_t {
  ZSW_IOSG_UNKNOWN = 0,
  ZSW_IOSG_ENABLE = 1,
  ZSW_IOSG_DISABLE = 2,
  ZSW_IOSG_AUTO = 3,
  ZSW_IOSG_OTHER = 255,
} ZSW_IOSG_MODE_T;
// The values are plain choices, not bits to combine: LCF is 3 and VI is 4, but both together are
// 5, not 3 | 4 = 7.
typedef enum zsw_perftuning_mode_e : std::int32_t {
  ZSW_PTM_UNKNOWN = 0,
  ZSW_PTM_NORMAL = 1,
  ZSW_PTM_MFS = 2,
  ZSW_PTM_LCF = 3,
  ZSW_PTM_VI = 4,
  ZSW_PTM_LCF_VI = 5,
  ZSW_PTM_OTHER = 255,
} ZSW_PERFTUNING_MODE_T;

#pragma pack(push, 1)
// The 3-byte port address pushes what follows off its natural alignment: MediaType lies at 11,
// MediaInfo at 15 and SlotNo at 319. Access the fields through the record, or copy them out; an
// ordinary int pointer to one of them would be misaligned.
typedef struct zsw_port_attributes_s {
  ZSW_WWN_T PortName;
  ZSW_FCADDR_T PortID;
  ZSW_MEDIATYPE_T MediaType;
  ZSW_STRING_T MediaInfo;
  ZSW_PORTSTATE_T OperationalState;
  ZSW_PORTTYPE_T OperationalType;
  ZSW_BOOLEAN_T IsLoggedIn;
  ZSW_BOOLEAN_T IsSynchAcquired;
  ZSW_LINKSTATE_T LinkState;
  ZSW_LINKSPEED_T OperationalLinkSpeed;
  ZSW_EPORT_CONNSTATE_T EportConnState;
  ZSW_ISOLATION_REASON_T EportIsolReason;
  std::uint32_t Credits;
  std::uint32_t DonorCredits;
  std::int32_t DonatedToPortNo;
  std::int32_t ChassisNo;
  std::int32_t SlotNo;
  ZSW_HW_STATUS_T PortStatus;
  std::int32_t DonorGroupIndex;
  ZSW_IOSG_MODE_T IOStreamGuardMode;
  ZSW_PERFTUNING_MODE_T PerfTuningMode;
  ZSW_TRANSCEIVERTYPE_T TransType;
  std::int32_t ActiveTFPortNoMap;
} ZSW_PORT_ATTRIBUTES_T;
#pragma pack(pop)
// 8 + 3 + 4 + 256 bytes and 19 further 4-byte fields make 347 bytes, an odd size, so records in an
// array do not keep a common alignment either.
static_assert(sizeof(ZSW_PORT_ATTRIBUTES_T) == 8 + 3 + 4 + 256 + 4 * 19);
static_assert(offsetof(ZSW_PORT_ATTRIBUTES_T, MediaInfo) == 15 && offsetof(ZSW_PORT_ATTRIBUTES_T, SlotNo) == 319);

typedef enum zsw_fan_direction_e : std::int32_t {
  ZSW_FD_UNKNOWN = 0,
  ZSW_FD_BACKTOFRONT = 1,
  ZSW_FD_FRONTOBACK = 2,
  ZSW_FD_OTHER = 255,
} ZSW_FAN_DIRECTION_T;

#pragma pack(push, 1)
// The three arrays for fans and power supplies have nine places and the slot array 16, with a
// count in front of each group; FanCount bounds both FanStatus and FanDirection. The 46 integers
// take 184 bytes, which is where the backplane text starts.
typedef struct zsw_chassis_attributes_s {
  std::int32_t PowerSupplyCount;
  ZSW_HW_STATUS_T PowerSupplyStatus[9];
  std::int32_t FanCount;
  ZSW_HW_STATUS_T FanStatus[9];
  ZSW_FAN_DIRECTION_T FanDirection[9];
  std::int32_t SlotCount;
  ZSW_HW_STATUS_T BladeStatus[16];
  ZSW_STRING_T BackPlaneVersion;
} ZSW_CHASSIS_ATTRIBUTES_T;
#pragma pack(pop)
static_assert(sizeof(ZSW_CHASSIS_ATTRIBUTES_T) == 4 * (1 + 9 + 1 + 9 + 9 + 1 + 16) + 256);
static_assert(offsetof(ZSW_CHASSIS_ATTRIBUTES_T, SlotCount) == 116 &&
              offsetof(ZSW_CHASSIS_ATTRIBUTES_T, BackPlaneVersion) == 184);

typedef enum zsw_bladestate_e : std::int32_t {
  ZSW_BLS_UNKNOWN = 0,
  ZSW_BLS_ONLINE = 1,
  ZSW_BLS_OFFLINE = 2,
  ZSW_BLS_DIAGNOSTICS = 3,
  ZSW_BLS_DOWNED = 4,
  ZSW_BLS_OFF = 5,
  ZSW_BLS_PENDING = 6,
  ZSW_BLS_OTHER = 255,
} ZSW_BLADESTATE_T;
typedef enum zsw_blade_fru_type_e : std::int32_t {
  ZSW_BFT_UNKNOWN = 0,
  ZSW_BFT_FC4G16 = 1,
  ZSW_BFT_FC10G4 = 2,
  ZSW_BFT_GW4G8i1G2 = 3,
  ZSW_BFT_OTHER = 255,
} ZSW_BLADE_FRU_TYPE_T;
// Says what kind of blade sits in a slot, while ZSW_BLADE_FRU_TYPE_T tells the hardware models
// apart. A blade attributes record carries both.
typedef enum zsw_bladetype_e : std::int32_t {
  ZSW_BLADETYPE_UNKNOWN = 0,
  ZSW_BLADETYPE_IO = 1,
  ZSW_BLADETYPE_CC = 2,
  ZSW_BLADETYPE_CPU = 3,
  ZSW_BLADETYPE_PS = 4,
  ZSW_BLADETYPE_FAN = 5,
  ZSW_BLADETYPE_MP = 6,
  ZSW_BLADETYPE_OTHER = 255,
} ZSW_BLADETYPE_T;
typedef enum zsw_temp_status_e : std::int32_t {
  ZSW_TS_UNKNOWN = 0,
  ZSW_TS_NORMAL = 1,
  ZSW_TS_WARM = 2,
  ZSW_TS_OVERHEATING = 3,
  ZSW_TS_OTHER = 255,
} ZSW_TEMP_STATUS_T;
typedef enum zsw_voltage_status_e : std::int32_t {
  ZSW_VS_UNKNOWN = 0,
  ZSW_VS_GOOD = 1,
  ZSW_VS_BAD = 2,
  ZSW_VS_OTHER = 255,
} ZSW_VOLTAGE_STATUS_T;

#pragma pack(push, 1)
// Small enough to be passed by value to zsw_swBladeSetConfig, so the caller's own record is not
// touched by the set.
typedef struct zsw_blade_config_s {
  ZSW_BLADESTATE_T BladeState;
  ZSW_BLADE_FRU_TYPE_T FRUType;
} ZSW_BLADE_CONFIG_T;

// A blade's hardware, sensors and ports. Temperatures are degrees Celsius
// (-99: the sensor reports none), voltages volts (9999.99: none).
typedef struct zsw_blade_attributes_s {
  ZSW_BLADETYPE_T Type;
  ZSW_STRING_T HWVersion;
  ZSW_STRING_T Model;
  ZSW_BLADE_FRU_TYPE_T FRUType;
  ZSW_BOOLEAN_T FieldReplaceable;
  ZSW_BOOLEAN_T HotSwappable;
  ZSW_HW_STATUS_T BladeStatus;
  std::int32_t TempSensorCount;
  // Entry i belongs with TempSensorStatus[i], and TempSensorCount bounds both. TempStatus after
  // the arrays is the single state for the whole blade.
  std::int32_t Temperature[9];
  ZSW_TEMP_STATUS_T TempSensorStatus[9];
  ZSW_TEMP_STATUS_T TempStatus;
  std::int32_t VoltageSensorCount;
  // The one floating-point array of doubles here; it starts at offset 616 and takes 72 bytes.
  // VoltageStatus is parallel to it and shares VoltageSensorCount.
  double Voltage[9];
  ZSW_VOLTAGE_STATUS_T VoltageStatus[9];
  ZSW_BLADESTATE_T BladeState;
  std::int32_t CreditPool;
  std::int32_t PortCount;
  std::int32_t FirstPortNo;
  std::int32_t IPortCount;
  std::int32_t FirstIPortNo;
  ZSW_BOOLEAN_T IsPrimary;
  std::int32_t ChassisNo;
  std::int32_t SlotNo;
} ZSW_BLADE_ATTRIBUTES_T;
#pragma pack(pop)
static_assert(sizeof(ZSW_BLADE_CONFIG_T) == 8);
static_assert(sizeof(ZSW_BLADE_ATTRIBUTES_T) == 4 + 256 + 256 + 4 * 5 + 36 + 36 + 8 + 72 + 36 + 4 * 9);
static_assert(offsetof(ZSW_BLADE_ATTRIBUTES_T, TempSensorCount) == 532 &&
              offsetof(ZSW_BLADE_ATTRIBUTES_T, Voltage) == 616 && offsetof(ZSW_BLADE_ATTRIBUTES_T, SlotNo) == 756);

#pragma pack(push, 1)
// An iSCSI port's settings; addresses are dotted IPv4 texts.
typedef struct zsw_iport_config_s {
  // Fields of one, two and four bytes are mixed without padding, which is why the total is 1338
  // bytes rather than a multiple of four. Reordering them for neatness would change the layout the
  // callers use.
  ZSW_STRING_T SymbolicName;
  ZSW_LINKSPEED_T LinkSpeed;
  ZSW_STRING_T IPAddress;
  ZSW_STRING_T IPMask;
  ZSW_STRING_T GatewayAddress;
  std::uint16_t TCPPort;
  ZSW_BOOLEAN_T JumboFramesEnabled;
  std::uint16_t MTUSize;
  std::uint32_t TCPMaxWindowSize;
  ZSW_BOOLEAN_T HeaderDigestsEnabled;
  ZSW_BOOLEAN_T DataDigestsEnabled;
  ZSW_BOOLEAN_T WindowScalingEnabled;
  // This single byte at offset 1052 moves the flags behind it to odd offsets;
  // TCPSelectiveAckEnabled starts at 1053.
  std::uint8_t WindowScalingFactor;
  ZSW_BOOLEAN_T TCPSelectiveAckEnabled;
  ZSW_BOOLEAN_T BiDiDisChapEnabled;
  std::uint32_t MaxBurst;
  std::uint32_t MaxFirstBurst;
  ZSW_BOOLEAN_T ISNSEnabled;
  ZSW_STRING_T ISNSIPAddress;
  std::uint16_t ISNSTCPPort;
  ZSW_BOOLEAN_T VLanEnabled;
  std::uint8_t VLanPriority;
  std::uint16_t VLanIdentifier;
} ZSW_IPORT_CONFIG_T;

// Four 4-byte fields follow the first text, so BaseName starts at 256 + 16 = 272. Three texts and
// the connection count bring the record to 1044 bytes.
typedef struct zsw_iport_attributes_s {
  ZSW_STRING_T SymbolicName;
  std::int32_t PortNo;
  std::int32_t SlotNo;
  ZSW_LINKSTATE_T LinkState;
  ZSW_LINKSPEED_T LinkSpeed;
  ZSW_STRING_T BaseName;
  ZSW_STRING_T MacAddress;
  ZSW_STRING_T AsicVersion;
  std::int32_t OpenTCPConnections;
} ZSW_IPORT_ATTRIBUTES_T;

// Counters the switch did not answer hold all ones.
typedef struct zsw_iport_counters_s {
  // These three counters are 32 bits wide and the 65 behind them are 64 bits wide, giving 12 + 520
  // = 532 bytes. The all-ones mark for a missing value differs from ZSW_COUNTER_NOT_AVAILABLE, so
  // a test for one does not find the other.
  std::uint32_t Interrupts;
  std::uint32_t InitiatorCommands;
  std::uint32_t TargetCommands;
  ZSW_INT64 IPDgramReassembly, IPDgramReassemblyTO, IPErrorPackets, IPRxBytes, IPRxFragmentOverlap, IPRxOutOfOrder,
      IPRxPackets, IPTxBytes, IPTxFragments, IPTxPackets;
  ZSW_INT64 IscsiDataDigestErr, IscsiFormatErrors, IscsiHeaderDigestErr, IscsiIOsCompleted, IscsiRxDataBytes,
      IscsiRxPDUs, IscsiRxUnexpectedIO, IscsiSequenceErrors, IscsiTxDataBytes, IscsiTxPDUs;
  ZSW_INT64 MACTxAborted, MACTxBroadcastFrames, MACTxBytes, MACTxCollisions, MACTxControlFrames, MACTxDeferrals,
      MACTxDroppedFrames, MACTxFrames, MACTxJumboFrames, MACTxLateCollisions, MACTxMultiCollisions,
      MACTxMulticastFrames, MACTxPauseFrames, MACTxSingleCollisions;
  ZSW_INT64 MACRxBroadcastFrames, MACRxBytes, MACRxCarrierSenseErr, MACRxControlFrames, MACRxCRCErrors,
      MACRxDribbles, MACRxDroppedFrames, MACRxEncodingErrors, MACRxFrameLenErrors, MACRxFrames, MACRxJabbers,
      MACRxLenErrorsLarge, MACRxLenErrorsSmall, MACRxMulticastFrames, MACRxPauseFrames, MACRxUnknownCtrlFr;
  ZSW_INT64 TCPEccErrorCorrection, TCPPersistTimerExp, TCPRxBytes, TCPRxDuplicateAcks, TCPRxmitTimerExpired,
      TCPRxPureAcks, TCPRxSegmentErrors, TCPRxSegmentOutOfOrd, TCPRxSegments, TCPRxWindowProbes, TCPRxWindowUpdates,
      TCPTxBytes, TCPTxDelayedAcks, TCPTxPureAcks, TCPTxSegments;
} ZSW_IPORT_COUNTERS_T;
#pragma pack(pop)
static_assert(sizeof(ZSW_IPORT_CONFIG_T) == 1338);
static_assert(offsetof(ZSW_IPORT_CONFIG_T, TCPPort) == 1028 && offsetof(ZSW_IPORT_CONFIG_T, WindowScalingFactor) == 1052 &&
              offsetof(ZSW_IPORT_CONFIG_T, ISNSTCPPort) == 1329 && offsetof(ZSW_IPORT_CONFIG_T, VLanIdentifier) == 1336);
static_assert(sizeof(ZSW_IPORT_ATTRIBUTES_T) == 1044 && offsetof(ZSW_IPORT_ATTRIBUTES_T, BaseName) == 272);
static_assert(sizeof(ZSW_IPORT_COUNTERS_T) == 12 + 65 * 8 && offsetof(ZSW_IPORT_COUNTERS_T, TCPTxSegments) == 524);

// Normal means that the port's MFS setting is off; the two lock modes both mean that it is on. On
// SML switches the choice between the locks comes from a separate switch-wide item, not from the
// port's own.
typedef enum zsw_mfs_mode_e : std::int32_t {
  ZSW_MFS_UNKNOWN = 0,
  ZSW_MFS_NORMAL = 1,
  ZSW_MFS_FULL_LOCK = 2,
  ZSW_MFS_PARTIAL_LOCK = 3,
  ZSW_MFS_OTHER = 255,
} ZSW_MFS_MODE_T;
// The value 2 is not assigned, so the values cannot serve as consecutive table positions.
typedef enum zsw_islsecurity_e : std::int32_t {
  ZSW_IS_UNKNOWN = 0,
  ZSW_IS_NONE = 1,
  ZSW_IS_ANY = 3,
  ZSW_IS_OURS = 4,
  ZSW_IS_OTHER = 255,
} ZSW_ISLSECURITY_T;

#pragma pack(push, 1)
// What a port may be set to; the Edit flags say which fields of the
// configuration the switch lets the caller change.
typedef struct zsw_port_config_caps_s {
  // Each list is an array with its count behind it, and entries beyond the count have no meaning.
  // The functions that fill this record append by raising the counts, so it must be zeroed first;
  // zsw_swPortGetConfigCaps does that.
  std::int32_t MaxSymbolicNameLen;
  ZSW_PORTSTATE_T SupportedStates[8];
  std::int32_t SupportedStatesCount;
  ZSW_PORTTYPE_T SupportedTypes[16];
  std::int32_t SupportedTypesCount;
  // An SML switch's list is read into at most 15 places, leaving the sixteenth for
  // ZSW_LINKSPEED_AUTO. Shrinking this array without changing that limit would let the append run
  // past it.
  ZSW_LINKSPEED_T SupportedSpeeds[16];
  std::int32_t SupportedSpeedsCount;
  ZSW_BOOLEAN_T EditExtendedCredit;
  ZSW_BOOLEAN_T EditLCFEnable;
  ZSW_BOOLEAN_T EditVIEnable;
  ZSW_MFS_MODE_T SupportedMFSModes[8];
  std::int32_t SupportedMFSModesCount;
  ZSW_BOOLEAN_T EditAutoPerfTuning;
  ZSW_IOSG_MODE_T SupportedIOStreamGuardModes[4];
  std::int32_t SupportedIOStreamGuardModesCount;
  ZSW_BOOLEAN_T EditMSEnable;
  ZSW_BOOLEAN_T EditScanEnable;
  ZSW_BOOLEAN_T EditALFairness;
  ZSW_BOOLEAN_T EditARB_FF;
  ZSW_BOOLEAN_T EditNoClose;
  ZSW_BOOLEAN_T EditPDiscEnable;
  ZSW_BOOLEAN_T EditFANEnable;
  ZSW_BOOLEAN_T EditTFPortMap;
} ZSW_PORT_CONFIG_CAPS_T;

// A port's configuration; TF port maps are -1 for none.
typedef struct zsw_port_config_s {
  // The name's 256 bytes are the room in the record, not the length a switch accepts; that limit
  // is MaxSymbolicNameLen in the capabilities record, 32 on SML switches and 29 on the older
  // platform.
  ZSW_STRING_T SymbolicName;
  ZSW_PORTSTATE_T State;
  ZSW_PORTTYPE_T Type;
  ZSW_LINKSPEED_T LinkSpeed;
  std::uint32_t ExtendedCredit;
  std::uint32_t BBCredit;
  ZSW_ISLSECURITY_T ISLSecurity;
  ZSW_BOOLEAN_T LCFEnable;
  ZSW_BOOLEAN_T VIEnable;
  ZSW_MFS_MODE_T MFSMode;
  std::uint32_t MFS_TOV;
  ZSW_BOOLEAN_T AutoPerfTuning;
  // If this field differs from the switch's present mode, it decides what is written and
  // RSCNEnable is not considered. To change the setting through RSCNEnable, leave this field as it
  // was read.
  ZSW_IOSG_MODE_T IOStreamGuardMode;
  ZSW_BOOLEAN_T MSEnable;
  ZSW_BOOLEAN_T ScanEnable;
  ZSW_BOOLEAN_T ALFairness;
  ZSW_BOOLEAN_T ARB_FF;
  ZSW_BOOLEAN_T NoClose;
  ZSW_BOOLEAN_T PDiscEnable;
  ZSW_BOOLEAN_T FANEnable;
  ZSW_BOOLEAN_T CheckAlps;
  ZSW_BOOLEAN_T RSCNEnable;
  // The two port maps can be changed in transparent mode alone. In other modes an SML set refuses
  // a map that differs from the one read.
  std::int32_t PrimaryTFPortMap;
  std::int32_t BackupTFPortMap;
} ZSW_PORT_CONFIG_T;
#pragma pack(pop)
// The terms add up to 70 fields of four bytes, 280 bytes. The first Edit flag lies behind 44 of
// them, at 176.
static_assert(sizeof(ZSW_PORT_CONFIG_CAPS_T) == 4 * (1 + 8 + 1 + 16 + 1 + 16 + 1 + 3 + 8 + 1 + 1 + 4 + 1 + 8));
static_assert(offsetof(ZSW_PORT_CONFIG_CAPS_T, EditExtendedCredit) == 176 &&
              offsetof(ZSW_PORT_CONFIG_CAPS_T, EditTFPortMap) == 276);
// 256 bytes of name and 23 fields of four bytes give 348; eight of those fields precede MFSMode,
// which puts it at 256 + 32 = 288.
static_assert(sizeof(ZSW_PORT_CONFIG_T) == 256 + 4 * 23 && offsetof(ZSW_PORT_CONFIG_T, MFSMode) == 288 &&
              offsetof(ZSW_PORT_CONFIG_T, BackupTFPortMap) == 344);

// Only the top bit set: a value no real counter reaches.
inline constexpr std::uint64_t ZSW_COUNTER_NOT_AVAILABLE = 0x8000000000000000ull;

extern "C" {

ZV_EXPORT ZSW_RESULT_T zsw_swSwitchGetCounters(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_SWITCH_COUNTERS* pCounters);
ZV_EXPORT ZSW_RESULT_T zsw_swPortGetCounters(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_PORT_COUNTERS_T* pCounters);
ZV_EXPORT ZSW_RESULT_T zsw_swPortClearCounters(ZSW_SWITCH_HANDLE_T hSwitch, int portNo);
// SML switches compute their rates over one second, fixed.
ZV_EXPORT ZSW_RESULT_T zsw_swGetRateInterval(ZSW_SWITCH_HANDLE_T hSwitch, std::uint32_t* pInterval);
ZV_EXPORT ZSW_RESULT_T zsw_swSetRateInterval(ZSW_SWITCH_HANDLE_T hSwitch, std::uint32_t interval);

// The module in a port and the switch's reading of its diagnostic monitor
// (SML switches with the media diagnostics feature only).
ZV_EXPORT ZSW_RESULT_T zsw_swTransceiverGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, int portNo,
                                                      ZSW_TRANSCEIVER_ATTRIBUTES_T* pAttributes);
ZV_EXPORT ZSW_RESULT_T zsw_swTransceiverGetDiagnostics(ZSW_SWITCH_HANDLE_T hSwitch, int portNo,
                                                       ZSW_TRANSCEIVER_DIAGNOSTICS_T* pDiagnostics);

// The chassis (0 or 1): power supplies, fans, slots and backplane. Counts
// above the record's arrays are cut to them.
ZV_EXPORT ZSW_RESULT_T zsw_swChassisGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, int chassisNo,
                                                  ZSW_CHASSIS_ATTRIBUTES_T* pAttributes);

// Blades: administrative state (bladed switches), reset, reset of the iSCSI
// ports and beacon (gateway platform only), and the attributes of one slot.
ZV_EXPORT ZSW_RESULT_T zsw_swBladeGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, ZSW_BOOLEAN_T defaults, int slotNo,
                                            ZSW_BLADE_CONFIG_T* pConfig);
// The configuration comes by value, FRUType included, so fill the record with zsw_swBladeGetConfig
// and then change BladeState.
ZV_EXPORT ZSW_RESULT_T zsw_swBladeSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, ZSW_BLADE_CONFIG_T config);
ZV_EXPORT ZSW_RESULT_T zsw_swBladeForceReset(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo);
ZV_EXPORT ZSW_RESULT_T zsw_swBladeResetIPorts(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo);
ZV_EXPORT ZSW_RESULT_T zsw_swBladeGetBeacon(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, ZSW_BEACON_STATUS_T* pStatus);
ZV_EXPORT ZSW_RESULT_T zsw_swBladeSetBeacon(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo, ZSW_BEACON_STATUS_T status);
ZV_EXPORT ZSW_RESULT_T zsw_swBladeGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, int slotNo,
                                                ZSW_BLADE_ATTRIBUTES_T* pAttributes);

// iSCSI ports of the gateway blades (gateway platform with the gateway
// feature only), numbered switch-wide.
ZV_EXPORT ZSW_RESULT_T zsw_swIPortGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_BOOLEAN_T defaults,
                                            ZSW_IPORT_CONFIG_T* pConfig);
// Takes the whole 1338-byte record by value; start from what zsw_swIPortGetConfig returned so that
// no setting is left undefined.
ZV_EXPORT ZSW_RESULT_T zsw_swIPortSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_IPORT_CONFIG_T config);
ZV_EXPORT ZSW_RESULT_T zsw_swIPortGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, int portNo,
                                                ZSW_IPORT_ATTRIBUTES_T* pAttributes);
ZV_EXPORT ZSW_RESULT_T zsw_swIPortGetCounters(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_IPORT_COUNTERS_T* pCounters);

// A port's configuration: what it may be set to, what it is set to now or
// by default, and a change written as one configuration edit of the fields
// that differ.
ZV_EXPORT ZSW_RESULT_T zsw_swPortGetConfigCaps(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_PORT_CONFIG_CAPS_T* pCaps);
// The record is cleared before it is filled. ZSW_TRUE for defaults asks for the default settings;
// any other value gives the present ones. After a failure the record may be partly filled and
// should not be used.
ZV_EXPORT ZSW_RESULT_T zsw_swPortGetConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_BOOLEAN_T defaults,
                                           ZSW_PORT_CONFIG_T* pConfig);
// A record that was merely zeroed asks for a change in each field where the switch holds something
// else, and is likely to be refused. Read the configuration first, alter the wanted fields and
// pass the result.
ZV_EXPORT ZSW_RESULT_T zsw_swPortSetConfig(ZSW_SWITCH_HANDLE_T hSwitch, int portNo, ZSW_PORT_CONFIG_T config);

// A port's operational attributes, and the two port operations.
ZV_EXPORT ZSW_RESULT_T zsw_swPortGetAttributes(ZSW_SWITCH_HANDLE_T hSwitch, int portNo,
                                               ZSW_PORT_ATTRIBUTES_T* pAttributes);
ZV_EXPORT ZSW_RESULT_T zsw_swPortForceLip(ZSW_SWITCH_HANDLE_T hSwitch, int portNo);
ZV_EXPORT ZSW_RESULT_T zsw_swPortForceReset(ZSW_SWITCH_HANDLE_T hSwitch, int portNo);

// 64-bit counters on a 32-bit host: wire to host layout, and a sum modulo 2^64.
ZV_EXPORT void zsw_convert64(ZSW_INT64* dest, COUNTER_64BIT source);
// The carry out of the top bit is dropped: 2^64 - 1 plus 2 gives 1.
ZV_EXPORT void zsw_add64(ZSW_INT64* dest, const ZSW_INT64* a, const ZSW_INT64* b);
// Counter texts from a switch: an unsigned decimal (a value above 2^64 - 1
// reads as 2^64 - 1, a text without leading digits as 0) and up to 16
// hexadecimal digits (of a longer text the last 16 count).
ZV_EXPORT void zsw_DecToUINT64(ZSW_INT64* dest, const char* text);
// With 17 digits the first one is left out, so "10000000000000005" reads as 5.
ZV_EXPORT void zsw_HexToUINT64(ZSW_INT64* dest, const char* text);

}  // extern "C"
