// The network commands through whole command lines on a simulated host: an
// older board whose ports carry address blocks (IPv6) on copper, one without
// (IPv4 only) on fiber, and a second-generation board. What a command saved
// is read back from the simulated adapter.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmdline_fixture.h"
#include "sdsettings.h"
#include "tcix/hbaparam.h"
#include "zvsim/iscsi.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"

namespace network_commands {

using namespace porttabletest;
using zvsim::IscsiDriver;
using zvsim::IscsiSessions;

// Slots as the load orders them.
constexpr int kIPv6Port = 0;  // address block, copper
constexpr int kIPv4Port = 1;  // no address block, fiber
constexpr int kGen2Port = 4;
const std::string kIPv6Fn = "ZVA0000001/0";
const std::string kIPv4Fn = "ZVB0000002/0";
constexpr int kSaved = 0;

// An older board whose ports are on the given media.
fx::Adapter board(const std::string& serial, const std::string& pci, int mac_base, int inst0, int inst1, int media) {
  return older_iscsi_adapter(serial, pci, mac_base, inst0, inst1,
                             [media](int, fx::Function& f) { f.set("portal_type", media); });
}

std::string ipv4(const std::uint8_t* a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

class NetworkCommands : public cltest::Fixture {
 protected:
  void TearDown() override {
    tcix::g_DriverMaskActive = 0;
    cfg_get_trace_cfg_values()->config_num[2].value = 0;
    FW_clearParamTbl(HBAParam);
    HBA_setCurrentInstance(-1);
    Fixture::TearDown();
  }
  // The host; `edit` adds to the second-generation board's first port.
  void host(const std::function<void(fx::Function&)>& gen2_port = {}) {
    // As a new process starts: no settings left from an earlier command.
    FW_clearParamTbl(HBAParam);
    fx::HostDescription h;
    const fx::Adapter g = gen2("ZVG0000003", 4, 5, 0x0801, [&](int k, fx::Function& f) {
      if (k == 0 && gen2_port) gen2_port(f);
    });
    h.add(board("ZVA0000001", "0000:0d:00", 0xA0, 0, 2, 1))
        .add(board("ZVB0000002", "0000:0e:00", 0xB0, 1, 3, 2))
        .add(g);
    use(h);
    // An IPv4 address and IPv4 on, without DHCP: a port the save accepts.
    const auto block = zvsim::fixtures::ControlBlock().address("10.0.0.5").ip_options(0x8000).bytes();
    IscsiSessions::set_acb(kIPv6Fn, block);
    IscsiSessions::set_ram_initfw(kIPv6Fn, block);
    // IPv4 by DHCP, with the directory agent found by DHCP and used.
    IscsiSessions::set_ram_initfw(kIPv4Fn, zvsim::fixtures::ControlBlock()
                                               .address("10.0.1.5")
                                               .ip_options(0x8000)
                                               .tcp_options(0x0200 | 0x0080 | 0x2000)
                                               .bytes());
    ASSERT_EQ(load_ports(), 0);
    ASSERT_EQ(HBA_getHBA(kIPv6Port)->IPv6Supported, 1);
    ASSERT_EQ(HBA_getHBA(kIPv4Port)->IPv6Supported, 0);
  }
  int load_ports() {
    const int rc = load();
    cltest::skip_isns_address_check();
    return rc;
  }
};

// -netconf6 on the address-block port: which switches go together, and
// what reaches the adapter.
TEST_F(NetworkCommands, Netconf6) {
  const std::uint8_t unspecified[16] = {};
  using Check = std::function<void(const ACBISCSI&)>;
  struct Case {
    const char* what;
    std::vector<std::string> words;
    int rc;            // kSaved: written
    const char* says;  // a line the output holds, or ""
    Check check;
  } cases[] = {
      {"gateway alone",
       {"-IPGW", "10.0.0.254"},
       kSaved,
       "",
       [](const ACBISCSI& a) {
         EXPECT_EQ(ipv4(a.Gateway.IPAddress), "10.0.0.254");
         EXPECT_EQ(ipv4(a.IPAddr.IPAddress), "10.0.0.5");
         EXPECT_NE(a.IPOptions & 0x8000, 0);   // IPv4 on
         EXPECT_EQ(a.TCPOptions & 0x0200, 0);  // DHCP off
       }},
      {"gateway and DHCP",
       {"-IPGW", "10.0.0.254", "-IPV4DHCP", "on"},
       100,
       "Ambiguous. Switch IPV4DHCP and (IPADDR,IPNM,IPGW) are exclusive\n",
       {}},
      {"routable address and automatic ones",
       {"-IPR1", "2001:db8::1", "-IPR01A", "on"},
       100,
       "Ambiguous. Switch IPR01A and (IPR0,IPR1) are exclusive\n",
       {}},
      {"no switch", {}, 100, "Ambiguous. At least one switch has to be present\n", {}},
      {"link-local both ways",
       {"-IPLL", "fe80::1", "-IPLLA", "on"},
       100,
       "Ambiguous. Switch IPLL and IPLLA are exclusive\n",
       {}},
      {"router both ways",
       {"-IPRR", "2001:db8::fe", "-IPRRA", "on"},
       100,
       "Ambiguous. Switch IPRR and IPRRA are exclusive\n",
       {}},
      {"IPv4 off wins over an address",
       {"-DISN4", "on", "-IP", "10.9.9.9", "-IPLLA", "on"},
       kSaved,
       "Warning: Switch DISN4  will take precedence over (IPADDR,IPNM,IPGW,IPV4DHCP)\n",
       [](const ACBISCSI& a) {
         EXPECT_EQ(a.IPOptions & 0x8000, 0);               // IPv4 off
         EXPECT_EQ(ipv4(a.IPAddr.IPAddress), "10.0.0.5");  // the address ignored
         EXPECT_NE(a.IPv6Options & 0x8000, 0);
         EXPECT_NE(a.IPv6AddOptions & 0x0001, 0);  // link-local automatic
       }},
      {"IPv6 off wins over its addresses",
       {"-DISN6", "on", "-IPR0", "2001:db8::7", "-IPGW", "10.0.0.99"},
       kSaved,
       "Warning: Switch DISN6  will take precedence over other IPv6 switches\n",
       [&](const ACBISCSI& a) {
         EXPECT_EQ(a.IPv6Options & 0x8000, 0);
         EXPECT_EQ(std::memcmp(a.IPv6Address0.IPAddress, unspecified, 16), 0);
         EXPECT_EQ(ipv4(a.Gateway.IPAddress), "10.0.0.99");
       }},
      {"fixed addresses",
       {"-IPLL", "fe80::211:22ff:fe33:4455", "-IPR0", "2001:db8::7", "-IPRR", "2001:db8::fe"},
       kSaved,
       "",
       [](const ACBISCSI& a) {
         EXPECT_NE(a.IPv6Options & 0x8000, 0);
         EXPECT_EQ(a.IPv6AddOptions & 0x0013, 0);  // nothing automatic
         EXPECT_EQ(a.IPv6InterfaceID[7], 0x55);
         EXPECT_EQ(a.IPv6Address0.IPAddress[15], 0x07);
         EXPECT_EQ(a.IPv6DefaultRouterIPAddr.IPAddress[15], 0xfe);
       }},
      {"automatic router",
       {"-IPRRA", "on"},
       kSaved,
       "",
       [&](const ACBISCSI& a) {
         EXPECT_NE(a.IPv6Options & 0x8000, 0);
         EXPECT_NE(a.IPv6AddOptions & 0x0010, 0);
         EXPECT_EQ(std::memcmp(a.IPv6DefaultRouterIPAddr.IPAddress, unspecified, 16), 0);  // "::"
       }},
      {"an address the row refuses", {"-IP", "300.1.1.1"}, 136, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host();
    hbaEntry_t* hba = HBA_getHBA(kIPv6Port);
    // The router starts at a value "::" would change.
    hba->IFW->IFW_image.IPv6DefaultRouterIPAddr.IPAddress[0] = 0xfe;
    const std::vector<std::uint8_t> before = IscsiSessions::acb(kIPv6Fn);
    std::vector<std::string> words{"-netconf6", "0"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::string out;
    const int rc = line(words, &out);
    EXPECT_EQ(rc, c.rc) << out;
    if (*c.says != '\0') EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(IscsiSessions::acb(kIPv6Fn) != before, c.rc == kSaved);
    if (c.check) {
      ACBISCSI stored{};
      ASSERT_EQ(SDGetACB(HBA_getHBA(kIPv6Port)->device, &stored), 0u);
      c.check(stored);
    }
    HBA_cleanHBATable();
  }
}

// A refused value ends the command with nothing written, and what it had
// stored before the refusal does not reach the adapter with the next one.
TEST_F(NetworkCommands, RefusedValueLeavesNothingForTheNextCommand) {
  host();
  hbaEntry_t* hba = HBA_getHBA(kIPv6Port);
  hba->IFW->IFW_image.DeviceInfo.TCPOptions |= 0x0200;  // DHCP on
  // DHCP off is stored before the address is refused.
  EXPECT_EQ(line({"-netconf6", "0", "-IP", "300.1.1.1"}), 136);
  EXPECT_EQ(line({"-netconf6", "0", "-IPRRA", "on"}), kSaved);
  ACBISCSI stored{};
  ASSERT_EQ(SDGetACB(HBA_getHBA(kIPv6Port)->device, &stored), 0u);
  EXPECT_NE(stored.IPv6AddOptions & 0x0010, 0);
  EXPECT_NE(stored.TCPOptions & 0x0200, 0);
}

// Each address command refuses the other kind of port.
TEST_F(NetworkCommands, EachAddressCommandKeepsToItsKindOfPort) {
  host();
  const std::vector<std::uint8_t> before = IscsiSessions::acb(kIPv6Fn);
  EXPECT_EQ(line({"-netconf", "0", "-IP", "10.0.0.9"}), 131);
  EXPECT_EQ(line({"-netconf6", "1", "-IP", "10.0.0.9"}), 131);
  EXPECT_EQ(IscsiSessions::acb(kIPv6Fn), before);
  // A port of the older kind keeps its settings in the firmware block.
  EXPECT_EQ(line({"-netconf", "1"}), kSaved);
}

TEST_F(NetworkCommands, NetconfOnAnIPv4Port) {
  host();
  std::string out;
  ASSERT_EQ(line({"-netconf", "1", "-IP", "10.2.0.7", "-IPNM", "255.255.255.0", "-IPGW", "10.2.0.1"}, &out),
            kSaved)
      << out;
  INITFWISCSI fw{};
  ASSERT_EQ(SDGetInitFWFlash(HBA_getHBA(kIPv4Port)->device, &fw), 0u);
  EXPECT_EQ(ipv4(fw.IPAddr.IPAddress), "10.2.0.7");
  EXPECT_EQ(ipv4(fw.SubnetMask.IPAddress), "255.255.255.0");
  EXPECT_EQ(ipv4(fw.Gateway.IPAddress), "10.2.0.1");
  // A fixed address takes DHCP and the agent it found off.
  EXPECT_EQ(fw.DeviceInfo.TCPOptions & (0x0200 | 0x0080 | 0x2000), 0);

  // DHCP back on.
  ASSERT_EQ(line({"-ipdhcp", "1"}, &out), kSaved) << out;
  ASSERT_EQ(SDGetInitFWFlash(HBA_getHBA(kIPv4Port)->device, &fw), 0u);
  EXPECT_NE(fw.DeviceInfo.TCPOptions & 0x0200, 0);
  EXPECT_EQ(line({"-ipdhcp"}), 103);
}

// An address-block port whose IPv6 is suppressed is configured with
// -netconf: IPv4 and DHCP go on before the addresses.
TEST_F(NetworkCommands, NetconfOnAnAddressBlockPortWithoutIPv6) {
  cfg_get_trace_cfg_values()->config_num[2].value = 1;  // no IPv6 on second-generation ports
  host([](fx::Function&) {});
  const std::string fn = "ZVG0000003/0";
  IscsiSessions::set_acb(fn, std::vector<std::uint8_t>(768, 0));
  IscsiSessions::set_ram_initfw(fn, zvsim::fixtures::ControlBlock().address("10.4.0.5").ip_options(0x8000).bytes());
  HBA_cleanHBATable();
  ASSERT_EQ(load_ports(), 0);
  hbaEntry_t* hba = HBA_getHBA(kGen2Port);
  ASSERT_EQ(hba->IFW->acbSupported, 1);
  ASSERT_EQ(HBA_isIPv6Supported(kGen2Port), 0);
  INITFWISCSI fw{};
  std::string out;
  EXPECT_EQ(line({"-netconf", "4"}, &out), kSaved) << out;
  // The switches are not address-block settings: the firmware block carries them.
  ASSERT_EQ(SDGetInitFWFlash(HBA_getHBA(kGen2Port)->device, &fw), 0u);
  EXPECT_EQ(fw.DeviceInfo.IPOptions & 0x8000, 0x8000);
  EXPECT_EQ(fw.DeviceInfo.TCPOptions & 0x0200, 0x0200);
}

// -lc writes the link word; -lcd shows it.
TEST_F(NetworkCommands, LinkSettings) {
  constexpr std::uint16_t kHeldWord = 0x9234;
  struct Case {
    const char* what;
    int slot;
    std::vector<std::string> words;
    int rc;
    std::uint16_t speed_bits;  // 0x0F00 of the word written, when written
    bool written;
  } cases[] = {
      {"all speeds without -AUTONEG", kIPv6Port, {}, 0, 0x0F00, true},
      {"copper, auto-negotiation off, 10 Mbps", kIPv6Port, {"-AUTONEG", "off", "-LNKSPD", "10"}, 0, 0x0100, true},
      {"copper, auto-negotiation off, 100 Mbps", kIPv6Port, {"-AUTONEG", "off", "-LNKSPD", "100"}, 0, 0x0200, true},
      // Auto-negotiation off on copper needs a speed: nothing is written.
      {"copper, auto-negotiation off, no speed", kIPv6Port, {"-AUTONEG", "off"}, 100, 0, false},
      {"fiber, auto-negotiation off", kIPv4Port, {"-AUTONEG", "off"}, 0, 0x0F00, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host();
    hbaEntry_t* hba = HBA_getHBA(c.slot);
    std::uint16_t word = 0;
    // A word the adapter holds by the time the line runs (auto-negotiation
    // on): the line works from it, and a line that writes nothing leaves it.
    ASSERT_EQ(SDSetAutoNegFlowCntlLinkSpd(hba->device, kHeldWord), 0u);
    std::vector<std::string> words{"-lc", std::to_string(c.slot)};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::string out;
    EXPECT_EQ(line(words, &out), c.rc) << out;
    ASSERT_EQ(SDGetAutoNegFlowCntlLinkSpd(hba->device, &word), 0u);
    if (c.written) {
      EXPECT_EQ(word & 0x0F00, c.speed_bits) << std::hex << word;
    } else {
      EXPECT_EQ(word, kHeldWord);
    }
    HBA_cleanHBATable();
  }

  host();
  std::string out;
  ASSERT_EQ(line({"-lc", "0", "-AUTONEG", "off", "-LNKSPD", "100", "-FLOW", "on"}, &out), kSaved) << out;
  ASSERT_EQ(line({"-lcd", "0"}, &out), 0);
  EXPECT_NE(out.find("Portal Flow Control      : on\nAuto-negotiate link speed: off\n"
                     "Link Speed               : 100 Mbs\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(line({"-lc"}), 103);
}

// Each line a new process: the port's link word is read anew. A fixed speed
// stays while auto-negotiation stays off, whatever else a line changes.
TEST_F(NetworkCommands, FixedLinkSpeedStaysWhileAutoNegotiationStaysOff) {
  host();
  struct Step {
    std::vector<std::string> words;
    std::uint16_t speed_bits;  // 0x0F00 of the word the adapter holds after it
    bool autoneg;
  } steps[] = {
      {{"-AUTONEG", "off", "-LNKSPD", "100"}, 0x0200, false},
      {{"-FLOW", "off"}, 0x0200, false},
      {{"-FLOW", "on"}, 0x0200, false},
      {{"-AUTONEG", "off", "-LNKSPD", "10"}, 0x0100, false},
      {{}, 0x0100, false},
      {{"-AUTONEG", "on"}, 0x0F00, true},
  };
  for (const Step& st : steps) {
    std::vector<std::string> words{"-lc", std::to_string(kIPv6Port)};
    words.insert(words.end(), st.words.begin(), st.words.end());
    HBA_cleanHBATable();
    ASSERT_EQ(load_ports(), 0);
    std::string out;
    ASSERT_EQ(line(words, &out), kSaved) << joined(words) << out;
    std::uint16_t word = 0;
    ASSERT_EQ(SDGetAutoNegFlowCntlLinkSpd(HBA_getHBA(kIPv6Port)->device, &word), 0u);
    EXPECT_EQ(word & 0x0F00, st.speed_bits) << joined(words) << std::hex << " " << word;
    EXPECT_EQ((word & 0x8000) != 0, st.autoneg) << joined(words) << std::hex << " " << word;
  }
  HBA_cleanHBATable();
  ASSERT_EQ(load_ports(), 0);
  ASSERT_EQ(line({"-lc", "0", "-AUTONEG", "off", "-LNKSPD", "100"}), kSaved);
  HBA_cleanHBATable();
  ASSERT_EQ(load_ports(), 0);
  ASSERT_EQ(line({"-lc", "0", "-FLOW", "off"}), kSaved);
  HBA_cleanHBATable();
  ASSERT_EQ(load_ports(), 0);
  std::string out;
  ASSERT_EQ(line({"-lcd", "0"}, &out), 0);
  EXPECT_NE(out.find("Portal Flow Control      : off\nAuto-negotiate link speed: off\n"
                     "Link Speed               : 100 Mbs\n"),
            std::string::npos)
      << out;
}

// The IPv6 tables and the ARP table of a second-generation port, the
// failing read and the suppressed feature.
TEST_F(NetworkCommands, NetworkTables) {
  host([](fx::Function& f) {
    f.set("arp_generated", 512);
    f.set("ipv6_tables", {{"neighbor", Json::array({0, 5})}, {"router", Json::array({1})}});
  });
  std::string out;
  EXPECT_EQ(line({"-arp", "4"}, &out), 0);
  EXPECT_EQ(count(out, "ARP Table Entry number"), 512);
  EXPECT_NE(out.find("ARP Table Entry number 511\n"), std::string::npos);
  EXPECT_EQ(line({"-nc", "4"}, &out), 0);
  EXPECT_EQ(count(out, "Neighbor Cache Entry number"), 2) << out;
  EXPECT_EQ(line({"-dr", "4"}, &out), 0);
  EXPECT_EQ(count(out, "Default Router Entry number"), 1) << out;
  EXPECT_EQ(line({"-lp", "4"}, &out), 0);
  EXPECT_NE(out.find("No Prefix List entries to display"), std::string::npos) << out;
  EXPECT_EQ(line({"-dc", "4"}, &out), 0);
  EXPECT_NE(out.find("No Destination Cache entries to display"), std::string::npos) << out;
  for (const char* cmd : {"-arp", "-nc", "-dc", "-dr", "-lp"}) EXPECT_EQ(line({cmd}), 103) << cmd;

  // The ARP read fails: the catalog's text for the result.
  IscsiDriver::set_fault(0x10, 1, {.status = 9, .address = 0x89000000u});
  EXPECT_EQ(line({"-arp", "4"}, &out), 166);
  EXPECT_NE(out.find("Unable to get ARP Table entries\n"), std::string::npos) << out;
  IscsiDriver::reset_faults();

  // The driver library does not offer the IPv6 logs.
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures.DriverSupported1 &= ~0x400u;
  for (const char* cmd : {"-arp", "-nc", "-dc", "-dr", "-lp"}) {
    EXPECT_EQ(line({cmd, "4"}, &out), 0) << cmd;
    EXPECT_NE(out.find("Feature not supported for this operating system version.\n"), std::string::npos) << cmd;
    EXPECT_EQ(out.find("Entry number"), std::string::npos) << cmd;
  }
}

TEST_F(NetworkCommands, IsnsDisplays) {
  host();
  std::string out;
  const char* rows[] = {"iSNSNotSupported        : 0x", "performiSNSDiscovery    : 0x", "initiatorName           : \"",
                        "ipAddr.IPAddress        : \"", "PortNumber              : 0x", "Reserved2               : 0x",
                        "For hba->PortalInfo.DriverVersion: "};
  EXPECT_EQ(line({"-isnstable", "0"}, &out), 0);
  for (const char* row : rows) EXPECT_NE(out.find(row), std::string::npos) << row << "\n" << out;
  // The table read fails: the command says so and fails, and shows no
  // record the adapter did not give.
  IscsiDriver::set_fault(0x03, 7, {.status = 9});  // the iSNS record's read
  EXPECT_EQ(line({"-isnstable", "0"}, &out), 102);
  IscsiDriver::reset_faults();
  EXPECT_NE(out.find("inst 0 SDGet_iSNSDiscoveryConfig return code = 0x"), std::string::npos) << out;
  for (const char* row : rows) EXPECT_EQ(out.find(row), std::string::npos) << row << "\n" << out;
  EXPECT_EQ(line({"-isnstable"}, &out), 0);
  EXPECT_EQ(count(out, "=== inst "), 6) << out;

  for (const char* cmd : {"-isnsinfo", "-isns6info"}) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(line({cmd, "0"}, &out), 0);
    EXPECT_NE(out.find("\ninst 0 *** iSNS Settings ***\n"), std::string::npos) << out;
    EXPECT_EQ(line({cmd}, &out), 0);
    EXPECT_EQ(count(out, "*** iSNS Settings ***"), 6) << out;
    EXPECT_EQ(line({cmd, "0", "1"}, &out), 100);
  }
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures.DriverSupported1 &= ~0x2000u;
  EXPECT_EQ(line({"-isnsinfo", "0"}, &out), 0);
  EXPECT_NE(out.find("Feature not supported for this operating system version.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("iSNS Settings"), std::string::npos) << out;
}

// A port whose iSNS record the load could not read holds none in memory:
// its display fails with the reason rather than showing iSNS turned off, the
// other ports are still shown, and no host file is saved with an empty
// record an import would write over the server.
TEST_F(NetworkCommands, AnIsnsRecordTheLoadCouldNotReadIsNeitherShownNorSaved) {
  host();
  std::string out;
  ASSERT_EQ(line({"-isnsinfo", "0"}, &out), 0) << out;
  HBA_cleanHBATable();
  IscsiDriver::set_fault(0x03, 7, {.status = 9, .times = 1});  // port 0's record at the load
  ASSERT_EQ(load_ports(), 0);
  IscsiDriver::reset_faults();
  const struct {
    std::vector<std::string> words;
    const char* says;
  } cases[] = {
      {{"-isnsinfo", "0"}, "inst 0 The iSNS settings could not be read ("},
      {{"-isnsinfo"}, "inst 0 The iSNS settings could not be read ("},
      {{"-save", dir_.file("host.xml")},
       "inst 0 The iSNS settings could not be read (Device not found); the host file would hold them empty.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line(c.words, &out), 102) << joined(c.words) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << joined(c.words) << out;
    // Port 0's section says nothing of iSNS being off.
    const std::size_t from = out.find("inst 0 *** iSNS Settings ***");
    const std::string port0 = from == std::string::npos ? "" : out.substr(from, out.find("\ninst 1", from) - from);
    EXPECT_EQ(port0.find("iSNS                     : Disabled."), std::string::npos) << joined(c.words) << out;
  }
  EXPECT_EQ(count(out, "could not be read"), 1) << out;
  EXPECT_NE(access(dir_.file("host.xml").c_str(), F_OK), 0);
  line({"-isnsinfo"}, &out);
  EXPECT_EQ(count(out, "*** iSNS Settings ***"), 6) << out;
}

// The second-generation board keeps a port's adapter-level parameters and
// its boot settings in flash, read by the load: settings it could not read
// are not shown as zeros or as no boot code loaded, and no host file is
// saved with them empty.
TEST_F(NetworkCommands, SettingsTheLoadCouldNotReadAreNeitherShownNorSaved) {
  host();
  // The reads as a load makes them for the board's first port: the whole
  // parameters region, and the boot settings' 20 bytes.
  HBA_cleanHBATable();
  IscsiDriver::clear_requests();
  ASSERT_EQ(load_ports(), 0);
  std::uint32_t region = 0, boot = 0;
  for (const zvsim::IscsiRequestSeen& r : IscsiDriver::requests()) {
    if (r.request != 0x10 || r.sub_code != 1 || r.function != "ZVG0000003/0" || r.address >> 24 != 0x8E) continue;
    if (r.data_length == 2048 && region == 0) region = r.address;
    if (r.data_length == 20 && boot == 0) boot = r.address;
  }
  ASSERT_NE(region, 0u);
  ASSERT_NE(boot, 0u);
  std::string out;
  ASSERT_EQ(line({"-ch", "4"}, &out), 0) << out;
  ASSERT_EQ(line({"-binfo", "4"}, &out), 0) << out;
  const struct {
    std::uint32_t failing;  // the read the load could not make
    std::vector<std::string> words;
    const char* says;
    const char* never;  // what a display of nothing read would show
  } cases[] = {
      {region, {"-ch", "4"}, "inst 4 The adapter-level parameters could not be read (Device not found).\n",
       "HBA_TCP_Max_Window_Size"},
      {region, {"-ch"}, "inst 4 The adapter-level parameters could not be read (", "*** hba instance: 4\nHBA_Alias"},
      {region, {"-save", dir_.file("host.xml")},
       "inst 4 The adapter-level parameters could not be read (Device not found); the host file would hold them "
       "empty.\n",
       "Successfully saved"},
      {boot, {"-binfo", "4"}, "inst 4 The BIOS/UEFI boot settings could not be read (Device not found).\n",
       "BIOS/UEFI is not loaded on this Port."},
      {boot, {"-save", dir_.file("host.xml")},
       "inst 4 The BIOS/UEFI boot settings could not be read (Device not found); the host file would hold them "
       "empty.\n",
       "Successfully saved"},
  };
  for (const auto& c : cases) {
    HBA_cleanHBATable();
    IscsiDriver::set_fault(0x10, 1, {.status = 9, .address = c.failing});
    ASSERT_EQ(load_ports(), 0);
    IscsiDriver::reset_faults();
    EXPECT_EQ(line(c.words, &out), 102) << joined(c.words) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << joined(c.words) << out;
    EXPECT_EQ(out.find(c.never), std::string::npos) << joined(c.words) << out;
    EXPECT_NE(access(dir_.file("host.xml").c_str(), F_OK), 0);
  }
  // The other ports are still shown.
  line({"-ch"}, &out);
  EXPECT_EQ(count(out, "*** hba instance: "), 6) << out;
}

TEST_F(NetworkCommands, IsnsCommandsWithoutPorts) {
  use(fx::HostDescription{});
  load();
  std::string out;
  EXPECT_EQ(line({"-isnstable"}, &out), 172);
  EXPECT_NE(out.find("No HBAs Detected in system\n"), std::string::npos) << out;
  EXPECT_EQ(line({"-isnsinfo"}, &out), 172);
}

}  // namespace network_commands
