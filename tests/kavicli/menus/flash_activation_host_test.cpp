// The activation answer of the "Update Flash" dialogue on two 27xx boards,
// one of them booting from the SAN: the answer given for one update is not
// left in the pending request for the next update of the same visit, so the
// boot board's writes keep asking the adapter not to reset. One host a
// process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../fcmodel/engine_hosts.h"
#include "core/ossimpl.h"
#include "core/frontend.h"
#include "menus/flashmenus.h"
#include "optrom/regionio.h"
#include "optrom/request.h"
#include "scripted_console.h"
#include "settings/bootdevice.h"
#include "zv/clock.h"
#include "zvsim/flash_files.h"

namespace {

using namespace enginetest;
namespace fx = zvsim::fixtures;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kSs = 0x0253;
constexpr const char* kPlain = "21:00:02:5a:1e:d1:00:00";
constexpr const char* kBoot = "21:00:02:5a:1e:d2:00:00";
constexpr std::uint32_t kMemoBlock = 0xDF;

// Each region write as the driver got it: the port's handle, the region and
// the reset flag.
struct Write {
  int device;
  std::uint32_t region;
  std::uint16_t reset;
};
std::vector<Write> g_writes;

SDMGT_STATUS logged(int device, std::uint16_t reset, std::uint8_t* buffer, std::uint32_t size, std::uint32_t region) {
  g_writes.push_back({device, region, reset});
  return SDUpdateOptionRomEx2(device, reset, buffer, size, region);
}
SDMGT_STATUS logged_ex(int device, std::uint16_t reset, std::uint8_t* buffer, std::uint32_t size,
                       std::uint32_t region) {
  g_writes.push_back({device, region, reset});
  return SDUpdateOptionRomEx(device, reset, buffer, size, region);
}
constexpr zv::optrom::SdFlashCalls kLogged{SDGetOptionRomLayout, SDGetOptionRomEx, logged_ex, logged};

class FlashActivation : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    zv::set_clock(&clock_);
    using fx::Adapter;
    using fx::Function;
    auto board = [&](const char* serial, const char* pci, const char* id, const char* wwpn) {
      std::string node = wwpn;
      node[1] = '0';
      Adapter a(serial, "ZV2772");
      a.device(0x2071).subsystem(kSs).pci(pci).set("profile", "27xx");
      a.set("image_status", fx::Json{{"primary", {{"mask", 1}, {"generation", 4}}},
                                     {"secondary", {{"mask", 0}, {"generation", 3}}}});
      a.add(Function::fc(id, node, wwpn).set("nvram_image", nvram_file(std::string(id) + ".nvram", wwn(wwpn),
                                                                         wwn(node), kSs)));
      return a;
    };
    fx::HostDescription d;
    d.add(board("ZVD1000001", "0000:d1:00", "p0", kPlain)).add(board("ZVD2000001", "0000:d2:00", "b0", kBoot));
    d.fc_port("p0", 81).fc_port("b0", 82);
    use(d);
    properties(board_row(kSs, kMaker));
    rebuild();
    OSSInitCriticalSection();
    bXmlOutPut = 0;
    bMenu = 1;
    bAllHBA = 0;
  }
  void TearDown() override {
    zv::optrom::set_sd_flash_calls(nullptr);
    freeUserOptionROMReq();
    bMenu = 0;
    bAllHBA = 0;
    zv::set_clock(nullptr);
    EngineHosts::TearDown();
  }
  // The reset flags the update passed with a port's writes; the memo block
  // is written with a flag of its own.
  static std::vector<std::uint16_t> resets_of(SDMDevice* d) {
    std::vector<std::uint16_t> out;
    for (const Write& w : g_writes)
      if (w.device == static_cast<int>(d->DeviceHandle) && w.region != kMemoBlock) out.push_back(w.reset);
    return out;
  }

  zv::VirtualClock clock_;
};

