// Which resets a rewritten region needs, on which ports, as the simulated
// driver logs them.
#include <gtest/gtest.h>

#include <vector>

#include "flash/flash_hosts.h"
#include "flash/zv_api_flash.h"
#include "flash/zv_api_flash_reset.h"
#include "ports/zv_api_records.h"
#include "debug/zv_err.h"
#include "zvsim/faults.h"
#include "zvsim/log.h"

namespace {

using namespace flashtest;
using namespace zvsim::fixtures;
using zvsim::ResetCall;
using Resets = std::vector<ResetCall>;

class FlashReset : public FlashHost {
 protected:
  // Clears the log first, so the list holds the resets of this one call in the order they were
  // issued. Each entry pairs the host number of a port with the kind of reset. The returned status
  // is checked on the way and expected to be 0 unless the test says otherwise.
  Resets reset(std::uint32_t instance, std::uint32_t region, std::uint32_t want_status = 0) {
    zvsim::DriverLog::clear();
    EXPECT_EQ(zvfcapi_reset_region(port(instance), region), want_status) << std::hex << region;
    return zvsim::DriverLog::resets();
  }
  // A 4 MiB flash, erased except for the layout table at the given address. The table has to end
  // before the image does.
  Bytes flt_image(std::uint64_t at, const std::vector<FltRegion>& regions) {
    Bytes image(0x400000, 0xFF);
    Bytes t = Flt{1, regions, {}, {}}.bytes();
    std::copy(t.begin(), t.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
  }
};

TEST_F(FlashReset, TheFourPortPartResetsItsFirstSiblingAndPortsThreeAndFour) {
  use(quad_2071(image_file(flt_image(INT_OPT_ROM_FLT_ADDR_H3F1T, regions_27xx()))));
  EXPECT_EQ(reset(0, SDM_OPT_ROM_REGION_FW), (Resets{{30, 1}, {31, 1}, {32, 1}, {33, 1}}));
  // The port asked is reset first, then its first sibling, then the port 3 or 4 found on the walk.
  // Host 31, which is port 2, is left out here, while from port 1 above it is the first sibling
  // and is reset.
  EXPECT_EQ(reset(3, SDM_OPT_ROM_REGION_ALT_FW), (Resets{{33, 1}, {30, 1}, {32, 1}}))
      << "from port 4: its first sibling, port 3, and no other port 4";
  EXPECT_EQ(reset(1, SDM_OPT_ROM_REGION_NVRAM_1), (Resets{{31, 1}})) << "this port only";
  EXPECT_EQ(reset(1, SDM_OPT_ROM_REGION_FC_NVRAM_1_BKP), (Resets{{31, 1}}));
  // Like the unlisted region below, this returns status 0, so the empty log is the one sign that
  // nothing was reset.
  EXPECT_EQ(reset(0, SDM_OPT_ROM_REGION_FW_IMAGE), Resets{}) << "listed for other chips";
  EXPECT_EQ(reset(0, 0x60), Resets{}) << "not listed";
  EXPECT_EQ(reset(0, RESET_VPORT_QOS), (Resets{{30, 5}}));
  EXPECT_EQ(reset(0, RESET_MPI), Resets{}) << "not a region to reset";
  EXPECT_EQ(reset(2, RESET_FLASH_VERSIONS), (Resets{{32, 4}, {30, 4}}))
      << "port 3 asked: no other port 3, so the walk ends there";

  // The second port fails busy: the first stays reset.
  zvsim::Faults::set(zvsim::Channel::fc, 27, {0, EXT_STATUS_BUSY, {}, 1});
  // The walk stops at the failing port and passes its status up: host 30 is already logged, and 32
  // and 33 are not tried.
  EXPECT_EQ(reset(0, SDM_OPT_ROM_REGION_FW, EXT_STATUS_BUSY), (Resets{{30, 1}}));
  // Removes the first fault so that only the next one is in force. That one hits the port asked,
  // so the log stays empty although the status is busy.
  zvsim::Faults::reset();
  zvsim::Faults::set(zvsim::Channel::fc, 27, {2, {}, {}, 0});
  EXPECT_EQ(reset(0, SDM_OPT_ROM_REGION_NVRAM_0, EXT_STATUS_BUSY), Resets{}) << "busy answers reset nothing";
}

TEST_F(FlashReset, OtherFamiliesByTheirRows) {
  use(cna_8021(image_file(flt_image(INT_OPT_ROM_FLT_ADDR_H3F1T, regions_82xx()))));
  EXPECT_EQ(reset(0, SDM_OPT_ROM_REGION_NVRAM_0), (Resets{{50, 3}})) << "FCoE context, this port";
  EXPECT_EQ(reset(0, SDM_OPT_ROM_REGION_CNA_FW), (Resets{{50, 1}}));
  EXPECT_EQ(reset(0, SDM_OPT_ROM_REGION_FW), Resets{}) << "invalid for this chip";
  EXPECT_EQ(reset(0, SDM_OPT_ROM_REGION_FCOE_NVRAM_0), Resets{});

  // An erased image holds no layout table, and the firmware region below is reset all the same, so
  // the choice does not hang on a table in flash.
  Bytes image(0x200000, 0xFF);
  use(single_25xx(image_file(image, "25xx.bin")));
  EXPECT_EQ(reset(0, SDM_OPT_ROM_REGION_FW), (Resets{{40, 1}})) << "a single function resets itself";
  EXPECT_EQ(reset(0, SDM_OPT_ROM_REGION_NVRAM_0), Resets{}) << "logged as invalid, no reset";

  use(pair_2432());
  EXPECT_EQ(reset(0, SDM_OPT_ROM_REGION_FW), Resets{}) << "a chip without region resets";
  // The second function asks, so host 61 comes first and its sibling 60 after it.
  EXPECT_EQ(reset(1, RESET_FLASH_VERSIONS), (Resets{{61, 4}, {60, 4}})) << "flash versions on any chip";

  EXPECT_EQ(zvfcapi_activate_region(port(0), 0x12345), static_cast<std::int32_t>(EXT_STATUS_INVALID_PARAM));
}

// Tests the choice alone, from device id and region, without a host. The same region can lead to
// different resets: 0x97 means an MPI reset on 0x8031 and a firmware reset on 0x0101. A reset of 0
// has two forms. Region 0x74 on 0x2031 is flagged as invalid, while RESET_FCOE_CTX there is just
// nothing to do. Reset codes may be passed in place of a region, as RESET_FC_FW is, and come back
// as they are.
TEST_F(FlashReset, TheDecisionTableByFamily) {
  using zv::fcdrv::reset_plan;
  struct Case {
    std::uint16_t id;
    std::uint32_t region;
    std::uint32_t reset;
    bool all, invalid;
  } cases[] = {
      {0x2532, 0x01, RESET_FC_FW, true, false},   {0x2031, 0x01, RESET_FC_FW, true, false},
      {0x8001, 0x01, RESET_FC_FW, true, false},   {0x2532, 0x02, 0, false, true},
      {0x2031, 0x15, RESET_FC_FW, false, false},  {0x8044, 0xd7, RESET_FCOE_CTX, false, false},
      {0x8001, 0x45, RESET_MPI, false, false},    {0x2071, 0x41, 0, false, true},
      {0x2261, 0xdb, RESET_FC_FW, false, false},  {0x8031, 0x97, RESET_MPI, false, false},
      {0x0101, 0x97, RESET_FC_FW, false, false},  {0x8031, 0xa4, RESET_FC_FW, true, false},
      {0x8031, 0xac, RESET_FC_FW, false, false},  {0x8044, 0xaa, RESET_FCOE_CTX, false, false},
      {0x2031, 0x74, 0, false, true},             {0x2031, RESET_FC_FW, RESET_FC_FW, false, false},
      {0x2031, RESET_FCOE_CTX, 0, false, false},
  };
  for (const Case& c : cases) {
    auto p = reset_plan(c.id, c.region);
    EXPECT_EQ(p.reset, c.reset) << std::hex << c.id << " " << c.region;
    EXPECT_EQ(p.all_ports, c.all) << std::hex << c.id << " " << c.region;
    EXPECT_EQ(p.invalid_region, c.invalid) << std::hex << c.id << " " << c.region;
  }
}

}  // namespace
