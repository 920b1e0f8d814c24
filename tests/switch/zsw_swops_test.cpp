// Switch-wide actions against simulated switches: the revision and platform
// gates of the front ends, beacon, resets and the hot reset whose link drops,
// fault lists and their values, inter-CPU status, donor groups, and the
// support file fetched by FTP (in a network namespace, port 21).
#include <gtest/gtest.h>
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../platform/switch/netns.h"
#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_events.h"
#include "zsw_swops.h"
#include "zvsim/ftp_peer.h"
#include "zvsim/switch_peer.h"
#include "peer_log.h"

namespace {

// kWendal is the chassis type that sml() puts in its profiles; kHalderChassis replaces it only in
// the inter-CPU test, which then asks the handle which platform it really got.
constexpr std::uint32_t kWendal = 8, kHalderChassis = 56;

// Disconnects at the end of the scope, also when an ASSERT leaves the test early. The tests
// declare the peer before the Handle, so the destructor runs while the simulated switch is still
// there to talk to.
struct Handle {
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ~Handle() {
    if (h != nullptr) zsw_Disconnect(h);
  }
};

// Builds a simulated switch whose firmware revision is the main thing under test. Attributes
// passed here are what the switch reports, so a feature that a test leaves out stays unannounced.
zvsim::SwitchProfile sml(std::uint32_t revision, std::map<std::string, std::string> attributes = {}) {
  zvsim::SwitchProfile p;
  p.chassis_type = kWendal;
  p.flash_revision = revision;
  p.attributes = std::move(attributes);
  return p;
}

// Returns what the peer logged as set requests, in order and without the leading "set ": "set
// Cmd.Switch.RelAdmin" becomes "Cmd.Switch.RelAdmin". It reads from the start of the log, so a
// test that wants only the sets of one call clears the log first.
std::vector<std::string> sets(const zvsim::SwitchPeer& peer) {
  std::vector<std::string> out;
  for (const auto& e : zvswtest::requests_since(peer.log(), 0))
    if (e.rfind("set ", 0) == 0) out.push_back(e.substr(4));
  return out;
}

// Matches at the start of an entry only, since rfind with position 0 cannot find a later match. It
// looks once and does not wait; where an entry may still be on its way, the tests use wait_for of
// the peer instead.
bool logged(const zvsim::SwitchPeer& peer, const std::string& prefix) {
  for (const auto& e : peer.log())
    if (e.rfind(prefix, 0) == 0) return true;
  return false;
}

// ---- Beacon, resets, shutdown ---------------------------------------------------------

TEST(SwitchOperations, BeaconOnBothProtocolsAndItsRevisionGate) {
  {
    zvsim::SwitchPeer peer(sml(0x01020008));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    // Starts as on, so that reading off afterwards proves the refused call wrote the output.
    ZSW_BEACON_STATUS_T status = ZSW_BS_ON;
    EXPECT_EQ(zsw_swSwitchGetBeacon(c.h, &status), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(status, ZSW_BS_OFF);
    // The refusal comes from the revision alone: the switch was not even asked for its beacon.
    EXPECT_FALSE(logged(peer, "get Oper.Switch.IsBeaconOn"));
  }
  {
    zvsim::SwitchPeer peer(sml(0x07000000));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    ZSW_BEACON_STATUS_T status = ZSW_BS_UNKNOWN;
    ASSERT_EQ(zsw_swSwitchSetBeacon(c.h, ZSW_BS_ON), ZSW_SUCCESS);
    EXPECT_EQ(zsw_swSwitchGetBeacon(c.h, &status), ZSW_SUCCESS);
    EXPECT_EQ(status, ZSW_BS_ON);
    // Unknown switches it off; the admin session is given back each time.
    ASSERT_EQ(zsw_swSwitchSetBeacon(c.h, ZSW_BS_UNKNOWN), ZSW_SUCCESS);
    EXPECT_EQ(zsw_swSwitchGetBeacon(c.h, &status), ZSW_SUCCESS);
    EXPECT_EQ(status, ZSW_BS_OFF);
    const auto s = sets(peer);
    // Two SetBeacon calls were made, so two releases are expected; the reads in between add none.
    EXPECT_EQ(std::count(s.begin(), s.end(), "Cmd.Switch.RelAdmin"), 2);
    EXPECT_NE(std::find(s.begin(), s.end(), "Cmd.Switch.Beacon.False"), s.end());
    // This revision supports the beacon, so the error can only come from the null output pointer.
    EXPECT_EQ(zsw_swSwitchGetBeacon(c.h, nullptr), ZSW_ERR_INVALID_PARAMETER);
  }
  {
    // The same on, off and read-back behaviour is expected from a switch of the other protocol,
    // where the off state is read before anything has been set.
    zvsim::SwitchPeer peer(*zvsim::SwitchProfile::named("torvik"));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    ZSW_BEACON_STATUS_T status = ZSW_BS_UNKNOWN;
    EXPECT_EQ(zsw_swSwitchGetBeacon(c.h, &status), ZSW_SUCCESS);
    EXPECT_EQ(status, ZSW_BS_OFF);
    ASSERT_EQ(zsw_swSwitchSetBeacon(c.h, ZSW_BS_ON), ZSW_SUCCESS);
    EXPECT_EQ(zsw_swSwitchGetBeacon(c.h, &status), ZSW_SUCCESS);
    EXPECT_EQ(status, ZSW_BS_ON);
  }
}

TEST(SwitchOperations, ResetsByPlatformAndRevision) {
  {
    // The highest revision below 0x02000000, so the test sits right under a major version rather
    // than somewhere in the middle of the old ones.
    zvsim::SwitchPeer peer(sml(0x01FFFFFF));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    EXPECT_EQ(zsw_swSwitchForcePostReset(c.h), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_FALSE(logged(peer, "did Cmd.Switch.PostReset"));
    // Below the hot-reset revision the feature is missing.
    EXPECT_EQ(zsw_swSwitchForceHotReset(c.h), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  }
  {
    zvsim::SwitchPeer peer(sml(0x07000000));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    EXPECT_EQ(zsw_swSwitchForcePostReset(c.h), ZSW_SUCCESS);
    // The entry is awaited rather than looked up at once, so the check does not depend on the peer
    // having logged the reset before the call returned.
    EXPECT_TRUE(peer.wait_for("did Cmd.Switch.PostReset"));
    // A successful reset keeps the admin session: the switch goes away with it.
    EXPECT_FALSE(logged(peer, "set Cmd.Switch.RelAdmin"));
  }
  {
    zvsim::SwitchPeer peer(*zvsim::SwitchProfile::named("torvik"));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    EXPECT_EQ(zsw_swSwitchForcePostReset(c.h), ZSW_SUCCESS);
    EXPECT_TRUE(peer.wait_for("did reset"));
    // On this platform only the plain resets exist: hot reset and shutdown are refused whatever
    // the revision says in the other blocks.
    EXPECT_EQ(zsw_swSwitchForceHotReset(c.h), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(zsw_swSwitchForceShutdown(c.h), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  }
  {
    // A switch that answers the reset with an error flag did not reset, and
    // an answer that arrives in time says so. The reset waits for no answer
    // (a switch that resets sends none), so on a loaded machine the answer
    // may come too late, and the reset is then taken as done: either way
    // the outcome is one of the two, never another failure.
    zvsim::SwitchPeer peer(*zvsim::SwitchProfile::named("torvik"));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    // Set after the connect, so the login is not disturbed. The flag is tied to command 15, and
    // the log entry awaited below carries these same two values, which proves that the reset
    // really met the error.
    peer.update_knobs([](zvsim::SwitchKnobs& k) {
      k.error_flag_count = 1000;
      k.error_flag = 0x0100;
      k.error_flag_command = 15;
    });
    EXPECT_THAT(zsw_swSwitchForceReset(c.h),
                ::testing::AnyOf(::testing::Eq(ZSW_ERR_MSGHDR_UNKNOWN_MSG), ::testing::Eq(ZSW_SUCCESS)));
    EXPECT_TRUE(peer.wait_for("flag 0100 to command 15"));
  }
  {
    zvsim::SwitchPeer peer(sml(0x07000000));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    // The handler's return value is the switch's answer to the set, here a refusal. The test asks
    // only for some failure, because what matters is the release that follows it.
    peer.on_sml_set("Cmd.Switch.Shutdown", [](const std::string&) { return 5; });
    EXPECT_NE(zsw_swSwitchForceShutdown(c.h), ZSW_SUCCESS);
    // A refused command gives the admin session back.
    EXPECT_TRUE(peer.wait_for("set Cmd.Switch.RelAdmin", 5000, true));
  }
}

TEST(SwitchOperations, HotResetWhoseLinkDropsSucceeds) {
  zvsim::SwitchPeer peer(sml(0x07000000, {{"Oper.Switch.NDCLAFeature", "True"}}));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  // The link goes down while the call is still running. The call has to take that as the sign of a
  // reset under way and not as a lost connection.
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.hot_start_drops_link = true; });
  EXPECT_EQ(zsw_swSwitchForceHotReset(c.h), ZSW_SUCCESS);
  EXPECT_TRUE(logged(peer, "hot start: link dropped"));
  // With the link gone there is nothing to release the session on, so no release may have been
  // tried.
  EXPECT_FALSE(logged(peer, "set Cmd.Switch.RelAdmin"));
}

// The switch restarts after the hot reset: while it takes no connection the
// handle answers that the connection is lost; once it is back the link is
// made again and the session opened again on their own, and the same
// handle serves the next request (a firmware load polls it so).
TEST(SwitchOperations, AfterAHotResetTheSameHandleReachesTheSwitchAgain) {
  zvsim::SwitchPeer peer(sml(0x07000000, {{"Oper.Switch.NDCLAFeature", "True"}}));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  // Shared between the callback and the test, with both flags guarded by m. A restored event
  // counts only after a lost one, so a stray early event cannot end the second wait.
  struct Restored {
    std::mutex m;
    std::condition_variable cv;
    bool lost = false, back = false;
  } events;
  // The lambda captures nothing, which lets it convert to a plain function pointer; its state
  // comes in through the data pointer given at registration.
  auto onEvent = [](ZSW_SWITCH_HANDLE_T, ZSW_EVENT_T* e, void* data) {
    auto* r = static_cast<Restored*>(data);
    std::lock_guard<std::mutex> lock(r->m);
    if (e->Code == ZSW_EVENT_CONNECTION_LOST) r->lost = true;
    if (e->Code == ZSW_EVENT_CONNECTION_RESTORED && r->lost) r->back = true;
    r->cv.notify_all();
  };
  ASSERT_EQ(zsw_enRegisterForEvents(c.h, onEvent, &events), ZSW_SUCCESS);
  // Both knobs must be in place before the reset is sent: one cuts the link, the other makes the
  // switch refuse connections afterwards, until the test lets it back.
  peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.hot_start_drops_link = true;
    k.hot_start_restarts = true;
  });
  ASSERT_EQ(zsw_swSwitchForceHotReset(c.h), ZSW_SUCCESS);
  {
    std::unique_lock<std::mutex> lock(events.m);
    // The predicate is checked before sleeping, so an event that arrived before this line is not
    // missed. The lock is confined to this block because the callback needs the same mutex to
    // report the next event.
    ASSERT_TRUE(events.cv.wait_for(lock, std::chrono::seconds(20), [&] { return events.lost; }));
  }
  ZSW_SWITCH_ATTRIBUTES_T a;
  EXPECT_EQ(zsw_swSwitchGetAttributes(c.h, &a), ZSW_ERR_CONNECTION_LOST) << "the switch is restarting";
  // The order matters. Clearing first removes the login of the original connect, so the "login
  // admin ok" looked for below can only be the new one; clearing after the switch is back could
  // wipe out that new entry.
  peer.clear_log();
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.refuse_tcp = false; });
  {
    std::unique_lock<std::mutex> lock(events.m);
    ASSERT_TRUE(events.cv.wait_for(lock, std::chrono::seconds(30), [&] { return events.back; }));
  }
  EXPECT_TRUE(logged(peer, "login admin ok"));
  // No second connect was made by the test: the old handle has to work over the new link.
  EXPECT_EQ(zsw_swSwitchGetAttributes(c.h, &a), ZSW_SUCCESS);
  // The events object is declared after the handle and so is destroyed before it. Deregistering
  // here ends the use of its address while it still exists.
  EXPECT_EQ(zsw_enDeregisterForEvents(c.h), ZSW_SUCCESS);
}

