// The communication agent of one IP link. Bytes from the switch are outside
// input: the framer trusts no length it has not bounded and checksummed.
#include "zsw_comagent.h"

#include <sched.h>

#include <cstdlib>
#include <cstring>

#include "zsw_events.h"
#include "zsw_trace.h"
#include "zsw_utmsg.h"
#include "zv/secret.h"

namespace {

constexpr std::uint8_t kFabricAddr[3] = {0xFF, 0xFF, 0xFD};

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

bool isFabric(const ZSW_FCADDR_T& a) { return std::memcmp(&a, kFabricAddr, 3) == 0; }

struct Lock {
  explicit Lock(ZSW_DATALOCK_T* l) : lock(l), held(zsw_mtCloseLock(l) != 0) {}
  ~Lock() {
    if (held) zsw_mtOpenLock(lock);
  }
  ZSW_DATALOCK_T* lock;
  bool held;
};

// The link's buffers carry logins, replies and the secrets in them: a
// buffer goes back wiped, and bytes moved within it leave nothing behind.
void releaseBuffer(std::uint8_t*& buffer, int& size) {
  zv::wipe_free(buffer, size > 0 ? static_cast<std::size_t>(size) : 0);
  buffer = nullptr;
  size = 0;
}

void dropFront(std::uint8_t*& buffer, int& size, int count) {
  if (count <= 0) return;
  if (count >= size) {
    releaseBuffer(buffer, size);
    return;
  }
  std::memmove(buffer, buffer + count, static_cast<std::size_t>(size - count));
  zv::wipe(buffer + size - count, static_cast<std::size_t>(count));
  size -= count;
}

// A buffer of `capacity` bytes holding the `size` of the old one, which is
// wiped and released (realloc would leave the old bytes behind).
bool regrow(std::uint8_t*& buffer, int size, int capacity) {
  auto* grown = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(capacity)));
  if (grown == nullptr) return false;
  if (size > 0) std::memcpy(grown, buffer, static_cast<std::size_t>(size));
  zv::wipe_free(buffer, size > 0 ? static_cast<std::size_t>(size) : 0);
  buffer = grown;
  return true;
}

