#pragma once
// The simulated Fibre Channel driver's answers about what a port sees beyond
// itself: its remote ports, targets and LUNs, SCSI commands to them, the
// fabric's generic services, ELS requests and node identification.
#include <cstdint>
#include <span>

#include "zvsim/host.h"

namespace zvsim::fc {

// fc_targets.cpp: callbacks 33, 34, 43, 46 and 47.
void answer_disc_port(const Host& host, std::span<std::uint8_t> record);
void answer_disc_target(const Host& host, std::span<std::uint8_t> record);
void answer_port_summary(const Host& host, std::span<std::uint8_t> record);
void answer_lun_by_q(const Host& host, std::span<std::uint8_t> record);
void answer_wwpn_to_scsiaddr(const Host& host, std::span<std::uint8_t> record);

// fc_scsi.cpp: callback 30.
void answer_scsi_passthru(const Host& host, std::span<std::uint8_t> record);

// fc_fabric.cpp: callbacks 32, 48, 49 and 53.
void answer_msiocb(const Host& host, std::span<std::uint8_t> record);
void answer_send_rnid(const Host& host, std::span<std::uint8_t> record);
void answer_set_rnid(const Host& host, std::span<std::uint8_t> record);
void answer_get_rnid(const Host& host, std::span<std::uint8_t> record);

// The n-th target among a port's remote ports, nullptr when there is none.
const RemotePort* nth_target(const FcPort& p, std::size_t n);

}  // namespace zvsim::fc
