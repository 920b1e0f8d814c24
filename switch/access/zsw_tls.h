#pragma once
// The seven entry points the switch library expects of its TLS layer. They are
// resolved among the libraries the main library has loaded: the TLS layer
// library when present, else the stub that reports TLS as unavailable.
//
// What the TLS layer library (platform/zswtls/) answers:
// - zsw_sslConnect takes the switch library's non-blocking socket, already
//   connected to the TLS port, and the address text it dialled. The chain is
//   checked against the default trust store (SSL_CERT_FILE moves it) and the
//   certificate against that address; a failed check is 243 unless the
//   callback is given and answers non-zero (the caller's explicit override).
//   Every wait is bounded (handshake 10 s, a blocked send 5 s, both scaled by
//   ZV_SLEEP_SCALE down to one second at least); no call raises SIGPIPE.
// - zsw_sslRecv answers 0 with a count of 0 when nothing is ready: the caller
//   keeps calling it until then, since bytes the layer already decrypted never
//   make the socket readable again. 240 means the session is gone.
// - zsw_sslSend writes the whole buffer or answers 240.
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
