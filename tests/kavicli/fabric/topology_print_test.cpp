// The printed host topology over a hand-made element list: the text lines
// of switches, hubs and adapter elements with their ports and attached
// devices, the same walk as XML that must parse, the switch read at its
// management address, and the code tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "fabric/topology.h"
#include "fabric/topology_print.h"
#include "scripted_console.h"
#include "xml_check.h"
#include "zvsim/switch_peer.h"

namespace {

// A fabric as one adapter sees it: a switch with an address, an unmanaged
// hub and the adapter's own element. Storage lives in the fixture.
struct Fabric {
  // The constructor links these members by address: elements to ports, ports to devices, and each
  // to its next. A copied or moved Fabric would still point into the original, so it is built in
  // place and has to outlive the walk over it.
  InterConnectElement sw{}, hub{}, hba{};
  ManagementAddress address{};
  InterConnectPort sw_port1{}, sw_port2{}, sw_port3{}, hub_port{}, hba_port{};
  AttachedPortDevice tape{}, maker_initiator{}, other_initiator{}, isl{}, external{};

  explicit Fabric(const std::string& ip) {
    const std::uint8_t sw_name[8] = {0x10, 0, 0, 0xC0, 0xDD, 0, 0, 0x01};
    std::memcpy(sw.Name, sw_name, 8);
    sw.Type = 1;
    // Printed in both bases: 26 comes out as "26 (0x1a)", and the hub's 255 as "255 (0xff)".
    sw.DomainID = 26;
    sw.ManagementID = 3;
    // The printed port count is this field and not the length of PortList: 16 is expected in the
    // output although three ports are linked below.
    sw.PortCount = 16;
    sw.BeaconState = 1;
    const std::string text = "telnet://" + ip + "/";
    std::memcpy(address.Address, text.data(), text.size());
    address.Length = static_cast<std::uint8_t>(text.size());
    sw.MgmtAddressList = &address;
    sw.PortList = &sw_port1;
    // Codes in the order state, type, transmitter, module. Here 1, 0x81, 3 and 8 must print as
    // Online, F_Port, Short wave laser - SN (850nm) and SFP.
    sw_port1 = port(1, 0xA1, 1, 0x81, 3, 8);
    // The link is set after the assignment, because port() returns a whole new record and
    // assigning it would wipe an earlier next.
    sw_port1.next = &sw_port2;
    sw_port2 = port(2, 0xA2, 2, 0x84, 2, 3);
    sw_port2.next = &sw_port3;
    // State 9, type 0x99, transmitter 7 and module 10 have no entry in their tables, so this port
    // gets the reserved text for each of the four.
    sw_port3 = port(3, 0xA3, 9, 0x99, 7, 10);
    // Port 1: a tape, an initiator of the maker's and one of another maker;
    // none of them in the host's lists.
    tape = device(0x50, 1);
    std::memcpy(tape.VendorId, "TAPEVEND", 8);  // full width, no terminator
    // The angle brackets print as they are in text mode and must become &lt; and &gt; in XML.
    std::memcpy(tape.ProductId, "ULT<3>", 6);
    std::memcpy(tape.ProductRevision, "A1", 2);
    std::strcpy(tape.SerialNumber, "T-77");
    tape.next = &maker_initiator;
    maker_initiator = device(0x21, 99);
    // These two bytes mark the maker's port: the name becomes 21-00-02-5A-8B-00-00-09. With type
    // 99 on both devices, the name decides the printed role. This one is expected as Initiator,
    // and the next one, whose bytes stay 00-E0, as Target.
    maker_initiator.PortName[2] = 0x02;
    maker_initiator.PortName[3] = 0x5A;
    maker_initiator.next = &other_initiator;
    other_initiator = device(0x22, 99);
    sw_port1.AttachedPortList = &tape;
    // Port 2 is an E_Port: what sits behind it is the next switch.
    isl = device(0x20, 99);
    // The same marking as on the initiator of port 1, but behind a port of type 0x84 (E_Port) it
    // has to be reported as ISL, so the role depends on the port's type as well as on the name.
    isl.PortName[2] = 0x02;
    isl.PortName[3] = 0x5A;
    sw_port2.AttachedPortList = &isl;
    sw.next = &hub;

    const std::uint8_t hub_name[8] = {0x10, 0, 0, 0xC0, 0xDD, 0, 0, 0x0C};
    std::memcpy(hub.Name, hub_name, 8);
    // The hub has no management address, so its text carries no IP address, model or other lines
    // that are read from a switch. Its PortCount stays 0 although one port is linked.
    hub.Type = 2;
    hub.DomainID = 255;
    // 100 is also what MapBeaconState gives for a status that is neither on nor off; it prints as
    // Unsupported. The adapter element's 7 prints as Unknown.
    hub.BeaconState = 100;
    hub.PortList = &hub_port;
    // State 0, type 0, transmitter 1 and module 1 each print as Unknown, which is a different text
    // from the reserved one used for codes outside the tables.
    hub_port = port(1, 0xB1, 0, 0, 1, 1);
    hub.next = &hba;

    // Type 99 is the adapter element. Its own Name stays zero: the node and port names printed for
    // it come from its first port, which is why NodeName is set on hba_port below.
    hba.Type = 99;
    hba.PortCount = 1;
    hba.BeaconState = 7;
    std::strcpy(hba.SerialNumber, "SN<0042>");
    hba.PortList = &hba_port;
    // The adapter's port is read through tables of its own: type 6 is NL_Port here and state 0 is
    // Unknown.
    hba_port = port(0, 0xC1, 0, 6, 2, 0);
    hba_port.NodeName[0] = 0x20;
    // The same type 99 on an adapter's port is expected as an Initiator with "External Host",
    // where the switch's ports say that the host data is not available.
    external = device(0x24, 99);
    hba_port.AttachedPortList = &external;
  }
  // Builds a port named 20-00-00-C0-DD-00-00-xx, where last gives the final byte; 0xA1 yields
  // ...-A1. The rest of the record is zero, including next and AttachedPortList, so an unlinked
  // port ends its list and has no devices.
  static InterConnectPort port(std::uint32_t number, std::uint8_t last, std::uint8_t state, std::uint8_t type,
                               std::uint8_t tx, std::uint8_t module) {
    InterConnectPort p{};
    const std::uint8_t name[8] = {0x20, 0, 0, 0xC0, 0xDD, 0, 0, last};
    std::memcpy(p.PortName, name, 8);
    p.PhysicalPortNumber = number;
    p.PortState = state;
    p.PortType = type;
    p.TxType = tx;
    p.ModuleType = module;
    return p;
  }
  // Builds a device whose port name starts with first and whose node name is the same but for a
  // leading 20. With 0x50 the names are 50-00-00-E0-8B-00-00-09 and 20-00-00-E0-8B-00-00-09. Later
  // changes to PortName leave NodeName as it is.
  static AttachedPortDevice device(std::uint8_t first, std::uint8_t type) {
    AttachedPortDevice d{};
    const std::uint8_t port[8] = {first, 0, 0, 0xE0, 0x8B, 0, 0, 9};
    std::memcpy(d.PortName, port, 8);
    std::memcpy(d.NodeName, port, 8);
    d.NodeName[0] = 0x20;
    d.DeviceType = type;
    return d;
  }
};

// Gives each test a simulated switch that accepts the topology login and a fabric whose switch
// element carries that peer's address, so printing the element makes a real login over loopback.
// The print functions take their list and output mode from globals, which SetUp and TearDown put
// back to a known state.
class TopologyPrint : public testing::Test {
 protected:
  static zvsim::SwitchProfile topology_login() {
    zvsim::SwitchProfile p;
    p.password = "kelmtray";  // the default topology login of the switch
    return p;
  }
  void SetUp() override {
    g_bOperateInQuietMode = 1;
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    // Holds the three characters XML has to escape, and reaches the output through the switch's
    // answer and not through the element list.
    peer_.set_attribute("Config.Switch.SymName", "edge&<1>");
  }
  void TearDown() override {
    // The list points into a Fabric that dies with the test, so the global must let go of it
    // before a later test walks it.
    g_ptrIEList = nullptr;
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
  }
  // Declared before fabric_, whose initializer asks this peer for its address; members are built
  // in the order of declaration.
  zvsim::SwitchPeer peer_{topology_login()};
  Fabric fabric_{peer_.address()};
};

// Returns the text from the first from, included, up to the next to, left out, or up to the end
// when to does not follow. With "abcXd", "b" and "X" it gives "bc". A missing from yields a marker
// text, so the comparison fails with a readable message.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t a = text.find(from);
  if (a == std::string::npos) return "<" + from + " missing>";
  const std::size_t b = text.find(to, a + from.size());
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

TEST_F(TopologyPrint, TextOfSwitchPortsAndDevices) {
  g_ptrIEList = &fabric_.sw;
  zvtest::ScriptedConsole console("");
  // Mode 0 is the plain text walk; 1 and 2 are the XML forms used further down.
  PrintInterConnectElementList(0);
  const std::string out = console.output();

  EXPECT_EQ(between(out, "Type                     : Switch", "Model"),
            "Type                     : Switch\n"
            "World Wide Name          : 10-00-00-C0-DD-00-00-01\n"
            "Domain ID                : 26 (0x1a)\n"
            "Management ID            : 3\n"
            "IP Address               : " + peer_.address() + "\n");
  EXPECT_NE(out.find("Symbolic Name            : edge&<1>\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Port Count               : 16\nBeacon Status            : On\n"), std::string::npos) << out;
  // The slice stops at the heading of port 2, so the closing line of equal signs already belongs
  // to that heading. The tape shows its inquiry texts and node name; the two devices of type 99
  // show role, port name and host.
  EXPECT_EQ(between(out, "Physical Port Number     : 1", "Physical Port Number     : 2"),
            "Physical Port Number     : 1\n"
            "=============================\n"
            "  Port Name              : 20-00-00-C0-DD-00-00-A1\n"
            "  Port state             : Online\n"
            "  Port Type              : F_Port\n"
            "  TX Port Type           : Short wave laser - SN (850nm)\n"
            "  Port Module Type       : SFP\n"
            "  ========================\n"
            "  =  Attached Port       =\n"
            "  ========================\n"
            "\tTarget/Initiator       : Tape\n"
            "\tNode Name              : 20-00-00-E0-8B-00-00-09\n"
            "\tPort Name              : 50-00-00-E0-8B-00-00-09\n"
            "\tVendor Id              : TAPEVEND\n"
            "\tProduct Id             : ULT<3>\n"
            "\tProduct Revision       : A1\n"
            "\tProduct Serial Number  : T-77\n\n"
            "\tTarget/Initiator       : Initiator\n"
            "\tPort Name              : 21-00-02-5A-8B-00-00-09\n"
            "\tHost                   : Data Unvailable\n"
            "\tTarget/Initiator       : Target\n"
            "\tPort Name              : 22-00-00-E0-8B-00-00-09\n"
            "\tHost                   : Data Unvailable\n"
            "=============================\n");
  EXPECT_NE(out.find("  Port Type              : E_Port\n"), std::string::npos);
  EXPECT_NE(out.find("\tTarget/Initiator       : ISL\n\tPort Name              : 20-00-02-5A"), std::string::npos)
      << "a maker's port behind an E_Port is the next switch";
  // Port 3 has nothing attached and codes outside every table.
  EXPECT_EQ(between(out, "Physical Port Number     : 3", "InterConnect Element"),
            "Physical Port Number     : 3\n"
            "=============================\n"
            "  Port Name              : 20-00-00-C0-DD-00-00-A3\n"
            "  Port state             : Vendor specific/Reserved state\n"
            "  Port Type              : Vendor Specific/Reserved Port Type.\n"
            "  TX Port Type           : Reserved TX Port Type\n"
            "  Port Module Type       : Reserved Module Type\n"
            "=================================\n"
            "= ");
}

TEST_F(TopologyPrint, TextOfUnmanagedHubAndForeignAdapterElement) {
  fabric_.sw.next = nullptr;
  // Starting at the hub leaves out the switch and anything read from it, so the whole output is
  // fixed and can be compared in full. The hub still links to the adapter element, which follows
  // it.
  g_ptrIEList = &fabric_.hub;
  zvtest::ScriptedConsole console("");
  PrintInterConnectElementList(0);
  EXPECT_EQ(console.output(),
            "=================================\n"
            "= InterConnect Element          =\n"
            "=================================\n"
            "Type                     : Hub\n"
            "World Wide Name          : 10-00-00-C0-DD-00-00-0C\n"
            "Domain ID                : 255 (0xff)\n"
            "Management ID            : 0\n"
            "Beacon Status            : Unsupported\n"
            "=============================\n"
            "= Port Information        =\n"
            "=============================\n"
            "=============================\n"
            "Physical Port Number     : 1\n"
            "=============================\n"
            "  Port Name              : 20-00-00-C0-DD-00-00-B1\n"
            "  Port state             : Unknown\n"
            "  Port Type              : Unknown\n"
            "  TX Port Type           : Unknown\n"
            "  Port Module Type       : Unknown\n"
            "=================================\n"
            "= InterConnect Element          =\n"
            "=================================\n"
            "Type                     : HBA\n"
            "World Wide Node Name     : 20-00-00-00-00-00-00-00\n"
            "World Wide Port Name     : 20-00-00-C0-DD-00-00-C1\n"
            "Serial Number            : SN<0042>\n"
            "Number of Port           : 1\n"
            "Beacon status           : Unknown\n"
            "Port Type                : NL_Port\n"
            "Port State               : Unknown\n"
            "  ========================\n"
            "  =  Attached Port       =\n"
            "  ========================\n"
            "\tTarget/Initiator       : Initiator\n"
            "\tPort Name              : 24-00-00-E0-8B-00-00-09\n"
            "\tHost                   : External Host\n");
}

TEST_F(TopologyPrint, XmlOfTheWholeListParsesAndEscapesOutsideTexts) {
  g_ptrIEList = &fabric_.sw;
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    bXmlOutPut = 1;
    // Cleared in each pass so that the check below sees what the call itself set: mode 2 raises
    // this flag and mode 1 leaves it at 0.
    bXmlOutPut2 = 0;
    zvtest::ScriptedConsole console("");
    PrintInterConnectElementList(mode);
    const std::string out = console.output();
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    EXPECT_EQ(bXmlOutPut2, mode == 2 ? 1 : 0);
    // The three escaped texts come from different sources: the switch's answer, an attached
    // device's inquiry data and the adapter element's serial number.
    EXPECT_NE(out.find("SymbolicName=\"edge&amp;&lt;1&gt;\""), std::string::npos) << out;
    EXPECT_NE(out.find("\tProductId=\"ULT&lt;3&gt;\""), std::string::npos) << out;
    EXPECT_NE(out.find("SerialNumber=\"SN&lt;0042&gt;\""), std::string::npos) << out;
    EXPECT_NE(out.find("<Switch WWPN=\"10-00-00-C0-DD-00-00-01\"\nDomainID=\"26 (0x1a)\"\nManagementID=\"3\"\n"
                       "IPAddress=\"" + peer_.address() + "\""),
              std::string::npos)
        << out;
    // In XML the role is an attribute of the attached port and the host text is written as one
    // word, unlike the text form.
    EXPECT_NE(out.find("\t<AttachedPort Type=\"ISL\">\n\t<HBA PortName=\"20-00-02-5A-8B-00-00-09\"\n"
                       "\tHost=\"DataUnavailable\"/>"),
              std::string::npos)
        << out;
    // The unmanaged hub still counts its ports; an empty port closes at once.
    EXPECT_NE(out.find("ManagementID=\"0\"\nPortCount=\"0\"\nBeaconStatus=\"Unsupported\"/>"), std::string::npos);
    EXPECT_NE(out.find("\tModuleType=\"Reserved Module Type\"/>\n\t</PhysicalPort>"), std::string::npos);
    EXPECT_NE(out.find("BeaconStatus=\"Unknown\"\nPortType=\"NL_Port\"\nPortState=\"Unknown\"/>"),
              std::string::npos);
  }
}

