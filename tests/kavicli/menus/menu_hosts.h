#pragma once
// The menus' test hosts: port records put into the engine's device list in
// the order the list keeps them (ports of one adapter together), the
// option-ROM and region services answered by the test, and a scripted
// console for what the user types.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/corestruc.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/services.h"
#include "menus/buildmenu.h"
#include "scripted_console.h"
#include "zv/maker.h"

namespace menutest {

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline int occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What the option-ROM status and the region version reads answer, and the
// ports whose versions were read.
struct Regions {
  static inline int status = 1;
  // Per port instance, before the common answer.
  static inline std::vector<int> statuses;
  static inline std::vector<std::string> calls;
  static int option_rom_status(SDMDevice* d) {
    return d->DeviceNumber < statuses.size() ? statuses[d->DeviceNumber] : status;
  }
  static int record(const char* what, SDMDevice* d) {
    calls.push_back(std::string(what) + " " + std::to_string(d->DeviceNumber));
    return 0;
  }
  static int fw_preload(SDMDevice* d) { return record("preload", d); }
  static int serdes(SDMDevice* d) { return record("serdes", d); }
  static int mpi(SDMDevice* d) { return record("mpi", d); }
};

struct Port {
  std::uint16_t device = 0x2532;
  const char* serial = "SN-A";
  const char* model = "ZV2562";
  std::uint16_t interface = 1;  // 3 virtual port, 4 FCoE engine
  std::uint16_t subsystem = 0x0100;
};

class MenuHost : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = *GetMyDeviceList();
    *GetMyDeviceList() = SDMDeviceList{};
    zvfcmodel::set_vpd_field_read([](SDMDevice*, const char*, char*, int) { return -1; });
    const zvmenus::RegionServices s{Regions::option_rom_status, Regions::fw_preload, Regions::serdes, Regions::mpi};
    zvmenus::set_region_services(&s);
    Regions::status = 1;
    Regions::statuses.clear();
    Regions::calls.clear();
  }
  void TearDown() override {
    *GetMyDeviceList() = saved_;
    zvfcmodel::set_vpd_field_read(nullptr);
    zvmenus::set_region_services(nullptr);
  }

  // Appends a port to the engine's list; names are 21:00:...:<n>.
  SDMDevice* add(const Port& p) {
    SDMDevice& d = records_.emplace_back();
    const auto n = static_cast<std::uint8_t>(records_.size());
    d.DeviceNumber = n - 1U;
    d.DeviceHandle = 0x7F00U + n;
    d.DeviceChipProperty.DeviceID = p.device;
    d.DeviceChipProperty.SubVendorID = zv::kMakerPciVendorId;
    d.DeviceChipProperty.SubSystemID = p.subsystem;
    d.DeviceNodeProperty.InterfaceType = p.interface;
    std::strncpy(d.DeviceNodeProperty.Model, p.model, sizeof d.DeviceNodeProperty.Model);
    std::strncpy(reinterpret_cast<char*>(d.DeviceNodeProperty.SerialNumber), p.serial, 32);
    const std::uint8_t port[8] = {0x21, 0, 0, 0x0E, 0x1E, 0, 0, n};
    const std::uint8_t node[8] = {0x20, 0, 0, 0x0E, 0x1E, 0, 0, n};
    std::memcpy(d.DevicePortProperty.WWN, port, 8);
    std::memcpy(d.DeviceNodeProperty.WWN, node, 8);
    SDMDeviceList* list = GetMyDeviceList();
    d.prev = list->lastDevice;
    if (list->lastDevice != nullptr)
      list->lastDevice->next = &d;
    else
      list->firstDevice = &d;
    list->lastDevice = &d;
    ++list->count;
    return &d;
  }
  // Two-port adapters of the given serial numbers.
  void two_ports(std::initializer_list<const char*> serials, std::uint16_t device = 0x2532) {
    for (const char* s : serials) {
      add({.device = device, .serial = s});
      add({.device = device, .serial = s});
    }
  }
  SDMDevice* port(int i) { return &records_[static_cast<std::size_t>(i)]; }

  // Runs a menu on what the user types; its screens in output.
  template <typename F>
  int run(const std::string& typed, F&& menu, std::string* output = nullptr) {
    zvtest::ScriptedConsole console(typed);
    const int rc = menu();
    if (output != nullptr) *output = console.output();
    return rc;
  }

  std::deque<SDMDevice> records_;
  SDMDeviceList saved_{};
};

}  // namespace menutest
