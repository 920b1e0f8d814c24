// The port settings table: 117 named rows over a port's firmware settings
// image, their five callbacks, the adapter gates of the table and its group
// operations. The main library addresses rows by index, so order is fixed.
#include <strings.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "port_ops.h"
#include "support/tcix_log.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"

namespace {

// ---- Image access ------------------------------------------------------------

// Field offsets inside the image; the record is packed, so fields are read
// and written by copy rather than through member pointers.
constexpr std::size_t kDev = offsetof(INITFWISCSI, DeviceInfo);
// Offsets are plain byte counts from the start of the image. They are constant expressions, so
// they can serve as template arguments and give each table row its own converter and getter.
#define IFW_AT(f) offsetof(INITFWISCSI, f)
// DeviceInfo is nested inside the image, so the offset within it must be raised by kDev; without
// that a converter would write into an unrelated part of the image.
#define DEV_AT(f) (kDev + offsetof(DEVICEINFOISCSI, f))

// Widths 1 and 2 are handled apart, and every other width is read as four bytes. The result is
// zero-extended and in the machine's own byte order, with no swapping. Callers must rule out a
// null image first, because the offset is added at once.
std::uint32_t rd(const void* image, std::size_t off, int width) {
  const auto* p = static_cast<const std::uint8_t*>(image) + off;
  if (width == 1) return *p;
  if (width == 2) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Counterpart of rd. The value is cut to the field's width without any report: 0x12345 written
// with width 2 stores 0x2345. Range checking therefore belongs in the row's check callback, before
// its converter runs.
void wr(void* image, std::size_t off, int width, std::uint32_t v) {
  auto* p = static_cast<std::uint8_t*>(image) + off;
  if (width == 1) {
    *p = static_cast<std::uint8_t>(v);
  } else if (width == 2) {
    const auto w = static_cast<std::uint16_t>(v);
    std::memcpy(p, &w, 2);
  } else {
    std::memcpy(p, &v, 4);
  }
}

// Used where a named member is handier than an offset, as for the instance byte and the interface
// ID bytes. The cast is unchecked, so the record must be a settings image and not a port entry.
INITFWISCSI* img(void* record) { return static_cast<INITFWISCSI*>(record); }

// ---- Pending values ----------------------------------------------------------

paramEntry_t& row(int r) { return HBAParam[r]; }
// The value pointer doubles as the pending flag: null means nothing has been entered for the row.
// Every use of value() or of the raw cell has to follow a true result from here.
bool pending(int r) { return HBAParam[r].value != nullptr; }
// Reads the cell as a signed 32-bit number, which suits the on/off and number rows only. Text and
// address rows keep other data in their cells and go through row(r).value instead.
std::int32_t value(int r) { return *static_cast<const std::int32_t*>(HBAParam[r].value); }
// Resetting the pointer after the free is what turns the row back to "not pending", and it also
// lets a second drop of the same row do nothing.
void drop(int r) {
  if (HBAParam[r].value == nullptr) return;
  tcix_CoreFree(HBAParam[r].value);
  HBAParam[r].value = nullptr;
}

// The row's type tells the engine how to parse the text, and the address of the value pointer lets
// it hang the finished cell on the row. The setters of number, on/off and text rows all end here.
int engine_store(int r, const char* text) { return FW_SetParam(text, row(r).type, &row(r).value); }

// A refused number leaves nothing pending: the engine's half-made cell reads
// 0, which would otherwise pass the range check and be written.
int number_store(int r, const char* text) {
  // Only the invalid-parameter result discards the cell. Any other result is handed on with the
  // row as the engine left it.
  const int rc = engine_store(r, text);
  if (rc == TCIX_ERR_INVALID_PARAM) drop(r);
  return rc;
}

// ---- The current port --------------------------------------------------------

hbaEntry_t* current() { return HBA_getCurrentHBA(); }
// A missing port counts as "not second generation". Callers for which no port and an older chip
// are different cases have to test for null themselves, as the two exported gates near the end do.
bool gen2(const hbaEntry_t* h) { return h != nullptr && CORE_IsiSCSIGen2ChipSupported(h->hbaModel) != 0; }
// Also false without a port, so a callback that refuses on !is_model refuses when no port is
// selected as well.
bool is_model(const hbaEntry_t* h, std::uint32_t model) { return h != nullptr && h->hbaModel == model; }

// ---- On/off option bits ------------------------------------------------------

// Words whose helpers refuse a value other than on and off; on the others
// such a value changes nothing.
enum class Strict : bool { No, Yes };

// Switches one option bit and keeps the other bits of its 16-bit word. With clear_on the sense is
// reversed: the bit set in the image means the option is off.
int put_bit(void* image, std::size_t off, std::uint16_t mask, bool clear_on, Strict strict, int v) {
  // The test comes before the image is touched, so a value that is neither on nor off leaves the
  // word unchanged in both modes; strictness decides only what the caller is told.
  if (v != kParamOn && v != kParamOff) return strict == Strict::Yes ? TCIX_ERR_INVALID_PARAM : TCIX_OK;
  std::uint32_t w = rd(image, off, 2);
  // Comparing with clear_on flips the sense. For row 0 (mask 0x0400, clear means on) a pending
  // "on" gives true != true, so the bit is cleared; "off" gives false != true, so it is set.
  const bool set = (v == kParamOn) != clear_on;
  w = set ? (w | mask) : (w & ~static_cast<std::uint32_t>(mask));
  wr(image, off, 2, w);
  return TCIX_OK;
}

// A plain bit comes back as its mask value and not as 1: with mask 0x8000 the result is 32768 when
// set. Callers should test for nonzero. Clear-on bits do come back as exactly 1 or 0.
int get_bit(const void* image, std::size_t off, std::uint16_t mask, bool clear_on) {
  if (image == nullptr) return 0;
  const std::uint32_t w = rd(image, off, 2) & mask;
  return clear_on ? (w == 0 ? 1 : 0) : static_cast<int>(w);
}

// For rows without a range, having a pending value is the whole check; the value itself is judged
// later by put_bit, or not at all for text and addresses.
int presence(int r) { return pending(r) ? TCIX_OK : TCIX_ERR_INVALID_PARAM; }

// The table's callbacks are plain function pointers that are not told which row they serve. Making
// the row number a template argument gives each row a function of its own that knows its cell.
template <int R>
int oo_set(char* t) {
  return engine_store(R, t);
}
template <int R>
int oo_check() {
  return presence(R);
}
// Off, Mask and ClearOn must match those given to the row's getter, or a setting would be written
// to one bit and shown from another.
template <int R, std::size_t Off, std::uint16_t Mask, bool ClearOn, Strict S>
int oo_conv(void* image, int) {
  // A missing image or value follows the same strictness as a bad value: an error for strict
  // words, a silent success that changes nothing for the others.
  if (image == nullptr || !pending(R)) return S == Strict::Yes ? TCIX_ERR_INVALID_PARAM : TCIX_OK;
  return put_bit(image, Off, Mask, ClearOn, S, value(R));
}
// Needs no row number, since a getter looks only at the image and never at the pending cell. The
// text buffer is unused; the answer is the return value.
template <std::size_t Off, std::uint16_t Mask, bool ClearOn>
int oo_get(void* image, char*) {
  return get_bit(image, Off, Mask, ClearOn);
}

// ---- Whole-field numbers -----------------------------------------------------

enum class Cmp { Signed, Unsigned, Any };

// Both bounds are inclusive. Any skips the comparison entirely, so the lo and hi given with it
// have no effect; rows 100 and 103 use it.
bool in_range(std::int32_t v, Cmp c, long long lo, long long hi) {
  if (c == Cmp::Any) return true;
  // Widening to 64 bits lets one comparison serve both readings of the same cell. A cell of
  // 0xFFFFFFFF is -1 when signed and fails 0 to 65535, but 4294967295 when unsigned and passes row
  // 99's range of 30000 to 4294967295.
  const long long x = c == Cmp::Signed ? static_cast<long long>(v) : static_cast<long long>(static_cast<std::uint32_t>(v));
  return x >= lo && x <= hi;
}

template <int R>
int num_set(char* t) {
  return number_store(R, t);
}
// The limits enforced here are template arguments and are independent of the lo and hi stored in
// the table row. Changing a limit means looking at both.
template <int R, Cmp C, long long Lo, long long Hi>
int num_check() {
  if (!pending(R)) return TCIX_ERR_INVALID_PARAM;
  return in_range(value(R), C, Lo, Hi) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}
// No range test is repeated here, and wr cuts the number to W bytes, so the row's check has to
// have passed before this runs.
template <int R, std::size_t Off, int W>
int num_conv(void* image, int) {
  if (image == nullptr || !pending(R)) return TCIX_ERR_INVALID_PARAM;
  wr(image, Off, W, static_cast<std::uint32_t>(value(R)));
  return TCIX_OK;
}
// A missing image reads as 0, which the caller cannot tell from a field that holds 0.
template <std::size_t Off, int W>
int num_get(void* image, char*) {
  return image == nullptr ? 0 : static_cast<int>(rd(image, Off, W));
}

// ---- Do-nothing callbacks and read hooks -------------------------------------

int noopRead() { return 0; }
// These stand in for callbacks that have nothing to do, so that a row's slots are filled: the
// address state rows, for instance, can be displayed but neither set nor written to the image. The
// closing row of the table uses them too.
int noopSet(char*) { return 0; }
int noopCheck() { return 0; }
int nooptoIFW(void*, int) { return 0; }
int noopGet(void*, char*) { return 0; }

// Gives the pending number itself, with -1 standing for "nothing entered". It looks at the cell
// only and not at the image.
template <int R>
int read_pending() {
  return pending(R) ? value(R) : -1;
}
// Asks about the pending IPv6 switch and not the one in the image, so the IPv6 read hooks below
// depend on row 72 having been filled first.
bool ipv6_pending_on() { return pending(HBAP_ENABLE_IPV6) && value(HBAP_ENABLE_IPV6) == kParamOn; }
// An absent value counts as "not on". The address hooks rely on that: an automatic switch that was
// never entered does not block manual entry.
bool pending_on(int r) { return pending(r) && value(r) == kParamOn; }
// The automatic address switches mean something only with IPv6 on, so this reports an error before
// looking at its own row when row 72 is off or not pending.
template <int R>
int read_auto() {
  if (!ipv6_pending_on()) return TCIX_ERR_INVALID_PARAM;
  return read_pending<R>();
}
// A manual link-local address is wanted only if IPv6 is pending on and row 73 does not have it
// generated. Success here says the row applies; no value is returned.
int read_link_local() {
  return ipv6_pending_on() && !pending_on(HBAP_LOC_LINK_AUTO) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}
// Same rule as for the link-local address, but governed by row 74. It serves all four routable
// address rows, 77 to 80.
int read_routable() {
  return ipv6_pending_on() && !pending_on(HBAP_ROUTABLE_AUTO) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}
// Unlike the two hooks above, this one returns data when the row applies: -1 if no router is
// pending, else the start of its address.
int read_router() {
  if (!ipv6_pending_on() || pending_on(HBAP_LDROUTER_AUTO)) return TCIX_ERR_INVALID_PARAM;
  if (!pending(HBAP_Default_IPv6_Router)) return -1;
  // The cell holds 16 address bytes and not a number, so the first four are copied out rather than
  // read through value().
  std::int32_t first;
  std::memcpy(&first, row(HBAP_Default_IPv6_Router).value, 4);
  return first;
}
int read_trace() {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "HBAParam read");
  return 0;
}

// ---- Adapter-dependent rows --------------------------------------------------

// Rows 9 and 69: nothing reaches the image of a chip without ZIO.
int zioe_conv(void* image, int) {
  // The gate comes before the argument tests and asks about the currently selected port, not the
  // port named in the image. Nonzero means ZIO is not supported.
  if (checkIfZIOSupported() != 0) return TCIX_ERR_INVALID_PARAM;
  if (image == nullptr || !pending(HBAP_FW_ZIO_Enable_Mode)) return TCIX_ERR_INVALID_PARAM;
  return put_bit(image, IFW_AT(FWOptions), 0x4000, false, Strict::Yes, value(HBAP_FW_ZIO_Enable_Mode));
}
int zio_conv(void* image, int flag) {
  if (checkIfZIOSupported() != 0) return TCIX_ERR_INVALID_PARAM;
  // Behind the gate this is an ordinary one-byte field, so the shared converter does the remaining
  // tests and the write.
  return num_conv<HBAP_ZIO, IFW_AT(ZIO), 1>(image, flag);
}

// Row 16: second-generation chips set their own throttle.
int et_set(char* t) {
  // Set, check and convert all repeat this gate, so a throttle entered while an older port was
  // current is still refused if a second-generation port is selected before the write. A missing
  // port gives a nonzero result too and is refused as well.
  if (suppress_4_Gen2Chip() != 0) return TCIX_ERR_INVALID_PARAM;
  return number_store(HBAP_ExeThrottle, t);
}
int et_check() {
  if (suppress_4_Gen2Chip() != 0) return TCIX_ERR_INVALID_PARAM;
  return num_check<HBAP_ExeThrottle, Cmp::Signed, 0, 65535>();
}
int et_conv(void* image, int flag) {
  if (suppress_4_Gen2Chip() != 0) return TCIX_ERR_INVALID_PARAM;
  return num_conv<HBAP_ExeThrottle, DEV_AT(exeThrottle), 2>(image, flag);
}

// Row 13: only the 0x4022 serializes task management.
int stm_check() {
  // "Not applicable" is kept apart from an error: on other models the row is to be skipped, while
  // on the 0x4022 a missing value is a real failure.
  if (!is_model(current(), 0x4022)) return kParamNotApplicable;
  return presence(HBAP_AFW_Serlz_Task_Mngmt);
}

// Row 11.
int dack_check() {
  TCIX_LOG(TCIX_LVL_TRACE, "Entering: %s\n", "AFW_Delayed_Ack check");
  if (!is_model(current(), 0x4022)) return kParamNotApplicable;
  return presence(HBAP_AFW_Delayed_Ack);
}
int dack_conv(void* image, int) {
  // The port is needed only to exist; the model is not looked at here. The bit written is the
  // clear-on bit 0x8000 of the TCP options, so "on" clears it.
  if (current() == nullptr) return TCIX_ERR_BAD_INSTANCE;
  if (image == nullptr || !pending(HBAP_AFW_Delayed_Ack)) return TCIX_ERR_INVALID_PARAM;
  return put_bit(image, DEV_AT(TCPOptions), 0x8000, true, Strict::Yes, value(HBAP_AFW_Delayed_Ack));
}
int dack_get(void* image, char*) {
  const hbaEntry_t* h = current();
  if (h == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // The source of this setting depends on the model. The 0x4032 takes it from the port's
  // separately held parameters, where a set bit means on, and reports 0 if those parameters are
  // not there.
  if (h->hbaModel == 0x4032)
    return h->hbaParms != nullptr && (h->hbaParms->params.ReservedTCPConfig & 0x10000u) != 0 ? 1 : 0;
  // The 0x4010 keeps the setting in the additional firmware options. There, as in the TCP options
  // used for the remaining models, a clear bit means on.
  if (h->hbaModel == 0x4010) return get_bit(image, IFW_AT(addFWOptions), 0x0400, true);
  return get_bit(image, DEV_AT(TCPOptions), 0x8000, true);
}

// Rows 71 and 114: one bit, two adapter classes. The converters find the
// port from the image's own instance byte.
bool image_port_is_4022(void* image, bool* found) {
  // The null test has to come first because the instance number is read out of the image. Through
  // found the caller can tell "no such port" from "a port of another model", which both give
  // false.
  const hbaEntry_t* h = image == nullptr ? nullptr : HBA_getHBA(img(image)->Instance);
  *found = h != nullptr;
  return is_model(h, 0x4022);
}
// A port of model 0x4022 is turned away because row 114 handles the same bit for it. With no port,
// the wrong model or no text, a value that is already pending stays as it was.
int ipv4_set(char* t) {
  const hbaEntry_t* h = current();
  if (h == nullptr || h->hbaModel == 0x4022 || t == nullptr) return kParamNotApplicable;
  return engine_store(HBAP_ENABLE_IPV4, t);
}
int ipv4_check() {
  const hbaEntry_t* h = current();
  if (h == nullptr || h->hbaModel == 0x4022) return kParamNotApplicable;
  return presence(HBAP_ENABLE_IPV4);
}
// The -1 separates "does not apply here" from the normal results, which are 0 for off and 0x8000
// for on.
int ipv4_get(void* image, char*) {
  const hbaEntry_t* h = current();
  if (image == nullptr || h == nullptr || h->hbaModel == 0x4022) return -1;
  return get_bit(image, DEV_AT(IPOptions), 0x8000, false);
}
// Set, check and get go by the selected port, whereas the write goes by the port the image belongs
// to, so an image is judged by its own adapter even when another port is selected.
int ipv4_conv(void* image, int) {
  bool found = false;
  const bool is4022 = image_port_is_4022(image, &found);
  if (!found) {
    TCIX_LOG(TCIX_LVL_TRACE, "ENABLE_IPV4toIFW: no adapter for the image\n");
    return kParamNotApplicable;
  }
  if (is4022) {
    TCIX_LOG(TCIX_LVL_TRACE, "ENABLE_IPV4toIFW: Selected adapter is an 4022 HBA\n");
    return kParamNotApplicable;
  }
  // A missing value is "not applicable" here rather than an error, so that a pass over all rows
  // can go by this one when nothing was entered for it.
  if (!pending(HBAP_ENABLE_IPV4)) return kParamNotApplicable;
  return put_bit(image, DEV_AT(IPOptions), 0x8000, false, Strict::Yes, value(HBAP_ENABLE_IPV4));
}
// All three conditions have to hold before the cell is read; otherwise the result is the same -1
// that read_pending gives for an empty row.
int ipv4_read() {
  const hbaEntry_t* h = current();
  return h != nullptr && h->hbaModel != 0x4022 && pending(HBAP_ENABLE_IPV4) ? value(HBAP_ENABLE_IPV4) : -1;
}
// Mirror image of ipv4_set: accepted only on the 0x4022. At most one of rows 71 and 114 takes a
// value for a given port, which keeps the shared bit from being written twice.
int e4022_set(char* t) {
  if (!is_model(current(), 0x4022) || t == nullptr) return kParamNotApplicable;
  return engine_store(HBAP_ENABLE_4022IPV4, t);
}
// In contrast to ipv4_check, a missing value on the right adapter is "not applicable" here and not
// an invalid parameter.
int e4022_check() {
  if (!is_model(current(), 0x4022) || !pending(HBAP_ENABLE_4022IPV4)) return kParamNotApplicable;
  return TCIX_OK;
}
// Reads the same word and bit as ipv4_get; only the adapter test is reversed.
int e4022_get(void* image, char*) {
  if (image == nullptr || !is_model(current(), 0x4022)) return -1;
  return get_bit(image, DEV_AT(IPOptions), 0x8000, false);
}
int e4022_conv(void* image, int) {
  bool found = false;
  const bool is4022 = image_port_is_4022(image, &found);
  // An unknown port and a port of another model are treated alike here, so both share one message
  // and one result.
  if (!found || !is4022) {
    TCIX_LOG(TCIX_LVL_TRACE, "ENABLE_4022IPV4toIFW: Selected adapter not an 4022 HBA\n");
    return kParamNotApplicable;
  }
  if (!pending(HBAP_ENABLE_4022IPV4)) return kParamNotApplicable;
  return put_bit(image, DEV_AT(IPOptions), 0x8000, false, Strict::Yes, value(HBAP_ENABLE_4022IPV4));
}
int e4022_read() {
  return is_model(current(), 0x4022) && pending(HBAP_ENABLE_4022IPV4) ? value(HBAP_ENABLE_4022IPV4) : -1;
}

// Rows 20 and 21 (22 shares 21) need a current port.
int vlan_check() {
  // The model does not matter for these rows, only that some port is selected; without one the
  // rows are skipped, not failed.
  if (current() == nullptr) return kParamNotApplicable;
  return presence(HBAP_VLAN_Enable);
}
// Tied to row 21's cell, and used by row 22 as well, whose setter and converter also work on row
// 21.
int prio_check() {
  if (current() == nullptr) return kParamNotApplicable;
  return num_check<HBAP_VLAN_User_Priority, Cmp::Signed, 0, 7>();
}

// VLAN tag words: priority in bits 13-15, ID in bits 0-11; bit 12 is cleared.
template <int R, std::size_t Off>
int prio_conv(void* image, int) {
  if (image == nullptr || !pending(R)) return TCIX_ERR_INVALID_PARAM;
  const std::uint32_t w = rd(image, Off, 2);
  // Only the ID bits of the old word survive. Priority 5 on a word of 0x1064 gives 0xA000 + 0x0064
  // = 0xA064: ID 100 is kept and bit 12 is gone. Adding works like OR because the two parts share
  // no bits.
  wr(image, Off, 2, (static_cast<std::uint32_t>(value(R)) << 13) + (w & 0x0FFF));
  return TCIX_OK;
}
// Undoes the shift: 0xA064 masked with 0xE000 is 0xA000, which gives priority 5.
template <std::size_t Off>
int prio_get(void* image, char*) {
  return image == nullptr ? 0 : static_cast<int>((rd(image, Off, 2) & 0xE000) >> 13);
}
template <int R, std::size_t Off>
int vid_conv(void* image, int) {
  if (image == nullptr || !pending(R)) return TCIX_ERR_INVALID_PARAM;
  const std::uint32_t w = rd(image, Off, 2);
  // Here the priority survives and the ID is replaced: ID 200 (0x00C8) on 0xA064 gives 0xA0C8. The
  // value is added without a mask, so an ID above 4095 would spill into the upper bits; the row's
  // check, which stops at 4094, has to come first.
  wr(image, Off, 2, static_cast<std::uint32_t>(value(R)) + (w & 0xE000));
  return TCIX_OK;
}
// Bit 12 and the priority are masked off, so 0xA0C8 reads as 200.
template <std::size_t Off>
int vid_get(void* image, char*) {
  return image == nullptr ? 0 : static_cast<int>(rd(image, Off, 2) & 0x0FFF);
}

// Row 40: the error recovery level is the low two bits of the iSCSI options.
int erl_conv(void* image, int) {
  if (image == nullptr || !pending(HBAP_iSCSI_Error_Recovery_Level)) return TCIX_ERR_INVALID_PARAM;
  // Both level bits are cleared first; otherwise going from level 3 to level 1 would leave bit 1
  // set and still read as 3. The other iSCSI options in this word belong to other rows and are
  // kept.
  std::uint32_t w = rd(image, DEV_AT(iSCSIOptions), 2) & ~0x3u;
  const std::int32_t v = value(HBAP_iSCSI_Error_Recovery_Level);
  // Levels 1 to 3 are stored as their own binary value. Any other number matches none of the tests
  // and leaves the level at 0.
  if (v == 3) w |= 0x3;
  if (v == 2) w |= 0x2;
  if (v == 1) w |= 0x1;
  wr(image, DEV_AT(iSCSIOptions), 2, w);
  return TCIX_OK;
}
int erl_get(void* image, char*) { return image == nullptr ? 0 : static_cast<int>(rd(image, DEV_AT(iSCSIOptions), 2) & 0x3); }

// Rows 56 and 91: the TCP timer scale is bits 1-3.
template <int R, std::size_t Off>
int ts_conv(void* image, int) {
  if (image == nullptr || !pending(R)) return TCIX_ERR_INVALID_PARAM;
  const std::uint32_t w = rd(image, Off, 2);
  // 0xFFF1 keeps everything but bits 1 to 3, and the shift puts the scale there: 5 becomes 0x000A.
  // A scale of 8 would reach bit 4, the window scaling bit of the same word, so the check's limit
  // of 7 matters.
  wr(image, Off, 2, (w & 0xFFF1) | (static_cast<std::uint32_t>(value(R)) << 1));
  return TCIX_OK;
}
// Serves the IPv4 and the IPv6 TCP options alike, since both words keep the scale in the same
// three bits; 0x000A reads as 5.
template <std::size_t Off>
int ts_get(void* image, char*) {
  return image == nullptr ? 0 : static_cast<int>((rd(image, Off, 2) & 0x000E) >> 1);
}

// Row 14.
int lf_conv(void* image, int) {
  if (image == nullptr || !pending(HBAP_Large_Frames)) return TCIX_ERR_INVALID_PARAM;
  const std::int32_t v = value(HBAP_Large_Frames);
  // Refused before the write, since the expression below would otherwise take any value that is
  // not "on" as 1500.
  if (v != kParamOn && v != kParamOff) return TCIX_ERR_INVALID_PARAM;
  // The switch is not stored as a bit; it picks one of two frame sizes, 9000 or 1500 bytes.
  wr(image, IFW_AT(EthernetMTU), 2, v == kParamOn ? 9000 : 1500);
  return TCIX_OK;
}
// Anything but 1500 counts as large frames, so a field of 9000 and one of 0 both read as on.
// Without an image the answer is off.
int lf_get(void* image, char*) { return image != nullptr && rd(image, IFW_AT(EthernetMTU), 2) != 1500 ? 1 : 0; }

// Row 52: a pass without image or value leaves the DHCP switch alone.
int dhcp_conv(void* image, int) {
  if (image == nullptr || !pending(HBAP_TCP_DHCP)) return TCIX_OK;
  return put_bit(image, DEV_AT(TCPOptions), 0x0200, false, Strict::No, value(HBAP_TCP_DHCP));
}

// Row 58: the bit disables window scaling; the pending value is inverted in
// place first, as the main library reads it back that way.
int wse_conv(void* image, int) {
  if (image == nullptr || !pending(HBAP_TCP_Window_Scale_Enable)) return TCIX_OK;
  // The cell itself is changed and not a copy, so a second pass over the same pending value would
  // flip it back. The converter has to run once per entered value.
  auto* v = static_cast<std::int32_t*>(row(HBAP_TCP_Window_Scale_Enable).value);
  *v = *v == kParamOn ? kParamOff : kParamOn;
  // With the value already inverted, the bit is written in its plain sense: an entered "on" has
  // become "off" and clears the bit. The row's getter treats a clear bit as on and so shows what
  // was entered.
  return put_bit(image, DEV_AT(TCPOptions), 0x0010, false, Strict::No, *v);
}

// Row 72.
int ipv6_check() {
  if (!pending(HBAP_ENABLE_IPV6)) return TCIX_ERR_INVALID_PARAM;
  hbaEntry_t* h = current();
  // On a port where IPv6 is suppressed, only switching it off passes. An "on" is refused here,
  // before it can reach the image.
  if (h != nullptr && hba_suppress_IPv6(h) != 0)
    return value(HBAP_ENABLE_IPV6) == kParamOff ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
  return TCIX_OK;
}

// Row 109: the whole listener-discovery mask, which includes bit 0x0001.
int mld_conv(void* image, int) {
  if (image == nullptr || !pending(HBAP_IPv6_MCast_Listnr_Disco_Enable)) return TCIX_OK;
  // All the bits of the mask are switched together. The getter uses the same mask and reports the
  // option as on when at least one of them is set.
  return put_bit(image, IFW_AT(IPv6AddOptions), 0x006D, false, Strict::No, value(HBAP_IPv6_MCast_Listnr_Disco_Enable));
}

// Row 88.
int rxws_conv(void* image, int flag) {
  if (image == nullptr) return TCIX_ERR_INVALID_PARAM;
  return num_conv<HBAP_IPv6_TCP_RxWindowScale, DEV_AT(IPv6TCPRxWindowScale), 1>(image, flag);
}

// Row 115: the window size of second-generation chips.
bool k7x() {
  // Depends on the currently selected instance and not on the image. All four callbacks of the row
  // ask this first, so on other adapters the image word is neither read nor written.
  if (hba_isK7X(HBA_getCurrentInstance()) != 0) return true;
  TCIX_LOG(TCIX_LVL_TRACE, "Not an K7X adapter,so exiting the function.\n");
  return false;
}
// The image keeps this word where the first-generation layout has its
// eighth byte word.
constexpr std::size_t kK7XWin = IFW_AT(InitFwWord8);
int k7x_set(char* t) {
  if (!k7x()) return TCIX_ERR_INVALID_PARAM;
  // Missing text on the right adapter is "not applicable", while the wrong adapter is an error;
  // the adapter is judged first, so it decides when both are true.
  if (t == nullptr) return kParamNotApplicable;
  return number_store(HBAP_K7X_TCP_Max_Window_Size, t);
}
int k7x_check() {
  if (!k7x()) return TCIX_ERR_INVALID_PARAM;
  // The unsigned reading makes a cell of -1 count as 4294967295, which is beyond 65535 and
  // refused.
  return num_check<HBAP_K7X_TCP_Max_Window_Size, Cmp::Unsigned, 0, 65535>();
}
int k7x_conv(void* image, int) {
  if (!k7x()) return TCIX_ERR_INVALID_PARAM;
  if (image == nullptr || !pending(HBAP_K7X_TCP_Max_Window_Size)) return kParamNotApplicable;
  wr(image, kK7XWin, 2, static_cast<std::uint32_t>(value(HBAP_K7X_TCP_Max_Window_Size)));
  return TCIX_OK;
}
int k7x_get(void* image, char*) {
  if (!k7x()) return TCIX_ERR_INVALID_PARAM;
  // With the adapter confirmed, -1 means there is no image; a real window size lies between 0 and
  // 65535 and cannot be mistaken for it.
  return image == nullptr ? -1 : static_cast<int>(rd(image, kK7XWin, 2));
}

// ---- Texts -------------------------------------------------------------------

// The name field takes 224 characters; the engine's text cell holds more, so
// a longer name is refused rather than cut.
constexpr std::size_t kNameChars = 223;
int name_set(char* t) {
  // The length is judged before the engine sees the text. 223 characters leave room for a
  // terminator in the 224-byte field that the converter fills.
  if (t != nullptr && std::strlen(t) > kNameChars) {
    // A name entered earlier is discarded too, so after a refusal the old value cannot be written
    // as if it had been accepted.
    drop(HBAP_iSCSI_Name);
    return TCIX_ERR_INVALID_PARAM;
  }
  return engine_store(HBAP_iSCSI_Name, t);
}
// The alias field takes 32 characters (it may be full, without a
// terminator); a longer alias is refused rather than cut.
constexpr std::size_t kAliasChars = 32;
int alias_set(char* t) {
  // A length of exactly 32 passes and fills the field to its last byte; 33 is refused, and an
  // alias that was pending before goes with it.
  if (t != nullptr && std::strlen(t) > kAliasChars) {
    drop(HBAP_iSCSI_Alias);
    return TCIX_ERR_INVALID_PARAM;
  }
  return engine_store(HBAP_iSCSI_Alias, t);
}
// N is the size of the image field, not of the cell. The copy relies on the setter having refused
// longer texts.
template <int R, std::size_t Off, std::size_t N>
int text_conv(void* image, int) {
  if (image == nullptr || !pending(R)) return TCIX_ERR_INVALID_PARAM;
  // strncpy suits a fixed field: it fills the rest with zeros, so no tail of a longer old text
  // remains, and it adds no terminator when the text takes all N bytes.
  std::strncpy(reinterpret_cast<char*>(static_cast<std::uint8_t*>(image) + Off), static_cast<const char*>(row(R).value),
               N);
  return TCIX_OK;
}
// The caller's buffer needs N + 1 bytes, which is 33 for the alias and 256 for the name as the
// table gives them.
template <std::size_t Off, std::size_t N>
int text_get(void* image, char* out) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  // Emptied before the image is tested, so the caller has a valid text even when there is nothing
  // to read.
  out[0] = '\0';
  if (image == nullptr) return TCIX_OK;
  const auto* src = reinterpret_cast<const char*>(static_cast<const std::uint8_t*>(image) + Off);
  // The field may be full and unterminated, so the search stops after N bytes; the terminator is
  // then added in the caller's buffer.
  const std::size_t n = strnlen(src, N);
  std::memcpy(out, src, n);
  out[n] = '\0';
  return TCIX_OK;
}

// ---- Addresses ---------------------------------------------------------------

// Parses and stores 16 address bytes; a refused text leaves nothing pending.
int store_address(int r, const char* text, int family, bool (*accept)(const std::uint8_t*)) {
  // Missing text leaves a pending address alone, whereas text that is refused below discards it.
  if (text == nullptr) return kParamNotApplicable;
  std::uint8_t b[16] = {};
  // Parsing goes into a local array, so no cell is made until the address has been both understood
  // and accepted.
  if (IPaddStrToUint(text, b, family) != 0) {
    drop(r);
    return TCIX_ERR_ADDRESS_FORMAT;
  }
  // The optional test judges the form of the parsed address and not its spelling, so different
  // ways of writing one address are treated alike. Its refusal has another error code than text
  // that cannot be parsed.
  if (accept != nullptr && !accept(b)) {
    drop(r);
    return TCIX_ERR_INVALID_PARAM;
  }
  // The row's type selects the kind of cell, which has to hold the 16 bytes copied next. If this
  // fails nothing is copied and the engine's error goes back to the caller.
  int rc = FW_GetMem(&row(r).value, row(r).type);
  if (rc != TCIX_OK) return rc;
  std::memcpy(row(r).value, b, 16);
  return TCIX_OK;
}

// Passes family 0 and no form test, unlike the IPv6-only rows, which pass 6. Rows 62 to 65 and 68
// use it.
template <int R>
int addr_set(char* t) {
  return store_address(R, t, 0, nullptr);
}
// Rows 66 and 67 take an empty text as the unspecified address; the
// caller's buffer is left as it is (it may be a single byte).
template <int R>
int addr_set_empty(char* t) {
  // A missing text is handed on as null and stays "not applicable"; only an empty one is replaced,
  // and by a constant rather than by writing into the caller's buffer.
  return store_address(R, t != nullptr && t[0] == '\0' ? "::" : t, 0, nullptr);
}
// SetV6 is given for the address rows that are IPv6 only. The other rows leave the field's type
// word as they find it.
template <int R, std::size_t Off, bool SetV6>
int addr_conv(void* image, int) {
  if (image == nullptr || !pending(R)) return TCIX_ERR_INVALID_PARAM;
  auto* p = static_cast<std::uint8_t*>(image) + Off;
  // All 16 bytes are copied whatever the address kind, so nothing of a longer old address remains
  // behind a short one.
  std::memcpy(p, row(R).value, 16);
  // The type word sits beside the address bytes in the same record; 1 marks them as IPv6, the
  // value addr_get looks for.
  if (SetV6) wr(image, Off + offsetof(ISCSIIPADDR, Type), 2, 1);
  return TCIX_OK;
}
// Row 67 can be entered and checked, but it is never written to the image.
int refuse_conv(void*, int) { return TCIX_ERR_INVALID_PARAM; }
template <std::size_t Off>
int addr_get(void* image, char* out) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  if (image == nullptr) return TCIX_OK;
  const auto* p = static_cast<const std::uint8_t*>(image) + Off;
  // The bytes alone do not tell the address kind, so the type word picks the notation; every type
  // other than 1 is shown as IPv4.
  const bool v6 = rd(image, Off + offsetof(ISCSIIPADDR, Type), 2) == 1;
  IPaddToStr(p, out, v6 ? 6 : 4);
  return TCIX_OK;
}
// For fields that are IPv6 by definition: the type word is not consulted, so the address is shown
// properly even if that word was never set.
template <std::size_t Off>
int v6_get(void* image, char* out) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  if (image == nullptr) return TCIX_OK;
  IPaddToStr(static_cast<const std::uint8_t*>(image) + Off, out, 6);
  return TCIX_OK;
}
// Rows 65 to 67 show an empty text whatever the image holds, and a missing buffer is no error
// here, unlike in the other text getters.
int empty_get(void*, char* out) {
  if (out != nullptr) out[0] = '\0';
  return TCIX_OK;
}

