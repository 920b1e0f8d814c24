// Address texts to bytes: one table of valid and refused IPv4 and IPv6
// forms with the bytes, protocol, error code and message each gives, and the
// export that writes the host's record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/logmessage2.h"
#include "tempdir.h"
#include "uapi/ipv6addr.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes pairs of position and value and leaves the other bytes zero, so {{0, 10}, {3, 3}} is 10,
// 0, 0, 3 and twelve more zeros. Positions must be below 16, as they are not checked.
Bytes bytes16(std::initializer_list<std::pair<int, std::uint8_t>> set) {
  Bytes b(16, 0);
  for (auto [at, v] : set) b[static_cast<std::size_t>(at)] = v;
  return b;
}

// One text with the requested type and everything expected of it. Type 0 tries IPv4 and then IPv6,
// while 4 and 6 allow only the one form.
struct Case {
  const char* text;
  int type;          // requested
  int result;        // of the converter
  int found;         // protocol found
  Bytes bytes;       // when converted
  int v6error;       // of the IPv6 parse, -1 when it is not reached
  const char* message;  // start of the IPv6 parse's message
};

// "10.1.2" shows the fallback: with type 0 the failed IPv4 parse leads on to an IPv6 error 15,
// with type 4 it ends there. Leading zeros do not mean octal, so "0010" is 10. A prefix counts as
// a token but leaves no bytes: "1:2:3:4:5:6:7/64" has 8 tokens where 9 are expected.
const Case kCases[] = {
    {"10.1.2.3", 0, 0, 1, bytes16({{0, 10}, {1, 1}, {2, 2}, {3, 3}}), -1, ""},
    {"10.1.2.3", 4, 0, 1, bytes16({{0, 10}, {1, 1}, {2, 2}, {3, 3}}), -1, ""},
    {"10.1.2", 0, 1, 0, {}, 15, "Unable to find : in IPv6 address string"},
    {"10.1.2", 4, 1, 0, {}, -1, ""},
    {"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16", 0, 0, 1,
     bytes16({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12},
              {12, 13}, {13, 14}, {14, 15}, {15, 16}}),
     -1, ""},
    {"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16.17", 4, 1, 0, {}, -1, ""},
    {"256.1.2.3", 4, 1, 0, {}, -1, ""},
    {"1..2.3", 4, 1, 0, {}, -1, ""},
    {"0010.1.2.3", 4, 0, 1, bytes16({{0, 10}, {1, 1}, {2, 2}, {3, 3}}), -1, ""},
    {"1.2.3.00000000000000000000255", 4, 0, 1, bytes16({{0, 1}, {1, 2}, {2, 3}, {3, 255}}), -1, ""},
    {"0256.1.2.3", 4, 1, 0, {}, -1, ""},
    {"1.2.3.99999999999999999999", 4, 1, 0, {}, -1, ""},
    {"::", 0, 0, 2, Bytes(16, 0), 0, ""},
    {"fe80::1", 0, 0, 2, bytes16({{0, 0xFE}, {1, 0x80}, {15, 1}}), 0, ""},
    {"FE80::1", 6, 0, 2, bytes16({{0, 0xFE}, {1, 0x80}, {15, 1}}), 0, ""},
    {"1:2:3:4:5:6:7:8/64", 0, 0, 2,
     bytes16({{1, 1}, {3, 2}, {5, 3}, {7, 4}, {9, 5}, {11, 6}, {13, 7}, {15, 8}}), 0, ""},
    {"2001:db8::a:b", 6, 0, 2, bytes16({{0, 0x20}, {1, 0x01}, {2, 0x0d}, {3, 0xb8}, {13, 0xa}, {15, 0xb}}), 0, ""},
    {"::ffff:192.0.2.1", 6, 0, 2, bytes16({{10, 0xff}, {11, 0xff}, {12, 192}, {14, 2}, {15, 1}}), 0, ""},
    {"1:2:3:4:5:6:7:8:9", 6, 1, 0, {}, 15, "Suspected number of tokens 9 for IPv6 address string; Expecting 8"},
    {"1:2:3:4:5:6:7/64", 6, 1, 0, {}, 15, "Suspected number of tokens 8 for IPv6 address string; Expecting 9"},
    {"1:2:3:4:5:6:7:8::", 6, 1, 0, {}, 15, "Suspected number of tokens"},
    {"fe80::12345", 6, 1, 0, {}, 101, "Suspected token \"12345\" for IPv6 address string"},
    {"12345::1", 6, 1, 0, {}, 101,
     "Suspected token \"12345\" for IPv6 address string; Maybe problem with mixed notation"},
    {"fe80::1%eth0", 6, 1, 0, {}, 2, "Unexpected char % (0x25) as part of IPv6 address string"},
    {"1::2::3", 6, 1, 0, {}, 6, "Suspected IPv6 address string; Unexpected pattern"},
    {"1:::2", 6, 1, 0, {}, 6, "Suspected IPv6 address string; Unexpected pattern"},
    {"1:2:3:4:5:6:7:8:9:a", 6, 1, 0, {}, 4, "Suspected number 10 of tokens"},
    {":", 6, 1, 0, {}, 5, "Suspected number 0 of tokens of IPv6 address string; expecting 1-9"},
    {"::1.2", 6, 1, 0, {}, 7, "Suspected number of dots 1"},
    {"::1.2.3.999", 6, 1, 0, {}, 102, "Suspected token \"999\""},
    {"", 6, 1, 0, {}, 1, "String NULL of IPv6 address string"},
};

