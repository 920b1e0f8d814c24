#include "diag/sfp/edc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <string>

#include "cli/interruption.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/cna/cna_common.h"
#include "diag/services.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "zv/paths.h"
#include "zv/safefile.h"

namespace {

constexpr int kBlock = 68;
constexpr std::uint8_t kCommand = 0x06;
// The download position is counted in 16 bits.
constexpr std::uint32_t kImageLimit = 65536;

// ---- the block builder's state, kept between lines for the process

// The 64-byte block being built (its number, address >> 6), -1 between
// blocks; the lowest address the next record may take.
int g_block = -1;
int g_next = 0;
std::uint8_t g_csum = 0;
std::uint8_t* g_ptrFirmwareBuf = nullptr;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of two hex digits at text[at], or -1.
int hex_byte(const char* text, std::size_t at) {
  const int hi = hex_digit(text[at]);
  const int lo = hi < 0 ? -1 : hex_digit(text[at + 1]);
  return lo < 0 ? -1 : hi << 4 | lo;
}

struct Record {
  int count = 0;
  int address = 0;
  int type = 0;
};

// The record's header, when the line starts with one.
bool header(const char* line, Record& r) {
  if (line == nullptr || line[0] != ':') return false;
  const std::size_t n = strnlen(line, 9);
  if (n < 9) return false;
  const int count = hex_byte(line, 1), hi = hex_byte(line, 3), lo = hex_byte(line, 5), type = hex_byte(line, 7);
  if (count < 0 || hi < 0 || lo < 0 || type < 0) return false;
  r = Record{count, hi << 8 | lo, type};
  return true;
}

void append(std::uint8_t* block, int& count, std::uint8_t byte) {
  block[count++] = byte;
  g_csum = static_cast<std::uint8_t>(g_csum + byte);
}

// Pads the block with 0xFF and ends it with its sum.
void close_block(std::uint8_t* block, int& count) {
  while (count < kBlock - 1) append(block, count, 0xFF);
  block[count++] = g_csum;
}

void line_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void line_print(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  tcfxPrint(text);
}

bool text_mode() { return bXmlOutPut == 0; }

// What an operation asks of the adapter: a download takes effect at the
// next reboot, a query of the chip changes nothing.
enum class Effect { kReboot, kNone };

// The outcome of a one-port operation: the message in text mode; in XML
// mode the HBA element closed with the status of the port inside it when
// every port is asked (the document's own status closes the run), else
// followed by the document's status.
int report(int result, const char* message, Effect effect) {
  if (text_mode()) {
    if (message != nullptr && message[0] != '\0') tcfxPrint(message);
    return result;
  }
  const zvcli::XmlEmitters& emit = zvcli::xml_emitters();
  const char* text = result != 0 ? message : nullptr;
  if (bAllHBA != 0) {
    emit.status_message_no_reboot(result != 0 ? 1 : 0, text, 0, 0);
    emit.hba_header_footer(nullptr, 0, 1);
  } else {
    emit.hba_header_footer(nullptr, 0, 1);
    emit.status_message(result != 0 ? 1 : 0, text, result == 0 && effect == Effect::kReboot ? 1 : 0, 0, 1);
  }
  return result;
}

// Every one-port operation opens its XML document and port element first.
void open_xml(SDMDevice* device) {
  if (text_mode()) return;
  if (bAllHBA == 0) zvcli::xml_emitters().main_header();
  zvcli::xml_emitters().hba_header_footer(device, 1, 0);
}

// The checks every one-port operation makes; 0 when the port may go on,
// else the result, with message filled.
int port_checks(SDMDevice* device, char* message, std::size_t size) {
  if (device == nullptr) {
    std::snprintf(message, size, "Unable to locate the specified HBA!");
    return 8;
  }
  char model[64];
  zvcna::display_model(device, model, sizeof model);
  const std::uint8_t* w = device->DevicePortProperty.WWN;
  if (isVitesseEDCUpdateSupported(device) == 0) {
    std::snprintf(message, size,
                  "Option is unsupported with selected HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X - %s)!", w[0],
                  w[1], w[2], w[3], w[4], w[5], w[6], w[7], model);
    return 434;
  }
  if (isVirtualPortHBA(device) != 0) {
    std::snprintf(message, size,
                  "Option is not available with virtual port HBA (%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)!", w[0],
                  w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    return 286;
  }
  return 0;
}

int handle_of(const SDMDevice* device) { return static_cast<int>(device->DeviceHandle); }

// A buffer shown before its transfer, on the console; an XML document
// carries what was read, not the dumps.
void dump(const std::uint8_t* data, std::uint32_t length) {
  if (text_mode()) zvcore::hex_dump(data, static_cast<int>(length), false);
}

// One step of the download: a write of data at address with options, then
// the 100 ms wait; the status of the write.
SDMGT_STATUS write_step(SDMDevice* device, std::uint16_t devAddr, const std::uint8_t* data, std::uint32_t length,
                        std::uint16_t address, std::uint16_t options, const char* wait) {
  dump(data, length);
  zvcli::begin_change();
  const SDMGT_STATUS rc =
      SDWriteSFPData(handle_of(device), 0, devAddr, data, length, address, options, nullptr);
  if (rc != 0) return rc;
  if (text_mode() && wait != nullptr) line_print(wait, 100);
  OSSMSleep(100);
  return rc;
}

SDMGT_STATUS read_step(SDMDevice* device, std::uint16_t devAddr, std::uint8_t* data, std::uint32_t length,
                       std::uint16_t address, std::uint16_t options) {
  dump(data, length);
  return SDReadSFPData(handle_of(device), 0, devAddr, data, length, address, options, nullptr);
}


// Runs the block builder over a file; each completed block goes to take.
// The status of the first failing line, or 0. A file that ends without its
// end record is cut short: what it held last would be lost or left half a
// block, so it is refused as a malformed record (430).
template <typename Take>
int build_blocks(std::FILE* in, Take take) {
  zvedc::reset_builder();
  std::uint8_t block[kBlock] = {};
  int count = 0;
  int flush = 0;
  bool ended = false;
  char line[1024];
  while (flush != 0 || std::fgets(line, sizeof line, in) != nullptr) {
    const int rc = parseline(line, block + count, &count, &flush);
    // parseline writes at the position it is given; the block is ours.
    if (rc != 0) return rc;
    Record r;
    ended = header(line, r) && r.type == 0x01;
    if (count >= kBlock) {
      take(block);
      count = 0;
    }
  }
  return ended ? 0 : 430;
}

}  // namespace

namespace zvedc {

void reset_builder() {
  g_block = -1;
  g_next = 0;
  g_csum = 0;
}

}  // namespace zvedc

extern "C" {

int checkVitessEdcHexFile(const char* fileName) {
  if (fileName == nullptr) return 1;
  std::FILE* f = zv::fopen_regular_read(fileName);
  if (f == nullptr) return 1;
  char line[64] = {};
  const bool any = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!any) return 0;
  Record r;
  if (!header(line, r) || r.address == 0) return 438;
  return 0;
}

int parseline(const char* line, std::uint8_t* position, int* count, int* flush) {
  if (line == nullptr || position == nullptr || count == nullptr || flush == nullptr) return 430;
  Record r;
  if (!header(line, r)) return 430;
  const std::size_t expected = 11 + 2 * static_cast<std::size_t>(r.count);
  if (strnlen(line, expected + 2) != expected + 1 || line[expected] != '\n') return 430;
  // Only 32-byte data records on 32-byte boundaries and the end record
  // build blocks; anything else would be misplaced or dropped.
  if (r.type == 0x00 && (r.count != 32 || r.address % 32 != 0)) return 430;
  if (r.type != 0x00 && r.type != 0x01) return 430;
  int sum = r.count + (r.address >> 8) + (r.address & 0xFF) + r.type;
  std::uint8_t data[255];
  for (int i = 0; i < r.count; ++i) {
    const int b = hex_byte(line, 9 + 2 * static_cast<std::size_t>(i));
    if (b < 0) return 430;
    data[i] = static_cast<std::uint8_t>(b);
    sum += b;
  }
  const int check = hex_byte(line, 9 + 2 * static_cast<std::size_t>(r.count));
  if (check < 0) return 430;
  sum += check;
  if ((sum & 0xFF) != 0) {
    TCLILogMessage(3, "parseline: Invalid checksum!\n");
    return 432;
  }

  // The caller hands the block's next free byte; the block starts count
  // bytes before it.
  std::uint8_t* block = position - *count;
  *flush = 0;
  if (r.type == 0x01) {
    if (*count > 0) close_block(block, *count);
    g_block = -1;
    return 0;
  }
  // Each byte goes to its record's address: the chip writes a block once,
  // so a record at or below one already placed would be lost or misplaced.
  if (r.address < g_next) {
    TCLILogMessage(3, "parseline: record at %04X overlaps or precedes the one before!\n", r.address);
    return 430;
  }
  const int number = r.address >> 6;
  if (*count > 0 && number != g_block) {
    close_block(block, *count);
    *flush = 1;
    g_block = -1;
    return 0;
  }
  if (*count == 0) {
    block[0] = kCommand;
    *count = 1;
    g_csum = 0;
    g_block = number;
    append(block, *count, static_cast<std::uint8_t>(r.address >> 14));
    append(block, *count, static_cast<std::uint8_t>(r.address >> 6));
  }
  // A block that starts at its second half, or skips a record, holds 0xFF
  // where no record put a byte.
  const int at = 3 + (r.address & 0x3F);
  while (*count < at) append(block, *count, 0xFF);
  for (int i = 0; i < r.count; ++i) append(block, *count, data[i]);
  if (*count == kBlock - 1) block[(*count)++] = g_csum;
  g_next = r.address + r.count;
  return 0;
}

int ValidateSFPBuffer(const std::uint8_t* image, std::uint32_t size) {
  if (image == nullptr || size == 0 || size % kBlock != 0) return 431;
  for (std::uint32_t at = 0; at < size; at += kBlock) {
    std::uint8_t sum = 0;
    for (int i = 1; i <= kBlock - 2; ++i) sum = static_cast<std::uint8_t>(sum + image[at + static_cast<std::uint32_t>(i)]);
    if (sum != image[at + kBlock - 1]) return 432;
  }
  return 0;
}

std::uint8_t* GetEdcFirmwareBuffer(void) { return g_ptrFirmwareBuf; }

void FreeEdcFirmwareBuffer(void) {
  if (g_ptrFirmwareBuf != nullptr) CoreFree(g_ptrFirmwareBuf);
  g_ptrFirmwareBuf = nullptr;
}

int UpdateAdapterEDCChipset(SDMDevice* device, std::uint16_t devAddr, const char* fileName, std::uint32_t fileSize) {
  char message[512] = {};
  TCLILogMessage(100, "UpdateAdapterEDCChipset: file %s, %u bytes", fileName != nullptr ? fileName : "",
                 static_cast<unsigned>(fileSize));
  const auto finish = [&](int result) {
    FreeEdcFirmwareBuffer();
    return report(result, message, Effect::kReboot);
  };
  open_xml(device);
  if (zvdiag::services().sdm_sfp_writes() == 0) {
    std::snprintf(message, sizeof message, "Selected option is unsupported with current libzvsdm version!");
    return finish(441);
  }
  if (const int rc = port_checks(device, message, sizeof message); rc != 0) return finish(rc);
  const int instance = static_cast<int>(device->DeviceNumber);
  if (fileName == nullptr) fileName = "";

  std::FILE* in = zv::fopen_regular_read(fileName);
  if (in == nullptr) {
    std::snprintf(message, sizeof message, "Unable to open edc firmware image file (%s)!", fileName);
    return finish(1);
  }
  // The copy is the writer's temporary file: an end by a signal before the
  // first transfer removes it too.
  zv::ScratchFile temp;
  if (!temp.create(zv::sys_path("/tmp/fnXXXXXX"))) {
    std::fclose(in);
    std::snprintf(message, sizeof message, "Unable to create temporary file (%s)!", "/tmp/fnXXXXXX");
    return finish(3);
  }
  std::FILE* out = temp.stream("w");
  if (out == nullptr) {
    std::fclose(in);
    std::snprintf(message, sizeof message, "Unable to open edc firmware image file (%s)!", temp.path().c_str());
    return finish(1);
  }
  const int converted = ConvertDosFileToUnixFile(in, out, 1);
  std::fclose(in);
  if (std::fclose(out) != 0 && converted == 0) {
    std::snprintf(message, sizeof message, "Unable to convert file %s to Unix file format!", fileName);
    return finish(15);
  }
  if (converted != 0) {
    std::snprintf(message, sizeof message, "Unable to convert file %s to Unix file format!", fileName);
    return finish(converted);
  }

  // First pass: count the blocks and check every record.
  std::uint32_t size = 0;
  std::FILE* pass = zv::fopen_regular_read(temp.path().c_str());
  if (pass == nullptr) {
    std::snprintf(message, sizeof message, "Unable to open edc firmware image file (%s)!", temp.path().c_str());
    return finish(1);
  }
  int rc = build_blocks(pass, [&](const std::uint8_t*) { size += kBlock; });
  std::fclose(pass);
  if (rc == 430 || rc == 432) {
    std::snprintf(message, sizeof message, rc == 430 ? "File %s has invalid record!" : "File %s has invalid check sum!",
                  fileName);
    return finish(rc);
  }
  if (size == 0 || size >= kImageLimit) {
    std::snprintf(message, sizeof message, "Invalid record size %d!", static_cast<int>(size));
    return finish(431);
  }

  // Second pass: the blocks into a fresh slot of the counted size.
  pass = zv::fopen_regular_read(temp.path().c_str());
  if (pass == nullptr) {
    std::snprintf(message, sizeof message, "Unable to open edc firmware image file (%s)!", temp.path().c_str());
    return finish(1);
  }
  FreeEdcFirmwareBuffer();
  g_ptrFirmwareBuf = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
  if (g_ptrFirmwareBuf == nullptr) {
    std::fclose(pass);
    std::snprintf(message, sizeof message, "Failed to allocate memory for edc binary buffer!");
    return finish(115);
  }
  std::uint32_t filled = 0;
  rc = build_blocks(pass, [&](const std::uint8_t* block) {
    if (filled + kBlock <= size) std::memcpy(g_ptrFirmwareBuf + filled, block, kBlock);
    filled += kBlock;
  });
  std::fclose(pass);
  if (rc != 0 || filled != size) {
    std::snprintf(message, sizeof message, "File %s has invalid record!", fileName);
    return finish(rc != 0 ? rc : 430);
  }
  rc = ValidateSFPBuffer(g_ptrFirmwareBuf, size);
  if (rc != 0) {
    if (rc == 431)
      std::snprintf(message, sizeof message, "Invalid record size %d!", static_cast<int>(size));
    else
      std::snprintf(message, sizeof message, "Invalid check sum!");
    return finish(rc);
  }

  if (text_mode()) line_print("HBA instance %d: Updating Vitesse edc firmware, please wait...", instance);
  const auto failed = [&](SDMGT_STATUS status) {
    std::snprintf(message, sizeof message, "HBA instance %d: Failed to update Vitesse edc firmware: error 0x%x (%s)",
                  instance, static_cast<unsigned>(status), SDGetErrorString(status));
    return finish(433);
  };
  struct Step {
    std::uint8_t byte;
    std::uint16_t address;
    std::uint16_t options;
    const char* wait;
  };
  const Step entry[] = {{0xAA, 0x7F, 0xC001, "Wait %d ms for Boot Loader to initialize (seq #1)..."},
                        {0x55, 0x7F, 0xC001, "Wait %d ms for Boot Loader to initialize (seq #2) ..."},
                        {0x12, 0x7F, 0xC001, "Wait %d ms for Boot Loader to initialize (seq #3)..."},
                        {0x03, 0x00, 0x8001, "Wait %d ms for rerase flash..."}};
  for (const Step& s : entry) {
    std::uint8_t b = s.byte;
    if (SDMGT_STATUS st = write_step(device, devAddr, &b, 1, s.address, s.options, s.wait); st != 0) return failed(st);
  }
  for (std::uint32_t at = 0; at < size; at += kBlock) {
    const std::uint8_t* block = g_ptrFirmwareBuf + at;
    const auto position = static_cast<std::uint16_t>(at);
    if (text_mode()) {
      std::printf("%5d: %hx %hx %x %x\r", position, static_cast<unsigned short>(0), static_cast<unsigned short>(block[0]),
                  static_cast<unsigned>(kBlock), 0x8000u);
      std::fflush(stdout);
    }
    if (SDMGT_STATUS st = write_step(device, devAddr, block, kBlock, 0, 0x8000, "Wait %d ms for write to flash...");
        st != 0) {
      std::snprintf(message, sizeof message,
                    "HBA instance %d: Failed to update Vitesse edc firmware (idx=%d): error 0x%x (%s)", instance,
                    static_cast<int>(position), static_cast<unsigned>(st), SDGetErrorString(st));
      return finish(433);
    }
  }
  std::uint8_t status[3] = {};
  if (SDMGT_STATUS st = read_step(device, devAddr, status, 3, 0, 0x8000); st != 0) return failed(st);
  if (text_mode()) line_print("Status => %x (%x %x)", status[0], status[1], status[2]);
  if (status[0] != 0) {
    std::snprintf(message, sizeof message, "Status error count is nonzero!");
    return finish(433);
  }
  const Step commit[] = {{0x04, 0x00, 0x8001, "Wait %d ms for validate newly downloaded flash..."},
                         {0x05, 0x00, 0x8001, "Wait %d ms for commit newly downloaded flash (Done)..."}};
  for (const Step& s : commit) {
    std::uint8_t b = s.byte;
    if (SDMGT_STATUS st = write_step(device, devAddr, &b, 1, s.address, s.options, s.wait); st != 0) return failed(st);
  }
  const struct {
    std::uint16_t address;
    const char* shown;
  } versions[] = {{0x37, "Version -> B: %02x.%02x"}, {0x01, "Version -> A: %02x.%02x"}};
  for (const auto& v : versions) {
    std::uint8_t bytes[2] = {};
    if (text_mode()) line_print("Read Version: %hx %hx %x %x", v.address, static_cast<unsigned short>(bytes[0]), 2u, 0xC000u);
    if (SDMGT_STATUS st = read_step(device, devAddr, bytes, 2, v.address, 0xC000); st != 0) return failed(st);
    if (text_mode()) line_print(v.shown, bytes[0], bytes[1]);
  }
  if (text_mode()) std::snprintf(message, sizeof message, "HBA instance %d: EDC firmware updated successfully.", instance);
  return finish(0);
}

namespace {

// The all-ports walk of the update and the queries: eligible ports only
// (for the update, only those its update option names), the options asked
// each time; 0, 34 when a port failed, 8 when no port was eligible. The
// summary counts the ports asked; a reboot is asked for only once the
// update has written a chip.
int all_ports(int (*one)(SDMDevice*, const UserEdcOptions&), bool update, const char* summary) {
  constexpr const char* kNoHba = "No compatible HBA(s) found in current system !";
  SDMDeviceList* list = GetMyDeviceList();
  const zvcli::XmlEmitters& emit = zvcli::xml_emitters();
  if (list == nullptr || list->count == 0) {
    if (text_mode())
      tcfxPrint(kNoHba);
    else
      emit.status_message(1, kNoHba, 0, 1, 1);
    return 8;
  }
  if (!text_mode()) emit.main_header();
  int successes = 0;
  int asked = 0;
  bool failure = false;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    if (isVirtualPortHBA(d) != 0 || isFCOeHBA(d) != 0 || isVitesseEDCUpdateSupported(d) == 0) continue;
    if (update) {
      const int option = CheckPortUpdateOption(d, 0);
      if (option != kUpdateFirstOfFirstPair && option != kUpdateFirstOfLaterPair) continue;
    }
    ++asked;
    const UserEdcOptions* options = GetUserEdcInputs();
    if (options == nullptr) {
      if (text_mode())
        tcfxPrint("Option is currently disabled!");
      else
        emit.status_message(1, "Option is currently disabled!", 0, 1, 1);
      failure = true;
      break;
    }
    const int rc = one(d, *options);
    if (rc == 0)
      ++successes;
    else if (rc != 286 && rc != 434)
      failure = true;
  }
  if (asked == 0) {
    if (text_mode())
      tcfxPrint(kNoHba);
    else
      emit.status_message(1, kNoHba, 0, 0, 1);
    return 8;
  }
  if (!text_mode()) {
    const int reboot = update && successes > 0 ? 1 : 0;
    if (failure) {
      char text[160];
      std::snprintf(text, sizeof text, summary, successes, asked);
      emit.status_message(1, text, reboot, 0, 1);
    } else {
      emit.status_message(0, nullptr, reboot, 0, 1);
    }
  }
  // A port that failed fails the command, also when others succeeded.
  return failure ? 34 : 0;
}

}  // namespace

