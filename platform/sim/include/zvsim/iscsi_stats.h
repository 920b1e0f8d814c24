#pragma once
// The statistics blocks of the simulated iSCSI driver: Get Data sub-codes 2
// (a 4010 chip's 288 bytes) and 14 (4096 bytes: 656 of counters on a 4032,
// 1040 on the Gen2 chips), the statistics mailbox 0x1e (936 bytes on a 4022,
// 1048 otherwise, after the 64 bytes of registers) and the low-level
// library's statistics entry. Every byte follows from the function's id, so
// a test knows what each counter holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zvsim {

// The first n bytes of the function's statistics block.
std::vector<std::uint8_t> iscsi_stats_block(const std::string& function_id, std::size_t n);
// The block of a port described with `running_stats`: counters that look
// like a port carrying traffic, each grown by its own pace for every read
// before this one (`reads`); one in four counts a few errors that stay. The
// block holds 64-bit little-endian counters; on the second-generation chips
// (any device but 0x4010, 0x4022 and 0x4032) its 82 counters are followed
// by 4 32-bit, 2 64-bit and 88 32-bit big-endian values, the widths and
// order the device library reads them in.
std::vector<std::uint8_t> iscsi_running_stats(const std::string& function_id, std::uint16_t device_id, std::size_t n,
                                              std::uint64_t reads);
// How many bytes of counters a chip's block holds.
std::size_t iscsi_stats_length(std::uint16_t device_id);

}  // namespace zvsim
