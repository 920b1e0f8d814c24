// The main menu's status header over the port classes, the exit's save
// questions and the program version, through the main menu on a scripted
// console with hand-made ports.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "commands/cmd_handlers.h"
#include "peers.h"
#include "port_maint.h"
#include "port_ops.h"
#include "commands/options.h"
#include "scripted_console.h"
#include "tcix/hbaparam.h"
#include "tcix/tcix_frame.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The same value as kIPv6On but in a different word of the image, so the two switches are
// independent and must be used with their own field.
constexpr std::uint16_t kIPv4On = 0x8000;   // IPOptions
constexpr std::uint16_t kIPv6On = 0x8000;   // IPv6Options
constexpr std::uint16_t kDhcp = 0x0200;     // TCPOptions
constexpr std::uint16_t kLLAuto = 0x0001;   // IPv6AddOptions
constexpr std::uint16_t kRoutAuto = 0x0002; // IPv6AddOptions

// Holds one port together with the firmware image and parameters its entry points to, so they live
// equally long. The pointers are set by MainMenu::port(); a plain Port{} has none, and a copy
// would still point into the original.
struct Port {
  hbaEntry_t entry{};
  hbaIFW_t ifw{};
  HBA_PARAMS params{};
};

// Runs the real menus and command tables over ports kept in ports_. A port is visible to the code
// only through its slot in HBA_hbaTable, and dialogs work on the current instance, so a test
// normally calls port(), then HBA_setCurrentInstance(), then the menu.
class MainMenu : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    ASSERT_EQ(initAllCmdTbl(), 0);
    // The menus work on paramTable, which is global. Some tests below reach into it by index (3,
    // 16 and 65) and must empty those rows again.
    ui_menuInit(paramTable);
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    HBA_setCurrentInstance(-1);
  }
  void TearDown() override {
    // The slots point into ports_, which ends with the fixture, so they are emptied before it
    // goes.
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    HBA_setCurrentInstance(-1);
    tcixtest::reset_trace();
  }
  // A port of the model in the slot with IPv4 10.1.2.3 valid and on, the
  // link up and names set; the case changes what it is about.
  Port& port(int slot, std::uint32_t model) {
    Port& p = ports_[slot];
    // Starts the slot afresh, so a loop over cases carries nothing over. A reference taken earlier
    // for the same slot sees the new port.
    p = Port{};
    hbaEntry_t& e = p.entry;
    e.tableInst = slot;
    // Two ports make one adapter: slots 0 and 1 are adapter 0, and slot 3 is port 1 of adapter 1.
    e.hbaNumber = slot / 2;
    e.hbaPort = slot % 2;
    e.device = 31;  // never opened: the chip read fails
    e.hbaModel = model;
    e.IFW = &p.ifw;
    e.hbaParms = &p.params;
    std::snprintf(e.modelName, sizeof e.modelName, "ZVT%x", model);
    std::snprintf(e.PortalInfo.SerialNumber, sizeof e.PortalInfo.SerialNumber, "SN%d", slot);
    std::snprintf(e.PortalInfo.DriverVersion, sizeof e.PortalInfo.DriverVersion, "5.01.02");
    e.PortalInfo.linkStatus = 0x10;
    std::snprintf(p.params.params.Alias, sizeof p.params.params.Alias, "adapter-a");
    INITFWISCSI& img = p.ifw.IFW_image;
    const std::uint8_t ip[4] = {10, 1, 2, 3};
    std::memcpy(img.IPAddr.IPAddress, ip, 4);
    // 5 is the state shown as "Valid". The cases below replace it to get the other texts.
    img.IPv4AddrState = 5;
    img.DeviceInfo.IPOptions = kIPv4On;
    std::snprintf(reinterpret_cast<char*>(img.iSCSIName), sizeof img.iSCSIName, "iqn.2026-01.test:port%d", slot);
    std::snprintf(reinterpret_cast<char*>(img.Alias), sizeof img.Alias, "alias%d", slot);
    // This identifier forms the lower half of the link-local address: bytes 02 5a 1e ff fe e8 00
    // 01 read as 25a:1eff:fee8:1, shown behind fe80::.
    const std::uint8_t iid[8] = {0x02, 0x5a, 0x1e, 0xff, 0xfe, 0xe8, 0x00, 0x01};
    std::memcpy(img.IPv6InterfaceID, iid, sizeof iid);
    HBA_hbaTable[slot] = &e;
    return p;
  }
  // Runs the whole main menu on the typed lines and returns what it printed. The menu's own answer
  // goes to result_, where the next walk overwrites it.
  std::string walk(const std::string& typed) {
    zvtest::ScriptedConsole console(typed);
    result_ = MM_MainMenu();
    return console.output();
  }
  Port ports_[kHbaTableSlots];
  int result_ = -1;
};

