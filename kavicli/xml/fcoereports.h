#pragma once
// The XML reports of converged ports and virtual ports: the FCoE engine's
// parameters, general information and one of its logs; a converged port's
// DCB settings and FCoE information; a virtual port, the virtual fabric
// marker and the persistent names of LUNs. They write through the first
// format's frame, which hands over to the second on its own.
#include <cstdint>

#include "fcoe/alder.h"

struct SDMDevice;
struct SDMTarget;
struct SDMLun;
struct AdapterEntry;
struct MpiConfigTableParams;

extern "C" {

int XML_EmitAlderParametersSettingInfo(SDMDevice* device, AlderParams* params, int enginePort, int header,
                                       int withHba);
int XML_EmitAlderGenInfo(SDMDevice* device, int header, int withHba);
// data holds length bytes: a 4-byte head, then the log's entries.
// The engine's general information, both engine ports' parameters and logs
// 8 and 9 inside a second-format HBA element.
int XML_EmitAllInfoForThisFCoEDevice(SDMDevice* device);
int XML_EmitPrintSpecificLogData(SDMDevice* device, const std::uint8_t* data, int length, int logId, int header,
                                 int withHba);

int XML_EmitNicMpiParams(SDMDevice* device, MpiConfigTableParams* record, int port, int header, int withHba);
// mpi and edc: the three version numbers first.
int XML_EmitPrintFCoEGenInfo(SDMDevice* device, std::uint16_t vlanId, std::uint16_t addressingMode,
                             const std::uint8_t* mac, const std::uint16_t* mpi, const std::uint16_t* edc, int header,
                             int withHba);

int XML_EmitVirtualPortInfo(const AdapterEntry* entry, int header, int withHba);
void XML_EmitVirtualFabricHeaderFooter(int fabric, int open, int close);
void XML_EmitOnlyThisLunUdevInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun);
int XML_EmitUdevLunInfo(SDMDevice* device, SDMTarget* target, SDMLun* lun, int header, int withHba, int withTarget);

}  // extern "C"

namespace zvxml {

// The bodies of the three reports the emitter table serves (the XML_Emit
// names above call through it).
int nic_mpi_params(SDMDevice* device, MpiConfigTableParams* record, int port, int header, int withHba);
int fcoe_gen_info(SDMDevice* device, std::uint16_t vlanId, std::uint16_t addressingMode, const std::uint8_t* mac,
                  const std::uint16_t* mpi, const std::uint16_t* edc, int header, int withHba);
int virtual_port_info(const AdapterEntry* entry, int header, int withHba);

}  // namespace zvxml
