// Whole command lines through the built-in routine tables on simulated
// hosts: each command reaches the routine that owns its work, and what it
// changed reads back through the command that shows it, as text and as one
// well-formed XML document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "text_words.h"
#include "../cnaflash/fwarea_rows.h"
#include "../fabric/qos_hosts.h"
#include "../settings/portsettings_hosts.h"
#include "cli/clparser.h"
#include "cli/request.h"
#include "diag/worker.h"
#include "zv/runner.h"
#include "mfgcfg/board/boardcfg.h"
#include "optrom/memo.h"
#include "optrom/regionio.h"
#include "sim_hosts.h"
#include "targets/geninfo.h"
#include "tempdir.h"
#include "xml_check.h"
#include "zvsim/images_nvram.h"
#include "zvsim/memories.h"

namespace {

using namespace portsettingstest;
using ::testing::HasSubstr;
using ::testing::Not;
using zvsim::Channel;
using zvsim::Faults;

// The driver's BB-credit data request, and its "device offline" answer: the
// firmware takes a new setting at the next reboot, so the view shows what
// the board configuration holds only while the port reports no live state
// (the view's status 248 says so; a disabled port is not asked).
constexpr std::uint64_t kBbcrData = 59;
constexpr std::uint32_t kDeviceOffline = 22;
// The driver's serdes parameter read.
constexpr std::uint64_t kSerdesParams = 40;

// A command line as the outside program hands it over; its exit code and
// everything it printed.
std::pair<int, std::string> command(const std::vector<std::string>& words) { return command_line(words); }

using zvtest::count;
using zvtest::joined;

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

// A VPD version of 64 digits and more (a field holds 255) fills the short
// adapter report's buffer without a terminator: the line shows its first 64
// digits and ends there.
TEST_F(BuiltInTables, LongVpdVersionStaysInItsBuffer) {
  const int instance = static_cast<int>(gen7(1)->DeviceNumber);
  for (const std::size_t digits : {64u, 255u}) {
    zvsim::fixtures::VpdImage v;
    v.id = "ZV2774";
    v.read_only = {zvsim::fixtures::VpdKeyword::text("SN", "SN-G7-1"),
                   zvsim::fixtures::VpdKeyword::text("RM", std::string(digits, '7'))};
    zvsim::write_memory(43, zvsim::Memory::vpd, 0, v.bytes());
    Capture c;
    EXPECT_EQ(DisplayHBAGeneralInformation(instance), 0);
    EXPECT_THAT(c.take(), HasSubstr("Flash Image Version            : " + std::string(64, '7') + "\n")) << digits;
  }
}

// The flash memo block of a 32 Gb board as the command line shows it: a
// block that is not one leaves the MBI version from the VPD in a closed HBA
// element, and flash bytes of a valid one go into the document escaped.
TEST_F(BuiltInTables, MemoBlockReportStaysOneDocument) {
  constexpr std::uint32_t kMemo = 0xDF;
  const std::string port = number(gen7(2));
  // The region as the driver holds it, rewritten through the engine's writer
  // on a fresh engine list (the command line's own is gone when it ends).
  std::vector<std::uint8_t> region;
  auto write = [&](const std::vector<std::uint8_t>& bytes) {
    rebuild();
    std::vector<std::uint8_t> copy = bytes;
    std::uint16_t reset = 0;
    ASSERT_EQ(AppUpdateOptionRomEx3(gen7(2), copy.data(), kMemo, static_cast<std::uint32_t>(copy.size()), &reset),
              SDMGT_NONE);
  };
  {
    std::uint32_t size = 0;
    ASSERT_EQ(GetOptionROMRegionSize(gen7(2), kMemo, &size), 0);
    region.resize(size);
    ASSERT_EQ(GetOptionROMRegionData(gen7(2), region.data(), kMemo, &size), 0);
    ASSERT_EQ(std::string(region.begin(), region.begin() + 4), "FMBS");
  }

  std::vector<std::uint8_t> odd = region;
  std::memcpy(odd.data() + offsetof(SFlashMemoBlock, bld_time), "20<&01\"\x01", 8);
  write(odd);
  const auto [rc, out] = command({"-x", "-mbiv", port, "--rec"});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  EXPECT_THAT(out, HasSubstr("<MBIBuildDate>Jan. &quot;? 20&lt;&amp;</MBIBuildDate>")) << out;

  std::vector<std::uint8_t> broken = region;
  broken[0] = 'X';
  write(broken);
  const auto [brc, bout] = command({"-x", "-mbiv", port, "--mbi"});
  EXPECT_EQ(brc, 35) << bout;
  EXPECT_EQ(zvtest::xml_error(bout), "") << bout;
  const std::size_t closed = bout.find("</HBA>");
  ASSERT_NE(closed, std::string::npos) << bout;
  EXPECT_LT(bout.find("<MBIVer>"), closed) << bout;
  EXPECT_LT(closed, bout.find("<Status>")) << bout;
  const auto [trc, tout] = command({"-mbiv", port, "--mbi"});
  EXPECT_EQ(trc, 35) << tout;
  EXPECT_THAT(tout, HasSubstr("MBI Version   : ")) << tout;
  write(region);
}

// A chip of type 12 and below has no memo block: its MBI version comes from
// the firmware image dotted already and is shown as the version command
// shows it, dotted once.
TEST_F(BuiltInTables, MemoMbiVersionOfAnOlderChipIsDottedOnce) {
  const std::string port = number(edc());
  const auto [vrc, version] = command({"-mbiv", port});
  ASSERT_EQ(vrc, 0) << version;
  const std::string dotted = version.substr(0, version.find('\n'));
  ASSERT_EQ(std::count(dotted.begin(), dotted.end(), '.'), 2) << dotted;
  EXPECT_EQ(dotted.find(".."), std::string::npos) << dotted;
  both({"-mbiv", port, "--mbi"}, 0, "MBI Version   : " + dotted + "\n", "<MBIVer>" + dotted + "</MBIVer>");
}

// The family firmware version's read tells a size that cannot be had (37)
// from a read of the region that fails (the read's own status).
TEST_F(BuiltInTables, FamilyVersionReadStatuses) {
  constexpr std::uint64_t kFlashRead = 21;
  SDMDevice* d = gen7(2);
  char version[32] = "";
  ASSERT_EQ(RetrieveFFVVersionFromAdapter(d, version, sizeof version, 0), 0);
  const std::uint64_t before = Faults::calls(Channel::fc, kFlashRead);
  std::uint32_t size = 0;
  ASSERT_EQ(GetOptionROMRegionSize(d, 0xDF, &size), 0);
  const std::uint32_t sized = static_cast<std::uint32_t>(Faults::calls(Channel::fc, kFlashRead) - before);
  std::vector<std::uint8_t> scratch(size);
  const std::uint64_t read_from = Faults::calls(Channel::fc, kFlashRead);
  const int read_status = [&] {
    Faults::set(Channel::fc, kFlashRead, {.status = 6});
    const int rc = zv::optrom::read_region(d, scratch.data(), size, 0xDF);
    Faults::clear(Channel::fc, kFlashRead);
    return rc;
  }();
  ASSERT_NE(read_status, 0);
  ASSERT_GT(Faults::calls(Channel::fc, kFlashRead), read_from);
  Faults::set(Channel::fc, kFlashRead, {.status = 6});
  EXPECT_EQ(RetrieveFFVVersionFromAdapter(d, version, sizeof version, 0), 37) << "the size query failed";
  Faults::set(Channel::fc, kFlashRead, {.status = 6, .after = sized});
  EXPECT_EQ(RetrieveFFVVersionFromAdapter(d, version, sizeof version, 0), read_status) << "the read failed";
  Faults::clear(Channel::fc, kFlashRead);
}

// Every port of an adapter changed in one command: a port whose NVRAM write
// fails is a status message of its own, and the document's status stays a
// failure whatever the ports after it do.
TEST_F(BuiltInTables, AllPortsDPortChangeWithOnePortFailingFails) {
  constexpr std::uint64_t kNvramWrite = 22;
  const std::string port = number(gen7(0));
  const std::string second = number(gen7(1));
  for (const char* format : {"-x", "-x2"}) {
    SCOPED_TRACE(format);
    // The second port's write meets a busy adapter; the others go through.
    Faults::set(Channel::fc, kNvramWrite, {.busy = 1, .after = 1});
    const auto [rc, out] = command({format, "-dport", port, "--enable", "--ports"});
    Faults::clear(Channel::fc, kNvramWrite);
    EXPECT_EQ(rc, 82) << out;
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    EXPECT_EQ(count(out, "<?xml"), 1) << out;
    EXPECT_THAT(out, HasSubstr("<Status> 1 </Status>\n    <ErrorMsg> Failed to update HBA parameters of selected HBA "
                               "(Instance " + second + ")! </ErrorMsg>"));
    const std::size_t last = out.rfind("<Status>");
    ASSERT_NE(last, std::string::npos) << out;
    EXPECT_EQ(out.substr(last, 16), "<Status> 1 </Sta") << out;
  }
  const auto [rc, out] = command({"-dport", port, "--info", "--ports"});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(count(out, "DPort  : Enable"), 3) << out;
  EXPECT_THAT(out, HasSubstr("Port 2: \n=======\nDPort  : Disable")) << out;
}

// The keys the BB-credit monitor reads, scripted: -1 is no key, a key past
// the script's end reads as the end of standard input (the diagnostics
// tests' key source reads no key there instead).
std::vector<int> g_keys;
std::size_t g_key_at = 0;
int scripted_hit() { return g_key_at >= g_keys.size() || g_keys[g_key_at] >= 0 ? 1 : (++g_key_at, 0); }
int scripted_get() { return g_key_at < g_keys.size() ? g_keys[g_key_at++] : -1; }
void scripted_discard() {}
// The terminal is put back to line mode by a program the runner starts:
// counted here.
int g_terminal_restores = 0;
int terminal_program(const std::vector<std::string>& argv, std::string*) {
  if (argv == std::vector<std::string>{"/bin/stty", "icanon", "echo"}) ++g_terminal_restores;
  return 0;
}

// The BB-credit statistics monitor prints one well-formed document however
// its run ends: a key that stops it after a while, or standard input at its
// end while the run counts its samples out; each reading is a statistics
// element of the port's element.
TEST_F(BuiltInTables, BbCreditStatisticsRunIsOneDocumentInEveryEnding) {
  const zvdiag::KeySource scripted{scripted_hit, scripted_get, scripted_discard};
  const zvdiag::KeySource saved = zvdiag::set_key_source(&scripted);
  // The scripted keys stand for a terminal's.
  const zvdiag::TerminalCheck terminal = zvdiag::set_terminal_check([] { return 1; });
  const zv::CommandRunner runner = zv::set_command_runner(terminal_program);
  const std::string port = number(gen7(0));
  const struct {
    const char* what;
    std::vector<std::string> settings;
    std::vector<int> keys;
    int samples;
  } endings[] = {
      {"a key after two samples", {"AP", "0"}, {-1, '\n'}, 2},
      {"a key after the first of three", {"AP", "3"}, {'\n'}, 1},
      {"standard input at its end", {"AP", "3"}, {}, 3},
  };
  for (const auto& e : endings) {
    for (const char* format : {"-x", "-x2"}) {
      SCOPED_TRACE(std::string(e.what) + " " + format);
      g_keys = e.keys;
      g_key_at = 0;
      g_terminal_restores = 0;
      std::vector<std::string> words{format, "-bbcr", port, "--stats"};
      words.insert(words.end(), e.settings.begin(), e.settings.end());
      const auto [rc, out] = command(words);
      EXPECT_EQ(rc, 0) << out;
      EXPECT_EQ(zvtest::xml_error(out), "") << out;
      EXPECT_EQ(count(out, "<?xml"), 1) << out;
      EXPECT_EQ(count(out, "</Zelvor>"), 1) << out;
      EXPECT_EQ(count(out, "<BBCRStats>"), e.samples) << out;
      EXPECT_THAT(out, HasSubstr("<BBCrState>Enabled</BBCrState>"));
      EXPECT_LT(out.rfind("</BBCRStats>"), out.find("</HBA>")) << out;
      EXPECT_EQ(g_terminal_restores, 1);
    }
  }
  zv::set_command_runner(runner);
  zvdiag::set_terminal_check(terminal);
  zvdiag::set_key_source(&saved);
}

}  // namespace

