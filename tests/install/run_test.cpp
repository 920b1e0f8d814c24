// The installed system run from the test's system root on the demo host:
// the installed programs start and find the main library, an alias write
// keeps the installation's own agent settings, the help lists
// every command block the installed gates open and loses one whose gate is
// closed, the exit-code listing shows the installed file, every code a
// command line answers is one the file explains, and the installed NVRAM
// templates give back the NVRAM image the simulator composed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "install_root.h"
#include "library_child.h"
#include "program.h"
#include "scripted_console.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "zvsim/composer.h"
#include "zvsim/host.h"
#include "zvsim/images_nvram.h"
#include "zvsim/memories.h"
#include "zvsim/state.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using installtest::host_path;
using installtest::kInstallDir;

int program(const std::string& installed, const std::vector<std::string>& words, std::string* out) {
  out->clear();
  return zvtest::run_program(host_path(installed), words, out);
}

// One command line through the installed main library's entry, as the
// installed program runs it, in a child forked from the test: the result as
// the entry returns it (an exit status keeps its low byte only) and what it
// prints.
struct Answer {
  int result = -1;
  std::string out;
};

Answer fccli(const std::vector<std::string>& words) {
  Answer a;
  zvtest::run_library_entry(host_path(installtest::kLibraryDir + "/libkavicli_adapter_provider.so"),
                            host_path(kInstallDir + "/zvfccli"), words, &a.out, &a.result);
  return a;
}

// The codes of the installed exit-code file, with their lines as the
// listing prints them.
std::map<long, std::string> listed_codes() {
  std::map<long, std::string> codes;
  std::ifstream in(host_path(kInstallDir + "/fctcli-exitcodes.txt"));
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t eq = line.find('='), comma = line.find(',');
    if (eq == std::string::npos || comma == std::string::npos) {
      ADD_FAILURE() << "not a code line: " << line;
      continue;
    }
    char printed[512];
    std::snprintf(printed, sizeof printed, "%ld\t%-39s %s\n", std::strtol(line.c_str(), nullptr, 10),
                  line.substr(eq + 1, comma - eq - 1).c_str(), line.substr(comma + 1).c_str());
    codes[std::strtol(line.c_str(), nullptr, 10)] = printed;
  }
  return codes;
}

// The lines of the general help that each command block starts with, and
// the gate of the menu file that opens it (null: always shown).
struct Block {
  const char* text;
  const char* gate;
};
const Block kBlocks[] = {
    {"\n   -g ", "ENABLE_GENERAL_INFO"},
    {"\n   -i ", "ENABLE_HBA_INFORMATION"},
    {"\n   -c ", "ENABLE_HBA_PARAMETERS"},
    {"\n   -n ", "ENABLE_HBA_PARAMETERS"},
    {"Table 1: HBA Parameters Settings (NVRAM)", "ENABLE_HBA_PARAMETERS"},
    {"\n   -t ", "ENABLE_TARGET_LIST"},
    {"\n   -l ", "ENABLE_TARGET_LIST"},
    {"\n   -q ", "ENABLE_TARGET_LINK_SPEED"},
    {"iiDMA legend:", "ENABLE_TARGET_LINK_SPEED"},
    {"\n   -p ", "ENABLE_TARGET_PERSISTENT_BINDING"},
    {"\n   -m ", "ENABLE_SELECTIVE_LUNS"},
    {"\n   -e ", "ENABLE_BOOT_DEVICE_SELECTION"},
    {"\n   -fg ", "ENABLE_DRIVER_SETTINGS"},
    {"Table 3: Driver Settings", "ENABLE_DRIVER_SETTINGS"},
    {"\n   -b ", "ENABLE_UTILITIES"},
    {"\n   -r ", "ENABLE_UTILITIES"},
    {"\n   -a ", "ENABLE_BEACON"},
    {"\n   -tb ", "ENABLE_BEACON"},
    {"\n   -kl ", "ENABLE_DIAGNOSTICS"},
    {"Table 2: HBA Diagnostics Configuration Settings", "ENABLE_DIAGNOSTICS"},
    {"\n   -gs ", "ENABLE_STATISTICS"},
    {"\n   -ls ", "ENABLE_STATISTICS"},
    {"Table 4: HBA Statistics Options", "ENABLE_STATISTICS"},
    {"\n   -sw ", "ENABLE_SWITCH"},
    {"\n   -vp ", "ENABLE_VIRTUAL"},
    {"\n   -ei ", nullptr},
    {"\n   -dm ", nullptr},
    {"\n   -tp|-topology ", nullptr},
    {"\n   -ha ", nullptr},
    {"\n   -pa ", nullptr},
    {"\n   -tm ", nullptr},
    {"\n   -z ", nullptr},
    {"\n   -v ", nullptr},
    {"FCoE Engine Supported Commands (", nullptr},
    {"\n   -u ", nullptr},
    {"\n   -sp ", nullptr},
    {"\n   -fwdump ", nullptr},
    {"CNA Supported Commands:", nullptr},
    {"\n   -pl ", nullptr},
};

