// The connection behind a switch handle: the caller's exchanges, its event
// queue and listener, admin rights and the cached identity of the switch.
#include "zsw_connection.h"

#include <cstdlib>
#include <cstring>

#include "zsw_comagent.h"
#include "zsw_session.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"
#include "zv/secret.h"

namespace {

constexpr std::uint32_t kMaxTimeoutMs = 60000;

// Holds a lock for the length of a scope. Taking it can fail, so code that must not go on without
// it tests held; the destructor opens only what was taken.
struct Lock {
  explicit Lock(ZSW_DATALOCK_T* l) : lock(l), held(zsw_mtCloseLock(l) != 0) {}
  ~Lock() {
    if (held) zsw_mtOpenLock(lock);
  }
  ZSW_DATALOCK_T* lock;
  bool held;
};

ZSW_SESSION_T* sessionOf(ZSW_CONNECTION_T* connection) {
  return connection != nullptr ? connection->session : nullptr;
}

// The caller holds the data lock.
bool onEventHandler(const ZSW_CONNECTION_T* connection) {
  if (connection->eventHandlerThread != nullptr && zsw_mtThreadIsCurrent(connection->eventHandlerThread) != 0)
    return true;
  // Covers a thread that zsw_connStopEventHandler has already removed from eventHandlerThread but
  // is still waiting for. Without this test a callback running during a stop would not be
  // recognised as the handler and could try to close its own handle.
  return connection->handlerStopping != 0 && pthread_equal(connection->stoppingHandler, pthread_self()) != 0;
}

// 0 for equal, as the queue's search wants.
int compareEvents(const void* item, const void* searchval) {
  // Only the leading ZSW_EVENT_COMPARE_SIZE bytes count: two events that differ beyond them are
  // equal to the queue.
  return std::memcmp(item, searchval, ZSW_EVENT_COMPARE_SIZE);
}

// A posted reply may hold what the switch keeps secret: wiped before it goes.
void dropReply(ZSW_CONNECTION_T* c) {
  zv::wipe_free(c->recvMsg, c->recvMsg != nullptr ? c->recvMsgSize : 0);
  c->recvMsg = nullptr;
  c->recvMsgSize = 0;
}

void freeQueued(ZSW_CONNECTION_T* c) {
  void* e = nullptr;
  while (zsw_FIFOPop(c->eventStack, &e) != 0) {
    std::free(e);
    e = nullptr;
  }
}

}  // namespace

// Longest wait for one exchange: the first try and each retry at the full answer time, plus a
// scaled allowance of 101 ping periods and 5 seconds. With timeoutMs 90000 and retries 2, the
// timeout is cut to 60000 and the sum starts from 3 times zsw_answerMs(60000). The product is
// formed in 64 bits so that it does not wrap at 32.
std::uint64_t zsw_connExchangeBoundMs(std::uint32_t timeoutMs, int retries) {
  if (timeoutMs > kMaxTimeoutMs) timeoutMs = kMaxTimeoutMs;
  return static_cast<std::uint64_t>(zsw_answerMs(timeoutMs)) * static_cast<std::uint64_t>(retries + 1) +
         zsw_scaleMs(101 * ZSW_PING_PERIOD_MS + 5000);
}

