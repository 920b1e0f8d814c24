#pragma once
// The statistics answers the simulated iSCSI driver and the simulating
// low-level library give.
#include <cstddef>
#include <cstdint>
#include <string>

namespace zvsim {

struct PciFunction;

namespace iscsi_stats_driver {

// Writes the function's block, at most room bytes (fewer when described
// short); the bytes written.
std::uint32_t fill(const PciFunction& f, std::size_t block, std::uint8_t* out, std::uint32_t room);
// Get Data sub-code 2 or 14.
std::uint32_t get_data(const PciFunction& f, std::uint32_t sub_code, std::uint8_t* out, std::uint32_t* response_len);
// The block after the registers of a mailbox 0x1e read.
void mailbox(const PciFunction& f, const std::uint8_t* command, std::uint8_t* data, std::uint32_t len);

}  // namespace iscsi_stats_driver

namespace iscsi_dcbx_driver {

// The DCBX mailbox request: the registers and the data in the caller's buffer.
std::uint32_t mailbox(const PciFunction& f, std::uint8_t* buffer, std::uint32_t length);

}  // namespace iscsi_dcbx_driver

namespace iscsi_restore {

// The firmware's restore-defaults request (32 bytes: region mask, first and
// second field masks) on the function's port, by either road.
void apply(const std::string& function, const std::uint8_t* request);

}  // namespace iscsi_restore

}  // namespace zvsim
