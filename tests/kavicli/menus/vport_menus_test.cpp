// The virtual port selection menus on a scripted console: a physical port
// whose virtual ports sit in chosen slots of its adapter entry, the labels
// and extra entries of each member, what each choice hands back, the marks
// and the editor of the names proposed for new virtual ports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "fabric/vport_ops.h"
#include "fabric/vport_options.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "menu_hosts.h"
#include "menus/vport_menus.h"

namespace {

using menutest::has;
using menutest::occurrences;

// Sets up one physical port twice, as the device record the menus are called with and as the
// adapter entry whose slots hold the virtual ports. Tests add ports with vport() and then run a
// menu through menu(), which feeds it typed lines and collects the screen.
class VPortMenus : public menutest::MenuHost {
 protected:
  void SetUp() override {
    MenuHost::SetUp();
    InitAdapterList();
    physical_ = add({});
    phys_ = CreateNewAdapter();
    // The device and the adapter entry carry the same node and port names, which links the two
    // records. The port name is the 21-00-00-0E-1E-00-00-01 seen in the screen texts.
    std::memcpy(phys_->WWNN, physical_->DeviceNodeProperty.WWN, 8);
    std::memcpy(phys_->WWPN, physical_->DevicePortProperty.WWN, 8);
    std::snprintf(phys_->SerialNumber, sizeof phys_->SerialNumber, "SN-A");
    phys_->InterfaceType = 1;
    phys_->DeviceID = 0x2532;
    ASSERT_EQ(AddAdapterToAdapterList(phys_), 0);
  }
  void TearDown() override {
    // The adapter list and the array of proposed names are global, so both are emptied before the
    // base fixture is taken down. Otherwise the next test would start with these ports.
    RemoveAllAdaptersFromAdapterList();
    initVPortWWNArray();
    MenuHost::TearDown();
  }
  // A virtual port in slot id; bound: its VF, -1 for none.
  AdapterEntry* vport(std::uint16_t id, std::int16_t bound = -1, std::uint8_t mark = 0) {
    AdapterEntry* e = CreateNewAdapter();
    // The slot id is the second byte of both names, so each port can be told apart on the screen:
    // slot 7 gives 21-07-00-0E-1E-00-00-01.
    const std::uint8_t pn[8] = {0x21, static_cast<std::uint8_t>(id), 0, 0x0E, 0x1E, 0, 0, 1};
    const std::uint8_t nn[8] = {0x20, static_cast<std::uint8_t>(id), 0, 0x0E, 0x1E, 0, 0, 1};
    std::memcpy(e->WWPN, pn, 8);
    std::memcpy(e->WWNN, nn, 8);
    std::snprintf(e->SerialNumber, sizeof e->SerialNumber, "SN-A");
    std::snprintf(e->Model, sizeof e->Model, "ZV2562");
    e->InterfaceType = 3;
    e->vPortId = id;
    e->vSANBound = bound;
    // This field is the mark that the multi-port menus show, toggle and clear.
    e->ConfigStatus = mark;
    e->DeviceID = 0x2532;
    // A slot holds just the eight bytes of a port name, not the entry itself. The entry added
    // below carries the same name, and a slot whose name matches no entry is not listed.
    phys_->WindowsVPortArray[id] = static_cast<std::uint8_t*>(CoreZMalloc(8));
    std::memcpy(phys_->WindowsVPortArray[id], pn, 8);
    EXPECT_EQ(AddAdapterToAdapterList(e), 0);
    return e;
  }
  // The screen pointer may be left out by tests that check just the result and the marks.
  template <typename F>
  int menu(const std::string& typed, F&& call, std::string* screen = nullptr) {
    return run(typed, std::forward<F>(call), screen);
  }

