// The network tables of a port. The device's records are read field by
// field at their offsets, never cast, and every text field is bounded by
// its record.
#include "diag/nettables/nettables.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <span>
#include <string>

#include "commands/cmd_handlers.h"
#include "commands/options.h"
#include "port_ops.h"
#include "sdprops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_core.h"
#include "tcix/tcix_frame.h"
#include "zv/bytes.h"
#include "zv/export.h"

namespace {

// Prints a port's ARP table, neighbour and destination caches, default routers and local prefixes.
// The menu actions take the current port and pause afterwards; the by-instance functions fetch the
// records and limit the returned count to what their buffer holds; the ForUsers printers walk the
// records at fixed offsets. Except for ARP, each printed entry ends with displayBootTime, which
// turns its time since firmware boot into larger units and, where supported, into wall-clock time.
// The status for missing IPv6 support is reported as not supported instead of as a failed read.
constexpr SDMGT_STATUS kNoIpv6 = 0x20000071;
// A failed size or list read returns 165, a failed ARP read 166; callers can tell these from the
// TCIX codes.
constexpr int kReadFailed = 165;
constexpr int kArpFailed = 166;
// Capacities in records. Each sizes a local array, goes to the device as the room available and
// limits the count that comes back, so the three uses must stay on the same constant.
constexpr std::uint32_t kRouters = 3;
constexpr std::uint32_t kPrefixes = 5;

// Used where one output line is put together from several calls, as in displayBootTime.
#define OUT0(...) trace_LogMessage0(__LINE__, __FILE__, TCIX_LVL_INFO, __VA_ARGS__)

// v starts at 0, so a read that stores nothing gives 0 and not an indeterminate value; u32 works
// the same way.
std::uint16_t u16(std::span<const std::uint8_t> r, std::size_t at) {
  std::uint16_t v = 0;
  zv::read_u16_le(r, at, v);
  return v;
}
std::uint32_t u32(std::span<const std::uint8_t> r, std::size_t at) {
  std::uint32_t v = 0;
  zv::read_u32_le(r, at, v);
  return v;
}

// The index is widened before the multiplication, so the byte offset is computed in size_t. The
// caller keeps i below the number of records in the buffer; nothing here checks it.
std::span<const std::uint8_t> record(const std::uint8_t* entries, int i, std::size_t size) {
  return {entries + static_cast<std::size_t>(i) * size, size};
}

// n must lie between 0 and 63, because line[n] takes the terminator. The printers pass 30 to 35.
void dashes(int n) {
  char line[64];
  std::memset(line, '-', static_cast<std::size_t>(n));
  line[n] = '\0';
  TCIX_LOG(TCIX_LVL_INFO, "%s\n", line);
}

// Six bytes from at must lie inside the record, since indexing a span is not checked here. ARP
// records hold the address at 20, neighbour records at 16.
const char* mac_text(std::span<const std::uint8_t> r, std::size_t at) {
  return getMACStr(r[at], r[at + 1], r[at + 2], r[at + 3], r[at + 4], r[at + 5]);
}

void no_ipv6() { TCIX_LOG(TCIX_LVL_INFO, "This operation is only supported for IPv6 HBAs.\n"); }

// The leading whole bytes of a prefix as groups of two; the record holds 8.
std::string prefix_text(std::span<const std::uint8_t> r) {
  // Offset 10 holds the prefix length in bits, and the division drops a partial byte. An odd
  // result is rounded up to complete a group: 48 bits give 6 bytes and three groups, 56 bits give
  // 7, then 8 bytes and four groups. A length below 8 gives an empty text.
  std::size_t bytes = u16(r, 10) / 8;
  if (bytes % 2 != 0) ++bytes;
  // Without this limit a length such as 128 would ask for 16 bytes and run into the fields behind
  // the prefix.
  if (bytes > 8) bytes = 8;
  std::string out;
  char group[8];
  for (std::size_t at = 0; at < bytes; at += 2) {
    std::snprintf(group, sizeof group, "%02x%02x", r[at], r[at + 1]);
    if (!out.empty()) out += ':';
    out += group;
  }
  return out;
}

// The result is in local time. asctime_r ends its text with a newline, so callers that add their
// own print an empty line after it. On false, out must not be printed.
bool wall_text(std::uint32_t secs, char (&out)[32]) {
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return false;
  return asctime_r(&local, out) != nullptr;
}

// Memory from tcix_CoreZMalloc goes back through tcix_CoreFree, not delete[]. The owner does this
// on each return path, and a unique_ptr holding null does not call its deleter.
struct CoreFree {
  void operator()(std::uint8_t* p) const { tcix_CoreFree(p); }
};
using CoreBuffer = std::unique_ptr<std::uint8_t[], CoreFree>;

// The neighbour and destination caches: size, then the entries.
template <typename Size, typename Read, typename Print>
int sized_list(int inst, std::size_t record_size, const char* size_name, const char* read_name, Size size, Read read,
               Print print) {
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // n is first the count the size call reports, then the room offered to the read, and finally the
  // number of entries the read delivered.
  std::uint32_t n = 0;
  SDMGT_STATUS rc = size(hba->device, &n);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call %s sdmrc=0x%x (rc=0x%x)\n", inst, size_name, rc, 0u);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d %s return code = 0x%x\n", inst, size_name, rc);
    // This status is singled out for the size call only; from the later read it counts as an
    // ordinary read failure.
    if (rc == kNoIpv6) {
      no_ipv6();
      return TCIX_ERR_NOT_SUPPORTED;
    }
    // No count, no list: the display failed, whichever list it was.
    return kReadFailed;
  }
  // -1 is internal to this pair of functions: both callers turn it into their own message and
  // TCIX_OK.
  if (n == 0) return -1;  // the caller's empty line
  CoreBuffer buffer(static_cast<std::uint8_t*>(tcix_CoreZMalloc(static_cast<std::uint32_t>(n * record_size))));
  if (!buffer) return TCIX_ERR_NO_MEMORY;
  // Kept aside because the read overwrites n with its own count.
  const std::uint32_t capacity = n;
  rc = read(hba->device, buffer.get(), &n);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call %s sdmrc=0x%x (rc=0x%x)\n", inst, read_name, rc, 0u);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d %s return code = 0x%x\n", inst, read_name, rc);
    return kReadFailed;
  }
  // Never more than the buffer holds, whatever the count says.
  if (n > capacity) n = capacity;
  print(hba->device, buffer.get(), static_cast<int>(n));
  return TCIX_OK;
}

}  // namespace

