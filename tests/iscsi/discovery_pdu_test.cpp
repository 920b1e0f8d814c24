// Target discovery on buffers: the Text Request and its IOCB, a target's
// SendTargets answer, iSNS attribute answers, the driver's older iSNS
// records and the address helpers.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "targets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Lays the texts out as in a Text PDU's data, a zero byte after each. With last_terminated false
// the final zero is left off: "a" and "b" become 'a', 0, 'b', so the parser has to stop at the
// data length.
Bytes texts(std::initializer_list<std::string> parts, bool last_terminated = true) {
  Bytes b;
  std::size_t i = 0;
  for (const std::string& p : parts) {
    b.insert(b.end(), p.begin(), p.end());
    if (++i < parts.size() || last_terminated) b.push_back(0);
  }
  return b;
}

// Fills the first four address bytes and leaves the rest zero, including Type, whose value 0 marks
// IPv4 here.
ISCSIIPADDR v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  ISCSIIPADDR x{};
  x.IPAddress[0] = a, x.IPAddress[1] = b, x.IPAddress[2] = c, x.IPAddress[3] = d;
  return x;
}

TEST(TextRequest, PduAndIocbBytes) {
  std::array<std::uint8_t, 64> pdu;
  pdu.fill(0xAB);
  // 48 header bytes plus the 15 characters of "SendTargets=All" and its zero make 64. Byte 7 of
  // the header holds that data length, 16.
  EXPECT_EQ(zvutil_BuildTextCmdPdu(pdu.data(), 0, 0xFFFFFFFF), 64);
  // The 0xAB at bytes 2 and 3 is the test's own fill: the builder leaves those two alone, as it
  // does byte 32, so a caller who wants them zero must clear the buffer first.
  const std::uint8_t head[24] = {0x44, 0x80, 0xAB, 0xAB, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(pdu.data(), head, sizeof head), 0);
  for (int i = 24; i < 32; ++i) EXPECT_EQ(pdu[i], 0) << i;
  EXPECT_EQ(pdu[32], 0xAB);  // left as the caller gave it
  EXPECT_STREQ(reinterpret_cast<const char*>(pdu.data() + 48), "SendTargets=All");

  pdu.fill(0xAB);
  // With these arguments no text follows: the result is the bare 48-byte header, the data length
  // is 0 and byte 48 keeps its fill.
  EXPECT_EQ(zvutil_BuildTextCmdPdu(pdu.data(), 0x01020304, 0x11223344), 48);
  EXPECT_EQ(pdu[7], 0);
  std::uint32_t ttt = 0;
  std::memcpy(&ttt, pdu.data() + 20, 4);
  // Read back in host order and equal to the argument, so the tag is stored as given, with no byte
  // swap.
  EXPECT_EQ(ttt, 0x11223344u);
  EXPECT_EQ(pdu[48], 0xAB);

  std::array<std::uint8_t, 64> iocb;
  iocb.fill(0xCD);
  EXPECT_EQ(zvutil_buildPTIOCB(iocb.data(), 0x12, 0x1208, 64, 10), iocb.data());
  // Everything not named here must be zero, so the builder has to clear the 0xCD fill itself. The
  // argument 0x1208 lands low byte first at bytes 12 and 13, the 10 at byte 14 and the 64 at byte
  // 24.
  std::array<std::uint8_t, 64> want{};
  want[0] = 0x52, want[3] = 1, want[8] = 0x12, want[10] = 0x12, want[11] = 0x03, want[12] = 0x08, want[13] = 0x12,
  want[14] = 10, want[24] = 64, want[46] = 0x0F;
  EXPECT_EQ(iocb, want);
}

// One expected entry. The length of addr decides how many address bytes are compared: 4 for IPv4
// and 16 for IPv6.
struct Found {
  std::string name;
  std::vector<std::uint8_t> addr;
  std::uint16_t type, port, tpg;
};

