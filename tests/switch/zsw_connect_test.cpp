// The connection API end to end against the simulated switch: connecting
// to each kind of switch and the refusals of the login, the exchange and its
// limits, the link's faults, pings, reconnection and re-login, events, admin
// rights, the loaders and groups of the message layers, and the teardown.
// The TLS layer is the stub; waits run at ZV_SLEEP_SCALE.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zsw_comagent.h"
#include "zsw_connection.h"
#include "zsw_events.h"
#include "zsw_session.h"
#include "zsw_smlmsg.h"
#include "held_clock.h"
#include "zsw_utmsg.h"
#include "zv/clock.h"
#include "zvsim/switch_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::array<std::uint8_t, 8> kWwn{0x10, 0x00, 0x00, 0xC0, 0xDD, 0x00, 0x00, 0x01};

zvsim::SwitchProfile sml(std::uint32_t chassis, std::uint32_t revision, std::uint8_t domain = 1) {
  zvsim::SwitchProfile p;
  p.chassis_type = chassis;
  p.flash_revision = revision;
  p.domain = domain;
  return p;
}

zvsim::SwitchProfile torvik() { return *zvsim::SwitchProfile::named("torvik"); }

int count(const std::vector<std::string>& log, const std::string& entry, bool prefix = false) {
  return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& e) {
    return prefix ? e.rfind(entry, 0) == 0 : e == entry;
  }));
}

int threadCount() {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.' ? 1 : 0;
  closedir(d);
  return n;
}

// Polls (bounded) until the condition holds.
template <typename F>
bool eventually(F f, int ms = 10000) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < until) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return f();
}

// An SML get frame for the handle's switch; the reply lands in reply.
int smlGet(ZSW_SWITCH_HANDLE_T h, const char* command, std::vector<std::uint8_t>& reply, std::uint32_t timeoutMs,
           int retries, int capacity = 1472) {
  ZSW_FCADDR_T addr{};
  zsw_connGetFCAddr(h, &addr);
  void* frame = nullptr;
  int size = 0;
  zsw_smlCreateMessage(&frame, &size, command, ZSW_MGT_SMLGET, &addr);
  reply.assign(static_cast<std::size_t>(capacity), 0);
  const int rc = zsw_connExchangeMsgs(h, frame, size, reply.data(), capacity, timeoutMs, retries);
  std::free(frame);
  return rc;
}

std::uint32_t sequenceOf(const std::vector<std::uint8_t>& reply) {
  std::uint32_t seq = 0;
  zsw_umGetSequenceNo(reply.data(), static_cast<int>(reply.size()), &seq);
  return seq;
}

// Puts the next keep-alive out of reach, so a test's own request is the only
// one in flight.
void quiet(ZSW_SWITCH_HANDLE_T h) {
  ZSW_SESSION_T* s = h->session;
  zsw_mtCloseLock(s->dataLock);
  s->keepAliveTimeout.tv_sec += 100000;
  zsw_mtOpenLock(s->dataLock);
}

struct Handle {
  ZSW_SWITCH_HANDLE_T h = nullptr;
  ~Handle() {
    if (h != nullptr) zsw_Disconnect(h);
  }
};

// ---- Connecting ------------------------------------------------------------------

