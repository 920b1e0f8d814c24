#pragma once
// The synopsis lines of the help ("    -x <a> [<b>]  // ...") and the first
// form each shows: optional groups ([...]) left out, the first of
// alternatives (a | b, on|off) taken, placeholders (<...>) filled in from a
// table; a placeholder the table lacks is handed back in its place.
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace helpforms {

// The synopsis part of each switch line of the help, without its indent.
inline std::vector<std::string> synopses(const std::string& help) {
  std::vector<std::string> out;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    const std::size_t comment = line.find("  // ");
    if (line.rfind("    ", 0) != 0 || comment == std::string::npos) continue;
    const std::string text = line.substr(4, comment - 4);
    if (text.empty() || (text[0] != '-' && text[0] != '[')) continue;
    out.push_back(text);
  }
  return out;
}

// The words of the first form; a placeholder stays as written unless
// `values` holds it.
inline std::vector<std::string> first_form(const std::string& synopsis,
                                           const std::map<std::string, std::string>& values = {}) {
  std::vector<std::string> words;
  std::string word;
  int optional = 0;
  bool in_placeholder = false;
  bool skip_next = false;
  auto flush = [&] {
    if (word.empty()) return;
    if (word == "|") {
      skip_next = true;
    } else if (skip_next) {
      skip_next = false;
    } else {
      // The first of alternatives written into one word (on|off,
      // <hba_port_inst>|all); a bar inside a placeholder is its own.
      std::size_t bar = std::string::npos;
      for (std::size_t i = 0, depth = 0; i < word.size() && bar == std::string::npos; ++i) {
        if (word[i] == '<') ++depth;
        if (word[i] == '>') --depth;
        if (word[i] == '|' && depth == 0) bar = i;
      }
      const std::string first = word.substr(0, bar);
      const auto found = first.front() == '<' ? values.find(first) : values.end();
      words.push_back(found != values.end() ? found->second : first);
    }
    word.clear();
  };
  for (char c : synopsis) {
    if (c == '[' && !in_placeholder) {
      if (optional++ == 0) flush();
      continue;
    }
    if (c == ']' && !in_placeholder) {
      --optional;
      continue;
    }
    if (optional > 0) continue;
    if (c == '<') in_placeholder = true;
    if (c == '>') in_placeholder = false;
    if (c == ' ' && !in_placeholder) {
      flush();
      continue;
    }
    word += c;
  }
  flush();
  return words;
}

// The synopsis of `cmd` in the help, "" when it has none.
inline std::string synopsis_of(const std::string& help, const std::string& cmd) {
  for (const std::string& s : synopses(help)) {
    const std::vector<std::string> words = first_form(s);
    if (!words.empty() && words[0] == cmd) return s;
  }
  return "";
}

}  // namespace helpforms
