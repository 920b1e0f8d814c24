// The target settings rows over a target's device database entry: the row
// layout, the rows by family and by port model, the text rows and the
// converter pass that stops at the first row that does not apply.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "commands/tgtparam.h"
#include "peers.h"
#include "port_ops.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

namespace {

// Drives the rows of TgtParam by number and compares the bytes they write into a target's device
// entry. A row's set leaves a pending value in the shared table, check accepts or refuses it, and
// convert writes it to the entry. Because the table is global, the fixture clears it around every
// test and apply clears its row after use. Rows that depend on the adapter look at the current
// instance, which port() supplies. The entries v4_ and v6_ start alike except for bit 0x0100 in
// Options, which marks IPv6, and the IPv6 option word.
class TgtParamTest : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    FW_clearParamTbl(TgtParam);
    v4_.DeviceInfo.TCPOptions = 0x0020;
    v4_.DeviceInfo.DefaultTime2Wait = 2;
    v6_ = v4_;
    v6_.Options = 0x0100;
    v6_.DeviceInfo.IPv6TCPOptions = 0x0020;
  }
  void TearDown() override {
    FW_clearParamTbl(TgtParam);
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    HBA_setCurrentInstance(-1);
    tcixtest::reset_trace();
  }

  // Puts one port in slot 0 and makes it current. The global table then points into the fixture,
  // so TearDown must zero it before the fixture is destroyed.
  void port(std::uint32_t model) {
    port_.hbaModel = model;
    port_.IFW = &ifw_;
    HBA_hbaTable[0] = &port_;
    HBA_setCurrentInstance(0);
  }

  // The text is copied because the row takes a writable buffer. That buffer dies on return, so a
  // pending value read afterwards must not point into it.
  static int set(int r, const std::string& text) {
    std::string buf = text;
    return TgtParam[r].set(buf.data());
  }
  // set, check and converter, stopping at the first that fails.
  static int apply(int r, const std::string& text, DEVICEENTRYISCSI& e) {
    int rc = set(r, text);
    if (rc == 0) rc = TgtParam[r].check();
    if (rc == 0) rc = TgtParam[r].convert(&e, 0);
    // Cleared whatever the outcome: a value that set took and convert refused, such as row 54 on
    // an IPv6 entry, would otherwise stay pending for the next case.
    FW_clearParam(TgtParam, r);
    return rc;
  }
  static std::string shown(int r, void* record) {
    char out[256];
    // The filler means that an empty result proves get wrote its own terminator.
    std::memset(out, 'x', sizeof out);
    TgtParam[r].get(record, out);
    return out;
  }
  // The converter pass as its caller runs it: rows with an accepted value
  // in order, stopping at the first converter that fails; the failing row or -1.
  static int pass(DEVICEENTRYISCSI& e, int* rc) {
    *rc = 0;
    for (int i = 0; TgtParam[i].id != -1; ++i) {
      // A row without a pending value fails check too, so it is skipped here and does not count as
      // the failing row.
      if (TgtParam[i].check() != 0) continue;
      *rc = TgtParam[i].convert(&e, 0);
      if (*rc != 0) return i;
    }
    return -1;
  }

  hbaEntry_t port_{};
  hbaIFW_t ifw_{};
  DEVICEENTRYISCSI v4_{};
  DEVICEENTRYISCSI v6_{};
};

// Copies width bytes, at most 4, into the low end of a zeroed word. On a little-endian host the
// bytes 0f ff ff therefore read as 0xffff0f.
std::uint32_t field(const DEVICEENTRYISCSI& e, std::size_t off, int width) {
  std::uint32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(&e) + off, width);
  return v;
}

// Offset of a DeviceInfo field counted from the start of the whole entry, as field() needs it.
#define DI(f) (offsetof(DEVICEENTRYISCSI, DeviceInfo) + offsetof(DEVICEINFOISCSI, f))

