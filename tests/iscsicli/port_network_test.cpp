// Address texts both ways, and what the network and iSNS displays show of
// a port's image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_table_fixture.h"

namespace {

std::string hex(const std::uint8_t* b, int n) {
  std::string s;
  char t[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(t, sizeof t, "%02x", b[i]);
    s += t;
  }
  return s;
}

TEST(AddressText, TextToBytes) {
  struct Case {
    const char* text;
    int type;
    int rc;
    int found;
    const char* bytes;  // hexadecimal of all 16 output bytes
  };
  const char* zero = "00000000000000000000000000000000";
  const Case cases[] = {
      {"10.0.0.1", 0, 0, 4, "0a000001000000000000000000000000"},
      {"10.0.0.1", 4, 0, 4, "0a000001000000000000000000000000"},
      {"10.0.0.1", 6, 136, -1, zero},
      {"1.2.3", 0, 136, -1, zero},
      {"1.2.3", 4, 136, -1, zero},
      {"256.1.1.1", 0, 136, -1, zero},
      {"1.2.3.4.5.6.7.8.9.10.11.12.13.14.15.16", 4, 0, 4, "0102030405060708090a0b0c0d0e0f10"},
      {"fe80::1", 0, 0, 6, "fe800000000000000000000000000001"},
      {"fe80::1", 4, 136, -1, zero},
      {"::5", 6, 0, 6, "00000000000000000000000000000005"},
      {"::", 6, 0, 6, zero},
      {"1:2:3:4:5:6::", 6, 0, 6, "00010002000300040005000600000000"},
      {"2001:DB8::ffff:1.2.3.4", 0, 0, 6, "20010db8000000000000ffff01020304"},
      {"1:2:3:4:5:6:7:8", 0, 0, 6, "00010002000300040005000600070008"},
      {"1:2:3:4:5:6:7", 0, 136, -1, zero},
      {"1:2:3:4:5:6:7:8:9", 0, 136, -1, zero},
      {"1:2:3:4::5:6:7:8", 0, 136, -1, zero},
      {"1::2::3", 0, 136, -1, zero},
      {"1:::2", 0, 136, -1, zero},
      {":1:2:3:4:5:6:7", 0, 136, -1, zero},
      {"1:2:3:4:5:6:7:", 0, 136, -1, zero},
      {"12345::1", 0, 136, -1, zero},
      {"g::1", 0, 136, -1, zero},
      {"fe80:1", 0, 136, -1, zero},
      {"1.2.3.4::1", 0, 136, -1, zero},
      {"::1.2.3", 0, 136, -1, zero},
      {"", 0, 136, -1, zero},
  };
  for (const Case& c : cases) {
    std::uint8_t out[16];
    std::memset(out, 0xAA, sizeof out);
    int found = 99;
    EXPECT_EQ(IPaddStrToUintWithProtType(c.text, out, c.type, &found), c.rc) << c.text << " type " << c.type;
    EXPECT_EQ(found, c.found) << c.text;
    EXPECT_EQ(hex(out, 16), c.bytes) << c.text;
    std::uint8_t again[16];
    EXPECT_EQ(IPaddStrToUint(c.text, again, c.type), c.rc) << c.text;
  }
  std::uint8_t out[16];
  EXPECT_EQ(IPaddStrToUint(nullptr, out, 0), 100);
}

TEST(AddressText, RefusedIPv6TextSaysWhy) {
  tcixtest::reset_trace();
  std::uint8_t out[16];
  int rc = -1;
  const auto o = tcixtest::capture([&] { rc = IPaddStrToUint("g::1", out, 6); });
  EXPECT_EQ(rc, 136);
  EXPECT_NE((o.out + o.err).find("Unexpected char g (0x67)"), std::string::npos) << o.out << o.err;
}

TEST(AddressText, BytesToText) {
  struct Case {
    std::uint8_t bytes[16];
    int type;
    const char* text;
  };
  const Case cases[] = {
      {{10, 0, 0, 1}, 0, "10.0.0.1"},
      {{10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0, "a00:1::1"},
      {{10, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 4, "10.0.0.1"},
      {{10, 0, 0, 1}, 6, "a00:1::"},
      {{255, 255, 255, 255}, 7, "255.255.255.255"},
      {{}, 6, "::"},
      {{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x02, 0xb3, 0xff, 0xfe, 0x1e, 0x83, 0x29}, 0, "fe80::202:b3ff:fe1e:8329"},
      {{0, 1, 0, 0, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7}, 6, "1::2:3:4:5:6:7"},
      {{0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 4}, 6, "1::2:0:0:3:4"},
      {{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}, 6, "1:2:3:4:5:6:7:8"},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
       6,
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
  };
  for (const Case& c : cases) {
    char out[48];
    std::memset(out, 'x', sizeof out);
    IPaddToStr(c.bytes, out, c.type);
    EXPECT_STREQ(out, c.text);
    // What is shown reads back as the same bytes.
    std::uint8_t back[16];
    ASSERT_EQ(IPaddStrToUint(out, back, c.type == 4 ? 4 : 0), 0) << out;
    const int n = std::strchr(out, ':') == nullptr ? 4 : 16;
    EXPECT_EQ(std::memcmp(back, c.bytes, static_cast<std::size_t>(n)), 0) << out;
  }
  char untouched[8] = "keep";
  IPaddToStr(nullptr, untouched, 4);
  EXPECT_STREQ(untouched, "keep");
  char dotted[16];
  const std::uint8_t a[4] = {192, 168, 200, 255};
  EXPECT_STREQ(HBA_IPAdd2Str(a, dotted), "192.168.200.255");
}

INITFWISCSI image_with_addresses() {
  INITFWISCSI img{};
  const std::uint8_t ip[4] = {10, 1, 2, 3}, gw[4] = {10, 1, 2, 1}, mask[4] = {255, 255, 255, 0};
  std::memcpy(img.IPAddr.IPAddress, ip, 4);
  std::memcpy(img.Gateway.IPAddress, gw, 4);
  std::memcpy(img.SubnetMask.IPAddress, mask, 4);
  return img;
}

std::string shown(const std::function<void()>& fn) {
  tcixtest::reset_trace();
  return tcixtest::capture(fn).out;
}

TEST(NetworkDisplay, IPv4PartFollowsEnableBitOrVersionOne) {
  INITFWISCSI img = image_with_addresses();
  const std::string addresses =
      "User Defined IP Address.\n"
      "IPv4 Address             : 10.1.2.3\n"
      "Gateway                  : 10.1.2.1\n"
      "Subnet Mask              : 255.255.255.0\n\n";
  img.DeviceInfo.IPOptions = 0x8000;
  EXPECT_EQ(shown([&] { displayIFW_IPv4(&img); }), addresses);
  img.DeviceInfo.IPOptions = 0;
  img.Version = 1;
  EXPECT_EQ(shown([&] { displayIFW_IPv4(&img); }), addresses);
  img.Version = 2;
  img.DeviceInfo.TCPOptions = 0x200;
  EXPECT_EQ(shown([&] { displayIFW_IPv4(&img); }),
            "Using DHCP to obtain an IP Addresses.\nIPv4 Address             : Source Address Not Valid\n");
}

TEST(NetworkDisplay, IPv6PartWithStatesAndLinkLocal) {
  INITFWISCSI img{};
  const std::uint8_t id[8] = {0x02, 0x02, 0xb3, 0xff, 0xfe, 0x1e, 0x83, 0x29};
  std::memcpy(img.IPv6InterfaceID, id, sizeof id);
  img.IPv6LinkLocalAddrState = 5;
  img.IPv6Address0.IPAddress[0] = 0x20;
  img.IPv6Address0.IPAddress[1] = 0x01;
  img.IPv6Address0.IPAddress[15] = 0x09;
  img.IPv6Address0State = 9;  // past the table
  img.IPv6Address1State = 3;
  img.IPv6AddOptions = 0x2;   // routable addresses auto-configured: only valid ones show
  img.IPv6DefaultRouterState = 7;
  img.DeviceInfo.IPv6PortNumber = 3260;
  img.IPv6RouterAdvLinkMTU = 1500;
  std::string out = shown([&] { displayIFW_IPv6(&img); });
  EXPECT_EQ(out,
            "Link Local Address       : fe80::202:b3ff:fe1e:8329\n"
            "IPv6 Local Address State : Valid (0x5)\n"
            "IPv6 Address 0           : Source Address Not Valid\n"
            "IPv6 Address 1           : Source Address Not Valid\n"
            "IPv6 Default Router      : Router Address Not Valid\n"
            "IPv6 Port Number         : 3260\n"
            "IPv6 Router Adv Link MTU : 1500 bytes\n\n\n");
  img.IPv6AddOptions = 0;
  img.IPv6DefaultRouterState = 3;
  img.IPv6DefaultRouterIPAddr.IPAddress[0] = 0xfe;
  img.IPv6DefaultRouterIPAddr.IPAddress[1] = 0x80;
  img.IPv6DefaultRouterIPAddr.IPAddress[15] = 0x01;
  std::memset(img.IPv6InterfaceID, 0, sizeof img.IPv6InterfaceID);
  out = shown([&] { displayIFW_IPv6(&img); });
  EXPECT_NE(out.find("Link Local Address       : fe80::\n"), std::string::npos) << out;
  EXPECT_NE(out.find("IPv6 Address 0           : 2001::9\nIPv6 Address 0 State     : Unknown (0x9)\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("IPv6 Address 1 State     : Tentative (0x3)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("IPv6 Default Router      : fe80::1\nIPv6 Default Router State: Router advertised (0x3)\n"),
            std::string::npos)
      << out;
  char ll[40];
  EXPECT_EQ(buildLLAddress(&img, ll, 0), 0);
  EXPECT_STREQ(ll, "fe80::");
}

TEST(NetworkDisplay, ISNSConnectionLineOnlyWhenValid) {
  SDM_ISNS_CONFIG isns{};
  EXPECT_EQ(shown([&] { displayiSNS(&isns, 1); }), "iSNS                     : Disabled.\n");
  isns.performiSNSDiscovery = 1;
  isns.ipAddr.IPAddress[0] = 10;
  isns.ipAddr.IPAddress[3] = 7;
  isns.PortNumber = 3205;
  isns.Flags3 = 1;
  const std::string head =
      "iSNS                     : Enabled.\n"
      "iSNS IP Address          : 10.0.0.7\n"
      "iSNS Port Number         : 3205\n";
  EXPECT_EQ(shown([&] { displayiSNS(&isns, 0); }), head);
  isns.ResponseFlags = 0x2;
  EXPECT_EQ(shown([&] { displayiSNS(&isns, 1); }), head + "iSNS Server Conn Status  : open\n\n");
  isns.Flags3 = 0;
  isns.ipAddr.Type = 1;
  isns.ipAddr.IPAddress[0] = 0xfe;
  isns.ipAddr.IPAddress[1] = 0x80;
  isns.ipAddr.IPAddress[3] = 0;
  isns.ipAddr.IPAddress[15] = 7;
  const std::string out = shown([&] { displayiSNS(&isns, 0); });
  EXPECT_NE(out.find("iSNS IP Address          : fe80::7\n"), std::string::npos) << out;
  EXPECT_NE(out.find("iSNS Server Conn Status  : closed\n"), std::string::npos) << out;
}

class NetworkDisplayOfPort : public porttabletest::PortTable {};

TEST_F(NetworkDisplayOfPort, PortSettingsAndMissingPorts) {
  // Without a table there is no current port: nothing shown.
  std::string out;
  int rc = -1;
  out = shown([&] { rc = HBA_DisplayiSNSSet(); });
  EXPECT_EQ(rc, 103);
  EXPECT_EQ(out, "");
  EXPECT_EQ(HBA_DisplayiSNSSet_forInstance(-1), 103);
  use_standard_host();
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(shown([&] { rc = HBA_DisplayHBANetSet(17, 1); }), "");
  EXPECT_EQ(rc, 0);
  HBA_setCurrentInstance(0);
  out = shown([&] { rc = HBA_DisplayHBANetSet(0, 1); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("IPv4 Address             : "), std::string::npos) << out;
  EXPECT_TRUE(out.find("iSNS                     : ") != std::string::npos ||
              out.find("ISNS not supported by driver version ") != std::string::npos)
      << out;
  out = shown([&] { rc = HBA_DisplayiSNSSet_forInstance(0); });
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out, "");
}

}  // namespace
