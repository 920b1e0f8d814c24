// The virtual port and virtual fabric screens on a scripted console over the
// QoS host: the port choice and the vPorts menu by driver and preference,
// the refusals, the view list, the create count and batch on a driver that
// refuses every creation, bind of a bound port and the fabric priority.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fabric/vfabric.h"
#include "fabric/vport_ops.h"
#include "fabric/vport_menus.h"
#include "fabric/vport_options.h"
#include "menus/buildmenu.h"
#include "qos_hosts.h"
#include "scripted_console.h"

namespace {

using namespace qoshost;

// The search resumes one character past each hit, so overlapping matches are counted too. Tests
// use it where the number of times a screen or prompt appears matters, not just its presence.
int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each test scripts a whole dialogue in one string, one line per prompt, and then checks the
// return code, the text shown and the shared state (adapter entries, user fabric list, changed
// flag). A prompt added to or dropped from a menu shifts the lines after it, so the scripts must
// change along with the menus.
class VPortMenusTest : public QoSHost {
 protected:
  void SetUp() override {
    QoSHost::SetUp();
    // The flag is a global that decides whether the vPorts menu asks for a refresh first. A value
    // left by an earlier test would add a question that the scripts here do not answer.
    g_bVirtualPortConfigChanged = 0;
  }
  // The user options and the name array are globals that outlive the fixture, so they are emptied
  // before the host itself is torn down.
  void TearDown() override {
    FreeUserVportOptions();
    initVPortWWNArray();
    QoSHost::TearDown();
  }
  template <typename F>
  static int run(const std::string& typed, F&& call, std::string* shown) {
    // The console exists just for this call, so a screen cannot read lines typed for another run.
    // The output replaces the old content of shown, which lets a test reuse one string without
    // counting earlier screens.
    zvtest::ScriptedConsole console(typed);
    const int rc = call();
    *shown = console.output();
    return rc;
  }
};

TEST_F(VPortMenusTest, PortChoiceLeadsToTheVPortsMenu) {
  struct Case {
    const char* what;
    const char* typed;
    std::vector<std::pair<std::string, int>> shown;
  } const cases[] = {
      {"without fabrics only view and return",
       "1\n2\n0\n",
       {{"    vPorts Menu\n", 3}, {"    1:\tView vPorts Info\n    2:\tReturn to Previous Menu\n", 1}}},
      {"view: nothing marked, then back",
       "1\n1\n6\n7\n2\n0\n",
       {{"No virtual port was selected. Please check your input!\n", 1},
        {"Display vPorts Menu", 2},
        {"  5: Select All", 2},
        {"  6: Proceed", 2}}},
  };
  // In the first case 1 picks the port, 2 returns from its menu and 0 leaves for the main menu.
  // The second goes on into the view list, where 6 is Proceed. With nothing marked it prints the
  // refusal and draws the list again, hence the counts of 2 for the list's lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string shown;
    EXPECT_EQ(run(c.typed, [] { return Virtual_Menu_Display(); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
    for (const auto& [text, times] : c.shown) EXPECT_EQ(occurrences(shown, text), times) << text << "\n" << shown;
  }
}

TEST_F(VPortMenusTest, PortsWithoutVirtualPortsAreRefused) {
  std::string shown;
  // The single Enter acknowledges the refusal. A physical port without support and a virtual port
  // get different messages but the same return code, while a null device returns 0 and is called
  // with no scripted console at all.
  EXPECT_EQ(run("\n", [] { return HBA_VPort_MENU_Display(listed(kNine)); }, &shown),
            TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_NE(shown.find("Option is not supported with selected adapter ("), std::string::npos) << shown;
  EXPECT_NE(shown.find(" - ZV5432)!\n"), std::string::npos) << shown;
  EXPECT_EQ(run("\n", [] { return HBA_VPort_MENU_Display(listed(kV2)); }, &shown), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_NE(shown.find("Option not supported with virtual port HBA (" + dashed(kV2) + ")!"), std::string::npos);
  EXPECT_EQ(HBA_VPort_MENU_Display(nullptr), 0);
}

TEST_F(VPortMenusTest, CountPromptTakesTheDefaultAndAsksAgain) {
  SDMDevice* p = listed(kPhys);
  std::string shown;
  // The expected default is read back from the program after one pass through the prompt, not
  // written as a constant, so the test does not depend on the host's exact limit.
  const int n = [&] {
    run("\n", [&] { return GetMaxvPortsCreateMenu(p); }, &shown);
    return GetNumberOfAvailableVports(p);
  }();
  // More than two ports must be free, or the typed answers 1 and 2 below could not be told apart
  // from the default, or would be out of range.
  ASSERT_GT(n, 2);
  struct Case {
    const char* typed;
    int result;
    int invalid;
  } const cases[] = {{"\n", n, 0}, {"0\n2\n", 2, 0}, {"abc\n1\n", 1, 1}};
  // An empty line takes the default n. Typing 0 is asked again without the (-1) message, and 2 is
  // then accepted. Text such as abc prints that message once before 1 is accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(run(c.typed, [&] { return GetMaxvPortsCreateMenu(p); }, &shown), c.result);
    EXPECT_EQ(occurrences(shown, "Invalid request (-1), please check your inputs!\n"), c.invalid) << shown;
  }
  EXPECT_EQ(GetMaxvPortsCreateMenu(nullptr), 1);
}

TEST_F(VPortMenusTest, CreateBatchThatTheDriverRefusesAddsNothing) {
  SDMDevice* p = listed(kPhys);
  const int before = entry_count();
  std::string shown;
  // Generate one, commit it, then back.
  EXPECT_EQ(run("2\n2\n3\n", [&] { return CreateVirtualPortsSelectionMenu(p); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  // The attempt must be seen to reach the driver and fail. The missing success text, the unchanged
  // entry count and the clear flag then show that a refused creation leaves no trace and asks for
  // no refresh.
  EXPECT_NE(shown.find("Unable to create vPort "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Configuration changed"), std::string::npos) << shown;
  EXPECT_EQ(entry_count(), before);
  EXPECT_EQ(g_bVirtualPortConfigChanged, 0);

  // No free virtual port: Generate creates nothing.
  SetMaxSupportedNoVports(0);
  // With the maximum at 0 the second line is just the Enter after the message, not an answer to a
  // name prompt. The last check confirms that no name was asked for.
  EXPECT_EQ(run("2\n\n3\n", [&] { return CreateVirtualPortsSelectionMenu(p); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(occurrences(shown, "Selected HBA " + dashed(kPhys) + " already has the max number of vPorts!\n"), 1)
      << shown;
  EXPECT_EQ(shown.find("Enter the new WWN"), std::string::npos);
}

TEST_F(VPortMenusTest, BindOfABoundPortChangesNothing) {
  ASSERT_EQ(AddUserVSANParameters(5, 0, nullptr, ZV_VF_CMD_CREATE), 0);
  // The binding is written straight into the adapter entry, so the test starts from a bound port
  // without a driver that would have to accept a bind.
  entry(kV2)->vSANBound = 5;
  std::string shown;
  // The question is still asked and answered with yes. The check for an existing binding comes
  // after it, so the question and the refusal both appear, but the text of the actual bind step
  // does not.
  EXPECT_EQ(run("1\n1\n1\n\n0\n", [] { return vSANsConfigMenu(listed(kPhys), ZV_VF_CMD_BIND); }, &shown),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_NE(shown.find("\n\tBind vPort 2 to VF 5?\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("vPort 2 (" + dashed(kV2) + ") is currently bound to vF 5!\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Binding vPort"), std::string::npos);
  EXPECT_EQ(entry(kV2)->vSANBound, 5);
  // Unbind of a port bound to none.
  EXPECT_EQ(run("2\n\n0\n", [] { return vSANsConfigMenu(listed(kPhys), ZV_VF_CMD_UNBIND); }, &shown),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_NE(shown.find(") is not currently bound!\n"), std::string::npos) << shown;
  // A port that takes no virtual ports gives 0 straight away, with no input scripted for it.
  EXPECT_EQ(vSANsConfigMenu(listed(kNine), ZV_VF_CMD_BIND), 0);
}

// The unbind question in full; "No" keeps the binding.
TEST_F(VPortMenusTest, UnbindDeclinedKeepsTheBinding) {
  ASSERT_EQ(AddUserVSANParameters(5, 0, nullptr, ZV_VF_CMD_CREATE), 0);
  entry(kV2)->vSANBound = 5;
  std::string shown;
  // Here 1 picks the port, 2 answers No, Enter goes on and 0 leaves. The bind script above needs
  // one more choice, since it must also be told the fabric.
  EXPECT_EQ(run("1\n2\n\n0\n", [] { return vSANsConfigMenu(listed(kPhys), ZV_VF_CMD_UNBIND); }, &shown),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(occurrences(shown, "\n\tUnbind vPort 2 from VF 5?\n\n\t1: Yes\n\t2: No\n\n\t\tEnter Selection: "), 1)
      << shown;
  EXPECT_EQ(shown.find("Unbinding vPort"), std::string::npos);
  EXPECT_EQ(entry(kV2)->vSANBound, 5);
}

TEST_F(VPortMenusTest, FabricPriorityOutOfRangeIsAskedAgain) {
  ASSERT_EQ(AddUserVSANParameters(5, 0, nullptr, ZV_VF_CMD_CREATE), 0);
  std::string shown;
  // Priority 8 lies just outside 0 to 7, so it is refused and the prompt comes back, still
  // offering 0 as the current value. The following 3 is stored, which also raises the changed
  // flag.
  EXPECT_EQ(run("2\n1\n8\n3\n\n0\n", [] { return VSAN_MENU_Display(listed(kPhys)); }, &shown),
            TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_NE(shown.find("VF (5), QoS 0"), std::string::npos) << shown;
  EXPECT_EQ(occurrences(shown, "VF QoS Priority Setting failed (Out of Range 8)!\n"), 1) << shown;
  EXPECT_EQ(occurrences(shown, "New vF QoS Priority [0-7] [0]: "), 2) << shown;
  EXPECT_NE(shown.find("VF QoS Priority Settings completed with good status for VF 5\n"), std::string::npos);
  EXPECT_EQ(GetUserVSANList()->QoSPriority, 3);
  EXPECT_EQ(g_bVirtualPortConfigChanged, 1);
}

// A driver table that lists virtual port 7 of the QoS host and deletes.
struct FakeDelete {
  // Driver calls are plain function pointers and carry no state of their own, so the name and the
  // counter are static. A test must set both before use, because they keep their values from one
  // test to the next.
  static inline std::uint8_t name[8];
  static inline int deletes = 0;
  static std::uint32_t getinfo(std::int32_t, std::uint32_t index, VPORT_INFO* info) {
    if (index != 7) return 0x20000066;
    *info = VPORT_INFO{};
    info->id = 7;
    std::memcpy(info->wwpn, name, 8);
    return 0;
  }
  // Nothing but the count changes here, and getinfo goes on listing the port. The entry that
  // disappears from the adapter list is therefore removed by the program's own code.
  static std::uint32_t remove(std::int32_t, std::uint32_t) {
    ++deletes;
    return 0;
  }
};

TEST_F(VPortMenusTest, DeletionAsksForARefreshBeforeTheMenuComesBack) {
  std::memcpy(FakeDelete::name, wwn(kV7).data(), 8);
  FakeDelete::deletes = 0;
  // Starting from a copy of the current table keeps the remaining calls valid while two are
  // replaced.
  zvfabric::VPortDriverCalls calls = zvfabric::vport_driver();
  calls.vport_getinfo = FakeDelete::getinfo;
  calls.delete_vport = FakeDelete::remove;
  // The former table is kept and put back before the menu runs below. The checks in between are
  // EXPECTs, so a failed one still reaches the restore.
  const zvfabric::VPortDriverCalls saved = zvfabric::set_vport_driver(&calls);
  SDMDevice* p = listed(kPhys);
  const int before = entry_count();
  std::string shown;
  // Mark the second port, Proceed, Enter.
  EXPECT_EQ(run("2\n6\n\n", [&] { return DeleteVirtualPortsSelectionMenu(p); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(FakeDelete::deletes, 1);
  EXPECT_EQ(entry_count(), before - 1) << shown;
  EXPECT_EQ(g_bVirtualPortConfigChanged, 1);
  zvfabric::set_vport_driver(&saved);

  // Declined, the menu comes; leaving it asks again.
  EXPECT_EQ(run("2\n2\n2\n", [&] { return HBA_VPort_MENU_Display(p); }, &shown), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
  EXPECT_EQ(occurrences(shown, "Would you like to refresh the configuration"), 2) << shown;
  EXPECT_EQ(occurrences(shown, "It is strongly recommended that a manual refresh"), 2);
  EXPECT_EQ(g_bVirtualPortConfigChanged, 1);
  // Yes: the device list is rebuilt and the main menu comes back.
  EXPECT_EQ(run("1\n", [&] { return HBA_VPort_MENU_Display(p); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(occurrences(shown, "    vPorts Menu\n"), 0);
  EXPECT_EQ(g_bVirtualPortConfigChanged, 0);
}

TEST_F(VPortMenusTest, CreateMenuWithDefaultOrTypedNames) {
  SDMDevice* p = listed(kPhys);
  const int before = entry_count();
  std::string shown;
  // Custom: a reserved byte and text are refused, an empty line gives up.
  EXPECT_EQ(run("3\n2\nzz\n\n4\n", [&] { return CreateVirtualPortsMenu(p); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  // Just the second byte of the name can be typed. Three prompts for two errors: the third is the
  // one answered with the empty line, which ends in the abort message.
  EXPECT_EQ(occurrences(shown, "Enter the new WWN (21-[XX]-02-5a-1E-93-00-00): "), 3) << shown;
  EXPECT_EQ(occurrences(shown, "Invalid WWN detected. Please check your inputs and try again\n"), 2) << shown;
  EXPECT_EQ(occurrences(shown, "Save configuration aborted (No changes)!\n"), 1);
  // Default and a valid typed byte both reach the driver, which refuses.
  EXPECT_EQ(run("2\n3\n4a\n0\n", [&] { return CreateVirtualPortsMenu(p); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(occurrences(shown, "Unable to create vPort "), 2) << shown;
  EXPECT_EQ(entry_count(), before);
  EXPECT_EQ(g_bVirtualPortConfigChanged, 0);
}

// The platform's driver lists no virtual port: the driver-reported list
// offers only its return entry.
TEST_F(VPortMenusTest, VirtualPortOwnMenuOnThePlatformDriver) {
  std::string shown;
  // The first entry is already the return entry, so typing 1 leaves the menu. With a listed
  // virtual port the same number would pick that port.
  EXPECT_EQ(run("1\n", [] { return ConfigureVirtualPortsMenu(listed(kPhys)); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_NE(shown.find("    vPort Menu\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n\n      1: Return to Previous Menu\n"), std::string::npos) << shown;
}

}  // namespace
