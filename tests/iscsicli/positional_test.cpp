// The positional arguments of the commands over the demo host (three iSCSI
// adapters, ports 0 to 5), through whole command lines on the real tables;
// the option rows that consult the port an earlier -I chose; the prompt for
// a port, which counts from 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline_fixture.h"

namespace {

class Positional : public cltest::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    ASSERT_EQ(load(), 0);
    ASSERT_NE(HBA_getHBA(5), nullptr);
    ASSERT_EQ(HBA_getHBA(6), nullptr);
  }

  // One command line; out gets its level-0 lines. The option rows stay as
  // the earlier lines of the test left them.
  int line(const std::vector<std::string>& words, std::string* out = nullptr) {
    const cltest::Result r = cltest::run(words);
    if (out != nullptr) *out = r.out;
    return r.rc;
  }
  // A positional parser on its own.
  static int parse(int (*parser)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parser(static_cast<int>(args.size()), argv.data());
  }
};

TEST_F(Positional, CommandLinesStopAtTheirPositionalArguments) {
  struct Case {
    std::vector<std::string> words;
    int rc;
  };
  // 131: the handler ran (its operation is not built yet); anything else
  // ended the line before it, except where a built handler answers (-c shows
  // the settings with 0, as -df its table; -t finds no target 0 on the demo
  // host, 100).
  const Case cases[] = {
      {{"-c"}, 0},
      {{"-c", "3"}, 0},
      {{"-c", "7"}, 100},
      {{"-c", "x"}, 100},
      {{"-l"}, 103},
      {{"-l", "0"}, 114},
      {{"-l", "9"}, 114},
      {{"-l", "0", "1", "2", "3"}, 100},
      {{"-l", "0", "512"}, 117},
      {{"-pbootcode", "0", "512", "0"}, 117},
      {{"-pbootcode", "0", "1", "x"}, 140},
      {{"-pbootcode", "x", "1", "0"}, 113},
      {{"-pbootcode", "0", "1"}, 100},
      {{"-pbootcode"}, 103},
      {{"-b", "x"}, 100},
      {{"-b"}, 103},
      {{"-df"}, 100},
      {{"-df", "0", "1", "2"}, 100},
      {{"-df", "0", "1"}, 0},
      {{"-t"}, 100},
      {{"-ps", "0", "1", "2"}, 100},
      {{"-sbootcodevid", "0", "ABCDEFGHI"}, 144},
      {{"-sbootcodevid", "9", "ABCD"}, 113},
      {{"-sbootcodecid", "0", "ABCDEFGH"}, 145},
      {{"-sbootcodecid", "0"}, 100},
      // Options after the command are set before its arguments are read.
      {{"-binfo", "1", "-TGT", "512"}, 100},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& w : c.words) joined += w + " ";
    EXPECT_EQ(line(c.words), c.rc) << joined;
  }
}

TEST_F(Positional, AnInvalidPortNamesTheValidRange) {
  std::string out;
  EXPECT_EQ(line({"-c", "7"}, &out), 100);
  EXPECT_NE(out.find("Specified Port index: \"7\" is invalid. Expected values: 0..5 (Use -i to view more details).\n"),
            std::string::npos)
      << out;
  int min = 0;
  int max = 0;
  EXPECT_EQ(cl_getMaxMinIndexes(&min, &max), 0);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 5);
  EXPECT_EQ(cl_getMaxMinIndexes(nullptr, &max), 100);
  // A port index counts as valid when a port has it or the one below it.
  EXPECT_EQ(cl_validatePortIndex(6), 0);
  EXPECT_EQ(cl_validatePortIndex(7), 100);
}