namespace {

// The EDC tuning settings of an EDC board, as text and as a document.
TEST_F(BuiltInTables, EdcSettingsShown) {
  const std::string port = number(edc());
  const auto [rc, out] = command({"-sfp", port, "--info", "config"});
  EXPECT_NE(rc, 136) << out;
  EXPECT_FALSE(out.empty());
  const auto [xrc, xout] = command({"-sfp", port, "--info", "config", "-x"});
  EXPECT_EQ(xrc, rc) << xout;
  EXPECT_EQ(zvtest::xml_error(xout), "") << xout;
  EXPECT_EQ(count(xout, "<?xml"), 1) << xout;
  EXPECT_EQ(zvtest::xml_document_fault(xout, xrc), "") << xout;
}

// A stand-in answered 136 and printed nothing. Every row of the port
// feature tables, on a port without the feature and for every adapter,
// reaches a routine that says what it did.
TEST_F(BuiltInTables, NoRowAnswersSilently) {
  const std::string plain = number(bad_signature());
  const std::vector<std::vector<std::string>> lines = {
      {"-fec", plain, "--info"},          {"-fec", plain, "--enable"},   {"-fec", plain, "--disable"},
      {"-fec", plain, "--stats"},         {"-fec", plain, "--clear"},    {"-fec", "all", "--info"},
      {"-fec", "all", "--enable"},        {"-fec", "all", "--clear"},
      {"-bbcr", plain, "--info"},         {"-bbcr", plain, "--enable", "2"}, {"-bbcr", plain, "--disable", "2"},
      {"-bbcr", "all", "--info"},         {"-bbcr", "all", "--enable", "2"}, {"-dport", plain, "--info"},
      {"-dport", plain, "--enable"},      {"-dport", plain, "--disable"}, {"-sfp", plain, "--info", "config"},
      {"-sfp", "all", "--info", "config"},
  };
  for (const auto& words : lines) {
    const auto [rc, out] = command(words);
    EXPECT_NE(rc, 136) << joined(words) << "\n" << out;
    EXPECT_FALSE(out.empty()) << joined(words);
  }
  // The counters of every adapter are asked of no port: the counter view
  // answers 0 and shows nothing, as its table row has it.
  EXPECT_EQ(command({"-fec", "all", "--stats"}).first, 0);
}

// -sd without an adapter, or with "all", shows the parameters of every port
// whose card has them (here the two ports of the 25xx boards), each under its
// header, as text and as one document; a port the driver does not answer for
// makes the whole run a failure.
TEST_F(BuiltInTables, SerdesOfEveryAdapter) {
  for (const std::vector<std::string>& words : {std::vector<std::string>{"-sd"}, {"-sd", "all"}}) {
    const auto [rc, out] = command(words);
    EXPECT_EQ(rc, 0) << joined(words) << "\n" << out;
    EXPECT_THAT(out, Not(HasSubstr("No compatible HBA(s) found"))) << joined(words);
    EXPECT_EQ(count(out, "SerDes parameters\n"), 2) << joined(words) << "\n" << out;
    EXPECT_THAT(out, HasSubstr("HBA Instance " + number(edc()) + ":")) << joined(words);
    EXPECT_THAT(out, HasSubstr("HBA Instance " + number(bad_signature()) + ":")) << joined(words);
    EXPECT_THAT(out, Not(HasSubstr("HBA Instance " + number(gen7(0)) + ":"))) << joined(words);
    auto xml_words = words;
    xml_words.push_back("-x");
    const auto [xrc, xml] = command(xml_words);
    EXPECT_EQ(xrc, 0) << xml;
    EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
    EXPECT_EQ(count(xml, "<?xml"), 1) << xml;
    EXPECT_EQ(count(xml, "<Serdes>"), 2) << xml;
    EXPECT_THAT(xml, HasSubstr("<Status> 0 </Status>")) << xml;
  }
  Faults::set(Channel::fc, kSerdesParams, {.status = 6});
  const auto [rc, out] = command({"-sd"});
  EXPECT_EQ(rc, 700) << out;
  EXPECT_THAT(out, HasSubstr("Unable to read serdes parameter of adapter instance " + number(edc())));
  const auto [xrc, xml] = command({"-sd", "-x"});
  EXPECT_EQ(xrc, 700) << xml;
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  EXPECT_EQ(count(xml, "<?xml"), 1) << xml;
  EXPECT_THAT(xml, HasSubstr("<ErrorMsg> Unable to read serdes parameter! </ErrorMsg>")) << xml;
  Faults::reset();
}

// A refused value says why, and the port keeps what it had: the serial number
// of -pn names its own fault, and -n takes an Execution Throttle of 1 to
// 65535 as the HBA Parameters menu does (a throttle of 0 admits no command).
TEST_F(BuiltInTables, RefusedParameterValuesSayWhy) {
  install_file("tfcli.properties", "node.app.core.messages.disable=1\nnode.hba.nvram.program.enable=1\n");
  const std::string port = number(edc());
  ASSERT_EQ(command({"-n", port, "ET", "77"}).first, 0);
  const std::string before = command({"-c", port}).second;
  ASSERT_THAT(before, HasSubstr("77"));
  const struct {
    std::vector<std::string> words;
    const char* reason;
  } cases[] = {
      {{"-n", port, "ET", "0"}, "Execution Throttle value must be 1-65535!"},
      {{"-pn", port, "SN", "RFC0823a0000"}, "Error: Missing digits Serial Number!"},
      {{"-pn", port, "SN", "RFC0823v00000"}, "Error: Serial Number must be between a00000 - u97151!"},
  };
  for (const auto& c : cases) {
    const auto [rc, out] = command(c.words);
    EXPECT_EQ(rc, 134) << joined(c.words) << "\n" << out;
    EXPECT_THAT(out, HasSubstr(c.reason)) << joined(c.words);
    EXPECT_THAT(out, Not(HasSubstr("Option requires additional input(s)!"))) << joined(c.words);
    EXPECT_EQ(command({"-c", port}).second, before) << joined(c.words);
  }
  EXPECT_EQ(command({"-n", port, "ET", "1"}).first, 0);
}

// The OEM templates: a chip that takes none answers 61 whatever the OEM
// name, also the one whose preference is off, on one port and on all.
TEST_F(BuiltInTables, OemTemplateOnAChipWithoutTemplates) {
  for (const char* oem : {"EMC", "HP"}) {
    const auto [rc, out] = command({"-n", number(gen7(0)), oem});
    EXPECT_EQ(rc, 61) << oem << "\n" << out;
    EXPECT_THAT(out, HasSubstr("Option is unsupported with selected HBA (Instance " + number(gen7(0))));
    EXPECT_THAT(out, Not(HasSubstr("Incorrect OEM type"))) << oem;
    // All ports: each port of that chip answers the same, whatever the
    // others (which take templates) answer.
    const auto [arc, all] = command({"-n", "all", oem});
    EXPECT_NE(arc, 0) << oem << "\n" << all;
    EXPECT_THAT(all, HasSubstr("Option is unsupported with selected HBA (Instance " + number(gen7(0)) + " - "))
        << oem << "\n" << all;
    EXPECT_THAT(all, Not(HasSubstr("(Instance " + number(gen7(0)) + " - ZV2774)\n"))) << oem << "\n" << all;
  }
}

// The manufacturing NVRAM save serves the -bch family's ports only: any other
// port, or no family option, answers 8 and says why; nothing is written.
TEST_F(BuiltInTables, ManufacturingNvramSaveSaysWhyItSavesNothing) {
  zvtest::TempDir files("mfg");
  const std::string file = files.file("x.dat");
  const struct {
    std::vector<std::string> words;
    const char* said;
  } cases[] = {
      {{"-zmfgoem", number(gen7(0)), "--nvs", file}, "(HBA instance "},
      {{"-zmfgoem", number(gen7(0)), "--nvs", file, "--25xx"}, "(HBA instance "},
      {{"-zmfgoem", number(mezz()), "--fns", file}, "(HBA instance "},
      {{"-zmfgoem", number(gen7(0)), "--nvs", file, "-bch"}, "(HBA instance "},
      {{"-zmfgoem", "all", "--nvs", file}, ": no such HBA found!"},
  };
  for (const auto& c : cases) {
    const auto [rc, out] = command(c.words);
    EXPECT_EQ(rc, 8) << joined(c.words) << "\n" << out;
    EXPECT_THAT(out, HasSubstr("Manufacturing mode saves the NVRAM only of the ports of the -bch adapter family"))
        << joined(c.words);
    EXPECT_THAT(out, HasSubstr(c.said)) << joined(c.words);
  }
  EXPECT_TRUE(std::filesystem::is_empty(files.path()));
}

// A manufacturing update with no family option names nothing to write: it
// says so and fails rather than answering success for a port it never wrote.
TEST_F(BuiltInTables, ManufacturingUpdateWithoutFamilyFails) {
  zvtest::TempDir files("mfg");
  const std::string file = files.file("x.dat");
  zvtest::write_file(file, "Signature [0-FFFFFFFFh] = 3474464Fh\r\n");
  // One row for each kind of writer the shared dispatcher serves.
  for (const char* option : {"--cfl", "--ecl", "--lac", "--idl"}) {
    const std::vector<std::string> words = {"-zmfgoem", number(gen7(0)), option, file};
    const auto [rc, out] = command(words);
    EXPECT_NE(rc, 0) << joined(words) << "\n" << out;
    EXPECT_THAT(out, HasSubstr("Please select the adapter family with -bch, -k7x, -t6, -cdr or -drt!"))
        << joined(words);
  }
}

// A file word of more than 255 characters is refused whole by every command
// that takes one: cut, it would name another file, and the user's file of
// that shorter name would be written over or appended to.
TEST_F(BuiltInTables, OverlongFileNamesAreRefusedByEveryFileCommand) {
  install_file("tfcli.properties",
               "node.app.core.messages.disable=1\nnode.hba.utility.fwtable.enable=1\nnode.hba.nvram.program.enable=1\n");
  const std::string port = number(gen7(0));
  const std::string image = dir_.file("image.bin");
  zvtest::write_file(image, std::string(4096, '\xFF'));
  zvtest::TempDir files("names");
  const std::string name = files.file(std::string(300 - files.path().size() - 1, 'f'));
  ASSERT_EQ(name.size(), 300u);
  // The file the first 255 characters name, and a 259-character name whose
  // cut names a file the user has.
  const std::string cut = name.substr(0, 255);
  zvtest::write_file(cut, "the user's file");
  const std::string bin = cut + ".bin";
  const std::vector<std::vector<std::string>> lines = {
      {"-b", port, "save", name},
      {"-b", port, "save", bin},
      {"-b", port, name},
      {"-b", port, "-rg", "all", name},
      {"-b", port, "--activate", "0", name},
      {"-b", "all", "-op", "0", "-src", name},
      {"-r", port, name},
      {"-r", port, "save", bin},
      {"-gnvl", port, name},
      {"-u", port, name},
      {"-u", port, "save", bin},
      {"-sp", port, name},
      {"-sp", port, "save", bin},
      {"-pcl", port, name},
      {"-pcl", port, "save", bin},
      {"-mbiv", port, name},
      {"-fwdump", port, name},
      {"-fwdump", port, name, "--type", "raw"},
      {"-trace", port, name},
      {"-cna", port, "--savecfg", name},
      {"-cna", port, "--updatecfg", name},
      {"-fcoe", port, "--loadfw", name},
      {"-zmfgoem", port, "--nvs", name},
      {"-zmfgoem", port, "--sil", name},
      {"-zmfgoem", port, "--rfd", "0xA5", name},
      // The output and command files of the first pass.
      {"-g", "-o", name},
      {"-f", name},
  };
  for (const auto& words : lines) {
    const auto [rc, out] = command(words);
    EXPECT_EQ(rc, 134) << joined(words) << "\n" << out;
    EXPECT_EQ(count(out, "Command line options exceeded maximum length limit!"), 1) << joined(words) << "\n" << out;
    EXPECT_THAT(out, Not(HasSubstr("Unable to open"))) << joined(words);
    EXPECT_EQ(zvtest::read_file(cut), "the user's file") << joined(words);
  }
  // Nothing else was written beside it.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(files.path())) entries += e.path() == cut ? 0 : 1;
  EXPECT_EQ(entries, 0);
}

}  // namespace

