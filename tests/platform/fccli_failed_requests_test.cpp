// The Fibre Channel command line on the demo host, run through the launcher
// while one driver request fails: a change lands on the port the user named
// or nowhere, a port that could not be loaded is said, a value that could
// not be read is not shown as one, and the exit code, the XML status and the
// words agree with what the host holds afterwards.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "built.h"
#include "failure_matrix.h"
#include "launcher_smoke.h"
#include "tempdir.h"
#include "xml_check.h"
#include "zv/paths.h"
#include "zvsim/faults.h"
#include "zvsim/host.h"
#include "zvsim/memories.h"
#include "zvsim/state.h"

namespace {

namespace mx = zvtest::matrix;
using zvsim::Channel;
using zvsim::Faults;

// Driver requests: a port's host number, its node, its extended port data, a
// firmware reset, the board temperature; the converged port's identity and
// its adapter's running versions.
constexpr std::uint64_t kHostNumber = 17;
constexpr std::uint64_t kPortNode = 18;
constexpr std::uint64_t kPortData = 55;
constexpr std::uint64_t kReset = 27;
constexpr std::uint64_t kBoardTemperature = 39;
constexpr std::uint64_t kCnaIdentity = 16;
constexpr std::uint64_t kCnaVersions = 17;
constexpr std::uint64_t kLoopback = 38;
constexpr std::uint64_t kDiscoveredTarget = 34;

// The 2742 adapter, instance 8 and 9 of the demo host: its files carry its
// serial number, its ports' entries of the driver's store their function.
constexpr const char* k2742 = "ZV27G70007";
constexpr const char* k2742Functions = "fc27e-";

struct Outcome {
  int code = -1;
  std::string out, err;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A fault on one request: every call from its next on, or `times` calls
// after `after` normal ones.
struct Fault {
  Channel channel = Channel::fc;
  std::uint64_t request = 0;
  std::uint32_t after = 0;
  std::optional<std::uint32_t> times;
};

Fault every_call(Channel channel, std::uint64_t request) { return {channel, request, 0, std::nullopt}; }

class FailedRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    zvtest::install_installation_files();
    // The host composed, its memories made, before the first state is read:
    // the simulator makes them on first use.
    const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
    for (const zvsim::Adapter& a : host->adapters) zvsim::read_flash(a, 0, 1);
    for (const zvsim::FcPort& p : host->fc_ports)
      for (zvsim::Memory m : {zvsim::Memory::nvram, zvsim::Memory::vpd}) {
        try {
          zvsim::read_memory(p.host_no, m);
        } catch (const std::exception&) {
          // A port without that memory.
        }
      }
  }
  void TearDown() override { Faults::reset(); }

  static std::string state_dir() { return zv::sys_path("/var/tmp/zvsim"); }
  static mx::State state() { return mx::read_state(state_dir()); }
  // The driver's store: one file, an entry per port.
  static std::string store_path() { return state_dir() + "/store.json"; }
  static nlohmann::json store() {
    const std::string text = zvtest::read_file(store_path());
    return text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text);
  }
  // The store's entries that differ between two reads, by name.
  static std::vector<std::string> changed_entries(const nlohmann::json& before, const nlohmann::json& after) {
    std::vector<std::string> names;
    for (const auto& [name, value] : after.items())
      if (!before.contains(name) || before.at(name) != value) names.push_back(name);
    for (const auto& [name, value] : before.items())
      if (!after.contains(name)) names.push_back(name);
    return names;
  }

  // The words run once through the launcher with the fault set, which is
  // cleared afterwards.
  static Outcome zvfccli(const std::vector<std::string>& words, const std::optional<Fault>& fault = std::nullopt) {
    Faults::reset();
    if (fault) {
      zvsim::CallbackFault f;
      f.status = 1;
      f.after = fault->after;
      f.times = fault->times;
      Faults::set(fault->channel, fault->request, f);
    }
    const zvtest::LauncherRun r = zvtest::run_launcher(ZVFCCLI, words);
    Faults::reset();
    Outcome run;
    run.code = r.status != -1 && WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1;
    run.out = r.out;
    run.err = r.err;
    return run;
  }

  // The files of the host that differ between two states, by path.
  static std::vector<std::string> changed(const mx::State& before, const mx::State& after) {
    std::vector<std::string> paths;
    for (const auto& [path, file] : after) {
      const auto it = before.find(path);
      if (it == before.end() || !(it->second == file)) paths.push_back(path);
    }
    for (const auto& [path, file] : before)
      if (after.count(path) == 0) paths.push_back(path);
    return paths;
  }
};

