// The all-information report and the interactive shell through the outside
// command-line program on the demo host.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "built.h"
#include "program.h"
#include "sysv_sets.h"
#include "tempdir.h"
#include "xml_check.h"
#include "zv/paths.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

int fccli(const std::vector<std::string>& words, std::string* out) { return zvtest::run_program(ZVFCCLI, words, out); }

// The program with typed on its standard input (a file, as a script is);
// standard output, and error unless only_output, into out.
int fccli_typed(const std::vector<std::string>& words, const std::string& typed, std::string* out,
                bool only_output = false) {
  zvtest::TempDir dir("shellin");
  zvtest::write_file(dir.file("typed"), typed);
  std::vector<std::string> argv;
  const char* emulator = std::getenv("ZV_TEST_EMULATOR");
  if (emulator != nullptr && *emulator != '\0') argv.emplace_back(emulator);
  argv.emplace_back(ZVFCCLI);
  argv.insert(argv.end(), words.begin(), words.end());
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(dir.file("typed").c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(pipe_fds[1], 1);
    if (only_output) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
    } else {
      dup2(pipe_fds[1], 2);
    }
    close(pipe_fds[0]);
    std::vector<char*> vector;
    for (std::string& a : argv) vector.push_back(a.data());
    vector.push_back(nullptr);
    execv(vector[0], vector.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  out->clear();
  char chunk[4096];
  for (ssize_t n; (n = read(pipe_fds[0], chunk, sizeof chunk)) > 0;) out->append(chunk, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The installation's preferences keep the engine's log off the console; the
// Fibre Channel library's semaphore sets go when the test program ends.
struct DemoHost : ::testing::Test {
  void SetUp() override {
    zvtest::remove_fc_semaphores_at_exit();
    const std::string dir = zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI");
    zvtest::make_dirs(dir);
    zvtest::write_file(dir + "/tfcli.properties", "node.app.core.messages.disable=1\n");
  }
};

const std::string kRule(80, '-');

TEST_F(DemoHost, AllInformationOfOnePortInItsOrder) {
  std::string out;
  ASSERT_EQ(fccli({"-z", "0"}, &out), 0) << out;
  const std::string sections[] = {
      "Time and date:\t\t\t",
      kRule + "\n\nHBA General Information \n\n" + kRule + "\n",
      "\nHBA VPD Information\n",
      "\nDriver Settings Information \n",
      "\nDevices/LUNs Information \n",
      "\nTarget Persistent Binding Information \n",
      "\nSelective LUNs Information \n",
      "Finish in ",
  };
  std::size_t at = 0;
  for (const std::string& s : sections) {
    const std::size_t found = out.find(s, at);
    ASSERT_NE(found, std::string::npos) << s << "\n" << out;
    at = found;
  }
  EXPECT_TRUE(std::regex_search(out, std::regex("\nFinish in [0-9]+ second\\(s\\)\\.\\.\\.\n"))) << out;
  EXPECT_EQ(count(out, "Time and date:"), 1);
}

TEST_F(DemoHost, AllInformationOfAnUnknownInstance) {
  std::string out;
  EXPECT_EQ(fccli({"-z", "99"}, &out), 8);
  EXPECT_THAT(out, HasSubstr("Unable to locate the specified HBA (Instance 99)!"));
  EXPECT_THAT(out, Not(HasSubstr("Time and date:")));
}

// The demo's driver serves no driver settings, binding or selective LUNs
// (-fg, -p and -m answer 120): each port's report says so under those
// headings, as those commands do, and no section failed.
TEST_F(DemoHost, AllInformationOfEveryPortSkipsTheFcoeEnginePorts) {
  std::string out;
  ASSERT_EQ(fccli({"-z"}, &out), 0) << out;
  const int ports = count(out, "\nHBA General Information \n");
  EXPECT_GT(ports, 1);
  EXPECT_EQ(count(out, "Time and date:"), ports);
  EXPECT_EQ(count(out, "Finish in "), ports);
  EXPECT_THAT(out, Not(HasSubstr("FCoE General Information")));
  EXPECT_EQ(count(out, "This feature is not supported with current driver!"), 3 * ports) << out;
  EXPECT_THAT(out, Not(HasSubstr("Unable to"))) << out;
  std::string refused;
  EXPECT_EQ(fccli({"-fg", "3", "view"}, &refused), 120);
  EXPECT_THAT(refused, HasSubstr("This feature is not supported with current driver!"));
}

// The converged ports get their converged-adapter section in the first
// format only. No program runs: recorders of the terminal programs put first
// on the search path stay unused.
TEST_F(DemoHost, AllInformationAsOneXmlDocumentInEachFormat) {
  zvtest::TempDir bin("recorders");
  const std::string record = bin.file("ran");
  for (const char* name : {"stty", "clear"}) {
    zvtest::write_file(bin.file(name), "#!/bin/sh\necho \"$0 $*\" >> " + record + "\n");
    chmod(bin.file(name).c_str(), 0755);
  }
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path != nullptr ? old_path : "";
  setenv("PATH", (bin.file("") + ":" + saved).c_str(), 1);
  for (const char* format : {"-x", "-x2"}) {
    std::string out;
    EXPECT_EQ(fccli({format, "-z"}, &out), 0) << format;
    EXPECT_EQ(count(out, "<CNAInfo>") > 0, std::string(format) == "-x") << format;
    EXPECT_EQ(zvtest::xml_error(out), "") << format << "\n" << out;
    EXPECT_EQ(count(out, "<?xml"), 1) << format;
    EXPECT_GT(count(out, "<DMI>"), 1) << format;
    EXPECT_THAT(out, Not(HasSubstr("Time and date:"))) << format;
    // A port whose boot devices cannot be set adds its notice, not the
    // notice's status block.
    std::string unbootable;
    EXPECT_EQ(fccli({format, "-z", "10"}, &unbootable), 0) << format;
    for (const std::string* doc : {&out, &unbootable}) {
      EXPECT_EQ(zvtest::xml_error(*doc), "") << format << "\n" << *doc;
      EXPECT_THAT(*doc, HasSubstr("\t\t<Param EnableSelectableBoot=\"Unsupported\" />")) << format;
      EXPECT_THAT(*doc, Not(HasSubstr("Boot device feature is disabled"))) << format;
      EXPECT_EQ(count(*doc, "</BootDevice>\n    <Status>") + count(*doc, "</BootDeviceInfo>\n    <Status>"), 0)
          << format;
    }
    std::string one;
    EXPECT_EQ(fccli({format, "-z", "0"}, &one), 0) << format;
    EXPECT_EQ(zvtest::xml_error(one), "") << format << "\n" << one;
    EXPECT_EQ(count(one, "<DMI>"), 1) << format;
  }
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(access(record.c_str(), F_OK), -1) << zvtest::read_file(record);
}

// A port's VPD reads in both formats, alone and in the all-information
// report, with the same attributes.
TEST_F(DemoHost, VpdReadsInBothFormats) {
  std::string attributes[2];
  for (int format2 : {0, 1}) {
    const char* format = format2 != 0 ? "-x2" : "-x";
    std::string out;
    EXPECT_EQ(fccli({format, "-i", "0", "vpd"}, &out), 0) << format << "\n" << out;
    EXPECT_EQ(zvtest::xml_error(out), "") << format << "\n" << out;
    const std::size_t from = out.find("\t\t<VPD ProductIdentifier=\"ZV2562");
    ASSERT_NE(from, std::string::npos) << format << "\n" << out;
    attributes[format2] = out.substr(from, out.find("/>", from) - from);
    EXPECT_THAT(attributes[format2], HasSubstr("SerialNumber=\"")) << format;
    std::string all;
    EXPECT_EQ(fccli({format, "-z", "0"}, &all), 0) << format;
    EXPECT_THAT(all, HasSubstr(attributes[format2])) << format << "\n" << all;
  }
  EXPECT_EQ(attributes[1], attributes[0]);
}

// In XML mode every command line prints one well-formed document, whatever
// its routines print: a test whose report begins with a blank line, commands
// whose steps print a document of their own or several, a version request
// that prints none.
TEST_F(DemoHost, XmlCommandLinesPrintOneDocumentEach) {
  zvtest::write_file(zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI/menu.properties"),
                     "ENABLE_GENERAL_INFO=1\nENABLE_HBA_INFORMATION=1\nENABLE_DIAGNOSTICS=1\nENABLE_UTILITIES=1\n");
  const std::vector<std::vector<std::string>> lines = {
      {"-kl", "0"}, {"-kr", "0"}, {"-pc", "6", "--info"}, {"-cna", "6", "--geninfo"}, {"-u", "0", "/version"},
  };
  for (const char* format : {"-x", "-x2"}) {
    for (const std::vector<std::string>& line : lines) {
      std::vector<std::string> words{format};
      words.insert(words.end(), line.begin(), line.end());
      std::string name;
      for (const std::string& w : words) name += w + " ";
      // Standard output alone: the document is all that goes there.
      std::string out;
      fccli_typed(words, "", &out, true);
      EXPECT_EQ(out.rfind("<?xml", 0), 0u) << name << "\n" << out;
      EXPECT_EQ(count(out, "<?xml"), 1) << name << "\n" << out;
      EXPECT_EQ(count(out, "</Zelvor>"), 1) << name << "\n" << out;
      EXPECT_EQ(zvtest::xml_error(out), "") << name << "\n" << out;
    }
  }
}

// The shell starts from the installation as a command line does: its menu
// file gives the main menu its rows, the adapters list enables the adapters,
// and the quiet mode holds from the first line.
TEST_F(DemoHost, ShellRunsUntilExit) {
  zvtest::write_file(zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI/menu.properties"),
                     "ENABLE_GENERAL_INFO=1\nENABLE_HBA_INFORMATION=1\nENABLE_HBA_PARAMETERS=1\n"
                     "ENABLE_TARGET_LIST=1\nENABLE_USAGE=1\nQUIT=1\n");
  std::string out;
  EXPECT_EQ(fccli_typed({"--shell"}, "9\n2\n", &out), 0) << out;
  EXPECT_THAT(out, HasSubstr("    1:\tGeneral Information\n    2:\tHBA Information \n    3:\tHBA Parameters\n"
                             "    4:\tTarget/LUN List\n"));
  EXPECT_THAT(out, HasSubstr("    8:\tExit\n\n"));
  EXPECT_EQ(count(out, "Error: Invalid selection!"), 1);
  EXPECT_EQ(out.find("Failed to read menu configuration file!"), std::string::npos) << out;
  // Nothing of the engine's log on the console, the menu comes first.
  EXPECT_EQ(out.rfind("\n\tZelvor FCAPI\n", 0), 0u) << out.substr(0, 2000);
  for (const char* logged : {"Info: ", "Debug: ", "Warning: "}) EXPECT_EQ(count(out, logged), 0) << logged;
  EXPECT_THAT(out, HasSubstr("    HBA Model ZV2562\n      1: Port   1: WWPN: 21-00-02-5A-1E-A1-00-00 Online\n"));
  // Without the launcher word the library's command line answers as before.
  EXPECT_EQ(fccli_typed({}, "5\n", &out), 0);
  EXPECT_THAT(out, HasSubstr("Option is currently disabled!"));
  EXPECT_THAT(out, Not(HasSubstr("General Information")));
}

// "HBA Parameters" on the FCoE engine's row: after each engine port shown,
// the engine port is asked again until the user goes back.
TEST_F(DemoHost, ShellAsksTheFcoeEnginePortAgainAfterEachDisplay) {
  zvtest::write_file(zv::sys_path("/opt/Zelvor_Corporation/MeridaneCLI/menu.properties"),
                     "ENABLE_HBA_PARAMETERS=1\nQUIT=1\n");
  std::string out;
  // The engine (row 12), Display; port 0, Enter; port 1, Enter; back; back.
  EXPECT_EQ(fccli_typed({"--shell"}, "3\n12\n1\n1\n\n2\n\n3\n2\n0\n", &out, true), 0);
  ASSERT_THAT(out, HasSubstr("     12: FCoE Engine \n")) << out;
  const std::string titles[] = {"HBA Parameters Menu", "FCoE Parameters Menu", "FCoE Port Selection Menu"};
  std::vector<std::string> shown;
  for (std::size_t at = 0; (at = out.find("\n    ", at)) != std::string::npos;) {
    at += 5;
    for (const std::string& t : titles)
      if (out.compare(at, t.size() + 1, t + "\n") == 0) shown.push_back(t);
  }
  const std::vector<std::string> expected = {titles[0], titles[1], titles[2], titles[2], titles[2], titles[1],
                                             titles[0]};
  EXPECT_EQ(shown, expected) << out;
  EXPECT_EQ(count(out, "\n\tPress <Enter> to continue: "), 2) << out;
}

}  // namespace
