// The port selection menus: rows grouped by adapter, the entries after the
// rows, what each choice hands back, and the several-ports prompt.
#include <gtest/gtest.h>

#include <string>

#include "menu_hosts.h"

namespace {

using menutest::has;
using menutest::occurrences;

// Builds lists of ports, types answers into the port selection menus and checks which port comes
// back, with which code and on what screen. Ports are added before a menu runs, and an expected
// port is given as its index in the order added. Small wrappers bring the menus to one signature,
// so that a table row can name the menu it drives. When a port is picked, some menus return the
// number of rows and others 0, so the choice itself is read from the output pointer.
class PortMenus : public menutest::MenuHost {};

using Menu = int (*)(SDMDevice** out);

int by_number(SDMDevice** out) { return MENU_Display_Select_HBA_By_NUM_WWPN(out, "HBA Information Menu"); }
int or_all(SDMDevice** out) { return MENU_Display_Select_HBA_Or_ALL(out, "Report Menu"); }
int top_level(SDMDevice** out) { return MENU_Display_Select_Top_Level_HBA_Or_ALL(out, "Target List Menu"); }
int physical(SDMDevice** out) { return MENU_Display_Select_PhysicalHBA_Or_ALL(out, "Target Beacon Menu", 0); }
// The last argument adds the entry for all ports, which moves the return entry down by one.
int physical_all(SDMDevice** out) { return MENU_Display_Select_PhysicalHBA_Or_ALL(out, "Binding Menu", 1); }

TEST_F(PortMenus, AnEmptyListOffersOnlyTheClosingEntries) {
  // Without ports the closing entries start at 1: all ports at 1 and return at 2, or return at 1
  // where there is no entry for all. In the last case 2 is refused, so a second answer, 0, is
  // needed to leave.
  struct Case {
    Menu menu;
    const char* typed;
    int result;
    const char* closing;
  } const cases[] = {
      {by_number, "1\n", TCFX_RETURN_TO_PREV_MENU, "      1: Return to Previous Menu\n"},
      {or_all, "1\n", TCFX_ALL_SELECTED, "      2: Return to Previous Menu\n"},
      {or_all, "2\n", TCFX_RETURN_TO_PREV_MENU, "     1: All HBAs\n"},
      {physical, "1\n", TCFX_RETURN_TO_PREV_MENU, "      1: Return to Previous Menu\n"},
      {top_level, "1\n", TCFX_ALL_SELECTED, "     1: All HBAs\n"},
      // The top-level menu has no return entry.
      {top_level, "2\n0\n", TCFX_RETURN_TO_MAIN_MENU, "     1: All HBAs\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A start value other than null, so that the null expected after choosing all ports proves the
    // menu wrote it.
    SDMDevice* out = reinterpret_cast<SDMDevice*>(1);
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] { return c.menu(&out); }, &screen), c.result);
    EXPECT_TRUE(has(screen, c.closing)) << screen;
    if (c.result == TCFX_ALL_SELECTED) EXPECT_EQ(out, nullptr);
  }
}

TEST_F(PortMenus, PortsAreGroupedByTheirAdaptersSerialNumber) {
  // Serial numbers that differ only in case are one adapter; an empty one
  // starts a group, and so does the port after it.
  add({.serial = "sn-a"});
  add({.serial = "SN-A"});
  add({.serial = ""});
  add({.serial = ""});
  add({.serial = "SN-B"});
  SDMDevice* out = nullptr;
  std::string screen;
  // The code is the number of rows, 5, while the answer 4 picks the fourth port, index 3.
  EXPECT_EQ(run("4\n", [&] { return by_number(&out); }, &screen), 5);
  EXPECT_EQ(out, port(3));
  // Five ports give four headers: the first two share one, the two with empty serial numbers get
  // one each, and SN-B gets the last.
  EXPECT_EQ(occurrences(screen, "    HBA Model ZV2562\n"), 4) << screen;
  EXPECT_TRUE(has(screen, "    HBA Model ZV2562\n      1: Port   1: WWPN: 21-00-00-0E-1E-00-00-01 "));
  // A further port of the group: no header, its port number at full width.
  EXPECT_TRUE(has(screen, "\n      2: Port  1: WWPN: 21-00-00-0E-1E-00-00-02 ")) << screen;
  EXPECT_TRUE(has(screen, "      6: Return to Previous Menu\n"));
}