TEST_F(TopologyPrint, UnreadableSwitchKeepsItsLinesEmpty) {
  // A switch whose admin password is not the topology login.
  zvsim::SwitchPeer other;
  // A second fabric at the other peer's address; the fixture's own peer would accept the topology
  // login. Cutting the list after the switch keeps the hub and adapter out of the output.
  Fabric fabric(other.address());
  fabric.sw.next = nullptr;
  g_ptrIEList = &fabric.sw;
  zvtest::ScriptedConsole console("");
  PrintInterConnectElementList(0);
  const std::string out = console.output();
  // The fields read over the login stay as empty lines, while the port count still shows 16
  // because it comes from the element.
  EXPECT_NE(out.find("Model                    : \nSymbolic Name            : \nSerial Number            : \n"
                     "MAC Address              : \nFirmware Version         : \nPort Count               : 16\n"),
            std::string::npos)
      << out;
  // The password that was tried and refused must not show up in the output.
  EXPECT_EQ(out.find("kelmtray"), std::string::npos);
}

TEST_F(TopologyPrint, EmptyListAndElementsOutsideTheTypes) {
  {
    zvtest::ScriptedConsole console("");
    PrintInterConnectElementList(0);
    // The walk knows types 1, 2 and 99. An element of type 7 and a null element both print
    // nothing, just like the empty list above them.
    InterConnectElement odd{};
    odd.Type = 7;
    PrintElement(&odd);
    PrintElement(nullptr);
    EXPECT_EQ(console.output(), "");
  }
  bXmlOutPut = 1;
  // Both ways into the XML output, the list walk over an empty list and the printing of a null
  // element, must still leave a document that parses and holds no element.
  for (int wrap : {0, 1}) {
    zvtest::ScriptedConsole console("");
    if (wrap)
      XML_PrintElement(nullptr, 1);
    else
      PrintInterConnectElementList(1);
    const std::string out = console.output();
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    EXPECT_EQ(out.find("InterConnectElement"), std::string::npos) << out;
  }
}

