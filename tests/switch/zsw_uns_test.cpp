// The name server read from simulated switches: one switch's entries, the
// fabric through the all-domains server of newer firmware, and the older
// walk that reaches each other switch in band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_fabricapi.h"
#include "zvsim/switch_peer.h"

namespace {

using Attributes = std::map<std::string, std::string>;

// One entry's attributes under base ("Oper.NameServer." or
// "Oper.NameServerAll.<domain>.").
Attributes entry(const std::string& base, const std::string& key, const std::string& portWwn) {
  // The key is the entry's address in hex as well as a path component, so the list and the
  // attributes must spell it alike.
  const std::string at = base + "Entry." + key + ".";
  // The tests check the parsed forms of these texts. FabricPortName carries port 5 in its second
  // byte, COSList "2,3" becomes bits 2 and 3, 4 + 8 = 0x0C, and the first 64 digits of the bitmap
  // fill 32 bytes, which puts the 01 in byte 2.
  return {{at + "PortNumber", "5"},
          {at + "FabricPortName", "2005000000C0DD01"},
          {at + "PortWwn", portWwn},
          {at + "NodeWwn", "2000000000C0AA01"},
          {at + "COSList", "2,3"},
          {at + "NodeIPAddress", "0a000102"},
          {at + "FC4TypeBitMap", "000001" + std::string(100, '0')},  // digits past 64 are not read
          {at + "SymPortName", std::string(300, 'p')},              // cut to its field
          {at + "SymNodeName", "host-" + key},
          {at + "PortType", "N"}};
}

// Takes a finished map, so a test can change single attributes before the peer serves them.
void publish(zvsim::SwitchPeer& peer, const Attributes& attributes) {
  for (const auto& [path, value] : attributes) peer.set_attribute(path, value);
}

// Owns a simulated switch, the session to it and the records read through it. peer is declared
// first, so it exists before the constructor connects and is destroyed after the destructor body
// has disconnected.
struct Connected {
  zvsim::SwitchPeer peer;
  ZSW_SWITCH_HANDLE_T h = nullptr;
  // Starts at -1 so that a count of 0 after a read shows that the library stored it.
  int count = -1;
  ZSW_UNS_RECORD_T* records = nullptr;
  // A failed EXPECT does not end the constructor, so h may still be null afterwards; the
  // destructor checks for that.
  explicit Connected(const zvsim::SwitchProfile& p = {}) : peer(p) {
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  }
  ~Connected() {
    if (records != nullptr) zsw_libFreeMemory(records);
    if (h != nullptr) zsw_Disconnect(h);
  }
  // Publishes the list and one attribute set per key. PortWwn ends in the key from its fifth
  // character on, so 010100 gives 2100000000C0AA00; with fewer than four characters substr would
  // throw.
  void entries(const std::vector<std::string>& keys) {
    peer.set_first_next_list("Oper.NameServer.FirstNsEntry", "Oper.NameServer.NextNsEntry", keys);
    for (const auto& key : keys) publish(peer, entry("Oper.NameServer.", key, "2100000000C0AA" + key.substr(4)));
  }
  // Call one of the two reads once per object: both store into the same records pointer, and the
  // destructor frees just the last list stored there.
  ZSW_RESULT_T readSwitch() { return zsw_unsGetSwitchNameserverData(h, &count, &records); }
  ZSW_RESULT_T readFabric() { return zsw_unsGetFabricNameserverData(h, &count, &records); }
};

std::vector<std::uint8_t> bytes(const std::uint8_t* p, std::size_t n) { return {p, p + n}; }
// Needs 16 hex digits and turns each pair into one byte: "100000C0DD000001" gives 10 00 00 C0 DD
// 00 00 01.
std::vector<std::uint8_t> wwn(const char* hex) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex + 2 * i, 2), nullptr, 16)));
  return out;
}

// ---- One switch ---------------------------------------------------------------------

