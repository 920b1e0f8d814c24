// The command line's forms over all ports, each run as the outside program
// runs it (the library's entry in a child forked from the test) on simulated
// hosts of the test's own: a host of one 8 Gb board, one without a Fibre
// Channel port, one of the FCoE engine board alone, two 32 Gb boards, an EDC
// board beside an 8 Gb one, a Birch board. An all form says what it did:
// each port it served once, each failure, and when no port takes it a
// message with a code of its own; its exit code and the XML document's last
// status say the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "built.h"
#include "library_child.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "text_words.h"
#include "xml_check.h"
#include "zv/paths.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"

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
  const std::string out = both({"-pc", "all", "--type", "fc"}, 803, "Change not needed", "");
  EXPECT_EQ(count(out, "Change not needed"), 1) << out;
}

}  // namespace
