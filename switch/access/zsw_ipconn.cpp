// The IP channel to a switch. Every socket is non-blocking while the library
// drives it; a lost peer gives an error result, never SIGPIPE (MSG_NOSIGNAL
// on every send, the process's signal disposition untouched). The message
// trace shows frames, so the agent dumps them once framed, not this layer.
#include "zsw_ipconn.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zsw_threads.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"

namespace {

// Counts the descriptors opened or accepted here and not yet closed. Only counted() changes it, so
// each path that takes a socket into use needs one counted(1), and its close one counted(-1).
std::atomic<int> SocketCount{0};
std::atomic<bool> SocketsInitialized{false};

// Default resolver. It returns 0 for success, which is what the callers of NameResolver test for,
// and stores the address in network byte order. The AF_INET hint limits the results to IPv4, so
// the cast to sockaddr_in holds; only the first result is used.
int hostResolver(const char* name, std::uint32_t* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return 1;
  *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return 0;
}

// Never null, because zsw_ipSetNameResolver puts hostResolver in place of a null argument; callers
// therefore call the loaded pointer without a check.
std::atomic<ZSW_NAME_RESOLVER_T> NameResolver{&hostResolver};

// "%d - %.200s" of the last socket error, in a buffer of the calling thread.
const char* socketError(int err) {
  // Static, so the pointer stays valid after the return, but the next call on the same thread
  // overwrites the text. Number, separator and at most 200 characters of message fit in the 256
  // bytes.
  static thread_local char text[256];
  std::snprintf(text, sizeof text, "%d - %.200s", err, std::strerror(err));
  return text;
}

// fetch_add returns the old count, so adding delta again gives the new one: from 1 with delta -1,
// now is 0 and the flag is cleared. A count that would fall below zero is put back to 0.
void counted(int delta) {
  const int now = SocketCount.fetch_add(delta) + delta;
  if (delta > 0) SocketsInitialized = true;
  if (now <= 0) {
    SocketCount = 0;
    SocketsInitialized = false;
  }
}

// poll reports events for a finished connect and for a refused one alike. getpeername succeeds
// only on a connected socket, so it tells the two apart.
bool hasPeer(int fd) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

// Creates the descriptor for the context's type and stores it in hsocket only after every step has
// passed. On failure the descriptor is closed here and never counted, so the caller has nothing to
// undo for this context.
ZSW_RESULT_T openSocket(ZSW_IP_CONTEXT_T* c) {
  const int fd = ::socket(AF_INET, c->socket_type == ZSW_IP_DATAGRAM ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (fd < 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ipOpenSocket", zsw_sprintf("socket() failed with error: %s", socketError(errno)));
    return ZSW_ERR_SOCKET_OPEN_FAILURE;
  }
  if (c->socket_type == ZSW_IP_DATAGRAM &&
      ::bind(fd, reinterpret_cast<const sockaddr*>(&c->sin_local), sizeof c->sin_local) != 0) {
    // The error text is built before close, which may change errno.
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ipOpenSocket", zsw_sprintf("bind() failed with error: %s", socketError(errno)));
    ::close(fd);
    return ZSW_ERR_SOCKET_BIND_FAILURE;
  }
  // The present flags are read first so that only O_NONBLOCK is added. It must be set before
  // startConnect, or connect would block until the peer answers.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ipOpenSocket", zsw_sprintf("fcntl() failed with error: %s", socketError(errno)));
    ::close(fd);
    return ZSW_ERR_SOCKET_OPEN_FAILURE;
  }
  c->hsocket = fd;
  counted(1);
  return ZSW_SUCCESS;
}

// May be called on a context that is already closed or was never opened: hsocket 0 means there is
// no socket, and the result is then 0. The TLS session is ended first, while its socket is still
// open.
int closeSocket(ZSW_IP_CONTEXT_T* c) {
  if (c->ssl_context != nullptr) {
    zsw_sslDisconnect(c->ssl_context);
    c->ssl_context = nullptr;
  }
  if (c->hsocket <= 0) return 0;
  const int rc = ::close(c->hsocket);
  c->hsocket = 0;
  c->connected = 0;
  counted(-1);
  return rc;
}

// Starts a connect; "in progress" is the normal answer of a non-blocking one.
ZSW_RESULT_T startConnect(ZSW_IP_CONTEXT_T* c) {
  if (::connect(c->hsocket, reinterpret_cast<const sockaddr*>(&c->sin_remote), sizeof c->sin_remote) == 0 ||
      errno == EINPROGRESS)
    return ZSW_SUCCESS;
  zsw__trace(ZSW_TRACE_ERRS, "zsw_ipOpenContext", zsw_sprintf("connect(TCP) failed with error: %s", socketError(errno)));
  return ZSW_ERR_SOCKET_CONNECT_FAILURE;
}

// Fills a context for one candidate endpoint; address is in network byte order, port in host
// order. The memset leaves hsocket 0 and ssl_context null, which closeSocket reads as nothing to
// close, so this has to run before any cleanup can touch the context.
ZSW_RESULT_T prepareContext(ZSW_IP_CONTEXT_T* c, const ZSW_IP_OPENCONTEXT_OPT_T* o, std::uint32_t address,
                            std::uint16_t port, int type) {
  std::memset(c, 0, sizeof *c);
  zsw_ipConvUIntToIPAddrStr(c->host, address);
  c->sin_local.sin_family = AF_INET;
  // The local port stays 0 from the memset, so bind lets the kernel choose a free one.
  c->sin_local.sin_addr.s_addr = htonl(INADDR_ANY);
  c->sin_remote.sin_family = AF_INET;
  c->sin_remote.sin_port = htons(port);
  c->sin_remote.sin_addr.s_addr = address;
  c->socket_type = type;
  c->encryption = o->encryption;
  c->sslAuthCallback = o->sslAuthCallback;
  return zsw_ipDialable(address) ? ZSW_SUCCESS : ZSW_ERR_INVALID_IPADDRESS;
}

// A probe reply counts only when it is one whole, well-formed utility message.
bool validProbeReply(const std::uint8_t* reply, int size) {
  // The size is checked first, so the reads of the leading bytes below stay within what was
  // received.
  if (size < ZSW_UM_HEADER_SIZE + ZSW_UM_TRAILER_SIZE || size > ZSW_UM_MAX_FRAME) return false;
  std::uint16_t length = 0;
  if (reply[0] != 0x11 || reply[1] != 0x00) return false;
  if (zsw_umGetLength(reply, size, &length) != ZSW_SUCCESS) return false;
  // The length field counts what follows the header. It must be a multiple of four and, with the
  // header added, give exactly the datagram's size, so truncated and padded replies both fail
  // before the checksum is computed.
  if (length % 4 != 0 || length + ZSW_UM_HEADER_SIZE != size) return false;
  return zsw_umVerifyChksum(reply, size) == ZSW_SUCCESS;
}

// Moves a connected context from the caller's stack to the heap. The copy takes over the socket
// and TLS session, so the winner must not be closed afterwards. If the allocation fails they are
// closed here, through a local copy because winner is const, and *out stays unwritten.
ZSW_RESULT_T handOut(const ZSW_IP_CONTEXT_T& winner, ZSW_IP_CONTEXT_T** out) {
  auto* copy = static_cast<ZSW_IP_CONTEXT_T*>(std::calloc(1, sizeof(ZSW_IP_CONTEXT_T)));
  if (copy == nullptr) {
    ZSW_IP_CONTEXT_T c = winner;
    closeSocket(&c);
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  *copy = winner;
  copy->connected = 1;
  *out = copy;
  return ZSW_SUCCESS;
}

// Runs the handshake on a connected socket. After a failure the context holds neither session nor
// socket: ssl_context is cleared before closeSocket, so no disconnect is attempted on a session
// that was not established.
ZSW_RESULT_T negotiateTls(ZSW_IP_CONTEXT_T* c) {
  const ZSW_RESULT_T rc = zsw_sslConnect(c->hsocket, &c->ssl_context, c->sslAuthCallback, c->host);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_ipOpenContext", "SSL negotiation failed");
    c->ssl_context = nullptr;
    closeSocket(c);
  }
  return rc;
}

// Gives 0 once the deadline is reached. That matters for poll, where 0 means look once and return,
// while a negative value would wait without limit.
int remainingMs(const ZSW_REALTIME_T& deadline) {
  ZSW_REALTIME_T now;
  zsw_RTime(&now);
  if (zsw_CompRTime(&now, &deadline) >= 0) return 0;
  return static_cast<int>(zsw_MSDiffRTime(&deadline, &now));
}

}  // namespace

