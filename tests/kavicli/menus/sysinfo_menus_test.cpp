// The statistics menu's entries by driver and preference: temperature only
// with its key, HBA monitoring never under the IOCTL-module driver, link
// status always; and the temperature menu reached from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/prefs.h"
#include "menu_hosts.h"
#include "menus/sysinfo_menus.h"
#include "tempdir.h"

namespace {

using menutest::occurrences;

class StatisticsMenu : public menutest::MenuHost {
 protected:
  void SetUp() override {
    MenuHost::SetUp();
    std::memcpy(saved_, g_TCLIConfigFileName, sizeof saved_);
    const std::string prefs = dir_.file("menus.properties");
    zvtest::write_file(prefs, "");
    std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", prefs.c_str());
  }
  void TearDown() override {
    std::memcpy(g_TCLIConfigFileName, saved_, sizeof saved_);
    MenuHost::TearDown();
  }
  zvtest::TempDir dir_{"statistics-menu"};
  char saved_[sizeof g_TCLIConfigFileName] = {};
};

TEST_F(StatisticsMenu, EntriesFollowTheDriverAndTheTemperatureKey) {
  struct Case {
    const char* what;
    const char* driver;
    int temperature_key;
    bool monitoring, temperature;
  } const cases[] = {
      {"plain driver, key absent", "8.02.01", 0, true, false},
      {"plain driver, key set", "8.02.01", 1, true, true},
      {"IOCTL-module driver", "8.02.01-ioctl", 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    records_.clear();
    *GetMyDeviceList() = SDMDeviceList{};
    SDMDevice* d = add({});
    std::snprintf(d->DeviceNodeProperty.DriverVersion, sizeof d->DeviceNodeProperty.DriverVersion, "%s", c.driver);
    ASSERT_EQ(TCLIPreferenceSetKeyValue("node.hba.stats.temperature.enable", c.temperature_key), 0);
    std::string screen;
    EXPECT_EQ(run("0\n", [] { return STATISTICS_MENU_Display(); }, &screen), -3);
    EXPECT_EQ(occurrences(screen, "HBA Monitoring"), c.monitoring ? 1 : 0) << screen;
    EXPECT_EQ(occurrences(screen, "Temperature Monitoring"), c.temperature ? 1 : 0) << screen;
    EXPECT_EQ(occurrences(screen, "\tLink Status\n"), 1) << screen;
    // The last entry always goes back to the previous menu.
    const int entries = 3 + (c.monitoring ? 1 : 0) + (c.temperature ? 1 : 0);
    EXPECT_EQ(run(std::to_string(entries - 1) + "\n", [] { return STATISTICS_MENU_Display(); }), -5);
  }
}

TEST_F(StatisticsMenu, TemperatureEntryOpensItsMenuAndComesBack) {
  add({});
  ASSERT_EQ(TCLIPreferenceSetKeyValue("node.hba.stats.temperature.enable", 1), 0);
  std::string screen;
  // Temperature is entry 3 (after HBA Monitoring and Link Status); its menu's
  // last entry returns to the statistics menu, whose 0 leaves.
  EXPECT_EQ(run("3\n3\n0\n", [] { return STATISTICS_MENU_Display(); }, &screen), -3);
  EXPECT_EQ(occurrences(screen, "Statistics Menu"), 2) << screen;
  EXPECT_EQ(occurrences(screen, "\tMonitor Temperature\n"), 1) << screen;
  // At the end of the input every level unwinds.
  EXPECT_EQ(run("3\n", [] { return STATISTICS_MENU_Display(); }), -3);
}

}  // namespace

namespace {

class GeneralInformationMenu : public StatisticsMenu {};

TEST_F(GeneralInformationMenu, ReportOfOnePortGoesBackSeveralPortsComeBackToTheList) {
  add({});
  std::string screen;
  // Report (entry 2 without the topology entry), Enter after the report,
  // then 0 leaves the general information menu.
  EXPECT_EQ(run("2\n1\n\n0\n", [] { return SYS_GEN_INFO_MENU_Display(); }, &screen), -3);
  EXPECT_EQ(occurrences(screen, "Report Menu"), 1) << screen;
  EXPECT_EQ(occurrences(screen, "General Information Menu"), 2) << screen;

  add({.serial = "SN-B"});
  // Two ports: after the first port's report the list comes again; 0 there
  // goes back to the main menu.
  EXPECT_EQ(run("2\n1\n\n0\n", [] { return SYS_GEN_INFO_MENU_Display(); }, &screen), -3);
  EXPECT_EQ(occurrences(screen, "Report Menu"), 2) << screen;
}

TEST_F(GeneralInformationMenu, HostTopologyEntryNeedsScanningAndANonHypervisorDriver) {
  struct Case {
    const char* driver;
    int scanning;
    bool shown;
  } const cases[] = {{"8.02.01", 1, true}, {"8.02.01", 0, false}, {"8.02.01-k", 1, false},
                     {"8.02.01-ioctl", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver + std::string(" ") + std::to_string(c.scanning));
    records_.clear();
    *GetMyDeviceList() = SDMDeviceList{};
    SDMDevice* d = add({});
    std::snprintf(d->DeviceNodeProperty.DriverVersion, sizeof d->DeviceNodeProperty.DriverVersion, "%s", c.driver);
    ASSERT_EQ(TCLIPreferenceSetKeyValue("node.agent.fabric.scanning.enable", c.scanning), 0);
    std::string screen;
    EXPECT_EQ(run("0\n", [] { return SYS_GEN_INFO_MENU_Display(); }, &screen), -3);
    EXPECT_EQ(occurrences(screen, "Host Topology"), c.shown ? 1 : 0) << screen;
    // The last entry goes back to the previous menu.
    EXPECT_EQ(run(c.shown ? "5\n" : "4\n", [] { return SYS_GEN_INFO_MENU_Display(); }), -5);
  }
}

}  // namespace

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cli/request.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "xml_check.h"

namespace {

// The topology menu run in a directory of its own, where the saves land.
class HostTopologyMenu : public menutest::MenuHost {
 protected:
  void SetUp() override {
    MenuHost::SetUp();
    std::memcpy(saved_, g_TCLIConfigFileName, sizeof saved_);
    const std::string prefs = dir_.file("menus.properties");
    zvtest::write_file(prefs, "");
    std::snprintf(g_TCLIConfigFileName, sizeof g_TCLIConfigFileName, "%s", prefs.c_str());
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::create_directory(dir_.file("out"));
    std::filesystem::current_path(dir_.file("out"));
    add({});
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    std::memcpy(g_TCLIConfigFileName, saved_, sizeof saved_);
    bXmlOutPut = 0;
    bXmlOutPut2 = 0;
    MenuHost::TearDown();
  }
  std::vector<std::string> saved_files() const {
    std::vector<std::string> out;
    for (const auto& f : std::filesystem::directory_iterator(dir_.file("out"))) out.push_back(f.path().filename());
    return out;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  zvtest::TempDir dir_{"topology-menu"};
  char saved_[sizeof g_TCLIConfigFileName] = {};
  std::filesystem::path old_cwd_;
};

TEST_F(HostTopologyMenu, ScanningOffReportsDisabledForEveryActionAndSavesNothing) {
  ASSERT_EQ(TCLIPreferenceSetKeyValue("node.agent.fabric.scanning.enable", 0), 0);
  std::string screen;
  // Display, save as text, save as XML (Enter after each), then the last
  // entry goes back.
  EXPECT_EQ(run("1\n\n2\n\n3\n\n4\n", [] { return SYS_GEN_INFO_Display_Topology(); }, &screen), 0);
  EXPECT_EQ(occurrences(screen, "Topology is currently disabled via configuration file\n"), 3) << screen;
  EXPECT_EQ(occurrences(screen, "Scanning FC/FCoE HBAs"), 0) << screen;
  EXPECT_TRUE(saved_files().empty());
  EXPECT_EQ(run("0\n", [] { return SYS_GEN_INFO_Display_Topology(); }), -3);
}

TEST_F(HostTopologyMenu, SavesAsTextAndXmlTwoThenRestoresConsoleAndXmlFlags) {
  ASSERT_EQ(TCLIPreferenceSetKeyValue("node.agent.fabric.scanning.enable", 1), 0);
  std::string screen;
  // Save as text; save as XML choosing the second format; back.
  EXPECT_EQ(run("2\n\n3\n2\n\n4\n", [] { return SYS_GEN_INFO_Display_Topology(); }, &screen), 0);
  ASSERT_NE(screen.find("Scanning FC/FCoE HBAs and Devices."), std::string::npos) << screen;
  if (screen.find("Topology is currently disabled") != std::string::npos) GTEST_SKIP() << "no fabric refresh here";
  const std::string host = OSSGetHostName();
  std::string text, xml2;
  for (const std::string& f : saved_files()) {
    if (f.rfind(host + "_topology_xml2_", 0) == 0 && f.size() > 4 && f.substr(f.size() - 4) == ".xml") xml2 = f;
    else if (f.rfind(host + "_topology_", 0) == 0 && f.substr(f.size() - 4) == ".txt") text = f;
  }
  ASSERT_FALSE(text.empty()) << screen;
  ASSERT_FALSE(xml2.empty()) << screen;
  EXPECT_EQ(occurrences(screen, "Topology has been successfully saved to file "), 2) << screen;
  EXPECT_EQ(zvtest::xml_error(read(dir_.file("out/" + xml2))), "") << read(dir_.file("out/" + xml2));
  // The console is the terminal again, and later reports keep their format.
  EXPECT_EQ(g_fp, nullptr);
  EXPECT_EQ(bXmlOutPut, 0);
  EXPECT_EQ(bXmlOutPut2, 0);
}

}  // namespace
