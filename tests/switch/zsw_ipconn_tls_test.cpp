// The IP channel over the TLS layer library: the race hands out a TLS
// context whose frames the switch reads, a certificate of another CA fails
// the negotiation, and a reconnection of a TLS-only link negotiates again.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "zsw_ipconn.h"
#include "zsw_utmsg.h"
#include "zvsim/switch_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

ZSW_IP_OPENCONTEXT_OPT_T tlsOnly(const std::string& host) {
  ZSW_IP_OPENCONTEXT_OPT_T o{};
  std::snprintf(o.host, sizeof o.host, "%s", host.c_str());
  o.encryption = ZSW_IP_ENCRYPT_TLS;
  return o;
}

bool noopAnswered(ZSW_IP_CONTEXT_T* c) {
  std::uint8_t msg[20] = {};
  const ZSW_FCADDR_T fabric{0xFF, 0xFF, 0xFD};
  zsw_umInitMsgHdr(msg, 20, &fabric, ZSW_UM_CMD_NOOP);
  zsw_umSetSequenceNo(msg, 20, 3);
  zsw_umSetChksum(msg, 20);
  if (zsw_ipSendData(c, msg, 20) != 20) return false;
  std::uint8_t reply[1500];
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until) {
    ZSW_BOOLEAN_T readable = 0;
    zsw_ipSelect(c, 20, &readable, nullptr, nullptr);
    // Bytes the layer already decrypted never make the socket readable again.
    if (zsw_ipRecvData(c, reply, sizeof reply) >= 20) return true;
  }
  return false;
}

class IpTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zvsim::SwitchPeer any;
    ::setenv("SSL_CERT_FILE", any.tls_ca_file().c_str(), 1);
  }
  void SetUp() override { ASSERT_EQ(zsw_sslInitialize(nullptr), ZSW_SUCCESS); }
};

TEST_F(IpTls, RaceHandsOutATlsContext) {
  zvsim::SwitchPeer peer;
  ZSW_IP_CONTEXT_T* c = nullptr;
  const ZSW_IP_OPENCONTEXT_OPT_T o = tlsOnly(peer.address());
  ASSERT_EQ(zsw_ipOpenContext(&o, &c), ZSW_SUCCESS);
  EXPECT_EQ(ntohs(c->sin_remote.sin_port), 5002);
  EXPECT_NE(c->ssl_context, nullptr);
  EXPECT_TRUE(noopAnswered(c));
  EXPECT_TRUE(peer.wait_for("connect tls", 5000, true));

  // A lost TLS-only link reconnects to 5002 and negotiates again, never
  // trying the clear port.
  zsw_ipReconnect(c);
  ZSW_RESULT_T rc = ZSW_ERR_NO_RESPONSE;
  for (int i = 0; i < 20 && rc != ZSW_SUCCESS; ++i) {
    rc = zsw_ipCheckReconnect(c);
    if (rc != ZSW_SUCCESS) zsw_ipReconnect(c);
  }
  EXPECT_EQ(rc, ZSW_SUCCESS);
  EXPECT_EQ(ntohs(c->sin_remote.sin_port), 5002);
  EXPECT_NE(c->ssl_context, nullptr);
  EXPECT_TRUE(noopAnswered(c));
  EXPECT_EQ(zsw_ipCloseContext(c), ZSW_SUCCESS);
}

// A link that may use either endpoint reconnects to the TLS port, whose
// connect is slow to complete: a check while it is pending never moves the
// link to the other port, and TLS follows from the port the socket reached.
TEST_F(IpTls, ASlowReconnectIsSettledByThePortItReached) {
  zvsim::SwitchPeer peer;
  ZSW_IP_CONTEXT_T* c = nullptr;
  const ZSW_IP_OPENCONTEXT_OPT_T o = tlsOnly(peer.address());
  ASSERT_EQ(zsw_ipOpenContext(&o, &c), ZSW_SUCCESS);
  c->encryption = ZSW_IP_ENCRYPT_CLEAR | ZSW_IP_ENCRYPT_TLS;
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.tls_connect_held = true; });
  peer.clear_log();
  ASSERT_EQ(zsw_ipReconnect(c), ZSW_SUCCESS);
  EXPECT_EQ(zsw_ipCheckReconnect(c), ZSW_ERR_NO_RESPONSE) << "the connect is still pending";
  EXPECT_EQ(ntohs(c->sin_remote.sin_port), 5002);
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.tls_connect_held = false; });
  ASSERT_TRUE(peer.wait_for("connect tls", 10000));
  ASSERT_EQ(zsw_ipCheckReconnect(c), ZSW_SUCCESS);
  EXPECT_NE(c->ssl_context, nullptr) << "connected to 5002 without TLS";
  EXPECT_EQ(ntohs(c->sin_remote.sin_port), 5002);
  EXPECT_TRUE(noopAnswered(c));
  EXPECT_EQ(zsw_ipCloseContext(c), ZSW_SUCCESS);
}

TEST_F(IpTls, UntrustedCertificateFailsTheNegotiation) {
  zvsim::SwitchKnobs knobs;
  knobs.cert_other_ca = true;
  zvsim::SwitchPeer peer({}, knobs);
  ZSW_IP_CONTEXT_T* c = nullptr;
  const ZSW_IP_OPENCONTEXT_OPT_T o = tlsOnly(peer.address());
  EXPECT_EQ(zsw_ipOpenContext(&o, &c), ZSW_ERR_SSL_NEGOTIATION);
  EXPECT_EQ(c, nullptr);
}

}  // namespace
