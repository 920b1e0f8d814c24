// The engine's switch operations against simulated switches on loopback:
// the result codes they turn the switch library's answers into, the reads
// that may fail alone, the domain ID check over the link-state database,
// the firmware load's reset and poll (virtual clock), and the in-band
// address change's refusals that need no fabric.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../../platform/switch/netns.h"
#include "fabric/switch_ops.h"
#include "fabric/switch_ops_internal.h"
#include "pause_clock.h"
#include "zv/clock.h"
#include "zvsim/ftp_peer.h"
#include "zvsim/switch_images.h"
#include "zvsim/switch_peer.h"

namespace {

SwitchLoginInfo login_for(const zvsim::SwitchPeer& peer, const std::string& user = "admin",
                          const std::string& password = "password") {
  SwitchLoginInfo l{};
  std::strncpy(l.IPAddress, peer.address().c_str(), sizeof l.IPAddress - 1);
  std::memcpy(l.UserName, user.data(), std::min(user.size(), sizeof l.UserName));
  std::memcpy(l.Password, password.data(), std::min(password.size(), sizeof l.Password));
  return l;
}

bool logged(const zvsim::SwitchPeer& peer, const std::string& prefix) {
  for (const auto& e : peer.log())
    if (e.rfind(prefix, 0) == 0) return true;
  return false;
}

// What the library sent the switch: the peer notes a connection's close when
// its reader sees it, which can come after the call that closed it returned.
std::size_t requests_seen(const zvsim::SwitchPeer& peer) {
  std::size_t n = 0;
  for (const auto& e : peer.log())
    if (e.rfind("closed ", 0) != 0) ++n;
  return n;
}

zvsim::SwitchProfile torvik() { return *zvsim::SwitchProfile::named("torvik"); }

// ---- Connection results -------------------------------------------------------------

TEST(SwitchConnect, RefusedLoginsMapToTheirCodesAndNothingReachesTheSwitchForOverlongOnes) {
  zvsim::SwitchPeer peer;
  struct Case {
    const char* what;
    std::string user, password;
    int attributes, other;  // SwitchGetAttributes answers 2 where the others answer 1
    bool reaches_switch;
  } const cases[] = {
      {"wrong password", "admin", "nope", 8, 8, true},
      {"user of 16 characters", std::string(16, 'u'), "password", 2, 1, false},
      {"password of 21 characters", "admin", std::string(21, 'p'), 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    peer.clear_log();
    // The record's fields hold no end byte for the over-long cases: the
    // library must still refuse them rather than read on.
    SwitchLoginInfo l = login_for(peer, c.user, c.password);
    SwitchInfo info;
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_EQ(SwitchGetAttributes(l, &info), c.attributes);
    EXPECT_EQ(info.DomainID, 0) << "the record is cleared first";
    EXPECT_EQ(SwitchSetDomainID(l, 3), c.other);
    EXPECT_EQ(SwitchChangePassword(l, "admin", "password", "newpass"), c.other);
    std::uint32_t beacon = 0;
    EXPECT_NE(SwitchGetBeacon(&l, &beacon), 0);
    if (!c.reaches_switch) {
      // A close of an earlier case's connection may be logged late; any
      // connection of this case would show as "connect ...".
      for (const std::string& e : peer.log()) EXPECT_EQ(e.rfind("closed ", 0), 0u) << e;
    }
  }
}

TEST(SwitchConnect, NoSwitchAtTheAddress) {
  // In a network of its own: on the shared loopback another test's peer may
  // take the released address and answer.
  const zvtest::NamespaceRun r = zvtest::in_private_network([]() -> std::string {
    SwitchLoginInfo l{};
    {
      // An address of our own that nothing answers on once the peer is gone.
      zvsim::SwitchPeer gone;
      l = login_for(gone);
    }
    SwitchInfo info{};
    const int rc = SwitchGetAttributes(l, &info);
    if (rc < 6 || rc > 14) return "not a connection code: " + std::to_string(rc);
    return "";
  });
  if (r.skipped) GTEST_SKIP() << "no private network namespace here: " << r.message;
  EXPECT_EQ(r.message, "");
}

// ---- Attributes ------------------------------------------------------------------------

TEST(SwitchAttributes, EachReadMayFailAloneAndAllFailingGivesTwo) {
  struct Case {
    const char* what;
    std::vector<std::string> failing;
    int result;
  } const cases[] = {
      {"all four", {}, 0},
      {"attributes", {"Config.Mfg.WWN"}, 0},
      {"configuration", {"Config.Switch.SymName"}, 0},
      {"network", {"Config.System.OBSecEnable"}, 0},
      {"zone merge mode", {"Config.Zoning.MergeMode"}, 0},
      {"none", {"Config.Mfg.WWN", "Config.Switch.SymName", "Config.System.OBSecEnable", "Config.Zoning.MergeMode"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zvsim::SwitchPeer peer;
    peer.set_attribute("Config.Switch.SymName", "edge-1");
    peer.set_attribute("Config.Zoning.MergeMode", "SW2");
    for (const auto& path : c.failing) peer.set_attribute_error(path, 4);
    SwitchInfo info;
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(SwitchGetAttributes(login_for(peer), &info), c.result);
    const auto failed = [&](const char* path) {
      return std::find(c.failing.begin(), c.failing.end(), path) != c.failing.end();
    };
    if (failed("Config.Mfg.WWN")) {
      EXPECT_EQ(std::string(info.Model), "");
      EXPECT_EQ(info.Name[0], 0);
    } else {
      EXPECT_EQ(info.Name[4], 0xDD) << "the profile's name";
      EXPECT_NE(std::string(info.FirmwareImageVersion), "");
    }
    EXPECT_EQ(std::string(info.SymbolicName), failed("Config.Switch.SymName") ? "" : "edge-1");
    // The switch reports the address it answers on.
    EXPECT_EQ(std::string(info.IPAddress), failed("Config.System.OBSecEnable") ? "" : peer.address());
    EXPECT_EQ(info.ZoneMergeMode, failed("Config.Zoning.MergeMode") ? 0u : static_cast<std::uint32_t>(ZSW_MM_ACTIVE));
  }
}

TEST(SwitchAttributes, TransparentModeRefusesOnlyTheZoneMergeMode) {
  zvsim::SwitchPeer peer;
  peer.set_attribute("Config.Switch.TransparentMode", "True");
  peer.set_attribute("Config.Switch.SymName", "edge-2");
  SwitchInfo info{};
  ASSERT_EQ(SwitchGetAttributes(login_for(peer), &info), 0);
  EXPECT_EQ(info.ZoneMergeMode, 0u);
  EXPECT_EQ(std::string(info.SymbolicName), "edge-2");
  EXPECT_FALSE(logged(peer, "get Config.Zoning.MergeMode.")) << "nothing asked past the connection";
}

// ---- Setters, users, beacon -------------------------------------------------------------

TEST(SwitchSetters, ReadFailureAndWriteFailureHaveTheirOwnCodes) {
  {
    zvsim::SwitchPeer peer;
    peer.set_attribute_error("Config.Switch.SymName", 4);
    EXPECT_EQ(SwitchSetSymbolicName(login_for(peer), "core"), 23);
    EXPECT_EQ(SwitchSetDomainID(login_for(peer), 4), 23);
  }
  {
    zvsim::SwitchPeer peer;
    peer.on_sml_set("Config.Switch", [](const std::string&) { return 5; });
    peer.on_sml_set("Cmd.Switch.EditConfig", [](const std::string&) { return 5; });
    EXPECT_EQ(SwitchSetSymbolicName(login_for(peer), "core"), 24);
    EXPECT_EQ(SwitchSetDomainID(login_for(peer), 4), 24);
  }
}

TEST(SwitchUsers, AddAndPasswordChangeReachTheSwitchOrAnswerTheirFailure) {
  zvsim::SwitchPeer peer;
  ZSW_NEW_USER_INFO_T user{};
  std::strcpy(user.Name, "ops");
  std::strcpy(user.Password, "opspass1");
  user.AdminAccess = ZSW_TRUE;
  EXPECT_EQ(SwitchAddNewUser(login_for(peer), user), 0);
  EXPECT_TRUE(logged(peer, "set Cmd.Switch.AddUser.ops.True.$1$")) << "sent with the password hashed";
  EXPECT_EQ(SwitchAddNewUser(login_for(peer), user), 15) << "the account exists now";

  // A name or password the switch cannot keep whole is refused before
  // anything is sent: the account keeps its password.
  const std::size_t sent = requests_seen(peer);
  const std::string overlong(25, 'p');
  EXPECT_EQ(SwitchChangePassword(login_for(peer), "oper", "operpass", overlong.c_str()), 16);
  EXPECT_EQ(SwitchChangePassword(login_for(peer), "oper", overlong.c_str(), "freshpass1"), 16);
  EXPECT_EQ(SwitchChangePassword(login_for(peer), std::string(16, 'o').c_str(), "operpass", "freshpass1"), 16);
  EXPECT_EQ(requests_seen(peer), sent) << "nothing reached the switch";
  EXPECT_EQ(SwitchChangePassword(login_for(peer), "oper", "wrongpass", "freshpass1"), 16);
  EXPECT_EQ(SwitchChangePassword(login_for(peer), "oper", "operpass", "freshpass1"), 0);
  EXPECT_TRUE(logged(peer, "set Cmd.Switch.NewPassword.oper.$1$"));
  for (const auto& e : peer.log()) {
    EXPECT_EQ(e.find("operpass"), std::string::npos) << e;
    EXPECT_EQ(e.find("freshpass1"), std::string::npos) << e;
  }
}

TEST(SwitchBeacon, SetThenReadAndTheStateMaps) {
  zvsim::SwitchPeer peer;
  SwitchLoginInfo l = login_for(peer);
  std::uint32_t status = 0;
  ASSERT_EQ(SwitchSetBeacon(&l, ZSW_BS_ON), 0);
  ASSERT_EQ(SwitchGetBeacon(&l, &status), 0);
  EXPECT_EQ(MapBeaconState(status), 1);
  ASSERT_EQ(SwitchSetBeacon(&l, MapSwitchBeaconState(0)), 0);
  ASSERT_EQ(SwitchGetBeacon(&l, &status), 0);
  EXPECT_EQ(MapBeaconState(status), 0);

  const struct {
    std::uint32_t status;
    int state;
  } map[] = {{ZSW_BS_ON, 1}, {ZSW_BS_OFF, 0}, {ZSW_BS_UNKNOWN, 100}, {7, 100}};
  for (const auto& m : map) EXPECT_EQ(MapBeaconState(m.status), m.state) << m.status;
  EXPECT_EQ(MapSwitchBeaconState(1), ZSW_BS_ON);
  EXPECT_EQ(MapSwitchBeaconState(0), ZSW_BS_OFF);
  EXPECT_EQ(MapSwitchBeaconState(100), ZSW_BS_UNKNOWN);
}

// ---- Domain ID check ----------------------------------------------------------------------

zvsim::UmLsdbDomain domain(std::uint8_t id, std::uint8_t last) {
  zvsim::UmLsdbDomain d;
  d.wwn = {0x10, 0x00, 0x00, 0xC0, 0xDD, 0x00, 0x00, last};
  d.domain = id;
  return d;
}

TEST(SwitchDomainId, TheSwitchsOwnEntryIsNotADuplicate) {
  zvsim::SwitchProfile p = torvik();
  // The connected switch (name ending 01) holds domain 1; another holds 5.
  p.um_lsdb = {domain(1, 0x01), domain(5, 0x22)};
  zvsim::SwitchPeer peer(p);
  EXPECT_EQ(SwitchVerifyDomainID(login_for(peer), 1), 0);
  EXPECT_EQ(SwitchVerifyDomainID(login_for(peer), 5), 27);
  EXPECT_EQ(SwitchVerifyDomainID(login_for(peer), 9), 0);
}

TEST(SwitchDomainId, WalkOverRecordsTable) {
  const std::uint8_t own[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ZSW_LSDB_RECORD_T r[3]{};
  std::memcpy(r[0].SwitchName, own, 8);
  r[0].DomainID = 4;
  r[1].SwitchName[0] = 9;
  r[1].DomainID = 4;
  r[2].SwitchName[0] = 10;
  r[2].DomainID = 6;
  struct Case {
    int count;
    std::uint8_t id;
    int at;
  } const cases[] = {{3, 4, 1}, {1, 4, -1}, {3, 6, 2}, {3, 7, -1}, {0, 4, -1}, {-3, 4, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(zvfabric::find_duplicate_domain(r, c.count, own, c.id), c.at) << c.count << " " << int(c.id);
  EXPECT_EQ(zvfabric::find_duplicate_domain(nullptr, 3, own, 4), -1);
}

// ---- Firmware load -------------------------------------------------------------------------

std::vector<std::uint8_t> payload(std::size_t n) {
  std::vector<std::uint8_t> p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return p;
}

class FirmwareLoad : public testing::Test {
 protected:
  void SetUp() override { zv::set_clock(&clock_); }
  void TearDown() override { zv::set_clock(nullptr); }
  zvtest::PauseClock clock_;
};

TEST_F(FirmwareLoad, RefusedImageAndLoadWithoutReset) {
  zvsim::SwitchProfile p = torvik();
  zvsim::SwitchPeer peer(p);
  const auto wrong = zvsim::swimages::t71(payload(600), true);
  EXPECT_EQ(LoadFirmwareImage(login_for(peer), static_cast<int>(wrong.size()), wrong.data(), nullptr, 1), 3);
  const auto right = zvsim::swimages::t71(payload(600), false);
  EXPECT_EQ(LoadFirmwareImage(login_for(peer), static_cast<int>(right.size()), right.data(), nullptr, 0), 0);
  EXPECT_EQ(peer.code_loaded(), right);
  EXPECT_FALSE(logged(peer, "did reset")) << "no reset was asked";
  EXPECT_EQ(clock_.pauses, 0);
}

TEST_F(FirmwareLoad, WithoutHotResetThePostResetFollows) {
  zvsim::SwitchPeer peer(torvik());
  const auto image = zvsim::swimages::t71(payload(600), false);
  EXPECT_EQ(LoadFirmwareImage(login_for(peer), static_cast<int>(image.size()), image.data(), nullptr, 1), 0);
  EXPECT_TRUE(peer.wait_for("did reset"));
  EXPECT_EQ(clock_.pauses, 0) << "no poll without a hot reset";
}

// A directly reached switch stores the image over FTP: the switch and its
// FTP server share one address of a private network (port 21). The hot
// reset drops the link; the clock's pauses stand for the poll's two seconds
// and let the test decide when the switch is back. The switch library's own
// deadlines (its session reopens the link) keep running in real time, so
// once the switch is back a pause lasts the poll's time at the sleep scale:
// the library's reopening takes real time too.
class PollClock final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  std::int64_t wall_seconds() override { return 1700000000; }
  void sleep_ms(std::uint64_t ms) override {
    ++pauses;
    slept_ms += ms;
    if (on_pause) on_pause(pauses);
    if (back) std::this_thread::sleep_for(std::chrono::milliseconds(zv::scaled_ms(ms)));
  }
  int pauses = 0;
  std::uint64_t slept_ms = 0;
  bool back = false;
  std::function<void(int)> on_pause;
};

struct ResetCase {
  const char* what;
  const char* running;     // the version the switch runs after the reset
  int back_after;          // the pause after which the switch answers again; 0 never
  int result;
  bool post_reset;
};

std::string run_reset_case(const ResetCase& c) {
  zvsim::FtpKnobs account;
  account.user = "kelvon";
  account.password = "kelvon";
  zvsim::FtpPeer ftp(account);
  zvsim::SwitchProfile p;
  p.flash_revision = 0x07000000;
  p.attributes = {{"Oper.Switch.NDCLAFeature", "True"},
                  {"Oper.Switch.PendingVer", "7.1.0"},
                  {"Oper.Switch.ActiveVer", c.running}};
  zvsim::SwitchPeer sw(p, {}, std::stoi(ftp.address().substr(ftp.address().rfind('.') + 1)));
  // Restarting, the switch takes no connection until the test says it is back.
  sw.update_knobs([](zvsim::SwitchKnobs& k) {
    k.hot_start_drops_link = true;
    k.hot_start_restarts = true;
  });
  PollClock clock;
  clock.on_pause = [&](int n) {
    if (n == 1) sw.clear_log();
    if (c.back_after != 0 && n == c.back_after) {
      sw.update_knobs([](zvsim::SwitchKnobs& k) { k.refuse_tcp = false; });
      clock.back = sw.wait_for("login admin ok", 20000);
    }
  };
  zv::set_clock(&clock);
  const auto image = zvsim::swimages::wendal(payload(3000));
  const int rc = LoadFirmwareImage(login_for(sw), static_cast<int>(image.size()), image.data(), nullptr, 1);
  zv::set_clock(nullptr);
  std::ostringstream out;
  if (rc != c.result) out << "result " << rc << " ";
  if (logged(sw, "set Cmd.Switch.PostReset") != c.post_reset) out << "post reset " << !c.post_reset << " ";
  if (c.back_after == 0 && (clock.pauses != 60 || clock.slept_ms != 120000))
    out << "polled " << clock.pauses << " times, " << clock.slept_ms << " ms ";
  if (c.back_after != 0 && clock.pauses < c.back_after) out << "polled " << clock.pauses << " times ";
  return out.str();
}

TEST(FirmwareReset, HotResetPollIsBoundedThenPostResetIsTried) {
  // The library makes the dropped link again on its own: the poll finds
  // the switch on the same connection once it is back.
  const ResetCase cases[] = {
      // Never back within two minutes: the POST reset cannot reach it.
      {"never back", "7.1.0", 0, 5, false},
      // Back after the third poll, running the pending version.
      {"back with the new version", "7.1.0", 3, 0, false},
      // Back, but still on the old version: the POST reset follows.
      {"back on the old version", "7.0.0", 3, 0, true},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.what);
    const zvtest::NamespaceRun r = zvtest::in_private_network([&] { return run_reset_case(c); });
    if (r.skipped) GTEST_SKIP() << "no private network namespace here: " << r.message;
    EXPECT_EQ(r.message, "");
  }
}

// ---- In-band address change ----------------------------------------------------------------

TEST(SwitchAddressChange, OnlyWholeDottedQuadsAreSent) {
  const struct {
    const char* text;
    bool taken;
  } cases[] = {{"10.1.2.3", true},       {"0.0.0.0", true},      {"255.255.255.255", true},
               {"10.1.2", false},        {"10.1.2.256", false},  {"266.1.2.3", false},
               {"10.1.2.3.4", false},    {"10.1.2.3 ", false},   {"1..2.3", false},
               {"0x0A.1.2.3", false},    {"", false},            {"0010.1.2.3", false},
               {"-1.2.3.4", false}};
  for (const auto& c : cases) {
    std::uint8_t out[4] = {};
    EXPECT_EQ(zvfabric::parse_dotted_quad(c.text, out), c.taken) << c.text;
  }
  std::uint8_t out[4] = {};
  ASSERT_TRUE(zvfabric::parse_dotted_quad("192.168.7.254", out));
  EXPECT_EQ(out[0], 192);
  EXPECT_EQ(out[3], 254);

  // A refused text stops the change before any adapter is looked at.
  const std::uint8_t name[8] = {0x10, 0, 0, 0xC0, 0xDD, 0, 0, 1};
  EXPECT_EQ(SwitchSetIPAddress(name, "10.1.2", "255.255.255.0", "10.1.2.1"), 6);
  EXPECT_EQ(SwitchSetIPAddress(name, "10.1.2.3", "255.255.255.0", "10.1.2.300"), 6);
  EXPECT_EQ(SwitchSetIPAddress(name, "10.1.2.3", nullptr, "10.1.2.1"), 6);
}

}  // namespace
