// Flash region reads and writes of the main library through the Fibre
// Channel device-management library.
#include "optrom/regionio.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <memory>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "zv/bytes.h"

namespace zv::optrom {

namespace {

// A read that fails while the command is asked to end (the library gives a
// read up when a signal ends its wait for the flash lock): a command that
// has changed nothing ends here by the signal rather than report the read
// failed.
SDMGT_STATUS read_layout_or_stop(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  const SDMGT_STATUS status = SDGetOptionRomLayout(device, port, layout);
  if (status != SDMGT_NONE) zvcli::honour_unless_changed();
  return status;
}

// Region reads get the same treatment as layout reads. If honour_unless_changed comes back, the
// driver's status goes to the caller unchanged.
SDMGT_STATUS read_region_or_stop(int device, std::uint16_t port, std::uint8_t* buffer, std::uint32_t size,
                                 std::uint32_t region) {
  const SDMGT_STATUS status = SDGetOptionRomEx(device, port, buffer, size, region);
  if (status != SDMGT_NONE) zvcli::honour_unless_changed();
  return status;
}

// Only the two reads are wrapped. The writers are the library's own calls, since write_region
// marks the change itself before it uses them.
constexpr SdFlashCalls kLibraryCalls{read_layout_or_stop, read_region_or_stop, SDUpdateOptionRomEx,
                                     SDUpdateOptionRomEx2};
constexpr SdWholeRomCalls kLibraryWholeCalls{SDGetOptionRom, SDUpdateOptionRom};
// Neither pointer is ever null: both start at a library table and the setters put that table back
// for null. That is why callers dereference what they load without a check.
std::atomic<const SdWholeRomCalls*> g_whole_calls{&kLibraryWholeCalls};
std::atomic<const SdFlashCalls*> g_calls{&kLibraryCalls};

// Nesting depth of WithheldWrites on this thread. Other threads have their own count, so their
// writes still reach the driver.
thread_local int t_withheld = 0;
std::atomic<WithheldWatch> g_watch{nullptr};

// Has the signature of both update calls, so it fills both slots of the withheld table. It answers
// SDMGT_NONE, the one status every caller takes as written.
SDMGT_STATUS withheld_update(int device, std::uint16_t, std::uint8_t*, std::uint32_t size, std::uint32_t region) {
  TCLILogMessage(100, "withheld: region 0x%x (%u bytes) of device %d not written", region, size, device);
  return SDMGT_NONE;
}
// Loads g_calls at each call because the withheld table is a constant. A driver installed by
// set_sd_flash_calls therefore also answers the reads of a rehearsal.
SDMGT_STATUS forwarded_layout(int device, std::uint16_t port, SDM_OPT_ROM_LAYOUT* layout) {
  return g_calls.load()->get_layout(device, port, layout);
}
SDMGT_STATUS forwarded_region(int device, std::uint16_t port, std::uint8_t* buffer, std::uint32_t size,
                              std::uint32_t region) {
  return g_calls.load()->get_region(device, port, buffer, size, region);
}
constexpr SdFlashCalls kWithheldCalls{forwarded_layout, forwarded_region, withheld_update, withheld_update};

// Reader results.
constexpr int kOk = 0;
constexpr int kNoDevice = 8;
// The readers share these numbers but not their use. A failed read is 37 from read_region and 36
// from region_data and GetOptionROMRegionSize, so a result has to be judged by the function that
// gave it.
constexpr int kNoRegion = 36;
constexpr int kNoLayoutRows = 37;
constexpr int kLayoutError = 38;
constexpr int kNoMemory = 115;

// The pause follows every attempt that is retried, the last included, so an adapter that stays
// busy holds the caller for 30 * 10 = 300 seconds of sleep plus the time of the calls.
constexpr int kWriteAttempts = 30;
constexpr int kResetPauseSeconds = 10;

struct CoreFreeDeleter {
  void operator()(void* p) const { CoreFree(p); }
};
using Block = std::unique_ptr<std::uint8_t, CoreFreeDeleter>;

// A zero-filled block from the core allocator; none for sizes it cannot take.
Block core_block(std::size_t size) {
  // The allocator takes an int, and a larger size would change its value in the cast. Callers
  // report the null block as 115, for a size of 0 as well.
  if (size == 0 || size > static_cast<std::size_t>(INT_MAX)) return nullptr;
  return Block(static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size))));
}