ZSW_RESULT_T zsw_ipConvIPAddrStrToUInt(std::uint32_t* address, const char* text) {
  if (address == nullptr || text == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  in_addr parsed{};
  if (std::atoi(text) == 0) {
    // Also yields 0 from atoi, so it is caught here before it would be looked up as a name.
    if (std::strcmp(text, "0.0.0.0") == 0) {
      *address = 0;
      return ZSW_SUCCESS;
    }
    return NameResolver.load()(text, address) == 0 ? ZSW_SUCCESS : ZSW_ERR_INVALID_IPADDRESS;
  }
  if (::inet_pton(AF_INET, text, &parsed) != 1) return ZSW_ERR_INVALID_IPADDRESS;
  *address = parsed.s_addr;
  return ZSW_SUCCESS;
}

// Returns the resolver that was in force, so a caller can restore it later. Passing null brings
// back hostResolver.
ZSW_NAME_RESOLVER_T zsw_ipSetNameResolver(ZSW_NAME_RESOLVER_T resolver) {
  return NameResolver.exchange(resolver != nullptr ? resolver : &hostResolver);
}

bool zsw_ipDialable(std::uint32_t address) {
  const std::uint8_t first = static_cast<std::uint8_t>(ntohl(address) >> 24);
  return address != 0 && first != 255 && (first < 224 || first > 239);
}

bool zsw_ipIsLoopback(std::uint32_t address) { return (ntohl(address) >> 24) == 127; }

ZSW_RESULT_T zsw_ipConvUIntToIPAddrStr(char* out, std::uint32_t address) {
  if (out == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const std::uint32_t a = ntohl(address);
  std::snprintf(out, 16, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
  return ZSW_SUCCESS;
}

// Tries TLS, clear TCP and a UDP probe side by side, as far as options->encryption permits. The
// first stream to connect wins; UDP is used only when it answered and no stream came through in
// time. On every failure the sockets opened here are closed and *context is left unwritten. On
// success the caller owns the result and releases it with zsw_ipCloseContext.
ZSW_RESULT_T zsw_ipOpenContext(const ZSW_IP_OPENCONTEXT_OPT_T* options, ZSW_IP_CONTEXT_T** context) {
  if (options == nullptr || context == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // The copy is one byte longer than the option field, so a host that fills the field completely
  // still gets a terminator.
  char host[sizeof options->host + 1];
  std::memcpy(host, options->host, sizeof options->host);
  host[sizeof options->host] = '\0';
  std::uint32_t address = 0;
  if (zsw_ipConvIPAddrStrToUInt(&address, host) != ZSW_SUCCESS) return ZSW_ERR_INVALID_IPADDRESS;
  // All three are prepared before any socket is opened, even those the mask rules out, so closeAll
  // can run over them at any later point.
  ZSW_IP_CONTEXT_T tcp, udp, tls;
  if (prepareContext(&tcp, options, address, ZSW_IP_PORT_CLEAR, ZSW_IP_STREAM) != ZSW_SUCCESS ||
      prepareContext(&udp, options, address, ZSW_IP_PORT_CLEAR, ZSW_IP_DATAGRAM) != ZSW_SUCCESS ||
      prepareContext(&tls, options, address, ZSW_IP_PORT_TLS, ZSW_IP_STREAM) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipOpenContext", "Invalid address");
    return ZSW_ERR_INVALID_IPADDRESS;
  }
  // Bits other than these two are ignored. With neither set there is nothing to try, and the call
  // ends before a socket exists.
  const std::uint32_t mask = options->encryption & (ZSW_IP_ENCRYPT_CLEAR | ZSW_IP_ENCRYPT_TLS);
  if (mask == 0) return ZSW_ERR_INVALID_VALUE;
  const bool clear = (mask & ZSW_IP_ENCRYPT_CLEAR) != 0;
  auto closeAll = [&] {
    closeSocket(&tls);
    closeSocket(&tcp);
    closeSocket(&udp);
  };

  ZSW_RESULT_T rc;
  if ((mask & ZSW_IP_ENCRYPT_TLS) != 0) {
    if ((rc = openSocket(&tls)) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipOpenContext", "zsw_ipOpenSocket() failed for SSL socket");
      // No closeAll is needed, since this is the first socket to be opened and openSocket cleans
      // up after itself.
      return rc;
    }
    if ((rc = startConnect(&tls)) != ZSW_SUCCESS) {
      closeAll();
      return rc;
    }
  }
  if (clear) {
    if ((rc = openSocket(&tcp)) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipOpenContext", "zsw_ipOpenSocket() failed for TCP socket");
      closeAll();
      return rc;
    }
    if ((rc = startConnect(&tcp)) != ZSW_SUCCESS) {
      closeAll();
      return rc;
    }
    if ((rc = openSocket(&udp)) != ZSW_SUCCESS) {
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipOpenContext", "zsw_ipOpenSocket() failed for UDP socket");
      closeAll();
      return rc;
    }
    // Connected, so the kernel drops datagrams from any other address or port.
    if (::connect(udp.hsocket, reinterpret_cast<const sockaddr*>(&udp.sin_remote), sizeof udp.sin_remote) != 0) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_ipOpenContext", zsw_sprintf("connect(UDP) failed with error: %s", socketError(errno)));
      closeAll();
      return ZSW_ERR_SOCKET_CONNECT_FAILURE;
    }
    std::uint8_t probe[20] = {};
    const ZSW_FCADDR_T controller{0xFF, 0xFF, 0xFD};
    zsw_umInitMsgHdr(probe, sizeof probe, &controller, ZSW_UM_CMD_NOOP);
    zsw_umSetSequenceNo(probe, sizeof probe, 2);
    // The checksum comes last: header and sequence number have to be final before it is computed.
    zsw_umSetChksum(probe, sizeof probe);
    udp.connected = 1;
    zsw__trace_msgdump(probe, sizeof probe, 0);
    const int sent = zsw_ipSendData(&udp, probe, sizeof probe);
    udp.connected = 0;
    // A short send counts as a failure too, since a partial probe cannot be a valid message.
    if (sent != static_cast<int>(sizeof probe)) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_ipOpenContext", "zsw_ipSendData() failed");
      closeAll();
      return ZSW_ERR_SOCKET_SEND_FAILURE;
    }
  }

  // One absolute deadline for the whole loop, so interrupted or uneventful polls do not lengthen
  // the wait. It is replaced only when the UDP side settles while clear TCP is still wanted.
  ZSW_REALTIME_T deadline;
  zsw_RTime(&deadline);
  zsw_IncRTime(&deadline, static_cast<std::int32_t>(zsw_answerMs(4050)));
  bool udpAnswered = false;
  int nextWaitMs = -1;  // -1: the time left to the deadline
  for (;;) {
    // Nothing is left to wait for once both streams are closed and UDP has either answered or been
    // dropped. An answer alone does not end the loop while a stream is still connecting, because a
    // stream is preferred.
    if (tls.hsocket == 0 && tcp.hsocket == 0 && (udpAnswered || udp.hsocket == 0)) break;
    const int left = remainingMs(deadline);
    if (left <= 0) break;
    pollfd fds[3];
    // The array is packed, so a socket's slot depends on which others are open. An index of -1
    // means the socket was not polled this round and its result must not be read.
    int n = 0, iTls = -1, iTcp = -1, iUdp = -1;
    if (tls.hsocket > 0) fds[iTls = n++] = {tls.hsocket, POLLIN | POLLOUT, 0};
    if (tcp.hsocket > 0) fds[iTcp = n++] = {tcp.hsocket, POLLIN | POLLOUT, 0};
    // After a valid answer the socket is no longer polled but stays open, ready to be handed out
    // if no stream connects.
    if (udp.hsocket > 0 && !udpAnswered) fds[iUdp = n++] = {udp.hsocket, POLLIN, 0};
    // nextWaitMs applies to a single round: after a TCP retry the loop first polls for 1 ms, then
    // goes back to the time left to the deadline.
    const int wait = nextWaitMs >= 0 ? nextWaitMs : left;
    nextWaitMs = -1;
    const int ready = ::poll(fds, static_cast<nfds_t>(n), wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      zsw__trace(ZSW_TRACE_ERRS, "zsw_ipOpenContext", zsw_sprintf("select() failed with error: %s", socketError(errno)));
      closeAll();
      return ZSW_ERR_SOCKET_SELECT_FAILURE;
    }
    // A timeout is not yet the end, since the 1 ms round can expire long before the deadline; the
    // checks at the top of the loop decide.
    if (ready == 0) continue;
    // Looked at before clear TCP, so TLS wins when both become ready in the same round.
    if (iTls >= 0 && fds[iTls].revents != 0) {
      if (hasPeer(tls.hsocket)) {
        closeSocket(&tcp);
        closeSocket(&udp);
        // The clear candidates are already closed here, so a failed handshake ends the open and
        // never falls back to the clear channel.
        if ((rc = negotiateTls(&tls)) != ZSW_SUCCESS) return rc;
        return handOut(tls, context);
      }
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipOpenContext", "SSL/TCP connection refused");
      closeSocket(&tls);
      // When clear was asked for as well, a refused TLS port only removes that candidate and the
      // loop goes on.
      if (!clear) {
        closeAll();
        return ZSW_ERR_SOCKET_CONNECT_FAILURE;
      }
    }
    if (iTcp >= 0 && fds[iTcp].revents != 0) {
      const short ev = fds[iTcp].revents;
      if ((ev & POLLOUT) != 0 && hasPeer(tcp.hsocket)) {
        tcp.connected = 1;
        // The check peeks, so success means bytes are already waiting.
        if (zsw_ipCheckTCPRead(&tcp) == ZSW_SUCCESS) {
          // A switch never speaks first.
          zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipOpenContext", "TCP connected to a non-switch");
          closeAll();
          return ZSW_ERR_NO_SWITCH_AT_ADDR;
        }
        closeSocket(&tls);
        closeSocket(&udp);
        return handOut(tcp, context);
      }
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipOpenContext", "TCP connection refused");
      // This sets tcp.hsocket to 0, which the UDP branch below reads as a refusal and may answer
      // with a second attempt.
      closeSocket(&tcp);
    }
    if (iUdp >= 0 && fds[iUdp].revents != 0) {
      std::uint8_t reply[1024];
      // On a connected UDP socket an earlier rejection by the host can also surface here as a recv
      // error, so an event does not imply a reply.
      const ssize_t got = ::recv(udp.hsocket, reply, sizeof reply, 0);
      if (got > 0) zsw__trace_msgdump(reply, static_cast<std::size_t>(got), 1);
      if (got > 0 && validProbeReply(reply, static_cast<int>(got))) {
        udpAnswered = true;
      } else {
        // errno has a meaning only when recv failed. For a datagram that arrived but is empty or
        // malformed, EBADMSG is reported in its place.
        zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipOpenContext",
                   zsw_sprintf("Invalid UDP Response, failed with error: %s",
                               socketError(got < 0 ? errno : EBADMSG)));
        closeSocket(&udp);
      }
      // The UDP side has settled, with or without a valid reply, so TCP gets a fresh limit of 1000
      // ms, passed through zsw_answerMs, counted from now. This replaces what was left of the
      // first limit and can shorten or extend it.
      if (clear && tcp.hsocket > 0) {
        zsw_RTime(&deadline);
        zsw_IncRTime(&deadline, static_cast<std::int32_t>(zsw_answerMs(1000)));
      } else if (clear && udpAnswered) {
        // TCP was refused while the probe was under way: one more try.
        if (openSocket(&tcp) != ZSW_SUCCESS || startConnect(&tcp) != ZSW_SUCCESS) {
          closeAll();
          return ZSW_ERR_SOCKET_CONNECT_FAILURE;
        }
        // The second attempt gets its own time limit. It cannot repeat: once answered, the UDP
        // socket is not polled again, so this branch is not reached a second time.
        zsw_RTime(&deadline);
        zsw_IncRTime(&deadline, static_cast<std::int32_t>(zsw_answerMs(1000)));
        nextWaitMs = 1;
      }
    }
  }
  // Streams still open here never finished connecting. They are dropped before the UDP channel is
  // considered.
  closeSocket(&tls);
  closeSocket(&tcp);
  if (udpAnswered) return handOut(udp, context);
  closeSocket(&udp);
  zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipOpenContext", "Bad address or disabled switch");
  return ZSW_ERR_NO_SWITCH_AT_ADDR;
}

// The context is freed even when close reports an error, so the pointer is invalid after any call
// with a non-null context.
ZSW_RESULT_T zsw_ipCloseContext(ZSW_IP_CONTEXT_T* context) {
  if (context == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const int rc = closeSocket(context);
  std::free(context);
  return rc == 0 ? ZSW_SUCCESS : ZSW_ERR_FAILED;
}

// Reopens the same context towards the address and port now in sin_remote. A datagram context is
// usable on return. For a stream success only means that the connect has started: connected stays
// 0 until zsw_ipCheckReconnect has settled it.
ZSW_RESULT_T zsw_ipReconnect(ZSW_IP_CONTEXT_T* context) {
  if (context == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  closeSocket(context);
  // closeSocket returns early when no socket is open and then leaves this field alone, so it is
  // cleared here for that case.
  context->connected = 0;
  ZSW_RESULT_T rc = openSocket(context);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipReconnect", "zsw_ipOpenSocket() failed");
    return rc;
  }
  // Connecting a UDP socket only fixes its peer and exchanges nothing, so there is no later step
  // to wait for.
  if (context->socket_type == ZSW_IP_DATAGRAM) {
    if (::connect(context->hsocket, reinterpret_cast<const sockaddr*>(&context->sin_remote),
                  sizeof context->sin_remote) != 0)
      return ZSW_ERR_SOCKET_CONNECT_FAILURE;
    context->connected = 1;
    return ZSW_SUCCESS;
  }
  return startConnect(context);
}

void zsw_ipNextEndpoint(ZSW_IP_CONTEXT_T* context) {
  if (context == nullptr) return;
  // A link kept to TLS never falls back to the clear port, nor a clear one
  // to TLS.
  const std::uint32_t mask = context->encryption & (ZSW_IP_ENCRYPT_CLEAR | ZSW_IP_ENCRYPT_TLS);
  std::uint16_t next = ntohs(context->sin_remote.sin_port) == ZSW_IP_PORT_TLS ? ZSW_IP_PORT_CLEAR : ZSW_IP_PORT_TLS;
  if (mask == ZSW_IP_ENCRYPT_TLS) next = ZSW_IP_PORT_TLS;
  if (mask == ZSW_IP_ENCRYPT_CLEAR) next = ZSW_IP_PORT_CLEAR;
  context->sin_remote.sin_port = htons(next);
}

// The second half of a stream reconnect, to be called after zsw_ipReconnect. ZSW_ERR_NO_RESPONSE
// means still connecting, so call it again. After other connect errors sin_remote has been passed
// through zsw_ipNextEndpoint and a new zsw_ipReconnect is needed. Success means connected, with
// TLS negotiated if the TLS port was reached.
ZSW_RESULT_T zsw_ipCheckReconnect(ZSW_IP_CONTEXT_T* context) {
  if (context == nullptr || context->hsocket <= 0) return ZSW_ERR_INVALID_PARAMETER;
  if (context->socket_type == ZSW_IP_DATAGRAM) return ZSW_SUCCESS;
  pollfd fd{context->hsocket, POLLIN | POLLOUT | POLLPRI, 0};
  int ready;
  do {
    ready = ::poll(&fd, 1, static_cast<int>(zsw_scaleMs(200)));
  } while (ready < 0 && errno == EINTR);
  // Still connecting: the socket keeps its endpoint, so what it reaches in
  // the end is what the next check settles.
  if (ready <= 0) return ZSW_ERR_NO_RESPONSE;
  ZSW_RESULT_T rc;
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  // The peer address is kept because its port decides below whether a handshake follows.
  const bool connected = ::getpeername(context->hsocket, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
  // Writable is tested first, as a finished connect reports it, but a refused one can too; the
  // getpeername result separates them.
  if ((fd.revents & POLLOUT) != 0) {
    rc = connected ? ZSW_SUCCESS : ZSW_ERR_SOCKET_OPEN_FAILURE;
    if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipCheckReconnect", "TCP connection refused");
  } else if ((fd.revents & POLLIN) != 0) {
    context->connected = 1;
    // Readable but not writable: only bytes actually waiting mean that a peer spoke first. An
    // empty or closed stream counts as a refusal.
    rc = zsw_ipCheckTCPRead(context) == ZSW_SUCCESS ? ZSW_ERR_NO_SWITCH_AT_ADDR : ZSW_ERR_SOCKET_OPEN_FAILURE;
    context->connected = 0;
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipCheckReconnect",
               rc == ZSW_ERR_NO_SWITCH_AT_ADDR ? "TCP connected to a non-switch" : "TCP connection refused");
  } else {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipCheckReconnect", "Exception received during TCP connect");
    rc = ZSW_ERR_SOCKET_OPEN_FAILURE;
  }
  // The failed socket stays open in the context; the closeSocket at the start of zsw_ipReconnect
  // releases it.
  if (rc != ZSW_SUCCESS) {
    zsw_ipNextEndpoint(context);
    return rc;
  }
  // TLS or clear follows from the port this socket reached, decided once.
  if (ntohs(peer.sin_port) == ZSW_IP_PORT_TLS && (rc = negotiateTls(context)) != ZSW_SUCCESS) return rc;
  // Set only after the handshake, so zsw_ipSendData sends no stream data on a link whose TLS is
  // still pending.
  context->connected = 1;
  return ZSW_SUCCESS;
}

// Changes the remote address, in network byte order, and its text but keeps the port. An open
// socket still talks to its old peer until zsw_ipReconnect.
ZSW_RESULT_T zsw_ipUpdateContext(ZSW_IP_CONTEXT_T* context, std::uint32_t address) {
  if (context == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  context->sin_remote.sin_addr.s_addr = address;
  zsw_ipConvUIntToIPAddrStr(context->host, address);
  return ZSW_SUCCESS;
}

// Waits only for the conditions whose pointer is not null. On success, a timeout included, each
// given flag is written, so a timeout shows as all flags false. On an error the flags keep their
// old values.
ZSW_RESULT_T zsw_ipSelect(ZSW_IP_CONTEXT_T* context, std::uint32_t timeoutMs, ZSW_BOOLEAN_T* readable,
                          ZSW_BOOLEAN_T* writable, ZSW_BOOLEAN_T* exception) {
  if (context == nullptr || context->hsocket <= 0) return ZSW_ERR_INVALID_PARAMETER;
  pollfd fd{context->hsocket, 0, 0};
  if (readable != nullptr) fd.events |= POLLIN;
  if (writable != nullptr) fd.events |= POLLOUT;
  if (exception != nullptr) fd.events |= POLLPRI;
  int ready;
  do {
    ready = ::poll(&fd, 1, static_cast<int>(zsw_scaleMs(timeoutMs)));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return ZSW_ERR_SOCKET_SELECT_FAILURE;
  const short ev = ready > 0 ? fd.revents : 0;
  // poll reports hang-up and error without being asked. They count as readable so that the caller
  // goes on to read and learns of the loss there.
  if (readable != nullptr) *readable = (ev & (POLLIN | POLLHUP | POLLERR)) != 0;
  if (writable != nullptr) *writable = (ev & POLLOUT) != 0;
  if (exception != nullptr) *exception = (ev & POLLPRI) != 0;
  return ZSW_SUCCESS;
}

// Peeks at one byte without consuming it. Success means data is waiting, ZSW_ERR_CONNECTION_LOST
// that the peer is gone, with connected cleared, and ZSW_ERR_FAILED that nothing is waiting or
// another error occurred. On a TLS link the byte seen is still encrypted. Datagram contexts always
// succeed, as they have no connection to lose.
ZSW_RESULT_T zsw_ipCheckTCPRead(ZSW_IP_CONTEXT_T* context) {
  if (context == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (context->socket_type == ZSW_IP_DATAGRAM) return ZSW_SUCCESS;
  std::uint8_t byte;
  const ssize_t got = ::recv(context->hsocket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got > 0) return ZSW_SUCCESS;
  if (got == 0 || errno == ECONNRESET || errno == ECONNABORTED || errno == EPIPE) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipCheckTCPRead",
               got == 0 ? "recv() 0 bytes - socket closed by peer"
                        : zsw_sprintf("socket read failed with error %s", socketError(errno)));
    context->connected = 0;
    return ZSW_ERR_CONNECTION_LOST;
  }
  return ZSW_ERR_FAILED;
}

// Asks the kernel rather than the connected field, so it can succeed while that field is still 0.
ZSW_RESULT_T zsw_ipCheckTCPOpen(ZSW_IP_CONTEXT_T* context) {
  if (context == nullptr || context->hsocket <= 0) return ZSW_ERR_FAILED;
  return hasPeer(context->hsocket) ? ZSW_SUCCESS : ZSW_ERR_FAILED;
}

// Returns the bytes accepted, which may be fewer than count, so a stream caller must send the rest
// itself. It gives -1 for an error and 0 for a stream that is not connected.
int zsw_ipSendData(ZSW_IP_CONTEXT_T* context, const void* buffer, int count) {
  if (context == nullptr || buffer == nullptr || count < 0 || context->hsocket <= 0) return -1;
  if (context->socket_type == ZSW_IP_DATAGRAM) {
    ssize_t sent = -1;
    // ENOBUFS is a passing shortage in the kernel, so the datagram is tried up to three times with
    // 5 ms pauses. Any other error ends the loop at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
      sent = ::send(context->hsocket, buffer, static_cast<std::size_t>(count), MSG_NOSIGNAL);
      if (sent >= 0 || errno != ENOBUFS) break;
      zsw_msleep(5);
    }
    if (sent >= 0 && sent < count) zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipSendData", "Partial send");
    return static_cast<int>(sent);
  }
  if (context->connected == 0) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipSendData", "socket is not connected, send() never called");
    return 0;
  }
  if (context->ssl_context != nullptr) {
    int sent = 0;
    if (zsw_sslSend(context->ssl_context, buffer, count, &sent) != ZSW_SUCCESS) {
      context->connected = 0;
      return -1;
    }
    return sent;
  }
  const ssize_t sent = ::send(context->hsocket, buffer, static_cast<std::size_t>(count), MSG_NOSIGNAL);
  // The excepted errors are temporary: -1 is returned but connected stays set. A caller can
  // therefore tell a full send buffer from a lost link by looking at that field.
  if (sent < 0 && errno != EINPROGRESS && errno != EINTR && errno != EAGAIN) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipSendData", zsw_sprintf("send() failed with error: %s", socketError(errno)));
    context->connected = 0;
  } else if (sent >= 0 && sent < count) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipSendData", "Partial send");
  }
  return static_cast<int>(sent);
}