TEST(NameServerSwitch, EntriesFilledInListOrder) {
  Connected s;
  s.entries({"010100", "010200"});
  ASSERT_EQ(s.readSwitch(), ZSW_SUCCESS);
  ASSERT_EQ(s.count, 2);
  const ZSW_UNS_RECORD_T& r = s.records[0];
  // No entry attribute names the switch, so this value has to come from the connected switch
  // itself.
  EXPECT_EQ(bytes(r.SwitchName, 8), wwn("100000C0DD000001"));
  EXPECT_EQ(r.SwitchPort, 5);
  // The key 010100 splits into the bytes 01, 01 and 00 for domain, area and port.
  EXPECT_EQ(r.PortId.domain, 1);
  EXPECT_EQ(r.PortId.area, 1);
  EXPECT_EQ(r.PortId.port, 0);
  EXPECT_EQ(bytes(r.PortName, 8), wwn("2100000000C0AA00"));
  EXPECT_EQ(bytes(r.NodeName, 8), wwn("2000000000C0AA01"));
  EXPECT_EQ(r.ClassOfService, 0x0Cu);
  EXPECT_STREQ(r.IPAddress, "10.0.1.2");
  EXPECT_EQ(r.Fc4Types[2], 0x01);
  // With byte 2 set, the other 31 of the 32 bytes must be zero.
  EXPECT_EQ(std::count(std::begin(r.Fc4Types), std::end(r.Fc4Types), 0), 31);
  EXPECT_EQ(std::strlen(r.SymbolicPortName), 255u);
  EXPECT_STREQ(r.SymbolicNodeName, "host-010100");
  EXPECT_EQ(r.PortType, static_cast<ZSW_PORTTYPE_T>(8));
  EXPECT_EQ(s.records[1].PortId.area, 2);
}

TEST(NameServerSwitch, EmptyServerGivesNothing) {
  Connected s;
  s.entries({});
  EXPECT_EQ(s.readSwitch(), ZSW_SUCCESS);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.records, nullptr);
}

// A walk that cannot finish returns no partial list.
TEST(NameServerSwitch, FailedWalksReturnNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    const char* errorPath;  // an attribute the switch cannot give, or null
    ZSW_RESULT_T expected;
  };
  // The bad item always follows at least one good entry, so the walk already holds a record when
  // it fails and has something to discard.
  const Case cases[] = {
      {"entry linking back to an earlier one", {"010100", "010200", "010100"}, nullptr, ZSW_ERR_FAILED},
      {"key that is no address", {"010100", "01;rm"}, nullptr, ZSW_ERR_INVALID_RESPONSE},
      {"key too long for an address", {"010100", "0102000"}, nullptr, ZSW_ERR_INVALID_RESPONSE},
      {"second entry unreadable", {"010100", "010200"}, "Oper.NameServer.Entry.010200.PortWwn",
       ZSW_ERR_FAILED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Connected s;
    s.entries(c.keys);
    if (c.errorPath != nullptr) s.peer.set_attribute_error(c.errorPath, 4);
    const ZSW_RESULT_T rc = s.readSwitch();
    // The exact code is compared for rows without an attribute error; with one, any result but
    // success passes.
    if (c.errorPath == nullptr)
      EXPECT_EQ(rc, c.expected);
    else
      EXPECT_NE(rc, ZSW_SUCCESS);
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(s.records, nullptr);
  }
}

