// The LUN selection menus: rows over every port, one port and one target,
// what each entry hands back, the refusals of the selective LUN menus and
// the persistent LUN name menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "target_hosts.h"

namespace {

using menutest::has;
using menutest::occurrences;
using menutest::untouched;
using menutest::Features;

// Plays typed answers to the LUN selection menus and checks the code, the out pointers and the
// screen that come back. The fixture hangs two targets under one port, and the tests change those
// records, the binding settings or the list of names before they call a menu. Out pointers mostly
// start at an untouched value, so that a menu which leaves one alone can be told from a menu which
// sets it to null. Picking a row returns the number of rows offered, so the pointers or the name
// buffer show which row was taken.
class LunMenus : public menutest::TargetHost {
 protected:
  // A port with a disk of LUNs 0 and 5 and a tape without LUNs.
  void SetUp() override {
    TargetHost::SetUp();
    // Each helper takes its parent record, so the port comes before its targets and a target
    // before its LUNs. The order also fixes the rows: the disk is target 1 and the tape target 2.
    d_ = add({});
    disk_ = target(d_, {.type = 0, .tag = 1});
    lun0_ = lun(disk_, 0);
    lun5_ = lun(disk_, 5);
    tape_ = target(d_, {.type = 1, .tag = 2});
  }
  SDMDevice* d_ = nullptr;
  SDMTarget* disk_ = nullptr;
  SDMTarget* tape_ = nullptr;
  SDMLun* lun0_ = nullptr;
  SDMLun* lun5_ = nullptr;
};

TEST_F(LunMenus, AllPortsCountsLunsFromZeroInEachPortAndSkipsEnginePorts) {
  // An engine port placed first in the list, with LUNs of its own.
  records_.clear();
  // The fixture's own pointers refer to the records dropped here, so the rest of this test uses
  // just the ports and targets it adds itself.
  targets_.clear();
  *GetMyDeviceList() = SDMDeviceList{};
  // Ports are numbered by their place in the records, so the engine takes instance 0 and the two
  // ports after it 1 and 2, the instances expected on the screen.
  SDMDevice* engine = add({.interface = 4});
  lun(target(engine, {.tag = 9}), 1);
  SDMDevice* p1 = add({.serial = "SN-B"});
  SDMTarget* t1 = target(p1, {.tag = 1});
  lun(t1, 0);
  SDMTarget* t2 = target(p1, {.type = 1, .tag = 2});
  lun(t2, 3);
  SDMDevice* p2 = add({.serial = "SN-C"});
  SDMTarget* t3 = target(p2, {.tag = 3});
  SDMLun* picked = lun(t3, 7);

  SDMDevice* device = untouched<SDMDevice>();
  SDMTarget* t = untouched<SDMTarget>();
  SDMLun* l = untouched<SDMLun>();
  std::string screen;
  // The picked row and the number of rows are both 3 here, so it is the three pointers that prove
  // which LUN was taken.
  EXPECT_EQ(run("3\n", [&] { return MENU_Display_Select_Luns_From_ALL_HBAS(&device, &t, &l); }, &screen), 3);
  EXPECT_EQ(device, p2);
  EXPECT_EQ(t, t3);
  EXPECT_EQ(l, picked);
  EXPECT_TRUE(has(screen, "    1:\tDisk 0 on ZV2562 (HBA Instance 1)")) << screen;
  // The number after the type counts the LUNs of one port and is not the LUN ID: LUN 3 on the tape
  // is its port's second and reads 1, while LUN 7 on the next port starts again at 0.
  EXPECT_TRUE(has(screen, "    2:\tTape 1 on ZV2562 (HBA Instance 1)")) << screen;
  EXPECT_TRUE(has(screen, "    3:\tDisk 0 on ZV2562 (HBA Instance 2)")) << screen;
  EXPECT_TRUE(has(screen, "LUN ID                       : 7\n\n")) << screen;
  EXPECT_TRUE(has(screen, "    4:\tReturn to Previous Menu\n")) << screen;
  // A target's tag is the last byte of its port name, so this text would show up if the engine's
  // target, tag 9, had been given a row.
  EXPECT_FALSE(has(screen, "00-00-09")) << screen;

  // Reset because the run above stored p2 here; the return entry, one past the three rows, must
  // not write to it.
  device = untouched<SDMDevice>();
  EXPECT_EQ(run("4\n", [&] { return MENU_Display_Select_Luns_From_ALL_HBAS(&device, &t, &l); }, &screen),
            TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_EQ(device, untouched<SDMDevice>());
  EXPECT_EQ(run("0\n", [&] { return MENU_Display_Select_Luns_From_ALL_HBAS(&device, &t, &l); }, &screen),
            TCFX_RETURN_TO_MAIN_MENU);
}

TEST_F(LunMenus, AllPortsWithoutLunsOrPorts) {
  SDMDevice* device = untouched<SDMDevice>();
  SDMTarget* t = untouched<SDMTarget>();
  SDMLun* l = untouched<SDMLun>();
  // The tape has no LUNs, so emptying the disk's list leaves a port with nothing to offer. The
  // target and the LUN then come back as null, not untouched.
  disk_->LunList = SDMLunList{};
  EXPECT_EQ(run("1\n", [&] { return MENU_Display_Select_Luns_From_ALL_HBAS(&device, &t, &l); }), TCFX_NO_LUNS);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(l, nullptr);
  *GetMyDeviceList() = SDMDeviceList{};
  EXPECT_EQ(run("1\n", [&] { return MENU_Display_Select_Luns_From_ALL_HBAS(&device, &t, &l); }),
            TCFX_NO_ADAPTER_PORTS);
}

TEST_F(LunMenus, OnePortListsEveryLunAndItsReturnEntryGoesToTheMainMenu) {
  SDMLun* l = untouched<SDMLun>();
  std::string screen;
  EXPECT_EQ(run("2\n", [&] { return MENU_Display_Select_Luns_For_HBA(d_, &l); }, &screen), 2);
  EXPECT_EQ(l, lun5_);
  EXPECT_TRUE(has(screen, "LUN List Menu")) << screen;
  // Rows are numbered from 1 but their titles from 0, so LUN 5 in row 2 is titled Device 1.
  EXPECT_TRUE(has(screen, "    2:\tDevice 1\n\t   Port Name                    : 50-00-00-0E-1E-00-00-01\n\t"
                          "   Node Name                    : 40-00-00-0E-1E-00-00-01\n\t   Port ID                      : "
                          "01-02-01\n\t   LUN ID                       : 5\n"))
      << screen;
  l = untouched<SDMLun>();
  EXPECT_EQ(run("3\n", [&] { return MENU_Display_Select_Luns_For_HBA(d_, &l); }), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(l, untouched<SDMLun>());

  disk_->LunList = SDMLunList{};
  EXPECT_EQ(run("\n", [&] { return MENU_Display_Select_Luns_For_HBA(d_, &l); }, &screen), TCFX_NO_LUNS);
  EXPECT_EQ(l, nullptr);
  // The message is the entire screen: without LUNs there is no heading and no prompt.
  EXPECT_EQ(screen, "No fabric attached devices on selected HBA!\n");
}

TEST_F(LunMenus, LunsOfATargetGivenOrChosen) {
  // A null given target makes the menu ask for one first. Both menus open with two rows, so 3 is
  // the entry for all and 4 the return entry. With a given target, the return entry clears both
  // pointers, while 0 and the entry for all LUNs keep the target and leave the LUN alone.
  struct Case {
    const char* name;
    SDMTarget* given;
    const char* typed;
    int result;
    SDMTarget* target;  // expected; untouched<> where left alone
    SDMLun* lun;
  } const cases[] = {
      {"given target, a LUN", disk_, "2\n", 2, disk_, lun5_},
      {"given target, all LUNs", disk_, "3\n", TCFX_ALL_LUNS_SELECTED, disk_, untouched<SDMLun>()},
      {"given target, return", disk_, "4\n", TCFX_RETURN_TO_SECOND_LEVEL_MENU, nullptr, nullptr},
      {"given target, 0", disk_, "0\n", TCFX_RETURN_TO_MAIN_MENU, disk_, untouched<SDMLun>()},
      {"chosen, then a LUN", nullptr, "1\n1\n", 2, disk_, lun0_},
      {"all targets", nullptr, "3\n", TCFX_ALL_SELECTED, nullptr, nullptr},
      {"target menu's return", nullptr, "4\n", TCFX_RETURN_TO_PREV_MENU, nullptr, nullptr},
      {"a target without LUNs", nullptr, "2\n", TCFX_NO_LUNS, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes in as the given target and comes out as the menu's answer, so each case needs its own
    // copy.
    SDMTarget* t = c.given;
    SDMLun* l = untouched<SDMLun>();
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] { return MENU_Display_Luns_Via_Targets_in_HBA(d_, &t, &l); }, &screen), c.result);
    EXPECT_EQ(t, c.target);
    EXPECT_EQ(l, c.lun);
    if (c.given != nullptr) {
      EXPECT_FALSE(has(screen, "Target List Menu")) << screen;
      // Vendor and product keep their padding to 8 and 16 characters, hence the spaces before the
      // line breaks.
      EXPECT_TRUE(has(screen, "    1:\tLUN   0\n\t   Vendor                       : LUNVEND \n\t   Product ID         "
                              "          : VOLUME          \n\t   Port Name"))
          << screen;
    }
  }
}

TEST_F(LunMenus, SelectiveLunMenuThroughTheBindingTargetMenu) {
  // Binds the disk to target ID 40, which the LUN rows must show once the selective flag is set.
  persistent(1, 40);
  SDMTarget* t = untouched<SDMTarget>();
  SDMLun* l = untouched<SDMLun>();
  std::string screen;
  // Without a binding request the rows carry no binding lines.
  EXPECT_EQ(run("1\n1\n", [&] { return MENU_Display_Select_Luns_For_HBA_Via_Targets(d_, &t, &l); }, &screen), 2);
  EXPECT_EQ(t, disk_);
  EXPECT_EQ(l, lun0_);
  EXPECT_TRUE(has(screen, "Selective LUN - Select LUN Number")) << screen;
  EXPECT_EQ(occurrences(screen, "    1:\tLUN   0\n\t   Vendor"), 1) << screen;
  // Two targets give two of these lines; binding lines on the two LUN rows as well would make
  // four.
  EXPECT_EQ(occurrences(screen, "Bind "), 2) << screen;  // the target menu's rows only

  bSelectiveLUN = 1;
  // This LUN menu has no entry for all LUNs, so 3, right after the two rows, is the return entry.
  EXPECT_EQ(run("1\n3\n", [&] { return MENU_Display_Select_Luns_For_HBA_Via_Targets(d_, &t, &l); }, &screen),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_TRUE(has(screen, "LUN   5\n\t   Vendor                       : ZELVOR  \n\t   Product ID                   : "
                          "DISK ARRAY      \n\t   Port Name                    : 50-00-00-0E-1E-00-00-01\n\t   Port ID"
                          "                      : 01-02-01\n\t   Bind                         : Yes\n\t   Target ID    "
                          "                : 40\n"))
      << screen;
  // The target menu's save entry is handed on with no target or LUN.
  EXPECT_EQ(run("3\n", [&] { return MENU_Display_Select_Luns_For_HBA_Via_Targets(d_, &t, &l); }),
            TCFX_RETURN_TO_PREV_MENU_AND_SAVE);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(l, nullptr);
  EXPECT_EQ(run("2\n", [&] { return MENU_Display_Select_Luns_For_HBA_Via_Targets(d_, &t, &l); }), TCFX_NO_LUNS);

  // A port that binds by port ID refuses before any menu.
  Features::bind_port_id = true;
  // The runs above left null here, which would hide whether the refusal writes to it.
  t = untouched<SDMTarget>();
  // The lone newline answers the prompt to press Enter.
  EXPECT_EQ(run("\n", [&] { return MENU_Display_Select_Luns_For_HBA_Via_Targets(d_, &t, &l); }, &screen),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(t, untouched<SDMTarget>());
  EXPECT_EQ(screen,
            "Configuration not permitted. Current binding option\ndoes not support Selective LUN operation!\n\n\t"
            "Press <Enter> to continue: ");
}

TEST_F(LunMenus, SelectiveLunsOfATarget) {
  // Each case gives the disk, so the LUN menu opens at once. The return entry has a code of its
  // own here and keeps the target, where the menu tested with given and chosen targets clears it.
  struct Case {
    const char* name;
    int selective;
    const char* typed;
    int result;
    SDMTarget* target;
    SDMLun* lun;
  } const cases[] = {
      {"a LUN", 0, "2\n", 2, disk_, lun5_},
      {"all LUNs", 0, "3\n", TCFX_ALL_SELECTIVE_LUNS, disk_, untouched<SDMLun>()},
      {"return", 1, "4\n", TCFX_SELECTIVE_LUNS_BACK, disk_, untouched<SDMLun>()},
      {"0", 1, "0\n", TCFX_RETURN_TO_MAIN_MENU, disk_, untouched<SDMLun>()},
  };
  persistent(1, 300);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case; the last one leaves it at 1 for the runs after the loop.
    bSelectiveLUN = c.selective;
    SDMTarget* t = disk_;
    SDMLun* l = untouched<SDMLun>();
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] { return MENU_Display_SelectiveLuns_Via_Targets_in_HBA(d_, &t, &l, "Sel"); }, &screen),
              c.result);
    EXPECT_EQ(t, c.target);
    EXPECT_EQ(l, c.lun);
    EXPECT_EQ(has(screen, "Bind                         : Yes\n\t   Target ID                    : 300"),
              c.selective != 0)
        << screen;
    // The record must hold the bound ID whether or not the binding lines are shown. 300 needs more
    // than eight bits: cut to one byte it would read 44.
    EXPECT_EQ(disk_->DiscTargetProperty.TargetID, 300);
  }
  // The target chosen first, through the selective LUN target menu.
  SDMTarget* t = nullptr;
  SDMLun* l = nullptr;
  // A null target brings up the target menu. Row 2 is the tape, which has no LUNs, and 3 is
  // already the return entry, because this menu has no entry for all targets.
  EXPECT_EQ(run("2\n", [&] { return MENU_Display_SelectiveLuns_Via_Targets_in_HBA(d_, &t, &l, "Sel"); }),
            TCFX_NO_LUNS);
  EXPECT_EQ(run("3\n", [&] { return MENU_Display_SelectiveLuns_Via_Targets_in_HBA(d_, &t, &l, "Sel"); }),
            TCFX_RETURN_TO_PREV_MENU);
  // Binding by port ID refuses.
  Features::by_port_name = 0;
  std::string screen;
  // With a target given, the refusal is seen to hold even when no target has to be chosen.
  t = disk_;
  EXPECT_EQ(run("\n", [&] { return MENU_Display_SelectiveLuns_Via_Targets_in_HBA(d_, &t, &l, "Sel"); }, &screen),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_TRUE(has(screen, "Configuration not permitted.")) << screen;
}

