// Helpers shared by the menus of this folder (see menuutil.h).
#include "menus/menuutil.h"

#include <cstdio>
#include <cstring>

#include "cli/interactive.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/utils.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "targets/geninfo.h"

namespace zvmenus {

void banner(const char* title) {
  std::printf("\n\t%s\n\n\tv%d.%d.%d Build %d %s\n\n", "Zelvor FCAPI", 2, 2, 0, 0, "");
  // A null title is turned into empty text, because passing null for %s is undefined.
  std::printf("    %s\n", title != nullptr ? title : "");
  std::printf("\n");
}

// A read error (a terminal that went away, a folder given as input) ends the
// input as surely as its end: asking again would only fail again.
bool input_ended() { return std::feof(stdin) != 0 || std::ferror(stdin) != 0; }

int read_choice(std::int32_t* choice) {
  // At the end of input the prompt answers 0 itself.
  return TCFX_GetMenuUserInput(choice);
}

void invalid_selection() { std::printf("%s\n", "Error: Invalid selection!"); }

void note_prompt() {
  std::printf("\n\n\t%s", "Note: 0 to return to Main Menu\n\tEnter Selection: ");
  // The prompt ends without a line feed, so it could stay in the buffer while the program already
  // waits for input.
  std::fflush(stdout);
}

// Finds the end of the present text and prints behind it. The search is limited to size, so a
// buffer without a terminator is not read beyond its end.
void vappend(char* buffer, int size, const char* format, std::va_list args) {
  const std::size_t used = strnlen(buffer, static_cast<std::size_t>(size));
  // Nothing fits once the terminator is the last byte left. With size 32, 31 characters give 32 >=
  // 32 and the call does nothing; with 30 there is room for one more character.
  if (used + 1 >= static_cast<std::size_t>(size)) return;
  std::vsnprintf(buffer + used, static_cast<std::size_t>(size) - used, format, args);
}

void append(char* buffer, int size, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  vappend(buffer, size, format, args);
  va_end(args);
}

// out must hold kSmall bytes whatever the caller declares, since that size is used for each write.
// A null device yields empty text.
void model_text(const SDMDevice* device, char* out, const char* suffix) {
  out[0] = '\0';
  if (device == nullptr) return;
  // One byte more than the field and zeroed, so a model that fills its field completely is still
  // terminated for the strip.
  char raw[sizeof device->DeviceNodeProperty.Model + 1] = {};
  std::memcpy(raw, device->DeviceNodeProperty.Model, sizeof device->DeviceNodeProperty.Model);
  // Room for the stripped text and what the strip itself may add.
  char stripped[sizeof raw + 16] = {};
  StripEndWhiteSpace(raw, stripped);
  std::snprintf(out, kSmall, "%s", stripped);
  // The search keeps the mark from being added twice when the stored model already has it. It runs
  // on the cut text, and once 31 characters are used neither the mark nor the suffix finds room.
  if (isSUNHBA(device) && std::strstr(out, "-S") == nullptr) append(out, kSmall, "-S");
  if (suffix != nullptr) append(out, kSmall, "%s", suffix);
}

// The virtual port id is reduced to 16 bits before it becomes an int, so the result on that branch
// lies between 0 and 65535.
int port_number(const SDMDevice* device) {
  return isVirtualPortHBA(device) ? static_cast<std::uint16_t>(GetVirtualPortID(device)) : GetPortIndex(device);
}

// Must be called in display order with the same previous buffer of kSmall bytes, as the grouping
// compares each port with the one before. Old contents of facts are dropped first.
void port_facts(SDMDevice* device, PortFacts& facts, char* previous, const char* model_suffix) {
  facts = PortFacts{};
  facts.device = device;
  facts.is_virtual = isVirtualPortHBA(device) != 0;
  facts.fcoe = isFCOeHBA(device) != 0;
  facts.number = port_number(device);
  model_text(device, facts.model, model_suffix);
  // Cannot be cut: "HBA Model " is 10 characters, the model at most 31 and the terminator 1, so 42
  // of the 48 bytes are used.
  std::snprintf(facts.header, sizeof facts.header, "%s Model %s", facts.fcoe ? "CNA" : "HBA", facts.model);
  GetHBADevicePortStatus(device);
  GetAdapterStatus(device, facts.state, kSmall);
  // Fetched into a larger buffer and then shortened to the 31 characters a row keeps.
  char serial[256] = {};
  GetAdapterSerialNo(device, serial);
  std::snprintf(facts.serial, sizeof facts.serial, "%s", serial);
  // Compared before previous is overwritten. Both sides are cut to the same length, so long
  // serials still match. Serials A, A, B give true, false, true, which puts the two ports of A
  // under one heading.
  facts.starts_group = striscmp(previous, facts.serial) != 0;
  std::snprintf(previous, kSmall, "%s", facts.serial);
}

namespace {

const std::uint8_t* wwpn(const PortFacts& f) { return f.device->DevicePortProperty.WWN; }

}  // namespace

// A row that starts a group begins with a line feed and deeper indentation, which sets the
// adapters apart. The row number is the one the user types, while facts.number is the port's own.
void numbered_line(char* out, long row, const PortFacts& f) {
  const std::uint8_t* w = wwpn(f);
  const long n = f.number;
  if (f.is_virtual)
    std::snprintf(out, kText, "%s%2ld: vPort %2ld: WWPN: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X ",
                  f.starts_group ? "\n     " : " ", row, n, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  else if (f.starts_group)
    std::snprintf(out, kText, "\n     %2ld: Port  %2ld: WWPN: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X ", row, n, w[0],
                  w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  else
    std::snprintf(out, kText, " %2ld: Port  %ld: WWPN: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X ", row, n, w[0], w[1],
                  w[2], w[3], w[4], w[5], w[6], w[7]);
}

// Blanks stand where the row number would be, so the port text stays aligned while the user sees
// that there is nothing to type.
void unselectable_line(char* out, const PortFacts& f) {
  const std::uint8_t* w = wwpn(f);
  if (f.is_virtual)
    std::snprintf(out, kText, "%s     vPort %2d: WWPN: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X ",
                  f.starts_group ? "\n    " : "", f.number, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
  else
    std::snprintf(out, kText, "%s     Port  %2ld: WWPN: %02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X ",
                  f.starts_group ? "\n    " : "", static_cast<long>(f.number), w[0], w[1], w[2], w[3], w[4], w[5],
                  w[6], w[7]);
}

void fcoe_numbered_line(char* out, long row, bool starts) {
  if (starts)
    std::snprintf(out, kText, "\n     %2ld: FCoE Engine ", row);
  else
    std::snprintf(out, kText, " %2d: FCoE Engine ", static_cast<int>(row));
}

// Yields an empty vector without a device list. The pointers are borrowed from that list, so the
// vector is good only as long as the devices in it exist.
std::vector<SDMDevice*> listed_ports() {
  std::vector<SDMDevice*> out;
  const SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr) return out;
  for (SDMDevice* d = list->firstDevice; d != nullptr && out.size() < list->count; d = d->next) out.push_back(d);
  return out;
}

// Labels given as string literals were never put in owned_, so they are not freed here. The array
// goes last and may be null when allocate failed or was not called.
OwnedMenu::~OwnedMenu() {
  for (char* p : owned_) {
    TCLIMenuLogMessage(100, "Freeing allocated memory.\n");
    CoreFree(p);
  }
  if (items_ != nullptr) CoreFree(items_);
}

// Call it once per object and with at least one entry, as entry 0 is filled at once. The memory is
// zeroed, so an entry not yet filled has neither label nor handler.
bool OwnedMenu::allocate(int entries, int level, const char* unit) {
  items_ = static_cast<MenuItem*>(CoreZMalloc(static_cast<int>(sizeof(MenuItem)) * entries));
  if (items_ == nullptr) {
    TCLIMenuLogMessage(level, "%s:  %d:  ERROR:  malloc failed!\n", unit, __LINE__);
    return false;
  }
  entries_ = entries;
  set_entry0();
  return true;
}

char* OwnedMenu::text() {
  auto* p = static_cast<char*>(CoreZMalloc(kText));
  if (p == nullptr) {
    TCLIMenuLogMessage(100, "%s: MALLOC failed!\n", name_);
    return nullptr;
  }
  owned_.push_back(p);
  return p;
}

// Records share the list of the text buffers and are freed as raw memory without a destructor, so
// a record type must not own anything itself.
void* OwnedMenu::record(int size) {
  auto* p = static_cast<char*>(CoreZMalloc(size));
  if (p == nullptr) {
    TCLIMenuLogMessage(100, "%s: MALLOC failed!\n", name_);
    return nullptr;
  }
  owned_.push_back(p);
  return p;
}

void OwnedMenu::set_entry0() {
  items_[0].label = MainMenuFixedContents[0].label;
  items_[0].handler = MainMenuFixedContents[0].handler;
}

}  // namespace zvmenus
