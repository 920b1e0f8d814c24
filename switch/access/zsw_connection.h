#pragma once
// The connection behind a switch handle, as the message layers see it: the
// exchange of one request and its reply, and the identity of the switch.
#include <cstdint>

#include "zsw_api.h"

typedef struct zsw_connection_s ZSW_CONNECTION_T;

// Sends the request and waits up to timeoutMs for its reply, resending it
// at most retries times; the reply is copied into recvBuffer.
ZSW_RESULT_T zsw_connExchangeMsgs(ZSW_CONNECTION_T* connection, const void* sendBuffer, int sendLength,
                                  void* recvBuffer, int recvCapacity, std::uint32_t timeoutMs, int retries);
std::uint32_t zsw_connGetRevision(ZSW_CONNECTION_T* connection);
ZSW_RESULT_T zsw_connGetFCAddr(ZSW_CONNECTION_T* connection, ZSW_FCADDR_T* fcAddr);
