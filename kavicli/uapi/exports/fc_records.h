/*
 * Lays out the plain C records that cross the boundary between the host and the Fibre Channel
 * exports: adapter properties, NVRAM parameters, version texts, test requests and test results.
 * The records use natural alignment with no packing directive, so some contain padding the fields
 * do not show. Static asserts at the end turn a changed size or a moved checked offset into a
 * build error. Records without pointers have their full size checked in every build; the two
 * linked lists have theirs checked only for 32-bit x86. A layout change must therefore be made
 * together with the asserts, the twin record and the host.
 */
#pragma once
// The records the Fibre Channel exports hand to and take from the host. Each
// mirrors a record of the layer below field for field, so the layers copy
// them as they are; the host compiles against these layouts, so every one is
// pinned here (and CheckFCStructureSizes compares each with its twin where
// that twin is built). Sizes are those of the 32-bit deliverable; records
// that hold no pointer have the same layout in both lanes.
#include <cstddef>
#include <cstdint>

#include "uapi/zuapi_records.h"

extern "C" {

// ---- Mirrors of the device-management records ----------------------------

typedef struct ZUAPI_CHIPPROPERTY {
  std::uint16_t VendorID;
  std::uint16_t DeviceID;
  std::uint16_t SubVendorID;
  std::uint16_t SubSystemID;
  std::uint16_t PciBusNumber;
  std::uint16_t PciSlotNumber;
  // Six 16-bit fields precede this one, 12 bytes in all, so the four 32-bit fields start aligned
  // without padding and ChipType follows at 28.
  std::uint32_t IoAddress;
  std::uint32_t IoAddressLength;
  std::uint32_t MemoryAddress;
  std::uint32_t MemoryAddressLength;
  std::uint16_t ChipType;
  std::uint16_t InterruptLevel;
  std::uint16_t OutMbx[8];
  std::uint16_t DomainNr;
  std::uint16_t PcieLinkCap;
  std::uint16_t PcieLinkStat;
  std::uint8_t PortNumber;
  // Fills byte 55 so that the reserved words start at 56. Without it the compiler would leave the
  // same gap unnamed.
  std::uint8_t Reserved1;
  std::uint32_t Reserved[6];
} ZUAPI_CHIPPROPERTY;

// Has a hidden gap: the three 16-bit counts end at byte 38 and MaximumTransferLen must start at
// 40. A new 16-bit field placed in that gap would change neither the size nor the checked offset,
// so the asserts would not notice it.
typedef struct ZUAPI_DRIVERPROPERTY {
  std::uint8_t Version[32];
  std::uint16_t NumberOfBus;
  std::uint16_t TargetsPerBus;
  std::uint16_t LunsPerTarget;
  std::uint32_t MaximumTransferLen;
  std::uint32_t MaximumDataSegments;
  std::uint16_t DmaBitAddresses;
  std::uint16_t IoMapType;
  std::uint32_t Attributes;
  std::uint32_t InternalFlags[4];
  std::uint32_t Reserved[8];
} ZUAPI_DRIVERPROPERTY;

typedef struct ZUAPI_DEVICENODEPROPERTY {
  std::uint8_t WWN[8];
  char Manufacturer[80];
  char Model[32];
  // Declared as bytes where the neighbouring texts are char, so string functions need a cast.
  std::uint8_t SerialNumber[32];
  char DriverVersion[32];
  char FirmwareVersion[32];
  char OptionRomVersion[32];
  std::uint16_t NumberOfPorts;
  std::uint16_t InterfaceType;
  std::uint32_t DriverAttributes;
  std::uint32_t FirmwareAttributes;
  std::uint32_t BIValid;
  // From here seven versions of four raw bytes each run up to Reserved at 292. They are not text,
  // unlike FirmwareVersion above, and must be formatted before printing.
  std::uint8_t BIFwVersion[4];
  std::uint8_t BIEfiVersion[4];
  std::uint8_t BIFCodeVersion[4];
  std::uint8_t MpiFwVersion[4];
  std::uint8_t PepFwVersion[4];
  std::uint8_t BIMpiFwVersion[4];
  std::uint8_t BIPepFwVersion[4];
  std::uint32_t Reserved[24];
} ZUAPI_DEVICENODEPROPERTY;

// DeviceName covers bytes 18 to 49, so two padding bytes come before PortSpeed at 52.
typedef struct ZUAPI_DEVICEPORTPROPERTY {
  std::uint8_t WWN[8];
  // A Fibre Channel address is 24 bits wide, hence three bytes. Kept as a byte array, it needs no
  // alignment and does not depend on the host's byte order.
  std::uint8_t PortID[3];
  std::uint8_t PortType;
  std::uint8_t PortState;
  std::uint8_t ConnectionMode;
  std::uint16_t DiscPortCount;
  std::uint16_t DiscTargetCount;
  char DeviceName[32];
  std::uint32_t PortSpeed;
  std::uint16_t LinkState1;
  std::uint16_t LinkState2;
  std::uint16_t LinkState3;
  // Follows LinkState3 directly, so the number in the name is not an index and the four fields
  // must not be walked as one numbered array.
  std::uint16_t LinkState6;
  std::uint32_t Reserved[21];
} ZUAPI_DEVICEPORTPROPERTY;

// The twelve counters recur in ZUAPI_LinkStat with the same names, types and order. Keep both in
// step when one changes.
typedef struct ZUAPI_STATISTICS {
  std::uint32_t ControllerErrorCount;
  std::uint32_t DeviceErrorCount;
  std::uint32_t IOCount;
  std::uint32_t MegabyteCount;
  std::uint32_t LipResetCount;
  std::uint32_t InterruptCount;
  std::uint32_t LinkFailureCount;
  std::uint32_t LossOfSyncCount;
  std::uint32_t LossOfSignalCount;
  std::uint32_t PrimitiveSeqProtocolErrorCount;
  std::uint32_t InvalidTransmissionWordCount;
  std::uint32_t InvalidCRCCount;
  std::uint32_t Reserved[32];
} ZUAPI_STATISTICS;

// Padded twice: PortID ends at byte 19 and BusNumber starts at 20, then LoopID ends at 30 and
// Reserved starts at 32.
typedef struct ZUAPI_DISCTARGETPROPERTY {
  std::uint8_t NodeWWN[8];
  std::uint8_t PortWWN[8];
  std::uint8_t PortID[3];
  std::uint16_t BusNumber;
  std::uint16_t TargetID;
  std::uint8_t PortType;
  std::uint8_t PortState;
  std::uint8_t Local;
  std::uint8_t ReservedByte;
  std::uint16_t LoopID;
  std::uint32_t Reserved[31];
} ZUAPI_DISCTARGETPROPERTY;

// The two transceiver pages: identification (I2C 0xA0) and diagnostics (0xA2).
typedef struct ZUAPI_SFP_DATA {
  std::uint8_t SFPDataA0[256];
  std::uint8_t SFPDataA2[256];
} ZUAPI_SFP_DATA;

// Made of bytes only, so it has no alignment needs and entries follow one another at exactly 32
// bytes.
typedef struct ZUAPI_SDM_QOS_ENTRY {
  std::uint8_t Type;
  std::uint8_t Val;
  std::uint8_t Status;
  std::uint8_t Reserved;
  std::uint8_t WWPN[8];
  std::uint8_t Reserved1[20];
} ZUAPI_SDM_QOS_ENTRY;

// NumEntries entries follow; the host sizes the record, one is declared.
typedef struct ZUAPI_SDM_QOS_CONFIG {
  // Decides the real size of the record: 4 + 32 x NumEntries bytes. Three entries take 100 bytes
  // while sizeof still says 36, so a copy by sizeof would lose the second and third.
  std::uint16_t NumEntries;
  std::uint16_t QoSVendor;
  ZUAPI_SDM_QOS_ENTRY Entry[1];
} ZUAPI_SDM_QOS_CONFIG;

// ---- Mirror of the flash-update library's version texts ------------------

typedef struct ZUAPI_IMAGEVERSIONS {
  // Twenty texts of 24 bytes make up the record's 480 bytes. A terminated text has at most 23
  // characters.
  char MultiBootVersion[24];
  char MultiBootVersionF2[24];
  char FCFirmwareVersion[24];
  char FCoEFirmwareVersion[24];
  char NICFirmwareVersion[24];
  // Boot code versions come in threes, BIOS, FCode and EFI, for NIC, FC, FCoE and iSCSI in that
  // order. All have the same size, so swapping two would pass the size check and show the wrong
  // version.
  char NicBiosBoot[24];
  char NicFCodeBoot[24];
  char NicEFIBoot[24];
  char FCBiosBoot[24];
  char FCFCodeBoot[24];
  char FCEFIBoot[24];
  char FCoEBiosBoot[24];
  char FCoEFCodeBoot[24];
  char FCoEEFIBoot[24];
  char iSCSIBiosBoot[24];
  char iSCSIFCodeBoot[24];
  char iSCSIEFIBoot[24];
  char CRBInit[24];
  char PegTune[24];
  char BootLoader[24];
} ZUAPI_IMAGEVERSIONS;

// ---- Mirrors of the engine's records -------------------------------------

// The decoded NVRAM parameters of a port; every field a signed 32-bit word,
// a name eight words of one byte value each.
typedef struct ZUAPI_HBAParameters {
  std::int32_t DataRate;
  std::int32_t ConnectionOptions;
  std::int32_t EnableFibreChannelTapeSupport;
  std::int32_t MaxLunsPerTarget;
  std::int32_t EnableHardLoopId;
  std::int32_t HardLoopId;
  std::int32_t FrameSize;
  std::int32_t EnableLipReset;
  std::int32_t EnableLipFullLogin;
  std::int32_t EnableTargetReset;
  std::int32_t EnableExtendedLogging;
  std::int32_t LoopResetDelay;
  std::int32_t LoginRetryCount;
  std::int32_t PortDownRetryCount;
  std::int32_t ExecutionThrottle;
  std::int32_t LinkDownError;
  std::int32_t FastErrorReporting;
  std::int32_t OperationMode;
  std::int32_t InterruptDelayTimer;
  std::int32_t LinkDownTimeout;
  std::int32_t EnableFibreChannelConfirm;
  std::int32_t HbaBind;
  std::int32_t Enable64BitsAddressing;
  std::int32_t EnableFastCommandPosting;
  std::int32_t RIOMode;
  std::int32_t DisableBIOS;
  std::int32_t EnableSelectableBoot;
  // Eight words hold the eight bytes of the name, so it takes 32 bytes: a first byte of 0x21 is
  // stored as the word 0x00000021. Copying a packed 8-byte name here would fill just two words, so
  // convert byte by byte.
  std::int32_t BootNodeName[8];
  std::int32_t BootPortName[8];
  std::int32_t BootLunNumber;
  std::int32_t BootTargetID;
  std::int32_t EnableSelectiveLogin;
  std::int32_t EnableAltBootDevice;
  std::int32_t EnableBootOrderList;
  std::int32_t EnableSelectiveLUN;
  std::int32_t ForceWorldLogin;
  std::int32_t RecvOutOfOrderDataBit;
  std::int32_t SubSystemVendorID0;
  std::int32_t SubSystemDeviceID0;
  std::int32_t SubSystemVendorID1;
  std::int32_t SubSystemDeviceID1;
  // The three alternates repeat one 36-byte group, a port name of eight words and a LUN, at
  // offsets 220, 256 and 292. Unlike the primary boot device they carry no node name.
  std::int32_t Alt1BootPortName[8];
  std::int32_t Alt1BootLunNumber;
  std::int32_t Alt2BootPortName[8];
  std::int32_t Alt2BootLunNumber;
  std::int32_t Alt3BootPortName[8];
  std::int32_t Alt3BootLunNumber;
  std::int32_t DescendingLoopIDSearch;
  std::int32_t EnableLRBit;
  std::int32_t EnableFabricAssignWWN;
  std::int32_t EnableFabricAssignBootLun;
  std::int32_t EnableDPort;
  std::int32_t EnableDistanceSupport;
  std::int32_t MinSpeed;
} ZUAPI_HBAParameters;

// The error flags handed along with every parameter read, one per field of
// the parameter record in its order; no reader looks at them.
typedef struct ZUAPI_HBAParamsStructErrorFlags {
  // The record has 89 words, but its five names count once each: 89 - 5 x 7 = 54 flags. After the
  // first name a flag's index is no longer the word's index: BootLunNumber is word 43 but flag 29.
  std::int32_t Field[54];
} ZUAPI_HBAParamsStructErrorFlags;

// The request of one diagnostic test run.
typedef struct ZUAPI_DiagnosticsParameter {
  std::uint32_t Instance;
  std::int32_t TestCount;  // 0: continuous
  std::uint32_t ContinuousMode;
  std::uint32_t OnErrorPolicy;  // 0 ignore, 1 stop, 2 loop
  std::uint32_t Reserved1;
  std::int32_t TestIncrement;
  std::int32_t PatternKind;
  std::uint32_t LoopbackType;
  std::int32_t DataSize;
  std::uint16_t DataIntegrityCheck;
  std::uint16_t Reserved2;
  std::uint8_t DataPattern[8];
  // Look at this mark before reading the list; without 'D' the 60 bytes after it do not hold one.
  std::uint8_t ExcludedPortsMark;    // 'D' when ExcludedPortIDs holds a list
  // Two excluded ports take 6 bytes and the end mark 3 more. Twenty ports fill all 60 bytes and
  // leave no room for an end mark inside the array.
  std::uint8_t ExcludedPortIDs[60];  // up to 20 port IDs, ended by 00 00 00
  // The list ends at byte 109, and these three bytes bring DestinationWWPN to 112.
  std::uint8_t Reserved3[3];
  std::uint8_t DestinationWWPN[8];
  std::uint8_t DestinationPortID[3];
  std::uint8_t PointToPoint;
  std::uint8_t Reserved4[20];
} ZUAPI_DiagnosticsParameter;

// Carries two pairs of code and text: Status with StatusText, and ResultCode with the longer
// DetailText.
typedef struct ZUAPI_LoopbackTestResult {
  std::int32_t Status;
  char StatusText[64];
  std::uint32_t CRCErrorCount;
  std::uint32_t DisparityErrorCount;
  std::uint32_t FrameLengthErrorCount;
  std::int32_t ResultCode;
  char DetailText[320];
  // Kind and pattern bytes have the same widths as PatternKind and DataPattern in the request, but
  // the kind is unsigned here and signed there.
  std::uint32_t DataPatternKind;
  std::uint8_t DataPattern[8];
  std::uint8_t Reserved[4];
} ZUAPI_LoopbackTestResult;

// One port's D-Port test, request and result.
typedef struct ZUAPI_DiagnosticsDPortTest {
  // Swap it before use on a little-endian host: the bytes 00 00 00 2C would otherwise read as
  // 0x2C000000.
  std::uint32_t ResponseSize;  // big-endian, as the switch sent it
  std::uint32_t TestCapabilityBitMask;
  std::uint32_t RoundTripLinkLatency;
  std::uint32_t LinkDistance;
  std::uint8_t SwitchPort;
  std::uint8_t SwitchTestResult;
  // Electrical, optical and link traffic tests each take a type byte, a result byte and a 16-bit
  // latency, at 18, 22 and 26. The order keeps every latency on an even offset, so no padding
  // appears.
  std::uint8_t ElectricalLoopbackType;
  std::uint8_t ElectricalLoopbackResult;
  std::uint16_t ElectricalLoopbackLatency;
  std::uint8_t OpticalLoopbackType;
  std::uint8_t OpticalLoopbackResult;
  std::uint16_t OpticalLoopbackLatency;
  std::uint8_t LinkTrafficType;
  std::uint8_t LinkTrafficResult;
  std::uint16_t LinkTrafficLatency;
  std::uint8_t EnTestResult;
  std::uint8_t EnTestResultBlockSize;
  std::uint32_t ErrorStats;
  std::uint8_t PortWWPN[8];
  std::uint8_t PortID[3];
  std::uint8_t Reserved1;
  std::uint32_t Instance;
  std::uint32_t PortIndex;
  std::uint8_t HbaPortStatus;
  // A second set of value and status bytes for the same three tests, kept apart from the type and
  // result bytes above. Do not mix the two sets when reporting.
  std::uint8_t ElectricalLoopbackValue;
  std::uint8_t ElectricalLoopbackStatus;
  std::uint8_t OpticalLoopbackValue;
  std::uint8_t OpticalLoopbackStatus;
  std::uint8_t LinkTrafficValue;
  std::uint8_t LinkTrafficStatus;
  std::uint8_t Reserved2;
  char StartTime[64];
  char EndTime[64];
  std::uint8_t Reserved3[48];
} ZUAPI_DiagnosticsDPortTest;

// One target's read/write buffer (or ping) result; a list through Next.
typedef struct ZUAPI_ReadWriteBufferTestResult {
  std::int32_t Result;
  char StatusText[256];
  std::uint32_t PortOrLoopID;
  std::uint8_t PortID[3];
  std::uint8_t Reserved;
  std::int32_t DataMiscompareCount;
  std::int32_t LinkFailureCount;
  std::int32_t LossOfSyncCount;
  std::int32_t LossOfSignalCount;
  std::int32_t InvalidCRCCount;
  std::int32_t DiagnosticsCode;
  char DetailText[320];
  std::uint32_t NewBaseline;
  std::uint8_t NodeWWN[8];
  std::uint8_t PortWWN[8];
  // The received data comes before the sent data. Both arrays have the same size, so a swap would
  // compile and simply reverse what a miscompare report says.
  std::uint8_t ReceivedData[2048];
  std::uint8_t SentData[2048];
  // Anything that uses this length to index the two buffers must keep it at or below 2048, the
  // size of each.
  std::uint32_t ComparedLength;
  // Sits at 4732, which is not a multiple of 8. With 8-byte pointers it moves to 4736 and the
  // record grows from 4736 to 4744 bytes, so the full size holds for one pointer width only.
  struct ZUAPI_ReadWriteBufferTestResult* Next;
} ZUAPI_ReadWriteBufferTestResult;

// One link status sample of a port or a target; a list through pNext.
typedef struct ZUAPI_LinkStat {
  std::int32_t iLinkStatus;
  char acLinkStatusMessage[64];
  std::int32_t iLoopID;
  // The byte arrays from here to acDevType add up to 3 + 8 + 8 + 17 = 36 bytes, which puts the
  // counters at 108 without padding. Changing one length would shift or pad what follows.
  std::uint8_t acPortID[3];
  std::uint8_t acNodeWWN[8];
  std::uint8_t acPortWWN[8];
  char acDevType[17];
  std::uint32_t ControllerErrorCount;
  std::uint32_t DeviceErrorCount;
  std::uint32_t IOCount;
  std::uint32_t MegabyteCount;
  std::uint32_t LipResetCount;
  std::uint32_t InterruptCount;
  std::uint32_t LinkFailureCount;
  std::uint32_t LossOfSyncCount;
  std::uint32_t LossOfSignalCount;
  std::uint32_t PrimitiveSeqProtocolErrorCount;
  std::uint32_t InvalidTransmissionWordCount;
  std::uint32_t InvalidCRCCount;
  std::int32_t iStatusCode;
  char acStatusDetail[256];
  char acTimeStamp[72];
  char acDateTime[56];
  // Offset 544 suits both 4-byte and 8-byte pointers, so the link itself does not move; only the
  // total changes, from 548 to 552 bytes.
  struct ZUAPI_LinkStat* pNext;
} ZUAPI_LinkStat;

typedef struct ZUAPI_BoardThermalTemp {
  std::int16_t IntTemp;  // whole degrees Celsius
  // Unsigned and separate from the whole degrees, so it carries no sign of its own.
  std::uint16_t FracTemp;
  std::int16_t Status;
  std::int16_t ResultCode;
  std::uint8_t Reserved[56];
} ZUAPI_BoardThermalTemp;

// ---- The Fibre Channel layer's own records --------------------------------

typedef struct ZUAPI_ElsEchoTestResult {
  std::uint32_t FrameSent;
  std::uint32_t FrameReceived;
  std::uint32_t ResponseLength;
  std::int32_t ElsEchoTestStatus;
  char ElsEchoTestMessage[64];
  // Unsigned, while ElsEchoTestStatus is signed: a negative code stored here would read as a large
  // number, -1 as 4294967295.
  std::uint32_t ReturnCode;
  std::uint32_t Reserved;
  std::uint32_t ElapsedTime;
} ZUAPI_ElsEchoTestResult;

// One row of a converged chip's statistics.
typedef struct ZUAPI_DCE_STAT_ENTRY {
  char Name[256];
  // Offset 256 satisfies both the 4-byte alignment this type has inside records on 32-bit Linux
  // and the 8-byte alignment elsewhere, so a row is 264 bytes either way and an array of rows has
  // the same stride.
  std::uint64_t Value;
} ZUAPI_DCE_STAT_ENTRY;

typedef struct ZUAPI_FCoEGeneralInfo {
  std::uint32_t VLanId;
  std::uint32_t FabricParam;
  // Six bytes from offset 8 put the first version array at 14 and the second at 20. The fields end
  // at 26, and two trailing padding bytes round the record up to 28.
  std::uint8_t VNPortMACAddress[6];
  std::uint16_t NicMpiFwVersion[3];
  std::uint16_t EdcPhyFwVersion[3];
} ZUAPI_FCoEGeneralInfo;

}  // extern "C"

