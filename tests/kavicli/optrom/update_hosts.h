#pragma once
// The simulated host of the option-ROM update tests: a 25xx board with a
// virtual port, the 25xx and 2432 boards with subsystem 0x0176, two
// two-port 25xx boards and an FCoE engine port. The clock is virtual. One test per
// process: a second engine rebuild in a process no longer reads the flash.
#include <string>
#include <vector>

#include "cli/request.h"
#include "engine_hosts.h"
#include "core/ossimpl.h"
#include "optrom/regionio.h"
#include "optrom/request.h"
#include "zv/clock.h"
#include "zvsim/boot_files.h"
#include "zvsim/flash_files.h"

namespace updatetest {

using namespace enginetest;
namespace fx = zvsim::fixtures;
using fx::Bytes;

inline constexpr const char* k25 = "21:00:02:5a:1e:72:00:00";
inline constexpr const char* kEdc25 = "21:00:02:5a:1e:73:00:00";
inline constexpr const char* kEdc24 = "21:00:02:5a:1e:74:00:00";
inline constexpr const char* kTwo0 = "21:00:02:5a:1e:75:00:00";
inline constexpr const char* kTwo1 = "21:00:02:5a:1e:75:00:01";
inline constexpr const char* kOther0 = "21:00:02:5a:1e:77:00:00";
inline constexpr const char* kOther1 = "21:00:02:5a:1e:77:00:01";
inline constexpr const char* kFcoe = "21:00:02:5a:1e:76:00:00";
inline constexpr const char* kVirtual = "21:00:02:5a:1e:72:01:00";

inline std::string node_of(const char* wwpn) { return "20" + std::string(wwpn).substr(2); }

class UpdateHost : public EngineHosts {
 protected:

  void SetUp() override {
    EngineHosts::SetUp();
    zv::set_clock(&clock_);
    using fx::Adapter;
    using fx::Function;
    auto fc = [&](const char* id, const char* wwpn, std::uint16_t subsystem) {
      return Function::fc(id, node_of(wwpn), wwpn)
          .set("nvram_image", nvram_file(std::string(id) + ".nvram", wwn(wwpn), wwn(node_of(wwpn)), subsystem));
    };
    Adapter a25("ZVU72A0001", "ZV2562");
    a25.device(0x2532).subsystem(0x0141).pci("0000:72:00").set("profile", "25xx").add(fc("p0", k25, 0x0141));
    Adapter e25("ZVU73A0001", "ZV2562E");
    e25.device(0x2532).subsystem(0x0176).pci("0000:73:00").set("profile", "25xx").add(fc("e0", kEdc25, 0x0176));
    Adapter e24("ZVU74A0001", "ZV2462E");
    e24.device(0x2432).subsystem(0x0176).pci("0000:74:00").set("profile", "24xx").add(fc("f0", kEdc24, 0x0176));
    Adapter two("ZVU75A0001", "ZV2562D");
    two.device(0x2532).subsystem(0x0142).pci("0000:75:00").set("profile", "25xx");
    two.add(fc("t0", kTwo0, 0x0142).function(0)).add(fc("t1", kTwo1, 0x0142).function(1));
    // Its model holds a character a file name must not.
    Adapter other("ZVU77A0001", "ZV 2562Q");
    other.device(0x2532).subsystem(0x0144).pci("0000:77:00").set("profile", "25xx");
    other.add(fc("o0", kOther0, 0x0144).function(0)).add(fc("o1", kOther1, 0x0144).function(1));
    Adapter fcoe("ZVU76A0001", "ZV8432");
    fcoe.device(0x8432).subsystem(0x010E).pci("0000:76:00").set("profile", "24xx");
    fcoe.add(fc("c0", kFcoe, 0x010E).node("interface_type", 4));
    fx::HostDescription d;
    d.add(a25).add(e25).add(e24).add(two).add(other).add(fcoe);
    d.fc_port("p0", 51).fc_port("e0", 52).fc_port("f0", 53).fc_port("t0", 54).fc_port("t1", 55);
    d.fc_port("o0", 57).fc_port("o1", 58).fc_port("c0", 56);
    d.virtual_port(fx::VirtualPort("p0", node_of(kVirtual), kVirtual));
    use(d);
    std::string rows;
    for (std::uint16_t ssdid : {0x0141, 0x0176, 0x0142, 0x0144, 0x010E}) {
      rows += board_row(ssdid, kMaker);
    }
    properties(rows);
    rebuild();
    // A rebuild in a process that built before keeps the torn-down critical
    // section the region readers need.
    OSSInitCriticalSection();
    bXmlOutPut = 0;
    bMenu = 0;
    bAllHBA = 0;
  }
  void TearDown() override {
    freeUserOptionROMReq();
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }

  // The whole flash as the region reader sees it.
  Bytes whole(SDMDevice* d) {
    std::uint32_t size = 0;
    GetOptionROMRegionData(d, nullptr, 0xFF, &size);
    Bytes b(size);
    EXPECT_EQ(GetOptionROMRegionData(d, b.data(), 0xFF, &size), 0);
    return b;
  }
  std::string file(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.file(name);
    zvtest::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }
  std::uint64_t seconds() { return clock_.monotonic_ms() / 1000; }

  zv::VirtualClock clock_;
};

// A chain of common images for the 25xx chips: BIOS, FCode and EFI.
inline Bytes chain25(bool bad_bios_checksum = false, std::uint16_t fcode_device = 0x2532) {
  fx::BootImage bios = fx::BootImage::bios("2432", 0x2F);
  bios.bad_checksum = bad_bios_checksum;
  return fx::boot_chain({bios, fx::BootImage::of(fx::kCodeFcode, fcode_device), fx::BootImage::of(fx::kCodeEfi, 0x2532)});
}

// A firmware part that shows where it lands.
inline Bytes firmware_part() {
  Bytes b(0x40000);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(0x5A ^ (i >> 8));
  return b;
}

}  // namespace updatetest
