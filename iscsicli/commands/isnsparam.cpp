// The six iSNS discovery settings of a port over its SDM_ISNS_CONFIG record.
// Callers address the rows by index; none is searched by name or group.
#include <cstdio>
#include <cstring>

#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

// Keeps six pending settings in the rows of ISNSParam and moves them to and from an
// SDM_ISNS_CONFIG record. A set function parses text into its row's value, the matching check
// tells whether that value can be used, a converter writes it into the record, and a get function
// reads the record back. A null value means that nothing is pending, and the converters then leave
// the record alone. The three address rows write the same ipAddr field, so the one applied last
// decides its bytes. The numbers here are indexes into the table and must match its order.
enum Row { kSwitch = 0, kAddr = 1, kAddr4 = 2, kAddr6 = 3, kV6Switch = 4, kPort = 5 };

#define ENTER(fn) trace_entering(__LINE__, __FILE__, fn, nullptr, nullptr)

paramEntry_t& row(int r) { return ISNSParam[r]; }
// Only the pointer is tested, so a stored 0 still counts as pending.
bool pending(int r) { return ISNSParam[r].value != nullptr; }
// Reads through the pointer without a test: callers must have seen pending(r) true, and the row
// must hold a number or a switch, not text.
std::int32_t value(int r) { return *static_cast<const std::int32_t*>(ISNSParam[r].value); }
SDM_ISNS_CONFIG* rec(void* record) { return static_cast<SDM_ISNS_CONFIG*>(record); }

int store(int r, const char* text) {
  const int rc = FW_SetParam(text, row(r).type, &row(r).value);
  if (rc != TCIX_OK) FW_clearParam(ISNSParam, r);
  return rc;
}

// Family 0: IPv4 first, then IPv6; 4 and 6 only that family. A refused text
// leaves nothing pending. found, when given, gets the family the text was
// read as.
int store_address(int r, const char* text, int family, int* found = nullptr) {
  // Zeroed so that bytes the parser does not write reach the row as 0 and not as stack contents.
  std::uint8_t b[16] = {};
  // Cleared before the null test and the parse, so a missing or refused text also drops the
  // earlier address.
  FW_clearParam(ISNSParam, r);
  if (text == nullptr) return TCIX_ERR_INVALID_PARAM;
  const int rc = IPaddStrToUintWithProtType(text, b, family, found);
  if (rc != TCIX_OK) return rc;
  // The memory is asked for by the row's type, yet 16 bytes are copied into it, so that type must
  // give a buffer of at least 16.
  const int got = FW_GetMem(&row(r).value, row(r).type);
  if (got != TCIX_OK) return got;
  std::memcpy(row(r).value, b, 16);
  return TCIX_OK;
}

int presence(int r) { return pending(r) ? TCIX_OK : TCIX_ERR_INVALID_PARAM; }

// A missing record or an empty row counts as success, so unset rows can be applied freely. A
// negative type keeps the record's address type, as row 1 needs; rows 2 and 3 pass 0 and 1 so that
// type and bytes change together.
int put_address(void* record, int r, int type) {
  if (record == nullptr || !pending(r)) return TCIX_OK;
  std::memcpy(rec(record)->ipAddr.IPAddress, row(r).value, 16);
  if (type >= 0) rec(record)->ipAddr.Type = static_cast<std::uint16_t>(type);
  return TCIX_OK;
}

// The text is emptied before the record is looked at, so a null record gives an empty string and
// TCIX_OK.
int show_address(void* record, char* out, bool v6) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  if (record == nullptr) return TCIX_OK;
  // The whole test before the question mark is the condition, so a record of type 1 is written as
  // IPv6 even for the getters that pass v6 as false.
  IPaddToStr(rec(record)->ipAddr.IPAddress, out, v6 || rec(record)->ipAddr.Type == 1 ? 6 : 4);
  return TCIX_OK;
}

// The switch comes back as the function result, not as text. Rows 0 and 4 both read this one
// field, and a null record reads as 0.
int switch_get(void* record) { return record == nullptr ? 0 : rec(record)->performiSNSDiscovery; }

int readISNS(void) { return 0; }

int getISNSON(void* record, char*) {
  ENTER("getISNSON");
  return switch_get(record);
}
int setISNSON(char* t) {
  ENTER("setISNSON");
  return store(kSwitch, t);
}
int checkISNSON(void) {
  ENTER("checkISNSON");
  return presence(kSwitch);
}
int ISNSONtoISNS(void* record, int) {
  ENTER("ISNSONtoISNS");
  // The row holds the parser's switch value while the record wants 1 or 0, so anything other than
  // kParamOn is written as 0.
  if (record != nullptr && pending(kSwitch)) rec(record)->performiSNSDiscovery = value(kSwitch) == kParamOn ? 1 : 0;
  return TCIX_OK;
}

// The family row 1's pending address was read as: 4 or 6.
int g_addressFamily = 0;

