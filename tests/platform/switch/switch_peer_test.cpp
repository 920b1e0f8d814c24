// The simulated switch through a raw socket client: what later tests of the
// switch library rely on it to put on the wire.
#include <crypt.h>
#include <gtest/gtest.h>

#include "wire.h"
#include "zvsim/switch_peer.h"

namespace {

using wire::Bytes;
using zvsim::SwitchKnobs;
using zvsim::SwitchPeer;
using zvsim::SwitchProfile;

constexpr std::uint16_t kPort = 5000;
// Each check for silence waits this long in full when it succeeds. A reply that came later than
// this would go unnoticed, so shortening it weakens those checks.
constexpr int kQuietMs = 300;  // how long "nothing comes" is watched

// The salt is fixed, so one password gives one string: 12 characters of prefix and 22 of hash.
// crypt_r needs its data zeroed before the first use, and its result may point into that local
// data, so it is copied into the returned string.
std::string md5_crypt(const std::string& password) {
  crypt_data data{};
  const char* h = crypt_r(password.c_str(), "$1$PaKeRoWi$", &data);
  return h != nullptr ? h : "";
}

// Two upper-case digits for each byte, with no separators, as the notification tags spell the
// name. The third char of the buffer holds snprintf's terminator.
std::string wwn_hex(const SwitchProfile& p) {
  std::string s;
  char b[3];
  for (std::uint8_t x : p.wwn) {
    std::snprintf(b, sizeof b, "%02X", x);
    s += b;
  }
  return s;
}

// A logged-in TCP client.
struct Session {
  wire::Client c;
  // Login takes sequence 3 and each SML group the next number, so the first group goes out as 4.
  std::uint32_t seq = 3;
  explicit Session(const SwitchPeer& peer) : c(peer.address(), kPort) {
    EXPECT_TRUE(c.connected());
    c.send(wire::login(seq++, "admin", md5_crypt("password")));
    Bytes r = c.next_frame();
    EXPECT_EQ(wire::be16(r, 2), 0) << "login";
  }
  // One SML group; the reply's text.
  std::string sml(std::uint16_t command, const std::string& text) {
    // Sends one group and reads until a frame that is not a notification. Notifications met on the
    // way are dropped, so a test that wants them must read them after the reply. A timeout gives
    // an empty frame, whose command reads as 0, which ends the loop and returns "".
    c.send(wire::frame(command, seq++, wire::text(text)));
    Bytes r = c.next_frame();
    while (wire::be16(r, 8) == 0x402) r = c.next_frame();  // notifications in between
    std::string out;
    // The text starts after the 16-byte header and ends at the first zero of the padding, or at
    // the 4-byte checksum trailer when the text fills its last word.
    for (std::size_t i = 16; i + 4 < r.size() && r[i] != 0; ++i) out += static_cast<char>(r[i]);
    return out;
  }
  std::string get(const std::string& text) { return sml(0x400, text); }
  std::string set(const std::string& text) { return sml(0x401, text); }
};

TEST(SwitchPeerProbe, UdpProbeIsAnsweredWithTheVersionRecord) {
  SwitchPeer peer;
  const Bytes probe = wire::frame(7, 2, {});
  ASSERT_EQ(probe.size(), 20u);
  // The sum covers all bytes before the trailer: 0x11 + 0xFF + 0xFF + 0xFD + 7 (command) + 4
  // (length) + 2 (sequence) = 793 = 0x319.
  EXPECT_EQ(wire::be32(probe, 16), 0x319u) << "the probe's own sum";
  wire::Client udp(peer.address(), kPort, true);
  ASSERT_TRUE(udp.send(probe));
  Bytes r = udp.next_frame();
  // A 16-byte header and the 72 bytes its length field claims, where the length counts the trailer
  // as well as the payload.
  ASSERT_EQ(r.size(), 88u);
  EXPECT_TRUE(wire::checksum_ok(r));
  EXPECT_EQ(wire::be16(r, 0), 0x1100);
  EXPECT_EQ(wire::be16(r, 8), 7) << "command echoed";
  EXPECT_EQ(wire::be32(r, 12), 2u) << "sequence echoed";
  EXPECT_EQ(wire::be32(r, 40), 8u);
}

// A switch that answers only the probe is driven over datagrams, one frame
// each: login and an SML get work there as over TCP.
TEST(SwitchPeerProbe, WholeSessionOverDatagrams) {
  SwitchKnobs k;
  k.udp_only = true;
  SwitchPeer peer({}, k);
  wire::Client udp(peer.address(), kPort, true);
  udp.send(wire::login(3, "admin", md5_crypt("password")));
  EXPECT_EQ(wire::be16(udp.next_frame(), 2), 0);
  udp.send(wire::frame(0x400, 4, wire::text("Oper.Switch.DomainID")));
  Bytes r = udp.next_frame();
  // An SML item is answered as value, '#', result code, so "1#0" is domain 1 read without error.
  EXPECT_EQ(std::string(r.begin() + 16, r.begin() + 19), "1#0");
}

TEST(SwitchPeerProbe, IdentificationFollowsTheProfile) {
  // Values unlike the named profiles' make a field that is fixed or put at the wrong offset show
  // up.
  SwitchProfile custom;
  custom.chassis_type = 56;
  custom.flash_revision = 0x06060100;
  custom.chassis_number = 0x1234;
  custom.module_addr = 0x00AB0C0D;
  custom.domain = 7;
  custom.wwn = {0x20, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  struct Case {
    const char* name;
    SwitchProfile profile;
  } cases[] = {{"sml", *SwitchProfile::named("sml")},
               {"torvik", *SwitchProfile::named("torvik")},
               {"unsupported", *SwitchProfile::named("unsupported")},
               {"custom", custom}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchPeer peer(c.profile);
    wire::Client tcp(peer.address(), kPort);
    ASSERT_TRUE(tcp.send(wire::frame(7, 5, {})));
    Bytes r = tcp.next_frame();
    ASSERT_EQ(r.size(), 88u);
    EXPECT_EQ(wire::be32(r, 20), c.profile.flash_revision);
    EXPECT_EQ(wire::be32(r, 40), c.profile.chassis_type);
    EXPECT_EQ(wire::be32(r, 44), c.profile.chassis_number);
    EXPECT_EQ(wire::be32(r, 56), c.profile.module_addr);
    EXPECT_TRUE(std::equal(c.profile.wwn.begin(), c.profile.wwn.end(), r.begin() + 60));
    // Byte 5 is where a request carries the first byte of its FF FF FD address; the reply has the
    // switch's domain there.
    EXPECT_EQ(r[5], c.profile.domain);
  }
  // An unknown name gives an empty result, so only names known to exist may be dereferenced as in
  // the table above.
  EXPECT_FALSE(SwitchProfile::named("nonesuch"));
}

// Each case first sends a request that needs a session, then logs in on the same connection. The
// first case thus also shows that the refusal neither closes the link nor spoils a later login.
TEST(SwitchPeerLogin, SecretsAreJudgedByCrypt) {
  SwitchPeer peer;
  struct Case {
    const char* name;
    std::string user, secret;
    std::uint16_t flag;
  } cases[] = {
      {"md5-crypt of the password", "admin", md5_crypt("password"), 0},
      {"md5-crypt of another password", "admin", md5_crypt("Password"), 0x0E00},
      {"clear password on a clear link", "admin", "password", 0x0E00},
      {"another user", "root", md5_crypt("password"), 0x0E00},
  };
  ASSERT_EQ(cases[0].secret.size(), 34u);
  ASSERT_EQ(cases[0].secret.rfind("$1$PaKeRoWi$", 0), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire::Client tcp(peer.address(), kPort);
    // Command 0x30 carries its sub-command in the first payload word. Login is 0x502 under the
    // same command, so the peer has to tell the two apart by that word.
    tcp.send(wire::frame(0x30, 3, [] {
      Bytes p(8, 0);
      wire::put32(p, 0, 96);  // switch counters: needs a session
      return p;
    }()));
    EXPECT_EQ(wire::be16(tcp.next_frame(), 2), 0x0E00) << "nothing but identification before login";
    tcp.send(wire::login(4, c.user, c.secret));
    Bytes r = tcp.next_frame();
    EXPECT_EQ(wire::be32(r, 12), 4u);
    EXPECT_EQ(wire::be16(r, 2), c.flag);
  }
  // The log is checked through wait_for for one accepted and one refused user, so both outcomes
  // leave an entry that names the user.
  EXPECT_TRUE(peer.wait_for("login admin ok"));
  EXPECT_TRUE(peer.wait_for("login root refused"));
}

TEST(SwitchPeerLogin, SessionLimitAndUnableToOpen) {
  SwitchKnobs k;
  // The knob counts refusals, not sessions: attempts 0 and 1 get 0x0500 and attempt 2 is let in,
  // all on one connection.
  k.session_limit = 2;
  SwitchPeer peer({}, k);
  wire::Client tcp(peer.address(), kPort);
  for (std::uint32_t i = 0; i < 3; ++i) {
    tcp.send(wire::login(3 + i, "admin", md5_crypt("password")));
    EXPECT_EQ(wire::be16(tcp.next_frame(), 2), i < 2 ? 0x0500 : 0) << "attempt " << i;
  }
  // Changes the running peer, so the next login on the still open connection is refused with
  // 0x1100 and carries the reason in byte 21.
  peer.update_knobs([](SwitchKnobs& kn) {
    kn.unable_to_open = 1;
    kn.unable_reason = 5;
  });
  tcp.send(wire::login(9, "admin", md5_crypt("password")));
  Bytes r = tcp.next_frame();
  EXPECT_EQ(wire::be16(r, 2), 0x1100);
  ASSERT_GE(r.size(), 28u);
  EXPECT_EQ(r[21], 5);
}

// Each fault as it shows on the wire to a client that sent a no-op.
TEST(SwitchPeerFaults, FrameFaultsOnTheWire) {
  // The lambdas capture nothing, so they convert to plain function pointers. knob runs before the
  // peer is built, and check runs after one no-op with sequence 3 has been sent.
  struct Case {
    const char* name;
    void (*knob)(SwitchKnobs&);
    void (*check)(wire::Client&);
  } cases[] = {
      {"dropped reply", [](SwitchKnobs& k) { k.drop_replies = 1; },
       [](wire::Client& c) { EXPECT_TRUE(c.read_some(kQuietMs).empty()); }},
      {"bad checksum", [](SwitchKnobs& k) { k.bad_checksum = 1; },
       [](wire::Client& c) {
         // next_frame cuts frames by the length field alone and does not look at the sum, so the
         // damaged frame still arrives whole.
         Bytes f = c.next_frame();
         ASSERT_EQ(f.size(), 88u);
         EXPECT_FALSE(wire::checksum_ok(f));
       }},
      {"truncated", [](SwitchKnobs& k) { k.truncated = 1; },
       [](wire::Client& c) {
         // Half of the 88 bytes. This reads raw because next_frame would hold the partial frame
         // until its timeout and return nothing.
         Bytes b = c.read_some(5000);
         EXPECT_EQ(b.size(), 44u);
         EXPECT_EQ(wire::be16(b, 10), 72) << "the header still claims the whole frame";
       }},
      {"length above 1470", [](SwitchKnobs& k) { k.oversize_length = 1; },
       [](wire::Client& c) { EXPECT_EQ(wire::be16(c.next_frame(), 10), 1472); }},
      {"length 0", [](SwitchKnobs& k) { k.zero_length = 1; },
       [](wire::Client& c) {
         // With length 0 the frame is the bare header, without even a checksum trailer.
         Bytes b = c.read_some(5000);
         EXPECT_EQ(b.size(), 16u);
         EXPECT_EQ(wire::be16(b, 10), 0);
       }},
      {"garbage first", [](SwitchKnobs& k) { k.garbage_before = 1; },
       [](wire::Client& c) {
         Bytes b = c.read_some(5000);
         ASSERT_GE(b.size(), 2u);
         EXPECT_NE(wire::be16(b, 0), 0x1100);
         // Six stray bytes come before the frame. With them gone, the first two bytes must be the
         // usual 0x1100 start of a reply.
         b.erase(b.begin(), b.begin() + 6);
         EXPECT_EQ(wire::be16(b, 0), 0x1100) << "a whole frame follows";
       }},
      {"split over writes", [](SwitchKnobs& k) { k.split_writes = 1; },
       [](wire::Client& c) { EXPECT_TRUE(wire::checksum_ok(c.next_frame())); }},
      {"hang up after 0", [](SwitchKnobs& k) { k.hang_up_after = 0; },
       [](wire::Client& c) {
         // The client learns of the close only when a read returns 0 bytes, so closed() has to be
         // asked after a read.
         EXPECT_TRUE(c.next_frame().empty());
         EXPECT_TRUE(c.closed());
       }},
      {"hang up mid-frame", [](SwitchKnobs& k) { k.hang_up_after = 0, k.hang_up_mid_frame = true; },
       [](wire::Client& c) {
         Bytes b = c.read_some(5000);
         EXPECT_EQ(b.size(), 44u);
         // The first read got the half frame; it takes this second one to meet the end of the
         // stream and set closed().
         EXPECT_TRUE(c.read_some(5000).empty());
         EXPECT_TRUE(c.closed());
       }},
      {"silent", [](SwitchKnobs& k) { k.silent = true; },
       [](wire::Client& c) { EXPECT_TRUE(c.read_some(kQuietMs).empty()); }},
      {"header flag on demand", [](SwitchKnobs& k) { k.error_flag_count = 1, k.error_flag = 0x0200; },
       [](wire::Client& c) { EXPECT_EQ(wire::be16(c.next_frame(), 2), 0x0200); }},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // Fresh knobs and a fresh peer for each case, so no fault carries over into the next.
    SwitchKnobs k;
    t.knob(k);
    SwitchPeer peer({}, k);
    wire::Client c(peer.address(), kPort);
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(wire::frame(7, 3, {})));
    t.check(c);
  }
}

// A flag meant for one request leaves the link's other traffic alone.
TEST(SwitchPeerFaults, HeaderFlagForOneCommandOnly) {
  SwitchKnobs k;
  k.error_flag_count = 1;
  k.error_flag = 0x0200;
  // Command 48 is 0x30, and the sub-command is matched against the first payload word, so only
  // sub602 below qualifies. The count of 1 is used up by the first match; the no-op and sub601
  // before it leave it untouched.
  k.error_flag_command = 48;
  k.error_flag_sub = 0x602;
  SwitchPeer peer({}, k);
  wire::Client c(peer.address(), kPort);
  ASSERT_TRUE(c.connected());
  const Bytes sub601 = {0, 0, 6, 1, 0, 0, 0, 0};
  const Bytes sub602 = {0, 0, 6, 2, 0, 0, 0, 0};
  ASSERT_TRUE(c.send(wire::frame(7, 3, {})));
  EXPECT_EQ(wire::be16(c.next_frame(), 2), 0) << "a no-op";
  ASSERT_TRUE(c.send(wire::frame(48, 4, sub601)));
  // No login is made here, so these replies may carry a flag of their own, such as the 0x0E00 for
  // a missing session. The check therefore rules out only the injected 0x0200.
  EXPECT_NE(wire::be16(c.next_frame(), 2), 0x0200) << "another sub-command";
  ASSERT_TRUE(c.send(wire::frame(48, 5, sub602)));
  EXPECT_EQ(wire::be16(c.next_frame(), 2), 0x0200);
  ASSERT_TRUE(c.send(wire::frame(48, 6, sub602)));
  EXPECT_NE(wire::be16(c.next_frame(), 2), 0x0200) << "once";
}

TEST(SwitchPeerFaults, TwoRepliesInOneWrite) {
  SwitchKnobs k;
  k.coalesce = 1;
  SwitchPeer peer({}, k);
  wire::Client c(peer.address(), kPort);
  c.send(wire::frame(7, 3, {}));
  EXPECT_TRUE(c.read_some(kQuietMs).empty()) << "the first reply waits for its partner";
  c.send(wire::frame(7, 4, {}));
  // read_some does a single receive, so 176 bytes, two replies of 88, show that both were sent
  // together. They are then cut apart in the order they were asked for.
  Bytes both = c.read_some(5000);
  ASSERT_EQ(both.size(), 176u);
  Bytes f;
  ASSERT_TRUE(wire::take_frame(both, f));
  EXPECT_EQ(wire::be32(f, 12), 3u);
  ASSERT_TRUE(wire::take_frame(both, f));
  EXPECT_EQ(wire::be32(f, 12), 4u);
}

TEST(SwitchPeerFaults, EndpointsRefusedOrStrange) {
  {
    SwitchKnobs k;
    k.refuse_tcp = true;
    SwitchPeer peer({}, k);
    EXPECT_FALSE(wire::Client(peer.address(), kPort).connected()) << "refused TCP";
    EXPECT_TRUE(wire::Client(peer.address(), 5002).connected()) << "TLS still listens";
    peer.update_knobs([](SwitchKnobs& kn) { kn.refuse_tcp = false; });
    // The knob change takes effect in the peer's own loop. Waiting for a UDP answer makes sure the
    // loop has run since, without which the connect below could come too early and be refused.
    wire::Client udp(peer.address(), kPort, true);
    udp.send(wire::frame(7, 2, {}));
    ASSERT_FALSE(udp.next_frame().empty()) << "a pass of the loop after the change";
    EXPECT_TRUE(wire::Client(peer.address(), kPort).connected()) << "listening again";
  }
  {
    SwitchKnobs k;
    k.udp_only = true;
    SwitchPeer peer({}, k);
    EXPECT_FALSE(wire::Client(peer.address(), kPort).connected());
    // udp_only takes away the TLS port too, unlike refuse_tcp above, which leaves it listening.
    EXPECT_FALSE(wire::Client(peer.address(), 5002).connected());
    wire::Client udp(peer.address(), kPort, true);
    udp.send(wire::frame(7, 2, {}));
    EXPECT_EQ(udp.next_frame().size(), 88u);
  }
  {
    SwitchKnobs k;
    k.send_first = true;
    SwitchPeer peer({}, k);
    wire::Client c(peer.address(), kPort);
    // The client has sent nothing at this point, so anything read is unasked for.
    EXPECT_FALSE(c.read_some(5000).empty()) << "speaks before being asked";
  }
  {
    SwitchKnobs k;
    k.silent = true;
    SwitchPeer peer({}, k);
    wire::Client udp(peer.address(), kPort, true);
    udp.send(wire::frame(7, 2, {}));
    // The fault table shows silence over TCP; this shows that datagrams go unanswered as well.
    EXPECT_TRUE(udp.read_some(kQuietMs).empty());
  }
}

TEST(SwitchPeerFaults, RoutingErrorOncePerRequest) {
  SwitchKnobs k;
  k.routing_error = true;
  SwitchPeer peer({}, k);
  wire::Client c(peer.address(), kPort);
  c.send(wire::frame(7, 3, {}));
  EXPECT_EQ(wire::be16(c.next_frame(), 2), 0x0C00);
  // The knob stays set throughout, yet this request with sequence 2 is answered normally after the
  // one with sequence 3 met the error.
  c.send(wire::frame(7, 2, {}));
  Bytes r = c.next_frame();
  EXPECT_EQ(wire::be16(r, 2), 0);
  EXPECT_EQ(r.size(), 88u) << "the resend with sequence 2 is answered";
}

TEST(SwitchPeerSml, GetsSetsAndTheirRecordedOrder) {
  SwitchPeer peer;
  // The value holds both characters that separate items and results in a reply, so it has to come
  // back quoted.
  peer.set_attribute("Oper.Switch.Odd", "a;b#c");
  Session s(peer);
  // Items are answered in the order asked, split by ';'. An unknown name gives "#4" without a
  // value and does not stop the items after it. The quoting mark is the two bytes C2 A7; the
  // expected literal is split after it because the 'a' that follows would otherwise be read as
  // part of the hex escape.
  EXPECT_EQ(s.get("Oper.Switch.DomainID;Oper.Switch.Nop;Oper.No.Such;Oper.Switch.Odd"),
            "1#0;#0;#4;\xC2\xA7" "a;b#c\xC2\xA7#0");
  // Result codes are hexadecimal. In a set, the last dotted part is the new value and what comes
  // before it is the attribute's name.
  EXPECT_EQ(s.set("Config.Switch.NonSW2Legacy.True"), "#1E") << "a config set outside an edit";
  EXPECT_EQ(s.set("Oper.Switch.DomainID.5"), "#8");
  EXPECT_EQ(s.set("Cmd.Switch.EditConfig"), "#1") << "an edit needs the administrative session";
  // Empties the log so that the comparison below sees only the next group. That group travels in
  // one frame but is logged as six entries, one for each item in order.
  peer.clear_log();
  EXPECT_EQ(s.set("Cmd.Switch.ReqAdmin;Cmd.Switch.EditConfig;Config.Switch.NonSW2Legacy.True;Cmd.Switch.SaveConfig;"
                  "Cmd.Switch.ActConfig;Cmd.Switch.RelAdmin"),
            "#0;#0;#0;#0;#0;#0");
  EXPECT_EQ(peer.attribute("Config.Switch.NonSW2Legacy"), "True");
  const std::vector<std::string> expected = {
      "set Cmd.Switch.ReqAdmin",  "set Cmd.Switch.EditConfig", "set Config.Switch.NonSW2Legacy.True",
      "set Cmd.Switch.SaveConfig", "set Cmd.Switch.ActConfig", "set Cmd.Switch.RelAdmin"};
  // Compares the whole vector, so an extra, missing or reordered entry fails, not just an absent
  // one.
  EXPECT_EQ(peer.sml_log(), expected);

  // A cancelled edit leaves the store as it was.
  EXPECT_EQ(s.set("Cmd.Switch.ReqAdmin;Cmd.Switch.EditConfig;Config.Switch.NonSW2Legacy.False"), "#0;#0;#0");
  // The edit's value is visible to a get before anything is saved; the check after CancelConfig
  // shows the stored "True" again.
  EXPECT_EQ(s.get("Config.Switch.NonSW2Legacy"), "False#0") << "the edit reads its own changes";
  EXPECT_EQ(s.set("Cmd.Switch.CancelConfig;Cmd.Switch.RelAdmin"), "#0;#0");
  EXPECT_EQ(peer.attribute("Config.Switch.NonSW2Legacy"), "True");
}

// The session's feature query: 43 names in one get, one item each.
TEST(SwitchPeerSml, FeatureQueryAnswersEveryItem) {
  SwitchProfile p;
  p.attributes["Oper.Switch.RadiusFeature"] = "True";
  // The attribute set on the profile has to show up among the defaults, at index 21 of the names
  // below.
  SwitchPeer peer(p);
  Session s(peer);
  const char* const names[] = {
      "Oper.Switch.DomainID", "Oper.UserPort.0.0.AsicType", "Config.Zoning.MergeMode", "Config.Switch.NonSW2Legacy",
      "Config.Switch.TransparentMode", "Oper.Switch.FTFailovers", "Oper.Switch.ZoningFeature",
      "Oper.Switch.SecurityFeature", "Oper.Switch.NDCLAFeature", "Oper.Switch.NSFeature", "Oper.Switch.FDMIFeature",
      "Oper.Switch.ThresholdFeature", "Oper.Switch.EmbeddedGUIFeature", "Oper.Switch.SSLFeature",
      "Oper.Switch.SSHFeature", "Oper.Switch.SNMPFeature", "Oper.Switch.NTPClientFeature", "Oper.Switch.CIMFeature",
      "Oper.Switch.MSFeature", "Oper.Switch.SymNamesFeature", "Oper.Switch.IPFCFeature", "Oper.Switch.RadiusFeature",
      "Oper.Switch.TempConfigFeature", "Oper.Switch.TwoImageFeature", "Oper.Switch.BBCreditRFeature",
      "Oper.Switch.AutoIOSGFeature", "Oper.Switch.BladedFeature", "Oper.Switch.TwoDirFanFeature",
      "Oper.Switch.ServicesFeature", "Oper.Switch.Interop_2Feature", "Oper.Switch.DefaultZoneFeature",
      "Oper.Switch.ExtCreditFeature", "Oper.Switch.TransparentFeature", "Oper.Switch.FCPingFeature",
      "Oper.Switch.FCTraceRouteFeature", "Oper.Switch.DeleteOrphanZonesFeature", "Oper.Switch.PortBindingFeature",
      "Oper.Switch.MediaDDMFeature", "Oper.Switch.McDATA239Feature", "Oper.Switch.GatewayTolmFeature",
      "Oper.Switch.FTFeature", "Oper.Switch.ICCFeature", "Oper.Switch.EnhFaultMonFeature"};
  std::string query;
  for (const char* n : names) query += (query.empty() ? "" : ";") + std::string(n);
  std::vector<std::string> items;
  std::string reply = s.get(query);
  for (std::size_t at = 0;;) {
    // When no ';' is left, semi is npos and the count passed to substr is huge; substr cuts it to
    // the rest of the string, which is the last item.
    std::size_t semi = reply.find(';', at);
    items.push_back(reply.substr(at, semi - at));
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  ASSERT_EQ(items.size(), 43u);
  for (const std::string& item : items) EXPECT_EQ(item.substr(item.size() - 2), "#0") << item;
  EXPECT_EQ(items[0], "1#0");
  EXPECT_EQ(items[1], "Wendal#0");
  EXPECT_EQ(items[2], "SW2#0");
  EXPECT_EQ(items[21], "True#0") << "the profile's own value";
  EXPECT_EQ(items[42], "False#0");
}

// Peers of one profile start from the same defaults, built once: what one
// peer changes (a saved edit, a value set, a handler's write, an error) never
// reaches the next, a profile that differs gets its own defaults, and a
// profile's own attributes still win over them.
TEST(SwitchPeerSml, PeersOfOneProfileStartFromTheirOwnDefaults) {
  const std::string counters = "Oper.UserPort.0.3.C64.Counters";
  std::string fresh_counters;
  {
    SwitchPeer peer;
    // Declared after the peer, so the client closes before the peer is destroyed at the end of the
    // block.
    Session s(peer);
    fresh_counters = s.get(counters);
    ASSERT_GT(fresh_counters.size(), 2u);
    ASSERT_EQ(fresh_counters.substr(fresh_counters.size() - 2), "#0") << fresh_counters;
    // SaveConfig alone, without ActConfig, is enough for the new values to be read back below.
    // ClearCounters acts at once and is not part of the edit.
    EXPECT_EQ(s.set("Cmd.Switch.ReqAdmin;Cmd.Switch.EditConfig;Config.Switch.NonSW2Legacy.True;Config.IPort.0.2.MTUSize.9000;"
                    "Cmd.Switch.SaveConfig;Cmd.UserPort.0.3.ClearCounters;Cmd.Switch.RelAdmin"),
              "#0;#0;#0;#0;#0;#0;#0");
    EXPECT_NE(s.get(counters), fresh_counters) << "cleared";
    peer.set_attribute("Oper.UserPort.0.1.SFPVendor", "CHANGED");
    // From here on the name answers with this code and no value, "#4" in the reply below.
    peer.set_attribute_error("Config.Snmp.Contact", 4);
    EXPECT_EQ(s.get("Config.Switch.NonSW2Legacy;Oper.UserPort.0.1.SFPVendor;Config.Snmp.Contact;Config.IPort.0.2.MTUSize"),
              "True#0;CHANGED#0;#4;9000#0");
  }
  // Each round makes the same changes again after checking the defaults, so round 1 also catches
  // changes leaking from a peer that did not come first.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SwitchPeer peer;
    Session s(peer);
    EXPECT_EQ(s.get("Config.Switch.NonSW2Legacy;Oper.UserPort.0.1.SFPVendor;Config.Snmp.Contact;Config.IPort.0.2.MTUSize"),
              "False#0;SIM OPTICS#0;ops desk#0;1500#0");
    // Equality with the first peer's text also requires the default counters to be the same for
    // every peer, not random or time-based.
    EXPECT_EQ(s.get(counters), fresh_counters);
    // Edits and handlers work on the values this peer did not build itself.
    EXPECT_EQ(s.set("Cmd.Switch.ReqAdmin;Cmd.Switch.EditConfig;Config.Switch.NonSW2Legacy.True;Config.IPort.0.2.MTUSize.9000;"
                    "Cmd.Switch.SaveConfig;Cmd.UserPort.0.3.ClearCounters;Cmd.Switch.RelAdmin"),
              "#0;#0;#0;#0;#0;#0;#0");
    EXPECT_EQ(peer.attribute("Config.Switch.NonSW2Legacy"), "True");
    EXPECT_EQ(peer.attribute("Config.IPort.0.2.MTUSize"), "9000");
    EXPECT_NE(s.get(counters), fresh_counters);
  }

  // With 4 ports, port 5 does not exist and answers "#4", while the profile's own vendor wins on
  // port 1. The port ID is built from the domain and the port: domain 7 and port 2 give 070200.
  SwitchProfile other;
  other.domain = 7;
  other.ports = 4;
  other.attributes["Oper.UserPort.0.1.SFPVendor"] = "OTHER OPTICS";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SwitchPeer peer(other);
    Session s(peer);
    EXPECT_EQ(s.get("Oper.Switch.DomainID;Oper.Switch.MaxPorts;Oper.UserPort.0.5.SFPVendor;Oper.UserPort.0.1.SFPVendor;"
                    "Oper.UserPort.0.2.PortID"),
              "7#0;4#0;#4;OTHER OPTICS#0;070200#0");
  }
  // The default profile once more, after a differing one was in use: domain 1 again, the stock
  // vendor on port 1, and port 5 present.
  SwitchPeer plain;
  Session s(plain);
  EXPECT_EQ(s.get("Oper.Switch.DomainID;Oper.UserPort.0.1.SFPVendor;Oper.UserPort.0.5.SFPVendor;Config.IPort.0.31.MTUSize"),
            "1#0;SIM OPTICS#0;SIM OPTICS#0;1500#0");
}

