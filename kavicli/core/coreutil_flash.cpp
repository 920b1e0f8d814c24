/*
 * Supports flash updates and diagnostics with four jobs: carrying BIOS settings from an old option
 * ROM into a new one, stamping a version through the SFP data calls, copying or reading whole
 * files, and fetching firmware dumps or one ELS echo. The file routines share open_source, which
 * refuses oversized files, and read_piece; the two copies also share copy_open_file, which demands
 * that the byte count match the size seen at opening. A dump left by the driver as a file goes
 * through copy_named_dump into a private directory, and the caller's text then names the copy. No
 * state is kept between calls.
 */
#include "core/coreutil_flash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>

#include "cli/interruption.h"
#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/ossimpl.h"
#include "fcmodel/devicedb.h"
#include "zv/bytes.h"
#include "zv/paths.h"
#include "zv/safefile.h"

namespace {

// ---- option-ROM images

constexpr std::size_t kRomBlock = 512;
// The kRom offsets count from the start of one image in the chain. The kPcir offsets count from
// the structure whose position the image gives at kRomPcirOffsetAt, so they mean nothing until
// that 16-bit value has been read.
constexpr std::size_t kRomLengthAt = 2;
constexpr std::size_t kRomPcirOffsetAt = 0x18;
constexpr std::size_t kRomSvidAt = 0x1C;
constexpr std::size_t kRomSvidValueAt = 0x20;
constexpr std::size_t kPcirLengthAt = 0x10;
constexpr std::size_t kPcirCodeTypeAt = 0x14;
constexpr std::size_t kPcirIndicatorAt = 0x15;
constexpr std::uint8_t kCodeTypeX86 = 0;
constexpr std::uint8_t kLastImage = 0x80;
constexpr std::uint8_t kSettingsMark[] = {'M', 'E', 'K', 'X', 'C', ' '};
// The settings block starts two bytes into the mark.
constexpr std::size_t kSettingsAfterMark = 2;
// Counted from two bytes into the mark, so the copy takes the mark's last four bytes along. With a
// mark at offset 1000 the block covers 1002 to 1513.
constexpr std::size_t kSettingsSize = 512;

// The bounds check covers six bytes, the four of the tag and the two of the value at 0x20. A true
// result therefore also lets preserve_image touch the value without a check of its own.
bool has_svid(std::span<const std::uint8_t> image) {
  return zv::in_bounds(image.size(), kRomSvidAt, 6) && std::memcmp(image.data() + kRomSvidAt, "SVID", 4) == 0;
}

// Gives the offset of the first mark. An image shorter than the mark has none, and preserve_image
// then leaves the settings block alone.
std::optional<std::size_t> find_settings_mark(std::span<const std::uint8_t> image) {
  for (std::size_t p = 0; zv::in_bounds(image.size(), p, sizeof kSettingsMark); ++p)
    if (std::memcmp(image.data() + p, kSettingsMark, sizeof kSettingsMark) == 0) return p;
  return std::nullopt;
}

// Preserves the old settings into the BIOS image at start of chain; false
// when its length byte gives no image inside the chain.
bool preserve_image(std::span<const std::uint8_t> old, std::span<std::uint8_t> chain, std::size_t start,
                    const char* which) {
  // The caller has already read the image's header beyond this byte, so the index is in range. A
  // length byte of 0x40 gives 64 * 512 = 32768 bytes.
  const std::size_t size = std::size_t{chain[start + kRomLengthAt]} * kRomBlock;
  CoreLogMessage(100, "%s BIOS Image size is %d.\n", which, static_cast<int>(size));
  // start lies inside the chain when CorePreserveKXCDefaults calls, so the subtraction cannot
  // wrap. A zero size has to be refused as well, because the checksum step writes to size - 1.
  if (size == 0 || size > chain.size() - start) {
    CoreLogMessage(3, "Skipping %s image with length %d.\n", which, static_cast<int>(size));
    return false;
  }
  const std::span<std::uint8_t> image = chain.subspan(start, size);
  bool changed = false;
  // Equal values are left alone, so an image that needs no change keeps its checksum byte too.
  if (has_svid(old) && has_svid(image) &&
      std::memcmp(old.data() + kRomSvidValueAt, image.data() + kRomSvidValueAt, 2) != 0) {
    std::memcpy(image.data() + kRomSvidValueAt, old.data() + kRomSvidValueAt, 2);
    changed = true;
  }
  // The whole old buffer is searched but only this one image of the new chain. Each x86 image in
  // the chain thus receives the first settings block found in the old ROM.
  const std::optional<std::size_t> from = find_settings_mark(old);
  const std::optional<std::size_t> to = find_settings_mark(image);
  if (from && to) {
    const std::size_t src = *from + kSettingsAfterMark;
    const std::size_t dst = *to + kSettingsAfterMark;
    if (zv::in_bounds(old.size(), src, kSettingsSize) && zv::in_bounds(image.size(), dst, kSettingsSize)) {
      std::memmove(image.data() + dst, old.data() + src, kSettingsSize);
      changed = true;
    } else {
      // A block that does not fit is logged but is no failure. A value copied above still stands
      // and still needs the new checksum.
      CoreLogMessage(3, "The settings block of the %s image does not fit its image.\n", which);
    }
  }
  // Whatever changed, the image must still sum to 0.
  if (changed) {
    // The last byte is chosen to bring the 8-bit sum of the image to zero. If the other bytes sum
    // to 0x3A, it becomes 0xC6, as 0x3A + 0xC6 = 0x100. This must come after both copies.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; ++i) sum = static_cast<std::uint8_t>(sum + image[i]);
    image[size - 1] = static_cast<std::uint8_t>(0u - sum);
  }
  return true;
}

// ---- files

void log_open_failure(const char* path) {
  CoreLogMessage(100, "CoreGetDumpFile: ERROR: Could not open file %s  !", path);
}

// Opens a file to copy or read and checks its size; -1 after the message.
int open_source(const char* path, long long* size) {
  // A FIFO or device at the path would hang the copy or never end it.
  const int fd = zv::open_regular_read(path);
  // On success the descriptor belongs to the caller, who closes it; the failure paths below close
  // it themselves.
  if (fd < 0) {
    log_open_failure(path);
    return -1;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    close(fd);
    log_open_failure(path);
    return -1;
  }
  *size = static_cast<long long>(st.st_size);
  // A file of exactly the limit passes. The limit also fits an int, which CoreReadFileToBuffer
  // relies on when it narrows the length.
  if (*size > ZV_CORE_FILE_LIMIT) {
    CoreLogMessage(100, "CoreReadFileToBuffer: ERROR:read file %s length %lld too long  !", path, *size);
    close(fd);
    return -1;
  }
  return fd;
}

// One write may take fewer bytes than asked, so the loop goes on from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, since retrying it could loop
// forever.
bool write_all(int fd, const std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Reads up to 1024 bytes; -1 after the read message.
ssize_t read_piece(int fd, std::uint8_t* into, std::size_t n, const char* path) {
  // Returns 0 at the end of the file and may return less than asked, so callers must loop. Only an
  // interrupted read is retried here.
  for (;;) {
    const ssize_t r = read(fd, into, n < 1024 ? n : 1024);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) CoreLogMessage(3, "Failed to read the %s file!", path);
    return r;
  }
}

// Copies in to out; 0 when exactly size bytes went over.
int copy_open_file(int in, int out, const char* source, long long size) {
  // Reads to the end of the file rather than to size, so a source that grew or shrank since
  // open_source shows up as a mismatch. A stable file of 3000 bytes goes over as 1024, 1024 and
  // 952.
  long long total = 0;
  std::uint8_t piece[1024];
  for (;;) {
    const ssize_t n = read_piece(in, piece, sizeof piece, source);
    if (n < 0) return -1;
    if (n == 0) break;
    if (!write_all(out, piece, static_cast<std::size_t>(n))) {
      CoreLogMessage(3, "Failed to write the copy of the %s file!", source);
      return -1;
    }
    total += n;
  }
  CoreLogMessage(100, "CoreReadFileToBuffer: totalBytes %lld bytes \n", total);
  return total == size ? 0 : -1;
}

// ---- the firmware dump copy

// ".ext" of the name's last component, kept only when it is plainly an
// extension; else empty.
void dump_extension(const char* name, char* out, std::size_t size) {
  // Set first, so each early return leaves an empty extension. "core.tar.gz" gives ".gz", while a
  // dot in a directory name is ignored. A 16-byte buffer admits the dot and up to 14 letters or
  // digits.
  out[0] = '\0';
  const char* slash = std::strrchr(name, '/');
  const char* base = slash != nullptr ? slash + 1 : name;
  const char* dot = std::strrchr(base, '.');
  if (dot == nullptr || dot[1] == '\0') return;
  const std::size_t n = std::strlen(dot);
  if (n >= size) return;
  for (const char* p = dot + 1; *p != '\0'; ++p)
    if (!std::isalnum(static_cast<unsigned char>(*p))) return;
  std::memcpy(out, dot, n + 1);
}

// The private directory for dump copies: made if missing, and used only when
// it is a directory of our own (not a link) that no one else can enter.
bool private_dump_dir(char* dir, std::size_t size) {
  if (zv::sys_path(ZV_DUMP_COPY_DIR, dir, size) == nullptr) return false;
  if (mkdir(dir, 0700) != 0 && errno != EEXIST) return false;
  struct stat st{};
  // lstat looks at the entry itself, so a symbolic link fails the directory test instead of being
  // followed. Owner and type are checked before chmod touches anything.
  if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // The mask covers the group and other bits: 0755 & 077 is 055, so such a directory is narrowed
  // to 0700 before use.
  if ((st.st_mode & 077) != 0 && chmod(dir, 0700) != 0) return false;
  return true;
}

// Copies the dump file named in text (capacity bytes) into a new private
// file and writes that file's name back into text.
void copy_named_dump(char* text, std::size_t capacity) {
  // The string functions below need a terminator inside the buffer; without this check they could
  // read past its end.
  if (std::memchr(text, '\0', capacity) == nullptr) {
    CoreLogMessage(3, "CoreGetDumpDataSize: the dump file name is not terminated.");
    return;
  }
  char dir[zvcore::kPathMax];
  if (!private_dump_dir(dir, sizeof dir)) {
    CoreLogMessage(3, "CoreGetDumpDataSize: the dump directory %s is not private.", ZV_DUMP_COPY_DIR);
    return;
  }
  char extension[16];
  dump_extension(text, extension, sizeof extension);
  char name[zvcore::kPathMax];
  // A truncated template would lose its extension or its X's, so it is given up before a file is
  // made.
  if (std::snprintf(name, sizeof name, "%s/dumpFileXXXXXX%s", dir, extension) >= static_cast<int>(sizeof name)) return;
  long long size = 0;
  // Opened before the copy is created, so an unreadable source leaves no empty file in the
  // directory.
  const int in = open_source(text, &size);
  if (in < 0) return;
  // Replaces the six X's in name with a unique text and creates the file for the owner only. The
  // suffix length tells it where the X's end: 3 for ".gz".
  const int out = mkostemps(name, static_cast<int>(std::strlen(extension)), O_CLOEXEC);
  if (out < 0) {
    log_open_failure(name);
    close(in);
    return;
  }
  int rc = copy_open_file(in, out, text, size);
  close(in);
  // A write error may surface only at close, so a failed close makes the copy fail.
  if (close(out) != 0) rc = -1;
  if (rc == 0 && std::strlen(name) + 1 > capacity) {
    CoreLogMessage(3, "CoreGetDumpDataSize: the name of the dump copy does not fit the buffer.");
    rc = -1;
  }
  // A failed copy is removed and text still holds the name the driver gave.
  if (rc != 0) {
    unlink(name);
    return;
  }
  std::memcpy(text, name, std::strlen(name) + 1);
}

}  // namespace

