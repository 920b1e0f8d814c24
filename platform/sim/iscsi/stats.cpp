// The simulated iSCSI driver's statistics blocks.
#include "zvsim/iscsi_stats.h"

#include <algorithm>
#include <cstring>

#include "iscsi_stats_internal.h"
#include "json_state.h"
#include "zvsim/answer.h"
#include "zvsim/host.h"

namespace zvsim {

std::vector<std::uint8_t> iscsi_stats_block(const std::string& function_id, std::size_t n) {
  std::uint32_t seed = 0x35;
  for (char c : function_id) seed = seed * 31 + static_cast<std::uint8_t>(c);
  std::vector<std::uint8_t> out(n);
  // Neighbouring bytes differ, and so do bytes 256 apart: a counter read
  // from the wrong slot or with its bytes in the wrong order shows.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i + 0x53 * (i >> 8));
  return out;
}

namespace {

// One value of a running block, by its byte offset: its start and pace
// follow from the port and its place; one in four counts errors: a few, and
// they stay.
std::uint64_t running_value(const std::string& function_id, std::size_t at, std::uint64_t reads) {
  std::uint64_t seed = 0xcbf29ce484222325ull;
  for (char c : function_id) seed = (seed ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
  seed = (seed ^ at) * 0x100000001b3ull;
  seed ^= seed >> 29;
  const bool errors = (seed >> 7) % 4 == 0;
  return errors ? seed % 10 : 100000 + seed % 50000000 + reads * (1 + (seed >> 11) % 2000);
}

// A run of values of one width and byte order.
struct Run {
  std::size_t count;
  std::size_t width;
  bool big_endian;
};

// The second-generation block: 82 64-bit counters, then the values the
// device library takes by their widths with their bytes the other way round.
constexpr Run kGen2Runs[] = {{82, 8, false}, {4, 4, true}, {2, 8, true}, {88, 4, true}};

bool gen2_block(std::uint16_t device_id) { return device_id != 0x4010 && device_id != 0x4022 && device_id != 0x4032; }

}  // namespace

std::vector<std::uint8_t> iscsi_running_stats(const std::string& function_id, std::uint16_t device_id, std::size_t n,
                                              std::uint64_t reads) {
  std::vector<std::uint8_t> out(n, 0);
  std::size_t at = 0;
  const auto put = [&](const Run& r) {
    for (std::size_t k = 0; k < r.count && at + r.width <= n; ++k, at += r.width) {
      const std::uint64_t value = running_value(function_id, at, reads);
      for (std::size_t b = 0; b < r.width; ++b) {
        const std::size_t shift = 8 * (r.big_endian ? r.width - 1 - b : b);
        out[at + b] = static_cast<std::uint8_t>(value >> shift);
      }
    }
  };
  if (gen2_block(device_id)) {
    for (const Run& r : kGen2Runs) put(r);
  } else {
    put({n / 8, 8, false});
  }
  return out;
}

std::size_t iscsi_stats_length(std::uint16_t device_id) {
  switch (device_id) {
    case 0x4010: return 288;
    case 0x4022: return 936;
    case 0x4032: return 656;
    default: return 1040;
  }
}

namespace iscsi_stats_driver {

std::uint32_t fill(const PciFunction& f, std::size_t block, std::uint8_t* out, std::uint32_t room) {
  if (out == nullptr) return kStatusBufferTooSmall;
  std::size_t n = std::min<std::size_t>(block, room);
  if (f.iscsi->stats_length) n = std::min<std::size_t>(n, *f.iscsi->stats_length);
  std::vector<std::uint8_t> b;
  if (f.iscsi->running_stats) {
    // A port carrying traffic: its counters grow from one read to the next.
    detail::JsonState st("iscsi_stats_reads");
    const std::uint64_t reads = st.view().value(f.id, std::uint64_t{0});
    st.data()[f.id] = reads + 1;
    st.save();
    b = iscsi_running_stats(f.id, f.device_id, n, reads);
  } else {
    b = iscsi_stats_block(f.id, n);
  }
  std::memcpy(out, b.data(), n);
  return static_cast<std::uint32_t>(n);
}

std::uint32_t get_data(const PciFunction& f, std::uint32_t sub_code, std::uint8_t* out, std::uint32_t* response_len) {
  if (out == nullptr) return kStatusBufferTooSmall;
  const std::size_t want = sub_code == 2 ? 288 : 4096;
  if (*response_len < want) return kStatusBufferTooSmall;
  *response_len = fill(f, iscsi_stats_length(f.device_id), out, static_cast<std::uint32_t>(want));
  return 0;
}

void mailbox(const PciFunction& f, const std::uint8_t* command, std::uint8_t* data, std::uint32_t len) {
  // The block comes only for the command as the firmware expects it.
  if (command[8] != 1 || len <= 64) return;
  const std::size_t block = f.device_id == 0x4022 ? 936 : 1048;
  fill(f, block, data + 64, len - 64);
}

}  // namespace iscsi_stats_driver

}  // namespace zvsim
