#pragma once
// How the update flows report: one outcome per command, as a console line or,
// in XML mode, as the adapter's status block.
#include <string>

struct SDMDevice;

namespace zv::optrom {

// XML mode: the document (unless every adapter is being processed) and the
// adapter's wrapper are opened.
void open_flow_report(SDMDevice* device);
// Closes what open_flow_report opened with the outcome; in text mode the
// message is printed, success too.
void close_flow_report(int status, const std::string& message);
// A whole status document of its own, or the console line.
void status_report(int status, const std::string& message, int reboot, int header, int footer);
// The message of a single-port update that did not flash: the console line,
// or one adapter's status block. A port with nothing to do during a walk
// over every adapter has not failed.
void port_failure_report(SDMDevice* target, const std::string& message, bool failed = true);
// One port's outcome in a walk over every adapter: the console line, or in
// XML the port's element holding its status.
void walk_port_report(SDMDevice* port, int status, const std::string& message);
// XML mode: the closing status of a walk over every adapter, which ends the
// document.
void close_all_adapters_report(bool failed, unsigned long completed, int eligible);

}  // namespace zv::optrom
