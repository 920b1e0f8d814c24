// The installation laid into the test's system root by the build's install
// rules: every file where the system's own lookups find it, with the modes
// it needs, read as the system's own readers read it; a second install
// changes nothing; the SNIA loader's line goes into etc/hba.conf once.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/menucontrol.h"
#include "cnaflash/fwarea/template.h"
#include "mfgcfg/board/boardcfg.h"
#include "core/coreutil.h"
#include "core/prefs.h"
#include "fcmodel/devicedb.h"
#include "install_root.h"
#include "settings/savenvram.h"
#include "settings/updatenvram.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_osdep.h"
#include "tcix/tcix_peers.h"
#include "tempdir.h"
#include "uapi/zuapi.h"
#include "zv/maker.h"
#include "zvsim/host.h"
// Last: its keyword macros would rename the NVRAM template constants.
#include "mfgcfg/mpi/template.h"

using ::testing::HasSubstr;
using ::testing::Not;

// The core's name of the agent file (its header clashes with the iSCSI
// engine's).
extern "C" char g_configurationFileName[512];

namespace {

namespace fs = std::filesystem;
using installtest::host_path;

// The path the system opens for one of its built-in names.
std::string opened(const char* fixed) { return zv::sys_path(fixed); }

bool is_file(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Everything below the folders the installation lays out (the system root
// also holds what the system and the simulated host keep).
std::vector<fs::directory_entry> installed() {
  std::vector<fs::directory_entry> all;
  for (const char* top : {"/etc", "/opt", "/usr"}) {
    if (!fs::exists(host_path(top))) continue;
    all.emplace_back(host_path(top));
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(host_path(top))) all.push_back(e);
  }
  return all;
}

mode_t mode_of(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class InstalledLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installtest::install_once(); }
  void SetUp() override {
    if (HasFatalFailure()) GTEST_SKIP();
    SetTCLIPath();
  }
};

TEST_F(InstalledLayout, FilesWhereTheSystemLooks) {
  for (const char* name : {static_cast<const char*>(GetMenuConfigFileName()), static_cast<const char*>(TCLIGetConfigFileName()),
                           static_cast<const char*>(TCLIGetExitCodesFileName()),
                           static_cast<const char*>(g_FlashVersionCfgFileName),
                           static_cast<const char*>(TCLIGetAliasFileName())})
    EXPECT_TRUE(is_file(opened(name))) << name;
  // The installation directory is recognised by its adapter description.
  EXPECT_TRUE(is_file(opened((std::string(TCLIGetInstallationDir()) + "/" + ZV_INSTALLATION_MARKER).c_str())));
  // The iSCSI command line's settings, in the directory its program asks
  // for them.
  char itcli[TCIX_PATH_SIZE] = "";
  OSS_get_config_file_path(get_itcli_path(), "itcli.cfg", itcli);
  EXPECT_TRUE(is_file(itcli)) << itcli;
  // The Fibre Channel library where the SNIA loader's line names it.
  EXPECT_TRUE(is_file(opened(glibzvsdmFileName1)));
  // The launchers and the flash-interface program.
  for (const std::string& program : {installtest::kInstallDir + "/zvfccli", installtest::kInstallDir + "/flashprobe",
                                     installtest::kIscsiInstallDir + "/zvitcli"})
    EXPECT_TRUE(is_file(host_path(program))) << program;
}

// Programs and libraries are 0755, the system's agent settings (which take
// the password's hash) 0600, every other file 0644 and every folder 0755:
// nothing of the installation is writable by anybody but its owner, which
// the engine's own readers ask of the iSCSI settings and of the library the
// SNIA loader is pointed at.
TEST_F(InstalledLayout, Modes) {
  int files = 0;
  for (const fs::directory_entry& e : installed()) {
    const std::string path = e.path().string();
    const std::string name = e.path().filename().string();
    mode_t want = 0644;
    if (e.is_directory() || name == "zvfccli" || name == "zvitcli" || name == "flashprobe" ||
        name.ends_with(".so"))
      want = 0755;
    if (path == host_path("/etc/agent.properties")) want = 0600;
    EXPECT_EQ(mode_of(path), want) << path;
    files += e.is_regular_file() ? 1 : 0;
  }
  EXPECT_GT(files, 50);
}

// Both readers of the menu file take every gate from it: the command line's
// option table (whose first setting is a header it never consults) and the
// interactive menu's control list, where a gate that the adapter and driver
// rules leave allowed comes on.
TEST_F(InstalledLayout, MenuGatesOnForBothReaders) {
  ASSERT_GT(BuildAndParseMenuConfigFile(GetMenuConfigFileName()), 1);
  for (const MenuControlEntry& e : MenuControlList) {
    if (std::strncmp(e.key, "ENABLE_", 7) != 0) continue;
    EXPECT_EQ(GetCommandLineOptionStatus(e.key, ZV_PARSER_CONFIG_ENTRIES), 1) << e.key;
  }
  // A host of the simulated kind: the platform's own driver, a 16 Gb board.
  static constexpr auto yes = [] { return 1; };
  static constexpr auto no = [] { return 0; };
  const zvcli::MenuControlHost host = {no, no, yes, yes, no, yes, no, yes};
  const zvcli::MenuControlHost previous = zvcli::set_menu_control_host(&host);
  zvcli::reset_menu_control_list();
  EXPECT_EQ(MC_ParseConfigFile(GetMenuConfigFileName()), 0);
  int offered = 0;
  for (const MenuControlEntry& e : MenuControlList) {
    EXPECT_EQ(e.enabled, e.allowed) << e.key;
    offered += e.enabled;
  }
  // Every row but the four the driver does without and the FCoE row, which
  // wants an FCoE port.
  EXPECT_EQ(offered, ZV_MENU_CONTROL_ENTRIES - 5);
  zvcli::set_menu_control_host(&previous);
  zvcli::reset_menu_control_list();
}

// Applying the shipped settings over the engine's defaults changes none of
// them, and the engine knows every name in the file.
TEST_F(InstalledLayout, IscsiSettingsAreTheDefaults) {
  char path[TCIX_PATH_SIZE] = "";
  OSS_get_config_file_path(get_itcli_path(), "itcli.cfg", path);
  static char captured[1 << 16];
  const auto display = [] {
    trace_set_output_buffer__info(captured, sizeof captured, 0);
    cfg_show_trace_struct(0);
    trace_set_output_buffer__info(nullptr, 0, 0);
    return std::string(captured);
  };
  cfg_init_trace_cfg_values();
  const std::string defaults = display();
  listm_t list{};
  ASSERT_NE(listm_init(&list, 250, 100, sizeof(cfg_name_value_t)), nullptr);
  ASSERT_EQ(cfg_read_config_file(path, &list), 0);
  const int pairs = listm_get_size(&list);
  trace_set_output_buffer__info(captured, sizeof captured, 0);
  cfg_set_trace_cfg_values(&list);
  trace_set_output_buffer__info(nullptr, 0, 0);
  EXPECT_THAT(std::string(captured), Not(HasSubstr("Suspected value"))) << captured;
  free_name_value_list(&list);
  const std::string applied = display();

  const std::regex active(" \\(active=[01]\\)");
  const std::regex present("itcli_cfg_active = [01]\n");
  const auto plain = [&](const std::string& s) { return std::regex_replace(std::regex_replace(s, active, ""), present, ""); };
  EXPECT_EQ(plain(applied), plain(defaults));
  // Each name once, all shown but the stored-only boot time.
  int set = 0;
  for (std::size_t at = applied.find("(active=1)"); at != std::string::npos; at = applied.find("(active=1)", at + 1))
    ++set;
  EXPECT_GT(pairs, 20);
  EXPECT_EQ(set, pairs - 1);
}

// The agent settings file the core reads (/etc/agent.properties) is laid:
// each of its loaders opens it and takes its setting at the default.
TEST_F(InstalledLayout, TheCoreReadsTheInstalledAgentSettings) {
  std::snprintf(g_configurationFileName, sizeof g_configurationFileName, "%s", "/etc/agent.properties");
  EXPECT_TRUE(is_file(opened(g_configurationFileName)));
  g_corePollingInterval = 0;
  EXPECT_EQ(CoreLoadPollingInterval(), 0);
  EXPECT_EQ(CoreGetPollingInterval(), 30);
  g_coreFabricScanningEnable = 1;
  EXPECT_EQ(CoreLoadFabricScanning(), 0);
  EXPECT_EQ(CoreGetFabricScanning(), 0);
  g_coreQuietModeEnable = 1;
  EXPECT_EQ(CoreLoadQuietMode(), 0);
  EXPECT_EQ(CoreGetQuietMode(), 0);
  EXPECT_EQ(CoreGetFlashUpdateConfig(), 0);
  EXPECT_EQ(CoreValidateConfigurationPassword("password"), -1);
  g_configurationFileName[0] = '\0';
}

// An upgrade keeps the system's agent file: every line it holds (the
// password's hash, an alias, its own values) stays, only a setting it lacks
// is added, and the file as it was stays beside it as agent.properties.orig,
// both private to their owner.
TEST_F(InstalledLayout, UpgradeKeepsTheSystemAgentFileAsItWasBesideIt) {
  const std::string path = host_path("/etc/agent.properties");
  const std::string orig = path + ".orig";
  const std::string shipped = zvtest::read_file(path);
  const std::string kept = "node.agent.polling.interval=60\nnode.agent.fabric.scanning.enable=0\n"
                           "node.agent.secured.flash.update.zvremote.enable=0\n"
                           "node.agent.security.password=$6$salt$hash\n"
                           "host.ZV25A10001.hba.alias=kept\n";
  zvtest::write_file(path, kept);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  std::string out;
  ASSERT_EQ(installtest::install(installtest::Form::prefix, &out), 0) << out;
  EXPECT_EQ(zvtest::read_file(path), kept + "node.agent.quiet.mode.enable=0\n");
  EXPECT_EQ(zvtest::read_file(orig), kept);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(orig), 0600u);
  // A second upgrade finds nothing to add: both stay as they are.
  ASSERT_EQ(installtest::install(installtest::Form::prefix, &out), 0) << out;
  EXPECT_EQ(zvtest::read_file(path), kept + "node.agent.quiet.mode.enable=0\n");
  EXPECT_EQ(zvtest::read_file(orig), kept);
  zvtest::write_file(path, shipped);
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  fs::remove(orig);
}