TEST_F(TgtParamTest, LayoutNamesAndGroups) {
  std::set<std::string> names;
  for (int i = 0; i < kTgtParamRows; ++i) {
    const paramEntry_t& r = TgtParam[i];
    ASSERT_EQ(r.id, i);
    EXPECT_TRUE(names.insert(r.name).second) << r.name;
    EXPECT_EQ(r.acb, 0);
    EXPECT_EQ(r.prompt, nullptr);
    EXPECT_NE(r.get, nullptr);
    EXPECT_NE(r.convert, nullptr);
  }
  // Row 65 closes the table: its id of -1 is what stops a loop such as the one in pass. Rows 66
  // and 67 lie behind it and are not reached that way.
  EXPECT_EQ(TgtParam[65].id, -1);
  EXPECT_EQ(TgtParam[65].type, 5);
  EXPECT_EQ(TgtParam[66].name, nullptr);
  EXPECT_EQ(TgtParam[67].id, 0);
  EXPECT_STREQ(TgtParam[62].name, "TGT_4022_Deleyed_ACK");
  EXPECT_STREQ(TgtParam[59].alias, "TGTRDIP");
  EXPECT_STREQ(TgtParam[60].alias, "TGTRDIP");
  // Group reading ends at row 56; rows 0, 33 and 42 make a new IPv4 target.
  EXPECT_EQ(TgtParam[56].mask, 0u);
  for (int r : {0, 33}) EXPECT_EQ(TgtParam[r].mask, 0x03u);
  EXPECT_EQ(TgtParam[42].mask, 0x43u);
  EXPECT_EQ(TgtParam[47].mask, 0x04u);
  EXPECT_EQ(TgtParam[48].mask, 0x88u);
  EXPECT_EQ(TgtParam[62].mask, 0x01u);
  for (int r : {49, 50, 51, 52, 57, 58, 59, 60, 61, 63, 64}) EXPECT_EQ(TgtParam[r].mask, 0x08u) << r;
  EXPECT_NE(TgtParam[46].type & kParamReadOnly, 0);  // shown marked read-only

  // By name: read-only rows are refused before their set runs.
  char value[] = "5";
  EXPECT_EQ(FW_searchSetTgtParam(TgtParam, "TGTRC", value), 107);
  EXPECT_EQ(FW_searchSetTgtParam(TgtParam, "TGTKATO", value), 0);
}

TEST_F(TgtParamTest, RowsOverBothFamilies) {
  // The model matters here: the throttle row works on 0x4032, while the delayed ack row refuses
  // its text.
  port(0x4032);
  struct Case {
    const char* why;
    int row;
    const char* text;
    bool v6;
    int rc;
    std::size_t off;  // kSame: the entry stays as it was
    int width;
    std::uint32_t expect;
  };
  // No field can have this offset. It marks cases where the entry must stay the same byte for
  // byte, which includes accepted ones: the IPv6 port row returns 0 on an IPv4 entry and writes
  // nothing.
  constexpr std::size_t kSame = ~std::size_t{0};
  // Both option words start at 0x0020, so Nagle on must leave 0 in the word of the entry's own
  // family and 0x20 in the other. DIF on adds 0x10 to the 0x0100 of an IPv6 entry, which makes
  // 0x0110. The flow label is stored high byte first, so 0xfffff becomes the bytes 0f ff ff.
  const Case cases[] = {
      {"throttle at its limit", 9, "32768", false, 0, DI(exeThrottle), 2, 32768},
      {"throttle past its limit", 9, "32769", false, 100, kSame, 0, 0},
      {"first burst zero", 10, "0", false, 100, kSame, 0, 0},
      {"first burst one", 10, "1", false, 0, DI(firstBurstSize), 2, 1},
      {"default timeout zero", 27, "0", false, 0, DI(DefaultTime2Wait), 2, 0},
      {"signed number", 27, "-1", false, 100, kSame, 0, 0},
      {"letters in a number", 26, "12a", false, 100, kSame, 0, 0},
      {"header digests on", 14, "on", false, 0, DI(iSCSIOptions), 2, 0x2000},
      {"header digests other word", 14, "yes", false, 100, kSame, 0, 0},
      {"nagle on clears the IPv4 bit", 34, "on", false, 0, DI(TCPOptions), 2, 0},
      {"nagle on clears the IPv6 bit", 34, "on", true, 0, DI(IPv6TCPOptions), 2, 0},
      {"nagle on leaves IPv4 bits of an IPv6 entry", 34, "on", true, 0, DI(TCPOptions), 2, 0x20},
      {"port by family", 33, "3261", true, 0, DI(IPv6PortNumber), 2, 3261},
      {"rx window scale, IPv6 field", 44, "14", true, 0, DI(IPv6TCPRxWindowScale), 1, 14},
      {"rx window scale too big", 44, "15", false, 100, kSame, 0, 0},
      {"type of service on IPv4", 54, "16", false, 0, DI(IPv4TOS), 1, 16},
      {"type of service flag", 54, "16", false, 0, DI(IPOptions), 2, 0x4000},
      {"type of service on IPv6", 54, "16", true, 131, kSame, 0, 0},
      {"IPv6 port on IPv4 entry", 50, "3260", false, 0, kSame, 0, 0},
      {"IPv6 port on IPv6 entry", 50, "3260", true, 0, DI(IPv6PortNumber), 2, 3260},
      {"flow label maximum", 61, "0xfffff", true, 0, DI(IPv6FlowLabel), 3, 0xffff0f},
      {"flow label on IPv4", 61, "0xfffff", false, 131, kSame, 0, 0},
      {"flow label six digits", 61, "0x123456", true, 100, kSame, 0, 0},
      {"delayed ack elsewhere", 62, "on", false, 100, kSame, 0, 0},
      {"source code out of range", 63, "4", true, 100, kSame, 0, 0},
      {"read-only row", 6, "3", false, 201, kSame, 0, 0},
      {"DIF on", 51, "on", true, 0, offsetof(DEVICEENTRYISCSI, Options), 2, 0x0110},
      {"IPv6 flag off", 47, "off", true, 0, offsetof(DEVICEENTRYISCSI, Options), 2, 0},
  };
  for (const Case& c : cases) {
    // Each case works on a fresh copy, so no result depends on the order of the cases.
    DEVICEENTRYISCSI e = c.v6 ? v6_ : v4_;
    const DEVICEENTRYISCSI before = e;
    EXPECT_EQ(apply(c.row, c.text, e), c.rc) << c.why;
    if (c.off == kSame) {
      EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0) << c.why;
    } else {
      EXPECT_EQ(field(e, c.off, c.width), c.expect) << c.why;
    }
    EXPECT_EQ(TgtParam[c.row].value, nullptr) << c.why;
  }

  // Type of service 0 clears the flag again.
  DEVICEENTRYISCSI e = v4_;
  ASSERT_EQ(apply(54, "16", e), 0);
  ASSERT_EQ(apply(54, "0", e), 0);
  EXPECT_EQ(e.DeviceInfo.IPOptions & 0x4000, 0);
  // A refused text leaves nothing pending for a later pass.
  EXPECT_EQ(set(27, "-1"), 100);
  EXPECT_EQ(TgtParam[27].value, nullptr);
  // With no value pending check answers 100, and this is what makes pass skip the row.
  EXPECT_EQ(TgtParam[27].check(), 100);
}