extern "C" {

// The order is fixed: the index is the state byte of a neighbour record. Code that indexes it must
// first check for values above 5, as the neighbour printer does.
ZV_EXPORT const char* NeighborCacheState[6] = {"Invalid", "Incomplete", "Stale", "Delay", "Probing", "Reachable"};

// address must supply 16 bytes and out at least 40: eight groups of four digits, seven colons and
// the terminator. Returning out lets the call stand directly as a print argument.
ZV_API char* formatIPv6IP(const std::uint8_t* address, char* out) {
  std::uint16_t g[8];
  // The high byte comes first, but the combined values serve only to find zero groups; the digits
  // are printed from the bytes.
  for (int i = 0; i < 8; ++i) g[i] = static_cast<std::uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);
  // run and end enclose the first run of zero groups, which becomes the double colon even when it
  // is a single group or a later run is longer. For fe80 followed by six zero groups and 0001, run
  // is 1 and end is 6, giving fe80::0001. Without a zero group run stays -1 and eight groups are
  // printed; with eight zero groups the text is just the double colon.
  int run = -1, end = -1;
  for (int i = 0; i < 8; ++i) {
    if (g[i] != 0) continue;
    run = i;
    end = i;
    while (end + 1 < 8 && g[end + 1] == 0) ++end;
    break;
  }
  std::string text;
  char group[8];
  auto put = [&](int i) {
    std::snprintf(group, sizeof group, "%02x%02x", address[2 * i], address[2 * i + 1]);
    text += group;
  };
  if (run < 0) {
    for (int i = 0; i < 8; ++i) {
      if (i > 0) text += ':';
      put(i);
    }
  } else {
    for (int i = 0; i < run; ++i) {
      if (i > 0) text += ':';
      put(i);
    }
    text += "::";
    // The first group after the double colon takes no separator, hence the comparison with end + 1
    // and not with 0.
    for (int i = end + 1; i < 8; ++i) {
      if (i > end + 1) text += ':';
      put(i);
    }
  }
  std::snprintf(out, 40, "%s", text.c_str());
  return out;
}