TEST(NameServerSwitch, ArgumentsAndMode) {
  zvsim::SwitchProfile transparent;
  transparent.attributes["Oper.Switch.TransparentFeature"] = "True";
  transparent.attributes["Config.Switch.TransparentMode"] = "True";
  Connected s(transparent);
  // A value other than 0, so the check below shows that the refused read cleared it.
  int count = 7;
  ZSW_UNS_RECORD_T* records = nullptr;
  EXPECT_EQ(zsw_unsGetSwitchNameserverData(nullptr, &count, &records), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_unsGetFabricNameserverData(s.h, nullptr, &records), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_unsGetFabricNameserverData(s.h, &count, nullptr), ZSW_ERR_INVALID_PARAMETER);
  // The arguments are valid here, so the refusal comes from the mode the profile switched on.
  EXPECT_EQ(zsw_unsGetSwitchNameserverData(s.h, &count, &records), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(records, nullptr);
}

// ---- The fabric ---------------------------------------------------------------------

// A switch list of the connected switch (domain 1) and one at domain 2.
void publishSwitchList(zvsim::SwitchPeer& peer) {
  peer.set_attribute("Oper.Switch.WhoIsPrincipal", "100000C0DD000001");
  peer.set_first_next_list("Oper.Fabric.FirstDomainID", "Oper.Fabric.NextDomainID", {"1", "2"});
  // The names given here are the ones the fabric reads must report as SwitchName for records of
  // domains 1 and 2.
  for (const auto& [d, name] : {std::pair{1, "100000C0DD000001"}, std::pair{2, "100000E5A0000002"}}) {
    const std::string at = "Oper.Fabric.Entry." + std::to_string(d) + ".";
    peer.set_attribute(at + "WWN", name);
    peer.set_attribute(at + "NodeID", d == 1 ? "FFFC01" : "FFFC02");
    peer.set_attribute(at + "SymNodeName", "sw");
    peer.set_attribute(at + "NodeIPAddress", "7f000001");
  }
}

// A default profile apart from the flash revision, which decides how the fabric is read:
// 0x01040000 uses the all-domains server, and 0x0103FFFF, one less, walks the switches.
zvsim::SwitchProfile revision(std::uint32_t r) {
  zvsim::SwitchProfile p;
  p.flash_revision = r;
  return p;
}

TEST(NameServerFabric, AllDomainsServedByTheConnectedSwitch) {
  Connected s(revision(0x01040000));
  publishSwitchList(s.peer);
  // Each domain has its own list and entries, with the domain number as part of the path.
  s.peer.set_first_next_list("Oper.NameServerAll.1.FirstNsEntry", "Oper.NameServerAll.1.NextNsEntry", {"010100"});
  s.peer.set_first_next_list("Oper.NameServerAll.2.FirstNsEntry", "Oper.NameServerAll.2.NextNsEntry",
                             {"020300", "020400"});
  publish(s.peer, entry("Oper.NameServerAll.1.", "010100", "2100000000C0AA01"));
  Attributes unknown = entry("Oper.NameServerAll.2.", "020300", "2100000000C0AA02");
  unknown["Oper.NameServerAll.2.Entry.020300.PortNumber"] = "Unknown";  // derived from the fabric port: 5
  unknown["Oper.NameServerAll.2.Entry.020300.SymPortName"] = "Unknown";
  publish(s.peer, unknown);
  Attributes underived = entry("Oper.NameServerAll.2.", "020400", "2100000000C0AA03");
  // A port number of -1 is handled like "Unknown": the fabric port name is tried next.
  underived["Oper.NameServerAll.2.Entry.020400.PortNumber"] = "-1";
  underived["Oper.NameServerAll.2.Entry.020400.FabricPortName"] = "9005000000C0DD01";  // no port in it
  publish(s.peer, underived);

  ASSERT_EQ(s.readFabric(), ZSW_SUCCESS);
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(bytes(s.records[0].SwitchName, 8), wwn("100000C0DD000001"));
  EXPECT_EQ(bytes(s.records[1].SwitchName, 8), wwn("100000E5A0000002"));
  // Taken from 2005000000C0DD01, whose second byte is 05.
  EXPECT_EQ(s.records[1].SwitchPort, 5);
  EXPECT_STREQ(s.records[1].SymbolicPortName, "");
  // Neither source gives a port, yet the record is kept, with -1 as its port and the domain from
  // its key 020400.
  EXPECT_EQ(s.records[2].SwitchPort, -1);
  EXPECT_EQ(s.records[2].PortId.domain, 2);
}

TEST(NameServerFabric, OlderFirmwareReadsEachSwitchInBand) {
  Connected s(revision(0x0103FFFF));
  publishSwitchList(s.peer);
  s.entries({"010100"});
  zvsim::SwitchProfile behind;
  behind.domain = 2;
  // The same WWN that publishSwitchList gives for domain 2.
  behind.wwn = {0x10, 0x00, 0x00, 0xE5, 0xA0, 0x00, 0x00, 0x02};
  behind.user = "ZSWLIB";
  behind.password = "TOVRAM";
  // The switch behind is read with the same single-switch paths as the connected one, not with
  // paths that carry a domain.
  behind.first_next_lists["Oper.NameServer.FirstNsEntry"] = {"Oper.NameServer.NextNsEntry", {"020100", "020200"}};
  // Both entries get the same PortWwn, and both must still be returned: 1 + 2 = 3 records.
  for (const char* key : {"020100", "020200"})
    for (const auto& [path, value] : entry("Oper.NameServer.", key, "2100000000C0BB01")) behind.attributes[path] = value;
  s.peer.add_inband(behind);

  ASSERT_EQ(s.readFabric(), ZSW_SUCCESS);
  ASSERT_EQ(s.count, 3);
  EXPECT_EQ(bytes(s.records[0].SwitchName, 8), wwn("100000C0DD000001"));
  EXPECT_EQ(bytes(s.records[2].SwitchName, 8), wwn("100000E5A0000002"));
  EXPECT_EQ(s.records[2].PortId.area, 2);
  // The all-domains server is not asked on this firmware.
  for (const auto& line : s.peer.log()) EXPECT_EQ(line.find("NameServerAll"), std::string::npos) << line;
}

}  // namespace
