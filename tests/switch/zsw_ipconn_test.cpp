// The IP channel against the simulated switch and raw loopback sockets: the
// endpoint race, the probe's checks, send and receive without SIGPIPE,
// reconnection within the link's encryption, address rejects, and the FTP
// client's listener and multi-socket receive. The TLS layer is the stub.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "held_clock.h"
#include "zsw_ipconn.h"
#include "zsw_lib.h"
#include "zsw_utmsg.h"
#include "zvsim/switch_peer.h"
#include "local_names.h"

namespace {

using Clock = std::chrono::steady_clock;

ZSW_IP_OPENCONTEXT_OPT_T options(const std::string& host, std::uint32_t encryption) {
  ZSW_IP_OPENCONTEXT_OPT_T o{};
  std::snprintf(o.host, sizeof o.host, "%s", host.c_str());
  o.encryption = encryption;
  return o;
}

std::uint32_t addressOf(const std::string& text) {
  in_addr a{};
  inet_pton(AF_INET, text.c_str(), &a);
  return a.s_addr;
}

// Sends a no-op over the context and waits (bounded) for the version reply.
bool noopAnswered(ZSW_IP_CONTEXT_T* c) {
  std::uint8_t msg[20] = {};
  const ZSW_FCADDR_T fabric{0xFF, 0xFF, 0xFD};
  zsw_umInitMsgHdr(msg, 20, &fabric, ZSW_UM_CMD_NOOP);
  zsw_umSetSequenceNo(msg, 20, 3);
  zsw_umSetChksum(msg, 20);
  if (zsw_ipSendData(c, msg, 20) != 20) return false;
  std::uint8_t reply[1500];
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until) {
    ZSW_BOOLEAN_T readable = 0;
    zsw_ipSelect(c, 100, &readable, nullptr, nullptr);
    if (readable && zsw_ipRecvData(c, reply, sizeof reply) >= 20) return true;
  }
  return false;
}

TEST(IpRace, EndpointsAgainstTheSimulatedSwitch) {
  struct Row {
    const char* name;
    zvsim::SwitchKnobs knobs;
    std::uint32_t encryption;
    ZSW_RESULT_T rc;
    int type;
  };
  zvsim::SwitchKnobs open;
  zvsim::SwitchKnobs udpOnly;
  udpOnly.udp_only = true;
  zvsim::SwitchKnobs deaf = udpOnly;
  deaf.silent = true;
  const Row rows[] = {
      {"TCP accepted", open, 1, ZSW_SUCCESS, ZSW_IP_STREAM},
      {"only the probe answered", udpOnly, 1, ZSW_SUCCESS, ZSW_IP_DATAGRAM},
      {"TLS refused, clear not allowed", udpOnly, 2, ZSW_ERR_SOCKET_CONNECT_FAILURE, 0},
      {"TLS through the stub layer", open, 2, ZSW_ERR_SSL_NOT_INITIALIZED, 0},
      {"both open: TLS is looked at first", open, 3, ZSW_ERR_SSL_NOT_INITIALIZED, 0},
      {"nothing answers", deaf, 1, ZSW_ERR_NO_SWITCH_AT_ADDR, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    zvsim::SwitchPeer peer({}, row.knobs);
    ZSW_IP_CONTEXT_T* c = nullptr;
    const ZSW_IP_OPENCONTEXT_OPT_T o = options(peer.address(), row.encryption);
    {
      // A refused TLS port is final at once: on the held clock the wait's
      // deadline never comes, so only the refusal can end it.
      std::optional<zvswtest::HeldClock> held;
      if (row.encryption == 2 && row.rc == ZSW_ERR_SOCKET_CONNECT_FAILURE) held.emplace();
      ASSERT_EQ(zsw_ipOpenContext(&o, &c), row.rc);
    }
    if (row.rc != ZSW_SUCCESS) {
      EXPECT_EQ(c, nullptr);
      continue;
    }
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->socket_type, row.type);
    EXPECT_EQ(c->connected, 1);
    EXPECT_STREQ(c->host, peer.address().c_str());
    EXPECT_EQ(ntohs(c->sin_remote.sin_port), 5000);
    EXPECT_TRUE(noopAnswered(c));
    EXPECT_EQ(zsw_ipCloseContext(c), ZSW_SUCCESS);
  }
}

