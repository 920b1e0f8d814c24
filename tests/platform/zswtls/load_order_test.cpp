// One process with the libraries in the main library's order: the
// converged library (whose MD5 routines carry the crypto library's names),
// the TLS layer, then the TLS stub. The layer's definitions win over the
// stub's, a TLS session works, and both MD5 families keep their own answers.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../switch/wire.h"
#include "cna/md5.h"
#include "zsw_tls.h"
#include "zvsim/switch_peer.h"

namespace {

struct Vector {
  const char* message;
  const char* digest;
};
// The digests are lowercase because hex() prints them that way. The last two messages need a
// second 64-byte block: 62 bytes leave no room for the padding's 8-byte length, and 80 bytes are a
// full block plus 16.
const Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// Two lowercase digits per byte with the leading zero kept, so 0x0c gives "0c".
std::string hex(const unsigned char* d, unsigned n) {
  std::string out;
  char b[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    out += b;
  }
  return out;
}

TEST(LoadOrder, TheTlsLayerAnswersAheadOfTheStub) {
  EXPECT_EQ(zsw_sslEnabled(), 1);
  Dl_info info{};
  // dladdr names the shared object holding the address the dynamic linker bound, which shows whose
  // definition won; it returns 0 when no object matches.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&zsw_sslConnect), &info), 0);
  EXPECT_NE(std::strstr(info.dli_fname, "libzswopenssl_adapter_provider.so"), nullptr) << info.dli_fname;

  zvsim::SwitchPeer peer;
  ::setenv("SSL_CERT_FILE", peer.tls_ca_file().c_str(), 1);
  ASSERT_EQ(zsw_sslInitialize(nullptr), ZSW_SUCCESS);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = wire::endpoint(peer.address(), 5002);
  // The socket still blocks here, so a zero result means a finished connection; O_NONBLOCK follows
  // only then, and no EINPROGRESS needs handling.
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  void* ctx = nullptr;
  // With no callback a failed certificate check cannot be overridden, so success needs the peer's
  // CA, named in SSL_CERT_FILE above.
  ASSERT_EQ(zsw_sslConnect(fd, &ctx, nullptr, peer.address().c_str()), ZSW_SUCCESS);
  const wire::Bytes login = wire::login(3, "admin", "password");
  int sent = 0;
  ASSERT_EQ(zsw_sslSend(ctx, login.data(), static_cast<int>(login.size()), &sent), ZSW_SUCCESS);
  EXPECT_TRUE(peer.wait_for("login admin ok"));
  EXPECT_EQ(zsw_sslDisconnect(ctx), ZSW_SUCCESS);
  ::close(fd);
  EXPECT_EQ(zsw_sslFinalize(), ZSW_SUCCESS);
}

TEST(LoadOrder, BothMd5FamiliesGiveTheRfcDigests) {
  for (const Vector& v : kRfc1321) {
    SCOPED_TRACE(v.message);
    MD5_CTX c;
    MD5_Init(&c);
    MD5_Update(&c, reinterpret_cast<const std::uint8_t*>(v.message), static_cast<std::uint32_t>(std::strlen(v.message)));
    std::uint8_t ours[16];
    MD5_Final(ours, &c);
    EXPECT_EQ(hex(ours, 16), v.digest) << "the converged library's routines";

    unsigned char theirs[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // The converged library carries the plain MD5 names, so the crypto library's own code is
    // reached through EVP. n receives the digest length, so a length other than 16 fails the
    // comparison too.
    ASSERT_EQ(EVP_Digest(v.message, std::strlen(v.message), theirs, &n, EVP_md5(), nullptr), 1);
    EXPECT_EQ(hex(theirs, n), v.digest) << "the crypto library's own, through EVP";
  }
}

}  // namespace