// ---- Fault lists -------------------------------------------------------------------------

TEST(SwitchOperations, FaultValuesSplitAtTheirFirstTwoBars) {
  ZSW_FAULT_RECORD_T r;
  // Filled with a non-zero pattern, so a field the parser forgets or a string it leaves
  // unterminated does not pass as an empty or zero value.
  std::memset(&r, 0x5A, sizeof r);
  ASSERT_EQ(zsw_smlParseFaultValue("Tue Mar 04 05:06:07 UTC 2025|Fan|Fan 1 failed|x", &r), ZSW_SUCCESS);
  EXPECT_STREQ(r.FaultName, "Fan");
  // Only the first two bars separate fields; the third stays in the description as ordinary text.
  EXPECT_STREQ(r.Description, "Fan 1 failed|x");
  // struct tm counts years from 1900 and months from 0, so 2025 is 125 and March is 2.
  EXPECT_EQ(r.TimeStamp.tm_year, 125);
  EXPECT_EQ(r.TimeStamp.tm_mon, 2);
  EXPECT_EQ(r.TimeStamp.tm_mday, 4);
  EXPECT_EQ(r.TimeStamp.tm_hour, 5);
  EXPECT_EQ(r.TimeStamp.tm_sec, 7);

  // A value without the zone word or with fewer than two bars is an invalid response. One with the
  // right layout but an unknown weekday is an invalid value. Empty name and description are
  // accepted as long as both bars are there.
  struct Row {
    const char* value;
    ZSW_RESULT_T rc;
  } rows[] = {
      {"Tue Mar 04 05:06:07 2025|Fan|d", ZSW_ERR_INVALID_RESPONSE},
      {"Tue Mar 04 05:06:07 UTC 2025|Fan", ZSW_ERR_INVALID_RESPONSE},
      {"Tue Mar 04 05:06:07 UTC 2025", ZSW_ERR_INVALID_RESPONSE},
      {"", ZSW_ERR_INVALID_RESPONSE},
      {"Xyz Mar 04 05:06:07 UTC 2025|Fan|d", ZSW_ERR_INVALID_VALUE},
      {"Tue Mar 04 05:06:07 UTC 2025||", ZSW_SUCCESS},
  };
  for (const Row& row : rows) EXPECT_EQ(zsw_smlParseFaultValue(row.value, &r), row.rc) << row.value;

  // Overlong fields are cut to what the record holds.
  const std::string longName(400, 'n');
  // A 400-character name and description still give success: the excess is dropped, not reported.
  ASSERT_EQ(zsw_smlParseFaultValue(("Tue Mar 04 05:06:07 UTC 2025|" + longName + "|" + longName).c_str(), &r),
            ZSW_SUCCESS);
  // 255 characters are kept, and the terminator follows them.
  EXPECT_EQ(std::strlen(r.FaultName), 255u);
  EXPECT_EQ(std::strlen(r.Description), 255u);
}