// The agent settings file of the installation directory holds the agent's
// settings at their defaults, read as the system's reader reads them, and
// no password.
TEST_F(InstalledLayout, AgentSettingsAtTheirDefaults) {
  FILE* f = PrefOpenPreferenceFile(opened(TCLIGetAliasFileName()).c_str());
  ASSERT_NE(f, nullptr);
  const std::pair<const char*, const char*> settings[] = {{"node.agent.fabric.scanning.enable", "0"},
                                                          {"node.agent.secured.flash.update.zvremote.enable", "0"},
                                                          {"node.agent.quiet.mode.enable", "0"},
                                                          {"node.agent.polling.interval", "30"}};
  for (const auto& [key, value] : settings) {
    const char* read = PrefGetProperty(f, key);
    EXPECT_STREQ(read != nullptr ? read : "(absent)", value) << key;
  }
  EXPECT_EQ(PrefGetProperty(f, "node.agent.security.password"), nullptr);
  PrefClosePreferenceFile(f);
}

// An upgrade keeps the agent file the host has: its own values, aliases and
// QoS states stay, and only a setting it lacks is added.
TEST_F(InstalledLayout, UpgradeKeepsTheAgentFile) {
  const std::string path = opened(TCLIGetAliasFileName());
  const std::string shipped = zvtest::read_file(path);
  const std::string kept = "node.agent.polling.interval=60\nnode.agent.fabric.scanning.enable=0\n"
                           "node.agent.secured.flash.update.zvremote.enable=0\n"
                           "adapter.wwnn.20-00-02-5A-1E-A1-00-00.wwpn.21-00-02-5A-1E-A1-00-00.vp2.qos.enable=true\n";
  zvtest::write_file(path, kept);
  std::string out;
  ASSERT_EQ(installtest::install(installtest::Form::prefix, &out), 0) << out;
  EXPECT_EQ(zvtest::read_file(path), kept + "node.agent.quiet.mode.enable=0\n");
  zvtest::write_file(path, shipped);
}

