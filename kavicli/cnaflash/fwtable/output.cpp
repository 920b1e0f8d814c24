// Output rule, adapter texts, region reads and status messages of the
// firmware-area commands.
#include "cnaflash/fwtable/output.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cnaflash/fwarea/signatures.h"
#include "core/templatetext.h"
#include "core/corestruc.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "xml/xml.h"

namespace zvfwtable {

// The text is built in a 1024-byte stack buffer, and vsnprintf cuts anything longer to 1023
// characters plus the terminator, so a very long path shortens the message. Strings must be passed
// as c_str(), never as std::string objects.
std::string format(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  return text;
}

void error(const std::string& message) {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(1, message.c_str(), 0, 1, 1);
  else
    tcfxPrint(message.c_str());
}

// Each mode uses one of the two arguments: XML carries the reboot flag without the words, and text
// mode prints the words without the flag, so a hint about rebooting must be part of message.
void success(const std::string& message, int reboot) {
  if (bXmlOutPut != 0)
    zvcli::xml_emitters().status_message(0, nullptr, reboot, 1, 1);
  else
    tcfxPrint(message.c_str());
}

std::string model(const SDMDevice* device) {
  char text[64] = "";
  zvxml::display_model(device, text, sizeof text);
  return text;
}

std::string stored_model(const SDMDevice* device) {
  if (device == nullptr) return "";
  // One byte longer than the record's field and zero-filled, so the copy ends in a terminator even
  // when Model fills its whole field.
  char text[sizeof device->DeviceNodeProperty.Model + 1] = "";
  std::memcpy(text, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  return text;
}

std::string wwpn(const SDMDevice* d) {
  const std::uint8_t* w = d->DevicePortProperty.WWN;
  return format("%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
}

// These buffers come from CoreZMalloc and must go back through CoreFree; the default delete[] of
// unique_ptr would not match that allocator.
void Free::operator()(std::uint8_t* p) const {
  if (p != nullptr) CoreFree(p);
}

Buffer allocate(std::uint32_t size) {
  // CoreZMalloc takes an int, so a size above 0x7FFFFFFF would turn negative in the cast. Zero is
  // refused too, which makes read_region return 115 for an empty region when minSize is 0.
  if (size == 0 || size > 0x7FFFFFFFu) return Buffer(nullptr);
  return Buffer(static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size))));
}

int read_region(SDMDevice* device, int region, Buffer& out, std::uint32_t* size, std::uint32_t minSize) {
  std::uint32_t n = 0;
  int rc = GetOptionROMRegionSize(device, static_cast<std::uint32_t>(region), &n);
  if (rc != 0) return rc;
  // With a region of 0x100 bytes and a minSize of 0x1000, the buffer is 0x1000 bytes and its tail
  // keeps the zeros of the allocation.
  const std::uint32_t capacity = std::max(n, minSize);
  Buffer b = allocate(capacity);
  if (!b) return 115;
  rc = zv::optrom::region_data(device, b.get(), capacity, static_cast<std::uint32_t>(region), &n);
  if (rc != 0) return rc;
  // out and *size change only after a full read, so on failure the caller keeps what it had. The
  // move also frees any buffer that out held before.
  out = std::move(b);
  *size = n;
  return 0;
}

std::string write_failure(const char* table, const SDMDevice* device, std::uint32_t status) {
  return format("Unable to update %s of HBA %d. Error 0x%x (%s)!", table,
                device != nullptr ? static_cast<int>(device->DeviceNumber) : 0, status,
                SDGetErrorString(static_cast<SDMGT_STATUS>(status)));
}

