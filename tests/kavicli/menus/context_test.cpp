// The context headers and the list displays: what heads a screen for a
// port, an FCoE engine, a target or a LUN, and how the list displays number
// the closing entry.
#include <gtest/gtest.h>

#include <string>

#include "fcmodel/list/adapterlist.h"
#include "menu_hosts.h"

namespace {

using menutest::has;
using menutest::occurrences;
using zvtest::ScriptedConsole;

// Prints menus through the display functions and compares the headings and row numbers with fixed
// text; no choice is typed. The Context tests share these three items and vary the port, engine,
// target or LUN placed above them, where a null pointer selects the text for all. The ListDisplays
// tests build their own items to check how rows without a number, empty rows and the entry for all
// adapters affect the closing number. Item 0 is not a numbered row: it appears as the note about
// typing 0.
MenuItem g_items[] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                      {"Show", nullptr, 0},
                      {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0}};

class Context : public menutest::MenuHost {
 protected:
  // The count of 3 includes item 0, so two rows are numbered. The items have static storage and
  // outlive the returned MenuInfo.
  MenuInfo menu() {
    MenuInfo m{};
    MENU_Init(&m, 3, "Context", g_items);
    return m;
  }
};

TEST_F(Context, MissingPortTargetAndLunShowTheirAllTexts) {
  MenuInfo m = menu();
  ScriptedConsole console("");
  MENU_DisplayMenuWithHBA(nullptr, &m);
  MENU_DisplayMenuWithFCoE(nullptr, &m, 1);
  MENU_DisplayMenuWithAdapterEntry(nullptr, &m);
  MENU_DisplayMenuWithTarget(nullptr, nullptr, &m);
  MENU_DisplayMenuWithLUN(nullptr, nullptr, nullptr, &m);
  const std::string out = console.output();
  // One heading from each of the five displays. The target display prints the adapter part and its
  // own, and the LUN display prints all three, which gives the counts 5, 2 and 1.
  EXPECT_EQ(occurrences(out, "    All HBAs\n\n"), 5);
  EXPECT_EQ(occurrences(out, "    All Targets\n\n"), 2);
  EXPECT_EQ(occurrences(out, "    All LUNs\n\n"), 1);
  // Every context display ends with the numbered list and the note.
  EXPECT_EQ(occurrences(out, "    1:\tShow\n    2:\tReturn to Previous Menu\n\n\n\tNote: 0 to return to Main Menu"), 5);
}

