// The report forms of the update flows.
#include "optrom/reports.h"

#include "cli/request.h"
#include "core/frontend.h"
#include "core/print.h"
#include "optrom/flowsupport.h"

namespace zv::optrom {

// Opens the adapter's element and leaves it open; close_flow_report must follow to end it. In an
// all-adapters run the document header is not written here, as it would be repeated for each
// adapter.
void open_flow_report(SDMDevice* device) {
  if (!bXmlOutPut) return;
  const zvcli::XmlEmitters& x = zvcli::xml_emitters();
  if (!bAllHBA) x.main_header();
  x.hba_header_footer(device, 1, 0);
}

void close_flow_report(int status, const std::string& message) {
  if (!bXmlOutPut) {
    if (!message.empty()) tcfxPrint(message.c_str());
    return;
  }
  const zvcli::XmlEmitters& x = zvcli::xml_emitters();
  // In an all-adapters run the status goes inside the adapter's element and the document stays
  // open for the next one. For a single adapter the element is closed first and the status ends
  // the document.
  if (bAllHBA) {
    x.status_message_no_reboot(status != 0 ? 1 : 0, status != 0 ? message.c_str() : nullptr, 0, 0);
    x.hba_header_footer(nullptr, 0, 1);
    return;
  }
  x.hba_header_footer(nullptr, 0, 1);
  // A message given with status 0 is dropped in the XML form, although the text form prints it.
  if (status != 0)
    x.status_message(1, message.c_str(), 0, 0, 1);
  else
    x.status_message(0, nullptr, 1, 0, 1);
}

void status_report(int status, const std::string& message, int reboot, int header, int footer) {
  if (bXmlOutPut)
    zvcli::xml_emitters().status_message(status, message.empty() ? nullptr : message.c_str(), reboot, header, footer);
  else if (!message.empty())
    tcfxPrint(message.c_str());
}

void port_failure_report(SDMDevice* target, const std::string& message, bool failed) {
  if (!bXmlOutPut) {
    tcfxPrint(message.c_str());
    return;
  }
  const zvcli::XmlEmitters& x = zvcli::xml_emitters();
  // A port of the all-adapters walk keeps its outcome in its element, as a
  // flashed port does; the one port's document ends with it.
  if (bAllHBA) {
    x.hba_header_footer(target, 1, 0);
    x.status_message_no_reboot(failed ? 1 : 0, message.c_str(), 0, 0);
    x.hba_header_footer(nullptr, 0, 1);
    return;
  }
  // A single port is reported as failed whatever the failed argument says; only the all-adapters
  // branch looks at it.
  x.main_header();
  x.hba_header_footer(target, 1, 0);
  x.hba_header_footer(nullptr, 0, 1);
  x.status_message(1, message.c_str(), 0, 0, 1);
}

// Never writes the document's header or end, whatever bAllHBA says, so the walk around it has to
// supply both.
void walk_port_report(SDMDevice* port, int status, const std::string& message) {
  if (!bXmlOutPut) {
    if (!message.empty()) tcfxPrint(message.c_str());
    return;
  }
  const zvcli::XmlEmitters& x = zvcli::xml_emitters();
  x.hba_header_footer(port, 1, 0);
  x.status_message_no_reboot(status != 0 ? 1 : 0, message.empty() ? nullptr : message.c_str(), 0, 0);
  x.hba_header_footer(nullptr, 0, 1);
}

void close_all_adapters_report(bool failed, unsigned long completed, int eligible) {
  if (!bXmlOutPut) return;
  // With 2 of 5 adapters done the message reads (2 of 5 completed). The reboot argument is 1 even
  // for a failure, where close_flow_report passes 0.
  if (failed)
    zvcli::xml_emitters().status_message(
        1, format("Unable to update Flash to all HBAs (%lu of %d completed)!", completed, eligible).c_str(), 1, 0, 1);
  else
    zvcli::xml_emitters().status_message(0, nullptr, 1, 0, 1);
}

}  // namespace zv::optrom