// One layout answer with the memory that holds it. bytes counts the header and the rows asked for,
// which can be less than was allocated. After a failed allocation bytes is set while block is
// null, so view() may be used only once result has been found to be kOk.
struct Layout {
  int result = kOk;
  SDMGT_STATUS status = SDMGT_NONE;
  Block block;
  std::size_t bytes = 0;
  std::span<const std::uint8_t> view() const { return {block.get(), bytes}; }
};

// The first call, with room for no rows, only answers the count (its status
// says "too small" and is not looked at); the second fills a block sized for
// that count.
Layout read_layout(const SDMDevice* device, const char* who) {
  Layout out;
  const SdFlashCalls& sd = sd_flash_calls();
  // Zeroed, so a call that fails without writing anything leaves a count of 0 rather than a stray
  // number.
  SDM_OPT_ROM_LAYOUT probe{};
  sd.get_layout(static_cast<int>(device->DeviceHandle), 0, &probe);
  const std::uint32_t count = probe.NoOfRegions;
  // The limit is 65535 / 16 = 4095 rows, which keeps the block at or below 8 + 8 * 4095 = 32768
  // bytes. status stays SDMGT_NONE on this path, as the refusal is made here and not by the
  // driver.
  if (count > kMaxLayoutRegions) {
    TCLILogMessage(3, "%s: Option ROM layout claims %u regions!", who, count);
    out.result = kLayoutError;
    return out;
  }
  // Three regions, for example, need 8 + 8 * 3 = 32 bytes.
  out.bytes = kLayoutHeader + kLayoutRow * count;
  // The record declares one row; the driver may fill it even for none.
  out.block = core_block(out.bytes < sizeof(SDM_OPT_ROM_LAYOUT) ? sizeof(SDM_OPT_ROM_LAYOUT) : out.bytes);
  if (!out.block) {
    TCLILogMessage(3, "%s: Unable to allocate memory for Option ROM layout!", who);
    out.result = kNoMemory;
    return out;
  }
  auto* layout = reinterpret_cast<SDM_OPT_ROM_LAYOUT*>(out.block.get());
  // Tells the driver how many rows the block has room for. The block comes zero-filled, so without
  // this the second call would look like the first and only answer the count.
  layout->NoOfRegions = count;
  const SDMGT_STATUS status = sd.get_layout(static_cast<int>(device->DeviceHandle), 0, layout);
  if (status != SDMGT_NONE) {
    TCLILogMessage(3, "%s: Unable to get Option ROM region layout 0x%x (%s)!", who, status, SDGetErrorString(status));
    out.status = status;
    out.result = kLayoutError;
    return out;
  }
  // The second call may have changed NoOfRegions, so the rows are counted again from the block,
  // bounded by its size, instead of relying on count.
  if (layout_rows(out.view()) == 0) {
    TCLILogMessage(3, "%s: Option ROM layout lists no regions!", who);
    out.result = kNoLayoutRows;
  }
  return out;
}

// Logs every row and answers the first one with the region's code.
std::optional<LayoutRow> find_logged(const Layout& layout, std::uint32_t region, const char* who, bool table_form) {
  std::optional<LayoutRow> found;
  // The loop runs on after a match so that the log shows the whole layout. Of two rows with the
  // same code the first is kept.
  for (std::uint32_t i = 0, rows = layout_rows(layout.view()); i < rows; ++i) {
    const std::optional<LayoutRow> row = layout_row(layout.view(), i);
    if (!row) break;
    if (table_form)
      TCLILogMessage(100, "%s: Index=%d Region=0x%x Size=0x%x (%d)", who, static_cast<int>(i), row->region, row->size,
                     static_cast<int>(row->size));
    else
      TCLILogMessage(100, "%s: index %d: region=0x%x size=0x%x", who, static_cast<int>(i), row->region, row->size);
    if (!found && row->region == region) found = row;
  }
  return found;
}

