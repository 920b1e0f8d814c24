// The command lines' forms over all ports, each run as the outside program
// runs it (the library's entry in a child forked from the test) on simulated
// hosts of the test's own: a host of one 8 Gb board, one without a Fibre
// Channel port, one of the FCoE engine board alone, two 32 Gb boards, an EDC
// board beside an 8 Gb one, a Birch board. An all form says what it did:
// each port it served once, each failure, and when no port takes it a
// message with a code of its own; its exit code and the XML document's last
// status say the same.
//
// The whole surface: every form of both command lines that takes "all" or
// walks every port (the list all_forms_table.h holds, which the usage test
// holds against the command texts and the iSCSI part below against the
// help), on the demo host and the shapes cut from it (no Fibre Channel port,
// only the 25xx board, only the FCoE engine board, no iSCSI port, no
// adapter), with the rules every form keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "all_forms_table.h"
#include "built.h"
#include "engine_run.h"
#include "help_forms.h"
#include "library_child.h"
#include "sysv_sets.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"
#include "tempdir.h"
#include "text_words.h"
#include "xml_check.h"
#include "zv/paths.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"

namespace {

namespace fx = zvsim::fixtures;
using ::testing::HasSubstr;
using ::testing::Not;
using zvsim::Channel;
using zvsim::Faults;
using zvtest::count;
using zvtest::joined;

constexpr const char* kNoHba = "No compatible HBA(s) found in current system !";
constexpr const char* kNoFeature = "Unable to find HBA that supports this feature.";

// The driver's requests the failing steps answer with a status.
constexpr std::uint64_t kReadNvram = 23, kI2c = 29, kPrivStats = 60, kPrivStatsEx = 63;
constexpr std::uint32_t kDriverError = 1;
// The driver layer gives up a read answered busy this many times.
constexpr std::uint32_t kBusyReads = 11;

enum class Host { eight_gb, two_8gb, no_fc, fcoe_engine, two_32gb, edc, birch };

const char* name_of(Host h) {
  switch (h) {
    case Host::eight_gb: return "one 8 Gb board";
    case Host::two_8gb: return "two 8 Gb boards";
    case Host::no_fc: return "no Fibre Channel port";
    case Host::fcoe_engine: return "the FCoE engine board";
    case Host::two_32gb: return "two 32 Gb boards";
    case Host::edc: return "an EDC board and an 8 Gb board";
    case Host::birch: return "a Birch board";
  }
  return "";
}

fx::Function fc_port(const std::string& id, const std::string& tail, unsigned function) {
  return fx::Function::fc(id, "20:00:02:5a:1e:" + tail, "21:00:02:5a:1e:" + tail).function(function);
}

// A board of two Fibre Channel ports (or one), its ports "<prefix>0"...
fx::Adapter board(fx::HostDescription& d, const char* serial, const char* model, std::uint16_t device,
                  std::uint16_t subsystem, const char* profile, const char* pci, const std::string& prefix,
                  const std::string& tail, int ports, std::uint64_t& host_no) {
  fx::Adapter a(serial, model);
  a.device(device).subsystem(subsystem).pci(pci).set("profile", profile);
  for (int i = 0; i < ports; ++i) {
    const std::string id = prefix + std::to_string(i);
    a.add(fc_port(id, tail + ":0" + std::to_string(i), static_cast<unsigned>(i)));
    d.fc_port(id, host_no++);
  }
  return a;
}

fx::HostDescription describe(Host h) {
  fx::HostDescription d;
  std::uint64_t host_no = 2;
  switch (h) {
    case Host::eight_gb:
      d.add(board(d, "ZVW25A0001", "ZV2562", 0x2532, 0x0101, "25xx", "0000:31:00", "a", "31:00", 2, host_no));
      break;
    case Host::two_8gb:
      d.add(board(d, "ZVW25A0001", "ZV2562", 0x2532, 0x0101, "25xx", "0000:31:00", "a", "31:00", 2, host_no));
      d.add(board(d, "ZVW25A0002", "ZV2562", 0x2532, 0x0101, "25xx", "0000:32:00", "b", "32:00", 2, host_no));
      break;
    case Host::no_fc: {
      fx::Adapter nic("ZVW80D0001", "ZV8042");
      nic.device(0x8020).subsystem(0x0401).pci("0000:0b:00").set("profile", "nic");
      nic.add(fx::Function::nic("02:5a:1e:d4:00:00")).add(fx::Function::nic("02:5a:1e:d4:00:01"));
      d.add(nic);
      break;
    }
    case Host::fcoe_engine:
      d.add(board(d, "ZVW84F0001", "ZV8432", 0x8432, 0x010E, "24xx", "0000:0f:00", "e", "f6:00", 1, host_no));
      break;
    case Host::two_32gb:
      d.add(board(d, "ZVW27B0001", "ZV2772", 0x2261, 0x0201, "27xx", "0000:41:00", "b", "41:00", 2, host_no));
      d.add(board(d, "ZVW27B0002", "ZV2772", 0x2261, 0x0201, "27xx", "0000:42:00", "c", "42:00", 2, host_no));
      break;
    case Host::edc: {
      fx::Adapter edc = board(d, "ZVW27G0001", "ZV2742", 0x2071, 0x0176, "27xx", "0000:11:00", "g", "e7:00", 2,
                              host_no);
      edc.set("edc", {{"address", "0xE8"}, {"version_a", "01.05"}, {"version_b", "02.10"}, {"error_counts", {0}}});
      d.add(edc);
      d.add(board(d, "ZVW25A0002", "ZV2562", 0x2532, 0x0101, "25xx", "0000:32:00", "a", "32:00", 2, host_no));
      break;
    }
    case Host::birch: {
      fx::Adapter b("ZVW83J0001", "ZV8362");
      b.device(0x8031).subsystem(0x0901).pci("0000:15:00").set("profile", "birch").set("personality_change", true);
      b.add(fx::Function::nic("02:5a:1e:c9:00:00")).add(fx::Function::nic("02:5a:1e:c9:00:01"));
      for (unsigned i = 0; i < 2; ++i) {
        const std::string id = "h" + std::to_string(i);
        b.add(fc_port(id, "c9:00:0" + std::to_string(i + 2), i + 2).device(0x8031));
        d.fc_port(id, host_no++);
      }
      d.add(b);
      break;
    }
  }
  return d;
}

struct Outcome {
  int result = -1;  // the entry's result, whole
  std::string out;
};

class AllForms : public ::testing::Test {
 protected:
  void SetUp() override {
    zvtest::remove_fc_semaphores_at_exit();
    // The installation's settings and gates, as a host has them.
    for (const char* name : {"tfcli.properties", "menu.properties"})
      install(name, zvtest::read_file(std::string(ZV_INSTALL_SOURCE) + "/" + name));
    std::string rows;
    for (int board : {0x0101, 0x0201, 0x0176, 0x010E, 0x0901}) {
      char row[64];
      std::snprintf(row, sizeof row, "0x%04X,0x1E5A,KXC,Board,TRUE\n", board);
      rows += row;
    }
    install("adapters_adapter_provider.properties", rows);
    zvtest::write_file(file_, "not a data file\n");
  }
  void TearDown() override { Faults::reset(); }