namespace {

// The engine's semaphores went with the test's keys: the next test's flash
// access makes them anew.
void forget_semaphores() {
  for (int* id : {&api_flash_sem_id, &api_dbupdate_sem_id, &api_dbg_sem_id}) *id = -1;
}

// The demo host with the engine's own calls: its converged K7X port keeps
// its primary FCF VLAN in its NVRAM.
class DemoTables : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    zvengine::set_engine_calls(nullptr);
    properties("");
    install_file("tfcli.properties", "node.app.core.messages.disable=1\n");
    rebuild();
    k7x_ = std::to_string(listed("21:00:02:5a:1e:c3:00:02")->DeviceNumber);
  }
  void TearDown() override {
    EngineHosts::TearDown();
    forget_semaphores();
  }
  std::string k7x_;
};

TEST_F(DemoTables, FcfVlanSetReadsBack) {
  const auto [rc, out] = command({"-cna", k7x_, "--fcf", "--set", "VI", "100"});
  EXPECT_EQ(rc, 0) << out;
  const auto [irc, info] = command({"-cna", k7x_, "--fcf", "--info"});
  EXPECT_EQ(irc, 0) << info;
  EXPECT_THAT(info, HasSubstr("Primary FCF VLAN ID                 : 100\n"));
  for (const char* format : {"-x", "-x2"}) {
    const auto [xrc, xml] = command({"-cna", k7x_, "--fcf", "--info", format});
    EXPECT_EQ(xrc, 0) << xml;
    EXPECT_EQ(zvtest::xml_error(xml), "") << format << "\n" << xml;
    EXPECT_EQ(count(xml, "<?xml"), 1) << format;
    EXPECT_THAT(xml, HasSubstr("<PrimaryVLANId>100</PrimaryVLANId>")) << format;
  }
}

