// The list of all forms the surface test runs holds every form the command
// texts offer with "all": each literal word of such a usage line (a
// sub-option, a mode, --ports), each sub-option the manufacturing text
// lists, and the bare command where the port may be left out. A command or
// sub-option added to a text without a row of the list fails here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "all_forms_table.h"
#include "cli/clparser.h"
#include "cli/families.h"
#include "cli/request.h"
#include "cli/usage.h"
#include "cli_fixture.h"

namespace clitest {
namespace {

// The words of a usage line after the program's name.
std::vector<std::string> usage_words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  bool after_program = false;
  for (std::string w; in >> w;) {
    if (after_program) words.push_back(w);
    if (w == "kavicli") after_program = true;
  }
  return words;
}

// The literal words of a usage word: alternatives split at '|', brackets and
// braces dropped, placeholders ("<...>") left out.
std::vector<std::string> literals(std::string w) {
  std::vector<std::string> out;
  std::replace(w.begin(), w.end(), '|', ' ');
  for (char c : {'[', ']', '{', '}'}) w.erase(std::remove(w.begin(), w.end(), c), w.end());
  std::istringstream in(w);
  for (std::string piece; in >> piece;)
    if (piece[0] != '<' && piece.back() != '>') out.push_back(piece);
  return out;
}

class AllFormsUsage : public CommandLineTest {
 protected:
  // The command's own text, as -h after its word prints it.
  std::string text_of(const zvcli::CommandWord& c) {
    InitializeParameters();
    bHelp = 1;
    *c.flag = 1;
    const std::size_t before = out_->text().size();
    ProcessHelpArg();
    const std::string all = out_->text();
    InitializeParameters();
    return all.substr(before);
  }
};

TEST_F(AllFormsUsage, TheListHoldsEveryFormOfTheUsageThatTakesAll) {
  const std::vector<allforms::Form> forms = allforms::fc_forms();
  // The forms of a command over all ports, by their words after "all".
  auto listed = [&forms](const std::string& command, const std::string& word) {
    for (const allforms::Form& f : forms) {
      if (allforms::command_of(f) != command) continue;
      const auto all = std::find(f.words.begin(), f.words.end(), "all");
      if (word.empty() ? f.words.size() == 1 && f.words[0] == command
                       : all != f.words.end() && std::find(all + 1, f.words.end(), word) != f.words.end())
        return true;
    }
    return false;
  };
  int lines = 0;
  std::set<std::string> seen;
  for (const zvcli::CommandWord& c : zvcli::kCommands) {
    if (!seen.insert(c.word).second) continue;
    const std::string text = text_of(c);
    std::istringstream in(text);
    bool sub_options = false;
    for (std::string line; std::getline(in, line);) {
      // The manufacturing text lists its sub-options under the usage lines.
      if (line.find("<sub-option>   -") != std::string::npos) sub_options = true;
      if (line.find("<region>") != std::string::npos && line.find(" - ") != std::string::npos) sub_options = false;
      if (sub_options) {
        std::istringstream list(line.substr(line.find('-', line.find("<sub-option>") + 12) + 1));
        for (std::string w; list >> w;) {
          while (!w.empty() && (w.back() == ',' || w.back() == ';' || w.back() == ')')) w.pop_back();
          if (w.rfind("--", 0) == 0) EXPECT_TRUE(listed("-zmfgoem", w)) << "-zmfgoem all " << w;
        }
        continue;
      }
      if (line.find("<all>") == std::string::npos) continue;
      const std::vector<std::string> words = usage_words(line);
      if (words.size() < 2) continue;
      ++lines;
      const std::string& command = words[0];
      SCOPED_TRACE(line);
      // The port may be left out: the bare command walks every port.
      if (words[1].front() == '[') EXPECT_TRUE(listed(command, "")) << command;
      for (std::size_t i = 2; i < words.size(); ++i)
        for (const std::string& w : literals(words[i]))
          if (w != "all") EXPECT_TRUE(listed(command, w)) << command << " all ... " << w;
      EXPECT_TRUE(std::any_of(forms.begin(), forms.end(),
                              [&](const allforms::Form& f) { return allforms::command_of(f) == command; }))
          << command;
    }
  }
  // The texts were read: the commands of every family offer forms over all ports.
  EXPECT_GE(lines, 20);
}

}  // namespace
}  // namespace clitest
