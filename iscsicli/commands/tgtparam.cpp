// The settings of one iSCSI target: 65 rows over its device database entry.
// Most rows are a field, a bit or a bit group of the entry; the rows in
// special() carry their own rules (family, port model, port addresses).
#include "commands/tgtparam.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "commands/options.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

using Entry = DEVICEENTRYISCSI;

// The kind only matters once a row falls through the switches in check_row, conv_row and get_row.
// A kSpecial row is matched there by its index first. Four of them (kChap, kBidiChap, kV6Flag,
// kDif) still reach the generic bit reader at the end of get_row, which is why they carry an
// offset and a bit.
enum Kind : std::uint8_t {
  kNum,      // a number field, checked against the accepted range
  kNumRO,    // a read-only number field
  kBitIscsi, // an on/off bit of iSCSIOptions
  kBitTcp,   // an on/off bit of the family's TCP options
  kBitRO,    // a read-only bit
  kSpecial,  // a row with rules of its own
};

// Word of a bit row, or the number field's place; by family: the IPv6
// field is used for IPv6 entries when off6 is set.
struct RowSpec {
  // Goes only into the names that enter builds for the trace; make_row copies name and alias into
  // the public row instead.
  const char* key;
  const char* name;
  const char* alias;
  std::int32_t type;
  std::uint32_t groups;
  // Copied to the public row as its declared range but not used by check_row, which tests accLo
  // and accHi. The two can differ: TGTET declares 0 to 65535 but accepts 0 to 32768, so 40000 is
  // refused.
  std::int32_t declMin, declMax;
  Kind kind;
  // Byte offsets from the start of the whole entry, so load and store_field need no further base.
  // Zero in off6 means the row has no separate IPv6 field, and place then uses off4 for both
  // families.
  std::uint16_t off4, off6;
  std::uint8_t width;      // bytes of the field
  std::uint16_t bits;      // bit rows: the bit; number rows: the bits shown (0: all)
  std::uint8_t shift;      // number rows: shown bits shifted right
  bool clearOn;            // a disable bit: shown on when clear
  std::int32_t accLo, accHi;  // number rows: accepted range
};

// Adds the offset of the nested DeviceInfo block, because load and store_field count from the
// start of Entry. EF is for fields that sit directly in Entry. Results are cut to 16 bits, so a
// field must lie within the first 64 KiB.
#define DI(f) static_cast<std::uint16_t>(offsetof(Entry, DeviceInfo) + offsetof(DEVICEINFOISCSI, f))
#define EF(f) static_cast<std::uint16_t>(offsetof(Entry, f))

constexpr std::int32_t T_NUM = kParamNumber, T_TXT = kParamText, T_OO = kParamOnOff;
constexpr std::int32_t RO = kParamReadOnly;

