// The ICMP echo engine: replies from the kernel on 127.0.0.1 and ::1 only
// (skipped where raw sockets are refused), its option bounds and
// information lengths, and one table of crafted datagrams fed to the
// matcher without a socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "uapi/ping/ping_engine.h"
#include "zv/host.h"

namespace {

using namespace icmp;

// Probes by opening a raw IPv4 ICMP socket and closing it at once. Any failure counts as refused.
// IPv6 is not probed, so the tests must cope with a failing ::1 themselves.
bool raw_sockets() {
  const int fd = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Owns one ping object for the length of a test. A failed ASSERT returns from the test body early,
// and the destructor still frees the object then.
struct Engine {
  PingObject* obj = ping_construct();
  ~Engine() { ping_destroy(obj); }
};

TEST(PingEngine, LoopbackRepliesThroughTheIterator) {
  if (!raw_sockets()) GTEST_SKIP() << "raw sockets are refused here";
  Engine e;
  double timeout = 2000.0;  // scaled by the sleep seam
  ASSERT_EQ(ping_setopt(e.obj, PING_OPT_TIMEOUT, &timeout), 0);
  ASSERT_EQ(ping_host_add(e.obj, "127.0.0.1"), 0) << ping_get_error(e.obj);
  // A machine without IPv6 may refuse this host, so the result is kept rather than asserted and
  // the expected count below follows it.
  const bool v6 = ping_host_add(e.obj, "::1") == 0;
  EXPECT_EQ(ping_host_add(e.obj, "127.0.0.1"), 0) << "a name added twice keeps one host";
  int hosts = 0;
  for (PingHost* h = ping_iterator_get(e.obj); h != nullptr; h = ping_iterator_next(h)) ++hosts;
  EXPECT_EQ(hosts, v6 ? 2 : 1);
  // The return value is the number of hosts that answered, so equality with the host count means
  // every loopback address replied.
  ASSERT_EQ(ping_send(e.obj), hosts);
  for (PingHost* h = ping_iterator_get(e.obj); h != nullptr; h = ping_iterator_next(h)) {
    // An answer of -1.0 is the engine's mark for no reply. Starting at -5 keeps an unwritten
    // buffer apart from it, and both fail the check below.
    double latency = -5;
    std::size_t len = sizeof latency;
    ASSERT_EQ(ping_iterator_get_info(h, PING_INFO_LATENCY, &latency, &len), 0);
    EXPECT_GE(latency, 0.0);
    int seq = 0;
    // The length is read and written by the call, so it is set again to the size of the next
    // buffer before each query.
    len = sizeof seq;
    ASSERT_EQ(ping_iterator_get_info(h, PING_INFO_SEQUENCE, &seq, &len), 0);
    EXPECT_EQ(seq, 1);
    int ttl = 0;
    len = sizeof ttl;
    ASSERT_EQ(ping_iterator_get_info(h, PING_INFO_RECV_TTL, &ttl, &len), 0);
    // An IPv6 raw socket delivers no IP header with the datagram, so a positive TTL is demanded
    // for IPv4 only.
    if (h->addrfamily == AF_INET) {
      EXPECT_GT(ttl, 0);
    }
    char address[64];
    len = sizeof address;
    ASSERT_EQ(ping_iterator_get_info(h, PING_INFO_ADDRESS, address, &len), 0);
    EXPECT_TRUE(std::string(address) == "127.0.0.1" || std::string(address) == "::1") << address;
  }
  EXPECT_EQ(ping_host_remove(e.obj, "127.0.0.1"), 0);
  // The first removal took the only host of that name, although it was added twice. The second one
  // fails and leaves its message on the object.
  EXPECT_EQ(ping_host_remove(e.obj, "127.0.0.1"), -1);
  EXPECT_STREQ(ping_get_error(e.obj), "ping_host_remove: Host not found");
}

// In a network namespace of its own the loopback is down: the request
// counts as sent, the wait times out, the host is dropped without latency.
TEST(PingEngine, NoReplyWithinTheTimeout) {
  if (!raw_sockets()) GTEST_SKIP() << "raw sockets are refused here";
  // unshare changes the network of the calling process, so it runs in a child and the other tests
  // keep their loopback.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // Assertions made in the child would not reach the parent's results, so the outcome travels as
  // an exit status: 77 for skip, 0 for success, 1 for failure. _exit keeps the child from running
  // the parent's exit handlers and flushing its buffers a second time.
  if (child == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    PingObject* obj = ping_construct();
    double timeout = 100.0;  // scaled by the sleep seam
    // The chain stops at the first false term, and its order matters: dropped is read after each
    // send and goes from 1 to 2, so it adds up over sends instead of starting again.
    int ok = ping_setopt(obj, PING_OPT_TIMEOUT, &timeout) == 0 && ping_host_add(obj, "127.0.0.1") == 0 &&
             ping_send(obj) == 0 && obj->head->dropped == 1 && obj->head->latency == -1.0 && ping_send(obj) == 0 &&
             obj->head->dropped == 2;
    ping_destroy(obj);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS has a meaning only for a child that exited by itself, so a child killed by a
  // signal must fail here first.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace can be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PingEngine, NoHostsNoWait) {
  Engine e;
  EXPECT_EQ(ping_send(e.obj), 0);
  EXPECT_EQ(ping_send(nullptr), -1);
}

TEST(PingEngine, OptionBounds) {
  Engine e;
  // The rows run in order on one object, and kept is the value the object holds after the call.
  // TTL 0 and 256 are refused and leave the initial 255; 64 then replaces it. Family 7 is refused
  // and leaves 0.
  struct IntCase {
    int option, value, result, kept;
  } ints[] = {{PING_OPT_TTL, 0, -1, 255}, {PING_OPT_TTL, 256, -1, 255}, {PING_OPT_TTL, 64, 0, 64},
              {PING_OPT_AF, 7, -1, 0},    {PING_OPT_AF, AF_INET6, 0, AF_INET6}, {PING_OPT_AF, AF_INET, 0, AF_INET}};
  for (const IntCase& c : ints) {
    int v = c.value;
    EXPECT_EQ(ping_setopt(e.obj, c.option, &v), c.result) << c.option << " " << c.value;
    EXPECT_EQ(c.option == PING_OPT_TTL ? e.obj->ttl : e.obj->addrfamily, c.kept);
  }
  double t = -0.5;
  EXPECT_EQ(ping_setopt(e.obj, PING_OPT_TIMEOUT, &t), -1);
  EXPECT_EQ(e.obj->timeout, 1.0);
  // An option the engine does not know gives -2, which a caller can tell from the -1 of a bad or
  // null value.
  EXPECT_EQ(ping_setopt(e.obj, 0x40, &t), -2);
  EXPECT_EQ(ping_setopt(e.obj, PING_OPT_TIMEOUT, nullptr), -1);
  char data[] = "payload";
  EXPECT_EQ(ping_setopt(e.obj, PING_OPT_DATA, data), 0);
  EXPECT_STREQ(e.obj->data, "payload");
  char source[] = "127.0.0.1";
  EXPECT_EQ(ping_setopt(e.obj, PING_OPT_SOURCE, source), 0);
  EXPECT_EQ(e.obj->addrfamily, AF_INET);
  EXPECT_NE(e.obj->srcaddr, nullptr);
  // Family 0 is accepted, unlike 7 in the table above, and it still clears the source address set
  // just before.
  int af = 0;
  EXPECT_EQ(ping_setopt(e.obj, PING_OPT_AF, &af), 0);
  EXPECT_EQ(e.obj->srcaddr, nullptr) << "a family drops the source address";
}

TEST(PingEngine, DeviceOptionByKernel) {
  // The argument is a code as CheckESXOSType returns it: 1 for VMkernel, 2 for another kernel. The
  // value 0, which is neither, gets the same answer as 2.
  EXPECT_EQ(bind_to_device_option(1), 4118);
  EXPECT_EQ(bind_to_device_option(2), 25);
  EXPECT_EQ(bind_to_device_option(0), 25);
  // The kernel's name through the host identity seam.
  struct utsname u{};
  ASSERT_EQ(zv::host_uname(&u), 0);
  EXPECT_EQ(CheckESXOSType(), std::string(u.sysname) == "VMkernel" ? 1 : 2);
}

// ---- the matcher, without sockets ----

struct FakeHost {
  // The host points at the timer and address beside it, so a FakeHost must stay where it was
  // built: a copy would still point into the original.
  PingHost host{};
  struct timeval timer{};
  struct sockaddr_storage addr{};
  // The name pointer is kept and not copied, so the text must outlive the object, as a string
  // literal does. The sequence is the number of the next request; the one outstanding is one less.
  explicit FakeHost(const char* ip, int ident, int sequence) {
    host.name = host.hostname = const_cast<char*>(ip);
    host.timer = &timer;
    host.addr = &addr;
    host.ident = ident;
    host.sequence = sequence;
    host.recv_ttl = -1;
    if (std::strchr(ip, ':') != nullptr) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      a->sin6_family = AF_INET6;
      inet_pton(AF_INET6, ip, &a->sin6_addr);
      host.addrfamily = AF_INET6;
      host.addrlen = sizeof(sockaddr_in6);
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      a->sin_family = AF_INET;
      inet_pton(AF_INET, ip, &a->sin_addr);
      host.addrfamily = AF_INET;
      host.addrlen = sizeof(sockaddr_in);
    }
    // A nonzero send time marks a request as outstanding. With zero here no crafted reply would
    // match.
    timer.tv_sec = 1;
  }
};

// Builds an IPv4 datagram with an echo message of 28 bytes: 8 of ICMP header and 20 of zero
// payload. Five header words give 20 + 28 = 48 bytes, seven give 56.
std::vector<std::uint8_t> v4_reply(std::uint8_t type, std::uint16_t ident, std::uint16_t seq, bool good_sum = true,
                                   std::uint8_t ihl_words = 5) {
  std::vector<std::uint8_t> d(ihl_words * 4 + 28, 0);
  d[0] = static_cast<std::uint8_t>(0x40 | ihl_words);
  d[8] = 61;  // TTL
  std::uint8_t* icmp = d.data() + ihl_words * 4;
  icmp[0] = type;
  // Identifier and sequence go in network byte order: 0x1234 becomes 0x12, 0x34.
  icmp[4] = static_cast<std::uint8_t>(ident >> 8);
  icmp[5] = static_cast<std::uint8_t>(ident);
  icmp[6] = static_cast<std::uint8_t>(seq >> 8);
  icmp[7] = static_cast<std::uint8_t>(seq);
  // The sum is taken while its own field is still zero, so it must come after the other fields are
  // filled in.
  std::uint16_t sum = ping_icmp4_checksum(icmp, 28);
  // Flips one bit in each byte, so the sum is wrong whichever byte order it is read in.
  if (!good_sum) sum ^= 0x0101;
  std::memcpy(icmp + 2, &sum, 2);
  return d;
}

sockaddr_storage source(const char* ip) {
  sockaddr_storage s{};
  if (std::strchr(ip, ':') != nullptr) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&s);
    a->sin6_family = AF_INET6;
    inet_pton(AF_INET6, ip, &a->sin6_addr);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&s);
    a->sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a->sin_addr);
  }
  return s;
}

