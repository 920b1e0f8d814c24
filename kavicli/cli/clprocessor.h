#pragma once
// The dispatcher: picks the one request family whose flag is set and hands
// the request to it; and the steps the family units share.
#include <cstddef>

struct SDMDevice;

extern "C" int ProcessArg(void);

namespace zvcli {

// Writes a message of the dispatcher: a complete XML status document (status
// 1) under XML output, else on the console.
void report_message(const char* message);
// The port the request names by WWPN or by instance number, in *device (null
// when it names neither). "Unable to locate the specified HBA!" and 8 when a
// lookup finds nothing; else 0.
int lookup_adapter(SDMDevice** device);
// An all-ports request on a host whose engine list holds no port: "No
// compatible HBA(s) found in current system !" and 8; else 0.
int refuse_no_port();
// As lookup_adapter, but a request that names no port also gets 8.
int require_adapter(SDMDevice** device);
// A virtual port where a physical one is needed: the message naming its WWPN
// and 286; else 0.
int refuse_virtual_port(const SDMDevice* device);
// The driver refusal: 120 when one of the three driver tests (or, with
// ioctl_only, the ioctl-module test alone) reports true; else 0.
int refuse_driver(bool ioctl_only);
// The platform refusal: always 122.
int refuse_platform();
// An operation code the family does not serve: 136 with "Option is currently
// disabled!", or with unsupported "Option is unsupported with selected HBA!".
int unserved_operation(bool unsupported);
// The port's model for messages, into out (32 bytes).
void model_name(const SDMDevice* device, char (&out)[32]);

}  // namespace zvcli
