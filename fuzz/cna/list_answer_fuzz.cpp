// The NIC driver's list answers: an accepted list states a count and size
// that agree and holds exactly the bytes it states, whatever the head says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "backend.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the element size of one of the lists.
  static constexpr std::size_t kElements[] = {32, 36, 40, 48, 72};
  const std::size_t element = kElements[data[0] % 5];
  cna::ListAnswer list;
  if (!cna::parse_list_answer(std::span<const std::uint8_t>(data + 1, size - 1), element, &list)) return 0;
  if (static_cast<std::uint64_t>(list.count) * element != list.size) std::abort();
  if (list.filled && list.elements.size() != list.size) std::abort();
  if (!list.filled && !list.elements.empty()) std::abort();
  return 0;
}