// Link-local: fe80::/64 or ::/64 with the interface ID in the low 8 bytes.
bool link_local_form(const std::uint8_t* b) {
  // Only the first two bytes tell the two permitted prefixes apart; the loop then demands zeros in
  // bytes 2 to 7. fe80::1 and ::1 pass, while fe80:0:0:1::1 fails because byte 7 is 1.
  const bool prefix = (b[0] == 0xFE && b[1] == 0x80) || (b[0] == 0 && b[1] == 0);
  for (int i = 2; i < 8; ++i)
    if (b[i] != 0) return false;
  return prefix;
}
// Refuses all of fe80::/10 and not just fe80::/64: the mask 0xC0 keeps the top two bits of the
// second byte, so fe80 to febf are turned away. Every other address passes.
bool routable_form(const std::uint8_t* b) { return !(b[0] == 0xFE && (b[1] & 0xC0) == 0x80); }

int ll_set(char* t) { return store_address(HBAP_IPv6_Addr_Local_link, t, 6, link_local_form); }
int ll_conv(void* image, int) {
  if (image == nullptr || !pending(HBAP_IPv6_Addr_Local_link)) return TCIX_ERR_INVALID_PARAM;
  // Only the low 8 bytes have a place in the image. The prefix is dropped, so ::1 and fe80::1 are
  // stored alike.
  std::memcpy(img(image)->IPv6InterfaceID, static_cast<const std::uint8_t*>(row(HBAP_IPv6_Addr_Local_link).value) + 8, 8);
  return TCIX_OK;
}
int ll_get(void* image, char* out) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  if (image == nullptr) return TCIX_OK;
  // The prefix is not in the image and is put back here; the initializer sets the remaining bytes
  // to zero. An address entered as ::1 is therefore shown as fe80::1.
  std::uint8_t a[16] = {0xFE, 0x80};
  std::memcpy(a + 8, img(image)->IPv6InterfaceID, 8);
  IPaddToStr(a, out, 6);
  return TCIX_OK;
}
// Refuses link-local addresses, which have their own row. Rows 79 and 80 use the instances of rows
// 77 and 78 and so share their cells.
template <int R>
int routable_set(char* t) {
  return store_address(R, t, 6, routable_form);
}
// No form test: a router may be given by a link-local or by a routable address.
int router_set(char* t) { return store_address(HBAP_Default_IPv6_Router, t, 6, nullptr); }

