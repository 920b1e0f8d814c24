#pragma once
// The result elements of the diagnostics and the samples of the monitors:
// a loopback run, the per-target results of the read/write buffer, FC ping,
// CT ping and trace route tests, statistics, link status and temperature
// samples. The XML_ names (core/frontend.h) reach these through the
// emitter table; each first-format body hands over to its twin here.
struct SDMDevice;
struct DiagTestResult;
struct DiagRWBufferTestResult;
struct HBAStatEntry;
struct LinkStatusEntry;
struct ThermalTempEntry;

extern "C" {

int XML_2_EmitHBALoopbackTestResult(SDMDevice* device, DiagTestResult* result, int header, int wrapper);
int XML_2_EmitHBAReadWriteBufferTestResult(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header,
                                           int wrapper);
int XML_2_EmitHBAStatisticsResult(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper);
int XML_2_EmitLinkStatusResult(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper);

}  // extern "C"

namespace zvxml {

// The loopback result code (kept as the last test's result); 8 without a
// device.
int loopback_result(SDMDevice* device, DiagTestResult* result, int header, int wrapper);
// -1 when the run counted errors, else 0 (kept as the last test's result);
// 8 without a device. kind: 2 FC ping, 3 CT ping, 4 trace route, else the
// read/write buffer test.
int rw_buffer_result(SDMDevice* device, DiagRWBufferTestResult* list, int kind, int header, int wrapper);
// The sample's status; -1 without a sample; 8 without a device.
int statistics_result(SDMDevice* device, HBAStatEntry* sample, int header, int wrapper);
// 0; 8 without a device.
int link_status_result(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper);
int fcoe_link_status_result(SDMDevice* device, LinkStatusEntry* list, int header, int wrapper);
// The sample's result code; -1 without a sample; 8 without a device (after
// a status block saying so).
int thermal_temp_info(SDMDevice* device, ThermalTempEntry* entry, int header, int wrapper);

}  // namespace zvxml
