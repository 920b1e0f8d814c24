// The port's CHAP table: reads whole, in part and by entry, the count of
// entries in use, and writes of the table and of one entry. The table lies
// behind the data pass-through (type 0x06, by entry index) or, on the Gen2
// chips, in the CHAP flash region, each port in its half. Entries carry
// secrets: nothing here traces their bytes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "ddb.h"
#include "ildapi.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zv/secret.h"
#include "zvutil.h"

namespace {

constexpr std::uint32_t kChapType = 0x06000000;
constexpr std::int32_t kChapRegionIndex = 4;
constexpr std::uint32_t kChunkEntries = 32;
constexpr std::uint32_t kFixedEntries = 128;  // what the whole-table calls read and write
constexpr std::uint32_t kChunkPauseMs = 100;
constexpr std::uint32_t kEntry = static_cast<std::uint32_t>(isdm::kChapEntrySize);
constexpr std::uint8_t kMaxSecret = 100;

// Stored entries as read or about to be written: they carry secrets, so
// the bytes are wiped however the call ends.
struct StoredEntries {
  std::vector<std::uint8_t> bytes;
  StoredEntries() = default;
  explicit StoredEntries(std::size_t n) : bytes(n, 0) {}
  StoredEntries(const StoredEntries&) = delete;
  StoredEntries& operator=(const StoredEntries&) = delete;
  ~StoredEntries() { zv::wipe(bytes); }
};

bool gen2(SDMGT_HANDLE device) { return zvutil_IsiSCSIGen2ChipSupported(globalDevice[device].hbaModel) != 0; }
bool library(SDMGT_HANDLE device) { return globalDevice[device].isDRVAPIMode != 0; }
std::uint32_t mask2() { return g_ISDApiFeatures.FeatureMask2; }
std::uint32_t max_chap(SDMGT_HANDLE device) {
  return static_cast<std::uint32_t>(std::max<std::int32_t>(globalDevice[device].maxCHAPEntries, 0));
}

// Where entry `index` of this port's table lies: behind the pass-through,
// or in the CHAP region at the port's half.
struct Place {
  bool passthru = true;
  std::uint32_t code = 0;
  std::uint32_t offset = 0;
};

SDMGT_STATUS place_of(SDMGT_HANDLE device, std::uint32_t index, Place* p) {
  *p = Place{};
  if (!gen2(device) || (mask2() & RARADAD_FEATURE_M2_GEN2_CHAP_PASSTHRU) != 0) return SDMGT_NONE;
  FlashLayoutTableEntry e{};
  const SDMGT_STATUS rc = zvutil_GetFLT_RegionCodeFromRegionIndex(device, kChapRegionIndex, &p->code, &e);
  if (rc != SDMGT_NONE) return rc;
  p->passthru = false;
  p->offset = (globalDevice[device].physicalPortNum != 0 ? e.size / 2 : 0) + index * kEntry;
  return SDMGT_NONE;
}

SDMGT_STATUS read_entries(SDMGT_HANDLE device, std::uint32_t first, std::uint32_t n, std::uint8_t* out) {
  Place p;
  const SDMGT_STATUS rc = place_of(device, first, &p);
  if (rc != SDMGT_NONE) return rc;
  if (p.passthru) return SDGetDataPassthru(device, kChapType, n * kEntry, 0, first, out);
  return zvutil_GetFlashInRegion(device, p.code, n * kEntry, p.offset, out);
}

// The whole-table calls read entries 0 to 127 by pass-through in four
// chunks; every chunk is read, the statuses OR-ed.
SDMGT_STATUS read_fixed(SDMGT_HANDLE device, std::vector<std::uint8_t>& stored) {
  stored.assign(static_cast<std::size_t>(kFixedEntries) * kEntry, 0);
  SDMGT_STATUS all = SDMGT_NONE;
  for (std::uint32_t c = 0; c < kFixedEntries / kChunkEntries; ++c)
    all |= SDGetDataPassthru(device, kChapType, kChunkEntries * kEntry, 0, c * kChunkEntries,
                             stored.data() + static_cast<std::size_t>(c) * kChunkEntries * kEntry);
  return all;
}

std::uint16_t cookie_at(const std::vector<std::uint8_t>& stored, std::uint32_t i) {
  return isdm::chap_cookie(std::span<const std::uint8_t>(stored).subspan(static_cast<std::size_t>(i) * kEntry, kEntry));
}

bool secret_given(const CHAPENTRYISCSI& e) { return e.ChapSecretLength != 0 || e.ChapSecret[0] != 0; }

// The stored form of an API entry; entry 0 with a secret but no name is
// kept in use (the initiator's own secret).
void to_stored(const CHAPENTRYISCSI& e, bool own_secret_rule, std::uint32_t index, std::uint8_t* out) {
  zvutil_sdmToIntCHAPConversion(&e, out);
  if (own_secret_rule && index == 0 && secret_given(e))
    zv::write_le<std::uint16_t>(std::span<std::uint8_t>(out, kEntry), 362, isdm::kChapInUse);
}

void refresh_library(SDMGT_HANDLE device) {
  if (library(device)) IFILDRefreshCHAP(static_cast<ILD_HANDLE>(globalDevice[device].ILDHandle));
}

// The table write shared by the two set calls.
SDMGT_STATUS set_table(const char* name, SDMGT_HANDLE device, CHAPENTRYISCSI* entries, std::uint32_t* count,
                       bool own_secret_rule) {
  const auto dev = static_cast<std::int32_t>(device);
  if (entries == nullptr || count == nullptr) return SDMGT_INVALID_PARAMETER;
  const CHAPENTRYISCSI& first = entries[0];
  // A name filling its field without an end is longer than the field.
  const std::size_t name_len = strnlen(reinterpret_cast<const char*>(first.ChapName), sizeof first.ChapName);
  if (name_len >= sizeof first.ChapName) {
    ISDM_TRACE(dev, 80, "%s: Invalid CHAPNAME len! %x\n", name, static_cast<unsigned>(name_len));
    return SDMGT_INVALID_PARAMETER;
  }
  if (first.ChapSecretLength > kMaxSecret) {
    ISDM_TRACE(dev, 80, "%s: Invalid CHAPSECRET len! %x\n", name, first.ChapSecretLength);
    return SDMGT_INVALID_PARAMETER;
  }
  if (*count > max_chap(device)) {
    ISDM_TRACE(dev, 80, "%s: Invalid CHAP num! %x\n", name, *count);
    return SDMGT_INVALID_PARAMETER;
  }
  StoredEntries table(static_cast<std::size_t>(kFixedEntries) * kEntry);
  std::vector<std::uint8_t>& stored = table.bytes;
  const std::uint32_t n = std::min(*count, kFixedEntries);
  for (std::uint32_t i = 0; i < n; ++i) to_stored(entries[i], own_secret_rule, i, stored.data() + i * kEntry);
  // First, middle and last pieces; a failed piece ends the write and is what
  // the caller hears: the pieces after it would close a table whose earlier
  // part never arrived.
  static constexpr std::uint32_t kOptions[] = {1, 0, 0, 2};
  SDMGT_STATUS result = SDMGT_NONE;
  for (std::uint32_t c = 0; c < kFixedEntries / kChunkEntries; ++c) {
    const SDMGT_STATUS rc = SDSetDataPassthru(device, kChapType, kChunkEntries * kEntry, kOptions[c], c * kChunkEntries,
                                              stored.data() + static_cast<std::size_t>(c) * kChunkEntries * kEntry);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "%s: set passthru of chunk %u failed, rc = %#x\n", name, c, rc);
      result = rc;
      break;
    }
  }
  refresh_library(device);
  return result;
}

}  // namespace