void freeMessage(std::uint8_t* message, int length) {
  zv::wipe_free(message, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// A message of the stream buffer, or 37 when nothing whole has come yet.
ZSW_RESULT_T takeBuffered(ZSW_COMAGENT_T* agent, std::uint8_t** message, int* length) {
  int offset = 0;
  int size = 0;
  if (zsw_FindUtilMsgInBuffer(agent->readBuffer, agent->readBufferSize, &offset, &size) != 0) {
    auto* copy = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
    if (copy == nullptr) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_ReceiveMsg", "calloc Failed");
      return ZSW_ERR_MEMORY_ALLOC_ERROR;
    }
    std::memcpy(copy, agent->readBuffer + offset, static_cast<std::size_t>(size));
    dropFront(agent->readBuffer, agent->readBufferSize, offset + size);
    *message = copy;
    *length = size;
    return ZSW_SUCCESS;
  }
  dropFront(agent->readBuffer, agent->readBufferSize, offset);
  return ZSW_ERR_NO_RESPONSE;
}

ZSW_RESULT_T growReadBuffer(ZSW_COMAGENT_T* agent) {
  const int want = (agent->readBufferSize / ZSW_AGENT_READ_CHUNK + 2) * ZSW_AGENT_READ_CHUNK;
  if (!regrow(agent->readBuffer, agent->readBufferSize, want)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_ReceiveMsg", "realloc Failed");
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  return ZSW_SUCCESS;
}

// One message per call; *reads counts the chunks this pass has read, so a
// flood without a frame cannot hold the thread or grow the buffer for ever.
ZSW_RESULT_T receiveStream(ZSW_COMAGENT_T* agent, std::uint8_t** message, int* length, int* reads) {
  ZSW_RESULT_T rc = takeBuffered(agent, message, length);
  if (rc != ZSW_ERR_NO_RESPONSE) return rc;
  while (*reads < ZSW_AGENT_READ_CHUNKS) {
    rc = growReadBuffer(agent);
    if (rc != ZSW_SUCCESS) return rc;
    const int got = zsw_ipRecvData(agent->ipContext, agent->readBuffer + agent->readBufferSize, ZSW_AGENT_READ_CHUNK);
    ++*reads;
    if (got > 0) agent->readBufferSize += got;
    if (got < ZSW_AGENT_READ_CHUNK) {
      *reads = ZSW_AGENT_READ_CHUNKS;  // drained: nothing more this pass
      break;
    }
    // A whole message may already be in: hand it on before reading more.
    rc = takeBuffered(agent, message, length);
    if (rc != ZSW_ERR_NO_RESPONSE) return rc;
  }
  return takeBuffered(agent, message, length);
}

// Datagrams go through the framer too: one whole, checksummed message per
// datagram, anything else is dropped.
ZSW_RESULT_T receiveDatagram(ZSW_COMAGENT_T* agent, std::uint8_t** message, int* length, int* reads) {
  if (agent->ipContext->connected == 0) return ZSW_ERR_CONNECTION_LOST;
  while (*reads < ZSW_AGENT_READ_CHUNKS) {
    ZSW_BOOLEAN_T readable = 0;
    if (zsw_ipSelect(agent->ipContext, 0, &readable, nullptr, nullptr) != ZSW_SUCCESS || !readable) break;
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(ZSW_AGENT_READ_CHUNK));
    if (buffer == nullptr) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_ReceiveMsg", "calloc Failed");
      return ZSW_ERR_MEMORY_ALLOC_ERROR;
    }
    const int got = zsw_ipRecvData(agent->ipContext, buffer, ZSW_AGENT_READ_CHUNK);
    ++*reads;
    int offset = 0;
    int size = 0;
    if (got > 0 && zsw_FindUtilMsgInBuffer(buffer, got, &offset, &size) != 0 && offset == 0 && size == got) {
      *message = buffer;
      *length = got;
      return ZSW_SUCCESS;
    }
    freeMessage(buffer, got);
    if (got <= 0) break;
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_ReceiveMsg", "Invalid util msg found on wire");
  }
  return ZSW_ERR_NO_RESPONSE;
}

ZSW_RESULT_T receiveMsg(ZSW_COMAGENT_T* agent, std::uint8_t** message, int* length, int* reads) {
  if (agent->ipMode == ZSW_IPM_UDP) return receiveDatagram(agent, message, length, reads);
  return receiveStream(agent, message, length, reads);
}

ZSW_SESSION_T* findBySequence(ZSW_COMAGENT_T* agent, std::uint32_t sequence);

// A received frame in the message trace, masked by what its request asked.
void dumpIncoming(ZSW_COMAGENT_T* agent, const std::uint8_t* message, int length) {
  if (zsw_traceLevel() != ZSW_TRACE_MSGS) return;
  std::uint32_t sequence = 0;
  zsw_umGetSequenceNo(message, length, &sequence);
  Lock lock(agent->dataLock);
  if (ZSW_SESSION_T* s = lock.held ? findBySequence(agent, sequence) : nullptr; s != nullptr) {
    Lock sessionLock(s->dataLock);
    const auto* x = sessionLock.held && s->exchangeList->count > 0
                        ? static_cast<ZSW_EXCHANGE_T*>(s->exchangeList->items[0])
                        : nullptr;
    if (x != nullptr && x->sequenceNo == sequence) {
      zsw__trace_msgdump(message, static_cast<std::size_t>(length), 1, static_cast<const std::uint8_t*>(x->message),
                         x->messageSize);
      return;
    }
  }
  zsw__trace_msgdump(message, static_cast<std::size_t>(length), 1);
}

ZSW_SESSION_T* findBySequence(ZSW_COMAGENT_T* agent, std::uint32_t sequence) {
  auto oldestIs = [sequence](ZSW_SESSION_T* s) {
    Lock lock(s->dataLock);
    if (!lock.held || s->exchangeList->count == 0) return false;
    return static_cast<ZSW_EXCHANGE_T*>(s->exchangeList->items[0])->sequenceNo == sequence;
  };
  for (int i = 0; i < agent->sessionList->count; ++i) {
    auto* s = static_cast<ZSW_SESSION_T*>(agent->sessionList->items[i]);
    if (oldestIs(s)) return s;
  }
  if (agent->proxySession != nullptr && oldestIs(agent->proxySession)) return agent->proxySession;
  return nullptr;
}

