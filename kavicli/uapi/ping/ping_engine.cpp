// The ICMP echo engine of the NIC ping test. Replies are outside input: the
// IP header length, the ICMP length, type, code and checksum are checked
// before anything is matched, and a reply counts only from its host's address.
#include "uapi/ping/ping_engine.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/select.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zv/clock.h"
#include "zv/host.h"

namespace icmp {
namespace {

// Sends one echo request to each host on a PingObject's list and waits, up to a timeout, for the
// replies. Source, device and family must be set before ping_host_add, which resolves the name and
// opens a raw socket with them; ping_send then runs one cycle, and the iterator functions read its
// results. A host's timer is the state that ties these together: nonzero means that a request is
// outstanding, and it is cleared by a reply or when the host is given up. Sequence, identifier and
// address decide which host a reply belongs to.
constexpr const char* kDefaultData = "zv adapter provider echo request payload";
// Also bounds the checksum copy in ping_match_reply, since receive_one reads no more than this.
constexpr std::size_t kBuffer = 4096;
bool g_seeded = false;

int host_lookup(const char* node, const struct addrinfo* hints, struct addrinfo** res) {
  return getaddrinfo(node, nullptr, hints, res);
}
// The results are released with freeaddrinfo, so a replacement must return lists which that
// function can free.
std::atomic<PingLookup> g_lookup{&host_lookup};

// Trace lines of the engine's steps go to standard output.
#define PING_TRACE(...)                                       \
  do {                                                        \
    std::printf("%s[%4i]: %-20s: ", "ping", __LINE__, __func__); \
    std::printf(__VA_ARGS__);                                 \
    std::printf("\n");                                        \
  } while (0)

// Each new message overwrites the last one, and a long one is cut to the field.
void set_errno(PingObject* obj, int err) {
  const char* m = std::strerror(err);
  std::snprintf(obj->errmsg, sizeof obj->errmsg, "%s", m != nullptr ? m : "strerror_r did not return an error message");
}
void set_error(PingObject* obj, const char* step, const char* message) {
  std::snprintf(obj->errmsg, sizeof obj->errmsg, "%s: %s", step, message);
}

char* dup_text(const char* s) { return s != nullptr ? strdup(s) : nullptr; }

// Copes with a partly built host, since free takes null and an unopened socket is -1. The timer
// and address lie inside the host's own block and go with it. The context is the caller's and must
// be released before this.
void free_host(PingHost* h) {
  if (h == nullptr) return;
  if (h->fd >= 0) close(h->fd);
  std::free(h->name);
  std::free(h->hostname);
  std::free(h->data);
  std::free(h);
}

PingHost* alloc_host() {
  // The host record carries its timer and address storage in one block.
  const std::size_t size = sizeof(PingHost) + sizeof(struct timeval) + sizeof(struct sockaddr_storage);
  auto* block = static_cast<std::uint8_t*>(std::calloc(1, size));
  if (block == nullptr) return nullptr;
  auto* h = reinterpret_cast<PingHost*>(block);
  h->timer = reinterpret_cast<struct timeval*>(block + sizeof(PingHost));
  h->addr = reinterpret_cast<struct sockaddr_storage*>(block + sizeof(PingHost) + sizeof(struct timeval));
  h->addrlen = sizeof(struct sockaddr_storage);
  // The zeroed block would otherwise name descriptor 0, which free_host would close.
  h->fd = -1;
  // A negative latency means that no reply has come; ping_send restores this value in each cycle.
  h->latency = -1.0;
  h->recv_ttl = -1;
  // Only 16 bits fit the identifier field of the request.
  h->ident = ping_get_ident() & 0xFFFF;
  return h;
}

// Gives 0 when set, -1 when the system refuses, and -2 for a family that is neither IPv4 nor IPv6.
int set_ttl(PingHost* h, int ttl) {
  if (h->addrfamily == AF_INET) {
    PING_TRACE("Setting TTLv4 to %i", ttl);
    return setsockopt(h->fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
  }
  if (h->addrfamily == AF_INET6) {
    PING_TRACE("Setting TTLv6 to %i", ttl);
    return setsockopt(h->fd, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &ttl, sizeof ttl);
  }
  return -2;
}

// later - earlier, false when later is the earlier one.
bool time_diff(const struct timeval& later, const struct timeval& earlier, struct timeval* out) {
  if (later.tv_sec < earlier.tv_sec || (later.tv_sec == earlier.tv_sec && later.tv_usec < earlier.tv_usec))
    return false;
  out->tv_sec = later.tv_sec - earlier.tv_sec;
  out->tv_usec = later.tv_usec - earlier.tv_usec;
  // Borrows a second when the microseconds go below zero: 5.100000 - 3.900000 first gives 2 s and
  // -800000 us, then 1 s and 200000 us.
  while (out->tv_usec < 0) {
    out->tv_usec += 1000000;
    --out->tv_sec;
  }
  return true;
}

// Compares the bare addresses only; port and IPv6 scope take no part. The length is checked before
// the address is read as its family's type.
bool same_address(const PingHost* h, const struct sockaddr* from, socklen_t fromlen) {
  if (from == nullptr) return false;
  if (h->addrfamily == AF_INET && from->sa_family == AF_INET && fromlen >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    return reinterpret_cast<const sockaddr_in*>(h->addr)->sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(from)->sin_addr.s_addr;
  }
  if (h->addrfamily == AF_INET6 && from->sa_family == AF_INET6 &&
      fromlen >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(h->addr)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(from)->sin6_addr, sizeof(in6_addr)) == 0;
  }
  return false;
}

std::uint16_t read_be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Builds and sends one request. It gives 0 when the request counts as sent and -1 when it does
// not; in that case the timer is left zero, so no reply is awaited.
int send_one(PingObject* obj, PingHost* h) {
  std::uint8_t buf[kBuffer] = {};
  std::size_t len = 0;
  const std::size_t data_len = h->data != nullptr ? std::strlen(h->data) : 0;
  if (h->addrfamily == AF_INET) {
    PING_TRACE("Sending ICMPv4 echo request to `%s'", h->hostname);
    // The text starts at byte 28, after the 8-byte ICMP header and 20 bytes left zero, so at most
    // 4068 characters fit. ping_match_reply relies on this by demanding at least 28 ICMP bytes in
    // a reply.
    const std::size_t n = data_len < kBuffer - 28 ? data_len : kBuffer - 28;
    buf[0] = 8;
    buf[4] = static_cast<std::uint8_t>(h->ident >> 8);
    buf[5] = static_cast<std::uint8_t>(h->ident);
    buf[6] = static_cast<std::uint8_t>(h->sequence >> 8);
    buf[7] = static_cast<std::uint8_t>(h->sequence);
    std::memcpy(buf + 28, h->data, n);
    len = 28 + n;
    // Must come after all other bytes are in place and while bytes 2 and 3 are still zero, as the
    // sum covers the whole message.
    const std::uint16_t sum = ping_icmp4_checksum(buf, len);
    std::memcpy(buf + 2, &sum, 2);
    PING_TRACE("Sending ICMPv4 package with ID 0x%04x", h->ident);
  } else {
    // No checksum is filled in here: for raw ICMPv6 sockets the kernel computes it.
    PING_TRACE("Sending ICMPv6 echo request to `%s'", h->hostname);
    const std::size_t n = data_len < kBuffer - 8 ? data_len : kBuffer - 8;
    buf[0] = 128;
    buf[4] = static_cast<std::uint8_t>(h->ident >> 8);
    buf[5] = static_cast<std::uint8_t>(h->ident);
    buf[6] = static_cast<std::uint8_t>(h->sequence >> 8);
    buf[7] = static_cast<std::uint8_t>(h->sequence);
    std::memcpy(buf + 8, h->data, n);
    len = 8 + n;
    PING_TRACE("Sending ICMPv6 package with ID 0x%04x", h->ident);
  }
  // Taken right before the send, this is both the start of the latency and the mark that a reply
  // is awaited.
  if (gettimeofday(h->timer, nullptr) != 0) {
    std::fprintf(stderr, "ping_sendto: %s\n", std::strerror(errno));
    *h->timer = timeval{};
    return -1;
  }
  const ssize_t rc = sendto(h->fd, buf, len, 0, reinterpret_cast<const sockaddr*>(h->addr), h->addrlen);
  PING_TRACE("sendto: status = %i", static_cast<int>(rc));
  if (rc < 0) {
    const int err = errno;
    // An unreachable host counts as sent: its timer stays set, so it ends as a timeout instead of
    // failing the cycle for the other hosts.
    if (err == EHOSTUNREACH || err == ENETUNREACH) return 0;
    set_errno(obj, err);
    std::fprintf(stderr, "ping_sendto: %s\n", std::strerror(err));
    *h->timer = timeval{};
    return -1;
  }
  return 0;
}

// Reads one datagram from ph's socket. A raw socket may see replies meant for other hosts, so the
// latency goes to the matched host h, which need not be ph.
int receive_one(PingObject* obj, PingHost* ph, const struct timeval& now) {
  std::uint8_t buf[kBuffer];
  struct sockaddr_storage from{};
  socklen_t fromlen = sizeof from;
  const ssize_t n = recvfrom(ph->fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromlen);
  if (n < 0) {
    PING_TRACE("recvfrom: %s", std::strerror(errno));
    return -1;
  }
  PING_TRACE("Read %zi bytes from fd = %i", static_cast<std::ptrdiff_t>(n), ph->fd);
  PingHost* h = ping_match_reply(obj, ph->addrfamily, buf, static_cast<std::size_t>(n),
                                 reinterpret_cast<sockaddr*>(&from), fromlen);
  // The timer stays set after a foreign or malformed packet, so ping_send goes on waiting for the
  // real reply.
  if (h == nullptr) return -1;
  struct timeval diff{};
  // If the clock was set back past the send time, no latency can be told and the host is given up
  // for this cycle.
  if (!time_diff(now, *h->timer, &diff)) {
    *h->timer = timeval{};
    return -1;
  }
  PING_TRACE("diff: %12i.%06i", static_cast<int>(diff.tv_sec), static_cast<int>(diff.tv_usec));
  // In milliseconds: 0 s and 12345 us give 12.345.
  h->latency = static_cast<double>(diff.tv_sec) * 1000.0 + static_cast<double>(diff.tv_usec) / 1000.0;
  *h->timer = timeval{};
  return 0;
}

}  // namespace

// The Internet checksum: the complement of the 16-bit words' sum with the carries added back in.
// Words are summed in memory order, so the result is to be stored with memcpy, without a byte
// swap.
std::uint16_t ping_icmp4_checksum(const std::uint8_t* data, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < length; i += 2) {
    std::uint16_t word;
    std::memcpy(&word, data + i, 2);
    sum += word;
  }
  if (length % 2 == 1) sum += data[length - 1];
  // One fold can itself carry, hence the second: 0x2FFFE becomes 0x2 + 0xFFFE = 0x10000, then
  // 0x10001, whose low half 0x0001 gives the result 0xFFFE.
  sum = (sum >> 16) + (sum & 0xFFFF);
  sum += sum >> 16;
  return static_cast<std::uint16_t>(~sum);
}