// Works in two stages. The first switch looks for words belonging to the status, and some cases
// hold only for certain commands; those that don't match break out to the second switch, which
// gives the command's general failure. Status 20 has its own line for save_serdes, while for
// save_preload it ends as "Unable to save firmware preload settings".
std::string message(int rc, Cmd cmd, const SDMDevice* device, const char* path, int region) {
  const unsigned long instance = device != nullptr ? device->DeviceNumber : 0;
  const int inst = static_cast<int>(instance);
  const std::string m = model(device);
  // A null path becomes an empty string because printing a null pointer through %s is undefined.
  const char* file = path != nullptr ? path : "";
  // Decides the wording of status 35 only. For Cmd::region, region 19 gives "Incorrect input data
  // file", and another region number gives "Incorrect firmware serdes file".
  const bool serdes_wording = cmd == Cmd::update_serdes || cmd == Cmd::all_serdes ||
                              ((cmd == Cmd::all_preload || cmd == Cmd::region) && region != 19);
  switch (rc) {
    case 1: return "Cannot open default/template file!";
    case 2: return format("Unable to read file %s (Read error) !", file);
    case 5: return format("Incorrect data file (HBA Instance %lu - %s)!", instance, m.c_str());
    case 6:
      if (cmd == Cmd::save_serdes)
        return format("Incorrect firmware serdes file for HBA instance %lu - %s!", instance, m.c_str());
      return format("Input file (%s) has incorrect size!", file);
    case 7:
      // The serdes updates show the model as the record stores it, while the commands below show
      // the display form. all_preload and region match neither test and reach the general read
      // error.
      if (cmd == Cmd::update_serdes || cmd == Cmd::all_serdes)
        return format("Option is unsupported with selected HBA (Instance %d - %s)!", inst,
                      stored_model(device).c_str());
      if (cmd == Cmd::save_preload || cmd == Cmd::update_preload || cmd == Cmd::save_serdes || cmd == Cmd::jump)
        return format("This feature is not supported on this HBA (Instance %d - %s)!", inst, m.c_str());
      break;
    case 8:
      if (cmd == Cmd::update_serdes || cmd == Cmd::all_serdes) return "Unable to locate the specified HBA!";
      break;
    case 11:
      if (cmd == Cmd::save_serdes)
        return format("HBA ssdid (Instance %d - %s) does not match with the template used!", inst, m.c_str());
      return format("Incorrect file for HBA instance %lu - %s (ssvid or ssvid)!", instance, m.c_str());
    case 12:
      if (cmd == Cmd::update_preload)
        return format("Selected file has invalid data (%s)!%s", file, zvtemplate::refusal_note().c_str());
      break;
    case 13: return format("Selected file (%s) appears to be corrupted!", file);
    case 14: return format("Selected file has incorrect checksum (%s)!", file);
    case 15: return format("Selected file has invalid data (%s)!%s", file, zvtemplate::refusal_note().c_str());
    case 20:
      if (cmd == Cmd::save_serdes)
        return format("Flash save option is unsupported with this HBA (Instance %lu - %s)!", instance, m.c_str());
      break;
    case 35:
      if (serdes_wording)
        return format("Incorrect firmware serdes file for HBA instance %lu - %s!", instance, m.c_str());
      // save_serdes is left out of both wordings and ends with its general "Failed to save" line.
      if (cmd != Cmd::save_serdes)
        return format("Incorrect input data file for HBA instance %lu - %s !", instance, m.c_str());
      break;
    case 80: return format("Specified HBA serial number is invalid (HBA instance %lu)!", instance);
    case 115: return "Unable to allocate memory!";
    case 194:
      if (cmd == Cmd::save_preload || cmd == Cmd::update_preload || cmd == Cmd::jump)
        return format("Unable to find template file for HBA instance %lu - %s!", instance, m.c_str());
      break;
    case 354:
      if (cmd == Cmd::update_preload || cmd == Cmd::jump)
        return format("Incorrect input data file for HBA instance %lu - %s !", instance, m.c_str());
      break;
    default: break;
  }
  switch (cmd) {
    case Cmd::save_preload:
      return format("Unable to save firmware preload settings of HBA instance %lu to %s!", instance, file);
    case Cmd::save_serdes:
      return format("Failed to save current firmware serdes table of HBA instance %lu to %s!", instance, file);
    case Cmd::update_serdes:
      return format("Failed to update new firmware serdes table to HBA instance %lu - %s!", instance, m.c_str());
    // The status is shown in hexadecimal here, so 100 appears as 0x64.
    case Cmd::all_serdes: return write_failure("Serdes Table", device, static_cast<std::uint32_t>(rc));
    default: return format("Unable to read file %s (Read error) !", file);
  }
}

// The all-adapter file check's messages (status of GetFwPreloadVersionFromFile).
std::string file_check_message(int rc, int region, const SDMDevice* device, const char* path) {
  // Unlike message(), this needs a real device and a non-null path; both are used without a check.
  const unsigned long instance = device->DeviceNumber;
  const std::string m = model(device);
  switch (rc) {
    case 1: return format("Unable to open file '%s' for reading!", path);
    case 11: return format("Incorrect file for HBA instance %lu - %s (ssvid or ssvid)!", instance, m.c_str());
    case 12:
    case 15: return format("Selected file has invalid data (%s)!%s", path, zvtemplate::refusal_note().c_str());
    case 13: return format("Selected file (%s) appears to be corrupted!", path);
    case 14: return format("Selected file has incorrect checksum (%s)!", path);
    case 35:
      // For the preload region, 35 falls through and shares the words of 354.
      if (region != kFwAreaRegionPreload)
        return format("Incorrect firmware serdes file for HBA instance %lu - %s!", instance, m.c_str());
      [[fallthrough]];
    case 354: return format("Incorrect input data file for HBA instance %lu - %s !", instance, m.c_str());
    case 120: return "Option is currently disabled with this OS/driver!";
    case 353: return "Unable to read version from file!";
    default: return format("File validation return with error %d!", rc);
  }
}