TEST(SendTargets, AnswersOfATarget) {
  // With "TargetName=" in front the text has 241 characters, below the 256 limit, so the name is
  // shortened and not refused. The 250-character name in the last case makes 261 and fails.
  const std::string long_name = "iqn.2026-01.test:" + std::string(213, 'z');  // 230 characters
  const std::vector<std::uint8_t> fe80 = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  // The address handed to the parser as its default. A name with no TargetAddress after it is
  // reported at this address, with the default port 3260 and tag 0.
  const std::vector<std::uint8_t> dflt = {192, 168, 7, 7};
  struct Case {
    const char* what;
    Bytes data;
    std::uint32_t capacity;
    SDMGT_STATUS rc;
    // What must be stored even when rc is an error: targets finished before a bad text stay in the
    // output and are counted.
    std::vector<Found> found;
  } cases[] = {
      {"address, port and tag",
       texts({"TargetName=iqn.x", "TargetAddress=10.0.0.5:3260,1"}),
       8, 0, {{"iqn.x", {10, 0, 0, 5}, 0, 3260, 1}}},
      {"two addresses of one target",
       texts({"TargetName=iqn.x", "TargetAddress=10.0.0.5:3260,1", "TargetAddress=10.0.0.6:3261,2"}),
       8, 0, {{"iqn.x", {10, 0, 0, 5}, 0, 3260, 1}, {"iqn.x", {10, 0, 0, 6}, 0, 3261, 2}}},
      {"IPv6 in brackets",
       texts({"TargetName=iqn.v6", "TargetAddress=[fe80::1]:3260,2"}),
       8, 0, {{"iqn.v6", fe80, 1, 3260, 2}}},
      {"no port", texts({"TargetName=iqn.x", "TargetAddress=10.0.0.5"}), 8, 0, {{"iqn.x", {10, 0, 0, 5}, 0, 3260, 0}}},
      {"tag without port", texts({"TargetName=iqn.x", "TargetAddress=10.0.0.5,4"}), 8, 0,
       {{"iqn.x", {10, 0, 0, 5}, 0, 3260, 4}}},
      {"port 0 is the default", texts({"TargetName=iqn.x", "TargetAddress=10.0.0.5:0,3"}), 8, 0,
       {{"iqn.x", {10, 0, 0, 5}, 0, 3260, 3}}},
      {"unterminated last text", texts({"TargetName=iqn.x", "TargetAddress=10.0.0.5:860"}, false), 8, 0,
       {{"iqn.x", {10, 0, 0, 5}, 0, 860, 0}}},
      {"no address at all", texts({"TargetName=iqn.a", "TargetName=iqn.b"}), 8, 0,
       {{"iqn.a", dflt, 0, 3260, 0}, {"iqn.b", dflt, 0, 3260, 0}}},
      {"a long name keeps 224 characters", texts({"TargetName=" + long_name, "TargetAddress=10.0.0.5:3260,1"}), 8,
       0, {{long_name.substr(0, 224), {10, 0, 0, 5}, 0, 3260, 1}}},
      {"more targets than room",
       texts({"TargetName=iqn.a", "TargetAddress=10.0.0.5:3260,1", "TargetName=iqn.b",
              "TargetAddress=10.0.0.6:3260,1"}),
       1, SDMGT_BUFFER_TOO_SMALL, {{"iqn.a", {10, 0, 0, 5}, 0, 3260, 1}}},
      {"not a target name", texts({"Other=value"}), 8, SDMGT_UNKNOWN, {}},
      {"an address that does not convert",
       texts({"TargetName=iqn.a", "TargetAddress=10.0.0.5:3260,1", "TargetName=iqn.b", "TargetAddress=300.1.1.1:3260"}),
       8, SDMGT_UNKNOWN, {{"iqn.a", {10, 0, 0, 5}, 0, 3260, 1}}},
      {"unclosed bracket", texts({"TargetName=iqn.a", "TargetAddress=[fe80::1:3260"}), 8, SDMGT_UNKNOWN, {}},
      // Past the format: a fifth dotted part, a port or a tag past 16 bits.
      {"a fifth dotted part", texts({"TargetName=iqn.a", "TargetAddress=1.2.3.4.5:1,1"}), 8, SDMGT_UNKNOWN, {}},
      {"a port past 16 bits", texts({"TargetName=iqn.a", "TargetAddress=1.2.3.4:99999,1"}), 8, SDMGT_UNKNOWN, {}},
      {"a tag past 16 bits", texts({"TargetName=iqn.a", "TargetAddress=1.2.3.4:3260,70000"}), 8, SDMGT_UNKNOWN, {}},
      {"a tag past 16 bits, no port", texts({"TargetName=iqn.a", "TargetAddress=1.2.3.4,65536"}), 8, SDMGT_UNKNOWN,
       {}},
      {"an IPv6 port past 16 bits", texts({"TargetName=iqn.a", "TargetAddress=[fe80::1]:65536,1"}), 8,
       SDMGT_UNKNOWN, {}},
      {"the largest port and tag", texts({"TargetName=iqn.a", "TargetAddress=1.2.3.4:65535,65535"}), 8, 0,
       {{"iqn.a", {1, 2, 3, 4}, 0, 65535, 65535}}},
      {"a text over 256 characters", texts({"TargetName=" + std::string(250, 'n')}), 8, SDMGT_UNKNOWN, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Eight entries, while a case stores two at most, so the entry after the last stored one can
    // be read in every case.
    std::vector<SENDTARGETENTRYISCSI> out(8);
    std::memset(out.data(), 0xEE, out.size() * sizeof out[0]);
    // The count goes in as the room available and comes back as the entries stored. The total
    // starts at 99 so that a call which never sets it is noticed.
    std::uint32_t count = c.capacity, total = 99;
    EXPECT_EQ(zvutil_ParseTextCommandPDU(0, out.data(), c.data.data(), static_cast<std::uint32_t>(c.data.size()),
                                         &count, 3260, v4(192, 168, 7, 7), &total),
              c.rc);
    ASSERT_EQ(count, c.found.size());
    // Past the room the portals are counted: the one case there has one more.
    EXPECT_EQ(total, count + (c.rc == SDMGT_BUFFER_TOO_SMALL ? 1u : 0u));
    for (std::size_t i = 0; i < c.found.size(); ++i) {
      const Found& f = c.found[i];
      // Building the string relies on a terminator, so the case with the long name also proves
      // that a zero follows the 224 characters kept.
      EXPECT_EQ(std::string(out[i].iscsiname), f.name);
      EXPECT_EQ(std::vector<std::uint8_t>(out[i].IPAddr.IPAddress, out[i].IPAddr.IPAddress + f.addr.size()), f.addr);
      EXPECT_EQ(out[i].IPAddr.Type, f.type);
      EXPECT_EQ(out[i].PortNumber, f.port);
      EXPECT_EQ(out[i].TPGID, f.tpg);
      // The fill was 0xEE, so a zero here shows that the reserved bytes are cleared too and no old
      // memory reaches the caller.
      EXPECT_EQ(out[i].Reserved[23], 0);
    }
    // Nothing past what was stored.
    EXPECT_EQ(static_cast<std::uint8_t>(out[c.found.size()].iscsiname[0]), 0xEE);
  }
}

// An iSNS answer as the driver leaves it: the PDU at byte 288.
class IsnsAnswer {
 public:
  // Appends tag, length and value, with both numbers in network byte order. The value is neither
  // padded nor checked, which lets a case add an attribute too short for its tag, such as a
  // one-byte port.
  IsnsAnswer& attr(std::uint32_t tag, Bytes value) {
    put32(tag);
    put32(static_cast<std::uint32_t>(value.size()));
    body_.insert(body_.end(), value.begin(), value.end());
    return *this;
  }
  // A four-byte value, highest byte first: 3260 becomes 0, 0, 0x0C, 0xBC.
  IsnsAnswer& word(std::uint32_t tag, std::uint32_t v) {
    return attr(tag, {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                      static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  }
  // The length includes the terminator and the padding to a multiple of four: "iqn.t" has five
  // characters and is sent as eight bytes.
  IsnsAnswer& text(std::uint32_t tag, const std::string& s) {
    Bytes v(s.begin(), s.end());
    v.push_back(0);
    while (v.size() % 4 != 0) v.push_back(0);
    return attr(tag, v);
  }
  // iSNS carries an IPv4 address in the 16-byte IPv6-mapped form, ten zeros and two 0xFF before
  // the four parts. The parser is expected to turn it back into Type 0 with the parts in front.
  IsnsAnswer& ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return attr(16, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, b, c, d});
  }
  IsnsAnswer& delimiter() { return attr(0, {}); }
  IsnsAnswer& function(std::uint16_t f) {
    function_ = f;
    return *this;
  }
  IsnsAnswer& status(std::uint32_t s) {
    status_ = s;
    return *this;
  }
  // Changes the length in the header and not the body, so an answer can claim more than the buffer
  // holds.
  IsnsAnswer& claimed_length(std::uint16_t n) {
    claimed_ = n;
    return *this;
  }
  // Returns a buffer of the full driver size, zero outside the PDU. The body is copied without a
  // bound, so the attributes added must fit behind the 16 bytes that precede them.
  Bytes build() const {
    Bytes b(isdm::kIsnsBufferSize, 0);
    std::uint8_t* p = b.data() + isdm::kIsnsPduAt;
    // The status word counts towards the PDU length, hence the 4 added to the attributes.
    const std::size_t length = claimed_ ? *claimed_ : 4 + body_.size();
    p[2] = static_cast<std::uint8_t>(function_ >> 8), p[3] = static_cast<std::uint8_t>(function_);
    p[4] = static_cast<std::uint8_t>(length >> 8), p[5] = static_cast<std::uint8_t>(length);
    p[12] = static_cast<std::uint8_t>(status_ >> 24), p[15] = static_cast<std::uint8_t>(status_);
    std::memcpy(p + 16, body_.data(), body_.size());
    return b;
  }

 private:
  void put32(std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) body_.push_back(static_cast<std::uint8_t>(v >> s));
  }
  Bytes body_;
  // Together with status 0 this is the function code the parser accepts. The cases change one or
  // the other to get -1.
  std::uint16_t function_ = 0x8002;
  std::uint32_t status_ = 0;
  std::optional<std::uint16_t> claimed_;
};

