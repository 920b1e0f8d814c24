// The demo host through both outside command lines, as a user meets it:
// each command finds a port where it does its work and what it changed
// reads back. The installation's files the commands read (menu and adapter
// lists, the DCB template) are laid as an installed system has them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "built.h"
#include "program.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

namespace fs = std::filesystem;

std::string root() { return std::getenv("ZV_SYSROOT"); }

class DemoCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fs::remove_all(root() + "/var/tmp/zvsim");
    const std::string install = root() + "/opt/Zelvor_Corporation/MeridaneCLI";
    fs::create_directories(install + "/nvramdefs");
    fs::create_directories(root() + "/var/log");
    std::ofstream(install + "/tfcli.properties") << "node.app.core.messages.disable=1\n";
    std::ofstream(install + "/menu.properties") << "# menu\nENABLE_GENERAL_INFO=1\nENABLE_VIRTUAL=1\n";
    // The demo's converged boards are supported ones.
    std::ofstream(install + "/adapters_adapter_provider.properties")
        << "0x0301,0x1E5A,KXC8021,ZV8262 converged adapter,TRUE\n"
        << "0x0901,0x1E5A,KXC8031,ZV8362 converged adapter,TRUE\n";
    fs::copy_file(std::string(ZV_NVRAMDEFS) + "/k7xcfg1.dat", install + "/nvramdefs/k7xcfg1.dat",
                  fs::copy_options::overwrite_existing);
  }
  static std::string fc(const std::vector<std::string>& words, int* rc) {
    std::string out;
    *rc = zvtest::run_program(ZVFCCLI, words, &out);
    return out;
  }
  static std::string it(const std::vector<std::string>& words, int* rc) {
    std::string out;
    *rc = zvtest::run_program(ZVITCLI, words, &out);
    return out;
  }
};

// The counters a statistics display prints ("Name   : value"), in order.
std::vector<std::pair<std::string, unsigned long long>> counters(const std::string& out) {
  std::vector<std::pair<std::string, unsigned long long>> found;
  const std::regex line("\n([A-Za-z0-9_]+) *: ([0-9]+)(?=\n)");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    found.emplace_back((*it)[1], std::stoull((*it)[2]));
  return found;
}

TEST_F(DemoCommands, AnIscsiPortSettingIsSavedAndSurvivesAReset) {
  int rc = -1;
  EXPECT_THAT(it({"-c", "1"}, &rc), HasSubstr("KeepAliveTO                         :  30\n"));
  const std::string saved = it({"-n", "1", "KATO", "45", "IALS", "demo-port"}, &rc);
  ASSERT_EQ(rc, 0) << saved;
  EXPECT_THAT(saved, HasSubstr("Resetting HBA."));
  for (const char* when : {"after the save", "after another reset"}) {
    SCOPED_TRACE(when);
    const std::string shown = it({"-c", "1"}, &rc);
    EXPECT_THAT(shown, HasSubstr("KeepAliveTO                         :  45\n"));
    EXPECT_THAT(shown, HasSubstr("    Alias: demo-port\n"));
    EXPECT_THAT(shown, HasSubstr("IPv4 Address             : 192.168.41.10"));
    EXPECT_THAT(it({"-b", "1"}, &rc), HasSubstr("Resetting HBA.")) << "the port can be reset";
    EXPECT_EQ(rc, 0);
  }
  // The other port of the board keeps its own settings.
  EXPECT_THAT(it({"-c", "0"}, &rc), HasSubstr("KeepAliveTO                         :  30\n"));
}

TEST_F(DemoCommands, AChangeOfABootingPortWaitsForTheNextStart) {
  // The second-generation board boots from the network: no reset, so the
  // port runs with what it started with while its flash holds the change.
  int rc = -1;
  const std::string saved = it({"-n", "2", "KATO", "50"}, &rc);
  EXPECT_EQ(rc, 0) << saved;
  EXPECT_THAT(saved, HasSubstr("Either reboot the system now"));
  EXPECT_THAT(it({"-c", "2"}, &rc), HasSubstr("KeepAliveTO                         :  30\n"));
}