TEST(ConnectProfiles, EachKindOfSwitchIsIdentified) {
  struct Row {
    const char* name;
    zvsim::SwitchProfile profile;
    ZSW_PLATFORM_T platform;
    std::uint32_t revision;
    ZSW_FCADDR_T addr;
    bool featureQuery;
  };
  zvsim::SwitchProfile corvel = sml(25, 0x02000000, 9);
  corvel.chassis_number = 0x0107;  // its low byte is the domain
  zvsim::SwitchProfile parvis = sml(50, 0x06020001, 4);
  parvis.asic_type = "Lumox";
  zvsim::SwitchProfile sorrel = sml(43, 0x04000000, 5);
  sorrel.asic_type = "Vesk";
  zvsim::SwitchProfile halder = sml(56, 0x06020001, 6);
  halder.asic_type = "";
  const Row rows[] = {
      {"Wendal, early firmware", sml(8, 0x01030000, 3), ZSW_PFM_WENDAL, 0x01030000, {3, 0, 0}, false},
      {"Corvel, domain from the chassis number", corvel, ZSW_PFM_CORVEL, 0x02000000, {7, 0, 0}, false},
      {"Sorrel, asked for its features", sorrel, ZSW_PFM_SORREL, 0x04000000, {5, 0, 0}, true},
      {"Halder", halder, ZSW_PFM_HALDER, 0x06020001, {6, 0, 0}, true},
      {"any other chassis", parvis, ZSW_PFM_PARVIS, 0x06020001, {4, 0, 0}, true},
      {"the utility-message switch", torvik(), ZSW_PFM_TORVIK, zsw_umCleanRevision(0x0103000A), {1, 1, 0}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zvsim::SwitchPeer peer(row.profile);
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    EXPECT_EQ(zsw_connGetPlatform(c.h), static_cast<std::uint32_t>(row.platform));
    EXPECT_EQ(zsw_connGetRevision(c.h), row.revision);
    ZSW_FCADDR_T addr{};
    ASSERT_EQ(zsw_connGetFCAddr(c.h, &addr), ZSW_SUCCESS);
    EXPECT_EQ(std::memcmp(&addr, &row.addr, 3), 0) << int(addr.domain) << "." << int(addr.area);
    std::uint8_t wwn[8] = {};
    ASSERT_EQ(zsw_connGetWWN(c.h, wwn), ZSW_SUCCESS);
    EXPECT_EQ(std::memcmp(wwn, kWwn.data(), 8), 0);
    in_addr ip{};
    inet_pton(AF_INET, peer.address().c_str(), &ip);
    EXPECT_EQ(zsw_connGetIPAddr(c.h), ip.s_addr);
    EXPECT_EQ(zsw_connGetConnectMethod(c.h), ZSW_CM_OUTBAND);
    const auto log = peer.log();
    EXPECT_EQ(count(log, "login admin ok"), 1);
    EXPECT_EQ(count(log, "get Oper.Switch.DomainID"), row.featureQuery ? 1 : 0);
    if (row.platform != ZSW_PFM_TORVIK) {
      // One handshake: login, identification, [features,] settings.
      EXPECT_EQ(count(log, "register 16_", true), 1) << "the required registrations";
      EXPECT_EQ(count(log, "set Cmd.Switch.SessionMagic.", true), row.revision >= 0x04000000 ? 1 : 0);
      EXPECT_EQ(count(log, "set Cmd.Switch.PingTimer.5"), row.revision >= 0x02000000 ? 1 : 0);
    }
  }
}

TEST(ConnectProfiles, FeatureFlagsByRevisionAndByQuery) {
  {
    // Between 0x03000000 and 0x04000000: the revision decides, nobody asks.
    zvsim::SwitchPeer peer(sml(8, 0x03010000));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    for (ZSW_SWITCHFEATURE_T f : {ZSW_SF_THRESHOLD, ZSW_SF_TEMP_CONFIG, ZSW_SF_HOT_RESET, ZSW_SF_FDMI, ZSW_SF_SECURITY,
                                  ZSW_SF_ZONING, ZSW_SF_FTP})
      EXPECT_EQ(zsw_connCheckFeature(c.h, f), ZSW_SUCCESS) << f;
    EXPECT_EQ(zsw_connCheckFeature(c.h, ZSW_SF_BLADED), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(zsw_connCheckFeature(c.h, static_cast<ZSW_SWITCHFEATURE_T>(41)), ZSW_ERR_FAILED);
    EXPECT_EQ(count(peer.log(), "get Oper.Switch.DomainID"), 0);
  }
  // Asked: an item with a bad status leaves its flag alone, transparent mode
  // and the domain come from the reply.
  zvsim::SwitchPeer peer(sml(8, 0x06020001));
  peer.set_attribute_error("Oper.Switch.FCPingFeature", 4);
  peer.set_attribute("Oper.Switch.SSHFeature", "True");
  peer.set_attribute("Config.Switch.TransparentMode", "True");
  peer.set_attribute("Oper.Switch.DomainID", "261");
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  EXPECT_EQ(zsw_connCheckFeature(c.h, ZSW_SF_FC_PING), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  EXPECT_EQ(zsw_connCheckFeature(c.h, ZSW_SF_SSH), ZSW_SUCCESS);
  EXPECT_EQ(zsw_connCheckFeature(c.h, ZSW_SF_FC_TRACEROUTE), ZSW_SUCCESS);
  EXPECT_EQ(zsw_connGetOperatingMode(c.h), ZSW_OM_TRANSPARENT);
  EXPECT_EQ(zsw_connGetDomainID(c.h), 5) << "261 modulo 256";
  ZSW_SWITCH_FEATURES_T features;
  ASSERT_EQ(zsw_connGetFeatures(c.h, &features), ZSW_SUCCESS);
  EXPECT_EQ(features.SSH, ZSW_TRUE);
  EXPECT_EQ(features.Telnet, ZSW_TRUE) << "never asked, on by default";
  EXPECT_EQ(features.CIM, ZSW_FALSE);
  EXPECT_EQ(zsw_connGetFeatures(c.h, nullptr), ZSW_ERR_INVALID_VALUE);

  // In operating mode 20 the domain byte carries 0x60.
  EXPECT_EQ(zsw_connSetOperatingMode(c.h, ZSW_OM_MCDATA), ZSW_SUCCESS);
  EXPECT_EQ(zsw_connSetDomainID(c.h, 5), ZSW_SUCCESS);
  ZSW_FCADDR_T addr{};
  zsw_connGetFCAddr(c.h, &addr);
  EXPECT_EQ(addr.domain, 0x65);
}

TEST(ConnectRefusals, LoginAndIdentificationFailures) {
  struct Row {
    const char* name;
    zvsim::SwitchProfile profile;
    zvsim::SwitchKnobs knobs;
    const char* password;
    ZSW_RESULT_T rc;
  };
  zvsim::SwitchKnobs none;
  zvsim::SwitchKnobs unable0;
  unable0.unable_to_open = 1;
  zvsim::SwitchKnobs unable5 = unable0;
  unable5.unable_reason = 5;
  zvsim::SwitchKnobs limit6;
  limit6.session_limit = 6;
  zvsim::SwitchKnobs limit7;
  limit7.session_limit = 7;
  const Row rows[] = {
      {"wrong password", {}, none, "wrong", ZSW_ERR_INVALID_LOGIN},
      {"unable to open, reason 0", {}, unable0, "password", ZSW_ERR_MSGHDR_UNABLE_TO_OPEN},
      {"unable to open, a reason", {}, unable5, "password", ZSW_ERR_INVALID_LOGIN},
      {"session limit six times, the seventh login passes", {}, limit6, "password", ZSW_SUCCESS},
      {"session limit seven times", {}, limit7, "password", ZSW_ERR_MSGHDR_SESSION_LIMIT},
      {"a chassis the library does not drive", *zvsim::SwitchProfile::named("unsupported"), none, "password",
       ZSW_ERR_CFG_NOT_SUPPORTED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zvsim::SwitchPeer peer(row.profile, row.knobs);
    const int threads = threadCount();
    ZSW_SWITCH_HANDLE_T h = reinterpret_cast<ZSW_SWITCH_HANDLE_T>(&peer);
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", row.password, &h), row.rc);
    if (row.rc != ZSW_SUCCESS) {
      EXPECT_EQ(h, nullptr);
      // Nothing left open: the link is closed and no agent thread remains.
      EXPECT_TRUE(peer.wait_for("closed by client"));
      EXPECT_TRUE(eventually([&] { return threadCount() == threads; }, 3000));
    } else {
      EXPECT_EQ(count(peer.log(), "login admin session-limit"), 6);
      zsw_Disconnect(h);
    }
  }
}

TEST(ConnectCredentials, CheckedBeforeAnySocketOpens) {
  zvsim::SwitchPeer peer;
  const std::string addr = peer.address();
  struct Row {
    std::string user;
    std::string password;
    ZSW_RESULT_T rc;
  };
  const Row rows[] = {
      {std::string(16, 'a'), "password", ZSW_ERR_INVALID_VALUE},
      {"admin", std::string(21, 'p'), ZSW_ERR_INVALID_VALUE},
      {"admin", "pass.word", ZSW_ERR_INVALID_VALUE},
      {"ad;min", "password", ZSW_ERR_INVALID_VALUE},
      {"admin", "pass,word", ZSW_ERR_INVALID_VALUE},
      {"admin", "pass\tword", ZSW_ERR_INVALID_VALUE},
  };
  for (const Row& row : rows) {
    // Refused credentials leave the caller's handle as it was.
    auto* const before = reinterpret_cast<ZSW_SWITCH_HANDLE_T>(&peer);
    ZSW_SWITCH_HANDLE_T h = before;
    EXPECT_EQ(zsw_IPConnect(addr.c_str(), row.user.c_str(), row.password.c_str(), &h), row.rc) << row.user;
    EXPECT_EQ(h, before);
  }
  ZSW_SWITCH_HANDLE_T h = nullptr;
  EXPECT_EQ(zsw_IPConnect(nullptr, "admin", "password", &h), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_IPConnect(addr.c_str(), "admin", "password", nullptr), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_IPConnect(addr.c_str(), nullptr, "password", &h), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_SSLConnect(addr.c_str(), std::string(16, 'a').c_str(), "password", nullptr, ZSW_TRUE, &h),
            ZSW_ERR_INVALID_VALUE);
  // The stub TLS layer refuses before anything opens.
  EXPECT_EQ(zsw_SSLConnect(addr.c_str(), "admin", "password", nullptr, ZSW_TRUE, &h), ZSW_ERR_SSL_NOT_INITIALIZED);
  EXPECT_EQ(count(peer.log(), "connect", true), 0);

  // The longest name and secret pass, as the switch knows them.
  zvsim::SwitchProfile longest;
  longest.user = std::string(15, 'u');
  longest.password = std::string(20, 'p');
  zvsim::SwitchPeer other(longest);
  Handle c;
  EXPECT_EQ(zsw_IPConnect(other.address().c_str(), longest.user.c_str(), longest.password.c_str(), &c.h),
            ZSW_SUCCESS);
}

// ---- Exchanging ------------------------------------------------------------------

class Exchange : public ::testing::Test {
 protected:
  // Without pings the reply timeout and the resends rule.
  void connect(zvsim::SwitchProfile profile = sml(8, 0x01030000)) {
    peer = std::make_unique<zvsim::SwitchPeer>(profile);
    peer->set_attribute("Oper.Switch.Name", "edge");
    ASSERT_EQ(zsw_IPConnect(peer->address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    quiet(c.h);
  }
  std::unique_ptr<zvsim::SwitchPeer> peer;
  Handle c;
};

TEST_F(Exchange, ArgumentsAndReplySize) {
  connect();
  std::vector<std::uint8_t> reply;
  ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1), ZSW_SUCCESS);
  std::uint16_t length = 0;
  zsw_umGetLength(reply.data(), static_cast<int>(reply.size()), &length);
  const int size = length + 16;
  EXPECT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1, size), ZSW_SUCCESS) << "exactly the reply fits";
  EXPECT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1, size - 1), ZSW_ERR_INVALID_RESPONSE);

  peer->clear_log();
  std::vector<std::uint8_t> big(1473, 0);
  std::uint8_t buf[64];
  EXPECT_EQ(zsw_connExchangeMsgs(c.h, big.data(), 1473, buf, sizeof buf, 5000, 0), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_connExchangeMsgs(c.h, big.data(), 0, buf, sizeof buf, 5000, 0), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_connExchangeMsgs(c.h, big.data(), 20, buf, 0, 5000, 0), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_connExchangeMsgs(c.h, big.data(), 20, buf, sizeof buf, 5000, -1), ZSW_ERR_INVALID_VALUE);
  EXPECT_EQ(zsw_connExchangeMsgs(c.h, nullptr, 20, buf, sizeof buf, 5000, 0), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_connExchangeMsgs(nullptr, big.data(), 20, buf, sizeof buf, 5000, 0), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(count(peer->sml_log(), "get", true), 0) << "nothing went out";
}

TEST_F(Exchange, SequenceNumbersSkipZeroToTwo) {
  connect();
  std::vector<std::uint8_t> reply;
  ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1), ZSW_SUCCESS);
  const std::uint32_t first = sequenceOf(reply);
  EXPECT_GE(first, 3u);
  ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1), ZSW_SUCCESS);
  EXPECT_GT(sequenceOf(reply), first);
  {
    ZSW_COMAGENT_T* agent = c.h->session->agent;
    zsw_mtCloseLock(agent->dataLock);
    agent->sequenceNo = 0xFFFFFFFEu;
    zsw_mtOpenLock(agent->dataLock);
  }
  ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1), ZSW_SUCCESS);
  const std::uint32_t last = sequenceOf(reply);
  ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1), ZSW_SUCCESS);
  const std::uint32_t wrapped = sequenceOf(reply);
  // A keep-alive may take a number in between.
  EXPECT_TRUE(last == 0xFFFFFFFFu || last == 3u) << last;
  EXPECT_TRUE(wrapped >= 3u && wrapped <= 5u) << wrapped;
}

