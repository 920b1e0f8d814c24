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
