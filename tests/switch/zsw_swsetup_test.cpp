// Switch setup against simulated switches: SNMP agent settings, setup
// capabilities and services, NTP, temperature monitor, date and time zone,
// and the operating mode, with the exact commands each change sends.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zsw_switch.h"
#include "zvsim/switch_peer.h"
#include "local_names.h"
#include "peer_log.h"

namespace {

// Chassis type numbers for simulated switch profiles; sml() compares against kWendal to decide
// whether the profile needs another ASIC type.
constexpr std::uint32_t kWendal = 8, kHalder = 56;

// Owns one library session. Disconnecting in the destructor closes the session even when a failed
// ASSERT returns from the test early; h stays null until a connect fills it, and then there is
// nothing to close.
struct Handle {
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ~Handle() {
    if (h != nullptr) zsw_Disconnect(h);
  }
};

// Builds the profile of a switch that is driven by SML text commands. The revision is the firmware
// number packed in hexadecimal, which the tests use to pick a side of a version limit, for
// instance 0x0400FFFF against 0x04010000.
zvsim::SwitchProfile sml(std::uint32_t revision, std::uint32_t chassis = kWendal) {
  zvsim::SwitchProfile p;
  p.chassis_type = chassis;
  p.flash_revision = revision;
  // A chassis other than the default also gets its own ASIC type, so that the two values in the
  // profile agree.
  if (chassis != kWendal) p.asic_type = "Lumox";
  return p;
}

// The named profile of the older platform. Its setup traffic is logged as "utility" messages
// instead of SML gets and sets, so tests on it expect other requests and refusals than on sml().
zvsim::SwitchProfile torvik() { return *zvsim::SwitchProfile::named("torvik"); }

// A simulated switch with one session open to it. The member order matters: members are destroyed
// in reverse, so the handle disconnects while the peer is still there to answer.
struct Connected {
  zvsim::SwitchPeer peer;
  Handle c;
  explicit Connected(const zvsim::SwitchProfile& p) : peer(p) {
    // EXPECT rather than ASSERT, because the fatal gtest macros return from the function and
    // cannot be used in a constructor. After a failed connect the test body goes on with whatever
    // handle the call left.
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  }
  // A mark is the present length of the peer's log, used later as the index of the first entry to
  // look at. Take it directly before the call under test, so that earlier reads do not count.
  std::size_t mark() const { return peer.log().size(); }
  // What reached the switch since a mark, pings left out.
  std::vector<std::string> since(std::size_t from) const {
    // The filter works on a copy of the log and also drops a session opened again in the window,
    // so gets and sets of the call under test are what remains.
    return zvswtest::requests_since(peer.log(), from);
  }
  // Keeps the set requests and strips the four characters "set ", so "set Cmd.Switch.ReqAdmin" is
  // returned as "Cmd.Switch.ReqAdmin". Gets are dropped, so an empty result here still allows
  // reads; use since() to prove that nothing at all was sent.
  std::vector<std::string> setsSince(std::size_t from) const {
    std::vector<std::string> out;
    for (const auto& e : since(from))
      if (e.rfind("set ", 0) == 0) out.push_back(e.substr(4));
    return out;
  }
};

// Looks for a whole entry, not a part of one: the text must carry the complete command with its
// value, as in "Config.Snmp.TrapPort2.1162".
bool contains(const std::vector<std::string>& v, const std::string& text) {
  return std::find(v.begin(), v.end(), text) != v.end();
}

// ---- The peer's log after a mark -----------------------------------------------------

// A session the library opens again on its own (four pings missing under
// load) repeats its whole set-up in a test's window; only the requests of
// the call under test count.
TEST(SwitchPeerLog, LeavesOutKeepAlivesAndASessionOpenedAgain) {
  using Log = std::vector<std::string>;
  // The reads that open a session on a switch with feature queries, in their order. The filter has
  // to know this run as a sequence, because a caller may ask for one of the same items on its own.
  const Log features = {"get Oper.Switch.DomainID",          "get Oper.UserPort.0.0.AsicType",
                        "get Config.Zoning.MergeMode",       "get Config.Switch.NonSW2Legacy",
                        "get Config.Switch.TransparentMode", "get Oper.Switch.FTFailovers",
                        "get Oper.Switch.ZoningFeature",     "get Oper.Switch.EnhFaultMonFeature"};
  // The second half of an opening: a registration with its notification, the session settings,
  // then the ping registration. The first two entries are also used alone below, for an older
  // switch without features or pings.
  const Log settings = {
      "register 16_10000000C9A1B2C3",         "set Notify.Switch.SwitchState.16_10000000C9A1B2C3.Ack.False.Reg.True",
      "set Cmd.Switch.SessionMagic.1A2B3C4D", "set Cmd.Switch.PingTimer.5",
      "register PING_10000000C9A1B2C3",       "set Notify.Switch.Ping.PING_10000000C9A1B2C3.Ack.False.Reg.True"};
  // Flattens several request lists into one log, so a row can be written as the parts it is made
  // of.
  auto join = [](std::initializer_list<Log> parts) {
    Log out;
    for (const Log& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Log login = {"login admin ok", "identify"};
  // Stands for the call under test. It holds one get and one set, so a filter that dropped either
  // kind would show.
  const Log own = {"get Config.Services.SSHEnable", "set Cmd.Switch.ReqAdmin"};
  // Begins with a get that is also among the opening's feature reads. A filter that removed
  // requests by their text alone would swallow it; it must stop where the opening ends.
  const Log after = {"get Config.Zoning.MergeMode", "set Cmd.Switch.RelAdmin"};
  struct Row {
    const char* name;
    Log log;
    std::size_t mark;
    Log want;
  };
  // In the first row the joined log has three entries and the mark is 1, so the leading ReqAdmin
  // is cut and the two entries of own remain. The other rows start at 0 and leave the cutting to
  // the filter. The last row is the counter-check: two requests that also occur in an opening, but
  // without the rest of it, must stay.
  const Row rows[] = {
      {"only what came after the mark", join({{"set Cmd.Switch.ReqAdmin"}, own}), 1, own},
      {"keep-alives", join({{"get Oper.Switch.Nop"}, own, {"get Oper.Switch.Nop"}}), 0, own},
      {"an older switch's keep-alives", join({{"identify"}, own, {"identify", "identify"}}), 0, own},
      {"an opening with pings, then the caller's own reads of the same kind",
       join({own, login, features, {"get Oper.Switch.Nop"}, settings, after}), 0, join({own, after})},
      {"the same opening in a log of SML requests alone", join({own, features, settings, after}), 0,
       join({own, after})},
      {"an opening still under way", join({own, login, features}), 0, own},
      {"an older switch: no features, no pings", join({own, login, {settings[0], settings[1]}, after}), 0,
       join({own, after})},
      {"an opening that restores the registrations of a session with events",
       join({own,
             login,
             features,
             settings,
             {"register 1_100000C0DD000001", "set Notify.UserPort.StateChange.1_100000C0DD000001.Ack.True.Reg.True"},
             after}),
       0, join({own, after})},
      {"a refused login", join({{"login admin refused"}, own}), 0, own},
      {"the feature items alone start nothing", Log{"get Oper.Switch.DomainID", "set Cmd.Switch.PingTimer.5"}, 0,
       Log{"get Oper.Switch.DomainID", "set Cmd.Switch.PingTimer.5"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(zvswtest::requests_since(row.log, row.mark), row.want);
  }
}

// Waits for the library's report that a lost session is back.
struct Restored {
  // Guards back, which the library's event callback writes while the test thread waits for it.
  std::mutex m;
  std::condition_variable cv;
  bool back = false;
  // Static, so it can be passed as a plain callback; the Restored object comes back through the
  // data pointer given at registration. Other events, such as the loss of the session, are
  // ignored.
  static void on(ZSW_SWITCH_HANDLE_T, ZSW_EVENT_T* event, void* data) {
    auto* r = static_cast<Restored*>(data);
    if (event->Code != ZSW_EVENT_CONNECTION_RESTORED) return;
    std::lock_guard<std::mutex> lock(r->m);
    // Set under the lock and before the notification, so a waiter that wakes sees it.
    r->back = true;
    r->cv.notify_all();
  }
  // Returns false when the session is not back within 60 seconds, so a test fails instead of
  // hanging.
  bool wait() {
    std::unique_lock<std::mutex> lock(m);
    // The predicate is checked before sleeping as well, so an event that arrived before wait() was
    // called is not missed, and a spurious wake-up does not end the wait.
    return cv.wait_for(lock, std::chrono::seconds(60), [this] { return back; });
  }
};

// The switch's pings stop inside a test's window: the library closes the
// session and opens it again, restoring its registrations, before the call.
TEST(SwitchPeerLog, ASessionOpenedAgainInTheWindowIsNotTheCall) {
  zvsim::SwitchProfile p = sml(0x06020001);
  // Lets the services be written; without this feature the set call would be refused and would not
  // read the current values.
  p.attributes["Oper.Switch.ServicesFeature"] = "True";
  Restored restored;  // outlives the handle and its event thread
  Connected s(p);
  // Registered before the pings stop, since the callback is the way the test learns that the
  // session is back. It also adds registrations for the library to restore.
  ASSERT_EQ(zsw_enRegisterForEvents(s.c.h, Restored::on, &restored), ZSW_SUCCESS);
  ZSW_SERVICES_CONFIG_T cfg;
  ASSERT_EQ(zsw_swServicesGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_SUCCESS);
  // Taken before the pings are held, so the loss, the new login and the later call all fall inside
  // the window.
  const std::size_t m = s.mark();
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.pings_held = true; });
  ASSERT_TRUE(restored.wait());
  // The configuration is the one just read, so the call compares it with the switch, finds no
  // difference and sends no set.
  ASSERT_EQ(zsw_swServicesSetConfig(s.c.h, cfg), ZSW_SUCCESS);
  // The raw log, not since(): these two checks prove that a session really was opened again in the
  // window. Without them the final comparison would also pass if nothing had happened.
  const auto log = s.peer.log();
  ASSERT_EQ(std::count(log.begin() + static_cast<std::ptrdiff_t>(m), log.end(), "login admin ok"), 1);
  // A plain opening sends two Notify sets, one for the switch state and one for the pings. More
  // than two shows that the event registrations were sent again too.
  EXPECT_GT(std::count_if(log.begin() + static_cast<std::ptrdiff_t>(m), log.end(),
                          [](const std::string& e) { return e.rfind("set Notify.", 0) == 0; }),
            2)
      << "the registrations were restored";
  // The ten reads in the order the library makes them. The comparison is on order and count, so a
  // new service field in the library needs its name at the right place here.
  std::vector<std::string> read;
  for (const char* name : {"EmbeddedGUIEnable", "TelnetEnable", "ExternalGUIEnable", "SSHEnable", "SSLEnable",
                           "SNMPEnable", "NTPEnable", "CIMEnable", "FTPEnable", "MSEnable"})
    read.push_back(std::string("get Config.Services.") + name);
  EXPECT_EQ(s.since(m), read) << "the services read alone";
  // Ends event delivery before the test's objects go out of scope, as the callback holds a pointer
  // to restored.
  zsw_enDeregisterForEvents(s.c.h);
}

// Test processes share the loopback addresses: a client of another one (a
// test connecting where its own switch was) must not reach this switch and
// put its requests into this test's log. This process's own clients pass.
TEST(SwitchPeerLog, AClientOfAnotherProcessIsRefused) {
  // A bare peer without a Connected, so that the log is still empty when the other process tries
  // to get in.
  zvsim::SwitchPeer peer(sml(0x06020001));
  // Filled in before the fork: the child then needs nothing but system calls, and inet_pton is not
  // on the list of async-signal-safe functions.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(5000);
  ASSERT_EQ(inet_pton(AF_INET, peer.address().c_str(), &at.sin_addr), 1);
  // The library and the peer may have threads running; after a fork the child has just the calling
  // thread, and a lock held by another one would stay locked there.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only async-signal-safe calls here: connect, then wait for the reset
    // (an answered stranger would wait for ever; the alarm ends it).
    ::alarm(20);
    // The child reports through its exit code: 0 for a closed or reset link, 2 for no connection,
    // 3 if it was sent a byte. _exit skips the exit handlers and destructors that belong to the
    // parent.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) ::_exit(2);
    // read returns 0 at an orderly end and -1 on a reset, and both count as being turned away. If
    // the switch kept the link open in silence, the alarm would kill the child, and WIFEXITED in
    // the parent would then be false.
    char b;
    ::_exit(::read(fd, &b, 1) <= 0 ? 0 : 3);
  }
  // Starts at -1 so that a value printed with a failure is not mistaken for a clean exit if
  // waitpid did not fill it.
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The switch reset the link before the child saw its end, so the log is
  // complete: no trace of the stranger.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the switch reset the link: " << status;
  const auto log = peer.log();
  // gtest evaluates the message when the check fails, so front() is reached only with a log that
  // has an entry.
  EXPECT_TRUE(log.empty()) << log.front();

  // The counter-check: the same address takes a client of this process, so the refusal above was
  // about the process and not about a peer that accepts nobody.
  Handle own;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &own.h), ZSW_SUCCESS);
  EXPECT_TRUE(peer.wait_for("login admin ok"));
}

