// The filtered port menus: which ports a mode lets through, the numbers of
// the closing entries after unselectable rows, what a number without a port
// does, the beacon states and the option-ROM status rows.
#include <gtest/gtest.h>

#include <string>

#include "menu_hosts.h"

namespace {

using menutest::has;
using menutest::occurrences;
using menutest::Regions;

class Filtered : public menutest::MenuHost {
 protected:
  // A converged adapter (its FCoE function first, then its Fibre Channel
  // function) and a two-port Fibre Channel adapter.
  void converged_and_fc() {
    add({.device = 0x8021, .serial = "SN-C", .model = "ZV8242", .interface = 4});
    add({.device = 0x8021, .serial = "SN-C", .model = "ZV8242"});
    two_ports({"SN-A"});
  }
};

TEST_F(Filtered, ModesDecideWhichPortsGetANumber) {
  converged_and_fc();
  struct Case {
    std::uint32_t mode;
    int all;
    const char* typed;
    int result;
    int chosen;
    std::vector<std::string> shown;
  } const cases[] = {
      // The FCoE function is listed without a number under its header.
      {11, 0, "1\n", 0, 1, {"    CNA Model ZV8242\n          FCoE Engine\n", "      1: Port  1: WWPN: 21-00-00-0E-1E-00-00-02 ",
                           "     4: Return to Previous Menu\n"}},
      {11, 0, "4\n", TCFX_RETURN_TO_PREV_MENU, -1, {}},
      {11, 1, "4\n", TCFX_ALL_SELECTED, -2, {"     4: All HBAs\n", "     5: Return to Previous Menu\n"}},
      {11, 1, "5\n", TCFX_RETURN_TO_PREV_MENU, -1, {}},
      {0, 0, "1\n", 0, 0, {"    CNA Model ZV8242\n      1: FCoE Engine \n", "     5: Return to Previous Menu\n"}},
      // No port selectable: only 0 and the return entry lead anywhere.
      {27, 0, "1\n", TCFX_RETURN_TO_PREV_MENU, -1, {"     1: Return to Previous Menu\n"}},
      // Chip type 12 only: the converged ports are not.
      {14, 0, "2\n", 0, 3, {"     3: Return to Previous Menu\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.typed);
    SDMDevice* sentinel = port(0) + 100;
    SDMDevice* out = sentinel;
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] { return MENU_Display_HBA_Optional(&out, "Diagnostics Menu", c.mode, c.all, 0); },
                  &screen),
              c.result);
    if (c.chosen >= 0) EXPECT_EQ(out, port(c.chosen));
    if (c.chosen == -2) EXPECT_EQ(out, nullptr);
    for (const std::string& s : c.shown) EXPECT_TRUE(has(screen, s)) << s << "\n" << screen;
  }
}

