#pragma once
// The simulated Fibre Channel driver's answers, one handler per callback.
#include <cstdint>
#include <span>

#include "zvsim/host.h"

namespace zvsim::fc {

// The node answer as it stands: a reset of a composed adapter changes the
// running firmware and the flash versions it reports.
NodeData node_now(const Host& host, const FcPort& p);
Version4 running_firmware(const Host& host, const FcPort& p);

void answer_hba_count(const Host& host, std::span<std::uint8_t> record);
void answer_host_no(const Host& host, std::span<std::uint8_t> record);
void answer_node(const Host& host, std::span<std::uint8_t> record);
void answer_port(const Host& host, std::span<std::uint8_t> record);
void answer_chip(const Host& host, std::span<std::uint8_t> record);
void answer_aen_reg(const Host& host, std::span<std::uint8_t> record);
void answer_aen_get(const Host& host, std::span<std::uint8_t> record);
void answer_read_flash(const Host& host, std::span<std::uint8_t> record);
void answer_write_flash(const Host& host, std::span<std::uint8_t> record);
void answer_reset(const Host& host, std::span<std::uint8_t> record);
void answer_flash_update_caps(const Host& host, std::span<std::uint8_t> record);
void answer_query_driver(const Host& host, std::span<std::uint8_t> record);
void answer_query_fw(const Host& host, std::span<std::uint8_t> record);
void answer_port_ex(const Host& host, std::span<std::uint8_t> record);
void answer_node_ex(const Host& host, std::span<std::uint8_t> record);
// Converged channel.
void answer_adapter_versions(const Host& host, std::span<std::uint8_t> record);

}  // namespace zvsim::fc
