// The iSNS settings rows over a port's iSNS record: the address rows by
// family, the switches and the server port.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "peers.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

namespace {

// Each test drives the rows of the global ISNSParam table against its own zeroed isns_. A row
// holds the value it was given until it is cleared, so TearDown empties the table to keep one
// test's input out of the next.
class IsnsParam : public testing::Test {
 protected:
  void SetUp() override { tcixtest::reset_trace(); }
  void TearDown() override {
    FW_clearParamTbl(ISNSParam);
    tcixtest::reset_trace();
  }
  static int set(int r, const std::string& text) {
    // The setter takes a mutable char*, so the text is copied into a local buffer first.
    std::string buf = text;
    return ISNSParam[r].set(buf.data());
  }
  // set, check and, when it passes, the converter into the record.
  int apply(int r, const std::string& text) {
    // Only the setter's answer is returned. A value that check() refuses is silently not
    // converted, so callers look at isns_ to see whether it arrived.
    const int rc = set(r, text);
    if (rc == 0 && ISNSParam[r].check() == 0) EXPECT_EQ(ISNSParam[r].convert(&isns_, 0), 0);
    return rc;
  }
  std::string shown(int r) {
    char out[256];
    ISNSParam[r].get(&isns_, out);
    return out;
  }
  SDM_ISNS_CONFIG isns_{};
};

TEST_F(IsnsParam, TableLayout) {
  const char* aliases[] = {"ISNSON", "ISNSA", "ISNSA_IPv4", "ISNSA_IPv6", "ISNSIPv6ON", "ISNSPORT"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ISNSParam[i].id, i);
    EXPECT_STREQ(ISNSParam[i].alias, aliases[i]);
    EXPECT_EQ(ISNSParam[i].mask, 0u);
  }
  EXPECT_STREQ(ISNSParam[0].name, "ISNS_SWITCH");
  EXPECT_STREQ(ISNSParam[4].name, "ISNS_SWITCH");
  EXPECT_EQ(ISNSParam[6].id, -1);
  EXPECT_EQ(ISNSParam[6].type, 5);
}

TEST_F(IsnsParam, AddressRowsByFamily) {
  // Row 1 keeps the record's type, so it takes only an address of that
  // family.
  isns_.ipAddr.Type = 1;
  // Setting and checking row 1 pass for either family; the mismatch with Type shows only in
  // convert, which answers 100 and leaves the address bytes at 0.
  EXPECT_EQ(set(1, "10.0.0.1"), 0);
  ASSERT_EQ(ISNSParam[1].check(), 0);
  tcixtest::capture([&] { EXPECT_EQ(ISNSParam[1].convert(&isns_, 0), 100); });
  EXPECT_EQ(isns_.ipAddr.IPAddress[0], 0);
  isns_.ipAddr.Type = 0;
  EXPECT_EQ(set(1, "2001:db8::1"), 0);
  tcixtest::capture([&] { EXPECT_EQ(ISNSParam[1].convert(&isns_, 0), 100); });
  EXPECT_EQ(isns_.ipAddr.IPAddress[0], 0);
  ASSERT_EQ(apply(1, "10.0.0.1"), 0);
  EXPECT_EQ(isns_.ipAddr.IPAddress[0], 10);
  EXPECT_EQ(isns_.ipAddr.Type, 0);  // kept
  isns_.ipAddr.Type = 1;
  ASSERT_EQ(apply(1, "2001:db8::7"), 0);
  EXPECT_EQ(shown(1), "2001:db8::7");
  isns_.ipAddr.Type = 0;
  ASSERT_EQ(apply(2, "10.0.0.1"), 0);
  EXPECT_EQ(isns_.ipAddr.Type, 0);
  EXPECT_EQ(shown(1), "10.0.0.1");
  // Rows 2 and 3 fix the family, so the wrong one is refused already by the setter. Nothing is
  // stored, and check() then answers 100 for the empty row.
  EXPECT_NE(set(2, "2001:db8::5"), 0);
  EXPECT_EQ(ISNSParam[2].value, nullptr);
  EXPECT_EQ(ISNSParam[2].check(), 100);
  EXPECT_EQ(set(1, "2001:db8::5"), 0);
  EXPECT_NE(set(3, "10.0.0.1"), 0);
  ASSERT_EQ(apply(3, "2001:db8::5"), 0);
  EXPECT_EQ(isns_.ipAddr.Type, 1);
  for (int r : {1, 2, 3}) EXPECT_EQ(shown(r), "2001:db8::5") << r;
}

TEST_F(IsnsParam, SwitchesAndPort) {
  ASSERT_EQ(apply(0, "on"), 0);
  EXPECT_EQ(isns_.performiSNSDiscovery, 1);
  EXPECT_EQ(ISNSParam[0].get(&isns_, nullptr), 1);
  ASSERT_EQ(apply(0, "off"), 0);
  EXPECT_EQ(isns_.performiSNSDiscovery, 0);
  EXPECT_EQ(set(0, "ON"), 100);
  EXPECT_EQ(ISNSParam[0].check(), 100);

  // Row 4 accepts "on" but its converter changes nothing, which the byte comparison of the whole
  // record proves.
  const SDM_ISNS_CONFIG before = isns_;
  ASSERT_EQ(apply(4, "on"), 0);
  EXPECT_EQ(std::memcmp(&before, &isns_, sizeof isns_), 0);

  ASSERT_EQ(apply(5, "65535"), 0);
  EXPECT_EQ(isns_.PortNumber, 65535);
  // The range is judged by check(), not by the setter: 65536 is a number and is stored, then
  // refused. "32a" is not a number and already fails in the setter.
  EXPECT_EQ(set(5, "65536"), 0);
  EXPECT_EQ(ISNSParam[5].check(), 100);
  EXPECT_EQ(set(5, "32a"), 100);
  EXPECT_EQ(ISNSParam[5].check(), 100);
  ASSERT_EQ(apply(5, "3205"), 0);
  EXPECT_EQ(ISNSParam[5].get(&isns_, nullptr), 3205);

  const std::uint8_t a[16] = {10, 0, 0, 1};
  auto o = tcixtest::capture([&] { EXPECT_EQ(print_ADDR(a), 0); });
  EXPECT_EQ(o.out.rfind("IPAddress=(0x0a 0x00 0x00 0x01 0x00", 0), 0u);
  EXPECT_EQ(print_ADDR(nullptr), 1);
}

}  // namespace