TEST(IpRace, AddressesAndOptions) {
  std::uint32_t a = 1;
  {
    const zvswtest::LocalNames names;
    EXPECT_EQ(zsw_ipConvIPAddrStrToUInt(&a, "trap-host.test"), ZSW_SUCCESS);
    EXPECT_EQ(a, htonl(zvswtest::LocalNames::kTrapHost));
    EXPECT_EQ(zsw_ipConvIPAddrStrToUInt(&a, "not-a-host.invalid"), ZSW_ERR_INVALID_IPADDRESS);
    ZSW_IP_CONTEXT_T* c = nullptr;
    const ZSW_IP_OPENCONTEXT_OPT_T o = options("not-a-host.invalid", 1);
    EXPECT_EQ(zsw_ipOpenContext(&o, &c), ZSW_ERR_INVALID_IPADDRESS);
  }
  // Without a test's table the host resolver answers; this name it finds in
  // the local hosts file.
  EXPECT_EQ(zsw_ipConvIPAddrStrToUInt(&a, "localhost"), ZSW_SUCCESS);
  EXPECT_EQ(a, htonl(INADDR_LOOPBACK));
  for (const char* bad : {"0.0.0.0", "255.1.2.3", "239.0.0.1", "224.0.0.1", "1.2.3"}) {
    ZSW_IP_CONTEXT_T* c = nullptr;
    const ZSW_IP_OPENCONTEXT_OPT_T o = options(bad, 1);
    EXPECT_EQ(zsw_ipOpenContext(&o, &c), ZSW_ERR_INVALID_IPADDRESS) << bad;
  }
  ZSW_IP_CONTEXT_T* c = nullptr;
  const ZSW_IP_OPENCONTEXT_OPT_T none = options("127.0.0.1", 0);
  EXPECT_EQ(zsw_ipOpenContext(&none, &c), ZSW_ERR_INVALID_VALUE);

  EXPECT_EQ(zsw_ipConvIPAddrStrToUInt(&a, "10.0.0.1"), ZSW_SUCCESS);
  EXPECT_EQ(a, htonl(0x0A000001));
  EXPECT_EQ(zsw_ipConvIPAddrStrToUInt(&a, "0.0.0.0"), ZSW_SUCCESS);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(zsw_ipConvIPAddrStrToUInt(&a, "10.0.0.256"), ZSW_ERR_INVALID_IPADDRESS);
  char text[16];
  EXPECT_EQ(zsw_ipConvUIntToIPAddrStr(text, htonl(0xC0A80102)), ZSW_SUCCESS);
  EXPECT_STREQ(text, "192.168.1.2");
  EXPECT_EQ(zsw_ipConvUIntToIPAddrStr(nullptr, 0), ZSW_ERR_INVALID_PARAMETER);
}

// A UDP "switch" of the test's own on a free 127.0.0.M:5000, whose TCP and
// TLS ports nobody listens on, and two strangers: another port of its address
// and another address.
struct ProbeSwitch {
  int fd = -1;
  int stranger = -1;
  int otherHost = -1;
  std::string address;
  ProbeSwitch() {
    for (int m = 250; m > 200 && fd < 0; --m) {
      address = "127.0.0." + std::to_string(m);
      fd = bound(address, 5000);
    }
    stranger = bound(address, 5001);
    otherHost = bound("127.0.0.1", 0);
  }
  ~ProbeSwitch() {
    ::close(fd);
    ::close(stranger);
    ::close(otherHost);
  }
  static int bound(const std::string& at, std::uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = addressOf(at);
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ::close(s);
      return -1;
    }
    return s;
  }
  // Waits for the probe; answers from the stranger first when asked, then
  // with reply from the switch's own port.
  void answer(const std::vector<std::uint8_t>& reply, bool strangerFirst) {
    std::uint8_t buf[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) != 1) return;
    const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n != 20) return;
    std::uint8_t good[88] = {};
    const ZSW_FCADDR_T fabric{0xFF, 0xFF, 0xFD};
    zsw_umInitMsgHdr(good, 88, &fabric, ZSW_UM_CMD_NOOP);
    zsw_umSetChksum(good, 88);
    if (strangerFirst) {
      ::sendto(stranger, good, sizeof good, 0, reinterpret_cast<sockaddr*>(&from), len);
      ::sendto(otherHost, good, sizeof good, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
    if (!reply.empty()) ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
  }
};