// A target's answer: the source attribute, the delimiter, then the target.
IsnsAnswer target(const std::string& name) {
  // Tag 32 stands on both sides of the delimiter, so a parser that does not skip the source
  // attribute would report "iqn.initiator" as the target. The 1 under tag 33 makes it a target:
  // the case with 2 there succeeds but yields no record.
  IsnsAnswer a;
  a.text(32, "iqn.initiator").delimiter().word(2, 2).text(32, name).word(33, 1).text(34, "alias").word(2065, 7);
  return a;
}

TEST(Isns, AnswersBecomeOneRecordPerPortal) {
  struct Case {
    const char* what;
    Bytes buffer;
    // usable is the number of bytes the driver returned. At 400 the PDU, which starts at byte 288,
    // no longer fits, although the buffer itself is large enough.
    std::uint32_t usable, capacity, count_before;
    std::int32_t rc;
    std::uint32_t count_after;
    // The port of each record stored, so its size is the number of records and can be lower than
    // count_after. A portal sent without a port attribute is expected with port 0.
    std::vector<std::uint16_t> ports;
  } cases[] = {
      {"two portals and a tag",
       target("iqn.t").ipv4(10, 0, 0, 5).word(17, 3260).ipv4(10, 0, 0, 6).word(17, 3261).word(51, 9).build(),
       16672, 8, 0, 0, 2, {3260, 3261}},
      {"a duplicate portal once",
       target("iqn.t").ipv4(10, 0, 0, 5).word(17, 3260).ipv4(10, 0, 0, 5).word(17, 3260).build(),
       16672, 8, 0, 0, 1, {3260}},
      {"short attributes are skipped",
       target("iqn.t").attr(16, {10, 0, 0, 5}).ipv4(10, 0, 0, 7).attr(17, {0x0C}).word(17, 3262).build(),
       16672, 8, 0, 0, 1, {3262}},
      {"another function", target("iqn.t").ipv4(10, 0, 0, 5).function(0x8001).build(), 16672, 8, 0, -1, 0, {}},
      {"a failed query", target("iqn.t").ipv4(10, 0, 0, 5).status(3).build(), 16672, 8, 0, -1, 0, {}},
      {"not a target", IsnsAnswer().delimiter().text(32, "iqn.t").word(33, 2).ipv4(10, 0, 0, 5).build(), 16672, 8,
       0, 0, 0, {}},
      {"no name", IsnsAnswer().delimiter().ipv4(10, 0, 0, 5).build(), 16672, 8, 0, -1, 0, {}},
      {"no delimiter", IsnsAnswer().text(32, "iqn.t").build(), 16672, 8, 0, -1, 0, {}},
      {"a PDU longer than the buffer", target("iqn.t").claimed_length(0xFFFF).build(), 16672, 8, 0, -1, 0, {}},
      {"a PDU longer than what was returned", target("iqn.t").ipv4(10, 0, 0, 5).build(), 400, 8, 0, -1, 0, {}},
      {"already full: counted, not stored", target("iqn.t").ipv4(10, 0, 0, 5).build(), 16672, 2, 2,
       SDMGT_BUFFER_TOO_SMALL, 3, {}},
      {"fills up", target("iqn.t").ipv4(10, 0, 0, 5).ipv4(10, 0, 0, 6).ipv4(10, 0, 0, 7).build(), 16672, 2, 0,
       SDMGT_BUFFER_TOO_SMALL, 3, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ISNSTARGETISCSI> out(4);
    std::memset(out.data(), 0xEE, out.size() * sizeof out[0]);
    // The parser moves this pointer past the records it stores, so it gets its address, and out
    // keeps the start for the checks.
    ISNSTARGETISCSI* cursor = out.data();
    std::uint32_t count = c.count_before;
    EXPECT_EQ(zvutil_parseiSNSBuffer(0, &cursor, c.buffer.data(), &count, c.capacity, c.usable), c.rc);
    // The count carries on from its earlier value and includes portals that found no room: three
    // portals with room for two leave 3, with two stored.
    EXPECT_EQ(count, c.count_after);
    for (std::size_t i = 0; i < c.ports.size(); ++i) {
      EXPECT_STREQ(out[i].iSCSIName, "iqn.t");
      EXPECT_EQ(out[i].PortalCount, 1u);
      EXPECT_EQ(out[i].Portal[0].PortNumber, c.ports[i]);
      EXPECT_EQ(out[i].Portal[0].IPAddr.Type, 0);
      EXPECT_EQ(out[i].Portal[0].IPAddr.IPAddress[0], 10);
      // This bit is set in the tag even when the answer held no tag attribute, so the field must
      // not be compared with the bare tag number.
      EXPECT_EQ(out[i].Portal[0].PGTag & 0x10000u, 0x10000u);
    }
    // The record after the last one stored must be untouched. For a list that was full on entry
    // that is the first record.
    EXPECT_EQ(out[c.ports.size()].PortalCount, 0xEEEEEEEEu);
  }
  // The first case's fields in full.
  const Bytes b = target("iqn.t").ipv4(10, 0, 0, 5).word(17, 3260).word(51, 9).build();
  ISNSTARGETISCSI rec[2];
  ISNSTARGETISCSI* cursor = rec;
  std::uint32_t count = 0;
  ASSERT_EQ(zvutil_parseiSNSBuffer(0, &cursor, b.data(), &count, 2, 16672), 0);
  EXPECT_EQ(cursor, rec + 1);
  EXPECT_STREQ(rec[0].Alias, "alias");
  EXPECT_EQ(rec[0].DiscoveryDomainID, 7u);
  // The tag 9 in the low half together with the 0x10000 bit.
  EXPECT_EQ(rec[0].Portal[0].PGTag, 0x10009u);
  // An IPv6 portal keeps all 16 bytes.
  Bytes v6(16, 0);
  v6[0] = 0xfe, v6[1] = 0x80, v6[15] = 2;
  const Bytes b6 = target("iqn.t").attr(16, v6).word(17, 3260).build();
  // The earlier call moved the pointer and raised the count, so both go back to the start before
  // rec is used again.
  cursor = rec;
  count = 0;
  ASSERT_EQ(zvutil_parseiSNSBuffer(0, &cursor, b6.data(), &count, 2, 16672), 0);
  // Without the mapped prefix the address counts as IPv6 and gets Type 1.
  EXPECT_EQ(rec[0].Portal[0].IPAddr.Type, 1);
  EXPECT_EQ(std::memcmp(rec[0].Portal[0].IPAddr.IPAddress, v6.data(), 16), 0);
}

TEST(Isns, OlderRecords) {
  DRVR_ISNS_TARGET_ISCSI d{};
  // The copy has to limit this to the four portals present, or it would read past the array. The
  // limited number is both returned and stored.
  d.PortalCount = 9;  // more than the record holds
  for (int i = 0; i < 4; ++i) {
    d.Portal[i].IPAddr = v4(10, 0, 0, static_cast<std::uint8_t>(i + 1));
    d.Portal[i].PortNumber = static_cast<std::uint16_t>(3260 + i);
  }
  d.DiscoveryDomainID = 5;
  std::memset(d.iSCSIName, 'n', sizeof d.iSCSIName);  // no terminator
  std::strcpy(d.Alias, "al");
  ISNSTARGETISCSI t{};
  EXPECT_EQ(zvutil_copyiSNSTarget(&t, &d), 4u);
  EXPECT_EQ(t.PortalCount, 4u);
  EXPECT_EQ(t.Portal[3].PortNumber, 3263);
  // The source name has no terminator, so the copy must stop by size: 255 characters and a zero.
  EXPECT_EQ(std::string(t.iSCSIName), std::string(255, 'n'));
  EXPECT_STREQ(t.Alias, "al");
  EXPECT_EQ(t.DiscoveryDomainID, 5u);

  ISNSTARGETISCSI one{};
  zvutil_iSNSTargetOnePortal(&one, &d, 2);
  EXPECT_EQ(one.PortalCount, 1u);
  EXPECT_EQ(one.Portal[0].IPAddr.IPAddress[3], 3);
  EXPECT_EQ(one.Portal[0].PortNumber, 3262);
  EXPECT_EQ(one.Portal[1].PortNumber, 0);
}

TEST(Addresses, Ipv6Texts) {
  struct Case {
    const char* text;
    std::int32_t rc;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"::ffff:10.1.2.3", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 10, 1, 2, 3}},
      {"fe80::1", 0, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"1::", 0, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"::", 0, std::vector<std::uint8_t>(16, 0)},
      {"1:2:3:4:5:6:7:8", 0, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
      {"ABCD:ef01::", 0, {0xab, 0xcd, 0xef, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"1:2:3:4:5:6:7", -1, {}},
      {"1:2:3:4:5:6:7:8:9", -1, {}},
      {"1::2::3", -1, {}},
      {"12345::", -1, {}},
      {"g::1", -1, {}},
      {"::ffff:300.1.2.3", -1, {}},
      {"1:2:3:4:5:6:7:8::", -1, {}},
      {"0000:0000:0000:0000:0000:0000:0000:0000:00001", -1, {}},
      {"", -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::array<std::uint8_t, 16> out;
    out.fill(0xEE);
    EXPECT_EQ(zvutil_inet6_addr(c.text, out.data()), c.rc);
    // After a failure the output bytes are not compared, so callers should not count on what they
    // hold.
    if (c.rc == 0) {
      EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), c.bytes);
    }
  }
  // A text of 60 digits without a colon must be refused, not copied or converted beyond its
  // limits.
  std::string long_text(60, '1');
  std::uint8_t out[16];
  EXPECT_EQ(zvutil_inet6_addr(long_text.c_str(), out), -1);
}

