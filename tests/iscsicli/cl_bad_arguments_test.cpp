// The words a user gets wrong, for every switch of the help, on the demo
// host: each synopsis of the help gives its lines (the switch alone, a word
// too many, and each of its values replaced by the wrong ones a user types:
// a port the table lacks, a word where a number goes, a number out of range,
// a file that is not there). A line the command line refuses says why and
// answers a code that -ei lists; a wrong word never answers success unless a
// table below says why the command takes it. A value the help names that the table below
// has no wrong words for fails the check, so a switch added later gets its
// lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cl_cmd_fixture.h"
#include "help_forms.h"
#include "tempdir.h"

namespace {

// The outside program exits with a result of 0 to 255 as it is and with the
// engine's "call failed" code otherwise.
int exit_code(int rc) { return rc >= 0 && rc <= 255 ? rc : 102; }

class BadArguments : public clcmd::CmdLine {
 protected:
  void SetUp() override {
    CmdLine::SetUp();
    ASSERT_EQ(load(), 0);
    help_ = tcixtest::capture([] { printHelp(); }).out;
    std::string listing;
    ASSERT_EQ(line({"-ei"}, &listing), 0);
    // The return code values: "  <code>  <NAME>  <text>".
    const std::regex row("(^|\n) *([0-9]+) +[A-Z_]+");
    for (auto m = std::sregex_iterator(listing.begin(), listing.end(), row); m != std::sregex_iterator(); ++m)
      listed_.insert(std::stoi((*m)[2].str()));
    std::istringstream in(help_);
    for (std::string l; std::getline(in, l);) help_lines_.insert(l);
    zvtest::write_file(file_, "not an image, a host file or a crash record\n");
    zvtest::make_dirs(folder_);
  }
  void clear_line_state() override {
    CmdLine::clear_line_state();
    FW_clearParamTbl(ChapParam);
    FW_clearParamTbl(TgtParam);
    FW_clearParamTbl(HBAParam);
    clear_rows(suphbaTable);
  }

  // A line's faults, none when it is sound: a code -ei does not list, or a
  // refusal that says nothing of its own or only that its code has no text.
  std::vector<std::string> faults_of(const std::vector<std::string>& words, int* code, std::string* said) {
    const int rc = line(words, said);
    *code = exit_code(rc);
    ++lines_;
    std::vector<std::string> faults;
    if (listed_.count(*code) == 0) faults.push_back("exit " + std::to_string(*code) + " is not listed by -ei");
    if (*code == 0) return faults;
    std::istringstream in(*said);
    bool own = false;
    for (std::string l; std::getline(in, l);)
      if (l.find_first_not_of(" \t\r") != std::string::npos && help_lines_.count(l) == 0) own = true;
    if (!own) faults.push_back("refused (" + std::to_string(*code) + ") without a word");
    if (said->find("does not have a message in the catalog") != std::string::npos)
      faults.push_back("refused (" + std::to_string(*code) + ") with a code that has no text");
    return faults;
  }

  // `wrong` when the line holds a word the command must refuse: such a line
  // answering success ran nothing the user asked for.
  void check(const std::vector<std::string>& words, bool wrong = false) {
    int code = -1;
    std::string said;
    std::vector<std::string> faults = faults_of(words, &code, &said);
    if (wrong && code == 0) faults.push_back("a wrong word answered success");
    codes_.insert(code);
    if (faults.empty()) return;
    std::string text;
    for (const std::string& f : faults) text += "  " + f + "\n";
    ADD_FAILURE() << zvtest::joined(words) << "\n" << text << "--- printed:\n" << said.substr(0, 600);
  }