int UpdateEDCChipsetAllHBAs(void) {
  return all_ports(
      [](SDMDevice* d, const UserEdcOptions& o) { return UpdateAdapterEDCChipset(d, o.DevAddr, o.FileName, o.FileSize); },
      true, "Unable to update edc firmware to all HBAs (%d of %d completed)!");
}

int DisplayAdapterEDCChipsetVersion(SDMDevice* device, std::uint16_t devAddr) {
  char message[256] = {};
  open_xml(device);
  int result = port_checks(device, message, sizeof message);
  if (result == 0) {
    const int instance = static_cast<int>(device->DeviceNumber);
    if (text_mode()) line_print("HBA instance %d: Querying Vitesse edc firmware version, please wait...", instance);
    const struct {
      std::uint16_t address;
      const char* shown;
      const char* attribute;
    } versions[] = {{0x37, "Version -> B: %02x.%02x", "VersionB"}, {0x01, "Version -> A: %02x.%02x", "VersionA"}};
    std::string read;
    for (const auto& v : versions) {
      std::uint8_t bytes[2] = {};
      if (text_mode())
        line_print("Read Version: %hx %hx %x %x", v.address, static_cast<unsigned short>(bytes[0]), 2u, 0xC000u);
      const SDMGT_STATUS st = read_step(device, devAddr, bytes, 2, v.address, 0xC000);
      if (st != 0) {
        std::snprintf(message, sizeof message,
                      "HBA instance %d: Failed to read Vitesse edc firmware version: error 0x%x (%s)", instance,
                      static_cast<unsigned>(st), SDGetErrorString(st));
        result = 439;
        break;
      }
      if (text_mode()) line_print(v.shown, bytes[0], bytes[1]);
      char attribute[48];
      std::snprintf(attribute, sizeof attribute, " %s=\"%02x.%02x\"", v.attribute, bytes[0], bytes[1]);
      read += attribute;
    }
    // The document says what the text shows: the versions read.
    if (result == 0 && !text_mode()) tcfxPrint(("\t\t<EDCFirmwareVersion" + read + " />").c_str());
    if (result == 0 && text_mode())
      std::snprintf(message, sizeof message, "HBA instance %d:Read edc firmware version completed successfully.",
                    instance);
  }
  FreeEdcFirmwareBuffer();
  return report(result, message, Effect::kNone);
}