  static void install(const std::string& name, const std::string& content) {
    const std::string path = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI") + "/" + name;
    zvtest::make_dirs(path.substr(0, path.rfind('/')));
    zvtest::write_file(path, content);
  }

  // The host the next command lines run on, in a state directory of its own.
  void use(Host h) {
    host_.reset();
    state_.reset();
    state_.emplace("ZV_SIM_STATE", dir_.file(std::string("state-") + std::to_string(static_cast<int>(h))));
    host_.emplace(describe(h), dir_.file(std::string("host-") + std::to_string(static_cast<int>(h)) + ".json"));
  }

  static Outcome run(const std::vector<std::string>& words) {
    Outcome o;
    zvtest::run_library_entry(ZVKAVICLI, ZVFCCLI, words, &o.out, &o.result);
    return o;
  }

  // The command line in text and as XML (arm, when given, sets the faults
  // before each): the same result, the text shown, one well-formed document
  // whose last status follows the result and, for a failure, says why.
  static std::string both(std::vector<std::string> words, int result, const std::string& shown,
                          const std::string& why, const std::function<void()>& arm = nullptr) {
    if (arm) arm();
    const Outcome text = run(words);
    EXPECT_EQ(text.result, result) << joined(words) << "\n" << text.out;
    EXPECT_THAT(text.out, HasSubstr(shown)) << joined(words);
    words.push_back("-x");
    if (arm) arm();
    const Outcome xml = run(words);
    EXPECT_EQ(xml.result, result) << joined(words) << "\n" << xml.out;
    EXPECT_EQ(zvtest::xml_error(xml.out), "") << joined(words) << "\n" << xml.out;
    EXPECT_EQ(count(xml.out, "<?xml"), 1) << joined(words) << "\n" << xml.out;
    const std::size_t last = xml.out.rfind("<Status>");
    EXPECT_NE(last, std::string::npos) << joined(words) << "\n" << xml.out;
    if (last != std::string::npos) {
      const std::string tail = xml.out.substr(last);
      EXPECT_THAT(tail, HasSubstr(result == 0 ? "<Status> 0 </Status>" : "<Status> 1 </Status>"))
          << joined(words) << "\n" << xml.out;
      if (!why.empty()) EXPECT_THAT(tail, HasSubstr(why)) << joined(words) << "\n" << xml.out;
    }
    return text.out;
  }

