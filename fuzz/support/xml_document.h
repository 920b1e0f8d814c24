#pragma once
// What a fuzz target printed as XML must be one well-formed document: it is
// parsed, and the target stops (with the parser's reason and the text) on a
// document that does not parse or on more than one document.
#include <expat.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zvfuzz {

[[noreturn]] inline void not_one_document(const char* why, unsigned long line, std::string_view text) {
  std::fprintf(stderr, "not one XML document (line %lu): %s\n%.*s\n", line, why, static_cast<int>(text.size()),
               text.data());
  std::abort();
}

inline void expect_one_document(std::string_view text) {
  // A second declaration starts a second document, wherever it stands.
  const std::size_t first = text.find("<?xml");
  if (first != std::string_view::npos && text.find("<?xml", first + 1) != std::string_view::npos)
    not_one_document("a second XML declaration", 0, text);
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return;
  if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR) {
    const unsigned long line = XML_GetCurrentLineNumber(parser);
    const char* why = XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    not_one_document(why, line, text);
  }
  XML_ParserFree(parser);
}

}  // namespace zvfuzz