std::vector<std::uint8_t> versionReply() {
  std::vector<std::uint8_t> r(88, 0);
  const ZSW_FCADDR_T fabric{0xFF, 0xFF, 0xFD};
  zsw_umInitMsgHdr(r.data(), 88, &fabric, ZSW_UM_CMD_NOOP);
  zsw_umSetSequenceNo(r.data(), 88, 2);
  zsw_umSetChksum(r.data(), 88);
  return r;
}

TEST(IpRace, ProbeRepliesAreChecked) {
  struct Row {
    const char* name;
    std::vector<std::uint8_t> reply;
    bool strangerFirst;
    ZSW_RESULT_T rc;
  };
  std::vector<std::uint8_t> badSum = versionReply();
  badSum[87] ^= 1;
  std::vector<std::uint8_t> shortLength = versionReply();
  shortLength[11] = 8;
  const Row rows[] = {
      {"a version record", versionReply(), false, ZSW_SUCCESS},
      {"a stranger's reply is never seen", {}, true, ZSW_ERR_NO_SWITCH_AT_ADDR},
      {"a stranger first, then the switch", versionReply(), true, ZSW_SUCCESS},
      {"not a utility message", {'h', 'e', 'l', 'l', 'o'}, false, ZSW_ERR_NO_SWITCH_AT_ADDR},
      {"a wrong checksum", badSum, false, ZSW_ERR_NO_SWITCH_AT_ADDR},
      {"a length that is not the datagram's", shortLength, false, ZSW_ERR_NO_SWITCH_AT_ADDR},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProbeSwitch sw;
    ASSERT_GE(sw.fd, 0);
    ASSERT_GE(sw.stranger, 0);
    ASSERT_GE(sw.otherHost, 0);
    std::thread responder([&] { sw.answer(row.reply, row.strangerFirst); });
    ZSW_IP_CONTEXT_T* c = nullptr;
    const ZSW_IP_OPENCONTEXT_OPT_T o = options(sw.address, 1);
    EXPECT_EQ(zsw_ipOpenContext(&o, &c), row.rc);
    responder.join();
    if (c != nullptr) {
      EXPECT_EQ(c->socket_type, ZSW_IP_DATAGRAM);
      zsw_ipCloseContext(c);
    }
  }
}

ZSW_IP_CONTEXT_T streamContext(int fd) {
  ZSW_IP_CONTEXT_T c{};
  c.hsocket = fd;
  c.socket_type = ZSW_IP_STREAM;
  c.connected = 1;
  return c;
}

TEST(IpChannel, SendAndReceiveOnStreams) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ZSW_IP_CONTEXT_T c = streamContext(pair[0]);
  const char hello[] = "hello";
  c.connected = 0;
  EXPECT_EQ(zsw_ipSendData(&c, hello, 5), 0) << "nothing is sent on a lost link";
  pollfd p{pair[1], POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  c.connected = 1;
  EXPECT_EQ(zsw_ipSendData(&c, hello, 5), 5);
  char got[8] = {};
  EXPECT_EQ(::recv(pair[1], got, sizeof got, 0), 5);
  EXPECT_EQ(zsw_ipCheckTCPRead(&c), ZSW_ERR_FAILED) << "nothing waiting";
  ::send(pair[1], "x", 1, 0);
  EXPECT_EQ(zsw_ipCheckTCPRead(&c), ZSW_SUCCESS);
  EXPECT_EQ(zsw_ipRecvData(&c, got, sizeof got), 1);

  // The peer goes away: the send fails with a result, not SIGPIPE, and the
  // link is marked lost.
  ::close(pair[1]);
  EXPECT_EQ(zsw_ipCheckTCPRead(&c), ZSW_ERR_CONNECTION_LOST);
  c.connected = 1;
  EXPECT_EQ(zsw_ipSendData(&c, hello, 5), -1);
  EXPECT_EQ(c.connected, 0);
  ::close(pair[0]);
}

