#pragma once
#include <string>

namespace zvtest {

// Parses text as one XML document; empty when it is well-formed, else the
// first error with its line ("line 3: mismatched tag").
std::string xml_error(const std::string& text);

}  // namespace zvtest
