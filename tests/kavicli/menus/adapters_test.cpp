// The menus with one row per adapter, the alias menus, the option-ROM
// command port menu and the NVRAM template menus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/prefs.h"
#include "core/utils_adapter.h"
#include "menu_hosts.h"
#include "tempdir.h"

namespace {

using menutest::has;
using menutest::occurrences;
using menutest::Regions;

// Builds lists of simulated adapters, types a choice into each menu through run(), and checks the
// return code, the device handed back and the captured screen. Ports are addressed by the order in
// which add() or two_ports() created them, so the expected index depends on the order of those
// calls. Regions::calls records which table was read for which port and is shared between runs, so
// it is cleared before each case. The alias and template tests also redirect global file names and
// must put them back.
class AdapterMenus : public menutest::MenuHost {};

TEST_F(AdapterMenus, OneRowPerAdapterHandsBackItsFirstPort) {
  // Each serial makes one adapter with two ports, so the indexes are 0 and 1 for SN-A, 2 and 3 for
  // SN-B. Row 2 therefore hands back port(2).
  two_ports({"SN-A", "SN-B"});
  SDMDevice* out = nullptr;
  std::string screen;
  EXPECT_EQ(run("2\n", [&] { return MENU_Display_Select_HBA(&out, "Flash Update Menu"); }, &screen), 0);
  EXPECT_EQ(out, port(2));
  EXPECT_TRUE(has(screen, "     1: HBA Model: ZV2562\n          Port  1 WWPN: 21-00-00-0E-1E-00-00-01 Unknown\n"
                          "          Port  1 WWPN: 21-00-00-0E-1E-00-00-02 Unknown\n     2: HBA Model"))
      << screen;
  EXPECT_TRUE(has(screen, "     3: Return to Previous Menu\n"));
  EXPECT_EQ(run("3\n", [&] { return MENU_Display_Select_HBA(&out, "Flash Update Menu"); }), TCFX_RETURN_TO_PREV_MENU);
  // The pointer still held port(2) from the first run, so this shows that going back clears it.
  EXPECT_EQ(out, nullptr);
}

TEST_F(AdapterMenus, TheCommandDecidesWhichAdaptersCanBeChosen) {
  // A converged adapter of chip type 15 (its FCoE function first) and a
  // Fibre Channel adapter of chip type 12.
  add({.device = 0x8001, .serial = "SN-C", .model = "ZV8152", .interface = 4});
  // The same serial joins this function to the one before as a single adapter. They take indexes 0
  // and 1, which puts the Fibre Channel adapter's first port at index 2.
  add({.device = 0x8001, .serial = "SN-C", .model = "ZV8152"});
  two_ports({"SN-A"});
  struct Case {
    std::int32_t command;
    const char* typed;
    int result;
    // Zero or more is the index of the expected port, -2 means the pointer must be null, and -1
    // leaves it unchecked.
    int chosen;
    std::vector<std::string> shown;
    // The table's name and the index of the port it was read for. Command 4 with row 2 picks the
    // second adapter, whose first port is index 2, hence "serdes 2".
    std::vector<std::string> calls;
  } const cases[] = {
      // Flash save: the converged adapter is listed without a number, and
      // with one adapter to choose there is no entry for all.
      {11, "1\n", 0, 2, {"        HBA Model: ZV8152\n\n          FCoE Engine", "      1: HBA Model: ZV2562\n",
                         "     2: Return to Previous Menu\n"}, {}},
      {11, "2\n", TCFX_RETURN_TO_PREV_MENU, -1, {}, {}},
      // Flash update with both adapters eligible.
      {10, "3\n", TCFX_ALL_SELECTED, -2, {"     3: All HBAs\n", "     4: Return to Previous Menu\n"}, {}},
      {10, "4\n", TCFX_RETURN_TO_PREV_MENU, -1, {}, {}},
      // The chosen adapter's table version is read for the command.
      {2, "1\n", 0, 0, {"     3: All HBAs\n"}, {"preload 0"}},
      {7, "1\n", 0, 0, {"     2: Return to Previous Menu\n"}, {"mpi 0"}},
      {4, "2\n", 0, 2, {}, {"serdes 2"}},
  };
  // The number of the return row tells how many adapters a command accepts. For command 7 it is 2,
  // so one adapter is eligible; for command 10 it is 4, after two adapters and the entry for all.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + c.typed);
    Regions::calls.clear();
    // Starts as neither null nor an expected port, so a menu that leaves the pointer alone cannot
    // pass the checks below.
    SDMDevice* out = port(0) + 100;
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] { return MENU_Display_Select_HBA_Level(&out, "Menu", c.command); }, &screen), c.result);
    if (c.chosen >= 0) EXPECT_EQ(out, port(c.chosen));
    if (c.chosen == -2) EXPECT_EQ(out, nullptr);
    for (const std::string& s : c.shown) EXPECT_TRUE(has(screen, s)) << s << "\n" << screen;
    // An empty expected list counts too: choosing for flash save or update, going back, or taking
    // all adapters must read no table.
    EXPECT_EQ(Regions::calls, c.calls);
  }
}

