/*
 * Turns the bytes read from an optical transceiver into text, as a dump of its fields or as a
 * short media summary, in plain or XML form. One field table gives each row's offset, label, tags,
 * code table, length and type. PrintSFP walks it and picks a printer by type, while the getters
 * find a row by label or offset. Both fetch the bytes through field(), which gives an empty span
 * when they lie outside the image. The length argument decides which rows count as present, the
 * image size which bytes may be read. The dump's style follows the shared flag bXmlOutPut.
 */
#include "diag/sfp/decode.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/corestruc.h"
#include "core/print.h"
#include "core/utils.h"
#include "xml/xml.h"
#include "zv/maker.h"

namespace {

// Offset of a section row, which has no bytes of its own. Being negative it passes visible() at
// any length, and it must differ from kEnd or the walks would stop at the first header.
constexpr std::int16_t kHeader = -2;
// Closes the code tables and the field table alike. Codes are compared with unsigned bytes and
// offsets start at 0, so -1 cannot match real data; a table without this row would be read past
// its end.
constexpr std::int16_t kEnd = -1;

// Expands to two string literals with a comma between them, so one use fills both the opening and
// the closing tag column of a row.
#define ZV_TAG(t) "<" t ">", "</" t ">"

// ---- code tables of the exact-code fields

constexpr SfpCodeEntry IdentifierTbl[] = {
    {0x00, "Unknown or unspecified", "UnknownOrUnspecified", nullptr},
    {0x01, "GBIC", "GBIC", nullptr},
    {0x02, "Module/connector soldered to motherboard", "ModuleOrConnectorSolderedToMotherboard", nullptr},
    {0x03, "SFP", "SFP", nullptr},
    {kEnd, "Reserved or Vendor specific", "ReservedOrVendorSpecific", nullptr}};
constexpr SfpCodeEntry ExtIdentifierTbl[] = {
    {0x00, "GBIC definition is not specified", "GBIC_DefinitionIsNotSpecified", nullptr},
    {0x01, "GBIC is compliant with MOD_DEF 1", "GBIC_CompliantWith_MOD_DEF_1", nullptr},
    {0x02, "GBIC is compliant with MOD_DEF 2", "GBIC_CompliantWith_MOD_DEF_2", nullptr},
    {0x03, "GBIC is compliant with MOD_DEF 3", "GBIC_CompliantWith_MOD_DEF_3", nullptr},
    {0x04, "GBIC/SFP defined by serial ID only", "GBIC-SFP_DefinedBySerialIDOnly", nullptr},
    {0x05, "GBIC is compliant with MOD_DEF 5", "GBIC_CompliantWith_MOD_DEF_5", nullptr},
    {0x06, "GBIC is compliant with MOD_DEF 6", "GBIC_CompliantWith_MOD_DEF_6", nullptr},
    {0x07, "GBIC is compliant with MOD_DEF 7", "GBIC_CompliantWith_MOD_DEF_7", nullptr},
    {kEnd, "Reserved", "Reserved", nullptr}};
// The codes have a gap: 0x0B is followed by 0x20, so a byte such as 0x0C matches no row and takes
// the text of the closing row. That row is the default answer in the exact-code tables, not just a
// marker.
constexpr SfpCodeEntry ConnectorTbl[] = {
    {0x00, "Unknown or unspecified", "UnknownOrUnspecified", nullptr},
    {0x01, "SC", "SC", nullptr},
    {0x02, "Fibre Channel Style 1 copper connector", "FibreChannelStyle1CopperConnector", nullptr},
    {0x03, "Fibre Channel Style 2 copper connector", "FibreChannelStyle2CopperConnector", nullptr},
    {0x04, "BNC/TNC", "BNC-TNC", nullptr},
    {0x05, "Fibre Channel coaxial headers", "FibreChannelCoaxialHeaders", nullptr},
    {0x06, "FibreJack", "FibreJack", nullptr},
    {0x07, "LC", "LC", nullptr},
    {0x08, "MT-RJ", "MT-RJ", nullptr},
    {0x09, "MU", "MU", nullptr},
    {0x0A, "SG", "SG", nullptr},
    {0x0B, "Optical pigtail", "Optical_Pigtail", nullptr},
    {0x20, "HSSDC II", "HSSDC_II", nullptr},
    {0x21, "Copper Pigtail", "Copper_Pigtail", nullptr},
    {kEnd, "Reserved or Vendor specific", "ReservedOrVendorSpecific", nullptr}};
constexpr SfpCodeEntry EncodingTbl[] = {
    {0x00, "Unspecified", "Unspecified", nullptr},       {0x01, "8B10B", "8B10B", nullptr},
    {0x02, "4B5B", "4B5B", nullptr},                     {0x03, "NRZ", "NRZ", nullptr},
    {0x04, "Manchester", "Manchester", nullptr},         {0x05, "SONET Scrambled", "SONETScrambled", nullptr},
    {kEnd, "Reserved", "Reserved", nullptr}};
constexpr SfpCodeEntry SFF8472Tble[] = {
    {0x00, "Digital diag not included or undefined", "DigitalDiagNotIncludedOrUndefined", nullptr},
    {0x01, "Includes functionality of Rev 9.3 SFF-8472", "IncludesFunctionalityOfRev_9.3_SFF-8472", nullptr},
    {0x02, "TBD", "TBD", nullptr},
    {0x03, "TBD", "TBD", nullptr},
    {kEnd, "Not Defined", "NotDefined", nullptr}};

// ---- bit-flag tables

constexpr SfpCodeEntry OptionsTbl[] = {
    {0x02, "Signal Loss, as defined in SFP MSA", ZV_TAG("SignalLossAsDefinedInSFPMSA")},
    {0x04, "Signal Loss, inverted from SFP MSA", ZV_TAG("SignalLossInvertedFromSFPMSA")},
    {0x08, "TX_FAULT signal implemented", ZV_TAG("TX_Fault_SignalImplemented")},
    {0x10, "TX_DISABLE implemented & disables serial o/p", ZV_TAG("TX_DisableImplementedAndDisablesSerialOP")},
    {0x20, "RATE_SELECT implemented", ZV_TAG("RATE_SelectImplemented")},
    {kEnd, "", "", ""}};
// Bits without a row, here 0x01 and 0x02, are not reported at all, since the printer walks the
// rows and not the bits of the byte.
constexpr SfpCodeEntry DiagMonitorTbl[] = {
    {0x04, "Address change required", ZV_TAG("AddressChangeRequired")},
    {0x08, "Power Measurement", ZV_TAG("PowerMeasurement")},
    {0x10, "Externally Calibrated", ZV_TAG("ExternallyCalibrated")},
    {0x20, "Internally Calibrated", ZV_TAG("InternallyCalibrated")},
    {0x40, "Digital diag monitoring", ZV_TAG("DigitalDiagMonitoring")},
    {0x80, "Legacy diagnostic", ZV_TAG("LegacyDiagnostic")},
    {kEnd, "", "", ""}};
constexpr SfpCodeEntry EnhancedOptTbl[] = {
    {0x08, "Soft RATE_SELECT ctrl & monitoring", ZV_TAG("SoftRateSelectCtrlAndMonitoring")},
    {0x10, "Soft RX_LOS monitoring", ZV_TAG("SoftRXLOSMonitoring")},
    {0x20, "Soft TX_FAULT monitoring", ZV_TAG("SoftTXFaultMonitoring")},
    {0x40, "Soft TX_DISABLE ctrl & monitoring", ZV_TAG("SoftTXDisableCtrlAndMonitoring")},
    {0x80, "Alarm/warning flags", ZV_TAG("Alarm-WarningFlags")},
    {kEnd, "", "", ""}};
// The number in the name is the byte's address within A2. The image keeps A2 from offset 256 on,
// so byte 110 is the row at 256 + 110 = 366 in the field table; the tables for 111 to 117 follow
// the same sum.
constexpr SfpCodeEntry StatusCtrl110Tbl[] = {
    {0x01, "Data_Ready_Bar", ZV_TAG("DataReadyBar")},
    {0x02, "LOS", ZV_TAG("LOS")},
    {0x04, "TX Fault", ZV_TAG("TXFault")},
    {0x08, "Soft RX Rate Select", ZV_TAG("SoftRXRateSelect")},
    {0x10, "RX Rate Select State", ZV_TAG("RXRateSelectState")},
    {0x40, "Soft TX Disable", ZV_TAG("SoftTXDisable")},
    {0x80, "TX Disable State", ZV_TAG("TXDisableState")},
    {kEnd, "", "", ""}};
constexpr SfpCodeEntry StatusCtrl111Tbl[] = {
    {0x01, "EWRAP Control Bit", ZV_TAG("EWRAPControlBit")},
    {0x02, "EWRAP FORWARD Control Bit", ZV_TAG("EWRAPFORWARDControlBit")},
    {0x04, "OWRAP Control Bit", ZV_TAG("OWRAPControlBit")},
    {0x08, "OWRAP FORWARD Control Bit", ZV_TAG("OWRAPFORWARDControlBit")},
    {kEnd, "", "", ""}};
constexpr SfpCodeEntry StatusCtrl112Tbl[] = {
    {0x01, "TX Signal Power Low Alarm", ZV_TAG("TXSignalPowerLowAlarm")},
    {0x02, "TX Signal Power High Alarm", ZV_TAG("TXSignalPowerHighAlarm")},
    {0x04, "TX Bias Low Alarm", ZV_TAG("TXBiasLowAlarm")},
    {0x08, "TX Bias High Alarm", ZV_TAG("TXBiasHighAlarm")},
    {0x10, "Vcc Low Alarm", ZV_TAG("VccLowAlarm")},
    {0x20, "Vcc High Alarm", ZV_TAG("VccHighAlarm")},
    {0x40, "Temp Low Alarm", ZV_TAG("TempLowAlarm")},
    {0x80, "Temp High Alarm", ZV_TAG("TempHighAlarm")},
    {kEnd, "", "", ""}};
constexpr SfpCodeEntry StatusCtrl113Tbl[] = {
    {0x40, "RX Signal Power Low Alarm", ZV_TAG("RXSignalPowerLowAlarm")},
    {0x80, "RX Signal Power High Alarm", ZV_TAG("RXSignalPowerHighAlarm")},
    {kEnd, "", "", ""}};
constexpr SfpCodeEntry StatusCtrl116Tbl[] = {
    {0x01, "TX Signal Power Low Warning", ZV_TAG("TXSignalPowerLowWarning")},
    {0x02, "TX Signal Power High Warning", ZV_TAG("TXSignalPowerHighWarning")},
    {0x04, "TX Bias Low Warning", ZV_TAG("TXBiasLowWarning")},
    {0x08, "TX Bias High Warning", ZV_TAG("TXBiasHighWarning")},
    {0x10, "Vcc Low Warning", ZV_TAG("VccLowWarning")},
    {0x20, "Vcc High Warning", ZV_TAG("VccHighWarning")},
    {0x40, "Temp Low Warning", ZV_TAG("TempLowWarning")},
    {0x80, "Temp High Warning", ZV_TAG("TempHighWarning")},
    {kEnd, "", "", ""}};
// Six bits share one text but keep a row each, so the dump prints eight lines for this byte,
// whichever bits are set.
constexpr SfpCodeEntry StatusCtrl117Tbl[] = {
    {0x01, "Reserved Warning", ZV_TAG("ReservedWarning")},
    {0x02, "Reserved Warning", ZV_TAG("ReservedWarning")},
    {0x04, "Reserved Warning", ZV_TAG("ReservedWarning")},
    {0x08, "Reserved Warning", ZV_TAG("ReservedWarning")},
    {0x10, "Reserved Warning", ZV_TAG("ReservedWarning")},
    {0x20, "Reserved Warning", ZV_TAG("ReservedWarning")},
    {0x40, "RX Power Low Warning", ZV_TAG("RXSignalPowerLowWarning")},
    {0x80, "RX Power High Warning", ZV_TAG("RXSignalPowerHighWarning")},
    {kEnd, "", "", ""}};

// ---- bit-list tables: the long texts and the pieces of the type code

constexpr SfpCodeEntry FCLinkLengthTbl[] = {
    {0x01, "Electrical-InterEnclosure (EL)", nullptr, nullptr},
    {0x02, "Longwave Laser (LS)", nullptr, nullptr},
    {0x10, "Long Distance (L)", nullptr, nullptr},
    {0x20, "Intermediate Distance (I)", nullptr, nullptr},
    {0x40, "Short Distance (S)", nullptr, nullptr},
    {static_cast<std::int16_t>(0x80), "Very Long Distance (V)", nullptr, nullptr},
    {kEnd, "", nullptr, nullptr}};
// The text for 0x01 is a single blank, so that bit adds only blanks to a list and names nothing.
constexpr SfpCodeEntry FCTransTechTbl[] = {
    {0x01, " ", nullptr, nullptr},
    {0x02, "Copper FC-BaseT (LR1/LR2/LR3)", nullptr, nullptr},
    {0x04, "Copper Passive (IR1/IR2)", nullptr, nullptr},
    {0x08, "Copper Active (SR1/SR2)", nullptr, nullptr},
    {0x10, "Longwave Laser (LL)", nullptr, nullptr},
    {0x20, "Shortwave Laser w/ OFC (SL)", nullptr, nullptr},
    {0x40, "Shortwave Laser w/o OFC (SN)", nullptr, nullptr},
    {0x80, "Electrical Intra-Enclosure (EL)", nullptr, nullptr},
    {kEnd, "", nullptr, nullptr}};
constexpr SfpCodeEntry FCTransMediaTbl[] = {
    {0x01, "Single Mode (SM)", nullptr, nullptr},
    {0x04, "Multi-mode 50m (M5)", nullptr, nullptr},
    {0x08, "Multi-mode 62.5m (M6)", nullptr, nullptr},
    {0x10, "Video Coax (TV)", nullptr, nullptr},
    {0x20, "Minimiature Coax (MI)", nullptr, nullptr},
    {0x40, "Shielded Twisted Pair (TP)", nullptr, nullptr},
    {0x80, "Twin Axial Pair (TW)", nullptr, nullptr},
    {kEnd, "", nullptr, nullptr}};

#undef ZV_TAG

}  // namespace

