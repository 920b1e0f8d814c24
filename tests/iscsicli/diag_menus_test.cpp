// The diagnostics menus and their port actions over a scripted console on
// one simulated port: the menus' items, the beacon switch and its submenu,
// the statistics and connection-error hand-overs and the link state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "diag/menus/diag_menus.h"
#include "diag/stats/stats.h"
#include "scripted_console.h"
#include "sim_port.h"
#include "tcix/tcix_frame.h"
#include "zv/paths.h"
#include "zvsim/iscsi_sessions.h"

namespace diagmenus_cases {

using zvsim::IscsiSessions;

// Each case starts with one simulated port, a fresh menu table and no feature codes. The codes
// live in a global configuration, so they are cleared before and after: one left behind would hide
// a menu or action in a later test.
class DiagMenus : public simport::SimPort {
 protected:
  void SetUp() override {
    SimPort::SetUp();
    clear_codes();
    ui_menuInit(paramTable);
  }
  void TearDown() override {
    clear_codes();
    SimPort::TearDown();
  }
  static void clear_codes() {
    for (auto& t : cfg().config_text) t = tcix_cfg_text_t{};
  }
  static tcix_trace_cfg_t& cfg() { return *cfg_get_trace_cfg_values(); }
  // Switches a feature off by its code. The table starts at code 5, so code 6 is entry 1 and code
  // 25 is entry 20; a code below 5 would index in front of it. Both the text and is_set are filled
  // in.
  static void suppress(int code) {
    tcix_cfg_text_t& t = cfg().config_text[code - 5];
    std::snprintf(t.value, sizeof t.value, "l");
    t.is_set = 1;
  }
  // The session state is reset after the port is set up, so beacon states and faults from an
  // earlier port do not carry over, even within one test.
  hbaEntry_t& port(std::uint16_t device, std::uint32_t model, const std::function<void(simport::fx::Function&)>& edit = {}) {
    hbaEntry_t& h = use(device, model, edit);
    IscsiSessions::reset();
    return h;
  }
  std::string fn() const { return "ZVSIM" + std::to_string(hosts_) + "/0"; }
  // Runs an action on typed keys and returns the console text. Empty keys mean end of input at the
  // first prompt, so an action given "" must either ask nothing or cope with that.
  static std::string typed(int (*action)(void), const std::string& keys, int* rc) {
    zvtest::ScriptedConsole console(keys);
    *rc = action();
    return console.output();
  }
};

TEST_F(DiagMenus, PortMenuItemsInOrder) {
  port(0x8242, 0x8242);
  int rc = -1;
  // Exit is the sixteenth item, so this answer also fixes the length of the menu.
  const std::string out = typed(PORTDIAG_Menu, "16\n", &rc);
  EXPECT_EQ(rc, 0);
  const char* items[] = {"Ping Target",
                         "Perform LoopBack Test",
                         "Perform Read/Write Buffer Test",
                         "iSCSI Beaconing",
                         "Display Port Statistics",
                         "Reset Statistics",
                         "Display ARP Table",
                         "Display Connection Error Log",
                         "Export Connection Error Log",
                         "Display Neighbor Cache (IPv6)",
                         "Display Destination Cache (IPv6)",
                         "Display Default Router List (IPv6)",
                         "Display Local Prefix List (IPv6)",
                         "Select HBA Port",
                         "Refresh",
                         "Exit"};
  // Each search starts where the last item was found, so the items must come in this order.
  std::size_t at = 0;
  for (const char* item : items) {
    const std::size_t found = out.find(item, at);
    ASSERT_NE(found, std::string::npos) << item << "\n" << out;
    at = found;
  }
  EXPECT_EQ(portDiagTbl.active, 0);
}

TEST_F(DiagMenus, MenusNeedAPort) {
  for (int (*menu)(void) : {HBADIAG_Menu, PORTDIAG_Menu}) {
    // The refusal may go to either stream, so both are searched.
    const auto o = tcixtest::capture([&] { EXPECT_EQ(menu(), 103); });
    EXPECT_NE((o.out + o.err).find("No HBAs Detected in system"), std::string::npos);
  }
}

TEST_F(DiagMenus, BeaconFollowsTheSwitch) {
  port(0x8242, 0x8242);
  int rc = -1;
  std::string out = typed(HBA_StartBeaconingTest, "", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(IscsiSessions::beacon(fn()), 1);
  EXPECT_NE(out.find("About to set Beacon to: Enabled\nSuccessfully set Beacon to: Enabled\n"), std::string::npos);
  out = typed(HBA_StopBeaconingTest, "", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(IscsiSessions::beacon(fn()), 0);
  EXPECT_NE(out.find("Successfully set Beacon to: Disabled\n"), std::string::npos);

  // Through the submenu: on, off, exit.
  out = typed(HBA_BeaconingTestMenu, "1\n2\n3\n", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(IscsiSessions::beacon(fn()), 0);
  EXPECT_NE(out.find("Set Beaconing on"), std::string::npos);
  EXPECT_EQ(hbaBeaconingTestTbl.active, 0);
}

TEST_F(DiagMenus, BeaconRefusals) {
  // An older chip has no beacon: the device's refusal comes back.
  port(0x4032, 0x4032);
  int rc = -1;
  std::string out = typed(HBA_StartBeaconingTest, "", &rc);
  EXPECT_NE(rc, 0);
  EXPECT_NE(out.find("Failed to set Beacon to: Enabled\n"), std::string::npos);
  EXPECT_EQ(out.find("Successfully"), std::string::npos);

  // A failed switch-off prints no success line.
  port(0x8242, 0x8242);
  // Makes the device refuse the switch-off. The announcement is still printed, as it comes before
  // the request.
  IscsiSessions::set_diag(fn(), 0x4001, 0x4003);
  out = typed(HBA_StopBeaconingTest, "", &rc);
  EXPECT_NE(rc, 0);
  EXPECT_NE(out.find("About to set Beacon to: Disabled\n"), std::string::npos);
  EXPECT_EQ(out.find("Successfully"), std::string::npos);

  // The K7X switch refuses both, at once.
  hbaEntry_t& h = port(0x8021, 0x8242);
  h.ChipInfo.DeviceID = 0x8021;
  suppress(25);
  for (int (*action)(void) : {HBA_StartBeaconingTest, HBA_StopBeaconingTest}) {
    out = typed(action, "", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(out.find("Beaconing Test not available for this adapter - ZVTEST8242.\n"), std::string::npos);
  }
  // port() reset the sessions and neither action reached the device: the state is still -1, not
  // the 0 that a real switch-off leaves.
  EXPECT_EQ(IscsiSessions::beacon(fn()), -1);

  // Code 6: the submenu does not open.
  clear_codes();
  // With code 6 set the "1" stays unread: no menu text and no beacon request.
  suppress(6);
  out = typed(HBA_BeaconingTestMenu, "1\n", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(IscsiSessions::beacon(fn()), -1);
}

TEST_F(DiagMenus, ResetMessagesByOutcome) {
  // The baselines are written under the system root's /tmp.
  zvtest::make_dirs(zv::sys_path("/tmp"));
  // Pairs each reset action with and without a port. The HBA-level reset prints nothing in either
  // case, so only its result tells success from failure.
  struct Case {
    int (*action)(void);
    bool port;
    const char* line;  // nullptr: nothing printed
  } cases[] = {
      {hbaDiag_resetStats, true, "Reset statistics counters complete.\n"},
      {hbaDiag_resetStats, false, "Reset statistics counters failed.\n"},
      {hbaDiag_resetStatsPort, true, "Reset Port statistics counters complete.\n"},
      {hbaDiag_resetStatsPort, false, "Reset Port statistics counters failed.\n"},
      {hbaDiag_resetStatsHBA, true, nullptr},
      {hbaDiag_resetStatsHBA, false, nullptr},
  };
  for (const Case& c : cases) {
    port(0x8242, 0x8242);
    // Taken out after the setup, so the action finds no current port and must fail.
    if (!c.port) HBA_hbaTable[0] = nullptr;
    int rc = -1;
    const std::string out = typed(c.action, "", &rc);
    EXPECT_EQ(rc == 0, c.port) << rc;
    if (c.line != nullptr)
      EXPECT_NE(out.find(c.line), std::string::npos) << out;
    else
      EXPECT_EQ(out.find("Reset"), std::string::npos) << out;
  }
  // Removes the baselines of both levels, so that later statistics are not counted from them.
  for (int level : {0, 1}) unlink(zv::sys_path(stats_get_reset_file_name(0, level)).c_str());
}

TEST_F(DiagMenus, ExportNeedsAName) {
  port(0x8242, 0x8242);
  int rc = -1;
  // An empty name is answered with a message and 0, while end of input leaves quietly with 100.
  const std::string out = typed(hbaDiag_exportConnectionErrors, "\n", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("That filename is invalid.\n"), std::string::npos);
  // End of input cancels.
  EXPECT_EQ(typed(hbaDiag_exportConnectionErrors, "", &rc).find("invalid"), std::string::npos);
  EXPECT_EQ(rc, 100);
}

TEST_F(DiagMenus, LinkStatusStoredAndFresh) {
  EXPECT_EQ(hbaDiag_getPortLinkStatus(nullptr, 0), 100);
  // A link word of 16 is reported as 16 and the others here as 0. With use_stored set, the port's
  // stored word is used and the device is not asked, so a failing portal status does no harm: {16,
  // 16, 9, 1} gives 0 and 16. Without it the fresh word counts, and the same failure gives 1 and
  // status 0.
  struct Case {
    std::uint16_t stored, fresh;
    std::uint32_t portal_status;
    int use_stored;
    int rc, status;
  } cases[] = {
      {16, 0, 0, 1, 0, 16}, {5, 16, 0, 1, 0, 0},  {0, 16, 0, 0, 0, 16},
      {16, 5, 0, 0, 0, 0},  {16, 16, 9, 0, 1, 0}, {16, 16, 9, 1, 0, 16},
  };
  for (const Case& c : cases) {
    hbaEntry_t& h = port(0x8242, 0x8242, [&](simport::fx::Function& f) {
      f.set("link_word", c.fresh);
      if (c.portal_status != 0) f.set("portal_status", c.portal_status);
    });
    h.PortalInfo.linkStatus = c.stored;
    // Starts at -1, so the 0 expected on failure must have been written by the call.
    int status = -1;
    EXPECT_EQ(hbaDiag_getPortLinkStatus(&status, c.use_stored), c.rc);
    EXPECT_EQ(status, c.status);
  }
  // No port is not an error here: the result is 0 and the status 0.
  HBA_hbaTable[0] = nullptr;
  int status = -1;
  EXPECT_EQ(hbaDiag_getPortLinkStatus(&status, 0), 0);
  EXPECT_EQ(status, 0);
}

}  // namespace diagmenus_cases