TEST_F(LunMenus, PersistentNamesAreCopiedWholeIntoTheCallersBuffer) {
  char name[80];
  std::string screen;
  // No name has been added yet, so the menu ends with its own code and the typed 1 picks nothing.
  EXPECT_EQ(run("1\n", [&] { return MENU_Display_Select_Persistent_LUN_Name_For_HBA(d_, nullptr, nullptr, name, "N"); }),
            TCFX_NO_PERSISTENT_NAMES);
  // 79 characters and the terminator fill the 80 bytes exactly.
  const std::string longest(79, 'n');
  udev_name("first");
  udev_name(longest);
  // Exactly 80 bytes on the heap, so a byte too many is caught.
  std::unique_ptr<char[]> buffer(new char[80]);
  EXPECT_EQ(run("2\n",
                [&] {
                  return MENU_Display_Select_Persistent_LUN_Name_For_HBA(d_, nullptr, nullptr, buffer.get(), "Names");
                },
                &screen),
            2);
  // Reading the buffer as a C string also depends on the terminator; without it the read would run
  // past the 80 bytes.
  EXPECT_EQ(std::string(buffer.get()), longest);
  EXPECT_TRUE(has(screen, "    1:\tfirst\n")) << screen;
  // The two names take rows 1 and 2, which leaves 3 for the return entry.
  EXPECT_EQ(run("3\n", [&] { return MENU_Display_Select_Persistent_LUN_Name_For_HBA(d_, nullptr, nullptr, name, "N"); }),
            TCFX_RETURN_TO_SECOND_LEVEL_MENU);
}

}  // namespace