TEST(IpAddressText, TableOfForms) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " as " + std::to_string(c.type));
    std::uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    // 9 is none of the protocol values, so a refusal that leaves the variable untouched is caught:
    // refused rows expect 0.
    int found = 9;
    EXPECT_EQ(ipaddr::cnaIPaddStrToUintWithProtType(c.text, out, c.type, &found), c.result);
    EXPECT_EQ(found, c.found);
    // After a refusal the contents of the buffer are not part of the contract, so they are
    // compared only on success.
    if (c.result == 0) {
      EXPECT_EQ(Bytes(out, out + 16), c.bytes);
    }
    // The converter returns no error code, so the IPv6 parser is called again directly to see it.
    // Rows with -1 never get that far.
    if (c.v6error >= 0) {
      int error = -1;
      std::uint8_t v6[16];
      const int valid = ipaddr::ipv6addr_IsIPv6Address(c.text, &error, v6);
      EXPECT_EQ(error, c.v6error);
      // The parser returns 1 for a valid address, the opposite sense of the converter, where 0 is
      // success.
      EXPECT_EQ(valid, c.v6error == 0 ? 1 : 0);
      // rfind with position 0 tests only the start of the message, so a row can give a prefix, and
      // an empty one accepts any message. The getter takes no argument, so it has to be read
      // before another parse replaces the text.
      EXPECT_EQ(std::string(ipaddr::ipv6addr_get_error_msg()).rfind(c.message, 0), 0u)
          << ipaddr::ipv6addr_get_error_msg();
    }
  }
}

TEST(IpAddressText, LongTextsAreRefusedWithinBounds) {
  const std::string longV6(200, 'a');
  int error = 0;
  std::uint8_t out[16];
  EXPECT_EQ(ipaddr::ipv6addr_IsIPv6Address(longV6.c_str(), &error, out), 0);
  EXPECT_EQ(error, 1);
  EXPECT_STREQ(ipaddr::ipv6addr_get_error_msg(), "String of IPv6 address string is too long (200>127");
  // Makes 101 numbers, each valid by itself, so only the limit on their count can refuse the text.
  std::string manyNumbers;
  for (int i = 0; i < 100; ++i) manyNumbers += "1.";
  manyNumbers += "1";
  // Twice the 16 bytes an address takes, so that a write past the end lands in the guard bytes and
  // not in other memory.
  std::uint8_t guard[32];
  std::memset(guard, 0xEE, sizeof guard);
  EXPECT_EQ(ipaddr::IPv4addStrToUint(manyNumbers.c_str(), guard), 1);
  EXPECT_EQ(guard[16], 0xEE) << "nothing past 16 bytes";
  EXPECT_EQ(ipaddr::IPv4addStrToUint(std::string(300, '1').c_str(), guard), 1);
}