// Tables the media summary names; defined outside the unnamed namespace.
constexpr SfpCodeEntry FCSpeedTbl[] = {
    {0x01, "100 MBytes/Sec", nullptr, nullptr},  {0x04, "200 MBytes/Sec", nullptr, nullptr},
    {0x08, "3200 MBytes/Sec", nullptr, nullptr}, {0x10, "400 MBytes/Sec", nullptr, nullptr},
    {0x20, "1600 MBytes/Sec", nullptr, nullptr}, {0x40, "800 MBytes/Sec", nullptr, nullptr},
    {0x80, "1200 MBytes/Sec", nullptr, nullptr}, {-1, "", nullptr, nullptr}};
// The short wording of FCSpeedTbl for the type code. Both tables are applied to the same byte, so
// a bit added to one needs its row in the other, or the summary shows a speed that the type code
// lacks.
constexpr SfpCodeEntry FCSpeedCodeTbl[] = {{0x01, "100", nullptr, nullptr},  {0x04, "200", nullptr, nullptr},
                                           {0x08, "3200", nullptr, nullptr}, {0x10, "400", nullptr, nullptr},
                                           {0x20, "1600", nullptr, nullptr}, {0x40, "800", nullptr, nullptr},
                                           {0x80, "1200", nullptr, nullptr}, {-1, "", nullptr, nullptr}};
