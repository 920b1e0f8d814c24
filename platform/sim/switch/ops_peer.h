#pragma once
// What the simulated switch serves of its switch-wide actions: resets,
// shutdown, switch-over, the support dump, the beacon (both protocols),
// firmware: code load, clean-up, unpack, fall-back and the TFTP set-up.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>
#include <string>
#include <utility>

#include "sml_store.h"
#include "zvsim/switch_peer.h"

namespace zvsim::swdevice {

// note writes one log line per action taken.
void sml_operations(swsml::Store& store, int ports, std::function<void(const std::string&)> note);
// Code load (command 14): blocks assembled into image, restarted by block 0.
// Port tests (command 49); held keeps the loop counts of running tests still.
void um_operations(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
                   std::function<void(const std::string&)> note, std::shared_ptr<std::vector<std::uint8_t>> image,
                   std::shared_ptr<bool> held);

}  // namespace zvsim::swdevice
