// The NIC driver's statistics through the ethtool requests on its device
// node. The driver's counter count and names are outside input: every size
// is computed without wrapping and every name read within its 32 bytes.
#include "uapi/nic/nic_stats.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/corestruc.h"
#include "core/logmessage2.h"
#include "zv/devnode.h"

// Asks the driver how many counters it keeps, fetches their names and values into two parallel
// work buffers, and joins them by index into one list for the caller. GetNICStatisticsInfo runs
// three ioctls on one open descriptor; the count from the first sizes both buffers and the list,
// so their order is fixed. The descriptor and the work buffers are released by their holders on
// every return, and only the finished list leaves. NicStatDisplayName supplies the display text of
// a known name; an unknown name is reported as it came.
#define NIC_ERROR(...) LogError("NICStats", __LINE__, __VA_ARGS__)

namespace nic {
namespace {

constexpr unsigned long kSiocEthtool = 0x8946;
constexpr std::uint32_t kGetDriverInfo = 3;
constexpr std::uint32_t kGetStrings = 27;
constexpr std::uint32_t kGetStats = 29;
constexpr std::uint32_t kStatsStringSet = 1;
constexpr std::size_t kNameSize = 32;

#pragma pack(push, 1)
// Packed and size-checked because the driver reads these bytes directly: a changed field or
// padding would shift what it sees. The name stays the same for all three requests while data is
// pointed at each record in turn.
struct InterfaceRequest {
  char name[16];
  union {
    void* data;
    char pad[16];
  };
};
struct DriverInfo {
  std::uint32_t cmd;
  char driver[32];
  char version[32];
  char fw_version[32];
  char bus_info[32];
  char erom_version[32];
  char reserved2[12];
  std::uint32_t n_priv_flags;
  std::uint32_t n_stats;
  std::uint32_t testinfo_len;
  std::uint32_t eedump_len;
  std::uint32_t regdump_len;
};
// The names follow this head in the same block, so name i starts at byte 12 + i * 32.
struct StringsHead {
  std::uint32_t cmd;
  std::uint32_t string_set;
  std::uint32_t len;
};
struct StatsHead {
  std::uint32_t cmd;
  std::uint32_t n_stats;
};
#pragma pack(pop)
static_assert(sizeof(InterfaceRequest) == 32);
static_assert(sizeof(DriverInfo) == 196);
static_assert(offsetof(DriverInfo, n_stats) == 180);
static_assert(sizeof(StringsHead) == 12);
static_assert(sizeof(StatsHead) == 8);

struct Name {
  const char* driver;
  const char* display;
};
// The match is exact, so spellings such as "rx bytes" and "rx_bytes" need their own rows. Both
// give the same display name, so display names are no unique key.
constexpr Name kNames[] = {
    {"rcvd bad skb", "Received Bad SKB"},
    {"rcvd_badskb", "Received Bad SKB"},
    {"xmit called", "Transmit Called"},
    {"xmit_called", "Transmit Called"},
    {"xmited frames", "Transmit Frames"},
    {"xmit finished", "Transmit Finished"},
    {"xmit_finished", "Transmit Finished"},
    {"bad skb len", "Bad SKB Length"},
    {"bad_skblen", "Bad SKB Length"},
    {"no cmd desc", "No Command Descriptor"},
    {"polled", "Polled"},
    {"uphappy", "Up Happy"},
    {"updropped", "Up Dropped"},
    {"rx_dropped", "Receive Dropped"},
    {"tx dropped", "Transmit Dropped"},
    {"tx_dropped", "Transmit Dropped"},
    {"txOutOfBounceBuf dropped", "Transmit Out Of Bounce Buffer Dropped"},
    {"csummed", "Checksummed"},
    {"rx_pkts", "Receive Packets"},
    {"tx_pkts", "Transmit Packets"},
    {"lro_pkts", "LRO Packets"},
    {"lro_bytes", "LRO Bytes"},
    {"tso_pkts", "TSO Packets"},
    {"tso_bytes", "TSO Bytes"},
    {"no rcv", "No Receive"},
    {"rx bytes", "Receive Bytes"},
    {"rx_bytes", "Receive Bytes"},
    {"tx bytes", "Transmit Bytes"},
    {"tx_bytes", "Transmit Bytes"},
    {"tx_mcast_pkts", "Transmit Multicast Packets"},
    {"rx_mcast_pkts", "Receive Multicast Packets"},
    {"tx_bcast_pkts", "Transmit Broadcast Packets"},
    {"rx_bcast_pkts", "Receive Broadcast Packets"},
    {"tx_ucast_pkts", "Transmit Unicast Packets"},
    {"rx_ucast_pkts", "Receive Unicast Packets"},
    {"tx_ctl_pkts", "Transmit Control Packets"},
    {"rx_ctl_pkts", "Receive Control Packets"},
    {"tx_pause_pkts", "Transmit Pause Packets"},
    {"rx_pause_pkts", "Receive Pause Packets"},
    {"tx_64_pkts", "Transmit 64 Packets"},
    {"rx_64_pkts", "Receive 64 Packets"},
    {"tx_65_to_127_pkts", "Transmit 65 To 127 Packets"},
    {"rx_65_to_127_pkts", "Receive 65 To 127 Packets"},
    {"tx_128_to_255_pkts", "Transmit128To255Packets"},
    {"rx_128_255_pkts", "Receive 128 To 255 Packets"},
    {"tx_256_511_pkts", "Transmit 256 To 511 Packets"},
    {"rx_256_511_pkts", "Receive 256 To 511 Packets"},
    {"tx_512_to_1023_pkts", "Transmit 512 To 1023 Packets"},
    {"rx_512_to_1023_pkts", "Receive 512 To 1023 Packets"},
    {"tx_1024_to_1518_pkts", "Transmit 1024 To 1518 Packets"},
    {"rx_1024_to_1518_pkts", "Receive 1024 To 1518 Packets"},
    {"tx_1519_to_max_pkts", "Transmit 1519 To Max Packets"},
    {"rx_1519_to_max_pkts", "Receive 1519 To Max Packets"},
    {"tx_undersize_pkts", "Transmit Undersize Packets"},
    {"rx_undersize_pkts", "Receive Undersize Packets"},
    {"tx_oversize_pkts", "Transmit Oversize Packets"},
    {"rx_oversize_pkts", "Receive Oversize Packets"},
    {"rx_bytes_ok", "Receive Bytes Ok"},
    {"rx_pkts_ok", "Receive Packets Ok"},
    {"rx_jabber_pkts", "Receive Jabber Packets"},
    {"rx_undersize_fcerr_pkts", "Receive Undersize Fcerr Packets"},
    {"rx_drop_events", "Receive Drop Events"},
    {"rx_fcerr_pkts", "Receive Fcerr Packets"},
    {"rx_align_err", "Receive Align Error"},
    {"rx_symbol_err", "Receive Symbol Error"},
    {"rx_mac_err", "Receive MAC Error"},
    {"rx_len_err_pkts", "Receive Length Error Packets"},
};

// The blocks come from calloc and so must go back through free, not delete.
struct FreeBlock {
  void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<std::uint8_t, FreeBlock>;

// A zeroed work buffer of head + count * element bytes, or null when that
// does not fit in memory (or in a size at all).
Block work_buffer(std::size_t head, std::uint32_t count, std::size_t element) {
  // The sum is done in 64 bits: the largest 32-bit count times 32, plus the head, stays below 2^38
  // and cannot wrap before the comparison.
  const std::uint64_t bytes = static_cast<std::uint64_t>(count) * element + head;
  if (bytes > SIZE_MAX) return nullptr;
  // Zeroed memory makes a name or value that the driver leaves unwritten read as empty or 0.
  return Block(static_cast<std::uint8_t*>(std::calloc(1, static_cast<std::size_t>(bytes))));
}

// Owns the descriptor, so each early return of GetNICStatisticsInfo closes it. It must not be
// copied, or the same descriptor would be closed twice.
struct Device {
  int fd;
  ~Device() {
    if (fd >= 0) zv::dev_close(fd);
  }
};

}  // namespace

// driverName must be a terminated, non-null string. The result points to static text and is not to
// be freed.
const char* NicStatDisplayName(const char* driverName) {
  for (const Name& n : kNames)
    if (std::strcmp(n.driver, driverName) == 0) return n.display;
  return nullptr;
}

// Both outputs are cleared first and set only at the very end, so a failed call leaves a null list
// and a zero count. Missing arguments and a refused name share the result of a failed open.
int GetNICStatisticsInfo(const char* ifName, ZUAPI_NICStatistic** list, std::uint32_t* count) {
  if (list != nullptr) *list = nullptr;
  if (count != nullptr) *count = 0;
  if (ifName == nullptr || list == nullptr || count == nullptr) return kStatsCannotOpen;
  // A name the request cannot carry whole is refused, never cut to another
  // interface's.
  char name[16] = {};
  const std::size_t len = strnlen(ifName, sizeof name);
  // A length of 16 means no terminator was found within the field: 15 characters pass, 16 do not.
  if (len == sizeof name) return kStatsCannotOpen;
  std::memcpy(name, ifName, len);
  errno = 0;
  // The name becomes a device path only under the seam's name rule.
  if (!zv::valid_node_name(name)) return kStatsCannotOpen;
  Device dev{zv::dev_open(zv::DevDir::kVmkDriver, name, O_RDWR)};
  if (dev.fd < 0) return kStatsCannotOpen;
  NIC_ERROR("Device name: %s", name);

  InterfaceRequest req{};
  std::memcpy(req.name, name, sizeof req.name);
  DriverInfo info{};
  info.cmd = kGetDriverInfo;
  req.data = &info;
  if (zv::dev_ioctl(dev.fd, kSiocEthtool, &req) < 0) {
    NIC_ERROR("Cannot get driver information");
    return kStatsNoDriverInfo;
  }
  // This one reading of the count is used for both later requests, the buffers and the final loop,
  // which keeps their indexes in step.
  const std::uint32_t n = info.n_stats;
  if (n == 0) {
    NIC_ERROR("no stats available\n");
    return kStatsNone;
  }
  // A list the host could not be given is not worth reading.
  const std::uint64_t listBytes = static_cast<std::uint64_t>(n) * sizeof(ZUAPI_NICStatistic);
  // CoreZMalloc takes an int, so the list must fit in INT_MAX: at 264 bytes an entry, 8134407
  // counters pass and one more is refused as out of memory. For 100 counters the list takes 26400
  // bytes, the names 3212 and the values 808.
  Block strings = listBytes <= static_cast<std::uint64_t>(INT_MAX) ? work_buffer(sizeof(StringsHead), n, kNameSize)
                                                                    : nullptr;
  Block values = strings ? work_buffer(sizeof(StatsHead), n, sizeof(std::uint64_t)) : nullptr;
  if (!strings || !values) {
    NIC_ERROR("no memory available\n");
    return kStatsNoMemory;
  }
  // The head tells the driver which set is wanted and for how many entries; the answer is written
  // behind it in the same block.
  const StringsHead sh{kGetStrings, kStatsStringSet, n};
  std::memcpy(strings.get(), &sh, sizeof sh);
  req.data = strings.get();
  if (zv::dev_ioctl(dev.fd, kSiocEthtool, &req) < 0) {
    NIC_ERROR("Cannot get stats strings information");
    return kStatsNoStrings;
  }
  const StatsHead vh{kGetStats, n};
  std::memcpy(values.get(), &vh, sizeof vh);
  req.data = values.get();
  if (zv::dev_ioctl(dev.fd, kSiocEthtool, &req) < 0) {
    NIC_ERROR("Cannot get stats information");
    return kStatsNoValues;
  }

  // Allocated only after both requests have succeeded, so none of the earlier error returns has to
  // release it. The cast is exact because of the INT_MAX check above.
  auto* out = static_cast<ZUAPI_NICStatistic*>(CoreZMalloc(static_cast<int>(listBytes)));
  if (out == nullptr) {
    NIC_ERROR("no memory available\n");
    return kStatsNoMemory;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const char* driverName = reinterpret_cast<const char*>(strings.get() + sizeof(StringsHead) + i * kNameSize);
    // The extra zero byte ends a name that fills all 32 bytes without a terminator.
    char text[kNameSize + 1] = {};
    std::memcpy(text, driverName, strnlen(driverName, kNameSize));
    std::uint64_t value = 0;
    std::memcpy(&value, values.get() + sizeof(StatsHead) + i * sizeof value, sizeof value);
    NIC_ERROR("     %.*s: %llu\n", static_cast<int>(kNameSize), text, static_cast<unsigned long long>(value));
    const char* display = NicStatDisplayName(text);
    // Names here are far shorter than the 256-byte field, and strncpy fills the rest up to its
    // last byte with zeros, so the text is terminated.
    std::strncpy(out[i].StatName, display != nullptr ? display : text, sizeof out[i].StatName - 1);
    out[i].StatValue = value;
  }
  *list = out;
  *count = n;
  return 0;
}

}  // namespace nic