// Several sockets at once, one of them closed by its peer: whichever comes
// first in the array, the reply on the other is handed over in its buffer,
// and the closed one is reported by the next call, when nothing else waits.
TEST(IpChannel, MultiReceiveHandsOverWhatItReadBesideAClosedSocket) {
  for (int closedAt : {1, 0}) {
    SCOPED_TRACE(closedAt);
    int pairs[2][2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pairs[0]), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pairs[1]), 0);
    const int dataAt = 1 - closedAt;
    ASSERT_EQ(::send(pairs[dataAt][1], "reply", 5, 0), 5);
    ::close(pairs[closedAt][1]);
    const SOCKET sockets[2] = {pairs[0][0], pairs[1][0]};
    std::uint8_t* buffers[2] = {};
    int lengths[2] = {-1, -1};
    EXPECT_EQ(zsw_ipTCPMultiReceive(sockets, buffers, lengths, 2, -1, nullptr, 2000), ZSW_SUCCESS);
    ASSERT_EQ(lengths[dataAt], 5);
    ASSERT_NE(buffers[dataAt], nullptr);
    EXPECT_EQ(std::memcmp(buffers[dataAt], "reply", 5), 0);
    EXPECT_EQ(buffers[closedAt], nullptr);
    EXPECT_EQ(lengths[closedAt], 0);
    zsw_libFreeMemory(buffers[dataAt]);

    EXPECT_EQ(zsw_ipTCPMultiReceive(sockets, buffers, lengths, 2, -1, nullptr, 2000), ZSW_ERR_CONNECTION_LOST);
    EXPECT_EQ(buffers[dataAt], nullptr) << "the reply was handed over once";
    ::close(pairs[dataAt][1]);
    ::close(pairs[0][0]);
    ::close(pairs[1][0]);
  }
}

// A link may only fall back to the endpoints its encryption allows.
TEST(IpChannel, ReconnectStaysWithinTheEncryption) {
  zvsim::SwitchKnobs refusing;
  refusing.udp_only = true;
  zvsim::SwitchPeer peer({}, refusing);
  struct Row {
    std::uint32_t encryption;
    std::vector<int> ports;  // the port after each failed attempt
  };
  const Row rows[] = {{2, {5002, 5002, 5002}}, {1, {5000, 5000}}, {3, {5000, 5002, 5000}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.encryption);
    ZSW_IP_CONTEXT_T c{};
    c.socket_type = ZSW_IP_STREAM;
    c.encryption = row.encryption;
    c.sin_remote.sin_family = AF_INET;
    c.sin_remote.sin_addr.s_addr = addressOf(peer.address());
    c.sin_remote.sin_port = htons(row.encryption == 1 ? 5000 : 5002);
    for (int expected : row.ports) {
      zsw_ipReconnect(&c);
      EXPECT_NE(zsw_ipCheckReconnect(&c), ZSW_SUCCESS);
      EXPECT_EQ(ntohs(c.sin_remote.sin_port), expected);
      EXPECT_EQ(c.connected, 0);
    }
    ::close(c.hsocket);
  }

  // Once the switch listens again the clear port connects.
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.udp_only = false; });
  ZSW_IP_CONTEXT_T c{};
  c.socket_type = ZSW_IP_STREAM;
  c.encryption = 1;
  c.sin_remote.sin_family = AF_INET;
  c.sin_remote.sin_addr.s_addr = addressOf(peer.address());
  c.sin_remote.sin_port = htons(5000);
  ZSW_RESULT_T rc = ZSW_ERR_NO_RESPONSE;
  for (int i = 0; i < 20 && rc != ZSW_SUCCESS; ++i) {
    zsw_ipReconnect(&c);
    rc = zsw_ipCheckReconnect(&c);
  }
  EXPECT_EQ(rc, ZSW_SUCCESS);
  EXPECT_EQ(c.connected, 1);
  EXPECT_TRUE(noopAnswered(&c));
  ::close(c.hsocket);
}