constexpr SfpCodeEntry FCLinkLengthCodeTbl[] = {{0x01, "EL", nullptr, nullptr}, {0x02, "LS", nullptr, nullptr},
                                                {0x10, "L", nullptr, nullptr},  {0x20, "I", nullptr, nullptr},
                                                {0x40, "S", nullptr, nullptr},  {0x80, "V", nullptr, nullptr},
                                                {-1, "", nullptr, nullptr}};
// The blank for 0x01 becomes an empty piece once media_type_and_speed strips blanks, so a module
// with only that bit counts there as naming no technology. In the XML summary the blanks stay and
// keep the dashes apart.
constexpr SfpCodeEntry FCTransTechCodeTbl[] = {{0x01, " ", nullptr, nullptr},  {0x02, "LR", nullptr, nullptr},
                                               {0x04, "IR", nullptr, nullptr}, {0x08, "SR", nullptr, nullptr},
                                               {0x10, "LL", nullptr, nullptr}, {0x20, "SL", nullptr, nullptr},
                                               {0x40, "SN", nullptr, nullptr}, {0x80, "EL", nullptr, nullptr},
                                               {-1, "", nullptr, nullptr}};
constexpr SfpCodeEntry FCTransMediaCodeTbl[] = {{0x01, "SM", nullptr, nullptr}, {0x02, " ", nullptr, nullptr},
                                                {0x04, "M5", nullptr, nullptr}, {0x08, "M6", nullptr, nullptr},
                                                {0x10, "TV", nullptr, nullptr}, {0x20, "MI", nullptr, nullptr},
                                                {0x40, "TP", nullptr, nullptr}, {0x80, "TW", nullptr, nullptr},
                                                {-1, "", nullptr, nullptr}};
// A code table of byte 3 and its bit list alike.
// The XML column is the element's value, as in the other code tables.
constexpr SfpCodeEntry EthernetSpeedTbl[] = {{0x10, "10 Gbits/Sec", "Speed10GBitsPerSec", nullptr},
                                             {0x20, "10 Gbits/Sec", "Speed10GBitsPerSec", nullptr},
                                             {0x40, "10 Gbits/Sec", "Speed10GBitsPerSec", nullptr},
                                             {-1, "", "", nullptr}};
// Read from the same byte as EthernetSpeedTbl, so the two must cover the same bits:
// media_type_and_speed takes the speed from that table once this one has given a type. It is used
// only for bit lists, hence the null XML columns.
constexpr SfpCodeEntry EthernetTypeTbl[] = {{0x10, "10G Base-SR", nullptr, nullptr},
                                            {0x20, "10G Base-LR", nullptr, nullptr},
                                            {0x40, "10G Base-LRM", nullptr, nullptr},
                                            {-1, "", nullptr, nullptr}};

// A reference to an array keeps the size in the type: sizeof gives the 6 bytes that maker_module
// compares. As a plain pointer it would give the pointer's size instead.
const char (&ZelvorString)[6] = zv::kMakerSfpName;