TEST_F(AdapterMenus, AnEmptyListShowsNoAdapterScreen) {
  SDMDevice* out = nullptr;
  std::string screen;
  // Nothing is typed, so the menu has to go back by itself and print not even a title.
  EXPECT_EQ(run("", [&] { return MENU_Display_Select_HBA_Level(&out, "Menu", 10); }, &screen),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(screen, "");
}

TEST_F(AdapterMenus, AliasMenus) {
  SDMDevice* d = add({});
  using Alias = int (*)(SDMDevice*, const char*);
  // Both menus have the same signature, numbering and result codes, so one set of checks serves
  // them: 1 for the adapter, 2 for Cancel.
  for (Alias menu : {MENU_Display_Select_HBA_Port_Alias, MENU_Display_Select_HBA_Alias}) {
    std::string screen;
    EXPECT_EQ(run("1\n", [&] { return menu(d, "Alias Menu"); }, &screen), 1);
    EXPECT_TRUE(has(screen, "    Alias Menu\n\n   \n    1: HBA Model: ZV2562\n         ")) << screen;
    EXPECT_TRUE(has(screen, "\n         Serial Number: SN-A\n"));
    EXPECT_TRUE(has(screen, " Alias: \n\n    2: Cancel\n")) << screen;
    EXPECT_EQ(run("2\n", [&] { return menu(d, "Alias Menu"); }), TCFX_RETURN_TO_PREV_MENU);
    // The numbers end at 2, so 3 is refused once and the 0 that follows leaves for the main menu.
    EXPECT_EQ(run("3\n0\n", [&] { return menu(d, "Alias Menu"); }, &screen), TCFX_RETURN_TO_MAIN_MENU);
    EXPECT_EQ(occurrences(screen, "Error: Invalid selection!\n"), 1);
  }
}

TEST_F(AdapterMenus, TheLongestAliasAndModelStayInTheirTexts) {
  // The alias files of this test, under its system root.
  const char* root = std::getenv("ZV_SYSROOT");
  // Stops here because building a std::string from a null pointer is undefined. Nothing has been
  // redirected yet, so nothing needs restoring.
  ASSERT_NE(root, nullptr);
  zvtest::make_dirs(std::string(root) + "/etc");
  zvtest::TempDir dir("alias");
  // Sized like the globals, so the whole buffers can be copied out here and back at the end. The
  // checks in between are EXPECT and not ASSERT, because an early return would skip the restore.
  char global[sizeof g_GlobalAliasFileName], local[sizeof g_AliasFileName];
  std::memcpy(global, g_GlobalAliasFileName, sizeof global);
  std::memcpy(local, g_AliasFileName, sizeof local);
  std::snprintf(g_GlobalAliasFileName, sizeof g_GlobalAliasFileName, "%s", "/etc/agent.properties");
  std::snprintf(g_AliasFileName, sizeof g_AliasFileName, "%s", dir.file("agent.properties").c_str());

  // This model has 33 characters, two more than the row shows.
  SDMDevice* d = add({.model = "ZV2562-LONG-MODEL-NAME-0123456789"});
  const std::string alias(255, 'a');
  EXPECT_EQ(SetAdapterAlias(d, alias.c_str(), 1), 0);
  std::string screen;
  EXPECT_EQ(run("1\n", [&] { return MENU_Display_Select_HBA_Port_Alias(d, "Alias Menu"); }, &screen), 1);
  // The longest alias still fits the row; the model is cut to its text.
  EXPECT_TRUE(has(screen, "         Port Alias: " + alias + "\n\n    2: Cancel\n")) << screen;
  // Of the 33 characters 31 remain: the closing digits 8 and 9 are gone, and the line break
  // follows the 7.
  EXPECT_TRUE(has(screen, "HBA Model: ZV2562-LONG-MODEL-NAME-01234567\n")) << screen;
  std::memcpy(g_GlobalAliasFileName, global, sizeof global);
  std::memcpy(g_AliasFileName, local, sizeof local);
}

TEST_F(AdapterMenus, OptionRomCommandPorts) {
  // A converged adapter of chip type 15, a K7X adapter and a Fibre Channel
  // adapter of chip type 12.
  add({.device = 0x8001, .serial = "SN-C", .model = "ZV8152"});
  // The list order gives index 0 to the converged port, 1 and 2 to the K7X pair, and 3 to the
  // Fibre Channel port. The WWPNs end in the index plus one, so index 2 shows as 00-03.
  add({.device = 0x8020, .serial = "SN-K", .model = "ZV8242"});
  add({.device = 0x8020, .serial = "SN-K", .model = "ZV8242"});
  add({.serial = "SN-A"});
  std::int32_t limit = 8;
  struct Case {
    std::int32_t command;
    const char* typed;
    int result;
    // An index of zero or more names the port, and -2 requires a null pointer. Here going back
    // must clear the pointer just as choosing all adapters does.
    int chosen;
    std::vector<std::string> shown;
    // Texts that must not appear. A port that cannot be chosen may still be listed without a
    // number, so this covers only what is left out entirely.
    std::vector<std::string> absent;
    std::vector<std::string> calls;
  } const cases[] = {
      // SerDes: only chip type 12; one port to choose, so no entry for all.
      {3, "1\n", 0, 3, {"    HBA Model ZV8152\n         Port   1: ", "     2: Return to Previous Menu\n"},
       {"All HBAs", "ZV8242"}, {"serdes 3"}},
      // The firmware preload: both the converged and the Fibre Channel port.
      {1, "1\n", 0, 0, {"     3: All HBAs\n", "     4: Return to Previous Menu\n"}, {"ZV8242"}, {"preload 0"}},
      {1, "3\n", TCFX_ALL_SELECTED, -2, {}, {}, {}},
      {1, "4\n", TCFX_RETURN_TO_PREV_MENU, -2, {}, {}, {}},
      // EDC: no port of these boards; the K7X ports are not listed at all.
      {5, "1\n", TCFX_RETURN_TO_PREV_MENU, -2, {"     1: Return to Previous Menu\n"}, {"ZV8242"}, {}},
      // Other commands: the K7X adapter's first port is listed without a
      // number, its second one can be chosen.
      {9, "1\n", 0, 2, {"    HBA Model ZV8242\n         Port   1: ", "      1: Port  1: WWPN: 21-00-00-0E-1E-00-00-03 "},
       {}, {}},
  };
  // For command 1 the rows are the converged port, the Fibre Channel port, all adapters and the
  // way back, so 3 and 4 are the last two. For command 5 no port gets a number and the way back
  // becomes row 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " " + c.typed);
    Regions::calls.clear();
    SDMDevice* out = port(0) + 100;
    std::string screen;
    EXPECT_EQ(run(c.typed,
                  [&] { return MENU_Display_Select_MULTIPLE_HBAs_For_OptionROMCmd(&out, &limit, "Menu", c.command); },
                  &screen),
              c.result);
    if (c.chosen >= 0) EXPECT_EQ(out, port(c.chosen));
    if (c.chosen == -2) EXPECT_EQ(out, nullptr);
    for (const std::string& s : c.shown) EXPECT_TRUE(has(screen, s)) << s << "\n" << screen;
    for (const std::string& s : c.absent) EXPECT_FALSE(has(screen, s)) << s << "\n" << screen;
    // Only a chosen port leads to a table read, and command 9 reads none even then.
    EXPECT_EQ(Regions::calls, c.calls);
  }
}