// ---- SNMP ---------------------------------------------------------------------------

TEST(SwitchSnmp, SmlReadThenWriteSendsTheSetupWithEveryValue) {
  Connected s(sml(0x06020001));
  ZSW_SNMP_CONFIG_T cfg;
  // The second argument picks the source: ZSW_FALSE reads the current Config items, ZSW_TRUE the
  // factory values under Default.
  ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_SUCCESS);
  EXPECT_STREQ(cfg.Name, "sim-switch");
  EXPECT_STREQ(cfg.Contact, "ops desk");
  EXPECT_STREQ(cfg.ReadCommunity, "public");
  EXPECT_STREQ(cfg.WriteCommunity, "private");
  EXPECT_STREQ(cfg.TrapAddress[0], "10.0.0.5");
  EXPECT_STREQ(cfg.TrapAddress[4], "0.0.0.0");
  EXPECT_EQ(cfg.TrapPort[3], 162);
  EXPECT_EQ(cfg.TrapVersion[0], 2);
  EXPECT_EQ(cfg.TrapSeverity[1], ZSW_STS_WARNING);
  EXPECT_EQ(cfg.TrapEnable[0], ZSW_TRUE);
  EXPECT_EQ(cfg.TrapEnable[1], ZSW_FALSE);

  // Unchanged name: no configuration edit; texts may hold points.
  std::snprintf(cfg.Contact, sizeof cfg.Contact, "noc.example");
  // Index 2 of the arrays is the item with the suffix 2, such as TrapAddr2. Index 0 has no suffix
  // on the switch: its address goes out as Config.Snmp.TrapAddr.
  std::snprintf(cfg.TrapCommunity, sizeof cfg.TrapCommunity, "traps");
  std::snprintf(cfg.TrapAddress[2], sizeof cfg.TrapAddress[2], "10.1.2.3");
  cfg.TrapPort[2] = 1162;
  cfg.TrapSeverity[2] = ZSW_STS_CRITICAL;
  cfg.TrapEnable[2] = ZSW_TRUE;
  cfg.TrapAuthentication = ZSW_TRUE;
  // Marked after the fields are filled in, so the window holds the set call alone.
  const std::size_t m = s.mark();
  ASSERT_EQ(zsw_swSnmpSetConfig(s.c.h, cfg), ZSW_SUCCESS);
  const auto sent = s.setsSince(m);
  // Fatal, because the fixed positions below would read past the end of a shorter list.
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(sent[0], "Cmd.Switch.ReqAdmin");
  EXPECT_EQ(sent[1], "Cmd.Snmp.StartSetup");
  EXPECT_EQ(sent[2], "Config.Snmp.Contact.noc.example");
  // EditConfig opens an edit of the switch configuration, which is needed for the symbolic name
  // and nothing else here. Its absence shows that the unchanged name was recognised.
  EXPECT_FALSE(contains(sent, "Cmd.Switch.EditConfig"));
  EXPECT_TRUE(contains(sent, "Config.Snmp.TrapAddr2.0a010203"));
  EXPECT_TRUE(contains(sent, "Config.Snmp.TrapPort2.1162"));
  // The version of target 2 was not touched, yet it is sent. The first 2 is the target's suffix,
  // the second its value.
  EXPECT_TRUE(contains(sent, "Config.Snmp.TrapVersion2.2"));
  EXPECT_TRUE(contains(sent, "Config.Snmp.TrapSeverity2.critical"));
  // 2 + 4 head values, 5 x 5 target values, then community and auth.
  EXPECT_EQ(sent.size(), 2u + 4 + 25 + 2 + 3);
  // Counted from the end, since the last five commands are fixed: community, authentication, save,
  // activate, release. Saving must come before activating, and the administrator session is given
  // back last.
  EXPECT_EQ(sent[sent.size() - 5], "Config.Snmp.TrapComm.traps");
  EXPECT_EQ(sent[sent.size() - 4], "Config.Snmp.TrapAuth.True");
  EXPECT_EQ(sent[sent.size() - 3], "Cmd.Snmp.SaveSetup");
  EXPECT_EQ(sent[sent.size() - 2], "Cmd.Snmp.ActSetup");
  EXPECT_EQ(sent.back(), "Cmd.Switch.RelAdmin");

  ZSW_SNMP_CONFIG_T back;
  // The comparison below is bytewise over the whole structure, so characters left behind a
  // terminator count too. A new text shorter than the one it replaces would leave such characters
  // in cfg and fail the comparison although the strings are equal.
  ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &back), ZSW_SUCCESS);
  EXPECT_EQ(std::memcmp(&back, &cfg, sizeof cfg), 0) << "every field round trips";

  // A new name goes through the configuration edit first.
  std::snprintf(cfg.Name, sizeof cfg.Name, "edge.9");
  // A fresh mark, so that the first write's commands do not mix with those of the rename.
  const std::size_t m2 = s.mark();
  ASSERT_EQ(zsw_swSnmpSetConfig(s.c.h, cfg), ZSW_SUCCESS);
  const auto renamed = s.setsSince(m2);
  // The name is saved and activated in its own edit before StartSetup, all within one
  // administrator session: ReqAdmin appears once at the front and is not repeated for the SNMP
  // part.
  const std::vector<std::string> head = {"Cmd.Switch.ReqAdmin", "Cmd.Switch.EditConfig", "Config.Switch.SymName.edge.9",
                                         "Cmd.Switch.SaveConfig", "Cmd.Switch.ActConfig", "Cmd.Snmp.StartSetup"};
  // Guards the begin() + 6 below; six is the length of head.
  ASSERT_GE(renamed.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(renamed.begin(), renamed.begin() + 6), head);
  EXPECT_EQ(s.peer.attribute("Config.Switch.SymName").value_or(""), "edge.9");
}

// Covers the reading side: the factory values, and how odd or missing items are handled. A missing
// trap version is forgiven, any other failing item is not.
TEST(SwitchSnmp, SmlReadOfDefaultsAndOfAMissingVersion) {
  Connected s(sml(0x05000000));
  ZSW_SNMP_CONFIG_T cfg;
  // ZSW_TRUE makes the library ask for the Default items.
  ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_TRUE, &cfg), ZSW_SUCCESS);
  EXPECT_STREQ(cfg.Contact, "");
  EXPECT_STREQ(cfg.TrapAddress[0], "0.0.0.0");
  // The last item of the last target, so seeing it shows that the read ran through all five
  // targets.
  EXPECT_TRUE(s.peer.wait_for("get Default.Snmp.TrapEnable4"));

  // The same error code 4 is given here and to Location below, with opposite results. For a
  // version the read goes on with the value 2; for Location it ends with ZSW_ERR_BAD_SML_CMD.
  s.peer.set_attribute_error("Config.Snmp.TrapVersion2", 4);
  s.peer.set_attribute("Config.Snmp.TrapVersion3", "1");
  // Not one of the severity texts, so the read succeeds and reports the severity as "other"
  // instead of failing.
  s.peer.set_attribute("Config.Snmp.TrapSeverity4", "loud");
  s.peer.set_attribute("Config.Snmp.TrapEnable4", "True");
  ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_SUCCESS);
  EXPECT_EQ(cfg.TrapVersion[2], 2) << "an unreported version reads as 2";
  EXPECT_EQ(cfg.TrapVersion[3], 1);
  EXPECT_EQ(cfg.TrapSeverity[4], ZSW_STS_OTHER);
  EXPECT_EQ(cfg.TrapEnable[4], ZSW_TRUE) << "the targets after it are read";

  // Any other failure ends the read with its error.
  s.peer.set_attribute_error("Config.Snmp.Location", 4);
  EXPECT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_ERR_BAD_SML_CMD);
}