// An upgrade keeps what a host changed in the files it shares with the
// system: a gate its owner closed, a preference the engine stored, an iSCSI
// setting; a shipped setting the file lacks is added at its end.
TEST_F(InstalledLayout, UpgradeKeepsTheHostsGatesPreferencesAndSettings) {
  char itcli[TCIX_PATH_SIZE] = "";
  OSS_get_config_file_path(get_itcli_path(), "itcli.cfg", itcli);
  struct Case {
    std::string path;
    const char* shipped_line;  // in the file as shipped
    const char* host_line;     // what the host made of it
    const char* dropped_line;  // lacking on the host: the upgrade adds it
  } cases[] = {
      {opened(GetMenuConfigFileName()), "ENABLE_BEACON=1", "ENABLE_BEACON=0", "ENABLE_STATISTICS=1"},
      {opened(TCLIGetConfigFileName()), "node.app.messages.trace.enable=0", "node.app.messages.trace.enable=1",
       "node.hba.nvram.setdefault.enable=1"},
      {itcli, "iscsi.cli.trace.level = 100", "iscsi.cli.trace.level = 900", "iscsi.cli.clear.screen = true"},
  };
  const auto without = [](std::string text, const std::string& line) {
    const std::size_t at = text.find(line + "\n");
    if (at != std::string::npos) text.erase(at, line.size() + 1);
    return text;
  };
  std::vector<std::string> shipped;
  for (const Case& c : cases) {
    shipped.push_back(zvtest::read_file(c.path));
    std::string host = without(shipped.back(), c.dropped_line);
    const std::size_t at = host.find(std::string(c.shipped_line) + "\n");
    ASSERT_NE(at, std::string::npos) << c.path << " ships " << c.shipped_line;
    host.replace(at, std::strlen(c.shipped_line), c.host_line);
    zvtest::write_file(c.path, host);
  }
  std::string out;
  ASSERT_EQ(installtest::install(installtest::Form::prefix, &out), 0) << out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string now = zvtest::read_file(c.path);
    EXPECT_THAT(now, HasSubstr(std::string(c.host_line) + "\n")) << c.path;
    EXPECT_THAT(now, Not(HasSubstr(std::string(c.shipped_line) + "\n"))) << c.path;
    EXPECT_EQ(now.substr(now.size() - std::strlen(c.dropped_line) - 1), std::string(c.dropped_line) + "\n") << c.path;
    zvtest::write_file(c.path, shipped[i]);
  }
}

