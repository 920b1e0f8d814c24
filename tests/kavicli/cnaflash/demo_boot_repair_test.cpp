// The boot-code repair through the outside command line on the demo host:
// repaired twice, the 16 Gb board's boot code is still a whole chain of its
// three images, each the adapter's, the BIOS image named for its model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "built.h"
#include "program.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "zv/paths.h"
#include "zvsim/host.h"
#include "zvsim/images.h"
#include "zvsim/state.h"

namespace {

using ::testing::HasSubstr;
namespace fx = zvsim::fixtures;

class DemoBootRepair : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string install = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
    zvtest::make_dirs(install);
    zvtest::write_file(install + "/tfcli.properties", "node.app.core.messages.disable=1\n");
  }
  void TearDown() override { zvtest::remove_semaphores({0x33D, 0x3D4, 0x333}); }
};

// The boot code (region 7, its primary set being the running one) of the
// demo host's board of that model.
std::vector<std::uint8_t> boot_code(const std::string& model) {
  const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
  for (const zvsim::Adapter& a : host->adapters) {
    if (a.model != model || !a.flash_layout) continue;
    for (const zvsim::FlashLayoutRegion& r : a.flash_layout->regions)
      if (r.code == 0x07) return zvsim::read_flash(a, r.start, r.size);
  }
  return {};
}

TEST_F(DemoBootRepair, TwoRepairsLeaveTheBootCodeWhole) {
  const std::vector<std::uint8_t> composed = boot_code("ZV2772");
  const std::optional<std::vector<fx::RomImage>> images = fx::parse_rom_chain(composed);
  ASSERT_TRUE(images.has_value());
  ASSERT_EQ(images->size(), 3u);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    std::string out;
    EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-zmfgoem", "3", "--brc"}, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("Updating Adapter FC Boot Code... Success"));
    const std::vector<std::uint8_t> repaired = boot_code("ZV2772");
    EXPECT_EQ(fx::parse_rom_chain(repaired), images) << "every image with its vendor, device, length and type";
    ASSERT_GT(repaired.size(), 0x5Au);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(repaired.data()) + 0x44, 7), "ZV2772 ");
  }
}

}  // namespace