void markAllClosed(ZSW_COMAGENT_T* agent) {
  if (agent->proxySession != nullptr) zsw_sessionUpdateStatus(agent->proxySession, 0);
  for (int i = 0; i < agent->sessionList->count; ++i) {
    auto* s = static_cast<ZSW_SESSION_T*>(agent->sessionList->items[i]);
    if (s != agent->proxySession) zsw_sessionUpdateStatus(s, 0);
  }
}

template <typename F>
void forEachSession(ZSW_COMAGENT_T* agent, F f) {
  if (agent->proxySession != nullptr) f(agent->proxySession);
  for (int i = 0; i < agent->sessionList->count; ++i) {
    auto* s = static_cast<ZSW_SESSION_T*>(agent->sessionList->items[i]);
    if (s != agent->proxySession) f(s);
  }
}

void writeOut(ZSW_COMAGENT_T* agent) {
  Lock lock(agent->dataLock);
  if (!lock.held || agent->writeBufferSize == 0) return;
  zsw__trace(ZSW_TRACE_INFO, "AgentThreadFunction", "Write to socket");
  if (agent->ipMode == ZSW_IPM_UDP) {
    int done = 0;
    for (;;) {
      int offset = 0;
      int size = 0;
      if (zsw_FindUtilMsgInBuffer(agent->writeBuffer + done, agent->writeBufferSize - done, &offset, &size) == 0 ||
          offset != 0)
        break;
      if (zsw_ipSendData(agent->ipContext, agent->writeBuffer + done, size) != size) break;
      done += size;
    }
    dropFront(agent->writeBuffer, agent->writeBufferSize, done);
    return;
  }
  const int sent = zsw_ipSendData(agent->ipContext, agent->writeBuffer, agent->writeBufferSize);
  if (sent >= agent->writeBufferSize) {
    dropFront(agent->writeBuffer, agent->writeBufferSize, agent->writeBufferSize);
  } else if (sent <= 0) {
    // Lost; the sessions' timers send it again.
    zsw__trace(ZSW_TRACE_ERRS, "AgentThreadFunction", "zsw_ipSendData failed due to closed socket");
    dropFront(agent->writeBuffer, agent->writeBufferSize, agent->writeBufferSize);
  } else {
    dropFront(agent->writeBuffer, agent->writeBufferSize, sent);
  }
}

void linkDown(ZSW_THREAD_T* thread, ZSW_COMAGENT_T* agent) {
  ZSW_REALTIME_T now;
  zsw_RTime(&now);
  {
    Lock lock(agent->dataLock);
    if (zsw_CompRTime(&now, &agent->reconnectTimer) > 0) {
      // An attempt still pending after a whole period counts as failed: the
      // next one tries the other endpoint.
      if (agent->reconnecting != 0) zsw_ipNextEndpoint(agent->ipContext);
      zsw__trace(ZSW_TRACE_INFO, "AgentThreadFunction", "ReConnecting");
      agent->reconnecting = zsw_ipReconnect(agent->ipContext) == ZSW_SUCCESS ? 1 : 0;
      agent->reconnectTimer = now;
      zsw_IncRTime(&agent->reconnectTimer, static_cast<std::int32_t>(zsw_scaleMs(ZSW_RECONNECT_MS)));
    }
  }
  if (agent->reconnecting == 0) {
    zsw_mtThreadWait(thread, ZSW_AGENT_PASS_MS);
    return;
  }
  const ZSW_RESULT_T rc = zsw_ipCheckReconnect(agent->ipContext);
  if (rc == ZSW_ERR_NO_RESPONSE) return;
  agent->reconnecting = 0;
  if (rc != ZSW_SUCCESS) return;
  Lock lock(agent->dataLock);
  if (agent->proxySession != nullptr) zsw_sessionHandleReOpen(agent->proxySession);
}

