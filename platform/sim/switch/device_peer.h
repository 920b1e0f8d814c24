#pragma once
// What the simulated switch serves of its device: the switch attributes in
// the SML store and the utility-message reads of the older platform.
#include <cstdint>
#include <map>
#include <utility>

#include "sml_store.h"
#include "zvsim/switch_peer.h"

namespace zvsim::swdevice {

void sml_defaults(swsml::Store& store, const SwitchProfile& profile);
void um_handlers(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
                 const SwitchProfile& profile);

}  // namespace zvsim::swdevice