TEST(Addresses, DottedTexts) {
  struct Case {
    const char* text;
    // The number of parts converted before the first bad one, not a plain success flag: "1.2.x.4"
    // gives 2. A caller must compare it with 4, and even that accepts "1.2.3.4.5", where
    // conversion ends at max.
    std::int32_t max, stored;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"10.0.0.5", 4, 4, {10, 0, 0, 5}},
      {"300.1.1.1", 4, 0, {}},
      {"1.2.x.4", 4, 2, {1, 2}},
      {"1.2.3.4.5", 4, 4, {1, 2, 3, 4}},
      {"1..3.4", 4, 1, {1}},
      {"255.255.255.255", 4, 4, {255, 255, 255, 255}},
      {"99999999999999.1", 4, 0, {}},
      {"", 4, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The parser takes a non-const pointer, so it gets a writable copy and not the string literal.
    std::string t = c.text;
    std::uint8_t out[8] = {};
    EXPECT_EQ(zvutil_parseIPAddress(t.data(), out, c.max), c.stored);
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + c.stored), c.bytes);
  }
  // A null text counts as no parts, and the null output is not written.
  EXPECT_EQ(zvutil_parseIPAddress(nullptr, nullptr, 4), 0);
  EXPECT_EQ(zvutil_getPackedLongIPAddress(v4(10, 1, 2, 3)), 0x0A010203u);
}

