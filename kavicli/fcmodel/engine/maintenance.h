#pragma once
// Small per-adapter commands of the engine: the FCE trace saved to a file,
// the SmartSAN driver setting, the serdes parameters, the PCI function data
// and the comma-separated host line. Each prints on the console, or in XML
// form when XML output is on, and answers an engine exit code.
#include <cstdint>
#include <cstdio>

#include "fcmodel/devicedb.h"

extern "C" {

// 0 saved; 1 file cannot be opened; 3 nothing written; 202 trace read
// failed; 8 without device or path, or when memory runs out.
int GetAdapterFCTrace(SDMDevice* device, const char* path);
// 920 query failed; 923 adapter (or, for all adapters, none) not supported.
int GetSmartSANStatusFC(SDMDevice* device, int header, int footer);
int GetSmartSANStatusFCAllAdapters(void);
// value 1 enables, any other disables.
int ConfigureSmartSANFC(SDMDevice* device, int value);
int ConfigureSmartSANFCAllAdapters(int value);
// 0; 700 read failed; 8 without device.
int DisplayAdapterSerdesParams(SDMDevice* device);
// Every physical port's serdes parameters: 0; 700 when a port could not be
// read; 8 without ports.
int DisplayAllAdaptersSerdesParams(void);
// 0; -1 without device.
int DisplayAdapterPCIFunctionNumber(SDMDevice* device);
int DisplayAdapterPCIFunction(SDMDevice* device);
int DisplayAllAdaptersPCIFunction(void);
// out null: standard output. -1 without device or host record.
int DisplayAdapterHostInfo(SDMDevice* device, std::FILE* out);

}  // extern "C"

namespace zvengine {

// The XML forms of these commands; tests put recorders in place.
struct MaintenanceXmlCalls {
  int (*status_message)(int status, const char* message, int reboot, int header, int footer);
  int (*serdes_params)(SDMDevice* device);
};

const MaintenanceXmlCalls& maintenance_xml_calls();
// Installs a table (null puts the built-in one back); returns the previous.
MaintenanceXmlCalls set_maintenance_xml_calls(const MaintenanceXmlCalls* calls);

}  // namespace zvengine