// What is no VLAN id or selection flag is refused and nothing is written:
// the port keeps the settings it had. A number past 32 bits is no smaller
// number wrapped round (4294967396 is not VLAN 100).
TEST_F(DemoTables, FcfVlanRefusalsKeepTheStoredSettings) {
  ASSERT_EQ(command({"-cna", k7x_, "--fcf", "--set", "VI", "200", "SE", "0"}).first, 0);
  const struct {
    std::vector<std::string> pairs;
    const char* refusal;
  } cases[] = {
      {{"VlanId", "4096"}, "Invalid VLAN id value!"},
      {{"VI", "70000"}, "Invalid VLAN id value!"},
      {{"VlanId", "4294967396", "SelectionEnable", "4294967297"}, "Invalid VLAN id value!"},
      {{"SE", "4294967297"}, "Discovery enable value must be 0-1!"},
      {{"VI", "4294967295"}, "Invalid VLAN id value!"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"-cna", k7x_, "--fcf", "--set"};
    words.insert(words.end(), c.pairs.begin(), c.pairs.end());
    const auto [rc, out] = command(words);
    EXPECT_EQ(rc, 134) << joined(words) << "\n" << out;
    EXPECT_THAT(out, HasSubstr(c.refusal)) << joined(words);
    EXPECT_THAT(out, Not(HasSubstr("update complete"))) << joined(words);
    const std::string info = command({"-cna", k7x_, "--fcf", "--info"}).second;
    EXPECT_THAT(info, HasSubstr("Primary FCF VLAN ID                 : 200\n")) << joined(words);
    EXPECT_THAT(info, HasSubstr("Primary FCF VLAN ID Selection Enable: 0\n")) << joined(words);
  }
  // The last VLAN id is one.
  ASSERT_EQ(command({"-cna", k7x_, "--fcf", "--set", "VlanId", "4095"}).first, 0);
  EXPECT_THAT(command({"-cna", k7x_, "--fcf", "--info"}).second, HasSubstr("Primary FCF VLAN ID                 : 4095\n"));
}

}  // namespace