// clang-format off
constexpr RowSpec kRows[kTgtParamRows] = {
  {"TGTINAME", "TGT_iSCSI_Name", "TGTINAME", T_TXT, 0x03, 0, 224, kSpecial, 0, 0, 0, 0, 0, false, 0, 0},
  {"TGTID", "TGT_Target_ID", "TGTID", T_NUM | RO, 0x01, 0, 256, kNumRO, EF(TargetID), 0, 4, 0, 0, false, 0, 0},
  {"TGTACT", "TGTO_Active", "TGTACT", T_OO | RO, 0x01, 0, 1, kBitRO, EF(Options), 0, 2, 0x0008, 0, false, 0, 0},
  {"TGTACC", "TGTO_Access_Granted", "TGTACC", T_OO | RO, 0x01, 0, 1, kBitRO, EF(Options), 0, 2, 0x0004, 0, false, 0, 0},
  {"TGTTE", "TGTO_Target_Entry", "TGTTE", T_OO | RO, 0x01, 0, 1, kBitRO, EF(Options), 0, 2, 0x0002, 0, false, 0, 0},
  {"TGTIE", "TGTO_Initiator_Entry", "TGTIE", T_OO | RO, 0x01, 0, 1, kBitRO, EF(Options), 0, 2, 0x0001, 0, false, 0, 0},
  {"TGTRC", "TGT_RetryCount", "TGTRC", T_NUM | RO, 0x01, 0, 255, kNumRO, DI(retryCount), 0, 1, 0, 0, false, 0, 0},
  {"TGTRD", "TGT_RetryDelay", "TGTRD", T_NUM | RO, 0x01, 0, 255, kNumRO, DI(retryDelay), 0, 1, 0, 0, false, 0, 0},
  {"TGTDT", "TGT_DevType", "TGTDT", T_NUM | RO, 0x01, -1, -1, kNumRO, DI(deviceType), 0, 2, 0, 0, false, 0, 0},
  {"TGTET", "TGT_ExeThrottle", "TGTET", T_NUM, 0x01, 0, 65535, kNum, DI(exeThrottle), 0, 2, 0, 0, false, 0, 32768},
  {"TGTFB", "TGT_FirstBurstLen", "TGTFB", T_NUM, 0x01, 1, 65535, kNum, DI(firstBurstSize), 0, 2, 0, 0, false, 1, 32768},
  {"TGTIPF", "TGTIPO_Fragmentation", "TGTIPF", T_OO | RO, 0x01, 0, 1, kBitRO, DI(IPOptions), DI(IPv6Options), 2, 0x0010, 0, true, 0, 0},
  {"TGTFNK", "TGTISCSIO_Force_Neg_Main_Keys", "TGTFNK", T_OO, 0x01, 0, 1, kBitIscsi, DI(iSCSIOptions), 0, 2, 0x8000, 0, false, 0, 0},
  {"TGTSM", "TGTISCSIO_Send_Markers", "TGTSM", T_OO | RO, 0x01, 0, 1, kBitRO, DI(iSCSIOptions), 0, 2, 0x4000, 0, false, 0, 0},
  {"TGTIHD", "TGTISCSIO_Header_Digests", "TGTIHD", T_OO, 0x01, 0, 1, kBitIscsi, DI(iSCSIOptions), 0, 2, 0x2000, 0, false, 0, 0},
  {"TGTIDD", "TGTISCSIO_Data_Digests", "TGTIDD", T_OO, 0x01, 0, 1, kBitIscsi, DI(iSCSIOptions), 0, 2, 0x1000, 0, false, 0, 0},
  {"TGTIID", "TGTISCSIO_Immediate_Data", "TGTIID", T_OO, 0x01, 0, 1, kBitIscsi, DI(iSCSIOptions), 0, 2, 0x0800, 0, false, 0, 0},
  {"TGTIIR2T", "TGTISCSIO_Initial_R2T", "TGTIIR2T", T_OO, 0x01, 0, 1, kBitIscsi, DI(iSCSIOptions), 0, 2, 0x0400, 0, false, 0, 0},
  {"TGTDSIO", "TGTISCSIO_Data_Sequence_In_Order", "TGTDSIO", T_OO | RO, 0x01, 0, 1, kBitRO, DI(iSCSIOptions), 0, 2, 0x0200, 0, false, 0, 0},
  {"TGTDPIO", "TGTISCSIO_Data_PDU_In_Order", "TGTDPIO", T_OO | RO, 0x01, 0, 1, kBitRO, DI(iSCSIOptions), 0, 2, 0x0100, 0, false, 0, 0},
  {"TGTCA", "TGTISCSIO_CHAP_Authentication", "TGTCA", T_OO, 0x01, 0, 1, kSpecial, DI(iSCSIOptions), 0, 2, 0x0080, 0, false, 0, 0},
  {"TGTBCA", "TGTISCSIO_Bidi_CHAP_Authentication", "TGTBCA", T_OO, 0x01, 0, 1, kSpecial, DI(iSCSIOptions), 0, 2, 0x0010, 0, false, 0, 0},
  {"TGTISNACK", "TGTISCSIO_Snack", "TGTISNACK", T_OO, 0x01, 0, 1, kBitIscsi, DI(iSCSIOptions), 0, 2, 0x0040, 0, false, 0, 0},
  {"TGTLDS", "TGTISCSIO_Discovery_Logout", "TGTLDS", T_OO, 0x01, 0, 1, kBitIscsi, DI(iSCSIOptions), 0, 2, 0x0020, 0, false, 0, 0},
  {"TGTISL", "TGTISCSIO_Strict_Login", "TGTIS", T_OO, 0x01, 0, 1, kBitIscsi, DI(iSCSIOptions), 0, 2, 0x0004, 0, false, 0, 0},
  {"TGTIER", "TGTISCSIO_Error_Recovery_Level", "TGTIER", T_NUM | RO, 0x01, 0, 3, kNumRO, DI(iSCSIOptions), 0, 2, 0x0003, 0, false, 0, 0},
  {"TGTKATO", "TGT_KeepAliveTimeout", "TGTKATO", T_NUM, 0x01, 0, 65535, kNum, DI(keepAliveTimeout), 0, 2, 0, 0, false, 0, 32768},
  {"TGTDTO", "TGT_DefaultTimeout", "TGTDTO", T_NUM, 0x01, 0, 32768, kNum, DI(DefaultTime2Wait), 0, 2, 0, 0, false, 0, 32768},
  {"TGTDT2R", "TGT_DefaultTime2Retain", "TGTDT2R", T_NUM | RO, 0x01, 0, 65535, kNumRO, DI(DefaultTime2Retain), 0, 2, 0, 0, false, 0, 0},
  {"TGTMB", "TGT_MaxBurstLen", "TGTMB", T_NUM, 0x01, 1, 65535, kNum, DI(maxBurstSize), 0, 2, 0, 0, false, 1, 32768},
  {"TGTMOR2T", "TGT_MaxOutstandingR2T", "TGTMOR2T", T_NUM, 0x01, 1, 65535, kNum, DI(maxOutstandingR2T), 0, 2, 0, 0, false, 1, 32768},
  {"TGTMRXDS", "TGT_MaxRxDataSegmentLen", "TGTMRXDS", T_NUM | RO, 0x01, 1, 65535, kNumRO, DI(MaxRxDataSegmentLen), 0, 2, 0, 0, false, 0, 0},
  {"TGTMTXDS", "TGT_MaxTxDataSegmentLen", "TGTMTXDS", T_NUM | RO, 0x01, 0, 65535, kNumRO, EF(MaxTxDataSegmentLen), 0, 2, 0, 0, false, 0, 0},
  {"TGTPORT", "TGT_Port", "TGTPORT", T_NUM, 0x03, 0, 65535, kNum, DI(portNumber), DI(IPv6PortNumber), 2, 0, 0, false, 0, 65535},
  {"TGTTCPN", "TGTTCPO_Nagle", "TGTTCPN", T_OO, 0x01, 0, 1, kBitTcp, DI(TCPOptions), DI(IPv6TCPOptions), 2, 0x0020, 0, true, 0, 0},
  {"TGTTS", "TGTTCPO_Timer_Scale", "TGTTS", T_NUM | RO, 0x01, 0, 7, kNumRO, DI(TCPOptions), DI(IPv6TCPOptions), 2, 0x000E, 1, false, 0, 0},
  {"TGTTMS", "TGTTCPO_Timestamp", "TGTTMS", T_OO, 0x01, 0, 1, kBitTcp, DI(TCPOptions), DI(IPv6TCPOptions), 2, 0x0001, 0, false, 0, 0},
  {"TGTTMT", "TGT_TaskManagementTimeout", "TGTTMT", T_NUM, 0x01, 0, 65535, kNum, DI(taskMngmntTimeout), 0, 2, 0, 0, false, 0, 65535},
  {"TGTEC", "TGT_ExeCount", "TGTEC", T_NUM | RO, 0x01, -1, -1, kNumRO, EF(exeCount), 0, 2, 0, 0, false, 0, 0},
  {"TGTTPG", "TGT_TargetPortalGroupID", "TGTTPG", T_NUM | RO, 0x01, -1, -1, kNumRO, EF(TargetPortalGroupID), 0, 2, 0, 0, false, 0, 0},
  {"TGTISID", "TGT_InitiatorSessID", "TGTISID", T_TXT, 0x01, -1, -1, kSpecial, 0, 0, 0, 0, 0, false, 0, 0},
  {"TGTTSID", "TGT_TargetSessID", "TGTTSID", T_NUM | RO, 0x01, -1, -1, kNumRO, EF(TargetSessID), 0, 2, 0, 0, false, 0, 0},
  {"TGTIPADD", "TGT_TargetIPAddress", "TGTIPADD", kParamAddress, 0x43, 0, 16, kSpecial, 0, 0, 0, 0, 0, false, 0, 0},
  {"WinScaleEn", "TGT_Window_Scale_Enable", "TGTWINSCALEEN", T_OO, 0x01, 0, 1, kBitTcp, DI(TCPOptions), DI(IPv6TCPOptions), 2, 0x0010, 0, true, 0, 0},
  {"RxWinScale", "TGT_Rx_Window_Scale", "TGTRXWINSCALE", T_NUM, 0x01, 0, 14, kNum, DI(TCPRxWindowScaleFactor), DI(IPv6TCPRxWindowScale), 1, 0, 0, false, 0, 14},
  {"TxWinScale", "TGT_Tx_Window_Scale", "TGTTXWINSCALE", T_NUM | RO, 0x01, 0, 14, kNumRO, DI(TCPTxWindowScaleFactor), DI(IPv6TCPTxWindowScale), 1, 0, 0, false, 0, 0},
  {"TSEnable", "TGT_TimeStamp_Enable", "TGTTIMESTAMPEN", T_OO | RO, 0x01, 0, 1, kBitRO, DI(TCPOptions), DI(IPv6TCPOptions), 2, 0x0040, 0, false, 0, 0},
  {"TGT_DDBIPv6", "TGT_DDB_IPv6", "TGTIPv6", T_OO, 0x04, 0, 1, kSpecial, EF(Options), 0, 2, 0x0100, 0, false, 0, 0},
  {"TGTIPADD_IPv6", "TGT_IPv6_Address", "TGTIPV6A", kParamIPv6Address, 0x88, 0, 16, kSpecial, 0, 0, 0, 0, 0, false, 0, 0},
  {"TGTINAME_IPv6", "TGT_IPv6_iSCSIName", "TGTINAME_IPv6", T_TXT, 0x08, 0, 224, kSpecial, 0, 0, 0, 0, 0, false, 0, 0},
  {"TGTPORT_IPv6", "TGT_IPv6_Port", "TGTPORT_IPv6", T_NUM, 0x08, 0, 65535, kSpecial, 0, 0, 0, 0, 0, false, 0, 32768},
  {"TGTDIFEN", "TGT_DIF_Enable", "TGTDIFEN_IPv6", T_OO, 0x08, 0, 1, kSpecial, EF(Options), 0, 2, 0x0010, 0, false, 0, 0},
  {"TGTMSS", "TGT_Max_Segment_Size", "TGTMSS", T_NUM, 0x08, 0, 65535, kNum, EF(MaxSegmentSize), 0, 2, 0, 0, false, 0, 65535},
  {"TGTLOCPORT", "TGT_Local_TCP_Port", "TGTLOCPORT", T_NUM | RO, 0x01, 0, 65535, kNumRO, EF(LocalTCPPort), 0, 2, 0, 0, false, 0, 0},
  {"TGTTOS", "TGT_Type_of_Service", "TGTTOS", T_NUM, 0x01, 0, 255, kSpecial, 0, 0, 0, 0, 0, false, 0, 255},
  {"TGTTC", "TGT_Traffic_Class", "TGTTC", T_NUM | RO, 0x01, 0, 255, kNumRO, DI(IPv6TrafficClass), 0, 1, 0, 0, false, 0, 0},
  {"TGTLOCIP", "TGT_Local_IPv6_Address", "TGTLOCIPV6ADDR", kParamIPv6Address | RO, 0, 0, 16, kSpecial, 0, 0, 0, 0, 0, false, 0, 0},
  {"TGTPRD", "TGT_Perm_Redirect_Option", "TGTPRD", T_OO | RO, 0x08, 0, 1, kBitRO, EF(Options), 0, 2, 0x0400, 0, false, 0, 0},
  {"TGTTRD", "TGT_Temp_Redirect_Option", "TGTTRD", T_OO | RO, 0x08, 0, 1, kBitRO, EF(Options), 0, 2, 0x0200, 0, false, 0, 0},
  {"TGTRDIP", "TGT_Redirect_IPAddr", "TGTRDIP", kParamIPv6Address | RO, 0x08, 0, 16, kSpecial, 0, 0, 0, 0, 0, false, 0, 0},
  {"TGTRDIP_STATE", "TGT_Redirect_IPAddr_State", "TGTRDIP", T_TXT | RO, 0x08, 0, 80, kSpecial, 0, 0, 0, 0, 0, false, 0, 0},
  {"TGT_IPv6FLOW_LABEL", "TGT_IPv6_Flow_Label", "TGTFLWLBL", T_TXT, 0x08, 0, 3, kSpecial, 0, 0, 0, 0, 0, false, 0, 0},
  {"TGDACK", "TGT_4022_Deleyed_ACK", "TGT4022DACK", T_OO, 0x01, 0, 1, kSpecial, 0, 0, 0, 0, 0, false, 0, 0},
  {"IPV6SOURCEADDR", "TGT_IPv6_Source_Addr_Flg", "TGTSRCADDR", T_NUM, 0x08, 0, 16, kSpecial, 0, 0, 0, 0, 0, false, 0, 3},
  {"IPV6SOURCEADDR_CONT", "TGT_IPv6_Source_Addr", "TGTSRCADDR_CONT", T_TXT | RO, 0x08, 0, 16, kSpecial, 0, 0, 0, 0, 0, false, 0, 0},
};
// clang-format on