ZV_API int displayBootTime(SDMGT_HANDLE device, int seconds, int milliseconds, int inst) {
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr || hba->tableInst == -1) {
    TCIX_LOG(TCIX_LVL_INFO, "No HBAs Detected in system\n\n");
    pause_step();
    return TCIX_ERR_BAD_INSTANCE;
  }
  const tcix_mhd_t t = *secs_to_MHD(static_cast<std::uint32_t>(seconds), static_cast<std::uint32_t>(milliseconds));
  // Under a minute this line is left out; the printers here have already shown the plain seconds
  // and milliseconds.
  if (t.days > 0 || t.hours > 0 || t.minutes > 0) {
    OUT0("\tUpdate time (from FW boot) = (");
    // Each part once an earlier one was shown, or when it is not zero.
    const std::pair<std::uint32_t, const char*> parts[] = {
        {t.days, "days"}, {t.hours, "hours"}, {t.minutes, "mins"}, {t.secs, "secs"}, {t.mills, "msecs"}};
    // For 3605 seconds and 0 milliseconds the days are skipped, then 1 hours, 0 mins, 5 secs and 0
    // msecs are printed: once the hours are shown, the later zeros stay.
    bool shown = false;
    for (const auto& [value, unit] : parts) {
      if (value == 0 && !shown) continue;
      shown = true;
      OUT0(" %ld %s", static_cast<long>(value), unit);
    }
    OUT0(" )\n");
  }
  // Wall-clock time needs the firmware's boot time. Where that is not offered, the line above
  // still stands and only the two clock lines are missing; the list printers ignore this result
  // and go on with the next entry.
  if (hba->IFW == nullptr || hba->IFW->acbSupported == 0) return TCIX_ERR_NOT_SUPPORTED;
  SDMGT_TIMESTAMP boot{};
  const SDMGT_STATUS rc = SDGetFWBootTime(device, &boot);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetFWBootTime sdmrc=0x%x (rc=0x%x)\n", inst, rc, 0u);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGetFWBootTime return code = 0x%x\n", inst, rc);
    TCIX_LOG(TCIX_LVL_WARNING, "Warning: Unable to determin real boot time rc=(0x%x)\n", 1u);
    return 1;
  }
  const auto boot_secs = static_cast<std::uint32_t>(boot.time);
  char text[32];
  // The stamp counts from firmware boot, so boot time plus stamp is the moment of the update. Only
  // whole seconds go into the printed text.
  const tcix_secs_mills_t update = *add_up_mills(boot_secs, boot.millitm, static_cast<std::uint32_t>(seconds),
                                                 static_cast<std::uint32_t>(milliseconds));
  if (wall_text(update.secs, text)) TCIX_LOG(TCIX_LVL_INFO, "\tUpdate time                = %s\n", text);
  // Adding zero passes the boot time through the same helper, so both clock lines are formed in
  // the same way.
  const tcix_secs_mills_t start = *add_up_mills(boot_secs, boot.millitm, 0, 0);
  if (wall_text(start.secs, text)) TCIX_LOG(TCIX_LVL_INFO, "\tFW Boot time               = %s\n", text);
  return TCIX_OK;
}

ZV_API int displayArpTableForUsers(const std::uint8_t* entries, int count, int* shown) {
  for (int i = 0; i < count; ++i) {
    const auto r = record(entries, i, kArpRecord);
    TCIX_LOG(TCIX_LVL_INFO, "\n\nARP Table Entry number %d\n", i);
    dashes(31);
    TCIX_LOG(TCIX_LVL_INFO, "\tIPAddress = %d.%d.%d.%d\n", r[0], r[1], r[2], r[3]);
    TCIX_LOG(TCIX_LVL_INFO, "\tMAC Address = %s\n", mac_text(r, 20));
    // This adds to the caller's counter and does not set it, so the counter must start at 0. A
    // null pointer means no counting.
    if (shown != nullptr) ++*shown;
  }
  return count;
}

