// What the device-database and CHAP calls read from the adapter: a flash
// slot (its cookie and length at 508 and 510, then the entry converted), a
// stored CHAP entry (any secret length, a name without its end) and the
// low-level library's target list (a count that need not fit the answer).
// The first input byte picks the reader; the rest is the record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ddb.h"
#include "zvutil.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

constexpr SDMGT_HANDLE kPort = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t key = data[0];
  globalDevice[kPort].hbaModel = (key & 0x10) != 0 ? 0x8242 : 0x4022;
  ++data;
  --size;
  switch (key % 3) {
    case 0: {
      // A slot as short as the input: its cookie is read only where it lies.
      const bool valid = isdm::slot_valid(std::span<const std::uint8_t>(data, size));
      check(!valid || size >= 510);
      std::uint8_t slot[isdm::kDdbEntrySize] = {};
      std::memcpy(slot, data, size < sizeof slot ? size : sizeof slot);
      DEVICEENTRYISCSI d;
      std::memset(&d, 0, sizeof d);
      translatePassthruDDB(kPort, 1, &d, slot, (key >> 4) & 1);
      check(d.CHAPTableIndex <= 127);
      check(d.EntryInfo.iSCSIName[224] == 0);
      break;
    }
    case 1: {
      std::uint8_t stored[isdm::kChapEntrySize] = {};
      std::memcpy(stored, data, size < sizeof stored ? size : sizeof stored);
      const std::uint16_t cookie = isdm::chap_cookie(std::span<const std::uint8_t>(data, size));
      check(size >= 364 || cookie == 0);
      CHAPENTRYISCSI e;
      zvutil_intToSdmCHAPConversion(stored, &e);
      // Back to the stored form: the name is only looked at, never measured.
      std::uint8_t again[isdm::kChapEntrySize + 1];
      again[isdm::kChapEntrySize] = 0xA5;
      zvutil_sdmToIntCHAPConversion(&e, again);
      check(again[isdm::kChapEntrySize] == 0xA5);
      check(std::memcmp(again, stored, sizeof(CHAPENTRYISCSI)) == 0);
      break;
    }
    default: {
      std::uint32_t count = 0;
      if (size >= 4) std::memcpy(&count, data, 4);
      count %= 4096;
      const auto tids = isdm::flagged_tids(std::span<const std::uint8_t>(data, size), count, (key & 0x20) != 0 ? 3 : 1);
      for (std::uint32_t t : tids) check(t < count && isdm::kTargetListHeader + t < size);
      break;
    }
  }
  return 0;
}
