// The virtual port selection menus on a scripted console: a physical port
// whose virtual ports sit in chosen slots of its adapter entry, the labels
// and extra entries of each member, what each choice hands back, the marks
// and the editor of the names proposed for new virtual ports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "fabric/vport_options.h"
#include "fcmodel/list/adapterlist.h"
#include "menu_hosts.h"
#include "menus/vport_menus.h"

namespace {

using menutest::has;
using menutest::occurrences;

// Plays typed input into the virtual port menus and checks the returned code, the entry handed
// back through the out pointer and the screen text. SetUp describes one physical port twice, as a
// device record and as an adapter entry with the same names, and vport() hangs virtual ports on
// that entry. A menu finds a virtual port through its slot in the physical entry and a list entry
// with the same WWPN, so both have to be filled. Marks are kept in the entries' ConfigStatus and
// last from one menu call to the next.
class VPortMenus : public menutest::MenuHost {
 protected:
  void SetUp() override {
    MenuHost::SetUp();
    InitAdapterList();
    physical_ = add({});
    phys_ = CreateNewAdapter();
    // Both descriptions carry the same names, so the device record given to a menu can be matched
    // with this entry.
    std::memcpy(phys_->WWNN, physical_->DeviceNodeProperty.WWN, 8);
    std::memcpy(phys_->WWPN, physical_->DevicePortProperty.WWN, 8);
    std::snprintf(phys_->SerialNumber, sizeof phys_->SerialNumber, "SN-A");
    // 1 stands for the physical port's entry; vport() gives its entries 3.
    phys_->InterfaceType = 1;
    phys_->DeviceID = 0x2532;
    // A fatal failure in SetUp makes GoogleTest skip the test body, which would otherwise run with
    // an entry that is in no list.
    ASSERT_EQ(AddAdapterToAdapterList(phys_), 0);
  }
  void TearDown() override {
    // Tests free no entry themselves; once added, entries are left to the list until this call.
    // The array of proposed names is global as well and is reset for the next test.
    RemoveAllAdaptersFromAdapterList();
    initVPortWWNArray();
    MenuHost::TearDown();
  }
  // A virtual port in slot id; bound: its VF, -1 for none.
  AdapterEntry* vport(std::uint16_t id, std::int16_t bound = -1, std::uint8_t mark = 0) {
    AdapterEntry* e = CreateNewAdapter();
    // id is the slot index, the vPortId and the second byte of both names, so vport(7) gets the
    // WWPN 21-07-00-0E-1E-00-00-01 and no two slots share a name.
    const std::uint8_t pn[8] = {0x21, static_cast<std::uint8_t>(id), 0, 0x0E, 0x1E, 0, 0, 1};
    const std::uint8_t nn[8] = {0x20, static_cast<std::uint8_t>(id), 0, 0x0E, 0x1E, 0, 0, 1};
    std::memcpy(e->WWPN, pn, 8);
    std::memcpy(e->WWNN, nn, 8);
    std::snprintf(e->SerialNumber, sizeof e->SerialNumber, "SN-A");
    std::snprintf(e->Model, sizeof e->Model, "ZV2562");
    e->InterfaceType = 3;
    e->vPortId = id;
    e->vSANBound = bound;
    e->ConfigStatus = mark;
    e->DeviceID = 0x2532;
    // The slot gets its own eight-byte copy of the WWPN on the heap, since pn ends with this
    // function. id must be a valid index of the array.
    phys_->WindowsVPortArray[id] = static_cast<std::uint8_t*>(CoreZMalloc(8));
    std::memcpy(phys_->WindowsVPortArray[id], pn, 8);
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(AddAdapterToAdapterList(e), 0);
    return e;
  }
  template <typename F>
  int menu(const std::string& typed, F&& call, std::string* screen = nullptr) {
    return run(typed, std::forward<F>(call), screen);
  }