int AgentThreadFunction(ZSW_THREAD_T* thread, void* data, int* done) {
  auto* agent = static_cast<ZSW_COMAGENT_T*>(data);
  *done = 0;
  ZSW_IP_CONTEXT_T* ip = agent->ipContext;
  // A datagram link is only ever down on a reset: it reconnects the same way.
  if (ip->connected == 0) {
    linkDown(thread, agent);
    return 1;
  }
  {
    Lock lock(agent->dataLock);
    forEachSession(agent, [](ZSW_SESSION_T* s) { zsw_sessionHandleTimer(s); });
    if (agent->reset != 0) {
      zsw__trace(ZSW_TRACE_INFO, "AgentThreadFunction", "Resetting IP Context");
      agent->reset = 0;
      ip->connected = 0;
    }
    if (agent->writeBufferSize == 0) forEachSession(agent, [](ZSW_SESSION_T* s) { zsw_sessionHandleRequest(s); });
  }
  bool waited = false;
  if (ip->connected != 0) {
    ZSW_BOOLEAN_T readable = 0;
    ZSW_BOOLEAN_T writable = 0;
    const bool wantWrite = agent->writeBufferSize > 0;
    if (zsw_ipSelect(ip, ZSW_AGENT_PASS_MS, &readable, wantWrite ? &writable : nullptr, nullptr) == ZSW_SUCCESS) {
      waited = true;
      // Bytes the TLS layer already holds never make the socket readable.
      const bool tls = ip->ssl_context != nullptr;
      if ((readable && zsw_ipCheckTCPRead(ip) == ZSW_SUCCESS) || (tls && ip->connected != 0)) {
        if (readable) zsw__trace(ZSW_TRACE_INFO, "AgentThreadFunction", "Read from socket");
        int reads = 0;
        std::uint8_t* message = nullptr;
        int length = 0;
        while (receiveMsg(agent, &message, &length, &reads) == ZSW_SUCCESS) {
          dumpIncoming(agent, message, length);
          zsw_RouteReceivedMsg(agent, message, length);
          message = nullptr;
        }
      }
      if (writable && ip->connected != 0) writeOut(agent);
    }
  }
  if (ip->connected == 0) {
    Lock lock(agent->dataLock);
    releaseBuffer(agent->writeBuffer, agent->writeBufferSize);
    releaseBuffer(agent->readBuffer, agent->readBufferSize);
    zsw__trace(ZSW_TRACE_INFO, "AgentThreadFunction", "Socket Closed - marking sessions inactive");
    markAllClosed(agent);
  }
  // A pass that could not wait on the link (not yet connected, a select
  // failure) still must not spin.
  if (!waited) zsw_mtThreadWait(thread, ZSW_AGENT_PASS_MS);
  sched_yield();
  return 1;
}

}  // namespace

int zsw_FindUtilMsgInBuffer(const std::uint8_t* buffer, int length, int* offset, int* size) {
  *offset = 0;
  *size = 0;
  if (buffer == nullptr || length <= 0) return 0;
  int at = 0;
  // Garbage before a frame can be of any length, so every byte may start one.
  for (; at + 1 < length; ++at) {
    if (buffer[at] != 0x11 || buffer[at + 1] != 0x00) continue;
    if (length - at < 12) break;
    const int bodyLength = be16(buffer + at + 10);
    // Below 4 the trailer would overlap the header.
    if (bodyLength < ZSW_UM_TRAILER_SIZE || bodyLength > ZSW_UM_MAX_FRAME || bodyLength % 4 != 0) continue;
    if (length - at < bodyLength + ZSW_UM_HEADER_SIZE) break;
    if (zsw_umVerifyChksum(buffer + at, bodyLength + ZSW_UM_HEADER_SIZE) != ZSW_SUCCESS) continue;
    if (at != 0) zsw__trace(ZSW_TRACE_WARNINGS, "zsw_FindUtilMsgInBuffer", "Invalid util msg found on wire");
    *offset = at;
    *size = bodyLength + ZSW_UM_HEADER_SIZE;
    return 1;
  }
  // A lone 0x11 at the very end may still begin a frame.
  if (at + 1 == length && buffer[at] != 0x11) at = length;
  *offset = at < length ? at : length;
  return 0;
}