ZV_API int displayNeighborCacheForUsers(SDMGT_HANDLE device, const std::uint8_t* entries, int count, int inst) {
  for (int i = 0; i < count; ++i) {
    const auto r = record(entries, i, kNeighborRecord);
    char address[80] = {};
    // A neighbour record holds the IPv6 address at 0, the MAC address at 16, the state at 22 and
    // the update stamp at 24 and 28.
    const std::uint8_t state = r[22];
    TCIX_LOG(TCIX_LVL_INFO, "\n\nNeighbor Cache Entry number %d\n", i);
    dashes(32);
    // The range check keeps an unexpected state from indexing past the six names; its raw value is
    // printed in either case.
    TCIX_LOG(TCIX_LVL_INFO, "\tState = %s (0x%x)\n", state <= 5 ? NeighborCacheState[state] : "Unknown", state);
    TCIX_LOG(TCIX_LVL_INFO, "\tMAC Address = %s\n", mac_text(r, 16));
    TCIX_LOG(TCIX_LVL_INFO, "\tIP Address = %s\n", formatIPv6IP(r.data(), address));
    TCIX_LOG(TCIX_LVL_INFO, "\tUpdate time (from FW boot) = %u secs, %u millisecs\n", u32(r, 24), u32(r, 28));
    displayBootTime(device, static_cast<int>(u32(r, 24)), static_cast<int>(u32(r, 28)), inst);
  }
  return count;
}

ZV_API void displayDestinationCacheForUsers(SDMGT_HANDLE device, const std::uint8_t* entries, int count, int inst) {
  int shown = 0;
  for (int i = 0; i < count; ++i) {
    const auto r = record(entries, i, kDestinationRecord);
    // Entries with bit 0 of byte 34 clear are passed over but keep their place in the numbering:
    // if only records 0 and 2 have it set, the headings say 0 and 2.
    if ((r[34] & 0x01) == 0) continue;
    ++shown;
    char destination[80] = {}, hop[80] = {};
    TCIX_LOG(TCIX_LVL_INFO, "\n\nDestination Cache Entry number %d\n", i);
    dashes(35);
    TCIX_LOG(TCIX_LVL_INFO, "\tPath MTU = %d\n", u16(r, 32));
    TCIX_LOG(TCIX_LVL_INFO, "\tDest IP Address = %s\n", formatIPv6IP(r.data(), destination));
    TCIX_LOG(TCIX_LVL_INFO, "\tNext Hop IP Address = %s\n", formatIPv6IP(r.data() + 16, hop));
    TCIX_LOG(TCIX_LVL_INFO, "\tUpdate time (from FW boot) = %d secs, %d millisecs\n", static_cast<int>(u32(r, 36)),
             static_cast<int>(u32(r, 40)));
    displayBootTime(device, static_cast<int>(u32(r, 36)), static_cast<int>(u32(r, 40)), inst);
  }
  // Needed besides the empty case in sized_list, since a cache can deliver records of which none
  // has the bit set.
  if (shown == 0) TCIX_LOG(TCIX_LVL_INFO, "\nNo Destination Cache entries to display\n");
}

ZV_API int displayDefaultRouterListForUsers(SDMGT_HANDLE device, const std::uint8_t* entries, int count, int inst) {
  for (int i = 0; i < count; ++i) {
    const auto r = record(entries, i, kRouterRecord);
    char address[80] = {};
    TCIX_LOG(TCIX_LVL_INFO, "\n\nDefault Router Entry number %d\n", i);
    dashes(32);
    // Router records hold the address at 0, the 16-bit lifetime at 18 and the update stamp at 20
    // and 24.
    TCIX_LOG(TCIX_LVL_INFO, "\tRouter Lifetime (secs) = %d\n", u16(r, 18));
    TCIX_LOG(TCIX_LVL_INFO, "\tRouter IP Address = %s\n", formatIPv6IP(r.data(), address));
    TCIX_LOG(TCIX_LVL_INFO, "\tUpdate time (from FW boot) = %d secs, %d millisecs\n", static_cast<int>(u32(r, 20)),
             static_cast<int>(u32(r, 24)));
    displayBootTime(device, static_cast<int>(u32(r, 20)), static_cast<int>(u32(r, 24)), inst);
  }
  return count;
}

