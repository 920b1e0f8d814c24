// The fabric views built from hand-made per-adapter lists, and the switch
// information commands against a simulated switch: text lines, XML that
// parses, the refused login, the address change's result and the admin
// password change.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "cli/request.h"
#include "fc_hosts.h"
#include "core/print.h"
#include "fabric/topology.h"
#include "scripted_console.h"
#include "xml/xml.h"
#include "xml_check.h"
#include "zvsim/switch_peer.h"

namespace {

using Name = std::vector<std::uint8_t>;

InterConnectElement* element(std::uint8_t type, const Name& name, const std::vector<Name>& ports = {}) {
  auto* e = static_cast<InterConnectElement*>(CoreZMalloc(sizeof(InterConnectElement)));
  e->Type = type;
  std::memcpy(e->Name, name.data(), 8);
  InterConnectPort** at = &e->PortList;
  for (const Name& p : ports) {
    *at = static_cast<InterConnectPort*>(CoreZMalloc(sizeof(InterConnectPort)));
    std::memcpy((*at)->PortName, p.data(), 8);
    at = &(*at)->next;
  }
  return e;
}

void fill(std::size_t slot, std::vector<InterConnectElement*> elements) {
  auto** cell = static_cast<InterConnectElement**>(CoreZMalloc(sizeof(InterConnectElement*)));
  for (std::size_t i = 0; i + 1 < elements.size(); ++i) elements[i]->next = elements[i + 1];
  *cell = elements.empty() ? nullptr : elements.front();
  g_topoArray[slot] = cell;
}

std::vector<std::pair<int, Name>> listed(const InterConnectElement* head) {
  std::vector<std::pair<int, Name>> out;
  for (const InterConnectElement* e = head; e != nullptr; e = e->next) out.push_back({e->Type, Name(e->Name, e->Name + 8)});
  return out;
}

const Name kSwitchA{0x10, 0, 0, 0xC0, 0xDD, 0, 0, 0x0A};
const Name kSwitchB{0x10, 0, 0, 0xC0, 0xDD, 0, 0, 0x0B};
const Name kHub{0x10, 0, 0, 0xC0, 0xDD, 0, 0, 0x0C};
const Name kFar{0x10, 0, 0, 0xC0, 0xDD, 0, 0, 0x0D};
const Name kZero(8, 0);
// Ports of the host's adapters carry the maker's identifier in bytes 2-3.
const Name kOwnPort{0x21, 0x00, 0x02, 0x5A, 0x1E, 0xA1, 0, 1};
const Name kOtherPort{0x21, 0x00, 0x00, 0xE0, 0x8B, 0x01, 0, 1};

class Views : public testing::Test {
 protected:
  void SetUp() override { OSSCleanupTopo(); }
  void TearDown() override {
    FreeInterConnectElementList();
    FreeInterConnectElementSwitchList();
    OSSCleanupTopo();
  }
};

TEST_F(Views, SwitchesOnceAdapterElementsPerAppearanceFirstThirtyTwoSlots) {
  // Two adapters reach switch A; each slot also holds its adapter's own
  // element (type 0, named by its ports); slot 32 is beyond the views.
  fill(0, {element(1, kSwitchA), element(1, kSwitchB), element(0, kZero, {kOtherPort, kOwnPort})});
  fill(1, {element(1, kSwitchA), element(2, kHub), element(0, kZero, {kOwnPort, kOtherPort})});
  fill(32, {element(3, kFar)});

  CopyHostTopology();
  const std::vector<std::pair<int, Name>> all = {
      {1, kSwitchA}, {1, kSwitchB}, {99, kOwnPort}, {2, kHub}, {99, kOtherPort}};
  EXPECT_EQ(listed(g_ptrIEList), all) << "an adapter element ends named by its last port; a maker port "
                                        "anywhere makes it an HBA";
  CopyHostTopology();
  EXPECT_EQ(listed(g_ptrIEList).size(), all.size() + 2) << "adapter elements are added each time";

  BuildSwitchOnlyTopology();
  BuildSwitchOnlyTopology();
  const std::vector<std::pair<int, Name>> switches = {{1, kSwitchA}, {1, kSwitchB}, {2, kHub}};
  EXPECT_EQ(listed(g_ptrIESwitchList), switches);
  EXPECT_EQ(GetNumberOfConnectSwitch(), 3);
  // The copies share the picture's ports, which stay owned by it.
  EXPECT_EQ(g_ptrIESwitchList->PortList, (*g_topoArray[0])->PortList);

  FreeInterConnectElementList();
  FreeInterConnectElementSwitchList();
  EXPECT_EQ(g_ptrIEList, nullptr);
  EXPECT_EQ(GetNumberOfConnectSwitch(), 0);
  ASSERT_NE(g_topoArray[0], nullptr) << "the picture is untouched";
  EXPECT_EQ(std::memcmp((*g_topoArray[0])->Name, kSwitchA.data(), 8), 0);
}

TEST_F(Views, EmptyPictureAndOwnedListCleanup) {
  CopyHostTopology();
  BuildSwitchOnlyTopology();
  EXPECT_EQ(g_ptrIEList, nullptr);
  EXPECT_EQ(GetNumberOfConnectSwitch(), 0);
  EXPECT_EQ(FindElementInInterConnectElementList(nullptr, nullptr), nullptr);

  // A saved list owns its records: cleaning it frees them all (the
  // sanitizer lane sees a leak or double free).
  auto** cell = static_cast<InterConnectElement**>(CoreZMalloc(sizeof(InterConnectElement*)));
  *cell = element(1, kSwitchA, {kOtherPort});
  (*cell)->PortList->AttachedPortList = static_cast<AttachedPortDevice*>(CoreZMalloc(sizeof(AttachedPortDevice)));
  (*cell)->MgmtAddressList = static_cast<ManagementAddress*>(CoreZMalloc(sizeof(ManagementAddress)));
  g_ptrTopologyList = cell;
  CleanupTopology();
  EXPECT_EQ(g_ptrTopologyList, nullptr);
  CleanupTopology();
}

TEST(SwitchIp, FirstManagementAddressWithSlashesTrimmed) {
  InterConnectElement e{};
  char ip[256] = "keep";
  EXPECT_EQ(GetSwitchIP(&e, ip), 1);
  EXPECT_EQ(GetSwitchIP(nullptr, ip), 1);
  ManagementAddress first{}, second{};
  const char text[] = "telnet://10.1.2.3/";
  first.Length = sizeof text - 1;
  std::memcpy(first.Address, text, sizeof text - 1);
  std::strcpy(second.Address, "http://10.9.9.9");
  second.Length = 15;
  first.next = &second;
  e.MgmtAddressList = &first;
  EXPECT_EQ(GetSwitchIP(&e, ip), 0);
  EXPECT_STREQ(ip, "10.1.2.3");
}

// ---- Switch information --------------------------------------------------------------

class SwitchCommands : public testing::Test {
 protected:
  void SetUp() override {
    // The core's debug lines stay off the console, as in an engine run.
    g_bOperateInQuietMode = 1;
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
  }
  void TearDown() override { bXmlOutPut = 0; }
  zvsim::SwitchPeer peer_;
};

TEST_F(SwitchCommands, TextDisplayOfAReadableSwitch) {
  peer_.set_attribute("Config.Switch.SymName", "edge<1>");
  zvtest::ScriptedConsole console("");
  EXPECT_EQ(DisplaySwitchInformation(peer_.address().c_str(), "admin", "password"), 0);
  const std::string out = console.output();
  EXPECT_NE(out.find("Symbolic Name            : edge<1>\n"), std::string::npos) << out;
  EXPECT_NE(out.find("World-wide Name          : 10-00-00-C0-DD-00-00-01\n"), std::string::npos) << out;
  EXPECT_NE(out.find("IP Address               : " + peer_.address() + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Operational Status       : Good\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("password"), std::string::npos);
}

TEST_F(SwitchCommands, RefusedLoginGivesItsMessageAnd531InTextAndXml) {
  {
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(DisplaySwitchInformation(peer_.address().c_str(), "admin", "wrongpass"), 531);
    EXPECT_NE(console.output().find("Error: Login values rejected by switch !"), std::string::npos)
        << console.output();
  }
  bXmlOutPut = 1;
  zvtest::ScriptedConsole console("");
  EXPECT_EQ(XML_DisplaySwitchInformation(peer_.address().c_str(), "admin", "wrongpass", 1), 531);
  const std::string out = console.output();
  EXPECT_EQ(zvtest::xml_error(out), "") << testing::PrintToString(out);
  EXPECT_NE(out.find("Login values rejected by switch"), std::string::npos) << out;
  EXPECT_EQ(out.find("wrongpass"), std::string::npos);
}

// A user name or password the login cannot hold whole is refused before
// the switch is asked, never cut to one the user did not type.
TEST_F(SwitchCommands, OverlongLoginTextsAreRefusedUnsent) {
  const std::size_t sent = peer_.log().size();
  for (const auto& [user, password] : {std::pair{std::string(16, 'a'), std::string("password")},
                                       std::pair{std::string("admin"), std::string(21, 'p')}}) {
    zvtest::ScriptedConsole console("");
    EXPECT_NE(DisplaySwitchInformation(peer_.address().c_str(), user.c_str(), password.c_str()), 0);
    EXPECT_NE(console.output().find("Error: Switch address, user name or password is too long!"), std::string::npos)
        << console.output();
  }
  // Only a login with what was typed would show the texts went out: a session
  // the library opens again on its own (another test's, on an address this
  // switch took over) logs in with its good credentials and keeps its link
  // alive, which the raw log's length would count.
  const std::vector<std::string> log = peer_.log();
  for (std::size_t i = sent; i < log.size(); ++i) {
    const bool login = log[i].rfind("login ", 0) == 0 || log[i].find(" login ") != std::string::npos;
    EXPECT_TRUE(!login || log[i] == "login admin ok") << log[i];
  }
}

TEST_F(SwitchCommands, XmlDocumentEscapesTheSwitchsTexts) {
  peer_.set_attribute("Config.Switch.SymName", "a&b<c>");
  bXmlOutPut = 1;
  zvtest::ScriptedConsole console("");
  EXPECT_EQ(XML_DisplaySwitchInformation(peer_.address().c_str(), "admin", "password", 1), 0);
  const std::string out = console.output();
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  EXPECT_NE(out.find("<SymbolicName>a&amp;b&lt;c&gt;</SymbolicName>"), std::string::npos) << out;
  EXPECT_NE(out.find("<WWPN>10-00-00-C0-DD-00-00-01</WWPN>"), std::string::npos) << out;
}

TEST_F(SwitchCommands, AddressChangeAnswersItsOwnResultAndPasswordChange) {
  SwitchCommandInfo c{};
  std::strcpy(c.IPAddress, "10.1.2.3");
  std::strcpy(c.NetMask, "255.255.255.0");
  std::strcpy(c.Gateway, "10.1.2.1");
  // No fabric picture: no adapter is attached to the switch.
  {
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(SetSwitchIPAddress(&c), 532);
    EXPECT_NE(console.output().find("Error: Unable to update the switch IP address!"), std::string::npos);
  }

  std::strcpy(c.IPAddress, peer_.address().c_str());
  std::strcpy(c.UserName, "admin");
  std::strcpy(c.Password, "password");
  std::strcpy(c.PwdUserName, "oper");
  std::strcpy(c.CurrentPassword, "operpass");
  std::strcpy(c.NewPassword, "freshpass1");
  {
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(SwitchChangeUserPassword(&c), 0);
    EXPECT_NE(console.output().find("Switch admin password has been changed successfully."), std::string::npos);
  }
  {
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(SwitchChangeUserPassword(&c), 16) << "the current password is the new one now";
    EXPECT_NE(console.output().find("Unable to change the switch admin password for switch " + peer_.address() +
                                    " (0x10)!"),
              std::string::npos)
        << console.output();
  }
}

// The switch information command on a simulated host whose driver serves
// switch commands (no VMware driver): the exit code follows the switch's
// read in text and in both XML forms, and each document's status agrees.
class SwitchCommandLine : public fcmodeltest::SimulatedPorts {
 protected:
  void SetUp() override {
    SimulatedPorts::SetUp();
    use(three_ports());
    use_install_dir();
    zvtest::write_file(dir_.file("install") + "/tfcli.properties", "node.app.core.messages.disable=1\n");
    gates_.emplace(dir_.file("install") + "/menu.properties", "ENABLE_SWITCH=1\n");
  }
  void TearDown() override {
    gates_.reset();
    SimulatedPorts::TearDown();
  }
  zvsim::SwitchPeer peer_;
  std::optional<fcmodeltest::CommandGates> gates_;
};

TEST_F(SwitchCommandLine, TheExitCodeFollowsTheReadInEveryForm) {
  const struct {
    const char* password;
    int rc;
    const char* shown;
  } cases[] = {{"password", 0, "Simulated FC switch"}, {"wrongpass", 531, "Login values rejected by switch"}};
  for (const auto& c : cases) {
    for (const char* format : {"", "-x", "-x2"}) {
      SCOPED_TRACE(std::string(c.password) + " " + format);
      std::vector<std::string> words = {"-sw", peer_.address(), "-u", "admin", "-p", c.password};
      if (format[0] != '\0') words.insert(words.begin(), format);
      const auto [rc, out] = fcmodeltest::run_command_line(words);
      EXPECT_EQ(rc, c.rc) << out;
      EXPECT_NE(out.find(c.shown), std::string::npos) << out;
      if (format[0] == '\0') continue;
      EXPECT_EQ(zvtest::xml_error(out), "") << out;
      EXPECT_NE(out.find(c.rc == 0 ? "<Status> 0 </Status>" : "<Status> 1 </Status>"), std::string::npos) << out;
      EXPECT_EQ(out.find(c.rc == 0 ? "<Status> 1 </Status>" : "<Status> 0 </Status>"), std::string::npos) << out;
    }
  }
}

}  // namespace