TEST_F(DemoCommands, AChapEntryIsAddedAndListedWithItsSecretMasked) {
  int rc = -1;
  const std::string added = it({"-addchap", "1", "demo-user", "demo-secret-12"}, &rc);
  ASSERT_EQ(rc, 0) << added;
  const std::string listed = it({"-dspchap", "1"}, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_THAT(listed, HasSubstr("    Name: demo-user\n    Secret: ******** (length 14)\n"));
  EXPECT_THAT(listed, Not(HasSubstr("demo-secret-12")));
}

TEST_F(DemoCommands, ASendTargetFindsThePortalsTargetsWhichLogInWithTheirLuns) {
  int rc = -1;
  EXPECT_THAT(it({"-stadd", "0", "192.168.40.20"}, &rc), HasSubstr("Successfully added a send target."));
  ASSERT_EQ(rc, 0);
  const std::string found = it({"-dtdsp", "0"}, &rc);
  EXPECT_THAT(found, HasSubstr("ISCSI Name: iqn.2024-01.com.orvex:vault4000.tgt0\n"));
  EXPECT_THAT(found, HasSubstr("ISCSI Name: iqn.2024-01.com.orvex:vault4000.tgt1\n"));
  it({"-dtlia", "0"}, &rc);
  ASSERT_EQ(rc, 0);
  const std::string bound = it({"-ps", "0"}, &rc);
  std::size_t active = 0;
  for (std::size_t at = bound.find("State: Session Active"); at != std::string::npos;
       at = bound.find("State: Session Active", at + 1))
    ++active;
  EXPECT_EQ(active, 2u) << bound;
  // The first target's two LUNs, as the portal describes them.
  const std::string luns = it({"-l", "0", "2"}, &rc);
  EXPECT_EQ(rc, 0) << luns;
  EXPECT_THAT(luns, HasSubstr("HBA/Target/Lun Number = 0/2/1\n   Vend   = ORVEX   \n"));
  EXPECT_THAT(luns, HasSubstr("LunSize = 10.000 GB"));
  // A portal nobody answers at logs nothing in.
  EXPECT_THAT(it({"-stadd", "0", "192.168.40.99"}, &rc), HasSubstr("Failed to add a send target."));
  EXPECT_NE(rc, 0);
}

TEST_F(DemoCommands, StatisticsOfARunningPortGrowBetweenReads) {
  int rc = -1;
  const auto first = counters(it({"-stathba", "1"}, &rc));
  ASSERT_EQ(rc, 0);
  const auto second = counters(it({"-stathba", "1"}, &rc));
  ASSERT_EQ(first.size(), second.size());
  ASSERT_GT(first.size(), 20u);
  std::size_t grown = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(first[i].first);
    EXPECT_EQ(first[i].first, second[i].first);
    EXPECT_LT(second[i].second, 1ull << 40) << "a count a port reaches";
    EXPECT_GE(second[i].second, first[i].second) << "a counter never goes back";
    grown += second[i].second > first[i].second ? 1 : 0;
  }
  EXPECT_GT(grown, first.size() / 2) << "the traffic counters grow, the error counters may not";
}

// After a reset of a second-generation port's statistics the port shows
// what it counted since, read after read, not its counters from the start.
TEST_F(DemoCommands, ASecondGenerationPortCountsFromItsStatisticsReset) {
  for (const char* port : {"2", "4"}) {  // a DUV8242 port, a DUV8342 port
    SCOPED_TRACE(port);
    int rc = -1;
    const auto total = counters(it({"-statport", port}, &rc));
    ASSERT_EQ(rc, 0);
    ASSERT_GT(total.size(), 60u);
    const std::string reset = it({"-sreset", port}, &rc);
    ASSERT_EQ(rc, 0) << reset;
    const auto first = counters(it({"-statport", port}, &rc));
    const auto second = counters(it({"-statport", port}, &rc));
    ASSERT_EQ(first.size(), total.size());
    ASSERT_EQ(second.size(), total.size());
    std::size_t grown = 0;
    for (std::size_t i = 0; i < total.size(); ++i) {
      SCOPED_TRACE(total[i].first);
      // An error counter that stays shows 0 since the reset; a traffic
      // counter a few reads' worth of its total.
      EXPECT_TRUE(first[i].second == 0 || first[i].second < total[i].second) << first[i].second;
      EXPECT_TRUE(second[i].second == 0 || second[i].second < total[i].second) << second[i].second;
      EXPECT_GE(second[i].second, first[i].second) << "a counter never goes back";
      grown += second[i].second > first[i].second ? 1 : 0;
    }
    EXPECT_GT(grown, total.size() / 2);
  }
}

