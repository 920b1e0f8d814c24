#pragma once
// The XML report of an update flow recorded as one line per element call,
// for tests that check which elements a command emits.
#include <string>
#include <vector>

#include "core/frontend.h"

namespace cnaflashtest {

inline std::vector<std::string> g_xml;

inline int xml_status(int status, const char* message, int reboot, int, int footer) {
  g_xml.push_back("status " + std::to_string(status) + " reboot " + std::to_string(reboot) + " footer " +
                  std::to_string(footer) + " " + (message != nullptr ? message : ""));
  return 0;
}
inline int xml_status_no_reboot(int status, const char* message, int, int) {
  g_xml.push_back("status-no-reboot " + std::to_string(status) + " " + (message != nullptr ? message : ""));
  return 0;
}
inline int xml_main_header() {
  g_xml.push_back("document");
  return 0;
}
inline int xml_hba(SDMDevice*, int open, int close) {
  g_xml.push_back(open != 0 ? "hba open" : close != 0 ? "hba close" : "hba");
  return 0;
}

// The current emitters with the status, document and adapter elements
// recorded into g_xml.
inline zvcli::XmlEmitters recording_emitters() {
  zvcli::XmlEmitters x = zvcli::xml_emitters();
  x.status_message = xml_status;
  x.status_message_no_reboot = xml_status_no_reboot;
  x.main_header = xml_main_header;
  x.hba_header_footer = xml_hba;
  return x;
}

}  // namespace cnaflashtest
