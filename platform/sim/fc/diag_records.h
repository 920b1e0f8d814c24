/*
 * Fixes the byte layout of records that carry a request in and its answer back in the same buffer.
 * The structs are packed to one byte, so each field follows directly on the one before, and the
 * assertions after them stop the build if a checked offset or size moves. All of them open with
 * the 64-bit host number; the status position differs from record to record and has to be taken
 * with offsetof. The table at the end describes the inside of the statistics block, which GetStats
 * holds only as raw bytes.
 */
#pragma once
// The simulator's own layout of the statistics, diagnostics and board
// records it answers, kept apart from the Fibre Channel library's
// declarations like records.h: the tests hold both sides to the byte offsets.
#include <cstddef>
#include <cstdint>

#include "zvsim/host.h"

namespace zvsim::rec {

#pragma pack(push, 1)
// The detail status follows the status, so the status is at 132 and not in the last four bytes of
// the 140.
struct GetStats {
  std::uint64_t host_no;
  std::uint32_t sub_code;  // 0 the port's own, 1 a remote port's
  std::uint8_t wwpn[8];    // the remote port
  std::uint8_t port_stats[112];
  std::uint32_t status;
  std::uint32_t detailstatus;
};

struct ResetStats {
  std::uint64_t host_no;
  std::uint32_t status;
};

struct PrivStats {
  std::uint64_t host_no;
  std::uint8_t stats[512];
  std::uint32_t status;
};

// The option word pushes the block from offset 8, where PrivStats has it, to 12, and the status
// from 520 to 524, so the two records cannot be read through each other's type.
struct PrivStatsEx {
  std::uint64_t host_no;
  std::uint32_t option;
  std::uint8_t stats[512];
  std::uint32_t status;
};

struct Bbcr {
  std::uint64_t host_no;
  std::uint8_t bbcr_status;
  std::uint8_t bbcr_state;
  std::uint8_t configured_bbscn;
  std::uint8_t negotiated_bbscn;
  std::uint8_t offline_reason_code;
  // Five single bytes put this at the odd offset 13; without packing it would move to 14 and shift
  // what follows.
  std::uint16_t mbx1;
  std::uint8_t reserved[9];
  std::uint32_t status;
};

// Request and response have separate buffers of 65536 bytes, so the response does not overwrite
// the data sent. At 131123 bytes the record is large for a local variable.
struct Loopback {
  std::uint64_t host_no;
  std::uint32_t sub_code;
  // The request.
  std::uint16_t options;
  std::uint32_t transfer_count;
  std::uint32_t iteration_count;
  std::uint32_t req_length;
  std::uint8_t req_buffer[65536];
  // The response.
  std::uint32_t rsp_length;  // asked for
  std::uint16_t completion_status;
  std::uint16_t crc_errors;
  std::uint16_t disparity_errors;
  std::uint16_t frame_length_errors;
  std::uint32_t last_error_iteration;
  std::uint8_t command_sent;
  std::uint8_t rsp_buffer[65536];
  std::uint32_t status;
  std::uint32_t detailstatus;
};

struct Dport {
  std::uint64_t host_no;
  std::uint16_t options;  // 2 start, 0 result
  // Starts at offset 10, so these words are not 4-byte aligned; copy them by bytes instead of
  // through a plain 32-bit pointer.
  std::uint32_t result[16];
  std::uint8_t reserved[62];
  std::uint32_t status;
};

struct BoardTemp {
  std::uint64_t host_no;
  std::uint16_t int_temp;
  std::uint16_t frac_temp;
  std::uint32_t reserved[15];
  std::uint32_t status;
};

struct Beacon {
  std::uint64_t host_no;
  std::uint32_t state;
  std::uint32_t reserved[3];
  std::uint32_t status;
  std::uint32_t detail_status;
  // Part of the request although it lies behind both status words, at offset 32.
  std::uint32_t is_get_beacon;  // 1 read, 0 set
};

struct SerdesParams {
  std::uint64_t host_no;
  std::uint8_t buffer[4096];
  std::uint32_t status;
};

struct SerdesReg {
  std::uint64_t host_no;
  std::uint16_t cmd;  // 1 read, 2 write
  std::uint16_t addr;
  std::uint16_t val;
  std::uint32_t status;
};

// Not just a wider SerdesReg: the address is still at 10, but its 32 bits move the value from 12
// to 14 and the status from 14 to 18.
struct SerdesRegEx {
  std::uint64_t host_no;
  std::uint16_t cmd;
  std::uint32_t addr;
  std::uint32_t val;
  std::uint32_t status;
};

struct FcetDump {
  std::uint64_t host_no;
  std::uint32_t response_length;
  std::uint8_t buffer[262144];
  std::uint32_t status;
};

struct FwDump {
  std::uint64_t host_no;
  std::uint32_t sub_code;
  std::uint32_t complete_length;
  std::uint32_t length;
  std::uint32_t offset;
  // 0x40000 is 262144, the same size as the FcetDump buffer; the three extra words in front put it
  // at 24 instead of 12.
  std::uint8_t buffer[0x40000];
  std::uint32_t status;
};
#pragma pack(pop)

// The callback table takes its sizes and status offsets from these structs, so a changed field
// would alter it without any error there; these checks are what catches it.
static_assert(sizeof(GetStats) == 140 && offsetof(GetStats, wwpn) == 12 && offsetof(GetStats, port_stats) == 20);
static_assert(offsetof(GetStats, status) == 132 && offsetof(GetStats, detailstatus) == 136);
static_assert(sizeof(ResetStats) == 12 && offsetof(ResetStats, status) == 8);
static_assert(sizeof(PrivStats) == 524 && offsetof(PrivStats, status) == 520);
static_assert(sizeof(PrivStatsEx) == 528 && offsetof(PrivStatsEx, stats) == 12 && offsetof(PrivStatsEx, status) == 524);
static_assert(sizeof(Bbcr) == 28 && offsetof(Bbcr, offline_reason_code) == 12 && offsetof(Bbcr, mbx1) == 13);
static_assert(offsetof(Bbcr, status) == 24);
static_assert(sizeof(Loopback) == 131123 && offsetof(Loopback, options) == 12 && offsetof(Loopback, req_buffer) == 26);
static_assert(offsetof(Loopback, rsp_length) == 65562 && offsetof(Loopback, completion_status) == 65566);
static_assert(offsetof(Loopback, last_error_iteration) == 65574 && offsetof(Loopback, command_sent) == 65578);
static_assert(offsetof(Loopback, rsp_buffer) == 65579 && offsetof(Loopback, status) == 131115);
static_assert(sizeof(Dport) == 140 && offsetof(Dport, result) == 10 && offsetof(Dport, status) == 136);
static_assert(sizeof(BoardTemp) == 76 && offsetof(BoardTemp, frac_temp) == 10 && offsetof(BoardTemp, status) == 72);
static_assert(sizeof(Beacon) == 36 && offsetof(Beacon, status) == 24 && offsetof(Beacon, is_get_beacon) == 32);
static_assert(sizeof(SerdesParams) == 4108 && offsetof(SerdesParams, status) == 4104);
static_assert(sizeof(SerdesReg) == 18 && offsetof(SerdesReg, val) == 12 && offsetof(SerdesReg, status) == 14);
static_assert(sizeof(SerdesRegEx) == 22 && offsetof(SerdesRegEx, val) == 14 && offsetof(SerdesRegEx, status) == 18);
static_assert(sizeof(FcetDump) == 262160 && offsetof(FcetDump, buffer) == 12 && offsetof(FcetDump, status) == 262156);
static_assert(sizeof(FwDump) == 262172 && offsetof(FwDump, complete_length) == 12 && offsetof(FwDump, buffer) == 24);
static_assert(offsetof(FwDump, status) == 262168);

// The counters of a statistics record: where each sits in the 112-byte
// block, its width and its key in a host description, in the order of
// Counters.
struct CounterField {
  const char* key;
  // Counted from the start of port_stats, not of the record: input_request_count at 48 is byte 20
  // + 48 = 68 of GetStats.
  std::size_t offset;
  // In bytes, 4 or 8. Writing 8 bytes for tx_frames at 88 would overwrite rx_frames at 92.
  std::size_t width;
};

// Rows are matched to Counters by position, so reordering them would put values under the wrong
// key. Bytes 20 to 23 and 104 to 111 of the block belong to no counter. More rows than
// kCounterCount do not compile, but fewer would leave entries with a null key and zero width.
inline constexpr CounterField kCounterFields[kCounterCount] = {
    {"controller_error_count", 0, 4},
    {"device_error_count", 4, 4},
    {"total_io_count", 8, 4},
    {"total_mbytes", 12, 4},
    {"total_lip_resets", 16, 4},
    {"total_link_failures", 24, 4},
    {"total_loss_of_sync", 28, 4},
    {"total_loss_of_signals", 32, 4},
    {"primitive_seq_protocol_error_count", 36, 4},
    {"invalid_transmission_word_count", 40, 4},
    {"invalid_crc_count", 44, 4},
    {"input_request_count", 48, 8},
    {"output_request_count", 56, 8},
    {"control_request_count", 64, 8},
    {"input_mbytes", 72, 8},
    {"output_mbytes", 80, 8},
    {"tx_frames", 88, 4},
    {"rx_frames", 92, 4},
    {"nos_count", 96, 4},
    {"dumped_frames", 100, 4},
};

}  // namespace zvsim::rec