namespace {

constexpr const char* kK7xPort = "21:00:02:5a:1e:71:00:00";

// A K7X board whose flash holds the board configuration region, and the
// installation's template its save writes against.
class CnaBoardTables : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    zvengine::set_engine_calls(nullptr);
    zvsim::fixtures::HostDescription d;
    const std::string rows =
        zvtest::add_boards(d, {{"ZV71000001", "ZV8262", 0x8021, 0x0262, "k7x", "0000:71:00", {kK7xPort}}}, 70);
    use(d);
    properties(rows);
    install_file("tfcli.properties", "node.app.core.messages.disable=1\n");
    std::string tmpl;
    for (std::uint32_t at = 0; at < zvboard::kK7xImage; at += 4) tmpl += line(at, 0);
    install_file("nvramdefs/brdcfg.dat", tmpl);
    rebuild();
    port_ = std::to_string(listed(kK7xPort)->DeviceNumber);
  }
  void TearDown() override {
    EngineHosts::TearDown();
    forget_semaphores();
  }
  static std::string line(std::uint32_t at, std::uint32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, "W%04X [0-FFFFFFFFh] = %X\r\n", at, value);
    return text;
  }
  // The port's board configuration, read through a fresh engine list.
  std::vector<std::uint8_t> board() {
    rebuild();
    SDMDevice* d = listed(kK7xPort);
    std::uint32_t size = 0;
    EXPECT_EQ(GetOptionROMRegionSize(d, 0x71, &size), 0);
    std::vector<std::uint8_t> b(size);
    EXPECT_EQ(getHBAOptionROMInfos(d, b.data(), 0x71), 0);
    return b;
  }
  std::string port_;
};