namespace {
// The columns are offset, label, opening and closing tag, code table, length in bytes, and the
// type PrintSFP switches on. Keep the offsets ascending, because PrintSFP stops at the first row
// beyond the length, and keep the kEnd row last. Section rows hold bare names, as PrintSFP adds
// the brackets itself. Labels and offsets are also lookup keys: the summaries ask for "FC Speed"
// or offset 20, so changing either here silently empties a line there.
constexpr std::array<SfpFieldEntry, 102> kFields = {{
    {kHeader, "Optical Transceiver Digital Diagnostic Data:", "OpticalTransceiverDigitalDiagnosticData", "/OpticalTransceiverDigitalDiagnosticData", nullptr, 0, 93},
    {kHeader, "\nAddress A0", "Address_A0", "/Address_A0", nullptr, 0, 93},
    {0, "Identifier", "<Identifier>", "</Identifier>", IdentifierTbl, 1, 96},
    {1, "Ext. Identifier", "<Ext.Identifier>", "</Ext.Identifier>", ExtIdentifierTbl, 1, 96},
    {2, "Connector", "<Connector>", "</Connector>", ConnectorTbl, 1, 96},
    {3, "Ethernet Speed", "<EthernetSpeed>", "</EthernetSpeed>", EthernetSpeedTbl, 1, 96},
    {4, "Compliance", "<Compliance>", "</Compliance>", nullptr, 3, 99},
    {7, "FC Link Length", "<FCLinkLength>", "</FCLinkLength>", FCLinkLengthTbl, 1, 92},
    {8, "FC Transmitter Tech", "<FCTransmitterTech>", "</FCTransmitterTech>", FCTransTechTbl, 2, 92},
    {9, "FC Transmission Media", "<FCTransmissionMedia>", "</FCTransmissionMedia>", FCTransMediaTbl, 1, 92},
    {10, "FC Speed", "<FCSpeed>", "</FCSpeed>", FCSpeedTbl, 1, 92},
    {11, "Encoding", "<Encoding>", "</Encoding>", EncodingTbl, 1, 96},
    {12, "BR, Nominal", "<BR-Nominal>", "</BR-Nominal>", nullptr, 1, 99},
    {13, "", "", "", nullptr, 1, 94},
    {14, "Length (9um) - km", "<Length-9um-km>", "</Length-9um-km>", nullptr, 1, 99},
    {15, "Length (9um)", "<Length-9um>", "</Length-9um>", nullptr, 1, 99},
    {16, "Length (50um)", "<Length-50um>", "</Length-50um>", nullptr, 1, 99},
    {17, "Length (62.5um)", "<Length-62.5um>", "</Length-62.5um>", nullptr, 1, 99},
    {18, "Length (Copper)", "<Length-Copper>", "</Length-Copper>", nullptr, 1, 99},
    {19, "", "", "", nullptr, 1, 94},
    {20, "Vendor name", "<VendorName>", "</VendorName>", nullptr, 16, 100},
    {36, "", "", "", nullptr, 1, 94},
    {37, "Vendor OUI", "<VendorOUI>", "</VendorOUI>", nullptr, 3, 99},
    {40, "Vendor PN", "<VendorPN>", "</VendorPN>", nullptr, 16, 100},
    {56, "Vendor Rev", "<VendorRev>", "</VendorRev>", nullptr, 4, 100},
    {60, "Wave Length", "<WaveLength>", "</WaveLength>", nullptr, 2, 98},
    {62, "", "", "", nullptr, 1, 94},
    {63, "CC_BASE", "<CC_BASE>", "</CC_BASE>", nullptr, 1, 99},
    {64, "", "", "", nullptr, 1, 94},
    {65, "Options:", "<Options>", "</Options>", OptionsTbl, 1, 95},
    {66, "BR, max", "<BR-Max>", "</BR-Max>", nullptr, 1, 99},
    {67, "BR, min", "<BR-Min>", "</BR-Min>", nullptr, 1, 99},
    {68, "Vendor SN", "<VendorSN>", "</VendorSN>", nullptr, 16, 100},
    {84, "Date code", "<DateCode>", "</DateCode>", nullptr, 8, 100},
    {92, "Diag Monitoring Type:", "<DiagMonitoringType>", "</DiagMonitoringType>", DiagMonitorTbl, 1, 95},
    {93, "Enhanced Options:", "<EnhancedOptions>", "</EnhancedOptions>", EnhancedOptTbl, 1, 95},
    {94, "SFF-8472 Compliance", "<SFF-8472-Compliance>", "</SFF-8472-Compliance>", SFF8472Tble, 1, 96},
    {95, "CC_EXT", "<CC_EXT>", "</CC_EXT>", nullptr, 1, 99},
    {96, "Vendor Specific", "<VendorSpecific>", "</VendorSpecific>", nullptr, 32, 99},
    {kHeader, "\nAddress A2", "Address_A2", "/Address_A2", nullptr, 0, 93},
    {256, "Temp High Alarm", "<TempHighAlarm>", "</TempHighAlarm>", nullptr, 2, 98},
    {258, "Temp Low Alarm", "<TempLowAlarm>", "</TempLowAlarm>", nullptr, 2, 98},
    {260, "Temp High Warning", "<TempHighWarning>", "</TempHighWarning>", nullptr, 2, 98},
    {262, "Temp Low Warning", "<TempLowWarning>", "</TempLowWarning>", nullptr, 2, 98},
    {264, "Voltage High Alarm", "<VoltageHighAlarm>", "</VoltageHighAlarm>", nullptr, 2, 98},
    {266, "Voltage Low Alarm", "<VoltageLowAlarm>", "</VoltageLowAlarm>", nullptr, 2, 98},
    {268, "Voltage High Warning", "<VoltageHighWarning>", "</VoltageHighWarning>", nullptr, 2, 98},
    {270, "Voltage Low Warning", "<VoltageLowWarning>", "</VoltageLowWarning>", nullptr, 2, 98},
    {272, "Bias High Alarm", "<BiasHighAlarm>", "</BiasHighAlarm>", nullptr, 2, 98},
    {274, "Bias Low Alarm", "<BiasLowAlarm>", "</BiasLowAlarm>", nullptr, 2, 98},
    {276, "Bias High Warning", "<BiasHighWarning>", "</BiasHighWarning>", nullptr, 2, 98},
    {278, "Bias Low Warning", "<BiasLowWarning>", "</BiasLowWarning>", nullptr, 2, 98},
    {280, "TX Signal Power High Alarm", "<TXSignalPowerHighAlarm>", "</TXSignalPowerHighAlarm>", nullptr, 2, 98},
    {282, "TX Signal Power Low Alarm", "<TXSignalPowerLowAlarm>", "</TXSignalPowerLowAlarm>", nullptr, 2, 98},
    {284, "TX Signal Power High Warning", "<TXSignalPowerHighWarning>", "</TXSignalPowerHighWarning>", nullptr, 2, 98},
    {286, "TX Signal Power Low Warning", "<TXSignalPowerLowWarning>", "</TXSignalPowerLowWarning>", nullptr, 2, 98},
    {288, "RX Signal Power High Alarm", "<RXSignalPowerHighAlarm>", "</RXSignalPowerHighAlarm>", nullptr, 2, 98},
    {290, "RX Signal Power Low Alarm", "<RXSignalPowerLowAlarm>", "</RXSignalPowerLowAlarm>", nullptr, 2, 98},
    {292, "RX Signal Power High Warning", "<RXSignalPowerHighWarning>", "</RXSignalPowerHighWarning>", nullptr, 2, 98},
    {294, "RX Signal Power Low Warning", "<RXSignalPowerLowWarning>", "</RXSignalPowerLowWarning>", nullptr, 2, 98},
    {296, "", "", "", nullptr, 16, 94},
    {312, "Rx_PWR(4)", "<Rx_PWR-4>", "</Rx_PWR-4>", nullptr, 4, 97},
    {316, "Rx_PWR(3)", "<Rx_PWR-3>", "</Rx_PWR-3>", nullptr, 4, 97},
    {320, "Rx_PWR(2)", "<Rx_PWR-2>", "</Rx_PWR-2>", nullptr, 4, 97},
    {324, "Rx_PWR(1)", "<Rx_PWR-1>", "</Rx_PWR-1>", nullptr, 4, 97},
    {328, "Rx_PWR(0)", "<Rx_PWR-0>", "</Rx_PWR-0>", nullptr, 4, 97},
    {332, "Tx_I(Slope)", "<Tx_I_Slope>", "</Tx_I_Slope>", nullptr, 2, 98},
    {334, "Tx_I(Offset)", "<Tx_I_Offset>", "</Tx_I_Offset>", nullptr, 2, 98},
    {336, "Tx_PWR(Slope)", "<Tx_PWR_Slope>", "</Tx_PWR_Slope>", nullptr, 2, 98},
    {338, "Tx_PWR(Offset)", "<Tx_PWR_Offset>", "</Tx_PWR_Offset>", nullptr, 2, 98},
    {340, "T(Slope)", "<T_Slope>", "</T_Slope>", nullptr, 2, 98},
    {342, "T(Offset)", "<T_Offset>", "</T_Offset>", nullptr, 2, 98},
    {344, "V(Slope)", "<V_Slope>", "</V_Slope>", nullptr, 2, 98},
    {346, "V(Offset)", "<V_Offset>", "</V_Offset>", nullptr, 2, 98},
    {348, "", "", "", nullptr, 3, 94},
    {351, "Checksum", "<Checksum>", "</Checksum>", nullptr, 1, 99},
    {352, "Temperature MSB", "<Temperature_MSB>", "</Temperature_MSB>", nullptr, 1, 99},
    {353, "Temperature LSB", "<Temperature_LSB>", "</Temperature_LSB>", nullptr, 1, 99},
    {354, "Vcc MSB", "<Vcc_MSB>", "</Vcc_MSB>", nullptr, 1, 99},
    {355, "Vcc LSB", "<Vcc_LSB>", "</Vcc_LSB>", nullptr, 1, 99},
    {356, "TX Bias MSB", "<TX_Bias_MSB>", "</TX_Bias_MSB>", nullptr, 1, 99},
    {357, "TX Bias LSB", "<TX_Bias_LSB>", "</TX_Bias_LSB>", nullptr, 1, 99},
    {358, "TX Power MSB", "<TX_Power_MSB>", "</TX_Power_MSB>", nullptr, 1, 99},
    {359, "TX Power LSB", "<TX_Power_LSB>", "</TX_Power_LSB>", nullptr, 1, 99},
    {360, "RX Power MSB", "<RX_Power_MSB>", "</RX_Power_MSB>", nullptr, 1, 99},
    {361, "RX Power LSB", "<RX_Power_LSB>", "</RX_Power_LSB>", nullptr, 1, 99},
    {362, "Reserved MSB", "<Reserved_MSB>", "</Reserved_MSB>", nullptr, 1, 99},
    {363, "Reserved LSB", "<Reserved_LSB>", "</Reserved_LSB>", nullptr, 1, 99},
    {364, "Reserved MSB", "<Reserved_MSB>", "</Reserved_MSB>", nullptr, 1, 99},
    {365, "Reserved LSB", "<Reserved_LSB>", "</Reserved_LSB>", nullptr, 1, 99},
    {366, "Status/Control Bits:", "<StatusControlBits>", "</StatusControlBits>", StatusCtrl110Tbl, 1, 95},
    {367, "", "", "", StatusCtrl111Tbl, 1, 95},
    {368, "", "", "", StatusCtrl112Tbl, 1, 95},
    {369, "", "", "", StatusCtrl113Tbl, 1, 95},
    {370, "", "", "", nullptr, 1, 94},
    {371, "", "", "", nullptr, 1, 94},
    {372, "", "", "", StatusCtrl116Tbl, 1, 95},
    {373, "", "", "", StatusCtrl117Tbl, 1, 95},
    {374, "", "", "", nullptr, 1, 94},
    {375, "", "", "", nullptr, 1, 94},
    {376, "Vendor Specific", "<VendorSpecific>", "</VendorSpecific>", nullptr, 8, 99},    {kEnd, nullptr, nullptr, nullptr, nullptr, 99, 0},
}};
}  // namespace

