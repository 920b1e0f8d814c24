#pragma once
// The connection behind a switch handle, as the message layers see it: the
// exchange of one request and its reply, and the identity of the switch.
#include <cstdint>

#include "zsw_api.h"

// Sends the request and waits up to timeoutMs for its reply, resending it
// at most retries times; the reply is copied into recvBuffer.
ZSW_RESULT_T zsw_connExchangeMsgs(ZSW_CONNECTION_T* connection, const void* sendBuffer, int sendLength,
                                  void* recvBuffer, int recvCapacity, std::uint32_t timeoutMs, int retries);
std::uint32_t zsw_connGetRevision(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_connGetFCAddr(ZSW_CONNECTION_T* connection, ZSW_FCADDR_T* fcAddr);
std::uint32_t zsw_connGetPlatform(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_connGetWWN(ZSW_CONNECTION_T* connection, std::uint8_t* wwn);
// 0 when the switch has the feature.
ZSW_RESULT_T zsw_connCheckFeature(ZSW_CONNECTION_T* connection, ZSW_SWITCHFEATURE_T feature);
void zsw_connSetEventCallback(ZSW_CONNECTION_T* connection, ZSW_EVENT_CALLBACK_T callback, void* data);
ZSW_RESULT_T zsw_connGetEventCallback(ZSW_CONNECTION_T* connection, ZSW_EVENT_CALLBACK_T* callback, void** data);
ZSW_RESULT_T zsw_connStartEventHandler(ZSW_CONNECTION_T* connection,
                                       int (*body)(struct zsw_thread_s* thread, void* data, int* done));
ZSW_RESULT_T zsw_connStopEventHandler(ZSW_CONNECTION_T* connection);
ZSW_BOOLEAN_T zsw_connHasEventHandler(ZSW_CONNECTION_T* connection);
// Takes the next queued event (freed by the taker), waiting up to timeoutMs.
ZSW_RESULT_T zsw_connWaitForEvent(ZSW_CONNECTION_T* connection, std::uint32_t timeoutMs, ZSW_EVENTOBJ_T** event);