TEST(SwitchOperations, FaultListsFromTheSwitch) {
  // The two records carry different zone names, so the list also shows that a zone other than UTC
  // is accepted.
  zvsim::SwitchPeer peer(sml(0x07000000, {{"Oper.Switch.EnhFaultMonFeature", "True"},
                                          {"Oper.Switch.FaultCount", "2"},
                                          {"Oper.Switch.Fault.0", "Tue Mar 04 05:06:07 UTC 2025|Fan|Fan 1 failed"},
                                          {"Oper.Switch.Fault.1", "Wed Mar 05 01:02:03 CET 2025|Power|PS 2 off"}}));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  int count = -1;
  ZSW_FAULT_RECORD_T* list = nullptr;
  ASSERT_EQ(zsw_swSwitchGetFaultList(c.h, &count, &list), ZSW_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(list[1].FaultName, "Power");
  EXPECT_STREQ(list[1].Description, "PS 2 off");
  // A successful call hands the list to the caller, who gives it back through the library.
  zsw_libFreeMemory(list);

  // One bad value spoils the list: nothing is handed out.
  peer.set_attribute("Oper.Switch.Fault.1", "Wed Mar 05 01:02:03 2025|Power|PS 2 off");
  // The address 1 is a marker that is not dereferenced. Finding null afterwards proves that the
  // failing call overwrote the pointer.
  list = reinterpret_cast<ZSW_FAULT_RECORD_T*>(1);
  EXPECT_EQ(zsw_swSwitchGetFaultList(c.h, &count, &list), ZSW_ERR_INVALID_RESPONSE);
  // Record 0 is still good and count held 2 from the call before, yet the count falls to 0 so that
  // it agrees with the missing list.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);

  peer.set_attribute("Oper.Switch.FaultCount", "0");
  // An empty list is a success with a null pointer, so callers must go by the count. Record 1
  // still holds its bad value, which does not matter once the count is 0.
  EXPECT_EQ(zsw_swSwitchGetFaultList(c.h, &count, &list), ZSW_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);

  // Blades: a negative slot is refused; a switch without blades has none.
  EXPECT_EQ(zsw_swBladeGetFaultList(c.h, -1, &count, &list), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_swBladeGetFaultList(c.h, 0, &count, &list), ZSW_ERR_COMMAND_NOT_SUPPORTED);
}

// The revision is the same as in the test above; only the feature attribute is absent. That alone
// refuses the call, before the count is requested.
TEST(SwitchOperations, FaultListNeedsTheFeature) {
  zvsim::SwitchPeer peer(sml(0x07000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  int count = 0;
  ZSW_FAULT_RECORD_T* list = nullptr;
  EXPECT_EQ(zsw_swSwitchGetFaultList(c.h, &count, &list), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_FALSE(logged(peer, "get Oper.Switch.FaultCount"));
}

// A count the switch gives sizes a run of requests and a list: one below 0,
// above the most the list can hold (the walk's bound, or 16 slots) or past 32
// bits ends the call with 38 right after its own read, with nothing asked
// for it and nothing handed out.
TEST(SwitchOperations, CountsOutOfRangeAreRefusedBeforeAnythingIsAsked) {
  // Two switches are needed because the donor groups get their number from different places: the
  // newer one reports a count, the bladed older one has its slots walked.
  zvsim::SwitchPeer newer(sml(0x07000000, {{"Oper.Switch.EnhFaultMonFeature", "True"}}));
  zvsim::SwitchPeer bladed(
      sml(0x04000000, {{"Oper.Switch.EnhFaultMonFeature", "True"}, {"Oper.Switch.BladedFeature", "True"}}));
  Handle n, b;
  ASSERT_EQ(zsw_IPConnect(newer.address().c_str(), "admin", "password", &n.h), ZSW_SUCCESS);
  ASSERT_EQ(zsw_IPConnect(bladed.address().c_str(), "admin", "password", &b.h), ZSW_SUCCESS);
  using Call = std::function<ZSW_RESULT_T(ZSW_SWITCH_HANDLE_T, int*, bool*)>;
  // Makes one call type out of two functions: a negative slot stands for the switch-wide list, any
  // other for that blade. The slot is captured by value because the returned function outlives
  // this call.
  auto faults = [](int slot) -> Call {
    return [slot](ZSW_SWITCH_HANDLE_T h, int* count, bool* handed) {
      ZSW_FAULT_RECORD_T* list = reinterpret_cast<ZSW_FAULT_RECORD_T*>(1);
      const ZSW_RESULT_T rc =
          slot < 0 ? zsw_swSwitchGetFaultList(h, count, &list) : zsw_swBladeGetFaultList(h, slot, count, &list);
      *handed = list != nullptr;
      // Only a successful call leaves something to free; after a failure the pointer might still
      // hold the marker.
      if (rc == ZSW_SUCCESS) zsw_libFreeMemory(list);
      return rc;
    };
  };
  const Call donors = [](ZSW_SWITCH_HANDLE_T h, int* count, bool* handed) {
    ZSW_DONOR_GROUP_T* list = reinterpret_cast<ZSW_DONOR_GROUP_T*>(1);
    const ZSW_RESULT_T rc = zsw_swSwitchGetDonorGroups(h, count, &list);
    *handed = list != nullptr;
    if (rc == ZSW_SUCCESS) zsw_libFreeMemory(list);
    return rc;
  };
  // Each row names the attribute that holds a count and the smallest value that is too large for
  // it: 16385 is one above a bound of 16384, and 17 is one above 16 slots.
  const struct {
    const char* what;
    zvsim::SwitchPeer& peer;
    ZSW_SWITCH_HANDLE_T h;
    const char* count;
    const char* justAbove;
    const char* asked;  // what a request for the counted items starts with
    Call call;
  } rows[] = {
      {"fault list", newer, n.h, "Oper.Switch.FaultCount", "16385", "get Oper.Switch.Fault.", faults(-1)},
      {"donor groups", newer, n.h, "Oper.Switch.DonorGroups", "16385", "get Oper.Switch.DonorGroupCredits", donors},
      {"blade fault list", bladed, b.h, "Oper.Blade.1.FaultCount", "16385", "get Oper.Blade.1.Fault.", faults(1)},
      {"slots the donor groups walk", bladed, b.h, "Oper.Chassis.0.MaxSlots", "17", "get Oper.Blade.", donors},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // In this order: a count the walk would take for none or a few comes
    // before the one it would allocate without end.
    for (const std::string value : {"-1", r.justAbove, "2147483647", "99999999999"}) {
      SCOPED_TRACE(value);
      r.peer.set_attribute(r.count, value);
      // Remembers where the log ends, so that only requests made by the coming call are examined.
      const std::size_t mark = r.peer.log().size();
      // Both outputs start out wrong, count at -1 and handed at true, so the checks pass only if
      // the call resets them.
      int count = -1;
      bool handed = true;
      // An ASSERT rather than an EXPECT: if a small bad count is accepted, the test stops here and
      // does not go on to the huge ones.
      ASSERT_EQ(r.call(r.h, &count, &handed), ZSW_ERR_INVALID_RESPONSE);
      EXPECT_EQ(count, 0);
      EXPECT_FALSE(handed);
      // Reading the count itself is allowed and does not match: "get Oper.Switch.Fault." ends in a
      // dot, so "get Oper.Switch.FaultCount" does not start with it.
      for (const auto& e : zvswtest::requests_since(r.peer.log(), mark)) EXPECT_NE(e.rfind(r.asked, 0), 0u) << e;
    }
  }
}

// ---- Donor groups --------------------------------------------------------------------------

TEST(SwitchOperations, DonorGroups) {
  {
    // At this revision there is no group count to read. The credit pool of blade 0 becomes the
    // single group, with slot 0.
    zvsim::SwitchPeer peer(sml(0x04000000, {{"Oper.Blade.0.CreditPool", "12"}}));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    int count = -1;
    ZSW_DONOR_GROUP_T* list = nullptr;
    ASSERT_EQ(zsw_swSwitchGetDonorGroups(c.h, &count, &list), ZSW_SUCCESS);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].Credits, 12);
    EXPECT_EQ(list[0].SlotNo, 0);
    zsw_libFreeMemory(list);
  }
  {
    // Here each group is read from numbered attributes, its credits and its blade apart. Group 0
    // is complete and group 1 lacks its blade.
    zvsim::SwitchPeer peer(sml(0x07000000, {{"Oper.Switch.DonorGroups", "2"},
                                            {"Oper.Switch.DonorGroupCredits.0", "5"},
                                            {"Oper.Switch.DonorGroupBlade.0", "1"},
                                            {"Oper.Switch.DonorGroupCredits.1", "7"}}));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    int count = -1;
    ZSW_DONOR_GROUP_T* list = reinterpret_cast<ZSW_DONOR_GROUP_T*>(1);
    // The second group's blade is missing: the whole read fails.
    EXPECT_NE(zsw_swSwitchGetDonorGroups(c.h, &count, &list), ZSW_SUCCESS);
    // Group 0 could be read in full, but no partial list is returned.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    peer.set_attribute("Oper.Switch.DonorGroupBlade.1", "3");
    // The earlier failure leaves nothing behind on the handle: the next call reads the groups
    // afresh and gets 7 credits in slot 3 for the second.
    ASSERT_EQ(zsw_swSwitchGetDonorGroups(c.h, &count, &list), ZSW_SUCCESS);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[1].Credits, 7);
    EXPECT_EQ(list[1].SlotNo, 3);
    zsw_libFreeMemory(list);
  }
  {
    zvsim::SwitchProfile p = *zvsim::SwitchProfile::named("torvik");
    p.ports = 16;
    zvsim::SwitchPeer peer(p);
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    int count = -1;
    ZSW_DONOR_GROUP_T* list = nullptr;
    ASSERT_EQ(zsw_swSwitchGetDonorGroups(c.h, &count, &list), ZSW_SUCCESS);
    // The number of groups follows from the port count here: 16 ports give 4 groups, one for every
    // four ports.
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i].Credits, 0);
    zsw_libFreeMemory(list);
  }
}

