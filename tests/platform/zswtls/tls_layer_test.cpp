// The TLS layer library against the simulated switch's TLS port: its
// lifecycle, the certificate check (fail closed, the callback as the only
// override), bounded waits, frames through non-blocking sockets without
// stranding decrypted bytes, and a lost peer without SIGPIPE.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <cstdlib>

#include "../switch/wire.h"
#include "zsw_tls.h"
#include "zvsim/switch_peer.h"

namespace {

using wire::Bytes;

constexpr std::uint16_t kTlsPort = 5002;
constexpr std::uint16_t kEcho = 0x7E;

// The switch library's sockets: non-blocking, connected to the TLS port.
int open_tls_socket(const std::string& address) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  sockaddr_in sa = wire::endpoint(address, kTlsPort);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  int err = 0;
  socklen_t len = sizeof err;
  if (::poll(&p, 1, 5000) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

struct Session {
  int fd = -1;
  void* ctx = nullptr;
  Bytes stream;
  ~Session() {
    if (ctx != nullptr) zsw_sslDisconnect(ctx);
    if (fd >= 0) ::close(fd);
  }
  ZSW_RESULT_T connect(const zvsim::SwitchPeer& peer, ZSW_SSL_AUTH_CALLBACK cb) {
    fd = open_tls_socket(peer.address());
    if (fd < 0) return -1;
    return zsw_sslConnect(fd, &ctx, cb, peer.address().c_str());
  }
  ZSW_RESULT_T send(const Bytes& b) {
    int sent = -1;
    ZSW_RESULT_T rc = zsw_sslSend(ctx, b.data(), static_cast<int>(b.size()), &sent);
    if (rc == ZSW_SUCCESS) EXPECT_EQ(sent, static_cast<int>(b.size()));
    return rc;
  }
  // As the switch library's agent reads: drain the layer until it has
  // nothing, and only then wait on the socket. Small reads leave records
  // half-consumed inside the layer, which is what this must survive.
  ZSW_RESULT_T next_frame(Bytes& out, int timeout_ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      for (;;) {
        std::uint8_t buf[97];
        int got = -1;
        ZSW_RESULT_T rc = zsw_sslRecv(ctx, buf, sizeof buf, &got);
        if (rc != ZSW_SUCCESS) return rc;
        if (got == 0) break;
        stream.insert(stream.end(), buf, buf + got);
      }
      if (wire::take_frame(stream, out)) return ZSW_SUCCESS;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      pollfd p{fd, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return -1;
    }
  }
};

int g_callback_calls = 0;
int accept_anything() {
  ++g_callback_calls;
  return 1;
}
int refuse_anything() {
  ++g_callback_calls;
  return 0;
}

class TlsLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zvsim::SwitchPeer any;
    ::setenv("SSL_CERT_FILE", any.tls_ca_file().c_str(), 1);
  }
  void SetUp() override { ASSERT_EQ(zsw_sslInitialize(nullptr), ZSW_SUCCESS); }
};

// Lifecycle first: nothing is initialised yet in this process.
TEST_F(TlsLayer, LifecycleAndItsRefusals) {
  zvsim::SwitchPeer peer;
  ASSERT_EQ(zsw_sslFinalize(), ZSW_SUCCESS);
  EXPECT_EQ(zsw_sslEnabled(), 1);
  {
    Session s;
    EXPECT_EQ(s.connect(peer, nullptr), ZSW_ERR_SSL_NOT_INITIALIZED) << "connect before initialise";
    EXPECT_EQ(s.ctx, nullptr);
  }
  EXPECT_EQ(zsw_sslFinalize(), ZSW_ERR_SSL_NOT_INITIALIZED);

  ZSW_LIB_INITSSL_T missing{"/nonexistent/zsw.rnd"};
  EXPECT_EQ(zsw_sslInitialize(&missing), ZSW_ERR_SSL_INVALID_RAND_FILE);
  ZSW_LIB_INITSSL_T folder{"/"};
  EXPECT_EQ(zsw_sslInitialize(&folder), ZSW_ERR_SSL_INVALID_RAND_FILE);
  {
    Session s;
    EXPECT_EQ(s.connect(peer, nullptr), ZSW_ERR_SSL_NOT_INITIALIZED) << "a refused seed leaves nothing set up";
  }

  const std::string seed = std::string(std::getenv("ZV_SYSROOT") ? std::getenv("ZV_SYSROOT") : "/tmp") + "/seed.rnd";
  FILE* f = std::fopen(seed.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 2048; ++i) std::fputc(i * 7, f);
  std::fclose(f);
  ZSW_LIB_INITSSL_T good{seed.c_str()};
  EXPECT_EQ(zsw_sslInitialize(&good), ZSW_SUCCESS);
  EXPECT_EQ(zsw_sslInitialize(&missing), ZSW_SUCCESS) << "a second call finds the layer ready";
  ZSW_LIB_INITSSL_T no_name{nullptr};
  EXPECT_EQ(zsw_sslInitialize(&no_name), ZSW_SUCCESS);

  {
    Session s;
    EXPECT_EQ(s.connect(peer, nullptr), ZSW_SUCCESS);
  }
  ASSERT_EQ(zsw_sslFinalize(), ZSW_SUCCESS);
  {
    Session s;
    EXPECT_EQ(s.connect(peer, nullptr), ZSW_ERR_SSL_NOT_INITIALIZED) << "connect after finalise";
  }
  EXPECT_EQ(zsw_sslDisconnect(nullptr), 3);
  void* ctx = nullptr;
  EXPECT_EQ(zsw_sslConnect(-1, &ctx, nullptr, "127.0.0.1"), 3);
}

