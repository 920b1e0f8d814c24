// NOVRAM programming: a fresh NVRAM built from the adapter's installed
// template with the serial number, multi-port mark and date-code flag of the
// programming options, and the edits of an image's port and node names.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/templatetext.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "core/ossimpl.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/list/modelpred.h"
#include "sdmapi.h"
#include "settings/bootdevice.h"
#include "settings/savenvram.h"
#include "settings/updatenvram.h"
#include "targets/report.h"

extern "C" {
// Last six characters of the checked serial, the letter in the case it was typed.
// validateSerialNumber writes it and load_modified hands a copy to the NVRAM build, so validation
// has to run first; otherwise the build gets an empty serial.
char serialNumber[32] = "";
}

namespace {

constexpr int kNoDevice = 8;
constexpr int kNoTemplate = 84;
constexpr int kNoMemory = 115;
constexpr int kUnknownOption = 60;
// 2097152, one past the largest number that fits the 21 bits updateNOVRAMBuffer stores: five in
// name[5] and eight each in name[7] and name[6].
constexpr std::uint32_t kSerialLimit = 0x200000;

int port_name_at(const SDMDevice* d) { return CoreGetKXCType(d) < 8 ? 18 : 20; }

}  // namespace

extern "C" {

// Compares without regard to case against both name and alias, and sets each entry that matches
// instead of stopping at the first. A null or unmatched name gives 60.
int addOptionForProgrammingNOVRAM(const char* name, int value) {
  if (name == nullptr) return kUnknownOption;
  bool matched = false;
  for (NOVRAMProgOption& o : NOVRAMProgOptionTable)
    if (strcasecmp(o.name, name) == 0 || strcasecmp(o.alias, name) == 0) {
      o.value = value;
      matched = true;
    }
  return matched ? 0 : kUnknownOption;
}

// Works in the caller's buffer, which must be writable: serial[7] ends up as a small number, so
// the text cannot be printed or validated again afterwards. Null gives -1 and a refused serial 1
// to 5 by the check that failed; an accepted one leaves its results in the SN and DC options.
int validateSerialNumber(char* serial) {
  if (serial == nullptr) return -1;
  const std::size_t len = strnlen(serial, 32);
  if (len < 13) {
    TCLILogMessage(100, "validateSerialNumber: Missing digits Serial Number!");
    return 1;
  }
  if (len > 13) {
    TCLILogMessage(100, "validateSerialNumber: Serial Number must be a 13 characters!");
    return 2;
  }
  // Must come before the letter is lowered and then replaced by its index, or the saved text would
  // lose its first character.
  std::snprintf(serialNumber, sizeof serialNumber, "%.6s", serial + 7);
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(serial[7])));
  serial[7] = letter;
  if (letter < 'a' || letter > 'u') {
    TCLILogMessage(100, "validateSerialNumber: Serial Number must be between a00000 - u97151");
    return 3;
  }
  const std::uint32_t index = static_cast<std::uint32_t>(letter - 'a');
  serial[7] = static_cast<char>(index);
  std::uint32_t number = 0;
  for (int i = 8; i < 13; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(serial[i]))) {
      TCLILogMessage(100, "validateSerialNumber: The last 5 characters must be numberic values");
      return 4;
    }
    number = number * 10 + static_cast<std::uint32_t>(serial[i] - '0');
  }
  // b00012 gives 1 * 100000 + 12 = 100012. u97151 gives 2097151 and passes, while u97152 equals
  // the limit and is refused.
  const std::uint32_t value = index * 100000 + number;
  if (value >= kSerialLimit) {
    TCLILogMessage(100, "validateSerialNumber: Serial Number must be less then u97152");
    return 5;
  }
  addOptionForProgrammingNOVRAM("SN", static_cast<int>(value));
  int dateCode = 0;
  // Reads the digits from the fourth character on. serial[7] now holds 0 to 20, which is no digit
  // character, so at most four are taken: 0525 there gives 525.
  for (int i = 3; i < 13 && std::isdigit(static_cast<unsigned char>(serial[i])); ++i)
    dateCode = dateCode * 10 + (serial[i] - '0');
  return addOptionForProgrammingNOVRAM("DC", dateCode);
}

}  // extern "C"

