// End to end through the outside command-line program: it loads the main
// library by name, hands it writable copies of its words and exits with the
// library's result. A few command lines run the program itself; the rest run
// the library's entry as the program does, in a child forked from this test
// with the library already loaded, so each still starts from a fresh process
// without paying for a program start (under the 32-bit emulator most of a
// run's time).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "built.h"
#include "library_child.h"
#include "program.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "text_words.h"
#include "xml_check.h"
#include "zv/paths.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The program itself.
int program(const std::vector<std::string>& words, std::string* out) { return zvtest::run_program(ZVFCCLI, words, out); }

int fccli(const std::vector<std::string>& words, std::string* out) {
  return zvtest::run_library_entry(ZVKAVICLI, ZVFCCLI, words, out);
}

TEST(LauncherTest, CommandLines) {
  struct Case {
    std::vector<std::string> words;
    int result;
    const char* output;  // the whole output, or null for an XML document
    const char* message;
  } cases[] = {
      {{}, 0, "Option is currently disabled!\n", nullptr},
      {{"int"}, 0, "Option is currently disabled!\n", nullptr},
      {{"-x", "-foo"}, 134, nullptr, "<ErrorMsg> Unrecognized command line option! </ErrorMsg>"},
      {{"-x2", "-kl", "0"}, 136, nullptr, "<ErrorMsg> Option is currently disabled! </ErrorMsg>"},
      {{"-h", "-x"}, 0, "Online help is not available with XML output!\n", nullptr},
      {{"-x", "-h"}, 0, "Online help is not available with XML output!\n", nullptr},
      {{"-o"}, 134, "Option requires additional input(s)!\n", nullptr},
      {{"-ii"}, 134, "Unrecognized command line option!\n", nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    const std::string name = c.words.empty() ? "(none)" : c.words[0] + " ...";
    EXPECT_EQ(fccli(c.words, &out), c.result) << name << "\n" << out;
    if (c.output != nullptr) {
      // A parse error or help is followed by the usage text.
      EXPECT_THAT(out, ::testing::StartsWith(c.output)) << name;
      EXPECT_EQ(out.find("Usage: tcli [options]\n") != std::string::npos, c.result != 0 || c.words.size() == 2)
          << name;
    } else {
      EXPECT_EQ(zvtest::xml_error(out), "") << name << "\n" << out;
      EXPECT_EQ(out.find("<?xml"), out.rfind("<?xml")) << name;
      EXPECT_THAT(out, HasSubstr("    <Status> 1 </Status>\n")) << name;
      EXPECT_THAT(out, HasSubstr(c.message)) << name;
    }
  }
}

TEST(LauncherTest, VersionAsXml) {
  std::string out;
  EXPECT_EQ(program({"-x", "-v"}, &out), 0);
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  EXPECT_THAT(out, HasSubstr("\t<Version>v2.2.0 Build 0 </Version>\n"));
  EXPECT_THAT(out, HasSubstr("    <Status> 0 </Status>\n"));
}

TEST(LauncherTest, OutputFilesAndArgumentFile) {
  zvtest::TempDir dir("fccli");
  std::string out;
  EXPECT_EQ(program({"-o", dir.file("report"), "-s", "-foo"}, &out), 134);
  EXPECT_EQ(out, "");
  EXPECT_EQ(zvtest::read_file(dir.file("report")), "");

  zvtest::make_dirs(zv::sys_path("/var/adm"));
  EXPECT_EQ(program({"-o", "system", "-s", "-foo"}, &out), 134);
  EXPECT_EQ(out, "");
  EXPECT_THAT(zvtest::read_file(zv::sys_path("/var/adm/messages")), HasSubstr(": Unrecognized command line option!\n"));

  zvtest::write_file(dir.file("args"), "-x\n-foo\r\n");
  EXPECT_EQ(program({"-f", dir.file("args"), "-ignored"}, &out), 134);
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  EXPECT_THAT(out, HasSubstr("<ErrorMsg> Unrecognized command line option! </ErrorMsg>"));

  // A file that names no command runs nothing, and says so.
  for (const char* text : {"", " \r\n\n", "--ports\n--25xx\n"}) {
    zvtest::write_file(dir.file("none"), text);
    out.clear();
    EXPECT_EQ(fccli({"-f", dir.file("none")}, &out), 134) << "\"" << text << "\"\n" << out;
    EXPECT_THAT(out, HasSubstr("Unable to find a command in file '" + dir.file("none") + "'!\n"));
    EXPECT_THAT(out, Not(HasSubstr("Option is currently disabled!")));
  }
}

}  // namespace

