#pragma once
// What the simulated switch serves of its device: the switch attributes in
// the SML store and the utility-message reads of the older platform.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "sml_store.h"
#include "zvsim/switch_peer.h"

namespace zvsim::swdevice {

void sml_defaults(swsml::Store& store, const SwitchProfile& profile);
// Accounts of an SML switch: the list the library walks, the logged-in
// "user@host" entries, and the account commands (passwords as md5-crypt text).
void sml_accounts(swsml::Store& store, const SwitchProfile& profile, std::function<SwitchKnobs&()> knobs);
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
// Blades: slot 0's hardware, sensors and administrative state, and the
// "Cmd.Blade.<slot>." commands (Reset, ResetIPorts, Beacon.True/False) with
// the administrative session on slots that report a type.
void sml_blades(swsml::Store& store);
// iSCSI ports 0-31 of the gateway blades: settings (current and default,
// addresses as 8 hexadecimal digits), attributes and counters (counter k of
// port p reads p * 1000 + k); each port's blade slot is p / 16.
void sml_iports(swsml::Store& store);
// Port configuration: option lists, current and default settings of every
// port; on the older platform the RSCN enables (39,
// written by 40), loop priorities (42, written by 41), administrative port
// types (48/100, one port written by 48/99), SNMP port names (48/528, written
// by 48/529), the second configuration write (48/4) and commands 48/6 and
// 48/102. um_port_config goes after um_handlers (it takes over 39 and reuses 48/5).
void sml_port_config(swsml::Store& store, const SwitchProfile& profile);
void um_port_config(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
                    const SwitchProfile& profile);
void um_port_media(std::vector<std::uint8_t>& chassis_info, const SwitchProfile& profile);
void um_ports(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
              const SwitchProfile& profile);

// The older platform's fabric reads from the profile: topology pages (48/17,
// taking over um_handlers' principal-only reply), port steering (48/125) and
// the name server (51, codes 2 and 28), with the knobs' faults.
void um_fabric(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
               const SwitchProfile& profile, std::function<SwitchKnobs&()> knobs);

// The zoning database of the older platform and the running copy of its
// active zoneset (what commit makes current and discard restores).
struct UmZoningState {
  UmZoning db;
  UmZoning::Zoneset running;
  std::map<std::string, std::vector<UmZoning::Member>> running_members;
  // The active zoneset as configured becomes the running one.
  void commit();
};
// Zoning sub-commands 771-790, 807, 810 of command 48; note writes one
// log line per change request (names, batch numbers, end flags).
void um_zoning(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
               std::shared_ptr<UmZoningState> state, std::function<SwitchKnobs&()> knobs,
               std::function<void(const std::string&)> note);

}  // namespace zvsim::swdevice
