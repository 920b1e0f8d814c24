// A target's SendTargets answer over its rounds: each round's stated length
// (the firmware's word, whatever it claims) and the bytes read for it, then
// the gathered texts as the parser takes them. The input is a sequence of
// rounds: a u16 stated length, a u16 count of bytes that follow, the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sddiscovery.h"
#include "targets.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  isdm::TextRounds rounds;
  // The answer buffer is reused across rounds, as the exchange does.
  std::vector<std::uint8_t> answer(16384, 0);
  std::size_t at = 0;
  while (at + 4 <= size) {
    const std::uint32_t stated = static_cast<std::uint32_t>(data[at] | data[at + 1] << 8);
    const std::size_t have = static_cast<std::size_t>(data[at + 2] | data[at + 3] << 8);
    at += 4;
    const std::size_t n = have < size - at ? have : size - at;
    std::memcpy(answer.data(), data + at, n < answer.size() ? n : answer.size());
    at += n;
    // A stated length past one pass-through is refused before any read.
    if (stated > answer.size()) break;
    const std::size_t before = rounds.data.size();
    const SDMGT_STATUS rc = isdm::add_text_round(rounds, answer.data(), stated);
    if (rc != SDMGT_NONE) {
      check(rc == SDMGT_UNKNOWN && rounds.data.size() == before);
      break;
    }
    check(rounds.data.size() == before + stated - isdm::kTextResponseHead);
    check(rounds.rounds <= isdm::kTextRoundsMax && rounds.data.size() <= isdm::kTextDataMax);
    if (!rounds.more) break;
  }
  const std::uint32_t capacity = static_cast<std::uint32_t>(size % 4);
  std::vector<SENDTARGETENTRYISCSI> out(capacity + 1);
  std::memset(out.data(), 0xA5, out.size() * sizeof out[0]);
  std::uint32_t stored = capacity, found = 0;
  ISCSIIPADDR portal{};
  zvutil_ParseTextCommandPDU(0, out.data(), rounds.data.data(), static_cast<std::uint32_t>(rounds.data.size()),
                             &stored, 3260, portal, &found);
  check(stored <= capacity && stored <= found);
  check(static_cast<std::uint8_t>(out[capacity].iscsiname[0]) == 0xA5);
  return 0;
}
