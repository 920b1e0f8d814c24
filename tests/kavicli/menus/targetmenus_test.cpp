// The target selection menus: rows of each member, results of each entry,
// the menus over every port, and the binding state the binding menus show
// and leave in the target records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/iidmamenu.h"
#include "target_hosts.h"

namespace {

using menutest::has;
using menutest::occurrences;
using menutest::TargetSpec;
using menutest::untouched;
using menutest::Features;

// The cases below share one pattern. Ports and targets are built with the host's add and target,
// typed input is scripted through run, and the test then compares the return code, the output
// pointers and the captured screen.
class TargetMenus : public menutest::TargetHost {
 protected:
  // The return value is the menu's own code. The menu writes its pick straight into the caller's
  // pointer, so a test that must detect "left alone" has to preset that pointer with untouched
  // before the call.
  int plain(const std::string& typed, SDMDevice* d, SDMTarget** out, std::string* screen = nullptr) {
    return run(typed, [&] { return MENU_Display_Select_Targets_For_HBA(d, out, "Target List Menu"); }, screen);
  }
};

// With no target on the port, each member must return before it prints or prompts. The scripted
// "1" is there only so that a menu which wrongly prompted would have an answer to take.
TEST_F(TargetMenus, APortWithoutTargetsAnswersAtOnceWithNoScreen) {
  SDMDevice* d = add({});
  using Member = int (*)(SDMDevice*, SDMTarget**);
  // One function-pointer type lets a single loop cover all seven menus. Those that also need a
  // title or a mode are wrapped in lambdas, which must stay captureless to convert to Member.
  const Member members[] = {
      [](SDMDevice* p, SDMTarget** t) { return MENU_Display_Select_Targets_For_HBA(p, t, "T"); },
      MENU_Display_Select_Targets_to_Diagnostics_For_HBA,
      MENU_Display_Select_Targets_to_FlashBeacon_For_HBA,
      MENU_Display_Select_Targets_to_Set_Link_Speed,
      MENU_Display_Select_Targets_For_Binding_On_HBA,
      [](SDMDevice* p, SDMTarget** t) { return MENU_Display_Select_Targets_For_SelectiveLUN_On_HBA(p, t, "T"); },
      [](SDMDevice* p, SDMTarget** t) { return MENU_Display_Select_Targets_For_PersitentBinding_On_HBA(p, t, 1, "T"); },
  };
  for (Member m : members) {
    // Starting from the marker instead of null makes the null check below meaningful: it passes
    // only if the menu itself cleared the pointer.
    SDMTarget* out = untouched<SDMTarget>();
    std::string screen;
    EXPECT_EQ(run("1\n", [&] { return m(d, &out); }, &screen), TCFX_NO_TARGETS);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(screen, "");
  }
}

// With two targets the entries are 1 and 2 for the targets, 3 for all and 4 for the way back. A
// pick returns the number of targets listed, not the chosen row: both "1" and "2" give 2, and only
// the output pointer tells them apart.
TEST_F(TargetMenus, EachEntryOfThePlainListGivesItsResult) {
  SDMDevice* d = add({});
  SDMTarget* first = target(d, {.tag = 1});
  SDMTarget* second = target(d, {.tag = 2});
  struct Case {
    const char* typed;
    int result;
    // Null here stands for the marker value, because the entries that pick no target must not
    // write the pointer at all, not even to clear it.
    SDMTarget* out;  // null: untouched
  } const cases[] = {
      {"0\n", TCFX_RETURN_TO_MAIN_MENU, nullptr},
      {"3\n", TCFX_ALL_SELECTED, nullptr},
      {"4\n", TCFX_RETURN_TO_SECOND_LEVEL_MENU, nullptr},
      {"1\n", 2, first},
      {"2\n", 2, second},
      // Out of range and words: the menu again; end of input is 0.
      {"5\n-1\nx\n", TCFX_RETURN_TO_MAIN_MENU, nullptr},
      {"", TCFX_RETURN_TO_MAIN_MENU, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SDMTarget* out = untouched<SDMTarget>();
    std::string screen;
    EXPECT_EQ(plain(c.typed, d, &out, &screen), c.result);
    EXPECT_EQ(out, c.out != nullptr ? c.out : untouched<SDMTarget>());
    EXPECT_TRUE(has(screen, "    3:\tAll Target(s)\n\n")) << screen;
    EXPECT_TRUE(has(screen, "    4:\tReturn to Previous Menu\n")) << screen;
    // Only the row starting with "5" holds bad answers. 5 is past the last entry, 4, and with -1
    // and x that makes three errors, after which the input ends and the menu leaves as for 0.
    EXPECT_EQ(occurrences(screen, "Error: Invalid selection!\n"), std::string(c.typed).starts_with("5") ? 3 : 0);
  }
}

// Target types 0 and 12 both read as Disk, 1 as Tape, 8 as Changer and 13 as SAF-TE, while types
// without a name of their own, here 5 and 999, fall back to Device.
TEST_F(TargetMenus, RowsShowTypeStateAndFixedFieldsWithinTheirBounds) {
  SDMDevice* d = add({});
  struct Case {
    TargetSpec spec;
    const char* expected;
  } const cases[] = {
      {{.type = 0, .tag = 1}, "Disk  (Online)"},
      {{.type = 12, .tag = 2}, "Disk  (Online)"},
      {{.type = 1, .tag = 3}, "Tape  (Online)"},
      {{.type = 8, .tag = 4}, "Changer  (Online)"},
      {{.type = 13, .tag = 5}, "SAF-TE  (Online)"},
      {{.type = 5, .tag = 6}, "Device  (Online)"},
      {{.type = 999, .tag = 7, .online = false}, "Device  (Offline)"},
  };
  // Targets are appended at the tail of the port's list, so the case at index i becomes row i + 1.
  // The two special targets added after this loop are therefore rows 8 and 9.
  for (const auto& c : cases) target(d, c.spec);
  // Three letters then zero bytes; a product and revision that fill their
  // fields; a serial number the driver claims is longer than its field.
  SDMTarget* odd = target(d, {.tag = 8});
  std::memset(odd->TargetVendorID, 0, 8);
  std::memcpy(odd->TargetVendorID, "ABC", 3);
  // Exactly 16 characters, so the field has no terminating zero. The row must stop at the field's
  // width; otherwise the revision that follows in the expected text would not start on a clean
  // line. The four-character revision tests the same.
  std::memcpy(odd->TargetProductID, "PRODUCT-SIXTEEN!", 16);
  std::memcpy(odd->TargetRevision, "REV9", 4);
  std::memset(odd->SerialNumber, 'S', 64);
  // The claimed length of 4000 exceeds the 64 bytes filled above. The row is expected to show 63
  // of them, so the length in the record must be capped before it is used.
  odd->SerialSize = 4000;
  // Together with the cleared agent flags this makes row 8 Unconfigured. Row 7 has cleared agent
  // flags too but reads Offline, so those flags alone don't decide the state.
  odd->TargetMultipathControl = '@';
  odd->TargetAgentFlags = 0;
  SDMTarget* empty_serial = target(d, {.tag = 9});
  // The buffer still holds the default "SER-1" from the spec. The row must show an empty serial
  // number, which proves that the size decides and not the text in the buffer.
  empty_serial->SerialSize = 0;

  std::string screen;
  SDMTarget* out = nullptr;
  ASSERT_EQ(plain("0\n", d, &out, &screen), TCFX_RETURN_TO_MAIN_MENU);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(has(screen, std::to_string(i + 1) + ":\t" + cases[i].expected + "\n\t   Vendor")) << cases[i].expected;
  EXPECT_TRUE(has(screen, "8:\tDisk  (Unconfigured)")) << screen;
  EXPECT_TRUE(has(screen, "\n\t   Vendor                       : ABC\n\t   Product ID                   : "
                          "PRODUCT-SIXTEEN!\n\t   Product Rev                  : REV9\n"))
      << screen;
  // The newline right after the 63 letters matters: without it, a row printing 64 or more would
  // also match.
  EXPECT_TRUE(has(screen, "Serial Number                : " + std::string(63, 'S') + "\n")) << screen;
  EXPECT_TRUE(has(screen, "Serial Number                : \n\t   Node Name                    : "
                          "40-00-00-0E-1E-00-00-09\n\t   Port Name                    : 50-00-00-0E-1E-00-00-09\n\t"
                          "   Port ID                      : 01-02-09\n\n"))
      << screen;
}

// For a port of interface 3 the rows show the node name, port name and port ID of the port in
// place of those of the target, so two different targets give two rows with identical names.
TEST_F(TargetMenus, AVirtualPortsRowsCarryItsOwnNames) {
  SDMDevice* v = add({.interface = 3});
  // This gives the port an ID that can't be confused with the targets' own, which start with
  // 01-02.
  v->DevicePortProperty.PortID[0] = 0xAB;
  target(v, {.tag = 1});
  target(v, {.tag = 2});
  std::string screen;
  SDMTarget* out = nullptr;
  ASSERT_EQ(plain("0\n", v, &out, &screen), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(occurrences(screen, "Node Name                    : 20-00-00-0E-1E-00-00-01"), 2) << screen;
  EXPECT_EQ(occurrences(screen, "Port Name                    : 21-00-00-0E-1E-00-00-01"), 2) << screen;
  EXPECT_EQ(occurrences(screen, "Port ID                      : AB-00-00"), 2) << screen;
  // This is the start of the port names given to the targets, so finding it would mean a row fell
  // back to the target's record.
  EXPECT_FALSE(has(screen, "50-00-00-0E-1E")) << screen;
}

// Targets a and b are given opposite states for each feature, so one screen shows both forms of
// every state line.
TEST_F(TargetMenus, FeatureMembersShowTheirStateLinesAndExtraEntries) {
  SDMDevice* d = add({});
  SDMTarget* a = target(d, {.tag = 1});
  SDMTarget* b = target(d, {.tag = 2});
  b->BeaconControlFlags = 1;
  // Puts b on the disabled list for diagnostics. This has no visible effect until
  // bReadWriteBufferTest is set near the end of the test.
  ASSERT_EQ(AddDeviceToDisableList(b->DiscTargetProperty.PortWWN, 1, 0), 0);
  // Speeds recorded by the iiDMA menus, read as hexadecimal codes.
  ASSERT_EQ(AddTargetToBeaconTargetList(nullptr, a->DiscTargetProperty.PortWWN, "10", 0, 0), 0);
  // Code 5 has no speed to show, so b's row reads N/A although the target is recorded in the list,
  // while a's "10" reads 10 Gbps.
  ASSERT_EQ(AddTargetToBeaconTargetList(nullptr, b->DiscTargetProperty.PortWWN, "5", 0, 0), 0);
  using Member = int (*)(SDMDevice*, SDMTarget**);
  struct Case {
    Member menu;
    const char* typed;
    int result;
    std::vector<std::string> shown;
  } const cases[] = {
      {MENU_Display_Select_Targets_to_Diagnostics_For_HBA, "3\n", TCFX_RETURN_TO_PREV_MENU,
       {"Select a Target:", "    3:\tReturn to Previous Menu\n"}},
      {MENU_Display_Select_Targets_to_FlashBeacon_For_HBA, "3\n", TCFX_TARGET_BEACON_CMD,
       {"Target Beacon Menu", "Flash Beacon                 : No\n", "Flash Beacon                 : Yes\n",
        "    3:\tBeacon Selected Device(s)\n", "    4:\tReturn to Previous Menu\n"}},
      {MENU_Display_Select_Targets_to_FlashBeacon_For_HBA, "4\n", TCFX_RETURN_TO_PREV_MENU, {}},
      {MENU_Display_Select_Targets_to_Set_Link_Speed, "3\n", TCFX_APPLY_CHANGES,
       {"iiDMA Menu", "Intelligent Interleave Factor: 10 Gbps\n\n", "Intelligent Interleave Factor: N/A\n\n",
        "    3:\tApply Changes to selected Target(s)\n\n", "    4:\tReturn to Previous Menu\n"}},
      {MENU_Display_Select_Targets_to_Set_Link_Speed, "4\n", TCFX_RETURN_TO_PREV_MENU, {}},
      {MENU_Display_Select_Targets_to_Set_Link_Speed, "2\n", 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    SDMTarget* out = untouched<SDMTarget>();
    std::string screen;
    EXPECT_EQ(run(c.typed, [&] { return c.menu(d, &out); }, &screen), c.result);
    // The only case with a positive result types "2", which is b. The closing entries return codes
    // that aren't positive and leave the marker in place.
    EXPECT_EQ(out, c.result > 0 ? b : untouched<SDMTarget>());
    for (const auto& s : c.shown) EXPECT_TRUE(has(screen, s)) << s << "\n" << screen;
    // bReadWriteBufferTest is still 0 here, as SetUp left it, so even the diagnostics menu must
    // not show this line.
    EXPECT_FALSE(has(screen, "Diagnostics Option")) << screen;
  }
  // The flag is global, but the host clears it again in TearDown, so it doesn't leak into later
  // tests. The return code of the next run isn't of interest, only its rows.
  bReadWriteBufferTest = 1;
  std::string screen;
  SDMTarget* out = nullptr;
  // The expected texts below start at the port ID so that each state is tied to its target:
  // 01-02-01 is a, enabled, and 01-02-02 is b, disabled.
  run("0\n", [&] { return MENU_Display_Select_Targets_to_Diagnostics_For_HBA(d, &out); }, &screen);
  EXPECT_TRUE(has(screen, "Port ID                      : 01-02-01\n\t   Diagnostics Option           : Enabled\n"))
      << screen;
  EXPECT_TRUE(has(screen, "Port ID                      : 01-02-02\n\t   Diagnostics Option           : Disabled\n"))
      << screen;
}

// Entry numbers run on across the ports, while the number after the type restarts at 0 on each
// port: entries 1 and 2 are Disk 0 and Tape 1 of the first listed port, and entry 3 is Disk 0 of
// the second.
TEST_F(TargetMenus, AllPortsNumbersRowsPerPortAndSkipsEnginePorts) {
  add({.interface = 4});  // an FCoE engine port at the head, with a target of its own
  target(port(0), {.tag = 9});
  SDMDevice* p1 = add({.serial = "SN-B"});
  SDMDevice* p2 = add({.serial = "SN-C"});
  target(p1, {.type = 0, .tag = 1});
  target(p1, {.type = 1, .tag = 2});
  SDMTarget* last = target(p2, {.type = 12, .tag = 3});
  std::string screen;
  SDMDevice* device = untouched<SDMDevice>();
  SDMTarget* out = untouched<SDMTarget>();
  // The 3 returned is the total of targets over the listed ports, not the entry typed; the mode 0
  // case below types "1" and gets 3 as well. The engine port's target isn't counted.
  EXPECT_EQ(run("3\n", [&] { return MENU_Display_Select_Targets_From_ALL_HBAS(&device, &out, 1, "Target List"); },
                &screen),
            3);
  EXPECT_EQ(device, p2);
  EXPECT_EQ(out, last);
  EXPECT_TRUE(has(screen, "    All HBAs\n")) << screen;
  EXPECT_TRUE(has(screen, "    1:\tDisk 0 on ZV2562 (HBA Instance 1)\n")) << screen;
  EXPECT_TRUE(has(screen, "    2:\tTape 1 on ZV2562 (HBA Instance 1)\n")) << screen;
  EXPECT_TRUE(has(screen, "    3:\tDisk 0 on ZV2562 (HBA Instance 2)\n")) << screen;
  EXPECT_TRUE(has(screen, "    4:\tReturn to Previous Menu\n")) << screen;
  // These are the last bytes of the names of target 9, which sits on the engine port.
  EXPECT_FALSE(has(screen, "00-00-09")) << screen;
  EXPECT_FALSE(has(screen, "Interleave")) << screen;

  // Mode 1 closes the list with the way back alone, as entry 4. Mode 0 puts the apply entry at 4,
  // moves the way back to 5 and adds an interleave line to each row.
  struct Case {
    int mode;
    const char* typed;
    int result;
  } const cases[] = {
      {1, "4\n", TCFX_RETURN_TO_SECOND_LEVEL_MENU}, {1, "0\n", TCFX_RETURN_TO_MAIN_MENU},
      {0, "4\n", TCFX_APPLY_CHANGES},               {0, "5\n", TCFX_RETURN_TO_PREV_MENU},
      {0, "1\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    device = untouched<SDMDevice>();
    out = untouched<SDMTarget>();
    EXPECT_EQ(run(c.typed,
                  [&] { return MENU_Display_Select_Targets_From_ALL_HBAS(&device, &out, c.mode, "iiDMA Menu"); },
                  &screen),
              c.result);
    // Typing "1" picks the first row, which belongs to p1 because the engine port ahead of it
    // takes no entry number.
    EXPECT_EQ(device, c.result > 0 ? p1 : untouched<SDMDevice>());
    if (c.mode == 0) EXPECT_EQ(occurrences(screen, "Intelligent Interleave Factor: N/A\n\n"), 3) << screen;
  }
}

// The two early returns treat the output differently: without ports the target pointer is left
// alone, but with a port and no usable target it is cleared to null. Callers can't rely on null in
// both cases.
TEST_F(TargetMenus, AllPortsWithoutTargetsOrWithoutPorts) {
  SDMDevice* device = untouched<SDMDevice>();
  SDMTarget* out = untouched<SDMTarget>();
  std::string screen;
  EXPECT_EQ(run("1\n", [&] { return MENU_Display_Select_Targets_From_ALL_HBAS(&device, &out, 1, "T"); }, &screen),
            TCFX_NO_ADAPTER_PORTS);
  EXPECT_EQ(out, untouched<SDMTarget>());
  // An engine port counts as a port, so the answer changes from no adapter ports to no targets,
  // yet its target is still passed over.
  target(add({.interface = 4}), {.tag = 1});
  EXPECT_EQ(run("1\n", [&] { return MENU_Display_Select_Targets_From_ALL_HBAS(&device, &out, 1, "T"); }, &screen),
            TCFX_NO_TARGETS);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(screen, "");
}

TEST_F(TargetMenus, TheIidmaMenusPickTheirTargetsHere) {
  SDMDevice* d = add({});
  target(d, {.tag = 1});
  SDMTarget* second = target(d, {.tag = 2});
  // A pick is 0 to the iiDMA menus; the other codes pass unchanged.
  const zvsettings::IidmaPickers& p = zvsettings::iidma_pickers();
  SDMTarget* out = nullptr;
  // The same pick made directly through the menu would return 2, the number of targets. The picker
  // turns a positive count into 0, so the choice must be read from the output pointer.
  EXPECT_EQ(run("2\n", [&] { return p.targets_of_port(d, &out); }), 0);
  EXPECT_EQ(out, second);
  EXPECT_EQ(run("3\n", [&] { return p.targets_of_port(d, &out); }), TCFX_APPLY_CHANGES);
  SDMDevice* device = nullptr;
  out = nullptr;
  EXPECT_EQ(run("2\n", [&] { return p.targets_of_all_ports(&device, &out, 0, "iiDMA Menu (Advanced)"); }), 0);
  EXPECT_EQ(device, d);
  EXPECT_EQ(out, second);
  // With two targets in mode 0, entry 3 applies the changes and entry 4 goes back.
  EXPECT_EQ(run("4\n", [&] { return p.targets_of_all_ports(&device, &out, 0, "iiDMA Menu (Advanced)"); }),
            TCFX_RETURN_TO_PREV_MENU);
}

// ---- binding state

class BindingMenus : public menutest::TargetHost {
 protected:
  int binding(const std::string& typed, SDMDevice* d, SDMTarget** out, std::string* screen) {
    return run(typed, [&] { return MENU_Display_Select_Targets_For_Binding_On_HBA(d, out); }, screen);
  }
};

TEST_F(BindingMenus, PendingAndPersistentBindingsShowAndStayInTheRecords) {
  // The target starts with ID 7, the pending item has 21 and the persistent entry 33. With both
  // present the screen shows the pending 21, but the record ends with the persistent 33, so the
  // shown ID and the stored one can differ.
  struct Case {
    const char* name;
    bool pending;
    bool persistent;
    const char* bind;
    const char* id_line;
    // Expected TargetBindFlags after the menu: 0 when a pending item matches, otherwise 1, even if
    // the target is bound persistently.
    std::uint32_t flags;
    std::uint16_t id_after;
  } const cases[] = {
      {"pending only", true, false, "Yes", "Target ID                    : 21", 0, 21},
      {"persistent only", false, true, "Yes", "Target ID                    : 33", 1, 33},
      {"both", true, true, "Yes", "Target ID                    : 21", 0, 33},
      {"neither", false, false, "No", "Target ID                    : \n", 1, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty lists, since all of them use tag 7 and a leftover item would
    // match the next case's target. The device list is reset along with the records it points
    // into.
    FreeTargetItemList();
    FreePersistentDeviceList();
    records_.clear();
    targets_.clear();
    *GetMyDeviceList() = SDMDeviceList{};
    SDMDevice* d = add({});
    SDMTarget* t = target(d, {.tag = 7});
    if (c.pending) pending(7, 21);
    if (c.persistent) persistent(7, 33);
    std::string screen;
    SDMTarget* out = nullptr;
    EXPECT_EQ(binding("0\n", d, &out, &screen), TCFX_RETURN_TO_MAIN_MENU);
    EXPECT_TRUE(has(screen, std::string("Bind                         : ") + c.bind + "\n\t   " + c.id_line)) << screen;
    EXPECT_EQ(t->TargetBindFlags, c.flags);
    EXPECT_EQ(t->DiscTargetProperty.TargetID, c.id_after);
  }
}

// An ID of 300 can't be bound. The row still says Yes but shows 0, or nothing when the vendor
// reads N/A, while the record keeps 300.
TEST_F(BindingMenus, TargetIdsOutsideTheBindableRangeAndPortIdMatching) {
  SDMDevice* d = add({});
  target(d, {.tag = 1});
  SDMTarget* na = target(d, {.tag = 2, .vendor = "N/A     "});
  // Bound by port ID only: its names differ from the persistent entry's.
  target(d, {.tag = 3});
  persistent(1, 300);
  persistent(2, 300);
  // The entry shares the port ID and node name of target 3, and only its port name is altered, so
  // the row's answer depends on which key the driver's feature selects.
  persistent(3, 44, true);
  std::string screen;
  SDMTarget* out = nullptr;
  EXPECT_EQ(binding("0\n", d, &out, &screen), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_TRUE(has(screen, "01-02-01\n\t   Bind                         : Yes\n\t   Target ID                    : 0\n"))
      << screen;
  EXPECT_TRUE(has(screen, "01-02-02\n\t   Bind                         : Yes\n\t   Target ID                    : \n"))
      << screen;
  EXPECT_TRUE(has(screen, "01-02-03\n\t   Bind                         : No\n")) << screen;
  EXPECT_EQ(na->DiscTargetProperty.TargetID, 300);

  // The driver now answers that it doesn't bind by port name, so matching goes by port ID, and
  // target 3 becomes bound with ID 44.
  Features::by_port_name = 0;
  EXPECT_EQ(binding("0\n", d, &out, &screen), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_TRUE(has(screen, "01-02-03\n\t   Bind                         : Yes\n\t   Target ID                    : 44"))
      << screen;
  // A failed query binds by port name.
  Features::fails = true;
  // by_port_name is still 0 here, so the No comes from the fallback on a failed query and not from
  // the driver's answer.
  EXPECT_EQ(binding("0\n", d, &out, &screen), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_TRUE(has(screen, "01-02-03\n\t   Bind                         : No\n")) << screen;
}

// There is one target, so entry 1 is the pick and the closing entries start at 2. The pending
// request changes only the binding menu's closing entries: saving for selective LUN, aborting at 3
// for persistent binding.
TEST_F(BindingMenus, ClosingEntriesOfTheThreeMembers) {
  SDMDevice* d = add({});
  SDMTarget* t = target(d, {.tag = 1});
  struct Case {
    int request;  // 0 none, 1 selective LUN, 2 persistent binding
    int member;   // 0 binding, 1 selective LUN, 2 persistent binding
    const char* typed;
    int result;
    const char* shown;
  } const cases[] = {
      {0, 0, "2\n", TCFX_RETURN_TO_PREV_MENU, "    2:\tReturn to Previous Menu\n"},
      {1, 0, "2\n", TCFX_RETURN_TO_PREV_MENU_AND_SAVE, "    2:\tSave and Return to Previous Menu\n"},
      {2, 0, "3\n", TCFX_RETURN_TO_PREV_MENU, "    3:\tAbort and Return to Previous Menu\n"},
      {0, 0, "1\n", 1, "Select a Target:"},
      {0, 1, "2\n", TCFX_RETURN_TO_PREV_MENU, "Selective LUN Menu"},
      {0, 2, "2\n", TCFX_ALL_BINDING_TARGETS, "    2:\tAll Target(s)\n"},
      {0, 2, "3\n", TCFX_RETURN_TO_PREV_MENU, "    3:\tReturn to Previous Menu\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + std::to_string(c.member) + std::to_string(c.request));
    // Both globals are set anew for every case, so a request from one row can't reach the next.
    bSelectiveLUN = c.request == 1;
    bPersistentBinding = c.request == 2;
    SDMTarget* out = untouched<SDMTarget>();
    std::string screen;
    const int rc = run(
        c.typed,
        [&] {
          if (c.member == 1) return MENU_Display_Select_Targets_For_SelectiveLUN_On_HBA(d, &out, "Selective LUN Menu");
          if (c.member == 2) return MENU_Display_Select_Targets_For_PersitentBinding_On_HBA(d, &out, 1, "Bind");
          return MENU_Display_Select_Targets_For_Binding_On_HBA(d, &out);
        },
        &screen);
    EXPECT_EQ(rc, c.result);
    EXPECT_EQ(out, c.result > 0 ? t : untouched<SDMTarget>());
    EXPECT_TRUE(has(screen, c.shown)) << screen;
  }
}

// Mode 1 compares port names and mode 0 port IDs. The pending item has the names of target 6 with
// the port ID of target 5, so target 5 is unbound in the first run and bound to 77 in the second.
TEST_F(BindingMenus, ThePersistentBindingMenuMatchesPendingItemsByItsMode) {
  SDMDevice* d = add({});
  SDMTarget* t = target(d, {.tag = 5});
  // Another target's names with this target's port ID.
  const std::uint8_t id[3] = {1, 2, 5};
  pending(6, 77, id);
  // Its names do match target 5, so a menu that read the persistent list would say Yes in the
  // first run.
  persistent(5, 12);  // not read by this member
  std::string screen;
  SDMTarget* out = nullptr;
  run("0\n", [&] { return MENU_Display_Select_Targets_For_PersitentBinding_On_HBA(d, &out, 1, "B"); }, &screen);
  EXPECT_TRUE(has(screen, "Bind                         : No\n")) << screen;
  EXPECT_EQ(t->TargetBindFlags, 1u);
  // The driver's feature answer stays at binding by port name for both runs, so the change in the
  // result comes from the mode argument alone.
  run("0\n", [&] { return MENU_Display_Select_Targets_For_PersitentBinding_On_HBA(d, &out, 0, "B"); }, &screen);
  EXPECT_TRUE(has(screen, "Bind                         : Yes\n\t   Target ID                    : 77")) << screen;
  EXPECT_EQ(t->TargetBindFlags, 0u);
  EXPECT_EQ(t->DiscTargetProperty.TargetID, 77);
}

}  // namespace