// The SerDes parameters of a port print as lines of text, not as the
// bytes of a block.
TEST_F(DemoCommands, TheSerdesParametersPrintAsText) {
  int rc = -1;
  const std::string out = fc({"-sd", "0"}, &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_THAT(out, HasSubstr("Lane 0: TX amplitude 0x"));
  std::size_t odd = 0;
  for (unsigned char c : out) odd += (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t' || c == '\r' ? 0 : 1;
  EXPECT_EQ(odd, 0u) << out;
}

// A converged port's VN_Port MAC, as the demo host describes it, is the same
// address in the text report and in the XML one.
TEST_F(DemoCommands, AVnPortShowsOneMacInTextAndInXml) {
  struct Case {
    const char* port;
    const char* mac;  // the port's `vn_port_mac` in the demo host
  } cases[] = {
      {"5", "0E:FC:00:03:01:00"},   // fabric-provided, on the K7X board
      {"6", "02:5A:1E:C3:00:03"},   // the port's own, on the K7X board
      {"10", "0E:FC:00:03:05:00"},  // on the Birch board
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    int rc = -1;
    const std::string text = fc({"-cna", c.port, "--geninfo"}, &rc);
    EXPECT_EQ(rc, 0) << text;
    EXPECT_THAT(text, HasSubstr(std::string("VN Port MAC Address            : ") + c.mac + "\n"));
    const std::string xml = fc({"-x", "-cna", c.port, "--geninfo"}, &rc);
    EXPECT_EQ(rc, 0) << xml;
    EXPECT_THAT(xml, HasSubstr(std::string("VNPortMacAddress=\"") + c.mac + "\""));
  }
}

// The commands whose port the demo host has, each with a line of its answer.
TEST_F(DemoCommands, EveryCommandHasAPortWhereItWorks) {
  struct Case {
    bool fc;
    std::vector<std::string> words;
    const char* output;
  } cases[] = {
      // The EDC chip answers where the command line looks for it.
      {true, {"-sfp", "8", "--info", "version"}, "Version -> A: 01.05"},
      {true, {"-sfp", "8", "--info", "version"}, "Version -> B: 02.10"},
      {true, {"-sfp", "8", "--info", "status"}, "Status => 0 (0 0)"},
      // The virtual port matches its physical port's place on the board.
      {true, {"-vp", "0", "list", "all"}, "Port Name                      : 29-00-02-5A-1E-A1-00-02"},
      // The K7X board's DCB sections, through the installation's template.
      {true, {"-cna", "5", "--dcb", "--info"}, "DCBX Enable                    : True"},
      // The VN_Port MAC as the port was given it.
      {true, {"-cna", "5", "--geninfo"}, "VN Port MAC Address            : 0E:FC:00:03:01:00"},
      {true, {"-sd", "0"}, "Lane 0: TX amplitude 0x"},
      // The Dorrit boards' BB-credit settings, in their board configuration.
      {true, {"-bbcr", "3", "--info"}, "BB Credit Status          : Disabled"},
      {true, {"-bbcr", "8", "--info"}, "BB Credit Status          : Disabled"},
      // The Birch board's personality.
      {true, {"-pc", "10", "--info"}, "Current personality of adapter 10 (ZV8362) is FC type."},
      // A Birch iSCSI port's stored and exchanged DCBX settings.
      {false, {"-idcbx", "4"}, "Priority Group 1 Bandwidth Percentage: 30"},
      {false, {"-tlvdetails", "4"}, "DCBX Parameters Details for CNA instance 4 - DUV8342"},
      {false, {"-tlvraw", "4"}, "DCBX Parameters Raw for CNA instance 4 - DUV8342"},
      // The older board's VPD in its fixed fields, its boot settings and
      // its connection type.
      {false, {"-vpd", "0"}, "Part Number         : 4062-01"},
      {false, {"-binfo", "0"}, "Primary Target ID:   2"},
      {false, {"-i"}, "FW Version: 3.00.01 Type: Copper"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    int rc = -1;
    const std::string out = c.fc ? fc(c.words, &rc) : it(c.words, &rc);
    EXPECT_EQ(rc, 0) << line << "\n" << out;
    EXPECT_THAT(out, HasSubstr(c.output)) << line;
  }
}

}  // namespace
