// The adapter information menu on a simulated host of an 8 Gb adapter (and
// its port as a 2 Gb chip would show it): the items each port (or every port) is offered, the alias edits
// with their refusals, and the ways back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../fcmodel/engine_hosts.h"
#include "core/prefs.h"
#include "core/utils_adapter.h"
#include "scripted_console.h"
#include "targets/infomenus.h"
#include "zv/paths.h"

namespace {

using namespace enginetest;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

const char* const kPort8 = "21:00:02:5a:1e:a1:00:00";

class InfoMenus : public EngineHosts {
 protected:
  void SetUp() override {
    EngineHosts::SetUp();
    Adapter a("SN-INF-A", "ZV2562");
    a.device(0x2532).pci("0000:a1:00").add(Function::fc("a0", "20:00:02:5a:1e:a1:00:00", kPort8));
    HostDescription host;
    host.add(a).fc_port("a0", 50);
    use(host);
    rebuild();
    port8_ = listed(kPort8);
    ASSERT_NE(port8_, nullptr);
    // The same port as a 2 Gb chip would show it.
    port2_ = *port8_;
    port2_.DeviceChipProperty.DeviceID = 0x2312;
    port2_.next = port2_.prev = nullptr;
    std::filesystem::create_directories(zv::sysroot() + "/etc");
    std::snprintf(g_GlobalAliasFileName, sizeof g_GlobalAliasFileName, "%s", "/etc/agent.properties");
    std::snprintf(g_AliasFileName, sizeof g_AliasFileName, "%s", dir_.file("agent.properties").c_str());
  }
  void TearDown() override {
    InitPath();
    EngineHosts::TearDown();
  }
  template <typename F>
  static int run(const std::string& typed, std::string* screen, F f) {
    zvtest::ScriptedConsole console(typed);
    const int rc = f();
    *screen = console.output();
    return rc;
  }
  static std::string alias(SDMDevice* d) {
    char out[256] = {};
    GetAdapterAlias(d, out, 1);
    return out;
  }
  SDMDevice* port8_ = nullptr;
  SDMDevice port2_{};
};

TEST_F(InfoMenus, ItemsOfferedByPort) {
  const struct {
    const char* name;
    int port;  // 0 none, 2 or 8 the port of that speed
    int last;
    bool aliases;
    bool vpd;
  } cases[] = {
      {"all ports", 0, 3, false, true},
      {"2 Gb port", 2, 4, true, false},
      {"8 Gb port", 8, 5, true, true},
  };
  for (const auto& c : cases) {
    SDMDevice* d = c.port == 2 ? &port2_ : c.port == 8 ? port8_ : nullptr;
    std::string screen;
    // The last row leads back to the port choice.
    EXPECT_EQ(run(std::to_string(c.last) + "\n", &screen, [&] { return MENU_HBA_Information(d); }),
              TCFX_RETURN_TO_SECOND_LEVEL_MENU)
        << c.name;
    EXPECT_TRUE(has(screen, "Information")) << c.name;
    EXPECT_EQ(has(screen, "HBA Port Alias"), c.aliases) << c.name << "\n" << screen;
    EXPECT_EQ(has(screen, "VPD"), c.vpd) << c.name << "\n" << screen;
    EXPECT_TRUE(has(screen, std::to_string(c.last) + ":\tReturn to Previous Menu")) << c.name << "\n" << screen;
    EXPECT_EQ(run("1\n", &screen, [&] { return MENU_HBA_Information(d); }), 1) << c.name;
    EXPECT_EQ(run("0\n", &screen, [&] { return MENU_HBA_Information(d); }), TCFX_RETURN_TO_MAIN_MENU) << c.name;
  }
}

// The alias selection menu lists the port (1) and "Return to Previous Menu"
// (2); then the alias and the apply question.
TEST_F(InfoMenus, PortAliasIsStoredOnlyWhenAppliedAndStorable) {
  std::string screen;
  EXPECT_EQ(run("1\nRack 4\n2\n", &screen, [&] { return HBA_Port_Alias_MENU_Display(port8_); }),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(alias(port8_), "") << "answered No";
  EXPECT_EQ(run("1\nslot=3\n#rack\nRack 4\n1\n\n", &screen, [&] { return HBA_Port_Alias_MENU_Display(port8_); }),
            TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(count(screen, "\n\tPort Alias: "), 3) << screen;
  EXPECT_EQ(count(screen, "An alias may not hold"), 2) << screen;
  EXPECT_EQ(alias(port8_), "Rack 4");
  EXPECT_EQ(run("2\n", &screen, [&] { return HBA_Port_Alias_MENU_Display(port8_); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(HBA_Alias_MENU_Display(nullptr), TCFX_RETURN_TO_SECOND_LEVEL_MENU);
}

// The whole menu: a port's information, then back to the port choice and
// out; the main menu row of the port's menu leaves at once.
TEST_F(InfoMenus, WholeMenuLeadsBackThroughThePortChoice) {
  std::string screen;
  // Port 1 (8 Gb); Information and Enter; the port's "Return to Previous
  // Menu" (5); the port choice's way back.
  EXPECT_EQ(run("1\n1\n\n5\n3\n", &screen, [] { return HBA_GEN_INFO_MENU_Display(); }), TCFX_RETURN_TO_PREV_MENU);
  EXPECT_EQ(count(screen, "\n\tPress <Enter> to continue: "), 1) << screen;
  EXPECT_EQ(run("1\n0\n", &screen, [] { return HBA_GEN_INFO_MENU_Display(); }), TCFX_RETURN_TO_MAIN_MENU);
}

}  // namespace