TEST(SwitchPeerSml, AdministrativeSessionHeldElsewhere) {
  SwitchKnobs k;
  // Counts the requests to refuse: the first two get "#15" and the third is granted.
  k.admin_held = 2;
  SwitchPeer peer({}, k);
  Session a(peer), b(peer);
  EXPECT_EQ(a.set("Cmd.Switch.ReqAdmin"), "#15");
  EXPECT_EQ(a.set("Cmd.Switch.ReqAdmin"), "#15");
  EXPECT_EQ(a.set("Cmd.Switch.ReqAdmin"), "#0");
  EXPECT_EQ(b.set("Cmd.Switch.ReqAdmin"), "#15") << "held by the other session";
  // Items of a group run in order, so CancelAdmin ends the other session's hold before ReqAdmin
  // asks for it.
  EXPECT_EQ(b.set("Cmd.Switch.CancelAdmin;Cmd.Switch.ReqAdmin"), "#0;#0");
}

TEST(SwitchPeerSml, ListPagingAndLongReplies) {
  SwitchPeer peer;
  // Walked by name: First gives the head, Next with a name gives the one after it, and asking past
  // the last gives "#18".
  peer.set_first_next_list("Oper.Zoning.FirstZoneSet", "Oper.Zoning.NextZoneSet", {"alpha", "beta"});
  std::vector<std::string> zones;
  for (int i = 0; i < 45; ++i) zones.push_back("zone" + std::to_string(i));
  peer.set_paged_list("Oper.Zoning.ZoneList", zones);
  Session s(peer);
  EXPECT_EQ(s.get("Oper.Zoning.FirstZoneSet;Oper.Zoning.NextZoneSet.alpha;Oper.Zoning.NextZoneSet.beta"),
            "alpha#0;beta#0;#18");
  // The number is the most names to return and the name after it is where the previous page ended.
  // After zone39 only five of the 45 are left, fewer than the 20 allowed.
  std::string page = s.get("Oper.Zoning.ZoneList.20.zone39");
  EXPECT_EQ(page, "zone40,zone41,zone42,zone43,zone44#0");
  EXPECT_EQ(s.get("Oper.Zoning.ZoneList.20.zone44"), "#0") << "empty past the end";
  EXPECT_EQ(s.get("Oper.Zoning.ZoneList.20").substr(0, 12), "zone0,zone1,");

  // More than a frame holds: the reply carries what fits, the rest is asked again.
  peer.set_attribute("Oper.Long", std::string(700, 'x'));
  // Each item takes 702 characters with its "#0". Two and their ';' make 1405, and a third would
  // bring it to 2108, above the 1470 a frame may claim. The third item is left out whole, not cut
  // short, and no ';' is left dangling.
  std::string reply = s.get("Oper.Long;Oper.Long;Oper.Long");
  EXPECT_EQ(reply, std::string(700, 'x') + "#0;" + std::string(700, 'x') + "#0");
}