// With the second port's host number not given once while the ports load,
// that port is left out, said on standard error, and every port after it
// keeps its instance number: a change lands on the port named or nowhere.
TEST_F(FailedRequests, APortThatCannotBeLoadedLeavesTheOthersTheirNumbers) {
  const Fault second_port_undescribed{Channel::fc, kHostNumber, 1, 1};
  const char* const left_out = "HBA instance 1 is left out";
  struct Case {
    std::vector<std::string> words;
    int code;
    const char* says;
    bool changes_2742;  // else nothing changes
  } cases[] = {
      // The FCoE engine refuses the data rate, as it does without a fault;
      // before, the 2742 took instance 7 and its data rate was set.
      {{"-n", "7", "DR", "4"}, 65, "Unable to apply new settings to HBA instance 7 (ZV8432)", false},
      {{"-n", "1", "DR", "4"}, 8, "Unable to locate the specified HBA!", false},
      {{"-n", "8", "DR", "4"}, 0, "Changes have been saved to HBA instance 8", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    const mx::State before = state();
    const nlohmann::json store_before = store();
    const Outcome r = zvfccli(c.words, second_port_undescribed);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    EXPECT_TRUE(has(r.out, c.says)) << r.out;
    EXPECT_TRUE(has(r.err, left_out)) << r.err;
    const std::vector<std::string> files = changed(before, state());
    if (!c.changes_2742) {
      EXPECT_EQ(mx::state_difference(before, state()), "");
      continue;
    }
    EXPECT_FALSE(files.empty()) << "the named port's change was made";
    for (const std::string& path : files) {
      if (path != "store.json") {
        EXPECT_TRUE(has(path, k2742)) << path << " changed";
        continue;
      }
      for (const std::string& entry : changed_entries(store_before, store()))
        EXPECT_EQ(entry.rfind(k2742Functions, 0), 0u) << "the store's entry " << entry << " changed";
    }
    EXPECT_EQ(zvfccli({"-n", "8", "DR", "2"}).code, 0) << "put back";
  }
  // The listing says which ports it has: the left-out one is not among them.
  const Outcome listing = zvfccli({"-g"}, second_port_undescribed);
  EXPECT_EQ(listing.code, 0);
  EXPECT_TRUE(has(listing.out, "WWPN 21-00-02-5A-1E-E7-00-00 (HBA instance  8)")) << listing.out;
  EXPECT_FALSE(has(listing.out, "21-00-02-5A-1E-A1-00-01")) << listing.out;
  EXPECT_TRUE(has(listing.err, left_out)) << listing.err;
}

// A port whose port data cannot be read while loading is no port of zeros:
// it is left out and said, and nothing is stored under a name of zeros.
TEST_F(FailedRequests, APortWhoseNamesCannotBeReadIsLeftOut) {
  // One read per port while loading, in instance order: the ninth is the
  // 2742's first port.
  const Fault port_8_unread{Channel::fc, kPortData, 8, 1};
  const char* const said = "Fibre Channel HBA instance 8 could not be loaded: its port properties cannot be read";
  const mx::State before = state();
  const Outcome alias = zvfccli({"-pa", "8", "matrix-port"}, port_8_unread);
  EXPECT_EQ(alias.code, 8) << alias.out << alias.err;
  EXPECT_TRUE(has(alias.out, "Unable to locate the specified HBA!")) << alias.out;
  EXPECT_TRUE(has(alias.err, said)) << alias.err;
  EXPECT_EQ(mx::state_difference(before, state()), "");
  for (const std::vector<std::string>& words : {std::vector<std::string>{"-g"}, {"-z", "1"}}) {
    const Outcome r = zvfccli(words, port_8_unread);
    EXPECT_FALSE(has(r.out, "WWPN 00-00-00-00-00-00-00-00")) << words[0] << "\n" << r.out;
    EXPECT_TRUE(has(r.err, said)) << words[0] << "\n" << r.err;
  }
}

// The converged port's running firmware version unread is not known, not
// 00.00.00, and the report fails with the reason in text and in XML.
TEST_F(FailedRequests, AnUnreadFirmwareVersionIsNoVersionOfZeros) {
  const Fault versions_unread = every_call(Channel::cna, kCnaVersions);
  const char* const reason = "Unable to read the running firmware versions of this HBA (Instance 10)!";
  const Outcome text = zvfccli({"-cna", "10", "--geninfo"}, versions_unread);
  EXPECT_NE(text.code, 0) << text.out;
  EXPECT_TRUE(has(text.out, "CNA FW Version                 : N/A")) << text.out;
  EXPECT_FALSE(has(text.out, "00.00.00")) << text.out;
  EXPECT_TRUE(has(text.out, reason)) << text.out;
  const Outcome xml = zvfccli({"-x", "-cna", "10", "--geninfo"}, versions_unread);
  EXPECT_EQ(xml.code, text.code);
  EXPECT_EQ(zvtest::xml_error(xml.out), "") << xml.out;
  EXPECT_TRUE(has(xml.out, "<Status> 1 </Status>")) << xml.out;
  EXPECT_TRUE(has(xml.out, reason)) << xml.out;
  EXPECT_FALSE(has(xml.out, "MPIFwVersion")) << xml.out;
  // Read, the version shows and the report succeeds.
  const Outcome read = zvfccli({"-cna", "10", "--geninfo"});
  EXPECT_EQ(read.code, 0) << read.out;
  EXPECT_TRUE(has(read.out, "CNA FW Version                 : 01.")) << read.out;
}

// A settings change written whole whose reset then failed is saved, and
// says so, rather than that nothing was updated; the port reads back the
// change.
TEST_F(FailedRequests, ASettingsChangeWrittenBeforeItsResetFailedSaysItWasSaved) {
  const Outcome r = zvfccli({"-n", "3", "DR", "4"}, every_call(Channel::fc, kReset));
  EXPECT_NE(r.code, 0) << r.out;
  EXPECT_TRUE(has(r.out, "Changes have been saved to HBA instance 3, but the reset that applies them failed!")) << r.out;
  EXPECT_FALSE(has(r.out, "Unable to update HBA Parameters")) << r.out;
  const Outcome shown = zvfccli({"-c", "3"});
  EXPECT_TRUE(has(shown.out, "Data Rate                      : 8 Gbps")) << shown.out;
  EXPECT_EQ(zvfccli({"-n", "3", "DR", "2"}).code, 0) << "put back";
}

// Walks over every adapter or every section: a row or section that says it
// failed fails the run, and one with nothing to read says so without an
// error.
TEST_F(FailedRequests, AWalkFailsWhereASectionFailedAndOnlyThere) {
  // Boards without a temperature sensor have nothing to read: no error row.
  const Outcome all = zvfccli({"-tm"});
  EXPECT_EQ(all.code, 0) << all.out;
  EXPECT_FALSE(has(all.out, "Error (")) << all.out;
  EXPECT_TRUE(has(all.out, "N/A           80 N/A")) << all.out;
  const Outcome unread = zvfccli({"-tm"}, every_call(Channel::fc, kBoardTemperature));
  EXPECT_NE(unread.code, 0) << unread.out;
  EXPECT_TRUE(has(unread.out, "Error (Unable to read temperature)")) << unread.out;

  // The converged section of the whole report, its identity unread.
  const Fault identity_unread = every_call(Channel::cna, kCnaIdentity);
  const Outcome report = zvfccli({"-z", "5"}, identity_unread);
  EXPECT_TRUE(has(report.out, "Unable to read the FCoE information of this HBA (Instance 5)!")) << report.out;
  EXPECT_NE(report.code, 0);
  const Outcome xml = zvfccli({"-x", "-z", "5"}, identity_unread);
  EXPECT_EQ(xml.code, report.code);
  EXPECT_EQ(zvtest::xml_error(xml.out), "") << xml.out;
  EXPECT_TRUE(has(xml.out, "<ErrorMsg> Unable to read the FCoE information of this HBA (Instance 5)! </ErrorMsg>"))
      << xml.out;
  EXPECT_EQ(zvfccli({"-z", "5"}).code, 0) << "every section read";
}

// A continuous loopback test whose standard input is at its end or closed
// can get no abort key: it ends after its first pass with that pass's
// outcome, in text and in XML. The loopback request fails from its third
// call and the test stops on an error, so a loop that did not end there
// stops at its third pass with a failure instead of running for ever.
TEST_F(FailedRequests, AContinuousTestEndsWhenItsInputHasEnded) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    bool closed;
  } cases[] = {
      {"input at its end", {"-kl", "0", "TC", "0", "OE", "1"}, false},
      {"input closed", {"-kl", "0", "TC", "0", "OE", "1"}, true},
      {"input closed, XML", {"-x", "-kl", "0", "TC", "0", "OE", "1"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Faults::reset();
    zvsim::CallbackFault backstop;
    backstop.status = 1;
    backstop.after = 2;
    Faults::set(Channel::fc, kLoopback, backstop);
    const zvtest::LauncherRun r = c.closed ? zvtest::run_launcher_input_closed(ZVFCCLI, c.words)
                                           : zvtest::run_launcher(ZVFCCLI, c.words);
    const std::uint64_t passes = Faults::calls(Channel::fc, kLoopback);
    Faults::reset();
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out << r.err;
    EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.out << r.err;
    EXPECT_EQ(passes, 1u);
    if (c.words[0] == "-x") {
      EXPECT_EQ(zvtest::xml_error(r.out), "") << r.out;
      EXPECT_TRUE(has(r.out, "<Status> 0 </Status>")) << r.out;
    } else {
      EXPECT_TRUE(has(r.out, "Finished 1 iterations")) << r.out;
    }
  }
}

// A port whose discovered targets could not all be read while loading has
// no list of its targets: every listing, lookup, beacon or test of them
// says they could not be read and fails, in text and in XML, with nothing
// changed, instead of showing or taking fewer or none;
// the other ports are listed as before, and the failure is no "No
// compatible HBA(s)".
TEST_F(FailedRequests, TargetsTheLoadCouldNotReadAreSaidUnread) {
  // The first target read while loading: port 0's first target.
  const Fault first_target_unread{Channel::fc, kDiscoveredTarget, 0, 1};
  const char* const said = "Unable to read the targets of HBA (Instance 0)!";
  struct Case {
    std::vector<std::string> words;
  } cases[] = {
      {{"-t", "0"}},
      {{"-x", "-t", "0"}},
      {{"-t", "0", "21-00-02-5A-1E-30-00-00"}},
      {{"-x2", "-t", "0", "21-00-02-5A-1E-30-00-00"}},
      {{"-l", "0"}},
      {{"-x", "-l", "0"}},
      {{"-t", "all"}},
      {{"-x", "-t", "all"}},
      {{"-tb", "0", "21-00-02-5A-1E-10-00-00", "1"}},
      {{"-x", "-kr", "0"}},
      {{"-z", "0"}},
      {{"-x", "-z", "0"}},
      {{"-x2", "-z", "0"}},
  };
  // The simulator makes the port's transceiver memories when first read:
  // made before the first state is taken.
  ASSERT_EQ(zvfccli({"-z", "0"}).code, 0);
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    SCOPED_TRACE(name);
    const mx::State before = state();
    const Outcome r = zvfccli(c.words, first_target_unread);
    EXPECT_EQ(r.code, 250) << r.out << r.err;
    EXPECT_EQ(mx::state_difference(before, state()), "");
    EXPECT_TRUE(has(r.out, said)) << r.out;
    EXPECT_FALSE(has(r.out, "DeviceStatus=")) << r.out;
    EXPECT_FALSE(has(r.out, "Status                         : Online")) << r.out;
    EXPECT_FALSE(has(r.out, "No compatible HBA")) << r.out;
    if (c.words[0][1] == 'x') {
      EXPECT_EQ(zvtest::xml_error(r.out), "") << r.out;
      EXPECT_TRUE(has(r.out, "<Status> 1 </Status>")) << r.out;
      EXPECT_TRUE(has(r.out, std::string("<ErrorMsg> ") + said + " </ErrorMsg>")) << r.out;
    }
  }
  // The whole listing still shows every other port.
  const Outcome all = zvfccli({"-t", "all"}, first_target_unread);
  EXPECT_TRUE(has(all.out, "No fabric attached devices on selected HBA (Instance 3)!")) << all.out;
  // Read whole, the port's targets are listed.
  const Outcome read = zvfccli({"-t", "0"});
  EXPECT_EQ(read.code, 0) << read.out;
  EXPECT_TRUE(has(read.out, "Status                         : Online")) << read.out;
}

