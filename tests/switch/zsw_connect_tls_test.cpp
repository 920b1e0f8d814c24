// zsw_SSLConnect over the TLS layer library: the switch receives the clear
// password inside TLS (it checks it as such), also at the re-login after the
// link was lost, while a clear link of the same process carries the
// md5-crypt text.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "zsw_comagent.h"
#include "zsw_connection.h"
#include "zsw_smlmsg.h"
#include "zsw_tls.h"
#include "zvsim/switch_peer.h"

namespace {

int logins(const zvsim::SwitchPeer& peer) {
  const auto log = peer.log();
  return static_cast<int>(std::count(log.begin(), log.end(), "login admin ok"));
}

TEST(ConnectTls, ClearPasswordOnlyInsideTls) {
  zvsim::SwitchPeer peer;
  ::setenv("SSL_CERT_FILE", peer.tls_ca_file().c_str(), 1);
  ASSERT_EQ(zsw_sslInitialize(nullptr), ZSW_SUCCESS);
  peer.set_attribute("Oper.Switch.Name", "edge");

  ZSW_SWITCH_HANDLE_T h = nullptr;
  ASSERT_EQ(zsw_SSLConnect(peer.address().c_str(), "admin", "password", nullptr, ZSW_FALSE, &h), ZSW_SUCCESS);
  EXPECT_EQ(zsw_agentIsConnectionSecure(h->session->agent), 1);
  EXPECT_TRUE(peer.wait_for("connect tls"));
  EXPECT_EQ(logins(peer), 1) << "the switch took the clear password";
  ZSW_STRING_T value;
  EXPECT_EQ(zsw_smlGetAttribute(h, "Oper.Switch.Name", value), ZSW_SUCCESS);
  EXPECT_STREQ(value, "edge");

  // The link drops; the agent negotiates TLS again and logs in again with
  // the clear password.
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.hang_up_after = 0; });
  EXPECT_NE(zsw_smlGetAttribute(h, "Oper.Switch.Name", value), ZSW_SUCCESS);
  peer.update_knobs([](zvsim::SwitchKnobs& k) { k.hang_up_after = -1; });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (logins(peer) < 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(logins(peer), 2);
  EXPECT_EQ(zsw_Disconnect(h), ZSW_SUCCESS);

  // A clear link: the md5-crypt text is what the switch accepts there.
  peer.clear_log();
  ASSERT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  EXPECT_EQ(zsw_agentIsConnectionSecure(h->session->agent), 0);
  EXPECT_TRUE(peer.wait_for("connect tcp"));
  EXPECT_EQ(logins(peer), 1);
  EXPECT_EQ(zsw_Disconnect(h), ZSW_SUCCESS);
  zsw_sslFinalize();
}

}  // namespace
