#pragma once
// Certificates of the simulated switches, made with OpenSSL in the test's
// system root: an EC P-256 CA, a second CA that signs nothing a client should
// trust, and per address a server certificate from either CA.
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace zvsim::swcerts {

// The folder (mode 0700) and the two CA files; made once per process.
std::string ca_file();
std::string other_ca_file();

// A server context whose certificate names address and is signed by the
// trusted CA, or by the other one. Caller frees it. nullptr on failure.
SSL_CTX* server_context(const std::string& address, bool other_ca);

}  // namespace zvsim::swcerts