// ---- Inter-CPU status ------------------------------------------------------------------------

TEST(SwitchOperations, InterconnectStatusOfBothCpuBlades) {
  // Each CPU blade, 8 and 9, has its own entry count and its own entries numbered from 0.
  zvsim::SwitchProfile p = sml(0x07000000, {{"Oper.Switch.ICCFeature", "True"},
                                            {"Oper.Blade.8.ICCEntries", "1"},
                                            {"Oper.Blade.8.ICC.0.State", "Online"},
                                            {"Oper.Blade.8.ICC.0.LSDBID", "1f"},
                                            {"Oper.Blade.8.ICC.0.IsoReason", "NotApplicable"},
                                            {"Oper.Blade.9.ICCEntries", "1"},
                                            {"Oper.Blade.9.ICC.0.State", "Offline"},
                                            {"Oper.Blade.9.ICC.0.LSDBID", "2"},
                                            {"Oper.Blade.9.ICC.0.IsoReason", "AdminOffline"}});
  p.chassis_type = kHalderChassis;
  p.asic_type = "Lumox";
  zvsim::SwitchPeer peer(p);
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  // The rest makes sense only on the platform with two CPU blades, so the test is skipped, not
  // failed, if the profile does not lead there.
  if (zsw_connGetPlatform(c.h) != ZSW_PFM_HALDER) GTEST_SKIP() << "chassis does not give the two-CPU platform";
  ZSW_INTERCONNECT_STATUS_T* list = nullptr;
  int count = 0;
  // The list comes before the count here, the other way round from the fault and donor calls.
  ASSERT_EQ(zsw_swGetInterconnectStatus(c.h, &list, &count), ZSW_SUCCESS);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(list[0].slotNo, 8);
  // The switch gives this number in hexadecimal: "1f" is 16 + 15 = 31.
  EXPECT_EQ(list[0].LSDBID, 31);
  EXPECT_EQ(list[1].slotNo, 9);
  // The index restarts on each blade, so the second entry of the list has index 0 again. Slot and
  // index together identify an entry.
  EXPECT_EQ(list[1].ICCIndex, 0);
  zsw_libFreeMemory(list);

  peer.set_attribute("Oper.Blade.8.ICCEntries", "0");
  peer.set_attribute("Oper.Blade.9.ICCEntries", "0");
  list = reinterpret_cast<ZSW_INTERCONNECT_STATUS_T*>(1);
  ASSERT_EQ(zsw_swGetInterconnectStatus(c.h, &list, &count), ZSW_SUCCESS);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);

  // An entry the switch does not answer: the failure, and no list whose
  // zero entries would read as connections.
  peer.set_attribute("Oper.Blade.8.ICCEntries", "1");
  peer.set_attribute("Oper.Blade.9.ICCEntries", "1");
  // The failing attribute belongs to the second blade, so the call has already got valid data from
  // the first when it must give up. Answer 4 is reported as a bad command.
  peer.set_attribute_error("Oper.Blade.9.ICC.0.LSDBID", 4);
  list = reinterpret_cast<ZSW_INTERCONNECT_STATUS_T*>(1);
  count = -1;
  EXPECT_EQ(zsw_swGetInterconnectStatus(c.h, &list, &count), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  peer.set_attribute("Oper.Blade.9.ICC.0.LSDBID", "2");

  // A count out of range on either blade: 38 before any entry is asked.
  for (const std::string blade : {"8", "9"}) {
    for (const char* value : {"-1", "16385", "2147483647", "99999999999"}) {
      SCOPED_TRACE("blade " + blade + ": " + value);
      // Both counts are put back on each pass, because the bad value of the pass before is still
      // set. Exactly one blade is then out of range.
      peer.set_attribute("Oper.Blade.8.ICCEntries", "1");
      peer.set_attribute("Oper.Blade.9.ICCEntries", "1");
      peer.set_attribute("Oper.Blade." + blade + ".ICCEntries", value);
      const std::size_t mark = peer.log().size();
      list = reinterpret_cast<ZSW_INTERCONNECT_STATUS_T*>(1);
      count = -1;
      ASSERT_EQ(zsw_swGetInterconnectStatus(c.h, &list, &count), ZSW_ERR_INVALID_RESPONSE);
      EXPECT_EQ(count, 0);
      EXPECT_EQ(list, nullptr);
      // ".ICC." with both dots matches requests for entries but not ".ICCEntries". When blade 9
      // has the bad count, blade 8 has a valid one and still may not be walked, so both counts
      // must be read before the first entry.
      for (const auto& e : zvswtest::requests_since(peer.log(), mark)) EXPECT_EQ(e.find(".ICC."), std::string::npos) << e;
    }
  }
}