// Copied from a constexpr array, so it is initialised at compile time and can be used even from
// the constructors of static objects in other units.
const std::array<SfpFieldEntry, 102> FieldIndxTable = kFields;

namespace {

bool xml_mode() { return bXmlOutPut != 0; }

// The attribute makes the compiler check each caller's arguments against the format. It stands on
// a declaration of its own because GCC rejects it in this position on a definition.
void frag(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats one piece of a line and passes it on; a line of the dump is often built from several
// calls. A piece longer than 511 characters is cut by vsnprintf, which still terminates it.
void frag(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  tcfxDiagnosticsPrint(text);
}

// Passing null to a %s conversion is undefined, and the tables do hold nulls: the code tables have
// no closing tag, and the bit-list tables no XML text.
const char* str(const char* text) { return text != nullptr ? text : ""; }

// The row's bytes, or an empty span when they do not lie inside the image.
SfpImage field(const SfpFieldEntry* row, SfpImage image) {
  // Section rows and the kEnd row have negative offsets; without this test the cast would turn
  // them into huge positions.
  if (row == nullptr || row->offset < 0) return {};
  const auto at = static_cast<std::size_t>(row->offset);
  // The order matters: once the offset is known to be within the size, the subtraction cannot
  // wrap. A field is taken whole or not at all: with an image of 100 bytes, the 32 bytes at offset
  // 96 are refused because only 4 remain.
  if (at > image.size() || image.size() - at < row->length || row->length == 0) return {};
  return image.subspan(at, row->length);
}

// Tests only where the row starts, against the length the caller gives. At length 97 the 32-byte
// row at offset 96 is visible, and it is left to field() to find out whether the image holds its
// bytes.
bool visible(const SfpFieldEntry& row, std::uint16_t length) { return row.offset < static_cast<int>(length); }

// Gives the row with exactly that code, else the closing row with the default text, so the result
// is never null. The table itself must not be null and must end in a kEnd row.
const SfpCodeEntry* lookup(const SfpCodeEntry* table, std::uint8_t byte) {
  const SfpCodeEntry* e = table;
  for (; e->code != kEnd; ++e)
    if (e->code == byte) break;
  return e;
}

// Text from the EEPROM: escaped for an XML report, as it stands otherwise.
void print_value_line(const char* text) {
  if (!xml_mode()) {
    tcfxPrint(text);
    return;
  }
  // A module's bytes may include an ampersand or an angle bracket, which would break the report's
  // markup. The longest text field has 16 characters plus the added blank; even if each became a
  // six-character entity, that makes 102 characters, well within the buffer.
  char escaped[256];
  zvxml::escape(text, std::strlen(text), escaped, sizeof escaped);
  tcfxPrint(escaped);
}

std::string escaped(const char* text) {
  char out[256];
  zvxml::escape(text, std::strlen(text), out, sizeof out);
  return out;
}

// Takes out inner blanks as well as outer ones: "10G Base-SR " becomes "10GBase-SR".
void remove_blanks(std::string& s) { std::erase(s, ' '); }

// The row labelled label, visible within length.
const SfpFieldEntry* labelled(SfpImage image, std::uint16_t length, const char* label) {
  return GetFieldEntry(image, length, label);
}

// The label selects the byte and the table the wording, so one byte can be shown in two ways: with
// "FC Speed" at 0x40, FCSpeedCodeTbl gives "800 " and FCSpeedTbl "800 MBytes/Sec ". A row beyond
// length gives an empty string, as does a byte of zero.
std::string bit_list(SfpImage image, std::uint16_t length, const char* label, const SfpCodeEntry* table, int join) {
  // GetBitDataCodeTable is not told the size and may write up to 256 bytes, so this buffer must
  // not be made smaller.
  char out[256] = {};
  const SfpFieldEntry* row = labelled(image, length, label);
  if (row == nullptr || GetBitDataCodeTable(row, image, table, out, join) == nullptr) return "";
  return out;
}

// The offset must be the first byte of a row, as GetFieldData looks for an exact match. The result
// is empty when the row is beyond length, but "0" when the row is there and its text is blank or
// outside the image.
std::string text_at(SfpImage image, std::uint16_t length, int offset) {
  char out[256] = {};
  GetFieldData(image, length, nullptr, SFP_FIELD_ASCII, offset, out);
  return out;
}

// The four pieces of the type code: speed, media, technology, length.
std::string type_code(SfpImage image, std::uint16_t length) {
  // With join 0 a piece holds only the last matching row, which is the highest bit set, as the
  // tables ascend. Bytes 7 to 10 of 0x20, 0x40, 0x08 and 0x40 give "800 -M6 -SN -I ", each piece
  // keeping its trailing blank; four zero bytes give "---".
  return bit_list(image, length, "FC Speed", FCSpeedCodeTbl, 0) + "-" +
         bit_list(image, length, "FC Transmission Media", FCTransMediaCodeTbl, 0) + "-" +
         bit_list(image, length, "FC Transmitter Tech", FCTransTechCodeTbl, 0) + "-" +
         bit_list(image, length, "FC Link Length", FCLinkLengthCodeTbl, 0);
}

// The module's type code and speed as the media summary words them: the
// Fibre Channel codes, or the Ethernet ones for a module that names no
// Fibre Channel codes but an Ethernet type.
std::pair<std::string, std::string> media_type_and_speed(SfpImage image, std::uint16_t length) {
  std::string type = type_code(image, length);
  std::string speed = bit_list(image, length, "FC Speed", FCSpeedTbl, 1);
  // The blanks have to go before the test below, since otherwise they could stand between two
  // dashes and hide an empty piece.
  remove_blanks(type);
  // Two dashes together mean that the media or the technology piece, the two in the middle, is
  // empty. A missing speed or length alone leaves a single dash at the start or end and does not
  // lead to the Ethernet wording.
  if (type.find("--") != std::string::npos) {
    std::string ethernet = bit_list(image, length, "Ethernet Speed", EthernetTypeTbl, 0);
    remove_blanks(ethernet);
    // With no Ethernet type either, the Fibre Channel result stands, so a module that names
    // nothing gets the type "---" and an empty speed.
    if (!ethernet.empty()) {
      type = ethernet;
      speed = bit_list(image, length, "Ethernet Speed", EthernetSpeedTbl, 1);
    }
  }
  return {type, speed};
}

// The same in the XML summary's words: the codes keep their blanks ("800
// -M6 -SN -I "), and a module that names no Fibre Channel codes shows its
// Ethernet type when it names one.
std::pair<std::string, std::string> xml_media_type_and_speed(SfpImage image, std::uint16_t length) {
  std::string type = type_code(image, length);
  std::string speed = bit_list(image, length, "FC Speed", FCSpeedTbl, 1);
  // Stricter than the plain summary: three dashes together need both the media and the technology
  // piece to be empty. A piece made of blanks counts as present here, because nothing was
  // stripped.
  if (type.find("---") != std::string::npos) {
    std::string ethernet = bit_list(image, length, "Ethernet Speed", EthernetTypeTbl, 0);
    if (!ethernet.empty()) {
      type = ethernet;
      speed = bit_list(image, length, "Ethernet Speed", EthernetSpeedTbl, 1);
    }
  }
  return {type, speed};
}

bool maker_module(SfpImage image) {
  // The name is looked for at the start of the vendor-specific field at offset 96, so the image
  // must reach 96 + 6 = 102 bytes before the comparison may read it.
  return image.size() >= 102 && std::memcmp(image.data() + 96, ZelvorString, sizeof ZelvorString) == 0;
}

}  // namespace

// ---- printers of one row

void PrintRawData(const SfpFieldEntry* row, SfpImage image) {
  // Fetched first so that a field outside the image prints nothing at all, instead of a label or
  // an opening tag with no value. The printers below keep the same order.
  const SfpImage bytes = field(row, image);
  if (bytes.empty()) return;
  if (xml_mode())
    frag("%21s ", str(row->xml_open));
  else
    frag("%21s: ", str(row->label));
  // The argument 1 selects printing. GetRawData ends its output with a line break, so the closing
  // tag lands on the next line.
  GetRawData(row, image, 1);
  if (xml_mode()) frag("%21s", str(row->xml_close));
}

void PrintByteTableData(const SfpFieldEntry* row, SfpImage image) {
  const SfpImage bytes = field(row, image);
  if (bytes.empty()) return;
  if (xml_mode())
    frag("%21s", str(row->xml_open));
  else
    frag("%21s: ", str(row->label));
  if (row->table != nullptr) {
    // Only the first byte is looked up. Connector byte 0x07 prints "LC", while 0x0C falls through
    // to the closing row; an XML report uses that row's XML word instead of its text.
    const SfpCodeEntry* e = lookup(row->table, bytes[0]);
    frag("%s\n", str(xml_mode() ? e->xml : e->text));
  }
  if (xml_mode()) frag("%21s", str(row->xml_close));
}

// Writes the flags only; PrintSFP puts the label or the opening tag in front. Rows whose bit is
// clear are printed too, with 0x0. Diagnostic type byte 0x68, for example, gives 0x1 for power
// measurement, internal calibration and digital monitoring, and 0x0 for the other three.
void PrintBitTableData(const SfpFieldEntry* row, SfpImage image) {
  const SfpImage bytes = field(row, image);
  if (bytes.empty() || row->table == nullptr) return;
  for (const SfpCodeEntry* e = row->table; e->code != kEnd; ++e) {
    // Twenty-two blanks match the width PrintSFP gives the label, so the later flags line up under
    // the first.
    if (e != row->table) frag("\n%22s", "");
    const unsigned bit = (bytes[0] & e->code) != 0 ? 1 : 0;
    if (xml_mode())
      frag("%s 0x%x %s", str(e->xml), bit, str(e->xml_close));
    else
      frag("-%s: 0x%x", str(e->text), bit);
  }
  frag("\n");
}

void PrintAsciiData(const SfpFieldEntry* row, SfpImage image) {
  const SfpImage bytes = field(row, image);
  if (bytes.empty()) return;
  if (xml_mode())
    frag("%21s", str(row->xml_open));
  else
    frag("%21s: ", str(row->label));
  char text[257] = {};
  // Gives "0" for a field without a letter or digit, so the line always shows a value. The buffer
  // must hold the field, its terminator and the blank appended next.
  GetAsciiData(row, image, text);
  std::strcat(text, " ");
  // The value alone goes through the escaping printer, because it comes from the module, while the
  // tags and the label come from the table.
  print_value_line(text);
  if (xml_mode()) frag("%21s", str(row->xml_close));
}

void PrintByteData(const SfpFieldEntry* row, SfpImage image, int count) {
  const SfpImage bytes = field(row, image);
  // A count larger than the row's length prints nothing rather than a shortened value, so the
  // count and the table's length column have to agree.
  if (bytes.empty() || count < 0 || static_cast<std::size_t>(count) > bytes.size()) return;
  if (xml_mode())
    frag("%21s", str(row->xml_open));
  else
    frag("%21s: ", str(row->label));
  frag("0x");
  // The bytes are joined in stored order and not scaled to a unit: 0x4b followed by 0x00 prints as
  // 0x4b00.
  for (int i = 0; i < count; ++i) frag("%02x", bytes[static_cast<std::size_t>(i)]);
  if (xml_mode()) frag("%21s", str(row->xml_close));
  frag("\n");
}

// Uses the row's own table and lists all matching bits. The work buffer belongs to the caller and
// must hold 256 bytes, as its size is not passed on.
void PrintBitTableDataCode(const SfpFieldEntry* row, SfpImage image, char* work) {
  if (row == nullptr || work == nullptr) return;
  if (GetBitDataCodeTable(row, image, row->table, work, 1) == nullptr) return;
  frag("%s", work);
}

// ---- getters

int GetRawData(const SfpFieldEntry* row, SfpImage image, int print) {
  // Serves two purposes by the print argument: nonzero prints the bytes and returns 0, zero prints
  // nothing and returns a value. A result of 0 can therefore also mean that the field is missing.
  const SfpImage bytes = field(row, image);
  if (bytes.empty()) return 0;
  // The last byte of the field, not a combined number: for a one-byte row that is its value, for
  // the three-byte vendor OUI it is the third byte.
  if (print == 0) return bytes.back();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    frag("0x%02x ", bytes[i]);
    // Breaks the line after each eighth byte unless it is the last one: 32 bytes break after 8, 16
    // and 24. The 23 blanks equal the 21-wide label plus its colon and space.
    if ((i + 1) % 8 == 0 && i + 1 < bytes.size()) frag("\n%23s", "");
  }
  frag("\n");
  return 0;
}