ZSW_RESULT_T zsw_connCreate(ZSW_CONNECTION_T** connection) {
  if (connection == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_connCreate", "Invalid Parameter");
    return ZSW_ERR_INVALID_PARAMETER;
  }
  // The cleanup relies on zeroed memory: when the chain below stops halfway, the members it did
  // not reach are still null and zsw_connDestroy skips them.
  auto* c = static_cast<ZSW_CONNECTION_T*>(std::calloc(1, sizeof(ZSW_CONNECTION_T)));
  if (c == nullptr) return ZSW_ERR_MEMORY_ALLOC_ERROR;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  if (zsw_mtCreateLock(&c->exchangeLock) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_connCreate", "Init Exchange Lock Failed");
    rc = ZSW_ERR_SYNCH_FAILURE;
  } else if (zsw_mtCreateLock(&c->dataLock) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_connCreate", "Init Data Lock Failed");
    rc = ZSW_ERR_SYNCH_FAILURE;
  } else if (zsw_mtCreateLock(&c->stopLock) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_connCreate", "Init Stop Lock Failed");
    rc = ZSW_ERR_SYNCH_FAILURE;
  } else if (zsw_mtCreateSignal(&c->eventSignal) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_connCreate", "Init Event Signal Failed");
    rc = ZSW_ERR_SYNCH_FAILURE;
  } else if (zsw_mtCreateSignal(&c->recvMsgSignal) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_connCreate", "Init Message Signal Failed");
    rc = ZSW_ERR_SYNCH_FAILURE;
  } else if (zsw_FIFOCreate(&c->eventStack, ZSW_EVENT_QUEUE_SIZE) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_connCreate", "Create eventStack Failed");
    rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
  }
  if (rc != ZSW_SUCCESS) {
    zsw_connDestroy(c);
    return rc;
  }
  std::memset(c->portSlots, 0xFF, sizeof c->portSlots);
  *connection = c;
  return ZSW_SUCCESS;
}

// Also takes half-built connections from zsw_connCreate, hence the null tests. The handler thread
// was given this connection as its argument, so it is stopped before the queue, locks and signals
// are freed.
ZSW_RESULT_T zsw_connDestroy(ZSW_CONNECTION_T* connection) {
  if (connection == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  // Looked at under the lock, and after any stop already under way.
  if (connection->dataLock != nullptr) zsw_connStopEventHandler(connection);
  if (connection->eventStack != nullptr) {
    freeQueued(connection);
    zsw_FIFODestroy(connection->eventStack, 1);
  }
  if (connection->exchangeLock != nullptr) zsw_mtDestroyLock(connection->exchangeLock);
  if (connection->dataLock != nullptr) zsw_mtDestroyLock(connection->dataLock);
  if (connection->stopLock != nullptr) zsw_mtDestroyLock(connection->stopLock);
  if (connection->eventSignal != nullptr) zsw_mtDestroySignal(connection->eventSignal);
  if (connection->recvMsgSignal != nullptr) zsw_mtDestroySignal(connection->recvMsgSignal);
  std::free(connection->listenerEventObj);
  dropReply(connection);
  std::free(connection);
  return ZSW_SUCCESS;
}

// One request and its reply as a blocking call. The request goes to the session; the answer comes
// back through zsw_connHandleResponse into the single recvMsg slot. exchangeLock is held
// throughout, so a second caller waits and cannot take the first one's reply. The received size is
// not reported: on success the reply lies at the start of recvBuffer.
ZSW_RESULT_T zsw_connExchangeMsgs(ZSW_CONNECTION_T* connection, const void* sendBuffer, int sendLength,
                                  void* recvBuffer, int recvCapacity, std::uint32_t timeoutMs, int retries) {
  if (connection == nullptr || sendBuffer == nullptr || recvBuffer == nullptr) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_connExchangeMsgs", "Invalid Parameter");
    return ZSW_ERR_INVALID_PARAMETER;
  }
  if (sendLength <= 0 || recvCapacity <= 0 || retries < 0 || sendLength > ZSW_MAX_REQUEST) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_connExchangeMsgs", "Invalid Parameter");
    return ZSW_ERR_INVALID_VALUE;
  }
  ZSW_SESSION_T* session = connection->session;
  if (session == nullptr) return ZSW_ERR_CONNECTION_LOST;
  if (zsw_mtCloseLock(connection->exchangeLock) == 0) return ZSW_ERR_SYNCH_FAILURE;
  // Locked before the request goes out: a reply that comes at once must wait for this lock until
  // the loop below sleeps, so its wake-up cannot fall between the test of recvPosted and the wait.
  if (zsw_mtLockSignalData(connection->recvMsgSignal) == 0) {
    zsw_mtOpenLock(connection->exchangeLock);
    return ZSW_ERR_SYNCH_FAILURE;
  }
  // Clears what an earlier exchange may have left. recvPosted, not the message pointer, tells that
  // an answer came, because an answer may be posted without a message.
  dropReply(connection);
  connection->recvMsgStatus = ZSW_ERR_FAILED;
  connection->recvPosted = 0;
  if (timeoutMs > kMaxTimeoutMs) timeoutMs = kMaxTimeoutMs;
  ZSW_RESULT_T rc = zsw_sessionSendRequest(session, connection, sendBuffer, sendLength, timeoutMs, retries);
  if (rc == ZSW_SUCCESS) {
    // Bounded: the session's timers answer long before this unless the
    // switch keeps saying "Waiting".
    ZSW_REALTIME_T deadline;
    zsw_RTime(&deadline);
    zsw_IncRTime(&deadline, static_cast<std::int32_t>(zsw_connExchangeBoundMs(timeoutMs, retries)));
    // The flag is tested before the clock, so a reply that arrives right at the deadline is still
    // taken. Waking proves nothing by itself: each pass tests again, and the 1000 ms limit on the
    // wait brings the deadline into view about once a second even if no signal comes.
    for (;;) {
      if (connection->recvPosted != 0) break;
      ZSW_REALTIME_T now;
      zsw_RTime(&now);
      if (zsw_CompRTime(&deadline, &now) <= 0) break;
      zsw_mtWaitForSignal(connection->recvMsgSignal, 1000);
    }
    if (connection->recvPosted == 0) {
      // Take the request back; a reply posted meanwhile still counts.
      zsw_mtUnlockSignalData(connection->recvMsgSignal);
      // Called without the signal's lock because zsw_connHandleResponse needs it: a thread posting
      // a reply during the cancel would otherwise block behind this one.
      zsw_sessionCancelRequests(session, connection);
      zsw_mtLockSignalData(connection->recvMsgSignal);
    }
    rc = connection->recvPosted != 0 ? connection->recvMsgStatus : ZSW_ERR_NO_RESPONSE;
    if (rc == ZSW_SUCCESS) {
      if (connection->recvMsg == nullptr) {
        rc = ZSW_ERR_INVALID_RESPONSE;
      } else if (connection->recvMsgSize > static_cast<std::uint32_t>(recvCapacity)) {
        zsw__trace(ZSW_TRACE_WARNINGS, "zsw_connExchangeMsgs", "Incoming data is larger than allocated.");
        rc = ZSW_ERR_INVALID_RESPONSE;
      } else {
        std::memcpy(recvBuffer, connection->recvMsg, connection->recvMsgSize);
      }
    }
  }
  dropReply(connection);
  zsw_mtUnlockSignalData(connection->recvMsgSignal);
  zsw_mtOpenLock(connection->exchangeLock);
  return rc;
}