// The merge step by what stands at the file's place before: the shipped
// settings whose key the file lacks are added at its end, on lines of their
// own; a key that starts a line of the file is not added again, one named
// only in a comment or a value is; a zero byte in a kept line changes
// nothing; nothing that is not a regular file of the root is written.
TEST(AgentFileStep, ByWhatTheFileHolds) {
  const std::string shipped = zvtest::read_file(ZV_SHIPPED_AGENT);
  const std::string defaults = shipped.substr(shipped.find('\n') + 1);  // without the comment
  const auto without = [&](const std::string& key) {
    std::string text = defaults;
    const std::size_t at = text.find(key + "=");
    return text.erase(at, text.find('\n', at) + 1 - at);
  };
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file
    std::string after;
  } cases[] = {
      {"missing", std::nullopt, shipped},
      {"everything there", shipped, shipped},
      {"aliases only", "node.alias.x=y\n", "node.alias.x=y\n" + defaults},
      {"last line without its end", "node.alias.x=y", "node.alias.x=y\n" + defaults},
      {"own value kept", "node.agent.polling.interval=5\n",
       "node.agent.polling.interval=5\n" + without("node.agent.polling.interval")},
      {"a key named in a comment", "# node.agent.quiet.mode.enable is off\n",
       "# node.agent.quiet.mode.enable is off\n" + defaults},
      {"a key named in a value", "node.alias.x=node.agent.quiet.mode.enable\n",
       "node.alias.x=node.agent.quiet.mode.enable\n" + defaults},
      {"a longer key starting with one", "node.agent.polling.interval.old=5\n",
       "node.agent.polling.interval.old=5\n" + defaults},
      {"own value after a line ending in CR LF", "x=1\r\nnode.agent.polling.interval=5\r\n",
       "x=1\r\nnode.agent.polling.interval=5\r\n" + without("node.agent.polling.interval")},
      {"a kept line holding a zero byte", std::string("node.alias.x=a\0b\n", 17),
       std::string("node.alias.x=a\0b\n", 17) + defaults},
      {"a key after a zero byte", std::string("x=a\0node.agent.quiet.mode.enable=1\n", 35),
       std::string("x=a\0node.agent.quiet.mode.enable=1\n", 35) + defaults},
      {"a last line with a zero byte and without its end", std::string("node.agent.polling.interval=5\0", 30),
       std::string("node.agent.polling.interval=5\0\n", 31) + without("node.agent.polling.interval")},
  };
  const std::string place = "opt/Zelvor_Corporation/MeridaneCLI";
  for (const Case& c : cases) {
    zvtest::TempDir root("agentstep");
    zvtest::make_dirs(root.file(place));
    if (c.before) zvtest::write_file(root.file(place + "/agent.properties"), *c.before);
    std::string out;
    ASSERT_EQ(zv::run_command({ZV_CMAKE, "-DCMAKE_INSTALL_PREFIX=" + root.path(),
                               std::string("-DZV_MERGED_FILE=") + ZV_SHIPPED_AGENT, "-DZV_MERGED_PLACE=" + place, "-P",
                               ZV_MERGE_SCRIPT},
                              &out),
              0)
        << c.name << "\n" << out;
    EXPECT_EQ(zvtest::read_file(root.file(place + "/agent.properties")), c.after) << c.name;
  }

  // A link at the file's place is never followed out of the root.
  zvtest::TempDir outside("outside");
  zvtest::write_file(outside.file("agent.properties"), "kept\n");
  zvtest::TempDir root("agentstep");
  zvtest::make_dirs(root.file(place));
  fs::create_symlink(outside.file("agent.properties"), root.file(place + "/agent.properties"));
  std::string out;
  EXPECT_EQ(zv::run_command({ZV_CMAKE, "-DCMAKE_INSTALL_PREFIX=" + root.path(),
                             std::string("-DZV_MERGED_FILE=") + ZV_SHIPPED_AGENT, "-DZV_MERGED_PLACE=" + place, "-P",
                             ZV_MERGE_SCRIPT},
                            &out),
            0)
      << out;
  EXPECT_EQ(zvtest::read_file(outside.file("agent.properties")), "kept\n");
}

