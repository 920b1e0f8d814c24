// The firmware's network tables: the four IPv6 tables, the ARP table and
// the ring of the last connection errors, copied valid entry by entry into
// the caller's array.
#include <algorithm>
#include <cstring>
#include <memory>

#include "ildapi.h"
#include "sdprops.h"
#include "zv/bytes.h"
#include "zv/export.h"
#include "zvutil.h"

namespace {

// The memory comes from izvutil_ZMalloc, so it has to go back through izvutil_Free and not through
// delete.
struct Freer {
  void operator()(void* p) const { izvutil_Free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t, Freer>;
// Gives an empty Buffer when the allocation fails, so each caller tests it before use.
Buffer zalloc(std::uint32_t n) { return Buffer(static_cast<std::uint8_t*>(izvutil_ZMalloc(n))); }

// Bytes that stand before the first entry in an IPv6 table's answer. Counting and copying both
// start behind them.
constexpr std::uint32_t kTableHeader = 8;

}  // namespace

namespace isdm {

// Each row holds the call's name, the sub code, the number of entries, the entry size, the
// marker's offset within an entry and the marker's width in bytes. The size and list calls pick a
// row by its position, so the order must not change.
const Ipv6TableRow kIpv6Rows[4] = {
    {"SDGetNeighborCache", 10, 128, 40, 22, 1},
    {"SDGetDestinationCache", 11, 128, 56, 34, 1},
    {"SDGetDefaultRouterList", 12, 3, 40, 16, 2},
    {"SDGetLocalPrefixList", 13, 5, 32, 8, 2},
};

// An entry is valid when its marker is not zero, the marker being one byte or a little-endian
// 16-bit word. A marker that would lie outside the entry makes it invalid instead of being read.
bool ipv6_entry_valid(const Ipv6TableRow& row, std::span<const std::uint8_t> entry) {
  if (row.marker_width == 1) return entry.size() > row.marker_at && entry[row.marker_at] != 0;
  std::uint16_t v = 0;
  return zv::read_u16_le(entry, row.marker_at, v) && v != 0;
}

std::uint32_t count_ipv6_valid(const Ipv6TableRow& row, std::span<const std::uint8_t> answer) {
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < row.entries; ++i) {
    const std::size_t at = kTableHeader + static_cast<std::size_t>(i) * row.entry_size;
    // An entry that does not fit whole ends the walk. In the neighbour table the last entry, 127,
    // starts at 8 + 127 * 40 = 5088 and ends at 5128, exactly the size read_ipv6 allocates.
    if (at + row.entry_size > answer.size()) break;
    if (ipv6_entry_valid(row, answer.subspan(at, row.entry_size))) ++n;
  }
  return n;
}

// Packs the valid entries together: valid slots 0, 2 and 5 land at positions 0, 1 and 2 of out.
// The caller's array must hold capacity entries of row.entry_size bytes.
SDMGT_STATUS copy_ipv6_valid(const Ipv6TableRow& row, std::span<const std::uint8_t> answer, std::uint8_t* out,
                             std::uint32_t capacity, std::uint32_t* copied) {
  *copied = 0;
  for (std::uint32_t i = 0; i < row.entries; ++i) {
    const std::size_t at = kTableHeader + static_cast<std::size_t>(i) * row.entry_size;
    if (at + row.entry_size > answer.size()) break;
    if (!ipv6_entry_valid(row, answer.subspan(at, row.entry_size))) continue;
    // Tested after validity, so empty slots behind the last valid entry do not fail an array that
    // is exactly full. Only one more valid entry does.
    if (*copied >= capacity) return SDMGT_BUFFER_TOO_SMALL;
    std::memcpy(out + static_cast<std::size_t>(*copied) * row.entry_size, answer.data() + at, row.entry_size);
    ++*copied;
  }
  return SDMGT_NONE;
}

// Copies the ring oldest entry first and returns the number of entries copied. recorded counts the
// errors ever written, so it can exceed the 100 slots; out must have room for all 100.
std::uint32_t order_conn_errors(std::span<std::uint8_t> ring, std::uint32_t recorded, std::uint8_t* out) {
  constexpr std::uint32_t kSlots = 100, kEntry = sizeof(CONNERRORISCSI);
  const std::uint32_t n = std::min(recorded, kSlots);
  // Converted in place, before the copy, so both halves of a wrapped ring come out in the same
  // byte order. The size test stops the loop from touching an entry that reaches past the ring.
  for (std::uint32_t i = 0; i < n && (i + 1) * kEntry <= ring.size(); ++i) zvutil_chgEndianConnErrInfo(ring.data() + i * kEntry);
  if (recorded <= kSlots) {
    std::memcpy(out, ring.data(), static_cast<std::size_t>(n) * kEntry);
    return n;
  }
  // The ring has wrapped: the oldest entry is the one the next error takes.
  const std::uint32_t s = recorded % kSlots;
  // With 250 errors recorded s is 50: slots 50 to 99 go first, then slots 0 to 49. With 200
  // recorded s is 0 and the second copy moves nothing.
  std::memcpy(out, ring.data() + s * kEntry, static_cast<std::size_t>(kSlots - s) * kEntry);
  std::memcpy(out + (kSlots - s) * kEntry, ring.data(), static_cast<std::size_t>(s) * kEntry);
  return kSlots;
}

// Turns one chunk of raw ARP entries into the caller's records, at most room of them. Bytes 0 to 3
// of an entry are the address, the MAC address starts at byte 4, byte 10 holds flags and byte 11
// the state.
std::uint32_t arp_records(std::span<const std::uint8_t> chunk, ARPENTRYISCSI* out, std::uint32_t room, bool* more) {
  std::uint32_t stored = 0;
  // Only whole entries count. *more comes from the top flag bit of the chunk's last entry, whether
  // or not that entry is valid itself.
  const std::size_t n = chunk.size() / kArpEntrySize;
  *more = n > 0 && (chunk[(n - 1) * kArpEntrySize + 10] & 0x80) != 0;
  for (std::size_t i = 0; i < n && stored < room; ++i) {
    const std::uint8_t* e = chunk.data() + i * kArpEntrySize;
    // The lowest flag bit marks a valid entry; the others are skipped and leave no gap in out.
    if ((e[10] & 0x01) == 0) continue;
    ARPENTRYISCSI& r = out[stored++];
    // The address is stored last byte first: 1, 0, 168, 192 becomes 192.168.0.1.
    for (int k = 0; k < 4; ++k) r.IPAddr.IPAddress[k] = e[3 - k];
    r.IPAddr.Type = 0;
    std::memcpy(r.MacAddr, e + 4, sizeof r.MacAddr);
    r.Valid = 1;
    r.State = e[11];
  }
  return stored;
}

}  // namespace isdm

namespace {

// Reads one IPv6 table's answer of the port.
SDMGT_STATUS read_ipv6(SDMGT_HANDLE device, const isdm::Ipv6TableRow& row, const char* name, Buffer* answer,
                       std::uint32_t* size) {
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // Refused before anything is allocated, so *answer is still empty and callers must look at the
  // status first.
  if (e.hbaModel <= 0x4031) {
    ISDM_TRACE(dev, 80, "Exit: %s, incorrect model = %#x\n", name, static_cast<unsigned>(e.hbaModel));
    return SDMGT_UNSUPPORTED_VERSION;
  }
  // The area is the entries alone. For the prefix list it is 5 * 32 = 160 bytes, and the buffer
  // with its header is 168.
  const std::uint32_t area = row.entries * row.entry_size;
  *size = kTableHeader + area;
  *answer = zalloc(*size);
  if (!*answer) return SDMGT_OUT_OF_MEMORY;
  std::uint8_t* a = answer->get();
  if (e.isDRVAPIMode != 0) {
    const auto h = static_cast<ILD_HANDLE>(e.ILDHandle);
    switch (row.sub_code) {
      case 10: return IFILDGetNeighborCache(h, 0, *size, a);
      case 11: return IFILDGetDestinationCache(h, 0, *size, a);
      case 12: return IFILDGetDefaultRouter(h, 0, *size, a);
      default: return IFILDGetLocalPrefixList(h, 0, *size, a);
    }
  }
  std::uint8_t request[8] = {};
  // The driver is told the size of the entries without the header, while the output buffer given
  // below has room for both.
  zv::write_le<std::uint32_t>(std::span<std::uint8_t>(request), 0, area);
  std::uint32_t got = 0;
  return OSD_ioctl(device, isdm::kGetData, static_cast<std::uint16_t>(row.sub_code), request, sizeof request, a, *size,
                   &got, 0, 0xFFFFFFFFu, isdm::kDirBoth, nullptr);
}

// The name is passed in apart from the row, so that a refusal is traced under the size call's name
// and not the list call's.
SDMGT_STATUS ipv6_size(SDMGT_HANDLE device, int table, const char* name, std::uint32_t* count) {
  const isdm::Ipv6TableRow& row = isdm::kIpv6Rows[table];
  *count = 0;
  Buffer answer;
  std::uint32_t size = 0;
  const SDMGT_STATUS rc = read_ipv6(device, row, name, &answer, &size);
  if (rc == SDMGT_NONE) *count = isdm::count_ipv6_valid(row, std::span<const std::uint8_t>(answer.get(), size));
  return rc;
}

SDMGT_STATUS ipv6_list(SDMGT_HANDLE device, int table, void* array, std::uint32_t* count) {
  const isdm::Ipv6TableRow& row = isdm::kIpv6Rows[table];
  // *count carries the array's capacity in entries on the way in and the number copied on the way
  // out. It has to be saved before it is zeroed.
  const std::uint32_t capacity = *count;
  *count = 0;
  Buffer answer;
  std::uint32_t size = 0;
  SDMGT_STATUS rc = read_ipv6(device, row, row.name, &answer, &size);
  if (rc != SDMGT_NONE) return rc;
  std::uint32_t copied = 0;
  rc = isdm::copy_ipv6_valid(row, std::span<const std::uint8_t>(answer.get(), size), static_cast<std::uint8_t*>(array),
                             capacity, &copied);
  if (rc == SDMGT_BUFFER_TOO_SMALL && row.sub_code == 13)
    ISDM_TRACE(static_cast<std::int32_t>(device), 80,
               "SDGetLocalPrefixList: buffer too small, validCount = %d, bufferSize = %d\n", copied, capacity);
  // The entries before a stop are in the array; the status tells the caller.
  *count = rc == SDMGT_NONE ? copied : 0;
  return rc;
}

SDMGT_STATUS conn_errors(SDMGT_HANDLE device, std::uint32_t* count, void* array) {
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  // The ring takes 2000 bytes, and the count of recorded errors follows it in the last four.
  constexpr std::uint32_t kRing = 2004, kCountAt = 2000;
  Buffer ring = zalloc(kRing);
  if (!ring) return SDMGT_OUT_OF_MEMORY;
  SDMGT_STATUS rc;
  std::uint32_t recorded = 0;
  if (e.isDRVAPIMode != 0) {
    // The library hands the count back separately, while the pass-through below leaves it at the
    // end of the buffer.
    rc = IFILDGetConnErrorTable(static_cast<ILD_HANDLE>(e.ILDHandle), kRing, &recorded, ring.get());
    if (rc != SDMGT_NONE) recorded = 0;
  } else {
    rc = SDGetDataPassthru(device, 0x88000000, kRing, 0, 0, ring.get());
    zv::read_u32_le(std::span<const std::uint8_t>(ring.get(), kRing), kCountAt, recorded);
  }
  // *count is left untouched on this path and when the allocation fails.
  if (rc != SDMGT_NONE) {
    ISDM_TRACE(dev, 80, "SDGetLogs: get passthru failed, logtype = %d, statusRet = %x.\n", 1, rc);
    return rc;
  }
  *count = isdm::order_conn_errors(std::span<std::uint8_t>(ring.get(), kCountAt), recorded,
                                   static_cast<std::uint8_t*>(array));
  return SDMGT_NONE;
}

// Reads the ARP table in chunks until the firmware reports no more. *count is output only and is
// not read as a capacity, so the array must have room for the whole table: 512 entries on a Gen2
// chip, 128 on others.
SDMGT_STATUS arp_table(SDMGT_HANDLE device, std::uint32_t* count, void* array) {
  const auto dev = static_cast<std::int32_t>(device);
  const SDMGT_DEVICE_ENTRY& e = globalDevice[device];
  const std::uint32_t table = zvutil_IsiSCSIGen2ChipSupported(e.hbaModel) != 0 ? 512 : 128;
  // At most 150 entries are asked for at once. A table of 512 is read as 150, 150, 150 and 62; one
  // of 128 in a single round.
  const std::uint32_t chunk = std::min<std::uint32_t>(table, 150);
  auto* out = static_cast<ARPENTRYISCSI*>(array);
  std::uint32_t stored = 0, read = 0;
  SDMGT_STATUS rc = SDMGT_NONE;
  // The round limit is 512 / 150 + 1 = 4 for the large table. For the small one it is 2, but read
  // reaches the table's size after the first.
  for (std::uint32_t round = 0; round < table / chunk + 1 && read < table; ++round) {
    const std::uint32_t ask = std::min(chunk, table - read);
    const std::uint32_t bytes = ask * static_cast<std::uint32_t>(isdm::kArpEntrySize);
    Buffer buffer = zalloc(chunk * static_cast<std::uint32_t>(isdm::kArpEntrySize));
    if (!buffer) {
      rc = SDMGT_OUT_OF_MEMORY;
      break;
    }
    if (e.isDRVAPIMode != 0) {
      rc = IFILDGetARPTable(static_cast<ILD_HANDLE>(e.ILDHandle), read, bytes, buffer.get());
    } else {
      // The position is added to the pass-through address in entries, not bytes, so the second
      // chunk is asked for at 0x89000000 + 150.
      rc = SDGetDataPassthru(device, 0x89000000u + read, bytes, 0, 0, buffer.get());
    }
    // A failure in a later round ends the loop but keeps what was read: *count reports the earlier
    // entries along with the failed status.
    if (rc != SDMGT_NONE) {
      ISDM_TRACE(dev, 80, "SDGetLogs: get passthru failed, logtype = %d, ret = %x.\n", 2, rc);
      break;
    }
    bool more = false;
    // Appends behind the entries of earlier chunks, with the room shrinking to match, so valid
    // entries stay packed across chunks.
    stored += isdm::arp_records(std::span<const std::uint8_t>(buffer.get(), bytes), out + stored, table - stored, &more);
    read += ask;
    if (!more) break;
  }
  *count = stored;
  return rc;
}

}  // namespace

extern "C" {

ZV_API SDMGT_STATUS SDGetNeighborCacheSize(SDMGT_HANDLE device, std::uint32_t* count) {
  if (count == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetNeighborCacheSize", device,
                        [&] { return ipv6_size(device, 0, "SDGetNeighborCacheSize", count); });
}

ZV_API SDMGT_STATUS SDGetDestinationCacheSize(SDMGT_HANDLE device, std::uint32_t* count) {
  if (count == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetDestinationCacheSize", device,
                        [&] { return ipv6_size(device, 1, "SDGetDestinationCacheSize", count); });
}

// The unnamed parameter is ignored. *count must hold the array's capacity in entries before the
// call.
ZV_API SDMGT_STATUS SDGetNeighborCache(SDMGT_HANDLE device, std::uint32_t, void* array, std::uint32_t* count) {
  if (array == nullptr || count == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetNeighborCache", device, [&] { return ipv6_list(device, 0, array, count); });
}

ZV_API SDMGT_STATUS SDGetDestinationCache(SDMGT_HANDLE device, std::uint32_t, void* array, std::uint32_t* count) {
  if (array == nullptr || count == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetDestinationCache", device, [&] { return ipv6_list(device, 1, array, count); });
}

ZV_API SDMGT_STATUS SDGetDefaultRouterList(SDMGT_HANDLE device, void* array, std::uint32_t* count) {
  if (array == nullptr || count == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetDefaultRouterList", device, [&] { return ipv6_list(device, 2, array, count); });
}

ZV_API SDMGT_STATUS SDGetLocalPrefixList(SDMGT_HANDLE device, void* array, std::uint32_t* count) {
  if (array == nullptr || count == nullptr) return SDMGT_INVALID_PARAMETER;
  return isdm::api_call("SDGetLocalPrefixList", device, [&] { return ipv6_list(device, 3, array, count); });
}

ZV_API SDMGT_STATUS SDGetLogs(SDMGT_HANDLE device, std::uint32_t log_type, std::uint32_t* count, void* array) {
  return isdm::api_call("SDGetLogs", device, [&]() -> SDMGT_STATUS {
    const auto dev = static_cast<std::int32_t>(device);
    if (count == nullptr || array == nullptr) {
      ISDM_TRACE(dev, 80, "SDGetLogs: Null Parameter");
      return SDMGT_INVALID_PARAMETER;
    }
    // Only the low 16 bits choose the log, so 0x00010002 reads the ARP table just as 2 does.
    switch (log_type & 0xFFFF) {
      case 1: return conn_errors(device, count, array);
      case 2: return arp_table(device, count, array);
      default:
        ISDM_TRACE(dev, 80, "SDGetLogs: bad log type.\n");
        return SDMGT_INVALID_PARAMETER;
    }
  });
}

}  // extern "C"
