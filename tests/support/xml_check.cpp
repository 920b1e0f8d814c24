/*
 * Parses text with expat, either only to report a syntax error or to flatten the document into a
 * list of elements in the order of their start tags. Three callbacks build the list through one
 * shared Walk, and an element's text is complete only once its end tag has been seen. The document
 * check works on that flat list and sees nesting through each element's path of ancestor names.
 */
#include "xml_check.h"

#include <expat.h>

#include <algorithm>
#include <map>
#include <set>

namespace zvtest {

std::string xml_error(const std::string& text) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return "no parser";
  std::string error;
  // The last argument marks the text as complete, so a document cut short is an error too.
  if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR) {
    error = "line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " +
            XML_ErrorString(XML_GetErrorCode(parser));
  }
  XML_ParserFree(parser);
  return error;
}

namespace {

// Open elements are held as indexes because growth of the vector moves the elements, which would
// leave pointers dangling.
struct Walk {
  std::vector<XmlElement> elements;
  std::vector<std::size_t> open;  // indexes of the elements not closed yet
  std::vector<std::string> path;
};

std::string trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* w = static_cast<Walk*>(data);
  XmlElement e;
  e.name = name;
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2) e.attributes[a[0]] = a[1];
  // Taken before the element's own name is pushed, so path.back() is the parent and the root's
  // path is empty.
  e.path = w->path;
  w->path.push_back(name);
  w->open.push_back(w->elements.size());
  w->elements.push_back(std::move(e));
}

void XMLCALL end(void* data, const XML_Char*) {
  auto* w = static_cast<Walk*>(data);
  XmlElement& e = w->elements[w->open.back()];
  e.text = trimmed(e.text);
  w->open.pop_back();
  w->path.pop_back();
}

// expat may hand over one run of text in pieces, so each is appended to the innermost open
// element; trimming waits for the end tag.
void XMLCALL characters(void* data, const XML_Char* s, int n) {
  auto* w = static_cast<Walk*>(data);
  if (!w->open.empty()) w->elements[w->open.back()].text.append(s, static_cast<std::size_t>(n));
}

}  // namespace

std::vector<XmlElement> xml_elements(const std::string& text) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return {};
  Walk w;
  XML_SetUserData(parser, &w);
  XML_SetElementHandler(parser, start, end);
  XML_SetCharacterDataHandler(parser, characters);
  const bool good = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_ERROR;
  XML_ParserFree(parser);
  if (!good) return {};
  return std::move(w.elements);
}

std::string xml_port_instance(const XmlElement& e) {
  if (e.name != "HBA") return "";
  for (const char* name : {"Port", "Instance"})
    if (const auto a = e.attributes.find(name); a != e.attributes.end()) return a->second;
  return "";
}

std::string xml_document_fault(const std::string& text, int exit_code) {
  const std::vector<XmlElement> elements = xml_elements(text);
  if (elements.empty()) return "no XML document";
  std::map<std::string, int> seen;
  std::set<std::string> ports;
  for (const XmlElement& e : elements) {
    const std::string port = xml_port_instance(e);
    if (port.empty()) continue;
    ports.insert(port);
    // Ports under DMI count towards the number of ports but may repeat.
    if (std::find(e.path.begin(), e.path.end(), "DMI") != e.path.end()) continue;
    std::string attributes;
    for (const auto& [name, value] : e.attributes) attributes += " " + name + "=\"" + value + "\"";
    if (++seen[e.path.back() + attributes] == 2)
      return "the port element <HBA" + attributes + " /> twice in its <" + e.path.back() + ">";
  }
  // The status block closes the document: its message and reboot elements
  // may follow the status.
  std::size_t at = elements.size();
  while (at > 0 && (elements[at - 1].name == "ErrorMsg" || elements[at - 1].name == "Reboot")) --at;
  // With ten elements ending in Status, ErrorMsg, Reboot, at stops at 8 and the status is element
  // 7.
  const XmlElement* status = at > 0 && elements[at - 1].name == "Status" ? &elements[at - 1] : nullptr;
  if (status == nullptr || status->text.empty() ||
      status->text.find_first_not_of("-0123456789") != std::string::npos)
    return "a document that does not end with its <Status>";
  // A path longer than the root alone means the status sits inside an inner element.
  if (status->path.size() > 1 && ports.size() > 1)
    return "a document about " + std::to_string(ports.size()) + " ports that ends with one port's <Status>";
  // Only zero against nonzero is compared: status 5 with exit code 1 passes.
  if ((std::stoi(status->text) == 0) != (exit_code == 0))
    return "exit code " + std::to_string(exit_code) + " with <Status> " + status->text + " </Status>";
  return "";
}

}  // namespace zvtest