enum : int {
  // These numbers are positions in kRows and must move with it. Inserting or reordering a row
  // without changing them would send the special rules to the wrong row, and the row count check
  // would not notice a plain reorder.
  kName = 0, kExeThrottle = 9, kChap = 20, kBidiChap = 21, kIsid = 40, kAddr = 42, kV6Flag = 47, kAddr6 = 48,
  kName6 = 49, kPort6 = 50, kDif = 51, kTos = 54, kLocalAddr = 56, kRedirAddr = 59, kRedirState = 60,
  kFlowLabel = 61, kDelayedAck = 62, kSourceFlag = 63, kSourceAddr = 64,
};

// Limit for both reading and writing the entry's name field. name_check accepts at most 223
// characters, which leaves at least one zero byte behind the name.
constexpr std::size_t kNameChars = 224;
constexpr std::uint32_t kModel4022 = 0x4022;
// Handed to the hex verifier together with the typed text: the 0x prefix and twelve digits, two
// for each of the six bytes of the ID.
constexpr const char* kIsidTemplate = "0x123456123456";

// Builds the traced function name from the row key, so row 33 set gives tgt_setTGTPORT and its
// converter gives TGTPORTtoDDB. snprintf cuts a name that would not fit in 64 bytes.
void enter(const char* before, int r, const char* after) {
  char fn[64];
  std::snprintf(fn, sizeof fn, "%s%s%s", before, kRows[r].key, after);
  trace_entering(__LINE__, __FILE__, fn, nullptr, nullptr);
}