// ---- Support file ---------------------------------------------------------------------------------

#define CHECK_OR_RETURN(a, b)                                                  \
  do {                                                                         \
    auto va = (a);                                                             \
    auto vb = (b);                                                             \
    if (!(va == vb)) {                                                         \
      std::ostringstream os;                                                   \
      os << __LINE__ << ": " #a " is " << va << ", expected " << vb;           \
      return os.str();                                                         \
    }                                                                          \
  } while (0)

// An unavailable namespace is a skip, and otherwise an empty message means success. GTEST_SKIP
// returns only from this helper, so a test should call it as its last statement.
void expectRan(const zvtest::NamespaceRun& r) {
  if (r.skipped) GTEST_SKIP() << "no private network namespace here: " << r.message;
  EXPECT_EQ(r.message, "");
}

// Does nothing with the events; it exists so that a handle can count as registered by the
// application.
void onEvent(ZSW_SWITCH_HANDLE_T, ZSW_EVENT_T*, void*) {}

TEST(SwitchOperations, SupportFileComesByFtpAfterTheSwitchReportsPassed) {
  // The body reports through the string it returns and not through gtest checks: the first failed
  // CHECK_OR_RETURN ends it with a message, and expectRan prints that.
  expectRan(zvtest::in_private_network([]() -> std::string {
    // The switch and its FTP server share one address.
    zvsim::FtpKnobs fk;
    fk.user = "kelvon";
    fk.password = "kelvon";
    zvsim::FtpPeer ftp(fk);
    std::vector<std::uint8_t> archive(3000);
    // The bytes are i * 13 cut to 8 bits. As 13 is odd, 256 bytes pass before the pattern repeats,
    // so lost, doubled or shifted data shows up in the comparison.
    for (std::size_t i = 0; i < archive.size(); ++i) archive[i] = static_cast<std::uint8_t>(i * 13);
    ftp.put_file("dump_support.tgz", archive);
    // The last part of the FTP server's address becomes the index of the switch peer: an address
    // ending in .7 gives 7. That places both on one address, where the library will look for the
    // file.
    const int index = std::stoi(ftp.address().substr(ftp.address().rfind('.') + 1));
    zvsim::SwitchPeer peer(sml(0x07000000), {}, index);

    // The registered column decides who handles the completion notification: the application's own
    // registration, or one the support call has to make and withdraw itself.
    struct Row {
      const char* name;
      std::string text;
      int unrelated;
      bool registered;
      ZSW_RESULT_T rc;
    } rows[] = {
        {"passed", "Passed", 0, false, 0},
        {"failed", "Failed", 0, false, 1},
        {"passed after unrelated notifications", "Passed", 2, true, 0},
    };
    for (const Row& row : rows) {
      peer.update_knobs([&](zvsim::SwitchKnobs& k) {
        k.support_text = row.text;
        k.unrelated_first = row.unrelated;
      });
      Handle c;
      CHECK_OR_RETURN(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), 0);
      if (row.registered) CHECK_OR_RETURN(zsw_enRegisterForEvents(c.h, onEvent, nullptr), 0);
      // Drops the sets made while connecting and registering, so that s.front() below is the first
      // set of the support call.
      peer.clear_log();
      // Size of the FTP log before the call; a switch that reports failure must leave it
      // unchanged.
      const std::size_t stores = ftp.log().size();
      std::uint8_t* buffer = nullptr;
      int size = 0;
      const ZSW_RESULT_T rc = zsw_swGetSupportFile(c.h, &buffer, &size, nullptr);
      if (rc != row.rc) return std::string(row.name) + ": result " + std::to_string(rc);
      const auto s = sets(peer);
      if (row.registered) {
        // Only the session's acknowledgement of the notification goes out.
        CHECK_OR_RETURN(s.front(), std::string("Cmd.Switch.DumpSupport"));
        for (const std::string& e : s) CHECK_OR_RETURN(e.find("Reg.False"), std::string::npos);
      } else {
        // Registered before the dump, withdrawn last (the acknowledgement of
        // the notification lies between).
        CHECK_OR_RETURN(s.front().find("Notify.Switch.SupportComplete.54_") == 0, true);
        CHECK_OR_RETURN(s.front().find(".Ack.True.Reg.True") != std::string::npos, true);
        CHECK_OR_RETURN(s.back().find("Notify.Switch.SupportComplete.54_") == 0, true);
        CHECK_OR_RETURN(s.back().find(".Ack.False.Reg.False") != std::string::npos, true);
      }
      if (rc == 0) {
        // Checked before the buffer is read with this size.
        CHECK_OR_RETURN(size, 3000);
        // Compared inside the argument because the macro prints both sides, and a vector has no
        // output operator.
        CHECK_OR_RETURN(std::vector<std::uint8_t>(buffer, buffer + size) == archive, true);
        zsw_libFreeMemory(buffer);
      } else {
        CHECK_OR_RETURN(buffer == nullptr, true);
        // No FTP traffic when the switch did not pass.
        CHECK_OR_RETURN(ftp.log().size(), stores);
      }
    }
    return "";
  }));
}