TEST_F(TgtParamTest, PortModelRows) {
  port(0x8242);
  DEVICEENTRYISCSI e = v4_;
  // Model 0x8242 refuses the throttle altogether, even 1 and 32768, which are in range on 0x4032.
  for (const char* v : {"0", "1", "32768"}) {
    EXPECT_EQ(set(9, v), 100) << v;
    EXPECT_EQ(TgtParam[9].check(), 100);
  }
  EXPECT_EQ(TgtParam[9].read(), 100);

  port(0x4032);
  // On model 0x4022 a clear 0x8000 bit reads as on. Clearing it here shows that the 0 below comes
  // from the model and not from the bit.
  e.DeviceInfo.TCPOptions = 0;
  EXPECT_EQ(TgtParam[62].get(&e, nullptr), 0);  // "off" whatever the bit
  EXPECT_EQ(TgtParam[9].read(), 0);

  port(0x4022);
  ASSERT_EQ(apply(62, "off", e), 0);
  // The bit is inverted: off sets 0x8000 and on clears it.
  EXPECT_EQ(e.DeviceInfo.TCPOptions & 0x8000, 0x8000);
  EXPECT_EQ(TgtParam[62].get(&e, nullptr), 0);
  DEVICEENTRYISCSI e6 = v6_;
  // Set beforehand, so that the clearing done by "on" can be seen.
  e6.DeviceInfo.TCPOptions = 0x8000;
  ASSERT_EQ(apply(62, "on", e6), 0);  // the IPv4 word also for IPv6 entries
  EXPECT_EQ(e6.DeviceInfo.TCPOptions & 0x8000, 0);
  EXPECT_EQ(TgtParam[62].get(&e6, nullptr), 1);
}