// The certificate decides, fail closed; the callback can only turn a failed
// check into an accepted one, never the other way.
TEST_F(TlsLayer, CertificateCheckTable) {
  struct Case {
    const char* name;
    bool other_ca;
    bool other_address;
    ZSW_SSL_AUTH_CALLBACK callback;
    ZSW_RESULT_T expected;
    int callback_calls;
  } cases[] = {
      {"trusted CA, matching address", false, false, nullptr, ZSW_SUCCESS, 0},
      {"trusted, callback not asked", false, false, refuse_anything, ZSW_SUCCESS, 0},
      {"another CA", true, false, nullptr, ZSW_ERR_SSL_NEGOTIATION, 0},
      {"another address", false, true, nullptr, ZSW_ERR_SSL_NEGOTIATION, 0},
      {"another address, callback accepts", false, true, accept_anything, ZSW_SUCCESS, 1},
      {"another address, callback refuses", false, true, refuse_anything, ZSW_ERR_SSL_NEGOTIATION, 1},
      {"another CA, callback accepts", true, false, accept_anything, ZSW_SUCCESS, 1},
  };
  zvsim::SwitchPeer peer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer.update_knobs([&](zvsim::SwitchKnobs& k) {
      k.cert_other_ca = c.other_ca;
      k.cert_other_address = c.other_address;
    });
    g_callback_calls = 0;
    Session s;
    EXPECT_EQ(s.connect(peer, c.callback), c.expected);
    EXPECT_EQ(g_callback_calls, c.callback_calls);
    EXPECT_EQ(s.ctx != nullptr, c.expected == ZSW_SUCCESS) << "a context only on success";
  }
}

// A port that accepts and never speaks TLS: refused once the (scaled) 10 s
// deadline passes, not before and not never. Only the deadline can end a
// handshake the port never answers; one that never gave up would meet the
// test's own time-out. The bound below is a lower one, which no load breaks.
TEST_F(TlsLayer, SilentPortEndsAtTheDeadline) {
  zvsim::SwitchPeer peer({}, [] {
    zvsim::SwitchKnobs k;
    k.tls_never_speaks = true;
    return k;
  }());
  const char* scale_text = std::getenv("ZV_SLEEP_SCALE");
  const double scale = scale_text != nullptr ? std::atof(scale_text) : 1.0;
  const auto start = std::chrono::steady_clock::now();
  Session s;
  EXPECT_EQ(s.connect(peer, accept_anything), ZSW_ERR_SSL_NEGOTIATION);
  const double waited = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 10000 * scale * 0.9);
}

// A thousand frames of every size up to the largest, among them the largest
// reply split over two records and two replies in one record, read back in
// small pieces.
TEST_F(TlsLayer, FramesBothWaysThroughTheNonBlockingSocket) {
  zvsim::SwitchPeer peer;
  peer.on_utility(kEcho, -1, [](const std::vector<std::uint8_t>& payload, std::uint16_t&) { return payload; });
  Session s;
  ASSERT_EQ(s.connect(peer, nullptr), ZSW_SUCCESS);
  Bytes reply;
  ASSERT_EQ(s.send(wire::login(3, "admin", "password")), ZSW_SUCCESS);
  ASSERT_EQ(s.next_frame(reply), ZSW_SUCCESS);
  ASSERT_EQ(wire::be16(reply, 2), 0) << "the clear password logs in over TLS";

  std::uint32_t seq = 4;
  auto echo = [&](std::size_t size) {
    Bytes payload(size);
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(seq + i);
    return wire::frame(kEcho, seq++, payload);
  };
  auto check = [&](const Bytes& sent) {
    Bytes got;
    ASSERT_EQ(s.next_frame(got), ZSW_SUCCESS) << "frame " << wire::be32(sent, 12);
    EXPECT_TRUE(wire::checksum_ok(got));
    EXPECT_EQ(wire::be32(got, 12), wire::be32(sent, 12));
    EXPECT_TRUE(std::equal(sent.begin() + 16, sent.end() - 4, got.begin() + 16)) << "frame " << wire::be32(sent, 12);
  };
  for (int i = 0; i < 1000; ++i) {
    if (i == 500) {
      peer.update_knobs([](zvsim::SwitchKnobs& k) { k.split_writes = 1; });
      // The largest frame a 4-byte-aligned length allows.
      Bytes big = echo(1448);
      ASSERT_EQ(big.size(), 1468u);
      ASSERT_EQ(s.send(big), ZSW_SUCCESS);
      check(big);
      continue;
    }
    if (i % 100 == 0) {
      peer.update_knobs([](zvsim::SwitchKnobs& k) { k.coalesce = 1; });
      Bytes a = echo(40), b = echo(1400);
      ASSERT_EQ(s.send(a), ZSW_SUCCESS);
      ASSERT_EQ(s.send(b), ZSW_SUCCESS);
      check(a);
      check(b);
      continue;
    }
    Bytes f = echo(static_cast<std::size_t>(1 + (i * 53) % 1448));
    ASSERT_EQ(s.send(f), ZSW_SUCCESS);
    check(f);
    if (HasFatalFailure()) return;
  }
}