// Seeds rand once for the whole process. If the seed cannot be read in full, the number still
// comes from rand and the next call tries again.
int ping_get_ident() {
  if (!g_seeded) {
    const int fd = open("/dev/urandom", O_RDONLY);
    if (fd < 0) {
      PING_TRACE("open (/dev/urandom): %s", std::strerror(errno));
    } else {
      unsigned int seed = 0;
      if (read(fd, &seed, sizeof seed) == static_cast<ssize_t>(sizeof seed)) {
        PING_TRACE("Random seed:   %#x", seed);
        std::srand(seed);
        g_seeded = true;
      }
      close(fd);
    }
  }
  const int r = std::rand();
  PING_TRACE("Random number: %#x", r);
  return r;
}

// Returns the lookup used before, so that a caller can put it back; null selects the system's own.
PingLookup ping_set_lookup(PingLookup lookup) { return g_lookup.exchange(lookup != nullptr ? lookup : &host_lookup); }

// Gives 1 on VMkernel, 2 on another system and 0 when the name cannot be read.
// bind_to_device_option treats 0 like 2.
int CheckESXOSType() {
  struct utsname u{};
  if (zv::host_uname(&u) != 0) return 0;
  return std::strncmp(u.sysname, "VMkernel", sizeof u.sysname) == 0 ? 1 : 2;
}