ZV_API SDMGT_STATUS SDGetCHAPTableMod(SDMGT_HANDLE device, CHAPENTRYISCSI* entries, std::uint32_t* count) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (library(device)) {
    ISDM_TRACE(static_cast<std::int32_t>(device), 4, "Enter/Exit: SDGetCHAPTableMod not supported by driver\n");
    return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  }
  return isdm::api_call("SDGetCHAPTableMod", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (entries == nullptr || count == nullptr) return SDMGT_INVALID_PARAMETER;
    const std::uint32_t max = max_chap(device);
    std::uint32_t n = max;
    if (*count != 0 && *count <= max) {
      n = *count;
    } else if (*count > max) {
      ISDM_TRACE(dev, 512, "SDGetCHAPTableMod: input#=%d Exceeds Max Entries, limit to %d.\n", static_cast<int>(*count),
                 static_cast<int>(max));
    }
    *count = 0;
    if (n == 0) return SDMGT_NONE;
    const std::uint32_t chunks = (n - 1) / kChunkEntries + 1;
    StoredEntries table(static_cast<std::size_t>(chunks) * kChunkEntries * kEntry);
    std::vector<std::uint8_t>& stored = table.bytes;
    const bool full = (mask2() & RARADAD_FEATURE_M2_WHOLE_CHAP_TABLE) != 0;
    std::uint32_t in_use = 0;
    for (std::uint32_t c = 0; c < chunks; ++c) {
      if (c != 0 && (mask2() & RARADAD_FEATURE_M2_NO_FLASH_CHUNK_SLEEP) == 0) OSD_SleepMillis(kChunkPauseMs);
      // Never past the port's table: on the Gen2 region that is the other port's half.
      const std::uint32_t here = std::min(kChunkEntries, max - c * kChunkEntries);
      const SDMGT_STATUS rc =
          read_entries(device, c * kChunkEntries, here, stored.data() + static_cast<std::size_t>(c) * kChunkEntries * kEntry);
      if (rc != SDMGT_NONE) {
        ISDM_TRACE(dev, 80, "SDGetCHAPTableMod: get passthru failed.\n");
        return rc;
      }
      if (full) continue;
      std::uint32_t found = 0;
      for (std::uint32_t i = c * kChunkEntries; i < c * kChunkEntries + here; ++i)
        if (cookie_at(stored, i) == isdm::kChapInUse) ++found;
      in_use += found;
      if (in_use >= n) {
        ISDM_TRACE(dev, 1024, "SDGetCHAPTableMod: Read all CHAP on Port, specifiedToFind=%d, at ReadChunk=%d\n",
                   static_cast<int>(n), static_cast<int>(c));
        break;
      }
      // Empty chunks end nothing: an entry may stand at any index the
      // caller can write, and one left unread would be neither listed nor
      // kept by a save of the table.
    }
    std::uint32_t copied_high = 0;
    bool converted_slot = false;
    for (std::uint32_t i = 0; i < n; ++i) {
      if (!full && copied_high >= in_use) break;
      const std::uint16_t cookie = cookie_at(stored, i);
      CHAPENTRYISCSI& out = entries[*count];
      if (cookie == isdm::kChapInUse) {
        zvutil_intToSdmCHAPConversion(stored.data() + static_cast<std::size_t>(i) * kEntry, &out);
        if (i > 4) ++copied_high;
      } else {
        out = CHAPENTRYISCSI{};
        if (cookie == isdm::kChapFree) converted_slot = true;
      }
      ++*count;
    }
    if (globalDevice[device].hbaModel == isdm::kModel4010 && !converted_slot && copied_high >= 2)
      return SDMGT_CHAP_NOT_UPDATED;
    return SDMGT_NONE;
  });
}