TEST_F(Filtered, ANumberWithoutAPortIsRefusedInTheGeneralMenuAndIgnoredInTheOthers) {
  // Two unselectable rows (chip type 1) before one selectable port.
  add({.device = 0x2200, .serial = "SN-OLD"});
  add({.device = 0x2200, .serial = "SN-OLD"});
  add({.serial = "SN-A"});
  SDMDevice* out = nullptr;
  std::string screen;
  EXPECT_EQ(run("3\n1\n", [&] { return MENU_Display_HBA_Optional(&out, "Menu", 1, 0, 0); }, &screen), 0);
  EXPECT_EQ(out, port(2));
  EXPECT_EQ(occurrences(screen, "Error: Invalid selection!\n"), 1);
  EXPECT_TRUE(has(screen, "    HBA Model ZV2562\n         Port   1: WWPN: 21-00-00-0E-1E-00-00-01 ")) << screen;

  std::uint32_t state = 0;
  EXPECT_EQ(run("3\n0\n", [&] { return MENU_Display_Select_Beacon_HBA(&out, &state, 1); }, &screen),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(occurrences(screen, "Error: Invalid selection!"), 0);
  EXPECT_EQ(occurrences(screen, "    HBA Beacon Menu\n"), 2);
}

TEST_F(Filtered, TheBeaconMenuShowsEachPortsState) {
  add({.device = 0x2200, .serial = "SN-OLD"});
  add({.serial = "SN-A"});
  add({.serial = "SN-A", .interface = 3});
  SDMDevice* out = nullptr;
  std::uint32_t state = 0;
  std::string screen;
  // These ports' driver answers no beacon read: the state is not known, and
  // the read after the choice hands back -1.
  EXPECT_EQ(run("1\n", [&] { return MENU_Display_Select_Beacon_HBA(&out, &state, 0); }, &screen), 3);
  EXPECT_EQ(out, port(1));
  EXPECT_EQ(state, 0xFFFFFFFFu);
  EXPECT_TRUE(has(screen, "         Port   1: WWPN: 21-00-00-0E-1E-00-00-01 Unknown N/A\n")) << screen;
  EXPECT_TRUE(has(screen, "      1: Port   1: WWPN: 21-00-00-0E-1E-00-00-02 Unknown Unknown")) << screen;
  // A virtual port is listed, without a number, unless left out.
  EXPECT_TRUE(has(screen, "vPort  0: WWPN: 21-00-00-0E-1E-00-00-03 Unknown N/A\n")) << screen;
  EXPECT_TRUE(has(screen, "     2: Return to Previous Menu\n"));
  EXPECT_EQ(run("2\n", [&] { return MENU_Display_Select_Beacon_HBA(&out, &state, 1); }, &screen),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_FALSE(has(screen, "vPort"));
}

TEST_F(Filtered, SupportedAdaptersOnly) {
  SDMDevice* out = nullptr;
  std::int32_t all = 1;
  EXPECT_EQ(run("", [&] { return MENU_Display_EnableSelect_HBAs(&out, &all, "Menu"); }), TCFX_RETURN_TO_PREV_MENU);
  // Ports without an adapter entry are not supported: listed, no number; a
  // further port is set one column to the right.
  two_ports({"SN-A"});
  std::string screen;
  all = 0;
  EXPECT_EQ(run("2\n1\n", [&] { return MENU_Display_EnableSelect_HBAs(&out, &all, "Menu"); }, &screen),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_TRUE(has(screen, "\n          Port   1: WWPN: 21-00-00-0E-1E-00-00-02 ")) << screen;
  EXPECT_EQ(occurrences(screen, "Error: Invalid selection!"), 0);
}

TEST_F(Filtered, OptionRomStatusRows) {
  // Adapter A: a port that owns its region and one that shares it; adapter
  // B: a port the update cannot reach, then one that can be chosen.
  two_ports({"SN-A", "SN-B"});
  Regions::statuses = {1, 2, 6, 3};
  SDMDevice* out = nullptr;
  std::string screen;
  EXPECT_EQ(run("4\n2\n", [&] { return MENU_Display_Select_HBA_Port(&out, "Flash Update Menu"); }, &screen), 0);
  EXPECT_EQ(out, port(3));
  EXPECT_TRUE(has(screen, "      1: Port   1: WWPN: 21-00-00-0E-1E-00-00-01 Unknown\n         Port   1: WWPN: "
                          "21-00-00-0E-1E-00-00-02 Unknown\n"))
      << screen;
  EXPECT_TRUE(has(screen, "    HBA Model ZV2562 N/A\n         Port   1: WWPN: 21-00-00-0E-1E-00-00-03 ")) << screen;
  EXPECT_TRUE(has(screen, "     3: Return to Previous Menu\n"));
  EXPECT_EQ(run("", [&] { return MENU_Display_Select_HBA_Port(&out, "Flash Update Menu"); }), TCFX_RETURN_TO_MAIN_MENU);
}

}  // namespace