// A switch that refuses the dump: its error, and the notification
// registered for the dump is withdrawn again.
TEST(SwitchOperations, ARefusedSupportDumpWithdrawsItsNotification) {
  zvsim::SwitchPeer peer(sml(0x07000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  peer.on_sml_set("Cmd.Switch.DumpSupport", [](const std::string&) { return 4; });
  peer.clear_log();
  std::uint8_t* buffer = nullptr;
  int size = 0;
  // The refusal ends the call at once, so this test needs neither an FTP server nor the private
  // network.
  EXPECT_EQ(zsw_swGetSupportFile(c.h, &buffer, &size, nullptr), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(buffer, nullptr);
  const auto s = sets(peer);
  // Exactly three sets: register, the refused dump, withdraw. There is no acknowledgement among
  // them, since no completion notification was sent.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].find(".Ack.True.Reg.True") != std::string::npos, true) << s[0];
  EXPECT_EQ(s[1], "Cmd.Switch.DumpSupport");
  EXPECT_EQ(s[2].rfind("Notify.Switch.SupportComplete.54_", 0), 0u) << s[2];
  EXPECT_EQ(s[2].find(".Ack.False.Reg.False") != std::string::npos, true) << s[2];
}

TEST(SwitchOperations, SupportFileOnlyOnTheNewerPlatforms) {
  zvsim::SwitchPeer peer(*zvsim::SwitchProfile::named("torvik"));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  std::uint8_t* buffer = nullptr;
  int size = 0;
  // The other protocol's platform has no support file, and the call says so without any output to
  // free.
  EXPECT_EQ(zsw_swGetSupportFile(c.h, &buffer, &size, nullptr), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  // On the same unsupported platform a null buffer gives the parameter error, which shows that
  // arguments are checked before the platform.
  EXPECT_EQ(zsw_swGetSupportFile(c.h, nullptr, &size, nullptr), ZSW_ERR_INVALID_PARAMETER);
}

}  // namespace
