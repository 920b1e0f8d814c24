// The QoS screens on a scripted console over the QoS host: the refusals of
// the port choice, apply without a change, a priority that turns the whole
// physical port to priority type, the state menus, the value prompts and
// the bandwidth editor of one QoS-list entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "fabric/qos_bandwidth.h"
#include "fabric/qos_menus.h"
#include "menus/buildmenu.h"
#include "qos_hosts.h"
#include "scripted_console.h"

namespace {

using namespace qoshost;

// Counts matches and moves on by one character after each, so overlapping ones count too: "aa"
// occurs twice in "aaa".
int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class QoSMenusTest : public QoSHost {
 protected:
  void SetUp() override {
    QoSHost::SetUp();
    // The flag is global and would otherwise carry a change made by an earlier test into this one.
    g_bQoSConfigChanged = 0;
  }
  // Hides the fixture's run(): this one feeds the typed text to a scripted console while the call
  // runs. The captured output replaces what was in shown, so one string can serve several calls.
  template <typename F>
  static int run(const std::string& typed, F&& call, std::string* shown) {
    zvtest::ScriptedConsole console(typed);
    const int rc = call();
    *shown = console.output();
    return rc;
  }
};

TEST_F(QoSMenusTest, ScreenSessions) {
  // The typed text holds one answer per line, and an empty line is a bare Enter. In the second
  // session 1 picks the port, 1 the priority list and 3 applies; the list is then drawn again,
  // hence the count of 2 for its title.
  struct Case {
    const char* what;
    const char* typed;
    int result;
    std::vector<std::pair<std::string, int>> shown;  // text, times
  } const cases[] = {
      {"a port of chip type 11 is refused",
       "2\n\n",
       TCFX_RETURN_TO_PREV_MENU,
       {{"Option is not supported with selected adapter (", 1}, {" - ZV2462)!\n", 1}}},
      {"apply without a change stays in the list",
       "1\n1\n3\n\n0\n0\n",
       TCFX_RETURN_TO_MAIN_MENU,
       {{"Save configuration aborted (No changes)!\n", 1},
        {"QoS Priority Menu", 2},
        {"      3: Apply QoS Settings\n      4: Return to Previous Menu\n", 2},
        {"refresh the configuration", 0}}},
      {"the type menu marks the current type and leads back",
       "1\n3\n0\n",
       TCFX_RETURN_TO_MAIN_MENU,
       {{"    1:\tQoS Priority (Current)\n    2:\tQoS Bandwidth\n    3:\tReturn to Previous Menu\n", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string shown;
    EXPECT_EQ(run(c.typed, [] { return HBA_QOS_MENU_Display(); }, &shown), c.result);
    // The exact count matters: 0 means the text must not appear, as with the refresh question when
    // nothing was changed.
    for (const auto& [text, times] : c.shown) EXPECT_EQ(occurrences(shown, text), times) << text << "\n" << shown;
    FreeQoSList();
  }
}

TEST_F(QoSMenusTest, HighOnABandwidthPortTurnsThePortToPriority) {
  // Both ports start as bandwidth ports, so that a change of type on the one that is not chosen
  // can be seen.
  for (const char* w : {kV2, kV7}) {
    entry(w)->QoSType = QOS_BY_BANDWIDTH;
    entry(w)->QoSBwType = QOS_BW_PERCENTAGE;
  }
  entry(kV2)->QoSVal = 30;
  entry(kV7)->QoSVal = 20;
  std::string shown;
  // Port 1, priority, the first virtual port, its value, High; then out,
  // declining the refresh.
  EXPECT_EQ(run("1\n1\n1\n3\n3\n0\n0\n2\n", [] { return HBA_QOS_MENU_Display(); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
  EXPECT_EQ(entry(kV2)->QoSType, QOS_BY_PRIORITY);
  // High is stored as 5, in place of the 30 percent.
  EXPECT_EQ(entry(kV2)->QoSVal, 5);
  // Only kV2 was chosen in the menus; kV7 follows because the type is changed for the whole
  // physical port.
  EXPECT_EQ(entry(kV7)->QoSType, QOS_BY_PRIORITY);
  EXPECT_EQ(occurrences(shown, "Would you like to refresh the configuration"), 1) << shown;
  // Declining the refresh does not clear the flag: the change is still marked as made.
  EXPECT_EQ(g_bQoSConfigChanged, 1);
}

TEST_F(QoSMenusTest, StateMenusWriteTheAliasFile) {
  AdapterEntry* v7 = entry(kV7);
  std::string shown;
  EXPECT_EQ(run("2\n", [&] { return QoSEnableDisableSettingMenu(nullptr, v7, 1); }, &shown), 0);
  EXPECT_NE(shown.find("    1:\tEnable (Current)\n    2:\tDisable\n"), std::string::npos) << shown;
  // The choice must reach both the alias file and the entry, which are read separately here.
  EXPECT_EQ(GetQoSEnableState(v7, nullptr, 1), 0);
  EXPECT_EQ(v7->QoSSettingEnable, 0);
  // Disabled: the lock menu refuses before showing anything.
  EXPECT_EQ(run("", [&] { return QoSLockUnlockSettingMenu(nullptr, v7, 1); }, &shown), QOS_STATUS_DISABLED);
  // The whole output is compared, so the refusal is the only thing shown. No input is scripted, as
  // the menu returns before it asks.
  EXPECT_EQ(shown, "QoS settings is currently disabled for this vPort\n");
  EXPECT_EQ(run("", [&] { return CheckvPortEnableStatus(nullptr, v7); }, &shown), QOS_STATUS_DISABLED);
  EXPECT_EQ(shown, "QoS settings of vPort " + dashed(kV7) + " is currently disabled\n\n");
  // The settings menu of a disabled port offers only the enable item.
  EXPECT_EQ(run("2\n", [&] { return vPortQoSConfigMenu(nullptr, v7, 0); }, &shown), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_NE(shown.find("    2:\tReturn to Previous Menu\n"), std::string::npos) << shown;

  AdapterEntry* v2 = entry(kV2);
  EXPECT_EQ(run("1\n", [&] { return QoSLockUnlockSettingMenu(nullptr, v2, 1); }, &shown), 0);
  EXPECT_EQ(GetQoSLockState(v2, nullptr, 1), 1);
  // The menus report a lock with a status of their own, not the QOS_STATUS_LOCKED of the command.
  EXPECT_EQ(run("", [&] { return CheckvPortEnableStatus(nullptr, v2); }, &shown), QOS_STATUS_MENU_LOCKED);
  EXPECT_EQ(shown, "QoS settings of vPort " + dashed(kV2) + " is currently locked\n\n");
}

TEST_F(QoSMenusTest, AStateThatCannotBeWrittenIsNotTaken) {
  // v7 disabled, v2 enabled and unlocked; then the alias file goes, so every
  // state write fails and the entries alone answer for the states.
  AdapterEntry* v7 = entry(kV7);
  // Has to come before the file is removed, since it must succeed. The entry's flag is set by hand
  // next, so that file and entry agree before the file goes.
  ASSERT_EQ(SetQoSEnableState(v7, "false", 1), 0);
  v7->QoSSettingEnable = 0;
  ASSERT_EQ(std::remove(g_AliasFileName), 0);
  struct Case {
    const char* what;
    const char* wwpn;
    // Chooses the menu: the lock menu when true, otherwise the enable menu.
    bool lock;
    int status;
    const char* offered;  // the settings menu's items after the failed write
  } const cases[] = {
      {"enable", kV7, false, QOS_STATUS_ENABLE_WRITE,
       "    1:\tEnable QoS Settings\n    2:\tReturn to Previous Menu\n"},
      {"lock", kV2, true, QOS_STATUS_LOCK_WRITE,
       "    1:\tDisable QoS Settings\n    2:\tLock QoS Settings\n    3:\tSet QoS Value\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AdapterEntry* e = entry(c.wwpn);
    // Kept to show that a failed write leaves the entry as it was; an entry changed alone would
    // claim a state that was never saved.
    const auto enable = e->QoSSettingEnable;
    const auto locked = e->QoSSettingLock;
    std::string shown;
    // The first item: Enable, or Lock.
    EXPECT_EQ(run("1\n", [&] {
                return c.lock ? QoSLockUnlockSettingMenu(nullptr, e, 1) : QoSEnableDisableSettingMenu(nullptr, e, 1);
              }, &shown),
              c.status);
    EXPECT_EQ(e->QoSSettingEnable, enable);
    EXPECT_EQ(e->QoSSettingLock, locked);
    // The settings menu must offer the same step again: Enable for kV7, Lock for kV2. The 0 leaves
    // it for the main menu.
    EXPECT_EQ(run("0\n", [&] { return vPortQoSConfigMenu(nullptr, e, 1); }, &shown), TCFX_RETURN_TO_MAIN_MENU);
    EXPECT_NE(shown.find(c.offered), std::string::npos) << shown;
  }
}

TEST_F(QoSMenusTest, ValuePromptsKeepRefuseAndConvert) {
  AdapterEntry* v2 = entry(kV2);
  // The current value, which the prompt shows in brackets and a bare Enter keeps. A later case
  // expects 30 again after one that answered 40, so the prompt hands back its result without
  // storing it in the entry.
  v2->QoSVal = 30;
  // For a speed the first answer picks the unit, 1 for Mbps and 2 for Gbps, and the next is the
  // number. Here 5260 Mbps gives 50, while the command test expects 48 for the same speed. A
  // refused value, such as 11 Gbps on this port, is asked for again.
  struct Case {
    int bwType;
    const char* typed;
    std::int16_t percent;
    const char* refusal;  // shown once, or null
  } const cases[] = {
      {QOS_BW_PERCENTAGE, "\n", 30, nullptr},
      {QOS_BW_PERCENTAGE, "101\n40\n", 40, "Invalid QoS bandwith percentage settings (101%)!\n"},
      {QOS_BW_SPEED, "1\n5260\n", 50, nullptr},
      {QOS_BW_SPEED, "2\n5.26\n", 50, nullptr},
      {QOS_BW_SPEED, "3\n2\n\n", 30, nullptr},
      {QOS_BW_SPEED, "2\n11\n5.26\n", 50, "Invalid QoS bandwith speed settings (11.00 Gbps)!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string shown;
    // Starts at a value no case expects, so a result that was never written is noticed.
    std::int16_t percent = -1;
    EXPECT_EQ(run(c.typed, [&] { return QoSSettingsPromptMenu(v2, c.bwType, &percent); }, &shown), 0);
    EXPECT_EQ(percent, c.percent);
    // Unlike the value, the bandwidth type is written to the entry by the prompt itself.
    EXPECT_EQ(v2->QoSBwType, c.bwType);
    if (c.refusal != nullptr) EXPECT_EQ(occurrences(shown, c.refusal), 1) << shown;
    FreeQoSList();
  }
  std::string shown;
  std::int16_t percent = 0;
  // Without an entry the prompt returns 8. The call after it has an entry but no input left, and
  // must still show the current 30 percent in its question.
  EXPECT_EQ(run("", [&] { return QoSSettingsPromptMenu(nullptr, 1, &percent); }, &shown), 8);
  EXPECT_NE(run("", [&] { return QoSSettingsPromptMenu(v2, 1, &percent); }, &shown), -1);
  EXPECT_NE(shown.find("\n\tEnter Bandwidth Percentage [0-100%] [30%]: "), std::string::npos) << shown;
}

TEST_F(QoSMenusTest, BandwidthEditorAsksAgainOnText) {
  // The list has to be built first: the two lookups below search it, one for the slot in
  // masterList and one for the port's position.
  ASSERT_EQ(InitializeQoSList(), 0);
  const int slot = GetVirtualPortListIndex(entry(kV2)->WWPN);
  const int position = GetVirtualPortIndex(entry(kV2)->WWPN);
  ASSERT_GE(slot, 0);
  ASSERT_GE(position, 0);
  QoSvPortList* list = masterList.index[slot];
  ASSERT_EQ(SetListQoSType(list, QOS_BY_BANDWIDTH), 0);
  std::string shown;
  // Text that is no number brings the same question again, hence the count of 2. Then 30 is taken,
  // 2 answers the closing choice, and the editor returns 1 for a change made.
  EXPECT_EQ(run("abc\n30\n2\n", [&] { return SelectAndSetBandwidth(slot, position); }, &shown), 1);
  EXPECT_EQ(occurrences(shown, "\n  Enter Bandwidth Percent [0-100]: "), 2) << shown;
  EXPECT_NE(shown.find("is currently UNLOCKED\n"), std::string::npos) << shown;
  EXPECT_EQ(GetVirtualPort(entry(kV2)->WWPN)->QoSVal, 30);
  // A choice that is not offered.
  EXPECT_EQ(run("20\n9\n", [&] { return SelectAndSetBandwidth(slot, position); }, &shown), 0);
  EXPECT_NE(shown.find("\n\tError : Invalid Selection...\n"), std::string::npos) << shown;
  // Locked and disabled: enabling writes the alias file.
  QoSvPortEntry* e = GetVirtualPort(entry(kV2)->WWPN);
  // These flags belong to the QoS list entry, apart from the adapter entry and the alias file. The
  // file is set to disabled as well, so that the 1 read back below can only come from the editor.
  e->QoSSettingLock = 1;
  e->QoSSettingEnable = 0;
  ASSERT_EQ(SetQoSEnableState(entry(kV2), "false", 1), 0);
  EXPECT_EQ(run("x\n2\n", [&] { return SelectAndSetBandwidth(slot, position); }, &shown), 1);
  EXPECT_NE(shown.find("is currently LOCKED and DISABLED\n"), std::string::npos) << shown;
  EXPECT_EQ(GetQoSEnableState(entry(kV2), nullptr, 1), 1);
  // A slot that holds no list returns 0; it is called without a scripted console because nothing
  // should be asked.
  EXPECT_EQ(SelectAndSetBandwidth(99, 0), 0);
}

}  // namespace