// The critical section for a reader's whole run; left only when it was
// entered (leaving a plain mutex one does not hold is undefined). A reader
// that could not enter it stops: reading unlocked would interleave with a
// writer's layout and region calls.
class CriticalSection {
 public:
  CriticalSection() : entered_(OSSEnterCriticalSection() == 0) {}
  ~CriticalSection() {
    if (entered_) OSSLeaveCriticalSection();
  }
  bool entered() const { return entered_; }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

 private:
  bool entered_;
};

// The writers differ in the driver call they make and in which answers they retry or turn into
// success. write_region holds all of these differences.
enum class Writer { ex, ex2, ex3 };

// region comes before size here, while the driver calls take size before region. Both are 32-bit
// integers, so the compiler does not notice a swap.
SDMGT_STATUS write_region(Writer w, SDMDevice* device, std::uint8_t* buffer, std::uint32_t region,
                          std::uint32_t size, std::uint16_t* disable_reset) {
  const char* who = w == Writer::ex ? "AppUpdateOptionRomEx" : w == Writer::ex2 ? "AppUpdateOptionRomEx2"
                                                                               : "AppUpdateOptionRomEx3";
  if (device == nullptr) {
    TCLILogMessage(3, "%s: no device", who);
    return SDMGT_INVALID_PARAMETER;
  }
  // A withheld write changes nothing: the command has not begun a change.
  if (t_withheld > 0) return withheld_update(static_cast<int>(device->DeviceHandle), 0, buffer, size, region);
  // Marked before the first attempt, because even an attempt that fails may have touched the
  // flash. From here on a failed read no longer ends the command as one that changed nothing.
  zvcli::begin_change();
  const SdFlashCalls& sd = sd_flash_calls();
  // Read once, so every attempt passes the same flag. A null pointer counts as 0.
  const std::uint16_t reset_flag = disable_reset != nullptr ? *disable_reset : 0;
  const int handle = static_cast<int>(device->DeviceHandle);
  SDMGT_STATUS status = SDMGT_DEVICE_BUSY;
  for (int attempt = 1; attempt <= kWriteAttempts; ++attempt) {
    if (w == Writer::ex) {
      status = sd.update_ex(handle, reset_flag, buffer, size, region);
    } else {
      TCLILogMessage(100, "%s: Calling SDUpdateOptiomRom2\n", who);
      status = sd.update_ex2(handle, reset_flag, buffer, size, region);
    }
    if (status == SDMGT_NONE) return status;
    // Busy is the one answer that all three writers retry. For Ex the unknown and not-activated
    // answers fall through to the last branch and are returned at once.
    if (status == SDMGT_DEVICE_BUSY) {
      if (w == Writer::ex)
        TCLILogMessage(100, "%s: Cnt=%d Waiting for KXC reset (0x%x - %s)\n", who, attempt, status,
                       SDGetErrorString(status));
      else
        TCLILogMessage(100, "%s: Waiting for mpi reset (0x%x - %s)\n", who, status, SDGetErrorString(status));
    } else if (status == SDMGT_UNKNOWN && w != Writer::ex) {
      TCLILogMessage(100, "%s: Waiting for KXC reset (0x%x - %s)\n", who, status, SDGetErrorString(status));
    } else if (status == SDMGT_UPDATED_NOT_ACTIVATED && w != Writer::ex) {
      TCLILogMessage(100, "%s: Reset disabled by API (0x%x - %s)\n", who, status, SDGetErrorString(status));
      // Ex2 gets its flag by value, so a 1 stored through the pointer would be lost with the
      // wrapper's own copy. It reports plain success instead, while Ex3 hands back both the status
      // and the flag.
      if (w == Writer::ex2) return SDMGT_NONE;
      if (disable_reset != nullptr) *disable_reset = 1;
      return status;
    } else {
      TCLILogMessage(3, "%s: %s returns (0x%x - %s).\n", who,
                     w == Writer::ex ? "SDUpdateOptionRomEx" : "SDUpdateOptionRomEx2", status,
                     SDGetErrorString(status));
      return status;
    }
    // The adapter resets its management processor or chip after a write;
    // the last busy answer is waited out too before it is reported.
    OSSSleep(kResetPauseSeconds);
  }
  TCLILogMessage(3, "%s: gave up after %d attempts (0x%x - %s).\n", who, kWriteAttempts, status,
                 SDGetErrorString(status));
  return status;
}

