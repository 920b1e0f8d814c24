#pragma once
// The communication agent: one per IP link to a switch. Its thread is the
// only one that reads and writes the link; it runs the sessions' timers,
// sends their requests, cuts the byte stream into messages, routes each to
// its session and reconnects the link when the switch closes it.
#include <cstdint>

#include "zsw_api.h"
#include "zsw_ipconn.h"
#include "zsw_lib.h"
#include "zsw_session.h"
#include "zsw_threads.h"

typedef enum zsw_ipmode_e : std::int32_t {
  ZSW_IPM_UNKNOWN = 0,
  ZSW_IPM_TCP = 1,
  ZSW_IPM_UDP = 2,
} ZSW_IPMODE_T;

// One receive step; one pass reads at most this many of them.
inline constexpr int ZSW_AGENT_READ_CHUNK = 2048;
inline constexpr int ZSW_AGENT_READ_CHUNKS = 32;
inline constexpr std::uint32_t ZSW_AGENT_PASS_MS = 100;
inline constexpr std::uint32_t ZSW_RECONNECT_MS = 5000;

struct zsw_comagent_s {
  ZSW_IPMODE_T ipMode;
  std::uint32_t sequenceNo;
  ZSW_IP_CONTEXT_T* ipContext;
  ZSW_PTRLIST_T* sessionList;
  ZSW_SESSION_T* proxySession;
  ZSW_DATALOCK_T* dataLock;
  ZSW_THREAD_T* comThread;
  int isBulkTransfer;
  std::uint8_t* writeBuffer;
  int writeBufferSize;
  std::uint8_t* readBuffer;
  int readBufferSize;
  ZSW_REALTIME_T reconnectTimer;
  int reconnecting;
  int reset;
};

ZSW_RESULT_T zsw_agentCreate(ZSW_IP_CONTEXT_T* context, ZSW_COMAGENT_T** agent);
ZSW_RESULT_T zsw_agentDestroy(ZSW_COMAGENT_T* agent);
ZSW_RESULT_T zsw_agentAddSession(ZSW_COMAGENT_T* agent, ZSW_SESSION_T* session);
ZSW_RESULT_T zsw_agentDeleteSession(ZSW_COMAGENT_T* agent, ZSW_SESSION_T* session);
ZSW_RESULT_T zsw_agentFindSession(ZSW_COMAGENT_T* agent, const std::uint8_t* wwn, ZSW_SESSION_T** session);
ZSW_RESULT_T zsw_agentGetSessionCount(ZSW_COMAGENT_T* agent, int* count);
ZSW_RESULT_T zsw_agentSendMsg(ZSW_COMAGENT_T* agent, const void* message, int length);
ZSW_RESULT_T zsw_agentReset(ZSW_COMAGENT_T* agent);
ZSW_RESULT_T zsw_agentGetIPAddr(ZSW_COMAGENT_T* agent, std::uint32_t* address);
ZSW_RESULT_T zsw_agentUpdateIPAddr(ZSW_COMAGENT_T* agent, std::uint32_t address);
int zsw_agentProxyEnabled(ZSW_COMAGENT_T* agent);
int zsw_agentIsConnectionSecure(ZSW_COMAGENT_T* agent);
ZSW_RESULT_T zsw_agentStartDataTransferMode(ZSW_COMAGENT_T* agent);
ZSW_RESULT_T zsw_agentStopDataTransferMode(ZSW_COMAGENT_T* agent);
// The next sequence number of the link: never 0, 1 or 2.
std::uint32_t zsw_agentNextSequenceNo(ZSW_COMAGENT_T* agent);

// Finds the first whole, checksummed message in the buffer: 1 with its
// offset and size, else 0 with *offset where the bytes that cannot start a
// message end (the caller discards them).
int zsw_FindUtilMsgInBuffer(const std::uint8_t* buffer, int length, int* offset, int* size);
// Routes one received message (ownership passes) to its session.
void zsw_RouteReceivedMsg(ZSW_COMAGENT_T* agent, std::uint8_t* message, int length);
