// Stand-ins for the connection until links, sessions and agents exist: every
// exchange reports that the operation is not supported.
#include "zsw_connection.h"

// TODO(pending): the connection API with its session and agent
ZSW_RESULT_T zsw_connExchangeMsgs(ZSW_CONNECTION_T* connection, const void* sendBuffer, int sendLength,
                                  void* recvBuffer, int recvCapacity, std::uint32_t timeoutMs, int retries) {
  (void)connection, (void)sendBuffer, (void)sendLength, (void)recvBuffer, (void)recvCapacity, (void)timeoutMs,
      (void)retries;
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// TODO(pending): the connection API with its session and agent
std::uint32_t zsw_connGetRevision(ZSW_CONNECTION_T* connection) {
  (void)connection;
  return 0;
}

// TODO(pending): the connection API with its session and agent
ZSW_RESULT_T zsw_connGetFCAddr(ZSW_CONNECTION_T* connection, ZSW_FCADDR_T* fcAddr) {
  (void)connection, (void)fcAddr;
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}