// The board configuration saved from the command line, one value changed in
// the file, loaded back: the region holds the new value and a sealed image.
TEST_F(CnaBoardTables, BoardConfigSavedEditedAndLoaded) {
  const std::vector<std::uint8_t> before = board();
  ASSERT_GE(before.size(), std::size_t{zvboard::kK7xImage});
  const std::string saved = dir_.file("brdcfg.dat");
  const auto [src, sout] = command({"-cna", port_, "--savebrdcfg", saved});
  EXPECT_EQ(src, 0) << sout;
  EXPECT_THAT(sout, HasSubstr("has been saved as " + saved));
  std::string text = zvtest::read_file(saved);
  const std::string key = "W0100 [0-FFFFFFFFh] = ";
  const std::size_t at = text.find(key);
  ASSERT_NE(at, std::string::npos) << text.substr(0, 200);
  text.replace(at, text.find('\r', at) - at, key + "ABCD");
  zvtest::write_file(saved, text);

  const auto [urc, uout] = command({"-cna", port_, "--updatebrdcfg", saved});
  EXPECT_EQ(urc, 0) << uout;
  EXPECT_THAT(uout, HasSubstr("Successful, please reboot for the change to take effect."));
  const std::vector<std::uint8_t> after = board();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0x100] | after[0x101] << 8, 0xABCD);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < zvboard::kK7xImage; i += 4)
    sum += after[i] | after[i + 1] << 8 | after[i + 2] << 16 | static_cast<std::uint32_t>(after[i + 3]) << 24;
  EXPECT_EQ(sum, 0u) << "the image is sealed again";

  // The same save as one document; a file of another board changes nothing.
  const auto [xrc, xml] = command({"-cna", port_, "--savebrdcfg", dir_.file("doc.dat"), "-x"});
  EXPECT_EQ(xrc, 0) << xml;
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  EXPECT_EQ(count(xml, "<?xml"), 1) << xml;
  std::string other;
  for (std::uint32_t w = 0; w < zvboard::kK7xImage; w += 4) other += line(w, 0x5A5A5A5A);
  zvtest::write_file(dir_.file("other.dat"), other);
  const auto [orc, oout] = command({"-cna", port_, "--updatebrdcfg", dir_.file("other.dat")});
  EXPECT_NE(orc, 0) << oout;
  EXPECT_THAT(oout, HasSubstr("Incorrect Board Config file"));
  EXPECT_EQ(board(), after);
}

}  // namespace

