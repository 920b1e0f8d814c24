// The engine's fixed texts: their sizes, the code table's layout and the
// paging of the menu help and of the return codes, on a scripted console.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "help_forms.h"

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "peers.h"
#include "scripted_console.h"
#include "tcix/tcix_frame.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr const char* kPause = "Press the Enter key to continue.";

class Given {
 public:
  explicit Given(int row) : row_(row), saved_(paramTable[row].value) { paramTable[row].value = &marker_; }
  ~Given() { paramTable[row_].value = saved_; }
  Given(const Given&) = delete;
  Given& operator=(const Given&) = delete;

 private:
  int row_;
  void* saved_;
  int marker_ = 1;
};

std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string run(int (*printer)(void), const std::string& typed, int* rc) {
  zvtest::ScriptedConsole console(typed);
  *rc = printer();
  return console.output();
}

class HelpTexts : public testing::Test {
 protected:
  void SetUp() override {
    tcixtest::reset_trace();
    ui_menuInit(paramTable);
  }
  void TearDown() override { tcixtest::reset_trace(); }
};

TEST_F(HelpTexts, SizesAndEnds) {
  struct Case {
    const char* what;
    int (*printer)(void);
    std::size_t lines;
    std::size_t empty;
    const char* first;
    const char* last;
  } cases[] = {
      {"-h", printHelp, 747, 119, "Usage:", " "},
      {"-ho", printHelpOld, 822, 187, "Interactive mode syntax:", " "},
      {"-ei", printErrorInfo, 579, 84, "Return Codes for non-interactive mode commands", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int rc = -1;
    const auto lines = lines_of(run(c.printer, "", &rc));
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(lines.size(), c.lines);
    std::size_t empty = 0;
    for (const auto& l : lines) empty += l.empty();
    EXPECT_EQ(empty, c.empty);
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(lines.back(), c.last);
  }
}

TEST_F(HelpTexts, HelpQuotesTheFixedLines) {
  int rc = -1;
  const std::string old = run(printHelpOld, "", &rc);
  for (const char* line : {"    itcli [-BIDI] -addchap <hba_port_inst> <chap name> <chap secret> [HEX]\n",
                           "    K7X_TCP_Max_Window_Size              K7XWINSIZ        0 to 65535\n",
                           "          with assistance of the Zelvor support.\n"}) {
    EXPECT_THAT(old, HasSubstr(line)) << line;
  }
  // Only the older help lists the window size row.
  const std::string out = run(printHelp, "", &rc);
  EXPECT_THAT(out, Not(HasSubstr("K7X_TCP_Max_Window_Size")));
  for (const char* line : {"    [-BIDI] -addchap <hba_port_inst> <chap name> <chap secret>",
                           "     kavicli -iscsi -switch [options]", "           as the \"HBA Port Instance\" ]",
                           "          with assistance of the Zelvor support.", "the -tc option in non-interactive mode.",
                           "    NOTE: Tracing capability are controlled by placing itcli.cfg file"}) {
    EXPECT_THAT(out, HasSubstr("\n" + std::string(line))) << line;
  }
}

// The dump commands write the file they are given: both helps show it.
TEST_F(HelpTexts, DumpCommandsShowTheirFileArgument) {
  int rc = -1;
  const std::string help = run(printHelp, "", &rc);
  const std::string old = run(printHelpOld, "", &rc);
  for (const char* cmd : {"-dumpcore", "-dumpnvram", "-minidump"}) {
    const std::string synopsis = std::string(cmd) + " <hba_port_inst> <file>";
    EXPECT_THAT(help, HasSubstr("\n    " + synopsis + "  // ")) << cmd;
    if (std::string(cmd) != "-minidump") EXPECT_THAT(old, HasSubstr("\n    itcli " + synopsis + "\n")) << cmd;
  }
}

// The commands that take option switches: both helps' synopses name every
// switch their parsers take.
TEST_F(HelpTexts, SynopsesNameTheSwitchesTheCommandsTake) {
  int rc = -1;
  const std::string help = run(printHelp, "", &rc);
  const std::string old = run(printHelpOld, "", &rc);
  struct Case {
    const char* cmd;
    std::vector<const char*> switches;
  } cases[] = {
      {"-netconf", {"-IP <ip>", "-IPNM <mask>", "-IPGW <gateway>"}},
      {"-lc", {"-AUTONEG on|off", "-LNKSPD 100|10", "-FLOW on|off"}},
      {"-isns", {"[<ip>]", "-ISNSPORT <port>"}},
      {"-isns6", {"[<ip>]", "-ISNSPORT <port>"}},
      {"-netconf6", {"<switch>"}},
  };
  for (const Case& c : cases) {
    const std::string shown = helpforms::synopsis_of(help, c.cmd);
    std::string old_line;
    for (const std::string& l : lines_of(old))
      if (l.rfind(std::string("    itcli ") + c.cmd + " ", 0) == 0) old_line = l;
    for (const char* sw : c.switches) {
      EXPECT_THAT(shown, HasSubstr(sw)) << c.cmd;
      EXPECT_THAT(old_line, HasSubstr(sw)) << c.cmd;
    }
  }
  // The switches -netconf6 needs one of are spelled out under it.
  for (const char* sw : {"-IPV4DHCP", "-DISN4", "-IPLLA", "-IPLL <ipv6>", "-IPR01A", "-IPR0 <ipv6>", "-IPR1 <ipv6>",
                         "-IPRRA", "-IPRR <ipv6>", "-DISN6"})
    EXPECT_THAT(help, HasSubstr(sw)) << sw;
}

// The send-target commands take the target's number only: no help may offer
// a word the command line refuses.
TEST_F(HelpTexts, SendTargetArgumentIsANumberInBothHelps) {
  for (int (*printer)(void) : {printHelp, printHelpOld}) {
    int rc = -1;
    std::size_t described = 0;
    for (const std::string& l : lines_of(run(printer, "", &rc))) {
      if (l.find("<send_target>:") == std::string::npos) continue;
      ++described;
      EXPECT_THAT(l, HasSubstr("number listed by -stdsp"));
      EXPECT_THAT(l, Not(HasSubstr("ALL"))) << l;
    }
    EXPECT_EQ(described, 2u);  // -strd and -strem
  }
}

// The switch of each synopsis line of both helps ("    -x ...  // ..." and
// "    itcli -x ..."): every one must be a command of the table.
std::vector<std::string> synopsis_switches(const std::string& text) {
  std::vector<std::string> out;
  for (const std::string& l : lines_of(text)) {
    std::string rest;
    if (l.rfind("    itcli ", 0) == 0) rest = l.substr(10);
    else if (l.rfind("    -", 0) == 0 && l.find("  // ") != std::string::npos) rest = l.substr(4);
    else continue;
    if (rest.rfind("[-BIDI] ", 0) == 0) rest = rest.substr(8);
    if (rest.empty() || rest[0] != '-') continue;
    out.push_back(rest.substr(0, rest.find(' ')));
  }
  return out;
}

TEST_F(HelpTexts, EverySwitchTheHelpsShowIsACommand) {
  ASSERT_EQ(initAllCmdTbl(), 0);
  for (int (*printer)(void) : {printHelp, printHelpOld}) {
    int rc = -1;
    const std::vector<std::string> switches = synopsis_switches(run(printer, "", &rc));
    EXPECT_GT(switches.size(), 80u);
    for (const std::string& sw : switches) {
      cmdEntry_t* found = nullptr;
      EXPECT_EQ(searchCmdTbl(sw.c_str(), &found), 0) << sw;
    }
  }
}

// A command given the wrong number of words answers with its usage, which
// both helps show in the same words.
TEST_F(HelpTexts, AWrongWordCountAnswersWithTheUsageTheHelpsShow) {
  ASSERT_EQ(initAllCmdTbl(), 0);
  int rc = -1;
  const std::string help = run(printHelp, "", &rc);
  const std::string old = run(printHelpOld, "", &rc);
  struct Case {
    std::vector<std::string> words;
    int rc;
    const char* usage;
  } cases[] = {
      {{"-stadd", "0"}, 100, "-stadd <hba_port_inst> <ip> [<chap_entry> [on|off]]"},
      {{"-stadd", "0", "10.0.0.1", "1", "on", "x"}, 100, "-stadd <hba_port_inst> <ip> [<chap_entry> [on|off]]"},
      {{"-strem", "0"}, 100, "-strem <hba_port_inst> <send_target>"},
      {{"-strd", "0", "1", "2"}, 100, "-strd <hba_port_inst> <send_target>"},
      {{"-import", "0", "0", "T"}, 100, "-import <dest_ports> <source_port> <sets> <file>"},
      {{"-ping", "0"}, 100, "-ping <hba_port_inst> <ip> <count> [<packet_size> [<v6_source>]]"},
      {{"-gcr", "0"}, 100, "-gcr <hba_port_inst> <file>"},
      {{"-save"}, 100, "-save <file>"},
      {{"-defbidi", "0"}, 100, "-defbidi <hba_port_inst> <chap_secret>"},
      {{"-linkchap", "0", "1"}, 100, "-linkchap <hba_port_inst> <chap_entry> <tgt_id> [TGTBCA on|off]"},
      {{"-pa", "0", "10.0.0.1", "3260"}, 100, "[-PORT <port>] [-INAME <iscsi_name>] -pa <hba_port_inst> <tgt_ip>"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words{"zvitcli"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    zvtest::ScriptedConsole console("");
    EXPECT_EQ(parseCmdLine(static_cast<int>(words.size()), argv.data(), paramTable), c.rc) << c.words[0];
    EXPECT_THAT(console.output(), HasSubstr("Usage: " + std::string(c.usage) + "\n")) << c.words[0];
    EXPECT_THAT(help, HasSubstr("\n    " + std::string(c.usage) + "  // ")) << c.words[0];
    EXPECT_THAT(old, HasSubstr("\n    itcli " + std::string(c.usage) + "\n")) << c.words[0];
    for (int i = 0; paramTable[i].id != -1; ++i)
      if (i != kOptHbaParams && i != kOptInteractive) FW_clearParam(paramTable, i);
  }
}

// Every row: the code right-aligned in five columns, then three spaces up to
// 111, two after it, one for 179, then the name (none on reserved rows); rows
// ascend and skip 152-163 and 180-190.
TEST_F(HelpTexts, CodeTableLayout) {
  int rc = -1;
  const auto lines = lines_of(run(printErrorInfo, "", &rc));
  std::size_t at = 0;
  while (at < lines.size() && lines[at].rfind("-----", 0) != 0) ++at;
  ASSERT_LT(at, lines.size());
  EXPECT_EQ(lines[at], std::string(51, '-'));
  EXPECT_EQ(lines[at - 1], "Code    Name                    Description");
  std::vector<int> codes;
  for (std::size_t i = at + 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.size() < 6 || l[4] == ' ') continue;  // a description's rest, or the end
    const int code = std::atoi(l.substr(0, 5).c_str());
    const std::size_t gap = code <= 111 ? 3 : code == 179 ? 1 : 2;
    EXPECT_EQ(l.substr(5, gap), std::string(gap, ' ')) << l;
    if (l.find("Reserved - Not used.") == std::string::npos) EXPECT_NE(l[5 + gap], ' ') << l;
    codes.push_back(code);
  }
  ASSERT_EQ(codes.size(), 71u);
  EXPECT_EQ(codes.front(), 0);
  // The result whose reason is the message printed before it has its row.
  EXPECT_EQ(codes[1], 99);
  EXPECT_EQ(codes[2], 100);
  EXPECT_EQ(codes.back(), 191);
  for (std::size_t i = 1; i < codes.size(); ++i) {
    EXPECT_LT(codes[i - 1], codes[i]);
    EXPECT_FALSE(codes[i] >= 152 && codes[i] <= 163) << codes[i];
    EXPECT_FALSE(codes[i] >= 180 && codes[i] <= 190) << codes[i];
  }
  const std::string out = run(printErrorInfo, "", &rc);
  EXPECT_THAT(out, HasSubstr("There is no space in the persistent or dynamic" + std::string(32, ' ') +
                             "table for this entry.\n"));
  EXPECT_THAT(out, HasSubstr("    -ping:\n       CORE_ERR_HBAINV\n       CORE_ERR_NO_HBA\n       CORE_ERR_INV\n"
                             "       CORE_ERR_IP_ADD_INV\n       CORE_ERR_SDM_FAIL\n\n"));
  EXPECT_THAT(out, HasSubstr("    -ver:\n\n"));
}

// Pauses fall after every full page and only when they are asked for.
TEST_F(HelpTexts, Paging) {
  struct Case {
    const char* what;
    int (*printer)(void);
    int row;  // the option that turns paging on, -1 for none
    std::size_t page;
    std::size_t text;  // lines of the text
  } cases[] = {
      {"menu help with -PA", printHelpInteractive, kOptPause, 15, 747},
      {"menu help without -PA", printHelpInteractive, -1, 0, 747},
      {"codes interactively", printExitCodes, kOptInteractive, 20, 579},
      {"codes from the command line", printExitCodes, -1, 0, 579},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string typed(800, '\n');
    int rc = -1;
    std::string out;
    if (c.row >= 0) {
      Given on(c.row);
      out = run(c.printer, typed, &rc);
    } else {
      out = run(c.printer, typed, &rc);
    }
    EXPECT_EQ(rc, 0);
    const auto lines = lines_of(out);
    std::size_t pauses = 0;
    std::size_t text = 0;
    for (const auto& l : lines) {
      if (l == kPause) {
        ++pauses;
        if (c.page != 0) EXPECT_EQ(text % c.page, 0u) << "pause after line " << text;
      } else {
        ++text;
      }
    }
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(pauses, c.page == 0 ? 0 : c.text / c.page);
  }
}

// The return codes start at the text's first line: both printers print the
// same lines.
TEST_F(HelpTexts, ExitCodesPrintTheWholeText) {
  int rc = -1;
  const std::string codes = run(printExitCodes, "", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(codes, run(printErrorInfo, "", &rc));
}

// The help's note on itcli.cfg says where the file is read and names each
// setting with the values it takes: every value it lists (on, off, each
// trace level, a sample of each placeholder) is taken by the reader with no
// warning, for every setting it names.
TEST_F(HelpTexts, TraceNoteAgreesWithTheSettingsReader) {
  int rc = -1;
  const std::vector<std::string> lines = lines_of(run(printHelp, "", &rc));
  std::size_t first = 0;
  while (first < lines.size() && lines[first].find("NOTE: Tracing capability") == std::string::npos) ++first;
  ASSERT_LT(first, lines.size());
  std::string note;
  for (std::size_t i = first; i < first + 5 && i < lines.size(); ++i) note += lines[i] + "\n";
  EXPECT_THAT(note, HasSubstr("/opt/Zelvor_Corporation/MeridaneCLI"));  // where the engine reads it
  EXPECT_THAT(note, Not(HasSubstr("working dir")));
  const std::vector<std::pair<std::string, std::string>> samples = {
      {"<bits>", "1"}, {"<code>", "l"}, {"0x<8 hexadecimal digits>", "0x0000000F"}, {"<port instance>", "1"},
      {"<file name>", "other.trace"}, {"<extension>", "old"}, {"<bytes>", "100000"}};
  int settings = 0;
  for (std::size_t i = first; i < lines.size() && lines[i].find("NOTE: See the sample") == std::string::npos; ++i) {
    const std::string& line = lines[i];
    const std::size_t eq = line.find(" = ");
    if (line.rfind("      ", 0) != 0 || eq == std::string::npos) continue;
    std::string key = line.substr(6, eq - 6);
    std::string values = line.substr(eq + 3);
    values = values.substr(0, values.find("    ("));
    // A numbered family stands for the first and last number it gives.
    std::vector<std::string> keys = {key};
    if (const std::size_t n = key.find("<n>"); n != std::string::npos) {
      std::vector<std::string> numbers;
      std::istringstream given(line.substr(line.find("    (")));
      for (std::string word; given >> word;)
        if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) != 0) numbers.push_back(word.substr(0, word.find(')')));
      ASSERT_FALSE(numbers.empty()) << line;
      keys = {key.substr(0, n) + numbers.front() + key.substr(n + 3), key.substr(0, n) + numbers.back() + key.substr(n + 3)};
    }
    std::vector<std::string> words;
    if (values.find(" | ") != std::string::npos) {
      for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t bar = values.find(" | ", at);
        words.push_back(values.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        at = bar == std::string::npos ? bar : bar + 3;
      }
    } else {
      for (const auto& [placeholder, sample] : samples)
        if (values == placeholder) words.push_back(sample);
    }
    ASSERT_FALSE(words.empty()) << line;
    for (const std::string& k : keys)
      for (const std::string& word : words) {
        SCOPED_TRACE(k + " = " + word);
        listm_t list{};
        ASSERT_NE(listm_init(&list, 4, 4, sizeof(cfg_name_value_t)), nullptr);
        cfg_name_value_t pair{};
        ASSERT_EQ(cfg_fill_name_value_structure(&pair, k.c_str(), word.c_str()), 0);
        listm_append(&list, &pair);
        cfg_init_trace_cfg_values();
        const tcixtest::Output o = tcixtest::capture([&] { cfg_set_trace_cfg_values(&list); });
        free_name_value_list(&list);
        EXPECT_THAT(o.out + o.err, Not(HasSubstr("Suspected value")));
        ++settings;
      }
  }
  EXPECT_GT(settings, 40);
}

}  // namespace
