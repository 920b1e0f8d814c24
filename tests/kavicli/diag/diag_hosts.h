#pragma once
// A simulated host of one Fibre Channel port for the diagnostics, built
// into the core device list: the port's chip, topology, NVRAM frame size and
// subsystem IDs, its loopback answer, its targets and their counters are
// the test's. Time is a virtual clock; the target services of later units
// answer from the port's target list.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/corestruc.h"
#include "diag/services.h"
#include "diag_support.h"
#include "fc_hosts.h"
#include "fcmodel/devicedbinit.h"
#include "fcmodel/list/services.h"
#include "load/zv_api.h"
#include "zv/clock.h"
#include "zv/maker.h"
#include "zvsim/board.h"
#include "zvsim/faults.h"
#include "zvsim/images_nvram.h"

namespace diagtest {

using zvsim::fixtures::Adapter;
using zvsim::fixtures::Function;
using zvsim::fixtures::HostDescription;
using zvsim::fixtures::Lun;
using zvsim::fixtures::RemotePort;

inline constexpr const char* kPortWwpn = "21:00:02:5a:1e:70:00:00";
inline constexpr const char* kPortWwnn = "20:00:02:5a:1e:70:00:00";

struct PortSpec {
  std::uint16_t device = 0x2532;
  int topology = 8;  // 8 point to point, 1 loop
  std::uint16_t frame_size = 2048;
  std::uint16_t subsystem_vendor = zv::kMakerPciVendorId;
  std::uint16_t subsystem_device = 0x0141;
  nlohmann::json loopback = nlohmann::json::object();
  nlohmann::json dport = nlohmann::json::object();  // the D-Port block the switch answers
  nlohmann::json stats = nlohmann::json::object();
  nlohmann::json board = nlohmann::json::object();
  // A converged port's VN_Port, DCBX block and counters, and its firmware.
  nlohmann::json cna = nlohmann::json::object();
  nlohmann::json firmware = nlohmann::json::object();
  nlohmann::json transceiver = nlohmann::json::object();
  // The adapter's PCI subsystem and its EDC chip.
  std::uint16_t adapter_subsystem = 0x0141;
  nlohmann::json edc = nlohmann::json::object();
  std::vector<RemotePort> targets;
};

// A target with LUN 0 whose port name and port ID end in n.
inline RemotePort target(int n, std::uint32_t portId) {
  char wwnn[32], wwpn[32];
  std::snprintf(wwnn, sizeof wwnn, "20:00:02:5a:1e:71:00:%02x", n);
  std::snprintf(wwpn, sizeof wwpn, "21:00:02:5a:1e:71:00:%02x", n);
  RemotePort r(wwnn, wwpn);
  r.port_id(portId).add(Lun(0).names("ORVEX", "VAULT", "1.0").blocks(1024));
  return r;
}

inline SDMTarget* listed_target(SDMDevice* device, const std::uint8_t* wwpn) {
  for (SDMTarget* t = device->TargetList.firstTarget; t != nullptr; t = t->next)
    if (std::memcmp(t->DiscTargetProperty.PortWWN, wwpn, 8) == 0) return t;
  return nullptr;
}

class DiagHost : public fcmodeltest::SimulatedPorts {
 protected:
  void SetUp() override {
    SimulatedPorts::SetUp();
    use_install_dir();
    zv::set_clock(&clock_);
    zvdiag::Services s = zvdiag::services();
    s.target_by_wwpn = listed_target;
    s.target_count = [](SDMDevice* d) { return static_cast<int>(d->TargetList.count); };
    saved_ = zvdiag::set_services(&s);
  }
  void TearDown() override {
    zvdiag::set_services(&saved_);
    zvfcmodel::set_port_status_read(nullptr);
    zv::set_clock(nullptr);
    SimulatedPorts::TearDown();
    // The semaphores went with the test: the next open must make them anew,
    // or a converged port's flash layout read fails on a stale set.
    for (int* id : {&api_flash_sem_id, &api_dbupdate_sem_id, &api_dbg_sem_id}) *id = -1;
  }
  void preferences(const std::string& lines) {
    zvtest::write_file(dir_.file("install") + "/tfcli.properties", lines);
  }
  // Builds the host and the device list; the port, or null.
  SDMDevice* build(const PortSpec& spec) {
    close_ports();
    zvsim::fixtures::NvramImage image;
    image.port_name = fcmodeltest::wwn(kPortWwpn);
    image.node_name = fcmodeltest::wwn(kPortWwnn);
    image.frame_size = spec.frame_size;
    image.subsystem_vendor = spec.subsystem_vendor;
    image.subsystem_device = spec.subsystem_device;
    const auto bytes = image.bytes();
    const std::string nvram = dir_.file("nvram" + std::to_string(++nvrams_) + ".bin");
    zvtest::write_file(nvram, std::string(bytes.begin(), bytes.end()));
    // A new function id each time: the simulator keeps a function's NVRAM
    // in the state directory.
    port_id_ = "p" + std::to_string(nvrams_);
    Function f = Function::fc(port_id_, kPortWwnn, kPortWwpn);
    f.port("port_id", 0x010200).port("topology", spec.topology).set("nvram_image", nvram);
    nlohmann::json diag = nlohmann::json::object();
    if (!spec.loopback.empty()) diag["loopback"] = spec.loopback;
    if (!spec.dport.empty()) diag["dport_result"] = spec.dport;
    if (!diag.empty()) f.set("diag", diag);
    if (!spec.board.empty()) f.set("board", spec.board);
    if (!spec.cna.empty()) f.set("cna", spec.cna);
    if (!spec.transceiver.empty()) f.set("transceiver", spec.transceiver);
    for (const auto& [key, value] : spec.firmware.items()) f.firmware(key, value);
    // Every target has counters, unless the test describes them.
    nlohmann::json stats = spec.stats;
    if (!stats.contains("remote")) {
      stats["remote"] = nlohmann::json::array();
      for (const RemotePort& r : spec.targets) stats["remote"].push_back({{"wwpn", r.json().at("wwpn")}});
    }
    if (!stats["remote"].empty() || stats.size() > 1) f.set("stats", stats);
    Adapter a("SN-DIAG", "ZV2562");
    a.device(spec.device).subsystem(spec.adapter_subsystem).pci("0000:51:00");
    if (!spec.edc.empty()) a.set("edc", spec.edc);
    // Converged chips are laid out by their family's flash profile.
    if (spec.device == 0x8021) a.set("profile", "k7x");
    if (spec.device == 0x8031) a.set("profile", "birch");
    if (spec.device == 0x2071) a.set("profile", "27xx");
    a.add(f);
    HostDescription d;
    d.add(a).fc_port(port_id_, 30);
    for (const RemotePort& r : spec.targets) d.remote_port(0, r);
    use(d);
    fcmodeltest::Capture quiet;
    EXPECT_EQ(CoreInitializeDevices(), 0);
    const std::string said = quiet.take();
    const std::vector<SDMDevice*> list = fcmodeltest::devices();
    if (list.size() != 1) {
      ADD_FAILURE() << "the host has " << list.size() << " ports: " << said;
      return nullptr;
    }
    // What discovery asked of the driver is not the test's.
    zvsim::Faults::reset();
    return list[0];
  }
  // Closes the ports of an earlier build. The library's event thread reads
  // the environment while any port is open, and use() changes it: a change
  // under the running thread can crash the process inside a capture, where
  // nothing of the crash's report is seen.
  void close_ports() {
    fcmodeltest::Capture quiet;
    RemoveAllDevicesFromDeviceList();
    quiet.take();
    EXPECT_TRUE(fcmodeltest::nothing_open()) << "a port of the earlier build is still open";
  }
  static std::uint64_t loopback_requests() { return zvsim::Faults::calls(zvsim::Channel::fc, 38); }
  static std::uint64_t scsi_requests() { return zvsim::Faults::calls(zvsim::Channel::fc, 30); }
  zvsim::LoopbackRequest last_request() const {
    const auto r = zvsim::last_loopback_request(port_id_);
    EXPECT_TRUE(r.has_value());
    return r.value_or(zvsim::LoopbackRequest{});
  }

  DiagSeams seams_;
  zv::VirtualClock clock_;
  zvdiag::Services saved_{};
  int nvrams_ = 0;
  std::string port_id_;
};

}  // namespace diagtest