// The template tree: every Fibre Channel model of the demo host finds a
// template under its subsystem IDs, every chip family one in "default", and
// each chip that takes OEM templates finds one for each OEM type it takes.
TEST_F(InstalledLayout, NvramTemplatesWhereTheLookupsFindThem) {
  const auto device = [](std::uint16_t id) {
    SDMDevice d{};
    d.DeviceChipProperty.DeviceID = id;
    return d;
  };
  const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
  int models = 0;
  for (const zvsim::Adapter& a : host->adapters)
    for (const zvsim::PciFunction& f : a.functions) {
      if (!f.fc) continue;
      SDMDevice d = device(f.device_id);
      char path[256] = "";
      EXPECT_EQ(FindNVRAMDir(&d, path, sizeof path, f.sub_system_id, f.sub_vendor_id), 0) << a.model;
      ++models;
    }
  EXPECT_GE(models, 5);
  // The board configuration template of the 16 and 32 Gb boards, which
  // their FEC and BB-credit settings are read and written through.
  for (const zvsim::Adapter& a : host->adapters)
    for (const zvsim::PciFunction& f : a.functions) {
      if (!f.fc || (f.device_id != 0x2261 && f.device_id != 0x2071)) continue;
      char path[kFwAreaTemplatePath] = "";
      EXPECT_EQ(FindFWAreaTemplateDir(path, f.sub_system_id, f.sub_vendor_id, FA_TEMPLATE_FC_BOARD_CFG_27XX), 0)
          << a.model;
      EXPECT_TRUE(is_file(opened(path))) << path;
    }
  for (std::uint16_t id : {0x2422, 0x2432, 0x5422, 0x5432, 0x2532, 0x8432, 0x8001, 0x8021, 0x8031, 0x2031, 0x8041,
                           0x2071, 0x2261}) {
    SDMDevice d = device(id);
    char path[256] = "";
    ASSERT_EQ(FindNVRAMDir(&d, path, sizeof path, 0xFFFF, zv::kMakerPciVendorId), 1) << std::hex << id;
    EXPECT_TRUE(is_file(opened(path))) << path;
  }
  struct Oem {
    std::uint16_t chip;
    std::vector<const char*> tags;
  } oems[] = {
      {0x2422, {"EMC", "HP", "IBM", "ZLVR", "SUN"}},
      {0x2432, {"EMC", "HP", "IBM", "ZLVR", "SUN"}},
      {0x2532, {"EMC", "HP", "IBM", "ZLVR", "SUN", "NETAPPS"}},
      {0x2533, {"EMC", "HP", "IBM", "ZLVR", "SUN", "NETAPPS"}},
      {0x8001, {"EMC", "HP", "IBM", "ZLVR", "SUN"}},
  };
  for (const Oem& o : oems)
    for (const char* tag : o.tags) {
      SDMDevice d = device(o.chip);
      char path[256] = "";
      EXPECT_EQ(GetNVRamTemplatesDir(&d, path, FindOEMType(tag)), 0) << path;
    }
}