TEST_F(Exchange, ResendsThenNoResponse) {
  connect();
  peer->update_knobs([](zvsim::SwitchKnobs& k) { k.drop_replies = 3; });
  std::vector<std::uint8_t> reply;
  EXPECT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 1000, 2), ZSW_ERR_NO_RESPONSE);
  EXPECT_EQ(count(peer->sml_log(), "get Oper.Switch.Name"), 3) << "sent, then two resends";

  // Dropped once, the resend is answered.
  peer->clear_log();
  peer->update_knobs([](zvsim::SwitchKnobs& k) { k.drop_replies = 1; });
  EXPECT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 1000, 2), ZSW_SUCCESS);
  EXPECT_EQ(count(peer->sml_log(), "get Oper.Switch.Name"), 2);
}

// The sleep scale shortens the wait for an answer, but a busy machine is no
// faster to answer: a reply a little later than the scaled deadline is taken
// at the first send, with no resend and no failure.
TEST_F(Exchange, AnAnswerLaterThanTheScaledDeadlineIsStillTaken) {
  connect();
  const double scale = zv::sleep_scale();
  if (scale * 3000 >= 1000) GTEST_SKIP() << "the sleep scale leaves no room under the floor";
  peer->update_knobs([](zvsim::SwitchKnobs& k) { k.reply_delay_ms = 3000; });
  peer->clear_log();
  std::vector<std::uint8_t> reply;
  EXPECT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 1000, 0), ZSW_SUCCESS);
  EXPECT_EQ(count(peer->sml_log(), "get Oper.Switch.Name"), 1);
}

// The first reply is lost; on the held clock the resend is due exactly one
// (scaled) minute after the send, not the two minutes asked for. The test
// runs the session's timer itself at each step, so the step, not the
// agent's pace, decides.
TEST_F(Exchange, TimeoutIsLimitedToOneMinute) {
  connect();
  ZSW_SESSION_T* session = c.h->session;
  peer->update_knobs([](zvsim::SwitchKnobs& k) { k.drop_replies = 1; });
  peer->clear_log();
  std::vector<std::uint8_t> reply;
  std::atomic<int> rc{-1};
  {
    zvswtest::HeldClock clock;
    std::thread request([&] { rc = smlGet(c.h, "Oper.Switch.Name", reply, 120000, 1); });
    ASSERT_TRUE(peer->wait_for("get Oper.Switch.Name"));
    // The resends left to the request in flight; -1 once it is answered.
    auto resendsLeft = [&] {
      zsw_mtCloseLock(session->dataLock);
      const int left = session->exchangeList->count > 0
                           ? static_cast<int>(static_cast<ZSW_EXCHANGE_T*>(session->exchangeList->items[0])->resendCount)
                           : -1;
      zsw_mtOpenLock(session->dataLock);
      return left;
    };
    clock.advance_ms(zsw_answerMs(60000));
    zsw_sessionHandleTimer(session);
    EXPECT_EQ(resendsLeft(), 1) << "resent before the minute was up";
    clock.advance_ms(1);
    zsw_sessionHandleTimer(session);
    const int left = resendsLeft();
    EXPECT_LE(left, 0) << "not resent once the minute was up";
    if (left > 0) clock.advance_ms(zsw_connExchangeBoundMs(120000, 1));  // lets the request end
    request.join();
  }
  EXPECT_EQ(rc.load(), ZSW_SUCCESS);
  EXPECT_EQ(count(peer->sml_log(), "get Oper.Switch.Name"), 2) << "sent, then resent once";
}

TEST_F(Exchange, RoutingErrorOnTheProxyIsResentToTheFabricAddress) {
  connect();
  peer->update_knobs([](zvsim::SwitchKnobs& k) { k.routing_error = true; });
  std::vector<std::uint8_t> reply;
  ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1), ZSW_SUCCESS);
  EXPECT_EQ(sequenceOf(reply), 2u);
  const auto log = peer->log();
  EXPECT_EQ(count(log, "routing error to command 1024"), 1);
  EXPECT_EQ(count(log, "get Oper.Switch.Name"), 1);
  peer->update_knobs([](zvsim::SwitchKnobs& k) { k.routing_error = false; });
  ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1), ZSW_SUCCESS);
  EXPECT_GE(sequenceOf(reply), 3u);
}

// Every fault of the stream: the reply still reaches the caller.
TEST_F(Exchange, TheFramerOnTheStream) {
  connect();
  struct Row {
    const char* name;
    void (*knob)(zvsim::SwitchKnobs&);
    // The reply's deadline, which no row tests: a success returns as soon
    // as the reply is read. Reading past a megabyte takes longer than a
    // scaled five seconds on a busy machine.
    std::uint32_t waitMs = 5000;
  };
  const Row rows[] = {
      {"garbage before a frame", [](zvsim::SwitchKnobs& k) { k.garbage_before = 1; }},
      {"a frame in three writes", [](zvsim::SwitchKnobs& k) { k.split_three = 1; }},
      {"a bad checksum, then the resend", [](zvsim::SwitchKnobs& k) { k.bad_checksum = 1; }},
      {"length 0, then the resend", [](zvsim::SwitchKnobs& k) { k.zero_length = 1; }},
      {"length above 1470, then the resend", [](zvsim::SwitchKnobs& k) { k.oversize_length = 1; }},
      {"a megabyte without a frame", [](zvsim::SwitchKnobs& k) { k.flood_before = 1 << 20; }, 120000},
  };
  std::vector<std::uint8_t> reply;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    peer->update_knobs(row.knob);
    ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, row.waitMs, 2), ZSW_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data()) + 16, 6), "edge#0");
    // Nothing of the flood is kept beyond what a frame may need.
    EXPECT_LE(c.h->session->agent->readBufferSize, 2 * 1486);
  }
  // The first reply is held back until the resend's reply, and both come in
  // one write.
  peer->update_knobs([](zvsim::SwitchKnobs& k) { k.coalesce = 1; });
  ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 1000, 2), ZSW_SUCCESS);
  ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 1000, 2), ZSW_SUCCESS) << "the surplus reply was dropped";
}

