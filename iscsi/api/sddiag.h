#pragma once
// Diagnostics of a port (loopback, beacon, ping), its general statistics and
// resets, and SCSI commands to the LUNs behind it.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fwblocks.h"
#include "sdstats.h"
#include "targets.h"

#pragma pack(push, 1)

// The firmware's diagnostic request: command word, parameters, and the
// answer's completion status and failure detail in words 8 and 9.
struct DIAGTESTISCSI {
  std::uint32_t Word[32];
};
static_assert(sizeof(DIAGTESTISCSI) == 128);

struct DIAGPINGISCSI {
  std::uint8_t IPAddress[16];  // IPv4 in the first 4 bytes
  std::uint16_t Type;
  std::uint16_t Reserved;
  std::uint16_t PacketSize;
  std::uint16_t IPv6Options;
};
static_assert(sizeof(DIAGPINGISCSI) == 24 && offsetof(DIAGPINGISCSI, Type) == 16 &&
              offsetof(DIAGPINGISCSI, PacketSize) == 20 && offsetof(DIAGPINGISCSI, IPv6Options) == 22);

// What the caller of SDDiagPing hands in.
struct PINGTARGETISCSI {
  ISCSIIPADDR IPAddr;
  std::uint16_t PacketSize;
};
static_assert(sizeof(PINGTARGETISCSI) == 22);

struct HBARESETISCSI {
  std::uint32_t Option;
  std::uint32_t Reserved;
};
static_assert(sizeof(HBARESETISCSI) == 8);

struct ROUTERSOLICISCSI {
  std::uint8_t Data[32];
};
static_assert(sizeof(ROUTERSOLICISCSI) == 32);

struct CAPACITYISCSI {
  std::uint64_t LastBlock;
  std::uint64_t BlockLength;
  std::uint32_t SizeMB;  // 0xFFFFFFFF: does not fit
};
static_assert(sizeof(CAPACITYISCSI) == 20 && offsetof(CAPACITYISCSI, SizeMB) == 16);

#pragma pack(pop)

namespace isdm {
inline constexpr std::uint32_t kDiagTest = 0xc06a7a1b;
inline constexpr std::uint32_t kDiagPing = 0xc06a7a12;
inline constexpr std::uint32_t kHbaReset = 0xc06a7a14;
inline constexpr std::uint32_t kRouterSolicit = 0xc06a7a08;
inline constexpr std::uint32_t kSetData = 0xc06a7a04;
inline constexpr std::uint32_t kLoopbackWaitMs = 10100;

// Readers of what a target answers; each takes the answer as it came.
// Whether an INQUIRY answer names a LUN the scan counts.
bool lun_present(std::span<const std::uint8_t> inquiry);
// READ CAPACITY(10) and (16) answers: last block address and block length;
// false when the answer is too short.
bool read_capacity10(std::span<const std::uint8_t> answer, std::uint64_t* last, std::uint64_t* block);
bool read_capacity16(std::span<const std::uint8_t> answer, std::uint64_t* last, std::uint64_t* block);
// The capacity record of a LUN; the size is 0xFFFFFFFF when it does not
// fit 32 bits of megabytes.
void fill_capacity(std::uint64_t last, std::uint64_t block, CAPACITYISCSI* out);
}  // namespace isdm

extern "C" {

SDMGT_STATUS SDPerformLoopBackTest(SDMGT_HANDLE device, std::uint32_t test);
SDMGT_STATUS SDSetBeaconing(SDMGT_HANDLE device, std::uint32_t on);
SDMGT_STATUS SDDiagPing(SDMGT_HANDLE device, const PINGTARGETISCSI* target, std::uint16_t ipv6_option);
SDMGT_STATUS SDGetStatisticsGen(SDMGT_HANDLE device, STATISTICSISCSI* out);
SDMGT_STATUS SDResetStatisticsGen(SDMGT_HANDLE device, std::uint32_t reserved);
SDMGT_STATUS SDResetStatisticsiSCSI(SDMGT_HANDLE device, std::uint32_t reserved);
SDMGT_STATUS SDResetHBA(SDMGT_HANDLE device, const std::uint32_t* option);
SDMGT_STATUS SDSendIPv6RouterSolic(SDMGT_HANDLE device, ROUTERSOLICISCSI request);

SDMGT_STATUS SDSendScsiReportLunsCmdiSCSI(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, std::uint8_t* buffer,
                                          std::uint32_t length, std::uint8_t* sense, std::uint32_t sense_length);
SDMGT_STATUS SDSendScsiInquiryCmdiSCSI(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, std::uint8_t* buffer,
                                       std::uint32_t length, std::uint8_t* sense, std::uint32_t sense_length);
SDMGT_STATUS SDSendScsiReadCapacityCmdiSCSI(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, std::uint8_t* buffer,
                                            std::uint32_t length, std::uint8_t* sense, std::uint32_t sense_length);
SDMGT_STATUS SDSendReadMBCapacity(SDMGT_HANDLE device, const SCSIADDRISCSI* lun, CAPACITYISCSI* out);

}  // extern "C"