TEST_F(PortMenus, ChoicesAndTheirResults) {
  two_ports({"SN-A", "SN-B"});
  struct Case {
    Menu menu;
    const char* typed;
    int result;
    // -2: the output is set to null, as the entry for all ports does. From 0 up it is the index of
    // the picked port.
    int chosen;  // -1: the output is left alone
    // Counts the answers turned down before one is accepted. With four ports the return entry is
    // 5, so 6, x and an empty line give three refusals, and then 0 leaves.
    int refusals;
  } const cases[] = {
      {by_number, "2\n", 4, 1, 0},
      {by_number, "5\n", TCFX_RETURN_TO_PREV_MENU, -1, 0},
      {by_number, "6\nx\n\n0\n", TCFX_RETURN_TO_MAIN_MENU, -1, 3},
      {or_all, "5\n", TCFX_ALL_SELECTED, -2, 0},
      {or_all, "6\n", TCFX_RETURN_TO_PREV_MENU, -1, 0},
      {top_level, "4\n", 0, 3, 0},
      {top_level, "6\n5\n", TCFX_ALL_SELECTED, -2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SDMDevice* sentinel = port(0) + 100;
    SDMDevice* out = sentinel;
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] { return c.menu(&out); }, &screen), c.result);
    if (c.chosen >= 0) EXPECT_EQ(out, port(c.chosen));
    if (c.chosen == -1) EXPECT_EQ(out, sentinel);
    if (c.chosen == -2) EXPECT_EQ(out, nullptr);
    EXPECT_EQ(occurrences(screen, "Error: Invalid selection!\n"), c.refusals);
  }
}

TEST_F(PortMenus, ThePhysicalPortMenuLeavesVirtualPortsOut) {
  add({});
  add({.interface = 3});
  add({});
  add({.serial = "SN-B", .interface = 4});
  // Rows close up over the virtual port at index 1, so answer 2 means index 2 and answer 3 the
  // engine at index 3. A chosen value of -1 means the output is not checked.
  struct Case {
    Menu menu;
    const char* typed;
    int result;
    int chosen;
  } const cases[] = {
      {physical, "3\n", 3, 3},
      {physical, "4\n", TCFX_RETURN_TO_PREV_MENU, -1},
      {physical_all, "4\n", TCFX_ALL_SELECTED, -1},
      {physical_all, "5\n", TCFX_RETURN_TO_PREV_MENU, -1},
      {physical_all, "2\n", 3, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SDMDevice* out = nullptr;
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] { return c.menu(&out); }, &screen), c.result);
    if (c.chosen >= 0) EXPECT_EQ(out, port(c.chosen));
    EXPECT_FALSE(has(screen, "vPort")) << screen;
    // The FCoE function reads as an engine row under its converged header.
    EXPECT_TRUE(has(screen, "    CNA Model ZV2562\n      3: FCoE Engine \n")) << screen;
  }
}

TEST_F(PortMenus, TheSelectiveLunMenuSkipsTheScreenForOnePort) {
  add({});
  SDMDevice* out = nullptr;
  std::string screen;
  // The input is empty, so a prompt would find nothing to read; the single port has to be handed
  // back without asking.
  EXPECT_EQ(run("", [&] { return MENU_Display_Select_HBA_For_SelectiveLUN(&out); }, &screen), 1);
  EXPECT_EQ(out, port(0));
  EXPECT_EQ(screen, "");
  add({});
  EXPECT_EQ(run("2\n", [&] { return MENU_Display_Select_HBA_For_SelectiveLUN(&out); }, &screen), 2);
  EXPECT_EQ(out, port(1));
  EXPECT_TRUE(has(screen, "    Select an HBA port:\n"));
}

