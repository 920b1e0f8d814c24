// Address texts: full and compact IPv6 text, the mixed notation, the dotted
// IPv4 check with its codes and messages, masked comparison, and the
// engine's own IPv6 parser behind the diagnostic entry.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "diag/addrtext/addrtext.h"
#include "peers.h"

namespace {

using Addr = std::array<std::uint8_t, 16>;

// Packs 16-bit groups high byte first: 0xfe80 as the first group gives a[0] = 0xfe and a[1] =
// 0x80. Fewer than eight groups leave the tail zero; more than eight would write past the array.
Addr groups(std::initializer_list<int> g) {
  Addr a{};
  int k = 0;
  for (int v : g) {
    a[2 * k] = static_cast<std::uint8_t>(v >> 8);
    a[2 * k + 1] = static_cast<std::uint8_t>(v);
    ++k;
  }
  return a;
}

TEST(AddrText, CompactAndFullText) {
  // A single zero group is already shortened to "::", and of two equally long runs the left one is
  // taken: 1,0,0,2,0,0,3,4 gives "1::2:0:0:3:4". The padded form widens the written groups to four
  // digits but shortens the same run.
  struct Case {
    Addr a;
    const char* compact;
    const char* padded;
  } cases[] = {
      {groups({0, 0, 0, 0, 0, 0, 0, 0}), "::", "::"},
      {groups({0, 0, 0, 0, 0, 0, 0, 1}), "::1", "::0001"},
      {groups({0xfe80, 0, 0, 0, 0x202, 0xb3ff, 0xfe1e, 0x8329}), "fe80::202:b3ff:fe1e:8329",
       "fe80::0202:b3ff:fe1e:8329"},
      {groups({1, 0, 2, 3, 4, 5, 6, 7}), "1::2:3:4:5:6:7", "0001::0002:0003:0004:0005:0006:0007"},
      {groups({1, 0, 0, 2, 0, 0, 3, 4}), "1::2:0:0:3:4", "0001::0002:0000:0000:0003:0004"},
      {groups({1, 2, 3, 4, 5, 6, 0, 0}), "1:2:3:4:5:6::", "0001:0002:0003:0004:0005:0006::"},
      {groups({1, 2, 3, 4, 5, 6, 7, 8}), "1:2:3:4:5:6:7:8", "0001:0002:0003:0004:0005:0006:0007:0008"},
  };
  for (const Case& c : cases) {
    // Eight groups of four digits and seven colons make 39 characters, plus the terminator.
    char out[40];
    EXPECT_STREQ(ipv6addr_build_ipv6_str_compact(c.a.data(), 0, out), c.compact);
    EXPECT_STREQ(ipv6addr_build_ipv6_str_compact(c.a.data(), 1, out), c.padded);
  }
  char out[40];
  const Addr zero{};
  EXPECT_STREQ(ipv6addr_build_ipv6_str(zero.data(), 0, out), "0:0:0:0:0:0:0:0");
  EXPECT_STREQ(ipv6addr_build_ipv6_str(zero.data(), 1, out), "0000:0000:0000:0000:0000:0000:0000:0000");
  const Addr ll = groups({0xfe80, 0, 0, 0, 0x202, 0xb3ff, 0xfe1e, 0xffff});
  EXPECT_STREQ(ipv6addr_build_ipv6_str(ll.data(), 0, out), "fe80:0:0:0:202:b3ff:fe1e:ffff");
}

TEST(AddrText, MixedNotation) {
  char out[18] = "kept";
  const Addr zero{};
  EXPECT_EQ(ipv6addr_couldbe_ipv4_as_ipv6_mixed_notation(zero.data(), out), 0);
  EXPECT_STREQ(out, "kept");
  Addr v4 = groups({0, 0, 0, 0, 0, 0, 0, 0});
  // The four octets sit in the low bytes of the last four groups, one octet per group, so they are
  // bytes 9, 11, 13 and 15. A zero octet such as byte 13 is accepted as long as the address is not
  // all zero.
  v4[9] = 192, v4[11] = 168, v4[13] = 0, v4[15] = 1;
  EXPECT_EQ(ipv6addr_couldbe_ipv4_as_ipv6_mixed_notation(v4.data(), out), 1);
  EXPECT_STREQ(out, "::192.168.0.1");
  // The output buffer is optional; with null the call just answers the question.
  EXPECT_EQ(ipv6addr_couldbe_ipv4_as_ipv6_mixed_notation(v4.data(), nullptr), 1);
  // A nonzero high byte in one of the last four groups (8, 10, 12, 14), or a nonzero byte in the
  // first half (7), rules the notation out.
  for (int at : {8, 10, 12, 14, 7}) {
    Addr b = v4;
    b[at] = 1;
    EXPECT_EQ(ipv6addr_couldbe_ipv4_as_ipv6_mixed_notation(b.data(), nullptr), 0) << at;
  }
}

TEST(AddrText, IPv4CheckCodesAndMessages) {
  // The rows also pin which fault is reported when a text has several. "1..23.45.6" has an empty
  // part and four dots and gives 3; "1..23.456" has an empty part and a value too large and gives
  // 6. An empty part with nothing else wrong gives 7 and no message. A value too large gives 5
  // when a dot follows it and 6 when it is the last.
  struct Case {
    const char* text;
    int ok, code;
    const char* msg;  // nullptr: the buffer keeps what it held
  } cases[] = {
      {"192.168.0.1", 1, 0, nullptr},
      {"000.001.010.255", 1, 0, nullptr},
      {"", 0, 1, "NULL as IPv4 address string"},
      {"1.2.3.4 ", 0, 2, "Unexpected char   (0x20) in IPv4 address string"},
      {"1.2.3.4.", 0, 3, "Suspected number of dots 4 in IPv4 address string; Expecting 3"},
      {"1..2.3", 0, 4, "Suspected number of digits 3 in IPv4 address string; Expecting 4-12"},
      {"1..23.45.6", 0, 3, "Suspected number of dots 4 in IPv4 address string; Expecting 3"},
      {"1..23.456", 0, 6, "Suspected value 456 in IPv4 address string; Expecting 0-255"},
      {"1..23.45", 0, 7, nullptr},
      {"256.1.1.1", 0, 5, "Suspected value 256 in IPv4 address string; Expecting 0-255"},
      {"1.1.1.256", 0, 6, "Suspected value 256 in IPv4 address string; Expecting 0-255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The message buffer is shared between calls, so it is seeded here to tell a written message
    // from an untouched one.
    mksprintf(ipv6addr_get_error_msg(), 256, "before");
    int code = -1;
    EXPECT_EQ(ipv6addr_IsIPv4Address(c.text, &code), c.ok);
    EXPECT_EQ(code, c.code);
    EXPECT_STREQ(ipv6addr_get_error_msg(), c.msg != nullptr ? c.msg : "before");
  }
  int code = -1;
  EXPECT_EQ(ipv6addr_IsIPv4Address(nullptr, &code), 0);
  EXPECT_EQ(code, 1);
}

TEST(AddrText, MaskedComparisonAndOverride) {
  // Masks hold one int per address byte, nonzero meaning the byte counts. The two addresses differ
  // in byte 15 alone: the full mask sees it and gives 0, while the mask over bytes 0 to 3 does not
  // and gives 1. An empty mask gives -1 even for identical addresses, as a null address does.
  const Addr a = groups({1, 2, 3, 4, 5, 6, 7, 8});
  Addr b = a;
  b[15] = 0x99;
  int none[16] = {};
  int all[16];
  for (int& m : all) m = 1;
  int head[16] = {1, 1, 1, 1};
  EXPECT_EQ(ipv6addr_bin_equal(a.data(), a.data(), none), -1);
  EXPECT_EQ(ipv6addr_bin_equal(a.data(), b.data(), all), 0);
  EXPECT_EQ(ipv6addr_bin_equal(a.data(), b.data(), head), 1);
  EXPECT_EQ(ipv6addr_bin_equal(nullptr, b.data(), all), -1);
  Addr d{};
  EXPECT_EQ(ipv6addr_override_addr(d.data(), a.data(), head), 0);
  EXPECT_EQ(d[1], a[1]);
  EXPECT_EQ(d[4], 0);
}

// Until the port settings' parser is there, every text is refused, and the
// refusals come through as such (never as "equal" or "on the list").
TEST(AddrText, RefusedTextsThroughTheParser) {
  int all[16];
  for (int& m : all) m = 1;
  // The pair of checks leaves room for an error code of either sign, but not for the two regular
  // answers, 1 for equal and 0 for different.
  EXPECT_NE(ipv6addr_str_equal("nonsense", "::1", all, 6), 1);
  EXPECT_NE(ipv6addr_str_equal("nonsense", "::1", all, 6), 0);
  EXPECT_EQ(ipv6addr_IsIPv6AddressOnBadList("nonsense", 0), 0);
  EXPECT_EQ(ipv6addr_IsIPv6AddressOnBadList("::1", 4), 0);
  EXPECT_EQ(determine_DDB_v6ddbFlag("a.host.name"), -1);
}

TEST(AddrText, EngineParsers) {
  std::uint8_t a[16];
  EXPECT_EQ(IPv4addStrToUint("10.1.2.3", a), 0);
  EXPECT_EQ(a[0], 10);
  EXPECT_EQ(a[3], 3);
  // Too few parts and a part above 255 share one error code.
  EXPECT_EQ(IPv4addStrToUint("10.1.2", a), 136);
  EXPECT_EQ(IPv4addStrToUint("10.1.2.300", a), 136);
  int error = -1;
  EXPECT_EQ(ipv6addr_IsIPv6Address("fe80::1", &error, a), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(a[0], 0xfe);
  EXPECT_EQ(a[15], 1);
  // The parser stops at the first character that cannot belong to an address and leaves its
  // message in the shared buffer, where it stays until the init call below empties it.
  EXPECT_EQ(ipv6addr_IsIPv6Address("fe80::g", &error, a), 0);
  EXPECT_EQ(error, 2);
  EXPECT_STREQ(ipv6addr_get_error_msg(), "Unexpected char g (0x67) as part of IPv6 address string");
  ipv6addr_init_error_msg();
  EXPECT_STREQ(ipv6addr_get_error_msg(), "");
  char small[6];
  // The result is the full length of the text, 8, as with snprintf, but the six-byte buffer keeps
  // four characters, one fewer than snprintf would.
  EXPECT_EQ(mksprintf(small, sizeof small, "%s", "abcdefgh"), 8);
  EXPECT_STREQ(small, "abcd");
}

TEST(AddrText, DiagnosticEntry) {
  // The entry takes argv as writable char pointers, so the text is copied first. It returns 0 for
  // refused texts too; the outcome is in the captured output.
  auto run = [](const char* text) {
    char prog[] = "t";
    std::string copy = text;
    char* argv[] = {prog, copy.data(), nullptr};
    return tcixtest::capture([&] { EXPECT_EQ(ipv6addr_main_test(2, argv), 0); }).out;
  };
  EXPECT_EQ(run("10.0.0.1"), "IN=10.0.0.1\nThis is IPv4 address\n");
  EXPECT_EQ(run("::c0a8:1"), "IN=::c0a8:1\n0:0:0:0:0:0:c0a8:1\n::c0a8:1\n");
  // The fourth line appears because 00c0 and 00a8 have zero high bytes, so their low bytes read as
  // octets 192 and 168. In the case above, c0a8 has a nonzero high byte and the mixed line is left
  // out.
  EXPECT_EQ(run("0:0:0:0:0:0:00c0:00a8"), "IN=0:0:0:0:0:0:00c0:00a8\n0:0:0:0:0:0:c0:a8\n::c0:a8\n::0.0.192.168\n");
  EXPECT_EQ(run("fe80::zz"),
            "IN=fe80::zz\nans=0 err=2\nERROR MSG: Unexpected char z (0x7a) as part of IPv6 address string\n");
}

}  // namespace
