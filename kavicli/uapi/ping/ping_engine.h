#pragma once
// A small ICMP echo engine: an object holds the options and a list of target
// hosts, each host one raw socket; one send sends one echo request to every
// host and collects replies until the timeout (scaled by the sleep seam).
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>

namespace icmp {

struct PingHost {
  char* name;
  char* hostname;
  struct sockaddr_storage* addr;
  socklen_t addrlen;
  int addrfamily;
  int fd;
  int ident;
  int sequence;
  struct timeval* timer;
  double latency;
  std::uint32_t dropped;
  int recv_ttl;
  char* data;
  void* context;
  PingHost* next;
};

struct PingObject {
  double timeout;
  int ttl;
  int addrfamily;
  char* data;
  struct sockaddr* srcaddr;
  socklen_t srcaddrlen;
  char* device;
  char errmsg[256];
  PingHost* head;
};

enum : int {
  PING_OPT_TIMEOUT = 0x01,
  PING_OPT_TTL = 0x02,
  PING_OPT_AF = 0x04,
  PING_OPT_DATA = 0x08,
  PING_OPT_SOURCE = 0x10,
  PING_OPT_DEVICE = 0x20,
};

enum : int {
  PING_INFO_HOSTNAME = 1,
  PING_INFO_ADDRESS = 2,
  PING_INFO_FAMILY = 3,
  PING_INFO_LATENCY = 4,
  PING_INFO_SEQUENCE = 5,
  PING_INFO_IDENT = 6,
  PING_INFO_DATA = 7,
  PING_INFO_USERNAME = 8,
  PING_INFO_DROPPED = 9,
  PING_INFO_RECV_TTL = 10,
};

PingObject* ping_construct();
void ping_destroy(PingObject* obj);
int ping_setopt(PingObject* obj, int option, void* value);
int ping_host_add(PingObject* obj, const char* host);
int ping_host_remove(PingObject* obj, const char* host);
int ping_send(PingObject* obj);
const char* ping_get_error(PingObject* obj);
PingHost* ping_iterator_get(PingObject* obj);
PingHost* ping_iterator_next(PingHost* iter);
int ping_iterator_get_info(PingHost* iter, int info, void* buffer, std::size_t* buffer_len);
void* ping_iterator_get_context(PingHost* iter);
void ping_iterator_set_context(PingHost* iter, void* context);
int ping_get_ident();
// The engine's one name lookup (hosts and the source address), as
// getaddrinfo, which it is unless a test put its own in place: a lookup there
// may wait for a name server and reach the network. The lists it hands back
// are released with freeaddrinfo.
typedef int (*PingLookup)(const char* node, const struct addrinfo* hints, struct addrinfo** res);
// Returns the previous one; nullptr puts getaddrinfo back.
PingLookup ping_set_lookup(PingLookup lookup);
// 1 on the hypervisor's kernel, 2 elsewhere, 0 when it cannot be told.
int CheckESXOSType();
// The socket option that ties a socket to a device on this kernel kind.
int bind_to_device_option(int os_type);

// The checks and matching of one received datagram of a host socket's
// family, sent from `from`: the matched host (its reply_ttl set for IPv4),
// or null when the datagram is no reply to an outstanding request of a host
// at that address.
PingHost* ping_match_reply(PingObject* obj, int family, const std::uint8_t* buffer, std::size_t length,
                           const struct sockaddr* from, socklen_t fromlen);
// The Internet checksum of a message.
std::uint16_t ping_icmp4_checksum(const std::uint8_t* data, std::size_t length);

}  // namespace icmp