// ---- Address states ----------------------------------------------------------

template <std::size_t Off, bool Router>
int state_get(void* image, char* out) {
  if (out == nullptr) return TCIX_ERR_INVALID_PARAM;
  out[0] = '\0';
  if (image == nullptr) return TCIX_OK;
  const std::uint32_t s = rd(image, Off, 1);
  // A state byte beyond the end of its name table keeps this default, so the tables are never
  // indexed out of range. Router states have 5 names and address states 7.
  const char* name = "Unknown";
  if (Router && s < 5) name = RouterState[s];
  if (!Router && s < 7) name = AddressState[s];
  // The bound presumes a caller's buffer of at least 256 bytes.
  std::snprintf(out, 256, "%s", name);
  return TCIX_OK;
}

// ---- ACB version, port link rows, beacon ------------------------------------

int acbv_get(void* image, char*) { return image == nullptr ? 0 : static_cast<int>(rd(image, IFW_AT(ACBVersion), 1)); }

// The three link rows work on the port's own entry and not on its settings image. Their callbacks
// must be given an hbaEntry_t; an image passed here would be misread.
hbaEntry_t* port(void* record) { return static_cast<hbaEntry_t*>(record); }
int autoneg_conv(void* record, int) {
  hbaEntry_t* h = port(record);
  if (h == nullptr || !pending(HBAP_Auto_neg_Link_Speed)) return TCIX_ERR_INVALID_PARAM;
  std::uint16_t w = h->portConfigParams.linkWord;
  // Clears bits 15, 13 and 12 before the new pattern goes in; the duplex bit 14 and the speed bits
  // 8 to 11 belong to other rows and stay.
  w = static_cast<std::uint16_t>(w & ~0xB000u);
  // "On" sets all three bits, while any other value sets bit 13 alone. Starting from 0x4200, "on"
  // gives 0xF200 and "off" gives 0x6200.
  w = static_cast<std::uint16_t>(value(HBAP_Auto_neg_Link_Speed) == kParamOn ? (w | 0xB000u) : (w | 0x2000u));
  h->portConfigParams.linkWord = w;
  h->portConfigParams.modified = 1;
  return TCIX_OK;
}
// Bit 15 alone tells the two patterns apart, since bit 13 is set in both. The word is 16 bits
// wide, so the shift leaves 0 or 1.
int autoneg_get(void* record, char*) { return port(record) == nullptr ? 0 : port(record)->portConfigParams.linkWord >> 15; }
int speed_conv(void* record, int) {
  hbaEntry_t* h = port(record);
  if (h == nullptr || !pending(HBAP_Link_Speed)) return TCIX_ERR_INVALID_PARAM;
  // Indexed by the speed code. The bits do not rise with the code: 1 is 0x0200 and 2 is 0x0100.
  // Code 5 sets all four speed bits at once.
  static constexpr std::uint16_t bits[] = {0, 0x0200, 0x0100, 0x0400, 0x0800, 0x0F00};
  const std::int32_t v = value(HBAP_Link_Speed);
  std::uint16_t w = static_cast<std::uint16_t>(h->portConfigParams.linkWord & ~0x0F00u);
  // Guards the array index. The old speed bits are already cleared, so 0x6200 with code 3 becomes
  // 0x6000 and then 0x6400.
  if (v >= 1 && v <= 5) w = static_cast<std::uint16_t>(w | bits[v]);
  h->portConfigParams.linkWord = w;
  h->portConfigParams.modified = 1;
  return TCIX_OK;
}
int speed_get(void* record, char*) {
  if (port(record) == nullptr) return 0;
  const std::uint16_t w = port(record)->portConfigParams.linkWord;
  // Tested from the highest code down, so with several bits set the first match wins: 0x0F00,
  // written for code 5, reads back as 4. No speed bit at all gives 0.
  if ((w & 0x0800) != 0) return 4;
  if ((w & 0x0400) != 0) return 3;
  if ((w & 0x0200) != 0) return 1;
  if ((w & 0x0100) != 0) return 2;
  return 0;
}
int flow_conv(void* record, int) {
  hbaEntry_t* h = port(record);
  if (h == nullptr || !pending(HBAP_Duplex_Full)) return TCIX_ERR_INVALID_PARAM;
  std::uint16_t w = h->portConfigParams.linkWord;
  // Touches bit 14 only. Speed and auto-negotiation share this word, which is why each link
  // converter reads it, changes its own bits and writes it back.
  w = static_cast<std::uint16_t>(value(HBAP_Duplex_Full) == kParamOn ? (w | 0x4000u) : (w & ~0x4000u));
  h->portConfigParams.linkWord = w;
  h->portConfigParams.modified = 1;
  return TCIX_OK;
}
int flow_get(void* record, char*) {
  return port(record) == nullptr ? 0 : (port(record)->portConfigParams.linkWord >> 14) & 1;
}

