/*
 * Exercises the command runner against simulated programs. The fixture points the environment at
 * the build's command directory and at a fresh state directory; the tests run commands through the
 * runner, then compare the recorded runs with what they asked for. A fault set beforehand replaces
 * a program's answer, while programs the directory lacks run for real and leave no record. The
 * last tests need no fixture: they check the parsing of the faults text and that a run record
 * survives formatting and parsing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "built.h"
#include "env_var.h"
#include "program.h"
#include "tempdir.h"
#include "zv/host.h"
#include "zv/runner.h"
#include "zvdevsim/commands.h"

namespace {

using zvdevsim::CommandFault;
using zvdevsim::CommandRun;
using zvtest::EnvVar;

// The runner looks in the build's simulated commands with a state directory
// of the test's own.
class SimCommands : public ::testing::Test {
 protected:
  // Declared first because state_var_ takes its path during construction, and members are built in
  // declaration order.
  zvtest::TempDir state_{"cmdstate"};
  EnvVar state_var_{"ZV_SIM_STATE", state_.path().c_str()};
  EnvVar commands_var_{"ZV_SIM_COMMANDS", SIM_COMMANDS_DIR};
};

// Each vector element must arrive as one argument: the space is not split, $(id) is not expanded
// and the empty string is not dropped. The record's program is the base name, while its argv keeps
// the path as given.
TEST_F(SimCommands, RecordsTheExactArgumentVector) {
  std::string out;
  EXPECT_EQ(zv::run_command({"/sbin/depmod", "-a", "two words", "$(id)", ""}, &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(zv::run_command({"depmod", "-a"}), 0);
  EXPECT_EQ(zvdevsim::command_runs(),
            (std::vector<CommandRun>{
                {"depmod", {"/sbin/depmod", "-a", "two words", "$(id)", ""}, "exit 0"},
                {"depmod", {"depmod", "-a"}, "exit 0"},
            }));
}

TEST_F(SimCommands, AChildProcessRunsThroughTheRunner) {
  // The fault is set in this process but must reach a depmod started by another one; its status 3
  // comes back as the probe's own exit status.
  zvdevsim::set_command_fault("depmod", CommandFault{.exit = 3});
  std::string out;
  EXPECT_EQ(zvtest::run_program(SEAM_PROBE, {"run", "depmod", "-a"}, &out), 3) << out;
  EXPECT_EQ(zvdevsim::command_runs(), (std::vector<CommandRun>{{"depmod", {"depmod", "-a"}, "exit 3"}}));
}

TEST_F(SimCommands, FaultsReplaceTheAnswer) {
  struct Case {
    const char* what;
    CommandFault fault;
    // The exit status, 127 for a missing program, or 128 plus the signal number: SIGKILL is 9, so
    // a killed program gives 137.
    int rc;
    const char* out;
    // The recorded reason, which keeps a program ended by a signal distinct from one that exits
    // with the same number.
    const char* result;
  } cases[] = {
      {"exit status and output", {.exit = 5, .output = "depmod: FATAL\n"}, 5, "depmod: FATAL\n", "exit 5"},
      {"output alone succeeds", {.output = "text without line end"}, 0, "text without line end", "exit 0"},
      {"missing program", {.missing = true}, 127, "", "missing"},
      {"killed", {.signal = SIGKILL}, 128 + SIGKILL, "", "signal 9"},
      {"crashed", {.signal = SIGSEGV}, 128 + SIGSEGV, "", "signal 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the comparison below would also see the runs of the earlier cases.
    zvdevsim::clear_command_runs();
    zvdevsim::set_command_fault("depmod", c.fault);
    std::string out;
    EXPECT_EQ(zv::run_command({"depmod", "-a"}, &out), c.rc);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(zvdevsim::command_runs(), (std::vector<CommandRun>{{"depmod", {"depmod", "-a"}, c.result}}));
  }
  // A fault is per program: uptime still answers.
  std::string up;
  // The fault of the last case is still set for depmod at this point.
  EXPECT_EQ(zv::run_command({"uptime"}, &up), 0);
  EXPECT_NE(up.find(" up "), std::string::npos) << up;
  zvdevsim::clear_command_faults();
  EXPECT_EQ(zv::run_command({"depmod", "-a"}), 0);
  EXPECT_FALSE(std::filesystem::exists("core")) << "a scripted crash leaves no core file";
}

TEST_F(SimCommands, TarPassesThroughToTheRealOne) {
  zvtest::TempDir work("tarwork");
  zvtest::write_file(work.file("in/driver.txt"), "payload");
  std::string archive = work.file("pkg.tar");
  std::string out;
  // With -C the archive holds the bare name driver.txt, so extracting into the parent directory
  // creates a second file there and does not overwrite the packed one.
  ASSERT_EQ(zv::run_command({"tar", "-cf", archive, "-C", work.file("in"), "driver.txt"}, &out), 0) << out;
  ASSERT_EQ(zv::run_command({"/bin/tar", "-xvf", archive, "-C", work.path()}, &out), 0) << out;
  EXPECT_EQ(out, "driver.txt\n");
  EXPECT_EQ(zvtest::read_file(work.file("driver.txt")), "payload");
  auto runs = zvdevsim::command_runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].argv, (std::vector<std::string>{"/bin/tar", "-xvf", archive, "-C", work.path()}));
  // rfind with position 0 is a prefix test: the rest is the path of the real tar, which differs
  // between hosts.
  EXPECT_EQ(runs[1].result.rfind("pass /", 0), 0u) << runs[1].result;
}

TEST_F(SimCommands, UptimeAnswersFromTheIdentity) {
  // Seconds are cut into days, hours and minutes: 266640 is 3 * 86400 + 7440, and 7440 is 2:04.
  // When the hours are zero the minutes are written as "min": 87000 is 86400 + 600, so 1 day, 10
  // min.
  struct Case {
    const char* seconds;
    const char* up;
  } cases[] = {
      {"266640", "up 3 days,  2:04, "},
      {"300", "up 5 min, "},
      {"87000", "up 1 day, 10 min, "},
      {"7440", "up  2:04, "},
  };
  for (const auto& c : cases) {
    zvtest::write_file(zv::host_identity_path(), std::string("sysname=VMkernel\nuptime=") + c.seconds + "\n");
    std::string out;
    ASSERT_EQ(zv::run_command({"/usr/bin/uptime"}, &out), 0);
    // The time of day cannot be predicted, so it is matched by its digits only; regex_match must
    // cover the whole output, line end included.
    std::regex line(std::string(R"(^ \d\d:\d\d:\d\d )") + c.up + R"( 1 user,  load average: 0\.00, 0\.00, 0\.00\n$)");
    EXPECT_TRUE(std::regex_match(out, line)) << c.seconds << ": '" << out << "'";
  }
}

// The inbox installer's version query writes its file beside the program
// it was called as; nothing else is asked of it.
TEST_F(SimCommands, InboxInstallerGeneratesItsVersionFileBesideItself) {
  zvtest::TempDir package("inboxpkg");
  const std::string installer = package.file("Zelvor-Inbox-Driver-Installer/zvinstall");
  // Run as a script this would exit 3, so the 0 below comes from the simulated program.
  zvtest::write_file(installer, "#!/bin/sh\nexit 3\n");
  std::string out;
  EXPECT_EQ(zv::run_command({installer, "-gr"}, &out), 0) << out;
  EXPECT_EQ(zvtest::read_file(package.file("Zelvor-Inbox-Driver-Installer/driver_version")),
            "NIC Driver:1.1.2.0-1vmw.703.0.20\nFC Driver:2.1.96.0-1vmw.703.0.20\n");
  // Removed so that the check after the loop shows that the refused calls did not write it again.
  std::filesystem::remove(package.file("Zelvor-Inbox-Driver-Installer/driver_version"));
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{installer}, {installer, "-gr", "extra"}, {installer, "-i"}}) {
    EXPECT_EQ(zv::run_command(argv, &out), 1) << argv.size();
  }
  EXPECT_FALSE(std::filesystem::exists(package.file("Zelvor-Inbox-Driver-Installer/driver_version")));
  EXPECT_EQ(zvdevsim::command_runs().front(), (CommandRun{"zvinstall", {installer, "-gr"}, "exit 0"}));
}

TEST_F(SimCommands, OtherNamesAreNotFound) {
  zvtest::TempDir dir("cmds");
  // The link makes the name present in the directory, so it is not run as an ordinary program; the
  // simulated program has no answer for this name and reports it missing.
  ASSERT_EQ(symlink(SIM_COMMAND_PROGRAM, dir.file("vmkload_app").c_str()), 0);
  EnvVar commands("ZV_SIM_COMMANDS", dir.path().c_str());
  std::string out;
  EXPECT_EQ(zv::run_command({"/sbin/vmkload_app", "--flash"}, &out), 127);
  EXPECT_EQ(out, "");
  EXPECT_EQ(zvdevsim::command_runs(),
            (std::vector<CommandRun>{{"vmkload_app", {"/sbin/vmkload_app", "--flash"}, "missing"}}));
}

TEST_F(SimCommands, ProgramsTheDirectoryLacksRunAsUsual) {
  std::string out;
  EXPECT_EQ(zv::run_command({"/bin/echo", "real"}, &out), 0);
  EXPECT_EQ(out, "real\n");
  EXPECT_EQ(zv::run_command({"sh", "-c", "exit 4"}), 4);
  EXPECT_TRUE(zvdevsim::command_runs().empty());
}

// Output handed over piece by piece: standard error is not part of it, the
// exit status comes back, and a sink that refuses a piece ends the reading.
TEST_F(SimCommands, OutputInPiecesToASink) {
  std::string got;
  int pieces = 0;
  // Appends by size, not up to a terminator, since the output below consists of zero bytes.
  // Returning true asks for the next piece.
  auto keep = [&](const char* data, std::size_t size) {
    got.append(data, size);
    ++pieces;
    return true;
  };
  EXPECT_EQ(zv::run_command_each({"sh", "-c", "printf out; echo err >&2; exit 3"}, keep), 3);
  EXPECT_EQ(got, "out");
  got.clear();
  EXPECT_EQ(zv::run_command_each({"head", "-c", "200000", "/dev/zero"}, keep), 0);
  EXPECT_EQ(got, std::string(200000, '\0'));
  // The counter is not reset between the commands: with one piece from the first, more than 2
  // means the large output took at least two.
  EXPECT_GT(pieces, 2);
  auto refuse = [&](const char*, std::size_t) { return false; };
  // A refusing sink gives -2, distinct from the -1 of an empty argument vector.
  EXPECT_EQ(zv::run_command_each({"head", "-c", "200000", "/dev/zero"}, refuse), -2);
  EXPECT_EQ(zv::run_command_each({}, keep), -1);
}

TEST_F(SimCommands, MalformedFaultsFileIsReported) {
  // The status is a string where a number is required. The run fails with 125 and its output names
  // the offending key.
  zvtest::write_file(zvdevsim::command_faults_path(), R"({"depmod": {"exit": "3"}})");
  std::string out;
  EXPECT_EQ(zv::run_command({"depmod", "-a"}, &out), 125);
  EXPECT_NE(out.find("depmod.exit"), std::string::npos) << out;
}

TEST(CommandFaults, ParsesTheFaultsFile) {
  struct Case {
    const char* text;
    bool ok;
    // No value means that the text has no depmod entry; an empty entry gives a default
    // CommandFault instead.
    std::optional<CommandFault> depmod;
  } cases[] = {
      {"{}", true, std::nullopt},
      {R"({"tar": {"missing": true}})", true, std::nullopt},
      {R"({"depmod": {}})", true, CommandFault{}},
      {R"({"depmod": {"exit": 255, "output": "a\nb", "signal": 15, "missing": false}})", true,
       CommandFault{.exit = 255, .output = "a\nb", .signal = 15}},
      {R"({"depmod": {"exit": 256}})", false, std::nullopt},
      {R"({"depmod": {"exit": -1}})", false, std::nullopt},
      {R"({"depmod": {"exit": 1.5}})", false, std::nullopt},
      {R"({"depmod": {"signal": 0}})", false, std::nullopt},
      {R"({"depmod": {"output": 3}})", false, std::nullopt},
      {R"({"depmod": {"missing": 1}})", false, std::nullopt},
      {R"({"depmod": {"exits": 1}})", false, std::nullopt},
      {R"({"tar": {"bogus": 1}, "depmod": {}})", false, std::nullopt},
      {R"({"depmod": 3})", false, std::nullopt},
      {R"(["depmod"])", false, std::nullopt},
      {R"({"depmod": {"exit": 1})", false, std::nullopt},
      {"", false, std::nullopt},
  };
  // The whole text is checked, not just the entry asked for: an unknown key under tar fails the
  // parse for depmod too.
  for (const auto& c : cases) {
    std::optional<CommandFault> fault;
    std::string error;
    EXPECT_EQ(zvdevsim::parse_command_fault(c.text, "depmod", &fault, &error), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(fault, c.depmod) << c.text;
    else EXPECT_FALSE(error.empty()) << c.text;
  }
}

TEST(CommandFaults, RunRecordsReadBack) {
  // Tab, line end, quote and backslash need escaping in the record, and an empty argument list
  // must survive as well.
  CommandRun runs[] = {
      {"depmod", {"depmod", "-a"}, "exit 0"},
      {"tar", {"tar", "tab\there", "line\nend", "quote\"back\\slash"}, "pass /bin/tar"},
      {"x", {}, "missing"},
  };
  for (const auto& r : runs) {
    std::string line = zvdevsim::format_run(r);
    // A record has to stay on one line even when an argument contains a line end.
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    CommandRun back;
    ASSERT_TRUE(zvdevsim::parse_run(line, &back)) << line;
    EXPECT_EQ(back, r);
  }
  EXPECT_EQ(zvdevsim::format_run(runs[0]), R"({"argv":["depmod","-a"],"program":"depmod","result":"exit 0"})");
  CommandRun out;
  // Absent fields and fields of the wrong type are both refused.
  for (const char* bad : {"", "{}", "[]", R"({"program":"a","argv":"x","result":"exit 0"})",
                          R"({"program":"a","argv":[1],"result":"exit 0"})"})
    EXPECT_FALSE(zvdevsim::parse_run(bad, &out)) << bad;
}

}  // namespace