// Reads the whole region the layout row gives into buffer; a failure is
// logged with the driver's status.
bool read_row(SDMDevice* device, const LayoutRow& row, std::uint8_t* buffer, std::uint32_t region, const char* who) {
  // Asks for row.size bytes without knowing how large buffer is. The caller must have compared the
  // two or allocated the buffer by this row.
  const SDMGT_STATUS status =
      sd_flash_calls().get_region(static_cast<int>(device->DeviceHandle), 0, buffer, row.size, region);
  if (status == SDMGT_NONE) return true;
  TCLILogMessage(3, "%s: Unable to read Option ROM region 0x%x 0x%x (%s)!", who, region, status,
                 SDGetErrorString(status));
  return false;
}

// The region's row for the size and data readers, or their result: no
// device, the layout's failure, or a region the layout does not list.
struct Located {
  // row means something only when result is kOk; otherwise it is all zeros.
  int result;
  LayoutRow row;
};

// Takes no lock itself. Both callers hold the critical section around it and around the read that
// follows, so the row still fits the layout when it is used.
Located locate(SDMDevice* device, std::uint32_t region, const char* who) {
  if (device == nullptr) return {kNoDevice, {}};
  const Layout layout = read_layout(device, who);
  if (layout.result != kOk) return {layout.result, {}};
  const std::optional<LayoutRow> found = find_logged(layout, region, who, false);
  if (!found) {
    TCLILogMessage(3, "%s: Unable to find matching region!", who);
    return {kNoRegion, {}};
  }
  // The row is a copy, since the layout block is freed on return.
  return {kOk, *found};
}

}  // namespace

// The choice depends on the calling thread and is made at the call. A reference kept beyond the
// life of a WithheldWrites would go on withholding, so fetch it anew for each operation.
const SdFlashCalls& sd_flash_calls() { return t_withheld > 0 ? kWithheldCalls : *g_calls.load(); }

WithheldWrites::WithheldWrites() {
  // Only the step from 0 to 1 tells the watch; a nested object goes from 1 to 2 silently. Writes
  // are already withheld when the watch runs.
  if (t_withheld++ == 0)
    if (const WithheldWatch watch = g_watch.load()) watch(true);
}
WithheldWrites::~WithheldWrites() {
  // The count drops first, so the watch runs with writes reaching the driver again.
  if (--t_withheld == 0)
    if (const WithheldWatch watch = g_watch.load()) watch(false);
}
bool writes_withheld() { return t_withheld > 0; }
void watch_withheld(WithheldWatch watch) { g_watch.store(watch); }

// Logs the refusal and also prints it, since the command is about to fail for a reason the user
// has to see. With nothing withheld it returns false and stays silent.
bool change_refused(const char* what) {
  if (t_withheld == 0) return false;
  TCLILogMessage(3, "withheld: %s of the adapter not changed while the update is rehearsed", what);
  char text[160];
  std::snprintf(text, sizeof text, "Unable to rehearse the update: the %s cannot be withheld, nothing changed!", what);
  tcfxPrint(text);
  return true;
}

void set_sd_flash_calls(const SdFlashCalls* calls) { g_calls.store(calls != nullptr ? calls : &kLibraryCalls); }

void set_sd_whole_rom_calls(const SdWholeRomCalls* calls) {
  g_whole_calls.store(calls != nullptr ? calls : &kLibraryWholeCalls);
}

// Reads go through during a rehearsal too, and a failed one is simply returned: this path does not
// use the wrappers that end a stopped command.
SDMGT_STATUS get_whole_option_rom(int device, void* buffer, std::uint32_t size) {
  return g_whole_calls.load()->get_whole(device, 0, buffer, size);
}

