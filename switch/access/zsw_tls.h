#pragma once
// The seven entry points the switch library expects of its TLS layer. They are
// resolved among the libraries the main library has loaded: the TLS layer
// library when present, else the stub that reports TLS as unavailable.
#include "zsw_api.h"
#include "zv/export.h"

typedef int (*ZSW_SSL_AUTH_CALLBACK)(void);

extern "C" {
ZV_EXPORT int zsw_sslEnabled(void);
ZV_EXPORT ZSW_RESULT_T zsw_sslInitialize(ZSW_LIB_INITSSL_T* options);
ZV_EXPORT ZSW_RESULT_T zsw_sslFinalize(void);
ZV_EXPORT ZSW_RESULT_T zsw_sslConnect(int socket, void** ssl_context, ZSW_SSL_AUTH_CALLBACK validate,
                                      const char* ip_address);
ZV_EXPORT ZSW_RESULT_T zsw_sslDisconnect(void* ssl_context);
ZV_EXPORT ZSW_RESULT_T zsw_sslRecv(void* ssl_context, void* buffer, int size, int* received);
ZV_EXPORT ZSW_RESULT_T zsw_sslSend(void* ssl_context, const void* buffer, int size, int* sent);
}