TEST(TopologyCodes, TablesAndTheirOtherValues) {
  struct Case {
    const char* (*table)(unsigned);
    unsigned code;
    const char* text;
  };
  // The codes sit at the edges and gaps of the tables: transmitter 5 is the last known and 6 is
  // reserved, module 9 is known and 10 is not, and port type 0x83 is a hole between known values.
  // The adapter tables answer Unknown where the switch tables answer reserved.
  const Case cases[] = {
      {TopoPortStateText, 4, "Fault"},
      {TopoPortStateText, 5, "Vendor specific/Reserved state"},
      {TopoPortTypeText, 3, "F_NL Port"},
      {TopoPortTypeText, 0x7F, "NX_Port"},
      {TopoPortTypeText, 0x85, "B_Port"},
      {TopoPortTypeText, 0x83, "Vendor Specific/Reserved Port Type."},
      {TopoTxTypeText, 0, "Reserved TX Port Type"},
      {TopoTxTypeText, 5, "Electrical - EL"},
      {TopoTxTypeText, 6, "Reserved TX Port Type"},
      {TopoModuleTypeText, 0, "Reserved Module Type"},
      {TopoModuleTypeText, 9, "SFP without serial number"},
      {TopoModuleTypeText, 10, "Reserved Module Type"},
      {TopoHbaPortTypeText, 4, "Unknown"},
      {TopoHbaPortTypeText, 21, "PTP"},
      {TopoHbaPortTypeText, 11, "Unknown"},
      {TopoHbaPortStateText, 0, "Unknown"},
      {TopoHbaPortStateText, 8, "Loopback"},
      {TopoHbaPortStateText, 9, "Unknown"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.table(c.code), c.text) << c.code;
  EXPECT_STREQ(TopoBeaconText(100), "Unsupported");
  EXPECT_STREQ(TopoBeaconText(-1), "Unknown");
}

}  // namespace