TEST_F(FlashActivation, AnAnswerReachesOnlyTheUpdateItWasGivenFor) {
  SDMDevice* plain = listed(kPlain);
  SDMDevice* boot = listed(kBoot);
  ASSERT_TRUE(plain != nullptr && boot != nullptr);
  HBAParameters p{};
  ASSERT_EQ(GetBootDeviceInfo(boot, &p, 1), 0);
  const Wwn target = wwn("50:00:02:5a:1e:d0:00:01");
  for (int i = 0; i < 8; ++i) p.BootPortName[i] = target[i];
  ASSERT_EQ(SetBootDeviceInfo(boot, &p), 0);
  ASSERT_EQ(IsConfigureToBootFromSAN(boot), 1);
  ASSERT_EQ(IsConfigureToBootFromSAN(plain), 0);

  fx::IltFile file = fx::family_file(fx::ChipFamily::Dorrit);
  for (auto& l : file.lists) l.entries.push_back(fx::IltCardEntry::of(kMaker, 0x2071, kMaker, kSs));
  const Bytes image = file.bytes();
  const std::string path = dir_.file("image.bin");
  zvtest::write_file(path, std::string(image.begin(), image.end()));

  g_writes.clear();
  zv::optrom::set_sd_flash_calls(&kLogged);
  // The plain board's whole image, its firmware activated at once ("1: Yes"),
  // then every board with the same file in the same visit.
  zvtest::ScriptedConsole console("1\n1\n" + path + "\n1\n1\n\n3\n" + path + "\n\n");
  HBA_UPDATE_BIOS_FCODE_SelectHBAs();
  const std::string screen = console.output();
  zv::optrom::set_sd_flash_calls(nullptr);

  ASSERT_NE(screen.find("Activate new firmware after upgrade is complete?"), std::string::npos) << screen;
  const std::vector<std::uint16_t> plain_resets = resets_of(plain);
  const std::vector<std::uint16_t> boot_resets = resets_of(boot);
  ASSERT_FALSE(plain_resets.empty()) << screen;
  ASSERT_FALSE(boot_resets.empty()) << screen;
  EXPECT_EQ(plain_resets.front(), 0) << "the answered update may reset its adapter";
  EXPECT_EQ(boot_resets, std::vector<std::uint16_t>(boot_resets.size(), 1)) << "the boot board is never reset";
  EXPECT_EQ(bAllHBA, 0) << "the all-adapters flag ends with its update";
}

// The activation question takes only a Yes or a No: another number asks
// again rather than let a typing slip reset the adapter, and 0 (the end of
// input too) updates nothing.
TEST_F(FlashActivation, OnlyAYesOrANoAnswersTheActivationQuestion) {
  SDMDevice* plain = listed(kPlain);
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(IsConfigureToBootFromSAN(plain), 0);
  fx::IltFile file = fx::family_file(fx::ChipFamily::Dorrit);
  for (auto& l : file.lists) l.entries.push_back(fx::IltCardEntry::of(kMaker, 0x2071, kMaker, kSs));
  const Bytes image = file.bytes();
  const std::string path = dir_.file("image.bin");
  zvtest::write_file(path, std::string(image.begin(), image.end()));
  zv::optrom::set_sd_flash_calls(&kLogged);

  g_writes.clear();
  std::string screen;
  {
    // "7" is no answer; "2: No" then keeps the adapter from being reset.
    zvtest::ScriptedConsole console("1\n1\n" + path + "\n1\n7\n2\n\n");
    HBA_UPDATE_BIOS_FCODE_SelectHBAs();
    screen = console.output();
  }
  const std::vector<std::uint16_t> resets = resets_of(plain);
  ASSERT_FALSE(resets.empty()) << screen;
  EXPECT_EQ(resets, std::vector<std::uint16_t>(resets.size(), 1)) << screen;
  EXPECT_NE(screen.find("Error: Invalid selection!"), std::string::npos) << screen;

  g_writes.clear();
  {
    zvtest::ScriptedConsole console("1\n1\n" + path + "\n1\n0\n");
    EXPECT_EQ(HBA_UPDATE_BIOS_FCODE_SelectHBAs(), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
    screen = console.output();
  }
  zv::optrom::set_sd_flash_calls(nullptr);
  EXPECT_TRUE(resets_of(plain).empty()) << screen;
  EXPECT_NE(screen.find("Command aborted by user!\n"), std::string::npos) << screen;
}

}  // namespace
