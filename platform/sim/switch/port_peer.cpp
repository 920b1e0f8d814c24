// The simulated switch's ports: the counters and rates each port reports on
// both protocols, counter clearing, and the rate interval of the older
// platform. Offsets are the peer's own (payload bytes after the header).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device_peer.h"
#include "frame.h"

namespace zvsim::swdevice {

namespace {

constexpr std::uint16_t kPortsCmd = 48;
constexpr int kPortCounterFields = 39;

std::string port_counter_text(const std::vector<std::uint64_t>& fields) {
  std::string text;
  char field[18];
  for (std::uint64_t v : fields) {
    std::snprintf(field, sizeof field, "%016llX,", static_cast<unsigned long long>(v));
    text += field;
  }
  return text;
}

void port_put_be64(std::vector<std::uint8_t>& b, std::size_t off, std::uint64_t v) {
  swframe::put_be32(b, off, static_cast<std::uint32_t>(v >> 32));
  swframe::put_be32(b, off + 4, static_cast<std::uint32_t>(v));
}

}  // namespace

void sml_ports(swsml::Store& store, const SwitchProfile& p) {
  store.set("Oper.Switch.Resets", std::to_string(p.resets));
  const auto text_of = [](int port) {
    std::vector<std::uint64_t> fields(kPortCounterFields);
    for (int k = 0; k < kPortCounterFields; ++k) fields[static_cast<std::size_t>(k)] = std::uint64_t(port) * 0x1000 + k;
    return fields;
  };
  const int ports = p.ports;
  // The values are built only when there is no shared base to reuse.
  for (int port = 0; store.filling() && port < ports; ++port) {
    const std::string base = "Oper.UserPort.0." + std::to_string(port) + ".";
    store.set(base + "RxFramePerf", std::to_string(100 + port));
    store.set(base + "TxFramePerf", std::to_string(200 + port));
    store.set(base + "RxBytePerf", std::to_string(300 + port));
    store.set(base + "TxBytePerf", std::to_string(400 + port));
    store.set(base + "BBCR_FrameFailures", "5");
    store.set(base + "BBCR_RRDYFailures", "6");
    store.set(base + "C64.Counters", port_counter_text(text_of(port)));
  }
  // A short-wave SFP in every port, with the diagnostic monitor's readings.
  for (int port = 0; store.filling() && port < ports; ++port) {
    const std::string base = "Oper.UserPort.0." + std::to_string(port) + ".";
    store.set(base + "GBICType", "SFP");
    store.set(base + "SFPVendor", "SIM OPTICS");
    store.set(base + "SFPVendorID", "00C0DD");
    store.set(base + "SFPPartNumber", "SIM-SFP-4G");
    store.set(base + "SFPRev", "A1");
    store.set(base + "MediaModuleType", "SFPWithSerialID");
    store.set(base + "MediaSpeeds", "1Gb/s, 2Gb/s, 4Gb/s");
    store.set(base + "DDM.Supported", "True");
    store.set(base + "DDM.Calibration", "Internal");
    store.set(base + "DDM.PowerMeasurementType", "Average");
    const struct {
      const char* name;
      const char* value;
      const char* thresholds[4];
    } kSensors[] = {{"Temp", "34.5", {"90", "-10", "85", "-5"}},
                    {"Vcc", "3.3", {"3.6", "3.0", "3.5", "3.1"}},
                    {"TxBias", "7.25", {"12", "2", "11", "3"}},
                    {"TxPower", "-2.5", {"1", "-8", "0", "-7"}},
                    {"RxPower", "-3", {"1", "-12", "0", "-11"}}};
    const char* kSuffixes[] = {"HighAlarm", "LowAlarm", "HighWarn", "LowWarn"};
    for (const auto& sensor : kSensors) {
      const std::string s = base + "DDM." + sensor.name;
      store.set(s + "Valid", "True");
      store.set(s, sensor.value);
      for (int i = 0; i < 4; ++i) store.set(s + kSuffixes[i], sensor.thresholds[i]);
      store.set(s + "Flags", "Normal");
    }
  }
  // Port attributes: an online F_Port at 4 Gb/s with a device logged in.
  char wwn[17];
  for (int port = 0; store.filling() && port < ports; ++port) {
    const std::string base = "Oper.UserPort.0." + std::to_string(port) + ".";
    std::snprintf(wwn, sizeof wwn, "20%02X%02X%02X%02X%02X%02X%02X", port, p.wwn[2], p.wwn[3], p.wwn[4], p.wwn[5],
                  p.wwn[6], p.wwn[7]);
    store.set(base + "WWN", wwn);
    char id[16];
    std::snprintf(id, sizeof id, "%02X%02X00", p.domain, port);
    store.set(base + "PortID", id);
    store.set(base + "OperState", "Online");
    store.set(base + "RunningType", "F");
    store.set(base + "LoginStatus", "LoggedIn");
    store.set(base + "SyncStatus", "SyncAcquired");
    store.set(base + "LinkState", "Active");
    store.set(base + "LinkSpeed", "4Gb/s");
    store.set(base + "EpConnState", "None");
    store.set(base + "EpIsoReason", "None");
    store.set(base + "MaxCredit", "16");
    store.set(base + "DonatedToPort", "0");
    store.set("Config.UserPort.0." + std::to_string(port) + ".RSCNEnable", "True");
    store.set(base + "DiagStatus", "Passed");
    store.set(base + "DonorGroup", std::to_string(port / 4));
    store.set(base + "CreditsToDonate", "12");
    store.set(base + "PerfTuningMode", "Normal");
    store.set(base + "IOStreamGuardMode", "Disable");
    store.set(base + "ActiveTFPortMap", "-1");
  }
  // One IO blade in slot 0 holding every port (profiles with blades set
  // their own Oper.Blade items and slot count).
  store.set("Oper.Blade.0.Type", "IO");
  store.set("Oper.Blade.0.State", "Online");
  store.set("Oper.Blade.0.FirstUserPort", "0");
  store.set("Oper.Blade.0.UserPorts", std::to_string(ports));
  store.set("Oper.Blade.0.Instance", "IO-0");
  // Chassis 0: two power supplies, three fans (one without a direction
  // reading), the backplane and the blade's diagnostics.
  store.set("Oper.Chassis.0.PowerSupplies", "2");
  store.set("Oper.Chassis.0.Fans", "3");
  store.set("Oper.Chassis.0.BackplaneVersion", "BP-2");
  for (int i = 0; i < 2; ++i) store.set("Oper.Chassis.0.PowerSupply." + std::to_string(i), "Good");
  for (int i = 0; i < 3; ++i) store.set("Oper.Chassis.0.Fan." + std::to_string(i), i == 2 ? "Bad" : "Good");
  store.set("Oper.Chassis.0.FanDirection.0", "FrontToBack");
  store.set("Oper.Chassis.0.FanDirection.1", "BackToFront");
  store.set("Oper.Blade.0.DiagStatus", "Passed");
  // Clearing needs the administrative session; it zeroes the port's text.
  swsml::Store* st = &store;
  store.set_handler("Cmd.UserPort.", [st, ports](const std::string& command) {
    unsigned chassis = 0, port = 0;
    char rest[32] = "";
    if (std::sscanf(command.c_str(), "Cmd.UserPort.%u.%u.%31s", &chassis, &port, rest) != 3 || chassis != 0 ||
        port >= static_cast<unsigned>(ports))
      return swsml::kAttributeNotFound;
    const std::string what = rest;
    if (what != "ClearCounters" && what != "ForceLip" && what != "Reset") return swsml::kAttributeNotFound;
    if (st->admin_holder() == -1) return swsml::kNotAdmin;
    if (what != "ClearCounters") return 0;
    st->set("Oper.UserPort.0." + std::to_string(port) + ".C64.Counters",
            port_counter_text(std::vector<std::uint64_t>(kPortCounterFields, 0)));
    return 0;
  });
}

void um_ports(std::map<std::pair<std::uint16_t, std::int64_t>, SwitchPeer::UtilityHandler>& utility,
              const SwitchProfile& p) {
  // Counter k of the port byte asked: the byte in the high word, k + 1 in
  // the low one, unless the profile fixes it.
  utility[{kPortsCmd, 0x601}] = [p](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < 8) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    std::vector<std::uint8_t> out(312, 0);
    swframe::put_be32(out, 0, 0x601);
    const std::uint8_t port = payload[4];
    out[4] = port;
    for (int k = 0; k < 38; ++k) {
      auto fixed = p.um_port_counters.find(k);
      const std::uint64_t v =
          fixed != p.um_port_counters.end() ? fixed->second : (std::uint64_t{port} << 32 | std::uint64_t(k + 1));
      port_put_be64(out, 8 + 8 * static_cast<std::size_t>(k), v);
    }
    return out;
  };
  // Rates of the whole port number asked: the number in the high word.
  utility[{kPortsCmd, 0x604}] = [](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < 8) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    std::vector<std::uint8_t> out(40, 0);
    swframe::put_be32(out, 0, 0x604);
    const std::uint32_t port = swframe::get_be32(payload, 4);
    swframe::put_be32(out, 4, port);
    for (int i = 0; i < 4; ++i)
      port_put_be64(out, 8 + 8 * static_cast<std::size_t>(i), std::uint64_t{port} << 32 | std::uint64_t(101 + i));
    return out;
  };
  utility[{kPortsCmd, 91}] = [](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out(8, 0);
    swframe::put_be32(out, 0, 91);
    return out;
  };
  // The sensor table: status, a reserved byte and the 16-bit type per entry
  // (12 at most), then the three temperatures.
  utility[{kPortsCmd, 512}] = [p](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out(80, 0);
    swframe::put_be32(out, 0, 512);
    out[4] = p.um_num_sensors >= 0 ? static_cast<std::uint8_t>(p.um_num_sensors)
                                   : static_cast<std::uint8_t>(p.um_sensors.size());
    for (std::size_t i = 0; i < p.um_sensors.size() && i < 12; ++i) {
      out[8 + i] = static_cast<std::uint8_t>(i);
      out[20 + 4 * i] = p.um_sensors[i].second;
      swframe::put_be16(out, 22 + 4 * i, p.um_sensors[i].first);
    }
    for (std::size_t i = 0; i < 3; ++i) swframe::put_be32(out, 68 + 4 * i, p.um_temps[i]);
    return out;
  };
  // Ports of the older platform: the state of all ports, a port's control
  // block (link state), the E_Port isolation reasons and the RSCN enables.
  utility[{kPortsCmd, 515}] = [p](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out(120, 0);
    swframe::put_be32(out, 0, 515);
    out[4] = p.ports;
    for (std::size_t i = 0; i < 16; ++i) {
      out[8 + i] = 1;                                                         // active admin state
      out[40 + i] = 1;                                                        // operational state online
      out[56 + i] = i < p.um_port_types.size() ? p.um_port_types[i] : 1;     // raw port type
      out[72 + i] = 1;                                                        // logged in
    }
    return out;
  };
  utility[{19, -1}] = [p](const std::vector<std::uint8_t>& payload, std::uint16_t&) {
    std::vector<std::uint8_t> out(168, 0);
    const std::uint32_t port = payload.size() >= 4 ? swframe::get_be32(payload, 0) : 0;
    swframe::put_be32(out, 0, port);
    const bool up = p.um_links_down.count(static_cast<int>(port)) == 0;
    swframe::put_be32(out, 8, up ? 1 : 2);
    return out;
  };
  utility[{kPortsCmd, 127}] = [](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out(88, 0);
    swframe::put_be32(out, 0, 127);
    out[4 + 1] = 3;  // port 1 isolated (a domain overlap)
    return out;
  };
  utility[{39, -1}] = [](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out(16, 0);
    for (std::size_t i = 0; i < 16; i += 2) out[i] = 1;
    return out;
  };
  auto interval = std::make_shared<std::uint32_t>(p.um_rate_interval);
  utility[{kPortsCmd, 0x602}] = [interval](const std::vector<std::uint8_t>&, std::uint16_t&) {
    std::vector<std::uint8_t> out(8, 0);
    swframe::put_be32(out, 0, 0x602);
    swframe::put_be32(out, 4, *interval);
    return out;
  };
  utility[{kPortsCmd, 0x603}] = [interval](const std::vector<std::uint8_t>& payload, std::uint16_t& flag) {
    if (payload.size() < 8) {
      flag = 0x0100;
      return std::vector<std::uint8_t>{};
    }
    *interval = swframe::get_be32(payload, 4);
    std::vector<std::uint8_t> out(8, 0);
    swframe::put_be32(out, 0, 0x603);
    swframe::put_be32(out, 4, *interval);
    return out;
  };
}

void um_port_media(std::vector<std::uint8_t>& chassis_info, const SwitchProfile& p) {
  // The media table after the port count, the supply, delivery and heat
  // flags, the temperature and the four fan flags (payload offset 16).
  for (std::size_t i = 0; i < 16 && i < p.um_media.size(); ++i) chassis_info[16 + i] = p.um_media[i];
}

}  // namespace zvsim::swdevice