extern "C" {

// Walks the new chain image by image and lets preserve_image edit the x86 ones in place. A -1 can
// come after earlier images were already changed, so newImage is not restored on failure.
int CorePreserveKXCDefaults(SDMDevice* device, const std::uint8_t* oldImage, std::uint8_t* newImage,
                            std::uint32_t length) {
  if (CoreGetKXCType(device) <= 11) return -1;
  if (oldImage == nullptr || newImage == nullptr || length == 0) return -1;
  const std::span<const std::uint8_t> old(oldImage, length);
  const std::span<std::uint8_t> chain(newImage, length);
  std::size_t start = 0;
  const char* which = "initial";
  for (;;) {
    std::uint16_t pcir = 0;
    std::uint16_t blocks = 0;
    std::uint8_t code = 0;
    std::uint8_t indicator = 0;
    const std::span<const std::uint8_t> rest = std::span<const std::uint8_t>(chain).subspan(start);
    // Offsets are taken from the start of the current image. With a structure offset of 0x40 the
    // length is read at 0x50, the code type at 0x54 and the indicator at 0x55, each checked
    // against the bytes that remain.
    if (!zv::read_u16_le(rest, kRomPcirOffsetAt, pcir) || !zv::read_u16_le(rest, pcir + kPcirLengthAt, blocks) ||
        !zv::read_u8(rest, pcir + kPcirCodeTypeAt, code) || !zv::read_u8(rest, pcir + kPcirIndicatorAt, indicator)) {
      CoreLogMessage(3, "The %s option-ROM image is malformed.\n", which);
      return -1;
    }
    if (code == kCodeTypeX86 && !preserve_image(old, chain, start, which)) return -1;
    // Tested after the image was handled, so the last image receives its settings too.
    if (indicator & kLastImage) break;
    // A zero length or one past the buffer ends the chain: nothing follows.
    const std::size_t step = std::size_t{blocks} * kRomBlock;
    if (step == 0 || step >= rest.size()) break;
    // The step is at least one block and less than what remains, so the walk advances and start
    // stays inside the chain, as preserve_image requires.
    start += step;
    which = "next";
  }
  return 0;
}

// Writes the version text, then clears and sets bit 0x10 of a control byte to have it taken.
// Another kind or an empty version returns SDMGT_NONE with nothing written, so that status alone
// does not prove a stamp.
SDMGT_STATUS CoreUpdateVersionInI2cVpdOverAll(std::int32_t handle, std::uint16_t port, const char* version,
                                              const char* date, int kind) {
  if (kind != 20 || version == nullptr || version[0] == '\0') return SDMGT_NONE;
  // All 36 bytes are written, so the zero fill overwrites leftovers of a longer text. The fixed
  // characters take 13 of the 35 usable ones; a version of 8 and a date of 10 make 31.
  char field[36] = {0};
  std::snprintf(field, sizeof field, "V:%s,D:%s,A:Y,T:M", version, date != nullptr ? date : "");
  zvcli::begin_change();
  SDMGT_STATUS status = SDWriteSFPData(handle, port, 0xA0, reinterpret_cast<const std::uint8_t*>(field), sizeof field,
                                       0x406, 0x1000, nullptr);
  CoreLogMessage(100, "SDWriteSFPData: update i2c Over ALL flashVersion retStatus = %x\n", status);
  if (status != SDMGT_NONE) return status;
  std::uint8_t control = 0;
  status = SDReadSFPData(handle, port, 0xE0, &control, 1, 0, 0x1001, nullptr);
  CoreLogMessage(100, "SDReadSFPData: Read the status register:  0x%x retStatus = 0x%x\n", control, status);
  // Writing back a register that was never read would change its other bits.
  if (status != SDMGT_NONE) return status;
  // Only this bit changes: 0x93 becomes 0x83 here and 0x93 again after the pause.
  control = static_cast<std::uint8_t>(control & ~0x10);
  status = SDWriteSFPData(handle, port, 0xE0, &control, 1, 1, 0x1001, nullptr);
  CoreLogMessage(100, "SDWriteSFPData: Write the status register 0x%x retStatus = 0x%x\n", control, status);
  // The stamp is taken on the bit's rise: without the clear, setting it again
  // takes nothing, and its success must not stand for the stamp's.
  if (status != SDMGT_NONE) return status;
  OSSSleep(1);
  control = static_cast<std::uint8_t>(control | 0x10);
  status = SDWriteSFPData(handle, port, 0xE0, &control, 1, 1, 0x1001, nullptr);
  CoreLogMessage(100, "SDWriteSFPData: Write the status register 0x%x Final retStatus = 0x%x\n", control, status);
  return status;
}

SDMGT_STATUS CoreHandleVersionInI2cVpdOverAll(std::int32_t handle, int kind, const char* version, const char* date) {
  return CoreUpdateVersionInI2cVpdOverAll(handle, 0, version, date, kind);
}

int CoreCopyFile(const char* source, const char* destination) {
  if (source == nullptr || destination == nullptr) return -1;
  long long size = 0;
  // The source is opened first, so a missing or oversized one leaves the destination untouched.
  const int in = open_source(source, &size);
  if (in < 0) return -1;
  // The copy replaces the destination whole, never through a link planted
  // there, and a failed copy leaves what stood there before.
  zv::SafeWriter out;
  if (const zv::FileStatus s = out.open(destination); s != zv::FileStatus::ok) {
    CoreLogMessage(3, "CoreCopyFile: %s %s.", destination, zv::file_status_text(s));
    close(in);
    return -1;
  }
  int rc = copy_open_file(in, fileno(out.file()), source, size);
  close(in);
  if (rc == 0 && out.commit() != zv::FileStatus::ok) {
    CoreLogMessage(3, "CoreCopyFile: %s could not be saved.", destination);
    rc = -1;
  }
  return rc;
}

// Returns -17 when memory runs out and -1 for other failures. *size is set only on success.
int CoreReadFileToBuffer(std::uint8_t** buffer, const char* path, int* size) {
  if (buffer == nullptr || path == nullptr || size == nullptr) return -1;
  long long length = 0;
  const int fd = open_source(path, &length);
  if (fd < 0) return -1;
  // An empty file still gets a buffer of its own, so success is never null.
  std::uint8_t* bytes = static_cast<std::uint8_t*>(CoreZMalloc(length > 0 ? static_cast<int>(length) : 1));
  if (bytes == nullptr) {
    CoreLogMessage(3, "CoreReadFileToBuffer: Out of Memory.");
    close(fd);
    return -17;
  }
  *buffer = bytes;
  long long total = 0;
  // Asks for no more than the remaining length, so a file that grows cannot overrun the buffer.
  // One that shrank ends the loop early and fails the comparison below.
  while (total < length) {
    const ssize_t n = read_piece(fd, bytes + total, static_cast<std::size_t>(length - total), path);
    if (n <= 0) break;
    total += n;
  }
  close(fd);
  CoreLogMessage(100, "CoreReadFileToBuffer: totalBytes %lld bytes \n", total);
  if (total != length) return -1;
  *size = static_cast<int>(length);
  return 0;
}

// *size is the capacity on entry and the driver's length on return, also when the buffer was too
// small, so the caller can retry with enough room. Statuses without a case of their own give -1
// and leave *size as it was.
int CoreGetDumpDataSize(SDMDevice* device, char* text, int* size) {
  if (device == nullptr || text == nullptr || size == nullptr) return -1;
  // A negative size offers no room at all, never a huge buffer.
  const std::size_t capacity = *size > 0 ? static_cast<std::size_t>(*size) : 0;
  std::uint32_t length = static_cast<std::uint32_t>(capacity);
  const SDMGT_STATUS status =
      SDGetFwDump(static_cast<std::int32_t>(device->DeviceHandle), 0, reinterpret_cast<std::uint8_t*>(text), &length);
  CoreLogMessage(100, "CoreGetDumpDataSize: BufferSize = %d, result = (0x%x) (%s)", static_cast<int>(length), status,
                 SDGetErrorString(status));
  switch (status) {
    case SDMGT_NONE:
    case SDMGT_BUFFER_TOO_SMALL:
      *size = static_cast<int>(length);
      CoreLogMessage(100, "CoreGetDumpDataSize: BufferSize = %d, result = (0x%x) (%s)", static_cast<int>(length),
                     status, SDGetErrorString(status));
      return static_cast<int>(status);
    case SDMGT_FW_DUMP_GZIP_FILE:
      *size = static_cast<int>(length);
      // The result does not tell whether the copy worked: on failure the status is the same and
      // text keeps the driver's file name.
      if (capacity > 0) copy_named_dump(text, capacity);
      return static_cast<int>(status);
    case SDMGT_HBA_NOT_READY:
      *size = -1;
      return static_cast<int>(status);
    default:
      return -1;
  }
}

// The buffer is cleared first, so bytes the driver does not fill read as zero. The length it
// reports stays in the local size and is not passed on.
int CoreGetFirmwareDumpData(SDMDevice* device, std::uint8_t* buffer, std::uint32_t length) {
  if (buffer == nullptr || device == nullptr) return -1;
  std::memset(buffer, 0, length);
  std::uint32_t size = length;
  return static_cast<int>(SDGetFwDump(static_cast<std::int32_t>(device->DeviceHandle), 0, buffer, &size));
}

SDMGT_STATUS CoreGetElsEchoPath(std::int32_t handle, std::uint16_t port, DESTINATIONADDRESS* destination,
                                void* request, std::uint32_t requestSize, void* response, std::uint32_t* responseSize) {
  const SDMGT_STATUS status = SDSendElsEcho(handle, port, destination, request, requestSize, response, responseSize);
  if (status != SDMGT_NONE)
    CoreLogMessage(100, "CoreGetElsEchoPath:  Error Status %08X\n", status);
  else
    CoreLogMessage(100, "CoreGetElsEchoPath:  (*pRespDataSize) %d\n",
                   responseSize != nullptr ? static_cast<int>(*responseSize) : 0);
  return status;
}

}  // extern "C"
