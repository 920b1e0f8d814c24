#pragma once
// What the option parsers of the command families share: word matching
// (case-blind, a missing word matches nothing), the two refusal forms and the
// help test.
#include <initializer_list>

#include "cli/clparser.h"
#include "cli/request.h"
#include "core/utils.h"

namespace zvcli::cmdwords {

inline constexpr const char* kUnrecognizedWord = "Unrecognized command line option '%s'!";
inline constexpr const char* kMissingInput = "Option requires additional input(s)!";
inline constexpr const char* kNeedOneAdapter = "Please specify the HBA instance or WWPN number!";

inline bool is(const char* w, const char* a) { return w != nullptr && striscmp(w, a) == 0; }
inline bool is(const char* w, const char* a, const char* b) { return is(w, a) || is(w, b); }
inline bool is_any(const char* w, std::initializer_list<const char*> words) {
  for (const char* a : words)
    if (is(w, a)) return true;
  return false;
}

// Reports the text and answers the code.
inline int refuse(const char* text, int code) {
  parse_error("%s", text);
  return code;
}

// Reports the offending word and answers the code.
inline int refuse_word(const char* w, int code) {
  parse_error(kUnrecognizedWord, w != nullptr ? w : "");
  return code;
}

// With help asked for, the option is served directly (its help is shown).
inline bool help(bool* direct) {
  if (!bHelp) return false;
  *direct = true;
  return true;
}

}  // namespace zvcli::cmdwords
