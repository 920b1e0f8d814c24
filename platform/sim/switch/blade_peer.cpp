// The simulated switch's blades: the attributes and sensors of each slot,
// the blade administrative state and the blade commands (reset, reset of the
// iSCSI ports, beacon).
#include <cstdio>
#include <string>

#include "device_peer.h"

namespace zvsim::swdevice {

void sml_blades(swsml::Store& store) {
  // Slot 0's blade on a switch without blades: its hardware, two board
  // temperatures and its state. Bladed profiles set their own slots.
  const std::string b = "Oper.Blade.0.";
  store.set(b + "HwVersion", "HW-3");
  store.set(b + "FRUType", "FC4G16");
  store.set(b + "TempSensors", "2");
  store.set(b + "TempStatus", "Normal");
  store.set(b + "VoltageSensors", "0");
  store.set(b + "OperState", "Online");
  store.set(b + "CreditPool", "0");
  store.set(b + "InstalledIPorts", "0");
  store.set(b + "FirstIPort", "-1");
  store.set(b + "IsBeaconOn", "False");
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
  store.set_handler("Cmd.Blade.", [st](const std::string& command) {
    unsigned slot = 0;
    char rest[32] = "";
    if (std::sscanf(command.c_str(), "Cmd.Blade.%u.%31s", &slot, rest) != 2) return swsml::kAttributeNotFound;
    const std::string what = rest;
    if (what != "Reset" && what != "ResetIPorts" && what != "Beacon.True" && what != "Beacon.False")
      return swsml::kAttributeNotFound;
    const std::string base = "Oper.Blade." + std::to_string(slot) + ".";
    if (st->get(-1, base + "Type").error != 0) return swsml::kAttributeNotFound;
    if (st->admin_holder() == -1) return swsml::kNotAdmin;
    if (what == "Beacon.True" || what == "Beacon.False") st->set(base + "IsBeaconOn", what.substr(7));
    return 0;
  });
}

}  // namespace zvsim::swdevice