// The destination must hold the field's length plus one byte, and at least two for the "0". A
// field outside the image is treated like a blank one, so the caller gets "0" and not a null.
char* GetAsciiData(const SfpFieldEntry* row, SfpImage image, char* destination) {
  if (row == nullptr || destination == nullptr) return nullptr;
  const SfpImage bytes = field(row, image);
  if (!bytes.empty()) std::memcpy(destination, bytes.data(), bytes.size());
  destination[bytes.size()] = '\0';
  bool readable = false;
  // The scan stops at the first zero byte, so letters after one neither count nor appear. The cast
  // is needed because isalnum is undefined for negative values, which plain char can give for
  // bytes from 0x80 up.
  for (const char* c = destination; *c != '\0'; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c)) != 0) readable = true;
  // Sixteen blanks, or a field of dashes alone, would otherwise print as an apparently empty
  // value.
  if (!readable) std::strcpy(destination, "0");
  return destination;
}

// Writes one byte of the field as two hex digits, so three bytes of room are needed for the full
// text. With an index outside the field the destination keeps its old contents, so the caller
// should set it beforehand.
char* GetByteData(const SfpFieldEntry* row, SfpImage image, int, int index, char* destination, std::size_t size) {
  if (row == nullptr || destination == nullptr || size == 0 || index < 0) return destination;
  const SfpImage bytes = field(row, image);
  if (static_cast<std::size_t>(index) >= bytes.size()) return destination;
  std::snprintf(destination, size, "%02x", bytes[static_cast<std::size_t>(index)]);
  return destination;
}

