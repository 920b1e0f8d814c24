#pragma once
// What the simulated switch serves of its device: the switch attributes in
// the SML store and the utility-message reads of the older platform.
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "sml_store.h"
#include "zvsim/switch_peer.h"

namespace zvsim::swdevice {

void sml_defaults(swsml::Store& store, const SwitchProfile& profile);
// Accounts of an SML switch: the list the library walks, the logged-in
// "user@host" entries, and the account commands (passwords as md5-crypt text).
void sml_accounts(swsml::Store& store, const SwitchProfile& profile);
// Network settings (global and per Ethernet port) and the setup sessions of
// the "System", "Services", "Snmp", "Ntp", "Temperature" and "Radius" categories:
// values set between StartSetup and SaveSetup are kept aside until the save.
// own_address is the peer's IPv4 address in host order.
void sml_network(swsml::Store& store, const SwitchProfile& profile, std::uint32_t own_address);
// SNMP agent, services, NTP and temperature settings (written through the
// setup sessions), the date in the profile's form with its set command, the
// time zone with its paged list, the administrative state and the 239-domain
// setting.
void sml_setup(swsml::Store& store, const SwitchProfile& profile);
// knobs reaches the peer's knobs while a handler runs.
void um_handlers(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
                 const SwitchProfile& profile, std::function<SwitchKnobs&()> knobs, std::uint32_t own_address);
// Ports: per-port rates and the 64-bit counter text of every port of the
// profile, "Cmd.UserPort.0.<p>.ClearCounters" (with the administrative
// session), the switch's reset count; on the older platform the port
// counters, rates and rate interval replies.
// Transceivers: a short-wave SFP in every port of an SML switch with its
// diagnostic readings; the media table of the older platform's chassis
// information (96-byte payload) from the profile.
void sml_ports(swsml::Store& store, const SwitchProfile& profile);
void um_port_media(std::vector<std::uint8_t>& chassis_info, const SwitchProfile& profile);
void um_ports(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
              const SwitchProfile& profile);

}  // namespace zvsim::swdevice