paramEntry_t& row(int r) { return TgtParam[r]; }
// A row's value pointer doubles as its state: null means nothing has been set. The converters test
// this before they read, as value and text dereference or hand out the pointer unchecked.
bool pending(int r) { return TgtParam[r].value != nullptr; }
// Valid only for a pending row whose stored value is a number or on/off. Text and address rows
// need text or the raw bytes instead.
std::int32_t value(int r) { return *static_cast<const std::int32_t*>(TgtParam[r].value); }
const char* text(int r) { return static_cast<const char*>(TgtParam[r].value); }
Entry* ent(void* record) { return static_cast<Entry*>(record); }
// The family is read from the record itself, from the same Options bit that the kV6Flag row
// writes. When several rows are converted into one record, the flag has to go in before the rows
// that depend on family, or they will pick the field of the old family.
bool ipv6(const Entry* e) { return (e->Options & 0x0100) != 0; }

// The field of a row for this entry's family.
std::uint16_t place(int r, const Entry* e) { return ipv6(e) && kRows[r].off6 != 0 ? kRows[r].off6 : kRows[r].off4; }

// Starting from zero matters because only width bytes are copied; the upper bytes of a one or two
// byte field must read as zero. Width may not exceed 4. The result is unsigned, so a 16-bit field
// holding 0xFFFF comes back as 65535, not -1.
std::uint32_t load(const Entry* e, std::uint16_t off, std::uint8_t width) {
  std::uint32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(e) + off, width);  // little-endian host
  return v;
}
// Copies the low width bytes of v and leaves the neighbouring fields alone. Like load it depends
// on little-endian order: 3260 is 0x0CBC and is stored as BC 0C.
void store_field(Entry* e, std::uint16_t off, std::uint8_t width, std::uint32_t v) {
  std::memcpy(reinterpret_cast<std::uint8_t*>(e) + off, &v, width);
}

// A text that is no value of the row's type leaves nothing pending, so a
// later check cannot pass on the zero the engine left behind.
int store(int r, const char* t) {
  const int rc = FW_SetParam(t, row(r).type, &row(r).value);
  if (rc != TCIX_OK) FW_clearParam(TgtParam, r);
  return rc;
}

bool gen2_suppressed() { return suppress_4_Gen2Chip() != 0; }
// With no current adapter the answer is no, so the delayed ACK row then behaves as it does on
// other models.
bool on_4022() {
  const hbaEntry_t* h = HBA_getCurrentHBA();
  return h != nullptr && h->hbaModel == kModel4022;
}

void address_text(const ISCSIIPADDR& a, char* out, bool v6) { IPaddToStr(a.IPAddress, out, v6 ? 6 : 4); }

// ---- Names (rows 0 and 49) -----------------------------------------------------

int name_get(void* record, char* out) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  if (record == nullptr) return TCIX_ERR_INVALID_PARAM;
  const std::uint8_t* n = ent(record)->EntryInfo.iSCSIName;
  std::size_t len = 0;
  while (len < kNameChars && n[len] != 0) ++len;
  std::memcpy(out, n, len);
  out[len] = '\0';
  return TCIX_OK;
}
int name_check() { return pending(kName) && std::strlen(text(kName)) < kNameChars ? TCIX_OK : TCIX_ERR_INVALID_PARAM; }
int name_conv(void* record) {
  if (record == nullptr || !pending(kName)) return TCIX_ERR_INVALID_PARAM;
  std::uint8_t* n = ent(record)->EntryInfo.iSCSIName;
  const std::size_t len = std::strlen(text(kName));
  // The whole field is cleared first, so a shorter name leaves no tail of the previous one.
  // Without this, writing a 10 character name over a 30 character one would keep the last
  // characters in the record.
  std::memset(n, 0, kNameChars);
  // The length is clipped here as well, because conversion does not call name_check and may be
  // reached with a longer text.
  std::memcpy(n, text(kName), len < kNameChars ? len : kNameChars);
  return TCIX_OK;
}

// ---- Initiator session ID ------------------------------------------------------

int isid_get(void* record, char* out) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  if (record == nullptr) return TCIX_ERR_INVALID_PARAM;
  const std::uint8_t* s = ent(record)->InitiatorSessID;
  std::snprintf(out, 256, "0x%02x%02x%02x%02x%02x%02x", s[0], s[1], s[2], s[3], s[4], s[5]);
  return TCIX_OK;
}
int isid_parse(std::uint8_t* out6) {
  if (!pending(kIsid)) return TCIX_ERR_INVALID_PARAM;
  return CORE_verifyHexStr(text(kIsid), out6, 6, kIsidTemplate);
}
// Runs the same parse as the conversion into a scratch buffer, so check and convert cannot
// disagree about what is a valid ID.
int isid_check() {
  std::uint8_t b[6] = {};
  return isid_parse(b);
}
int isid_conv(void* record) {
  if (record == nullptr) return TCIX_ERR_INVALID_PARAM;
  // Parsing goes to a local buffer and is copied only on success, so a refused text leaves the ID
  // in the record as it was.
  std::uint8_t b[6] = {};
  const int rc = isid_parse(b);
  if (rc != TCIX_OK) return rc;
  std::memcpy(ent(record)->InitiatorSessID, b, 6);
  return TCIX_OK;
}