// The peer hangs up: the receive answers 240, so does every send after it,
// and the process, whose SIGPIPE disposition is the default, lives on.
TEST_F(TlsLayer, LostPeerGivesAnErrorNeverASignal) {
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &old), 0);
  ASSERT_EQ(old.sa_handler, SIG_DFL);
  zvsim::SwitchPeer peer;
  for (bool read_first : {true, false}) {
    SCOPED_TRACE(read_first ? "receive first" : "send only");
    Session s;
    ASSERT_EQ(s.connect(peer, nullptr), ZSW_SUCCESS);
    peer.update_knobs([](zvsim::SwitchKnobs& k) { k.hang_up_after = 0; });
    ASSERT_EQ(s.send(wire::login(3, "admin", "password")), ZSW_SUCCESS);
    ASSERT_TRUE(peer.wait_for("closed hang-up"));
    peer.clear_log();
    peer.update_knobs([](zvsim::SwitchKnobs& k) { k.hang_up_after = -1; });
    if (read_first) {
      Bytes got;
      EXPECT_EQ(s.next_frame(got), ZSW_ERR_SSL_FAILED);
    }
    ZSW_RESULT_T rc = ZSW_SUCCESS;
    Bytes f = wire::frame(7, 9, {});
    // The first sends may still fit the socket's buffer; the reset they
    // bring back ends the next ones.
    for (int i = 0; i < 1000 && rc == ZSW_SUCCESS; ++i) {
      int sent = 0;
      rc = zsw_sslSend(s.ctx, f.data(), static_cast<int>(f.size()), &sent);
    }
    EXPECT_EQ(rc, ZSW_ERR_SSL_FAILED);
  }
}

// A size below zero is refused with the count and buffer untouched. A size
// short of what the switch sent takes that much and never a byte more; the
// rest comes with the next reads, none lost. (A size beyond the caller's
// buffer is the caller's own record: the layer cannot see the buffer's end.)
TEST_F(TlsLayer, BufferSizesBelowZeroAreRefusedAndShortOnesNeverWritePast) {
  zvsim::SwitchPeer peer;
  peer.on_utility(kEcho, -1, [](const std::vector<std::uint8_t>& payload, std::uint16_t&) { return payload; });
  Session s;
  ASSERT_EQ(s.connect(peer, nullptr), ZSW_SUCCESS);
  Bytes reply;
  ASSERT_EQ(s.send(wire::login(3, "admin", "password")), ZSW_SUCCESS);
  ASSERT_EQ(s.next_frame(reply), ZSW_SUCCESS);

  for (int size : {-1, INT_MIN}) {
    SCOPED_TRACE(size);
    std::uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    int count = 99;
    EXPECT_EQ(zsw_sslRecv(s.ctx, buf, size, &count), 3);
    EXPECT_EQ(count, 99);
    EXPECT_EQ(zsw_sslSend(s.ctx, buf, size, &count), 3);
    EXPECT_EQ(count, 99);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[7], 8);
  }

  Bytes payload(100);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes sent = wire::frame(kEcho, 5, payload);
  ASSERT_EQ(s.send(sent), ZSW_SUCCESS);
  Bytes got;
  for (int polls = 0; got.size() < sent.size() && polls < 100;) {
    std::uint8_t buf[16];
    std::memset(buf, 0xA5, sizeof buf);
    int count = -1;
    ASSERT_EQ(zsw_sslRecv(s.ctx, buf, 8, &count), ZSW_SUCCESS);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, 8);
    for (int i = 8; i < 16; ++i) ASSERT_EQ(buf[i], 0xA5) << "written past the size";
    got.insert(got.end(), buf, buf + count);
    if (count == 0) {
      pollfd p{s.fd, POLLIN, 0};
      ::poll(&p, 1, 5000);
      ++polls;
    }
  }
  ASSERT_EQ(got.size(), sent.size());
  EXPECT_TRUE(std::equal(sent.begin() + 16, sent.end() - 4, got.begin() + 16));
}

}  // namespace
