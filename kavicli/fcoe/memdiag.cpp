// The FCoE engine's memory diagnostics. The module keeps the last read so
// that a change and a write apply to what the engine held.
#include "fcoe/memdiag.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/cna/cna_common.h"
#include "fcmodel/devicedb.h"
#include "fcoe/answers.h"
#include "fcoe/engine.h"
#include "fcoe/menukit.h"
#include "xml/xml.h"

namespace {

using zvfcoe::status_line;

// This order is shared by kDefaults, UserConfig and the k indexes below:
// ValidateAlderDiagnosticsParamName returns a position in it, and ValidateAlderDiagParamValue
// picks its range check by that position. Reorder one and the others must follow.
constexpr const char* kLongNames[ZV_ALDER_DIAG_ENTRIES] = {"--Address", "--Size", "--Bytes", "--Offset"};
// The address has its top bit set, so it is stored as a negative int32 and cast back to uint32
// before use. Going through the signed type keeps the bit pattern 0x80000000 intact.
constexpr std::int32_t kDefaults[ZV_ALDER_DIAG_ENTRIES] = {static_cast<std::int32_t>(0x80000000u), 2048, 0xEF, 10};
enum { kAddress = 0, kSize = 1, kByte = 2, kOffset = 3 };

// The bytes kept from the last successful read, owned by this module. read_memory replaces them,
// ModifyAlderMemoryBuf changes one of them, and the write functions send them back.
std::uint8_t* g_ptrAlderBuf = nullptr;
// The number of bytes behind g_ptrAlderBuf, which bounds both the offset of a change and the
// length of a write. It starts at the default read size and then follows what the engine returned,
// which may be less than was asked for.
std::uint32_t g_iRetBufSize = 2048;

// An option is found by its Name or its Alias, ignoring case, so the menus can ask for "AD" or
// "DS" while a command line uses the long form.
bool matches(int index, const char* name) {
  return strcasecmp(name, UserConfig[index].Name) == 0 || strcasecmp(name, UserConfig[index].Alias) == 0;
}

// The memory request; the result holder, or null with *allocated false
// when the request itself could not be made.
const AlderMgtRecord* send(SDMDevice* device, std::uint16_t operation, std::uint32_t start, std::uint32_t count,
                           const std::uint8_t* data, std::uint32_t dataSize, bool* allocated) {
  // The request starts out zeroed, which is why a write without a source sends zero bytes: the
  // copy below is skipped and Data stays as allocated.
  auto* request = static_cast<AlderMgtRecord*>(CoreZMalloc(static_cast<int>(sizeof(AlderMgtRecord))));
  *allocated = request != nullptr;
  if (request == nullptr) return nullptr;
  request->iAdapter = device->DeviceNumber;
  request->iParam = INT_SC_ALDER_MANAGE_INFO;
  request->AlderManageInfo.Operation = operation;
  // The count goes out as given, while the copy below is bounded by the source, the 0x8000 limit
  // and the Data field. Callers with a source must therefore cut count to what the source holds
  // first.
  request->AlderManageInfo.TotalByteCount = count;
  request->AlderManageInfo.StartingAddr = start;
  if (data != nullptr)
    std::memcpy(request->AlderManageInfo.Data, data,
                std::min<std::uint32_t>({dataSize, ALDER_DIAG_MAX_SIZE, sizeof request->AlderManageInfo.Data}));
  const AlderMgtRecord* result = AlderManage(device, request);
  // The request is released before the result is looked at, so the result has to live in storage
  // of its own. Callers read from it and do not free it.
  CoreFree(request);
  return result;
}

// The failure lines of a request that did not come back; false when it did.
bool failed(const AlderMgtRecord* result, SDMDevice* device, const char* model, const char* what) {
  char text[512];
  const unsigned long instance = device->DeviceNumber;
  // A missing result and a nonzero Status are separate failures: the first has no code or text to
  // show, so it gets the general line naming the operation, while the second prints the engine's
  // code and ErrorText.
  if (result == nullptr) {
    std::snprintf(text, sizeof text, "Failed to run diagnostics %s memory on selected FCoE engine (Instance %lu - %s)!",
                  what, instance, model);
  } else if (result->AlderManageInfo.Status != 0) {
    std::snprintf(text, sizeof text,
                  "Command failed with error 0x%x (%s) on selected FCoE engine (Instance %lu - %s)!",
                  result->AlderManageInfo.Status, result->AlderManageInfo.ErrorText, instance, model);
  } else {
    return false;
  }
  status_line(text);
  return true;
}

// Reports a finished read or write. The text in done is a printf format that must take exactly one
// int, the instance number. In XML mode a success status replaces both the dump and that line.
void show_echo(const AlderMgtRecord* result, SDMDevice* device, const char* done) {
  // The count comes from the engine's answer, so it is capped before it decides how much of Data
  // is dumped.
  const std::uint32_t n = std::min<std::uint32_t>(result->AlderManageInfo.TotalByteCount, ALDER_DIAG_MAX_SIZE);
  if (bXmlOutPut) {
    XML_EmitStatusMessage(0, nullptr, 0, 1, 1);
    return;
  }
  HexDump(result->AlderManageInfo.Data, static_cast<int>(n));
  char text[128];
  std::snprintf(text, sizeof text, done, static_cast<int>(device->DeviceNumber));
  tcfxPrint(text);
}

// The Settings submenu: -3 back to the main menu, else back to the
// Diagnostics Menu.
int settings_menu(SDMDevice* device) {
  MenuItem items[5] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                       {"Edit Address ", nullptr, 1},
                       {"Edit Size", nullptr, 2},
                       {"Edit Buffer", nullptr, 3},
                       {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 4}};
  MenuInfo menu{};
  MENU_Init(&menu, 5, "Diagnostics", items);
  for (;;) {
    // The prompts change the settings table themselves and come back with the same code however
    // they end, so their results are not looked at and the submenu is shown again. When input
    // ends, the choice prompt answers 0, which leaves through the main menu case instead of
    // looping.
    switch (zvfcoe::choose(device, &menu)) {
      case 0: return TCFX_RETURN_TO_MAIN_MENU;
      case 1: AlderPromptAddressMenu(device); break;
      case 2: AlderPromptDataSizeMenu(device); break;
      case 3: AlderModifyMemoryBufferMenu(device); break;
      default: return TCFX_RETURN_TO_CURR_MENU;
    }
  }
}