// A switch that answers only the probe is driven over datagrams, one whole
// checked frame each; a broken one is dropped and the resend answered.
TEST(ExchangeDatagrams, OneFramePerDatagram) {
  zvsim::SwitchKnobs knobs;
  knobs.udp_only = true;
  zvsim::SwitchPeer peer(sml(8, 0x01030000), knobs);
  peer.set_attribute("Oper.Switch.Name", "edge");
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  quiet(c.h);
  EXPECT_EQ(c.h->session->agent->ipMode, ZSW_IPM_UDP);
  std::vector<std::uint8_t> reply;
  for (auto knob : {+[](zvsim::SwitchKnobs& k) { k.bad_checksum = 1; }, +[](zvsim::SwitchKnobs& k) { k.truncated = 1; },
                    +[](zvsim::SwitchKnobs& k) { k.garbage_before = 1; }}) {
    peer.update_knobs(knob);
    peer.clear_log();
    ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 1000, 2), ZSW_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data()) + 16, 6), "edge#0");
    EXPECT_EQ(count(peer.sml_log(), "get Oper.Switch.Name"), 2) << "the broken datagram was dropped";
  }
}

std::vector<std::uint8_t> frame(std::uint32_t sequence, const std::string& text) {
  std::vector<std::uint8_t> f(16 + ((text.size() + 3) & ~std::size_t{3}) + 4, 0);
  const ZSW_FCADDR_T addr{1, 0, 0};
  zsw_umInitMsgHdr(f.data(), static_cast<int>(f.size()), &addr, ZSW_UM_CMD_SML_GET);
  std::memcpy(f.data() + 16, text.data(), text.size());
  zsw_umSetSequenceNo(f.data(), static_cast<int>(f.size()), sequence);
  zsw_umSetChksum(f.data(), static_cast<int>(f.size()));
  return f;
}

TEST(Framer, FindsWholeCheckedFramesOnly) {
  const std::vector<std::uint8_t> a = frame(3, "first#0");
  const std::vector<std::uint8_t> b = frame(4, "second#0");
  struct Row {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int found;
    int offset;
    int size;
  };
  auto join = [](std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  std::vector<std::uint8_t> badSum = a;
  badSum.back() ^= 1;
  std::vector<std::uint8_t> zero = a;
  zero[10] = zero[11] = 0;
  std::vector<std::uint8_t> tooLong = a;
  tooLong[10] = 0x05;
  tooLong[11] = 0xC0;  // 1472
  const int sa = static_cast<int>(a.size());
  const Row rows[] = {
      {"a frame", a, 1, 0, sa},
      {"odd garbage before it", join({{0xDE, 0xAD, 0x11}, a}), 1, 3, sa},
      {"two frames: the first", join({a, b}), 1, 0, sa},
      {"half a frame: wait for the rest", std::vector<std::uint8_t>(a.begin(), a.begin() + sa / 2), 0, 0, 0},
      {"a bad checksum: skipped", join({badSum, b}), 1, sa, static_cast<int>(b.size())},
      {"length 0: skipped", join({zero, b}), 1, sa, static_cast<int>(b.size())},
      {"length above 1470: skipped", join({tooLong, b}), 1, sa, static_cast<int>(b.size())},
      {"garbage only: all of it goes", std::vector<std::uint8_t>(100, 0x42), 0, 100, 0},
      {"a lone magic byte at the end stays", join({std::vector<std::uint8_t>(9, 0x42), {0x11}}), 0, 9, 0},
  };
  for (const Row& row : rows) {
    int offset = -1;
    int size = -1;
    EXPECT_EQ(zsw_FindUtilMsgInBuffer(row.bytes.data(), static_cast<int>(row.bytes.size()), &offset, &size), row.found)
        << row.name;
    EXPECT_EQ(offset, row.offset) << row.name;
    if (row.found) EXPECT_EQ(size, row.size) << row.name;
  }
}

// ---- The link and pings -----------------------------------------------------------

struct Events {
  std::mutex m;
  std::vector<int> codes;
  std::vector<std::string> texts;
  void add(const ZSW_EVENT_T* e) {
    std::lock_guard<std::mutex> lock(m);
    codes.push_back(e->Code);
    texts.emplace_back(e->Text);
  }
  int seen(int code) {
    std::lock_guard<std::mutex> lock(m);
    return static_cast<int>(std::count(codes.begin(), codes.end(), code));
  }
};

void recordEvent(ZSW_SWITCH_HANDLE_T, ZSW_EVENT_T* event, void* data) { static_cast<Events*>(data)->add(event); }

TEST(LinkLoss, HangUpReconnectReloginAndRestoredRegistrations) {
  zvsim::SwitchPeer peer(sml(8, 0x07000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  Events events;
  ASSERT_EQ(zsw_enRegisterForEvents(c.h, recordEvent, &events), ZSW_SUCCESS);
  const int registered = count(peer.log(), "register ", true);
  // The full set does not fit one frame.
  ASSERT_GT(registered, 30);

  // The switch drops the link at the next request.
  quiet(c.h);
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.hang_up_after = 0; });
  peer.clear_log();
  std::vector<std::uint8_t> reply;
  {
    // No deadline or ping period passes on the held clock: only the hang-up
    // can end the request.
    zvswtest::HeldClock held;
    EXPECT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 20000, 0), ZSW_ERR_CONNECTION_LOST);
  }
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.hang_up_after = -1; });
  EXPECT_TRUE(eventually([&] { return events.seen(ZSW_EVENT_CONNECTION_LOST) == 1; }));

  // The agent reconnects and logs in again on its own, restores every
  // registration in several frames, then reports the link back.
  EXPECT_TRUE(peer.wait_for("login admin ok", 20000));
  EXPECT_TRUE(eventually([&] { return events.seen(ZSW_EVENT_CONNECTION_RESTORED) == 1; }, 20000));
  EXPECT_EQ(count(peer.log(), "register ", true), registered);
  ASSERT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1), ZSW_SUCCESS);
  EXPECT_EQ(zsw_enDeregisterForEvents(c.h), ZSW_SUCCESS);
}

TEST(LinkLoss, HangUpDuringTheFirstOpenEndsTheConnect) {
  zvsim::SwitchKnobs knobs;
  knobs.hang_up_after = 1;  // after the login reply, before identification
  zvsim::SwitchPeer peer({}, knobs);
  ZSW_SWITCH_HANDLE_T h = nullptr;
  {
    zvswtest::HeldClock held;  // no step of the connect can time out: the hang-up ends it
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_ERR_CONNECTION_LOST);
  }
  EXPECT_EQ(h, nullptr);
}

TEST(Pings, SilenceClosesTheSessionAndItReopens) {
  zvsim::SwitchPeer peer(sml(8, 0x07000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  ASSERT_TRUE(eventually([&] { return peer.pings_on(); }));
  Events events;
  ASSERT_EQ(zsw_enRegisterForEvents(c.h, recordEvent, &events), ZSW_SUCCESS);
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.silent = true; });
  // Four ping periods without a notification.
  EXPECT_TRUE(eventually([&] { return events.seen(ZSW_EVENT_CONNECTION_LOST) == 1; }, 20000));
  std::vector<std::uint8_t> reply;
  EXPECT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1), ZSW_ERR_CONNECTION_LOST) << "a closed session refuses";
  peer.clear_log();
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.silent = false; });
  EXPECT_TRUE(eventually([&] { return events.seen(ZSW_EVENT_CONNECTION_RESTORED) == 1; }, 30000));
  EXPECT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 5000, 1), ZSW_SUCCESS);
  zsw_enDeregisterForEvents(c.h);
}