  zvtest::TempDir dir_{"all-forms"};
  std::string file_ = dir_.file("data.dat");
  std::optional<fx::ScopedEnv> state_;
  std::optional<fx::ScopedHost> host_;
};

// Hosts where no port takes the form: the form says so, with the code of
// its family, in text and in its document; before, these printed nothing
// and exited 0, or exited with a code and nothing said.
TEST_F(AllForms, NoEligiblePortIsSaidWithItsCode) {
  struct Case {
    Host host;
    std::vector<std::string> words;
    int result;
    const char* said;
  };
  const std::string f = file_;
  const std::vector<Case> cases = {
      {Host::eight_gb, {"-fec", "all", "--info"}, 7, kNoFeature},
      {Host::eight_gb, {"-fec", "all", "--info", "--ports"}, 7, kNoFeature},
      {Host::eight_gb, {"-fec", "all", "--enable"}, 7, kNoFeature},
      {Host::eight_gb, {"-fec", "all", "--disable", "--ports"}, 7, kNoFeature},
      {Host::eight_gb, {"-fec", "all", "--stats"}, 7, kNoFeature},
      {Host::eight_gb, {"-fec", "all", "--clear", "--ports"}, 7, kNoFeature},
      {Host::eight_gb, {"-bbcr", "all", "--info"}, 7, kNoFeature},
      {Host::eight_gb, {"-bbcr", "all", "--enable", "5"}, 249, kNoFeature},
      {Host::eight_gb, {"-sfp", "all", "--info", "version"}, 8, kNoHba},
      {Host::eight_gb, {"-sfp", "all", "--info", "status"}, 8, kNoHba},
      {Host::eight_gb, {"-sfp", "all", "--info", "config"}, 8, kNoHba},
      {Host::eight_gb, {"-pc", "all", "--type", "fc"}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--sil", f}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--cfl", f}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--fll", f}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--rsl", f}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--cfl", f, "-k7x"}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--cfs", f, "-k7x"}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--dre"}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--fbl", f, "-bch"}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--fal", f}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--dxl", f}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--nvl", f, "-cdr"}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--fcfwl", f, "-bch"}, 8, kNoHba},
      {Host::eight_gb, {"-zmfgoem", "all", "--fefwl", f, "-bch"}, 8, kNoHba},
      {Host::eight_gb, {"-pcl", "all", f}, 8, kNoHba},
      {Host::fcoe_engine, {"-fec", "all", "--stats", "--ports"}, 7, kNoFeature},
      {Host::fcoe_engine, {"-sfp", "all", "--info", "version"}, 8, kNoHba},
      {Host::fcoe_engine, {"-gnvl", "all", f}, 7, kNoFeature},
      {Host::no_fc, {"-i", "all"}, 8, kNoHba},
      {Host::no_fc, {"-c", "all"}, 8, kNoHba},
      {Host::no_fc, {"-t", "all"}, 8, kNoHba},
      {Host::no_fc, {"-e", "all", "view"}, 8, kNoHba},
      {Host::no_fc, {"-p", "all", "view"}, 8, kNoHba},
      {Host::no_fc, {"-q", "all"}, 8, kNoHba},
      {Host::no_fc, {"-tp"}, 8, kNoHba},
      {Host::no_fc, {"-tm", "AP", "1"}, 8, kNoHba},
      {Host::no_fc, {"-cna", "all", "--updatecfg", f}, 8, kNoHba},
      {Host::no_fc, {"-fec", "all", "--clear"}, 7, kNoFeature},
  };
  std::optional<Host> current;
  for (const Case& c : cases) {
    if (current != c.host) use(c.host);
    current = c.host;
    SCOPED_TRACE(name_of(c.host));
    both(c.words, c.result, c.said, c.said);
  }
}

// A board whose chip reports no temperature has nothing to read: the
// monitor shows its row and succeeds, as -i shows N/A for it.
TEST_F(AllForms, TemperatureOfABoardWithoutSensorIsNoFailure) {
  use(Host::eight_gb);
  const std::string out = both({"-tm", "AP", "1"}, 0, "ZV2562", "");
  EXPECT_EQ(count(out, "ZVW25A0001"), 1) << out;
}

// The FEC counters and their reset walk every 32 Gb port once; with the
// ports flag each adapter is reset once, through its first port, and every
// port reset is said with that port's own instance. A port that fails
// fails the walk and its document.
TEST_F(AllForms, FecCountersAndResetWalkEachPortOnce) {
  use(Host::two_32gb);
  std::string out = both({"-fec", "all", "--stats"}, 0, "Received Correctable FEC Errors", "");
  EXPECT_EQ(count(out, "Received Correctable FEC Errors"), 4) << out;
  out = both({"-fec", "all", "--stats", "--ports"}, 0, "Received Correctable FEC Errors", "");
  EXPECT_EQ(count(out, "Received Correctable FEC Errors"), 4) << out;
  // Counters the driver refuses are no zeros: each port says so, and the
  // walk fails with its reason.
  out = both({"-fec", "all", "--stats"}, 53, "Unable to read the FEC counters of HBA instance 0 (ZV2772)!",
             "Unable to read the FEC counters of HBA instance 3 (ZV2772)!", [] {
               Faults::reset();
               Faults::set(Channel::fc, kPrivStats, {.status = kDriverError});
             });
  EXPECT_EQ(count(out, "Received Correctable FEC Errors"), 0) << out;
  Faults::reset();

  Faults::reset();
  const Outcome cleared = run({"-fec", "all", "--clear", "--ports"});
  EXPECT_EQ(cleared.result, 0) << cleared.out;
  const std::uint64_t resets = Faults::calls(Channel::fc, kPrivStatsEx);
  EXPECT_EQ(resets, 4u) << "four ports, each reset once";
  for (int instance = 0; instance < 4; ++instance)
    EXPECT_THAT(cleared.out,
                HasSubstr("FEC counters of HBA " + std::to_string(instance) + " (ZV2772) have been reset successfully"));
  both({"-fec", "all", "--clear"}, 0, "reset successfully", "");

  // The last port's reset fails, in both forms.
  for (const char* form : {"", "-x"}) {
    Faults::reset();
    Faults::set(Channel::fc, kPrivStatsEx, {.status = kDriverError, .after = static_cast<std::uint32_t>(resets - 1)});
    std::vector<std::string> words = {"-fec", "all", "--clear", "--ports"};
    if (*form != '\0') words.push_back(form);
    const Outcome o = run(words);
    EXPECT_EQ(o.result, 312) << o.out;
    EXPECT_THAT(o.out, HasSubstr("Unable to reset FEC counters of this HBA (Instance 3 - ZV2772)!")) << o.out;
    if (*form != '\0') {
      EXPECT_EQ(zvtest::xml_error(o.out), "") << o.out;
      EXPECT_THAT(o.out.substr(o.out.rfind("<Status>")), HasSubstr("<Status> 1 </Status>")) << o.out;
    }
  }
}