char* GetBitDataCodeTable(const SfpFieldEntry* row, SfpImage image, const SfpCodeEntry* table, char* destination,
                          int join) {
  if (row == nullptr || destination == nullptr) return nullptr;
  // Cleared before the checks, so a missing field, a zero byte or a null table yields an empty
  // string and not old text. Null comes back only for a null row or destination.
  destination[0] = '\0';
  const SfpImage bytes = field(row, image);
  // Only the first byte of a field is decoded, though field() still needs the whole row to lie in
  // the image.
  if (bytes.empty() || bytes[0] == 0 || table == nullptr) return destination;
  std::string list;
  for (const SfpCodeEntry* e = table; e->code != kEnd; ++e) {
    if ((bytes[0] & e->code) == 0) continue;
    const std::string piece = std::string(str(e->text)) + ", ";
    // Joining appends each match; otherwise each match replaces the one before. Speed byte 0x50
    // gives "400 MBytes/Sec 800 MBytes/Sec " when joined and "800 MBytes/Sec " when not.
    list = join != 0 ? list + piece : piece;
  }
  // Removes the separators' commas and leaves their blanks, which is why a list ends in a blank. A
  // comma inside a table's text would be lost as well.
  std::erase(list, ',');
  // The 256 is a rule for callers' buffers. The longest list, all eight transmitter technologies,
  // comes to 190 characters and fits.
  std::snprintf(destination, 256, "%s", list.c_str());
  return destination;
}

// Finds the first visible row with that label and returns a pointer into the static table, which
// must not be freed. For a label used twice, such as "Vendor Specific" at offsets 96 and 376, the
// later row cannot be reached this way. GetFieldData, which goes by offset, can reach it.
const SfpFieldEntry* GetFieldEntry(SfpImage image, std::uint16_t length, const char* label) {
  (void)image;
  if (label == nullptr) return nullptr;
  for (const SfpFieldEntry& row : FieldIndxTable) {
    if (row.offset == kEnd) break;
    if (visible(row, length) && row.label != nullptr && striscmp(row.label, label) == 0) return &row;
  }
  return nullptr;
}

// The text of the first byte in the caller's table, which need not be the row's own. The
// destination must hold 256 bytes and is left unchanged when the table is null or the field lies
// outside the image.
char* GetByteTableDataCode(const SfpFieldEntry* row, SfpImage image, const SfpCodeEntry* table, char* destination) {
  if (row == nullptr) return nullptr;
  const SfpImage bytes = field(row, image);
  if (table == nullptr || destination == nullptr || bytes.empty()) return destination;
  std::snprintf(destination, 256, "%s", str(lookup(table, bytes[0])->text));
  return destination;
}

// Returns the text in a newly allocated buffer that the caller has to release; the only thing
// printed is the closing tag in XML mode. The buffer is small, so "Module/connector soldered to
// motherboard" comes back as "Module/connector soldered to mo", 31 characters.
char* PrintByteTableDataCode(const SfpFieldEntry* row, SfpImage image, const SfpCodeEntry* table) {
  if (row == nullptr) return nullptr;
  auto* out = static_cast<char*>(CoreZMalloc(32));
  if (out == nullptr) return nullptr;
  const SfpImage bytes = field(row, image);
  if (table != nullptr && !bytes.empty()) std::snprintf(out, 32, "%s", str(lookup(table, bytes[0])->text));
  if (xml_mode()) frag("%21s", str(row->xml_close));
  return out;
}

