// Switch diagnostics against simulated switches: capabilities, frame-size
// and port-state checks before anything is sent, the attribute sequence of a
// port test, the older platform's command-49 tests with their status bytes,
// and the loopback whose result arrives after unrelated notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"

namespace {

// Disconnects when a test's scope ends, including the early return of a failed ASSERT. Each test
// declares it after the peer, so it is destroyed first and the disconnect still finds the
// simulated switch running.
struct Handle {
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ~Handle() {
    // The handle stays null when a test leaves before the connect has filled it in.
    if (h != nullptr) zsw_Disconnect(h);
  }
};

// Builds a profile of chassis type 8; fields not set here keep the defaults of SwitchProfile. A
// test that needs another platform changes the returned copy before constructing its peer.
zvsim::SwitchProfile sml(std::uint32_t revision, std::map<std::string, std::string> attributes = {}) {
  zvsim::SwitchProfile p;
  p.chassis_type = 8;
  p.flash_revision = revision;
  p.attributes = std::move(attributes);
  return p;
}

// Returns the set requests in log order with the four characters of "set " cut off, so back() is
// the last thing set. The log is read from its start, so a test calls clear_log() first to leave
// out earlier traffic.
std::vector<std::string> sets(const zvsim::SwitchPeer& peer) {
  std::vector<std::string> out;
  for (const auto& e : zvswtest::requests_since(peer.log(), 0))
    if (e.rfind("set ", 0) == 0) out.push_back(e.substr(4));
  return out;
}

// Matches the start of raw log entries, so callers keep the "set " that sets() removes. It tells
// that an entry exists, not when it came or how often.
bool logged(const zvsim::SwitchPeer& peer, const std::string& prefix) {
  for (const auto& e : peer.log())
    if (e.rfind(prefix, 0) == 0) return true;
  return false;
}

// The false flag makes the explicit size and pattern count. The pattern 0x12AB shows up as
// 000012ab in text attributes and as decimal 4779 on the older platform.
ZSW_TESTFRAME_T frame(int size) { return ZSW_TESTFRAME_T{ZSW_FALSE, size, 0x12AB}; }
// With the flag true, the zero size and zero pattern are placeholders: the size would fail the
// range check if it were looked at.
const ZSW_TESTFRAME_T kDefault{ZSW_TRUE, 0, 0};

TEST(SwitchTests, CapabilitiesByPlatformAndRevision) {
  struct Row {
    zvsim::SwitchProfile profile;
    ZSW_BOOLEAN_T loopback, port;
    int portTypes;
  } rows[] = {{sml(0x07000000), ZSW_TRUE, ZSW_TRUE, 3},
              {sml(0x0102FFFF), ZSW_TRUE, ZSW_FALSE, 0},
              {*zvsim::SwitchProfile::named("torvik"), ZSW_FALSE, ZSW_TRUE, 3}};
  // Each row gets its own peer and connection, since the profile is given when the peer is
  // constructed.
  for (const Row& row : rows) {
    zvsim::SwitchPeer peer(row.profile);
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    ZSW_TEST_CAPS_T caps;
    // Fills the struct with nonzero bytes, so the expected false flags and zero counts pass only
    // if the call really writes them.
    std::memset(&caps, 0x5A, sizeof caps);
    ASSERT_EQ(zsw_getTestCapabilities(c.h, &caps), ZSW_SUCCESS);
    EXPECT_EQ(caps.LoopBackTest, row.loopback);
    EXPECT_EQ(caps.PortTest, row.port);
    EXPECT_EQ(caps.BladeTest, ZSW_FALSE);
    // Asserted rather than expected, because the loop below reads that many array entries and they
    // mean something only if the switch library reported them.
    ASSERT_EQ(caps.SupportedPortTestTypesCount, row.portTypes);
    for (int i = 0; i < row.portTypes; ++i) EXPECT_EQ(caps.SupportedPortTestTypes[i], i + 1);
    EXPECT_EQ(caps.SupportedBladeTestTypesCount, 0);
  }
}

TEST(SwitchTests, PortTestFrameSizesAndPortStates) {
  // Port 2 is online and port 3 in diagnostics, so each port accepts test types that the other
  // refuses.
  zvsim::SwitchPeer peer(sml(0x07000000, {{"Oper.UserPort.0.2.OperState", "Online"},
                                          {"Oper.UserPort.0.3.OperState", "Diagnostics"},
                                          {"Default.UserPort.0.2.Test.FrameSize", "128"}}));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  peer.clear_log();
  // Out-of-range sizes are refused before admin rights are asked for.
  for (int size : {39, 293}) {
    // 39 and 293 lie one step outside the range; the loop further down shows that 40 and 292
    // themselves are accepted.
    EXPECT_EQ(zsw_AsyncPortTestStart(c.h, 2, ZSW_PORTTEST_ONLINE, 5, frame(size), ZSW_FALSE, ZSW_FALSE),
              ZSW_ERR_INVALID_FRAME_SIZE)
        << size;
  }
  // Empty means that not even the request for admin rights was set, which works only because the
  // log was cleared after connecting.
  EXPECT_TRUE(sets(peer).empty());
  for (int size : {40, 292}) {
    EXPECT_EQ(zsw_AsyncPortTestStart(c.h, 2, ZSW_PORTTEST_ONLINE, 5, frame(size), ZSW_TRUE, ZSW_FALSE), ZSW_SUCCESS)
        << size;
  }
  // Holds the requests of both accepted runs. The size 292 can come only from the second, and the
  // last entry shows that admin rights are released after the test command.
  const auto s = sets(peer);
  EXPECT_NE(std::find(s.begin(), s.end(), "Config.UserPort.0.2.Test.FrameSize.292"), s.end());
  EXPECT_NE(std::find(s.begin(), s.end(), "Config.UserPort.0.2.Test.Pattern.000012ab"), s.end());
  EXPECT_NE(std::find(s.begin(), s.end(), "Config.UserPort.0.2.Test.StopOnError.True"), s.end());
  EXPECT_NE(std::find(s.begin(), s.end(), "Cmd.UserPort.0.2.TestOnline"), s.end());
  EXPECT_EQ(s.back(), "Cmd.Switch.RelAdmin");

  // Defaults come from the switch and are not range-checked.
  peer.clear_log();
  // The 128 expected below is the port's Default attribute from the profile. The pattern is sent
  // as the word Default, not as the zero in kDefault.
  EXPECT_EQ(zsw_AsyncPortTestStart(c.h, 2, ZSW_PORTTEST_ONLINE, 0, kDefault, ZSW_FALSE, ZSW_FALSE), ZSW_SUCCESS);
  EXPECT_TRUE(logged(peer, "set Config.UserPort.0.2.Test.FrameSize.128"));
  EXPECT_TRUE(logged(peer, "set Config.UserPort.0.2.Test.Pattern.Default"));

  struct Row {
    int port;
    ZSW_PORTTEST_TYPE_T type;
    ZSW_RESULT_T rc;
  } rows[] = {
      {3, ZSW_PORTTEST_ONLINE, ZSW_ERR_INVALID_PORT_STATE},
      {2, ZSW_PORTTEST_INTERNAL, ZSW_ERR_INVALID_PORT_STATE},
      {3, ZSW_PORTTEST_EXTERNAL, ZSW_SUCCESS},
      {3, ZSW_PORTTEST_UNKNOWN, ZSW_ERR_INVALID_VALUE},
      {3, static_cast<ZSW_PORTTEST_TYPE_T>(4), ZSW_ERR_INVALID_VALUE},
  };
  // Unlike a bad frame size, these refusals come after admin rights were taken. The log is cleared
  // for each row so that the release from the row before cannot satisfy the check.
  for (const Row& row : rows) {
    peer.clear_log();
    EXPECT_EQ(zsw_AsyncPortTestStart(c.h, row.port, row.type, 1, kDefault, ZSW_FALSE, ZSW_FALSE), row.rc)
        << row.port << " " << row.type;
    // Admin rights never stay behind.
    EXPECT_TRUE(logged(peer, "set Cmd.Switch.RelAdmin"));
  }
}

TEST(SwitchTests, PortTestStatusStopAndResultsOnTextAttributes) {
  // The status and counters are attributes of the whole switch, although the calls below name a
  // port.
  zvsim::SwitchPeer peer(sml(0x07000000, {{"Oper.Switch.TestStatus", "Running"},
                                          {"Oper.Switch.TestFrames", "1234"},
                                          {"Oper.Switch.TestFailures", "2"}}));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  ZSW_PORTTEST_STATUS_T status = ZSW_PTS_UNKNOWN;
  EXPECT_EQ(zsw_AsyncPortTestStatus(c.h, 1, &status), ZSW_SUCCESS);
  EXPECT_EQ(status, ZSW_PTS_RUNNING);
  // Starting at 9, a value neither counter should end with, exposes a call that returns success
  // without writing its results.
  std::uint32_t loops = 9, errors = 9;
  EXPECT_EQ(zsw_AsyncPortTestResults(c.h, 1, &loops, &errors), ZSW_SUCCESS);
  EXPECT_EQ(loops, 1234u);
  EXPECT_EQ(errors, 2u);
  EXPECT_EQ(zsw_AsyncPortTestStop(c.h, 1), ZSW_SUCCESS);
  EXPECT_TRUE(logged(peer, "set Cmd.UserPort.0.1.TestCancel"));
  EXPECT_EQ(zsw_AsyncPortTestResults(c.h, 1, nullptr, &errors), ZSW_ERR_INVALID_PARAMETER);
  // Blade and switch tests belong to the two-CPU platform only.
  EXPECT_EQ(zsw_AsyncBladeTestStart(c.h, 1, ZSW_BTT_ONLINE, 1, kDefault, ZSW_FALSE), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(zsw_AsyncSwitchTestStart(c.h, ZSW_STT_ONLINE, 1, kDefault, ZSW_FALSE), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  // Starts as running so that the reset to unknown on the unsupported path is visible.
  ZSW_TEST_STATUS_T unit = ZSW_TESTSTATUS_RUNNING;
  EXPECT_EQ(zsw_AsyncSwitchTestStatus(c.h, &unit), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(unit, ZSW_TESTSTATUS_UNKNOWN);
}

TEST(SwitchTests, OlderPlatformPortTests) {
  zvsim::SwitchPeer peer(*zvsim::SwitchProfile::named("torvik"));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  // The upper limit here is 2112, not the 292 of the text-attribute platform; the accepted start
  // below uses exactly 2112.
  EXPECT_EQ(zsw_AsyncPortTestStart(c.h, 1, ZSW_PORTTEST_ONLINE, 10, frame(2113), ZSW_FALSE, ZSW_FALSE),
            ZSW_ERR_INVALID_FRAME_SIZE);
  EXPECT_EQ(zsw_AsyncPortTestStart(c.h, 16, ZSW_PORTTEST_ONLINE, 10, kDefault, ZSW_FALSE, ZSW_FALSE),
            ZSW_ERR_INVALID_VALUE);
  ASSERT_EQ(zsw_AsyncPortTestStart(c.h, 1, ZSW_PORTTEST_ONLINE, 10, frame(2112), ZSW_TRUE, ZSW_TRUE), ZSW_SUCCESS);
  EXPECT_TRUE(logged(peer, "port test log cleared"));
  // 4779 is 0x12AB in decimal, and "stop 1" comes from the first flag after the frame, the
  // stop-on-error one.
  EXPECT_TRUE(logged(peer, "port test 1 length 2112 pattern 4779 count 10 stop 1"));
  ZSW_PORTTEST_STATUS_T status = ZSW_PTS_UNKNOWN;
  // Counting loops: running.
  EXPECT_EQ(zsw_AsyncPortTestStatus(c.h, 1, &status), ZSW_SUCCESS);
  EXPECT_EQ(status, ZSW_PTS_RUNNING);
  // Port 2 reports never started while port 1 is running, so status is kept per port even though
  // stopping is not.
  EXPECT_EQ(zsw_AsyncPortTestStatus(c.h, 2, &status), ZSW_SUCCESS);
  EXPECT_EQ(status, ZSW_PTS_NEVERSTARTED);
  // Status byte still 1, count unchanged between the two reads: complete.
  peer.hold_port_tests(true);
  EXPECT_EQ(zsw_AsyncPortTestStatus(c.h, 1, &status), ZSW_SUCCESS);
  EXPECT_EQ(status, ZSW_PTS_COMPLETE);
  std::uint32_t loops = 0, errors = 9;
  EXPECT_EQ(zsw_AsyncPortTestResults(c.h, 1, &loops, &errors), ZSW_SUCCESS);
  EXPECT_GT(loops, 0u);
  EXPECT_EQ(errors, 0u);
  // Stopping any port stops them all.
  EXPECT_EQ(zsw_AsyncPortTestStop(c.h, 7), ZSW_SUCCESS);
  EXPECT_TRUE(logged(peer, "port tests stopped"));
  // Port 1 was stopped through port 7, and afterwards it reads as never started, not as complete.
  EXPECT_EQ(zsw_AsyncPortTestStatus(c.h, 1, &status), ZSW_SUCCESS);
  EXPECT_EQ(status, ZSW_PTS_NEVERSTARTED);
  ZSW_BOOLEAN_T passed = ZSW_TRUE;
  EXPECT_EQ(zsw_LoopBackTestRun(c.h, ZSW_LOOPBACK_INTERNAL, 1, &passed), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(passed, ZSW_FALSE);
}

TEST(SwitchTests, BladeAndSwitchTestsOnTheTwoCpuPlatform) {
  zvsim::SwitchProfile p = sml(0x07000000, {{"Oper.Blade.1.OperState", "Online"},
                                            {"Oper.Blade.2.OperState", "Diagnostics"},
                                            {"Oper.Switch.OperState", "Online"},
                                            {"Oper.Blade.1.TestLoops", "7"},
                                            {"Oper.Blade.1.TestFailures", "1"}});
  // Chassis type and ASIC type together describe the two-CPU platform here; both must be set
  // before the peer is built from the profile.
  p.chassis_type = 56;
  p.asic_type = "Lumox";
  zvsim::SwitchPeer peer(p);
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  ZSW_TEST_CAPS_T caps{};
  ASSERT_EQ(zsw_getTestCapabilities(c.h, &caps), ZSW_SUCCESS);
  EXPECT_EQ(caps.BladeTest, ZSW_TRUE);
  EXPECT_EQ(caps.SupportedSwitchTestTypesCount, 5);
  peer.clear_log();
  EXPECT_EQ(zsw_AsyncBladeTestStart(c.h, 1, ZSW_BTT_ONLINE, 3, frame(39), ZSW_FALSE), ZSW_ERR_INVALID_FRAME_SIZE);
  EXPECT_TRUE(sets(peer).empty());
  // Zero iterations means run without end, hence LoopForever.True; the port test further down asks
  // for 4 and gets LoopForever.False.
  EXPECT_EQ(zsw_AsyncBladeTestStart(c.h, 1, ZSW_BTT_ONLINE, 0, kDefault, ZSW_FALSE), ZSW_SUCCESS);
  EXPECT_TRUE(logged(peer, "set Config.Blade.1.Test.LoopForever.True"));
  EXPECT_TRUE(logged(peer, "set Cmd.Blade.1.Test.Online"));
  // Blade 1 is online and refuses the external connectivity test, while blade 2, in diagnostics,
  // accepts the same call.
  EXPECT_EQ(zsw_AsyncBladeTestStart(c.h, 1, ZSW_BTT_CONNECTIVITY_EXTERNAL, 1, kDefault, ZSW_FALSE),
            ZSW_ERR_INVALID_BLADE_STATE);
  EXPECT_EQ(zsw_AsyncBladeTestStart(c.h, 2, ZSW_BTT_CONNECTIVITY_EXTERNAL, 1, kDefault, ZSW_FALSE), ZSW_SUCCESS);
  EXPECT_TRUE(logged(peer, "set Cmd.Blade.2.Test.Connectivity.External"));
  EXPECT_EQ(zsw_AsyncSwitchTestStart(c.h, ZSW_STT_OFFLINE_INTERNAL, 1, kDefault, ZSW_FALSE),
            ZSW_ERR_INVALID_SWITCH_STATE);
  std::uint32_t loops = 0, errors = 0;
  EXPECT_EQ(zsw_AsyncBladeTestResults(c.h, 1, &loops, &errors), ZSW_SUCCESS);
  EXPECT_EQ(loops, 7u);
  EXPECT_EQ(errors, 1u);
  // The port test settings of this platform include LoopForever.
  peer.set_attribute("Oper.UserPort.0.1.OperState", "Online");
  peer.clear_log();
  EXPECT_EQ(zsw_AsyncPortTestStart(c.h, 1, ZSW_PORTTEST_ONLINE, 4, kDefault, ZSW_FALSE, ZSW_FALSE), ZSW_SUCCESS);
  EXPECT_TRUE(logged(peer, "set Config.UserPort.0.1.Test.LoopForever.False"));
  // The command is written Test.Online here, with a dot, where the chassis type 8 switch is sent
  // TestOnline.
  EXPECT_TRUE(logged(peer, "set Cmd.UserPort.0.1.Test.Online"));
}

// Does nothing; it only gives the last test a callback to register, so that the caller's own event
// registration exists during a loopback.
void onEvent(ZSW_SWITCH_HANDLE_T, ZSW_EVENT_T*, void*) {}

TEST(SwitchTests, LoopbackWaitsForItsOwnNotification) {
  zvsim::SwitchPeer peer(sml(0x07000000, {{"Oper.UserPort.0.4.OperState", "Diagnostics"},
                                          {"Oper.UserPort.0.5.OperState", "Online"}}));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  // Starts true so that the refused run on online port 5 has to overwrite it.
  ZSW_BOOLEAN_T passed = ZSW_TRUE;
  EXPECT_EQ(zsw_LoopBackTestRun(c.h, ZSW_LOOPBACK_INTERNAL, 5, &passed), ZSW_ERR_INVALID_PORT_STATE);
  EXPECT_EQ(passed, ZSW_FALSE);

  // A loopback type that is neither internal nor external runs nothing.
  peer.clear_log();
  // Port 4 is in diagnostics, the state the later runs need, so the error can come only from the
  // loopback type.
  for (const ZSW_LOOPBACK_TEST_T other : {ZSW_LOOPBACK_OTHER, ZSW_LOOPBACK_UNKNOWN}) {
    EXPECT_EQ(zsw_LoopBackTestRun(c.h, other, 4, &passed), ZSW_ERR_INVALID_VALUE) << other;
    EXPECT_EQ(passed, ZSW_FALSE);
  }
  EXPECT_TRUE(sets(peer).empty());

  ASSERT_EQ(zsw_LoopBackTestRun(c.h, ZSW_LOOPBACK_EXTERNAL, 4, &passed), ZSW_SUCCESS);
  EXPECT_EQ(passed, ZSW_TRUE);
  // The refused types set nothing, so this list holds just the external run. Its last entry
  // withdraws the notification, marked by Reg.False.
  const auto s = sets(peer);
  EXPECT_NE(std::find(s.begin(), s.end(), "Cmd.UserPort.0.4.TestExternal"), s.end());
  EXPECT_EQ(s.back().rfind("Notify.UserPort.LoopbackDone.LOOPBACKDONE_", 0), 0u);
  EXPECT_NE(s.back().find(".Ack.False.Reg.False"), std::string::npos);

  // A switch that refuses the test: its error, and the notification
  // registered for the test is withdrawn again.
  peer.on_sml_set("Cmd.UserPort.0.4.TestInternal", [](const std::string&) { return 4; });
  peer.clear_log();
  // The handler's return value 4 makes the simulated switch reject the command, and the caller
  // sees it as a bad SML command.
  EXPECT_EQ(zsw_LoopBackTestRun(c.h, ZSW_LOOPBACK_INTERNAL, 4, &passed), ZSW_ERR_BAD_SML_CMD);
  const auto refused = sets(peer);
  // Calling back() on an empty vector is undefined, so the test has to stop here if nothing was
  // set.
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.back().rfind("Notify.UserPort.LoopbackDone.LOOPBACKDONE_", 0), 0u) << refused.back();
  EXPECT_NE(refused.back().find(".Ack.False.Reg.False"), std::string::npos) << refused.back();
  // Lets the internal test through again; otherwise the last run below would be refused as well.
  peer.on_sml_set("Cmd.UserPort.0.4.TestInternal", [](const std::string&) { return 0; });

  // With the caller's event registration, unrelated notifications come first;
  // the failed outcome is still the loopback's own.
  ASSERT_EQ(zsw_enRegisterForEvents(c.h, onEvent, nullptr), ZSW_SUCCESS);
  // Two unrelated notifications precede the result, so taking the first one to arrive would give
  // the wrong outcome.
  peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.unrelated_first = 2;
    k.loopback_text = "Failed";
  });
  peer.clear_log();
  // A loopback that ran and failed still returns success; the failure is reported only through
  // passed.
  ASSERT_EQ(zsw_LoopBackTestRun(c.h, ZSW_LOOPBACK_INTERNAL, 4, &passed), ZSW_SUCCESS);
  EXPECT_EQ(passed, ZSW_FALSE);
  EXPECT_TRUE(logged(peer, "set Cmd.UserPort.0.4.TestInternal"));
  // The registration of the caller's port-test event is put back.
  EXPECT_EQ(sets(peer).back().rfind("Notify.UserPort.LoopbackDone.19_", 0), 0u);
}

}  // namespace
