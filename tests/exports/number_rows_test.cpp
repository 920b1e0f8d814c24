// Every exported name of every deliverable is placed in its library's list:
// either a test whose table calls it with numbers beyond their fields (-1,
// one past the end, 256, the largest of the type), or the reason it takes
// no port, instance, adapter or table index, entry count or buffer length.
// A new export that is in no list, or a list naming a test that never calls
// it, fails here, so the table cannot fall behind the libraries.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "version_script.h"

namespace {

using zvtest::Deliverable;
using zvtest::listed;

const Deliverable kDeliverables[] = {
#include "deliverables.inc"
};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool word_in(const std::string& text, const std::string& word) {
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    bool left = at == 0 || !ident(text[at - 1]);
    bool right = at + word.size() >= text.size() || !ident(text[at + word.size()]);
    if (left && right) return true;
  }
  return false;
}

struct Placement {
  std::string kind;  // "row" or "none"
  std::string what;  // the test source, or the reason
  int line = 0;
};

// name<TAB>row<TAB>tests/...cpp   or   name<TAB>none<TAB>reason
std::map<std::string, Placement> placements(const std::string& path, std::vector<std::string>& faults) {
  std::map<std::string, Placement> out;
  std::ifstream in(path);
  if (!in) faults.push_back(path + ": missing");
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    auto t1 = line.find('\t');
    auto t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 == std::string::npos) {
      faults.push_back(path + ":" + std::to_string(n) + ": not name, kind and place");
      continue;
    }
    Placement p{line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1), n};
    std::string name = line.substr(0, t1);
    if (p.kind != "row" && p.kind != "none") faults.push_back(path + ":" + std::to_string(n) + ": " + name + " is " + p.kind);
    if (p.what.empty()) faults.push_back(path + ":" + std::to_string(n) + ": " + name + " says neither test nor reason");
    if (!out.emplace(name, p).second) faults.push_back(path + ":" + std::to_string(n) + ": " + name + " twice");
  }
  return out;
}

TEST(ExportNumberRows, EveryExportIsRowedOrSaysWhyItTakesNoNumber) {
  std::map<std::string, std::string> sources;
  std::size_t rowed = 0, none = 0;
  for (const auto& d : kDeliverables) {
    std::vector<std::string> faults;
    const std::string list = std::string(ZV_SOURCE_DIR) + "/tests/exports/numbers/" + d.name + ".txt";
    auto placed = placements(list, faults);
    std::set<std::string> names = listed(d.map);
    for (const auto& n : names) {
      auto it = placed.find(n);
      if (it == placed.end()) {
        faults.push_back(n + " is in no list");
        continue;
      }
      if (it->second.kind != "row") {
        none += it->second.kind == "none";
        continue;
      }
      ++rowed;
      auto& text = sources[it->second.what];
      if (text.empty()) text = slurp(std::string(ZV_SOURCE_DIR) + "/" + it->second.what);
      if (!word_in(text, n)) faults.push_back(n + ": " + it->second.what + " never calls it");
    }
    for (const auto& [n, p] : placed)
      if (!names.count(n)) faults.push_back(list + ":" + std::to_string(p.line) + ": " + n + " is no export");
    EXPECT_TRUE(faults.empty()) << d.name << ":\n  " << testing::PrintToString(faults);
  }
  std::printf("exports rowed: %zu, taking no number: %zu\n", rowed, none);
}

}  // namespace