// Checks the limits the library applies on its own side: 32 characters for a community, 64 for
// contact and location, no semicolon in a text, and a name that fits in one command.
TEST(SwitchSnmp, SmlRefusalsBeforeAnythingIsSent) {
  Connected s(sml(0x06020001));
  // Read from the switch, so it is a valid configuration; each row changes one field of a copy and
  // the refusal can come from that field alone.
  ZSW_SNMP_CONFIG_T good;
  ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &good), ZSW_SUCCESS);
  struct Row {
    const char* name;
    // A plain function pointer, which is enough because the lambdas in the table capture nothing.
    void (*change)(ZSW_SNMP_CONFIG_T&);
    ZSW_RESULT_T want;
  };
  // A semicolon separates SML commands, so "x;Cmd.Switch.Reboot" as a contact would send a second
  // command after the first. Such texts are refused as invalid values. The 250-character name fits
  // its field but not a command, which gives the length error instead.
  const Row rows[] = {
      {"33-character community", [](ZSW_SNMP_CONFIG_T& c) { std::memset(c.ReadCommunity, 'r', 33); }, ZSW_ERR_STRING_TOO_LARGE},
      {"65-character contact", [](ZSW_SNMP_CONFIG_T& c) { std::memset(c.Contact, 'c', 65); }, ZSW_ERR_STRING_TOO_LARGE},
      {"65-character location", [](ZSW_SNMP_CONFIG_T& c) { std::memset(c.Location, 'l', 65); }, ZSW_ERR_STRING_TOO_LARGE},
      {"contact that would split a command",
       [](ZSW_SNMP_CONFIG_T& c) { std::snprintf(c.Contact, sizeof c.Contact, "x;Cmd.Switch.Reboot"); },
       ZSW_ERR_INVALID_VALUE},
      {"community that would split a command",
       [](ZSW_SNMP_CONFIG_T& c) { std::snprintf(c.TrapCommunity, sizeof c.TrapCommunity, "a;b"); }, ZSW_ERR_INVALID_VALUE},
      {"name that would split a command",
       [](ZSW_SNMP_CONFIG_T& c) { std::snprintf(c.Name, sizeof c.Name, "sw;Cmd.Switch.Reboot"); }, ZSW_ERR_INVALID_VALUE},
      {"name too long for one command", [](ZSW_SNMP_CONFIG_T& c) { std::memset(c.Name, 'n', 250); c.Name[250] = '\0'; },
       ZSW_ERR_INVALID_SML_CMD_LEN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ZSW_SNMP_CONFIG_T cfg = good;
    row.change(cfg);
    // Marked per row, and checked with since(), so not even a read may go out before the refusal.
    const std::size_t m = s.mark();
    EXPECT_EQ(zsw_swSnmpSetConfig(s.c.h, cfg), row.want);
    EXPECT_TRUE(s.since(m).empty());
  }
  // A null handle and a null output are both answered with the parameter error, without a crash.
  EXPECT_EQ(zsw_swSnmpSetConfig(nullptr, good), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, nullptr), ZSW_ERR_INVALID_PARAMETER);
  // A 64-character contact passes.
  std::memset(good.Contact, 'c', 64);
  // The accepted side of the limit: 64 characters pass where the 65 in the table fail. The
  // terminator is written because memset leaves none.
  good.Contact[64] = '\0';
  EXPECT_EQ(zsw_swSnmpSetConfig(s.c.h, good), ZSW_SUCCESS);
}

// Three separate switches, each in its own block so that the session is closed before the next one
// starts: firmware that knows no trap version, a write refused half way, and a switch without the
// SNMP feature.
TEST(SwitchSnmp, SmlOldFirmwareAndFailures) {
  {
    // Before 2.0 every target sends version 2 and no version is written.
    Connected s(sml(0x01040040));
    ZSW_SNMP_CONFIG_T cfg;
    ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_SUCCESS);
    // Version 1 cannot be expressed on this firmware, so asking for it is an error rather than
    // something quietly left out.
    cfg.TrapVersion[1] = 1;
    std::size_t m = s.mark();
    EXPECT_EQ(zsw_swSnmpSetConfig(s.c.h, cfg), ZSW_ERR_INVALID_VALUE);
    EXPECT_TRUE(s.since(m).empty());
    cfg.TrapVersion[1] = 2;
    m = s.mark();
    ASSERT_EQ(zsw_swSnmpSetConfig(s.c.h, cfg), ZSW_SUCCESS);
    // Looks for the item name anywhere in the command, so it covers the items with and without a
    // target suffix.
    for (const auto& c : s.setsSince(m)) EXPECT_EQ(c.find("TrapVersion"), std::string::npos) << c;
  }
  {
    // A refused value: cancel the setup, release admin, its error.
    Connected s(sml(0x06020001));
    ZSW_SNMP_CONFIG_T cfg;
    ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_SUCCESS);
    // The handler's return value is the switch's answer: 4 refuses the fourth trap address, in the
    // middle of the target values, after the setup was started.
    s.peer.on_sml_set("Config.Snmp.TrapAddr3", [](const std::string&) { return 4; });
    std::snprintf(cfg.Location, sizeof cfg.Location, "moved");
    // Location is changed as well so that there is something to lose: after the cancel the switch
    // must still report "rack 4".
    const std::size_t m = s.mark();
    EXPECT_EQ(zsw_swSnmpSetConfig(s.c.h, cfg), ZSW_ERR_BAD_SML_CMD);
    const auto sent = s.setsSince(m);
    ASSERT_GE(sent.size(), 2u);
    // The cancel takes the place of SaveSetup and ActSetup, and admin is released after it, so a
    // failed write leaves neither an open setup nor a held administrator session.
    EXPECT_EQ(sent[sent.size() - 2], "Cmd.Snmp.CancelSetup");
    EXPECT_EQ(sent.back(), "Cmd.Switch.RelAdmin");
    EXPECT_EQ(s.peer.attribute("Config.Snmp.Location").value_or(""), "rack 4") << "nothing saved";
  }
  {
    zvsim::SwitchProfile p = sml(0x06020001);
    // With the feature reported as False both calls are refused, whatever the firmware revision
    // would allow.
    p.attributes["Oper.Switch.SNMPFeature"] = "False";
    Connected s(p);
    ZSW_SNMP_CONFIG_T cfg;
    EXPECT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(zsw_swSnmpSetConfig(s.c.h, cfg), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  }
}

// The same SNMP structure on the older platform, whose message has room for one trap target. The
// fields it cannot carry read as fixed values, and a write that asks for something else in them is
// refused before sending.
TEST(SwitchSnmp, UtilityMessageShapeRoundTrip) {
  // Makes the test names such as trap-host.test resolve locally; it must stay in scope until the
  // last call that looks up a name.
  const zvswtest::LocalNames names;
  Connected s(torvik());
  ZSW_SNMP_CONFIG_T cfg;
  std::size_t m = s.mark();
  // Asking for the factory values succeeds with a structure of zeros and without a request to the
  // switch.
  ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_TRUE, &cfg), ZSW_SUCCESS);
  EXPECT_TRUE(s.since(m).empty()) << "no factory record to read";
  const ZSW_SNMP_CONFIG_T zero{};
  EXPECT_EQ(std::memcmp(&cfg, &zero, sizeof cfg), 0);

  ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_SUCCESS);
  EXPECT_STREQ(cfg.Name, "torvik-1");
  EXPECT_STREQ(cfg.Contact, "ops desk");
  EXPECT_STREQ(cfg.Location, "rack 4");
  EXPECT_STREQ(cfg.ReadCommunity, "public");
  EXPECT_STREQ(cfg.WriteCommunity, "private");
  EXPECT_STREQ(cfg.TrapAddress[0], "127.0.0.1");
  EXPECT_EQ(cfg.TrapAuthentication, ZSW_TRUE);
  for (int t = 0; t < 5; ++t) {
    SCOPED_TRACE(t);
    if (t > 0) EXPECT_STREQ(cfg.TrapAddress[t], "0.0.0.0");
    EXPECT_EQ(cfg.TrapPort[t], 162);
    EXPECT_EQ(cfg.TrapVersion[t], 1);
    EXPECT_EQ(cfg.TrapSeverity[t], ZSW_STS_UNKNOWN);
    EXPECT_EQ(cfg.TrapEnable[t], t == 0 ? ZSW_TRUE : ZSW_FALSE);
  }

  // Written back with new texts: a 63-character contact, the most the
  // switch holds, arrives whole.
  std::memset(cfg.Contact, 'c', 63);
  // The terminator goes in position 63, leaving exactly 63 characters before it.
  cfg.Contact[63] = '\0';
  std::snprintf(cfg.WriteCommunity, sizeof cfg.WriteCommunity, "secret-w");
  std::snprintf(cfg.TrapAddress[0], sizeof cfg.TrapAddress[0], "10.20.30.40");
  cfg.TrapAuthentication = ZSW_FALSE;
  m = s.mark();
  ASSERT_EQ(zsw_swSnmpSetConfig(s.c.h, cfg), ZSW_SUCCESS);
  // The whole write takes two requests, checked by their leading numbers. The rest of each entry
  // is left open, which is why the test compares prefixes.
  const auto log = s.since(m);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].rfind("utility 135/", 0), 0u) << log[0];
  EXPECT_EQ(log[1].rfind("utility 136/", 0), 0u) << log[1];
  ZSW_SNMP_CONFIG_T back;
  ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &back), ZSW_SUCCESS);
  // Compared with a string of known length, so a contact cut to 62 characters would be noticed.
  EXPECT_EQ(std::string(back.Contact), std::string(63, 'c'));
  EXPECT_STREQ(back.WriteCommunity, "secret-w");
  EXPECT_STREQ(back.TrapAddress[0], "10.20.30.40");
  EXPECT_EQ(back.TrapAuthentication, ZSW_FALSE);
  // A trap host given by name reaches the switch as its address.
  ZSW_SNMP_CONFIG_T named = back;
  std::snprintf(named.TrapAddress[0], sizeof named.TrapAddress[0], "trap-host.test");
  ASSERT_EQ(zsw_swSnmpSetConfig(s.c.h, named), ZSW_SUCCESS);
  // Reads into the same structure, replacing the name that was written with the address the switch
  // reports.
  ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &named), ZSW_SUCCESS);
  EXPECT_STREQ(named.TrapAddress[0], "10.11.12.13");

  struct Row {
    const char* name;
    void (*change)(ZSW_SNMP_CONFIG_T&);
    ZSW_RESULT_T want;
  };
  // The first six rows change something the message cannot carry and expect result 9. The others
  // use fields it does carry, with an address that does not resolve or a text one character over
  // the 63 the switch holds.
  const Row rows[] = {
      {"second target in use", [](ZSW_SNMP_CONFIG_T& c) { std::snprintf(c.TrapAddress[1], 256, "10.0.0.9"); }, 9},
      {"second target enabled", [](ZSW_SNMP_CONFIG_T& c) { c.TrapEnable[1] = ZSW_TRUE; }, 9},
      {"first target disabled", [](ZSW_SNMP_CONFIG_T& c) { c.TrapEnable[0] = ZSW_FALSE; }, 9},
      {"other port", [](ZSW_SNMP_CONFIG_T& c) { c.TrapPort[4] = 1162; }, 9},
      {"other version", [](ZSW_SNMP_CONFIG_T& c) { c.TrapVersion[0] = 2; }, 9},
      {"other severity", [](ZSW_SNMP_CONFIG_T& c) { c.TrapSeverity[3] = ZSW_STS_ALERT; }, 9},
      {"unresolvable trap address", [](ZSW_SNMP_CONFIG_T& c) { std::snprintf(c.TrapAddress[0], 256, "no-such-host.invalid"); },
       ZSW_ERR_INVALID_IPADDRESS},
      // The front end takes 64 characters; the switch would keep 63 of them.
      {"64-character contact", [](ZSW_SNMP_CONFIG_T& c) { std::memset(c.Contact, 'c', 64); c.Contact[64] = '\0'; },
       ZSW_ERR_STRING_TOO_LARGE},
      {"64-character location", [](ZSW_SNMP_CONFIG_T& c) { std::memset(c.Location, 'l', 64); c.Location[64] = '\0'; },
       ZSW_ERR_STRING_TOO_LARGE},
      {"64-character name", [](ZSW_SNMP_CONFIG_T& c) { std::memset(c.Name, 'n', 64); c.Name[64] = '\0'; },
       ZSW_ERR_STRING_TOO_LARGE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starts from back, which the switch reported and which can be written, so the changed field
    // is the reason for the refusal.
    ZSW_SNMP_CONFIG_T c = back;
    row.change(c);
    m = s.mark();
    EXPECT_EQ(zsw_swSnmpSetConfig(s.c.h, c), row.want);
    EXPECT_TRUE(s.since(m).empty());
  }
}