void zsw_RouteReceivedMsg(ZSW_COMAGENT_T* agent, std::uint8_t* message, int length) {
  ZSW_FCADDR_T arrived{};
  std::uint16_t command = 0;
  if (zsw_umGetFCAddr(message, length, &arrived) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_RouteReceivedMsg", "call to zsw_umGetFCAddr failed");
    freeMessage(message, length);
    return;
  }
  if (zsw_umGetCommand(message, length, &command) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_RouteReceivedMsg", "call to zsw_umGetCommand failed");
    freeMessage(message, length);
    return;
  }
  if (agent->proxySession == nullptr) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_RouteReceivedMsg", "proxySession not assigned");
    freeMessage(message, length);
    return;
  }
  Lock lock(agent->dataLock);
  if (!lock.held) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_RouteReceivedMsg", "error closing dataLock");
    freeMessage(message, length);
    return;
  }
  ZSW_SESSION_T* proxy = agent->proxySession;
  ZSW_FCADDR_T proxyAddr{};
  zsw_sessionGetFCAddr(proxy, &proxyAddr);
  if (isFabric(arrived)) zsw_umSetFCAddr(message, length, &proxyAddr);
  if (isFabric(proxyAddr)) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_RouteReceivedMsg", "msg routed to proxy session");
    zsw_sessionHandleResponse(proxy, message, length);
    return;
  }
  std::uint32_t sequence = 0;
  zsw_umGetSequenceNo(message, length, &sequence);
  if (sequence == 2) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_RouteReceivedMsg", "updating proxy fcaddr from retry with fffffd");
    if (!isFabric(arrived)) zsw_sessionUpdateFCAddr(proxy, &arrived);
  }
  if (ZSW_SESSION_T* s = findBySequence(agent, sequence); s != nullptr) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_RouteReceivedMsg", zsw_sprintf("msg routed to session with sequence no 0x%X", sequence));
    zsw_sessionHandleResponse(s, message, length);
    return;
  }
  if (command != ZSW_UM_CMD_SML_NOTIFY) {
    freeMessage(message, length);
    return;
  }
  ZSW_EVENTOBJ_T event;
  if (zsw_enParseEvent(message, length, &event) != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_RouteReceivedMsg", "error parsing msg as event");
    freeMessage(message, length);
    return;
  }
  char tag[sizeof event.Tag + 1];
  std::memcpy(tag, event.Tag, sizeof event.Tag);
  tag[sizeof event.Tag] = '\0';
  const char* name = std::strchr(tag, '_');
  std::uint8_t wwn[8] = {};
  ZSW_SESSION_T* target = nullptr;
  if (name != nullptr && zsw_StrToByte(wwn, name + 1, static_cast<int>(std::strlen(name + 1)), 8) == 8 &&
      zsw_agentFindSession(agent, wwn, &target) == ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_INFO, "zsw_RouteReceivedMsg", zsw_sprintf("msg routed to session with SwitchName %s", name + 1));
    zsw_sessionHandleResponse(target, message, length);
    return;
  }
  zsw__trace(ZSW_TRACE_INFO, "zsw_RouteReceivedMsg", "unable to route to unknown Switch name");
  freeMessage(message, length);
}

