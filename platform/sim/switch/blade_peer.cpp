// The simulated switch's blades: the attributes and sensors of each slot,
// the blade administrative state and the blade commands (reset, reset of the
// iSCSI ports, beacon).
#include <cstdio>
#include <string>

#include "device_peer.h"

namespace zvsim::swdevice {

// Fills in the attributes of slot 0 and installs the handler for blade commands. The slot's Type
// is not among the attributes set here, and the handler refuses commands for a slot that has none.
void sml_blades(swsml::Store& store) {
  // Slot 0's blade on a switch without blades: its hardware, two board
  // temperatures and its state. Bladed profiles set their own slots.
  const std::string b = "Oper.Blade.0.";
  store.set(b + "HwVersion", "HW-3");
  store.set(b + "FRUType", "FC4G16");
  // Must match the number of passes in the sensor loop below.
  store.set(b + "TempSensors", "2");
  store.set(b + "TempStatus", "Normal");
  store.set(b + "VoltageSensors", "0");
  store.set(b + "OperState", "Online");
  store.set(b + "CreditPool", "0");
  store.set(b + "InstalledIPorts", "0");
  store.set(b + "FirstIPort", "-1");
  store.set(b + "IsBeaconOn", "False");
  // The sensors read 31 and 33, and BoardTemp repeats the reading of the TempSensor with the same
  // number.
  for (int t = 0; t < 2; ++t) {
    store.set(b + "TempSensor." + std::to_string(t) + ".Value", std::to_string(31 + 2 * t));
    store.set(b + "TempSensor." + std::to_string(t) + ".Status", "Normal");
    store.set(b + "BoardTemp." + std::to_string(t), std::to_string(31 + 2 * t));
  }
  store.set("Config.Blade.0.AdminState", "Online");
  store.set("Default.Blade.0.AdminState", "Online");
  store.set("Oper.Switch.PrimaryCPU", "0");
  // Blade commands need the administrative session and a slot that has a
  // type; the beacon command turns the slot's beacon reading.
  swsml::Store* st = &store;
  // The handler keeps a pointer to the store, so the store must not move or go away while the
  // handler can still be called.
  store.set_handler("Cmd.Blade.", [st](const std::string& command) {
    unsigned slot = 0;
    char rest[32] = "";
    // Both parts must be found: "Cmd.Blade.0.Beacon.True" gives slot 0 and "Beacon.True". The
    // width 31 leaves room for the terminating zero in rest.
    if (std::sscanf(command.c_str(), "Cmd.Blade.%u.%31s", &slot, rest) != 2) return swsml::kAttributeNotFound;
    const std::string what = rest;
    if (what != "Reset" && what != "ResetIPorts" && what != "Beacon.True" && what != "Beacon.False")
      return swsml::kAttributeNotFound;
    const std::string base = "Oper.Blade." + std::to_string(slot) + ".";
    // Tested before the session, so an empty slot answers "not found" whether or not anyone holds
    // the administrative session.
    if (st->get(-1, base + "Type").error != 0) return swsml::kAttributeNotFound;
    // A holder of -1 means that nobody has the administrative session.
    if (st->admin_holder() == -1) return swsml::kNotAdmin;
    // Skipping the 7 characters of "Beacon." leaves "True" or "False", the spelling the reading
    // uses. The two resets pass the same checks and report success without changing an attribute.
    if (what == "Beacon.True" || what == "Beacon.False") st->set(base + "IsBeaconOn", what.substr(7));
    return 0;
  });
}

// Gives each of the 32 iSCSI ports its configured and default settings, its operating state and
// its counters. Values that differ by port are computed from the port number, so a reader can tell
// from a value which port it came from.
void sml_iports(swsml::Store& store) {
  // A name's position decides the value its counter reads, so inserting a name shifts the readings
  // of all that follow.
  static const char* const kCounters[] = {
      "IPDgramReassembly", "IPDgramReassemblyTO", "IPErrorPackets", "IPRxBytes", "IPRxFragmentOverlap",
      "IPRxOutOfOrder", "IPRxPackets", "IPTxBytes", "IPTxFragments", "IPTxPackets", "IscsiDataDigestErr",
      "IscsiFormatErrors", "IscsiHeaderDigestErr", "IscsiIOsCompleted", "IscsiRxDataBytes", "IscsiRxPDUs",
      "IscsiRxUnexpectedIO", "IscsiSequenceErrors", "IscsiTxDataBytes", "IscsiTxPDUs", "MACTxAborted",
      "MACTxBroadcastFrames", "MACTxBytes", "MACTxCollisions", "MACTxControlFrames", "MACTxDeferrals",
      "MACTxDroppedFrames", "MACTxFrames", "MACTxJumboFrames", "MACTxLateCollisions", "MACTxMultiCollisions",
      "MACTxMulticastFrames", "MACTxPauseFrames", "MACTxSingleCollisions", "MACRxBroadcastFrames", "MACRxBytes",
      "MACRxCarrierSenseErr", "MACRxControlFrames", "MACRxCRCErrors", "MACRxDribbles", "MACRxDroppedFrames",
      "MACRxEncodingErrors", "MACRxFrameLenErrors", "MACRxFrames", "MACRxJabbers", "MACRxLenErrorsLarge",
      "MACRxLenErrorsSmall", "MACRxMulticastFrames", "MACRxPauseFrames", "MACRxUnknownCtrlFr",
      "TCPEccErrorCorrection", "TCPPersistTimerExp", "TCPRxBytes", "TCPRxDuplicateAcks", "TCPRxmitTimerExpired",
      "TCPRxPureAcks", "TCPRxSegmentErrors", "TCPRxSegmentOutOfOrd", "TCPRxSegments", "TCPRxWindowProbes",
      "TCPRxWindowUpdates", "TCPTxBytes", "TCPTxDelayedAcks", "TCPTxPureAcks", "TCPTxSegments"};
  constexpr int kIPorts = 32;
  store.set("Oper.Switch.MaxIPorts", std::to_string(kIPorts));
  char text[64];
  for (int port = 0; port < kIPorts; ++port) {
    const std::string n = std::to_string(port);
    // Both sets get the same values, so the configuration starts out equal to the defaults.
    for (const char* set : {"Config", "Default"}) {
      const std::string c = std::string(set) + ".IPort.0." + n + ".";
      store.set(c + "SymPortName", "iport-" + n);
      store.set(c + "LinkRate", "1Gb/s");
      std::snprintf(text, sizeof text, "%08x", 0x0A000110u + static_cast<unsigned>(port));
      store.set(c + "IPAddress", text);
      store.set(c + "IPMask", "ffffff00");
      store.set(c + "GatewayAddr", "0a000101");
      // The registered iSCSI port; 3205 further down is the one for iSNS.
      store.set(c + "TCPPort", "3260");
      store.set(c + "JumboFramesEnabled", "False");
      store.set(c + "MTUSize", "1500");
      store.set(c + "TCPMaxWindowSize", "32768");
      store.set(c + "HeaderDigestsEnabled", "False");
      store.set(c + "DataDigestsEnabled", "False");
      store.set(c + "WindowScalingEnabled", "False");
      store.set(c + "WindowScalingFactor", "0");
      store.set(c + "TCPSelectiveACKEnabled", "True");
      store.set(c + "BiDiDisChapEnabled", "False");
      store.set(c + "MaxBurst", "262144");
      store.set(c + "MaxFirstBurst", "65536");
      store.set(c + "ISNS_Enabled", "False");
      store.set(c + "ISNS_IPAddress", "00000000");
      store.set(c + "ISNS_TCPPort", "3205");
      store.set(c + "VLAN_Enabled", "False");
      store.set(c + "VLAN_Priority", "2");
      store.set(c + "VLAN_ID", "1");
    }
    const std::string o = "Oper.IPort.0." + n + ".";
    // Sixteen ports to a blade: ports 0 to 15 report slot 0 and 16 to 31 slot 1, although the
    // attribute names carry 0 for all of them.
    store.set(o + "BladeSlotNumber", std::to_string(port / 16));
    store.set(o + "SymPortName", "iport-" + n);
    store.set(o + "LinkStatus", "Active");
    store.set(o + "LinkRate", "1Gb/s");
    store.set(o + "BaseName", "iqn.2026-01.sim.gateway");
    // The last byte is the port number in hex, so port 31 ends in 1f.
    std::snprintf(text, sizeof text, "00:c0:dd:00:10:%02x", port);
    store.set(o + "MACAddress", text);
    store.set(o + "AsicVersion", "A2");
    store.set(o + "OpenConnections", "3");
    // Port 5 reads 105 interrupts, 205 initiator commands and 305 target commands.
    store.set(o + "Interrupts", std::to_string(100 + port));
    store.set(o + "InitiatorCmds", std::to_string(200 + port));
    store.set(o + "TargetCmds", std::to_string(300 + port));
    // Counter k of port p reads p * 1000 + k.
    for (int k = 0; k < 65; ++k) store.set(o + "C64." + kCounters[k], std::to_string(port * 1000 + k));
  }
}

}  // namespace zvsim::swdevice
