#pragma once
// The three roads a port's calls take to the simulated firmware (the
// driver's mailbox and data pass-through, the driver's own requests in
// hybrid mode, the low-level library), on the two test adapters: a Gen2
// board of two ports and a 4022 board. Sleeps go to a recording clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "built.h"
#include "ddb.h"
#include "iscsi_host.h"
#include "zv/clock.h"
#include "zvsim/faults.h"
#include "zvsim/ild.h"
#include "zvsim/iscsi_blocks.h"
#include "zvsim/iscsi_sessions.h"

namespace iscsitest {

inline constexpr SDMGT_HANDLE kGen2 = 1;   // ZVGEN2/0
inline constexpr SDMGT_HANDLE kGen2b = 2;  // ZVGEN2/1, physical port 1
inline constexpr SDMGT_HANDLE kOlder = 4;  // ZV4022/1
inline const std::string kGen2Fn = "ZVGEN2/0";
inline const std::string kGen2bFn = "ZVGEN2/1";
inline const std::string kOlderFn = "ZV4022/1";

// Where the ports keep their tables in flash.
inline constexpr std::uint32_t kGen2InitBlock = 0x110000;
inline constexpr std::uint32_t kOlderInitBlock = 0xB8000;  // the second port of a 4022 board
inline constexpr std::uint32_t kGen2Ddb = 0x200000;        // region 0x6A; port 1 at +512 x 512
inline constexpr std::uint32_t kGen2bDdb = kGen2Ddb + 512 * 512;
inline constexpr std::uint32_t kOlderDdb = 0x1C0000;
inline constexpr std::uint32_t kGen2Chap = 0x280000;  // region 0x63; port 1 at half of it
inline constexpr std::uint32_t kGen2bChap = kGen2Chap + 512 * 364;
inline constexpr std::uint32_t kOlderChap = 0x60000;

enum class Road { mailbox, hybrid, library };
inline const char* name_of(Road r) { return r == Road::mailbox ? "mailbox" : r == Road::hybrid ? "hybrid" : "library"; }

class Roads : public IscsiHost {
 protected:
  void SetUp() override {
    ild_ = {{"mask_active", 0}, {"supported1", 0xFFFFFFFF}};
    IscsiHost::SetUp();
    open(kGen2, "zva4xxx", 0, isdm::kModel8242);
    open(kGen2b, "zva4xxx", 1, isdm::kModel8242, 1);
    open(kOlder, "zva4022", 1, isdm::kModel4022, 1);
    for (SDMGT_HANDLE d : {kGen2, kGen2b}) sizes(d, 512, 512, 512);
    // A 4022 port's limits as its open sets them: 256 RAM entries, the last
    // five the discovery's temporary ones, 64 flash slots, 128 CHAP entries.
    sizes(kOlder, 256, 64, 128);
    // The flash keeps what earlier tests of the program wrote: the tables
    // start empty here.
    put_flash("ZVGEN2", kGen2InitBlock, std::vector<std::uint8_t>(0x10000, 0));
    put_flash("ZVGEN2", kGen2Ddb, std::vector<std::uint8_t>(2 * 512 * 512, 0));
    put_flash("ZVGEN2", kGen2Chap, std::vector<std::uint8_t>(2 * 512 * 364, 0));
    put_flash("ZV4022", kOlderInitBlock, std::vector<std::uint8_t>(768, 0));
    put_flash("ZV4022", kOlderDdb, std::vector<std::uint8_t>(64 * 512, 0));
    put_flash("ZV4022", kOlderChap, std::vector<std::uint8_t>(128 * 364, 0));
    take_access_set();
    zvsim::IscsiSessions::reset();
    zv::set_clock(&clock_);
  }
  void TearDown() override {
    zv::set_clock(nullptr);
    closeDRVAPILibrary();
    g_DRVAPILibInitStatus = 0;
    g_ISDApiFeatures = {0, 0};
    if (g_AccessMutexHandle >= 0) drop_access_set();
    IscsiHost::TearDown();
  }
  static void sizes(SDMGT_HANDLE d, std::int32_t ram, std::int32_t flash, std::int32_t chap) {
    globalDevice[d].maxRamDDBs = ram;
    globalDevice[d].maxFlashDDBs = flash;
    globalDevice[d].maxCHAPEntries = chap;
  }
  // The library's handle of a port: its place among the host's iSCSI functions.
  static std::int32_t handle_of(SDMGT_HANDLE d) { return d == kGen2 ? 0 : d == kGen2b ? 1 : 3; }

  // Puts a port on a road (the library loaded once); the API's feature
  // words keep their library bit and gain `mask1`.
  void road(SDMGT_HANDLE d, Road r, std::uint32_t mask1 = 0) {
    SDMGT_DEVICE_ENTRY& e = globalDevice[d];
    e.isHybridMode = r == Road::hybrid ? 1 : 0;
    e.isDRVAPIMode = 0;
    if (r == Road::library) {
      if (g_DRVAPILibInitStatus != 1) {
        g_ISDApiFeatures = {0x4, 0};
        SDRARADAD_INIT init{};
        std::snprintf(init.InstallDirPath, sizeof init.InstallDirPath, "%s", ILDSIM_DIR);
        ASSERT_EQ(SDRARADADInit(&init), 0u);
        ILD_INIT_PARAMS p{};
        ASSERT_EQ(IFILDInit(&p), 0u);
      }
      e.isDRVAPIMode = 1;
      e.ILDHandle = handle_of(d);
    }
    g_ISDApiFeatures.FeatureMask1 = (g_ISDApiFeatures.FeatureMask1 & 0x4) | mask1;
    clear_logs();
  }
  void clear_logs() {
    zvsim::IscsiDriver::clear_requests();
    zvsim::IldLibrary::clear_calls();
    clock_.sleeps.clear();
  }
  static std::vector<zvsim::IscsiRequestSeen> requests(std::uint32_t request, std::int32_t sub_code = -1) {
    std::vector<zvsim::IscsiRequestSeen> out;
    for (const auto& r : zvsim::IscsiDriver::requests())
      if (r.request == request && (sub_code < 0 || r.sub_code == static_cast<std::uint32_t>(sub_code))) out.push_back(r);
    return out;
  }
  // Flash writes (Set Data of the pass-through) naming a type byte.
  static std::vector<zvsim::IscsiRequestSeen> writes_of(std::uint32_t type_byte) {
    std::vector<zvsim::IscsiRequestSeen> out;
    for (const auto& r : requests(0x11, 1))
      if (r.address >> 24 == type_byte) out.push_back(r);
    return out;
  }
  static std::vector<zvsim::IldCall> ild_calls(const char* name) {
    std::vector<zvsim::IldCall> out;
    for (const auto& c : zvsim::IldLibrary::calls())
      if (c.name == name) out.push_back(c);
    return out;
  }
  static std::vector<std::uint8_t> valid_slot(std::uint8_t last_octet, const std::string& name) {
    return zvsim::fixtures::DdbEntry().address("10.0.0." + std::to_string(last_octet)).name(name).port(3260).slot().bytes();
  }

  RecordingClock clock_;
};

}  // namespace iscsitest