namespace {

// The programming of one port from its adapter's template, whose path goes
// into path (pathSize bytes) once found, for the refusal to name.
int load_modified(SDMDevice* d, int mode, char* path, std::size_t pathSize) {
  TCLILogMessage(100, "loadModifiedNVRAMToHBA: mode %d", mode);
  if (d == nullptr || isAdapterSupported(d, nullptr) <= 0) return kNoDevice;
  const int handle = static_cast<int>(d->DeviceHandle);
  // The subsystem IDs in the port's current NVRAM select the template, so the port's present
  // contents decide which file is used.
  const auto vendor =
      static_cast<std::uint16_t>(SDGetVariableValue(handle, d->DeviceCurrentNVRAM, NVRAMVarSubSystemVendorID1));
  const auto product =
      static_cast<std::uint16_t>(SDGetVariableValue(handle, d->DeviceCurrentNVRAM, NVRAMVarSubSystemDeviceID1));
  const int size = CoreGetKXCType(d) < 8 ? 256 : 512;
  if (FindNVRAMDir(d, path, static_cast<int>(pathSize), product, vendor) != 0) {
    TCLILogMessage(100,
                   "loadModifiedNVRAMToHBA: Unable to find the matched NVRAM template file for SSDID=0x%04X, "
                   "SSVID=0x%04X",
                   product, vendor);
    return kNoTemplate;
  }
  int fileSize = 0;
  if (const int rc = zvcore::bounded_file_size(path, zvcore::kLargestNvramFile, &fileSize); rc != 0) return rc;
  std::uint8_t image[512] = {};
  char serial[32];
  std::snprintf(serial, sizeof serial, "%s", serialNumber);
  if (const int rc = updateNvramBuffer(d, path, serial, image, size, 1, 0); rc != 0) return rc;
  char model[48] = "";
  zvtargets::shown_model(d, model);
  char line[128];
  std::snprintf(line, sizeof line, "Updating HBA Parameters on HBA instance %d - %8s. Please wait...",
                static_cast<int>(d->DeviceNumber), model);
  if (!bXmlOutPut) tcfxPrint(line);
  const bool boots = IsConfigureToBootFromSAN(d) == 1;
  // The argument runs against the function's name: 0 goes with a needed reboot, as in the global
  // NVRAM update, which passes 0 just before reporting one.
  SetRebootRequired(boots ? 0 : 1);
  return updateNVRam(d, image, size, 1, boots ? 1 : 0);
}

}  // namespace