// The EDC walks count the ports they asked, and a port whose read fails
// fails the walk, in text and in its document.
TEST_F(AllForms, EdcWalksCountTheirPortsAndFailWithAPort) {
  use(Host::edc);
  both({"-sfp", "all", "--info", "version"}, 0, "Version -> A: 01.05", "");
  // The composed region holds no settings: both EDC ports answer "invalid",
  // and the summary counts those two, not the 8 Gb ports.
  both({"-sfp", "all", "--info", "config"}, 442, "Unable to query all adapters (0 of 2)",
       "Unable to query all adapters (0 of 2)");

  // Each EDC port reads its two versions last: the second port's fail.
  Faults::reset();
  EXPECT_EQ(run({"-sfp", "all", "--info", "version"}).result, 0);
  const std::uint64_t reads = Faults::calls(Channel::fc, kI2c);
  ASSERT_GE(reads, 4u);
  both({"-sfp", "all", "--info", "version"}, 34, "Failed to read Vitesse edc firmware version", "(1 of 2 completed)",
       [reads] {
         Faults::reset();
         Faults::set(Channel::fc, kI2c, {.status = kDriverError, .after = static_cast<std::uint32_t>(reads - 2)});
       });
}

// The boot settings of every port: a port that cannot be read is named in
// both forms and fails the view, whatever the ports after it answer; the
// all-information report fails with a port whose parameters cannot be read.
TEST_F(AllForms, BootViewAndAllInformationKeepAFailedPort) {
  use(Host::two_8gb);
  Faults::reset();
  EXPECT_EQ(run({"-e", "all", "view"}).result, 0);
  const std::uint64_t reads = Faults::calls(Channel::fc, kReadNvram);
  ASSERT_GE(reads, 4u);
  // The view reads each port's NVRAM last, once a port: the first port's
  // read answers busy until the driver layer gives up, the others normally.
  both({"-e", "all", "view"}, 81, "Unable to retrieve HBA parameters of HBA instance 0!",
       "Unable to retrieve HBA parameters of HBA instance 0!", [reads] {
         Faults::reset();
         Faults::set(Channel::fc, kReadNvram, {.busy = kBusyReads, .after = static_cast<std::uint32_t>(reads - 4)});
       });

  Faults::reset();
  EXPECT_EQ(run({"-g"}).result, 0);
  const std::uint64_t start = Faults::calls(Channel::fc, kReadNvram);
  // Every read after the start fails: no port's parameters can be shown.
  both({"-z", "all"}, 81, "Unable to retrieve HBA parameters of HBA instance", "Unable to retrieve HBA parameters",
       [start] {
         Faults::reset();
         Faults::set(Channel::fc, kReadNvram, {.status = kDriverError, .after = static_cast<std::uint32_t>(start)});
       });
}

// A personality is the board's: the change of every board is made once,
// asks for a reboot, and a second change says once that none is needed.
TEST_F(AllForms, PersonalityChangeIsMadeOnceABoard) {
  use(Host::birch);
  Outcome o = run({"-pc", "all", "--type", "cna"});
  EXPECT_EQ(o.result, 0) << o.out;
  EXPECT_EQ(count(o.out, "Update adapter personality"), 1) << o.out;
  EXPECT_THAT(o.out, Not(HasSubstr("Change not needed")));
  o = run({"-pc", "all", "--type", "fc", "-x"});
  EXPECT_EQ(o.result, 0) << o.out;
  EXPECT_THAT(o.out.substr(o.out.rfind("<Status>")), HasSubstr("<Reboot> 1 </Reboot>")) << o.out;
  // The document says why too, with the board's own words.
  const std::string out = both({"-pc", "all", "--type", "fc"}, 803, "Change not needed", "Change not needed");
  EXPECT_EQ(count(out, "Change not needed"), 1) << out;
}

// ---- The whole surface

// The shapes of host the surface runs on, cut from the demo host.
enum class Shape { demo, no_fc, only_25xx, only_engine, no_iscsi, no_adapter };