// ---- Addresses (rows 42 and 48) --------------------------------------------------

int address_set(int r, const char* t) {
  // The old value is dropped before the new text is looked at. After a failed set nothing is
  // pending, and a later check or conversion fails instead of using the previous address.
  FW_clearParam(TgtParam, r);
  // Empty or null text on the IPv6 row is an accepted way to clear it. The row then has nothing
  // pending, so its check and conversion still report an invalid parameter. Row 42 has no such
  // exception and passes the text to the parser.
  if (r == kAddr6 && (t == nullptr || t[0] == '\0')) return TCIX_OK;
  std::uint8_t b[16] = {};
  const int rc = IPaddStrToUint(t, b, r == kAddr6 ? 6 : 0);
  if (rc != TCIX_OK) return rc;
  // Memory is requested only after the text has parsed. A row with storage counts as pending, so
  // allocating earlier would make a bad address look like a set one.
  const int got = FW_GetMem(&row(r).value, row(r).type);
  if (got != TCIX_OK) return got;
  std::memcpy(row(r).value, b, 16);
  return TCIX_OK;
}
// With a nonzero flag the record is a bare 16-byte address.
int address_conv(int r, void* record, int flag) {
  if (record == nullptr || !pending(r)) return TCIX_ERR_INVALID_PARAM;
  // Both address rows write the same 16 bytes of the entry, so the one converted last wins. The
  // address Type is not touched here.
  std::uint8_t* to = flag != 0 ? static_cast<std::uint8_t*>(record) : ent(record)->EntryInfo.IPAddr.IPAddress;
  std::memcpy(to, row(r).value, 16);
  return TCIX_OK;
}

// ---- Flow label ------------------------------------------------------------------

int flow_get(void* record, char* out) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  if (record == nullptr) return TCIX_ERR_INVALID_PARAM;
  // The label exists only for IPv6 entries. On an IPv4 entry the buffer is left as an empty string
  // and the status tells this apart from a bad argument.
  if (!ipv6(ent(record))) return TCIX_ERR_NOT_SUPPORTED;
  return get_hex_flow_label(ent(record)->DeviceInfo.IPv6FlowLabel, out);
}
int flow_conv(void* record) {
  if (record == nullptr || !pending(kFlowLabel)) return TCIX_ERR_INVALID_PARAM;
  if (!ipv6(ent(record))) return TCIX_ERR_NOT_SUPPORTED;
  // Whatever error the parser gives is reported as an invalid parameter. The bytes in the record
  // change only when the text is valid.
  return flowLabelHexStrToBin(text(kFlowLabel), ent(record)->DeviceInfo.IPv6FlowLabel) == TCIX_OK
             ? TCIX_OK
             : TCIX_ERR_INVALID_PARAM;
}

// ---- Local IPv6 source address -------------------------------------------------

// The port address a source code names (1 link-local, 2 and 3 routable),
// as its 16 bytes.
int source_address(int code, std::uint8_t* out16) {
  hbaEntry_t* h = HBA_getCurrentHBA();
  if (h == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (h->IFW == nullptr) return TCIX_ERR_INVALID_PARAM;
  static constexpr int kRowOf[] = {0, HBAP_IPv6_Addr_Local_link, HBAP_IPv6_Addr_Routable0, HBAP_IPv6_Addr_Routable1};
  const paramEntry_t& port_row = HBAParam[kRowOf[code]];
  if (port_row.get == nullptr) return TCIX_ERR_INVALID_PARAM;
  char t[256] = {};
  port_row.get(&h->IFW->IFW_image, t);
  return IPaddStrToUint(t, out16, 6);
}

// Works back from the stored address to the code that would have produced it. The result is -1
// when it cannot be told (no adapter, no record, or a local address whose Type is not 1) and 0
// when the address is all zero or matches no port address.
int source_get(void* record) {
  if (HBA_getCurrentHBA() == nullptr || record == nullptr) return -1;
  const ISCSIIPADDR& local = ent(record)->IPv6AddrLocal;
  if (local.Type != 1) return -1;
  static constexpr std::uint8_t kZero[16] = {};
  if (std::memcmp(local.IPAddress, kZero, 16) == 0) return 0;
  // Routable addresses are tried first, so if two port addresses are equal the earlier code in
  // this order is reported. A routable address that cannot be read is skipped, but failure on the
  // last candidate gives -1, since a missing match then proves nothing.
  for (int code : {2, 3, 1}) {
    std::uint8_t a[16];
    if (source_address(code, a) != TCIX_OK) {
      if (code == 1) return -1;
      continue;
    }
    if (std::memcmp(local.IPAddress, a, 16) == 0) return code;
  }
  return 0;
}
int source_check() { return pending(kSourceFlag) && value(kSourceFlag) >= 0 && value(kSourceFlag) <= 3 ? TCIX_OK : TCIX_ERR_INVALID_PARAM; }
int source_conv(void* record) {
  if (HBA_getCurrentHBA() == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (record == nullptr) return TCIX_ERR_INVALID_PARAM;
  const int rc = source_check();
  if (rc != TCIX_OK) return rc;
  const int code = value(kSourceFlag) & 0xFF;
  // Code 0 skips the lookup and writes these 16 zero bytes, which source_get reads back as 0. For
  // the other codes a failed lookup returns before the record is changed.
  std::uint8_t a[16] = {};
  if (code != 0) {
    const int got = source_address(code, a);
    if (got != TCIX_OK) return got;
  }
  std::memcpy(ent(record)->IPv6AddrLocal.IPAddress, a, 16);
  return TCIX_OK;
}

int local_address_get(void* record, char* out) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  // An address is shown only when its Type is 1, the value this code treats as IPv6 throughout.
  if (record == nullptr || ent(record)->IPv6AddrLocal.Type != 1) return TCIX_ERR_INVALID_PARAM;
  address_text(ent(record)->IPv6AddrLocal, out, true);
  return TCIX_OK;
}

// ---- Redirect rows ---------------------------------------------------------------

// An element made from iSNS discovery carries no current IP information:
// the row then shows nothing.
int redirect_address_get(void* element, char* out) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  if (element == nullptr) return TCIX_ERR_INVALID_PARAM;
  // Unlike the other getters this one takes a HBATgtEntry_t, not a database entry. Both arrive as
  // void pointers, so the compiler cannot catch a caller that passes the wrong one for the
  // redirect address row.
  const HBATgtCurrentIP_t* ip = static_cast<const HBATgtEntry_t*>(element)->CurrentIPInfo;
  if (ip == nullptr) return TCIX_OK;
  address_text(ip->Addr, out, ip->Addr.Type == 1);
  return TCIX_OK;
}
int redirect_state_get(void* record, char* out) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  if (record == nullptr) return TCIX_ERR_INVALID_PARAM;
  const std::uint16_t o = ent(record)->Options;
  const char* s = "Not Redirected";
  // Both bits together have to be tested first, because either single test below would also match.
  // Options of 0x0600 gives the combined text, 0x0400 the permanent one and 0x0200 the temporary
  // one.
  if ((o & 0x0600) == 0x0600) {
    s = "Perm & Temp Redirect";
  } else if ((o & 0x0400) != 0) {
    s = "Permanent Redirect";
  } else if ((o & 0x0200) != 0) {
    s = "Temporary Redirect";
  }
  std::snprintf(out, 256, "%s", s);
  return TCIX_OK;
}