int DisplayAdapterEDCChipsetStatus(SDMDevice* device, std::uint16_t devAddr) {
  char message[256] = {};
  open_xml(device);
  int result = port_checks(device, message, sizeof message);
  if (result == 0) {
    const int instance = static_cast<int>(device->DeviceNumber);
    if (text_mode()) line_print("HBA instance %d: Querying Vitesse edc firmware status, please wait...", instance);
    std::uint8_t status[3] = {};
    dump(status, 3);
    for (int attempt = 0; attempt < 2; ++attempt) {
      const SDMGT_STATUS st = SDReadSFPData(handle_of(device), 0, devAddr, status, 3, 0, 0x8000, nullptr);
      if (st != 0) {
        std::snprintf(message, sizeof message,
                      "HBA instance %d: Failed to read Vitesse edc firmware status: error 0x%x (%s)", instance,
                      static_cast<unsigned>(st), SDGetErrorString(st));
        result = 440;
        break;
      }
      if (status[0] == 0) break;
      OSSMSleep(100);
    }
    if (result == 0 && status[0] != 0) {
      std::snprintf(message, sizeof message, "Status error count is nonzero  %x (%x %x)!", status[0], status[1],
                    status[2]);
      result = 435;
    } else if (result == 0 && text_mode()) {
      std::snprintf(message, sizeof message, "Status => %x (%x %x)", status[0], status[1], status[2]);
    }
    // The document says what the text shows: the status bytes read.
    if (result != 440 && !text_mode())
      line_print("\t\t<EDCFirmwareStatus ErrorCount=\"%x\" Byte1=\"%x\" Byte2=\"%x\" />", status[0], status[1], status[2]);
  }
  FreeEdcFirmwareBuffer();
  return report(result, message, Effect::kNone);
}