SDMGT_STATUS update_whole_option_rom(int device, void* buffer, std::uint32_t size) {
  // A flash write like a region's: withheld, it only says it was done.
  if (t_withheld > 0) {
    TCLILogMessage(100, "withheld: whole option ROM (%u bytes) of device %d not written", size, device);
    return SDMGT_NONE;
  }
  // Comes after the withheld test so that a rehearsal does not count as a change. There is a
  // single attempt here, without the retries of write_region.
  zvcli::begin_change();
  return g_whole_calls.load()->update_whole(device, 0, buffer, size);
}

LayoutRows read_layout_rows(SDMDevice* device, const char* who) {
  LayoutRows out;
  if (device == nullptr) {
    out.result = kNoDevice;
    return out;
  }
  const Layout layout = read_layout(device, who);
  out.result = layout.result;
  out.status = layout.status;
  if (layout.result != kOk) return out;
  // The rows are copied out because the block is freed when layout goes out of scope.
  for (std::uint32_t i = 0, n = layout_rows(layout.view()); i < n; ++i)
    if (const std::optional<LayoutRow> row = layout_row(layout.view(), i)) out.rows.push_back(*row);
  return out;
}

std::uint32_t layout_rows(std::span<const std::uint8_t> layout) {
  std::uint32_t count = 0;
  if (!read_u32_le(layout, 4, count)) return 0;
  // The count was read from bytes 4 to 7, so the block holds at least the 8-byte header and the
  // subtraction cannot wrap. A 24-byte block that claims 5 rows has room for (24 - 8) / 8 = 2, and
  // 2 is answered.
  const std::size_t room = (layout.size() - kLayoutHeader) / kLayoutRow;
  return count < room ? count : static_cast<std::uint32_t>(room);
}

std::optional<LayoutRow> layout_row(std::span<const std::uint8_t> layout, std::uint32_t index) {
  if (index >= layout_rows(layout)) return std::nullopt;
  Reader r(sub(layout, kLayoutHeader + std::size_t{index} * kLayoutRow, kLayoutRow));
  // Braced initialisers are evaluated left to right, so region is read before size as they lie in
  // memory. Function arguments in parentheses would not promise that order.
  LayoutRow row{index, r.u32le(), r.u32le()};
  if (!r.ok()) return std::nullopt;
  return row;
}

int layout_refusal(const LayoutRows& layout, unsigned long instance, std::string& message) {
  if (layout.result == kNoMemory) {
    message = "Unable to allocate memory for read buffer!";
    return kNoMemory;
  }
  // A good status with an empty list is refused as well, so a caller that gets 0 can rely on at
  // least one row.
  if (layout.result == 37 || (layout.result == 0 && layout.rows.empty())) {
    message = "Specified flash update region is invalid!";
    return 37;
  }
  // message is left as it was on success. Any result not handled up to here, the one for no device
  // included, ends as 38 below.
  if (layout.result == 0) return 0;
  const char* text = SDGetErrorString(layout.status);
  char line[512];
  std::snprintf(line, sizeof line, "Unable to get flash update layout of this HBA (Instance %lu). Error=(x%x) (%s)!",
                instance, static_cast<unsigned>(layout.status), text != nullptr ? text : "");
  message = line;
  return 38;
}

}  // namespace zv::optrom

