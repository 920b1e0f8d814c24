#pragma once
// What the core and the engine use of the engine's command-line front end and
// of its XML report output: the request state, the wait condition of the
// worker thread, the terminal, the prompts and the XML emitters. The
// diagnostics, converged and virtual-port reports are reached through the
// emitter table below, so tests can record them.
struct AdapterEntry;
#include <pthread.h>

#include <cstdint>

// The front end's request state, worker thread, terminal and prompts, and
// the XML frame, from their own headers.
#include "cli/convergedparams.h"
#include "cli/interactive.h"
#include "cli/osd.h"
#include "cli/request.h"
#include "cli/startup.h"
#include "fcmodel/engine/drivertests.h"
#include "xml/bootreport.h"
#include "xml/fcoereports.h"
#include "xml/paramreport.h"
#include "xml/portsettings.h"
#include "xml/reports.h"
#include "xml/targetreports.h"
#include "xml/vpd.h"
#include "xml/xml.h"

struct SDMDevice;
struct DiagTestResult;
struct DiagRWBufferTestResult;
struct SDMTarget;
struct SDMLun;
struct HBAParameters;
struct HBAStatEntry;
struct LinkStatusEntry;
struct ThermalTempEntry;
struct MpiConfigTableParams;

extern "C" {

int XML_EmitHBALoopbackTestResult(SDMDevice* device, DiagTestResult* result, int header, int wrapper);
int XML_EmitHBAReadWriteBufferTestResult(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header,
                                         int wrapper);
int XML_EmitHBAThermalTempInfo(SDMDevice* device, ThermalTempEntry* entry, int header, int wrapper);
int XML_EmitHBAStatisticsResult(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper);
int XML_EmitLinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper);
int XML_EmitFCoELinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper);
struct FOEXTERNALLUNDATAENTRY;
// The EDC options of the command line: device address (0xA0 or 0xA2),
// operation, file size and path.
typedef struct UserEdcOptions {
  std::uint16_t DevAddr;
  std::uint16_t Operation;
  std::uint32_t FileSize;
  char FileName[256];
} UserEdcOptions;
// The command line's EDC options, or null when it held none.
UserEdcOptions* GetUserEdcInputs(void);
// Set at start-up when the host is an IA-64 system (defined with it).
extern int g_bIsIA64Host;

}  // extern "C"

namespace zvcli {

// The XML emitters as one table: the report output puts its bodies here and
// tests put recorders in place. A row per emitter.
struct XmlEmitters {
  int (*status_message)(int status, const char* message, int reboot, int header, int footer);
  int (*loopback_result)(SDMDevice* device, DiagTestResult* result, int header, int wrapper);
  int (*rw_buffer_result)(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header, int wrapper);
  int (*main_header)();
  int (*hba_header_footer)(SDMDevice* device, int open, int close);
  int (*hba_statistics_result)(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper);
  int (*link_status_result)(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper);
  int (*fcoe_link_status_result)(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper);
  int (*main_footer)();
  int (*hba_thermal_temp_info)(SDMDevice* device, ThermalTempEntry* entry, int header, int wrapper);
  int (*hba_header)(SDMDevice* device);
  int (*hba_footer)(SDMDevice* device);
  int (*status_message_no_reboot)(int status, const char* message, int header, int footer);
  int (*nic_mpi_params)(SDMDevice* device, MpiConfigTableParams* record, int port, int documentFlag, int adapterFlag);
  UserEdcOptions* (*edc_inputs)();
  int (*fcoe_gen_info)(SDMDevice* device, std::uint16_t vlanId, std::uint16_t fabricParam, const std::uint8_t* mac,
                       const std::uint16_t* mpi, const std::uint16_t* edc, int header, int footer);
  int (*target_persist_binding)(SDMDevice* device, int header, int footer);
  int (*selective_luns)(SDMDevice* device, SDMTarget* target);
  int (*selective_single_lun)(SDMDevice* device, SDMTarget* target, FOEXTERNALLUNDATAENTRY* entry, SDMLun* lun);
  int (*unselective_single_lun)(SDMDevice* device, SDMTarget* target, FOEXTERNALLUNDATAENTRY* entry, SDMLun* lun);
  int (*virtual_port_info)(const AdapterEntry* entry, int document, int hbaWrapper);
};

const XmlEmitters& xml_emitters();
// Installs a table (null puts the built-in one back); returns the previous.
XmlEmitters set_xml_emitters(const XmlEmitters* emitters);

}  // namespace zvcli

// What the interactive menus ask of the option-ROM and flash-region units:
// the port's option-ROM update status, the MPI table version and the
// preload and serdes table versions come from their units.
#include "cnaflash/fwarea/versions.h"
#include "mfgcfg/mpi/table.h"
#include "optrom/request.h"