int DisplayEDCChipsetVersiontAllHBAs(void) {
  return all_ports([](SDMDevice* d, const UserEdcOptions& o) { return DisplayAdapterEDCChipsetVersion(d, o.DevAddr); },
                   false, "Unable to update Flash to all HBAs (%d of %d completed)!");
}

int DisplayEDCChipsetStatusAllHBAs(void) {
  return all_ports([](SDMDevice* d, const UserEdcOptions& o) { return DisplayAdapterEDCChipsetStatus(d, o.DevAddr); },
                   false, "Unable to update Flash to all HBAs (%d of %d completed)!");
}

// ---- the stand-alone converter

void writebin(std::FILE* out, const std::uint8_t* block) {
  if (out == nullptr || block == nullptr) return;
  if (std::fwrite(block, 1, kBlock, out) != static_cast<std::size_t>(kBlock))
    tcfxDiagnosticsPrint("Failed to write record to file\n");
}

void display(const std::uint8_t* block, int count, int flush) {
  if (block == nullptr) return;
  std::string text;
  char piece[32];
  for (int i = 0; i < count; ++i) {
    const int k = count - 1 - i;
    if (k > 65) text += " ";
    if (k == 64) text += " -> ";
    if (k == 32) {
      std::snprintf(piece, sizeof piece, "\n%12s", flush != 0 ? "* " : "");
      text += piece;
    }
    if (k == 0) text += " += ";
    std::snprintf(piece, sizeof piece, "%02X", block[i]);
    text += piece;
  }
  text += "\n";
  tcfxDiagnosticsPrint(text.c_str());
}

void parsefile(std::FILE* out, std::FILE* in) {
  if (in == nullptr) return;
  zvedc::reset_builder();
  std::uint8_t block[kBlock] = {};
  int count = 0;
  int flush = 0;
  char line[1024];
  while (flush != 0 || std::fgets(line, sizeof line, in) != nullptr) {
    const int rc = parseline(line, block + count, &count, &flush);
    // A bad line is skipped; a flush pending on it is not retried forever.
    if (rc != 0) flush = 0;
    if (count >= kBlock) {
      display(block, kBlock, flush);
      writebin(out, block);
      count = 0;
    }
  }
  tcfxDiagnosticsPrint("-\n");
}

}  // extern "C"