// The severity conversions in both directions. Values 0 to 9 have names; numbers outside that
// range become "Other", and a text that is not known becomes 255.
TEST(SwitchSnmp, TrapSeverityTexts) {
  // Filled by the conversion and handed back as its result; "emergency" needs ten bytes with its
  // terminator, so 16 is enough for the names used here.
  char text[16];
  const std::pair<std::int32_t, const char*> rows[] = {{0, "unknown"}, {1, "emergency"}, {5, "warning"}, {9, "mark"}};
  for (const auto& [value, name] : rows) {
    EXPECT_STREQ(zsw_smlCnvFromZSW_SNMP_TrapSevLevel(text, value), name);
    EXPECT_EQ(zsw_smlCnvToZSW_SNMP_TrapSevLevel(name), value);
  }
  // The first value past the end and the first before the start of the range, so both limits are
  // checked.
  EXPECT_STREQ(zsw_smlCnvFromZSW_SNMP_TrapSevLevel(text, 10), "Other");
  EXPECT_STREQ(zsw_smlCnvFromZSW_SNMP_TrapSevLevel(text, -1), "Other");
  // The match is case-sensitive: "warning" is 5, "Warning" is unknown.
  EXPECT_EQ(zsw_smlCnvToZSW_SNMP_TrapSevLevel("Warning"), 255);
  EXPECT_EQ(zsw_smlCnvToZSW_SNMP_TrapSevLevel(nullptr), 255);
}

// ---- Setup capabilities and services ------------------------------------------------