TEST(SwitchPeerEvents, PingsNotificationsAndAcknowledgements) {
  SwitchProfile p;
  SwitchPeer peer(p);
  Session s(peer);
  const std::string wwn = wwn_hex(p);
  // The tag in the registration, PING_ and the switch's name in hex, is what each ping starts
  // with.
  EXPECT_EQ(s.set("Cmd.Switch.PingTimer.5;Notify.Switch.Ping.PING_" + wwn + ".Ack.False.Reg.True"), "#0;#0");
  EXPECT_TRUE(peer.pings_on());
  // Skips up to 50 frames of other kinds and returns the text of the next notification. An empty
  // frame, meaning the wait ran out, also ends the search, with "" as the result.
  auto next_notification = [&] {
    for (int i = 0; i < 50; ++i) {
      Bytes f = s.c.next_frame();
      if (f.empty() || wire::be16(f, 8) == 0x402) {
        std::string t;
        for (std::size_t j = 16; j + 4 < f.size() && f[j] != 0; ++j) t += static_cast<char>(f[j]);
        return t;
      }
    }
    return std::string();
  };
  std::string ping = next_notification();
  EXPECT_EQ(ping.substr(0, 5 + wwn.size() + 1), "PING_" + wwn + ";");
  // The last 11 characters are three zero fields and the state, "None" until the knob below
  // changes it.
  EXPECT_EQ(ping.substr(ping.size() - 11), ";0;0;0;None");
  peer.update_knobs([](SwitchKnobs& k) { k.ping_state = "Busy"; });
  // Pings sent before the change are still on their way.
  for (int i = 0; i < 500 && ping.find("Busy") == std::string::npos; ++i) ping = next_notification();
  EXPECT_EQ(ping.substr(ping.size() - 5), ";Busy");
  EXPECT_EQ(s.set("Notify.Switch.Ping.PING_" + wwn + ".Ack.False.Reg.False"), "#0");
  EXPECT_FALSE(peer.pings_on());

  EXPECT_EQ(s.set("Notify.Zoning.Change.3_" + wwn + ".Ack.True.Reg.True"), "#0");
  peer.notify(3, "zone changed", 1, 2, 3);
  std::string n = next_notification();
  EXPECT_EQ(n.substr(0, 2 + wwn.size() + 1), "3_" + wwn + ";");
  // Starts at the second ';', so the field between the tag and the three numbers is left
  // unchecked.
  EXPECT_EQ(n.substr(n.find(';', n.find(';') + 1)), ";1;2;3;zone changed");
  // Sending the same registration again after a notification acknowledges it: the log then shows
  // "ack" for what was "register" the first time.
  EXPECT_EQ(s.set("Notify.Zoning.Change.3_" + wwn + ".Ack.True.Reg.True"), "#0");
  const std::vector<std::string> log = peer.log();
  // Gives the entry's position, or log.size() when it is missing. A missing "ack" would still pass
  // both order checks, so the last line rules that out; a missing "register" or "notify" already
  // fails one of them.
  auto at = [&](const std::string& e) { return static_cast<std::size_t>(std::find(log.begin(), log.end(), e) - log.begin()); };
  EXPECT_LT(at("register 3_" + wwn), at("notify 3_" + wwn));
  EXPECT_LT(at("notify 3_" + wwn), at("ack 3_" + wwn));
  EXPECT_NE(at("ack 3_" + wwn), log.size());
}

}  // namespace