// The row's type is text, so the word is stored as typed and is judged only in check_beacon.
int set_beacon(char* t) {
  if (t == nullptr) return kParamNotApplicable;
  return engine_store(HBAP_iSCSI_Beaconing_Test, t);
}
int check_beacon() {
  if (!pending(HBAP_iSCSI_Beaconing_Test)) {
    TCIX_LOG(TCIX_LVL_TRACE, "HBAParam[PORT_ISCSI_BEACONING].value is NULL\n");
    return TCIX_ERR_INVALID_PARAM;
  }
  const char* t = static_cast<const char*>(row(HBAP_iSCSI_Beaconing_Test).value);
  // Case does not matter, but the whole word must match: "ON" passes and "1" does not. The row's
  // converter does nothing, so this value never reaches the image.
  return strcasecmp(t, "on") == 0 || strcasecmp(t, "off") == 0 ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

}  // namespace

// ---- The table ---------------------------------------------------------------

// Value types of the row kinds; RO adds the read-only bit.
#define T_ONOFF kParamOnOff
#define T_NUM kParamNumber
// For the four-byte timers, whose full range goes beyond a signed 32-bit number.
#define T_UNUM kParamUnsigned
#define T_TEXT kParamText
#define T_ADDR kParamAddress
#define T_V6 kParamIPv6Address
// Added with OR to a value type, so code that wants the bare type has to mask it off, and code
// that wants this bit has to test for it alone.
#define RO kParamReadOnly