int bind_to_device_option(int os_type) { return os_type == 1 ? 4118 : SO_BINDTODEVICE; }

PingObject* ping_construct() {
  auto* obj = static_cast<PingObject*>(std::calloc(1, sizeof(PingObject)));
  if (obj == nullptr) return nullptr;
  obj->timeout = 1.0;
  obj->ttl = 255;
  obj->addrfamily = AF_UNSPEC;
  // If this copy fails, data stays null and ping_host_add uses the default text itself.
  obj->data = dup_text(kDefaultData);
  return obj;
}

// Frees the hosts with their sockets, but not their contexts, which the caller has to take back
// first.
void ping_destroy(PingObject* obj) {
  if (obj == nullptr) return;
  for (PingHost* h = obj->head; h != nullptr;) {
    PingHost* next = h->next;
    free_host(h);
    h = next;
  }
  std::free(obj->data);
  std::free(obj->srcaddr);
  std::free(obj->device);
  std::free(obj);
}

// The option decides how value is read: a double for the timeout, an int for TTL and family, a
// terminated string for the rest. Gives -1 for a refused value and -2 for an unknown option.
int ping_setopt(PingObject* obj, int option, void* value) {
  if (obj == nullptr || value == nullptr) return -1;
  switch (option) {
    case PING_OPT_TIMEOUT:
      obj->timeout = *static_cast<double*>(value);
      if (obj->timeout < 0.0) {
        obj->timeout = 1.0;
        return -1;
      }
      return 0;
    case PING_OPT_TTL: {
      const int ttl = *static_cast<int*>(value);
      // An out-of-range TTL resets the stored one to 255 and leaves the sockets of existing hosts
      // as they are.
      if (ttl < 1 || ttl > 255) {
        obj->ttl = 255;
        return -1;
      }
      obj->ttl = ttl;
      int rc = 0;
      // Hosts already added are updated at once; later ones get the stored value in ping_host_add.
      for (PingHost* h = obj->head; h != nullptr; h = h->next)
        if (set_ttl(h, ttl) != 0) rc = -1;
      return rc;
    }
    case PING_OPT_AF: {
      const int af = *static_cast<int*>(value);
      // A source address belongs to one family, so choosing a family drops it. Set the family
      // first and the source after it.
      std::free(obj->srcaddr);
      obj->srcaddr = nullptr;
      obj->srcaddrlen = 0;
      if (af != AF_UNSPEC && af != AF_INET && af != AF_INET6) {
        obj->addrfamily = AF_UNSPEC;
        return -1;
      }
      obj->addrfamily = af;
      return 0;
    }
    case PING_OPT_DATA: {
      // Copied before the old text is released, so a failed copy keeps the old one. Hosts already
      // added have their own copy and are not changed.
      char* copy = dup_text(static_cast<const char*>(value));
      if (copy == nullptr) return -1;
      std::free(obj->data);
      obj->data = copy;
      return 0;
    }
    case PING_OPT_SOURCE: {
      if (obj->addrfamily != AF_UNSPEC) PING_TRACE("Resetting obj->addrfamily to AF_UNSPEC.");
      obj->addrfamily = AF_UNSPEC;
      struct addrinfo hints{};
      struct addrinfo* res = nullptr;
      const int rc = g_lookup.load()(static_cast<const char*>(value), &hints, &res);
      if (rc != 0) {
        set_error(obj, "getaddrinfo", rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc));
        return -1;
      }
      if (res->ai_next != nullptr) PING_TRACE("hostname = `%s' is ambiguous.", static_cast<const char*>(value));
      if (obj->srcaddr == nullptr) {
        // Sized for the largest address type, so the same storage can be reused when a later
        // source is of the other family.
        obj->srcaddr = static_cast<sockaddr*>(std::calloc(1, sizeof(sockaddr_storage)));
        if (obj->srcaddr == nullptr) {
          freeaddrinfo(res);
          return -1;
        }
      }
      std::memset(obj->srcaddr, 0, sizeof(sockaddr_storage));
      std::memcpy(obj->srcaddr, res->ai_addr, res->ai_addrlen);
      obj->srcaddrlen = res->ai_addrlen;
      // The source's family becomes the one that ping_host_add resolves hosts in, so that the bind
      // there can work.
      obj->addrfamily = res->ai_family;
      freeaddrinfo(res);
      return 0;
    }
    // Only stored here; a socket is bound to the device when its host is added.
    case PING_OPT_DEVICE: {
      char* copy = dup_text(static_cast<const char*>(value));
      if (copy == nullptr) return -1;
      std::free(obj->device);
      obj->device = copy;
      return 0;
    }
    default:
      return -2;
  }
}

