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

// TODO(pending): the connection API with its session and agent
std::uint32_t zsw_connGetPlatform(ZSW_CONNECTION_T* connection) {
  (void)connection;
  return 0;
}

// TODO(pending): the connection API with its session and agent
ZSW_RESULT_T zsw_connGetWWN(ZSW_CONNECTION_T* connection, std::uint8_t* wwn) {
  (void)connection, (void)wwn;
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// TODO(pending): the connection API with its session and agent
ZSW_RESULT_T zsw_connCheckFeature(ZSW_CONNECTION_T* connection, ZSW_SWITCHFEATURE_T feature) {
  (void)connection, (void)feature;
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// TODO(pending): the connection API with its session and agent
void zsw_connSetEventCallback(ZSW_CONNECTION_T* connection, ZSW_EVENT_CALLBACK_T callback, void* data) {
  (void)connection, (void)callback, (void)data;
}

// TODO(pending): the connection API with its session and agent
ZSW_RESULT_T zsw_connGetEventCallback(ZSW_CONNECTION_T* connection, ZSW_EVENT_CALLBACK_T* callback, void** data) {
  (void)connection, (void)callback, (void)data;
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// TODO(pending): the connection API with its session and agent
ZSW_RESULT_T zsw_connStartEventHandler(ZSW_CONNECTION_T* connection,
                                       int (*body)(struct zsw_thread_s* thread, void* data, int* done)) {
  (void)connection, (void)body;
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// TODO(pending): the connection API with its session and agent
ZSW_RESULT_T zsw_connStopEventHandler(ZSW_CONNECTION_T* connection) {
  (void)connection;
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}

// TODO(pending): the connection API with its session and agent
ZSW_BOOLEAN_T zsw_connHasEventHandler(ZSW_CONNECTION_T* connection) {
  (void)connection;
  return ZSW_FALSE;
}

// TODO(pending): the connection API with its session and agent
ZSW_RESULT_T zsw_connWaitForEvent(ZSW_CONNECTION_T* connection, std::uint32_t timeoutMs, ZSW_EVENTOBJ_T** event) {
  (void)connection, (void)timeoutMs;
  if (event != nullptr) *event = nullptr;
  return ZSW_ERR_COMMAND_NOT_SUPPORTED;
}