  SDMDevice* physical_ = nullptr;
  AdapterEntry* phys_ = nullptr;
};

using SlotMenu = int (*)(SDMDevice*, AdapterEntry**);
// The last argument adds the "All vPorts" entry when it is 1. With two ports that moves Return to
// Previous Menu from 3 to 4.
int marked(SDMDevice* p, AdapterEntry** out) { return MENU_Display_VPorts_Selection(p, out, "vPort Menu", 0); }
int marked_all(SDMDevice* p, AdapterEntry** out) { return MENU_Display_VPorts_Selection(p, out, "vPort Menu", 1); }
int old_form(SDMDevice* p, AdapterEntry** out) { return MENU_Display_VPorts_Selection_Old(p, out, "vPort Menu"); }
int qos(SDMDevice* p, AdapterEntry** out) { return MENU_Display_VPorts_QoS_Selection(p, out, "QoS Menu", 0); }
// The last argument is the mode. With two ports, mode 0 has Return at 3, mode 1 has select-all at
// 3 and Return at 4, and mode 2 has select-all at 3 and Proceed at 4.
int multi1(SDMDevice* p, AdapterEntry** out) { return MENU_Display_MultiVPorts_Selection(p, out, "Multi", 1); }
int multi2(SDMDevice* p, AdapterEntry** out) { return MENU_Display_MultiVPorts_Selection(p, out, "Multi", 2); }
int multi0(SDMDevice* p, AdapterEntry** out) { return MENU_Display_MultiVPorts_Selection(p, out, "Multi", 0); }

// The typed input is empty and the screen is compared as a whole, so a menu that drew a heading
// before noticing that there is nothing to list would fail. A null device is answered with
// TCFX_RETURN_TO_PREV_MENU instead.
TEST_F(VPortMenus, PortWithoutVirtualPortsIsRefusedBeforeAnyScreen) {
  // A slot naming no entry, and one with an invalid name, count as none.
  phys_->WindowsVPortArray[3] = static_cast<std::uint8_t*>(CoreZMalloc(8));
  // The slot is not null but names no list entry, so a menu that merely counted non-null slots
  // would find one port here.
  std::memset(phys_->WindowsVPortArray[3], 0xFF, 8);
  for (SlotMenu m : {marked, marked_all, old_form, qos, multi1, multi2, multi0}) {
    std::string screen;
    AdapterEntry* out = nullptr;
    EXPECT_EQ(menu("", [&] { return m(physical_, &out); }, &screen), TCFX_NO_VPORTS);
    EXPECT_EQ(screen, "Selected HBA 21-00-00-0E-1E-00-00-01 does not have any virtual ports\n");
    EXPECT_EQ(m(nullptr, &out), TCFX_RETURN_TO_PREV_MENU);
  }
}

// Menu numbers count the listed ports, not the slots: slots 2 and 7 become entries 1 and 2, so
// typing 2 hands back v7.
TEST_F(VPortMenus, SlotsListInOrderUnderOneAdapterHeader) {
  AdapterEntry* v2 = vport(2);
  AdapterEntry* v7 = vport(7, 4);
  std::string screen;
  AdapterEntry* out = nullptr;
  // For a chosen port the result is the number of the menu's last entry, not of the choice: two
  // ports plus Return give 3, and marked_all with one more entry gives 4. The QoS menu differs and
  // returns 0.
  EXPECT_EQ(menu("2\n", [&] { return old_form(physical_, &out); }, &screen), 3);
  EXPECT_EQ(out, v7);
  EXPECT_EQ(occurrences(screen, "HBA Model ZV2562"), 1) << screen;
  EXPECT_TRUE(has(screen, "    HBA Model ZV2562\n      1: vPort  2: WWPN: 21-02-00-0E-1E-00-00-01 ")) << screen;
  EXPECT_TRUE(has(screen, "\n      2: vPort  7 Bound VF 4: WWPN: 21-07-00-0E-1E-00-00-01 ")) << screen;
  EXPECT_TRUE(has(screen, "      3: Return to Previous Menu\n")) << screen;
  EXPECT_FALSE(has(screen, "[ ]"));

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
    // Cleared for each row, so that an expected null means this call handed back no port and not
    // that an old pointer was lost.
    out = nullptr;
    EXPECT_EQ(menu(c.typed, [&] { return c.m(physical_, &out); }, &screen), c.result);
    EXPECT_EQ(out, c.chosen);
    EXPECT_TRUE(has(screen, c.shown)) << screen;
  }
}

// Slot 14 is the last one listed. Slot 15 is filled but left out, and the extra entries follow
// directly as 2 and 3 without a gap.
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