// The board configuration templates lay out every byte of their image, each
// field of the layout where the layout puts it: an image of distinct bytes
// saved through a template and read back by the updates' reader is the same
// image, and each named field of the saved file holds the bytes at its place.
TEST_F(InstalledLayout, BoardConfigTemplatesLayEveryFieldInPlace) {
  struct Named {
    const char* name;
    std::size_t offset;
    std::size_t bytes;
  };
  struct Template {
    std::string path;
    std::size_t image;
    std::vector<Named> fields;
  };
  // The K7X board's template, where its save looks for it.
  char k7x[256] = "";
  ASSERT_EQ(FindBrdCfgTemplateDir(k7x, 0x0301, zv::kMakerPciVendorId, 17, sizeof k7x), 0);
  const std::string birch = host_path(installtest::kInstallDir + "/nvramdefs/default/");
  const Template templates[] = {
      {k7x,
       0x1000,
       {{"Magic Number", 0x128, 4}, {"Identity Word 0", 0x17C, 4}, {"Identity Word 1", 0x194, 4},
        {"Identity Word 3", 0x19C, 4}, {"Subsystem Vendor ID", 0x1A0, 2}, {"Subsystem Device ID", 0x1A2, 2},
        {"Identity Word 5", 0x1A4, 4}, {"Identity Word 7", 0x1AC, 4}, {"Memory Type", 0x1F0, 4},
        {"MAC Address 0 Octet 6", 0x800, 1}, {"MAC Address 0 Octet 1", 0x805, 1}, {"MAC Address 3 Octet 6", 0x818, 1},
        {"MAC Address 15 Octet 1", 0x87D, 1}, {"Checksum", 0xFFC, 4}}},
      {birch + "bcf_cna_birch.dat",
       0x5000,
       {{"Checksum", 0x1C, 4}, {"Feature_Exclusive Mask", 0x40, 1}, {"MAC Address 0 Octet 6", 0x400, 1},
        {"MAC Address 2 Octet 6", 0x410, 1}, {"MAC Address 3 Octet 1", 0x41D, 1}, {"MAC Address 15 Octet 1", 0x47D, 1},
        {"Identity Word 0", 0x1800, 4}, {"Identity Word 3", 0x180C, 4}, {"Subsystem Vendor ID", 0x1810, 2},
        {"Subsystem Device ID", 0x1812, 2}, {"Identity Word 7", 0x181C, 4}}},
      {birch + "serdes_table_birch.dat",
       0x3000,
       {{"FC Board Config Signature", 0, 4}, {"Serdes Version Subminor", 5, 1}, {"Serdes Version Major", 7, 1},
        {"Board Config Checksum", 8, 4}, {"Subsystem Vendor ID", 12, 2}, {"Subsystem Device ID", 14, 2},
        {"16G Training enable port 1", 0x82, 1}, {"HostFECsupport port 1", 0x3FA, 1},
        {"16G Training enable port 2", 0x482, 1}, {"HostFECsupport port 2", 0x7FA, 1}, {"Serdes Signature", 0x800, 4},
        {"No of Serdes Entries", 0x80A, 2}, {"Serdes Checksum", 0x80C, 4}}},
  };
  zvtest::TempDir dir("boardcfg");
  for (const Template& t : templates) {
    SCOPED_TRACE(t.path);
    std::vector<std::uint8_t> image(t.image);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + 1);
    const std::string saved = dir.file("saved.dat");
    ASSERT_EQ(WriteMpiBufferToFile(image.data(), t.path.c_str(), saved.c_str(), 0, 0, static_cast<std::uint32_t>(t.image)),
              0);
    SDMDevice port{};
    std::vector<std::uint8_t> loaded(t.image, 0);
    ASSERT_EQ(updateBufferFromHex32File(&port, saved.c_str(), loaded.data(), static_cast<int>(loaded.size()), 0x71), 0);
    EXPECT_TRUE(loaded == image) << "a field is missing or out of place";

    std::map<std::string, std::string> values;
    std::istringstream lines(zvtest::read_file(saved));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t open = line.find(" ["), eq = line.find("] = ");
      if (line.empty() || line[0] == ';' || open == std::string::npos || eq == std::string::npos) continue;
      values[line.substr(0, open)] = line.substr(eq + 4, line.find('\r') - eq - 4);
    }
    for (const Named& f : t.fields) {
      std::uint32_t want = 0;
      for (std::size_t i = 0; i < f.bytes; ++i) want |= std::uint32_t{image[f.offset + i]} << (8 * i);
      char text[16];
      std::snprintf(text, sizeof text, "%X", want);
      EXPECT_EQ(values[f.name], text) << f.name;
    }
  }
}