namespace zv::optrom {

int read_region(SDMDevice* device, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t region) {
  static const char kWho[] = "getHBAOptionROMInfos";
  TCLILogMessage(100, "%s: region=0x%x", kWho, region);
  if (device == nullptr) return kNoDevice;
  const Layout layout = read_layout(device, kWho);
  if (layout.result != kOk) return layout.result;
  // The lookup comes before the buffer check, so a null buffer is an error only for a region that
  // is listed.
  const std::optional<LayoutRow> found = find_logged(layout, region, kWho, true);
  if (!found) {
    TCLILogMessage(100, "%s: region 0x%x not in the layout, nothing read", kWho, region);
    return kOk;
  }
  if (buffer == nullptr) {
    TCLILogMessage(3, "%s: Invalid buffer!", kWho);
    return kNoLayoutRows;
  }
  // The layout read here may not be the one the caller sized the buffer by.
  if (found->size > capacity) {
    TCLILogMessage(3, "%s: region 0x%x of 0x%x bytes does not fit a buffer of 0x%x!", kWho, region, found->size,
                   capacity);
    return kNoLayoutRows;
  }
  return read_row(device, *found, buffer, region, kWho) ? kOk : kNoLayoutRows;
}

int region_data(SDMDevice* device, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t region,
                std::uint32_t* size) {
  static const char kWho[] = "GetOptionROMRegionData";
  TCLILogMessage(100, "%s: region=0x%x", kWho, region);
  // Held until return, so the layout lookup and the read of the region happen under one lock.
  CriticalSection section;
  if (!section.entered()) {
    TCLILogMessage(3, "%s: Unable to enter the critical section, nothing read!", kWho);
    return kNoRegion;
  }
  const Located found = locate(device, region, kWho);
  if (found.result != kOk) return found.result;
  // Stored before the buffer is looked at, so a caller can learn the size with a null buffer or
  // one that is too small. When the lookup fails, *size keeps its old value.
  if (size != nullptr) *size = found.row.size;
  if (buffer == nullptr) {
    TCLILogMessage(3, "%s: Invalid buffer!", kWho);
    return kNoMemory;
  }
  if (found.row.size > capacity) {
    TCLILogMessage(3, "%s: region 0x%x of 0x%x bytes does not fit a buffer of 0x%x!", kWho, region, found.row.size,
                   capacity);
    return kNoRegion;
  }
  return read_row(device, found.row, buffer, region, kWho) ? kOk : kNoRegion;
}

}  // namespace zv::optrom

using namespace zv::optrom;

extern "C" {

int getHBAOptionROMInfos(SDMDevice* device, std::uint8_t* buffer, std::uint32_t region) {
  // No 32-bit region size exceeds UINT32_MAX, so the capacity check never refuses and the caller
  // alone answers for the room in buffer.
  return read_region(device, buffer, UINT32_MAX, region);
}

int GetOptionROMRegionSize(SDMDevice* device, std::uint32_t region, std::uint32_t* size) {
  static const char kWho[] = "GetOptionROMRegionSize";
  TCLILogMessage(100, "%s: region=0x%x", kWho, region);
  CriticalSection section;
  // Cleared before the first way out, so a failure to lock or to find the region leaves 0. A
  // failed trial read comes later and leaves the size stored, so the result must be checked too.
  if (size != nullptr) *size = 0;
  if (!section.entered()) {
    TCLILogMessage(3, "%s: Unable to enter the critical section, nothing read!", kWho);
    return kNoRegion;
  }
  const Located found = locate(device, region, kWho);
  if (found.result != kOk) return found.result;
  if (size != nullptr) *size = found.row.size;
  // Only a region that reads back is worth its size to the caller.
  const Block scratch = core_block(found.row.size);
  if (!scratch) {
    TCLILogMessage(3, "%s: Unable to allocate 0x%x bytes!", kWho, found.row.size);
    return kNoMemory;
  }
  return read_row(device, found.row, scratch.get(), region, kWho) ? kOk : kNoRegion;
}

int GetOptionROMRegionData(SDMDevice* device, std::uint8_t* buffer, std::uint32_t region, std::uint32_t* size) {
  return region_data(device, buffer, UINT32_MAX, region, size);
}

SDMGT_STATUS AppUpdateOptionRomEx(SDMDevice* device, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size,
                                  std::uint16_t disableReset) {
  // The address is that of this function's own parameter, so the caller's flag cannot change.
  return write_region(Writer::ex, device, buffer, region, size, &disableReset);
}

SDMGT_STATUS AppUpdateOptionRomEx2(SDMDevice* device, std::uint8_t* buffer, std::uint32_t region,
                                   std::uint32_t size, std::uint16_t disableReset) {
  return write_region(Writer::ex2, device, buffer, region, size, &disableReset);
}

SDMGT_STATUS AppUpdateOptionRomEx3(SDMDevice* device, std::uint8_t* buffer, std::uint32_t region,
                                   std::uint32_t size, std::uint16_t* disableReset) {
  // Passes the caller's pointer on, which is how the caller sees the flag turn to 1. Null is
  // accepted and nothing is stored then.
  return write_region(Writer::ex3, device, buffer, region, size, disableReset);
}

}  // extern "C"
