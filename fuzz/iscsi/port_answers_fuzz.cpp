// What the port properties and network tables read from the firmware: the
// portal answer's version text (split into four numbers), a node answer's
// device name (its last component), a board record, the state words, an
// ARP chunk with its more flag, the connection-error ring with any count,
// and the IPv6 table answers. The first input byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sdprops.h"
#include "zvutil.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t key = data[0];
  ++data;
  --size;
  switch (key % 6) {
    case 0: {
      // The portal answer's texts carry no promise of a terminator.
      char text[128];
      std::memset(text, 0, sizeof text);
      std::memcpy(text, data, size < sizeof text ? size : sizeof text);
      std::int32_t numbers[4];
      isdm::split_fw_version(text, numbers);
      char out[32];
      std::memset(out, 0x5A, sizeof out);
      if (isdm::last_component(text, out)) check(std::memchr(out, 0, sizeof out) != nullptr);
      break;
    }
    case 1: {
      K7_SYSINFO board;
      std::memset(&board, 0, sizeof board);
      std::memcpy(&board, data, size < sizeof board ? size : sizeof board);
      const char* model = isdm::board_model(board.BoardId, (key & 0x80) != 0 ? 0x8042 : 0x8022);
      check((key & 0x80) == 0 || model != nullptr);
      break;
    }
    case 2: {
      std::uint32_t w[2] = {0, 0};
      std::memcpy(w, data, size < sizeof w ? size : sizeof w);
      isdm::FwStateWords s{0, 2, 0, 0};
      isdm::decode_fw_state(w[0], w[1], (key & 0x80) != 0, s);
      check((s.state & ~0x4F) == 0 && (s.dhcp & 0x02) != 0 && (s.speed & ~0x7F00) == 0);
      break;
    }
    case 3: {
      std::vector<ARPENTRYISCSI> out(512);
      bool more = false;
      const std::uint32_t room = key & 0x7F;
      const std::uint32_t n = isdm::arp_records(std::span<const std::uint8_t>(data, size), out.data(), room, &more);
      check(n <= room && n <= size / isdm::kArpEntrySize);
      break;
    }
    case 4: {
      std::vector<std::uint8_t> ring(2004, 0);
      std::memcpy(ring.data(), data, size < ring.size() ? size : ring.size());
      std::uint32_t recorded = 0;
      std::memcpy(&recorded, ring.data() + 2000, 4);
      std::vector<std::uint8_t> out(2000 + 1, 0xA5);
      const std::uint32_t n = isdm::order_conn_errors(std::span<std::uint8_t>(ring.data(), 2000), recorded, out.data());
      check(n <= 100 && out[2000] == 0xA5);
      break;
    }
    default: {
      const isdm::Ipv6TableRow& row = isdm::kIpv6Rows[key % 4];
      const std::uint32_t capacity = (key >> 2) & 0x3F;
      std::vector<std::uint8_t> out(static_cast<std::size_t>(capacity) * row.entry_size + 1, 0xA5);
      std::uint32_t copied = 0;
      const std::span<const std::uint8_t> answer(data, size);
      const SDMGT_STATUS rc = isdm::copy_ipv6_valid(row, answer, out.data(), capacity, &copied);
      check(copied <= capacity && out.back() == 0xA5);
      if (rc == SDMGT_NONE) check(copied == isdm::count_ipv6_valid(row, answer));
      break;
    }
  }
  return 0;
}
