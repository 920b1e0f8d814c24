#pragma once
// Reports of an FCoE function of a converged port: the DCBX parameters the
// firmware negotiated (decoded through a descriptor table, or raw) and the
// FCoE general information (firmware versions, VN_Port address, VLAN).
#include <array>
#include <cstdint>

#include "diag/cna/stattable.h"

struct SDMDevice;

// The 120 bytes of the DCBX block the report decodes.
inline constexpr std::uint32_t kDcbxBlockLength = 120;

// The rows of the DCBX block: date line, headers, the priority-group,
// priority flow-control and application TLVs (local, remote and current
// copies each), the end row.
extern const std::array<StatTableEntry, 115> DCBXParametersTable;

extern "C" {

// 0, 8 (no port or not converged), 286 (virtual port), 490 (read failed).
int GetCnaDcbxParametersInfo(SDMDevice* device, int raw, int header, int footer);
void PrintCnaDcbxParametersInfo(SDMDevice* device, const std::uint8_t* block, std::uint32_t length, int raw,
                                int header, int footer);
// Prints the decoded rows of table over block; rows at or beyond length
// end the walk.
void PrintDcbxParams(const std::uint8_t* block, std::uint32_t length, const StatTableEntry* table);
void CNA_PrintByteData(const StatTableEntry* row, const std::uint8_t* block, int size);
std::uint32_t CNA_GetByteFieldData(const StatTableEntry* row, const std::uint8_t* block, int unused, int subfield);
std::uint32_t CNA_GetTwoByteFieldData(const StatTableEntry* row, const std::uint8_t* block, int unused,
                                      int subfield);
void PrintRawHexData(const std::uint8_t* block, std::uint32_t length);

// 0, 8, or the status of the port-data reads.
int DisplayCNAGeneralInfo(SDMDevice* device, int header, int footer);
// mpi and edc hold eight version slots each.
void PrintFCoEGenInfo(SDMDevice* device, std::uint16_t vlanId, std::uint16_t fabricParam, const std::uint8_t* mac,
                      const std::uint16_t* mpi, const std::uint16_t* edc);

}  // extern "C"
