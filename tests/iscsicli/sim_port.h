#pragma once
// One simulated adapter of one iSCSI port, opened straight on its node as
// device 0, with a hand-made port entry in slot 0 of the port table that
// uses it: what the displays read afresh comes from the simulator, the rest
// of the entry is set by the test.
#include <fcntl.h>
#include <sys/sem.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "osd.h"
#include "peers.h"
#include "port_ops.h"
#include "tempdir.h"
#include "zv/devnode.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/iscsi.h"
#include "zvsim/state.h"

namespace simport {

namespace fx = zvsim::fixtures;
using fx::Json;

constexpr SDMGT_HANDLE kDevice = 0;
// Physical port 0's DCBX region on a second-generation board (code 0x76).
constexpr std::uint32_t kDcbxRegionAt = 0x150000;

class SimPort : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    g_AccessMutexHandle = CreateiSDMAccessMutex(g_AccessMutexKey);
    ASSERT_GE(g_AccessMutexHandle, 0);
  }
  void TearDown() override {
    std::memset(HBA_hbaTable, 0, sizeof HBA_hbaTable);
    HBA_setCurrentInstance(-1);
    semctl(g_AccessMutexHandle, 0, IPC_RMID);
    g_AccessMutexHandle = -1;
    for (auto& e : globalDevice) {
      if (e.handle > 0) zv::dev_close(e.handle);
      e = SDMGT_DEVICE_ENTRY{};
    }
    std::memset(g_Gen2FlashLayoutTable, 0, sizeof g_Gen2FlashLayoutTable);
    zvsim::IscsiDriver::reset_faults();
    tcixtest::reset_trace();
    // What was read of a port is kept by its entry's address, which the
    // next test's entry may have again.
    tcix::forget_reads();
  }

  // The adapter of device ID `pci_device` whose port answers as `model`;
  // `edit` adds to the function's description. Second-generation boards get
  // a DCBX region for port 0.
  hbaEntry_t& use(std::uint16_t pci_device, std::uint32_t model, const std::function<void(fx::Function&)>& edit = {}) {
    for (auto& e : globalDevice) {
      if (e.handle > 0) zv::dev_close(e.handle);
      e = SDMGT_DEVICE_ENTRY{};
    }
    std::memset(g_Gen2FlashLayoutTable, 0, sizeof g_Gen2FlashLayoutTable);
    fx::Function f = fx::Function::iscsi("02:5a:1e:00:83:00").set("instance", 0).set("iscsi_driver", "zva4xxx");
    if (edit) edit(f);
    const bool gen2 = pci_device >= 0x8000;
    fx::Adapter a("ZVSIM" + std::to_string(++hosts_), gen2 ? "ZVE8342" : "ZV4062");
    a.device(pci_device).pci("0000:0d:00");
    if (gen2) {
      a.flash_size(0x400000).set("flash_layout",
                                 {{"at", 0x3F1000},
                                  {"regions", Json::array({{{"code", 0x76}, {"start", kDcbxRegionAt}, {"size", 1024}}})}});
    } else {
      a.set("profile", "iscsi40xx");
    }
    a.add(f);
    fx::HostDescription h;
    h.add(a);
    h.set("identity", {{"release", "6.0.0"}, {"machine", "x86_64"}});
    setenv("ZV_SIM_HOST", h.write(dir_.file("host" + std::to_string(hosts_) + ".json")).c_str(), 1);
    host_ = zvsim::current_host();
    zvsim::IscsiDriver::reset_faults();
    SDMGT_DEVICE_ENTRY& e = globalDevice[kDevice];
    e.handle = zv::dev_open(zv::DevDir::kDev, "zva4xxx", O_RDWR);
    EXPECT_GT(e.handle, 0);
    e.hbaModel = static_cast<std::int32_t>(model);
    e.physicalPortNum = 0;

    entry_ = hbaEntry_t{};
    entry_.device = kDevice;
    entry_.hbaModel = model;
    entry_.ChipInfo.DeviceID = pci_device;
    std::snprintf(entry_.modelName, sizeof entry_.modelName, "ZVTEST%x", model);
    HBA_hbaTable[0] = &entry_;
    HBA_setCurrentInstance(0);
    return entry_;
  }
  const zvsim::Adapter& adapter() const { return host_->adapters.at(0); }
  std::vector<std::uint8_t> dcbx_region() const { return zvsim::read_flash(adapter(), kDcbxRegionAt, 1024); }
  void put_dcbx_region(std::vector<std::uint8_t> bytes) {
    bytes.resize(1024, 0);
    zvsim::write_flash(adapter(), kDcbxRegionAt, bytes);
  }

  zvtest::TempDir dir_{"simport"};
  int hosts_ = 0;
  std::shared_ptr<const zvsim::Host> host_;
  hbaEntry_t entry_{};
};

// Level-0 output of fn, the trace lines included when `traced`.
inline std::string output_of(const std::function<void()>& fn) { return tcixtest::capture(fn).out; }

inline int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace simport
