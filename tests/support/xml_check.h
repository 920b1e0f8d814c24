#pragma once
#include <map>
#include <string>
#include <vector>

namespace zvtest {

// Parses text as one XML document; empty when it is well-formed, else the
// first error with its line ("line 3: mismatched tag").
std::string xml_error(const std::string& text);

// One element of a document: its name, its attributes, its own text
// (without white space at either end) and the names of the elements it
// stands in, the root first.
struct XmlElement {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<std::string> path;
};

// Every element of a well-formed document in document order; empty for a
// document that is not well-formed.
std::vector<XmlElement> xml_elements(const std::string& text);

// The instance number a port element names: an HBA element with a "Port"
// (first format) or "Instance" (second format) attribute; empty for any
// other element.
std::string xml_port_instance(const XmlElement& e);

// What a Fibre Channel engine document says against itself or against its
// command's exit code; empty when nothing. The document ends with the
// command's status (at its top, or inside the element of the one port it is
// about), whose value agrees with the exit code (0 with 0, a failure with a
// failure), and names each port once in one kind of place (the host's list,
// a port's element). The all-information report names its port again in its
// transceiver section, as the transceiver view of a port always does.
std::string xml_document_fault(const std::string& text, int exit_code);

}  // namespace zvtest
