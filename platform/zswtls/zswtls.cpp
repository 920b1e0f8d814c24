// The switch library's TLS layer on OpenSSL: one client context for the
// process, one session per switch socket. The socket stays the switch
// library's (non-blocking); this layer only waits on it, never longer than
// its bounded deadlines, and closes nothing but the TLS session.
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "zsw_tls.h"
#include "zv/clock.h"

// The switch library's trace, when it is loaded in this process; without it
// the one line this layer writes goes to standard error.
extern "C" __attribute__((weak)) void zsw__trace(int level, const char* function, const char* text);

namespace {

constexpr ZSW_RESULT_T kInvalidParameter = 3;  // ZSW_ERR_INVALID_PARAMETER
constexpr int kTraceWarning = 2;
constexpr std::uint64_t kHandshakeMs = 10000;
constexpr std::uint64_t kSendMs = 5000;
constexpr long kSeedBytes = 1024;

std::mutex g_mutex;
SSL_CTX* g_ctx = nullptr;

void trace_warning(const char* function, const char* text) {
  if (zsw__trace != nullptr) {
    zsw__trace(kTraceWarning, function, text);
  } else {
    std::fprintf(stderr, "%s: %s\n", function, text);
  }
}

// A wait written as its real length, shortened by ZV_SLEEP_SCALE like every
// other wait of the system, but never below one second: a handshake costs
// real processor time that no scale shortens (under an emulator, tens of
// milliseconds).
constexpr std::uint64_t kFloorMs = 1000;
std::uint64_t scaled(std::uint64_t ms) {
  double v = static_cast<double>(ms) * zv::sleep_scale();
  return v < static_cast<double>(kFloorMs) ? std::min(ms, kFloorMs) : static_cast<std::uint64_t>(v);
}

// Waits for the socket until the deadline; false when it passed or the wait
// failed. poll, unlike select, has no limit on the descriptor's number.
bool wait_socket(int fd, bool for_write, std::uint64_t deadline) {
  for (;;) {
    std::uint64_t now = zv::monotonic_ms();
    if (now >= deadline) return false;
    pollfd p{fd, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
    int left = static_cast<int>(std::min<std::uint64_t>(deadline - now, 60000));
    int r = ::poll(&p, 1, left);
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// The socket BIO of this layer: like OpenSSL's own, but every send carries
// MSG_NOSIGNAL, so a peer that went away gives an error, never SIGPIPE.
int bio_write(BIO* b, const char* data, int len) {
  BIO_clear_retry_flags(b);
  ssize_t n = ::send(BIO_get_fd(b, nullptr), data, static_cast<std::size_t>(len), MSG_NOSIGNAL);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_write(b);
  return static_cast<int>(n);
}

int bio_read(BIO* b, char* data, int len) {
  BIO_clear_retry_flags(b);
  ssize_t n = ::recv(BIO_get_fd(b, nullptr), data, static_cast<std::size_t>(len), 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_read(b);
  return static_cast<int>(n);
}

long bio_ctrl(BIO* b, int cmd, long num, void* ptr) {
  switch (cmd) {
    case BIO_C_SET_FD:
      BIO_set_data(b, reinterpret_cast<void*>(static_cast<std::intptr_t>(*static_cast<int*>(ptr))));
      BIO_set_init(b, 1);
      (void)num;
      return 1;
    case BIO_C_GET_FD: {
      int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(b)));
      if (ptr != nullptr) *static_cast<int*>(ptr) = fd;
      return fd;
    }
    case BIO_CTRL_FLUSH:
      return 1;
    default:
      return 0;
  }
}

BIO_METHOD* socket_method() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                 "zsw nosignal socket");
    if (m != nullptr) {
      BIO_meth_set_write(m, bio_write);
      BIO_meth_set_read(m, bio_read);
      BIO_meth_set_ctrl(m, bio_ctrl);
    }
    return m;
  }();
  return method;
}

// The certificate was checked during the handshake (verification on, result
// kept): a chain the trust store does not know, or one for another address,
// leaves a non-zero result.
bool peer_verified(SSL* ssl) {
  X509* cert = SSL_get0_peer_certificate(ssl);
  return cert != nullptr && SSL_get_verify_result(ssl) == X509_V_OK;
}

ZSW_RESULT_T fail_session(SSL* ssl, ZSW_RESULT_T rc) {
  SSL_free(ssl);
  ERR_clear_error();
  return rc;
}

}  // namespace

