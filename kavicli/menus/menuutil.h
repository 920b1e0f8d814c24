#pragma once
// What the menus of this folder share: the banner, the choice prompt with its
// end-of-input rule, the texts a port row is made of, and the owner of a
// selection menu's item array and label buffers.
#include <cstdarg>
#include <cstdint>
#include <vector>

#include "menus/buildmenu.h"

struct SDMDevice;

namespace zvmenus {

inline constexpr const char* kSourceUnit = "common/src/buildmenu";
// Label buffers of the selection menus.
inline constexpr int kText = 512;
inline constexpr int kSmall = 32;

// The banner and the title.
void banner(const char* title);
// The choice prompt; at the end of standard input it answers 0, so every
// loop unwinds as if the user went back to the main menu.
int read_choice(std::int32_t* choice);
bool input_ended();
// "Error: Invalid selection!" and a line feed.
void invalid_selection();
// The note prompt that closes most screens, after "\n\n".
void note_prompt();

// printf into a buffer of size bytes after what it holds; cut, never overrun.
void append(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void vappend(char* buffer, int size, const char* format, std::va_list args);

// The display model text: the model without white space, "-S" for Sun
// adapters, then suffix; cut to fit 32 bytes.
void model_text(const SDMDevice* device, char* out, const char* suffix = nullptr);
// The virtual port id of a virtual port, else the port index.
int port_number(const SDMDevice* device);

// What one port row is made of.
struct PortFacts {
  SDMDevice* device = nullptr;
  int number = 0;
  bool is_virtual = false;
  bool fcoe = false;
  bool starts_group = false;
  char model[kSmall] = {};
  char header[kSmall + 16] = {};
  char state[kSmall] = {};
  char serial[kSmall] = {};
};

// Works the facts of the next port out; previous holds the serial number of
// the row before (empty for the first) and takes this one's.
void port_facts(SDMDevice* device, PortFacts& facts, char* previous, const char* model_suffix = nullptr);

// The row formats of a port, bounded to kText. Numbered lines take the row
// number; the unselectable ones have none.
void numbered_line(char* out, long row, const PortFacts& facts);
void unselectable_line(char* out, const PortFacts& facts);
// The FCoE engine forms.
void fcoe_numbered_line(char* out, long row, bool starts);

// The ports of the engine's device list, at most its count.
std::vector<SDMDevice*> listed_ports();

// A selection menu's item array and every buffer it owns, freed when the
// object goes (on every return path, failures included).
class OwnedMenu {
 public:
  explicit OwnedMenu(const char* name) : name_(name) {}
  ~OwnedMenu();
  OwnedMenu(const OwnedMenu&) = delete;
  OwnedMenu& operator=(const OwnedMenu&) = delete;
  // False (logged with the unit's name) when the array cannot be allocated.
  bool allocate(int entries, int level = 3, const char* unit = kSourceUnit);
  // A zeroed 512-byte buffer owned by the menu, or null.
  char* text();
  // A zeroed record of size bytes owned by the menu, or null.
  void* record(int size);
  // Entry 0 of every selection menu: the main menu's fixed row 0.
  void set_entry0();
  MenuItem* items() const { return items_; }
  int entries() const { return entries_; }

 private:
  const char* name_;
  MenuItem* items_ = nullptr;
  int entries_ = 0;
  std::vector<char*> owned_;
};

}  // namespace zvmenus