TEST_F(Context, PortLinesByKind) {
  // A Sun board whose model already ends in "-S", and one that does not.
  SDMDevice* sun_s = add({.model = "ZV2462-S", .subsystem = 0x0141});
  SDMDevice* sun = add({.serial = "SN-B", .model = "ZV2462", .subsystem = 0x0141});
  // Interface type 4 makes this the engine, whose heading has neither an instance number nor a
  // WWPN.
  SDMDevice* engine = add({.device = 0x8432, .serial = "SN-C", .model = "ZV8142", .interface = 4});
  SDMDevice* converged = add({.device = 0x8001, .serial = "SN-D", .model = "ZV8152"});
  struct Case {
    SDMDevice* port;
    std::vector<std::string> shown;
    // The converged port pads its labels, so the narrow "WWPN: " form must be missing there. For
    // the engine the bare word "WWPN" is enough.
    std::vector<std::string> absent;
  } const cases[] = {
      {sun_s, {"HBA Instance 0 (ZV2462-S Port 1) : ", "        WWPN: 21-00-00-0E-1E-00-00-01\n"}, {"-S-S", "ENode"}},
      {sun, {"HBA Instance 1 (ZV2462-S Port 1) : "}, {"-S-S"}},
      {engine, {"    FCoE Engine (ZV8142)\n"}, {"WWPN", "Desc"}},
      {converged,
       {"        ENode MAC Addr: ", "        WWPN          : 21-00-00-0E-1E-00-00-04\n", "        Desc          : "},
       {"        WWPN: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port->DeviceNumber);
    MenuInfo m = menu();
    ScriptedConsole console("");
    MENU_DisplayMenuWithHBA(c.port, &m);
    const std::string out = console.output();
    for (const std::string& s : c.shown) EXPECT_TRUE(has(out, s)) << s;
    for (const std::string& s : c.absent) EXPECT_FALSE(has(out, s)) << s;
  }
  // The FCoE display names the engine's port and keeps the description.
  MenuInfo m = menu();
  ScriptedConsole console("");
  // Shown through the FCoE display, the same engine gains "Port 2" from the last argument and a
  // description, which the adapter display leaves out.
  MENU_DisplayMenuWithFCoE(engine, &m, 2);
  EXPECT_TRUE(has(console.output(), "    FCoE Engine (ZV8142) Port 2\n        Desc: "));
  EXPECT_FALSE(has(console.output(), "WWPN"));
}

TEST_F(Context, TargetAndLunHeaders) {
  SDMDevice* port = add({});
  SDMTarget target{};
  // The INQUIRY fields fill their whole width, without terminators.
  std::memcpy(target.TargetVendorID, "VENDOR12", 8);
  std::memcpy(target.TargetProductID, "PRODUCT-IDENT-16", 16);
  std::memcpy(target.TargetRevision, "R001", 4);
  const std::uint8_t wwpn[8] = {0x50, 0, 0, 0x0E, 0x1E, 0, 0, 0x40};
  std::memcpy(target.DiscTargetProperty.PortWWN, wwpn, 8);
  // Only two of the three bytes are set; the third stays 0 from the initialization, which gives
  // 01-09-00.
  target.DiscTargetProperty.PortID[0] = 0x01;
  target.DiscTargetProperty.PortID[1] = 0x09;
  MenuInfo m = menu();
  ScriptedConsole console("");
  MENU_DisplayMenuWithTarget(port, &target, &m);
  // Passed by address, because a null pointer means all LUNs and 0 would be an ordinary LUN
  // number.
  std::uint16_t lun = 7;
  MENU_DisplayMenuWithLUN(port, &target, &lun, &m);
  const std::string out = console.output();
  EXPECT_TRUE(has(out, "        Product Vendor: VENDOR12\n        Product ID    : PRODUCT-IDENT-16\n"
                       "        Product Rev   : R001\n"));
  EXPECT_TRUE(has(out, "        Port Name     : 50-00-00-0E-1E-00-00-40\n        Port ID       : 01-09-00\n\n"));
  EXPECT_TRUE(has(out, "    Target WWPN 50-00-00-0E-1E-00-00-40\n\n    LUN 7: \n\n"));
  // Both displays write to the same console, and each prints the adapter heading once.
  EXPECT_EQ(occurrences(out, "    HBA Instance 0 (ZV2562 Port 1) : "), 2);
}

TEST_F(Context, AdapterEntryHeaders) {
  AdapterEntry entry{};
  entry.Number = 3;
  entry.PortNumber = 2;
  // Type 4 selects the engine heading, which ignores the instance and port numbers set above. They
  // show up once the type becomes 1.
  entry.InterfaceType = 4;
  std::snprintf(entry.Model, sizeof entry.Model, "%s", "ZV8142");
  std::snprintf(entry.Description, sizeof entry.Description, "%s", "Engine");
  MenuInfo m = menu();
  ScriptedConsole console("");
  MENU_DisplayMenuWithAdapterEntry(&entry, &m);
  // The same entry is shown a second time, now as an ordinary adapter with its state. Its WWPN was
  // never set and prints as zeros.
  entry.InterfaceType = 1;
  std::snprintf(entry.cAdapterState, sizeof entry.cAdapterState, "%s", "Online");
  MENU_DisplayMenuWithAdapterEntry(&entry, &m);
  const std::string out = console.output();
  EXPECT_TRUE(has(out, "    FCoE Engine (ZV8142)\n        Desc: Engine\n\n"));
  EXPECT_TRUE(has(out, "    HBA Instance 3 (ZV8142 Port 2) : Online\n        WWPN: 00-00-00-00-00-00-00-00\n"));
}

TEST(ListDisplays, TheClosingEntryIsNumberedByWhatComesBeforeIt) {
  SDMDevice ports[3] = {};
  // An item carries its device as an integer, so the address is stored there. A value of 0 marks a
  // row without a device.
  const auto v = [&](int i) { return reinterpret_cast<std::intptr_t>(&ports[i]); };
  // Three selectable ports, a group line without a port, a skipped empty
  // row, the all-adapters entry and the return entry.
  MenuItem items[] = {{"zero", nullptr, 0},     {"HBA Model X", nullptr, v(0)}, {" 2: port", nullptr, v(1)},
                      {" 3: port", nullptr, v(2)}, {nullptr, nullptr, 0},        {" 4: All HBAs", nullptr, 0},
                      {"Return to Previous Menu", nullptr, 0}};
  MenuInfo m{};
  MENU_Init(&m, 7, "Limit", items);
  struct Case {
    void (*display)(MenuInfo*, int, int);
    // Whether the entry for all adapters counts. The closing number is the 3 passed as the limit,
    // plus this, plus one: 3 + 1 + 1 = 5, or 3 + 0 + 1 = 4.
    int all;
    std::string closing;
  } const cases[] = {
      {MENU_Display_HBALimitMenu, 1, "     5: Return to Previous Menu\n"},
      {MENU_Display_HBALimitMenu, 0, "     4: Return to Previous Menu\n"},
      {MENU_Display_AdapterSelectionMenu, 1, "     5: Return to Previous Menu\n"},
  };
  for (const Case& c : cases) {
    ScriptedConsole console("");
    c.display(&m, 3, c.all);
    const std::string out = console.output();
    EXPECT_TRUE(has(out, c.closing)) << out;
    // The row with the null text must be skipped, since printing it with %s could show "(null)".
    EXPECT_FALSE(has(out, "(null)"));
  }
  ScriptedConsole console("");
  // The next four displays share one console, so the counts below are sums over them.
  MENU_Display_HBAMenu(&m);
  MENU_Display_TopHBAMenu(&m, 3);
  MENU_Display_TopHBAMenu(&m, 0);
  MenuInfo alias{};
  MenuItem alias_items[] = {{"zero", nullptr, 0}, {"row", nullptr, 0}, {"Cancel", nullptr, 0}};
  MENU_Init(&alias, 3, "Alias", alias_items);
  MENU_Display_HBAAliasMenu(&alias, 2);
  const std::string out = console.output();
  // This display numbers the closing entry by its index in the array, 6, so the group line and the
  // empty row count as well.
  EXPECT_TRUE(has(out, "     6: Return to Previous Menu\n"));
  // n below the last entry numbers none; n of 0 prints none.
  EXPECT_EQ(occurrences(out, "    HBA Model X\n"), 2);
  // The alias row is printed without a number, while Cancel takes the number 2, its index.
  EXPECT_TRUE(has(out, "   row\n\n    2: Cancel\n"));
}

TEST(ListDisplays, DriverSettingsHeadings) {
  MenuItem items[6] = {{"zero", nullptr, 0}, {"a", nullptr, 0}, {"b", nullptr, 0},
                       {"c", nullptr, 0},    {"d", nullptr, 0}, {"e", nullptr, 0}};
  MenuInfo m{};
  MENU_Init(&m, 6, "Driver", items);
  // Each heading stands between two of these rules, so the expected text also fixes what comes
  // directly before and after it.
  const std::string rule = "    -----------------------\n";
  // The flag decides how many rows come under the display heading. With 1 these are a, b and c,
  // and binding starts at "4: d"; with 0 only a and b remain, and it starts at "3: c".
  for (int three : {1, 0}) {
    ScriptedConsole console("");
    MENU_Display_DriverSettings(&m, three);
    const std::string binding = rule + "    Target: Binding Options\n" + rule + (three ? "    4: d\n" : "    3: c\n");
    EXPECT_TRUE(has(console.output(), rule + "    Target: Display Options\n" + rule + "    1: a\n"));
    EXPECT_TRUE(has(console.output(), binding)) << console.output();
  }
}

}  // namespace