// Never waits. On a plain socket -1 also covers nothing having arrived yet, and 0 is a closed or
// unconnected stream. It does not clear connected; zsw_ipCheckTCPRead is what detects a loss.
int zsw_ipRecvData(ZSW_IP_CONTEXT_T* context, void* buffer, int size) {
  if (context == nullptr || buffer == nullptr || size <= 0 || context->hsocket <= 0) return -1;
  ssize_t got;
  if (context->socket_type == ZSW_IP_DATAGRAM) {
    got = ::recv(context->hsocket, buffer, static_cast<std::size_t>(size), MSG_DONTWAIT);
  } else {
    if (context->connected == 0) return 0;
    if (context->ssl_context != nullptr) {
      int received = 0;
      // A TLS receive error is returned as 0, not as -1.
      got = zsw_sslRecv(context->ssl_context, buffer, size, &received) == ZSW_SUCCESS ? received : 0;
    } else {
      got = ::recv(context->hsocket, buffer, static_cast<std::size_t>(size), MSG_DONTWAIT);
    }
  }
  return static_cast<int>(got);
}

// ---- Plain TCP for the FTP client --------------------------------------------

ZSW_RESULT_T zsw_ipOpenTCPSocket(std::uint32_t address, std::uint16_t port, SOCKET* out) {
  if (out == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return ZSW_ERR_SOCKET_OPEN_FAILURE;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  // Port and address are taken in network byte order and stored unchanged, unlike in
  // prepareContext, which converts the port itself.
  to.sin_port = port;
  to.sin_addr.s_addr = address;
  // The socket is blocking, so this returns only once the connection stands or has failed.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ipOpenTCPSocket", zsw_sprintf("connect(TCP) failed with error: %s", socketError(errno)));
    ::close(fd);
    return ZSW_ERR_SOCKET_CONNECT_FAILURE;
  }
  counted(1);
  *out = fd;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_ipCreateTCPListenerSocket(std::uint32_t address, std::uint16_t port, SOCKET* out) {
  if (out == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return ZSW_ERR_SOCKET_OPEN_FAILURE;
  // Non-blocking, so that accept in receiveOn cannot hang when a pending connection disappears
  // between poll and accept.
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    ::close(fd);
    return ZSW_ERR_SOCKET_OPEN_FAILURE;
  }
  sockaddr_in at{};
  at.sin_family = AF_INET;
  // Already in network byte order; a port of 0 lets the kernel choose one.
  at.sin_port = port;
  at.sin_addr.s_addr = address;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    ::close(fd);
    return ZSW_ERR_SOCKET_BIND_FAILURE;
  }
  if (::listen(fd, 1) != 0) {
    ::close(fd);
    return ZSW_ERR_SOCKET_LISTEN_FAILURE;
  }
  counted(1);
  *out = fd;
  return ZSW_SUCCESS;
}