const char* name_of(Shape s) {
  switch (s) {
    case Shape::demo: return "demo";
    case Shape::no_fc: return "no_fc_port";
    case Shape::only_25xx: return "only_25xx_board";
    case Shape::only_engine: return "only_fcoe_engine_board";
    case Shape::no_iscsi: return "no_iscsi_port";
    case Shape::no_adapter: return "no_adapter";
  }
  return "";
}

bool has_driver(const fx::Json& adapter, const char* driver) {
  for (const fx::Json& f : adapter["functions"])
    if (f.value("driver", "") == driver) return true;
  return false;
}

// The demo host's description with only the adapters the shape keeps, and
// the Fibre Channel ports of those adapters' functions.
fx::Json shaped(Shape s) {
  const std::string_view text = zvsim::demo_host_text();
  fx::Json d = fx::Json::parse(text.begin(), text.end(), nullptr, true, /*ignore_comments=*/true);
  const auto keep = [s](const fx::Json& a) {
    switch (s) {
      case Shape::demo: return true;
      case Shape::no_fc: return !has_driver(a, "fc");
      case Shape::only_25xx: return a.value("profile", "") == "25xx";
      case Shape::only_engine: return a.value("device", "") == "0x8432";
      case Shape::no_iscsi: return !has_driver(a, "iscsi");
      case Shape::no_adapter: return false;
    }
    return false;
  };
  fx::Json adapters = fx::Json::array();
  std::set<std::string> functions;
  for (const fx::Json& a : d["adapters"]) {
    if (!keep(a)) continue;
    adapters.push_back(a);
    for (const fx::Json& f : a["functions"])
      if (f.contains("id")) functions.insert(f["id"].get<std::string>());
  }
  d["adapters"] = adapters;
  fx::Json ports = fx::Json::array();
  for (const fx::Json& p : d["fc_ports"])
    if (functions.count(p.value("function", p.value("virtual_of", ""))) != 0) ports.push_back(p);
  d["fc_ports"] = ports;
  return d;
}

bool has_fc_port(Shape s) { return s != Shape::no_fc && s != Shape::no_adapter; }
bool has_iscsi_port(Shape s) { return s == Shape::demo || s == Shape::no_fc; }

// The iSCSI engine's calls, loaded from the main library as the outside
// program zvitcli loads them (like the Fibre Channel entry).
const zvitcli::Engine* iscsi_engine() {
  static zvitcli::Engine e{};
  static const bool loaded = [] {
    void* lib = dlopen(std::string(ZVKAVICLI).c_str(), RTLD_NOW | RTLD_LOCAL);
    return lib != nullptr && zvitcli::resolve_all(lib, &e);
  }();
  if (!loaded) ADD_FAILURE() << "the iSCSI engine's calls did not load: " << dlerror();
  return loaded ? &e : nullptr;
}

// One zvitcli command line in a child: the program's start (its settings
// file, the port table, the command tables), the line, the clean-up; the
// exit status as the program gives it.
Outcome run_iscsi(const std::vector<std::string>& words) {
  Outcome o;
  const zvitcli::Engine* e = iscsi_engine();
  if (e == nullptr) return o;
  zvtest::run_in_child("zvitcli", words, &o.out, &o.result, zvtest::ChildEnd::quick, [e](int argc, char** argv) {
    return zvitcli::run(*e, [argc, argv] { return std::vector<std::string>(argv, argv + argc); });
  });
  return o;
}

// The lines a command printed besides the port table's load and blank lines.
std::vector<std::string> said_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (line.rfind("Loading iSCSI", 0) == 0) continue;
    lines.push_back(line);
  }
  return lines;
}

// How often each port is named by a pattern's first group.
std::map<std::string, int> port_mentions(const std::string& out, const std::regex& pattern) {
  std::map<std::string, int> seen;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), pattern); it != std::sregex_iterator(); ++it)
    ++seen[(*it)[1].str()];
  return seen;
}

// A document's status elements at its top, outside every port's element.
int top_statuses(const std::string& xml) {
  int n = 0;
  for (const zvtest::XmlElement& e : zvtest::xml_elements(xml))
    if (e.name == "Status" && e.path.size() == 1) ++n;
  return n;
}

struct Surface {
  bool iscsi;
  Shape shape;
  // The Fibre Channel forms i whose i % stride is a residue of the set.
  int stride;
  unsigned residues;  // one bit a residue
  bool takes(std::size_t form) const { return ((residues >> (form % static_cast<std::size_t>(stride))) & 1u) != 0; }
};

std::string surface_name(const ::testing::TestParamInfo<Surface>& p) {
  if (p.param.iscsi) return std::string("zvitcli_") + name_of(p.param.shape);
  std::string name = std::string("zvfccli_") + name_of(p.param.shape);
  for (int r = 0; r < p.param.stride; ++r)
    if (((p.param.residues >> r) & 1u) != 0) name += "_" + std::to_string(r);
  return name + "of" + std::to_string(p.param.stride);
}