// Finds the row by the exact offset it starts at: 20 finds the vendor name, 21 finds nothing. The
// caller names the type, and the row's own is not consulted; the table matters for a bit list
// only. The room needed depends on the type: 256 bytes for a list, 9 or 5 for hex, the field's
// length plus one for text. If no row matches, the destination is returned untouched.
char* GetFieldData(SfpImage image, std::uint16_t length, const SfpCodeEntry* table, int type, int offset,
                   char* destination) {
  if (destination == nullptr) return nullptr;
  const SfpFieldEntry* row = nullptr;
  for (const SfpFieldEntry& r : FieldIndxTable) {
    if (r.offset == kEnd) break;
    if (visible(r, length) && r.offset == offset) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) return destination;
  const SfpImage bytes = field(row, image);
  switch (type) {
    case SFP_FIELD_BIT_LIST:
      GetBitDataCodeTable(row, image, table, destination, 1);
      break;
    case SFP_FIELD_HEX4:
      if (bytes.size() >= 4)
        std::snprintf(destination, 9, "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
      break;
    case SFP_FIELD_HEX2:
      if (bytes.size() >= 2) std::snprintf(destination, 5, "%02x%02x", bytes[0], bytes[1]);
      break;
    case SFP_FIELD_ASCII:
      GetAsciiData(row, image, destination);
      break;
    default:
      break;
  }
  return destination;
}

// The live readings are one-byte rows, so a 16-bit value takes two calls: an MSB of 0x1a and an
// LSB of 0x80 combine to 0x1a80. Zero stands both for a stored zero and for a label not found.
int getDataValue(SfpImage image, std::uint16_t length, const char* label) {
  const SfpFieldEntry* row = GetFieldEntry(image, length, label);
  return row != nullptr ? GetRawData(row, image, 0) : 0;
}

// Answers 1 if any bit of the mask is set in the row's first byte. The label has to include its
// colon where the table has one, as in "Diag Monitoring Type:"; with mask 0x40 a byte of 0x68
// gives 1. Rows without a code table give 0 whatever their byte holds.
int GetSFPTableBitValue(SfpImage image, std::uint16_t length, const char* label, int mask) {
  const SfpFieldEntry* row = GetFieldEntry(image, length, label);
  if (row == nullptr || row->table == nullptr) return 0;
  const SfpImage bytes = field(row, image);
  return !bytes.empty() && (bytes[0] & mask) != 0 ? 1 : 0;
}

// ---- the field dump

void PrintSFP(SfpImage image, std::uint16_t length) {
  // The name of the section still open, pointing into the static table; used in XML mode only.
  const char* section = nullptr;
  for (const SfpFieldEntry& row : FieldIndxTable) {
    // Stops instead of skipping, which is right only because the rows ascend by offset.
    if (row.offset == kEnd || !visible(row, length)) break;
    // A field the image does not hold ends the dump as one beyond the length.
    if (row.type != SFP_FIELD_SECTION && row.type != SFP_FIELD_RESERVED && field(&row, image).empty()) break;
    switch (row.type) {
      case SFP_FIELD_SECTION:
        if (xml_mode()) {
          // Sections follow one another and do not nest: each header closes the one before it, and
          // the last is closed after the loop.
          if (section != nullptr) frag("</%s>", section);
          frag("<%s>", str(row.xml_open));
          section = row.xml_open;
        } else {
          frag("%s\n", str(row.label));
        }
        break;
      // Prints nothing and, being exempt from the image check above, does not end the dump either.
      case SFP_FIELD_RESERVED:
        break;
      case SFP_FIELD_BIT_LIST: {
        char list[256] = {};
        // Joined, so the dump lists each capability the module names, where the type code shows
        // just one per byte.
        GetBitDataCodeTable(&row, image, row.table, list, 1);
        if (xml_mode()) {
          frag("%22s", str(row.xml_open));
          frag("%s", list);
          frag("%22s", str(row.xml_close));
        } else {
          frag("%21s: ", str(row.label));
          frag("%s", list);
          frag("\n");
        }
        break;
      }
      case SFP_FIELD_BIT_FLAGS:
        // Status rows after the first have an empty label, which still pads to 22 blanks, so in
        // plain text their flags continue the same column.
        frag("%22s", str(xml_mode() ? row.xml_open : row.label));
        PrintBitTableData(&row, image);
        if (xml_mode()) frag("%22s", str(row.xml_close));
        break;
      case SFP_FIELD_CODE:
        PrintByteTableData(&row, image);
        break;
      case SFP_FIELD_HEX4:
        PrintByteData(&row, image, 4);
        break;
      case SFP_FIELD_HEX2:
        PrintByteData(&row, image, 2);
        break;
      case SFP_FIELD_RAW:
        PrintRawData(&row, image);
        break;
      case SFP_FIELD_ASCII:
        PrintAsciiData(&row, image);
        break;
      default:
        // An unknown type leaves a note in the report and the dump goes on with the next row.
        frag(xml_mode() ? "<Incorrect Data Type>" : "Incorrect Data Type\n");
        break;
    }
  }
  // Reached after an early break too, so a short image still leaves the last section closed.
  if (xml_mode() && section != nullptr) frag("</%s>", section);
}

// ---- the media summary

void PrintMediaInformation(SfpImage image, std::uint16_t length, int makerLine) {
  // Prints the summary as plain text whatever the XML flag says; choosing between this and the XML
  // version is up to the caller. It expects the same image and length as PrintSFP.
  const std::string dashes(80, '-');
  tcfxPrint(dashes.c_str());
  tcfxPrint("Media Information");
  tcfxPrint(dashes.c_str());
  const auto [type, speed] = media_type_and_speed(image, length);
  // The numbers 20, 40, 56 and 68 are the starting offsets of the vendor name, part number,
  // revision and serial number rows.
  const std::pair<const char*, std::string> lines[] = {
      {"Vendor: ", text_at(image, length, 20)},      {"Type: ", type},
      {"Part Number: ", text_at(image, length, 40)}, {"Speed: ", speed},
      {"Revision: ", text_at(image, length, 56)},    {"Serial Number: ", text_at(image, length, 68)},
  };
  char line[400];
  for (const auto& [label, value] : lines) {
    // Labels are right-aligned in 22 columns, exactly the width of the longest one, "Zelvor SFP
    // Installed: ", so the values start in the same column. A value has at most 255 characters, so
    // the line needs no more than 277 of its 400.
    std::snprintf(line, sizeof line, "%22s%s", label, value.c_str());
    tcfxPrint(line);
  }
  if (makerLine != 0) {
    // The answer comes from the image alone; length plays no part in it, unlike in the lines
    // above.
    std::snprintf(line, sizeof line, "%22s%s", "Zelvor SFP Installed: ", maker_module(image) ? "Yes" : "No");
    tcfxPrint(line);
  }
  tcfxPrint(dashes.c_str());
}

// Writes the same facts as PrintMediaInformation as one element, each child complete on a line of
// its own. Type and speed keep their blanks, so a speed appears as "800 MBytes/Sec " with the
// trailing one.
void XML_PrintMediaInformation(SfpImage image, std::uint16_t length, int makerLine) {
  tcfxPrint("\t<MediaInformation>");
  // Text from the module is escaped before it is joined to the tags; escaping the finished line
  // would spoil the tags themselves.
  const std::string vendor = "\t\t<Vendor>" + escaped(text_at(image, length, 20).c_str()) + "</Vendor>";
  const auto [type, speed] = xml_media_type_and_speed(image, length);
  const std::string part = "\t\t<PartNumber>" + escaped(text_at(image, length, 40).c_str()) + "</PartNumber>";
  tcfxPrint(vendor.c_str());
  tcfxPrint(("\t\t<Type>" + escaped(type.c_str()) + "</Type>").c_str());
  tcfxPrint(part.c_str());
  tcfxPrint(("\t\t<Speed>" + escaped(speed.c_str()) + "</Speed>").c_str());
  tcfxPrint(("\t\t<Revision>" + escaped(text_at(image, length, 56).c_str()) + "</Revision>").c_str());
  tcfxPrint(("\t\t<SerialNumber>" + escaped(text_at(image, length, 68).c_str()) + "</SerialNumber>").c_str());
  // The element is left out altogether when the caller does not ask for it, so its absence does
  // not mean "No".
  if (makerLine != 0)
    tcfxPrint((std::string("\t\t<ZelvorSFPInstalled>") + (maker_module(image) ? "Yes" : "No") +
               "</ZelvorSFPInstalled>")
                  .c_str());
  tcfxPrint("\t</MediaInformation>");
}