extern "C" {

// Same programming without the closing message: the caller gets only the code, and the template
// path is dropped.
int loadModifiedNVRAMToHBA(SDMDevice* d, int mode) {
  char path[zvcore::kPathMax] = "";
  return load_modified(d, mode, path, sizeof path);
}

int programAdapterNOVRAM(SDMDevice* d, int mode) {
  if (d == nullptr) {
    zvtargets::report("No compatible HBA(s) found in current system !");
    return kNoDevice;
  }
  // Stays empty until load_modified has looked for the template; the message for code 15 needs it.
  char path[zvcore::kPathMax] = "";
  const int rc = load_modified(d, mode, path, sizeof path);
  const unsigned long instance = d->DeviceNumber;
  char model[48] = "";
  zvtargets::shown_model(d, model);
  char message[zvcore::kPathMax + 192];
  // The codes of the size check, the build and the write all arrive here as one number. 8 and 84
  // have no case of their own and get the default text.
  switch (rc) {
    case 0: NvramUpdateCompleteMessage(static_cast<long>(instance), message, sizeof message); break;
    case 81:
    case kNvramSavedNotReset:
      // Written, not confirmed: said as such.
      NvramSavedMessage(rc, static_cast<long>(instance), message, sizeof message);
      break;
    case 1: std::snprintf(message, sizeof message, "Cannot open default/template file!"); break;
    case 2: std::snprintf(message, sizeof message, "Cannot read default/template file!"); break;
    case 5:
      std::snprintf(message, sizeof message,
                    "Incorrect file detected. Please select different NVRAM file for this HBA (Instance %d - %s)!",
                    static_cast<int>(instance), model);
      break;
    case 13: std::snprintf(message, sizeof message, "NVRAM file must be 256 or 512 bytes!"); break;
    // An item of the template its field cannot hold: the template's line.
    case 15:
      std::snprintf(message, sizeof message, "Selected file (%s) appears to have invalid data!%s", path,
                    zvtemplate::refusal_note().c_str());
      break;
    case kNoMemory: std::snprintf(message, sizeof message, "Unable to allocate memory!"); break;
    default:
      std::snprintf(message, sizeof message, "Failed to program HBA parameters (Instance %lu)!", instance);
      break;
  }
  if (bXmlOutPut)
    XML_EmitStatusMessage(rc == 0 ? 0 : 1, rc == 0 ? nullptr : message, rc == 0 && IsNoRebootRequired() != 1 ? 1 : 0,
                          1, 1);
  else
    tcfxPrint(message);
  return rc;
}

// Stores the serial in the last three bytes of the port name, low byte before middle byte. 100012
// is 0x186AC, so name[5] takes 0x01 in its low five bits, name[6] 0xAC and name[7] 0x86.
int updateNOVRAMBuffer(SDMDevice* d, std::uint8_t* image, std::uint32_t serial, std::int32_t dateCode) {
  if (d == nullptr || image == nullptr) return kNoDevice;
  std::uint8_t* name = image + port_name_at(d);
  std::uint8_t multiPort = 0;
  // Read by position, so the multi-port option must stay the second entry of the table. When it is
  // off, name[1] keeps its value, but bit 5 of name[5] is cleared because that byte is rewritten
  // whole.
  if (NOVRAMProgOptionTable[1].value != 0) {
    name[1] = 1;
    multiPort = 1;
  }
  // 525 to 9699 set bit 7 and 524 does not. With serial 100012, name[5] becomes 0x81, or 0xA1 on a
  // multi-port adapter.
  const std::uint8_t dateBit = dateCode > 524 && dateCode <= 9699 ? 1 : 0;
  name[5] = static_cast<std::uint8_t>(((serial >> 16) & 0x1F) | multiPort << 5 | dateBit << 7);
  name[6] = static_cast<std::uint8_t>(serial & 0xFF);
  name[7] = static_cast<std::uint8_t>((serial >> 8) & 0xFF);
  return 0;
}

// Both names must hold eight bytes. The port name is written in each case, the node name only if
// the port's initial NVRAM has bit 0x40 set in byte 10.
int UpdateNVRAMPortNameAndNodeName(SDMDevice* d, std::uint8_t* image, const std::uint8_t* nodeName,
                                   const std::uint8_t* portName) {
  if (d == nullptr || image == nullptr || nodeName == nullptr || portName == nullptr) return kNoDevice;
  const int handle = static_cast<int>(d->DeviceHandle);
  for (int i = 0; i < 8; ++i)
    SDSetVariableValue(handle, image, static_cast<EnumNVRAMVar>(NVRAMVarPortName0 + i), portName[i]);
  // Only this bit comes from the initial image. 0x45 with an initial 0x02 becomes 0x05, and the
  // node name is then left alone.
  image[10] = static_cast<std::uint8_t>((image[10] & ~0x40) | (d->DeviceInitialNVRAM[10] & 0x40));
  if ((image[10] & 0x40) != 0)
    for (int i = 0; i < 8; ++i)
      SDSetVariableValue(handle, image, static_cast<EnumNVRAMVar>(NVRAMVarNodeName0 + i), nodeName[i]);
  return 0;
}

}  // extern "C"
