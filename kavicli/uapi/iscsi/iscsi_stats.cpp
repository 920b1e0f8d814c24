// The counters of an iSCSI port as a named list for the host. The command-
// line libraries' reader of the port's chip class fills its statistics
// record; each class has its own names, in the record's order.
#include "uapi/iscsi/iscsi_engine.h"
// After the device headers (see there).
#include <cstddef>
#include <cstring>

#include "core/corestruc.h"

namespace {

using iscsi::kDeviceFailed;
using iscsi::kNoPort;
using iscsi::kOk;

// Returned only when the list for the host cannot be allocated; the port and device failures use
// the codes shared through the iscsi namespace.
constexpr int kNoMemory = 40;
// Capacity of the local row table in ISCSI_GetiSCSIStatistics. It must hold the longest name list,
// now 82 rows, and it also serves as the "no skipped word" value through kNoSkip.
constexpr std::size_t kMostRows = 100;

// Display names in record order.
constexpr const char* k4010Names[] = {
    "MAC Transmit Frames Count",
    "MAC Transmit Bytes Count",
    "MAC Receive Frames Count",
    "MAC Receive Bytes Count",
    "MAC CRC Error Count",
    "MAC Encoding Error Count",
    "IP Transmit Packets Count",
    "IP Transmit Bytes Count",
    "IP Transmit Fragments Count",
    "IP Receive Packets Count",
    "IP Receive Bytes Count",
    "IP Receive Fragments Count",
    "IP Datagram Reassembly Count",
    "IP Receive Packet Error Count",
    "IP Reassembly Error Count",
    "TCP Transmit Segments Count",
    "TCP Transmit Bytes Count",
    "TCP Receive Segments Count",
    "TCP Receive Bytes Count",
    "TCP Timer Expired Count",
    "TCP Receive ACK Count",
    "TCP Transmit ACK Count",
    "TCP Receive Error Segment Count",
    "TCP Window Probe Update Count",
    "iSCSI Transmit PDU Count",
    "iSCSI Transmit Bytes Count",
    "iSCSI Receive PDU Count",
    "iSCSI Receive Bytes Count",
    "iSCSI Complete IOs Count",
    "iSCSI Unexpected IO Receive Count",
    "iSCSI Format Error Count",
    "iSCSI Header Digest Count",
    "iSCSI Data Digest Error Count",
    "iSCSI Sequence Error Count",
};
// A name's position is the index of the 64-bit word it labels, so an insertion or removal in the
// middle shifts every later label onto the wrong counter. "MAC CRC Error Count" is entry 25 here
// and therefore labels bytes 200 to 207 of the record.
constexpr const char* k4022Names[] = {
    "MAC Transmit Frames Count",
    "MAC Transmit Bytes Count",
    "MAC Transmit Multicast",
    "MAC Transmit Broadcast",
    "MAC Transmit Pause Frames",
    "MAC Transmit Control Frames",
    "MAC Transmit Deferrals",
    "MAC Transmit Excess Deferrals",
    "MAC Transmit Late Collisions",
    "MAC Transmit Aborts",
    "MAC Transmit Single Collisions",
    "MAC Transmit MultipleCollisions",
    "MAC Transmit Collisions",
    "MAC Transmit Frames Dropped",
    "MAC Transmit Jumbo Frames",
    "MAC Receive Frames Count",
    "MAC Receive Bytes Count",
    "MAC Receive Unknown Control Frames",
    "MAC Receive Pause Frames",
    "MAC Receive Control Frames",
    "MAC Receive Dribble",
    "MAC Receive Frame Length Error",
    "MAC Receive Jabber",
    "MAC Receive Carrier Sense Error",
    "MAC Receive Frames Dropped",
    "MAC CRC Error Count",
    "MAC Encoding Error Count",
    "MAC Receive Length Error Count Large",
    "MAC Receive Length Error Count Small",
    "MAC Receive Multicast",
    "MAC Receive Broadcast",
    "IP Transmit Packets Count",
    "IP Transmit Bytes Count",
    "IP Transmit Fragments Count",
    "IP Receive Packets Count",
    "IP Receive Bytes Count",
    "IP Receive Fragments Count",
    "IP Datagram Reassembly Count",
    "IPv6 Receive Packets Count",
    "IP Receive Packet Error Count",
    "IP Receive Fragment Overlap Count",
    "IP Receive Fragment Out Of Order Count",
    "IP Fragment Reassembly Timeout",
    "TCP Transmit Segments Count",
    "TCP Transmit Bytes Count",
    "TCP Receive Segments Count",
    "TCP Receive Bytes Count",
    "TCP Persist Timer Expired Count",
    "TCP Retrans Timer Expired Count",
    "TCP Receive Duplicate ACK Count",
    "TCP Receive Pure ACK Count",
    "TCP Transmit Delayed ACK Count",
    "TCP Transmit Pure ACK Count",
    "TCP Receive Segment Error Count",
    "TCP Receive Segment Out Of Order Count",
    "TCP Receive Window Probe Count",
    "TCP Receive Window Update Count",
    "ECC Error Correction Count",
    "iSCSI Transmit PDU Count",
    "iSCSI Transmit Bytes Count",
    "iSCSI Receive PDU Count",
    "iSCSI Receive Bytes Count",
    "iSCSI Complete IOs Count",
    "iSCSI Unexpected IO Receive Count",
    "iSCSI Format Error Count",
    "iSCSI Header Digest Count",
    "iSCSI Data Digest Error Count",
    "iSCSI Sequence Error Count",
};
// Also the base list of the second-generation class, so an edit here changes both. The extra "MAC
// Receive Frames Discarded" at entry 24 moves "MAC CRC Error Count" to 26, one further than in the
// 4022 list. Entries 1, 5, 54 and 64 are replaced by kGen2Renames for the second generation.
constexpr const char* k4032Names[] = {
    "MAC Transmit Frames Count",
    "MAC Transmit Bytes Count",
    "MAC Transmit Multicast",
    "MAC Transmit Broadcast",
    "MAC Transmit Pause Frames",
    "MAC Transmit Control Frames",
    "MAC Transmit Deferrals",
    "MAC Transmit Excess Deferrals",
    "MAC Transmit Late Collisions",
    "MAC Transmit Aborts",
    "MAC Transmit Single Collisions",
    "MAC Transmit Multiple Collisions",
    "MAC Transmit Collisions",
    "MAC Transmit Frames Dropped",
    "MAC Transmit Jumbo Frames",
    "MAC Receive Frames Count",
    "MAC Receive Bytes Count",
    "MAC Receive Unknown Control Frames",
    "MAC Receive Pause Frames",
    "MAC Receive Control Frames",
    "MAC Receive Dribble",
    "MAC Receive Frame Length Error",
    "MAC Receive Jabber",
    "MAC Receive Carrier Sense Error",
    "MAC Receive Frames Discarded",
    "MAC Receive Frames Dropped",
    "MAC CRC Error Count",
    "MAC Encoding Error Count",
    "MAC Receive Length Error Count Large",
    "MAC Receive Length Error Count Small",
    "MAC Receive Multicast",
    "MAC Receive Broadcast",
    "IP Transmit Packets Count",
    "IP Transmit Bytes Count",
    "IP Transmit Fragments Count",
    "IP Receive Packets Count",
    "IP Receive Bytes Count",
    "IP Receive Fragments Count",
    "IP Datagram Reassembly Count",
    "IP Invalid Address Error Count",
    "IP Receive Packet Error Count",
    "IP Receive Fragment Overlap Count",
    "IP Receive Fragment Out Of Order Count",
    "IP Fragment Reassembly Timeout",
    "IPv6 Transmit Packet Count",
    "IPv6 Transmit Byte Count",
    "IPv6 Transmit Fragment Count",
    "IPv6 Receive Packet Count",
    "IPv6 Receive Byte Count",
    "IPv6 Receive Fragment Count",
    "IPv6 Datagram Reassembly",
    "IPv6 Invalid Address Error",
    "IPv6 Error Packet Count",
    "IPv6 Fragment Receive Overlap Count",
    "IPv6 Fragment Receive Out Of Order Count",
    "IPv6 Datagram Reassembly TO",
    "TCP Transmit Segments Count",
    "TCP Transmit Bytes Count",
    "TCP Receive Segments Count",
    "TCP Receive Bytes Count",
    "TCP Duplicate ACK Retrans",
    "TCP Retrans Timer Expired Count",
    "TCP Receive Duplicate ACK Count",
    "TCP Receive Pure ACK Count",
    "TCP TxDelayedACKCount",
    "TCP Transmit Pure ACK Count",
    "TCP Receive Segment Error Count",
    "TCP Receive Segment Out Of Order Count",
    "TCP Receive Window Probe Count",
    "TCP Receive Window Update Count",
    "TCP Transmit Window Probe Persist Count",
    "ECC Error Correction Count",
    "iSCSI Transmit PDU Count",
    "iSCSI Transmit Bytes Count",
    "iSCSI Receive PDU Count",
    "iSCSI Receive Bytes Count",
    "iSCSI Complete IOs Count",
    "iSCSI Unexpected IO Receive Count",
    "iSCSI Format Error Count",
    "iSCSI Header Digest Count",
    "iSCSI Data Digest Error Count",
    "iSCSI Sequence Error Count",
};

// The second-generation list is the 4032 list with four rows named apart.
struct Rename {
  // Zero-based index into the class's name list, not a word index of the record; the two differ
  // once a class skips a word.
  std::size_t row;
  const char* name;
};
// These indexes refer to k4032Names and must be moved along when a name is inserted there ahead of
// them. Row 64, for example, turns "TCP TxDelayedACKCount" into "TCP Transmit Delayed ACK Count".
constexpr Rename kGen2Renames[] = {
    {1, "MAC Transmit BytesCount"},
    {5, "MAC Transmit ControlFrames"},
    {54, "IPv6 Frag Receive Out Of Order Count"},
    {64, "TCP Transmit Delayed ACK Count"},
};

// One chip class: which models, how its record is read, its names, and the
// record's word that is not shown (none: past the end).
struct StatClass {
  // Gets both the model and the slot because the classes are recognised differently: three compare
  // the model number, the second generation asks hba_isK7X about the slot.
  bool (*is)(std::uint32_t model, int slot);
  // The pointer must lead to storage large enough for this class's own record type; AnyRecord
  // provides that. Zero means success.
  int (*read)(int slot, void* record);
  const char* const* names;
  std::size_t rows;
  // Null with a renameCount of 0 when the class uses its name list unchanged.
  const Rename* renames;
  std::size_t renameCount;
  // Index of a 64-bit word in the record, not of a row. A value that the word counter in fill
  // never reaches disables the skip.
  std::size_t skipped;
  std::size_t recordSize;
};

// Gives the typed readers one common signature so they fit in StatClass::read. The reader is a
// template argument, so each class gets its own plain function and the cast back to Record always
// matches the reader it calls.
template <typename Record, int (*Reader)(int, Record*)>
int read_as(int slot, void* record) {
  return Reader(slot, static_cast<Record*>(record));
}

// Takes the array by reference so that its length is deduced; a list that has decayed to a pointer
// does not compile here instead of giving a wrong count.
template <std::size_t N>
constexpr std::size_t rows_of(const char* const (&)[N]) {
  return N;
}

// The word after the 4010 record's IP datagram reassembly counter.
constexpr std::size_t k4010Skipped = 13;
// The longest class ends at word 81, so a skip index of 100 is never met.
constexpr std::size_t kNoSkip = kMostRows;

// Searched from the top, and the first entry whose test accepts the port wins. Each entry must
// pair a reader with the name list in that record's order, since nothing but the position ties a
// name to its counter.
const StatClass kClasses[] = {
    {[](std::uint32_t m, int) { return m == 0x4010; }, read_as<STATISTICSISCSI, stats_4010_get_current>, k4010Names,
     rows_of(k4010Names), nullptr, 0, k4010Skipped, sizeof(STATISTICSISCSI)},
    {[](std::uint32_t m, int) { return m == 0x4022; }, read_as<STATISTICSISCSIEXT, stats_4022_get_current>, k4022Names,
     rows_of(k4022Names), nullptr, 0, kNoSkip, sizeof(STATISTICSISCSIEXT)},
    {[](std::uint32_t m, int) { return m == 0x4032; }, read_as<STATISTICSISCSI4032, stats_4032_get_current>, k4032Names,
     rows_of(k4032Names), nullptr, 0, kNoSkip, sizeof(STATISTICSISCSI4032)},
    // The second-generation models (0x8242, 0x8342, 0x8442), as the engine knows them.
    {[](std::uint32_t, int slot) { return hba_isK7X(slot) == 1; },
     read_as<STATISTICSISCSI8242, stats_8242_get_current>, k4032Names, rows_of(k4032Names), kGen2Renames,
     sizeof kGen2Renames / sizeof kGen2Renames[0], kNoSkip, sizeof(STATISTICSISCSI8242)},
};
// A name added to or dropped from a list stops the build here, before labels can slide against
// their counters. Change these numbers only together with the record layout, the bounds check
// below and the kMostRows check.
static_assert(rows_of(k4010Names) == 34 && rows_of(k4022Names) == 68 && rows_of(k4032Names) == 82);
// Every named word lies within its record.
static_assert((34 + 1) * 8 <= sizeof(STATISTICSISCSI) && 68 * 8 <= sizeof(STATISTICSISCSIEXT) &&
              82 * 8 <= sizeof(STATISTICSISCSI4032) && 82 * 8 <= sizeof(STATISTICSISCSI8242));

// Large enough for the record of any class.
union AnyRecord {
  // One reader fills one member per call, and fill then reads the union as bytes, without needing
  // to know which member it was.
  STATISTICSISCSI s4010;
  STATISTICSISCSIEXT s4022;
  STATISTICSISCSI4032 s4032;
  STATISTICSISCSI8242 s8242;
};

// The row must be below c.rows, as the name list is indexed unchecked. A class without renames
// goes straight to its list because the loop runs zero times.
const char* row_name(const StatClass& c, std::size_t row) {
  for (std::size_t i = 0; i < c.renameCount; ++i)
    if (c.renames[i].row == row) return c.renames[i].name;
  return c.names[row];
}

// The rows of a class from its record, into the local table; the count.
std::size_t fill(const StatClass& c, const AnyRecord& record, ZUAPI_ISCSI_STAT_ENTRY* rows) {
  // Going through bytes and memcpy lets one loop serve all the record types without depending on
  // their member names or alignment.
  const auto* words = reinterpret_cast<const std::uint8_t*>(&record);
  std::size_t word = 0;
  for (std::size_t row = 0; row < c.rows; ++row, ++word) {
    // From here on the word index runs one ahead of the row. For the 4010, row 12 reads word 12,
    // row 13 reads word 14, and the last row, 33, reads word 34 at bytes 272 to 279, which is why
    // the size check counts 34 + 1 words.
    if (word == c.skipped) ++word;
    ZUAPI_ISCSI_STAT_ENTRY& r = rows[row];
    // At most 255 characters are copied, so the last byte of Name is never written here; the
    // caller must pass zeroed rows for a full-length name to end properly.
    std::strncpy(r.Name, row_name(c, row), sizeof r.Name - 1);
    std::uint64_t v;
    std::memcpy(&v, words + word * sizeof v, sizeof v);
    r.Value = v;
  }
  return c.rows;
}

}  // namespace