// The two-port 25xx adapter's flash (instances 0 and 1) holds both ports'
// parts: the update through the first port writes the second port's VPD
// too. With the second port left out by the load, an update through the
// first would leave that part old and say it was complete: it writes
// nothing, says which port could not be loaded and fails, in text and XML.
// A port left out that is known to be another adapter's stops nothing.
TEST_F(FailedRequests, ASharedFlashIsNotWrittenWithoutAPortOfItsAdapter) {
  const std::string dir = zv::sys_path("/var/tmp/shared-flash");
  zvtest::make_dirs(dir);
  const std::string image = dir + "/flash.bin";
  ASSERT_EQ(zvfccli({"-b", "0", "save", image}).code, 0);
  const std::shared_ptr<const zvsim::Host> host = zvsim::current_host();
  const zvsim::Adapter* adapter = nullptr;
  for (const zvsim::Adapter& a : host->adapters)
    if (a.serial == "ZV25A10001") adapter = &a;
  ASSERT_NE(adapter, nullptr);
  // The versions the second port's VPD keeps: an update through the first
  // port rewrites them.
  constexpr std::uint64_t kSecondPortVpd = 0x120400;
  const std::vector<std::uint8_t> second_vpd = zvsim::read_flash(*adapter, kSecondPortVpd, 0x200);
  const auto driver_ports = static_cast<std::uint32_t>(host->fc_ports.size());
  const std::string refused = "Flash update refused on this HBA (Instance 0 - ZV2562): HBA instance 1 could not be "
                              "loaded and ";
  const std::string shared = " a port of this adapter; the flash they share would be left partly updated!";
  struct Case {
    const char* what;
    Fault fault;
    const char* left_out;
    const char* is;  // how the refusal names the port; null: no refusal
  } cases[] = {
      {"its host number not given", {Channel::fc, kHostNumber, 1, 1}, "HBA instance 1 is left out", "may be"},
      {"its node not described", {Channel::fc, kPortNode, 1, 1}, "HBA instance 1 is left out", "may be"},
      {"its port data unread", {Channel::fc, kPortData, 1, 1},
       "Fibre Channel HBA instance 1 could not be loaded: its port properties cannot be read", "is"},
      // The library describes every port; the engine's own read of the
      // second port's node (after one per port, then the first port's) fails:
      // its PCI device names its adapter.
      {"its node unread after its chip", {Channel::fc, kPortNode, driver_ports + 1, 1},
       "Fibre Channel HBA instance 1 could not be loaded: its node properties cannot be read", "is"},
      {"the 2742's port data unread", {Channel::fc, kPortData, 8, 1},
       "Fibre Channel HBA instance 8 could not be loaded: its port properties cannot be read", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const mx::State before = state();
    const Outcome text = zvfccli({"-b", "0", image}, c.fault);
    EXPECT_TRUE(has(text.err, c.left_out)) << text.err;
    if (c.is == nullptr) {
      EXPECT_EQ(text.code, 0) << text.out << text.err;
      EXPECT_TRUE(has(text.out, "Flash update complete.")) << text.out;
      EXPECT_NE(zvsim::read_flash(*adapter, kSecondPortVpd, 0x200), second_vpd) << "both ports' parts written";
      continue;
    }
    const std::string said = refused + c.is + shared;
    EXPECT_EQ(text.code, 34) << text.out << text.err;
    EXPECT_TRUE(has(text.out, said)) << text.out;
    EXPECT_FALSE(has(text.out, "Flash update complete")) << text.out;
    EXPECT_EQ(mx::state_difference(before, state()), "");
    const Outcome xml = zvfccli({"-x", "-b", "0", image}, c.fault);
    EXPECT_EQ(xml.code, text.code);
    EXPECT_EQ(zvtest::xml_error(xml.out), "") << xml.out;
    EXPECT_EQ(zvtest::xml_document_fault(xml.out, xml.code), "") << xml.out;
    EXPECT_TRUE(has(xml.out, "<ErrorMsg> " + said + " </ErrorMsg>")) << xml.out;
    EXPECT_EQ(mx::state_difference(before, state()), "");
  }
  // The 2742's flash, written through its first port (instance 8), with its
  // second port (instance 9) left out: the 27xx family's flow refuses alike,
  // before it reads the file.
  const mx::State before = state();
  const Outcome r = zvfccli({"-b", "8", image}, Fault{Channel::fc, kPortData, 9, 1});
  EXPECT_TRUE(has(r.err, "Fibre Channel HBA instance 9 could not be loaded")) << r.err;
  EXPECT_EQ(r.code, 34) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "HBA instance 9 could not be loaded and is a port of this adapter;")) << r.out;
  EXPECT_EQ(mx::state_difference(before, state()), "");
}

}  // namespace