int getISNSA(void* record, char* out) {
  ENTER("getISNSA");
  return show_address(record, out, false);
}
int setISNSA(char* t) {
  ENTER("setISNSA");
  int family = 0;
  const int rc = store_address(kAddr, t, 0, &family);
  // The family must change together with row 1. After a refusal the row is empty and the family is
  // 0, which matches neither 4 nor 6.
  g_addressFamily = rc == TCIX_OK ? family : 0;
  return rc;
}
int checkISNSA(void) {
  ENTER("checkISNSA");
  return presence(kAddr);
}
// The row keeps the record's address type, so it takes only an address of
// that family: the bytes of the other would be read as an address they are
// not (an IPv6 server as an IPv4 one of its first four bytes).
int ISNSAtoISNS(void* record, int) {
  ENTER("ISNSAtoISNS");
  if (record == nullptr || !pending(kAddr)) return TCIX_OK;
  // Type 1 is IPv6 and any other type is taken as IPv4. With a record of type 0 and a pending IPv6
  // address, family is 4 and g_addressFamily is 6, so the record stays as it was.
  const int family = rec(record)->ipAddr.Type == 1 ? 6 : 4;
  if (g_addressFamily != family) {
    TCIX_LOG(TCIX_LVL_ERROR, "The iSNS server address is not an IPv%d address.\n", family);
    return TCIX_ERR_INVALID_PARAM;
  }
  return put_address(record, kAddr, -1);
}

int getISNSA_IPv4(void* record, char* out) {
  ENTER("getISNSA_IPv4");
  return show_address(record, out, false);
}
int setISNSA_IPv4(char* t) {
  ENTER("setISNSA_IPv4");
  return store_address(kAddr4, t, 4);
}
int checkISNSA_IPv4(void) {
  ENTER("checkISNSA_IPv4");
  return presence(kAddr4);
}
int ISNSA_IPv4toISNS(void* record, int) {
  ENTER("ISNSA_IPv4toISNS");
  return put_address(record, kAddr4, 0);
}

int getISNSA_IPv6(void* record, char* out) {
  ENTER("getISNSA_IPv6");
  return show_address(record, out, true);
}
int setISNSA_IPv6(char* t) {
  ENTER("setISNSA_IPv6");
  return store_address(kAddr6, t, 6);
}
int checkISNSA_IPv6(void) {
  ENTER("checkISNSA_IPv6");
  return presence(kAddr6);
}
int ISNSA_IPv6toISNS(void* record, int) {
  ENTER("ISNSA_IPv6toISNS");
  return put_address(record, kAddr6, 1);
}

// Row 4 only selects which address row the apply step uses.
int getISNSIPv6ON(void* record, char*) {
  ENTER("getISNSIPv6ON");
  return switch_get(record);
}
int setISNSIPv6ON(char* t) {
  ENTER("setISNSIPv6ON");
  return store(kV6Switch, t);
}
int checkISNSIPv6ON(void) {
  ENTER("checkISNSIPv6ON");
  return presence(kV6Switch);
}
int ISNSIPv6ONtoISNS(void*, int) {
  ENTER("ISNSIPv6ONtoISNS");
  return TCIX_OK;
}

int getISNS_PORT(void* record, char*) {
  ENTER("getISNS_PORT");
  return record == nullptr ? 0 : rec(record)->PortNumber;
}
int setISNS_PORT(char* t) {
  ENTER("setISNS_PORT");
  return store(kPort, t);
}
int checkISNS_PORT(void) {
  ENTER("checkISNS_PORT");
  // The order of the tests matters, as value() may only run once the row is known to be pending. 0
  // and 65535 pass, 65536 does not.
  return pending(kPort) && value(kPort) >= 0 && value(kPort) <= 65535 ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}
int ISNS_PORTtoISNS(void* record, int) {
  ENTER("ISNS_PORTtoISNS");
  // The cast keeps the low 16 bits and tests nothing, so 65537 would be written as 1; the range
  // rule is kept in checkISNS_PORT alone.
  if (record != nullptr && pending(kPort)) rec(record)->PortNumber = static_cast<std::uint16_t>(value(kPort));
  return TCIX_OK;
}

}  // namespace

// Function names are pasted from key: ISNS_PORT gives setISNS_PORT, checkISNS_PORT,
// ISNS_PORTtoISNS and getISNS_PORT, so a new row needs four functions named this way.
#define ISNS_ROW(id, name, alias, type, key) \
  {id, name, alias, nullptr, nullptr, type, 0, readISNS, set##key, check##key, key##toISNS, get##key, 0, 0, 0, 0}

extern "C" {

// Functions reach rows by position, not by id, so the order must stay that of Row. The row with id
// -1 ends the table, and the three slots after it are zero-filled.
ZV_EXPORT paramEntry_t ISNSParam[10] = {
    ISNS_ROW(0, "ISNS_SWITCH", "ISNSON", kParamOnOff, ISNSON),
    ISNS_ROW(1, "ISNS_Address", "ISNSA", kParamText, ISNSA),
    ISNS_ROW(2, "ISNS_Address_IPv4", "ISNSA_IPv4", kParamText, ISNSA_IPv4),
    ISNS_ROW(3, "ISNS_Address_IPv6", "ISNSA_IPv6", kParamText, ISNSA_IPv6),
    ISNS_ROW(4, "ISNS_SWITCH", "ISNSIPv6ON", kParamOnOff, ISNSIPv6ON),
    ISNS_ROW(5, "ISNS_PORT", "ISNSPORT", kParamNumber, ISNS_PORT),
    {-1, nullptr, nullptr, nullptr, nullptr, 5, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0},
};

// Reads 16 bytes whatever the address family, so a shorter array must not be passed. Null returns
// 1 and prints nothing.
ZV_API int print_ADDR(const std::uint8_t* a) {
  if (a == nullptr) return 1;
  std::printf(
      "IPAddress=(0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x "
      "0x%02x 0x%02x)\n",
      a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
  std::fflush(stdout);
  return 0;
}

}  // extern "C"
