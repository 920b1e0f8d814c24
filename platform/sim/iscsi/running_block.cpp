/*
 * Keeps apart the control block a port is running with and the one in its flash, which may be
 * rewritten while the port runs. While no record exists, the running block is derived from flash;
 * before_flash_write must be called ahead of a write so that it can record the old contents first.
 * From then on the record answers, until reset drops it and the port picks up the flash again.
 * Records are kept by function id in a shared state file.
 */
#include "running_block.h"

#include <algorithm>

#include "json_state.h"
#include "state_util.h"
#include "zvsim/composer.h"
#include "zvsim/host.h"
#include "zvsim/state.h"

namespace zvsim::running_block {
namespace {

using json = nlohmann::json;

constexpr const char* kState = "iscsi_running";
constexpr std::size_t kSignatureAt = 512;
constexpr std::uint8_t kSignature[4] = {0x5A, 0xAD, 0xBE, 0x11};
constexpr std::size_t kIpOptionsAt = 52;
constexpr std::size_t kAddressAt = 80;
constexpr std::size_t kIpv4StateAt = 86;
constexpr std::size_t kIpv6OptionsAt = 518;
constexpr std::size_t kLinkLocalStateAt = 546;
constexpr std::uint16_t kEnabled = 0x8000;
constexpr std::uint8_t kValid = 5;

std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The port's flash block as it is now; nullopt when the flash has no place
// for one.
std::optional<std::vector<std::uint8_t>> flash_block(const Adapter& a, const PciFunction& f, std::uint32_t port) {
  const std::optional<std::uint32_t> at = iscsi_control_block_at(a, f.device_id, port);
  // Widened to 64 bits so that an offset near the top of the 32-bit range cannot wrap and pass the
  // size test.
  if (!at || std::uint64_t{*at} + kSize > flash_size(a)) return std::nullopt;
  return read_flash(a, *at, kSize);
}

// Reads four bytes at offset 512, so the block must hold at least 516; callers pass blocks of
// kSize.
bool is_signed(const std::vector<std::uint8_t>& b) { return std::equal(kSignature, kSignature + 4, b.begin() + kSignatureAt); }

}  // namespace

// Derives the state bytes from the settings. IPv4 becomes valid (5) when its enable bit is set and
// the address is not all zero, and is otherwise cleared. The link-local state is only ever raised:
// with IPv6 disabled it keeps the byte from the block.
std::vector<std::uint8_t> loaded(std::vector<std::uint8_t> b) {
  b.resize(kSize, 0);
  const bool has_address = std::any_of(b.begin() + kAddressAt, b.begin() + kAddressAt + 4, [](std::uint8_t v) { return v != 0; });
  b[kIpv4StateAt] = (u16(b, kIpOptionsAt) & kEnabled) != 0 && has_address ? kValid : 0;
  if ((u16(b, kIpv6OptionsAt) & kEnabled) != 0) b[kLinkLocalStateAt] = kValid;
  return b;
}

std::optional<std::vector<std::uint8_t>> of(const Adapter& a, const PciFunction& f, std::uint32_t port_number) {
  {
    detail::JsonState st(kState);
    auto it = st.view().find(f.id);
    if (it != st.view().end() && it->is_string()) {
      std::vector<std::uint8_t> kept = detail::hex_bytes(it->get<std::string>());
      // A record of zeros, left for an unsigned block, fails here and returns nullopt. It must not
      // fall through to the flash, which may hold a signed block by now that the port has not
      // loaded.
      if (kept.size() != kSize || !is_signed(kept)) return std::nullopt;
      return kept;
    }
  }
  // Nothing kept: the firmware still runs with what it loaded at start,
  // which the flash block still holds.
  std::optional<std::vector<std::uint8_t>> block = flash_block(a, f, port_number);
  if (!block || !is_signed(*block)) return std::nullopt;
  return loaded(std::move(*block));
}

void before_flash_write(const Adapter& a, const PciFunction& f, std::uint32_t port_number, std::uint64_t at,
                        std::uint64_t length) {
  const std::optional<std::uint32_t> place = iscsi_control_block_at(a, f.device_id, port_number);
  // Both ranges exclude their end: a write that stops exactly where the block starts, or starts
  // right behind it, leaves the block alone and needs no record.
  if (!place || at >= std::uint64_t{*place} + kSize || at + length <= *place) return;
  std::optional<std::vector<std::uint8_t>> block = flash_block(a, f, port_number);
  if (!block) return;
  detail::JsonState st(kState);
  // Only the first write since the last reset is recorded. By a second one the flash already holds
  // new data, and recording it would lose what the port is running with.
  if (st.view().contains(f.id)) return;
  // An unsigned block keeps the port running without one: an empty record.
  st.data()[f.id] = is_signed(*block) ? detail::hex_text(loaded(std::move(*block)).data(), kSize) : std::string(2 * kSize, '0');
  st.save();
}

// Drops the record of the function and, for a chip reset, those of the other iSCSI functions on
// its adapter. The function itself is listed first, so its record goes even when no adapter has
// that id.
void reset(const std::string& function, bool chip) {
  const std::shared_ptr<const Host> host = current_host();
  std::vector<std::string> ports{function};
  if (chip)
    for (const Adapter& a : host->adapters)
      if (std::any_of(a.functions.begin(), a.functions.end(), [&](const PciFunction& g) { return g.id == function; }))
        for (const PciFunction& g : a.functions)
          if (g.iscsi && g.id != function) ports.push_back(g.id);
  detail::JsonState st(kState);
  for (const std::string& id : ports)
    if (st.view().contains(id)) st.data().erase(id);
  st.save();
}

}  // namespace zvsim::running_block