// The read that keeps what the engine holds; echo false leaves the XML
// document to the command this read is a step of.
int read_memory(SDMDevice* device, std::uint32_t start, std::uint32_t size, bool echo) {
  if (device == nullptr) {
    status_line("Unable to find the specified FCoE engine!");
    return 8;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  bool allocated = false;
  const AlderMgtRecord* result = send(device, ALDER_OP_READ_MEM, start, size, nullptr, 0, &allocated);
  // Separates the two reasons for a null result: without a request nothing was sent and the answer
  // is 115, while a request that came back empty is an engine failure, 1118.
  if (!allocated) {
    status_line("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  if (failed(result, device, model, "read")) return 1118;
  const std::uint32_t n = std::min<std::uint32_t>(result->AlderManageInfo.TotalByteCount, ALDER_DIAG_MAX_SIZE);
  // At least one byte is allocated even when the engine returned none. The kept pointer is then
  // not null, so AlderWriteMemory can tell an empty read from no read at all, and g_iRetBufSize of
  // 0 makes ModifyAlderMemoryBuf refuse every offset.
  auto* copy = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(n == 0 ? 1 : n)));
  if (copy == nullptr) {
    status_line("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  std::memcpy(copy, result->AlderManageInfo.Data, n);
  // The old buffer is released once the new copy is complete. A read that fails at an earlier step
  // leaves the previous bytes and their size as they were, still matching each other.
  CoreFree(g_ptrAlderBuf);
  g_ptrAlderBuf = copy;
  g_iRetBufSize = n;
  // With echo false the dump still appears in plain text mode; the flag silences the XML status
  // alone.
  if (echo || !bXmlOutPut) show_echo(result, device, "Alder read memory completed (HBA Instance %d)");
  return 0;
}

}  // namespace

extern "C" {

// The working settings, shared by the menus and the command line. They start with the same values
// that InitializeUserConfigTable puts back.
UserParamEntry UserConfig[ZV_ALDER_DIAG_ENTRIES] = {
    {"AD", "--Address", static_cast<std::int32_t>(0x80000000u)},
    {"DS", "--Size", 2048},
    {"HD", "--Bytes", 0xEF},
    {"OS", "--Offset", 10},
};

// Puts the long names and default values back, undoing earlier AddUserConfig calls. The Alias
// fields are left alone. The returned pointer is the shared table itself, not a copy.
UserParamEntry* InitializeUserConfigTable(void) {
  for (int i = 0; i < ZV_ALDER_DIAG_ENTRIES; ++i) {
    std::snprintf(UserConfig[i].Name, sizeof UserConfig[i].Name, "%s", kLongNames[i]);
    UserConfig[i].Value = kDefaults[i];
  }
  return UserConfig;
}

// The result for an unknown name is -1, which an address of 0xFFFFFFFF also yields once stored as
// int32, so -1 by itself does not prove that the option is missing.
int RetrieveValueFromUserConfig(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < ZV_ALDER_DIAG_ENTRIES; ++i)
    if (matches(i, name)) return UserConfig[i].Value;
  return -1;
}

// Stores without any range check and ignores unknown names silently. Callers check first, through
// ValidateAlderDiagParamValue or in the prompt loops.
void AddUserConfig(const char* name, long value) {
  if (name == nullptr) return;
  for (int i = 0; i < ZV_ALDER_DIAG_ENTRIES; ++i) {
    if (!matches(i, name)) continue;
    // The table holds 32 bits. An address typed as 80000000 arrives as a negative long and is kept
    // with the same bits, which the log line shows in both decimal and hex.
    UserConfig[i].Value = static_cast<std::int32_t>(value);
    TCLILogMessage(100, "AddUserConfig: Added %s=%d (0x%x)", name, UserConfig[i].Value,
                   static_cast<unsigned>(UserConfig[i].Value));
  }
}

int ValidateAlderDiagnosticsParamName(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < ZV_ALDER_DIAG_ENTRIES; ++i)
    if (matches(i, name)) return i;
  return -1;
}

// Checks a value without storing it. The index must come from ValidateAlderDiagnosticsParamName,
// whose -1 for an unknown name is turned away here as well. An address has no range of its own and
// falls to the default case, which accepts it.
int ValidateAlderDiagParamValue(int index, const char* text) {
  if (text == nullptr || index < 0 || index >= ZV_ALDER_DIAG_ENTRIES) return -1;
  const long value = TrimHexString(text);
  switch (index) {
    case kSize:
      // A negative size would read as a huge count.
      if (value < 0 || value > ALDER_DIAG_MAX_SIZE) {
        TCLILogMessage(100, "ValidateAlderDiagParamValue: Invalid diagnostics size!");
        return 1125;
      }
      return 0;
    case kOffset:
      if (value < 0 || value > ALDER_DIAG_MAX_SIZE) {
        TCLILogMessage(100, "ValidateAlderDiagParamValue: Offset is out of range!");
        return 1122;
      }
      return 0;
    case kByte:
      // One byte is written: a wider value would be cut without a word.
      if (value < 0 || value > 0xFF) {
        TCLILogMessage(100, "ValidateAlderDiagParamValue: Invalid byte value!");
        return 1123;
      }
      return 0;
    default: return 0;
  }
}

// Combines the name lookup and the range check for one option and its text. Missing or empty
// arguments and unknown names all give -1; otherwise the code of the range check passes through,
// for example 1125 for a size of 32769.
int ParseAlderDiagnosticsUserInputs(const char* name, const char* text) {
  if (name == nullptr || text == nullptr || name[0] == '\0' || text[0] == '\0') return -1;
  const int index = ValidateAlderDiagnosticsParamName(name);
  if (index < 0) return -1;
  return ValidateAlderDiagParamValue(index, text);
}

int AlderReadMemory(SDMDevice* device, std::uint32_t start, std::uint32_t size) {
  return read_memory(device, start, size, true);
}

// Sends the bytes directly, without touching the kept buffer. With a source of 2048 bytes and a
// count of 4096, count becomes 2048; with a null source it stays 4096 and that many zero bytes are
// requested.
int AlderDiagnosticsWriteMemory(SDMDevice* device, const std::uint8_t* source, std::uint32_t sourceSize,
                                std::uint32_t start, std::uint32_t count) {
  if (device == nullptr) {
    status_line("Unable to find the specified FCoE engine!");
    return 8;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  // Bytes past what the source holds would reach the engine as zeros over
  // whatever it kept there.
  if (source != nullptr) count = std::min(count, sourceSize);
  bool allocated = false;
  const AlderMgtRecord* result = send(device, ALDER_OP_WRITE_MEM, start, count, source, sourceSize, &allocated);
  if (!allocated) {
    status_line("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  if (failed(result, device, model, "write")) return 1119;
  show_echo(result, device, "Alder write memory completed (HBA Instance %d)");
  return 0;
}

// The menu's write: it depends on an earlier AlderReadMemory in the same dialogue and sends that
// buffer with any changes made since. The start address is the current setting, not the one the
// bytes were read from.
int AlderWriteMemory(SDMDevice* device, std::uint32_t start, std::uint32_t count) {
  if (device == nullptr) {
    status_line("Unable to find the specified FCoE engine!");
    return 8;
  }
  // Nothing read means nothing to write back: zeros would overwrite the
  // engine's memory.
  if (g_ptrAlderBuf == nullptr) {
    char model[64] = "";
    zvcna::display_model(device, model, sizeof model);
    char text[256];
    std::snprintf(text, sizeof text, "Failed to run diagnostics write memory on selected FCoE engine (Instance %lu - %s)!",
                  static_cast<unsigned long>(device->DeviceNumber), model);
    status_line(text);
    return 1119;
  }
  return AlderDiagnosticsWriteMemory(device, g_ptrAlderBuf, g_iRetBufSize, start, count);
}

// Performs the whole cycle in one call and stops at the first step that fails, so a refused change
// writes nothing. With the default settings and modify set, 2048 bytes are read, byte 10 becomes
// 0xEF and the block goes back to the same address.
int AlderWriteMemoryCmdLine(SDMDevice* device, std::uint32_t start, std::uint32_t count, int modify) {
  if (device == nullptr) {
    status_line("Unable to find the specified FCoE engine!");
    return 8;
  }
  // One command, one document: the read and the change report only their
  // failures, the write the command's outcome.
  int rc = read_memory(device, start, count, false);
  if (rc != 0) return rc;
  if (modify != 0) {
    rc = ModifyAlderMemoryBuf(RetrieveValueFromUserConfig("HD"), RetrieveValueFromUserConfig("OS"));
    if (rc != 0) return rc;
  }
  // The size passed is what the read returned, so if the engine gave fewer bytes than count, the
  // write shrinks to match.
  return AlderDiagnosticsWriteMemory(device, g_ptrAlderBuf, g_iRetBufSize, start, count);
}

int ModifyAlderMemoryBuf(int value, int offset) {
  // The sign is tested before the cast, since a negative offset would turn into a huge unsigned
  // one and be reported for the wrong reason. With 2048 bytes kept, offset 2047 is accepted and
  // 2048 gives 1122.
  if (offset < 0 || static_cast<std::uint32_t>(offset) >= g_iRetBufSize) {
    char text[128];
    std::snprintf(text, sizeof text, "Offset is out of range (offset=0x%x, buffer size=0x%x)",
                  static_cast<unsigned>(offset), g_iRetBufSize);
    status_line(text);
    return 1122;
  }
  if (g_ptrAlderBuf == nullptr) {
    g_ptrAlderBuf = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(g_iRetBufSize)));
    if (g_ptrAlderBuf == nullptr) {
      status_line("Unable to allocate memory for temporary buffer!");
      return 115;
    }
  }
  g_ptrAlderBuf[offset] = static_cast<std::uint8_t>(value & 0xFF);
  return 0;
}

std::uint32_t GetAlderBufSize(void) { return g_iRetBufSize; }

// The pointer stays valid until the next successful read or FreeAlderMemoryBuf, both of which
// release the buffer.
const std::uint8_t* GetAlderMemoryBuf(void) { return g_ptrAlderBuf; }

void FreeAlderMemoryBuf(void) {
  TCLILogMessage(100, "FreeAlderMemoryBuf: Deallocating memory...");
  CoreFree(g_ptrAlderBuf);
  g_ptrAlderBuf = nullptr;
}

// Shows the menu once and turns the first and last items into the negative return codes. Results 1
// to 3 are commands that AlderDiagnosticsMenu carries out.
int BuildAlderDiagsMenu(SDMDevice* device) {
  MenuItem items[5] = {{"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
                       {"Settings", nullptr, 1},
                       {"Read", nullptr, 2},
                       {"Write", nullptr, 3},
                       {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 4}};
  MenuInfo menu{};
  MENU_Init(&menu, 5, "Diagnostics Menu", items);
  const int choice = zvfcoe::choose(device, &menu);
  if (choice == 0) return TCFX_RETURN_TO_MAIN_MENU;
  if (choice == 4) return TCFX_RETURN_TO_CURR_MENU;
  return choice;
}

int AlderDiagnosticsMenu(SDMDevice* device) {
  int rc = 0;
  while (rc != TCFX_RETURN_TO_MAIN_MENU && rc != TCFX_RETURN_TO_CURR_MENU) {
    rc = BuildAlderDiagsMenu(device);
    // The settings are fetched again after each choice, so edits made in the Settings submenu
    // apply to the next Read or Write.
    const auto start = static_cast<std::uint32_t>(RetrieveValueFromUserConfig("AD"));
    const auto size = static_cast<std::uint32_t>(RetrieveValueFromUserConfig("DS"));
    switch (rc) {
      case 1:
        // Only a return to the main menu is passed on. Any other way out of the submenu leaves rc
        // at 1, which keeps this loop running and shows the Diagnostics Menu again.
        if (settings_menu(device) == TCFX_RETURN_TO_MAIN_MENU) rc = TCFX_RETURN_TO_MAIN_MENU;
        break;
      case 2:
        AlderReadMemory(device, start, size);
        zvfcoe::wait_for_enter();
        break;
      case 3:
        AlderWriteMemory(device, start, size);
        zvfcoe::wait_for_enter();
        break;
      default: break;
    }
  }
  // What was read belongs to this dialogue only.
  FreeAlderMemoryBuf();
  return rc;
}

// Asks until a hexadecimal value is accepted, offering the current address as the default. If
// input ends after a rejected value, the stored address stays unchanged.
int AlderPromptAddressMenu(SDMDevice*) {
  const auto current = static_cast<std::uint32_t>(RetrieveValueFromUserConfig("AD"));
  for (;;) {
    std::printf("%s [0x%x]: 0x", "Enter Address ", current);
    std::fflush(stdout);
    std::uint32_t value = current;
    if (TCFX_GetDefaultMenuUserHexInput(&value, current, 9) == 0) {
      // The cast through int32 keeps the value inside the table's signed field: 0x80000000 becomes
      // -2147483648 and turns back into the same address when AlderDiagnosticsMenu casts it.
      AddUserConfig("AD", static_cast<long>(static_cast<std::int32_t>(value)));
      return TCFX_RETURN_TO_CURR_MENU;
    }
    std::printf("Invalid address (0x%x)!\n", value);
    if (zvfcoe::input_ended()) return TCFX_RETURN_TO_CURR_MENU;
  }
}

int AlderPromptDataSizeMenu(SDMDevice*) {
  const std::int32_t current = RetrieveValueFromUserConfig("DS");
  for (;;) {
    std::printf("%s [%d]: ", "Enter Size (0-32768) ", current);
    std::fflush(stdout);
    std::int32_t value = current;
    // Parsing and range are tested together, so both failures give the same message and another
    // try: 32768 is accepted, 32769 is not.
    if (TCFX_GetDefaultMenuUserInput(&value, current, 6) == 0 && value >= 0 && value <= ALDER_DIAG_MAX_SIZE) {
      AddUserConfig("DS", value);
      return TCFX_RETURN_TO_CURR_MENU;
    }
    std::printf("Data size value must be 0-32768!\n");
    if (zvfcoe::input_ended()) return TCFX_RETURN_TO_CURR_MENU;
  }
}

// Each round asks for a byte and an offset, stores both as the new defaults, and applies them to
// the kept buffer. The engine's memory does not change until Write is chosen.
int AlderModifyMemoryBufferMenu(SDMDevice*) {
  for (;;) {
    const auto byte = static_cast<std::uint32_t>(RetrieveValueFromUserConfig("HD"));
    std::uint32_t value = byte;
    for (;;) {
      std::printf("%s [0x%x]: 0x", "Modify Data (hexadecimal) ", byte);
      std::fflush(stdout);
      if (TCFX_GetDefaultMenuUserHexInput(&value, byte, 3) == 0) break;
      std::printf("Please enter a 2 bytes hexadecimal!\n");
      if (zvfcoe::input_ended()) return TCFX_RETURN_TO_CURR_MENU;
    }
    // The byte is stored before the offset is asked for, so it remains the new default even if
    // input ends at the offset prompt.
    AddUserConfig("HD", static_cast<long>(value));
    const auto offset = static_cast<std::uint32_t>(RetrieveValueFromUserConfig("OS"));
    std::uint32_t at = offset;
    for (;;) {
      std::printf("%s [0x%x]: 0x", "Go to offset (hexadecimal) ", offset);
      std::fflush(stdout);
      if (TCFX_GetDefaultMenuUserHexInput(&at, offset, 9) != 0) {
        std::printf("Invalid offset!\n");
      } else if (at > GetAlderBufSize()) {
        std::printf("Offset is out of range!\n");
      } else {
        break;
      }
      if (zvfcoe::input_ended()) return TCFX_RETURN_TO_CURR_MENU;
    }
    AddUserConfig("OS", static_cast<long>(at));
    ModifyAlderMemoryBuf(static_cast<int>(value), static_cast<int>(at));
    std::printf("\n\tContinue to edit buffer?\n\n\t1: Yes\n\t2: No\n\n\t\tEnter Selection: ");
    std::fflush(stdout);
    std::int32_t answer = 0;
    TCFX_GetMenuUserInput(&answer);
    // Anything but 2 starts another round, including an unreadable answer, which leaves the 0 set
    // above. The end of input has to be tested too, or the loop would keep asking with nobody to
    // answer.
    if (answer == 2 || zvfcoe::input_ended()) return TCFX_RETURN_TO_CURR_MENU;
  }
}

}  // extern "C"
