// Whole command lines through the built-in routine tables on simulated
// hosts: each command reaches the routine that owns its work, and what it
// changed reads back through the command that shows it, as text and as one
// well-formed XML document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../cnaflash/fwarea_rows.h"
#include "../fabric/qos_hosts.h"
#include "../settings/portsettings_hosts.h"
#include "cli/clparser.h"
#include "cli/request.h"
#include "optrom/regionio.h"
#include "xml_check.h"

namespace {

using namespace portsettingstest;
using ::testing::HasSubstr;
using zvsim::Channel;
using zvsim::Faults;

// The driver's BB-credit data request, and its "device offline" answer: the
// firmware takes a new setting at the next reboot, so the view shows what
// the board configuration holds only while the port reports no live state
// (the view's status 248 says so; a disabled port is not asked).
constexpr std::uint64_t kBbcrData = 59;
constexpr std::uint32_t kDeviceOffline = 22;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A command line as the outside program hands it over; its exit code and
// everything it printed.
std::pair<int, std::string> command(const std::vector<std::string>& words) {
  std::vector<std::string> copies{"zvfccli"};
  copies.insert(copies.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& w : copies) argv.push_back(w.data());
  argv.push_back(nullptr);
  Capture c;
  // Each command line starts from no engine lists, as in a new process.
  FreeMyDeviceList(0);
  RemoveAllAdaptersFromAdapterList();
  RemoveAllDevicesFromDeviceList();
  const int rc = RunFCCommandLine(static_cast<int>(copies.size()), argv.data());
  return {rc, c.take()};
}

std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += w + " ";
  return s;
}

// The 32 Gb boards' FC board configuration template: the BB-credit and
// host-FEC bytes of four ports, the serdes part's signature, both checksums.
std::string board_template() {
  using fwareatest::At;
  std::vector<At> fields = {{0, "FC Board Config Signature", 32, 0x27464243}, {8, "Board Checksum", 32, 0}};
  const int ports[4][2] = {{0x332, 0x336}, {0x6F2, 0x6F6}, {0xAB2, 0xAB6}, {0xE72, 0xE76}};
  for (int n = 0; n < 4; ++n) {
    fields.push_back({ports[n][0], "BB_SC_N enable port " + std::to_string(n + 1), 8, 0});
    fields.push_back({ports[n][1], "HostFECsupport port " + std::to_string(n + 1), 8, 0});
  }
  fields.push_back({0x1200, "Serdes Signature", 32, 0x27534C55});
  fields.push_back({0x1208, "Serdes Checksum", 32, 0});
  return fwareatest::text_of(fwareatest::laid_out(fields));
}

class BuiltInTables : public PortSettingsHost {
 protected:
  void SetUp() override {
    PortSettingsHost::SetUp();
    build();
    install_file("tfcli.properties", "node.app.core.messages.disable=1\nnode.hba.utility.bbcredit.enable=1\n");
    install_file("nvramdefs/fbc27xx.dat", board_template());
  }
  static std::string number(SDMDevice* d) { return std::to_string(d->DeviceNumber); }
  // A command line, and the same one with -x: one well-formed document.
  std::string both(std::vector<std::string> words, int result, const std::string& shown, const std::string& xml) {
    const auto [rc, out] = command(words);
    EXPECT_EQ(rc, result) << joined(words) << "\n" << out;
    EXPECT_THAT(out, HasSubstr(shown)) << joined(words);
    words.push_back("-x");
    const auto [xrc, xout] = command(words);
    EXPECT_EQ(xrc, result) << joined(words) << "\n" << xout;
    EXPECT_EQ(zvtest::xml_error(xout), "") << joined(words) << "\n" << xout;
    EXPECT_EQ(count(xout, "<?xml"), 1) << joined(words) << "\n" << xout;
    EXPECT_THAT(xout, HasSubstr(xml)) << joined(words);
    return out;
  }
};

TEST_F(BuiltInTables, HostFecEnabledReadsBack) {
  const std::string port = number(gen7(1));
  both({"-fec", port, "--info"}, 0, "FEC setting: Disabled", "<FEC>Disabled</FEC>");
  const auto [rc, out] = command({"-fec", port, "--enable"});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_THAT(out, HasSubstr("Successful, please reboot for the change to take effect."));
  both({"-fec", port, "--info"}, 0, "FEC setting: Enabled", "<FEC>Enabled</FEC>");
}

TEST_F(BuiltInTables, BbCreditRecoveryReadsBack) {
  Faults::set(Channel::fc, kBbcrData, {.status = kDeviceOffline});
  const std::string port = number(gen7(1));
  const std::string before =
      both({"-bbcr", port, "--info"}, 248, "BB Credit Status          : Enabled", "<BBCredits>Enabled</BBCredits>");
  EXPECT_THAT(before, HasSubstr("BB Credit Configured Value: 1"));
  for (const auto& [word, value] : {std::pair{"--disable", "1"}, std::pair{"--enable", "8"}}) {
    const auto [rc, out] = command({"-bbcr", port, word, value});
    EXPECT_EQ(rc, 0) << out;
    EXPECT_THAT(out, HasSubstr("Successful, please reboot for the change to take effect.")) << word;
    if (std::string(word) == "--disable")
      both({"-bbcr", port, "--info"}, 0, "BB Credit Status          : Disabled", "<BBCredits>Disabled</BBCredits>");
  }
  const std::string after =
      both({"-bbcr", port, "--info"}, 248, "BB Credit Status          : Enabled", "<BBCredits>Enabled</BBCredits>");
  EXPECT_THAT(after, HasSubstr("BB Credit Configured Value: 8"));
  Faults::clear(Channel::fc, kBbcrData);
}

// A value the command refuses never reaches the region.
TEST_F(BuiltInTables, RefusedValueLeavesTheRegionAlone) {
  const std::string port = number(gen7(2));
  // The port's record of a fresh engine list: the command line's own is gone
  // when it ends.
  auto region = [this] {
    rebuild();
    SDMDevice* d = gen7(2);
    std::uint32_t size = 0;
    EXPECT_EQ(GetOptionROMRegionSize(d, 0xBA, &size), 0);
    std::vector<std::uint8_t> b(size);
    EXPECT_EQ(GetOptionROMRegionData(d, b.data(), 0xBA, &size), 0);
    return b;
  };
  const std::vector<std::uint8_t> before = region();
  const auto [rc, out] = command({"-bbcr", port, "--enable", "16"});
  EXPECT_NE(rc, 0);
  EXPECT_THAT(out, HasSubstr("Invalid/unsupported value!"));
  EXPECT_EQ(region(), before);
}

// The D-Port setting lives in the NVRAM; its view prints text only.
TEST_F(BuiltInTables, DPortEnabledReadsBack) {
  const std::string port = number(gen7(3));
  auto info = [&] {
    const auto [rc, out] = command({"-dport", port, "--info"});
    EXPECT_EQ(rc, 0) << out;
    return out;
  };
  EXPECT_THAT(info(), HasSubstr("DPort  : Disable"));
  const auto [rc, out] = command({"-dport", port, "--enable"});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_THAT(info(), HasSubstr("DPort  : Enable\n"));
}

}  // namespace