TEST(PingMatcher, CraftedDatagrams) {
  FakeHost v4("127.0.0.1", 0x1234, 5);  // request 4 outstanding
  FakeHost v6("::1", 0x1234, 5);
  PingObject obj{};
  obj.head = &v4.host;
  v4.host.next = &v6.host;
  // An ICMPv6 datagram starts at the ICMP header, with no IP header before it: type 129 is the
  // echo reply, bytes 4 and 5 hold the identifier, 6 and 7 the sequence. The checksum stays zero
  // and the matcher must accept it.
  std::vector<std::uint8_t> v6ok(8, 0);
  v6ok[0] = 129;
  v6ok[4] = 0x12;
  v6ok[5] = 0x34;
  v6ok[7] = 4;
  std::vector<std::uint8_t> v6code = v6ok;
  v6code[1] = 1;
  // Each refused row departs from a good reply in one respect. Cutting 48 bytes to 40 removes only
  // zeros and leaves the sum valid, so the length alone must refuse it. A first byte of 0x4F
  // claims 15 words, 60 bytes, in a datagram of 48.
  struct Case {
    const char* name;
    int family;
    std::vector<std::uint8_t> bytes;
    const char* from;
    PingHost* expected;
  } cases[] = {
      {"a reply to the outstanding request", AF_INET, v4_reply(0, 0x1234, 4), "127.0.0.1", &v4.host},
      {"IP options before the ICMP part", AF_INET, v4_reply(0, 0x1234, 4, true, 7), "127.0.0.1", &v4.host},
      {"an older sequence", AF_INET, v4_reply(0, 0x1234, 3), "127.0.0.1", nullptr},
      {"another identifier", AF_INET, v4_reply(0, 0x1235, 4), "127.0.0.1", nullptr},
      {"a request, not a reply", AF_INET, v4_reply(8, 0x1234, 4), "127.0.0.1", nullptr},
      {"a bad checksum", AF_INET, v4_reply(0, 0x1234, 4, false), "127.0.0.1", nullptr},
      {"another source", AF_INET, v4_reply(0, 0x1234, 4), "127.0.0.2", nullptr},
      {"too short", AF_INET, [] { auto d = v4_reply(0, 0x1234, 4); d.resize(40); return d; }(), "127.0.0.1", nullptr},
      {"header length past the datagram", AF_INET, [] { auto d = v4_reply(0, 0x1234, 4); d[0] = 0x4F; return d; }(),
       "127.0.0.1", nullptr},
      {"an IPv6 reply", AF_INET6, v6ok, "::1", &v6.host},
      {"an IPv6 reply of another code", AF_INET6, v6code, "::1", nullptr},
      {"an IPv6 reply from another source", AF_INET6, v6ok, "::2", nullptr},
      {"seven bytes", AF_INET6, std::vector<std::uint8_t>(v6ok.begin(), v6ok.begin() + 7), "::1", nullptr},
  };
  for (const Case& c : cases) {
    const sockaddr_storage from = source(c.from);
    // Reset for each case, so the 61 checked below must come from this datagram and not from an
    // earlier match.
    v4.host.recv_ttl = -1;
    PingHost* got = ping_match_reply(&obj, c.family, c.bytes.data(), c.bytes.size(),
                                     reinterpret_cast<const sockaddr*>(&from), sizeof from);
    EXPECT_EQ(got, c.expected) << c.name;
    if (got == &v4.host) {
      EXPECT_EQ(v4.host.recv_ttl, 61) << c.name;
    }
  }
  // No request outstanding: nothing matches.
  v4.timer = timeval{};
  const sockaddr_storage from = source("127.0.0.1");
  // The same datagram matched as the first row of the table, so only the cleared timer can explain
  // the null answer.
  const auto d = v4_reply(0, 0x1234, 4);
  EXPECT_EQ(ping_match_reply(&obj, AF_INET, d.data(), d.size(), reinterpret_cast<const sockaddr*>(&from), sizeof from),
            nullptr);
}