// Resolves the name, opens a socket on the first address that works, and appends the host. It
// returns 0 if the host was added or is already listed, else -1 with nothing left behind.
int ping_host_add(PingObject* obj, const char* host) {
  if (obj == nullptr || host == nullptr) return -1;
  PING_TRACE("host = %s", host);
  // Compared by the name as given, ignoring case; two names of one address make two hosts.
  for (PingHost* h = obj->head; h != nullptr; h = h->next)
    if (strcasecmp(h->name, host) == 0) return 0;
  PingHost* ph = alloc_host();
  // The chain stops at the first failed allocation; the remaining pointers are still null from
  // calloc, so free_host can take the host as it is.
  if (ph == nullptr || (ph->name = strdup(host)) == nullptr || (ph->hostname = strdup(host)) == nullptr ||
      (ph->data = strdup(obj->data != nullptr ? obj->data : kDefaultData)) == nullptr) {
    PING_TRACE("Out of memory!");
    set_errno(obj, errno != 0 ? errno : ENOMEM);
    free_host(ph);
    return -1;
  }
  struct addrinfo hints{};
  hints.ai_flags = AI_CANONNAME;
  hints.ai_family = obj->addrfamily;
  // One socket type keeps the lookup from listing the same address once for each type.
  hints.ai_socktype = SOCK_RAW;
  struct addrinfo* res = nullptr;
  const int rc = g_lookup.load()(host, &hints, &res);
  if (rc != 0) {
    PING_TRACE("getaddrinfo failed");
    set_error(obj, "getaddrinfo", rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc));
    free_host(ph);
    return -1;
  }
  if (res == nullptr) set_error(obj, "getaddrinfo", "No hosts returned");
  // An address that fails a step is skipped with its error noted, and the next is tried. A message
  // may therefore remain although a later address succeeds.
  for (struct addrinfo* ai = res; ai != nullptr; ai = ai->ai_next) {
    int proto = 0;
    if (ai->ai_family == AF_INET) {
      proto = IPPROTO_ICMP;
    } else if (ai->ai_family == AF_INET6) {
      proto = IPPROTO_ICMPV6;
    } else {
      char msg[64];
      std::snprintf(msg, sizeof msg, "Unknown `ai_family': %i", ai->ai_family);
      set_error(obj, "getaddrinfo", msg);
      continue;
    }
    const int fd = socket(ai->ai_family, SOCK_RAW, proto);
    if (fd < 0) {
      PING_TRACE("socket: %s", std::strerror(errno));
      set_errno(obj, errno);
      continue;
    }
    if (obj->srcaddr != nullptr && bind(fd, obj->srcaddr, obj->srcaddrlen) != 0) {
      PING_TRACE("bind: %s", std::strerror(errno));
      set_errno(obj, errno);
      close(fd);
      continue;
    }
    if (obj->device != nullptr &&
        setsockopt(fd, SOL_SOCKET, bind_to_device_option(CheckESXOSType()), obj->device,
                   static_cast<socklen_t>(std::strlen(obj->device) + 1)) != 0) {
      PING_TRACE("setsockopt: %s", std::strerror(errno));
      set_errno(obj, errno);
      close(fd);
      continue;
    }
    // The host is changed only once the socket is fully set up, so a skipped address leaves no
    // trace in it.
    std::memcpy(ph->addr, ai->ai_addr, ai->ai_addrlen);
    ph->addrlen = ai->ai_addrlen;
    ph->addrfamily = ai->ai_family;
    // The canonical name comes with the first entry of the list only, so if that address is
    // skipped the name stays as given.
    if (ai->ai_canonname != nullptr && std::strcmp(ph->hostname, ai->ai_canonname) != 0) {
      PING_TRACE("ph->hostname = %s; ai_ptr->ai_canonname = %s;", ph->hostname, ai->ai_canonname);
      char* canon = strdup(ai->ai_canonname);
      if (canon != nullptr) {
        std::free(ph->hostname);
        ph->hostname = canon;
      }
    }
    if (ai->ai_family == AF_INET) {
      const int on = 1;
      setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
    }
    ph->fd = fd;
    break;
  }
  if (res != nullptr) freeaddrinfo(res);
  // Still -1 when no address got through all the steps.
  if (ph->fd < 0) {
    free_host(ph);
    return -1;
  }
  // Appended at the end, so the iterators give hosts in the order they were added.
  PingHost** tail = &obj->head;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = ph;
  // A refused TTL does not undo the add; the host then keeps the system's default.
  set_ttl(ph, obj->ttl);
  return 0;
}