// The value pointer starts null, so nothing is pending in a fresh table. The lo and hi here are
// stored in the row only and do not drive its check: row 99 stores 0 and -1, while its check
// accepts 30000 to 4294967295.
#define ROW(id, name, alias, type, acb, rd_, set_, chk_, conv_, get_, mask, lo, hi) \
  {id, name, alias, nullptr, nullptr, type, acb, rd_, set_, chk_, conv_, get_, 0, mask, lo, hi}
// An on/off option bit: word offset, mask, whether clear means on, strictness.
#define OO(id, name, alias, type, acb, mask, off, bit, clr, strict, rd_)                                          \
  ROW(id, name, alias, type, acb, rd_, oo_set<id>, oo_check<id>, (oo_conv<id, off, bit, clr, Strict::strict>), \
      (oo_get<off, bit, clr>), mask, 0, 1)
// A whole-field number.
#define NUM(id, name, alias, type, acb, mask, lo, hi, off, w, cmp, clo, chi)                                        \
  ROW(id, name, alias, type, acb, noopRead, num_set<id>, (num_check<id, Cmp::cmp, clo, chi>), (num_conv<id, off, w>), \
      (num_get<off, w>), mask, lo, hi)

// Short names for the 16-bit option words. Those built with IFW_AT lie in the image itself, the
// DEV_AT ones in its nested device record. Several rows share each word, so their converters
// change single bits and never the whole word.
#define FWO IFW_AT(FWOptions)
#define AFWO IFW_AT(addFWOptions)
#define IPO DEV_AT(IPOptions)
#define ISO DEV_AT(iSCSIOptions)
#define TCPO DEV_AT(TCPOptions)
#define V6TCPO DEV_AT(IPv6TCPOptions)
#define V6O DEV_AT(IPv6Options)
#define V6AO IFW_AT(IPv6AddOptions)

