#pragma once
// The connection behind a switch handle: one request/reply exchange at a
// time, the caller's event queue and listener, and the identity of the switch
// as its session learned it.
#include <cstdint>

#include "zsw_api.h"
#include "zsw_lib.h"
#include "zsw_threads.h"

typedef struct zsw_session_s ZSW_SESSION_T;

// Non-zero when this is the event the listener waits for.
typedef int (*ZSW_LISTEN_CALLBACK_T)(const ZSW_EVENTOBJ_T* event, void* data);

// Events the session makes itself travel as 1500-byte records.
inline constexpr int ZSW_EVENT_OBJ_SIZE = 1500;
// The event proper, without its tag: what duplicates are compared on.
inline constexpr int ZSW_EVENT_COMPARE_SIZE = 1468;
inline constexpr int ZSW_EVENT_QUEUE_SIZE = 128;
// The largest request one exchange sends.
inline constexpr int ZSW_MAX_REQUEST = 1472;
// The most blade slots a chassis has.
inline constexpr int ZSW_MAX_SLOTS = 16;

struct zsw_connection_s {
  ZSW_SESSION_T* session;
  ZSW_DATALOCK_T* dataLock;
  ZSW_DATALOCK_T* exchangeLock;
  ZSW_SIGNAL_T* eventSignal;
  ZSW_FIFOSTACK_T* eventStack;
  ZSW_THREAD_T* eventHandlerThread;
  // Held by a stopper from taking the handler thread out to its join: a
  // second stopper waits on it, so its answer too means the callback ended.
  ZSW_DATALOCK_T* stopLock;
  // The thread a stopper is joining, while handlerStopping is set.
  pthread_t stoppingHandler;
  int handlerStopping;
  ZSW_EVENT_CALLBACK_T eventCallbackFunc;
  void* eventData;
  int isEventConsumer;
  ZSW_LISTEN_CALLBACK_T listenerCompareFunc;
  void* listenerData;
  ZSW_EVENTOBJ_T* listenerEventObj;
  ZSW_SIGNAL_T* recvMsgSignal;
  void* recvMsg;
  std::uint32_t recvMsgSize;
  ZSW_RESULT_T recvMsgStatus;
  std::uint8_t portSlots[256];
  int maxSlots;
  // Set with every post under recvMsgSignal's lock: the waiter tells a
  // post from a spurious wake-up or its deadline.
  int recvPosted;
  // Set by zsw_connArmListener: the listener stays in place across waits, so
  // an event that comes before or between them is kept.
  int listenerArmed;
};

ZSW_RESULT_T zsw_connCreate(ZSW_CONNECTION_T** connection);
ZSW_RESULT_T zsw_connDestroy(ZSW_CONNECTION_T* connection);

// Sends the request and waits for its reply (timeoutMs per send, at most
// 60000, resent at most retries times); the whole reply, header included, is
// copied into recvBuffer.
ZSW_RESULT_T zsw_connExchangeMsgs(ZSW_CONNECTION_T* connection, const void* sendBuffer, int sendLength,
                                  void* recvBuffer, int recvCapacity, std::uint32_t timeoutMs, int retries);
// Called by the session on the agent thread: the message (may be null)
// passes to the connection.
ZSW_RESULT_T zsw_connHandleResponse(ZSW_CONNECTION_T* connection, void* message, std::uint32_t length,
                                    ZSW_RESULT_T status);
ZSW_RESULT_T zsw_connHandleEvent(ZSW_CONNECTION_T* connection, const ZSW_EVENTOBJ_T* event);