int ping_host_remove(PingObject* obj, const char* host) {
  if (obj == nullptr || host == nullptr) return -1;
  // Walks the links rather than the hosts, so that removing the first needs no special case. The
  // host's context is not released.
  for (PingHost** p = &obj->head; *p != nullptr; p = &(*p)->next) {
    if (strcasecmp((*p)->name, host) == 0) {
      PingHost* h = *p;
      *p = h->next;
      free_host(h);
      return 0;
    }
  }
  set_error(obj, "ping_host_remove", "Host not found");
  return -1;
}

// Finds the host whose outstanding request this packet answers, or null. It leaves the timer set,
// as receive_one needs it for the latency, but does store the TTL of an IPv4 reply.
PingHost* ping_match_reply(PingObject* obj, int family, const std::uint8_t* buffer, std::size_t length,
                           const struct sockaddr* from, socklen_t fromlen) {
  std::uint16_t ident = 0, seq = 0;
  int ttl = -1;
  if (family == AF_INET) {
    if (length < 20) return nullptr;
    // Raw IPv4 sockets deliver the IP header too. Its low four bits count 4-byte words: a first
    // byte of 0x45 gives 20, and then at least 48 bytes are needed in all.
    const std::size_t ihl = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
    if (ihl < 20 || length < ihl + 28) return nullptr;
    const std::uint8_t* icmp = buffer + ihl;
    const std::size_t icmp_len = length - ihl;
    // Type 0 is the echo reply. Pinging one of the machine's own addresses also delivers the
    // request, type 8, which ends here.
    if (icmp[0] != 0) {
      PING_TRACE("Unexpected ICMP type: %i", icmp[0]);
      return nullptr;
    }
    // The sum is taken over a copy, as the checksum field must be zero for it and the caller's
    // buffer is const.
    std::uint8_t copy[kBuffer];
    std::memcpy(copy, icmp, icmp_len);
    std::uint16_t got = 0;
    std::memcpy(&got, copy + 2, 2);
    copy[2] = copy[3] = 0;
    const std::uint16_t calc = ping_icmp4_checksum(copy, icmp_len);
    if (got != calc) {
      PING_TRACE("Checksum missmatch: Got 0x%04x, calculated 0x%04x", got, calc);
      return nullptr;
    }
    ident = read_be16(icmp + 4);
    seq = read_be16(icmp + 6);
    ttl = buffer[8];
  } else if (family == AF_INET6) {
    // Raw IPv6 sockets deliver no IP header, so the ICMP message starts at byte 0, and no TTL is
    // known from it.
    if (length < 8) return nullptr;
    if (buffer[0] != 129) {
      PING_TRACE("Unexpected ICMP type: %02x", buffer[0]);
      return nullptr;
    }
    if (buffer[1] != 0) {
      PING_TRACE("Unexpected ICMP code: %02x", buffer[1]);
      return nullptr;
    }
    ident = read_be16(buffer + 4);
    seq = read_be16(buffer + 6);
  } else {
    PING_TRACE("ping_receive_one: Unknown address family %i.", family);
    return nullptr;
  }
  for (PingHost* h = obj->head; h != nullptr; h = h->next) {
    if (h->addrfamily != family) continue;
    PING_TRACE("hostname = %s, ident = 0x%04x, seq = %i", h->hostname, h->ident, h->sequence - 1);
    // No request is outstanding, so a duplicate or late reply cannot count a second time.
    if (h->timer->tv_sec == 0 && h->timer->tv_usec == 0) continue;
    if (static_cast<std::uint16_t>(h->ident) != ident) continue;
    // ping_send has already advanced the sequence: after the first send it is 1 while the request
    // carried 0. The mask keeps this true past 16 bits, where 65536 matches 65535.
    if (static_cast<std::uint16_t>((h->sequence - 1) & 0xFFFF) != seq) continue;
    if (!same_address(h, from, fromlen)) continue;
    PING_TRACE("Match found: hostname = %s, ident = 0x%04x, seq = %u", h->hostname, ident, seq);
    if (family == AF_INET) h->recv_ttl = ttl;
    return h;
  }
  PING_TRACE("No match found for ident = 0x%04x, seq = %u", ident, seq);
  return nullptr;
}

