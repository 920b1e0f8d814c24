// Two image-status records: the set chosen is one whose record is valid and
// active, or the current one when neither is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "flash/zv_api_flash_versions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> in(data + 1, size - 1);
  const auto primary = zv::fcdrv::check_image_status(in.first(in.size() < 16 ? in.size() : 16));
  const auto secondary = zv::fcdrv::check_image_status(in.size() > 16 ? in.subspan(16) : std::span<const std::uint8_t>{});
  const std::uint8_t current = data[0] & 1;
  const std::uint8_t chosen = zv::fcdrv::choose_active_image(primary, secondary, current);
  if (primary.active && !primary.signature_ok) std::abort();
  if (!primary.active && !secondary.active && chosen != current) std::abort();
  if (chosen == 1 && !secondary.active && current != 1) std::abort();
  if (chosen == 0 && !primary.active && current != 0) std::abort();
  return 0;
}