// A switch that pings and is named "edge", and a handle on it whose own
// keep-alive stays quiet.
struct Pinging {
  zvsim::SwitchPeer peer{sml(8, 0x07000000)};
  Handle c;
  bool ready = false;
  Pinging() {
    peer.set_attribute("Oper.Switch.Name", "edge");
    ready = zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h) == ZSW_SUCCESS &&
            eventually([&] { return peer.pings_on(); });
    if (ready) quiet(c.h);
  }
};

TEST(Pings, WaitingKeepsASlowRequestAndNoneResends) {
  Pinging p;
  ASSERT_TRUE(p.ready);
  zvsim::SwitchPeer& peer = p.peer;
  Handle& c = p.c;
  // Three ping periods of work, with "Waiting" pings meanwhile.
  peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.ping_state = "Waiting";
    k.reply_delay_ms = 15000;
  });
  std::vector<std::uint8_t> reply;
  peer.clear_log();
  EXPECT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 1000, 0), ZSW_SUCCESS);
  EXPECT_EQ(count(peer.sml_log(), "get Oper.Switch.Name"), 1);

  // A switch busy with it for more than 100 pings: given up.
  peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.ping_state = "Busy";
    k.reply_delay_ms = 40000;
  });
  std::thread burst([&] {
    peer.wait_for("get Oper.Switch.State");
    peer.update_knobs([](zvsim::SwitchKnobs& k) { k.ping_burst = 101; });
  });
  EXPECT_EQ(smlGet(c.h, "Oper.Switch.State", reply, 1000, 0), ZSW_ERR_NO_RESPONSE);
  burst.join();

  // A dropped reply: the second "None" ping sends the request again.
  peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.ping_state = "None";
    k.reply_delay_ms = 0;
    k.drop_replies = 1;
  });
  peer.clear_log();
  EXPECT_EQ(smlGet(c.h, "Oper.Switch.Name", reply, 1000, 1), ZSW_SUCCESS);
  EXPECT_EQ(count(peer.sml_log(), "get Oper.Switch.Name"), 2);
}

// The library's ping period at the tests' scale: two of them make an
// answer's window, which keeps the two-second floor every answer has.
int pingPeriodMs() { return static_cast<int>(std::max(5200 * zv::sleep_scale(), 1000.0)); }

// Two ping periods without a ping fail a request in flight; that window gets
// the floor of every answer, so a switch that stalls, without a ping, for
// longer than two scaled periods but well inside two seconds is waited for.
TEST(Pings, AStallInsideTheAnswerFloorIsWaitedFor) {
  Pinging p;
  ASSERT_TRUE(p.ready);
  zvsim::SwitchPeer& peer = p.peer;
  peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.pings_held = true;
    k.reply_delay_ms = static_cast<std::uint32_t>(700 / zv::sleep_scale());
  });
  std::vector<std::uint8_t> reply;
  EXPECT_EQ(smlGet(p.c.h, "Oper.Switch.Name", reply, 1000, 0), ZSW_SUCCESS);
  peer.update_knobs([](zvsim::SwitchKnobs& k) {
    k.pings_held = false;
    k.reply_delay_ms = 0;
  });
}