// ---- FTP helpers ---------------------------------------------------------

int connectFrom(const std::string& from, std::uint32_t to, std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = addressOf(from);
  ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = port;
  sa.sin_addr.s_addr = to;
  if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

std::uint16_t portOf(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  return sa.sin_port;
}

TEST(IpFtp, DataConnectionsOnlyFromTheControlPeer) {
  // The control connection: the switch at 127.0.0.1.
  SOCKET server = -1, listener = -1;
  ASSERT_EQ(zsw_ipCreateTCPListenerSocket(addressOf("127.0.0.1"), 0, &server), ZSW_SUCCESS);
  SOCKET control = -1;
  ASSERT_EQ(zsw_ipOpenTCPSocket(addressOf("127.0.0.1"), portOf(server), &control), ZSW_SUCCESS);
  const int switchSide = ::accept(server, nullptr, nullptr);
  ASSERT_GE(switchSide, 0);
  ASSERT_EQ(zsw_ipCreateTCPListenerSocket(addressOf("127.0.0.1"), 0, &listener), ZSW_SUCCESS);

  // A stranger's data connection is closed and the wait runs to its end.
  const int stranger = connectFrom("127.0.0.2", addressOf("127.0.0.1"), portOf(listener));
  ASSERT_GE(stranger, 0);
  std::uint8_t* buffer = nullptr;
  int length = -1;
  SOCKET data = 0;
  EXPECT_EQ(zsw_ipTCPMultiReceive(&control, &buffer, &length, 1, listener, &data, 200), ZSW_ERR_NO_RESPONSE);
  EXPECT_EQ(data, -1);
  char probe;
  EXPECT_EQ(::recv(stranger, &probe, 1, 0), 0) << "the stranger was hung up on";
  ::close(stranger);

  // The switch's own data connection is taken, blocking.
  const int fromSwitch = connectFrom("127.0.0.1", addressOf("127.0.0.1"), portOf(listener));
  ASSERT_GE(fromSwitch, 0);
  EXPECT_EQ(zsw_ipTCPMultiReceive(&control, &buffer, &length, 1, listener, &data, 2000), ZSW_SUCCESS);
  ASSERT_GT(data, 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0);

  // Data on the control connection comes back in a buffer of its size.
  ::send(switchSide, "226 ok\r\n", 8, 0);
  EXPECT_EQ(zsw_ipTCPReceive(control, 2000, &buffer, &length), ZSW_SUCCESS);
  ASSERT_EQ(length, 8);
  EXPECT_EQ(std::memcmp(buffer, "226 ok\r\n", 8), 0);
  zsw_libFreeMemory(buffer);

  // A closed peer is reported, not read as an empty buffer again and again.
  ::close(switchSide);
  EXPECT_EQ(zsw_ipTCPReceive(control, 2000, &buffer, &length), ZSW_ERR_CONNECTION_LOST);
  EXPECT_EQ(zsw_ipTCPReceive(data, 50, &buffer, &length), ZSW_ERR_NO_RESPONSE);

  ::close(fromSwitch);
  zsw_ipCloseTCPSocket(data);
  zsw_ipCloseTCPSocket(control);
  zsw_ipCloseTCPSocket(listener);
  zsw_ipCloseTCPSocket(server);
  EXPECT_EQ(zsw_ipCloseTCPSocket(-1), ZSW_ERR_INVALID_PARAMETER);
  EXPECT_EQ(zsw_ipOpenTCPSocket(addressOf("127.0.0.1"), portOf(server), &control), ZSW_ERR_SOCKET_CONNECT_FAILURE);
}

}  // namespace