TEST(IpAddressText, Helpers) {
  int error = 0;
  // The tokens are a, b, c and 64: the gap inside "::" does not count as one.
  EXPECT_EQ(ipaddr::get_tokens_cnt("a:b::c/64", ":/", &error), 4);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ipaddr::get_tokens_cnt("", ":", &error), 0);
  EXPECT_EQ(error, 1);
  // Matches do not overlap: "::::" counts as two, which with the first "::" makes 3.
  EXPECT_EQ(ipaddr::contains_pat_in_str_cnt("a::b::::c", "::"), 3);
  EXPECT_EQ(ipaddr::contains_pat_in_str_cnt(nullptr, "::"), 0);
  EXPECT_EQ(ipaddr::get_str_before_or_after("ab::cd", 0, "::"), "ab");
  // Without the pattern, the part before it is the whole text.
  EXPECT_EQ(ipaddr::get_str_before_or_after("abcd", 0, "::"), "abcd");
  EXPECT_EQ(ipaddr::get_str_before_or_after("ab::cd", 1, "::"), "cd");
  EXPECT_EQ(ipaddr::get_str_before_or_after("ab::", 1, "::"), "");
  // Takes what follows the last separator, and nothing when there is none.
  EXPECT_EQ(ipaddr::get_str_after_chars("a:b:c", ":"), "c");
  EXPECT_EQ(ipaddr::get_str_after_chars("abc", ":"), "");
  // The helpers from here to dec_to_bin return 0 for success.
  EXPECT_EQ(ipaddr::ipv6_CORE_verifyNumStr("0123"), 0);
  EXPECT_EQ(ipaddr::ipv6_CORE_verifyNumStr("12a"), 1);
  EXPECT_EQ(ipaddr::ipv6_CORE_verifyNumStr(""), 1);
  std::uint16_t v = 0;
  EXPECT_EQ(ipaddr::hex_to_bin("a", &v), 0);
  EXPECT_EQ(v, 0xA);
  EXPECT_EQ(ipaddr::hex_to_bin("fE80", &v), 0);
  EXPECT_EQ(v, 0xFE80);
  // Five digits do not fit the 16-bit result, so they are refused instead of cut.
  EXPECT_EQ(ipaddr::hex_to_bin("12345", &v), 1);
  std::uint8_t b = 0;
  EXPECT_EQ(ipaddr::dec_to_bin("255", &b), 0);
  EXPECT_EQ(b, 255);
  // A number out of range gives 2, a character that is no digit gives 1.
  EXPECT_EQ(ipaddr::dec_to_bin("256", &b), 2);
  EXPECT_EQ(ipaddr::dec_to_bin("2x", &b), 1);
  // Here 1 means accepted: the dots must come after the last colon, as in an IPv6 address ending
  // in IPv4 form.
  EXPECT_EQ(ipaddr::is_dot_loc_ok(":::..."), 1);
  EXPECT_EQ(ipaddr::is_dot_loc_ok(":::.../"), 1);
  EXPECT_EQ(ipaddr::is_dot_loc_ok("::.:.."), 0);
  char buffer[8];
  // Six characters and the zero make 7 bytes in a buffer of 8; snprintf would have kept one
  // character more.
  ipaddr::cna_mksprintf(buffer, sizeof buffer, "%s", "abcdefghij");
  EXPECT_STREQ(buffer, "abcdef") << "at most size - 1 bytes, the zero included";
}

// The export sets the type and leaves Reserved; a failed IPv6 parse of
// type 6 goes to the error log.
TEST(IpAddressText, ExportWritesTheHostsRecord) {
  zvtest::TempDir dir("ipaddr");
  const std::string log = dir.file("zuapi.log");
  // The log path and trace level are globals shared with other tests, so both are put back before
  // the log is read.
  std::snprintf(messagesfile, sizeof messagesfile, "%s", log.c_str());
  const int trace = gTraceLevel;
  gTraceLevel = 0x7;
  ZUAPI_ISCSIIPADDR a{};
  a.Reserved = 0xBEEF;
  ASSERT_EQ(ZUAPI_ConvertIPAddressFromString("10.1.2.3", &a, 0), 0);
  // The record counts from 0, unlike the converter: 0 is IPv4 and 1 is IPv6, where the converter
  // reports 1 and 2.
  EXPECT_EQ(a.Type, 0);
  EXPECT_EQ(a.IPAddress[0], 10);
  EXPECT_EQ(a.Reserved, 0xBEEF);
  ASSERT_EQ(ZUAPI_ConvertIPAddressFromString("::", &a, 0), 0);
  EXPECT_EQ(a.Type, 1);
  // A valid IPv4 text is refused when type 6 is asked for; this call puts the message searched for
  // below into the log.
  EXPECT_EQ(ZUAPI_ConvertIPAddressFromString("10.1.2.3", &a, 6), 1);
  EXPECT_EQ(ZUAPI_ConvertIPAddressFromString("10.1.2.3", nullptr, 0), 1);
  gTraceLevel = trace;
  messagesfile[0] = '\0';
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Unable to find : in IPv6 address string"), std::string::npos) << text;
}

}  // namespace