// The steps build on each other and cannot be reordered: both ports start marked, are cleared, v7
// is marked alone, Proceed accepts it, leaving clears it, and select-all marks both.
TEST_F(VPortMenus, MarksAreToggledSetAndCleared) {
  AdapterEntry* v2 = vport(2, -1, 1);
  AdapterEntry* v7 = vport(7, 3, 1);
  std::string screen;
  AdapterEntry* out = nullptr;
  // Everything marked: the select-all entry clears the marks.
  EXPECT_EQ(menu("3\n", [&] { return multi2(physical_, &out); }, &screen), 5);
  EXPECT_TRUE(has(screen, "  3: Deselect All")) << screen;
  EXPECT_TRUE(has(screen, "  4: Proceed")) << screen;
  EXPECT_TRUE(has(screen, "Bound VF 3: WWPN: 21-07-00-0E-1E-00-00-01 ")) << screen;
  // The sum stands for both marks at once: 0 means neither is set, and 2 at the end means both
  // are.
  EXPECT_EQ(v2->ConfigStatus + v7->ConfigStatus, 0);
  // Nothing marked: Proceed refuses.
  EXPECT_EQ(menu("4\n", [&] { return multi2(physical_, &out); }, &screen), TCFX_NONE_MARKED);
  EXPECT_TRUE(has(screen, "  3: Select All")) << screen;
  // A chosen port is toggled, then Proceed goes on.
  EXPECT_EQ(menu("2\n", [&] { return multi2(physical_, &out); }), 5);
  EXPECT_EQ(out, v7);
  EXPECT_EQ(v7->ConfigStatus, 1);
  EXPECT_EQ(menu("4\n", [&] { return multi2(physical_, &out); }, &screen), TCFX_PROCEED);
  EXPECT_TRUE(has(screen, "21-07-00-0E-1E-00-00-01 ")) << screen;
  // Leaving clears every mark in the select-all modes.
  EXPECT_EQ(menu("4\n", [&] { return multi1(physical_, &out); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(v7->ConfigStatus, 0);
  EXPECT_EQ(menu("3\n", [&] { return multi1(physical_, &out); }), 4);
  EXPECT_EQ(v2->ConfigStatus + v7->ConfigStatus, 2);
}

TEST_F(VPortMenus, ProposedNamesAreEditedByteByByte) {
  std::string screen;
  // No name has been proposed yet, which the editor reports as no room for more virtual ports,
  // returning before it needs input.
  EXPECT_EQ(menu("", [&] { return MENU_VPortsDisplayMenu(physical_, "vPort WWN"); }, &screen), TCFX_NO_VPORTS);
  EXPECT_TRUE(has(screen, "Selected HBA 21-00-00-0E-1E-00-00-01 already has the max number of vPorts!\n"));

  initVPortWWNArray();
  // Only the byte that varies is stored. The menu puts it into the physical port's WWPN as the
  // second byte, so 0x10 is shown as 21-10-00-0E-1E-00-00-01.
  for (int i = 0; i < 3; ++i) updateVPortWWNArray(i, 0x10 + i);
  // The rows share one array, so the 2A stored by the third is still expected in the later ones.
  // Input is hexadecimal, and a single digit is refused. In the second row 12, which the third
  // name already has, is not taken either, yet the invalid message is counted once; the empty line
  // then gives up the edit.
  struct Case {
    const char* typed;
    int result;
    std::vector<int> after;
    int invalid;
    int aborted;
  } const cases[] = {
      {"2\n2\n\n", TCFX_RETURN_TO_CURR_MENU, {0x10, 0x11, 0x12}, 1, 1},
      {"2\n12\nzz\n\n", TCFX_RETURN_TO_CURR_MENU, {0x10, 0x11, 0x12}, 1, 1},
      {"2\n2a\n", TCFX_RETURN_TO_CURR_MENU, {0x10, 0x2A, 0x12}, 0, 0},
      {"4\n", TCFX_PROCEED, {0x10, 0x2A, 0x12}, 0, 0},
      {"5\n", TCFX_RETURN_TO_PREV_MENU, {0x10, 0x2A, 0x12}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(menu(c.typed, [&] { return MENU_VPortsDisplayMenu(physical_, "vPort WWN"); }, &screen), c.result);
    const std::int32_t* bytes = GetVPortWWNArray();
    EXPECT_EQ(std::vector<int>(bytes, bytes + 3), c.after);
    EXPECT_EQ(occurrences(screen, "Invalid WWN detected. Please check your inputs and try again\n"), c.invalid)
        << screen;
    EXPECT_EQ(occurrences(screen, "Save configuration aborted (No changes)!\n"), c.aborted);
  }
  EXPECT_TRUE(has(screen, "      1: 21-10-00-0E-1E-00-00-01 \n")) << screen;
  EXPECT_TRUE(has(screen, "      4: Commit\n      5: Return to Previous Menu\n")) << screen;
  // Opens entry 1 and leaves it with an empty line; the result is ignored because the prompt is
  // what counts. It shows the one changeable byte as [XX], followed by its present value.
  menu("1\n\n", [&] { return MENU_VPortsDisplayMenu(physical_, "vPort WWN"); }, &screen);
  EXPECT_TRUE(has(screen, "Enter the new WWN (21-[XX]-00-0e-1E-00-00-01) [10]: ")) << screen;
}

}  // namespace