// Sends to all hosts first and waits for them together, so one timeout covers the cycle. Returns
// the number of replies, -1 when a send or the clock failed, or -2 when select failed.
int ping_send(PingObject* obj) {
  if (obj == nullptr) return -1;
  bool failed = false;
  for (PingHost* h = obj->head; h != nullptr; h = h->next) {
    PING_TRACE("timer set for hostname = %s", h->hostname);
    if (h->addrfamily != AF_INET && h->addrfamily != AF_INET6) {
      PING_TRACE("Unknown address family: %i", h->addrfamily);
      *h->timer = timeval{};
      failed = true;
      continue;
    }
    if (send_one(obj, h) != 0) {
      failed = true;
      continue;
    }
    // Advanced only after a send that counted; ping_match_reply depends on it.
    ++h->sequence;
  }
  // One failed send ends the cycle for all hosts before a reply is read.
  if (failed) return -1;

  // Clears the last cycle's results. Replies are read only below, so none of this cycle's can be
  // lost here.
  for (PingHost* h = obj->head; h != nullptr; h = h->next) {
    h->latency = -1.0;
    h->recv_ttl = -1;
  }
  struct timeval now{};
  if (gettimeofday(&now, nullptr) != 0) {
    set_errno(obj, errno);
    return -1;
  }
  // The wait goes through the sleep seam's scale, so tests need not wait.
  const double wait = obj->timeout * zv::sleep_scale();
  // A fixed end time, so that replies, foreign packets and interrupts do not lengthen the wait.
  struct timeval deadline = now;
  deadline.tv_sec += static_cast<time_t>(wait);
  // A wait of 1.5 from 10.700000 gives 11 s and 1200000 us, which the loop below turns into
  // 12.200000.
  deadline.tv_usec += static_cast<suseconds_t>((wait - static_cast<double>(static_cast<long>(wait))) * 1000000.0);
  while (deadline.tv_usec >= 1000000) {
    deadline.tv_usec -= 1000000;
    ++deadline.tv_sec;
  }
  PING_TRACE("Set timeout to %i.%06i seconds", static_cast<int>(deadline.tv_sec - now.tv_sec),
             static_cast<int>(deadline.tv_usec));
  int replies = 0;
  for (;;) {
    // select overwrites its sets, so they are built anew each round from the hosts still waiting.
    fd_set readable, broken;
    FD_ZERO(&readable);
    FD_ZERO(&broken);
    int maxfd = -1, waiting = 0;
    for (PingHost* h = obj->head; h != nullptr; h = h->next) {
      if (h->timer->tv_sec == 0 && h->timer->tv_usec == 0) continue;
      // FD_SET must not be given a descriptor of FD_SETSIZE or more, as it would write outside the
      // set.
      if (h->fd < 0 || h->fd >= FD_SETSIZE) continue;
      FD_SET(h->fd, &readable);
      FD_SET(h->fd, &broken);
      if (h->fd > maxfd) maxfd = h->fd;
      ++waiting;
    }
    // Ends the cycle early once no host is waiting.
    if (waiting == 0) break;
    if (gettimeofday(&now, nullptr) != 0) {
      set_errno(obj, errno);
      return -1;
    }
    struct timeval left{};
    if (!time_diff(deadline, now, &left)) break;
    PING_TRACE("Waiting on %i sockets for %i.%06i seconds", waiting, static_cast<int>(left.tv_sec),
               static_cast<int>(left.tv_usec));
    const int rc = select(maxfd + 1, &readable, nullptr, &broken, &left);
    // Saved at once, as the clock call and the traces may change errno.
    const int err = errno;
    // Read right after select wakes, so the latency leaves out the time spent handling the packets
    // of this round.
    if (gettimeofday(&now, nullptr) != 0) {
      set_errno(obj, errno);
      return -1;
    }
    if (rc < 0) {
      // Back to the top without touching the sets, whose content is undefined after an error.
      if (err == EINTR) {
        PING_TRACE("select was interrupted by signal..");
        continue;
      }
      PING_TRACE("select: %s", std::strerror(err));
      set_errno(obj, err);
      return -2;
    }
    if (rc == 0) {
      PING_TRACE("select timed out");
      for (PingHost* h = obj->head; h != nullptr; h = h->next)
        if (h->latency < 0.0) ++h->dropped;
      break;
    }
    for (PingHost* h = obj->head; h != nullptr; h = h->next) {
      // The timer is checked again because a packet read earlier in this pass may have answered
      // this host through another socket.
      if (h->fd < 0 || (h->timer->tv_sec == 0 && h->timer->tv_usec == 0)) continue;
      if (FD_ISSET(h->fd, &readable)) {
        if (receive_one(obj, h, now) == 0) ++replies;
      } else if (FD_ISSET(h->fd, &broken)) {
        *h->timer = timeval{};
      }
    }
  }
  return replies;
}