TEST_F(TgtParamTest, NamesAndSessionId) {
  port(0x4032);
  DEVICEENTRYISCSI e = v6_;
  std::memset(e.EntryInfo.iSCSIName, 'z', sizeof e.EntryInfo.iSCSIName);
  // Setting row 49 leaves the value pending in row 0, so in the pass below the name can reach the
  // entry through row 0.
  ASSERT_EQ(set(49, "iqn.2001-04.example:disk"), 0);
  EXPECT_STREQ(static_cast<const char*>(TgtParam[0].value), "iqn.2001-04.example:disk");
  int rc = 0;
  EXPECT_EQ(pass(e, &rc), -1);
  EXPECT_EQ(shown(0, &e), "iqn.2001-04.example:disk");
  EXPECT_EQ(shown(49, &e), "iqn.2001-04.example:disk");
  // The name owns bytes 0 to 223. A shorter one is followed by zeros up to there, over the filler.
  EXPECT_EQ(e.EntryInfo.iSCSIName[223], 0);
  EXPECT_EQ(e.EntryInfo.iSCSIName[224], 'z');  // the tail is not the name's
  FW_clearParamTbl(TgtParam);
  // Here set and check disagree: 224 characters are stored but not accepted, so a pass skips the
  // row instead of writing a name without room for its terminator.
  EXPECT_EQ(set(0, std::string(224, 'n')), 0);
  EXPECT_EQ(TgtParam[0].check(), 100);
  // A name filling the field is shown cut at 224 characters, not run past.
  std::memset(e.EntryInfo.iSCSIName, 'z', sizeof e.EntryInfo.iSCSIName);
  EXPECT_EQ(shown(0, &e), std::string(224, 'z'));

  // Twelve hex digits fill the six bytes in the order written and are shown again in lower case. A
  // thirteenth digit is refused and the earlier bytes stay.
  ASSERT_EQ(apply(40, "0x0123456789AB", e), 0);
  const std::uint8_t want[6] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab};
  EXPECT_EQ(std::memcmp(e.InitiatorSessID, want, 6), 0);
  EXPECT_EQ(shown(40, &e), "0x0123456789ab");
  EXPECT_EQ(apply(40, "0x0123456789ABC", e), 100);
  EXPECT_EQ(std::memcmp(e.InitiatorSessID, want, 6), 0);
  EXPECT_EQ(shown(40, nullptr), "");
}

TEST_F(TgtParamTest, AddressRows) {
  port(0x4032);
  DEVICEENTRYISCSI e = v4_;
  e.EntryInfo.IPAddr.Type = 1;
  ASSERT_EQ(apply(42, "10.1.2.3", e), 0);
  EXPECT_EQ(e.EntryInfo.IPAddr.IPAddress[0], 10);
  EXPECT_EQ(e.EntryInfo.IPAddr.Type, 1);  // the family flag is row 47's
  // With Type still 1 the IPv4 row must not show the stored bytes as a dotted address; it does so
  // once Type is 0.
  EXPECT_EQ(shown(42, &e).find("10.1.2.3"), std::string::npos);
  e.EntryInfo.IPAddr.Type = 0;
  EXPECT_EQ(shown(42, &e), "10.1.2.3");
  EXPECT_NE(set(48, "10.1.2.3"), 0);
  EXPECT_EQ(TgtParam[48].value, nullptr);
  // Empty text passes set but not check, so a pass leaves the stored address alone.
  EXPECT_EQ(set(48, ""), 0);
  EXPECT_EQ(TgtParam[48].check(), 100);
  ASSERT_EQ(apply(48, "2001:db8::7", e), 0);
  EXPECT_EQ(shown(48, &e), "2001:db8::7");
  // A nonzero flag writes the bare address the caller passes.
  std::uint8_t bare[16] = {};
  // Row 42 takes IPv6 text as well, so a bare destination must have room for 16 bytes.
  ASSERT_EQ(set(42, "2001:db8::9"), 0);
  ASSERT_EQ(TgtParam[42].convert(bare, 1), 0);
  EXPECT_EQ(bare[15], 9);
}