// Points the preferences at a file of its own, because the test writes a key that changes the
// menus. The former name is kept for the whole fixture and put back before the base class tears
// down.
class TemplateMenus : public menutest::MenuHost {
 protected:
  void SetUp() override {
    MenuHost::SetUp();
    std::memcpy(saved_, g_TCLIConfigFileName, sizeof saved_);
    const std::string prefs = dir_.file("menus.properties");
    // Starts the file empty, so no key is set until a test writes one.
    zvtest::write_file(prefs, "");
    std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", prefs.c_str());
  }
  void TearDown() override {
    std::memcpy(g_TCLIConfigFileName, saved_, sizeof saved_);
    MenuHost::TearDown();
  }
  zvtest::TempDir dir_{"menus"};
  // As large as the global name, so the entire buffer is saved and restored whatever its length.
  char saved_[sizeof g_TCLIConfigFileName] = {};
};

TEST_F(TemplateMenus, EachFamilyOffersItsOems) {
  using Menu = int (*)(SDMDevice*);
  struct Case {
    Menu menu;
    // The value written to the preference before the menu is built. With 1, EMC becomes the first
    // entry and the others move down: in the 2312 menu the code 5 is reached by typing 2 without
    // it and 3 with it.
    int emc;
    const char* typed;
    // A code for the template and not the row typed: EMC gives 0 and HP gives 1. A result of 0 is
    // therefore a valid choice, and typing 0 has its own code for the main menu.
    int result;
    // How many typed numbers are refused. The 2310 menu without EMC ends at row 4, so 7 and 5 each
    // print the error before 4 goes back.
    int refusals;
  } const cases[] = {
      {MENU_BuildNVRAMTemplatesForKXC2322Menu, 0, "1\n", 3, 0},
      {MENU_BuildNVRAMTemplatesForKXC2322Menu, 0, "2\n", TCFX_RETURN_TO_PREV_MENU, 0},
      {MENU_BuildNVRAMTemplatesForKXC2322Menu, 1, "1\n", 0, 0},
      {MENU_BuildNVRAMTemplatesForKXC2322Menu, 1, "0\n", TCFX_RETURN_TO_MAIN_MENU, 0},
      {MENU_BuildNVRAMTemplatesForKXC2312Menu, 0, "2\n", 5, 0},
      {MENU_BuildNVRAMTemplatesForKXC2312Menu, 0, "1\n", 1, 0},
      {MENU_BuildNVRAMTemplatesForKXC2312Menu, 1, "3\n", 5, 0},
      {MENU_BuildNVRAMTemplatesForKXC2310Menu, 0, "7\n5\n4\n", TCFX_RETURN_TO_PREV_MENU, 2},
      {MENU_BuildNVRAMTemplatesForKXC2310Menu, 0, "3\n", 4, 0},
      {MENU_BuildNVRAMTemplatesForKXC24xxMenu, 0, "1\n", 1, 0},
      {MENU_BuildNVRAMTemplatesForKXC25xxMenu, 1, "4\n", 3, 0},
  };
  SDMDevice* d = add({});
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.emc));
    // Stops the test on failure, since the rows below would be numbered by the previous case's
    // value.
    ASSERT_EQ(TCLIPreferenceSetKeyValue("node.config.oem69.template.enable", c.emc), 0);
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] { return c.menu(d); }, &screen), c.result);
    EXPECT_EQ(occurrences(screen, "Error: Invalid selection!\n"), c.refusals);
    EXPECT_TRUE(has(screen, "    HBA Parameters Templates Menu\n\n    HBA Instance 0 (ZV2562 Port 1) : ")) << screen;
  }
  // All adapters.
  std::string screen;
  // A null device stands for all adapters. EMC is listed because the preference still holds the 1
  // written by the last case, so this check depends on the order of the table.
  EXPECT_EQ(run("1\n", [&] { return MENU_BuildNVRAMTemplatesForKXC2312Menu(nullptr); }, &screen), 0);
  EXPECT_TRUE(has(screen, "    All HBAs\n\n    1:\tEMC\n    2:\tHP\n    3:\tHPQ\n"));
}

}  // namespace