void domainAndAddressFollow(bool datagrams) {
  zvsim::SwitchKnobs knobs;
  knobs.udp_only = datagrams;
  zvsim::SwitchPeer first(sml(8, 0x07000000), knobs);
  zvsim::SwitchPeer second(sml(8, 0x07000000), knobs);
  Handle c;
  ASSERT_EQ(zsw_IPConnect(first.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  ASSERT_EQ(c.h->session->agent->ipMode, datagrams ? ZSW_IPM_UDP : ZSW_IPM_TCP);
  first.notify(49, "7");
  EXPECT_TRUE(eventually([&] { return zsw_connGetDomainID(c.h) == 7; }));
  ZSW_FCADDR_T addr{};
  zsw_connGetFCAddr(c.h, &addr);
  EXPECT_EQ(addr.domain, 7);

  // The switch moved to another address: the link follows it.
  in_addr moved{};
  inet_pton(AF_INET, second.address().c_str(), &moved);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%8.8x", ntohl(moved.s_addr));
  first.set_attribute("Config.System.IPAddress", hex);
  first.notify(16, "");
  EXPECT_TRUE(first.wait_for("get Config.System.IPAddress"));
  EXPECT_TRUE(second.wait_for("login admin ok", 20000));
  EXPECT_TRUE(eventually([&] { return zsw_connGetIPAddr(c.h) == moved.s_addr; }));
  ZSW_STRING_T value;
  EXPECT_TRUE(eventually([&] { return zsw_smlGetAttribute(c.h, "Oper.Switch.DomainID", value) == ZSW_SUCCESS; }));
  EXPECT_TRUE(second.wait_for("get Oper.Switch.DomainID"));
}

// Over a stream or over datagrams alike: a datagram socket is connected to
// its address too, and must be pointed at the new one.
TEST(SwitchNotifications, DomainAndAddressChangesFollow) {
  for (const bool datagrams : {false, true}) {
    SCOPED_TRACE(datagrams ? "datagrams" : "stream");
    domainAndAddressFollow(datagrams);
  }
}

TEST(InBand, ASwitchBehindTheProxy) {
  zvsim::SwitchPeer peer(sml(8, 0x07000000, 1));
  zvsim::SwitchProfile far = sml(8, 0x07000000, 2);
  far.wwn = {0x10, 0x00, 0x00, 0xC0, 0xDD, 0x00, 0x00, 0x02};
  far.attributes["Oper.Switch.Name"] = "far";
  peer.add_inband(far);
  peer.set_attribute("Oper.Switch.Name", "near");
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  ZSW_COMAGENT_T* agent = c.h->session->agent;

  // Another WWN answers at that address: refused, and the session goes.
  ZSW_SESSION_T* wrong = nullptr;
  ASSERT_EQ(zsw_sessionCreate(&wrong), ZSW_SUCCESS);
  ASSERT_EQ(zsw_agentAddSession(agent, wrong), ZSW_SUCCESS);
  const ZSW_FCADDR_T farAddr{2, 0, 0};
  EXPECT_EQ(zsw_sessionOpenIB(wrong, &farAddr, kWwn.data(), "admin", "password"), ZSW_ERR_INVALID_TARGET);
  EXPECT_EQ(zsw_agentDeleteSession(agent, wrong), ZSW_SUCCESS);

  ZSW_SESSION_T* session = nullptr;
  ASSERT_EQ(zsw_sessionCreate(&session), ZSW_SUCCESS);
  ASSERT_EQ(zsw_agentAddSession(agent, session), ZSW_SUCCESS);
  ASSERT_EQ(zsw_sessionOpenIB(session, &farAddr, far.wwn.data(), "admin", "password"), ZSW_SUCCESS);
  ZSW_CONNECTION_T* inband = nullptr;
  ASSERT_EQ(zsw_connCreate(&inband), ZSW_SUCCESS);
  ASSERT_EQ(zsw_sessionAddConnection(session, inband), ZSW_SUCCESS);
  EXPECT_EQ(zsw_connGetConnectMethod(inband), ZSW_CM_OUTINBAND);
  EXPECT_FALSE(zsw_connGetIPAddr(inband) == 0);
  ZSW_STRING_T value;
  ASSERT_EQ(zsw_smlGetAttribute(inband, "Oper.Switch.Name", value), ZSW_SUCCESS);
  EXPECT_STREQ(value, "far");
  ASSERT_EQ(zsw_smlGetAttribute(c.h, "Oper.Switch.Name", value), ZSW_SUCCESS);
  EXPECT_STREQ(value, "near");
  // Its pings come through the proxy and keep it open.
  const int sixPeriods = 6 * pingPeriodMs();
  int status = 1;
  EXPECT_FALSE(eventually([&] { return zsw_sessionGetStatus(session, &status) == ZSW_SUCCESS && status == 0; },
                          sixPeriods));
  ASSERT_EQ(zsw_smlGetAttribute(inband, "Oper.Switch.Name", value), ZSW_SUCCESS);

  // Its last handle closes it on that switch; the proxy's link stays.
  EXPECT_EQ(zsw_Disconnect(inband), ZSW_SUCCESS);
  EXPECT_TRUE(peer.wait_for("inband 2 set Cmd.Switch.CloseSession"));
  int sessions = 0;
  zsw_agentGetSessionCount(agent, &sessions);
  EXPECT_EQ(sessions, 1);
  ASSERT_EQ(zsw_smlGetAttribute(c.h, "Oper.Switch.Name", value), ZSW_SUCCESS);
}

// ---- Events ------------------------------------------------------------------------

struct Reentrant {
  std::atomic<int> disconnect{-1};
  Events events;
};

void disconnectInside(ZSW_SWITCH_HANDLE_T h, ZSW_EVENT_T* event, void* data) {
  auto* r = static_cast<Reentrant*>(data);
  r->events.add(event);
  r->disconnect = zsw_Disconnect(h);
}

TEST(EventsEndToEnd, DeliveryDerivedCodesAndReentry) {
  zvsim::SwitchPeer peer(sml(8, 0x07000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  const int threads = threadCount();
  Events events;
  ASSERT_EQ(zsw_enRegisterForEvents(c.h, recordEvent, &events), ZSW_SUCCESS);
  EXPECT_EQ(zsw_connHasEventHandler(c.h), ZSW_TRUE);
  peer.notify(13, "port 3");
  peer.notify(33, "chassis");
  EXPECT_TRUE(eventually([&] { return events.seen(33) == 1; }));
  {
    std::lock_guard<std::mutex> lock(events.m);
    EXPECT_EQ(events.codes, (std::vector<int>{13, 11, 33}));
  }
  EXPECT_TRUE(peer.wait_for("ack 13_100000C0DD000001"));
  EXPECT_TRUE(peer.wait_for("ack 33_100000C0DD000001"));
  // A notification for a switch nobody here talks to goes nowhere.
  peer.notify_tag("13_200000C0DD0000FF", "elsewhere");
  peer.notify(14, "after");
  EXPECT_TRUE(eventually([&] { return events.seen(14) == 1; }));
  EXPECT_EQ(events.seen(13), 1);

  ASSERT_EQ(zsw_enDeregisterForEvents(c.h), ZSW_SUCCESS);
  EXPECT_EQ(zsw_connHasEventHandler(c.h), ZSW_FALSE);
  EXPECT_TRUE(eventually([&] { return threadCount() == threads; }, 3000)) << "the handler thread is gone";

  // Closing the handle from inside its own callback is refused.
  Reentrant r;
  ASSERT_EQ(zsw_enRegisterForEvents(c.h, disconnectInside, &r), ZSW_SUCCESS);
  peer.notify(13, "port 4");
  EXPECT_TRUE(eventually([&] { return r.disconnect.load() != -1; }));
  EXPECT_EQ(r.disconnect.load(), ZSW_ERR_FAILED);
  std::vector<std::uint8_t> reply;
  EXPECT_EQ(smlGet(c.h, "Oper.Switch.DomainID", reply, 5000, 1), ZSW_SUCCESS) << "nothing was closed";
  zsw_enDeregisterForEvents(c.h);
}

ZSW_EVENTOBJ_T event(int code, const char* text) {
  ZSW_EVENTOBJ_T e;
  std::memset(&e, 0, sizeof e);
  e.Event.Code = static_cast<ZSW_EVENTCODE_T>(code);
  std::snprintf(e.Event.Text, sizeof e.Event.Text, "%s", text);
  std::snprintf(e.Tag, sizeof e.Tag, "%d_X", code);
  return e;
}

int isCode7(const ZSW_EVENTOBJ_T* e, void* data) { return e->Event.Code == *static_cast<int*>(data); }

// A notification's tag goes back in its acknowledgement as one field of the
// command: a tag with a dot, a command's mark or a line end gets none, and
// the notifications after it are still taken and acknowledged.
TEST(EventsEndToEnd, TagsThatAreNoOneFieldAreNotAcknowledged) {
  zvsim::SwitchPeer peer(sml(8, 0x07000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  Events events;
  ASSERT_EQ(zsw_enRegisterForEvents(c.h, recordEvent, &events), ZSW_SUCCESS);
  const std::size_t mark = peer.log().size();
  // Each names this switch, so the notification reaches its session.
  const std::string own = "13_100000C0DD000001";
  const std::vector<std::string> tags = {own + ".Reg.False", own + "#1", own + "\nY", own + "\xC2\xA7Y"};
  for (std::size_t i = 0; i < tags.size(); ++i) peer.notify_tag(tags[i], "bad tag " + std::to_string(i));
  peer.notify(14, "after");
  EXPECT_TRUE(peer.wait_for("ack 14_100000C0DD000001"));
  EXPECT_TRUE(eventually([&] { return events.seen(14) == 1; }));
  EXPECT_EQ(events.seen(13), 4) << "delivered all the same";
  const auto log = peer.log();
  for (std::size_t i = mark; i < log.size(); ++i) {
    if (log[i].rfind("notify ", 0) == 0) continue;
    for (const std::string& tag : tags) EXPECT_EQ(log[i].find(tag), std::string::npos) << log[i];
  }
  zsw_enDeregisterForEvents(c.h);
}

// A handler that waits until it is stopped.
int waiting_handler(ZSW_THREAD_T* self, void*, int*) {
  zsw_mtThreadWait(self, 600000);
  return 1;
}

// Two stops of one connection's event handler at once (two deregistrations,
// or one beside the connection's end): one of them takes the thread and
// stops it, the other finds none; the thread is never stopped or freed twice.
TEST(EventHandler, TwoStoppersAtOnceStopTheThreadOnce) {
  ZSW_CONNECTION_T* c = nullptr;
  ASSERT_EQ(zsw_connCreate(&c), ZSW_SUCCESS);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(zsw_connStartEventHandler(c, waiting_handler), ZSW_SUCCESS);
    ASSERT_EQ(zsw_connHasEventHandler(c), ZSW_TRUE);
    std::latch ready{2};
    ZSW_RESULT_T results[2] = {ZSW_ERR_FAILED, ZSW_ERR_FAILED};
    const auto stop = [&](int i) {
      ready.arrive_and_wait();
      results[i] = zsw_connStopEventHandler(c);
    };
    std::thread first(stop, 0);
    std::thread second(stop, 1);
    first.join();
    second.join();
    EXPECT_EQ(results[0], ZSW_SUCCESS);
    EXPECT_EQ(results[1], ZSW_SUCCESS);
    EXPECT_EQ(zsw_connHasEventHandler(c), ZSW_FALSE);
    EXPECT_EQ(c->isEventConsumer, 0);
  }
  EXPECT_EQ(zsw_connDestroy(c), ZSW_SUCCESS);
}

// A handler whose callback runs until the test lets it end.
struct HeldCallback {
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  bool release = false;
  std::atomic<bool> ended{false};
};
HeldCallback* g_held = nullptr;

int held_handler(ZSW_THREAD_T*, void*, int* done) {
  HeldCallback& h = *g_held;
  std::unique_lock<std::mutex> lock(h.m);
  h.entered = true;
  h.cv.notify_all();
  h.cv.wait(lock, [&] { return h.release; });
  h.ended = true;
  *done = 1;
  return 1;
}

// The scheduler's state letter of one of this process's threads ('S' while
// it sleeps on a lock).
char thread_state(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

// While one stopper joins a handler whose callback still runs, a second
// stop, or the connection's end, answers only once the callback has ended:
// a deregistration that answered may not see its callback called again, and
// the connection is not freed under the first stopper.
TEST(EventHandler, WhatComesWhileAStopperJoinsWaitsForTheCallbacksEnd) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "the connection's end" : "a second stop");
    ZSW_CONNECTION_T* c = nullptr;
    ASSERT_EQ(zsw_connCreate(&c), ZSW_SUCCESS);
    HeldCallback held;
    g_held = &held;
    ASSERT_EQ(zsw_connStartEventHandler(c, held_handler), ZSW_SUCCESS);
    {
      std::unique_lock<std::mutex> lock(held.m);
      held.cv.wait(lock, [&] { return held.entered; });
    }
    ZSW_RESULT_T first = ZSW_ERR_FAILED;
    std::thread stopper([&] { first = zsw_connStopEventHandler(c); });
    // The first stopper has taken the thread out and joins it.
    while (zsw_connHasEventHandler(c) == ZSW_TRUE) std::this_thread::yield();
    std::atomic<pid_t> tid{0};
    std::atomic<bool> answered{false};
    ZSW_RESULT_T second = ZSW_ERR_FAILED;
    bool endedFirst = false;
    std::thread other([&] {
      tid = static_cast<pid_t>(syscall(SYS_gettid));
      second = destroy ? zsw_connDestroy(c) : zsw_connStopEventHandler(c);
      endedFirst = held.ended.load();
      answered = true;
    });
    // The callback is let go once the other call has answered or waits.
    while (tid.load() == 0) std::this_thread::yield();
    while (!answered.load() && thread_state(tid.load()) != 'S') std::this_thread::yield();
    {
      std::lock_guard<std::mutex> lock(held.m);
      held.release = true;
    }
    held.cv.notify_all();
    stopper.join();
    other.join();
    EXPECT_EQ(first, ZSW_SUCCESS);
    EXPECT_EQ(second, ZSW_SUCCESS);
    EXPECT_TRUE(endedFirst) << "answered while the callback still ran";
    if (!destroy) EXPECT_EQ(zsw_connDestroy(c), ZSW_SUCCESS);
  }
}

TEST(EventQueue, DuplicatesOverflowAndListener) {
  ZSW_CONNECTION_T* c = nullptr;
  ASSERT_EQ(zsw_connCreate(&c), ZSW_SUCCESS);
  c->isEventConsumer = 1;
  const ZSW_EVENTOBJ_T a = event(13, "same");
  ZSW_EVENTOBJ_T b = a;
  std::snprintf(b.Tag, sizeof b.Tag, "other tag");
  EXPECT_EQ(zsw_connHandleEvent(c, &a), ZSW_SUCCESS);
  EXPECT_EQ(zsw_connHandleEvent(c, &b), ZSW_SUCCESS) << "equal but for the tag: not queued again";
  EXPECT_EQ(c->eventStack->reccount, 1);
  ZSW_EVENTOBJ_T* got = nullptr;
  ASSERT_EQ(zsw_connWaitForEvent(c, 0, &got), ZSW_SUCCESS);
  ASSERT_NE(got, nullptr);
  std::free(got);

  for (int i = 0; i < 129; ++i) {
    const ZSW_EVENTOBJ_T e = event(20, std::to_string(i).c_str());
    zsw_connHandleEvent(c, &e);
  }
  EXPECT_EQ(c->eventStack->reccount, 128);
  ASSERT_EQ(zsw_connWaitForEvent(c, 0, &got), ZSW_SUCCESS);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got->Event.Text, "1") << "the 129th dropped the oldest";
  std::free(got);

  // The listener takes the one it waits for; anything else wakes it with 37.
  c->isEventConsumer = 0;
  int wanted = 7;
  // The event goes out once the listener waits: one that came before it
  // listened would be dropped, as nobody consumes events here.
  std::thread poster([&] {
    eventually([&] {
      if (zsw_mtLockSignalData(c->eventSignal) == 0) return false;
      const bool listening = c->listenerCompareFunc == isCode7;
      zsw_mtUnlockSignalData(c->eventSignal);
      return listening;
    });
    const ZSW_EVENTOBJ_T e = event(7, "seven");
    zsw_connHandleEvent(c, &e);
  });
  ZSW_EVENTOBJ_T* heard = nullptr;
  EXPECT_EQ(zsw_connListenForEvent(c, isCode7, &wanted, 100000, &heard), ZSW_SUCCESS);
  poster.join();
  ASSERT_NE(heard, nullptr);
  EXPECT_STREQ(heard->Event.Text, "seven");
  std::free(heard);
  EXPECT_EQ(zsw_connListenForEvent(c, isCode7, &wanted, 20, &heard), ZSW_ERR_NO_RESPONSE);
  zsw_connDestroy(c);
}

// A switch may answer before its caller starts to listen: an armed listener
// keeps that answer (and only that one) for the wait that follows, across
// wake-ups, until it is disarmed.
TEST(EventQueue, AnArmedListenerKeepsAnAnswerThatCameFirst) {
  ZSW_CONNECTION_T* c = nullptr;
  ASSERT_EQ(zsw_connCreate(&c), ZSW_SUCCESS);
  int wanted = 7;
  zsw_connArmListener(c, isCode7, &wanted);
  EXPECT_TRUE(zsw_connListenerArmed(c, isCode7, &wanted));
  int other = 9;
  EXPECT_FALSE(zsw_connListenerArmed(c, isCode7, &other));
  for (const ZSW_EVENTOBJ_T& e : {event(9, "nine"), event(7, "seven")}) EXPECT_EQ(zsw_connHandleEvent(c, &e), ZSW_SUCCESS);

  ZSW_EVENTOBJ_T* heard = nullptr;
  // The answer is already there: the deadline is never reached.
  ASSERT_EQ(zsw_connListenForEvent(c, isCode7, &wanted, 100000, &heard), ZSW_SUCCESS);
  ASSERT_NE(heard, nullptr);
  EXPECT_STREQ(heard->Event.Text, "seven");
  std::free(heard);
  heard = nullptr;
  EXPECT_TRUE(zsw_connListenerArmed(c, isCode7, &wanted)) << "a wait leaves the caller's arming in place";
  EXPECT_EQ(zsw_connListenForEvent(c, isCode7, &wanted, 20, &heard), ZSW_ERR_NO_RESPONSE) << "taken once";

  // Between two waits of an armed listener nothing is lost either.
  const ZSW_EVENTOBJ_T again = event(7, "again");
  zsw_connHandleEvent(c, &again);
  ASSERT_EQ(zsw_connListenForEvent(c, isCode7, &wanted, 100000, &heard), ZSW_SUCCESS);
  EXPECT_STREQ(heard->Event.Text, "again");
  std::free(heard);
  heard = nullptr;

  // Disarmed, an answer that comes with nobody listening is not kept.
  zsw_connDisarmListener(c);
  EXPECT_FALSE(zsw_connListenerArmed(c, isCode7, &wanted));
  const ZSW_EVENTOBJ_T late = event(7, "late");
  zsw_connHandleEvent(c, &late);
  EXPECT_EQ(zsw_connListenForEvent(c, isCode7, &wanted, 20, &heard), ZSW_ERR_NO_RESPONSE);
  EXPECT_EQ(heard, nullptr);
  zsw_connDestroy(c);
}

// ---- Admin rights, slot count, loaders and groups ---------------------------------

TEST(AdminRights, LockReleaseAndARemovedHolder) {
  zvsim::SwitchPeer peer(sml(8, 0x07000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  EXPECT_EQ(zsw_connLockAdmin(c.h), ZSW_SUCCESS);
  EXPECT_EQ(zsw_connReleaseAdmin(c.h), ZSW_SUCCESS);
  const auto log = peer.sml_log();
  EXPECT_EQ(count(log, "set Cmd.Switch.ReqAdmin"), 1);
  EXPECT_EQ(count(log, "set Cmd.Switch.RelAdmin"), 1);

  // A second connection of the session takes the rights; it goes away
  // holding them, and another thread gets them at once.
  ZSW_CONNECTION_T* second = nullptr;
  ASSERT_EQ(zsw_connCreate(&second), ZSW_SUCCESS);
  ASSERT_EQ(zsw_sessionAddConnection(c.h->session, second), ZSW_SUCCESS);
  ASSERT_EQ(zsw_connLockAdmin(second), ZSW_SUCCESS);
  EXPECT_EQ(zsw_connLockAdmin(c.h), ZSW_ERR_FAILED) << "the same thread through another connection";
  zsw_sessionDeleteConnection(c.h->session, second);
  std::atomic<int> other{-1};
  std::thread t([&] {
    other = zsw_sessionLockAdmin(c.h->session, c.h);
    zsw_sessionReleaseAdmin(c.h->session);
  });
  t.join();
  EXPECT_EQ(other.load(), ZSW_SUCCESS);

  // The switch's administrative session of whoever holds it is cancelled.
  EXPECT_EQ(zsw_UnlockAdmin(c.h), ZSW_SUCCESS);
  EXPECT_EQ(count(peer.sml_log(), "set Cmd.Switch.CancelAdmin"), 1);
  EXPECT_EQ(zsw_UnlockAdmin(nullptr), ZSW_ERR_INVALID_PARAMETER);
}

TEST(SlotCount, OneWithoutBladesElseAskedOnceAndCached) {
  {
    zvsim::SwitchPeer peer(sml(8, 0x07000000));
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    int slots = 0;
    EXPECT_EQ(zsw_connGetSlotCount(c.h, &slots), ZSW_SUCCESS);
    EXPECT_EQ(slots, 1);
  }
  zvsim::SwitchProfile bladed = sml(8, 0x07000000);
  bladed.attributes["Oper.Switch.BladedFeature"] = "True";
  bladed.attributes["Oper.Chassis.0.MaxSlots"] = "0x10";
  zvsim::SwitchPeer peer(bladed);
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  int slots = 0;
  EXPECT_EQ(zsw_connGetSlotCount(c.h, &slots), ZSW_SUCCESS);
  EXPECT_EQ(slots, 16);
  EXPECT_EQ(zsw_connGetSlotCount(c.h, &slots), ZSW_SUCCESS);
  EXPECT_EQ(count(peer.sml_log(), "get Oper.Chassis.0.MaxSlots"), 1);
}

TEST(LoadersAndGroups, AgainstBothKindsOfSwitch) {
  {
    zvsim::SwitchPeer peer(torvik());
    Handle c;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
    ZSW_GET_VER_RET_T ver;
    EXPECT_EQ(zsw_umLoadVersion(c.h, &ver, ZSW_FALSE), ZSW_SUCCESS);
    EXPECT_EQ(ver.chassis_type.get(), 0u);
    EXPECT_EQ(ver.flash_revision.get(), 0x0103000Au);
    EXPECT_EQ(zsw_umLoadVersion(c.h, &ver, ZSW_TRUE), ZSW_SUCCESS);
    char* value = nullptr;
    int smlError = 0;
    EXPECT_EQ(zsw_smlGet(c.h, "Oper.Switch.Name", &value, &smlError), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(zsw_enRegisterForEvents(c.h, recordEvent, nullptr), ZSW_ERR_COMMAND_NOT_SUPPORTED);
    EXPECT_EQ(zsw_UnlockAdmin(c.h), ZSW_ERR_COMMAND_NOT_SUPPORTED);
  }
  zvsim::SwitchPeer peer(sml(8, 0x07000000));
  Handle c;
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &c.h), ZSW_SUCCESS);
  // A group of three frames' worth of gets.
  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  for (int i = 0; i < 120; ++i) {
    const std::string path = "Config.Port." + std::to_string(i) + ".SymbolicName";
    peer.set_attribute(path, "port" + std::to_string(i));
    zsw_smlMgAddCommand(group, path.c_str());
  }
  peer.clear_log();
  ASSERT_EQ(zsw_smlMgExchange(c.h, group, 5000), ZSW_SUCCESS);
  ASSERT_EQ(group->rspcount, 120);
  EXPECT_STREQ(group->responses[119].value, "port119");
  zsw_smlMgFree(group);

  char* value = nullptr;
  int smlError = -1;
  peer.set_attribute("Oper.Switch.Name", "core");
  ASSERT_EQ(zsw_smlGet(c.h, "Oper.Switch.Name", &value, &smlError), ZSW_SUCCESS);
  EXPECT_STREQ(value, "core");
  EXPECT_EQ(smlError, 0);
  zsw_libFreeMemory(value);

  // Another session holds the administrative lock: 21 attempts at most.
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.admin_held = 100; });
  peer.clear_log();
  ZSW_STRING_T out;
  EXPECT_EQ(zsw_smlSetAttribute(c.h, "Cmd.Switch.ReqAdmin", out), ZSW_ERR_ADMIN_LOCKED);
  EXPECT_EQ(count(peer.sml_log(), "set Cmd.Switch.ReqAdmin"), 21);
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.admin_held = 2; });
  EXPECT_EQ(zsw_smlSetAttribute(c.h, "Cmd.Switch.ReqAdmin", out), ZSW_SUCCESS);
}