extern "C" {

// Finds the port, picks its chip class, reads the record, and lists it in a block from the core
// allocator that passes to the caller. With both pointers given, every failure leaves a null list
// and a count of 0. A success can leave the same, for a chip of no class, so the caller must look
// at the count as well as the code.
int ISCSI_GetiSCSIStatistics(std::uint32_t instance, ZUAPI_ISCSI_STAT_ENTRY** rows, std::uint32_t* count) {
  // Done before the argument check so that the list pointer is cleared even when count is null.
  if (rows != nullptr) *rows = nullptr;
  if (rows == nullptr || count == nullptr) return kNoPort;
  *count = 0;
  const hbaEntry_t* hba = FindHbaEntryFromDeviceInst(instance);
  if (hba == nullptr) {
    ISCSI_DEBUG("ISCSI_GetiSCSIStatistics(): Could not get find the HBA entry from device instance.");
    return kNoPort;
  }
  if (hba->tableInst < 0) return kNoPort;
  // The readers and the second-generation test work by slot, while the model comes from the table
  // entry.
  const int slot = FindHbaInstanceFromDeviceInst(instance);

  const StatClass* cls = nullptr;
  for (const StatClass& c : kClasses)
    if (c.is(hba->hbaModel, slot)) {
      cls = &c;
      break;
    }
  // A chip of no class has no counters to show.
  if (cls == nullptr) return kOk;

  AnyRecord record;
  // Words the reader does not write are then listed as 0 instead of stack leftovers.
  std::memset(&record, 0, sizeof record);
  const int rc = cls->read(slot, &record);
  // Zeros would read as counters: a failed read is reported, not listed.
  if (rc != 0) {
    ISCSI_ERROR("ISCSI_GetiSCSIStatistics(): statistics read failed, return code = %d", rc);
    return kDeviceFailed;
  }
  static_assert(kMostRows >= 82);
  // Takes 100 rows of 264 bytes, 26400 bytes of stack.
  ZUAPI_ISCSI_STAT_ENTRY local[kMostRows];
  std::memset(local, 0, sizeof local);
  const std::size_t n = fill(*cls, record, local);
  // Sized for the rows in use only: 34 rows take 8976 bytes, 82 rows take 21648. The outputs are
  // set after the copy, so a failed allocation still leaves them empty.
  auto* out = static_cast<ZUAPI_ISCSI_STAT_ENTRY*>(CoreZMalloc(static_cast<int>(n * sizeof(ZUAPI_ISCSI_STAT_ENTRY))));
  if (out == nullptr) return kNoMemory;
  std::memcpy(out, local, n * sizeof(ZUAPI_ISCSI_STAT_ENTRY));
  *rows = out;
  *count = static_cast<std::uint32_t>(n);
  return kOk;
}

}  // extern "C"
