// The flash commands through the outside command line on the demo host: the
// boot-code repair, twice, leaves the 16 Gb board's boot code a whole chain
// of its three images, each the adapter's, the BIOS image named for its
// model; the firmware preload update of every adapter with a file they all
// refuse answers the refusal and writes nothing. The installation's adapter
// list supports the boards; the preferences open the firmware-table command.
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

class DemoHostFlash : public ::testing::Test {
 protected:
  void SetUp() override {
    zvtest::remove_fc_semaphores_at_exit();
    const std::string install = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
    zvtest::make_dirs(install);
    zvtest::write_file(install + "/tfcli.properties",
                       "node.app.core.messages.disable=1\nnode.hba.utility.fwtable.enable=1\n");
    zvtest::write_file(install + "/adapters_adapter_provider.properties", zvtest::read_file(ZV_INSTALLED_ADAPTERS));
  }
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

TEST_F(DemoHostFlash, TwoRepairsLeaveTheBootCodeWhole) {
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

TEST_F(DemoHostFlash, APreloadFileEveryAdapterRefusesAnswersTheRefusal) {
  const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
  std::vector<std::vector<std::uint8_t>> before;
  for (const zvsim::Adapter& a : host->adapters)
    if (a.profile) before.push_back(zvsim::flash_image(a));
  zvtest::TempDir dir("preload");
  std::string text = "; no adapter's preload table\r\n";
  for (int i = 0; i < 40; ++i) text += "Field " + std::to_string(i) + " [0-FFFFFFFFh] = 12345678\r\n";
  zvtest::write_file(dir.file("refused.dat"), text);
  std::string out;
  EXPECT_EQ(zvtest::run_program(ZVFCCLI, {"-u", "all", dir.file("refused.dat")}, &out), 15) << out;
  EXPECT_THAT(out, HasSubstr("Selected file has invalid data (" + dir.file("refused.dat") + ")!"));
  std::size_t n = 0;
  for (const zvsim::Adapter& a : host->adapters)
    if (a.profile) EXPECT_TRUE(zvsim::flash_image(a) == before[n++]) << a.serial << " written";
}

}  // namespace
