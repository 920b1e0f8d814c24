// A port's NVRAM saved through the outside command line on the demo host
// loads back on that port and leaves its NVRAM byte for byte as it was; a
// second save writes the same file. The installation's templates are the
// ones the build writes from the simulator's NVRAM defaults; its adapter list
// supports the boards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "built.h"
#include "program.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "xml_check.h"
#include "zv/paths.h"
#include "zvsim/memories.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

class DemoNvramRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zvtest::remove_fc_semaphores_at_exit();
    const std::string install = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
    zvtest::make_dirs(install);
    zvtest::write_file(install + "/tfcli.properties", "node.app.core.messages.disable=1\n");
    fs::copy_file(ZV_INSTALLED_ADAPTERS, install + "/adapters_adapter_provider.properties",
                  fs::copy_options::overwrite_existing);
    fs::copy(ZV_INSTALLED_NVRAMDEFS, install + "/nvramdefs",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  static int fccli(const std::vector<std::string>& words, std::string* out) {
    return zvtest::run_program(ZVFCCLI, words, out);
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(DemoNvramRoundTrip, EveryFibreChannelBoardKindLoadsItsOwnSaveBack) {
  struct Port {
    const char* instance;
    std::uint64_t host_no;  // the simulator's name of the port
    const char* model;
  };
  const Port ports[] = {{"0", 2, "ZV2562"}, {"3", 4, "ZV2772"}, {"5", 6, "ZV8262"}, {"7", 9, "ZV8432"}};
  zvtest::TempDir dir("roundtrip");
  for (const Port& p : ports) {
    SCOPED_TRACE(p.model);
    const std::vector<std::uint8_t> before = zvsim::read_memory(p.host_no, zvsim::Memory::nvram);
    const std::string first = dir.file(std::string("first") + p.instance + ".dat");
    const std::string second = dir.file(std::string("second") + p.instance + ".dat");
    std::string out;
    ASSERT_EQ(fccli({"-r", p.instance, "save", first}, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr("HBA Parameters saved successfully"));

    ASSERT_EQ(fccli({"-r", p.instance, first}, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr(p.model));
    EXPECT_THAT(out, HasSubstr("HBA Parameters update complete."));
    EXPECT_EQ(zvsim::read_memory(p.host_no, zvsim::Memory::nvram), before);

    ASSERT_EQ(fccli({"-r", p.instance, "save", second}, &out), 0) << out;
    EXPECT_EQ(zvtest::read_file(second), zvtest::read_file(first));
  }
}

// The manufacturing NVRAM load skips a field whose size the template does
// not give: the converged port's NVRAM from its own saved template with such
// a line is what the template without it gives.
TEST_F(DemoNvramRoundTrip, AManufacturingLoadSkipsAFieldOfNoSize) {
  constexpr std::uint64_t kHostNo = 6;  // instance 5, the converged board's first FCoE port
  zvtest::TempDir dir("mfgload");
  const std::string saved = dir.file("saved.dat");
  std::string out;
  ASSERT_EQ(fccli({"-r", "5", "save", saved}, &out), 0) << out;
  std::string text = zvtest::read_file(saved);
  const std::size_t fields = text.find("\r\nIdentifier");
  ASSERT_NE(fields, std::string::npos);
  text.insert(fields + 2, "Unbounded field with no range [ ] = 0\r\n");
  const std::string unsized = dir.file("unsized.dat");
  zvtest::write_file(unsized, text);

  ASSERT_EQ(fccli({"-zmfgoem", "5", "--fnl", unsized, "-k7x"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Success"));
  const std::vector<std::uint8_t> with = zvsim::read_memory(kHostNo, zvsim::Memory::nvram);
  ASSERT_EQ(fccli({"-zmfgoem", "5", "--fnl", saved, "-k7x"}, &out), 0) << out;
  EXPECT_EQ(zvsim::read_memory(kHostNo, zvsim::Memory::nvram), with);
}

// Each port of an NVRAM report in XML is one adapter element that names the
// port once; a port whose update failed asks for no reboot, one whose
// update was written does.
TEST_F(DemoNvramRoundTrip, XmlReportsNameEachPortOnceAndAskARebootOnlyOfAWrite) {
  zvtest::TempDir dir("xmlreports");
  const struct {
    std::vector<std::string> words;
    int failures;   // ports that must report a failure, at least
    int successes;  // and a success
  } cases[] = {
      // The global template is missing: the port's report is a failure.
      {{"-x", "-gnvl", "0", dir.file("missing.dat")}, 1, 0},
      // The defaults of the converged board's BIOS image do not match its
      // IDs; the Fibre Channel boards' do.
      {{"-x", "-n", "all", "default"}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[1]);
    std::string out;
    fccli(c.words, &out);
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    int failures = 0, successes = 0;
    for (std::size_t at = out.find("\t<HBA>\n"); at != std::string::npos; at = out.find("\t<HBA>\n", at + 1)) {
      const std::string port = out.substr(at, out.find("\t</HBA>", at) - at);
      EXPECT_EQ(count(port, "<HBA Port="), 1) << port;
      if (port.find("<Status> 1 </Status>") != std::string::npos) {
        ++failures;
        EXPECT_THAT(port, HasSubstr("<Reboot> 0 </Reboot>"));
      } else {
        ++successes;
        EXPECT_THAT(port, HasSubstr("<Status> 0 </Status>\n    <Reboot> 1 </Reboot>"));
      }
    }
    EXPECT_GE(failures, c.failures) << out;
    EXPECT_GE(successes, c.successes) << out;
  }
}

// A restore of one port that failed (the converged board's BIOS defaults do
// not match its IDs) writes nothing and asks for no reboot, in both XML
// forms, as the all-ports restore does.
TEST_F(DemoNvramRoundTrip, AFailedRestoreOfOnePortAsksNoReboot) {
  constexpr std::uint64_t kConvergedHost = 6;
  const std::vector<std::uint8_t> before = zvsim::read_memory(kConvergedHost, zvsim::Memory::nvram);
  for (const char* format : {"-x", "-x2"}) {
    SCOPED_TRACE(format);
    std::string out;
    EXPECT_EQ(fccli({format, "-n", "5", "default"}, &out), 10) << out;
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    EXPECT_THAT(out, HasSubstr("<Status> 1 </Status>\n    <ErrorMsg> Adapter subsystem vendor/device id mismatched "
                               "(HBA instance 5 - ZV8262)! </ErrorMsg>\n    <Reboot> 0 </Reboot>"));
    EXPECT_EQ(zvsim::read_memory(kConvergedHost, zvsim::Memory::nvram), before);
  }
}

// A parameter some ports' tables refuse: the change is refused before any
// port is written, with the refusal's code (60) and message, in text and in
// XML alike; the ports that would take it keep their NVRAM.
TEST_F(DemoNvramRoundTrip, AParameterOnePortRefusesWritesNoPort) {
  constexpr std::uint64_t kFirstHost = 2;
  const std::vector<std::uint8_t> before = zvsim::read_memory(kFirstHost, zvsim::Memory::nvram);
  std::string out;
  EXPECT_EQ(fccli({"-n", "all", "ET", "77"}, &out), 60) << out;
  EXPECT_THAT(out, Not(HasSubstr("Changes have been saved")));
  // The first port that refuses it names it.
  EXPECT_THAT(out, HasSubstr("Invalid HBA parameter setting for HBA instance 3 (ExecutionThrottle=77)!"));
  EXPECT_EQ(zvsim::read_memory(kFirstHost, zvsim::Memory::nvram), before);
  std::string xml;
  EXPECT_EQ(fccli({"-x", "-n", "all", "ET", "77"}, &xml), 60) << xml;
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  EXPECT_THAT(xml, HasSubstr("<Status> 1 </Status>\n    <ErrorMsg> Unable to update all adapter ports (0 out of"));
  EXPECT_EQ(zvsim::read_memory(kFirstHost, zvsim::Memory::nvram), before);
}

// A parameter every physical port takes: the walk updates each of them and
// succeeds; the virtual port, which has no NVRAM of its own, is not tried.
TEST_F(DemoNvramRoundTrip, AllPortsSkipTheVirtualPort) {
  std::string out;
  EXPECT_EQ(fccli({"-n", "all", "LR", "9"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("Changes have been saved to HBA instance 0."));
  EXPECT_THAT(out, HasSubstr("Changes have been saved to HBA instance 1."));
  EXPECT_THAT(out, Not(HasSubstr("Instance 2)")));
  EXPECT_THAT(out, Not(HasSubstr("HBA instance 2")));
  std::string xml;
  EXPECT_EQ(fccli({"-x", "-n", "all", "LR", "9"}, &xml), 0) << xml;
  EXPECT_EQ(zvtest::xml_error(xml), "") << xml;
  EXPECT_THAT(xml, HasSubstr("<Status> 0 </Status>")) << xml;
}

}  // namespace