#include "core/prefs.h"
#include "tempdir.h"

namespace {

TEST_F(TopologyPrint, ConnectedSwitchListingNumbersSwitchLikeElementsAndSkipsLocalOnes) {
  // The peer takes the listing's own login.
  zvsim::SwitchProfile listing;
  // The listing logs in with a password other than the topology login, so the fixture's peer would
  // refuse it and this test needs its own.
  listing.password = "wunpax";
  zvsim::SwitchPeer peer(listing);
  Fabric fabric(peer.address());
  InterConnectElement* cell = &fabric.hba;  // the adapter element first: not counted
  fabric.hba.next = &fabric.sw;
  fabric.sw.next = &fabric.hub;
  // The constructor linked hub to hba. With hba now at the head, leaving that link would close the
  // list into a ring and the walk would not end.
  fabric.hub.next = nullptr;
  {
    zvtest::ScriptedConsole console("");
    GetConnectedSwitch(&cell);
    // A null list is accepted too, and the numbering checked below is that of the first call.
    GetConnectedSwitch(nullptr);
    const std::string out = console.output();
    EXPECT_NE(out.find("1 - Switch\n    World Wide Name          : 10-00-00-C0-DD-00-00-01\n"
                       "    Domain ID                : 26 (0x1a)\n    Management ID            : 3\n"
                       "    IP Address               : " + peer.address() + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("2 - Hub\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("wunpax"), std::string::npos);
  }
  bool logged_in = false;
  // The output alone does not show that the switch was asked; the peer's log does.
  for (const std::string& l : peer.log()) logged_in = logged_in || l == "login admin ok";
  EXPECT_TRUE(logged_in);

  // A switch named in the local list is left out; the hub keeps number 2.
  ASSERT_EQ(InsertInterConnectElementToLocalList("switchXYZ", fabric.sw.Name, 1), 0);
  ASSERT_EQ(InsertInterConnectElementToLocalList("hub", fabric.hub.Name, 2), 0);
  // The switch is still at the head after the hub was inserted, so new entries go behind older
  // ones. The nine characters of "switchXYZ" are cut to "switchXY"; memcmp looks at just those
  // eight and needs no end byte.
  EXPECT_EQ(std::memcmp(g_interConnectElementList->Tag, "switchXY", 8), 0) << "the tag keeps 8 characters";
  EXPECT_EQ(DeleteEntryFromInterConnectElementLocalList("hub", fabric.hub.Name), 1);
  // The first call took the entry out, so the same tag and name now find nothing and answer -1.
  EXPECT_EQ(DeleteEntryFromInterConnectElementLocalList("hub", fabric.hub.Name), -1);
  // The name matches but "switch" is not the stored "switchXY". The entry stays, which the next
  // listing relies on to leave the switch out, while the deleted hub is shown again.
  EXPECT_EQ(DeleteEntryFromInterConnectElementLocalList("switch", fabric.sw.Name), -1) << "tag and name must match";
  {
    zvtest::ScriptedConsole console("");
    GetConnectedSwitch(&cell);
    const std::string out = console.output();
    EXPECT_EQ(out.find("1 - Switch"), std::string::npos) << out;
    // A skipped element still uses up its number, so the hub is 2 here as in the full listing.
    EXPECT_NE(out.find("2 - Hub\n"), std::string::npos) << out;
  }
  // The local list is a global of the process; freeing it also resets the head, so later tests
  // start with an empty one.
  FreeInterConnectElementLocalList();
  EXPECT_EQ(g_interConnectElementList, nullptr);
}

TEST_F(TopologyPrint, LongAttributeListingOnlyForAReadableSwitch) {
  SwitchCommandInfo c{};
  std::strcpy(c.IPAddress, peer_.address().c_str());
  std::strcpy(c.UserName, "admin");
  std::strcpy(c.Password, "kelmtray");
  {
    zvtest::ScriptedConsole console("");
    // The attributes go to the console; the record returned is a separate heap block that the
    // caller has to release with free.
    SwitchInfo* info = RetrieveSwitchAttributes(nullptr, &c);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->PortCount, 0u) << "the record handed back is zeroed";
    std::free(info);
    const std::string out = console.output();
    EXPECT_NE(out.find("Symbolic Name:edge&<1>\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Switch WWN: 10-00-00-C0-DD-00-00-01\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nFCSW2 Compliant: "), std::string::npos) << out;
  }
  zvtest::ScriptedConsole console("");
  // A refused login answers 0 and prints nothing, not even the headings.
  EXPECT_EQ(DisplaySwitchAttributes(peer_.address().c_str(), "admin", "wrong"), 0);
  EXPECT_EQ(console.output(), "");
}

// Adds a preferences file of the test's own to the fixture, so that switching a preference off
// does not touch the settings the process would otherwise use.
class HostTopologyCommand : public TopologyPrint {
 protected:
  void SetUp() override {
    TopologyPrint::SetUp();
    // Keeps the whole buffer, not just the text. saved_ takes its size from the global array, so
    // both copies cover the same number of bytes.
    std::memcpy(saved_, g_TCLIConfigFileName, sizeof saved_);
    const std::string prefs = dir_.file("topology.properties");
    // The file exists but is empty, so the one preference in it is the one the test sets.
    zvtest::write_file(prefs, "");
    std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", prefs.c_str());
  }
  void TearDown() override {
    std::memcpy(g_TCLIConfigFileName, saved_, sizeof saved_);
    TopologyPrint::TearDown();
  }
  zvtest::TempDir dir_{"topology-command"};
  char saved_[sizeof g_TCLIConfigFileName] = {};
};

TEST_F(HostTopologyCommand, ScanningOffReportsDisabledAsLineOrXmlAndScansNothing) {
  // Written to the temporary file through the swapped name. The value 0 turns scanning off, and
  // ShowHostTopology has to read it before it does anything else visible.
  ASSERT_EQ(TCLIPreferenceSetKeyValue("node.agent.fabric.scanning.enable", 0), 0);
  {
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(ShowHostTopology(0), 136) << "a refusal, with the command line's code";
    EXPECT_EQ(console.output(), "Topology support is currently disabled!\n");
  }
  bXmlOutPut = 1;
  zvtest::ScriptedConsole console("");
  // XML mode keeps the same code and message, but the message has to sit inside a document that
  // parses. The word Scanning must be missing, as the refusal comes before any scan is announced.
  EXPECT_EQ(ShowHostTopology(0), 136);
  const std::string out = console.output();
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  EXPECT_NE(out.find("Topology support is currently disabled!"), std::string::npos) << out;
  EXPECT_EQ(out.find("Scanning"), std::string::npos) << out;
}

}  // namespace