// ---- Generic callbacks by row --------------------------------------------------

int on_off_pending(int r) { return pending(r) && (value(r) == kParamOn || value(r) == kParamOff); }

// Reading has no work to do for a row, so this only reports whether the row is available. The
// execution throttle is refused here, in set, in check and in convert when the adapter suppresses
// it, but get_row still shows it.
int read_row(int r) {
  if (r == kExeThrottle && gen2_suppressed()) return TCIX_ERR_INVALID_PARAM;
  return TCIX_OK;
}

int set_row(int r, char* t) {
  switch (r) {
    // The IPv6 name has no storage of its own. Set, check and convert all go to row 0, so setting
    // either name replaces the other and row 49 itself is never made pending by its set.
    case kName6:
      return set_row(kName, t);
    case kExeThrottle:
      if (gen2_suppressed()) return TCIX_ERR_INVALID_PARAM;
      break;
    case kAddr:
    case kAddr6:
      return address_set(r, t);
    // The text is accepted and dropped. The address is chosen through the kSourceFlag row, and
    // this row only displays the result.
    case kSourceAddr:
      return TCIX_OK;
    default:
      break;
  }
  return store(r, t);
}

int check_row(int r) {
  const RowSpec& s = kRows[r];
  switch (r) {
    case kName:
      return name_check();
    case kName6:
      return check_row(kName);
    case kExeThrottle:
      if (gen2_suppressed()) return TCIX_ERR_INVALID_PARAM;
      break;
    case kIsid:
      return isid_check();
    // For these rows any stored value passes; only the absence of one is refused.
    case kChap:
    case kBidiChap:
    case kAddr:
    case kAddr6:
    case kDif:
      return pending(r) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
    case kV6Flag:
      return tgt_checkBOOL(r);
    case kFlowLabel: {
      // Scratch space: the parsed label is thrown away here and flow_conv parses the text again.
      std::uint8_t b[3];
      return pending(r) ? CORE_verifyFlowLabelHexStr(text(r), b) : TCIX_ERR_INVALID_PARAM;
    }
    case kDelayedAck:
      // Stricter than the conversion, which quietly succeeds on other adapter models without
      // changing the record.
      return on_4022() && pending(r) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
    case kSourceFlag:
      return source_check();
    case kSourceAddr:
      return TCIX_OK;
    default:
      break;
  }
  if (s.kind == kBitIscsi || s.kind == kBitTcp || s.kind == kBitRO) return tgt_checkBOOL(r);
  // Read-only rows stop here even when something is stored. That also keeps the local address row,
  // whose value is not a number, from reaching the numeric comparison below.
  if (!pending(r) || (s.type & kParamReadOnly) != 0) return TCIX_ERR_INVALID_PARAM;
  return value(r) >= s.accLo && value(r) <= s.accHi ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

int conv_row(int r, void* record, int flag) {
  const RowSpec& s = kRows[r];
  switch (r) {
    case kName:
      return name_conv(record);
    case kName6:
      return conv_row(kName, record, flag);
    case kExeThrottle:
      if (gen2_suppressed()) return TCIX_ERR_INVALID_PARAM;
      break;
    case kIsid:
      return isid_conv(record);
    case kAddr:
    case kAddr6:
      return address_conv(r, record, flag);
    case kChap:
    case kBidiChap: {
      if (record == nullptr || !pending(r)) return TCIX_ERR_INVALID_PARAM;
      int v = value(r);
      // A local copy is passed because the helper takes a pointer; the pending value in the row
      // stays out of its reach.
      return setISCSIOptBool(&ent(record)->DeviceInfo, &v, s.bits);
    }
    case kV6Flag:
    case kDif: {
      if (record == nullptr || !pending(r)) return TCIX_ERR_INVALID_PARAM;
      std::uint16_t& o = ent(record)->Options;
      // Only the row's own bit is changed, so the read-only state bits in the same word survive.
      // For kV6Flag this changes which fields later conversions into this record will use.
      o = value(r) == kParamOn ? static_cast<std::uint16_t>(o | s.bits) : static_cast<std::uint16_t>(o & ~s.bits);
      return TCIX_OK;
    }
    case kPort6:
      if (record == nullptr || !pending(r)) return TCIX_ERR_INVALID_PARAM;
      // On an IPv4 entry the value is dropped and success returned, so converting this row does
      // not overwrite the IPv4 port. Row 33 differs: it writes the port of whichever family the
      // entry has.
      if (ipv6(ent(record))) ent(record)->DeviceInfo.IPv6PortNumber = static_cast<std::uint16_t>(value(r));
      return TCIX_OK;
    case kTos: {
      if (record == nullptr || !pending(r)) return TCIX_ERR_INVALID_PARAM;
      DEVICEINFOISCSI& d = ent(record)->DeviceInfo;
      // An IPv6 entry has no type of service to change; the value a dialog
      // keeps when nothing is typed changes nothing and is no refusal.
      if (ipv6(ent(record))) return value(r) == d.IPv4TOS ? TCIX_OK : TCIX_ERR_NOT_SUPPORTED;
      d.IPv4TOS = static_cast<std::uint8_t>(value(r));
      // The 0x4000 option bit follows the value: a type of service of 16 stores 16 and sets the
      // bit, while 0 stores 0 and clears it. Writing one without the other would leave the pair
      // inconsistent.
      d.IPOptions = d.IPv4TOS != 0 ? static_cast<std::uint16_t>(d.IPOptions | 0x4000)
                                   : static_cast<std::uint16_t>(d.IPOptions & ~0x4000);
      return TCIX_OK;
    }
    case kFlowLabel:
      return flow_conv(record);
    case kDelayedAck: {
      if (record == nullptr || !pending(r)) return TCIX_ERR_INVALID_PARAM;
      if (!on_4022()) return TCIX_OK;
      std::uint16_t& w = ent(record)->DeviceInfo.TCPOptions;
      // The bit is a disable bit, so on clears it and off sets it. get_row inverts it in the same
      // way, and the two must stay paired.
      w = value(r) == kParamOn ? static_cast<std::uint16_t>(w & ~0x8000) : static_cast<std::uint16_t>(w | 0x8000);
      return TCIX_OK;
    }
    case kSourceFlag:
      return source_conv(record);
    case kSourceAddr:
      return TCIX_OK;
    default:
      break;
  }
  if (record == nullptr || !pending(r)) return TCIX_ERR_INVALID_PARAM;
  Entry* e = ent(record);
  int v = value(r);
  switch (s.kind) {
    case kNum:
      // The mask keeps the value to the field's width. Range is not tested here, so a value that
      // skipped check_row would be cut silently: 65537 in a two byte field becomes 1.
      store_field(e, place(r, e), s.width, static_cast<std::uint32_t>(v) & (s.width == 1 ? 0xFFu : 0xFFFFu));
      return TCIX_OK;
    case kBitIscsi:
      return setISCSIOptBool(&e->DeviceInfo, &v, s.bits);
    case kBitTcp:
      // The two families keep their TCP options in separate words, each with its own helpers. The
      // bit is the same in both, and clearOn selects the helper for bits that mean disabled when
      // set.
      if (ipv6(e))
        return s.clearOn ? setIPv6TCPOptBool_Disable(&e->DeviceInfo, &v, s.bits)
                         : setIPv6TCPOptBool(&e->DeviceInfo, &v, s.bits);
      return s.clearOn ? setTCPOptBool_Disable(&e->DeviceInfo, &v, s.bits) : setTCPOptBool(&e->DeviceInfo, &v, s.bits);
    default:
      return TCIX_OK;  // read-only rows hold no value to write
  }
}

// The return value has two meanings. Text and address rows fill out and return a status; number
// and on/off rows return the setting itself and leave out untouched. A null record gives 0 for
// most of the latter, which cannot be told from a real 0.
int get_row(int r, void* record, char* out) {
  const RowSpec& s = kRows[r];
  switch (r) {
    case kName:
    case kName6:
      return name_get(record, out);
    case kIsid:
      return isid_get(record, out);
    case kAddr:
    case kAddr6:
      if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
      out[0] = '\0';
      if (record == nullptr) return TCIX_ERR_INVALID_PARAM;
      // Row 48 is always printed as IPv6, while row 42 follows the Type stored with the address,
      // so for an IPv6 entry both show the same text.
      address_text(ent(record)->EntryInfo.IPAddr, out, r == kAddr6 || ent(record)->EntryInfo.IPAddr.Type == 1);
      return TCIX_OK;
    case kPort6:
      if (record == nullptr) return 0;
      // On an IPv4 entry this shows the IPv4 port, although the conversion would not write it.
      return ipv6(ent(record)) ? ent(record)->DeviceInfo.IPv6PortNumber : ent(record)->DeviceInfo.portNumber;
    case kTos:
      return record == nullptr ? 0 : ent(record)->DeviceInfo.IPv4TOS;
    case kLocalAddr:
    case kSourceAddr:
      return local_address_get(record, out);
    case kRedirAddr:
      return redirect_address_get(record, out);
    case kRedirState:
      return redirect_state_get(record, out);
    case kFlowLabel:
      return flow_get(record, out);
    case kDelayedAck:
      if (record == nullptr || !on_4022()) return 0;
      return (ent(record)->DeviceInfo.TCPOptions & 0x8000) == 0 ? 1 : 0;
    case kSourceFlag:
      return source_get(record);
    default:
      break;
  }
  if (record == nullptr) return 0;
  const Entry* e = ent(record);
  const std::uint32_t w = load(e, place(r, e), s.width);
  if (s.kind == kNum || s.kind == kNumRO) {
    const std::uint32_t bits = s.bits != 0 ? s.bits : 0xFFFFFFFFu;
    // A mask of all ones stands in for a row that shows its whole field. For TGTTS the mask is
    // 0x000E and the shift 1, so a word of 0x002B gives 0x000A and then 5.
    return static_cast<int>((w & bits) >> s.shift);
  }
  const bool set = (w & s.bits) != 0;
  // For a disable bit the answer is turned round: with 0x0020 set in the TCP options, TGTTCPN
  // reads 0.
  return (s.clearOn ? !set : set) ? 1 : 0;
}

// The table's callbacks receive no row number, so each row gets its own instance of these five
// templates with the number built in. They only trace and forward; the rules live in the _row
// functions, which can call each other without tracing twice.
template <int R>
int read_cb(void) {
  enter("tgt_read", R, "");
  return read_row(R);
}
template <int R>
int set_cb(char* t) {
  enter("tgt_set", R, "");
  return set_row(R, t);
}
template <int R>
int check_cb(void) {
  enter("tgt_check", R, "");
  return check_row(R);
}
// The window-scale and timestamp-enable rows' converters carry the prefix.
constexpr bool kPrefixedConverter[kTgtParamRows] = {
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, false, false, false, false, false, false, false, false, false, true,  true,  true,  true};

template <int R>
int conv_cb(void* record, int flag) {
  // Rows 43 to 46 trace as, for example, tgt_WinScaleEntoDDB. The flags beyond the listed ones
  // default to false, so the rows after those four have no prefix.
  enter(kPrefixedConverter[R] ? "tgt_" : "", R, "toDDB");
  return conv_row(R, record, flag);
}
template <int R>
int get_cb(void* record, char* out) {
  enter("tgt_get", R, "");
  return get_row(R, record, out);
}

int tgt_noopRead(void) { return TCIX_OK; }
int tgt_noopSet(char*) { return TCIX_OK; }
int tgt_noopCheck(void) { return TCIX_OK; }
int tgt_nooptoDDB(void*, int) { return TCIX_OK; }

template <int R>
constexpr paramEntry_t make_row() {
  const RowSpec& s = kRows[R];
  // The id is the row's own position, so a row can be found by id or by index alike. The value
  // pointer starts null, which means nothing is pending until a set succeeds.
  paramEntry_t p{R, s.name, s.alias, nullptr, nullptr, s.type, 0, read_cb<R>, set_cb<R>, check_cb<R>, conv_cb<R>,
                 get_cb<R>, 0, s.groups, s.declMin, s.declMax};
  if constexpr (R == kRedirAddr || R == kRedirState) {
    p.read = tgt_noopRead;
    p.set = tgt_noopSet;
    p.check = tgt_noopCheck;
    p.convert = tgt_nooptoDDB;
  }
  return p;
}

// Thirteen uses give the 65 rows, with starting numbers 0, 5, 10 and so on to 60. They must stay
// in step and in order, since every index in this code assumes that row n sits in slot n.
#define TGT_ROWS5(b) make_row<b>(), make_row<b + 1>(), make_row<b + 2>(), make_row<b + 3>(), make_row<b + 4>()

}  // namespace