ZSW_RESULT_T zsw_agentCreate(ZSW_IP_CONTEXT_T* context, ZSW_COMAGENT_T** agent) {
  if (context == nullptr || agent == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_agentCreate", "Invalid Parameter");
    return ZSW_ERR_INVALID_PARAMETER;
  }
  auto* a = static_cast<ZSW_COMAGENT_T*>(std::calloc(1, sizeof(ZSW_COMAGENT_T)));
  if (a == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_agentCreate", "calloc Failed");
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  a->ipMode = context->socket_type == ZSW_IP_DATAGRAM ? ZSW_IPM_UDP : ZSW_IPM_TCP;
  a->ipContext = context;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  if (zsw_PtrListCreate(&a->sessionList) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_agentCreate", "Create Ptr List Failed");
    rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
  } else if (zsw_mtCreateLock(&a->dataLock) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_agentCreate", "Init List Lock Failed");
    rc = ZSW_ERR_SYNCH_FAILURE;
  } else if (zsw_mtCreateThread(&a->comThread, AgentThreadFunction, a) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_agentCreate", "Start Thread Failed");
    rc = ZSW_ERR_SYNCH_FAILURE;
  }
  if (rc != ZSW_SUCCESS) {
    // The IP context stays with the caller.
    if (a->dataLock != nullptr) zsw_mtDestroyLock(a->dataLock);
    if (a->sessionList != nullptr) zsw_PtrListDestroy(a->sessionList, 0);
    std::free(a);
    return rc;
  }
  *agent = a;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_agentDestroy(ZSW_COMAGENT_T* agent) {
  if (agent == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (agent->proxySession != nullptr) zsw_sessionClose(agent->proxySession);
  zsw_mtDestroyThread(agent->comThread);
  agent->comThread = nullptr;
  releaseBuffer(agent->writeBuffer, agent->writeBufferSize);
  releaseBuffer(agent->readBuffer, agent->readBufferSize);
  zsw_mtDestroyLock(agent->dataLock);
  bool proxyListed = false;
  for (int i = 0; i < agent->sessionList->count; ++i) {
    auto* s = static_cast<ZSW_SESSION_T*>(agent->sessionList->items[i]);
    if (s == agent->proxySession) proxyListed = true;
    zsw_sessionDestroy(s);
  }
  if (!proxyListed && agent->proxySession != nullptr) zsw_sessionDestroy(agent->proxySession);
  zsw_PtrListDestroy(agent->sessionList, 0);
  zsw_ipCloseContext(agent->ipContext);
  std::free(agent);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_agentAddSession(ZSW_COMAGENT_T* agent, ZSW_SESSION_T* session) {
  if (agent == nullptr || session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(agent->dataLock);
  if (!lock.held) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_agentAddSession", "Close dataLock failed");
    return ZSW_ERR_SYNCH_FAILURE;
  }
  Lock sessionLock(session->dataLock);
  if (!sessionLock.held) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_agentAddSession", "Close session dataLock failed");
    return ZSW_ERR_SYNCH_FAILURE;
  }
  if (zsw_PtrListAddItem(agent->sessionList, session) == 0) return ZSW_ERR_FAILED;
  if (agent->proxySession == nullptr) agent->proxySession = session;
  session->agent = agent;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_agentDeleteSession(ZSW_COMAGENT_T* agent, ZSW_SESSION_T* session) {
  if (agent == nullptr || session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  const bool proxy = session == agent->proxySession;
  if (!proxy) zsw_sessionClose(session);
  Lock lock(agent->dataLock);
  if (!lock.held) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_agentDeleteSession", "Close dataLock failed");
    return ZSW_ERR_SYNCH_FAILURE;
  }
  zsw_PtrListRemoveItem(agent->sessionList, session);
  if (!proxy) zsw_sessionDestroy(session);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_agentFindSession(ZSW_COMAGENT_T* agent, const std::uint8_t* wwn, ZSW_SESSION_T** session) {
  if (agent == nullptr || wwn == nullptr || session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(agent->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  auto matches = [wwn](ZSW_SESSION_T* s) {
    std::uint8_t own[8];
    return zsw_sessionGetSwitchWWN(s, own) == ZSW_SUCCESS && std::memcmp(own, wwn, 8) == 0;
  };
  for (int i = 0; i < agent->sessionList->count; ++i) {
    auto* s = static_cast<ZSW_SESSION_T*>(agent->sessionList->items[i]);
    if (matches(s)) {
      *session = s;
      return ZSW_SUCCESS;
    }
  }
  if (agent->proxySession != nullptr && matches(agent->proxySession)) {
    *session = agent->proxySession;
    return ZSW_SUCCESS;
  }
  return ZSW_ERR_FAILED;
}

ZSW_RESULT_T zsw_agentGetSessionCount(ZSW_COMAGENT_T* agent, int* count) {
  if (agent == nullptr || count == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(agent->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  *count = agent->sessionList->count;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_agentSendMsg(ZSW_COMAGENT_T* agent, const void* message, int length) {
  if (agent == nullptr || message == nullptr || length <= 0) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(agent->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  if (!regrow(agent->writeBuffer, agent->writeBufferSize, agent->writeBufferSize + length)) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_agentSendMsg", "realloc Failed");
    return ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  std::memcpy(agent->writeBuffer + agent->writeBufferSize, message, static_cast<std::size_t>(length));
  agent->writeBufferSize += length;
  // Each message is dumped whole, once, as it is queued.
  zsw__trace_msgdump(static_cast<const std::uint8_t*>(message), static_cast<std::size_t>(length), 0);
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_agentReset(ZSW_COMAGENT_T* agent) {
  if (agent == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(agent->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  zsw__trace(ZSW_TRACE_INFO, "zsw_agentReset", "agent reset");
  agent->reset = 1;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_agentGetIPAddr(ZSW_COMAGENT_T* agent, std::uint32_t* address) {
  if (agent == nullptr || address == nullptr || agent->ipContext == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(agent->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  *address = agent->ipContext->sin_remote.sin_addr.s_addr;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_agentUpdateIPAddr(ZSW_COMAGENT_T* agent, std::uint32_t address) {
  if (agent == nullptr || agent->ipContext == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(agent->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  const std::uint32_t now = agent->ipContext->sin_remote.sin_addr.s_addr;
  if (now == address) return ZSW_SUCCESS;
  // The next login goes wherever the link points: never to an address the
  // connect itself refuses (0 reaches this host, and a switch going to DHCP
  // reports it), nor to this host unless the switch was reached there.
  if (!zsw_ipDialable(address) || (zsw_ipIsLoopback(address) && !zsw_ipIsLoopback(now))) {
    char refused[16], kept[16];
    zsw_ipConvUIntToIPAddrStr(refused, address);
    zsw_ipConvUIntToIPAddrStr(kept, now);
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_agentUpdateIPAddr",
               zsw_sprintf("switch address %s not followed, the link stays at %s", refused, kept));
    return ZSW_ERR_INVALID_IPADDRESS;
  }
  // A datagram link is connected to its address as well: it follows too.
  agent->reset = 1;
  return zsw_ipUpdateContext(agent->ipContext, address);
}

int zsw_agentProxyEnabled(ZSW_COMAGENT_T* agent) {
  if (agent == nullptr) return 0;
  Lock lock(agent->dataLock);
  if (!lock.held || agent->proxySession == nullptr) return 0;
  int status = 0;
  return zsw_sessionGetStatus(agent->proxySession, &status) == ZSW_SUCCESS && status == 1 ? 1 : 0;
}

int zsw_agentIsConnectionSecure(ZSW_COMAGENT_T* agent) {
  return agent != nullptr && agent->ipContext != nullptr && agent->ipContext->ssl_context != nullptr ? 1 : 0;
}

namespace {

ZSW_RESULT_T recordMode(ZSW_COMAGENT_T* agent, int bulk) {
  if (agent == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(agent->dataLock);
  if (!lock.held) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_agentDataTransferMode", "Close dataLock failed");
    return ZSW_ERR_SYNCH_FAILURE;
  }
  agent->isBulkTransfer = bulk;
  return ZSW_SUCCESS;
}

}  // namespace

ZSW_RESULT_T zsw_agentStartDataTransferMode(ZSW_COMAGENT_T* agent) { return recordMode(agent, 1); }
ZSW_RESULT_T zsw_agentStopDataTransferMode(ZSW_COMAGENT_T* agent) { return recordMode(agent, 0); }

std::uint32_t zsw_agentNextSequenceNo(ZSW_COMAGENT_T* agent) {
  Lock lock(agent->dataLock);
  ++agent->sequenceNo;
  if (agent->sequenceNo < 3) agent->sequenceNo = 3;
  return agent->sequenceNo;
}