TEST(SwitchSetupCaps, FollowRevisionFeaturesAndPlatform) {
  // One firmware revision with the capabilities expected from it. The number of operating modes is
  // not stored apart, as it follows from the length of modes.
  struct Row {
    const char* name;
    std::uint32_t revision;
    bool mcdataMode;
    std::vector<ZSW_OPERATING_MODE_T> modes;
    int securityModes;
    bool timeZone, fetch, radius;
  };
  // The rows sit around the version limits. The second interop mode is present at 0x04FFFFFF but
  // not on the 0x0103 line, the second security mode is gone from 0x05000000 on, and with the
  // McDATA feature the two Brocade modes give way to ZSW_OM_MCDATA.
  const Row rows[] = {
      {"0x0102 line", 0x01020010, false, {ZSW_OM_ZELVOR}, 2, false, false, false},
      {"0x0103 line", 0x0103002B, false, {ZSW_OM_ZELVOR, ZSW_OM_BROCADE}, 2, false, false, false},
      {"0x04FFFFFF", 0x04FFFFFF, false, {ZSW_OM_ZELVOR, ZSW_OM_BROCADE, ZSW_OM_BROCADE_B}, 2, false, false, true},
      {"0x05000000", 0x05000000, false, {ZSW_OM_ZELVOR, ZSW_OM_BROCADE, ZSW_OM_BROCADE_B}, 1, false, false, true},
      {"0x06020001 with the McDATA mode", 0x06020001, true, {ZSW_OM_ZELVOR, ZSW_OM_MCDATA}, 1, true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zvsim::SwitchProfile p = sml(row.revision);
    if (row.mcdataMode) p.attributes["Oper.Switch.Interop_2Feature"] = "True";
    // Set for every row, although the first two expect no RADIUS: that shows the attribute is not
    // consulted on such early firmware.
    p.attributes["Oper.Switch.RadiusFeature"] = "True";
    Connected s(p);
    // Marked after connecting, because the features were read while the session opened and are
    // answered from that copy.
    const std::size_t m = s.mark();
    ZSW_SWITCH_SETUP_CAPS_T caps;
    ASSERT_EQ(zsw_swGetSetupCapabilities(s.c.h, &caps), ZSW_SUCCESS);
    EXPECT_TRUE(s.since(m).empty()) << "worked out without asking the switch";
    // A vector built from the array and its count, so one comparison checks the count, the values
    // and their order.
    EXPECT_EQ(std::vector<ZSW_OPERATING_MODE_T>(caps.SupportedOperatingModes,
                                                caps.SupportedOperatingModes + caps.SupportedOperatingModesCount),
              row.modes);
    EXPECT_EQ(caps.SupportedSecurityModesCount, row.securityModes);
    EXPECT_EQ(caps.SupportedSecurityModes[0], ZSW_SM_FABRIC);
    EXPECT_EQ(caps.SupportedNetworkDiscoveryTypesCount, 4);
    EXPECT_EQ(caps.ConfigTimeZone, row.timeZone ? ZSW_TRUE : ZSW_FALSE);
    EXPECT_EQ(caps.FetchFirmwareSupported, row.fetch ? ZSW_TRUE : ZSW_FALSE);
    // Firmware before the feature query answers from its revision alone.
    EXPECT_EQ(caps.ConfigRadius, row.radius ? ZSW_TRUE : ZSW_FALSE);
    // Reading and editing are separate answers: the services can be read here although they cannot
    // be edited.
    EXPECT_EQ(caps.EditServices, ZSW_FALSE);
    EXPECT_EQ(caps.ReadServices, ZSW_TRUE);
  }
  // The older platform: one operating mode, both security modes and three discovery types, all
  // different from the newest SML row.
  Connected um(torvik());
  ZSW_SWITCH_SETUP_CAPS_T caps;
  ASSERT_EQ(zsw_swGetSetupCapabilities(um.c.h, &caps), ZSW_SUCCESS);
  EXPECT_EQ(caps.SupportedNetworkDiscoveryTypesCount, 3);
  EXPECT_EQ(caps.SupportedSecurityModesCount, 2);
  EXPECT_EQ(caps.SupportedSecurityModes[0], ZSW_SM_NONE);
  EXPECT_EQ(caps.SupportedOperatingModesCount, 1);
  EXPECT_EQ(caps.ConfigSNMP, ZSW_TRUE);
  // Four flags in one check: the combined value equals ZSW_FALSE only when none of them is set. A
  // failure therefore does not tell which one it was.
  EXPECT_EQ(caps.EditServices | caps.ConfigTempMon | caps.ReadDateTime | caps.HotResetSupported, ZSW_FALSE);
}

// The services write compares with the switch first and sends what changed, so both the quiet case
// and a single change are checked.
TEST(SwitchServices, ReadAndWriteOnlyWhatDiffers) {
  zvsim::SwitchProfile p = sml(0x06020001);
  p.attributes["Oper.Switch.ServicesFeature"] = "True";
  // Differs from the factory value, so the read below shows that the switch was asked.
  p.attributes["Config.Services.SSHEnable"] = "True";
  Connected s(p);
  ZSW_SERVICES_CONFIG_T cfg;
  ASSERT_EQ(zsw_swServicesGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_SUCCESS);
  EXPECT_EQ(cfg.SSHEnable, ZSW_TRUE);
  EXPECT_EQ(cfg.TelnetEnable, ZSW_TRUE);
  EXPECT_EQ(cfg.CIMAgentEnable, ZSW_FALSE);

  std::size_t m = s.mark();
  ASSERT_EQ(zsw_swServicesSetConfig(s.c.h, cfg), ZSW_SUCCESS);
  // setsSince() rather than since(): the write does read the current values in order to compare
  // them, and those gets are expected.
  EXPECT_TRUE(s.setsSince(m).empty()) << "the current configuration sends nothing";

  cfg.UtilEnable = ZSW_FALSE;
  m = s.mark();
  ASSERT_EQ(zsw_swServicesSetConfig(s.c.h, cfg), ZSW_SUCCESS);
  // One changed field gives one Config command between StartSetup and SaveSetup. UtilEnable in the
  // structure is the item ExternalGUIEnable on the switch.
  const std::vector<std::string> want = {"Cmd.Switch.ReqAdmin", "Cmd.Services.StartSetup",
                                         "Config.Services.ExternalGUIEnable.False", "Cmd.Services.SaveSetup",
                                         "Cmd.Services.ActSetup", "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.setsSince(m), want);
  ASSERT_EQ(zsw_swServicesGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_SUCCESS);
  EXPECT_EQ(cfg.UtilEnable, ZSW_FALSE);

  // The first failing read ends it; the fields after it keep the factory values.
  s.peer.set_attribute("Config.Services.FTPEnable", "False");
  // NTPEnable is read before FTPEnable. The failure stops the read there, so the "False" just
  // stored for FTP is not seen and the field keeps the factory value, which is true.
  s.peer.set_attribute_error("Config.Services.NTPEnable", 4);
  EXPECT_EQ(zsw_swServicesGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(cfg.FTPEnable, ZSW_TRUE);
}

// Without the services feature the read has three outcomes, by firmware and platform: two values
// from the system settings, an error with factory values, or success from factory values alone.
// Writing is refused in the cases where it is tried.
TEST(SwitchServices, WithoutTheFeature) {
  {
    // Firmware above 4.0 keeps two services among its system settings.
    zvsim::SwitchProfile p = sml(0x04010000);
    p.attributes["Config.System.NTPClientEnable"] = "True";
    p.attributes["Config.System.EmbeddedGUIEnable"] = "True";
    Connected s(p);
    ZSW_SERVICES_CONFIG_T cfg;
    ASSERT_EQ(zsw_swServicesGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_SUCCESS);
    EXPECT_EQ(cfg.NTPEnable, ZSW_TRUE);
    EXPECT_EQ(cfg.EmbeddedGUIEnable, ZSW_TRUE);
    // Not among the two system settings, so this is the factory value.
    EXPECT_EQ(cfg.TelnetEnable, ZSW_TRUE);
    const std::size_t m = s.mark();
    EXPECT_EQ(zsw_swServicesSetConfig(s.c.h, cfg), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_TRUE(s.since(m).empty());
  }
  {
    // The highest revision that does not count as above 4.0; one more, 0x04010000 in effect,
    // behaves as in the block before.
    Connected s(sml(0x0400FFFF));
    ZSW_SERVICES_CONFIG_T cfg;
    const std::size_t m = s.mark();
    EXPECT_EQ(zsw_swServicesGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_TRUE(s.since(m).empty());
    // The structure is filled even though the call reports an error, so a caller that ignores the
    // result still finds defined values.
    EXPECT_EQ(cfg.FTPEnable, ZSW_TRUE) << "factory values";
    EXPECT_EQ(cfg.SSLEnable, ZSW_FALSE);
  }
  {
    Connected s(torvik());
    ZSW_SERVICES_CONFIG_T cfg;
    const std::size_t m = s.mark();
    ASSERT_EQ(zsw_swServicesGetConfig(s.c.h, ZSW_FALSE, &cfg), ZSW_SUCCESS);
    // Success on this platform does not mean that the switch was asked: the values are the
    // library's own.
    EXPECT_TRUE(s.since(m).empty());
    EXPECT_EQ(cfg.MSEnable, ZSW_TRUE);
    EXPECT_EQ(zsw_swServicesSetConfig(s.c.h, cfg), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  }
}

// Every group of a setup write is built before its first command: a value
// the group cannot take is refused with nothing sent, so no later step can
// leave the administrator session held.
TEST(SwitchSetupWrite, AGroupThatCannotBeBuiltSendsNothing) {
  Connected s(sml(0x06020001));
  const std::string tooLong = "Config.System.NTPServerIP." + std::string(300, 'a');
  // The valid value stands first. Code that sent commands while still building the rest would
  // already have started the setup when it reached the long one. The array borrows the text of
  // tooLong, which must outlive the call.
  const char* values[] = {"Config.System.NTPClientEnable.True", tooLong.c_str()};
  const std::size_t m = s.mark();
  EXPECT_EQ(zsw_swSetupWrite(s.c.h, "System", values, 2), ZSW_ERR_INVALID_SML_CMD_LEN);
  EXPECT_TRUE(s.since(m).empty());
  // The switch takes the next administrator session at once.
  const char* one[] = {values[0]};
  EXPECT_EQ(zsw_swSetupWrite(s.c.h, "System", one, 1), ZSW_SUCCESS);
}

// ---- NTP and temperature monitor ---------------------------------------------------

TEST(SwitchClock, NtpAndTemperatureThroughTheSystemSetup) {
  // Both features are switched on here because NTP and the temperature monitor each have their
  // own; the next clock test checks the refusals without them.
  zvsim::SwitchProfile p = sml(0x06020001);
  p.attributes["Oper.Switch.NTPClientFeature"] = "True";
  p.attributes["Oper.Switch.TempConfigFeature"] = "True";
  Connected s(p);
  ZSW_NTP_CONFIG_T ntp;
  ASSERT_EQ(zsw_swNTPGetConfig(s.c.h, ZSW_FALSE, &ntp), ZSW_SUCCESS);
  EXPECT_STREQ(ntp.IPAddress, "0.0.0.0");
  std::snprintf(ntp.IPAddress, sizeof ntp.IPAddress, "10.11.12.13");
  ntp.ClientEnabled = ZSW_TRUE;
  std::size_t m = s.mark();
  ASSERT_EQ(zsw_swNTPSetConfig(s.c.h, ntp), ZSW_SUCCESS);
  const std::vector<std::string> want = {"Cmd.Switch.ReqAdmin", "Cmd.System.StartSetup",
                                         "Config.System.NTPServerIP.0a0b0c0d", "Config.System.NTPClientEnable.True",
                                         "Cmd.System.SaveSetup", "Cmd.System.ActSetup", "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.setsSince(m), want);
  ASSERT_EQ(zsw_swNTPGetConfig(s.c.h, ZSW_FALSE, &ntp), ZSW_SUCCESS);
  EXPECT_STREQ(ntp.IPAddress, "10.11.12.13");
  EXPECT_EQ(ntp.ClientEnabled, ZSW_TRUE);

  ZSW_TEMP_MON_CONFIG_T temp;
  ASSERT_EQ(zsw_swTempMonGetConfig(s.c.h, ZSW_FALSE, &temp), ZSW_SUCCESS);
  EXPECT_EQ(temp.TempWarning, 60u);
  EXPECT_EQ(temp.TempFailure, 70u);
  temp.TempWarning = 55;
  // Written in hexadecimal in the test but sent in decimal: 0x50 is 80, as the check below
  // expects.
  temp.TempFailure = 0x50;
  m = s.mark();
  ASSERT_EQ(zsw_swTempMonSetConfig(s.c.h, temp), ZSW_SUCCESS);
  const auto sent = s.setsSince(m);
  EXPECT_TRUE(contains(sent, "Config.System.TempWarning.55"));
  EXPECT_TRUE(contains(sent, "Config.System.TempFailure.80"));
  // Reading also takes a number with its base prefix: 0x5A is 90.
  s.peer.set_attribute("Config.System.TempFailure", "0x5A");
  ASSERT_EQ(zsw_swTempMonGetConfig(s.c.h, ZSW_FALSE, &temp), ZSW_SUCCESS);
  EXPECT_EQ(temp.TempFailure, 90u) << "numbers with their base";

  // Warning not below failure: refused before anything is sent.
  temp.TempWarning = temp.TempFailure;
  m = s.mark();
  EXPECT_EQ(zsw_swTempMonSetConfig(s.c.h, temp), ZSW_ERR_INVALID_VALUE);
  EXPECT_TRUE(s.since(m).empty());
}

// Every address a setup setter takes goes to the switch as 8 hexadecimal
// digits. A text that is neither an address nor a name that resolves is
// refused with 32 before anything is sent, as the older platform and the
// iSCSI ports do, rather than going out as an empty value the switch might
// store as "no server"; a name that resolves goes out as its address.
TEST(SwitchSetupAddresses, NoAddressIsRefusedBeforeAnythingIsSent) {
  const zvswtest::LocalNames names;
  zvsim::SwitchProfile p = sml(0x06020001);
  // NTP needs its feature; the network and SNMP setters in the table work without a further
  // attribute.
  p.attributes["Oper.Switch.NTPClientFeature"] = "True";
  Connected s(p);
  // Valid starting configurations. The setters below copy them and change one address, so a
  // refusal can be traced to that address.
  ZSW_NTP_CONFIG_T ntp;
  ZSW_NETWORK_CONFIG_T network;
  ZSW_SNMP_CONFIG_T snmp;
  ASSERT_EQ(zsw_swNTPGetConfig(s.c.h, ZSW_FALSE, &ntp), ZSW_SUCCESS);
  ASSERT_EQ(zsw_swNetworkGetSettings(s.c.h, ZSW_FALSE, 0, &network), ZSW_SUCCESS);
  ASSERT_EQ(zsw_swSnmpGetConfig(s.c.h, ZSW_FALSE, &snmp), ZSW_SUCCESS);
  // The field arrives as a pointer, so its size has to be taken from the type ZSW_STRING_T. Use
  // put() only for fields of that type.
  auto put = [](char* field, const char* text) { std::snprintf(field, sizeof(ZSW_STRING_T), "%s", text); };
  // One row for each address field under test. The write functions take the address alone and hide
  // which structure and which call are behind it, so the loop can treat them alike.
  const struct {
    const char* what;
    std::function<ZSW_RESULT_T(const char* address)> write;
    const char* sentAs;  // the value command that carries a good address
    std::string good;    // a name that resolves, or the switch's own address
  } setters[] = {
      {"NTP server",
       [&](const char* a) {
         ZSW_NTP_CONFIG_T c = ntp;
         put(c.IPAddress, a);
         return zsw_swNTPSetConfig(s.c.h, c);
       },
       "Config.System.NTPServerIP.", "trap-host.test"},
      {"switch address",
       [&](const char* a) {
         // The good value for this row is the address the switch already has, so the session of
         // this test is not moved elsewhere.
         ZSW_NETWORK_CONFIG_T c = network;
         put(c.IPAddress, a);
         return zsw_swNetworkSetSettings(s.c.h, 0, c);
       },
       "Config.System.IPAddress.", s.peer.address()},
      {"network mask",
       [&](const char* a) {
         ZSW_NETWORK_CONFIG_T c = network;
         put(c.NetworkMask, a);
         return zsw_swNetworkSetSettings(s.c.h, 0, c);
       },
       "Config.System.IPMask.", "trap-host.test"},
      {"gateway",
       [&](const char* a) {
         ZSW_NETWORK_CONFIG_T c = network;
         put(c.GatewayAddress, a);
         return zsw_swNetworkSetSettings(s.c.h, 0, c);
       },
       "Config.System.GatewayAddr.", "trap-host.test"},
      {"first trap target",
       [&](const char* a) {
         ZSW_SNMP_CONFIG_T c = snmp;
         put(c.TrapAddress[0], a);
         return zsw_swSnmpSetConfig(s.c.h, c);
       },
       "Config.Snmp.TrapAddr.", "trap-host.test"},
      {"fourth trap target",
       [&](const char* a) {
         // Index 3 is sent as TrapAddr3, while the first target above is sent without a number.
         ZSW_SNMP_CONFIG_T c = snmp;
         put(c.TrapAddress[3], a);
         return zsw_swSnmpSetConfig(s.c.h, c);
       },
       "Config.Snmp.TrapAddr3.", "trap-host.test"},
  };
  for (const auto& setter : setters) {
    SCOPED_TRACE(setter.what);
    // Too few parts, a part above 255, a name that does not resolve, and no text at all.
    for (const char* bad : {"1.2.3", "999.1.1.1", "nowhere.invalid", ""}) {
      SCOPED_TRACE(bad);
      const std::size_t m = s.mark();
      EXPECT_EQ(setter.write(bad), ZSW_ERR_INVALID_IPADDRESS);
      EXPECT_TRUE(s.since(m).empty());
    }
    in_addr good{};
    // A numeric address is taken as it is. Otherwise the value is the name trap-host.test, whose
    // address is kept in host byte order and is turned into network order to match what inet_pton
    // writes.
    if (inet_pton(AF_INET, setter.good.c_str(), &good) != 1) good.s_addr = htonl(zvswtest::LocalNames::kTrapHost);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", ntohl(good.s_addr));
    const std::size_t m = s.mark();
    ASSERT_EQ(setter.write(setter.good.c_str()), ZSW_SUCCESS);
    EXPECT_TRUE(contains(s.setsSince(m), setter.sentAs + std::string(hex)));
  }
}

// Refusals by missing feature on the SML switch, then by platform on the older one, where date,
// time zone and temperature monitor are not supported.
TEST(SwitchClock, FeaturesAndPlatform) {
  zvsim::SwitchProfile p = sml(0x06020001);
  p.attributes["Oper.Switch.TempConfigFeature"] = "False";
  Connected s(p);
  // Zeroed, because it is also handed to the set call below after the read has been refused.
  ZSW_NTP_CONFIG_T ntp{};
  ZSW_TEMP_MON_CONFIG_T temp{0, 1, 0};
  EXPECT_EQ(zsw_swNTPGetConfig(s.c.h, ZSW_FALSE, &ntp), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(zsw_swNTPSetConfig(s.c.h, ntp), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(zsw_swTempMonGetConfig(s.c.h, ZSW_FALSE, &temp), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  Connected um(torvik());
  long date = 0;
  ZSW_DATETIME_T dt{};
  ZSW_STRING_T zone;
  EXPECT_EQ(zsw_swGetSwitchDate(um.c.h, &date), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(zsw_swSetSwitchDateTime(um.c.h, dt), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(zsw_swGetSwitchTimeZoneID(um.c.h, &zone), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(zsw_swTempMonSetConfig(um.c.h, ZSW_TEMP_MON_CONFIG_T{1, 2, 1}), ZSW_ERR_COMMAND_NOT_SUPPORTED);
}

// ---- Date ------------------------------------------------------------------------

TEST(SwitchDate, TextForms) {
  // A date text with the length and firmware revision given to the parser, and the fields expected
  // in the numbering of struct tm: months from 0, years from 1900, Sunday as 0.
  struct Row {
    const char* text;
    int length;
    std::uint32_t revision;
    ZSW_RESULT_T rc;
    int wday, mon, mday, hour, min, sec, year;
  };
  // The 24-character form has no zone. The 28-character form puts the zone before the year from
  // 0x05000000 on; at 0x04FFFFFF the year comes first and the text after it is ignored. In the
  // first row "Mar" gives month 2 and 2025 gives year 125. Two rows pair a text with the wrong
  // length, which is refused.
  const Row rows[] = {
      {"Tue Mar 04 05:06:07 2025", 24, 0x06020001, 0, 0, 2, 4, 5, 6, 7, 125},
      {"Sun Jun  8 23:59:58 1999", 24, 0x01030000, 0, 0, 5, 8, 23, 59, 58, 99},
      {"Xyz Jan 01 00:00:00 2020", 24, 0x06020001, 0, 0, 0, 1, 0, 0, 0, 120},  // the short form's weekday is not read
      {"Mon Qqq 01 00:00:00 2020", 24, 0x06020001, ZSW_ERR_INVALID_VALUE, 0, 0, 0, 0, 0, 0, 0},  // not January
      {"Mon Qqq 01 00:00:00 UTC 2020", 28, 0x06020001, ZSW_ERR_INVALID_VALUE, 0, 0, 0, 0, 0, 0, 0},
      {"Sat Jul 12 01:02:03 UTC 2031", 28, 0x06020001, 0, 6, 6, 12, 1, 2, 3, 131},
      {"Thu Aug 01 10:20:30 2004 xyz", 28, 0x04FFFFFF, 0, 4, 7, 1, 10, 20, 30, 104},
      {"Wed Dec 31 10:20:30 CET 2008", 28, 0x05000000, 0, 3, 11, 31, 10, 20, 30, 108},
      {"Xyz Dec 31 10:20:30 CET 2008", 28, 0x05000000, ZSW_ERR_INVALID_VALUE, 0, 0, 0, 0, 0, 0, 0},
      {"Tue Mar 04 05:06:07 2025", 28, 0x06020001, ZSW_ERR_INVALID_VALUE, 0, 0, 0, 0, 0, 0, 0},
      {"Sat Jul 12 01:02:03 UTC 2031", 24, 0x06020001, ZSW_ERR_INVALID_VALUE, 0, 0, 0, 0, 0, 0, 0},
      {"", 24, 0x06020001, ZSW_ERR_INVALID_VALUE, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    ZSW_DATETIME_T d;
    ASSERT_EQ(zsw_swParseDateString(row.text, row.length, row.revision, &d), row.rc);
    // After a refused text the fields are not compared; the zeros in those rows are fillers.
    if (row.rc != ZSW_SUCCESS) continue;
    // The short form does not read the weekday, so the table's value means nothing there.
    if (row.length == 28) EXPECT_EQ(d.tm_wday, row.wday);
    EXPECT_EQ(d.tm_mon, row.mon);
    EXPECT_EQ(d.tm_mday, row.mday);
    EXPECT_EQ(d.tm_hour, row.hour);
    EXPECT_EQ(d.tm_min, row.min);
    EXPECT_EQ(d.tm_sec, row.sec);
    EXPECT_EQ(d.tm_year, row.year);
  }
  // Every month by its abbreviation.
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int m = 0; m < 12; ++m) {
    std::string text = std::string("Mon ") + months[m] + " 01 00:00:00 2020";
    ZSW_DATETIME_T d;
    // Revision 0 is enough here: the short form is the same in the rows above for old and new
    // firmware.
    ASSERT_EQ(zsw_swParseDateString(text.c_str(), 24, 0, &d), ZSW_SUCCESS);
    EXPECT_EQ(d.tm_mon, m) << months[m];
  }
}

// Two pairs of calls share one attribute. The DateTime calls work with the 28-character text and
// struct tm fields, the Date calls with the 24-character text and seconds since 1970, and each
// read refuses the other's form.
TEST(SwitchDate, ReadAndSetOnTheSwitch) {
  Connected s(sml(0x06020001));
  ZSW_DATETIME_T dt;
  ASSERT_EQ(zsw_swGetSwitchDateTime(s.c.h, &dt), ZSW_SUCCESS);
  EXPECT_EQ(dt.tm_year, 125);
  EXPECT_EQ(dt.tm_wday, 2);
  long date = 0;
  EXPECT_EQ(zsw_swGetSwitchDate(s.c.h, &date), ZSW_ERR_INVALID_VALUE) << "the 28-character form";

  // The year stays as read, 2025, and tm_mon 10 is November.
  dt.tm_hour = 12;
  dt.tm_min = 34;
  dt.tm_sec = 56;
  dt.tm_mon = 10;
  dt.tm_mday = 9;
  std::size_t m = s.mark();
  ASSERT_EQ(zsw_swSetSwitchDateTime(s.c.h, dt), ZSW_SUCCESS);
  // The digits are month, day, hour, minute and year: 11 09 12 34 2025. Seconds have no place in
  // the command.
  const std::vector<std::string> want = {"Cmd.Switch.ReqAdmin", "Cmd.Switch.SetDate.110912342025",
                                         "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.setsSince(m), want);
  ZSW_DATETIME_T back;
  ASSERT_EQ(zsw_swGetSwitchDateTime(s.c.h, &back), ZSW_SUCCESS);
  EXPECT_EQ(back.tm_hour, 12);
  EXPECT_EQ(back.tm_min, 34);
  EXPECT_EQ(back.tm_sec, 7) << "the switch keeps its own seconds";
  // The date was moved without touching tm_wday, which still held 2. The value 0 therefore comes
  // from the switch's own text.
  EXPECT_EQ(back.tm_wday, 0) << "9 November 2025 is a Sunday";

  // A date the switch refuses is its error, with admin released.
  dt.tm_mon = 13;
  m = s.mark();
  EXPECT_NE(zsw_swSetSwitchDateTime(s.c.h, dt), ZSW_SUCCESS);
  // The last command, whatever was sent before it, so a refused date does not leave the
  // administrator session held.
  EXPECT_EQ(s.setsSince(m).back(), "Cmd.Switch.RelAdmin");

  // The 24-character form through the host's calendar time.
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the new TZ value. The conversion between calendar time and seconds
  // uses the local zone, so the fixed numbers below hold in UTC.
  tzset();
  s.peer.set_attribute("Oper.Switch.DateString", "Fri Jan 02 03:04:05 2026");
  EXPECT_EQ(zsw_swGetSwitchDateTime(s.c.h, &back), ZSW_ERR_INVALID_VALUE) << "the 24-character form";
  ASSERT_EQ(zsw_swGetSwitchDate(s.c.h, &date), ZSW_SUCCESS);
  // 2 January 2026, 03:04:05 UTC. With the host in another zone the same text would give another
  // number.
  EXPECT_EQ(date, 1767323045L);
  m = s.mark();
  // One day later, sent as 01 03 03 04 2026: 3 January, 03:04.
  ASSERT_EQ(zsw_swSetSwitchDate(s.c.h, 1767323045L + 3600 * 24), ZSW_SUCCESS);
  EXPECT_TRUE(contains(s.setsSince(m), "Cmd.Switch.SetDate.010303042026"));
  ASSERT_EQ(zsw_swGetSwitchDate(s.c.h, &date), ZSW_SUCCESS);
  // Equal to the second although no seconds were sent, because the switch kept the 05 it already
  // had.
  EXPECT_EQ(date, 1767323045L + 3600 * 24);
}

// ---- Time zone ----------------------------------------------------------------------

TEST(SwitchTimeZone, CurrentSetAndList) {
  Connected s(sml(0x06020001));
  ZSW_STRING_T zone;
  ASSERT_EQ(zsw_swGetSwitchTimeZoneID(s.c.h, &zone), ZSW_SUCCESS);
  EXPECT_STREQ(zone, "UTC");
  // An array and not a literal, since the call takes a pointer to non-const characters.
  char berlin[] = "Europe/Berlin";
  std::size_t m = s.mark();
  ASSERT_EQ(zsw_swSetSwitchTimeZoneID(s.c.h, berlin), ZSW_SUCCESS);
  const std::vector<std::string> want = {"Cmd.Switch.ReqAdmin", "Cmd.Switch.TimeZone.Europe/Berlin",
                                         "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.setsSince(m), want);
  ASSERT_EQ(zsw_swGetSwitchTimeZoneID(s.c.h, &zone), ZSW_SUCCESS);
  EXPECT_STREQ(zone, "Europe/Berlin");

  int count = -1;
  ZSW_STRING_T* list = nullptr;
  m = s.mark();
  ASSERT_EQ(zsw_swGetTimeZoneIdentifiers(s.c.h, &count, &list), ZSW_SUCCESS);
  // Three pages with names, of 100, 100 and 50, joined into one array.
  ASSERT_EQ(count, 250);
  EXPECT_STREQ(list[0], "UTC");
  EXPECT_STREQ(list[249], "Etc/Zone244");
  // The list is allocated by the library and belongs to the caller, who gives it back through the
  // library's own function.
  zsw_libFreeMemory(list);
  const auto log = s.since(m);
  // The request for the next page carries the last name received. Entry 99 is Etc/Zone094, entry
  // 199 is Etc/Zone194 and entry 249 is Etc/Zone244, after which the fourth request finds nothing
  // more.
  const std::vector<std::string> pages = {"get Oper.Switch.TZList.100", "get Oper.Switch.TZList.100.Etc/Zone094",
                                          "get Oper.Switch.TZList.100.Etc/Zone194",
                                          "get Oper.Switch.TZList.100.Etc/Zone244"};
  EXPECT_EQ(log, pages) << "the last, empty portion ends the list";

  // A failed continuation: no list, that error.
  s.peer.set_attribute_error("Oper.Switch.TZList.100.Etc/Zone194", 4);
  // Set to something other than 0 so that the check below shows the failed call wrote it. Two
  // pages had already arrived by then, and they are not handed out.
  count = -1;
  EXPECT_EQ(zsw_swGetTimeZoneIdentifiers(s.c.h, &count, &list), ZSW_ERR_BAD_SML_CMD);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  // A switch that hands the same portion again is not followed for ever.
  s.peer.set_attribute("Oper.Switch.TZList.100.Etc/Zone194", "Etc/Zone194");
  // The page asked for after Etc/Zone194 begins with Etc/Zone194 again. That brings no progress,
  // so the library gives up with an invalid response.
  EXPECT_EQ(zsw_swGetTimeZoneIdentifiers(s.c.h, &count, &list), ZSW_ERR_INVALID_RESPONSE);
  EXPECT_EQ(list, nullptr);
}

// A switch whose pages keep naming new zones would grow the list for ever:
// past 4096 names, far above any zone database, the read ends with 38 and
// hands nothing out.
TEST(SwitchTimeZone, AListPastItsBoundEndsWithAnError) {
  Connected s(sml(0x06020001));
  std::vector<std::string> zones;
  // The loop includes 4096, which makes 4097 names, one more than the library accepts.
  for (int i = 0; i <= 4096; ++i) {
    char name[24];
    // Five digits with leading zeros, so the names are distinct and of the same length.
    std::snprintf(name, sizeof name, "Etc/Z%05d", i);
    zones.push_back(name);
  }
  s.peer.set_paged_list("Oper.Switch.TZList", zones);
  int count = -1;
  // A starting value that is not null and is not used as a list; finding null afterwards proves
  // that the call cleared it.
  ZSW_STRING_T* list = reinterpret_cast<ZSW_STRING_T*>(&count);
  EXPECT_EQ(zsw_swGetTimeZoneIdentifiers(s.c.h, &count, &list), ZSW_ERR_INVALID_RESPONSE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  // Down to exactly 4096, so the two calls stand directly on either side of the limit.
  zones.pop_back();
  s.peer.set_paged_list("Oper.Switch.TZList", zones);
  ASSERT_EQ(zsw_swGetTimeZoneIdentifiers(s.c.h, &count, &list), ZSW_SUCCESS) << "the bound itself is read whole";
  EXPECT_EQ(count, 4096);
  zsw_libFreeMemory(list);
}

// The refusals come at three points: by the value before anything is sent, by the command's length
// after admin was taken, and by the firmware revision.
TEST(SwitchTimeZone, Refusals) {
  Connected s(sml(0x06020001));
  std::string tooLong(256, 'z');
  // Short enough to pass the check on the value, but with "Cmd.Switch.TimeZone." in front it makes
  // 260 characters, too many for one command.
  std::string longest(240, 'z');
  char empty[] = "";
  // A semicolon would end the command and let the rest run as a second one.
  char injected[] = "UTC;Cmd.Switch.Reboot";
  std::size_t m = s.mark();
  EXPECT_EQ(zsw_swSetSwitchTimeZoneID(s.c.h, empty), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_swSetSwitchTimeZoneID(s.c.h, tooLong.data()), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_swSetSwitchTimeZoneID(s.c.h, injected), ZSW_ERR_INVALID_VALUE);
  EXPECT_TRUE(s.since(m).empty());
  // Too long for one command: refused, and admin still released.
  m = s.mark();
  EXPECT_EQ(zsw_swSetSwitchTimeZoneID(s.c.h, longest.data()), ZSW_ERR_INVALID_SML_CMD_LEN);
  // Nothing stands between the two commands: the long command was not sent, and the release still
  // took place.
  const std::vector<std::string> bracket = {"Cmd.Switch.ReqAdmin", "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.setsSince(m), bracket);

  // The last revision before 5.0, where the time zone calls are not supported.
  Connected old(sml(0x04FFFFFF));
  int count = 7;
  // Neither output is written when the call is not supported, unlike a failed read, which sets the
  // count to 0 and the list to null.
  ZSW_STRING_T* list = reinterpret_cast<ZSW_STRING_T*>(&count);
  EXPECT_EQ(zsw_swGetTimeZoneIdentifiers(old.c.h, &count, &list), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(count, 7) << "outputs untouched";
  char utc[] = "UTC";
  EXPECT_EQ(zsw_swSetSwitchTimeZoneID(old.c.h, utc), ZSW_ERR_COMMAND_NOT_SUPPORTED);
}

// ---- Operating mode -------------------------------------------------------------------

TEST(SwitchOperatingMode, ReadFromTheSwitchAttributes) {
  // The three texts the mode is worked out from, and whether the switch has the transparent
  // feature.
  struct Row {
    const char* name;
    std::uint32_t revision;
    const char *merge, *legacy, *transparent;
    bool transparentFeature;
    ZSW_OPERATING_MODE_T want;
  };
  // SW2 is the native mode. NonSW2 is split by the legacy flag into the first and second interop
  // mode. TransparentMode counts only with its feature, so the same texts give native without it.
  // A merge text the newer firmware does not use gives "other", and on 0x01040040 the attributes
  // have no influence.
  const Row rows[] = {
      {"native", 0x06020001, "SW2", "False", "False", true, ZSW_OM_ZELVOR},
      {"first interop", 0x06020001, "NonSW2", "False", "False", true, ZSW_OM_BROCADE},
      {"second interop", 0x06020001, "NonSW2", "True", "False", true, ZSW_OM_BROCADE_B},
      {"McDATA", 0x06020001, "Interop_2", "False", "False", true, ZSW_OM_MCDATA},
      {"transparent", 0x06020001, "SW2", "False", "True", true, ZSW_OM_TRANSPARENT},
      {"transparent without the feature", 0x06020001, "SW2", "False", "True", false, ZSW_OM_ZELVOR},
      {"merge text of the first firmware", 0x06020001, "Brocade", "False", "False", true, ZSW_OM_OTHER},
      {"before 2.0 always native", 0x01040040, "NonSW2", "True", "False", false, ZSW_OM_ZELVOR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zvsim::SwitchProfile p = sml(row.revision);
    p.attributes["Config.Zoning.MergeMode"] = row.merge;
    p.attributes["Config.Switch.NonSW2Legacy"] = row.legacy;
    p.attributes["Config.Switch.TransparentMode"] = row.transparent;
    p.attributes["Oper.Switch.TransparentFeature"] = row.transparentFeature ? "True" : "False";
    Connected s(p);
    // Starts as unknown, so the result must come from the call.
    ZSW_OPERATING_MODE_T mode = ZSW_OM_UNKNOWN;
    EXPECT_EQ(zsw_swGetOperatingMode(s.c.h, &mode), ZSW_SUCCESS);
    EXPECT_EQ(mode, row.want);
  }
  Connected um(torvik());
  ZSW_OPERATING_MODE_T mode = ZSW_OM_UNKNOWN;
  const std::size_t m = um.mark();
  EXPECT_EQ(zsw_swGetOperatingMode(um.c.h, &mode), ZSW_SUCCESS);
  EXPECT_EQ(mode, ZSW_OM_ZELVOR);
  // The older platform has one mode, which is answered without asking the switch. Even setting
  // that same mode is refused there.
  EXPECT_TRUE(um.since(m).empty());
  EXPECT_EQ(zsw_swSetOperatingMode(um.c.h, ZSW_OM_ZELVOR), ZSW_ERR_COMMAND_NOT_SUPPORTED);
}

// One session goes through a change, a repeat, refused modes, an offline switch and a failed edit.
// The steps build on each other: each starts from the mode the one before it left.
TEST(SwitchOperatingMode, ChangeGoesOfflineEditsAndRestoresTheState) {
  zvsim::SwitchProfile p = sml(0x06020001);
  p.attributes["Oper.Switch.TransparentFeature"] = "True";
  Connected s(p);
  std::size_t m = s.mark();
  ASSERT_EQ(zsw_swSetOperatingMode(s.c.h, ZSW_OM_BROCADE_B), ZSW_SUCCESS);
  // The switch is taken offline before the edit opens and brought back after the activation. The
  // three Config items are written together, so none of the former mode's settings stays behind,
  // and admin is released after the state is restored.
  const std::vector<std::string> want = {"Cmd.Switch.ReqAdmin",
                                         "Cmd.Switch.AdminState.Offline",
                                         "Cmd.Switch.EditConfig",
                                         "Config.Switch.TransparentMode.False",
                                         "Config.Zoning.MergeMode.NonSW2",
                                         "Config.Switch.NonSW2Legacy.True",
                                         "Cmd.Switch.SaveConfig",
                                         "Cmd.Switch.ActConfig",
                                         "Cmd.Switch.AdminState.Online",
                                         "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.setsSince(m), want);
  // The session keeps its own record of the mode, which must follow a successful change.
  EXPECT_EQ(zsw_connGetOperatingMode(s.c.h), ZSW_OM_BROCADE_B);
  EXPECT_EQ(s.peer.attribute("Oper.Switch.AdminState").value_or(""), "Online");

  // The mode it already has: nothing after the reads.
  m = s.mark();
  ASSERT_EQ(zsw_swSetOperatingMode(s.c.h, ZSW_OM_BROCADE_B), ZSW_SUCCESS);
  // Sets only, because the library first reads the present mode from the switch.
  EXPECT_TRUE(s.setsSince(m).empty());

  // Refused modes: not offered, or not writable.
  for (ZSW_OPERATING_MODE_T mode : {ZSW_OM_TRANSPARENT, ZSW_OM_MCDATA, ZSW_OM_OTHER, ZSW_OM_UNKNOWN}) {
    m = s.mark();
    EXPECT_EQ(zsw_swSetOperatingMode(s.c.h, mode), ZSW_ERR_INVALID_VALUE) << mode;
    // These modes are turned down without taking the switch offline. ZSW_OM_TRANSPARENT is refused
    // even though this switch has the transparent feature.
    EXPECT_TRUE(s.setsSince(m).empty());
  }

  // An offline switch stays offline; an activation without reply counts as done.
  s.peer.set_attribute("Oper.Switch.AdminState", "Offline");
  // Resent activations stay silent too.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.act_config_silent = 100; });
  // A success in spite of the silence; the attributes below confirm that the change reached the
  // switch.
  ASSERT_EQ(zsw_swSetOperatingMode(s.c.h, ZSW_OM_ZELVOR), ZSW_SUCCESS);
  // Answers again, so the next step fails for its own reason and not for a missing reply.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) { k.act_config_silent = 0; });
  EXPECT_EQ(s.peer.attribute("Oper.Switch.AdminState").value_or(""), "Offline");
  EXPECT_EQ(s.peer.attribute("Config.Zoning.MergeMode").value_or(""), "SW2");
  EXPECT_EQ(zsw_connGetOperatingMode(s.c.h), ZSW_OM_ZELVOR);

  // A refused edit: cancelled, the former state restored, admin released.
  s.peer.set_attribute("Oper.Switch.AdminState", "Online");
  // The refusal falls on one of the values inside the edit, when the switch is already offline.
  // The answer 248 comes back as the named error below.
  s.peer.on_sml_set("Config.Switch.NonSW2Legacy", [](const std::string&) { return 248; });
  m = s.mark();
  EXPECT_EQ(zsw_swSetOperatingMode(s.c.h, ZSW_OM_BROCADE), ZSW_SMLERR_SWITCH_ONLINE_OPERATION_NOT_ALLOWED);
  const auto sent = s.setsSince(m);
  ASSERT_GE(sent.size(), 3u);
  // The three clean-up steps in their order. The cancel replaces save and activate, and the Online
  // that follows is the state found before the change.
  EXPECT_EQ(sent[sent.size() - 3], "Cmd.Switch.CancelConfig");
  EXPECT_EQ(sent[sent.size() - 2], "Cmd.Switch.AdminState.Online");
  EXPECT_EQ(sent.back(), "Cmd.Switch.RelAdmin");
  EXPECT_EQ(s.peer.attribute("Oper.Switch.AdminState").value_or(""), "Online");
  // The record still shows the mode from before, since nothing was activated.
  EXPECT_EQ(zsw_connGetOperatingMode(s.c.h), ZSW_OM_ZELVOR);
}

// A save without reply is no save: only the activation's silence is
// forgiven. Nothing is activated nor taken for the switch's mode, and the
// switch gets its state and administrator session back.
TEST(SwitchOperatingMode, ASaveWithoutReplyIsNoSave) {
  Connected s(sml(0x06020001));
  // Silences the save alone; the commands before and after it are answered, so the clean-up can
  // succeed.
  s.peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.unanswered_set = "Cmd.Switch.SaveConfig";
    k.unanswered_count = 100;  // resent saves stay silent too
  });
  const std::size_t m = s.mark();
  EXPECT_EQ(zsw_swSetOperatingMode(s.c.h, ZSW_OM_BROCADE), ZSW_ERR_NO_RESPONSE);
  const auto sent = s.setsSince(m);
  // At least one, because the library may send an unanswered command again.
  EXPECT_GE(std::count(sent.begin(), sent.end(), "Cmd.Switch.SaveConfig"), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "Cmd.Switch.ActConfig"), 0);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[sent.size() - 2], "Cmd.Switch.AdminState.Online");
  EXPECT_EQ(sent.back(), "Cmd.Switch.RelAdmin");
  // Were the new mode recorded here, later calls would go by a mode the switch does not have.
  EXPECT_EQ(zsw_connGetOperatingMode(s.c.h), ZSW_OM_ZELVOR);
}

// The 0x0103 firmware stores "Brocade" for the first interop mode where later firmware stores
// "NonSW2". Read on newer firmware, that text is not recognised as this mode.
TEST(SwitchOperatingMode, FirstFirmwareStoresItsOwnMergeText) {
  Connected s(sml(0x0103002B));
  ASSERT_EQ(zsw_swSetOperatingMode(s.c.h, ZSW_OM_BROCADE), ZSW_SUCCESS);
  EXPECT_EQ(s.peer.attribute("Config.Zoning.MergeMode").value_or(""), "Brocade");
  EXPECT_EQ(s.peer.attribute("Config.Switch.NonSW2Legacy").value_or(""), "False");
  EXPECT_EQ(zsw_swSetOperatingMode(s.c.h, ZSW_OM_BROCADE_B), ZSW_ERR_INVALID_VALUE) << "not offered on 0x0103";
}

// The McDATA mode has its own merge text, and the 239-domain setting has its own feature. Both
// features are set here; the second switch below has neither and shows the difference.
TEST(SwitchOperatingMode, McDataModeAnd239Domains) {
  zvsim::SwitchProfile p = sml(0x06020001);
  p.attributes["Oper.Switch.Interop_2Feature"] = "True";
  p.attributes["Oper.Switch.McDATA239Feature"] = "True";
  Connected s(p);
  ASSERT_EQ(zsw_swSetOperatingMode(s.c.h, ZSW_OM_MCDATA), ZSW_SUCCESS);
  EXPECT_EQ(s.peer.attribute("Config.Zoning.MergeMode").value_or(""), "Interop_2");
  // Starts as true, so the false below must have been written by the call.
  ZSW_BOOLEAN_T on = ZSW_TRUE;
  ASSERT_EQ(zsw_swGetMcDATA239DomainsEnabled(s.c.h, &on), ZSW_SUCCESS);
  EXPECT_EQ(on, ZSW_FALSE);
  std::size_t m = s.mark();
  ASSERT_EQ(zsw_swSetMcDATA239DomainsEnabled(s.c.h, ZSW_TRUE), ZSW_SUCCESS);
  // This setting goes through the same configuration edit as a mode change, but the switch is not
  // taken offline for it: there are no AdminState commands.
  const std::vector<std::string> want = {"Cmd.Switch.ReqAdmin", "Cmd.Switch.EditConfig",
                                         "Config.Switch.McDATA239Domains.True", "Cmd.Switch.SaveConfig",
                                         "Cmd.Switch.ActConfig", "Cmd.Switch.RelAdmin"};
  EXPECT_EQ(s.setsSince(m), want);
  ASSERT_EQ(zsw_swGetMcDATA239DomainsEnabled(s.c.h, &on), ZSW_SUCCESS);
  EXPECT_EQ(on, ZSW_TRUE);

  // Changes the session's record and sends nothing to the switch. The refusal that follows is
  // therefore decided by the recorded mode, before any request.
  zsw_connSetOperatingMode(s.c.h, ZSW_OM_TRANSPARENT);
  m = s.mark();
  EXPECT_EQ(zsw_swSetMcDATA239DomainsEnabled(s.c.h, ZSW_FALSE), ZSW_ERR_NOT_SUPPORTED_BY_MODE);
  EXPECT_TRUE(s.since(m).empty());

  Connected plain(sml(0x06020001));
  on = ZSW_TRUE;
  m = plain.mark();
  // Without the feature the read succeeds and answers "off" on its own, while the write is an
  // error. A caller can ask for the state without testing for the feature first.
  EXPECT_EQ(zsw_swGetMcDATA239DomainsEnabled(plain.c.h, &on), ZSW_SUCCESS);
  EXPECT_EQ(on, ZSW_FALSE);
  EXPECT_TRUE(plain.since(m).empty());
  EXPECT_EQ(zsw_swSetMcDATA239DomainsEnabled(plain.c.h, ZSW_TRUE), ZSW_ERR_COMMAND_NOT_SUPPORTED);
}

}  // namespace
