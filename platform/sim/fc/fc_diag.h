#pragma once
// The simulated Fibre Channel driver's answers about counters, diagnostics
// and board state, one handler per callback.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zv/bytes.h"
#include "zvsim/answer.h"
#include "zvsim/host.h"

namespace zvsim::fc {

// Counters (fc_counters.cpp).
void answer_stats(const Host& host, std::span<std::uint8_t> record);
void answer_reset_stats(const Host& host, std::span<std::uint8_t> record);
void answer_priv_stats(const Host& host, std::span<std::uint8_t> record);
void answer_priv_stats_ex(const Host& host, std::span<std::uint8_t> record);
void answer_bbcr(const Host& host, std::span<std::uint8_t> record);

// Diagnostics (fc_diag.cpp).
void answer_loopback(const Host& host, std::span<std::uint8_t> record);
void answer_dport(const Host& host, std::span<std::uint8_t> record);

// Board state (fc_board.cpp).
void answer_board_temp(const Host& host, std::span<std::uint8_t> record);
void answer_beacon(const Host& host, std::span<std::uint8_t> record);
void answer_serdes_params(const Host& host, std::span<std::uint8_t> record);
void answer_serdes_reg(const Host& host, std::span<std::uint8_t> record);
void answer_fce_trace(const Host& host, std::span<std::uint8_t> record);
void answer_fw_dump(const Host& host, std::span<std::uint8_t> record);
// Converged channel.
void answer_serdes_reg_ex(const Host& host, std::span<std::uint8_t> record);

// Every record of these has its driver status in a field named status.
template <typename Record>
void put_status(std::span<std::uint8_t> record, std::uint32_t status) {
  zv::write_le<std::uint32_t>(record, offsetof(Record, status), status);
}

// The port a record's host number names, or nullptr.
const FcPort* port_of_record(const Host& host, std::span<const std::uint8_t> record);

// The same; for a host number no port has, the record answers error and
// nothing else is written.
template <typename Record>
const FcPort* port_or_error(const Host& host, std::span<std::uint8_t> record) {
  const FcPort* p = port_of_record(host, record);
  if (p == nullptr) put_status<Record>(record, kStatusError);
  return p;
}

}  // namespace zvsim::fc
