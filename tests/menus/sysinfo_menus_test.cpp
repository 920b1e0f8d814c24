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