TEST_F(PortMenus, SeveralPortsOnOneLine) {
  two_ports({"SN-A", "SN-B"});
  // Commas and spaces both separate numbers, and a number typed twice is stored twice. 0 and the
  // return entry, 5, count when typed alone; 0 beside another number makes the line invalid. When
  // the input ends, the prompt gives up with the main menu code.
  struct Case {
    const char* typed;
    int result;
    std::vector<int> chosen;
    int invalid;
  } const cases[] = {
      {"1,3\n", 0, {0, 2}, 0},
      {"4 4\n", 0, {3, 3}, 0},
      {"0 1\n2\n", 0, {1}, 1},
      {"\n1\n", 0, {0}, 1},
      {"5\n", TCFX_RETURN_TO_PREV_MENU, {}, 0},
      {"0\n", TCFX_RETURN_TO_MAIN_MENU, {}, 0},
      // More numbers than ports: the prompt refuses the line before storing
      // past the array.
      {"1 2 3 4 1\n", TCFX_RETURN_TO_MAIN_MENU, {}, 1},
      {"", TCFX_RETURN_TO_MAIN_MENU, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The menu is not told the size of this array, so it needs a slot for each of the four ports.
    SDMDevice* out[4] = {};
    // An unlikely start value: the count must be written on success and left alone on the other
    // results.
    std::int32_t count = -7;
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] { return MENU_Display_Select_MULTIPLE_HBAs_By_NUM_WWPN(out, &count); }, &screen),
              c.result);
    EXPECT_EQ(occurrences(screen, "Invalid input!\n"), c.invalid) << screen;
    if (c.result != 0) {
      EXPECT_EQ(count, -7);
      continue;
    }
    // Stops here on a wrong count, before slots the menu did not fill are compared.
    ASSERT_EQ(count, static_cast<int>(c.chosen.size()));
    for (std::size_t i = 0; i < c.chosen.size(); ++i) EXPECT_EQ(out[i], port(c.chosen[i]));
  }
  // A separate run for the header, which in this menu has a colon and a space after the model.
  std::string screen;
  SDMDevice* out[4] = {};
  std::int32_t count = 0;
  run("1\n", [&] { return MENU_Display_Select_MULTIPLE_HBAs_By_NUM_WWPN(out, &count); }, &screen);
  EXPECT_TRUE(has(screen, "    HBA Model ZV2562: \n      1: Port   1: "));
}

TEST_F(PortMenus, LongModelTextsAreCutNotOverrun) {
  // A model field filled to its end, of a Sun board that asks for "-S".
  menutest::Port p{.subsystem = 0x0141};
  // The port helper copies the model with strncpy, which writes no terminator when the text fills
  // the field, so the menu has to limit the length itself.
  const std::string model(32, 'M');
  p.model = model.c_str();
  for (int i = 0; i < 6; ++i) add(p);
  SDMDevice* out[6] = {};
  std::int32_t count = 0;
  std::string screen;
  EXPECT_EQ(run("6\n", [&] { return MENU_Display_Select_MULTIPLE_HBAs_By_NUM_WWPN(out, &count); }, &screen), 0);
  // 31 characters are kept and the line ends there: neither the suffix nor the colon that follows
  // a short model is left.
  EXPECT_TRUE(has(screen, "    HBA Model " + std::string(31, 'M') + "\n")) << screen;
  SDMDevice* one = nullptr;
  // The single-port menu has to cope with the same unterminated model, and it returns 0 for a
  // picked port.
  EXPECT_EQ(run("1\n", [&] { return MENU_Display_Select_HBA(&one, "Flash Update Menu"); }), 0);
  EXPECT_EQ(one, port(0));
}

}  // namespace