TEST(PingMatcher, InformationLengths) {
  FakeHost h("127.0.0.1", 0xBEEF, 2);
  char name[] = "127.0.0.1";
  char data[] = "abc";
  h.host.data = data;
  h.host.name = h.host.hostname = name;
  // A zero length with a null buffer asks for the size: the call fails with ENOMEM and stores 10,
  // nine characters and the terminator.
  std::size_t len = 0;
  EXPECT_EQ(ping_iterator_get_info(&h.host, PING_INFO_USERNAME, nullptr, &len), ENOMEM);
  EXPECT_EQ(len, sizeof name);
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  // The data item counts no terminator, so three bytes are enough for abc and the fourth byte
  // keeps its x.
  len = 3;
  EXPECT_EQ(ping_iterator_get_info(&h.host, PING_INFO_DATA, buffer, &len), 0);
  EXPECT_EQ(std::string(buffer, 4), "abcx") << "no terminating zero";
  // Nine bytes hold the characters but not the terminator, which the name item does count, so the
  // call must refuse.
  len = std::strlen(name);
  EXPECT_EQ(ping_iterator_get_info(&h.host, PING_INFO_USERNAME, buffer, &len), ENOMEM);
  std::uint16_t ident = 0;
  len = sizeof ident;
  EXPECT_EQ(ping_iterator_get_info(&h.host, PING_INFO_IDENT, &ident, &len), 0);
  EXPECT_EQ(ident, 0xBEEF);
  len = 0;
  // The address item answers a length of zero with EINVAL, not with the ENOMEM and needed size
  // that the name item gives.
  EXPECT_EQ(ping_iterator_get_info(&h.host, PING_INFO_ADDRESS, nullptr, &len), EINVAL);
  len = sizeof buffer;
  EXPECT_EQ(ping_iterator_get_info(&h.host, 11, buffer, &len), EINVAL);
  EXPECT_EQ(ping_iterator_get_info(&h.host, PING_INFO_DATA, nullptr, &len), -1);
  EXPECT_EQ(ping_iterator_get_info(nullptr, PING_INFO_DATA, buffer, &len), -1);
}

}  // namespace
