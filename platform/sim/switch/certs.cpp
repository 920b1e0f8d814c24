/*
 * Creates two self-signed CAs and one shared EC server key on first use, writes the CA
 * certificates out as PEM files, and builds TLS server contexts whose certificates carry the
 * requested IP address. The public functions lock the store's mutex and run make_all before they
 * read anything from it, so they can be called in any order and from several threads. Server
 * certificates are cached per address and CA, while a successful server_context call returns a new
 * SSL_CTX.
 */
#include "certs.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>

#include "zv/paths.h"

namespace zvsim::swcerts {
namespace {

struct Authority {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  std::string file;
};

// The mutex guards the other fields. servers is keyed by address and other_ca, and its
// certificates are kept for the life of the process.
struct Store {
  std::mutex mutex;
  bool made = false;
  std::string dir;
  Authority trusted;
  Authority other;
  EVP_PKEY* server_key = nullptr;
  std::map<std::pair<std::string, bool>, X509*> servers;
};

// Kept for the whole process (peers may outlive static destruction order).
Store& store() {
  static Store* s = new Store;
  return *s;
}

// The context names issuer and subject so that values such as "hash" and "keyid" can be computed
// from their keys. X509_add_ext stores a copy, so ext is freed on both outcomes.
bool add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

X509* make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, const std::string& ip) {
  // A plain counter is enough because both callers run with the store's mutex held.
  static long serial = 1;
  X509* x = X509_new();
  if (x == nullptr) return nullptr;
  // Version numbers start at zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 30L * 24 * 3600);
  X509_set_pubkey(x, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : x;
  X509_set_issuer_name(x, X509_get_subject_name(signer));
  // This has to follow X509_set_pubkey, since it hashes that key. A server certificate's "keyid"
  // is later taken from the CA's identifier.
  bool ok = add_ext(x, signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    ok = ok && add_ext(x, signer, NID_basic_constraints, "critical,CA:TRUE") &&
         add_ext(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    const std::string san = "IP:" + ip;
    ok = ok && add_ext(x, signer, NID_basic_constraints, "critical,CA:FALSE") &&
         add_ext(x, signer, NID_authority_key_identifier, "keyid") &&
         add_ext(x, signer, NID_key_usage, "critical,digitalSignature") &&
         add_ext(x, signer, NID_ext_key_usage, "serverAuth") && add_ext(x, signer, NID_subject_alt_name, san.c_str());
  }
  if (!ok || X509_sign(x, issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
    X509_free(x);
    return nullptr;
  }
  return x;
}

bool write_pem(const std::string& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  bool ok = PEM_write_X509(f, cert) == 1;
  // fclose runs first so the file is closed even after a failed write, and its flush errors count
  // as well.
  return std::fclose(f) == 0 && ok;
}

void make_dirs(const std::string& path) {
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    ::mkdir(path.substr(0, at).c_str(), 0755);
  }
  ::mkdir(path.c_str(), 0700);
}

// The caller holds the mutex. A throw leaves made false, so the next call tries again.
void make_all(Store& s) {
  if (s.made) return;
  // Keys are made once; a failed attempt keeps what it made for the next.
  s.dir = zv::sys_path("/var/tmp/zvsim-switch") + "/" + std::to_string(::getpid());
  make_dirs(s.dir);
  if (s.trusted.key == nullptr) s.trusted.key = EVP_EC_gen("P-256");
  if (s.other.key == nullptr) s.other.key = EVP_EC_gen("P-256");
  if (s.server_key == nullptr) s.server_key = EVP_EC_gen("P-256");
  if (s.trusted.key == nullptr || s.other.key == nullptr || s.server_key == nullptr) {
    throw std::runtime_error("switch peer: EC key generation failed");
  }
  if (s.trusted.cert == nullptr) s.trusted.cert = make_cert(s.trusted.key, "Simulated fabric CA", nullptr, nullptr, "");
  if (s.other.cert == nullptr) s.other.cert = make_cert(s.other.key, "Unrelated CA", nullptr, nullptr, "");
  s.trusted.file = s.dir + "/ca.pem";
  s.other.file = s.dir + "/other-ca.pem";
  if (s.trusted.cert == nullptr || s.other.cert == nullptr || !write_pem(s.trusted.file, s.trusted.cert) ||
      !write_pem(s.other.file, s.other.cert)) {
    throw std::runtime_error("switch peer: cannot make the CA certificates under " + s.dir);
  }
  s.made = true;
}

}  // namespace

std::string ca_file() {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  make_all(s);
  return s.trusted.file;
}

std::string other_ca_file() {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  make_all(s);
  return s.other.file;
}

SSL_CTX* server_context(const std::string& address, bool other_ca) {
  Store& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  make_all(s);
  // A failure leaves a null slot here, which the next call tries to fill.
  X509*& cert = s.servers[{address, other_ca}];
  if (cert == nullptr) {
    const Authority& ca = other_ca ? s.other : s.trusted;
    cert = make_cert(s.server_key, address.c_str(), ca.cert, ca.key, address);
    if (cert == nullptr) return nullptr;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr) return nullptr;
  // The certificate goes in first so OpenSSL can check the key against it. The context takes its
  // own references, so freeing it leaves the cached objects alive.
  if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 || SSL_CTX_use_certificate(ctx, cert) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, s.server_key) != 1) {
    SSL_CTX_free(ctx);
    return nullptr;
  }
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  return ctx;
}

}  // namespace zvsim::swcerts