ZV_API SDMGT_STATUS SDGetCHAPTable(SDMGT_HANDLE device, CHAPENTRYISCSI* entries, std::uint32_t* count) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (library(device)) return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  return isdm::api_call("SDGetCHAPTable", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (entries == nullptr || count == nullptr) return SDMGT_INVALID_PARAMETER;
    if (*count > max_chap(device)) {
      ISDM_TRACE(dev, 80, "SDGetCHAPTable: invalid num chaps = %d\n", static_cast<int>(*count));
      return SDMGT_INVALID_PARAMETER;
    }
    StoredEntries table;
    std::vector<std::uint8_t>& stored = table.bytes;
    const SDMGT_STATUS rc = read_fixed(device, stored);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "SDGetCHAPTable, getpassthru failed, rc = %#x\n", rc);
      return rc;
    }
    std::uint32_t copied = 0;
    for (std::uint32_t i = 0; i < kFixedEntries && copied < *count; ++i)
      if (cookie_at(stored, i) == isdm::kChapInUse)
        zvutil_intToSdmCHAPConversion(stored.data() + static_cast<std::size_t>(i) * kEntry, &entries[copied++]);
    *count = copied;
    return SDMGT_NONE;
  });
}

ZV_API SDMGT_STATUS SDGetCHAPTableEntry(SDMGT_HANDLE device, CHAPENTRYISCSI* entry, std::uint32_t index) {
  if (!isdm::device_index_ok(device)) return SDMGT_INVALID_HANDLE;
  if (library(device)) return SDMGT_NOT_SUPPORTED_FOR_DRIVER_VERSION;
  return isdm::api_call("SDGetCHAPTableEntry", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (entry == nullptr) return SDMGT_INVALID_PARAMETER;
    // Index max is one past the table.
    if (index >= max_chap(device)) {
      ISDM_TRACE(dev, 80, "SDGetCHAPTableEntry: invalid index = %d\n", static_cast<int>(index));
      return SDMGT_INVALID_PARAMETER;
    }
    StoredEntries one(isdm::kChapEntrySize);
    const SDMGT_STATUS rc = read_entries(device, index, 1, one.bytes.data());
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "SDGetCHAPTableEntry: getpassthru failed, rc = %#x\n", rc);
      return rc;
    }
    zvutil_intToSdmCHAPConversion(one.bytes.data(), entry);
    return SDMGT_NONE;
  });
}