TEST_F(MainMenu, StatusHeaderByPortClass) {
  struct Case {
    const char* name;
    std::uint32_t model;  // 0: no port
    // Changes the ordinary port into the one the case needs. It runs before the port becomes
    // current, so the menu sees only the finished state.
    void (*shape)(Port&);
    std::vector<std::string> shown;
    std::vector<std::string> absent;
  } cases[] = {
      {"no port", 0, nullptr,
       {"Program Version: 1.5.03.34  IC: 2\n", "Current HBA/Port Information: HBA Alias: \n",
        "HBA/Port Information: Not Available\n", "IP Address: Not Available    Link: Not Available \n",
        "Port iSCSI Name: Not Available \n", "Port iSCSI Alias: Not Available \n"},
       {"IPv6", "IPv4 Protocol", "Driver Version"}},
      {"first generation, DHCP never checked", 0x4022,
       [](Port& p) {
         // With DHCP on and state 3, a first-generation port still shows the address, marked "Not
         // Active". The IPv6 bit is set on purpose to show that 0x4022 prints no IPv6 line.
         p.ifw.IFW_image.DeviceInfo.TCPOptions = kDhcp;
         p.ifw.IFW_image.IPv4AddrState = 3;
         p.ifw.IFW_image.DeviceInfo.IPv6Options = kIPv6On;
       },
       {"Program Version: 1.5.03.34 Driver Version: 5.01.02 IC: 2\n", "HBA Alias: adapter-a\n",
        "HBA: 0 Port: 0 HBA Port Index: 1 HBA Model: ZVT4022\n", "IP Address: 10.1.2.3 (Not Active)    Link: Up \n",
        "Port iSCSI Name: iqn.2026-01.test:port0 \n", "Port iSCSI Alias: alias0 \n"},
       {"IPv6", "Source Address Not Valid", "IPv4 Protocol"}},
      {"DHCP address not yet valid", 0x8242,
       [](Port& p) {
         // The same DHCP setting on 0x8242 hides the address while the state is not valid and
         // prints "Source Address Not Valid" in its place.
         p.ifw.IFW_image.DeviceInfo.TCPOptions = kDhcp;
         p.ifw.IFW_image.IPv4AddrState = 2;
         p.entry.PortalInfo.linkStatus = 0;
       },
       {"IP Address: Source Address Not Valid    Link: Down \n", "IPv6 Protocol is currently disabled.\n"},
       {"IPv4 Protocol is currently disabled."}},
      {"IPv4 off on an IPv6 port", 0x8242,
       [](Port& p) {
         p.entry.IPv6Supported = 1;
         // Clearing the whole word removes kIPv4On, so the address line gives way to the
         // "disabled" notice even though an address is still stored.
         p.ifw.IFW_image.DeviceInfo.IPOptions = 0;
         p.ifw.IFW_image.DeviceInfo.IPv6Options = kIPv6On;
         p.ifw.IFW_image.IPv6LinkLocalAddrState = 5;
         p.ifw.IFW_image.IPv6AddOptions = kLLAuto;
       },
       {"IPv4 Protocol is currently disabled.\n", "IPv6 Link Local Address: fe80::25a:1eff:fee8:1 (Valid, 0x5)\n"},
       {"IP Address:", "IPv6 Protocol is currently disabled."}},
      {"both protocols off", 0x8242,
       [](Port& p) {
         p.entry.IPv6Supported = 1;
         p.ifw.IFW_image.DeviceInfo.IPOptions = 0;
       },
       {"IPv4 Protocol is currently disabled.\nIPv6 Protocol is currently disabled.\n"},
       {"IP Address:", "IPv6 Link Local"}},
      {"manual link-local tentative, auto routable not valid", 0x4032,
       [](Port& p) {
         // kLLAuto is absent, so the link-local address is manual and is shown with its state,
         // even a tentative one. kRoutAuto makes the routable addresses automatic, and those are
         // withheld unless valid, here for states 3 and 9.
         p.ifw.IFW_image.DeviceInfo.IPv6Options = kIPv6On;
         p.ifw.IFW_image.IPv6LinkLocalAddrState = 3;
         p.ifw.IFW_image.IPv6AddOptions = kRoutAuto;
         p.ifw.IFW_image.IPv6Address0State = 3;
         p.ifw.IFW_image.IPv6Address1State = 9;
       },
       {"IPv6 Link Local Address: fe80::25a:1eff:fee8:1 (Tentative, 0x3)\n",
        "IPv6 Routable Address 0: Source Address Not Valid\n", "IPv6 Routable Address 1: Source Address Not Valid\n"},
       {}},
      {"auto link-local tentative, manual routable of a state without a name", 0x4032,
       [](Port& p) {
         // The reverse of the case before: the automatic link-local address is withheld at state
         // 3, while the manual routable ones are printed with their state. They were never filled
         // in and so read "::"; state 9 has no name and becomes "Unknown".
         p.ifw.IFW_image.DeviceInfo.IPv6Options = kIPv6On;
         p.ifw.IFW_image.IPv6LinkLocalAddrState = 3;
         p.ifw.IFW_image.IPv6AddOptions = kLLAuto;
         p.ifw.IFW_image.IPv6Address0State = 9;
         p.ifw.IFW_image.IPv6Address1State = 4;
       },
       {"IPv6 Link Local Address: Source Address Not Valid\n", "IPv6 Routable Address 0: :: (Unknown, 0x9)\n",
        "IPv6 Routable Address 1: :: (Deprecated, 0x4)\n"},
       {"Tentative"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    HBA_setCurrentInstance(-1);
    // Model 0 leaves the slot empty and the instance at -1, which is how the header's "Not
    // Available" texts are reached.
    if (c.model != 0) {
      Port& p = port(0, c.model);
      if (c.shape != nullptr) c.shape(p);
      HBA_setCurrentInstance(0);
    }
    const std::string out = walk("E\n");
    EXPECT_EQ(result_, 0);
    for (const std::string& s : c.shown) EXPECT_THAT(out, HasSubstr(s));
    for (const std::string& s : c.absent) EXPECT_THAT(out, Not(HasSubstr(s)));
  }
}

TEST_F(MainMenu, NumberedItemsAndLetters) {
  port(0, 0x4022);
  HBA_setCurrentInstance(0);
  // "9" and "E" both leave; the header shows once per display.
  for (const char* typed : {"9\n", "E\n", "e\n"}) {
    SCOPED_TRACE(typed);
    const std::string out = walk(typed);
    EXPECT_EQ(result_, 0);
    EXPECT_THAT(out, HasSubstr(" 1. Display Program Version Information\n"));
    EXPECT_THAT(out, HasSubstr(" 8. Refresh\n 9. Exit\n"));
  }
  // The version item, then leave: the header shows on both displays.
  const std::string out = walk("1\n9\n");
  EXPECT_THAT(out, HasSubstr("Program Version : 1.5.03.34\n"));
  std::size_t headers = 0;
  for (std::size_t at = out.find("Port iSCSI Name:"); at != std::string::npos; at = out.find("Port iSCSI Name:", at + 1))
    ++headers;
  EXPECT_EQ(headers, 2u);
}

TEST_F(MainMenu, ExitAsksEveryChangedPortInSlotOrder) {
  // The ports are made in the order 3, 1, 2 so that questions in slot order cannot be mistaken for
  // questions in order of creation. A change to the firmware settings or to iSNS alone is enough
  // to be asked about.
  port(3, 0x4022).ifw.modified = 1;
  port(1, 0x8242).ifw.isnsModified = 1;
  port(2, 0x4022);  // nothing pending: no question
  HBA_setCurrentInstance(2);
  {
    // "E" leaves the menu, and each of the two changed ports takes one "n".
    const std::string out = walk("E\nn\nn\n");
    EXPECT_EQ(result_, 0);
    const std::size_t first = out.find("Serial number:SN1\n");
    const std::size_t second = out.find("Serial number:SN3\n");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_LT(first, second);
    EXPECT_THAT(out, Not(HasSubstr("Serial number:SN2\n")));
  }
  // "n" keeps the edits pending: nothing was written or cleared.
  EXPECT_EQ(ports_[3].ifw.modified, 1);
  EXPECT_EQ(ports_[1].ifw.isnsModified, 1);
  // End of input at the question leaves them pending too, and the menu ends.
  const std::string out = walk("E\n");
  EXPECT_THAT(out, HasSubstr("Serial number:SN1\n"));
  EXPECT_EQ(ports_[3].ifw.modified, 1);
  EXPECT_EQ(mainMenu.active, 0);
}

TEST_F(MainMenu, NetworkDisplaySuppressedByTheDriverLibrary) {
  port(0, 0x4022);
  HBA_setCurrentInstance(0);
  // These globals belong to the library layer and the fixture does not reset them, so the mask is
  // put back to 0 right after the walk. An active mask with an empty feature set is what makes the
  // display answer "not supported".
  tcix::g_DriverMaskActive = 1;
  tcix::g_DRVAPIFeatures = {};
  // Port level, network menu, display; then out of each menu.
  const std::string out = walk("4\n2\n1\nE\nE\nE\n");
  tcix::g_DriverMaskActive = 0;
  EXPECT_EQ(result_, 0);
  EXPECT_THAT(out, HasSubstr("Port Network Settings Menu\n"));
  EXPECT_THAT(out, HasSubstr("Feature not supported for this operating system version.\n"));
}

TEST_F(MainMenu, OptionsMenuNeedsAPort) {
  zvtest::ScriptedConsole console("");
  EXPECT_EQ(HBA_optionMenu(), 103);
  EXPECT_THAT(console.output(), HasSubstr("No HBAs Detected in system\n"));
}

TEST_F(MainMenu, RowByNameOrAlias) {
  struct Case {
    // A row is found by its alias (IALS) or its name (iSCSI_Alias), both with exact case. An empty
    // name matches no row and fails like an unknown one.
    const char* name;
    bool found;
  } cases[] = {{"IALS", true}, {"iSCSI_Alias", true}, {"ials", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed per case: the value left by a row that was found would otherwise make the null check
    // of the next case fail.
    FW_clearParamTbl(HBAParam);
    zvtest::ScriptedConsole console("typed-alias\n");
    testing::internal::CaptureStderr();
    const int rc = getNSetValue(HBAParam, c.name);
    const std::string errors = testing::internal::GetCapturedStderr();
    // The checks below address the alias row by position, so the test stops here if the table has
    // been rearranged.
    ASSERT_EQ(HBAParam[61].id, 61);
    if (c.found) {
      EXPECT_EQ(rc, 0);
      ASSERT_NE(HBAParam[61].value, nullptr);
      EXPECT_STREQ(static_cast<const char*>(HBAParam[61].value), "typed-alias");
      EXPECT_THAT(console.output(), HasSubstr("Enter the value for iSCSI_Alias : "));
    } else {
      EXPECT_EQ(rc, 100);
      EXPECT_EQ(HBAParam[61].value, nullptr);
      EXPECT_THAT(errors, HasSubstr(std::string(c.name) + " is not a settable parameter\n"));
    }
  }
  FW_clearParamTbl(HBAParam);
}

TEST_F(MainMenu, AliasGoesToTheCurrentPortOnly) {
  port(0, 0x4022);
  port(1, 0x4022);
  // Slot 1 is made current, not slot 0, so a change that always went to the first port would be
  // noticed.
  HBA_setCurrentInstance(1);
  {
    zvtest::ScriptedConsole console("new-alias\n");
    EXPECT_EQ(HBA_changeAlias(), 0);
  }
  EXPECT_STREQ(reinterpret_cast<const char*>(ports_[1].ifw.IFW_image.Alias), "new-alias");
  EXPECT_STREQ(reinterpret_cast<const char*>(ports_[0].ifw.IFW_image.Alias), "alias0");
  // The entered value is gone once posted: nothing carries to another port.
  EXPECT_EQ(HBAParam[61].value, nullptr);
}

TEST_F(MainMenu, ParameterLoopEndsAtEmptyAnswerOrEndOfInput) {
  {
    // A name, its value and then an empty name end the loop with 0. The second script lacks the
    // empty line, and running out of input answers 100.
    zvtest::ScriptedConsole console("IALS\nx\n\n");
    EXPECT_EQ(HBA_getParameter(), 0);
  }
  FW_clearParamTbl(HBAParam);
  zvtest::ScriptedConsole console("IALS\nx\n");
  EXPECT_EQ(HBA_getParameter(), 100);
  FW_clearParamTbl(HBAParam);
}

TEST_F(MainMenu, IPv4DialogThroughTheNetworkMenu) {
  struct Case {
    const char* name;
    std::uint16_t tcp;    // TCPOptions before
    const char* typed;    // after port level, network menu, "Configure IP Settings"
    bool asks_address;    // the static address group was asked
    const char* address;  // the address afterwards
    bool dhcp_after;
  } cases[] = {
      {"DHCP kept on, nothing typed", kDhcp, "\n", false, "10.1.2.3", true},
      {"DHCP turned off", kDhcp, "off\n10.0.0.9\n255.255.255.0\n10.0.0.1\n", true, "10.0.0.9", false},
      {"static kept, new address", 0, "\n10.0.0.7\n\n\n", true, "10.0.0.7", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Port& p = port(0, 0x4022);
    p.ifw.IFW_image.DeviceInfo.TCPOptions = c.tcp;
    HBA_setCurrentInstance(0);
    // 4, 2 and 2 lead through the port level and network menus into the IP settings, and the lines
    // behind c.typed lead out again. The edits are then looked up in the image in memory, since
    // the port was never opened and cannot be written.
    const std::string out = walk(std::string("4\n2\n2\n") + c.typed + "E\nE\nn\nE\n");
    EXPECT_EQ(result_, 0);
    EXPECT_THAT(out, HasSubstr("DHCP to obtain TCP Information: ["));
    // The subnet mask prompt belongs to the static address group, so it appears exactly when DHCP
    // ends up off. With DHCP kept on, the dialog finishes after the first question.
    EXPECT_EQ(out.find("IP_Subnet_Mask [") != std::string::npos, c.asks_address) << out;
    char address[32];
    const std::uint8_t* b = p.ifw.IFW_image.IPAddr.IPAddress;
    std::snprintf(address, sizeof address, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    EXPECT_STREQ(address, c.address);
    EXPECT_EQ((p.ifw.IFW_image.DeviceInfo.TCPOptions & kDhcp) != 0, c.dhcp_after);
  }
}

TEST_F(MainMenu, DialogLeftEarlyPostsNothing) {
  struct Case {
    const char* name;
    std::uint32_t model;
    int (*dialog)(void);
    // The typed lines stop, or are refused, in the middle of the dialog. In the first case DHCP is
    // already off and an address entered when the input ends at the mask, and neither may reach
    // the image.
    const char* typed;
  } cases[] = {
      {"IPv4 at the mask", 0x4022, HBAFW_IPv4Set, "off\n10.0.0.9\n"},
      {"IPv4 at the DHCP question", 0x4022, HBAFW_IPv4Set, ""},
      {"IPv6 at the router question", 0x8242, HBAFW_IPv6NetworkSet, "\noff\n\noff\n"},
      // A refused answer stops the dialog the same way: what was staged
      // before it must not wait for the next post.
      {"IPv4 refused enable answer", 0x8242, HBAFW_IPv4Set, "maybe\n"},
      {"IPv6 refused after enable was staged", 0x8242, HBAFW_IPv6NetworkSet, "on\nmaybe\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Port& p = port(0, c.model);
    p.entry.IPv6Supported = 1;
    p.ifw.IFW_image.DeviceInfo.IPv6Options = kIPv6On;
    p.ifw.IFW_image.IPv6AddOptions = kLLAuto | kRoutAuto | 0x0010;
    HBA_setCurrentInstance(0);
    // A full copy of the image, so that a change to any field is caught, not only to the ones the
    // dialog asks about.
    const INITFWISCSI before = p.ifw.IFW_image;
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(c.dialog(), 100);
    EXPECT_EQ(std::memcmp(&before, &p.ifw.IFW_image, sizeof before), 0);
    // Looks at every row up to the end row, because answers wait in this table until they are
    // posted and a leftover would go out with the next dialog.
    for (int i = 0; HBAParam[i].id != -1; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << HBAParam[i].name;
  }
}

TEST_F(MainMenu, RoutableManualMarksBothAddressesValid) {
  Port& p = port(0, 0x8242);
  p.entry.IPv6Supported = 1;
  p.ifw.IFW_image.DeviceInfo.IPv6Options = kIPv6On;
  p.ifw.IFW_image.IPv6AddOptions = kLLAuto | kRoutAuto | 0x0010;
  // Neither state starts at 5, so finding 5 in both afterwards shows that the dialog wrote them.
  p.ifw.IFW_image.IPv6Address0State = 2;
  p.ifw.IFW_image.IPv6Address1State = 0;
  HBA_setCurrentInstance(0);
  // IPv6 kept on, link-local auto kept, routable auto off with no address
  // typed, router auto kept.
  zvtest::ScriptedConsole console("\n\noff\n\n\n\n");
  EXPECT_EQ(HBAFW_IPv6NetworkSet(), 0) << console.output();
  EXPECT_EQ(p.ifw.IFW_image.IPv6Address0State, 5);
  EXPECT_EQ(p.ifw.IFW_image.IPv6Address1State, 5);
  EXPECT_EQ(p.ifw.IFW_image.IPv6AddOptions & kRoutAuto, 0);
  EXPECT_THAT(console.output(), HasSubstr("Obtain Router Addr Auto ["));
}

TEST_F(MainMenu, ResetDecisionAfterAFlashUpdate) {
  struct Case {
    const char* name;
    bool interactive;
    bool resettable;
    const char* choice;  // -RESNORES, null when not given
    const char* typed;
    // 1 means reset, -1 means leave the card as it is and 0 means it cannot be reset. On the
    // command line silence means reset, and so does an empty answer in the menu; only the end of
    // input counts as no.
    int reset;
  } cases[] = {
      {"command line, nothing said", false, true, nullptr, "", 1},
      {"command line, noreset", false, true, "NoReset", "", -1},
      {"command line, reset", false, true, "reset", "", 1},
      {"command line, cannot reset whatever asked", false, false, "reset", "", 0},
      {"menu, empty answer", true, true, nullptr, "\n", 1},
      {"menu, yes", true, true, nullptr, "yes\n", 1},
      {"menu, no", true, true, nullptr, "n\n", -1},
      {"menu, end of input", true, true, nullptr, "", -1},
      {"menu, cannot reset: no question", true, false, nullptr, "\n", 0},
  };
  int marker = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Port& a = port(0, 0x4022);
    Port& b = port(1, 0x4022);
    hbaParent_t parent{};
    parent.port0 = &a.entry;
    parent.port1 = &b.entry;
    // The parent joins the two ports of a card. port() builds entries without one, and such a port
    // answers 0 whatever was asked for.
    if (c.resettable) a.entry.parent = b.entry.parent = &parent;
    // A value in row 3 marks an interactive run. It points at a local variable, so the row is set
    // to null again before the test ends.
    paramTable[3].value = c.interactive ? &marker : nullptr;
    // The -RESNORES choice stays in the table until cleared, so without this "noreset" from one
    // case would decide the following ones.
    FW_clearParam(paramTable, 65);
    if (c.choice != nullptr) ASSERT_EQ(FW_SetParam(c.choice, paramTable[65].type, &paramTable[65].value), 0);
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(HBAFW_get_reset_value_for(0), c.reset);
    // The question appears only where the answer can matter: in the menus, and on a card that can
    // be reset.
    EXPECT_EQ(console.output().find("card reset") != std::string::npos, c.interactive && c.resettable);
  }
  paramTable[3].value = nullptr;
  FW_clearParam(paramTable, 65);
}

TEST_F(MainMenu, ZioRuleBeforeASave) {
  struct Case {
    std::uint32_t model;
    bool zio_on;
    std::uint8_t count;
    // 1 means the rule is broken, 0 that it holds. 113 is given both for a second-generation port
    // and for no current port.
    int check;
  } cases[] = {
      {0x4022, true, 1, 1}, {0x4022, true, 0, 1},   {0x4022, true, 2, 0},
      {0x4022, false, 1, 0}, {0x8242, true, 1, 113},  // second generation has no ZIO
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.model << " zio " << c.zio_on << " count " << int(c.count));
    Port& p = port(0, c.model);
    // The count is judged only while bit 0x4000 is on: with it, counts 0 and 1 break the rule and
    // 2 is the lowest that passes; without it, even 1 is accepted.
    p.ifw.IFW_image.FWOptions = c.zio_on ? 0x4000 : 0;
    p.ifw.IFW_image.ZIO = c.count;
    p.ifw.modified = 1;
    HBA_setCurrentInstance(0);
    EXPECT_EQ(HBAFW_CheckZIO(), c.check);
    if (c.check == 1) {
      // The save item refuses with the message and leaves the edits pending.
      zvtest::ScriptedConsole console("");
      // The refused save also answers 0, so only the message and the modified flag that is still
      // set tell it from a save that went through.
      EXPECT_EQ(HBAFW_SaveResetHBA(), 0);
      EXPECT_THAT(console.output(), HasSubstr("the ZIO count must be valid (2 - 16)"));
      EXPECT_EQ(p.ifw.modified, 1);
    }
  }
  // The comma operator removes the current port first and then makes the check, all within one
  // expectation.
  EXPECT_EQ((HBA_setCurrentInstance(-1), HBAFW_CheckZIO()), 113);
}

TEST_F(MainMenu, LinkSaveNotOnSecondGeneration) {
  port(0, 0x8242).ifw.modified = 1;
  HBA_setCurrentInstance(0);
  zvtest::ScriptedConsole console("");
  // The answer is 0 although nothing is saved; the message and the pending flag show the refusal.
  EXPECT_EQ(HBAFW_SaveResetHBA_Link(), 0);
  EXPECT_THAT(console.output(), HasSubstr("This operation is not available for this adapter: ZVT8242.\n"));
  EXPECT_EQ(ports_[0].ifw.modified, 1);
}

TEST_F(MainMenu, IsnsServerPortDefault) {
  // 103 is for a null port, 1 says the default was put in and 0 says nothing was changed.
  EXPECT_EQ(setiSNSPortDefault(nullptr), 103);
  Port& p = port(0, 0x4022);
  // The default depends on row 5 being empty as well as on the port's own settings, so values from
  // earlier work must go first.
  FW_clearParamTbl(ISNSParam);
  // No port set before: the default goes to the settings and the table.
  EXPECT_EQ(setiSNSPortDefault(&p.entry), 1);
  EXPECT_EQ(p.ifw.iSNSInfo.PortNumber, 3205);
  ASSERT_NE(ISNSParam[5].value, nullptr);
  // The row holds its value as a 32-bit integer, while the record's PortNumber has 16 bits.
  EXPECT_EQ(*static_cast<const std::int32_t*>(ISNSParam[5].value), 3205);
  // A port typed and one already set: left alone.
  char typed[] = "3260";
  ASSERT_EQ(ISNSParam[5].set(typed), 0);
  p.ifw.iSNSInfo.PortNumber = 3260;
  EXPECT_EQ(setiSNSPortDefault(&p.entry), 0);
  EXPECT_EQ(p.ifw.iSNSInfo.PortNumber, 3260);
  FW_clearParamTbl(ISNSParam);
}

// The address check is made on the port as the adapter holds it (held in
// the two-writer test): a hand-made port, never opened, cannot be read
// again, and its copy in memory is judged by nobody.
TEST_F(MainMenu, IsnsCommandLineNeedsAnAddressOrDhcp) {
  Port& p = port(0, 0x4022);
  std::memset(p.ifw.IFW_image.IPAddr.IPAddress, 0, 4);
  p.ifw.IFW_image.DeviceInfo.TCPOptions = 0;
  FW_clearParamTbl(ISNSParam);
  char on[] = "on";
  ASSERT_EQ(ISNSParam[0].set(on), 0);
  zvtest::ScriptedConsole console("");
  // The port is read again before its address is judged. That read fails on a port that was never
  // opened, so the call ends with this error and the DHCP message is not reached.
  EXPECT_EQ(HBAFW_iSNSSeti_CL(0), TCIX_ERR_EXTENDED);
  EXPECT_THAT(console.output(), Not(HasSubstr("DHCP must be on or IP address must be set\n")));
  EXPECT_EQ(p.ifw.isnsModified, 0);
  EXPECT_EQ(HBAFW_iSNSSeti_CL(5), 100);  // no port in the slot
  // A port whose settings do not take iSNS.
  p.ifw.iSNSInfo.Flags2 = 1;
  EXPECT_EQ(HBAFW_iSNSSeti_CL_IPv6(0), 174);
  FW_clearParamTbl(ISNSParam);
}

TEST_F(MainMenu, IsnsDialogs) {
  struct Case {
    const char* name;
    bool ipv6;  // the IPv6 dialog, else the IPv4 one
    std::uint16_t configured;  // the server port the settings hold before
    bool on;                   // iSNS on before
    // The answers come in the order of the questions: switch, address, server port. The IPv6
    // dialog asks for the address family, 1 or 2, between the switch and the address.
    const char* typed;
    // 0 means the dialog ran to its end, also when nothing changed. 100 means an answer was
    // refused or the input ended, and -1 that the family choice was neither 1 nor 2.
    int result;
    bool applied;  // isnsModified afterwards
    // 3205 is filled in only when the settings are applied and no port was configured. A
    // configured 3300 survives an empty answer, and a dialog that stops early leaves the old
    // number, even 0.
    std::uint16_t server_port;
    const char* shown;
  } cases[] = {
      {"IPv4: on, address, no port typed", false, 0, false, "on\n10.9.9.9\n\n", 0, true, 3205,
       "iSNS Port Number [3205]: "},
      {"IPv4: on, port typed", false, 0, false, "on\n10.9.9.9\n3260\n", 0, true, 3260, "iSNS IP Address["},
      {"IPv4: nothing typed, iSNS off", false, 0, false, "\n", 0, false, 0, "Use iSNS[off]: "},
      {"IPv4: refused switch", false, 0, false, "maybe\n", 100, false, 0, "Use iSNS["},
      {"IPv4: end of input at the address", false, 0, false, "on\n", 100, false, 0, "iSNS IP Address["},
      {"IPv4: on, address, the configured port kept", false, 3300, false, "on\n10.9.9.9\n\n", 0, true, 3300,
       "iSNS Port Number [3300]: "},
      {"IPv4: on with a configured port, nothing typed", false, 3300, true, "\n\n\n", 0, false, 3300,
       "iSNS Port Number [3300]: "},
      {"IPv4: an IPv6 server refused", false, 3300, false, "on\n2001:db8::1\n\n", 100, false, 3300,
       "iSNS IP Address["},
      {"IPv6: choice 3", true, 0, false, "on\n3\n\n", -1, false, 0, "Select 1 or 2 : "},
      {"IPv6: choice not a number", true, 0, false, "on\nx\n\n", -1, false, 0, "2. IPv6 Address: "},
      {"IPv6: IPv4 address", true, 0, false, "on\n1\n10.9.9.8\n\n", 0, true, 3205, "iSNS IPv4 Address ["},
      {"IPv6: end of input at the choice", true, 0, false, "on\n", 100, false, 0, "Select 1 or 2 : "},
      {"IPv6: IPv4 address, the configured port kept", true, 3300, false, "on\n1\n10.9.9.8\n\n", 0, true, 3300,
       "iSNS Port Number [3300]: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Port& p = port(0, c.ipv6 ? 0x8242 : 0x4022);
    p.entry.IPv6Supported = c.ipv6 ? 1 : 0;
    p.ifw.IFW_image.DeviceInfo.IPv6Options = kIPv6On;
    p.ifw.iSNSInfo.PortNumber = c.configured;
    p.ifw.iSNSInfo.performiSNSDiscovery = c.on ? 1 : 0;
    HBA_setCurrentInstance(0);
    FW_clearParamTbl(ISNSParam);
    zvtest::ScriptedConsole console(c.typed);
    testing::internal::CaptureStderr();
    const int rc = c.ipv6 ? HBAFW_IPv6iSNSSetByInst(0) : HBAFW_IPv4iSNSSetByInst(0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, c.result) << console.output() << errors;
    EXPECT_EQ(p.ifw.isnsModified != 0, c.applied);
    EXPECT_EQ(p.ifw.iSNSInfo.PortNumber, c.server_port);
    // Dialogs that stop after "on" must not leave the switch half changed, so it is compared with
    // its value before.
    if (!c.applied) EXPECT_EQ(p.ifw.iSNSInfo.performiSNSDiscovery, c.on ? 1 : 0);
    if (!c.applied) EXPECT_EQ(p.ifw.iSNSInfo.ipAddr.IPAddress[0], 0);
    EXPECT_THAT(console.output(), HasSubstr(c.shown));
    if (c.result == -1) EXPECT_THAT(errors, HasSubstr("Invalid input.\n"));
    // Every way out of the dialog, finished or not, must leave the six rows empty; otherwise the
    // answers would be applied to the next port.
    for (int i = 0; ISNSParam[i].id != -1 && i < 6; ++i) EXPECT_EQ(ISNSParam[i].value, nullptr) << i;
  }
  FW_clearParamTbl(ISNSParam);
}

// A port whose iSNS server is an IPv6 address: a choice answered with nothing
// leaves the server as it was (never "::", never its first four bytes read
// as an IPv4 address); only an entered address replaces it.
TEST_F(MainMenu, IsnsIPv6DialogKeepsAConfiguredIPv6Server) {
  const std::uint8_t server[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05};
  // The twelve bytes behind the IPv4 address are zero. As all 16 are compared, a remainder of the
  // old server, such as its last byte 05, would make the check fail.
  const std::uint8_t typed_v4[16] = {10, 9, 9, 8};
  struct Case {
    // Switch, family, address and port. The first three cases leave the address empty, and
    // choosing family 1 there must not turn the stored type to IPv4.
    const char* typed;
    bool on;  // iSNS on before
    const std::uint8_t* address;
    std::uint16_t type;
    const char* shown;
  } cases[] = {
      {"on\n1\n\n\n", false, server, 1, "iSNS IPv4 Address [0.0.0.0]: "},
      {"\n1\n\n\n", true, server, 1, "1. IPv4 Address: 0.0.0.0\n"},
      {"\n2\n\n\n", true, server, 1, "iSNS IPv6 Address [2001:db8::5]: "},
      {"on\n1\n10.9.9.8\n\n", true, typed_v4, 0, "iSNS IPv4 Address [0.0.0.0]: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Port& p = port(0, 0x8242);
    p.entry.IPv6Supported = 1;
    p.ifw.IFW_image.DeviceInfo.IPv6Options = kIPv6On;
    p.ifw.iSNSInfo.performiSNSDiscovery = c.on ? 1 : 0;
    p.ifw.iSNSInfo.PortNumber = 3205;
    p.ifw.iSNSInfo.ipAddr.Type = 1;
    std::memcpy(p.ifw.iSNSInfo.ipAddr.IPAddress, server, sizeof server);
    HBA_setCurrentInstance(0);
    FW_clearParamTbl(ISNSParam);
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(HBAFW_IPv6iSNSSetByInst(0), 0) << console.output();
    EXPECT_EQ(p.ifw.iSNSInfo.performiSNSDiscovery, 1);
    EXPECT_EQ(p.ifw.iSNSInfo.ipAddr.Type, c.type);
    EXPECT_EQ(std::memcmp(p.ifw.iSNSInfo.ipAddr.IPAddress, c.address, 16), 0);
    EXPECT_THAT(console.output(), HasSubstr(c.shown));
  }
  FW_clearParamTbl(ISNSParam);
}

// Through the network menu's "iSNS Settings": a server port set before is
// shown and kept when the user only presses Enter.
TEST_F(MainMenu, IsnsDialogThroughTheNetworkMenuKeepsTheServerPort) {
  Port& p = port(0, 0x4022);
  p.ifw.iSNSInfo.performiSNSDiscovery = 1;
  p.ifw.iSNSInfo.PortNumber = 3300;
  HBA_setCurrentInstance(0);
  // 4, 2 and 3 open the iSNS dialog and three empty lines answer switch, address and port. The
  // script then ends, which also closes the menus.
  const std::string out = walk("4\n2\n3\n\n\n\n");
  EXPECT_THAT(out, HasSubstr("iSNS Port Number [3300]: "));
  EXPECT_EQ(p.ifw.iSNSInfo.PortNumber, 3300);
  // Confirming the existing values is not an edit, so no save question is due for this port.
  EXPECT_EQ(p.ifw.isnsModified, 0);
  FW_clearParamTbl(ISNSParam);
}

TEST_F(MainMenu, CrashRecordItem) {
  struct Case {
    const char* name;
    std::uint32_t model;
    const char* typed;
    // 131 is the model that keeps no crash record, found out before the file name is asked. 100 is
    // a missing name and 127 a failure of the device call itself.
    int result;
    bool asked;  // the file name was asked
    const char* shown;
  } cases[] = {
      {"not kept by 0x4022", 0x4022, "crash.bin\n", 131, false,
       "inst 0 Operation not supported for HBA Model: ZVT4022.\n"},
      {"empty file name", 0x4010, "\n", 100, true, "Invalid Filename.\n"},
      {"end of input at the name", 0x4010, "", 100, true, "Invalid Filename.\n"},
      // The hand-made port was never opened: the device library refuses.
      {"device refuses", 0x4010, "crash.bin\n", 127, true, "What is the filename"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port(0, c.model);
    HBA_setCurrentInstance(0);
    zvtest::ScriptedConsole console(c.typed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(HBAFW_GetCrashRec(), c.result);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(console.output().find("What is the filename") != std::string::npos, c.asked);
    EXPECT_THAT(console.output(), HasSubstr(c.shown));
    if (c.result == 127) EXPECT_THAT(errors, HasSubstr("Error Getting Crash Records. There may be none.\n"));
  }
  // The typed file name is kept in row 16 of paramTable. The call by instance does not ask for it
  // but takes it from there, so with the row empty it answers 100.
  FW_clearParam(paramTable, 16);
  EXPECT_EQ(HBAFW_GetCrashRecByInst(0), 100);  // no file name given
  std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
  HBA_setCurrentInstance(-1);
  zvtest::ScriptedConsole console("");
  // Without a port the item ends with 103 before it asks for a file name.
  EXPECT_EQ(HBAFW_GetCrashRec(), 103);
  EXPECT_THAT(console.output(), Not(HasSubstr("What is the filename")));
}

TEST(ProgramVersion, SameBufferEveryCall) {
  const char* first = getProgramVersion();
  EXPECT_STREQ(first, "1.5.03.34");
  // Compares the two pointers, not the text: later calls return the same storage, so a caller must
  // not treat it as its own copy.
  EXPECT_EQ(getProgramVersion(), first);
}

TEST(ProgramVersion, PlatformCodes) {
  zvtest::ScriptedConsole console("");
  EXPECT_EQ(printInternalCode(), 0);
  // The codes are printed in hexadecimal and are single bits, so 8 is followed by 10 and 20 (16
  // and 32).
  EXPECT_EQ(console.output(),
            "Current IC: 2\nIC: 1 -> CORE_WIN\nIC: 2 -> CORE_LINTEL\nIC: 4 -> CORE_SUN\nIC: 8 -> CORE_LIN_2_6\n"
            "IC: 10 -> CORE_SUN_x86\nIC: 20 -> CORE_LIN_2_6_PPC\n");
}

}  // namespace

namespace {

class FwMenus : public MainMenu {
 protected:
  // Runs the firmware menu instead of the main one. The errors are appended behind the console
  // text, so the result does not tell in which order the two were printed.
  std::string menu(const std::string& typed, int* rc = nullptr) {
    zvtest::ScriptedConsole console(typed);
    testing::internal::CaptureStderr();
    const int r = HBAFW_Menu();
    const std::string errors = testing::internal::GetCapturedStderr();
    if (rc != nullptr) *rc = r;
    return console.output() + errors;
  }
  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

constexpr std::uint16_t kZioMode = 0x4000;  // FWOptions
constexpr const char* kZioRule = "the ZIO count must be valid (2 - 16)";

// A broken ZIO rule keeps the operator in the port firmware settings menu:
// neither its Exit (14) nor its port selection (12) leaves; second-generation
// ports have no ZIO and never block. (The save's refusal has its own test.)
TEST_F(FwMenus, ZioRuleKeepsTheOperatorIn) {
  struct Case {
    const char* name;
    std::uint32_t model;
    std::uint8_t count;
    std::size_t refusals;
  } cases[] = {
      {"count 1 blocks", 0x4022, 1, 1},
      {"count 2 passes", 0x4022, 2, 0},
      {"second generation never blocks", 0x8242, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Port& p = port(0, c.model);
    p.ifw.IFW_image.FWOptions |= kZioMode;
    p.ifw.IFW_image.ZIO = c.count;
    HBA_setCurrentInstance(0);
    // Into the settings menu, Exit, and Exit of the outer menu.
    const std::string out = menu("3\n14\n8\n");
    EXPECT_EQ(count(out, kZioRule), c.refusals) << out;
    // Kept in: the outer menu's Exit was read as the inner menu's choice 8.
    EXPECT_EQ(count(out, "Feature not supported for this configuration"), c.refusals == 0 ? 0u : 1u) << out;
    EXPECT_EQ(p.ifw.IFW_image.ZIO, c.count);
  }
  // Port selection refuses as well.
  Port& p = port(0, 0x4022);
  p.ifw.IFW_image.FWOptions |= kZioMode;
  p.ifw.IFW_image.ZIO = 1;
  HBA_setCurrentInstance(0);
  zvtest::ScriptedConsole console("");
  // Refusing answers 0 as well, so the message and the unchanged current instance are what show
  // it. With an empty script a selection prompt would have had nothing to read.
  EXPECT_EQ(HBA_FWselectHBAInstance(), 0);
  EXPECT_THAT(console.output(), HasSubstr(kZioRule));
  EXPECT_EQ(HBA_getCurrentInstance(), 0);
}

// The outside program's quiet save passes the ZIO rule too, and leaves the
// reset and asking switches as it found them.
TEST_F(FwMenus, QuietSaveKeepsTheZioRuleAndRestoresItsSwitches) {
  Port& p = port(0, 0x4022);
  p.ifw.IFW_image.FWOptions |= kZioMode;
  p.ifw.IFW_image.ZIO = 1;
  p.ifw.modified = 1;
  HBA_setCurrentInstance(0);
  // Both starting values are tried, because a save that simply set the switches to a fixed value
  // at its end would pass with one of them.
  for (const int before : {0, 1}) {
    HBAFW_set_force_NORESET(before);
    HBA_SetSaveWithoutAsking(before);
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(HBAFW_SaveResetHBA_nq(), 0);
    EXPECT_THAT(console.output(), HasSubstr(kZioRule));
    EXPECT_EQ(HBAFW_get_force_NORESET(), before);
    EXPECT_EQ(HBA_SaveWithoutAsking(), before);
  }
  // The switches are global and the last round left them at 1, which would make later tests save
  // without asking.
  HBAFW_set_force_NORESET(0);
  HBA_SetSaveWithoutAsking(0);
  EXPECT_EQ(p.ifw.modified, 1);  // nothing was written
}

// "Edit A Specific Port Setting" converts each value typed into the image
// once: the window-scaling switch, whose converter turns its value over each
// time it runs, ends as typed, also with another setting typed after it.
TEST_F(FwMenus, SpecificSettingEndsAsTyped) {
  // The bit works in reverse: set means window scaling is off. That is why the converter turns the
  // typed value over, and why running it twice would undo the setting.
  constexpr std::uint16_t kScalingOff = 0x0010;  // TCPOptions
  struct Case {
    const char* typed;
    bool scaling;
  } cases[] = {
      {"WINSCALEEN\noff\n\n", false},
      {"WINSCALEEN\non\n\n", true},
      {"WINSCALEEN\noff\nIALS\nrenamed\n\n", false},
      {"WINSCALEEN\non\nIALS\nrenamed\n\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Port& p = port(0, 0x4022);
    INITFWISCSI& img = p.ifw.IFW_image;
    // The port starts with the opposite of what is typed. For "off" the word is 0, meaning scaling
    // is on, and the single conversion has to set 0x0010.
    img.DeviceInfo.TCPOptions = c.scaling ? kScalingOff : 0;
    HBA_setCurrentInstance(0);
    // The port firmware settings menu, its specific-setting item.
    menu(std::string("3\n2\n") + c.typed);
    EXPECT_EQ((img.DeviceInfo.TCPOptions & kScalingOff) == 0, c.scaling);
    for (int i = 0; HBAParam[i].id != -1; ++i) EXPECT_EQ(HBAParam[i].value, nullptr) << HBAParam[i].name;
  }
}

// First-generation ports have no rows of the second advanced group.
TEST_F(FwMenus, AdvancedSettingsSecondGroupBeyondFirstGeneration) {
  for (const std::uint32_t model : {0x4010u, 0x4022u}) {
    SCOPED_TRACE(model);
    port(0, model);
    HBA_setCurrentInstance(0);
    // Empty answers keep the current values, and 120 of them are enough to pass all prompts of
    // both groups. Any left over go to the menu.
    const std::string out = menu("3\n7\n" + std::string(120, '\n'));
    EXPECT_THAT(out, HasSubstr("FW_ZIO_Enable_Mode ["));  // of the first group
    // Large_Frames belongs to the second group and so appears for 0x4022 but not for 0x4010, while
    // the first group's prompt above appears for both.
    EXPECT_EQ(out.find("Large_Frames [") != std::string::npos, model != 0x4010) << out;
  }
}

TEST_F(FwMenus, GroupEditorsRefuseWhatThePortLacks) {
  struct Case {
    const char* name;
    int (*editor)(void);
    int result;
    const char* shown;
  } cases[] = {
      {"IPv6 settings", HBAFW_IPv6Set, 161, "IPv6 not supported.\n"},
      {"IPv6 TCP settings", HBAFW_IPv6TCPSet, 161, "IPv6 not supported.\n"},
      {"IPv4 settings, old arrangement", HBAFW_IPv4SetNewByGroup, 100,
       "Feature not supported for this configuration (itcli.cfg).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    port(0, 0x4022);  // IPv6Supported 0
    HBA_setCurrentInstance(0);
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(c.editor(), c.result);
    EXPECT_THAT(console.output(), HasSubstr(c.shown));
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    HBA_setCurrentInstance(-1);
    // The missing port is noticed before the missing feature, so all three editors answer 113 here
    // instead of their own codes.
    EXPECT_EQ(c.editor(), 113);
  }
}

TEST_F(FwMenus, LegacyRestoreOnlyOnFirstGeneration) {
  Port& p = port(0, 0x4022);
  HBA_setCurrentInstance(0);
  std::string out = menu("4\n8\n");
  EXPECT_THAT(out, HasSubstr("This option is supported for 4010 HBAs only.\n"));
  EXPECT_EQ(p.ifw.modified, 0);
  // The hand-made port was never opened: reading the defaults fails and the
  // settings stay as they were.
  Port& q = port(0, 0x4010);
  // Marks the image with a recognisable byte, so that a failed restore which had already cleared
  // or overwritten the settings would be seen.
  q.ifw.IFW_image.DeviceInfo.targetAddr[0] = 0x5a;
  out = menu("4\n8\n");
  EXPECT_THAT(out, HasSubstr("This function is resetting the firmware to its\n"));
  EXPECT_THAT(out, HasSubstr("Error Reading Default Firmware Values.\n"));
  EXPECT_EQ(q.ifw.modified, 0);
  EXPECT_EQ(q.ifw.IFW_image.DeviceInfo.targetAddr[0], 0x5a);
  // 126 is the failed read of the defaults, the same from the menu's function and the command
  // line's. An empty slot answers 113 instead.
  EXPECT_EQ(HBAFW_SetDefIFWByInst(0), 126);
  EXPECT_EQ(HBAFW_SetDefIFW_CL(0), 126);
  EXPECT_EQ(HBAFW_SetDefIFWByInst(5), 113);
}

}  // namespace