TEST_F(TgtParamTest, SourceAddressCode) {
  DEVICEENTRYISCSI e = v6_;
  e.IPv6AddrLocal.Type = 1;
  // The code refers to the port's own addresses. With no current port, reading it gives -1 and
  // applying it gives 103.
  EXPECT_EQ(TgtParam[63].get(&e, nullptr), -1);  // no port
  EXPECT_EQ(apply(63, "0", e), 103);
  port(0x4032);
  // This matches none of the port's addresses, which reads as code 0.
  std::memset(e.IPv6AddrLocal.IPAddress, 0x11, 16);
  EXPECT_EQ(TgtParam[63].get(&e, nullptr), 0);
  const std::uint8_t r1[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
  std::memcpy(ifw_.IFW_image.IPv6Address1.IPAddress, r1, 16);
  // Code 3 copies the port's IPv6Address1 into the entry, and get then answers 3 for an entry
  // holding that address. Code 0 below zeroes the address instead.
  ASSERT_EQ(apply(63, "3", e), 0);
  EXPECT_EQ(std::memcmp(e.IPv6AddrLocal.IPAddress, r1, 16), 0);
  EXPECT_EQ(TgtParam[63].get(&e, nullptr), 3);
  EXPECT_EQ(shown(64, &e), "2001:db8::2");
  ASSERT_EQ(apply(63, "0", e), 0);
  const std::uint8_t zero[16] = {};
  EXPECT_EQ(std::memcmp(e.IPv6AddrLocal.IPAddress, zero, 16), 0);
  // With Type 0 the entry has no source address to report: the code is -1 and the text rows come
  // out empty.
  e.IPv6AddrLocal.Type = 0;
  EXPECT_EQ(TgtParam[63].get(&e, nullptr), -1);
  EXPECT_EQ(shown(64, &e), "");
  EXPECT_EQ(shown(56, &e), "");
}

TEST_F(TgtParamTest, RedirectRowsAndIsnsElement) {
  port(0x4032);
  DEVICEENTRYISCSI e = v4_;
  // Bit 0x0400 means permanent and 0x0200 temporary; 0x0600 has both and gets a text of its own.
  const struct {
    std::uint16_t options;
    const char* text;
  } states[] = {{0x0600, "Perm & Temp Redirect"},
                {0x0400, "Permanent Redirect"},
                {0x0200, "Temporary Redirect"},
                {0x0000, "Not Redirected"}};
  for (const auto& s : states) {
    e.Options = s.options;
    EXPECT_EQ(shown(60, &e), s.text);
  }

  // An element made by iSNS discovery has no current IP information: every
  // row is shown, the redirect address empty.
  HBATgtEntry_t element{};
  element.dev = &e;
  for (int i = 0; i < kTgtParamRows; ++i) {
    // Row 59 reads the target element and the other rows the device entry. The record is an
    // untyped pointer, so nothing would catch a mix-up.
    void* record = i == 59 ? static_cast<void*>(&element) : static_cast<void*>(&e);
    char out[256];
    std::memset(out, 'x', sizeof out);
    TgtParam[i].get(record, out);
    // Only rows that write text are held to a terminator. The search stops at the end of the
    // buffer, so a missing one is reported and not read past.
    if ((TgtParam[i].type & 0xF) == kParamText || i == 42 || i == 48 || i == 59)
      EXPECT_NE(std::memchr(out, '\0', sizeof out), nullptr) << i;
  }
  EXPECT_EQ(shown(59, &element), "");
  HBATgtCurrentIP_t ip{};
  ip.Addr.IPAddress[0] = 192;
  ip.Addr.IPAddress[3] = 7;
  element.CurrentIPInfo = &ip;
  EXPECT_EQ(shown(59, &element), "192.0.0.7");
  EXPECT_EQ(TgtParam[59].get(nullptr, nullptr), 100);
}

TEST_F(TgtParamTest, PassStopsAtRowThatDoesNotApply) {
  port(0x4032);
  DEVICEENTRYISCSI e = v6_;
  e.IPv6AddrLocal.Type = 1;
  // Nonzero bytes, because code 0 in row 63 would zero them: they show whether that row ran.
  std::memset(e.IPv6AddrLocal.IPAddress, 0x22, 16);
  ASSERT_EQ(set(14, "on"), 0);   // before the failing row: written
  ASSERT_EQ(set(54, "16"), 0);   // not for IPv6 entries
  ASSERT_EQ(set(63, "0"), 0);    // after it: not reached
  int rc = 0;
  EXPECT_EQ(pass(e, &rc), 54);
  EXPECT_EQ(rc, 131);
  // A failing row does not undo earlier ones: row 14's bit stays in the entry although the pass
  // ended with 131.
  EXPECT_EQ(e.DeviceInfo.iSCSIOptions & 0x2000, 0x2000);
  EXPECT_EQ(e.DeviceInfo.IPv4TOS, 0);
  EXPECT_EQ(e.IPv6AddrLocal.IPAddress[0], 0x22);
}

}  // namespace