ZV_API SDMGT_STATUS SDGetCHAPEntryNum(SDMGT_HANDLE device, std::uint32_t* count) {
  return isdm::api_call("SDGetCHAPEntryNum", device, [&]() -> SDMGT_STATUS {
    if (count == nullptr) return SDMGT_INVALID_PARAMETER;
    StoredEntries table;
    std::vector<std::uint8_t>& stored = table.bytes;
    const SDMGT_STATUS rc = read_fixed(device, stored);
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(static_cast<std::int32_t>(device), 80, "SDGetCHAPEntryNum: getpassthru failed, rc = %#x\n", rc);
      return rc;
    }
    std::uint32_t n = 0;
    for (std::uint32_t i = 0; i < kFixedEntries; ++i)
      if (cookie_at(stored, i) == isdm::kChapInUse) ++n;
    *count = n;
    return SDMGT_NONE;
  });
}

ZV_API SDMGT_STATUS SDSetCHAPTableMod(SDMGT_HANDLE device, CHAPENTRYISCSI* entries, std::uint32_t* count) {
  return isdm::api_call("SDSetCHAPTableMod", device,
                        [&]() { return set_table("SDSetCHAPTableMod", device, entries, count, false); });
}

ZV_API SDMGT_STATUS SDSetCHAPTable(SDMGT_HANDLE device, CHAPENTRYISCSI* entries, std::uint32_t* count) {
  return isdm::api_call("SDSetCHAPTable", device,
                        [&]() { return set_table("SDSetCHAPTable", device, entries, count, true); });
}

ZV_API SDMGT_STATUS SDSetCHAPTableEntry(SDMGT_HANDLE device, CHAPENTRYISCSI* entry, std::uint32_t index) {
  return isdm::api_call("SDSetCHAPTableEntry", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (entry == nullptr) return SDMGT_INVALID_PARAMETER;
    if (entry->ChapSecretLength > kMaxSecret) {
      ISDM_TRACE(dev, 80, "SDSetCHAPTableEntry: Invalid CHAPSECRET len! %x\n", entry->ChapSecretLength);
      return SDMGT_INVALID_PARAMETER;
    }
    if (index >= max_chap(device)) {
      ISDM_TRACE(dev, 80, "SDSetCHAPTableEntry: Invalid CHAP num! %x\n", index);
      return SDMGT_INVALID_PARAMETER;
    }
    StoredEntries one(isdm::kChapEntrySize);
    std::uint8_t* stored = one.bytes.data();
    to_stored(*entry, true, index, stored);
    Place p;
    SDMGT_STATUS rc = place_of(device, index, &p);
    if (rc == SDMGT_NONE) {
      if (p.passthru) {
        // A first and a last piece: the last closes what the first opened, so
        // after a failed first piece it is not sent and nothing is stored.
        rc = SDSetDataPassthru(device, kChapType, kEntry, 1, index, stored);
        if (rc == SDMGT_NONE) rc = SDSetDataPassthru(device, kChapType, kEntry, 2, index, stored);
      } else {
        rc = zvutil_setFlashInRegion(device, p.code, kEntry, p.offset, stored);
      }
    }
    refresh_library(device);
    ISDM_TRACE(dev, 1024, "Exit: SDSetCHAPTableEntry: ret = %x\n", rc);
    return rc;
  });
}