TEST(Addresses, Ipv4Checks) {
  const ISCSIIPADDR port = v4(192, 168, 1, 10), mask = v4(255, 255, 255, 0);
  struct Case {
    ISCSIIPADDR address;
    std::int32_t subnet;
    SDMGT_STATUS rc;
  } cases[] = {
      {v4(10, 255, 0, 1), 0, SDMGT_INVALID_PARAMETER},
      {v4(0, 0, 0, 0), 0, SDMGT_INVALID_PARAMETER},
      {v4(10, 0, 0, 1), 0, 0},
      {v4(192, 168, 1, 0), 1, SDMGT_INVALID_PARAMETER},
      {v4(192, 168, 2, 20), 1, SDMGT_INVALID_PARAMETER},
      {v4(192, 168, 1, 20), 1, 0},
      {v4(192, 168, 2, 20), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.address.IPAddress[2]) << "." << int(c.address.IPAddress[3]) << " "
                                    << c.subnet);
    EXPECT_EQ(zvutil_IsIPv4AddressValid(port, mask, c.address, c.subnet), c.rc);
  }
}

TEST(Addresses, StateTexts) {
  const char* names[] = {"Unconfigured Address", "Invalid Address", "Acquiring Address", "Tentative Address",
                         "Deprecated Address",   "Valid Address",   "Disabling Address"};
  for (std::uint32_t s = 0; s < 7; ++s) {
    char text[64];
    // Filled with 'x' so that the string comparison holds only if the function writes the
    // terminator itself.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(zvutil_PortIPAddrString(s, sizeof text, text), 0u);
    EXPECT_STREQ(text, names[s]);
  }
  char small[6];
  // A short buffer is not an error: six bytes take "Valid" and a zero out of "Valid Address", and
  // the call still returns 0.
  EXPECT_EQ(zvutil_PortIPAddrString(5, sizeof small, small), 0u);
  EXPECT_STREQ(small, "Valid");
  char text[32];
  // 7 is the first state past the seven names. A size of zero or a null buffer is refused with the
  // same status.
  EXPECT_EQ(zvutil_PortIPAddrString(7, sizeof text, text), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(zvutil_PortIPAddrString(1, 0, text), SDMGT_INVALID_PARAMETER);
  EXPECT_EQ(zvutil_PortIPAddrString(1, 4, nullptr), SDMGT_INVALID_PARAMETER);
}

}  // namespace