  std::string help_;
  std::set<std::string> help_lines_;
  std::set<int> listed_;
  std::set<int> codes_;
  int lines_ = 0;
  zvtest::TempDir dir_{"bad-args"};
  std::string file_ = dir_.file("data.bin");
  std::string folder_ = dir_.file("folder");
};

// What every synopsis's values take when they are right, and the wrong
// words a user types for each.
struct Value {
  std::string good;
  std::vector<std::string> wrong;
};

// The synopsis with its optional words in (those of a repeated group left
// out), so that every value it names gets its wrong words.
std::string with_options(const std::string& synopsis) {
  std::string out;
  std::string group;
  int depth = 0;
  for (char c : synopsis) {
    if (c == '[') {
      if (depth++ == 0) group.clear();
      continue;
    }
    if (c == ']' && depth > 0) {
      if (--depth == 0 && group.find("...") == std::string::npos) out += group;
      continue;
    }
    (depth > 0 ? group : out) += c;
  }
  return out;
}

TEST_F(BadArguments, EveryHelpSwitchRefusesWrongWordsWithItsReason) {
  const std::string missing = dir_.file("none.bin");
  const std::map<std::string, Value> values = {
      {"<hba_port_inst>", {"1", {"9", "x", "-1"}}},
      // 512 and past are no target ID of any port; 300 is free on the demo
      // host.
      {"<tgt_id>", {"2", {"999", "512", "300", "abc"}}},
      {"<lun>", {"0", {"abc", "99999"}}},
      {"<chap_entry>", {"1", {"999", "abc"}}},
      {"<chap name>", {"bad-args", {std::string(300, 'n')}}},
      {"<chap secret>", {"bad-args-secret", {"short", std::string(300, 's')}}},
      {"<chap_secret>", {"bad-args-secret", {"short", std::string(300, 's')}}},
      {"<file>", {file_, {missing, folder_}}},
      {"<on|off>", {"on", {"maybe"}}},
      {"<mode>", {"2", {"9", "abc"}}},
      {"<id>", {"ZV", {std::string(40, 'i')}}},
      {"<ip>", {"192.168.40.77", {"300.1.1.1", "abc"}}},
      {"<tgt_ip>", {"192.168.40.77", {"300.1.1.1", "abc"}}},
      {"<count>", {"1", {"abc", "-1"}}},
      {"<code>", {"0x20000064", {"zz"}}},
      {"<dest_ports>", {"1", {"9", "x"}}},
      {"<source_port>", {"0", {"9", "x"}}},
      {"<sets>", {"A", {"Q"}}},
      {"<send_target>", {"1", {"999", "abc"}}},
      {"<disco_target>", {"1", {"999", "abc"}}},
      {"<areas>", {"A", {"Q"}}},
      {"<switch>", {"-IPLLA", {"-BOGUS"}}},
      // Values of the optional words.
      {"<port>", {"3205", {"70000", "abc"}}},
      {"<iscsi_name>", {"iqn.2026-12.demo:bad-args", {std::string(300, 'q')}}},
      {"<packet_size>", {"64", {"70000", "abc"}}},
      {"<v6_source>", {"0", {"9"}}},
      {"<level>", {"1", {"99", "abc"}}},
      {"<mask>", {"255.255.255.0", {"255.0.255.0", "abc"}}},
      {"<gateway>", {"192.168.40.1", {"300.1.1.1"}}},
  };
  // The wrong words a command takes, each with why: the line is no refusal.
  struct Taken {
    std::string command;
    std::string value;
    std::string wrong;  // every wrong word of the value when empty
  };
  const std::vector<Taken> taken = {
      // A file the command writes need not be there before.
      {"-dumpcore", "<file>", ""},
      {"-dumpnvram", "<file>", ""},
      {"-minidump", "<file>", ""},
      {"-save", "<file>", ""},
      // A target ID the port has room for, without a target: its log is
      // shown, empty.
      {"-dce", "<tgt_id>", "300"},
      // A secret shorter than recommended is taken, as -addchap takes it
      // after its warning.
      {"-defbidi", "<chap_secret>", "short"},
      // The mask is checked for its form, as the port takes it.
      {"-netconf", "<mask>", "255.0.255.0"},
  };
  auto is_taken = [&taken](const std::string& command, const std::string& value, const std::string& wrong) {
    for (const Taken& t : taken)
      if (t.command == command && t.value == value && (t.wrong.empty() || t.wrong == wrong)) return true;
    return false;
  };
  // A name and a value each table-taking command has in its table, and the
  // wrong pairs: a name no table has, and a value its row refuses.
  const std::map<std::string, std::vector<std::vector<std::string>>> pairs = {
      {"-n", {{"KATO", "30"}, {"NOPARAM", "1"}, {"KATO", "abc"}}},
      {"-nh", {{"HBATCPMWS", "8192"}, {"NOPARAM", "1"}, {"HBATCPMWS", "abc"}}},
      {"-edchap", {{"CNAME", "renamed"}, {"NOPARAM", "1"}}},
      {"-tc", {{"TGTKATO", "30"}, {"NOPARAM", "1"}, {"TGTKATO", "abc"}}},
  };
  std::set<std::string> switches;
  for (const std::string& synopsis : helpforms::synopses(help_)) {
    const std::vector<std::string> form = helpforms::first_form(synopsis);
    ASSERT_FALSE(form.empty()) << synopsis;
    switches.insert(form[0]);
    std::vector<std::string> right;
    for (const std::string& w : form) {
      const auto v = values.find(w);
      right.push_back(v != values.end() ? v->second.good : w);
    }
    const auto pair = pairs.find(form[0]);
    if (pair != pairs.end()) {
      const auto param = std::find(right.begin(), right.end(), "<param>");
      ASSERT_NE(param, right.end()) << synopsis;
      *param = pair->second[0][0];
      *(param + 1) = pair->second[0][1];
    }
    for (const std::string& w : right)
      ASSERT_NE(w.front(), '<') << synopsis << ": no right and wrong words for " << w << " in the table";
    SCOPED_TRACE(synopsis);
    // The switch alone, and a word too many.
    if (right.size() > 1) check({right[0]});
    std::vector<std::string> extra = right;
    extra.push_back("extra");
    check(extra);
    // Each value wrong in turn, the optional words given.
    const std::vector<std::string> full = helpforms::first_form(with_options(synopsis));
    std::vector<std::string> full_right;
    for (const std::string& w : full) {
      const auto v = values.find(w);
      full_right.push_back(v != values.end() ? v->second.good : w);
    }
    if (pair != pairs.end()) {
      const auto param = std::find(full_right.begin(), full_right.end(), "<param>");
      if (param != full_right.end()) {
        *param = pair->second[0][0];
        *(param + 1) = pair->second[0][1];
      }
    }
    for (const std::string& w : full_right)
      ASSERT_NE(w.front(), '<') << synopsis << ": no right and wrong words for " << w << " in the table";
    for (std::size_t i = 0; i < full.size(); ++i) {
      const auto v = values.find(full[i]);
      if (v == values.end()) continue;
      for (const std::string& wrong : v->second.wrong) {
        std::vector<std::string> words = full_right;
        words[i] = wrong;
        check(words, !is_taken(full[0], full[i], wrong));
      }
    }
    if (pair != pairs.end()) {
      const auto param = std::find(form.begin(), form.end(), "<param>");
      const std::size_t at = static_cast<std::size_t>(param - form.begin());
      for (std::size_t k = 1; k < pair->second.size(); ++k) {
        std::vector<std::string> words = right;
        words[at] = pair->second[k][0];
        words[at + 1] = pair->second[k][1];
        check(words, true);
      }
    }
  }
  // Words no switch has, and a switch that is no command.
  check({"-bogus"}, true);
  check({"-c", "1", "-BOGUS", "x"}, true);
  // The changes of one port without it.
  check({"-set_dcbxparam"}, true);
  check({"-set_dcbxieee"}, true);
  std::string seen;
  for (int c : codes_) seen += std::to_string(c) + " ";
  std::printf("%zu switches, %d lines, codes seen: %s\n", switches.size(), lines_, seen.c_str());
}

// Wrong words whose refusal must say one thing: a parameter of other
// adapters (before, "does not have a message in the catalog" and exit 102),
// a target ID past the port's tables (exit 1, which -ei does not list).
TEST_F(BadArguments, RefusalsNameWhatIsWrong) {
  struct Case {
    std::vector<std::string> words;
    int code;
    const char* said;
  } const cases[] = {
      {{"-n", "1", "AFDACK", "on"}, 168, "Parameter AFDACK does not apply to port 1."},
      {{"-n", "1", "AFWSTM", "on"}, 168, "Parameter AFWSTM does not apply to port 1."},
      {{"-n", "3", "E4022IPV4", "on"}, 168, "Parameter E4022IPV4 does not apply to port 3."},
      {{"-n", "3", "KATO", "30", "AFDACK", "off"}, 168, "Parameter AFDACK does not apply to port 3."},
      {{"-t", "0", "999"}, 117, "Specified target ID: \"999\" is invalid. Expected values: 0..511"},
      {{"-tp", "0", "512"}, 117, "Specified target ID: \"512\" is invalid."},
      {{"-l", "0", "999"}, 117, "Specified target ID: \"999\" is invalid."},
      {{"-pb", "0", "999"}, 117, "Specified target ID: \"999\" is invalid."},
      {{"-pdt", "0", "999"}, 117, "Specified target ID: \"999\" is invalid."},
      {{"-pet", "0", "999"}, 117, "Specified target ID: \"999\" is invalid."},
      {{"-pu", "0", "999"}, 117, "Specified target ID: \"999\" is invalid."},
      {{"-dce", "0", "999"}, 117, "Specified target ID: \"999\" is invalid."},
      {{"-dtdupp", "0", "999"}, 117, "Specified target ID: \"999\" is invalid."},
      {{"-delchap", "0", "999"}, 129, "Specified CHAP entry: \"999\" is invalid."},
      // A port the table lacks, and one whose adapter has nothing for the
      // command: before, each answered success having shown or changed
      // nothing of the port.
      {{"-dv", "9"}, 100, "Specified Port index: \"9\" is invalid."},
      {{"-idcbx", "0"}, 131, "-idcbx does not apply to port 0."},
      {{"-tlvraw", "2"}, 131, "-tlvraw does not apply to port 2."},
      {{"-ieeedcbx", "4"}, 131, "-ieeedcbx does not apply to port 4."},
      {{"-set_dcbxparam", "0"}, 131, "-set_dcbxparam does not apply to port 0."},
      {{"-set_dcbxieee", "2"}, 131, "-set_dcbxieee does not apply to port 2."},
      {{"-set_dcbxparam"}, 103, "-set_dcbxparam needs a port"},
      {{"-sbootcodevid", "0", "ZV"}, 131, "-sbootcodevid does not apply to port 0."},
      // A code or word no return code has.
      {{"-sdmrc", "zz"}, 100, "No return code matches \"zz\"."},
      {{"-stadd", "0", "192.168.40.77", "999"}, 129, "Specified CHAP entry: \"999\" is invalid."},
  };
  for (const Case& c : cases) {
    int code = -1;
    std::string said;
    const std::vector<std::string> faults = faults_of(c.words, &code, &said);
    EXPECT_TRUE(faults.empty()) << zvtest::joined(c.words) << ": " << faults.front();
    EXPECT_EQ(code, c.code) << zvtest::joined(c.words) << "\n" << said;
    EXPECT_THAT(said, ::testing::HasSubstr(c.said)) << zvtest::joined(c.words);
  }
}

}  // namespace
