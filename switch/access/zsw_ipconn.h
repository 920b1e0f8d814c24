#pragma once
// The IP channel to a switch's management endpoint: the race of TLS 5002,
// TCP 5000 and the UDP probe, non-blocking send and receive, reconnection,
// address conversions, and the plain TCP calls of the FTP client.
#include <netinet/in.h>

#include <cstdint>

#include "zsw_api.h"
#include "zsw_threads.h"
#include "zsw_tls.h"

typedef int SOCKET;
typedef ZSW_SSL_AUTH_CALLBACK ZSW_VALIDATE_CERT_CALLBACK_T;

inline constexpr std::uint32_t ZSW_IP_ENCRYPT_CLEAR = 1;  // TCP 5000 with the UDP probe
inline constexpr std::uint32_t ZSW_IP_ENCRYPT_TLS = 2;    // TLS 5002
inline constexpr std::uint16_t ZSW_IP_PORT_CLEAR = 5000;
inline constexpr std::uint16_t ZSW_IP_PORT_TLS = 5002;
inline constexpr int ZSW_IP_STREAM = 1;
inline constexpr int ZSW_IP_DATAGRAM = 2;

typedef struct zsw_ip_opencontext_opt_s {
  char host[128];
  std::uint32_t encryption;
  ZSW_VALIDATE_CERT_CALLBACK_T sslAuthCallback;
} ZSW_IP_OPENCONTEXT_OPT_T;

typedef struct zsw_ip_contex_s {
  char host[128];
  SOCKET hsocket;  // 0: closed
  struct sockaddr_in sin_local;
  struct sockaddr_in sin_remote;
  int socket_type;
  char connected;
  std::uint32_t encryption;
  ZSW_VALIDATE_CERT_CALLBACK_T sslAuthCallback;
  void* ssl_context;
} ZSW_IP_CONTEXT_T;

ZSW_RESULT_T zsw_ipOpenContext(const ZSW_IP_OPENCONTEXT_OPT_T* options, ZSW_IP_CONTEXT_T** context);
ZSW_RESULT_T zsw_ipCloseContext(ZSW_IP_CONTEXT_T* context);
ZSW_RESULT_T zsw_ipReconnect(ZSW_IP_CONTEXT_T* context);
// 37 while the connect is pending; a failed attempt points the context at
// the other endpoint its encryption allows for the next one.
ZSW_RESULT_T zsw_ipCheckReconnect(ZSW_IP_CONTEXT_T* context);
// Points the context at the other endpoint its encryption allows (after an
// attempt that failed or never completed).
void zsw_ipNextEndpoint(ZSW_IP_CONTEXT_T* context);
ZSW_RESULT_T zsw_ipUpdateContext(ZSW_IP_CONTEXT_T* context, std::uint32_t address);
ZSW_RESULT_T zsw_ipSelect(ZSW_IP_CONTEXT_T* context, std::uint32_t timeoutMs, ZSW_BOOLEAN_T* readable,
                          ZSW_BOOLEAN_T* writable, ZSW_BOOLEAN_T* exception);
ZSW_RESULT_T zsw_ipCheckTCPRead(ZSW_IP_CONTEXT_T* context);
ZSW_RESULT_T zsw_ipCheckTCPOpen(ZSW_IP_CONTEXT_T* context);
int zsw_ipSendData(ZSW_IP_CONTEXT_T* context, const void* buffer, int count);
int zsw_ipRecvData(ZSW_IP_CONTEXT_T* context, void* buffer, int size);

// Addresses in network order. A text that does not start with a number is a
// host name, looked up by the name resolver below.
ZSW_RESULT_T zsw_ipConvIPAddrStrToUInt(std::uint32_t* address, const char* text);
// Looks a host name up: 0 with its first IPv4 address (network order), else
// nonzero. The host resolver, unless a test put its own in place: a lookup
// there may wait for a name server and reach the network.
typedef int (*ZSW_NAME_RESOLVER_T)(const char* name, std::uint32_t* address);
// Returns the previous one; nullptr puts the host resolver back.
ZSW_NAME_RESOLVER_T zsw_ipSetNameResolver(ZSW_NAME_RESOLVER_T resolver);
// Whether a switch may be dialled at the address: never 0 (which reaches the
// local host), a first byte of 255 (broadcast) or a multicast address.
bool zsw_ipDialable(std::uint32_t address);
bool zsw_ipIsLoopback(std::uint32_t address);
// out holds at least 16 characters.
ZSW_RESULT_T zsw_ipConvUIntToIPAddrStr(char* out, std::uint32_t address);

// Plain TCP for the FTP client; address and port in network order.
ZSW_RESULT_T zsw_ipOpenTCPSocket(std::uint32_t address, std::uint16_t port, SOCKET* out);
ZSW_RESULT_T zsw_ipCreateTCPListenerSocket(std::uint32_t address, std::uint16_t port, SOCKET* out);
ZSW_RESULT_T zsw_ipCloseTCPSocket(SOCKET socket);
ZSW_RESULT_T zsw_ipTCPReceive(SOCKET socket, std::uint32_t timeoutMs, std::uint8_t** buffer, int* length);
// A data connection on the listener is accepted only from the address of a
// peer of the given sockets (the control connection); others are closed and
// the wait goes on.
ZSW_RESULT_T zsw_ipTCPMultiReceive(const SOCKET* sockets, std::uint8_t** buffers, int* lengths, int count,
                                   SOCKET listener, SOCKET* newSocket, std::uint32_t timeoutMs);
// As zsw_ipTCPMultiReceive for one socket, by a deadline, leaving the bytes
// where they are: the caller takes with recv() what belongs to it.
ZSW_RESULT_T zsw_ipTCPPeekReceive(SOCKET socket, SOCKET listener, SOCKET* newSocket, const ZSW_REALTIME_T* deadline,
                                  std::uint8_t** buffer, int* length);
ZSW_RESULT_T zsw_ipGetHostIPAddress(std::uint32_t* address);