// Posts the outcome that zsw_connExchangeMsgs waits for. Once stored, the message belongs to the
// connection and is freed through dropReply; when an error is returned it was not stored and stays
// with the caller. A null message is allowed and gets size 0. A second post before the first is
// read replaces it.
ZSW_RESULT_T zsw_connHandleResponse(ZSW_CONNECTION_T* connection, void* message, std::uint32_t length,
                                    ZSW_RESULT_T status) {
  if (connection == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (zsw_mtLockSignalData(connection->recvMsgSignal) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_connHandleResponse", "Lock Msg Signal Failed");
    return ZSW_ERR_SYNCH_FAILURE;
  }
  dropReply(connection);
  connection->recvMsg = message;
  connection->recvMsgSize = message != nullptr ? length : 0;
  connection->recvMsgStatus = status;
  connection->recvPosted = 1;
  zsw_mtUnlockSignalData(connection->recvMsgSignal);
  zsw_mtBroadCastSignal(connection->recvMsgSignal);
  return ZSW_SUCCESS;
}

// Offers one event to two independent takers: the listener, whose single slot keeps the newest
// match, and the queue of the event consumer. Each gets its own copy, so the event stays the
// caller's. An event that neither takes is dropped with ZSW_SUCCESS and wakes no one.
ZSW_RESULT_T zsw_connHandleEvent(ZSW_CONNECTION_T* connection, const ZSW_EVENTOBJ_T* event) {
  if (connection == nullptr || event == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (zsw_mtLockSignalData(connection->eventSignal) == 0) return ZSW_ERR_SYNCH_FAILURE;
  bool stored = false;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  ZSW_EVENTOBJ_T* listened = nullptr;
  if (connection->listenerCompareFunc != nullptr && connection->listenerCompareFunc(event, connection->listenerData)) {
    listened = static_cast<ZSW_EVENTOBJ_T*>(std::malloc(sizeof(ZSW_EVENTOBJ_T)));
    if (listened == nullptr) {
      zsw__trace(ZSW_TRACE_ERRS, "zsw_connHandleEvent", "calloc failed to create event copy");
      rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
    } else {
      std::memcpy(listened, event, sizeof *listened);
      std::free(connection->listenerEventObj);
      connection->listenerEventObj = listened;
      stored = true;
    }
  }
  // An event still waiting in the queue is not queued twice; once it has been popped, an equal one
  // is accepted again.
  if (rc == ZSW_SUCCESS && connection->isEventConsumer != 0 &&
      zsw_FIFOFind(connection->eventStack, compareEvents, event) == 0) {
    auto* copy = static_cast<ZSW_EVENTOBJ_T*>(std::malloc(sizeof(ZSW_EVENTOBJ_T)));
    if (copy == nullptr || zsw_FIFOPush(connection->eventStack, copy) == 0) {
      std::free(copy);
      zsw__trace(ZSW_TRACE_ERRS, "zsw_connHandleEvent", "calloc failed to create consumer event copy");
      // A failure here withdraws the listener's copy as well and clears stored, so that no waiter
      // is woken for an event reported as failed.
      if (listened != nullptr) {
        connection->listenerEventObj = nullptr;
        std::free(listened);
      }
      stored = false;
      rc = ZSW_ERR_MEMORY_ALLOC_ERROR;
    } else {
      // Filling the copy after the push works only because the signal's lock is still held:
      // zsw_connWaitForEvent cannot pop it half written.
      std::memcpy(copy, event, sizeof *copy);
      stored = true;
    }
  }
  zsw_mtUnlockSignalData(connection->eventSignal);
  if (stored) zsw_mtBroadCastSignal(connection->eventSignal);
  return rc;
}

// The pair is set and read under the event signal's lock: it is only ever
// held briefly, where the data lock may be held through a whole firmware
// load while the handler thread must go on delivering.
void zsw_connSetEventCallback(ZSW_CONNECTION_T* connection, ZSW_EVENT_CALLBACK_T callback, void* data) {
  if (connection == nullptr || zsw_mtLockSignalData(connection->eventSignal) == 0) return;
  connection->eventCallbackFunc = callback;
  connection->eventData = data;
  zsw_mtUnlockSignalData(connection->eventSignal);
}

ZSW_RESULT_T zsw_connGetEventCallback(ZSW_CONNECTION_T* connection, ZSW_EVENT_CALLBACK_T* callback, void** data) {
  if (connection == nullptr || callback == nullptr || data == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  if (zsw_mtLockSignalData(connection->eventSignal) == 0) return ZSW_ERR_SYNCH_FAILURE;
  *callback = connection->eventCallbackFunc;
  *data = connection->eventData;
  zsw_mtUnlockSignalData(connection->eventSignal);
  return ZSW_SUCCESS;
}

// If a handler is already running, the call succeeds and the given body is not used.
ZSW_RESULT_T zsw_connStartEventHandler(ZSW_CONNECTION_T* connection, ZSW_THREADCALLBACK_T body) {
  if (connection == nullptr || body == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  Lock lock(connection->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  // The order is data lock first, then event signal, as in zsw_connStopEventHandler and
  // zsw_connListenForEvent; taking them the other way round could deadlock.
  if (zsw_mtLockSignalData(connection->eventSignal) == 0) return ZSW_ERR_SYNCH_FAILURE;
  // Set before the thread exists, so events that arrive while it starts are queued already.
  connection->isEventConsumer = 1;
  zsw_mtUnlockSignalData(connection->eventSignal);
  if (connection->eventHandlerThread == nullptr &&
      zsw_mtCreateThread(&connection->eventHandlerThread, body, connection) == 0) {
    zsw__trace(ZSW_TRACE_ERRS, "zsw_connStartEventHandler", "Start Thread Failed");
    return ZSW_ERR_SYNCH_FAILURE;
  }
  return ZSW_SUCCESS;
}

// Refuses a call from the handler itself, takes the thread out under the data lock, ends it
// without that lock, then empties the queue. With no handler running it returns ZSW_SUCCESS.
ZSW_RESULT_T zsw_connStopEventHandler(ZSW_CONNECTION_T* connection) {
  if (connection == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  {
    // This test must come before stopLock is taken: a callback waiting for a stopper that is
    // itself waiting for the callback to end would hang both.
    Lock lock(connection->dataLock);
    if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
    // The handler cannot stop itself, nor wait for its own end.
    if (onEventHandler(connection)) return ZSW_ERR_FAILED;
  }
  // One stop at a time, from taking the thread out to its join: a stopper
  // that finds none taken returns only once the callback has ended.
  Lock stopping(connection->stopLock);
  if (!stopping.held) return ZSW_ERR_SYNCH_FAILURE;
  ZSW_THREAD_T* thread = nullptr;
  {
    Lock lock(connection->dataLock);
    if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
    thread = connection->eventHandlerThread;
    if (thread == nullptr) return ZSW_SUCCESS;
    // With the pointer cleared, a new handler can be started while the old one is still ending.
    // The old thread's id is kept aside so that onEventHandler still recognises its callback.
    connection->eventHandlerThread = nullptr;
    connection->stoppingHandler = thread->threadHandle;
    connection->handlerStopping = 1;
  }
  // Stopped without the data lock held: a callback may still be asking for it.
  zsw_mtDestroyThread(thread);
  Lock lock(connection->dataLock);
  connection->handlerStopping = 0;
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  // A handler started meanwhile keeps its queue and its consumer mark.
  if (connection->eventHandlerThread == nullptr && zsw_mtLockSignalData(connection->eventSignal) != 0) {
    // Clearing the mark under the same hold of the lock keeps zsw_connHandleEvent from queuing
    // another event after the queue has been emptied.
    freeQueued(connection);
    connection->isEventConsumer = 0;
    zsw_mtUnlockSignalData(connection->eventSignal);
  }
  return ZSW_SUCCESS;
}

bool zsw_connOnEventHandler(ZSW_CONNECTION_T* connection) {
  if (connection == nullptr) return false;
  Lock lock(connection->dataLock);
  return lock.held && onEventHandler(connection);
}

ZSW_BOOLEAN_T zsw_connHasEventHandler(ZSW_CONNECTION_T* connection) {
  if (connection == nullptr) return ZSW_FALSE;
  Lock lock(connection->dataLock);
  return connection->eventHandlerThread != nullptr ? ZSW_TRUE : ZSW_FALSE;
}

// The queue is tried first, so an event already there is returned at once, and a timeout of 0
// makes this a plain poll. There is just one wait, and a broadcast for a listener's event can end
// it early, so callers must expect ZSW_SUCCESS with *event null. A returned event is the caller's
// to free.
ZSW_RESULT_T zsw_connWaitForEvent(ZSW_CONNECTION_T* connection, std::uint32_t timeoutMs, ZSW_EVENTOBJ_T** event) {
  if (connection == nullptr || event == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *event = nullptr;
  if (zsw_mtLockSignalData(connection->eventSignal) == 0) return ZSW_ERR_SYNCH_FAILURE;
  void* popped = nullptr;
  if (zsw_FIFOPop(connection->eventStack, &popped) == 0 && timeoutMs != 0) {
    zsw_mtWaitForSignal(connection->eventSignal, timeoutMs);
    zsw_FIFOPop(connection->eventStack, &popped);
  }
  zsw_mtUnlockSignalData(connection->eventSignal);
  *event = static_cast<ZSW_EVENTOBJ_T*>(popped);
  return ZSW_SUCCESS;
}

// The data lock is held for the whole wait, which keeps two calls from overwriting each other's
// predicate but also holds up other users of that lock. A delivered event is the caller's to free;
// if none came, the result is ZSW_ERR_NO_RESPONSE.
ZSW_RESULT_T zsw_connListenForEvent(ZSW_CONNECTION_T* connection, ZSW_LISTEN_CALLBACK_T predicate, void* data,
                                    std::uint32_t timeoutMs, ZSW_EVENTOBJ_T** event) {
  if (connection == nullptr || event == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  *event = nullptr;
  Lock lock(connection->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  if (zsw_mtLockSignalData(connection->eventSignal) == 0) return ZSW_ERR_SYNCH_FAILURE;
  // Counts as armed only if predicate and data both match what was armed. The slot is then left as
  // it is; otherwise the predicate is installed for this call and older events are discarded.
  const bool armed = connection->listenerArmed != 0 && connection->listenerCompareFunc == predicate &&
                     connection->listenerData == data;
  if (!armed) {
    connection->listenerCompareFunc = predicate;
    connection->listenerData = data;
    std::free(connection->listenerEventObj);
    connection->listenerEventObj = nullptr;
  }
  // An armed listener may already hold its event: waiting would miss it.
  if (connection->listenerEventObj == nullptr) zsw_mtWaitForSignal(connection->eventSignal, timeoutMs);
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  if (connection->listenerEventObj != nullptr) {
    *event = connection->listenerEventObj;
    connection->listenerEventObj = nullptr;
  } else {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_connListenForEvent", "Event signal received, but no data");
    rc = ZSW_ERR_NO_RESPONSE;
  }
  if (!armed) {
    connection->listenerCompareFunc = nullptr;
    connection->listenerData = nullptr;
  }
  zsw_mtUnlockSignalData(connection->eventSignal);
  return rc;
}

// Lets a caller listen before it triggers something: a matching event is kept even if it comes
// before zsw_connListenForEvent is called with the same predicate and data. A leftover event is
// freed, so only one that arrives after arming can be delivered.
void zsw_connArmListener(ZSW_CONNECTION_T* connection, ZSW_LISTEN_CALLBACK_T predicate, void* data) {
  if (connection == nullptr || zsw_mtLockSignalData(connection->eventSignal) == 0) return;
  connection->listenerCompareFunc = predicate;
  connection->listenerData = data;
  std::free(connection->listenerEventObj);
  connection->listenerEventObj = nullptr;
  connection->listenerArmed = 1;
  zsw_mtUnlockSignalData(connection->eventSignal);
}

void zsw_connDisarmListener(ZSW_CONNECTION_T* connection) {
  if (connection == nullptr || zsw_mtLockSignalData(connection->eventSignal) == 0) return;
  connection->listenerArmed = 0;
  connection->listenerCompareFunc = nullptr;
  connection->listenerData = nullptr;
  std::free(connection->listenerEventObj);
  connection->listenerEventObj = nullptr;
  zsw_mtUnlockSignalData(connection->eventSignal);
}

bool zsw_connListenerArmed(ZSW_CONNECTION_T* connection, ZSW_LISTEN_CALLBACK_T predicate, void* data) {
  if (connection == nullptr || zsw_mtLockSignalData(connection->eventSignal) == 0) return false;
  const bool armed = connection->listenerArmed != 0 && connection->listenerCompareFunc == predicate &&
                     connection->listenerData == data;
  zsw_mtUnlockSignalData(connection->eventSignal);
  return armed;
}

// Admin rights have two halves, taken in this order: the session's, then the switch's. If the
// switch does not grant its half, the session's is given back; on success both remain until
// released.
ZSW_RESULT_T zsw_connLockAdmin(ZSW_CONNECTION_T* connection) {
  ZSW_SESSION_T* session = sessionOf(connection);
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_RESULT_T rc = zsw_sessionLockAdmin(session, connection);
  if (rc != ZSW_SUCCESS) return rc;
  ZSW_STRING_T value;
  rc = zsw_smlSetAttribute(connection, "Cmd.Switch.ReqAdmin", value);
  if (rc != ZSW_SUCCESS) {
    zsw__trace(ZSW_TRACE_WARNINGS, "zsw_connLockAdmin", "Request Admin timed out");
    zsw_sessionReleaseAdmin(session);
  }
  return rc;
}

ZSW_RESULT_T zsw_connReleaseAdmin(ZSW_CONNECTION_T* connection) {
  ZSW_SESSION_T* session = sessionOf(connection);
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  ZSW_STRING_T value;
  const ZSW_RESULT_T rc = zsw_smlSetAttribute(connection, "Cmd.Switch.RelAdmin", value);
  if (rc != ZSW_SUCCESS) zsw__trace(ZSW_TRACE_WARNINGS, "zsw_connReleaseAdmin", "Release Admin timed out");
  // The session's half is released even if the request to the switch failed, so it does not stay
  // taken. The switch's error is the one reported when both fail.
  const ZSW_RESULT_T released = zsw_sessionReleaseAdmin(session);
  return rc != ZSW_SUCCESS ? rc : released;
}

ZSW_RESULT_T zsw_connStartDataTransferMode(ZSW_CONNECTION_T* connection) {
  ZSW_SESSION_T* session = sessionOf(connection);
  return session != nullptr ? zsw_sessionStartDataTransferMode(session) : ZSW_ERR_INVALID_PARAMETER;
}

ZSW_RESULT_T zsw_connStopDataTransferMode(ZSW_CONNECTION_T* connection) {
  ZSW_SESSION_T* session = sessionOf(connection);
  return session != nullptr ? zsw_sessionStopDataTransferMode(session) : ZSW_ERR_INVALID_PARAMETER;
}

std::uint32_t zsw_connGetPlatform(ZSW_CONNECTION_T* connection) {
  return static_cast<std::uint32_t>(zsw_sessionGetPlatform(sessionOf(connection)));
}

std::uint32_t zsw_connGetRevision(ZSW_CONNECTION_T* connection) {
  return zsw_sessionGetRevision(sessionOf(connection));
}

ZSW_OPERATING_MODE_T zsw_connGetOperatingMode(ZSW_CONNECTION_T* connection) {
  return zsw_sessionGetOperatingMode(sessionOf(connection));
}

ZSW_RESULT_T zsw_connSetOperatingMode(ZSW_CONNECTION_T* connection, ZSW_OPERATING_MODE_T mode) {
  return zsw_sessionSetOperatingMode(sessionOf(connection), mode);
}

ZSW_DOMAINID_T zsw_connGetDomainID(ZSW_CONNECTION_T* connection) {
  return zsw_sessionGetDomainID(sessionOf(connection));
}

ZSW_RESULT_T zsw_connSetDomainID(ZSW_CONNECTION_T* connection, ZSW_DOMAINID_T domain) {
  return zsw_sessionSetDomainID(sessionOf(connection), domain);
}

ZSW_RESULT_T zsw_connGetFCAddr(ZSW_CONNECTION_T* connection, ZSW_FCADDR_T* fcAddr) {
  return zsw_sessionGetFCAddr(sessionOf(connection), fcAddr);
}

ZSW_RESULT_T zsw_connGetWWN(ZSW_CONNECTION_T* connection, std::uint8_t* wwn) {
  return zsw_sessionGetSwitchWWN(sessionOf(connection), wwn);
}

std::uint32_t zsw_connGetIPAddr(ZSW_CONNECTION_T* connection) {
  std::uint32_t address = 0;
  if (zsw_sessionGetIPAddr(sessionOf(connection), &address) != ZSW_SUCCESS) return 0;
  return address;
}

ZSW_RESULT_T zsw_connSetIPAddr(ZSW_CONNECTION_T* connection, std::uint32_t address) {
  return zsw_sessionUpdateIPAddr(sessionOf(connection), address);
}

ZSW_RESULT_T zsw_connGetFeatures(ZSW_CONNECTION_T* connection, ZSW_SWITCH_FEATURES_T* features) {
  if (features == nullptr) return ZSW_ERR_INVALID_VALUE;
  // Cleared before the session is asked, so after a failure the caller finds each feature off and
  // no old contents.
  std::memset(features, 0, sizeof *features);
  std::uint8_t f[ZSW_FEATURE_COUNT] = {};
  const ZSW_RESULT_T rc = zsw_sessionGetFeatures(sessionOf(connection), f);
  if (rc != ZSW_SUCCESS) return rc;
  features->Zoning = f[ZSW_SF_ZONING];
  features->Security = f[ZSW_SF_SECURITY];
  features->HotReset = f[ZSW_SF_HOT_RESET];
  features->NameServer = f[ZSW_SF_NS];
  features->FDMI = f[ZSW_SF_FDMI];
  features->Thresholds = f[ZSW_SF_THRESHOLD];
  features->EmbeddedGUI = f[ZSW_SF_EMBEDDED_GUI];
  features->Telnet = f[ZSW_SF_TELNET];
  features->Util = f[ZSW_SF_UTIL];
  features->SSH = f[ZSW_SF_SSH];
  features->SSL = f[ZSW_SF_SSL];
  features->SNMP = f[ZSW_SF_SNMP];
  features->NTP = f[ZSW_SF_NTP];
  features->CIM = f[ZSW_SF_CIM];
  features->FTP = f[ZSW_SF_FTP];
  features->MS = f[ZSW_SF_MS];
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_connCheckFeature(ZSW_CONNECTION_T* connection, ZSW_SWITCHFEATURE_T feature) {
  ZSW_SESSION_T* session = sessionOf(connection);
  if (session == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  return zsw_sessionCheckFeature(session, feature);
}

ZSW_CONN_METHOD_T zsw_connGetConnectMethod(ZSW_CONNECTION_T* connection) {
  ZSW_SESSION_T* session = sessionOf(connection);
  // Only the session that is its agent's proxySession counts as out-of-band. Any other gives
  // ZSW_CM_OUTINBAND, as does a connection without a session.
  if (session != nullptr && session->agent != nullptr && session->agent->proxySession == session)
    return ZSW_CM_OUTBAND;
  return ZSW_CM_OUTINBAND;
}

// The count is kept in maxSlots after the first success. A switch without ZSW_SF_BLADED counts as
// one slot and is not asked for a number. A stored 0 does not count as known, so the next call
// asks again.
ZSW_RESULT_T zsw_connGetSlotCount(ZSW_CONNECTION_T* connection, int* slots) {
  if (connection == nullptr || slots == nullptr) return ZSW_ERR_INVALID_PARAMETER;
  {
    // The hold ends with this block, so the request below does not keep others waiting for the
    // data lock. Two threads that arrive together may therefore both ask and both store their
    // answer.
    Lock lock(connection->dataLock);
    if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
    if (connection->maxSlots > 0) {
      *slots = connection->maxSlots;
      return ZSW_SUCCESS;
    }
  }
  int count = 1;
  if (zsw_connCheckFeature(connection, ZSW_SF_BLADED) == ZSW_SUCCESS) {
    ZSW_STRING_T value;
    const ZSW_RESULT_T rc = zsw_smlGetAttribute(connection, "Oper.Chassis.0.MaxSlots", value);
    if (rc != ZSW_SUCCESS) return rc;
    // Every slot is a run of requests and a record: a count no chassis has
    // is refused before anything is asked or allocated for it.
    const long n = std::strtol(value, nullptr, 0);
    // Both limits are accepted, so ZSW_MAX_SLOTS itself passes. Base 0 in the conversion takes
    // decimal and hexadecimal texts: "0x10" reads as 16.
    if (n < 0 || n > ZSW_MAX_SLOTS) {
      zsw__trace(ZSW_TRACE_WARNINGS, "zsw_connGetSlotCount", "slot count out of range");
      return ZSW_ERR_INVALID_RESPONSE;
    }
    count = static_cast<int>(n);
  }
  Lock lock(connection->dataLock);
  if (!lock.held) return ZSW_ERR_SYNCH_FAILURE;
  connection->maxSlots = count;
  *slots = count;
  return ZSW_SUCCESS;
}
