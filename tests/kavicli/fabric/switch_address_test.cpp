// The switch address texts: the general parser with its one to four parts
// and number bases, the shape check of the menus and the command line, and
// the conversion that reports a refused text as 529.
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <cstdint>

#include "fabric/switch_address.h"

namespace {

TEST(SwitchAddressText, GeneralParserPartsBasesAndRefusals) {
  struct Case {
    const char* text;
    int taken;
    std::uint32_t address;  // host order
  } const cases[] = {
      {"10", 1, 10},
      {"10.1", 1, 0x0A000001},
      {"10.1.2", 1, 0x0A010002},
      {"10.1.2.3", 1, 0x0A010203},
      {"0x0A.1.2.3", 1, 0x0A010203},
      {"0XfF.0.0.1", 1, 0xFF000001},
      {"010.1.2.3", 1, 0x08010203},
      {"09.1.2.3", 1, 0x09010203},  // 9 still counts in an octal part
      {"", 1, 0},
      {"1..2", 1, 0x01000002},        // an empty part is 0
      {"10.1.2.3 trailing", 1, 0x0A010203},
      {"10.1.2.3\t", 1, 0x0A010203},
      {"4294967295", 1, 0xFFFFFFFF},
      {"256.1.1.1", 0, 0},
      {"1.2.3.4.5", 0, 0},
      {"1.2.3.4x", 0, 0},
      {"1.2.3.256", 0, 0},
      {"1.2.65536", 0, 0},
      {"1.16777216", 0, 0},
      {"1.2.3.", 1, 0x01020300},
      // A part past 32 bits would wrap into another address.
      {"4294967296", 0, 0},
      {"1.2.3.4294967300", 0, 0},
      {"0x100000000", 0, 0},
      {"99999999999999999999", 0, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t out = 0xDEADBEEF;
    EXPECT_EQ(inet_aton1(c.text, &out), c.taken) << c.text;
    if (c.taken == 1) EXPECT_EQ(ntohl(out), c.address) << c.text;
    EXPECT_EQ(inet_aton1(c.text, nullptr), c.taken) << "without an output: " << c.text;
  }
  EXPECT_EQ(inet_aton1(nullptr, nullptr), 0);
}

TEST(SwitchAddressText, ShapeCheckLooksOnlyAtTheDots) {
  const struct {
    const char* text;
    int result;
  } cases[] = {{"1.2.3", 0},   {"a.b.c", 0},    {"1.2.3.4x", 0}, {"1.2.3.4", 0}, {"..", 0},
               {"1.2.3.", 529}, {"1.2", 529},  {"", 529},       {"1.2.3.x", 529}, {"1.2.3..4", 529}};
  for (const auto& c : cases) EXPECT_EQ(validate_ip(c.text), c.result) << c.text;
  EXPECT_EQ(validate_ip(nullptr), 529);
}

TEST(SwitchAddressText, ConversionAnswers529ForARefusedText) {
  EXPECT_EQ(parse_inetaddr("256.1.1.1"), 529);
  EXPECT_EQ(parse_inetaddr(nullptr), 529);
  EXPECT_EQ(static_cast<std::uint32_t>(parse_inetaddr("10.1.2.3")), htonl(0x0A010203));
  // 17.2.0.0 in network order is the integer 529 on this host: callers that
  // compare with 529 cannot tell it from a refusal; inet_aton1 can.
  std::uint32_t out = 0;
  EXPECT_EQ(inet_aton1("17.2.0.0", &out), 1);
  EXPECT_EQ(out, 529u);
}

}  // namespace