ZV_API int displayLocalPrefixListForUsers(SDMGT_HANDLE device, const std::uint8_t* entries, int count, int inst) {
  for (int i = 0; i < count; ++i) {
    const auto r = record(entries, i, kPrefixRecord);
    TCIX_LOG(TCIX_LVL_INFO, "\n\nLocal Prefix Entry number %d\n", i);
    dashes(30);
    // The preferred lifetime lies behind the valid one in the record, at 16 against 12, although
    // it is printed first. Both go through int, so a lifetime with all 32 bits set appears as -1.
    TCIX_LOG(TCIX_LVL_INFO, "\tPreferred Lifetime (secs) = %d\n", static_cast<int>(u32(r, 16)));
    TCIX_LOG(TCIX_LVL_INFO, "\tValid Lifetime (secs) = %d\n", static_cast<int>(u32(r, 12)));
    TCIX_LOG(TCIX_LVL_INFO, "\tPrefix = %s\n", prefix_text(r).c_str());
    TCIX_LOG(TCIX_LVL_INFO, "\tUpdate time (from FW boot) = %d secs, %d millisecs\n", static_cast<int>(u32(r, 20)),
             static_cast<int>(u32(r, 24)));
    displayBootTime(device, static_cast<int>(u32(r, 20)), static_cast<int>(u32(r, 24)), inst);
  }
  return count;
}

ZV_API int hbaDiag_displayArpTableByInstance(int inst, int* count) {
  // count is required, and it is set to 0 before anything else can fail, so an error never leaves
  // an old value in it.
  if (count == nullptr) return TCIX_ERR_INVALID_PARAM;
  *count = 0;
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // Room for all a second-generation chip delivers.
  CoreBuffer buffer(static_cast<std::uint8_t*>(tcix_CoreZMalloc(static_cast<std::uint32_t>(kArpEntries * kArpRecord))));
  if (!buffer) return TCIX_ERR_NO_MEMORY;
  // n goes in as the room in the buffer and comes back as the number of entries, which is limited
  // again before the records are walked.
  std::uint32_t n = kArpEntries;
  const SDMGT_STATUS rc = SDGetLogs(hba->device, 2, &n, buffer.get());
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetLogs sdmrc=0x%x (rc=0x%x)\n", inst, rc, 0u);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d SDGetLogs return code = 0x%x\n", inst, rc);
    TCIX_LOG(TCIX_LVL_ERROR, "Unable to get ARP Table entries\n");
    return kArpFailed;
  }
  if (n > kArpEntries) n = kArpEntries;
  displayArpTableForUsers(buffer.get(), static_cast<int>(n), count);
  if (*count == 0) TCIX_LOG(TCIX_LVL_INFO, "\nNo ARP Table entries to display\n");
  return TCIX_OK;
}

ZV_API int hbaDiag_displayNeighCacheByInst(int inst) {
  // The lambdas fit the device calls to the shape sized_list expects. The print one captures inst,
  // which sized_list does not pass on but displayBootTime needs.
  const int rc = sized_list(
      inst, kNeighborRecord, "SDGetNeighborCacheSize", "SDGetNeighborCache",
      [](SDMGT_HANDLE d, std::uint32_t* n) { return SDGetNeighborCacheSize(d, n); },
      [](SDMGT_HANDLE d, std::uint8_t* b, std::uint32_t* n) { return SDGetNeighborCache(d, 0xFFFFFFFFu, b, n); },
      [inst](SDMGT_HANDLE d, const std::uint8_t* b, int n) { displayNeighborCacheForUsers(d, b, n, inst); });
  if (rc != -1) return rc;
  TCIX_LOG(TCIX_LVL_INFO, "\nNo Neighbor Cache entries to display\n");
  return TCIX_OK;
}

ZV_API int hbaDiag_displayDestCacheByInst(int inst) {
  const int rc = sized_list(
      inst, kDestinationRecord, "SDGetDestinationCacheSize", "SDGetDestinationCache",
      [](SDMGT_HANDLE d, std::uint32_t* n) { return SDGetDestinationCacheSize(d, n); },
      [](SDMGT_HANDLE d, std::uint8_t* b, std::uint32_t* n) { return SDGetDestinationCache(d, 0xFFFFFFFFu, b, n); },
      [inst](SDMGT_HANDLE d, const std::uint8_t* b, int n) { displayDestinationCacheForUsers(d, b, n, inst); });
  // Errors and a printed list leave here; what remains is the empty cache, which counts as
  // success.
  if (rc != -1) return rc;
  TCIX_LOG(TCIX_LVL_INFO, "\nNo Destination Cache entries to display\n");
  return TCIX_OK;
}