namespace {

using zvtest::count;

// The host report on the demo host: one document in each format, counting
// ports in the first and adapters in the second. The adapter listing that
// follows it in text mode prints nothing in XML mode.
// The installation's preferences keep the engine's log off the console, as
// an installed system's do.
// The Fibre Channel library's semaphore sets outlive its process: removed
// when the test program ends.
struct DemoHost : ::testing::Test {
  void SetUp() override { zvtest::remove_fc_semaphores_at_exit(); }
};

void install_preferences() {
  const std::string dir = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
  zvtest::make_dirs(dir);
  zvtest::write_file(dir + "/tfcli.properties", "node.app.core.messages.disable=1\n");
}

TEST_F(DemoHost, HostReport) {
  install_preferences();
  std::string out;
  program({"-g", "-x"}, &out);
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  EXPECT_EQ(count(out, "<?xml"), 1) << out;
  const int ports = count(out, "\t\t<HBA Port=\"");
  EXPECT_GT(ports, 1);
  EXPECT_THAT(out, HasSubstr("\t\t<NumOfHBA>" + std::to_string(ports) + "</NumOfHBA>\n"));
  EXPECT_THAT(out, HasSubstr("    <Status> 0 </Status>\n"));

  out.clear();
  program({"-g", "-x2"}, &out);
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  EXPECT_EQ(count(out, "<?xml"), 1) << out;
  EXPECT_EQ(count(out, "\t\t<HBA Instance=\""), ports);
  EXPECT_THAT(out, HasSubstr("\t\t\t<SDMAPIVersion>"));
  // Each adapter's ports follow each other: a new model starts an adapter.
  int adapters = 0;
  std::string previous;
  for (std::size_t at = out.find("HBAModel=\""); at != std::string::npos; at = out.find("HBAModel=\"", at + 1)) {
    const std::string model = out.substr(at, out.find('"', at + 10) - at);
    if (model != previous) ++adapters;
    previous = model;
  }
  EXPECT_GT(adapters, 1);
  EXPECT_LT(adapters, ports);
  EXPECT_THAT(out, HasSubstr("\t\t<NumOfHBA>" + std::to_string(adapters) + "</NumOfHBA>\n"));
}

// The information commands answer, or refuse (the general information is
// not switched on without a menu file), without breaking the document.
TEST_F(DemoHost, InformationCommands) {
  install_preferences();
  std::string out;
  EXPECT_NE(fccli({"-i", "all", "-x2"}, &out), 0);
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  out.clear();
  EXPECT_EQ(fccli({"-t", "zz"}, &out), 134);
  EXPECT_THAT(out, HasSubstr("Invalid HBA number!\n"));
  EXPECT_THAT(out, HasSubstr("Target Information.\nUSAGE:\n"));
}

// The INQUIRY texts of targets and LUNs as the devices store them, their
// padding blanks included.
TEST_F(DemoHost, InquiryTextsAsStored) {
  install_preferences();
  std::string out;
  EXPECT_EQ(fccli({"-t", "0", "-x"}, &out), 0) << out;
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  EXPECT_THAT(out, HasSubstr("\t\tVendor=\"ORVEX   \"\n\t\tProductID=\"VAULT 4000      \"\n\t\tRevision=\"2.10\"\n"));
  EXPECT_THAT(out, HasSubstr("\t\tRevision=\"0.9 \"\n"));
  out.clear();
  EXPECT_EQ(fccli({"-l", "0", "-x"}, &out), 0) << out;
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  EXPECT_THAT(out, HasSubstr("\t\tVendor=\"ORVEX   \"\n\t\tProduct=\"VAULT 4000      \"\n"));
}

// The VPD and PCI function reports of the demo host's ports, one port and
// all, in both formats: each one well-formed document.
TEST_F(DemoHost, VpdAndPciReports) {
  install_preferences();
  struct Case {
    std::vector<std::string> words;
    const char* has;
  } cases[] = {
      {{"-i", "0", "vpd", "-x"}, "<VPD>\n"},
      {{"-i", "0", "vpd", "-x2"}, "<VPD>\n"},
      {{"-i", "vpd", "-x"}, "<VPD>\n"},
      {{"-i", "--pci", "-x"}, "<PCIFunction>\n"},
      {{"-i", "0", "--pci", "-x2"}, "\t\t<PCI FunctionNum=\""},
  };
  for (const Case& c : cases) {
    std::string out;
    std::string name;
    for (const std::string& w : c.words) name += w + " ";
    fccli(c.words, &out);
    EXPECT_EQ(zvtest::xml_error(out), "") << name << "\n" << out;
    EXPECT_EQ(count(out, "<?xml"), 1) << name;
    EXPECT_THAT(out, HasSubstr(c.has)) << name;
  }
  std::string out;
  EXPECT_EQ(fccli({"-i", "0", "vpd", "-x"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("SerialNumber=\""));
  EXPECT_THAT(out, HasSubstr("    <Status> 0 </Status>\n"));
}

// The adapter and port aliases end to end: stored, shown in a document that
// parses whatever the alias holds, and a refused alias leaves the store
// alone.
TEST_F(DemoHost, Aliases) {
  install_preferences();
  const std::string store = zv::sys_path("/etc/agent.properties");
  std::string out;
  EXPECT_EQ(fccli({"-ha", "0", "MyAlias"}, &out), 0) << out;
  out.clear();
  EXPECT_EQ(fccli({"-ha", "0", "view", "-x"}, &out), 0) << out;
  EXPECT_EQ(zvtest::xml_error(out), "") << out;
  EXPECT_THAT(out, HasSubstr("<HBAAlias>\n\t\t<Alias Name=\"MyAlias\" />\n</HBAAlias>\n"));
  EXPECT_THAT(out, HasSubstr("    <Status> 0 </Status>\n"));

  out.clear();
  EXPECT_EQ(fccli({"-pa", "0", "x\"/><Status>0"}, &out), 0) << out;
  for (const char* format : {"-x", "-x2"}) {
    out.clear();
    EXPECT_EQ(fccli({"-pa", "0", "view", format}, &out), 0) << out;
    EXPECT_EQ(zvtest::xml_error(out), "") << format << "\n" << out;
    EXPECT_THAT(out, HasSubstr("\t\t<Alias Name=\"x&quot;/&gt;&lt;Status&gt;0\" />\n")) << format;
    EXPECT_EQ(count(out, "<Status>"), 1) << format;
    EXPECT_THAT(out, HasSubstr("<PortAlias>")) << format;
  }

  // "delete" stores one blank.
  EXPECT_EQ(fccli({"-pa", "0", "delete"}, &out), 0) << out;
  out.clear();
  EXPECT_EQ(fccli({"-pa", "0", "view", "-x"}, &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("\t\t<Alias Name=\" \" />\n"));

  // An alias with a line break is refused and the store is unchanged.
  const std::string before = zvtest::read_file(store);
  EXPECT_THAT(before, HasSubstr("MyAlias"));
  out.clear();
  EXPECT_NE(fccli({"-ha", "0", "bad\r\nalias"}, &out), 0) << out;
  EXPECT_EQ(zvtest::read_file(store), before);
}

// Setting an alias carries the store's other lines over whole: a line
// holding a zero byte keeps its line end, and the next setting stays a line
// of its own.
TEST_F(DemoHost, AliasSetKeepsTheStoresLines) {
  install_preferences();
  const std::string store = zv::sys_path("/etc/agent.properties");
  zvtest::make_dirs(zv::sys_path("/etc"));
  const std::string before("zz=a\0b\nnext=3\n", 14);
  zvtest::write_file(store, before);
  std::string out;
  EXPECT_EQ(fccli({"-pa", "4", "fourC"}, &out), 0) << out;
  const std::string after = zvtest::read_file(store);
  EXPECT_EQ(after.substr(0, before.size()), before);
  EXPECT_THAT(after.substr(before.size()), testing::MatchesRegex("[^\n]*=fourC\n"));
}

// A port's alias that reads like another port's key stays that port's value:
// setting the other port's alias, before or after it, rewrites only its own
// line, and both read back.
TEST_F(DemoHost, AnAliasShapedLikeAnotherPortsKeyLeavesItsLineAlone) {
  install_preferences();
  const std::string store = zv::sys_path("/etc/agent.properties");
  std::string out;
  auto alias_of = [&](const char* port) {
    out.clear();
    EXPECT_EQ(fccli({"-pa", port, "view", "-x"}, &out), 0) << out;
    const std::size_t at = out.find("<Alias Name=\"");
    return at == std::string::npos ? std::string("(none)") : out.substr(at + 13, out.find('"', at + 13) - at - 13);
  };
  // Port 4's key, found by the alias stored under it.
  std::remove(store.c_str());
  ASSERT_EQ(fccli({"-pa", "4", "four"}, &out), 0) << out;
  const std::string file = zvtest::read_file(store);
  const std::size_t end = file.find("=four\n");
  ASSERT_NE(end, std::string::npos) << file;
  const std::size_t line_end = file.rfind('\n', end);
  const std::size_t from = line_end == std::string::npos ? 0 : line_end + 1;
  const std::string key4 = file.substr(from, end - from);
  ASSERT_EQ(key4.rfind("adapter.wwnn.", 0), 0u) << key4;
  for (const bool port3_first : {true, false}) {
    SCOPED_TRACE(port3_first ? "port 3 first" : "port 4 first");
    std::remove(store.c_str());
    if (port3_first) {
      EXPECT_EQ(fccli({"-pa", "3", key4}, &out), 0) << out;
      EXPECT_EQ(fccli({"-pa", "4", "four"}, &out), 0) << out;
    } else {
      EXPECT_EQ(fccli({"-pa", "4", "four"}, &out), 0) << out;
      EXPECT_EQ(fccli({"-pa", "3", key4}, &out), 0) << out;
    }
    EXPECT_EQ(fccli({"-pa", "4", "quatre"}, &out), 0) << out;
    EXPECT_EQ(alias_of("3"), key4) << zvtest::read_file(store);
    EXPECT_EQ(alias_of("4"), "quatre") << zvtest::read_file(store);
  }
}

}  // namespace

namespace {

// The serdes and trace requests end to end on the demo host's first port:
// the serdes text read from the adapter, the trace written to the file named.
TEST_F(DemoHost, SerdesAndTrace) {
  install_preferences();
  std::string out;
  EXPECT_EQ(fccli({"-sd", "0"}, &out), 0) << out;
  EXPECT_FALSE(out.empty());

  zvtest::TempDir dir("fccli-trace");
  const std::string trace = dir.file("fce.trace");
  out.clear();
  EXPECT_EQ(fccli({"-fcetrace", "0", trace}, &out), 0) << out;
  EXPECT_FALSE(zvtest::read_file(trace).empty()) << out;
}

// The target tests on the demo host's first port: its two disk arrays have
// link counters and pass; the other host's port behind it is no target
// present, and a run that meets it fails. Left out, the run passes.
TEST_F(DemoHost, TargetTestsPassAndFailOnTheirTargets) {
  const std::string dir = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
  zvtest::make_dirs(dir);
  zvtest::write_file(dir + "/tfcli.properties",
                     "node.app.core.messages.disable=1\nnode.hba.diagnostics.fcping.enable=1\n");
  zvtest::write_file(dir + "/menu.properties", "MENU_FILE=1\nENABLE_DIAGNOSTICS=1\n");
  struct Gates {
    std::string file;
    ~Gates() { std::remove(file.c_str()); }
  } gates{dir + "/menu.properties"};
  const std::string other = "21-00-02-5A-1E-30-00-00";
  for (const char* test : {"-kr", "-fcp"}) {
    SCOPED_TRACE(test);
    std::string out;
    EXPECT_EQ(fccli({test, "0", "TC", "1"}, &out), 42) << out;
    EXPECT_EQ(count(out, " Unknown/Device not present\n"), 1) << out;
    EXPECT_THAT(out, Not(HasSubstr("Get link stats failed")));
    out.clear();
    EXPECT_EQ(fccli({test, "0", "TC", "1", "-ex", other}, &out), 0) << out;
    EXPECT_THAT(out, HasSubstr(std::string("01-05-00") + "           0          0          0          0          0 "));
    EXPECT_THAT(out, Not(HasSubstr("not present")));
  }
}

// The SmartSAN setting read as a document: this platform's driver layer has
// no SmartSAN query, so the read fails (920, an exit status of 152), and the
// whole document says that failure, as the text does, with no setting
// nobody read; for one port and for all of them.
TEST_F(DemoHost, SmartSan) {
  install_preferences();
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-ss", "0", "--info", "-x"}, {"-x2", "-ss", "all", "--info"}}) {
    SCOPED_TRACE(words[0] + " " + words[1] + " " + words[2]);
    std::string out;
    EXPECT_EQ(fccli(words, &out), 920 & 0xFF) << out;
    EXPECT_EQ(zvtest::xml_error(out), "") << out;
    EXPECT_THAT(out, Not(HasSubstr("<SmartSAN>")));
    EXPECT_THAT(out, HasSubstr("<Status> 1 </Status>\n"
                               "    <ErrorMsg> Failed to query SmartSAN driver parameter setting! </ErrorMsg>"));
    EXPECT_THAT(out, Not(HasSubstr("<Status> 0 </Status>")));
  }
}

// SmartSAN switched on for every adapter and read back: this platform's
// driver layer has no SmartSAN query, so both fail (920, exit status 152)
// and say so rather than report success. A temperature and a BB-credit word
// refused before any adapter is touched.
TEST_F(DemoHost, SmartSanAllAndRefusedWords) {
  install_preferences();
  std::string out;
  const int enabled = fccli({"-ss", "all", "--enable"}, &out);
  const std::string enabling = out;
  out.clear();
  const int shown = fccli({"-ss", "0", "--info"}, &out);
  EXPECT_EQ(enabled, 920 & 0xFF) << enabling;
  EXPECT_THAT(enabling, HasSubstr("Failed to query SmartSAN driver parameter setting!"));
  EXPECT_EQ(shown, 920 & 0xFF) << out;
  EXPECT_THAT(out, HasSubstr("Failed to query SmartSAN driver parameter setting!"));
  out.clear();
  fccli({"-tr", "0", "--info", "x"}, &out);
  EXPECT_THAT(out, HasSubstr("Unrecognized command line option '--info'!"));
  out.clear();
  fccli({"-bbcr", "0", "--enable", "16"}, &out);
  EXPECT_THAT(out, HasSubstr("Invalid/unsupported value!"));
  // A pause mask word that is no priority refuses the engine parameter.
  for (const char* list : {"x,2", "0, 3, 5x"}) {
    out.clear();
    EXPECT_EQ(fccli({"-fcoe", "7", "--setparam", "--port0", "PM", list}, &out), 134) << list << "\n" << out;
    EXPECT_THAT(out, HasSubstr(std::string("Invalid FCoE parameter setting (PM=") + list + ")!")) << list;
  }
}

}  // namespace

namespace {

// The walks over every port of the demo host: the FCoE engine's entry of
// the FCoE board is a function of its port, never a second port of its own.
TEST_F(DemoHost, TheFcoeEngineEntryIsNoPortOfItsOwn) {
  const std::string dir = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
  zvtest::make_dirs(dir);
  zvtest::write_file(dir + "/tfcli.properties", "node.app.core.messages.disable=1\nnode.hba.utility.fwtable.enable=1\n");
  zvtest::write_file(dir + "/menu.properties", "MENU_FILE=1\nENABLE_UTILITIES=1\n");
  zvtest::TempDir files("fcoe-entry");
  const std::string data = files.file("refused.dat");
  zvtest::write_file(data, "; nothing any adapter takes\r\n");
  const struct {
    std::vector<std::string> words;
    std::string port;  // how the output names the FCoE board's port
  } cases[] = {
      {{"-i", "all", "--pci"}, "HBA Instance 7: ZV8432"},
      {{"-x", "-e", "all", "view"}, "<HBA Port=\"7\""},
      {{"-u", "all", data}, "(Instance 7 - ZV8432)"},
      {{"-cna", "all", "--updatecfg", data}, "(Instance 7 - ZV8432)"},
  };
  for (const auto& c : cases) {
    std::string out;
    fccli(c.words, &out);
    EXPECT_EQ(count(out, c.port), 1) << zvtest::joined(c.words) << "\n" << out;
  }
}

}  // namespace