extern "C" {

// Constant-initialised: the rows exist before any other unit's start-up code.
paramEntry_t TgtParam[kTgtParamSlots] = {
    TGT_ROWS5(0),  TGT_ROWS5(5),  TGT_ROWS5(10), TGT_ROWS5(15), TGT_ROWS5(20), TGT_ROWS5(25), TGT_ROWS5(30),
    TGT_ROWS5(35), TGT_ROWS5(40), TGT_ROWS5(45), TGT_ROWS5(50), TGT_ROWS5(55), TGT_ROWS5(60),
    {-1, nullptr, nullptr, nullptr, nullptr, 5, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0},
};
// Ties the thirteen groups of five to the declared row count. If a row is added, the list above,
// the constant and this check have to change together.
static_assert(kTgtParamRows == 65);

}  // extern "C"

extern "C" {

ZV_API int tgt_checkBOOL(int r) {
  // The bound is tested because outside callers can pass any number, and the row lookup behind it
  // does no check of its own.
  if (r < 0 || r >= kTgtParamRows) return TCIX_ERR_INVALID_PARAM;
  return on_off_pending(r) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

// These wrappers call through the table and not set_row directly, so they trace and behave just
// like a caller that found the row itself, including any callback replaced in the table at run
// time.
ZV_API int tgt_setTGTINAME(char* t) { return TgtParam[kName].set(t); }
ZV_API int tgt_setTGTPORT(char* t) { return TgtParam[TGTP_Port].set(t); }
ZV_API int tgt_setTGTIPADD(char* t) { return TgtParam[kAddr].set(t); }
ZV_API int tgt_checkTGTIPADD(void) { return TgtParam[kAddr].check(); }
ZV_API int tgt_setTGTBCA(char* t) { return TgtParam[kBidiChap].set(t); }
ZV_API int tgt_checkTGTBCA(void) { return TgtParam[kBidiChap].check(); }
ZV_API int tgt_setTGT_DDBIPv6(char* t) { return TgtParam[kV6Flag].set(t); }

ZV_API int get_hex_flow_label(const std::uint8_t* label, char* out) {
  if (label == nullptr || out == nullptr) return TCIX_ERR_INVALID_PARAM;
  // Only the low four bits of the first byte belong to the 20-bit label. The bytes 01 02 03 give
  // 0x10203, and zero bytes give 0x00000. The buffer must hold 16 bytes.
  std::snprintf(out, 16, "0x%x%02x%02x", label[0] & 0x0F, label[1], label[2]);
  return TCIX_OK;
}

ZV_API int flowLabelHexStrToBin(const char* t, std::uint8_t* label) {
  std::uint8_t b[3] = {};
  const int rc = CORE_verifyFlowLabelHexStr(t, b);
  // A bad text is reported ahead of a null label pointer, and in both cases nothing is written.
  if (rc != TCIX_OK || label == nullptr) return rc != TCIX_OK ? rc : TCIX_ERR_INVALID_PARAM;
  std::memcpy(label, b, 3);
  return TCIX_OK;
}

ZV_API int tgt_is_Gen2Chip(void) {
  const hbaEntry_t* h = HBA_getCurrentHBA();
  if (h == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // The answer is a status, not a boolean: TCIX_OK means yes. Testing the result as true or false
  // would misread it.
  return CORE_IsiSCSIGen2ChipSupported(h->hbaModel) != 0 ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

ZV_API void show_HB_TgtParam(void) {
  // Stops at the closing row with id -1, so that row must stay last in the table. Its name and
  // alias are null and are never printed.
  for (int i = 0; TgtParam[i].id != -1; ++i) {
    const paramEntry_t& r = TgtParam[i];
    TCIX_LOG(TCIX_LVL_INFO, "ro=%d %-40s %-10s acb=%d\n", (r.type & kParamReadOnly) != 0 ? 1 : 0, r.name, r.alias,
             r.acb);
  }
}

}  // extern "C"