// Checks one field offset at build time. The message is joined from the two argument names, so a
// failure reads for example "ZUAPI_CHIPPROPERTY.ChipType".
#define ZUAPI_FC_AT(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)
static_assert(sizeof(ZUAPI_CHIPPROPERTY) == 80, "ZUAPI_CHIPPROPERTY");
ZUAPI_FC_AT(ZUAPI_CHIPPROPERTY, ChipType, 28);
ZUAPI_FC_AT(ZUAPI_CHIPPROPERTY, PortNumber, 54);
static_assert(sizeof(ZUAPI_DRIVERPROPERTY) == 104, "ZUAPI_DRIVERPROPERTY");
// Pins the field just after the hidden gap, where a different packing setting would show first:
// packed, it would sit at 38.
ZUAPI_FC_AT(ZUAPI_DRIVERPROPERTY, MaximumTransferLen, 40);
static_assert(sizeof(ZUAPI_DEVICENODEPROPERTY) == 388, "ZUAPI_DEVICENODEPROPERTY");
ZUAPI_FC_AT(ZUAPI_DEVICENODEPROPERTY, NumberOfPorts, 248);
ZUAPI_FC_AT(ZUAPI_DEVICENODEPROPERTY, Reserved, 292);
static_assert(sizeof(ZUAPI_DEVICEPORTPROPERTY) == 148, "ZUAPI_DEVICEPORTPROPERTY");
ZUAPI_FC_AT(ZUAPI_DEVICEPORTPROPERTY, PortSpeed, 52);
// With equal-width counters the size alone says nothing about their order; swapping two would
// still pass, so order has to be checked by eye against the twin record.
static_assert(sizeof(ZUAPI_STATISTICS) == 176, "ZUAPI_STATISTICS");
static_assert(sizeof(ZUAPI_DISCTARGETPROPERTY) == 156, "ZUAPI_DISCTARGETPROPERTY");
ZUAPI_FC_AT(ZUAPI_DISCTARGETPROPERTY, BusNumber, 20);
ZUAPI_FC_AT(ZUAPI_DISCTARGETPROPERTY, LoopID, 28);
static_assert(sizeof(ZUAPI_SFP_DATA) == 512, "ZUAPI_SFP_DATA");
static_assert(sizeof(ZUAPI_SDM_QOS_ENTRY) == 32, "ZUAPI_SDM_QOS_ENTRY");
ZUAPI_FC_AT(ZUAPI_SDM_QOS_ENTRY, WWPN, 4);
static_assert(sizeof(ZUAPI_SDM_QOS_CONFIG) == 36, "ZUAPI_SDM_QOS_CONFIG");
ZUAPI_FC_AT(ZUAPI_SDM_QOS_CONFIG, Entry, 4);
static_assert(sizeof(ZUAPI_IMAGEVERSIONS) == 480, "ZUAPI_IMAGEVERSIONS");
ZUAPI_FC_AT(ZUAPI_IMAGEVERSIONS, BootLoader, 456);

