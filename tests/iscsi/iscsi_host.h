#pragma once
// The iSCSI test hosts: a Gen2 adapter of 8 MB whose layout table at
// 0x3F1000 holds regions of both region-number tables, and a 4022 adapter of
// two ports; a port of either is opened straight on its node.
#include <fcntl.h>
#include <sys/sem.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tempdir.h"
#include "zv/clock.h"
#include "zv/devnode.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/iscsi.h"
#include "zvsim/state.h"
#include "zvutil.h"

namespace iscsitest {

namespace fx = zvsim::fixtures;

// Sleeps are recorded and take no time.
class RecordingClock final : public zv::Clock {
 public:
  std::uint64_t monotonic_ms() override { return now_; }
  std::int64_t wall_seconds() override { return 1700000000 + static_cast<std::int64_t>(now_ / 1000); }
  void sleep_ms(std::uint64_t ms) override {
    now_ += ms;
    sleeps.push_back(ms);
  }
  std::vector<std::uint64_t> sleeps;

 private:
  std::uint64_t now_ = 0;
};
using fx::Json;

struct Region {
  std::uint8_t code;
  std::uint32_t start, size;
};

// Regions end to end where a write past one would land in the next.
inline constexpr Region kGen2Regions[] = {
    {0x65, 0x100000, 0x10000},  // adapter parameters, index 0
    {0x69, 0x110000, 0x10000},  // init-firmware block, index 2
    {0x6A, 0x200000, 0x80000},  // flash device database, index 3: 512 slots per port
    {0x63, 0x280000, 0x5B000},  // CHAP entries, index 4: 512 per port
    {0x6F, 0x134000, 40000},    // index 5
    {0x74, 0x134000 + 40000, 0x4000},
    {0x76, 0x150000, 0x1000},  // DCBX of physical ports 0 to 3
    {0x85, 0x151000, 0x1000},
    {0xA7, 0x152000, 0x1000},
    {0xA8, 0x153000, 0x1000},
    {0x71, 0x160000, 0x1000},  // board information, index 25
    {0x2E, 0x170000, 0x8000},  // index 10, or 8 in the Birch table
    {0x97, 0x180000, 0x8000},  // index 44, or 6 in the Birch table
    {0x81, 0x190000, 0x400},   // VPD, index 20
    {0x4F, 0x400000, 0x20000},  // iSCSI boot code, index 9
    // The rest of a converged flash file's components; a section's header
    // ends its region.
    {0x07, 0x420000, 0x10000},
    {0x70, 0x430000, 0x4000},
    {0x72, 0x440000, 0x4000},
    {0x73, 0x450000, 0x4000},
};

inline constexpr std::uint32_t kGen2FlashSize = 0x800000;

inline fx::Function port(const std::string& mac, int instance, const char* driver = "zva4xxx") {
  return fx::Function::iscsi(mac).set("iscsi_driver", driver).set("instance", instance);
}

inline fx::Adapter gen2_adapter(const fx::Function& f0, const fx::Function& f1) {
  Json regions = Json::array();
  for (const Region& r : kGen2Regions) regions.push_back({{"code", r.code}, {"start", r.start}, {"size", r.size}});
  fx::Adapter a("ZVGEN2", "ZVE8242");
  a.device(0x8022).pci("0000:0d:00").flash_size(kGen2FlashSize).set("flash_layout", {{"at", 0x3F1000}, {"regions", regions}});
  a.add(f0).add(f1);
  return a;
}

inline fx::Adapter older_adapter(const fx::Function& p0 = port("02:5a:1e:00:40:00", 0, "zva4022"),
                                 const fx::Function& p1 = port("02:5a:1e:00:40:01", 1, "zva4022")) {
  fx::Adapter a("ZV4022", "ZVA4052C");
  a.device(0x4022).pci("0000:0e:00").flash_size(0x200000);
  a.add(p0).add(p1);
  return a;
}

// A test with the two adapters; ports are opened by index straight on
// their nodes, with the model the chip-property call would have given.
class IscsiHost : public testing::Test {
 protected:
  void SetUp() override { use_host(port("02:5a:1e:00:82:00", 0), port("02:5a:1e:00:82:01", 1)); }
  void TearDown() override {
    for (auto& e : globalDevice) {
      if (e.handle > 0) zv::dev_close(e.handle);
      e = SDMGT_DEVICE_ENTRY{};
    }
    std::memset(g_Gen2FlashLayoutTable, 0, sizeof g_Gen2FlashLayoutTable);
  }

  void use_host(const fx::Function& g0, const fx::Function& g1) {
    fx::HostDescription h;
    h.add(gen2_adapter(g0, g1)).add(older_ports_.empty() ? older_adapter() : older_adapter(older_ports_[0], older_ports_[1]));
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    if (!ild_.is_null()) h.set("ild", ild_);
    setenv("ZV_SIM_HOST", h.write(dir_.file("host" + std::to_string(++hosts_) + ".json")).c_str(), 1);
    zvsim::current_host();
    zvsim::IscsiDriver::reset_faults();
    zvsim::IscsiDriver::clear_requests();
  }

  void open(SDMGT_HANDLE d, const char* driver, std::uint8_t instance, std::int32_t model, std::int32_t phys_port = 0) {
    SDMGT_DEVICE_ENTRY& e = globalDevice[d];
    if (e.handle <= 0) e.handle = zv::dev_open(zv::DevDir::kDev, driver, O_RDWR);
    ASSERT_GT(e.handle, 0) << std::strerror(errno);
    e.drvr_inst = instance;
    e.hbaModel = model;
    e.physicalPortNum = phys_port;
  }

  static const zvsim::Adapter& adapter(const char* serial) {
    static std::shared_ptr<const zvsim::Host> host;
    host = zvsim::current_host();
    for (const auto& a : host->adapters)
      if (a.serial == serial) return a;
    throw std::runtime_error("no such adapter");
  }
  static std::vector<std::uint8_t> flash(const char* serial, std::uint32_t at, std::uint32_t n) {
    return zvsim::read_flash(adapter(serial), at, n);
  }
  static void put_flash(const char* serial, std::uint32_t at, const std::vector<std::uint8_t>& bytes) {
    zvsim::write_flash(adapter(serial), at, bytes);
  }

  // The flash requests the driver saw since the log was cleared.
  static std::vector<zvsim::IscsiRequestSeen> flash_requests(std::uint32_t request) {
    std::vector<zvsim::IscsiRequestSeen> out;
    for (const auto& r : zvsim::IscsiDriver::requests())
      if (r.request == request) out.push_back(r);
    return out;
  }

  static std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return v;
  }

  // The access set, for tests of calls that take it.
  static void take_access_set() {
    g_AccessMutexHandle = CreateiSDMAccessMutex(g_AccessMutexKey);
    ASSERT_GE(g_AccessMutexHandle, 0);
  }
  static void drop_access_set() {
    semctl(g_AccessMutexHandle, 0, IPC_RMID);
    g_AccessMutexHandle = -1;
  }

  zvtest::TempDir dir_{"hosts"};
  int hosts_ = 0;
  Json ild_;  // the low-level library's description, when set
  std::vector<fx::Function> older_ports_;  // the older adapter's two ports, when set
};

}  // namespace iscsitest