ZV_API int hbaDiag_displayDefaultRouterListByInst(int inst) {
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  // There is no size query for this list: a zeroed local array takes at most kRouters entries, so
  // nothing has to be freed.
  std::uint8_t buffer[kRouters * kRouterRecord] = {};
  std::uint32_t n = kRouters;
  const SDMGT_STATUS rc = SDGetDefaultRouterList(hba->device, buffer, &n);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetDefaultRouterList sdmrc=0x%x (rc=0x%x)\n", inst, rc, 0u);
  if (rc != SDMGT_NONE) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGetDefaultRouterList return code = 0x%x\n", inst, rc);
    if (rc == kNoIpv6) {
      no_ipv6();
      return TCIX_ERR_NOT_SUPPORTED;
    }
    return kReadFailed;
  }
  // Limiting comes before the print, because the printer trusts its count and would walk past the
  // array.
  if (n > kRouters) n = kRouters;
  if (n == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "\nNo Router entries to display\n");
    return TCIX_OK;
  }
  displayDefaultRouterListForUsers(hba->device, buffer, static_cast<int>(n), inst);
  return TCIX_OK;
}

ZV_API int hbaDiag_displayLocalPrefixListByInst(int inst) {
  hbaEntry_t* hba = HBA_getHBA(inst);
  if (hba == nullptr) return TCIX_ERR_BAD_INSTANCE;
  std::uint8_t buffer[kPrefixes * kPrefixRecord] = {};
  std::uint32_t n = kPrefixes;
  const SDMGT_STATUS rc = SDGetLocalPrefixList(hba->device, buffer, &n);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDGetLocalPrefixList sdmrc=0x%x (rc=0x%x)\n", inst, rc, 0u);
  if (rc != SDMGT_NONE) {
    // Tested before the error is logged, so a port without IPv6 leaves no error line here; the
    // router list logs first and tests afterwards.
    if (rc == kNoIpv6) {
      no_ipv6();
      return TCIX_ERR_NOT_SUPPORTED;
    }
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d SDGetLocalPrefixList return code = 0x%x\n", inst, rc);
    return kReadFailed;
  }
  if (n > kPrefixes) n = kPrefixes;
  if (n == 0) {
    TCIX_LOG(TCIX_LVL_INFO, "\nNo Prefix List entries to display\n");
    return TCIX_OK;
  }
  displayLocalPrefixListForUsers(hba->device, buffer, static_cast<int>(n), inst);
  return TCIX_OK;
}

ZV_API int hbaDiag_displayArpTable(void) {
  const int inst = HBA_getCurrentInstance();
  int rc = TCIX_OK;
  // A suppressed table is announced and returns TCIX_OK, and the pause below applies to it as
  // well.
  if (hba_suppress_DisplayARPTable_forInstance(inst) != 0) {
    TCIX_LOG(TCIX_LVL_INFO, "Display ARP Table feature not supported for this release.\n");
  } else {
    // The by-instance function refuses a null pointer, so count is passed although its value is
    // not used here.
    int count = 0;
    rc = hbaDiag_displayArpTableByInstance(inst, &count);
  }
  pause_step();
  return rc;
}

// The result is taken before the pause and returned unchanged; the three actions below follow the
// same order.
ZV_API int hbaDiag_displayNeighCache(void) {
  const int rc = hbaDiag_displayNeighCacheByInst(HBA_getCurrentInstance());
  pause_step();
  return rc;
}

ZV_API int hbaDiag_displayDestCache(void) {
  const int rc = hbaDiag_displayDestCacheByInst(HBA_getCurrentInstance());
  pause_step();
  return rc;
}

ZV_API int hbaDiag_displayDefaultRouterList(void) {
  const int rc = hbaDiag_displayDefaultRouterListByInst(HBA_getCurrentInstance());
  pause_step();
  return rc;
}

// The pause belongs to this wrapper; the by-instance function has no pause_step call of its own.
ZV_API int hbaDiag_displayLocalPrefixList(void) {
  const int rc = hbaDiag_displayLocalPrefixListByInst(HBA_getCurrentInstance());
  pause_step();
  return rc;
}

}  // extern "C"