static_assert(sizeof(ZUAPI_HBAParameters) == 356, "ZUAPI_HBAParameters");
ZUAPI_FC_AT(ZUAPI_HBAParameters, BootNodeName, 108);
ZUAPI_FC_AT(ZUAPI_HBAParameters, BootLunNumber, 172);
ZUAPI_FC_AT(ZUAPI_HBAParameters, Alt1BootPortName, 220);
ZUAPI_FC_AT(ZUAPI_HBAParameters, DescendingLoopIDSearch, 328);
ZUAPI_FC_AT(ZUAPI_HBAParameters, MinSpeed, 352);
// 54 flags of 4 bytes. A field added to ZUAPI_HBAParameters needs one more flag and a new number
// here.
static_assert(sizeof(ZUAPI_HBAParamsStructErrorFlags) == 216, "ZUAPI_HBAParamsStructErrorFlags");
static_assert(sizeof(ZUAPI_DiagnosticsParameter) == 144, "ZUAPI_DiagnosticsParameter");
ZUAPI_FC_AT(ZUAPI_DiagnosticsParameter, DataIntegrityCheck, 36);
ZUAPI_FC_AT(ZUAPI_DiagnosticsParameter, DataPattern, 40);
ZUAPI_FC_AT(ZUAPI_DiagnosticsParameter, ExcludedPortsMark, 48);
ZUAPI_FC_AT(ZUAPI_DiagnosticsParameter, ExcludedPortIDs, 49);
ZUAPI_FC_AT(ZUAPI_DiagnosticsParameter, DestinationWWPN, 112);
ZUAPI_FC_AT(ZUAPI_DiagnosticsParameter, DestinationPortID, 120);
ZUAPI_FC_AT(ZUAPI_DiagnosticsParameter, PointToPoint, 123);
static_assert(sizeof(ZUAPI_LoopbackTestResult) == 420, "ZUAPI_LoopbackTestResult");
ZUAPI_FC_AT(ZUAPI_LoopbackTestResult, CRCErrorCount, 68);
ZUAPI_FC_AT(ZUAPI_LoopbackTestResult, ResultCode, 80);
ZUAPI_FC_AT(ZUAPI_LoopbackTestResult, DetailText, 84);
ZUAPI_FC_AT(ZUAPI_LoopbackTestResult, DataPatternKind, 404);
ZUAPI_FC_AT(ZUAPI_LoopbackTestResult, DataPattern, 408);
static_assert(sizeof(ZUAPI_DiagnosticsDPortTest) == 240, "ZUAPI_DiagnosticsDPortTest");
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, SwitchPort, 16);
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, ElectricalLoopbackLatency, 20);
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, LinkTrafficLatency, 28);
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, EnTestResult, 30);
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, ErrorStats, 32);
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, PortID, 44);
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, Instance, 48);
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, HbaPortStatus, 56);
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, LinkTrafficStatus, 62);
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, StartTime, 64);
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, EndTime, 128);
ZUAPI_FC_AT(ZUAPI_DiagnosticsDPortTest, Reserved3, 192);
// From here the offsets before the link are checked in every build, since no pointer precedes
// them; the link and the total size wait for the 32-bit block below.
ZUAPI_FC_AT(ZUAPI_ReadWriteBufferTestResult, PortOrLoopID, 260);
ZUAPI_FC_AT(ZUAPI_ReadWriteBufferTestResult, PortID, 264);
ZUAPI_FC_AT(ZUAPI_ReadWriteBufferTestResult, DataMiscompareCount, 268);
ZUAPI_FC_AT(ZUAPI_ReadWriteBufferTestResult, DiagnosticsCode, 288);
ZUAPI_FC_AT(ZUAPI_ReadWriteBufferTestResult, DetailText, 292);
ZUAPI_FC_AT(ZUAPI_ReadWriteBufferTestResult, NewBaseline, 612);
ZUAPI_FC_AT(ZUAPI_ReadWriteBufferTestResult, NodeWWN, 616);
ZUAPI_FC_AT(ZUAPI_ReadWriteBufferTestResult, PortWWN, 624);
ZUAPI_FC_AT(ZUAPI_ReadWriteBufferTestResult, ReceivedData, 632);
ZUAPI_FC_AT(ZUAPI_ReadWriteBufferTestResult, SentData, 2680);
ZUAPI_FC_AT(ZUAPI_ReadWriteBufferTestResult, ComparedLength, 4728);
ZUAPI_FC_AT(ZUAPI_LinkStat, iLoopID, 68);
ZUAPI_FC_AT(ZUAPI_LinkStat, acPortID, 72);
ZUAPI_FC_AT(ZUAPI_LinkStat, acNodeWWN, 75);
ZUAPI_FC_AT(ZUAPI_LinkStat, acPortWWN, 83);
ZUAPI_FC_AT(ZUAPI_LinkStat, acDevType, 91);
ZUAPI_FC_AT(ZUAPI_LinkStat, ControllerErrorCount, 108);
ZUAPI_FC_AT(ZUAPI_LinkStat, iStatusCode, 156);
ZUAPI_FC_AT(ZUAPI_LinkStat, acStatusDetail, 160);
ZUAPI_FC_AT(ZUAPI_LinkStat, acTimeStamp, 416);
ZUAPI_FC_AT(ZUAPI_LinkStat, acDateTime, 488);
static_assert(sizeof(ZUAPI_BoardThermalTemp) == 64, "ZUAPI_BoardThermalTemp");
ZUAPI_FC_AT(ZUAPI_BoardThermalTemp, ResultCode, 6);
static_assert(sizeof(ZUAPI_ElsEchoTestResult) == 92, "ZUAPI_ElsEchoTestResult");
ZUAPI_FC_AT(ZUAPI_ElsEchoTestResult, ReturnCode, 80);
ZUAPI_FC_AT(ZUAPI_ElsEchoTestResult, ElapsedTime, 88);
static_assert(sizeof(ZUAPI_DCE_STAT_ENTRY) == 264, "ZUAPI_DCE_STAT_ENTRY");
static_assert(sizeof(ZUAPI_FCoEGeneralInfo) == 28, "ZUAPI_FCoEGeneralInfo");
ZUAPI_FC_AT(ZUAPI_FCoEGeneralInfo, NicMpiFwVersion, 14);
ZUAPI_FC_AT(ZUAPI_FCoEGeneralInfo, EdcPhyFwVersion, 20);
#undef ZUAPI_FC_AT

// The lists end in a pointer: their whole size is the 32-bit host's.
#if defined(__i386__)
static_assert(offsetof(ZUAPI_ReadWriteBufferTestResult, Next) == 4732, "ZUAPI_ReadWriteBufferTestResult.Next");
// The link at 4732 plus its 4 bytes gives 4736, already a multiple of 4, so nothing is padded at
// the end.
static_assert(sizeof(ZUAPI_ReadWriteBufferTestResult) == 4736, "ZUAPI_ReadWriteBufferTestResult");
static_assert(offsetof(ZUAPI_LinkStat, pNext) == 544, "ZUAPI_LinkStat.pNext");
static_assert(sizeof(ZUAPI_LinkStat) == 548, "ZUAPI_LinkStat");
#endif