// A command line's start costs a tenth of a second of the sanitizer lane
// on a host without Fibre Channel ports, half a second on the 25xx board
// alone and a second and a half on the demo host and the host without
// iSCSI ports (each of their dozen ports is read): every Fibre Channel
// form on every shape, near 1,500 command lines and 1,200 CPU seconds, is
// the run with ZV_ALL_FORMS_FULL set. Every run takes each shape and each
// form twice, once on a host with Fibre Channel ports and once on one
// without: in turn, an eighth of the forms on the demo host and one on
// the host without iSCSI ports (both have every port of the demo's
// boards), three eighths on each small board, and half of the forms on the
// host without Fibre Channel ports and half on the one without adapters.
// The iSCSI surface runs whole on every shape always.
bool full_surface() {
  const char* v = std::getenv("ZV_ALL_FORMS_FULL");
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

// Under the 32-bit lane's emulator a command line's start costs many times
// the native one: the whole surface is the native lane's.
bool emulated() {
  const char* e = std::getenv("ZV_TEST_EMULATOR");
  return e != nullptr && *e != '\0';
}

std::vector<Surface> surfaces() {
  std::vector<Surface> out;
  if (emulated()) return out;
  const auto fc = [&out](Shape s, int stride, unsigned residues) { out.push_back({false, s, stride, residues}); };
  const auto iscsi = [&out](Shape s) { out.push_back({true, s, 1, 1u}); };
  if (full_surface()) {
    for (int r = 0; r < 4; ++r)
      for (Shape s : {Shape::demo, Shape::no_iscsi, Shape::only_25xx, Shape::only_engine, Shape::no_fc,
                      Shape::no_adapter})
        fc(s, 4, 1u << r);
    for (Shape s : {Shape::demo, Shape::no_fc, Shape::only_25xx, Shape::only_engine, Shape::no_iscsi,
                    Shape::no_adapter})
      iscsi(s);
    return out;
  }
  // In the order that spreads the cost over the test's four shards (a
  // test's shard is its place among all the program's tests, modulo four;
  // the eight tests above come first, the one of the hosts without an
  // eligible port the costliest of them).
  iscsi(Shape::no_adapter);
  fc(Shape::demo, 8, 0b00000001u);
  fc(Shape::no_iscsi, 8, 0b00010000u);
  fc(Shape::only_25xx, 8, 0b01001010u);
  iscsi(Shape::only_25xx);
  fc(Shape::no_fc, 2, 0b10u);
  fc(Shape::only_engine, 8, 0b10100100u);
  fc(Shape::no_adapter, 2, 0b01u);
  for (Shape s : {Shape::only_engine, Shape::demo, Shape::no_fc, Shape::no_iscsi}) iscsi(s);
  return out;
}

// The rules every form over all ports keeps, on a host made for the test.
class SurfaceRules : public AllForms {
 protected:
  void SetUp() override {
    AllForms::SetUp();
    // The installation as a host has it, its version list and exit codes
    // too, and the NVRAM templates.
    for (const char* name : {"flashcfg.properties", "fctcli-exitcodes.txt", "agent.properties", "itcli.cfg"})
      install(name, zvtest::read_file(std::string(ZV_INSTALL_SOURCE) + "/" + name));
    install("adapters_adapter_provider.properties",
            zvtest::read_file(std::string(ZV_INSTALL_SOURCE) + "/adapters_adapter_provider.properties"));
    namespace fs = std::filesystem;
    const std::string dir = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI") + "/nvramdefs";
    for (const std::string& tree : {std::string(ZV_INSTALL_SOURCE) + "/nvramdefs", std::string(ZV_BUILT_NVRAMDEFS)}) {
      std::error_code ec;
      fs::copy(tree, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
      ASSERT_FALSE(ec) << tree << ": " << ec.message();
    }
    // Files of the forms: a whole flash's size that no family takes, rows of
    // a data file, a global NVRAM file's size, the installation's versions.
    zvtest::write_file(image_, "");
    ASSERT_EQ(truncate(image_.c_str(), 0x100000), 0);
    zvtest::write_file(data_, "Signature [0-FFFFFFFFh] = 5A5A5A5A\r\nChecksum [0-FFFFFFFFh] = 0\r\n");
    zvtest::write_file(global_, std::string(512, '\0'));
    zvtest::write_file(versions_, zvtest::read_file(std::string(ZV_INSTALL_SOURCE) + "/flashcfg.properties"));
  }

  // The host of the shape, in state directories of its own: one the text
  // forms run in, one the XML forms run in, so a form that changes the host
  // finds it in both as the forms before it left it.
  void use_shape(Shape s, const std::string& tag) {
    host_.reset();
    state_.reset();
    const std::string name = std::string(name_of(s)) + "-" + tag;
    text_state_ = dir_.file("state-text-" + name);
    xml_state_ = dir_.file("state-xml-" + name);
    state_.emplace("ZV_SIM_STATE", text_state_);
    zvtest::write_file(dir_.file(name + ".json"), shaped(s).dump());
    shaped_host_.emplace("ZV_SIM_HOST", dir_.file(name + ".json"));
  }
  static void state_in(const std::string& dir) { setenv("ZV_SIM_STATE", dir.c_str(), 1); }
  // One of the small hosts above, the same way.
  void use_fixture(Host h) {
    use(h);
    const std::string name = std::to_string(static_cast<int>(h));
    text_state_ = dir_.file("state-text-" + name);
    xml_state_ = dir_.file("state-xml-" + name);
  }

  std::vector<std::string> filled(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const std::string& w : words) {
      if (w == "@IMAGE") out.push_back(image_);
      else if (w == "@DATA") out.push_back(data_);
      else if (w == "@GLOBAL") out.push_back(global_);
      else if (w == "@VERSIONS") out.push_back(versions_);
      else if (w == "@HOSTS") out.push_back(hosts_);
      else if (w == "@SAVE") out.push_back(dir_.file("saved-" + std::to_string(++saves_)));
      else out.push_back(w);
    }
    return out;
  }

  // A Fibre Channel form, in text and as XML.
  void fc_form(const allforms::Form& form, bool fc_ports) {
    std::vector<std::string> words = filled(form.words);
    const std::string line = joined(words);
    Outcome text, xml;
    state_in(text_state_);
    zvtest::run_library_entry(ZVKAVICLI, ZVFCCLI, words, &text.out, &text.result, nullptr, zvtest::ChildEnd::quick);
    words.insert(words.begin(), "-x");
    state_in(xml_state_);
    zvtest::run_library_entry(ZVKAVICLI, ZVFCCLI, words, &xml.out, &xml.result, nullptr, zvtest::ChildEnd::quick);
    state_in(text_state_);
    // Text and document agree; the document is one, well-formed, ends with
    // the command's status and names each port once in one kind of place,
    // a port's status standing in the port's element.
    EXPECT_EQ(text.result, xml.result) << line << "\n" << text.out << "\n" << xml.out;
    EXPECT_EQ(count(xml.out, "<?xml"), 1) << line << "\n" << xml.out;
    EXPECT_EQ(zvtest::xml_error(xml.out), "") << line << "\n" << xml.out;
    EXPECT_EQ(zvtest::xml_document_fault(xml.out, xml.result), "") << line << "\n" << xml.out;
    EXPECT_LE(top_statuses(xml.out), 1) << line << ": a port's status outside its element\n" << xml.out;
    // A failure says why, a success shows what it did.
    EXPECT_FALSE(said_lines(text.out).empty()) << line << " (exit " << text.result << ") printed nothing";
    if (xml.result != 0) {
      std::string why;
      for (const zvtest::XmlElement& e : zvtest::xml_elements(xml.out))
        if (e.name == "ErrorMsg" && e.path.size() == 1) why = e.text;
      EXPECT_NE(why, "") << line << " (exit " << xml.result << ") gave no reason\n" << xml.out;
    }
    // No port: nothing was done, which is no success.
    if (!fc_ports) EXPECT_NE(text.result, 0) << line << "\n" << text.out;
    // Each port served once: its header once (the report shows a port in
    // each of its sections).
    if (!form.sections)
      for (const auto& [port, n] : port_mentions(text.out, std::regex("(?:^|\n)HBA Instance (\\d+): ")))
        EXPECT_EQ(n, 1) << line << ": HBA " << port << "\n" << text.out;
  }

  // An iSCSI form: it says what it did, on a host without iSCSI ports that
  // there is none, and names each port once.
  void iscsi_form(const allforms::Form& form, Shape s) {
    const std::vector<std::string> words = filled(form.words);
    const std::string line = joined(words);
    const Outcome o = run_iscsi(words);
    EXPECT_FALSE(said_lines(o.out).empty()) << line << " (exit " << o.result << ") printed nothing\n" << o.out;
    if (!has_iscsi_port(s) && form.words[0] != "-g") EXPECT_NE(o.result, 0) << line << "\n" << o.out;
    for (const char* pattern : {"(?:^|\n)inst (\\d+) \\*\\*\\*", "(?:^|\n)Loading iSCSI Instance: (\\d+) ",
                                "(?:^|\n) ?(\\d+)\\. HBA: "})
      for (const auto& [port, n] : port_mentions(o.out, std::regex(pattern)))
        EXPECT_EQ(n, 1) << line << ": port " << port << "\n" << o.out;
  }

  std::string image_ = dir_.file("image.bin");
  std::string data_ = dir_.file("rows.dat");
  std::string global_ = dir_.file("global.bin");
  std::string versions_ = dir_.file("versions.properties");
  std::string hosts_ = dir_.file("hosts.xml");
  int saves_ = 0;
  std::string text_state_, xml_state_;
  std::optional<fx::ScopedEnv> shaped_host_;
};

// The shapes the surface found on boards of the demo host, held on small
// hosts of those boards: a port's transceiver view and its failure in the
// port's element, the FEC reset of each port in its element, the EDC
// settings walk naming each port, the personality change saying why, the
// table and serdes walks and the manufacturing flash walk ending with their
// own status, the global NVRAM walk naming the port of each refusal and
// saying when no port has one, the update by the version list reading the
// installation's list, the FCoE engine's entry no second port, and the host
// report of a host without Fibre Channel ports failing as its text does.
TEST_F(SurfaceRules, TheShapesFoundOnTheDemoHostHoldOnItsBoards) {
  if (emulated()) GTEST_SKIP() << "the whole surface and its shapes are the native lane's";
  const struct {
    Host host;
    std::vector<std::string> words;
  } rows[] = {
      {Host::eight_gb, {"-dm", "all", "gen"}},
      {Host::eight_gb, {"-dm", "all", "details"}},
      {Host::eight_gb, {"-u", "all", "@IMAGE"}},
      {Host::eight_gb, {"-sp", "all", "@IMAGE"}},
      {Host::eight_gb, {"-gnvl", "all", "@GLOBAL"}},
      {Host::eight_gb, {"-b", "all", "-op", "0"}},
      {Host::two_32gb, {"-fec", "all", "--clear"}},
      {Host::two_32gb, {"-fec", "all", "--clear", "--ports"}},
      {Host::edc, {"-sfp", "all", "--info", "config"}},
      {Host::birch, {"-pc", "all", "--type", "fc"}},
      {Host::birch, {"-bch", "-zmfgoem", "all", "--sil", "@DATA"}},
      {Host::fcoe_engine, {"-i", "all", "--pci"}},
      {Host::fcoe_engine, {"-gnvl", "all", "@GLOBAL"}},
      {Host::fcoe_engine, {"-b", "all", "@IMAGE", "--25xx"}},
      {Host::fcoe_engine, {"-b", "all", "-op", "0"}},
      {Host::no_fc, {"-g"}},
  };
  std::optional<Host> current;
  for (const auto& row : rows) {
    if (current != row.host) use_fixture(row.host);
    current = row.host;
    SCOPED_TRACE(name_of(row.host));
    fc_form({row.words}, row.host != Host::no_fc);
  }
  // Each refusal of the global NVRAM file names its port.
  use_fixture(Host::eight_gb);
  Outcome o = run(filled({"-gnvl", "all", "@GLOBAL"}));
  EXPECT_THAT(o.out, HasSubstr("HBA instance 0 - ZV2562: ")) << o.out;
  EXPECT_THAT(o.out, HasSubstr("HBA instance 1 - ZV2562: ")) << o.out;
  // The version list of the installation is read below the system root.
  o = run({"-b", "all", "-op", "0"});
  EXPECT_THAT(o.out, Not(HasSubstr("Unable to open file"))) << o.out;
  EXPECT_THAT(o.out, HasSubstr("Unable to find matching entry in config file for this HBA (Instance 0")) << o.out;
}

class AllFormsSurface : public SurfaceRules, public ::testing::WithParamInterface<Surface> {};

TEST_P(AllFormsSurface, EveryFormSaysWhatItDid) {
  const Surface& p = GetParam();
  SCOPED_TRACE(name_of(p.shape));
  if (p.iscsi) {
    use_shape(p.shape, "iscsi");
    // The import reads a host file the host's ports were saved to; a host
    // without iSCSI ports has none to import into, whatever the file.
    if (has_iscsi_port(p.shape)) {
      const Outcome saved = run_iscsi({"-save", hosts_});
      ASSERT_EQ(saved.result, 0) << saved.out;
    } else {
      zvtest::write_file(hosts_, "");
    }
    for (const allforms::Form& f : allforms::iscsi_forms()) iscsi_form(f, p.shape);
    return;
  }
  use_shape(p.shape, std::to_string(p.residues));
  const std::vector<allforms::Form> forms = allforms::fc_forms();
  for (std::size_t i = 0; i < forms.size(); ++i)
    if (p.takes(i)) fc_form(forms[i], has_fc_port(p.shape));
}

INSTANTIATE_TEST_SUITE_P(Hosts, AllFormsSurface, ::testing::ValuesIn(surfaces()), surface_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AllFormsSurface);

// The iSCSI list holds every form of the help that serves every port: one
// that names no port, leaves it out or takes ALL; the commands that serve no
// port at all are known by name.
TEST_F(AllForms, TheIscsiListHoldsEveryFormOfTheHelpOverAllPorts) {
  use(Host::no_fc);
  const Outcome help = run_iscsi({"-h"});
  std::set<std::string> listed;
  for (const allforms::Form& f : allforms::iscsi_forms()) listed.insert(joined(f.words));
  const std::set<std::string> no_port = {"-h", "-ei", "-ver", "-sdmrc"};
  int forms = 0;
  for (const std::string& synopsis : helpforms::synopses(help.out)) {
    const bool one_port = synopsis.find(" <hba_port_inst>") != std::string::npos &&
                          synopsis.find("[<hba_port_inst>") == std::string::npos;
    const bool all = synopsis.find("all") != std::string::npos || synopsis.find("ALL") != std::string::npos ||
                     synopsis.find("<dest_ports>") != std::string::npos;
    if (one_port && !all) continue;
    ++forms;
    const std::string command = synopsis.substr(0, synopsis.find(' '));
    if (no_port.count(command) != 0) continue;
    bool found = false;
    for (const std::string& l : listed) found = found || l.rfind(command + " ", 0) == 0 || l == command;
    EXPECT_TRUE(found) << synopsis;
  }
  EXPECT_GE(forms, 8) << help.out;
}

}  // namespace