  SDMDevice* physical_ = nullptr;
  AdapterEntry* phys_ = nullptr;
};

using SlotMenu = int (*)(SDMDevice*, AdapterEntry**);
// These wrappers give menus with different parameters one signature, so that a table or loop can
// run them all. A last argument of 1 in the next wrapper adds the "All vPorts" entry.
int marked(SDMDevice* p, AdapterEntry** out) { return MENU_Display_VPorts_Selection(p, out, "vPort Menu", 0); }
int marked_all(SDMDevice* p, AdapterEntry** out) { return MENU_Display_VPorts_Selection(p, out, "vPort Menu", 1); }
int old_form(SDMDevice* p, AdapterEntry** out) { return MENU_Display_VPorts_Selection_Old(p, out, "vPort Menu"); }
int qos(SDMDevice* p, AdapterEntry** out) { return MENU_Display_VPorts_QoS_Selection(p, out, "QoS Menu", 0); }
// The last argument is the mode. With two ports, mode 0 offers only Return after them, mode 1 adds
// the select-all entry before it, and mode 2 adds Proceed as well, making five entries.
int multi1(SDMDevice* p, AdapterEntry** out) { return MENU_Display_MultiVPorts_Selection(p, out, "Multi", 1); }
int multi2(SDMDevice* p, AdapterEntry** out) { return MENU_Display_MultiVPorts_Selection(p, out, "Multi", 2); }
int multi0(SDMDevice* p, AdapterEntry** out) { return MENU_Display_MultiVPorts_Selection(p, out, "Multi", 0); }

TEST_F(VPortMenus, PortWithoutVirtualPortsIsRefusedBeforeAnyScreen) {
  // A slot naming no entry, and one with an invalid name, count as none.
  phys_->WindowsVPortArray[3] = static_cast<std::uint8_t*>(CoreZMalloc(8));
  // A name of eight 0xFF bytes is not a valid one, so the slot is in use and still does not count
  // as a virtual port.
  std::memset(phys_->WindowsVPortArray[3], 0xFF, 8);
  for (SlotMenu m : {marked, marked_all, old_form, qos, multi1, multi2, multi0}) {
    std::string screen;
    AdapterEntry* out = nullptr;
    // The typed text is empty because the refusal comes before any prompt. All seven forms must
    // give the same result and the same single line.
    EXPECT_EQ(menu("", [&] { return m(physical_, &out); }, &screen), TCFX_NO_VPORTS);
    EXPECT_EQ(screen, "Selected HBA 21-00-00-0E-1E-00-00-01 does not have any virtual ports\n");
    // Without a device there is no port to name in a message, so the menus just go back instead of
    // reporting TCFX_NO_VPORTS.
    EXPECT_EQ(m(nullptr, &out), TCFX_RETURN_TO_PREV_MENU);
  }
}

TEST_F(VPortMenus, SlotsListInOrderUnderOneAdapterHeader) {
  AdapterEntry* v2 = vport(2);
  AdapterEntry* v7 = vport(7, 4);
  std::string screen;
  AdapterEntry* out = nullptr;
  // The typed number is the position in the list, not the slot: 2 picks vPort 7. The result 3
  // equals the number of entries, two ports and Return, while the port itself comes back through
  // out.
  EXPECT_EQ(menu("2\n", [&] { return old_form(physical_, &out); }, &screen), 3);
  EXPECT_EQ(out, v7);
  // Both ports belong to one adapter, so the model line is printed once above them and not again
  // for the second port.
  EXPECT_EQ(occurrences(screen, "HBA Model ZV2562"), 1) << screen;
  EXPECT_TRUE(has(screen, "    HBA Model ZV2562\n      1: vPort  2: WWPN: 21-02-00-0E-1E-00-00-01 ")) << screen;
  EXPECT_TRUE(has(screen, "\n      2: vPort  7 Bound VF 4: WWPN: 21-07-00-0E-1E-00-00-01 ")) << screen;
  EXPECT_TRUE(has(screen, "      3: Return to Previous Menu\n")) << screen;
  EXPECT_FALSE(has(screen, "[ ]"));

  // The two ports are entries 1 and 2, so extra entries start at 3 and move Return down to 4 where
  // there is one. In the "9\n-1\nx\n0\n" row the first three inputs are refused and asked again,
  // then 0 leads to the main menu. The QoS menu returns 0 for a chosen port, where the others
  // return their entry count.
  struct Case {
    SlotMenu m;
    const char* typed;
    int result;
    AdapterEntry* chosen;
    const char* shown;
  } const cases[] = {
      {marked, "1\n", 3, v2, " [ ]"},
      {marked, "3\n", TCFX_RETURN_TO_PREV_MENU, nullptr, "      3: Return to Previous Menu\n"},
      {marked_all, "1\n", 4, v2, "  3: All vPorts\n"},
      {marked_all, "3\n", TCFX_ALL_SELECTED, nullptr, "      4: Return to Previous Menu\n"},
      {old_form, "9\n-1\nx\n0\n", TCFX_RETURN_TO_MAIN_MENU, nullptr, "Error: Invalid selection!"},
      {qos, "2\n", 0, v7, "      3: Apply QoS Settings\n"},
      {qos, "3\n", TCFX_APPLY_QOS, nullptr, "      4: Return to Previous Menu\n"},
      {multi0, "1\n", 3, v2, "      3: Return to Previous Menu\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Cleared for each row, since a port left from the row before would fail the rows that expect
    // none.
    out = nullptr;
    EXPECT_EQ(menu(c.typed, [&] { return c.m(physical_, &out); }, &screen), c.result);
    EXPECT_EQ(out, c.chosen);
    EXPECT_TRUE(has(screen, c.shown)) << screen;
  }
}

// Slot 14 is the last one the QoS menu lists. Slot 15 takes up no number, so Apply follows
// directly as entry 2.
TEST_F(VPortMenus, QoSListStopsAtTheQoSLimit) {
  vport(14);
  vport(15);
  std::string screen;
  AdapterEntry* out = nullptr;
  EXPECT_EQ(menu("0\n", [&] { return qos(physical_, &out); }, &screen), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_TRUE(has(screen, "vPort 14:")) << screen;
  EXPECT_FALSE(has(screen, "vPort 15:")) << screen;
  EXPECT_TRUE(has(screen, "      2: Apply QoS Settings\n      3: Return to Previous Menu\n")) << screen;
}

// The marks live in the adapter entries, not in the menu, so they last from one call to the next.
// Each step below starts from the marks the step before has left, and their order matters.
TEST_F(VPortMenus, MarksAreToggledSetAndCleared) {
  AdapterEntry* v2 = vport(2, -1, 1);
  AdapterEntry* v7 = vport(7, 3, 1);
  std::string screen;
  AdapterEntry* out = nullptr;
  // Everything marked: the select-all entry clears the marks.
  EXPECT_EQ(menu("3\n", [&] { return multi2(physical_, &out); }, &screen), 5);
  // The label follows the marks: with both ports marked the entry offers to deselect, and with
  // none marked it reads Select All.
  EXPECT_TRUE(has(screen, "  3: Deselect All")) << screen;
  EXPECT_TRUE(has(screen, "  4: Proceed")) << screen;
  EXPECT_TRUE(has(screen, "Bound VF 3: WWPN: 21-07-00-0E-1E-00-00-01 ")) << screen;
  EXPECT_EQ(v2->ConfigStatus + v7->ConfigStatus, 0);
  // Nothing marked: Proceed refuses.
  EXPECT_EQ(menu("4\n", [&] { return multi2(physical_, &out); }, &screen), TCFX_NONE_MARKED);
  EXPECT_TRUE(has(screen, "  3: Select All")) << screen;
  // A chosen port is toggled, then Proceed goes on.
  EXPECT_EQ(menu("2\n", [&] { return multi2(physical_, &out); }), 5);
  // Entry 2 is vPort 7, whose mark goes from 0 to 1. The menu returns after one toggle, so a
  // caller has to run it again for the next choice.
  EXPECT_EQ(out, v7);
  EXPECT_EQ(v7->ConfigStatus, 1);
  EXPECT_EQ(menu("4\n", [&] { return multi2(physical_, &out); }, &screen), TCFX_PROCEED);
  EXPECT_TRUE(has(screen, "21-07-00-0E-1E-00-00-01 ")) << screen;
  // Leaving clears every mark in the select-all modes.
  EXPECT_EQ(menu("4\n", [&] { return multi1(physical_, &out); }), TCFX_RETURN_TO_PREV_MENU);
  // Mode 1 has no Proceed entry, so 4 is Return here. The mark set on vPort 7 above must be gone
  // afterwards.
  EXPECT_EQ(v7->ConfigStatus, 0);
  EXPECT_EQ(menu("3\n", [&] { return multi1(physical_, &out); }), 4);
  // Both marks were 0, so select-all sets two. The result 4 is again the entry count: two ports,
  // select-all and Return.
  EXPECT_EQ(v2->ConfigStatus + v7->ConfigStatus, 2);
}

TEST_F(VPortMenus, ProposedNamesAreEditedByteByByte) {
  std::string screen;
  // No names have been proposed at this point, and an empty array is reported as an adapter that
  // can take no more virtual ports.
  EXPECT_EQ(menu("", [&] { return MENU_VPortsDisplayMenu(physical_, "vPort WWN"); }, &screen), TCFX_NO_VPORTS);
  EXPECT_TRUE(has(screen, "Selected HBA 21-00-00-0E-1E-00-00-01 already has the max number of vPorts!\n"));

  initVPortWWNArray();
  // Proposes three names that differ in their second byte alone: 0x10, 0x11 and 0x12. The array
  // stores that byte, and the menu builds the rest from the physical port's name.
  for (int i = 0; i < 3; ++i) updateVPortWWNArray(i, 0x10 + i);
  // The rows run on one array, so the 0x2A stored by the fourth row is still there in the last
  // two. A blank line ends the editing without a change. One digit is too few for a byte. The 12
  // typed in the second row is already the byte of the third name, and it and "zz" together give
  // just one invalid message.
  struct Case {
    const char* typed;
    int result;
    std::vector<int> after;
    int invalid;
    int aborted;
  } const cases[] = {
      {"2\n2\n\n", TCFX_RETURN_TO_CURR_MENU, {0x10, 0x11, 0x12}, 1, 1},
      {"2\n12\nzz\n\n", TCFX_RETURN_TO_CURR_MENU, {0x10, 0x11, 0x12}, 1, 1},
      // Three digits that make no byte are refused, not cut to two.
      {"2\n1ff\n\n", TCFX_RETURN_TO_CURR_MENU, {0x10, 0x11, 0x12}, 1, 1},
      {"2\n2a\n", TCFX_RETURN_TO_CURR_MENU, {0x10, 0x2A, 0x12}, 0, 0},
      {"4\n", TCFX_PROCEED, {0x10, 0x2A, 0x12}, 0, 0},
      {"5\n", TCFX_RETURN_TO_PREV_MENU, {0x10, 0x2A, 0x12}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(menu(c.typed, [&] { return MENU_VPortsDisplayMenu(physical_, "vPort WWN"); }, &screen), c.result);
    const std::int32_t* bytes = GetVPortWWNArray();
    // Three bytes are compared because three names were proposed; a refused input must leave them
    // all as they were.
    EXPECT_EQ(std::vector<int>(bytes, bytes + 3), c.after);
    EXPECT_EQ(occurrences(screen, "Invalid WWN detected. Please check your inputs and try again\n"), c.invalid)
        << screen;
    EXPECT_EQ(occurrences(screen, "Save configuration aborted (No changes)!\n"), c.aborted);
  }
  // The screen is the one of the last row, so these lines show the list as it stands after the
  // edit.
  EXPECT_TRUE(has(screen, "      1: 21-10-00-0E-1E-00-00-01 \n")) << screen;
  EXPECT_TRUE(has(screen, "      4: Commit\n      5: Return to Previous Menu\n")) << screen;
  // Here just the prompt matters: [XX] stands where the edited byte goes and [10] is its present
  // value. The blank line then leaves the editor.
  menu("1\n\n", [&] { return MENU_VPortsDisplayMenu(physical_, "vPort WWN"); }, &screen);
  EXPECT_TRUE(has(screen, "Enter the new WWN (21-[XX]-00-0e-1E-00-00-01) [10]: ")) << screen;
}

// The driver's virtual port records: slot i answers when used, any other
// slot answers "Command not supported".
struct FakeSlots {
  // The members are static because the driver table takes a plain function pointer, which has no
  // object to go with it.
  static inline VPORT_INFO slots[126];
  static inline bool used[126];
  static std::uint32_t getinfo(std::int32_t, std::uint32_t index, VPORT_INFO* info) {
    // The bound is tested first, so an index of 126 or more never reaches the arrays.
    if (index >= 126 || !used[index]) return 0x20000066;
    *info = slots[index];
    return 0;
  }
};

// Puts FakeSlots in place of the driver's record call, so the ports listed come from the driver's
// answers and not from the slots of the adapter entry.
class DriverVPortMenus : public VPortMenus {
 protected:
  void SetUp() override {
    VPortMenus::SetUp();
    // Static flags outlast a test, so slots used by an earlier one must be switched off. The old
    // records may stay, as they are not read while their flag is false.
    for (bool& u : FakeSlots::used) u = false;
    // Starts from the table in force and changes one call, which leaves the other driver calls as
    // they were. Setting the table returns the former one, kept for TearDown.
    zvfabric::VPortDriverCalls calls = zvfabric::vport_driver();
    calls.vport_getinfo = FakeSlots::getinfo;
    saved_ = zvfabric::set_vport_driver(&calls);
  }
  void TearDown() override {
    zvfabric::set_vport_driver(&saved_);
    VPortMenus::TearDown();
  }
  // A virtual port device reported by the driver in slot with this id.
  SDMDevice* reported(std::uint32_t slot, std::uint32_t id) {
    SDMDevice* d = add({.interface = 3});
    FakeSlots::used[slot] = true;
    // Bits above the low half are set on purpose: an id of 5 is stored as 0x10005, and the menus
    // must show and store 5.
    FakeSlots::slots[slot].id = 0x10000 | id;
    // The port name ties the driver's record to the device added above, which is how the menu can
    // hand that device back.
    std::memcpy(FakeSlots::slots[slot].wwpn, d->DevicePortProperty.WWN, 8);
    return d;
  }
  zvfabric::VPortDriverCalls saved_{};
};

using DriverMenu = int (*)(SDMDevice*, SDMDevice**, const char*);

TEST_F(DriverVPortMenus, DriverReportedPortsAreListedAndTakeTheirIds) {
  for (DriverMenu m : {MENU_Display_Select_Virtual_HBA, MENU_Display_Select_Phys_Virtual_HBA}) {
    std::string screen;
    SDMDevice* out = nullptr;
    // Unlike the slot menus, these two still open when there is no virtual port. Return is then
    // the only entry and has number 1.
    EXPECT_EQ(menu("1\n", [&] { return m(physical_, &out, "vPorts"); }, &screen), TCFX_RETURN_TO_PREV_MENU);
    EXPECT_TRUE(has(screen, "\n\n      1: Return to Previous Menu\n")) << screen;
    EXPECT_EQ(m(nullptr, &out, "vPorts"), TCFX_FAILURE);
  }
  // Slot and id differ for both ports, so a menu that showed the slot number would fail: the label
  // must read vPort 5, not vPort 3.
  SDMDevice* v3 = reported(3, 5);
  SDMDevice* v7 = reported(7, 9);
  // A chosen port gives 2 here, the number of virtual ports, although the list has three entries
  // with Return.
  struct Case {
    DriverMenu m;
    const char* typed;
    int result;
    SDMDevice* chosen;
    const char* shown;
  } const cases[] = {
      {MENU_Display_Select_Virtual_HBA, "2\n", 2, v7, "HBA Model ZV2562\n      1: vPort  5: WWPN: 21-00-00-0E-1E-00-00-02 "},
      {MENU_Display_Select_Virtual_HBA, "3\n", TCFX_RETURN_TO_PREV_MENU, nullptr, "      3: Return to Previous Menu\n"},
      {MENU_Display_Select_Phys_Virtual_HBA, "1\n", 2, v3, " 2: vPort  9: WWPN: 21-00-00-0E-1E-00-00-03 "},
      {MENU_Display_Select_Phys_Virtual_HBA, "0\n", TCFX_RETURN_TO_MAIN_MENU, nullptr, "      3: Return"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Wipes what the menu of the previous row left in the records, so the ids checked below must
    // have been written by this call.
    v3->DeviceNodeProperty.NumberOfPorts = 0;
    v7->DeviceNodeProperty.NumberOfPorts = 0;
    std::string screen;
    SDMDevice* out = nullptr;
    EXPECT_EQ(menu(c.typed, [&] { return c.m(physical_, &out, "vPorts"); }, &screen), c.result);
    EXPECT_EQ(out, c.chosen);
    EXPECT_TRUE(has(screen, c.shown)) << screen;
    // The driver's ids are written into the device records.
    EXPECT_EQ(GetVirtualPortID(v3), 5);
    EXPECT_EQ(GetVirtualPortID(v7), 9);
  }
}

TEST_F(VPortMenus, AdapterPortSelectionListsThePortsOfOneAdapter) {
  // The second port shares the first one's adapter, while the third has another serial number and
  // so stands on an adapter of its own.
  SDMDevice* second = add({});
  SDMDevice* lone = add({.serial = "SN-B"});
  SDMDevice* out = nullptr;
  std::string screen;
  // An adapter with a single port leaves nothing to choose: the port is handed back at once, with
  // no prompt and an empty screen.
  EXPECT_EQ(menu("", [&] { return MENU_DisplayAdapterPortSelection(lone, &out, "Flash Update Menu", 0); }, &screen),
            TCFX_NONE_MARKED);
  EXPECT_EQ(out, lone);
  EXPECT_EQ(screen, "");
  EXPECT_EQ(MENU_DisplayAdapterPortSelection(nullptr, &out, "Flash Update Menu", 0), TCFX_NO_ADAPTER_PORTS);

  // The 7 is out of range and asked again before 0 is taken. All Ports hands back the port the
  // menu was called with, so the caller still has a device of that adapter. A chosen port gives 0.
  struct Case {
    const char* typed;
    int result;
    SDMDevice* chosen;
  } const cases[] = {
      {"7\n0\n", TCFX_RETURN_TO_MAIN_MENU, nullptr},
      {"2\n", 0, second},
      {"3\n", TCFX_ALL_SELECTED, physical_},
      {"4\n", TCFX_RETURN_TO_SECOND_LEVEL_MENU, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    out = nullptr;
    EXPECT_EQ(menu(c.typed, [&] { return MENU_DisplayAdapterPortSelection(physical_, &out, "Flash Update Menu", 0); },
                   &screen),
              c.result);
    EXPECT_EQ(out, c.chosen);
  }
  EXPECT_EQ(occurrences(screen, "HBA Model ZV2562"), 1) << screen;
  EXPECT_TRUE(has(screen, "  3: All Ports\n      4: Return to Previous Menu\n")) << screen;
  // The lone port was the third device added, so its name ends in 00-00-03 and must not appear in
  // this adapter's list.
  EXPECT_FALSE(has(screen, "00-00-03")) << screen;
}

}  // namespace