// ---- Teardown ------------------------------------------------------------------------

TEST(Teardown, LastDisconnectLogsOutAndStopsTheAgent) {
  for (const bool umPlatform : {false, true}) {
    SCOPED_TRACE(umPlatform ? "utility messages" : "SML");
    zvsim::SwitchPeer peer(umPlatform ? torvik() : sml(8, 0x07000000));
    const int threads = threadCount();
    ZSW_SWITCH_HANDLE_T h = nullptr;
    ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
    EXPECT_GT(threadCount(), threads);
    // A second handle on the same session keeps it.
    ZSW_CONNECTION_T* second = nullptr;
    ASSERT_EQ(zsw_connCreate(&second), ZSW_SUCCESS);
    ASSERT_EQ(zsw_sessionAddConnection(h->session, second), ZSW_SUCCESS);
    EXPECT_EQ(zsw_Disconnect(second), ZSW_SUCCESS);
    EXPECT_EQ(peer.logged_in_sessions(), 1);
    EXPECT_EQ(zsw_Disconnect(h), ZSW_SUCCESS);
    EXPECT_TRUE(peer.wait_for(umPlatform ? "logout" : "set Cmd.Switch.CloseSession"));
    EXPECT_TRUE(peer.wait_for("closed by client"));
    EXPECT_TRUE(eventually([&] { return threadCount() == threads; }, 3000));
  }
  EXPECT_EQ(zsw_Disconnect(nullptr), ZSW_ERR_INVALID_PARAMETER);
}

}  // namespace
