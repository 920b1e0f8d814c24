#pragma once
// What the simulated switch serves of its switch-wide actions: resets,
// shutdown, switch-over, the support dump, the beacon (both protocols).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "sml_store.h"
#include "zvsim/switch_peer.h"

namespace zvsim::swdevice {

// note writes one log line per action taken.
void sml_operations(swsml::Store& store, std::function<void(const std::string&)> note);
void um_operations(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
                   std::function<void(const std::string&)> note);

}  // namespace zvsim::swdevice