// Closes the sockets made by the two functions above as well as accepted data connections. The
// count drops even if close reports an error.
ZSW_RESULT_T zsw_ipCloseTCPSocket(SOCKET socket) {
  if (socket == -1) return ZSW_ERR_INVALID_PARAMETER;
  const int rc = ::close(socket);
  counted(-1);
  return rc == 0 ? ZSW_SUCCESS : ZSW_ERR_FAILED;
}

// The single-socket form of zsw_ipTCPMultiReceive, without a listener. The buffer it returns
// belongs to the caller, who releases it with free.
ZSW_RESULT_T zsw_ipTCPReceive(SOCKET socket, std::uint32_t timeoutMs, std::uint8_t** buffer, int* length) {
  return zsw_ipTCPMultiReceive(&socket, buffer, length, 1, -1, nullptr, timeoutMs);
}

namespace {

// What waits on one readable socket, in a buffer of its size; peeking
// leaves the bytes queued.
ZSW_RESULT_T receiveOne(SOCKET socket, bool peek, std::uint8_t*& buffer, int& length) {
  // The queued byte count sets the size of the buffer: with 10 bytes waiting, 10 are allocated and
  // read, and what arrives later is left for the next call.
  int pending = 0;
  if (::ioctl(socket, FIONREAD, &pending) != 0) return ZSW_ERR_SOCKET_FAILURE;
  if (pending <= 0) {
    // Readable with nothing to read: the peer has closed.
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipTCPMultiReceive", "recv() 0 bytes - socket closed by peer");
    return ZSW_ERR_CONNECTION_LOST;
  }
  auto* data = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(pending)));
  if (data == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  const ssize_t got = ::recv(socket, data, static_cast<std::size_t>(pending), peek ? MSG_PEEK : 0);
  if (got <= 0) {
    std::free(data);
    return ZSW_ERR_CONNECTION_LOST;
  }
  // Handed over only on success; after a failure the caller's pointer keeps the null that
  // receiveOn put there.
  buffer = data;
  length = static_cast<int>(got);
  return ZSW_SUCCESS;
}