class InstalledSystem : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installtest::install_once(); }
  void SetUp() override {
    if (HasFatalFailure()) GTEST_SKIP();
  }
  // The sets the installed programs leave: the Fibre Channel library's, the
  // adapters' write locks and the iSCSI access set.
  void TearDown() override {
    zvtest::remove_semaphores({0x33D, 0x3D4, 0x333, 0x3DA, static_cast<key_t>(0x84461697u)});
  }

  // The installed menu file with one gate set to a value, for the scope.
  struct Gate {
    explicit Gate(const std::string& name, const char* value) : path(host_path(kInstallDir + "/menu.properties")) {
      kept = zvtest::read_file(path);
      std::string text = kept;
      const std::size_t at = text.find("\n" + name + "=1\n");
      EXPECT_NE(at, std::string::npos) << name;
      if (at != std::string::npos) text.replace(at + name.size() + 2, 1, value);
      zvtest::write_file(path, text);
    }
    ~Gate() { zvtest::write_file(path, kept); }
    std::string path;
    std::string kept;
  };
};

TEST_F(InstalledSystem, ProgramsStartFromTheRoot) {
  std::string out;
  EXPECT_EQ(program(kInstallDir + "/zvfccli", {"-g"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Total Zelvor HBA(s) : 6\n"));
  // The installed adapter list describes the models.
  EXPECT_EQ(program(kInstallDir + "/zvfccli", {"-i", "0"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA Description                : ZV2562 dual-port 8Gb FC HBA\n"));
  EXPECT_EQ(program(installtest::kIscsiInstallDir + "/zvitcli", {"-i"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("HBA Model: ZVA4032"));
}

TEST_F(InstalledSystem, HelpListsEveryCommandBlock) {
  std::string out;
  ASSERT_EQ(program(kInstallDir + "/zvfccli", {"-h"}, &out), 0) << out;
  for (const Block& b : kBlocks) EXPECT_THAT(out, HasSubstr(b.text));
}

// A closed gate: the command is answered "Option is currently disabled!"
// and refused (it did not run), and its blocks leave the help while every
// other block stays.
TEST_F(InstalledSystem, ClosedGateTakesTheCommandAway) {
  struct Case {
    const char* gate;
    std::vector<std::string> words;
  } cases[] = {
      {"ENABLE_GENERAL_INFO", {"-g"}},
      {"ENABLE_TARGET_LIST", {"-t", "all"}},
      {"ENABLE_HBA_PARAMETERS", {"-c", "0"}},
      {"ENABLE_HBA_INFORMATION", {"-i", "0"}},
  };
  for (const Case& c : cases) {
    Gate closed(c.gate, "0");
    std::string out;
    EXPECT_EQ(program(kInstallDir + "/zvfccli", c.words, &out), 136) << c.gate << "\n" << out;
    EXPECT_EQ(out, "Option is currently disabled!\n") << c.gate;
    ASSERT_EQ(program(kInstallDir + "/zvfccli", {"-h"}, &out), 0) << out;
    for (const Block& b : kBlocks) {
      if (b.gate != nullptr && std::string(b.gate) == c.gate)
        EXPECT_THAT(out, Not(HasSubstr(b.text))) << c.gate;
      else
        EXPECT_THAT(out, HasSubstr(b.text)) << c.gate;
    }
  }
}

// An alias set after a QoS enable and after a host changed a shipped
// setting in the agent file the core reads (and so in its copy): the
// installation's agent file keeps its header, the changed setting, the other
// shipped settings and the QoS state, and its mode, and takes the alias line
// the global agent file now holds.
TEST_F(InstalledSystem, AnAliasKeepsTheInstallationsAgentSettings) {
  const std::string local = host_path(kInstallDir + "/agent.properties");
  const std::string global = host_path("/etc/agent.properties");
  const std::string shipped = zvtest::read_file(local);
  const std::string shipped_global = zvtest::read_file(global);
  const std::string quiet = "node.agent.quiet.mode.enable=0\n";
  for (const std::string& path : {local, global}) {
    std::string changed = zvtest::read_file(path);
    const std::size_t at = changed.find(quiet);
    ASSERT_NE(at, std::string::npos) << changed;
    changed.replace(at, quiet.size(), "node.agent.quiet.mode.enable=1\n");
    zvtest::write_file(path, changed);
  }
  ASSERT_EQ(chmod(local.c_str(), 0644), 0);
  std::string out;
  {
    // QoS, the first virtual port, Priority, Enable QoS Settings, Enable; back.
    zvtest::ScriptedConsole console("12\n1\n1\n1\n1\n1\n0\n");
    EXPECT_EQ(program(kInstallDir + "/zvfccli", {"--shell"}, &out), 0) << out.substr(0, 4000);
  }
  const std::string qos = ".wwpn.21-00-02-5A-1E-A1-00-00.vp2.qos.enable=true\n";
  const std::string enabled = zvtest::read_file(local);
  ASSERT_THAT(enabled, HasSubstr(qos));
  ASSERT_THAT(enabled, HasSubstr("node.agent.quiet.mode.enable=1\n"));
  EXPECT_EQ(program(kInstallDir + "/zvfccli", {"-pa", "4", "fourG"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Changes have been saved"));
  const std::string written = zvtest::read_file(global);
  const std::size_t name = written.find(".name=fourG\n");
  ASSERT_NE(name, std::string::npos) << written;
  const std::size_t start = written.rfind('\n', name) + 1;
  const std::string alias = written.substr(start, name + std::strlen(".name=fourG\n") - start);
  EXPECT_EQ(zvtest::read_file(local), enabled + alias) << "the local file as it was, then the global file's alias";
  struct stat st{};
  ASSERT_EQ(stat(local.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  std::string shown;
  EXPECT_EQ(program(kInstallDir + "/zvfccli", {"-pa", "4", "view"}, &shown), 0) << shown;
  EXPECT_THAT(shown, HasSubstr(" is fourG"));
  zvtest::write_file(local, shipped);
  zvtest::write_file(global, shipped_global);
  ASSERT_EQ(chmod(global.c_str(), 0600), 0);
}

TEST_F(InstalledSystem, ExitCodeListingShowsTheInstalledFile) {
  const std::map<long, std::string> codes = listed_codes();
  ASSERT_GT(codes.size(), 50u);
  std::string out;
  ASSERT_EQ(program(kInstallDir + "/zvfccli", {"-ei"}, &out), 0) << out;
  for (const auto& [code, printed] : codes) EXPECT_THAT(out, HasSubstr(printed)) << code;
}

// What the frame, the parsers and the routines answer to a range of command
// lines on the demo host: each code is one the installed file explains.
TEST_F(InstalledSystem, EveryAnsweredCodeIsListed) {
  const std::map<long, std::string> codes = listed_codes();
  // One well-formed EDC firmware record and the end record.
  zvtest::TempDir dir("edc");
  const std::string edc = dir.file("edc.hex");
  zvtest::write_file(edc, ":20400000" + std::string(64, '0') + "A0\n:00000001FF\n");
  struct Case {
    std::vector<std::string> words;
    int result;
  } cases[] = {
      {{"-g"}, 0},
      {{"-i", "all"}, 0},
      // A parse error, whatever its parser's code.
      {{"-g", "0"}, 134},
      {{"-foo"}, 134},
      {{"-c", "99"}, 8},
      {{"-q", "0", "-targets"}, 122},
      {{"-vp", "0", "list", "all"}, 0},
      // Fabric scanning is on, as every feature switch: the topology
      // reaches the driver's refusal.
      {{"-tp"}, 120},
      // What the driver interface of this host refuses: virtual port
      // creation, the SmartSAN query and the FCoE engine's requests.
      {{"-vp", "0", "create", "auto"}, 280},
      {{"-ss", "0", "--info"}, 920},
      {{"-fcoe", "7", "--getparam", "--port0"}, 1105},
      {{"-fcoe", "7", "--log", "--list"}, 1120},
      {{"-fcoe", "7", "--reset"}, 1101},
      // Memory-access values the engine's checks refuse.
      {{"-fcoe", "7", "--diag", "--read", "DS", "32769"}, 1125},
      {{"-fcoe", "7", "--diag", "--modwrite", "OS", "0x8001"}, 1122},
      {{"-fcoe", "7", "--diag", "--modwrite", "HD", "0x100"}, 1123},
      {{"-pc", "5", "--info"}, 121},
      // The Birch board is of the FC personality already.
      {{"-pc", "10", "--type", "fc"}, 803},
      // The 27xx board's port is not in D-Port mode.
      {{"-dport", "3", "--show"}, 70},
      // The device-management library is too old for the EDC firmware
      // download.
      {{"-sfp", "8", "--load", edc}, 441},
      // A manufacturing region write the 27xx board cannot take: its layout
      // has no reset sequence region; its family is not the Birch one.
      {{"-drt", "-zmfgoem", "3", "--rsl", edc}, 37},
      {{"-bch", "-zmfgoem", "3", "--rsl", edc}, 121},
      // The board configuration and flash layout table requests of the
      // Birch family, on a port of another family.
      {{"-bch", "-zmfgoem", "3", "--cfl", edc}, 1801},
      {{"-bch", "-zmfgoem", "3", "--fll", edc}, 1805},
      {{"-r", "0", "/nonexistent/nvram.dat"}, 1},
      // The installed adapter list lets the boot and converged commands
      // serve the boards it lists.
      {{"-e", "0", "view"}, 0},
      {{"-cna", "5", "--geninfo"}, 0},
      {{"-cna", "3", "--geninfo"}, 8},
      {{"-fec", "3", "--info"}, 0},
      {{"-n", "0", "DR", "2"}, 0},
      // The 27xx boards take no OEM template.
      {{"-n", "3", "HP"}, 61},
  };
  for (const Case& c : cases) {
    const Answer a = fccli(c.words);
    EXPECT_EQ(a.result, c.result) << c.words[0] << "\n" << a.out;
    EXPECT_TRUE(codes.count(a.result)) << c.words[0] << " answers " << a.result;
  }
}

// The 16 Gb boards' FEC setting, found through the installed board
// configuration template: switched on and off, each read back.
TEST_F(InstalledSystem, FecSettingThroughTheInstalledTemplate) {
  const std::string port = "3";  // the first port of the 16 Gb board
  struct Step {
    const char* word;
    const char* shown;
  } steps[] = {
      {"--info", "FEC setting: Disabled"},
      {"--enable", "Successful, please reboot for the change to take effect."},
      {"--info", "FEC setting: Enabled"},
      {"--disable", "Successful, please reboot for the change to take effect."},
      {"--info", "FEC setting: Disabled"},
  };
  for (const Step& s : steps) {
    const Answer a = fccli({"-fec", port, s.word});
    EXPECT_EQ(a.result, 0) << s.word << "\n" << a.out;
    EXPECT_THAT(a.out, HasSubstr(s.shown)) << s.word;
  }
}

// Where two images differ: the offsets and bytes of the first few
// differing bytes, and the sizes when they differ ("" when equal).
std::string differences(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want) {
  std::string text;
  if (got.size() != want.size()) text = "size " + std::to_string(got.size()) + " not " + std::to_string(want.size()) + ";";
  int shown = 0;
  for (std::size_t i = 0; i < got.size() && i < want.size() && shown < 8; ++i) {
    if (got[i] == want[i]) continue;
    char one[48];
    std::snprintf(one, sizeof one, " 0x%03zx: %02X not %02X", i, got[i], want[i]);
    text += one;
    ++shown;
  }
  return text;
}

// The board configuration saved through the installed templates and loaded
// back, as a user does it: the K7X board's command-line save and update and
// the Birch board's manufacturing save and update. The adapter's flash is
// byte for byte as it was, and a second save writes the same file.
TEST_F(InstalledSystem, BoardConfigSavedAndLoadedBackUnchanged) {
  struct Case {
    const char* serial;
    std::vector<std::string> save;
    std::vector<std::string> load;
    const char* field;  // a line the saved file holds
  } cases[] = {
      {"ZV82C30003", {"-cna", "5", "--savebrdcfg"}, {"-cna", "5", "--updatebrdcfg"},
       "Subsystem Device ID [0-FFFFh] = 301\r\n"},
      {"ZV83J90009", {"-bch", "-zmfgoem", "10", "--cfs"}, {"-bch", "-zmfgoem", "10", "--cfl"},
       "Subsystem Device ID [0-FFFFh] = 901\r\n"},
  };
  const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    const zvsim::Adapter* adapter = nullptr;
    for (const zvsim::Adapter& a : host->adapters)
      if (a.serial == c.serial) adapter = &a;
    ASSERT_NE(adapter, nullptr);
    const auto with = [](std::vector<std::string> words, const std::string& file) {
      words.push_back(file);
      return words;
    };
    const std::string first = host_path("/var/tmp/" + std::string(c.serial) + "-first.dat");
    const std::string second = host_path("/var/tmp/" + std::string(c.serial) + "-second.dat");
    std::string out;
    ASSERT_EQ(program(kInstallDir + "/zvfccli", with(c.save, first), &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("has been saved as " + first));
    EXPECT_THAT(zvtest::read_file(first), HasSubstr(c.field));
    const std::vector<std::uint8_t> before = zvsim::flash_image(*adapter);
    ASSERT_EQ(program(kInstallDir + "/zvfccli", with(c.load, first), &out), 0) << out;
    EXPECT_EQ(differences(zvsim::flash_image(*adapter), before), "");
    ASSERT_EQ(program(kInstallDir + "/zvfccli", with(c.save, second), &out), 0) << out;
    EXPECT_EQ(zvtest::read_file(second), zvtest::read_file(first));
  }
}

// The installed templates lay out the NVRAM the simulator composes: laying
// an OEM template over the port's NVRAM and restoring the defaults each
// leave a port whose execution throttle was changed with the composed image
// again.
TEST_F(InstalledSystem, NvramTemplatesGiveBackTheComposedImage) {
  constexpr std::uint64_t kHostNo = 2;  // the first port of the 25xx board
  const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
  const std::vector<std::uint8_t> composed = zvsim::composed_nvram(*host->function_by_id("fc25-p0"));
  for (const char* name : {"EMC", "HP", "IBM", "ZLVR", "SUN", "default"}) {
    std::optional<zvsim::fixtures::NvramImage> changed = zvsim::fixtures::NvramImage::parse(composed);
    ASSERT_TRUE(changed.has_value());
    changed->execution_throttle = 32;
    zvsim::write_memory(kHostNo, zvsim::Memory::nvram, 0, changed->bytes());
    const Answer a = fccli({"-n", "0", name});
    EXPECT_EQ(a.result, 0) << name << "\n" << a.out;
    EXPECT_EQ(differences(zvsim::read_memory(kHostNo, zvsim::Memory::nvram), composed), "") << name;
  }
}

// The installed main library offers every operation it exports by name for
// an outside caller, also those no command of the system reaches.
TEST_F(InstalledSystem, MainLibraryOffersItsExportedOperations) {
  static const char* const kNames[] = {
      "RunFCCommandLine", "initialize", "TCLIOSSInitialize", "TCFX_Interactive", "GetAppVersion",
      "BuildPreFixStringFromDefFile", "BuildSuffixStringFromDefFile", "NVRAMFileCheck", "SearchBootDeviceEntries",
      "UpdateBootDeviceEntries", "CheckBootTargetID", "SetHBAFeatureListFromMenu", "isVLANIDSelectableEnabled",
      "setVLANIDSelectableEnable", "setFCoEVLANID", "PrintWindowsDiagnosticsLoopbackHeader",
      "PrintDiagnosticsReadWriteBufferHeader", "CreateFCPingThreadTest", "CreateCTPingThreadTest",
      "CreateCTFabricTraceRouteThreadTest", "RunCTFabricTraceRouteTest", "CompareUserFCPingParamValue",
      "PrintCNAStats", "StartQueryAdapterOnChipThermalTemperature", "GetAdapterFirmwareDumpAll",
      "Reset_Link_Status_Menu_Display", "DUPupdateFlashWizard", "GetAdapterMgmtPort",
      "PopulateIscsiFwCtrBlkFromIscsiFactoryDefaults", "GetPortIDFromPortName", "GetFC_4_Types",
      "GetPortFC_4_Feautures", "GetFC_4_Feautures", "GetNodeNames", "GetPortNames", "gHbaApiVersion",
      "GetImageTimeStamp", "getImageStatusHeader", "ValidateK7XNICPartition", "checkVpdCheckSum",
      "getSerialNoFromVPD", "parseVPD", "printVdp", "printVdp2", "printTags", "DumpVpd", "setIcliON", "setIcliOFF",
      "isIcliON", "setIcliPauseON", "setIcliPauseOFF", "isIcliPauseON", "ZUAPI_ConvertIPAddressToString",
      "UpdateAdapterFCBoardConfigFromFile", "UpdateFCBoardConfigFromFileToAllHBAs",
  };
  const std::string library = host_path(installtest::kLibraryDir + "/libkavicli_adapter_provider.so");
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const char* name : kNames) EXPECT_NE(dlsym(handle, name), nullptr) << name;
  // The pass-through setting starts at the second form.
  const auto* version = static_cast<const int*>(dlsym(handle, "gHbaApiVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(*version, 2);
}

// The names the iSCSI device library's, the flash-update library's and the
// iSCSI command line's descriptions call exported, each loaded from the
// installed library that carries it, with the main library that loads them.
TEST_F(InstalledSystem, TheNamesCalledExportedLoadFromTheInstalledLibraries) {
  void* main_library =
      dlopen(host_path(installtest::kLibraryDir + "/libkavicli_adapter_provider.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(main_library, nullptr) << dlerror();
  struct Library {
    const char* file;
    std::vector<const char*> names;
  } const libraries[] = {
      {"libizvsdm_adapter_provider.so",
       {"SDGetVPDInfoV2Raw", "SDGetHBACount", "SDScanForNewTgts", "hbaPortToLog", "zvfuValidateK7XFLTLocator"}},
      {"libtcix_adapter_provider.so",
       {"HBA_DisplayTableTest", "HBA_DisplayTableTestMain", "exposeIFW", "getTCPDHCP", "show_HBAParam",
        "AddressState", "RouterState", "SHBA_HbaLevelAlias", "HBA_TCPMaxWindowSize", "HBA_FragReassTimeout",
        "HBA_DelayedACK", "HBA_ReservedTCPConfig", "HBA_getParameter"}},
  };
  for (const Library& l : libraries) {
    void* library = dlopen(host_path(installtest::kLibraryDir + "/" + l.file).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << l.file << " was not loaded with the main library";
    for (const char* name : l.names) EXPECT_NE(dlsym(library, name), nullptr) << l.file << ": " << name;
    dlclose(library);
  }
  dlclose(main_library);
}

}  // namespace
