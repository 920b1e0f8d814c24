// Other switches of the fabric reached through a connected one: sessions
// shared per switch, the order in which handles and the link go away, the
// address lookup by WWN, and the library's own in-band account.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zsw_api.h"
#include "zsw_fabricapi.h"
#include "zsw_fcs.h"
#include "zv/paths.h"
#include "zvsim/switch_peer.h"

namespace {

// A switch of the system's own make: the only kind asked for its names.
const std::uint8_t kRemoteWwn[8] = {0x10, 0x00, 0x00, 0xE5, 0xA0, 0x00, 0x00, 0x02};

// The profile of the switch behind the gateway. Its WWN is the same at whatever domain it is
// placed, since the tests look it up by WWN. The defaults are the account the tests log in with;
// tests of the library's own account pass another. The principal attribute is there so that
// principal() has something to read in-band.
zvsim::SwitchProfile remote(std::uint8_t domain, const std::string& user = "fabric", const std::string& pw = "inband") {
  zvsim::SwitchProfile p;
  p.domain = domain;
  std::copy(std::begin(kRemoteWwn), std::end(kRemoteWwn), p.wwn.begin());
  p.user = user;
  p.password = pw;
  p.attributes["Oper.Switch.WhoIsPrincipal"] = "100000C0DD000001";
  return p;
}

// The gateway's view of the fabric: itself (domain 1) and the switch at
// domain `listed` behind it.
void publishFabric(zvsim::SwitchPeer& gw, int listed) {
  gw.set_attribute("Oper.Switch.WhoIsPrincipal", "100000C0DD000001");
  // The domain walk gives decimal numbers, which are also the keys of the Entry attributes set
  // below.
  gw.set_first_next_list("Oper.Fabric.FirstDomainID", "Oper.Fabric.NextDomainID", {"1", std::to_string(listed)});
  gw.set_attribute("Oper.Fabric.Entry.1.WWN", "100000C0DD000001");
  gw.set_attribute("Oper.Fabric.Entry.1.NodeID", "FFFC01");
  gw.set_attribute("Oper.Fabric.Entry.1.SymNodeName", "gateway");
  gw.set_attribute("Oper.Fabric.Entry.1.NodeIPAddress", "7f000001");
  const std::string at = "Oper.Fabric.Entry." + std::to_string(listed) + ".";
  gw.set_attribute(at + "WWN", "100000E5A0000002");
  char node[8];
  // The last byte of the node id is the domain: 2 gives FFFC02, six characters that fit the buffer
  // with their terminator.
  std::snprintf(node, sizeof node, "FFFC%02X", listed);
  gw.set_attribute(at + "NodeID", node);
  gw.set_attribute(at + "SymNodeName", std::string(300, 'n'));  // cut to its field
  gw.set_attribute_error(at + "NodeIPAddress", 4);              // an address it cannot give
}

// A gateway with one switch behind it and a handle to the gateway. The remote switch and the
// fabric attributes are in place before the login. The destructor disconnects while gw still
// exists, so tests must close their in-band handles themselves.
struct Fabric {
  zvsim::SwitchPeer gw;
  ZSW_SWITCH_HANDLE_T h = nullptr;
  explicit Fabric(zvsim::SwitchProfile gateway = {}, std::uint8_t remoteDomain = 2, int listed = 2,
                  zvsim::SwitchProfile behind = remote(2))
      : gw(gateway) {
    // Overrides the domain in the profile passed in. remoteDomain is where the switch answers and
    // listed is where the gateway reports it; they differ only in the interop test.
    behind.domain = remoteDomain;
    gw.add_inband(behind);
    publishFabric(gw, listed);
    EXPECT_EQ(zsw_IPConnect(gw.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  }
  ~Fabric() {
    if (h != nullptr) zsw_Disconnect(h);
  }
  // Counts lines that contain the text anywhere in the whole log, the gateway login included, so a
  // count of 0 for "inband" means no in-band traffic at all.
  std::size_t count(const std::string& text) const {
    const auto all = gw.log();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }
};

// A small read that needs a working session; the name is thrown away and only the result counts.
ZSW_RESULT_T principal(ZSW_SWITCH_HANDLE_T h) {
  std::uint8_t name[8];
  return zsw_fcsGetFabricName(h, name);
}

TEST(InbandConnect, OneLoginPerSwitchAndSharedSession) {
  Fabric f;
  ZSW_SWITCH_HANDLE_T a = nullptr, b = nullptr;
  ASSERT_EQ(zsw_FabricConnect(f.h, kRemoteWwn, "fabric", "inband", &a), ZSW_SUCCESS);
  ASSERT_EQ(zsw_FabricConnect(f.h, kRemoteWwn, "fabric", "inband", &b), ZSW_SUCCESS);
  EXPECT_NE(a, b);
  EXPECT_EQ(f.count("inband 2 login fabric ok"), 1u);
  // Two distinct handles point to one session object, which is why the log holds a single login
  // for two connects.
  EXPECT_EQ(a->session, b->session);
  EXPECT_EQ(zsw_Disconnect(a), ZSW_SUCCESS);
  EXPECT_EQ(principal(b), ZSW_SUCCESS) << "the second handle keeps the session";
  // Closing the first handle must not log out, or the second would be left with a dead session.
  // The logout belongs to the last handle.
  EXPECT_EQ(f.count("inband 2 set Cmd.Switch.CloseSession"), 0u);
  EXPECT_EQ(zsw_Disconnect(b), ZSW_SUCCESS);
  // Waits for the line instead of counting it at once, so the test does not depend on the logout
  // being logged before the disconnect returns.
  EXPECT_TRUE(f.gw.wait_for("inband 2 set Cmd.Switch.CloseSession", 2000));
}

TEST(InbandConnect, ProxyOutlivedByInbandHandle) {
  Fabric f;
  ZSW_SWITCH_HANDLE_T a = nullptr;
  ASSERT_EQ(zsw_FabricConnect(f.h, kRemoteWwn, "fabric", "inband", &a), ZSW_SUCCESS);
  ASSERT_EQ(zsw_Disconnect(f.h), ZSW_SUCCESS);
  // The handle is closed already; null keeps the destructor of Fabric from closing it a second
  // time.
  f.h = nullptr;
  EXPECT_EQ(principal(a), ZSW_SUCCESS) << "link and proxy session stay while the in-band handle is open";
  EXPECT_EQ(zsw_Disconnect(a), ZSW_SUCCESS);
  EXPECT_TRUE(f.gw.wait_for("inband 2 set Cmd.Switch.CloseSession", 2000));
}

TEST(InbandConnect, RefusedCases) {
  Fabric f;
  // A pointer that is not null, so the null check below shows that a failing connect clears its
  // output.
  ZSW_SWITCH_HANDLE_T a = reinterpret_cast<ZSW_SWITCH_HANDLE_T>(&f);
  const std::uint8_t stranger[8] = {0x10, 0, 0, 0xC0, 0xDD, 0, 0, 0x09};
  const std::size_t before = f.gw.log().size();
  // This WWN is not in the fabric the gateway publishes, so there is no domain to send a login to.
  EXPECT_EQ(zsw_FabricConnect(f.h, stranger, "fabric", "inband", &a), ZSW_ERR_INVALID_TARGET);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(zsw_FabricConnect(nullptr, kRemoteWwn, "fabric", "inband", &a), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_FabricConnect(f.h, kRemoteWwn, "fabric", "inband", nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_FabricConnect(f.h, kRemoteWwn, "fab;ric", "inband", &a), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_FabricConnect(f.h, kRemoteWwn, "fabric", std::string(21, 'p').c_str(), &a), ZSW_ERR_INVALID_VALUE);
  // All the calls so far were refused before anything went to the remote switch, a bad user name
  // or password text included.
  EXPECT_EQ(f.count("inband"), 0u);
  (void)before;
  // A refused login leaves no session behind: the next try logs in afresh.
  EXPECT_NE(zsw_FabricConnect(f.h, kRemoteWwn, "fabric", "wrong", &a), ZSW_SUCCESS);
  EXPECT_EQ(a, nullptr);
  ASSERT_EQ(zsw_FabricConnect(f.h, kRemoteWwn, "fabric", "inband", &a), ZSW_SUCCESS);
  // Only the second attempt is logged as accepted. Had the session of the refused one been kept
  // for sharing, this connect would have reused it without a login of its own.
  EXPECT_EQ(f.count("inband 2 login fabric ok"), 1u);
  zsw_Disconnect(a);
}

TEST(InbandConnect, InteropGatewayShiftsTheDomain) {
  zvsim::SwitchProfile gateway;
  gateway.attributes["Config.Zoning.MergeMode"] = "Interop_2";
  // Listed at domain 2, reached at 0x62.
  Fabric f(gateway, 0x62, 2);
  ASSERT_EQ(zsw_connGetOperatingMode(f.h), ZSW_OM_MCDATA);
  ZSW_FCADDR_T address{};
  ASSERT_EQ(zsw_cnGetFCAddrFromWWN(f.h, kRemoteWwn, &address), ZSW_SUCCESS);
  // In this mode the listed domain is raised by 0x60: 2 becomes 0x62.
  EXPECT_EQ(address.domain, 0x62);
  ZSW_SWITCH_HANDLE_T a = nullptr;
  ASSERT_EQ(zsw_FabricConnect(f.h, kRemoteWwn, "fabric", "inband", &a), ZSW_SUCCESS);
  // The log writes domains in decimal, and 0x62 is 98. A login sent to the listed domain 2 would
  // not reach the switch.
  EXPECT_EQ(f.count("inband 98 login fabric ok"), 1u);
  zsw_Disconnect(a);
}

// Removes the settings file before and after each test, so that a file left by an earlier run
// cannot decide which account is used.
class InbandAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = zv::sys_path("/etc/zsw/zsw.properties");
    // Cuts the path at its last slash, leaving the directory to be created.
    zvtest::make_dirs(path_.substr(0, path_.rfind('/')));
    unlink(path_.c_str());
  }
  void TearDown() override { unlink(path_.c_str()); }
  std::string path_;
};

TEST_F(InbandAccount, BuiltInByDefaultSettingWhenGiven) {
  {
    // The remote switch accepts the library's built-in account here, and SetUp has made sure that
    // no settings file replaces it.
    Fabric f({}, 2, 2, remote(2, "ZSWLIB", "TOVRAM"));
    ZSW_CONNECTION_T* c = nullptr;
    ASSERT_EQ(zsw_cnInternalConnect(f.h, kRemoteWwn, &c), ZSW_SUCCESS);
    EXPECT_EQ(f.count("inband 2 login ZSWLIB ok"), 1u);
    zsw_Disconnect(c);
  }
  // The test writes the file itself, so it belongs to the user running the test. The part above
  // needs no file and has already run when this skips.
  if (geteuid() != 0) GTEST_SKIP() << "the settings file must be root's";
  zvtest::write_file(path_, "zsw.inband.user = site\nzsw.inband.password = s1te-pw\n");
  // Sets the mode explicitly, so that it does not depend on the umask of the run.
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  Fabric f({}, 2, 2, remote(2, "site", "s1te-pw"));
  ZSW_CONNECTION_T* c = reinterpret_cast<ZSW_CONNECTION_T*>(&f);
  // The built-in account was already used in this process, so this succeeds only if the settings
  // are looked up again for a new connect.
  ASSERT_EQ(zsw_cnInternalConnect(f.h, kRemoteWwn, &c), ZSW_SUCCESS);
  EXPECT_EQ(f.count("inband 2 login site ok"), 1u);
  zsw_Disconnect(c);
  // A switch that refuses the account leaves a null handle.
  const std::uint8_t stranger[8] = {0x10, 0, 0, 0xC0, 0xDD, 0, 0, 0x09};
  c = reinterpret_cast<ZSW_CONNECTION_T*>(&f);
  EXPECT_EQ(zsw_cnInternalConnect(f.h, stranger, &c), ZSW_ERR_INVALID_TARGET);
  EXPECT_EQ(c, nullptr);
}

// ---- Fabric name and switch list ---------------------------------------------------

TEST(FabricSwitchList, DomainWalkWithNamesFromEachSwitch) {
  zvsim::SwitchProfile behind = remote(2, "ZSWLIB", "TOVRAM");
  // The gateway publishes a name of 300 n and no address for this domain. A different letter and a
  // real address here show which source each field of the result came from.
  behind.attributes["Config.Switch.SymName"] = std::string(300, 'e');  // no bound on the wire
  behind.attributes["Config.System.IPAddress"] = "0a000002";
  Fabric f({}, 2, 2, behind);
  int count = -1;
  ZSW_FCS_SWITCH_T* list = nullptr;
  ASSERT_EQ(zsw_fcsGetSwitchList(f.h, &count, &list), ZSW_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].DomainID, 1);
  // The published node id is FFFC01; the domain reported is its last byte, not its first.
  EXPECT_EQ(list[0].ManagementID.domain, 1);
  EXPECT_STREQ(list[0].LogicalName, "gateway");
  EXPECT_STREQ(list[0].MgmtAddress, "127.0.0.1");
  EXPECT_EQ(list[1].Name[7], 0x02);
  // Name is the switch's own WWN, ending in 02, while FabricName is that of the principal, ending
  // in 01.
  EXPECT_EQ(list[1].FabricName[7], 0x01);
  // Name and address read from the switch itself, the name cut to its field.
  EXPECT_EQ(std::string(list[1].LogicalName), std::string(255, 'e'));
  EXPECT_STREQ(list[1].MgmtAddress, "10.0.0.2");
  EXPECT_EQ(f.count("inband 2 login ZSWLIB ok"), 1u);
  EXPECT_TRUE(f.gw.wait_for("inband 2 set Cmd.Switch.CloseSession", 2000)) << "one login and one logout per switch visited";
  zsw_libFreeMemory(list);
}

TEST(FabricSwitchList, EdgeCases) {
  {
    // No domains: the connected switch alone, its own WWN the fabric name.
    zvsim::SwitchPeer gw;
    // Ends in FF on purpose: with no domains the fabric name must be the switch's own WWN, which
    // ends in 01, so the two cannot be confused.
    gw.set_attribute("Oper.Switch.WhoIsPrincipal", "100000C0DD0000FF");
    gw.set_first_next_list("Oper.Fabric.FirstDomainID", "Oper.Fabric.NextDomainID", {});
    ZSW_SWITCH_HANDLE_T h = nullptr;
    ASSERT_EQ(zsw_IPConnect(gw.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
    int count = 0;
    ZSW_FCS_SWITCH_T* list = nullptr;
    ASSERT_EQ(zsw_fcsGetSwitchList(h, &count, &list), ZSW_SUCCESS);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::memcmp(list[0].FabricName, list[0].Name, 8), 0);
    EXPECT_EQ(list[0].Name[7], 0x01);
    zsw_libFreeMemory(list);
    // 15 and 17 digits; a WWN is taken only with exactly 16, so neither a short nor a long value
    // is padded or cut.
    for (const char* bad : {"100000C0DD00000", "100000C0DD0000011"}) {
      gw.set_attribute("Oper.Switch.WhoIsPrincipal", bad);
      std::uint8_t name[8];
      EXPECT_EQ(zsw_fcsGetFabricName(h, name), ZSW_ERR_FAILED) << bad;
    }
    // A domain list that comes round again is not walked for ever.
    gw.set_attribute("Oper.Switch.WhoIsPrincipal", "100000C0DD000001");
    // The successor of domain 1 is domain 1 again. Its entry is otherwise complete, so the failure
    // comes from the repeat and not from a missing attribute.
    gw.set_first_next_list("Oper.Fabric.FirstDomainID", "Oper.Fabric.NextDomainID", {"1", "1"});
    gw.set_attribute("Oper.Fabric.Entry.1.WWN", "100000C0DD000001");
    gw.set_attribute("Oper.Fabric.Entry.1.NodeID", "FFFC01");
    // list still holds the address freed above and count is now 5, so the checks show that both
    // outputs are cleared.
    count = 5;
    EXPECT_EQ(zsw_fcsGetSwitchList(h, &count, &list), ZSW_ERR_FAILED);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    zsw_Disconnect(h);
  }
}

}  // namespace

namespace {

// ---- Ports and port topology -------------------------------------------------------

TEST(FabricPorts, TopologyOfOwnPortByRevision) {
  // Two neighbouring revisions. Up to 0x0102FFFF the remote port number is reported as -1,
  // although the switch has the attribute; from 0x01030000 on its value 9 is used.
  const struct {
    std::uint32_t revision;
    int portNo;
  } rows[] = {{0x0102FFFF, -1}, {0x01030000, 9}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.revision);
    zvsim::SwitchProfile p;
    p.flash_revision = r.revision;
    zvsim::SwitchPeer gw(p);
    // The 3 in the path is the port on this switch, the same one whose WWN is derived below. The
    // keys are addresses of three bytes: 020900 is domain 2, area 9, port 0.
    gw.set_first_next_list("Oper.Topology.0.3.FirstRemoteEntry", "Oper.Topology.0.3.NextRemoteEntry",
                           {"010300", "020900"});
    for (const char* key : {"010300", "020900"}) {
      const std::string at = std::string("Oper.Topology.0.3.Entry.") + key + ".";
      gw.set_attribute(at + "RemotePortNumber", "9");
      gw.set_attribute(at + "RemoteNodeWwn", "200000E5A0000009");
      gw.set_attribute(at + "RemotePortWwn", "210000E5A0000009");
      gw.set_attribute_error(at + "RemoteIPAddr", 4);  // no address: the walk goes on
    }
    ZSW_SWITCH_HANDLE_T h = nullptr;
    ASSERT_EQ(zsw_IPConnect(gw.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
    std::uint8_t own[8], port[8];
    zsw_connGetWWN(h, own);
    // The caller names the port by WWN, so the library has to get from this name back to port 3 to
    // find the right topology attributes.
    zsw_libCalcPortNameFromNodeName(own, 3, port);
    int count = 0;
    ZSW_FCS_ATTACHED_NODE_T* nodes = nullptr;
    ASSERT_EQ(zsw_fcsGetPortTopology(h, port, &count, &nodes), ZSW_SUCCESS);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(nodes[0].PortNo, r.portNo);
    EXPECT_EQ(nodes[1].PortID.domain, 0x02);
    EXPECT_EQ(nodes[1].PortID.area, 0x09);
    EXPECT_EQ(nodes[1].NodeName[7], 0x09);
    // The refused address get leaves an empty string in the entry, and the entry itself is kept.
    EXPECT_STREQ(nodes[1].MgmtAddress, "");
    zsw_libFreeMemory(nodes);

    // A port WWN the derivation rejects: 1 before any exchange.
    const std::size_t mark = gw.log().size();
    const std::uint8_t odd[8] = {0x60, 0, 0, 0xE5, 0xA0, 0, 0, 1};
    // Set to a value that is not null, so that the check below notices a failure path which leaves
    // it alone.
    nodes = reinterpret_cast<ZSW_FCS_ATTACHED_NODE_T*>(&count);
    EXPECT_EQ(zsw_fcsGetPortTopology(h, odd, &count, &nodes), ZSW_ERR_FAILED);
    EXPECT_EQ(nodes, nullptr);
    // An unchanged log length means no request of whatever kind, not just no topology get.
    EXPECT_EQ(gw.log().size(), mark);
    zsw_Disconnect(h);
  }
}

TEST(FabricPorts, PortListOfAnotherSwitchInBand) {
  zvsim::SwitchProfile behind = remote(2, "ZSWLIB", "TOVRAM");
  // The remote profile carries the library's own account, since this read opens its own in-band
  // session and takes no user name from the caller.
  behind.attributes["Oper.Switch.MaxPorts"] = "99999";  // no switch has that many
  Fabric f({}, 2, 2, behind);
  int count = 5;
  ZSW_FCS_PORT_T* ports = nullptr;
  // The port count is checked before it is used, so an impossible number ends the call instead of
  // sizing a list or starting a walk over ports.
  EXPECT_EQ(zsw_fcsGetPortList(f.h, kRemoteWwn, &count, &ports), ZSW_ERR_INVALID_RESPONSE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ports, nullptr);
  EXPECT_EQ(f.count("inband 2 get Oper.Switch.MaxPorts"), 1u);
  // The session opened for this call is closed on the failure path too; otherwise each failed read
  // would leave a login behind on the other switch.
  EXPECT_TRUE(f.gw.wait_for("inband 2 set Cmd.Switch.CloseSession", 2000)) << "closed after the one read";
}

}  // namespace