// The wait of both receives; peeking leaves the bytes queued.
ZSW_RESULT_T receiveOn(const SOCKET* sockets, std::uint8_t** buffers, int* lengths, int count, SOCKET listener,
                       SOCKET* newSocket, const ZSW_REALTIME_T& deadline, bool peek) {
  if (sockets == nullptr || buffers == nullptr || lengths == nullptr || count < 0) return ZSW_ERR_INVALID_PARAMETER;
  // Cleared before anything can fail, so after an error the caller finds null and 0 rather than
  // old pointers it might free again.
  for (int i = 0; i < count; ++i) {
    buffers[i] = nullptr;
    lengths[i] = 0;
  }
  const bool listening = newSocket != nullptr && listener != -1;
  if (newSocket != nullptr) *newSocket = -1;
  for (;;) {
    // The sockets come first and the listener last, so fds[i] belongs to sockets[i] and fds.back()
    // is the listener. The code below relies on this order.
    std::vector<pollfd> fds;
    for (int i = 0; i < count; ++i) fds.push_back({sockets[i], POLLIN, 0});
    if (listening) fds.push_back({listener, POLLIN, 0});
    // With the deadline already past this is 0, yet poll still runs once, so data already queued
    // is delivered even with a zero timeout.
    const int left = remainingMs(deadline);
    const int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), left);
    if (ready < 0) {
      if (errno == EINTR) continue;
      zsw__trace(ZSW_TRACE_ERRS, "zsw_ipTCPMultiReceive", zsw_sprintf("select() failed with error: %s", socketError(errno)));
      return ZSW_ERR_SOCKET_FAILURE;
    }
    if (ready == 0) return ZSW_ERR_NO_RESPONSE;
    bool accepted = false;
    if (listening && fds.back().revents != 0) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const int fd = ::accept(listener, reinterpret_cast<sockaddr*>(&from), &len);
      if (fd < 0) {
        // A connection that vanished or an interrupted call is no failure; the data sockets are
        // still examined in this round.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return ZSW_ERR_SOCKET_OPEN_FAILURE;
      } else {
        // The data connection must come from the switch we talk to.
        bool trusted = false;
        // The newcomer's address must equal the peer address of one of the sockets; its port is
        // not compared. With a count of 0 nothing can match, so every connection is turned away.
        for (int i = 0; i < count && !trusted; ++i) {
          sockaddr_in peer{};
          socklen_t peerLen = sizeof peer;
          trusted = ::getpeername(sockets[i], reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0 &&
                    peer.sin_addr.s_addr == from.sin_addr.s_addr;
        }
        if (!trusted) {
          zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ipTCPMultiReceive",
                     zsw_sprintf("data connection from %s refused", inet_ntoa(from.sin_addr)));
          ::close(fd);
        } else {
          // Clears O_NONBLOCK, which some platforms pass on from the listener, so the new socket
          // is blocking.
          const int flags = ::fcntl(fd, F_GETFL, 0);
          if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            ::close(fd);
            return ZSW_ERR_SOCKET_OPEN_FAILURE;
          }
          zsw__trace(ZSW_TRACE_INFO, "zsw_ipTCPMultiReceive",
                     zsw_sprintf("accepted data connection from %s:%u", inet_ntoa(from.sin_addr), ntohs(from.sin_port)));
          counted(1);
          *newSocket = fd;
          accepted = true;
        }
      }
    }
    // Every readable socket is read, whatever another one answers: what was
    // read is the caller's. A socket that has closed or failed is reported
    // only when nothing was handed over; its state stays for the next call.
    bool anyData = false;
    // Keeps the first failure only. If socket 0 has closed and socket 1 delivers 20 bytes, the
    // call succeeds with lengths 0 and 20, and the closure is seen again by the next call.
    ZSW_RESULT_T failure = ZSW_SUCCESS;
    for (int i = 0; i < count; ++i) {
      if (fds[static_cast<std::size_t>(i)].revents == 0) continue;
      const ZSW_RESULT_T rc = receiveOne(sockets[i], peek, buffers[i], lengths[i]);
      if (rc == ZSW_SUCCESS) {
        anyData = true;
      } else if (failure == ZSW_SUCCESS) {
        failure = rc;
      }
    }
    // When only a refused connection woke the poll, neither this nor the next test returns, and
    // the loop waits on within the same deadline.
    if (anyData || accepted) return ZSW_SUCCESS;
    if (failure != ZSW_SUCCESS) return failure;
  }
}

}  // namespace