// One string for the whole process, returned by reference so that a walk can clear it and
// adapter_outcome can set it. Text from an earlier walk stays until it is cleared.
std::string& walk_failure() {
  static std::string last;
  return last;
}

void end_all_adapters(int result) {
  // True when the command failed but no adapter left a message. With result 7 and a message kept
  // from an adapter, this is false and the kept words are used.
  const bool none = result != 0 && walk_failure().empty();
  if (bXmlOutPut == 0) {
    // Adapter failures were already printed as they happened, so text mode adds a line only when
    // there were none.
    if (none) tcfxPrint(kNoHba);
    return;
  }
  const zvcli::XmlEmitters& xml = zvcli::xml_emitters();
  if (result == 0)
    xml.status_message(0, nullptr, 1, 0, 0);
  else
    xml.status_message(1, none ? kNoHba : walk_failure().c_str(), 0, 0, 0);
  xml.main_footer();
}

void file_refused(int status, const std::string& message) {
  if (bXmlOutPut == 0) {
    tcfxPrint(message.c_str());
    return;
  }
  zvcli::xml_emitters().status_message(status != 0 ? 1 : 0, message.c_str(), 0, 0, 1);
}

void adapter_outcome(SDMDevice* device, int status, const std::string& message, int reboot) {
  // A later failure replaces an earlier one, but a success leaves it alone: if the first adapter
  // fails and the second succeeds, the first one's message is still there at the end.
  if (status != 0) walk_failure() = message;
  if (bXmlOutPut == 0) {
    tcfxPrint(message.c_str());
    return;
  }
  const zvcli::XmlEmitters& xml = zvcli::xml_emitters();
  // This call opens the adapter's element and the one with the null device closes it, so the
  // status has to be written between them.
  xml.hba_header_footer(device, 1, 0);
  if (status == 0)
    xml.status_message(0, nullptr, reboot, 0, 0);
  else
    xml.status_message(1, message.c_str(), 0, 0, 0);
  xml.hba_header_footer(nullptr, 0, 1);
}

int check_file(const char* path, bool print) {
  int size = 0;
  const int rc = zvcore::bounded_file_size(path != nullptr ? path : "", zvcore::kLargestDataFile, &size);
  if (rc == 1 && print) error(format("Unable to open file '%s' for reading!", path != nullptr ? path : ""));
  if (rc == 13 && print) error(format("Selected file (%s) appears to be corrupted!", path != nullptr ? path : ""));
  // Only 1 and 13 are passed on. Any other status of the size check comes back as 0, so a caller
  // can't read 0 as proof that the contents are good.
  return rc == 1 || rc == 13 ? rc : 0;
}

// Accepts 12 to 16 and everything from 18 up.
bool region_chip(int chip) { return chip >= 12 && chip != 17; }

int refuse_port(SDMDevice* device, ChipServed served) {
  // The null test must come first, since the later checks and their messages read the device.
  if (device == nullptr) {
    error("Unable to locate the specified HBA!");
    return 8;
  }
  if (isVirtualPortHBA(device) > 0) {
    error(format("Option is not available with virtual port HBA (%s)!", wwpn(device).c_str()));
    return 286;
  }
  if (!served(CoreGetKXCType(device))) {
    error(format("This feature is not supported on this HBA (Instance %d - %s)!",
                 static_cast<int>(device->DeviceNumber), model(device).c_str()));
    return 121;
  }
  return 0;
}

bool adapter_refused(SDMDevice* device, ChipServed served) {
  // The FCoE engine's entry is a function of a port listed already.
  if (isFCOeHBA(device) > 0) return true;
  // The chip is tested before the virtual port, the reverse of refuse_port, and the status is 7
  // where that function returns 121.
  if (!served(CoreGetKXCType(device))) {
    adapter_outcome(device, 7,
                    format("This feature is not supported on this HBA (Instance %d - %s)!",
                           static_cast<int>(device->DeviceNumber), model(device).c_str()),
                    0);
    return true;
  }
  if (isVirtualPortHBA(device) > 0) {
    adapter_outcome(device, 286, format("Option is not available with virtual port HBA (%s)!", wwpn(device).c_str()),
                    0);
    return true;
  }
  return false;
}

}  // namespace zvfwtable
