#pragma once
// What the target, LUN and boot device menus share: the row texts of a
// target (type word, identification texts, detail lines), the refresh of a
// target's discovery properties, the binding state of a target and the
// selection loop that only reads a number.
#include <cstdint>

#include "menus/buildmenu.h"
#include "menus/menuutil.h"

struct SDMDevice;
struct SDMTarget;

namespace zvmenus {

// "Disk ", "Tape ", "Changer ", "SAF-TE " or "Device ".
const char* type_word(std::uint32_t type);
// The first word of the heading of a row over every port ("Disk" ...).
const char* type_name(std::uint32_t type);

// The identification texts: a fixed field up to its first zero byte, never
// past its end; the serial number clamped to its 64-byte field.
void field_text(char* out, const char* field, int size);
void serial_text(char* out, const SDMTarget* target);

// Detail lines appended to a row (each formatted bounded first).
void detail(char* row, const char* label, const char* value);
void detail_wwn(char* row, const char* label, const std::uint8_t* wwn);
void detail_port_id(char* row, const std::uint8_t* id);
// Vendor and product (then revision and serial number when asked).
void ident_lines(char* row, const SDMTarget* target, bool revision_and_serial);
void link_speed_line(char* row, SDMDevice* device, SDMTarget* target, const char* menu);

// Reads the target's discovery properties again into its record; a failed
// read leaves the stored ones.
void refresh_target(SDMDevice* device, SDMTarget* target, std::uint32_t position);

// The bind-by-port-name flag of a port; a failed query counts as 1.
int bind_by_port_name(SDMDevice* device);
// Whether the vendor, product and revision fields, read as one text up to
// their first zero byte, hold "N/A".
bool ident_has_na(const SDMTarget* target);
void bind_lines(char* row, bool bound, bool with_id, long id);

// Shows the menu until a number below its count is entered and returns it
// (0 at the end of input).
template <typename Show>
int choose(MenuInfo& info, Show&& show) {
  for (;;) {
    show(&info);
    std::int32_t choice = 0;
    const int rc = read_choice(&choice);
    if (rc == -1 || choice < 0 || choice >= info.count) {
      invalid_selection();
      continue;
    }
    return choice;
  }
}

}  // namespace zvmenus