// Points into the object itself, so it is overwritten by the next error and gone after
// ping_destroy.
const char* ping_get_error(PingObject* obj) { return obj != nullptr ? obj->errmsg : nullptr; }
PingHost* ping_iterator_get(PingObject* obj) { return obj != nullptr ? obj->head : nullptr; }
PingHost* ping_iterator_next(PingHost* iter) { return iter != nullptr ? iter->next : nullptr; }
void* ping_iterator_get_context(PingHost* iter) { return iter != nullptr ? iter->context : nullptr; }
// The engine only stores the pointer; its owner has to release it and clear or replace it here.
void ping_iterator_set_context(PingHost* iter, void* context) {
  if (iter != nullptr) iter->context = context;
}

// Copies one value out. Gives 0, -1 for bad arguments, ENOMEM when the room is too small, and
// otherwise EINVAL or, for a system error in the address lookup, errno. Numbers have fixed sizes,
// so the caller's variable must be that wide.
int ping_iterator_get_info(PingHost* iter, int info, void* buffer, std::size_t* buffer_len) {
  if (iter == nullptr || buffer_len == nullptr || (buffer == nullptr && *buffer_len != 0)) return -1;
  const std::size_t room = *buffer_len;
  // The needed length is reported even when the room is too small, so a null buffer with length 0
  // asks for the size, as payload_length does.
  auto put = [&](const void* value, std::size_t length) {
    *buffer_len = length;
    if (room < length) return ENOMEM;
    std::memcpy(buffer, value, length);
    return 0;
  };
  switch (info) {
    case PING_INFO_HOSTNAME: return put(iter->hostname, std::strlen(iter->hostname) + 1);
    // Written straight into the caller's buffer in numeric form; the length is left unchanged and
    // cannot be asked for in advance.
    case PING_INFO_ADDRESS: {
      if (buffer == nullptr) return EINVAL;
      const int rc = getnameinfo(reinterpret_cast<sockaddr*>(iter->addr), iter->addrlen, static_cast<char*>(buffer),
                                 static_cast<socklen_t>(room), nullptr, 0, NI_NUMERICHOST);
      if (rc != 0) return rc == EAI_SYSTEM ? errno : EINVAL;
      return 0;
    }
    case PING_INFO_FAMILY: return put(&iter->addrfamily, 4);
    case PING_INFO_LATENCY: return put(&iter->latency, 8);
    // This is the number already advanced by ping_send, so the first request is reported as 1.
    case PING_INFO_SEQUENCE: return put(&iter->sequence, 4);
    case PING_INFO_IDENT: {
      const std::uint16_t ident = static_cast<std::uint16_t>(iter->ident);
      return put(&ident, 2);
    }
    // Without the terminator, unlike the names, so the length equals the text sent: 40 for the
    // default.
    case PING_INFO_DATA: return put(iter->data, std::strlen(iter->data));
    case PING_INFO_USERNAME: return put(iter->name, std::strlen(iter->name) + 1);
    case PING_INFO_DROPPED: return put(&iter->dropped, 4);
    case PING_INFO_RECV_TTL: return put(&iter->recv_ttl, 4);
    default: return EINVAL;
  }
}

}  // namespace icmp