extern "C" {

int zsw_sslEnabled(void) { return 1; }

ZSW_RESULT_T zsw_sslInitialize(ZSW_LIB_INITSSL_T* options) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_ctx != nullptr) return ZSW_SUCCESS;
  // Without a seed file OpenSSL seeds itself from the system.
  if (options != nullptr && options->randomSeedFileName != nullptr &&
      RAND_load_file(options->randomSeedFileName, kSeedBytes) <= 0) {
    ERR_clear_error();
    return ZSW_ERR_SSL_INVALID_RAND_FILE;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (ctx == nullptr || SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_default_verify_paths(ctx) != 1) {
    SSL_CTX_free(ctx);
    ERR_clear_error();
    return ZSW_ERR_SSL_FAILED;
  }
  // The chain is verified during the handshake and the verdict kept; this
  // layer decides after it, so the caller's callback can still override.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  g_ctx = ctx;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_sslFinalize(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_ctx == nullptr) return ZSW_ERR_SSL_NOT_INITIALIZED;
  // Sessions still open keep their own reference to the context.
  SSL_CTX_free(g_ctx);
  g_ctx = nullptr;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_sslConnect(int socket, void** ssl_context, ZSW_SSL_AUTH_CALLBACK validate, const char* ip_address) {
  if (socket < 0 || ssl_context == nullptr || ip_address == nullptr) return kInvalidParameter;
  SSL* ssl = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_ctx == nullptr) return ZSW_ERR_SSL_NOT_INITIALIZED;
    ssl = SSL_new(g_ctx);
  }
  BIO_METHOD* method = socket_method();
  BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
  if (ssl == nullptr || bio == nullptr) {
    BIO_free(bio);
    return fail_session(ssl, ZSW_ERR_SSL_FAILED);
  }
  BIO_set_fd(bio, socket, BIO_NOCLOSE);
  SSL_set_bio(ssl, bio, bio);
  // The switch is dialled by address: its certificate must name that address.
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  if (X509_VERIFY_PARAM_set1_ip_asc(param, ip_address) != 1 && X509_VERIFY_PARAM_set1_host(param, ip_address, 0) != 1) {
    return fail_session(ssl, ZSW_ERR_SSL_NEGOTIATION);
  }
  const std::uint64_t deadline = zv::monotonic_ms() + scaled(kHandshakeMs);
  for (;;) {
    ERR_clear_error();  // SSL_get_error reads this thread's queue
    int r = SSL_connect(ssl);
    if (r == 1) break;
    int err = SSL_get_error(ssl, r);
    if ((err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) ||
        !wait_socket(socket, err == SSL_ERROR_WANT_WRITE, deadline)) {
      return fail_session(ssl, ZSW_ERR_SSL_NEGOTIATION);
    }
  }
  if (!peer_verified(ssl)) {
    if (validate == nullptr || validate() == 0) return fail_session(ssl, ZSW_ERR_SSL_NEGOTIATION);
    char line[200];
    std::snprintf(line, sizeof line, "certificate of %.64s not verified (%.80s); accepted by the caller's callback",
                  ip_address, X509_verify_cert_error_string(SSL_get_verify_result(ssl)));
    trace_warning("zsw_sslConnect", line);
  }
  *ssl_context = ssl;
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_sslDisconnect(void* ssl_context) {
  if (ssl_context == nullptr) return kInvalidParameter;
  SSL* ssl = static_cast<SSL*>(ssl_context);
  // close-notify goes out when the socket takes it; the peer's is not awaited.
  SSL_shutdown(ssl);
  SSL_free(ssl);
  ERR_clear_error();
  return ZSW_SUCCESS;
}

ZSW_RESULT_T zsw_sslRecv(void* ssl_context, void* buffer, int size, int* received) {
  if (ssl_context == nullptr || buffer == nullptr || size < 0 || received == nullptr) return kInvalidParameter;
  *received = 0;
  if (size == 0) return ZSW_SUCCESS;
  SSL* ssl = static_cast<SSL*>(ssl_context);
  ERR_clear_error();
  int r = SSL_read(ssl, buffer, size);
  if (r > 0) {
    *received = r;
    return ZSW_SUCCESS;
  }
  int err = SSL_get_error(ssl, r);
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return ZSW_SUCCESS;
  ERR_clear_error();
  return ZSW_ERR_SSL_FAILED;
}

ZSW_RESULT_T zsw_sslSend(void* ssl_context, const void* buffer, int size, int* sent) {
  if (ssl_context == nullptr || buffer == nullptr || size < 0 || sent == nullptr) return kInvalidParameter;
  SSL* ssl = static_cast<SSL*>(ssl_context);
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  const std::uint64_t deadline = zv::monotonic_ms() + scaled(kSendMs);
  int done = 0;
  *sent = 0;
  while (done < size) {
    ERR_clear_error();
    int r = SSL_write(ssl, bytes + done, size - done);
    if (r > 0) {
      done += r;
      continue;
    }
    int err = SSL_get_error(ssl, r);
    int fd = SSL_get_fd(ssl);
    if ((err != SSL_ERROR_WANT_READ && err != SSL_ERROR_WANT_WRITE) ||
        !wait_socket(fd, err == SSL_ERROR_WANT_WRITE, deadline)) {
      *sent = done;
      ERR_clear_error();
      return ZSW_ERR_SSL_FAILED;
    }
  }
  *sent = done;
  return ZSW_SUCCESS;
}

}  // extern "C"
