#pragma once
// The host, adapter list and adapter summary reports, and the adapter port
// general information report, in both formats; and the routines of other
// subsystems these reports call through one table that tests replace.
#include <cstdint>

struct SDMDevice;

extern "C" {

// 0, the non-zero result of the host query, or -1 without memory.
int XML_EmitSysGenInfo(int complete);
int XML_2_EmitSysGenInfo(int complete);
void XML_EmitDisplayZelvorAdapters(void);
void XML_2_EmitDisplayZelvorAdapters(void);
// 0; 8 for a null device (nothing written).
int XML_EmitHBAInformation(SDMDevice* device, int complete, int wrapper);
int XML_EmitHBAGenInfo(SDMDevice* device, int complete, int wrapper);
int XML_2_EmitHBAGenInfo(SDMDevice* device, int complete, int wrapper);

}  // extern "C"

namespace zvxml {

struct ReportRoutines {
  // The board temperature into a zeroed 64-byte record whose first two
  // 16-bit fields take the integer and fraction parts; 0 or a status.
  int (*board_temperature)(SDMDevice* device, void* record);
};

const ReportRoutines& report_routines();
// Installs a table (null puts the built-in one back); returns the previous.
ReportRoutines set_report_routines(const ReportRoutines* routines);

}  // namespace zvxml
