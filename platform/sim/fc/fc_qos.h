#pragma once
// The simulated Fibre Channel driver's QoS, NPIV QoS and iiDMA answers, and
// the converged channel's port data.
#include <cstdint>
#include <span>

#include "zvsim/host.h"

namespace zvsim::fc {

// fc_qos.cpp
void answer_fcp_prio(const Host& host, std::span<std::uint8_t> record);
void answer_vport_list(const Host& host, std::span<std::uint8_t> record);
void answer_port_param(const Host& host, std::span<std::uint8_t> record);
void answer_host_side_qos(const Host& host, std::span<std::uint8_t> record);
void answer_qos_config(const Host& host, std::span<std::uint8_t> record);

// cna_port.cpp: converged channel.
void answer_cna_port(const Host& host, std::span<std::uint8_t> record);
void answer_dcbx(const Host& host, std::span<std::uint8_t> record);
void answer_xgmac_stats(const Host& host, std::span<std::uint8_t> record);

}  // namespace zvsim::fc