// Turns the relative timeout into an absolute deadline, so repeated polls share one limit. The
// bytes are taken from the sockets, and each non-null buffer must be freed by the caller.
ZSW_RESULT_T zsw_ipTCPMultiReceive(const SOCKET* sockets, std::uint8_t** buffers, int* lengths, int count,
                                   SOCKET listener, SOCKET* newSocket, std::uint32_t timeoutMs) {
  ZSW_REALTIME_T deadline;
  zsw_RTime(&deadline);
  zsw_IncRTime(&deadline, static_cast<std::int32_t>(zsw_scaleMs(timeoutMs)));
  return receiveOn(sockets, buffers, lengths, count, listener, newSocket, deadline, false);
}

// Takes an absolute deadline, which a caller can share among several calls, and applies no scaling
// to it. The bytes stay queued, so the same data comes back until a real receive consumes it.
ZSW_RESULT_T zsw_ipTCPPeekReceive(SOCKET socket, SOCKET listener, SOCKET* newSocket, const ZSW_REALTIME_T* deadline,
                                  std::uint8_t** buffer, int* length) {
  if (deadline == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  return receiveOn(&socket, buffer, length, 1, listener, newSocket, *deadline, true);
}

// Looks up the machine's own name through the installed resolver, so a replacement resolver
// decides this address too.
ZSW_RESULT_T zsw_ipGetHostIPAddress(std::uint32_t* address) {
  if (address == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Zero-filled and offered to gethostname one byte short, so the name is terminated even if it is
  // cut off.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return ZSW_ERR_FAILED;
  return NameResolver.load()(name, address) == 0 ? ZSW_SUCCESS : ZSW_ERR_FAILED;
}