namespace {

using qoshost::kPhys;
using qoshost::kV2;
using qoshost::kOld;

// The QoS host: a physical port with virtual ports 2, 7, 15 and 16 under
// the virtual-port driver; QoS and virtual fabrics switched on, and the
// virtual-port commands offered.
class QosTables : public qoshost::QoSHost {
 protected:
  void SetUp() override {
    QoSHost::SetUp();
    install_file("tfcli.properties",
                 "node.app.core.messages.disable=1\nnode.hba.virtual.qos.enable=1\nnode.hba.virtual.vf.enable=1\n");
    // The first row of the menu control is its header.
    install_file("menu.properties", "ENABLE_FCOE=1\nENABLE_VIRTUAL=1\nENABLE_QOS=1\n");
    // The virtual ports' QoS states, where the command line's engine keeps them.
    install_file("agent.properties", zvtest::read_file(alias_.file("agent.properties")));
    physical_ = std::to_string(listed(kPhys)->DeviceNumber);
  }
  std::string physical_;
};

// A lock set from the command line is what the QoS list shows next time.
TEST_F(QosTables, QosLockReadsBack) {
  const std::string v2 = qoshost::QoSHost::dashed(kV2);
  for (const auto& [lock, shown] : {std::pair{"1", "Locked"}, std::pair{"0", "Unlocked"}}) {
    const auto [rc, out] = command({"-qos", physical_, "--vp", v2, "--lock", lock});
    EXPECT_EQ(rc, 0) << out;
    EXPECT_THAT(out, HasSubstr("Successfully updated QoS Settings for vPort WWPN: " + v2));
    const auto [irc, info] = command({"-qos", physical_, "info", "--vp", v2});
    EXPECT_EQ(irc, 0) << info;
    EXPECT_THAT(info, HasSubstr("vPort  2 (" + v2 + "): QoS ")) << info;
    EXPECT_THAT(info, HasSubstr(std::string(", ") + shown + "\n")) << info;
  }
  const auto [rc, out] = command({"-qos", physical_, "--vp", v2, "--lock", "1", "-x"});
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  const auto [xrc, xml] = command({"-qos", physical_, "info", "--vp", "all", "-x"});
  EXPECT_EQ(xrc, 0) << xml;
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  EXPECT_EQ(count(xml, "<?xml"), 1) << xml;
  EXPECT_THAT(xml, HasSubstr("\t<vPort Id=\"2\" WWPN=\"" + v2 + "\" QoSType="));
  EXPECT_THAT(xml, HasSubstr("Locked=\"1\"/>"));
  // Virtual port 16 takes no QoS: it is not listed.
  EXPECT_EQ(xml.find("Id=\"16\""), std::string::npos) << xml;
}

// A physical port names only its own virtual ports: another port's is
// refused with its code, and its QoS reads back as it was.
TEST_F(QosTables, AnotherPortsVirtualPortIsRefused) {
  const std::string v2 = qoshost::QoSHost::dashed(kV2);
  const std::string other = std::to_string(listed(kOld)->DeviceNumber);
  const auto [brc, before] = command({"-qos", physical_, "info", "--vp", v2});
  ASSERT_EQ(brc, 0) << before;
  const auto [rc, out] = command({"-qos", other, "--vp", v2, "--bwper", "30", "--lock", "1"});
  EXPECT_EQ(rc, QOS_STATUS_NOT_OWNED) << out;
  EXPECT_THAT(out, HasSubstr("Unable to update vPort " + v2 + ".  The selected vPort does not belong to the physical port!"));
  EXPECT_THAT(out, ::testing::Not(HasSubstr("Successfully"))) << out;
  const auto [arc, after] = command({"-qos", physical_, "info", "--vp", v2});
  EXPECT_EQ(arc, 0) << after;
  EXPECT_EQ(after, before);
}

TEST_F(QosTables, InformationCommands) {
  const struct {
    std::vector<std::string> words;
    int result;
    const char* text;
    const char* xml;
  } cases[] = {
      {{"-qos", physical_, "info", "--vf", "all"}, 0, "VF (6), QoS 3", "<VF Id=\"6\" QoSPriority=\"3\"/>"},
      {{"-qos", physical_, "info", "--vf", "2"}, 0, "VF (2), QoS 1", "<VF Id=\"2\" QoSPriority=\"1\"/>"},
      {{"-qos", physical_, "info", "--vf", "99"}, 410, "Virtual Fabric 99 does not exist!",
       "<ErrorMsg> Virtual Fabric 99 does not exist! </ErrorMsg>"},
      {{"-qos", physical_, "info", "--vp", "21-55-02-5A-1E-93-00-00"}, 284,
       "Specified vPort 21-55-02-5A-1E-93-00-00 does not exist", "does not exist"},
      {{"-qos", physical_, "--vf", "2", "--pri", "5"}, 0,
       "VF QoS Priority Settings completed with good status for VF 2", "<VF Id=\"2\"/>"},
  };
  for (const auto& c : cases) {
    auto words = c.words;
    const auto [rc, out] = command(words);
    EXPECT_EQ(rc, c.result) << joined(words) << "\n" << out;
    EXPECT_THAT(out, HasSubstr(c.text)) << joined(words);
    words.push_back("-x");
    const auto [xrc, xml] = command(words);
    EXPECT_EQ(xrc, c.result) << joined(words) << "\n" << xml;
    EXPECT_EQ(zvtest::xml_error(xml), "") << joined(words) << "\n" << xml;
    EXPECT_EQ(count(xml, "<?xml"), 1) << joined(words) << "\n" << xml;
    EXPECT_THAT(xml, HasSubstr(c.xml)) << joined(words);
  }
}

// Bind and unbind have nothing to do on the command line: the answer is 134,
// and the text and the XML document say so.
TEST_F(QosTables, BindingsDoNothing) {
  const std::string v2 = qoshost::QoSHost::dashed(kV2);
  for (const char* verb : {"bind", "unbind"}) {
    const auto [rc, out] = command({"-vp", physical_, verb, v2, "3"});
    EXPECT_EQ(rc, 134) << out;
    EXPECT_THAT(out, HasSubstr("Binding virtual ports to virtual fabrics is not available from the command line!"));
    const auto [xrc, xml] = command({"-vp", physical_, verb, v2, "3", "-x"});
    EXPECT_EQ(xrc, 134) << xml;
    EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
    EXPECT_EQ(count(xml, "<?xml"), 1) << xml;
    EXPECT_THAT(xml, HasSubstr("    <Status> 1 </Status>\n"));
  }
}

}  // namespace
