// TLS layer for an installation without TLS: every TLS operation is refused,
// so a switch connection asked for over TLS fails before any socket is opened.
#include "zsw_tls.h"

extern "C" {

int zsw_sslEnabled(void) { return 0; }

ZSW_RESULT_T zsw_sslInitialize(ZSW_LIB_INITSSL_T*) { return ZSW_ERR_SSL_NOT_INITIALIZED; }

ZSW_RESULT_T zsw_sslFinalize(void) { return ZSW_ERR_SSL_NOT_INITIALIZED; }

ZSW_RESULT_T zsw_sslConnect(int, void**, ZSW_SSL_AUTH_CALLBACK, const char*) { return ZSW_ERR_SSL_NOT_INITIALIZED; }

ZSW_RESULT_T zsw_sslDisconnect(void*) { return ZSW_ERR_SSL_NOT_INITIALIZED; }

ZSW_RESULT_T zsw_sslRecv(void*, void*, int, int*) { return ZSW_ERR_SSL_NOT_INITIALIZED; }

ZSW_RESULT_T zsw_sslSend(void*, const void*, int, int*) { return ZSW_ERR_SSL_NOT_INITIALIZED; }

}  // extern "C"
