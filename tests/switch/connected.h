#pragma once
// A switch peer of the simulator and the library's session with it, closed
// when the test is done with it.
#include <gtest/gtest.h>

#include "zsw_api.h"
#include "zsw_connection.h"
#include "zvsim/switch_peer.h"

namespace zswtest {

struct Connected {
  zvsim::SwitchPeer peer;
  ZSW_SWITCH_HANDLE_T h = nullptr;
  explicit Connected(const zvsim::SwitchProfile& p) : peer(p) {
    EXPECT_EQ(zsw_IPConnect(peer.address().c_str(), "admin", "password", &h), ZSW_SUCCESS);
  }
  ~Connected() {
    if (h != nullptr) zsw_Disconnect(h);
  }
  Connected(const Connected&) = delete;
  Connected& operator=(const Connected&) = delete;
};

}  // namespace zswtest