extern "C" {

// A row's id equals its position, because row() and the templates index the array by id; a row
// inserted in the middle would shift all later cells. Some rows are second names and use another
// row's cell: 22 uses 21, 25 uses 26, 79 uses 77 and 80 uses 78. The closing row has id -1 and
// mask 0, which ends the loops.
ZV_EXPORT paramEntry_t HBAParam[kHbaParamSlots] = {
    OO(0, "FW_Marker", "FWM", T_ONOFF | RO, 0, 0x200810, FWO, 0x0400, true, Yes, noopRead),
    OO(1, "FW_Stat_Alarm", "FWSA", T_ONOFF | RO, 0, 0x200810, FWO, 0x0200, false, Yes, noopRead),
    OO(2, "FW_Accept_AEN", "FWAAEN", T_ONOFF | RO, 0, 0x200810, FWO, 0x0100, false, Yes, noopRead),
    OO(3, "FW_Access_Control", "FWAC", T_ONOFF | RO, 0, 0x200810, FWO, 0x0080, false, Yes, noopRead),
    OO(4, "FW_Session_Mode", "FWSM", T_ONOFF | RO, 0, 0x200810, FWO, 0x0040, false, Yes, noopRead),
    OO(5, "FW_Initiator_Mode", "FWIM", T_ONOFF | RO, 0, 0x200810, FWO, 0x0020, false, Yes, noopRead),
    OO(6, "FW_Target_Mode", "FWTM", T_ONOFF | RO, 0, 0x200810, FWO, 0x0010, false, Yes, noopRead),
    OO(7, "FW_Fast_Posting", "FWP", T_ONOFF | RO, 0, 0x200810, FWO, 0x0008, false, Yes, noopRead),
    OO(8, "FW_Sense_Buffer_Desc", "FWSB", T_ONOFF | RO, 0, 0x200810, FWO, 0x0002, false, Yes, noopRead),
    ROW(9, "FW_ZIO_Enable_Mode", "ZIOE", T_ONOFF, 0, noopRead, oo_set<9>, oo_check<9>, zioe_conv,
        (oo_get<FWO, 0x4000, false>), 0x200810, 0, 1),
    OO(10, "AFW_Device_Timeouts", "AFWDT", T_ONOFF, 0, 0x200810, AFWO, 0x0008, true, Yes, noopRead),
    ROW(11, "AFW_Delayed_Ack", "AFDACK", T_ONOFF, 1, read_trace, oo_set<11>, dack_check, dack_conv, dack_get, 0x400810,
        0, 1),
    OO(12, "AFW_AutoConnect", "AFWA", T_ONOFF, 0, 0x200810, AFWO, 0x0002, true, Yes, noopRead),
    ROW(13, "AFW_Serlz_Task_Mngmt", "AFWSTM", T_ONOFF, 0, noopRead, oo_set<13>, stm_check,
        (oo_conv<13, AFWO, 0x0400, false, Strict::Yes>), (oo_get<AFWO, 0x0400, false>), 0x201000, 0, 1),
    ROW(14, "Large_Frames", "LRGFRM", T_ONOFF, 0, noopRead, oo_set<14>, oo_check<14>, lf_conv, lf_get, 0x201080, 0, 1),
    NUM(15, "DevType", "DT", T_NUM | RO, 0, 0x200880, 0, 65535, DEV_AT(deviceType), 2, Signed, 0, 65535),
    ROW(16, "ExeThrottle", "ET", T_NUM, 0, noopRead, et_set, et_check, et_conv, (num_get<DEV_AT(exeThrottle), 2>),
        0x200880, 0, 65535),
    NUM(17, "FirstBurstLen", "FB", T_NUM, 1, 0x200880, 1, 65535, DEV_AT(firstBurstSize), 2, Signed, 0, 32767),
    OO(18, "IP_Fragmentation", "IPF", T_ONOFF | RO, 1, 0x400800, IPO, 0x0010, true, Yes, noopRead),
    OO(19, "IP_ARP_Redirect", "IPARP", T_ONOFF, 1, 0x400800, IPO, 0x0004, false, Yes, noopRead),
    ROW(20, "VLAN_Enable", "VLAN", T_ONOFF, 1, noopRead, oo_set<20>, vlan_check,
        (oo_conv<20, IPO, 0x2000, false, Strict::Yes>), (oo_get<IPO, 0x2000, false>), 0x400800, 0, 1),
    ROW(21, "VLAN_User_Priority", "VLANUPRIOR", T_NUM, 1, noopRead, num_set<21>, prio_check,
        (prio_conv<21, IFW_AT(TCI)>), prio_get<IFW_AT(TCI)>, 0x800, 0, 7),
    ROW(22, "802.1pPriority", "802.1p", T_NUM, 1, noopRead, num_set<21>, prio_check, (prio_conv<21, IFW_AT(TCI)>),
        prio_get<IFW_AT(TCI)>, 0x400800, 0, 7),
    ROW(23, "VLAN_ID", "VLANID", T_NUM, 1, noopRead, num_set<23>, (num_check<23, Cmp::Signed, 0, 4094>),
        (vid_conv<23, IFW_AT(TCI)>), vid_get<IFW_AT(TCI)>, 0x400800, 0, 4095),
    OO(24, "Gratuitous_ARP", "GRARP", T_ONOFF, 1, 0x400000, IPO, 0x1000, false, Yes, noopRead),
    ROW(25, "Enable_Type_of_Service", "TOFS_ENABLE", T_ONOFF, 1, noopRead, oo_set<26>, oo_check<26>,
        (oo_conv<26, IPO, 0x4000, false, Strict::Yes>), (oo_get<IPO, 0x4000, false>), 0x400000, 0, 1),
    OO(26, "IPv4_TOS_ENABLE", "TOS_ENABLE", T_ONOFF, 1, 0x800, IPO, 0x4000, false, Yes, noopRead),
    OO(27, "Force_Negotiate_Main_iSCSI_Keys", "FNMIK", T_ONOFF, 1, 0x100804, ISO, 0x8000, false, Yes, noopRead),
    OO(28, "iSCSI_Send_Markers", "ISM", T_ONOFF | RO, 1, 0x100804, ISO, 0x4000, false, Yes, noopRead),
    OO(29, "iSCSI_Header_Digests", "IHD", T_ONOFF, 1, 0x100804, ISO, 0x2000, false, Yes, noopRead),
    OO(30, "iSCSI_Data_Digests", "IDD", T_ONOFF, 1, 0x100804, ISO, 0x1000, false, Yes, noopRead),
    OO(31, "iSCSI_Immediate_Data", "IID", T_ONOFF, 1, 0x100804, ISO, 0x0800, false, Yes, noopRead),
    OO(32, "iSCSI_Initial_R2T", "IIR2T", T_ONOFF, 1, 0x100804, ISO, 0x0400, false, Yes, noopRead),
    OO(33, "iSCSI_Data_Seq_In_Order", "IDSIO", T_ONOFF | RO, 1, 0x100804, ISO, 0x0200, false, Yes, noopRead),
    OO(34, "iSCSI_Data_PDU_In_Order", "ISDPIO", T_ONOFF | RO, 1, 0x100804, ISO, 0x0100, false, Yes, noopRead),
    OO(35, "iSCSI_CHAP_Auth", "ICA", T_ONOFF | RO, 1, 0x100804, ISO, 0x0080, false, Yes, noopRead),
    OO(36, "iSCSI_Bidi_CHAP_Auth", "IBCA", T_ONOFF | RO, 1, 0x100804, ISO, 0x0010, false, Yes, noopRead),
    OO(37, "iSCSI_Snack", "ISNACK", T_ONOFF, 1, 0x100004, ISO, 0x0040, false, Yes, noopRead),
    OO(38, "iSCSI_Discovery_Logout", "ID", T_ONOFF, 1, 0x100404, ISO, 0x0020, false, Yes, noopRead),
    OO(39, "iSCSI_Strict_Login", "IS", T_ONOFF, 1, 0x100404, ISO, 0x0004, false, Yes, noopRead),
    ROW(40, "iSCSI_Error_Recovery_Level", "IER", T_NUM | RO, 0, noopRead, num_set<40>,
        (num_check<40, Cmp::Signed, 0, 3>), erl_conv, erl_get, 0x100804, 0, 3),
    NUM(41, "KeepAliveTO", "KATO", T_NUM, 0, 0x200880, 0, 65535, DEV_AT(keepAliveTimeout), 2, Signed, 0, 65535),
    NUM(42, "DefaultTime2Retain", "DT2R", T_NUM | RO, 0, 0x200880, 0, 65535, DEV_AT(DefaultTime2Retain), 2, Signed, 0,
        65535),
    NUM(43, "DefaultTime2Wait", "DT2W", T_NUM | RO, 0, 0x200880, 0, 65535, DEV_AT(DefaultTime2Wait), 2, Signed, 0,
        65535),
    NUM(44, "MaxBurstLen", "MBL", T_NUM, 1, 0x200880, 1, 65535, DEV_AT(maxBurstSize), 2, Signed, 1, 65535),
    NUM(45, "MaxOutstandingR2T", "MOR2T", T_NUM, 1, 0x200880, 1, 65535, DEV_AT(maxOutstandingR2T), 2, Signed, 1, 65535),
    NUM(46, "MaxRxDataSegmentLen", "MRXDS", T_NUM | RO, 1, 0x200880, 1, 65535, DEV_AT(MaxRxDataSegmentLen), 2, Signed,
        1, 65535),
    NUM(47, "Port", "PORT", T_NUM | RO, 1, 0x200880, 0, 65535, DEV_AT(portNumber), 2, Signed, 0, 65535),
    OO(48, "TCP_SLP_Use_DA", "SLPDA", T_ONOFF, 1, 0x80000000, TCPO, 0x2000, false, No, read_pending<48>),
    OO(49, "TCP_Auto_Discovery", "SLPADIS", T_ONOFF, 1, 0x80000000, TCPO, 0x1000, false, No, noopRead),
    OO(50, "TCP_SLP_UA", "SLPUA", T_ONOFF, 1, 0x80000000, TCPO, 0x0800, false, No, read_pending<50>),
    OO(51, "TCP_SLP_SA", "SLPSA", T_ONOFF, 1, 0x80000000, TCPO, 0x0400, false, No, noopRead),
    ROW(52, "TCP_DHCP", "TCPDHCP", T_ONOFF, 1, read_pending<52>, oo_set<52>, oo_check<52>, dhcp_conv, getTCPDHCP,
        0x400402, 0, 1),
    OO(53, "TCP_DNS_Via_DHCP", "DNSDHCP", T_ONOFF, 1, 0x80000000, TCPO, 0x0100, false, No, read_pending<53>),
    OO(54, "TCP_SLP_DA_Via_DHCP", "DADHCP", T_ONOFF, 1, 0x80000000, TCPO, 0x0080, false, No, read_pending<54>),
    OO(55, "TCP_Nagle", "TCPN", T_ONOFF, 1, 0x400402, TCPO, 0x0020, true, No, noopRead),
    ROW(56, "TCP_Timer_Scale", "TCPTS", T_NUM | RO, 1, noopRead, num_set<56>, (num_check<56, Cmp::Signed, 0, 7>),
        (ts_conv<56, TCPO>), ts_get<TCPO>, 0x400802, 0, 7),
    ROW(57, "TCP_Time_Stamp", "TCPTMS", T_ONOFF, 1, noopRead, oo_set<57>, oo_check<57>,
        (oo_conv<57, TCPO, 0x0001, false, Strict::No>), (oo_get<TCPO, 0x0001, false>), 0x400802, 0, 7),
    ROW(58, "TCP_Window_Scale_Enable", "WINSCALEEN", T_ONOFF, 1, read_pending<58>, oo_set<58>, oo_check<58>, wse_conv,
        (oo_get<TCPO, 0x0010, true>), 0x400000, 0, 1),
    NUM(59, "TCP_Window_Scale", "WINSCALE", T_NUM, 1, 0x400802, 0, 14, IFW_AT(TCPWindowScaleFactor), 1, Unsigned, 0,
        14),
    ROW(60, "iSCSI_Name", "INAME", T_TEXT, 1, noopRead, name_set, oo_check<60>,
        (text_conv<60, IFW_AT(iSCSIName), 224>), (text_get<IFW_AT(iSCSIName), 255>), 0x100802, 1, 224),
    ROW(61, "iSCSI_Alias", "IALS", T_TEXT, 1, noopRead, alias_set, oo_check<61>, (text_conv<61, IFW_AT(Alias), 32>),
        (text_get<IFW_AT(Alias), 32>), 0x100404, 0, 32),
    ROW(62, "IP_Address", "IPAD", T_ADDR, 1, noopRead, addr_set<62>, oo_check<62>,
        (addr_conv<62, IFW_AT(IPAddr), false>), addr_get<IFW_AT(IPAddr)>, 0x408, 0, 16),
    ROW(63, "IP_Subnet_Mask", "IPSM", T_ADDR, 1, noopRead, addr_set<63>, oo_check<63>,
        (addr_conv<63, IFW_AT(SubnetMask), false>), addr_get<IFW_AT(SubnetMask)>, 0x408, 0, 4),
    ROW(64, "IP_Gateway", "IPGW", T_ADDR, 1, noopRead, addr_set<64>, oo_check<64>,
        (addr_conv<64, IFW_AT(Gateway), false>), addr_get<IFW_AT(Gateway)>, 0x408, 0, 4),
    ROW(65, "Primary_DNS", "PDNS", T_ADDR, 0, noopRead, addr_set<65>, oo_check<65>,
        (addr_conv<65, IFW_AT(PrimaryDNS), false>), empty_get, 0x80000000, 0, 4),
    ROW(66, "Secondary_DNS", "SDNS", T_ADDR | RO, 0, noopRead, addr_set_empty<66>, oo_check<66>,
        (addr_conv<66, IFW_AT(SecondaryDNS), false>), empty_get, 0x400440, 0, 4),
    ROW(67, "Secondary_IP_Address", "SIPAD", T_ADDR | RO, 0, noopRead, addr_set_empty<67>, oo_check<67>, refuse_conv,
        empty_get, 0x400408, 0, 16),
    ROW(68, "SLP_Address", "SLPA", T_ADDR, 0, noopRead, addr_set<68>, oo_check<68>,
        (addr_conv<68, IFW_AT(SLPDAAddr), false>), addr_get<IFW_AT(SLPDAAddr)>, 0x80000000, 0, 4),
    ROW(69, "ZIO", "ZIO", T_NUM, 0, noopRead, num_set<69>, (num_check<69, Cmp::Signed, 2, 16>), zio_conv,
        (num_get<IFW_AT(ZIO), 1>), 0x200800, 2, 16),
    NUM(70, "Task_Management_Timeout", "TMTO", T_NUM, 1, 0x400402, 0, 65535, DEV_AT(taskMngmntTimeout), 2, Unsigned, 0,
        65535),
    ROW(71, "ENABLE_IPV4", "EIPV4", T_ONOFF, 1, ipv4_read, ipv4_set, ipv4_check, ipv4_conv, ipv4_get, 0x402, 0, 1),
    ROW(72, "ENABLE_IPV6", "EIPV6", T_ONOFF, 1, read_pending<72>, oo_set<72>, ipv6_check,
        (oo_conv<72, V6O, 0x8000, false, Strict::No>), (oo_get<V6O, 0x8000, false>), 0x808402, 0, 1),
    OO(73, "LOC_LINK_AUTO", "LOCLA", T_ONOFF, 1, 0x808402, V6AO, 0x0001, false, No, read_auto<73>),
    OO(74, "ROUTABLE_AUTO", "RAUTO", T_ONOFF, 1, 0x808402, V6AO, 0x0002, false, No, read_auto<74>),
    OO(75, "LDROUTER_AUTO", "LDRA", T_ONOFF, 1, 0x808402, V6AO, 0x0010, false, No, read_auto<75>),
    ROW(76, "IPv6_Addr_Local_link", "IPLL", T_V6, 1, read_link_local, ll_set, oo_check<76>, ll_conv, ll_get, 0x808000,
        0, 8),
    ROW(77, "IPv6_Addr_Routable0", "IPR0", T_V6, 1, read_routable, routable_set<77>, oo_check<77>,
        (addr_conv<77, IFW_AT(IPv6Address0), true>), v6_get<IFW_AT(IPv6Address0)>, 0x8000, 0, 16),
    ROW(78, "IPv6_Addr_Routable1", "IPR1", T_V6, 1, read_routable, routable_set<78>, oo_check<78>,
        (addr_conv<78, IFW_AT(IPv6Address1), true>), v6_get<IFW_AT(IPv6Address1)>, 0x8000, 0, 16),
    ROW(79, "IPv6_Routable_Addr_1", "IP6RT1", T_V6, 1, read_routable, routable_set<77>, oo_check<77>,
        (addr_conv<77, IFW_AT(IPv6Address0), true>), v6_get<IFW_AT(IPv6Address0)>, 0x80A000, 0, 16),
    ROW(80, "IPv6_Routable_Addr_2", "IP6RT2", T_V6, 1, read_routable, routable_set<78>, oo_check<78>,
        (addr_conv<78, IFW_AT(IPv6Address1), true>), v6_get<IFW_AT(IPv6Address1)>, 0x80A000, 0, 16),
    ROW(81, "Default_IPv6_Router", "IPRR", T_V6, 1, read_router, router_set, oo_check<81>,
        (addr_conv<81, IFW_AT(IPv6DefaultRouterIPAddr), true>), v6_get<IFW_AT(IPv6DefaultRouterIPAddr)>, 0x808002, 0,
        16),
    NUM(82, "IPv4TOS", "IPV4TOS", T_NUM, 1, 0x400880, 0, 255, DEV_AT(IPv4TOS), 1, Signed, 0, 255),
    NUM(83, "IPv4TTL", "IPV4TTL", T_NUM, 1, 0x400880, 0, 255, DEV_AT(IPv4TTL), 1, Signed, 0, 255),
    NUM(84, "IPv6_Port", "IPV6PORT", T_NUM, 1, 0x808000, 0, 65535, DEV_AT(IPv6PortNumber), 2, Signed, 0, 65535),
    OO(85, "IPv6_VLAN_Tagging_Enable", "IPV6VTE", T_ONOFF, 1, 0x80000000, V6O, 0x2000, false, No, noopRead),
    OO(86, "IPv6_Gratuitious_Neighbor_Ad_Enable", "IPV6GNAE", T_ONOFF, 1, 0x808000, V6O, 0x1000, false, No, noopRead),
    OO(87, "IPv6_Redirect_Enable", "IPV6RDE", T_ONOFF, 1, 0x808000, V6O, 0x0002, false, No, noopRead),
    ROW(88, "IPv6_TCP_RxWindowScale", "TCPV6SWS", T_NUM, 1, read_pending<88>, num_set<88>,
        (num_check<88, Cmp::Unsigned, 0, 14>), rxws_conv, (num_get<DEV_AT(IPv6TCPRxWindowScale), 1>), 0x80000000, 0,
        14),
    OO(89, "IPv6_Nagle", "TCPV6ND", T_ONOFF, 1, 0x810000, V6TCPO, 0x0020, true, No, noopRead),
    OO(90, "IPv6_TCP_Window_Scale_Enable", "TCPV6WSE", T_ONOFF | RO, 1, 0x80000000, V6TCPO, 0x0010, true, No, noopRead),
    ROW(91, "IPV6_TCP_Timer_Scale", "TCPV6TS", T_NUM | RO, 1, noopRead, num_set<91>, (num_check<91, Cmp::Signed, 0, 7>),
        (ts_conv<91, V6TCPO>), ts_get<V6TCPO>, 0x810800, 0, 7),
    OO(92, "IPv6_TCP_Time_Stamp", "TCPV6TST", T_ONOFF, 1, 0x810800, V6TCPO, 0x0001, false, No, noopRead),
    NUM(93, "IPv6_TCP_Window_Scale", "IPV6TCPWS", T_NUM, 1, 0x820800, 0, 14, IFW_AT(IPv6TCPWindowScale), 1, Unsigned, 0,
        14),
    ROW(94, "IPv6_VLAN_ID", "IPV6VLANID", T_NUM, 1, noopRead, num_set<94>, (num_check<94, Cmp::Signed, 0, 4094>),
        (vid_conv<94, IFW_AT(IPv6VLANTagControlInfo)>), vid_get<IFW_AT(IPv6VLANTagControlInfo)>, 0x820800, 0, 4095),
    ROW(95, "IPv6_VLAN_User_Priority", "IPV6VLANUP", T_NUM, 1, noopRead, num_set<95>,
        (num_check<95, Cmp::Signed, 0, 7>), (prio_conv<95, IFW_AT(IPv6VLANTagControlInfo)>),
        prio_get<IFW_AT(IPv6VLANTagControlInfo)>, 0x820800, 0, 7),
    OO(96, "IPv6_VLAN_Enable", "IPV6VLANEN", T_ONOFF, 1, 0x820800, V6O, 0x2000, false, No, noopRead),
    NUM(97, "IPv6_Traffic_Class", "IPV6TC", T_NUM, 1, 0x820800, 0, 255, DEV_AT(IPv6TrafficClass), 1, Unsigned, 0, 255),
    NUM(98, "IPv6_Hop_Limit", "IPV6HL", T_NUM, 1, 0x820800, 0, 255, IFW_AT(IPv6HopLimit), 1, Unsigned, 0, 255),
    NUM(99, "IPv6_ND_Reachable_Timer", "IPV6NDRT", T_UNUM, 1, 0x820800, 0, -1, IFW_AT(IPv6NDReachableTimeMSec), 4,
        Unsigned, 30000, 4294967295LL),
    NUM(100, "IPv6_ND_Retransmit_Timer", "IPV6NDRET", T_UNUM, 1, 0x820800, 0, -1, IFW_AT(IPv6NDRetransTimerMSec), 4, Any,
        0, 0),
    NUM(101, "IPv6_ND_Stale_Timeout", "IPV6STO", T_UNUM, 1, 0x820800, 0, -1, IFW_AT(IPv6NDStaleTimeoutMSec), 4, Unsigned,
        60000, 4294967295LL),
    NUM(102, "IPv6_DAD_Count", "IPV6DAD", T_NUM, 1, 0x820800, 0, 255, IFW_AT(IPv6DadCount), 1, Unsigned, 0, 255),
    NUM(103, "IPv6_Router_Advertised_MTU", "IPV6RAMTU", T_NUM | RO, 1, 0x820800, 0, -1, IFW_AT(IPv6RouterAdvLinkMTU), 4,
        Any, 0, 0),
    ROW(104, "IPv4_Address_State", "IPV4IPSTATE", T_TEXT | RO, 1, noopRead, noopSet, noopCheck, nooptoIFW,
        (state_get<IFW_AT(IPv4AddrState), false>), 0x420800, 0, 255),
    ROW(105, "IPv6_Link_Loc_Address_State", "IPV6LLIPSTATE", T_TEXT | RO, 1, noopRead, noopSet, noopCheck, nooptoIFW,
        (state_get<IFW_AT(IPv6LinkLocalAddrState), false>), 0x820800, 0, 255),
    ROW(106, "IPv6_Address0_State", "IPV6ADDR0STATE", T_TEXT | RO, 1, noopRead, noopSet, noopCheck, nooptoIFW,
        (state_get<IFW_AT(IPv6Address0State), false>), 0x820800, 0, 255),
    ROW(107, "IPv6_Address1_State", "IPV6ADDR1STATE", T_TEXT | RO, 1, noopRead, noopSet, noopCheck, nooptoIFW,
        (state_get<IFW_AT(IPv6Address1State), false>), 0x820800, 0, 255),
    ROW(108, "IPv6_Default_Router_State", "IPV6DRSTATE", T_TEXT | RO, 1, noopRead, noopSet, noopCheck, nooptoIFW,
        (state_get<IFW_AT(IPv6DefaultRouterState), true>), 0x820800, 0, 255),
    ROW(109, "IPv6_MCast_Listnr_Disco_Enable", "IPV6MLDEN", T_ONOFF, 1, noopRead, oo_set<109>, oo_check<109>, mld_conv,
        (oo_get<V6AO, 0x006D, false>), 0x820800, 0, 1),
    ROW(110, "Auto-neg_Link_Speed", "AUTONEG", T_ONOFF, 1, noopRead, oo_set<110>, oo_check<110>, autoneg_conv,
        autoneg_get, 0x40000, 0, 1),
    // Only the five speed codes: any other number would leave the port
    // with no speed at all.
    ROW(111, "Link_Speed", "LNKSPD", T_NUM, 1, noopRead, num_set<111>, (num_check<111, Cmp::Signed, 1, 5>), speed_conv,
        speed_get, 0x40000, 0, 1),
    ROW(112, "Duplex_Full", "DUPLEXFULL", T_ONOFF, 1, noopRead, oo_set<112>, oo_check<112>, flow_conv, flow_get, 0x40000,
        0, 1),
    ROW(113, "ACB_Version", "ACBV", T_NUM | RO, 1, noopRead, oo_set<113>, noopCheck, nooptoIFW, acbv_get, 0x200802, 1,
        2),
    ROW(114, "ENABLE_4022IPV4", "E4022IPV4", T_ONOFF, 1, e4022_read, e4022_set, e4022_check, e4022_conv, e4022_get,
        0x200402, 0, 1),
    ROW(115, "K7X_TCP_Max_Window_Size", "K7XWINSIZ", T_NUM, 0, read_trace, k7x_set, k7x_check, k7x_conv, k7x_get,
        0x400802, 0, 65535),
    ROW(116, "iSCSI Beaconing Test", "ISCSIBEACONING", T_TEXT, 0, noopRead, set_beacon, check_beacon, nooptoIFW, noopGet,
        0x80000000, 0, 1),
    ROW(-1, nullptr, nullptr, 5, 0, noopRead, noopSet, noopCheck, nooptoIFW, noopGet, 0, -1, -1),
};

// ---- Gates -------------------------------------------------------------------

ZV_API int checkIfZIOSupported(void) {
  const hbaEntry_t* h = current();
  // Zero means supported, so callers test for nonzero to refuse. The explicit null test is needed
  // because gen2 is false without a port, which would otherwise count as support.
  return h != nullptr && !gen2(h) ? TCIX_OK : TCIX_ERR_INVALID_PARAM;
}

// The rows only the 0x4022 adapter has: 0 when the current port is one,
// else "not applicable", so displays and prompts skip them elsewhere.
namespace {
// With no port selected the model test fails as well, so the rows are skipped then too.
int only_4022() { return is_model(current(), 0x4022) ? static_cast<int>(TCIX_OK) : kParamNotApplicable; }
}  // namespace
// Three exported names for one rule, one for each of rows 114, 13 and 11.
ZV_API int checkENABLE_4022IPV4(void) { return only_4022(); }
ZV_API int checkAFWSTM(void) { return only_4022(); }
ZV_API int checkAFWDACK(void) { return only_4022(); }

ZV_API int suppress_4_Gen2Chip(void) {
  const hbaEntry_t* h = current();
  // No port has its own error code here, but it is nonzero like the second-generation result, so
  // callers that only test for nonzero suppress the setting in both cases.
  if (h == nullptr) return TCIX_ERR_BAD_INSTANCE;
  return gen2(h) ? TCIX_ERR_INVALID_PARAM : TCIX_OK;
}

// The DHCP switch of an image, read by name across the system.
ZV_API int getTCPDHCP(void* image, char*) { return get_bit(image, DEV_AT(TCPOptions), 0x0200, false); }

ZV_API void show_HBAParam(void) {
  // Runs to the closing row and not to the array's size.
  for (int i = 0; HBAParam[i].id != -1; ++i) {
    const paramEntry_t& r = HBAParam[i];
    std::printf("ro=%d %-40s %-10s acb=%d\n", (r.type & kParamReadOnly) != 0 ? 1 : 0, r.name, r.alias, r.acb);
  }
  std::fflush(stdout);
}

// ---- Group operations --------------------------------------------------------

namespace {
// The option table is reached through the value cell of the first paramTable row. A null result
// means that there is no paramTable or that the cell is empty, and each caller decides what to do
// then.
paramEntry_t* option_table() {
  return paramTable != nullptr ? static_cast<paramEntry_t*>(paramTable[0].value) : nullptr;
}
}  // namespace

// Takes the group's current settings from the port's image and enters them as pending values, as
// if they had been typed. A later conversion then writes back what was there, except where a value
// has been changed in between.
ZV_API int update_HBAParam_By_Grp(std::uint32_t group) {
  hbaEntry_t* h = current();
  paramEntry_t* table = option_table();
  char text[256] = {};
  if (h == nullptr || h->IFW == nullptr || table == nullptr) {
    TCIX_LOG(TCIX_LVL_TRACE,
             "The above condition dataStruct != NULL && dataStruct->IFW !=NULL && dataStruct->IFW->IFW_image != NULL && "
             "pt != NULL fails.\n");
    return kParamNotApplicable;
  }
  int rc = TCIX_OK;
  // A mask of 0 ends the walk as well as the closing id, so a row with no group hides every row
  // behind it.
  for (int i = 0; table[i].id != -1 && table[i].mask != 0; ++i) {
    paramEntry_t& r = table[i];
    // All bits of the requested group must be present, not just one: group 0x800002 picks a row
    // with mask 0x808402 but not one with 0x800000. Group 0 picks every row.
    if ((r.mask & group) != group) continue;
    TCIX_LOG(TCIX_LVL_TRACE, "update_HBAParam_By_Grp: setting %s=\"%s\"\n", r.name, text);
    // The row's image value is turned into text because the setters accept only text. If that
    // fails, the row is passed over and keeps whatever was pending.
    if (HBA_getCharVal(&r, &h->IFW->IFW_image, text) != TCIX_OK || r.set == nullptr) continue;
    rc = r.set(text);
  }
  return rc;
}

// Reads a group into the table, converts the table into the port's image and then empties it.
// Without a port there is nothing to do, which counts as success.
ZV_API int HBAParam_readGrp(std::uint32_t group) {
  hbaEntry_t* h = current();
  if (h == nullptr) return TCIX_OK;
  paramEntry_t* table = option_table();
  // Falls back on this module's own table when the option table has not been set up, so that
  // reading a group works either way.
  if (table == nullptr) table = HBAParam;
  if (h->IFW != nullptr) HBA_readGrp(group, table, &h->IFW->IFW_image);
  // Runs even when the port has no image and the read was skipped; its result is what the caller
  // gets.
  const int rc = ParamsToIFW(table, HBA_getCurrentInstance());
  // Done after a failed conversion too, so that leftover pending values cannot slip into the next
  // operation on this or another port.
  FW_clearParamTbl(table);
  return rc;
}

}  // extern "C"