TEST_F(Positional, APortStepMakesThePortCurrent) {
  EXPECT_EQ(parse(cl_ReqHba, {"2"}), 0);
  EXPECT_EQ(HBA_getCurrentInstance(), 2);
  EXPECT_EQ(parse(cl_OptHbaTgtAndLun, {"1", "7", "3"}), 0);
  EXPECT_EQ(HBA_getCurrentInstance(), 1);
  EXPECT_EQ(*static_cast<std::int32_t*>(paramTable[kOptTarget].value), 7);
  EXPECT_EQ(*static_cast<std::int32_t*>(paramTable[kOptLun].value), 3);
  EXPECT_EQ(parse(cl_OptHbaTgtAndLun, {"1", "7", "3", "4"}), 100);
  EXPECT_EQ(parse(cl_ReqHbaOptTgtLun, {}), 103);
  EXPECT_EQ(parse(cl_ReqHbaOptTgtLun, {"0", "1", "x"}), 100);
  EXPECT_EQ(parse(cl_ReqHbaOptTgt, {}), 100);
  EXPECT_EQ(parse(cl_ReqHbaOptTgt_v2, {}), 0);
  EXPECT_EQ(parse(cl_ReqBootcodeMode, {"x", "1"}), 100);
  EXPECT_EQ(parse(cl_ReqBootcodeMode, {"9", "1"}), 113);
}

TEST_F(Positional, OptionChecksConsultThePortOfAnEarlierI) {
  HBA_getHBA(0)->PortalInfo.Type = 1;  // copper
  HBA_getHBA(1)->PortalInfo.Type = 2;  // fiber
  // -binfo's own argument names the same port again; the options are
  // checked as the line is read (0: -binfo ran).
  EXPECT_EQ(line({"-I", "0", "-AUTONEG", "off", "-LNKSPD", "100", "-binfo", "0"}), 0);
  EXPECT_EQ(line({"-I", "1", "-AUTONEG", "off", "-LNKSPD", "100", "-binfo", "1"}), 100);
  EXPECT_EQ(line({"-I", "0", "-AUTONEG", "on", "-LNKSPD", "100", "-binfo", "0"}), 100);
  EXPECT_EQ(line({"-I", "0", "-AUTONEG", "off", "-LNKSPD", "1000", "-binfo", "0"}), 100);
  // Without a port the CHAP table is taken to hold 128 entries.
  EXPECT_EQ(line({"-I", "0", "-CE", "127", "-binfo", "0"}), 0);
  EXPECT_EQ(line({"-I", "0", "-CE", "128", "-binfo", "0"}), 100);
  EXPECT_EQ(line({"-I", "7", "-binfo", "0"}), 100);
}

TEST_F(Positional, ThePortPromptCountsFromOne) {
  struct Case {
    const char* typed;
    int rc;
  };
  const Case cases[] = {{"1\n", 0}, {"6\n", 0}, {"0\n", 100}, {"7\n", 100}, {"x\n", 100}, {"", 100}};
  for (const Case& c : cases) {
    zvtest::ScriptedConsole console(c.typed);
    EXPECT_EQ(readInstParam(), c.rc) << c.typed;
    // Spent by the prompt either way: a port given later on a line counts from 0.
    EXPECT_EQ(g_userSetFlag, 0) << c.typed;
  }
  // After the prompt, a command-line port counts from 0 again.
  EXPECT_EQ(parse(cl_ReqHba, {"0"}), 0);
}

TEST_F(Positional, ThePortParameterLoopEndsOnAnEmptyLineOrEndOfInput) {
  ASSERT_EQ(parse(cl_ReqHba, {"0"}), 0);
  for (const char* script : {"NoSuchParameter\n\n", "NoSuchParameter\n"}) {
    zvtest::ScriptedConsole console(script);
    EXPECT_EQ(readHBAParam(), 0) << script;
    const std::string out = console.output();
    std::size_t prompts = 0;
    for (std::size_t at = out.find("Enter the HBA parameter to modify: "); at != std::string::npos;
         at = out.find("Enter the HBA parameter to modify: ", at + 1))
      ++prompts;
    EXPECT_EQ(prompts, 2u) << out;
    // An unknown name asks for no value.
    EXPECT_EQ(out.find("Enter the HBA parameter value: "), std::string::npos) << out;
  }
}

TEST_F(Positional, TargetInstancesAndNamedSetters) {
  char t[] = "511";
  EXPECT_EQ(setTGTINSTANCE(t), 0);
  EXPECT_EQ(checkTGTINSTANCE(), 0);
  // Names that are not port parameters, also option and adapter-level names.
  for (const char* name : {"-TGT", "HBA_Alias", "NoSuchParameter"}) {
    std::string n = name;
    char v[] = "1";
    EXPECT_EQ(cl_setParam(n.data(), v), 100) << name;
  }
  EXPECT_EQ(ParamsToParams(paramTable, 9), 103);
}

}  // namespace