// A second install, now with the root as the prefix, leaves every file as
// it was: the same files, contents and modes, and etc/hba.conf with its one
// line, which the main library's own scan finds.
TEST_F(InstalledLayout, SecondInstallChangesNothing) {
  const auto snapshot = [] {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : installed())
      if (e.is_regular_file() || e.is_symlink())
        files[e.path().string()] = std::to_string(mode_of(e.path().string())) + " " + zvtest::read_file(e.path().string());
    return files;
  };
  const std::map<std::string, std::string> before = snapshot();
  std::string out;
  ASSERT_EQ(installtest::install(installtest::Form::prefix, &out), 0) << out;
  EXPECT_TRUE(snapshot() == before) << out;

  const std::string conf = host_path("/etc/hba.conf");
  EXPECT_EQ(zvtest::read_file(conf),
            std::string(ghbaConfFileContents) + "          " + glibzvsdmFileName1 + "\n");
  std::FILE* f = std::fopen(conf.c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(haslibzvsdmEntry(f), 1);
  std::fclose(f);
}

// The install step on etc/hba.conf by what stands there before: the line is
// added once, on a line of its own, and nothing that is not a regular file
// of the root is written.
TEST(HbaConfStep, ByWhatTheFileHolds) {
  const std::string line = std::string(ghbaConfFileContents) + "          /usr/lib/cim/libzvsdm_adapter_provider.so\n";
  struct Case {
    const char* name;
    std::optional<std::string> before;  // none: no file
    std::string after;
  } cases[] = {
      {"missing", std::nullopt, line},
      {"another vendor's line", "org.other.fchba          /usr/lib/libother.so\n",
       "org.other.fchba          /usr/lib/libother.so\n" + line},
      {"last line without its end", "org.other.fchba          /usr/lib/libother.so",
       "org.other.fchba          /usr/lib/libother.so\n" + line},
      {"entry after blanks, another path", "  \t" + std::string(ghbaConfFileContents) + " /lib/x.so\n",
       "  \t" + std::string(ghbaConfFileContents) + " /lib/x.so\n"},
      {"entry name inside another", "org.com.zelvor.fchba32 /lib/x.so\n", "org.com.zelvor.fchba32 /lib/x.so\n" + line},
  };
  for (const Case& c : cases) {
    zvtest::TempDir root("hbaconf");
    if (c.before) {
      zvtest::make_dirs(root.file("etc"));
      zvtest::write_file(root.file("etc/hba.conf"), *c.before);
    }
    std::string out;
    ASSERT_EQ(zv::run_command({ZV_CMAKE, "-DCMAKE_INSTALL_PREFIX=" + root.path(),
                               "-DZV_HBA_CONF_LIBRARY=usr/lib/cim/libzvsdm_adapter_provider.so", "-P",
                               ZV_HBA_CONF_SCRIPT},
                              &out),
              0)
        << c.name << "\n" << out;
    // The line names the library where the root puts it.
    std::string after = c.after;
    for (std::size_t at = after.find(" /usr/lib/cim"); at != std::string::npos; at = after.find(" /usr/lib/cim", at + 1))
      after.replace(at + 1, 0, root.path());
    EXPECT_EQ(zvtest::read_file(root.file("etc/hba.conf")), after) << c.name;
  }

  // A link at the file's place, or at etc, is never followed out of the root.
  zvtest::TempDir outside("outside");
  zvtest::write_file(outside.file("hba.conf"), "kept\n");
  for (const char* link : {"etc/hba.conf", "etc"}) {
    zvtest::TempDir root("hbaconf");
    zvtest::make_dirs(root.file("etc"));
    if (std::string(link) == "etc") fs::remove(root.file("etc"));
    fs::create_symlink(std::string(link) == "etc" ? outside.path() : outside.file("hba.conf"), root.file(link));
    std::string out;
    EXPECT_EQ(zv::run_command({ZV_CMAKE, "-DCMAKE_INSTALL_PREFIX=" + root.path(),
                               "-DZV_HBA_CONF_LIBRARY=usr/lib/cim/libzvsdm_adapter_provider.so", "-P",
                               ZV_HBA_CONF_SCRIPT},
                              &out),
              0)
        << out;
    EXPECT_EQ(zvtest::read_file(outside.file("hba.conf")), "kept\n") << link;
  }
}

}  // namespace