void zsw_connSetEventCallback(ZSW_CONNECTION_T* connection, ZSW_EVENT_CALLBACK_T callback, void* data);
ZSW_RESULT_T zsw_connGetEventCallback(ZSW_CONNECTION_T* connection, ZSW_EVENT_CALLBACK_T* callback, void** data);
ZSW_RESULT_T zsw_connStartEventHandler(ZSW_CONNECTION_T* connection, ZSW_THREADCALLBACK_T body);
ZSW_RESULT_T zsw_connStopEventHandler(ZSW_CONNECTION_T* connection);
ZSW_BOOLEAN_T zsw_connHasEventHandler(ZSW_CONNECTION_T* connection);
// True on the connection's event handler thread, also while a stopper joins
// it: that thread can neither stop itself nor end its connection.
bool zsw_connOnEventHandler(ZSW_CONNECTION_T* connection);
// Takes the next queued event (freed by the taker), waiting once up to
// timeoutMs when none is queued.
ZSW_RESULT_T zsw_connWaitForEvent(ZSW_CONNECTION_T* connection, std::uint32_t timeoutMs, ZSW_EVENTOBJ_T** event);
// Waits up to timeoutMs for one wake-up; an event the predicate accepted is
// handed over (freed by the caller), else 37. Callers that wait for one
// particular event loop until their deadline.
ZSW_RESULT_T zsw_connListenForEvent(ZSW_CONNECTION_T* connection, ZSW_LISTEN_CALLBACK_T predicate, void* data,
                                    std::uint32_t timeoutMs, ZSW_EVENTOBJ_T** event);
// Installs the listener before the request whose answer it waits for is
// sent: a switch may answer before the caller starts listening. Waits with
// the same predicate and data then take what it kept; disarming drops it.
void zsw_connArmListener(ZSW_CONNECTION_T* connection, ZSW_LISTEN_CALLBACK_T predicate, void* data);
void zsw_connDisarmListener(ZSW_CONNECTION_T* connection);
bool zsw_connListenerArmed(ZSW_CONNECTION_T* connection, ZSW_LISTEN_CALLBACK_T predicate, void* data);
// Armed for one scope: set up before the request is sent, dropped on every
// way out.
struct ZswArmedListener {
  ZswArmedListener(ZSW_CONNECTION_T* c, ZSW_LISTEN_CALLBACK_T predicate, void* data) : connection(c) {
    zsw_connArmListener(connection, predicate, data);
  }
  ~ZswArmedListener() { zsw_connDisarmListener(connection); }
  ZswArmedListener(const ZswArmedListener&) = delete;
  ZswArmedListener& operator=(const ZswArmedListener&) = delete;
  ZSW_CONNECTION_T* connection;
};

ZSW_RESULT_T zsw_connLockAdmin(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_connReleaseAdmin(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_connStartDataTransferMode(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_connStopDataTransferMode(ZSW_CONNECTION_T* connection);

// Identity, from the session's cache; 0 when its lock cannot be taken.
std::uint32_t zsw_connGetPlatform(ZSW_CONNECTION_T* connection);
std::uint32_t zsw_connGetRevision(ZSW_CONNECTION_T* connection);
ZSW_OPERATING_MODE_T zsw_connGetOperatingMode(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_connSetOperatingMode(ZSW_CONNECTION_T* connection, ZSW_OPERATING_MODE_T mode);
ZSW_DOMAINID_T zsw_connGetDomainID(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_connSetDomainID(ZSW_CONNECTION_T* connection, ZSW_DOMAINID_T domain);
ZSW_RESULT_T zsw_connGetFCAddr(ZSW_CONNECTION_T* connection, ZSW_FCADDR_T* fcAddr);
ZSW_RESULT_T zsw_connGetWWN(ZSW_CONNECTION_T* connection, std::uint8_t* wwn);
// Network order; 0 when unknown.
std::uint32_t zsw_connGetIPAddr(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_connSetIPAddr(ZSW_CONNECTION_T* connection, std::uint32_t address);
ZSW_RESULT_T zsw_connGetFeatures(ZSW_CONNECTION_T* connection, ZSW_SWITCH_FEATURES_T* features);
// 0 when the switch has the feature, 4 when not, 1 above 40, 5 on a lock
// failure.
ZSW_RESULT_T zsw_connCheckFeature(ZSW_CONNECTION_T* connection, ZSW_SWITCHFEATURE_T feature);
ZSW_CONN_METHOD_T zsw_connGetConnectMethod(ZSW_CONNECTION_T* connection);
// The switch's blade slots (1 without blades); a count below 0 or above
// ZSW_MAX_SLOTS from the switch answers 38 and is not kept.
ZSW_RESULT_T zsw_connGetSlotCount(ZSW_CONNECTION_T* connection, int* slots);

// The longest a caller waits for one exchange before its request is taken
// back: every send and resend, the longest run of "Waiting" pings and a
// margin, in milliseconds the sleep scale has shortened (each answer keeps
// its floor).
std::uint64_t zsw_connExchangeBoundMs(std::uint32_t timeoutMs, int retries);
