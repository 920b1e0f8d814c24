// The manufacturing flash-update command of the second pass: -zmfgoem.
#include <cstring>

#include "cli/clparser.h"
#include "cli/engineroutines.h"
#include "cli/families.h"
#include "cli/flashcmds.h"
#include "cli/identifiers.h"
#include "cli/request.h"
#include "cli/secondpass.h"
#include "core/utils.h"

namespace zvcli {
namespace {

// Turns a -zmfgoem command line into a request. The sub-option word and the number of words
// together select a row of kSubOptions through find, and parse_manufacture_family then records the
// flash request that row calls for, the file name and the operation code. Refusals return before
// anything is recorded, so bOptionEnable and g_CmdOperation are set only at the end; bZMFGUpdate
// is set before the checks.
enum class Record {
  None,
  Bios,    // the boot code repair's request, no file
  All,     // an "all" request with the file, before FileName is set
  Region,  // the flash region of the region column
};

// Three-word rows take no file, four-word rows end in the file name, and five-word rows carry a
// region before the file. That is why region is null for the five-word rows.
struct SubOption {
  const char* word;  // with "--"; also taken with "/"
  int words;         // n, the command word included
  int code;
  Record record;
  const char* region;
};

// Codes are not unique: --efd and --rfd share 99, the first with its region fixed here and the
// second with the region typed by the user.
constexpr SubOption kSubOptions[] = {
    {"--dre", 3, 70, Record::None, nullptr},    {"--ifc", 3, 68, Record::None, nullptr},
    {"--brc", 3, 78, Record::Bios, nullptr},    {"--cfl", 4, 51, Record::None, nullptr},
    {"--nvl", 4, 52, Record::None, nullptr},    {"--fnl", 4, 53, Record::None, nullptr},
    {"--fal", 4, 54, Record::None, nullptr},    {"--fjl", 4, 55, Record::None, nullptr},
    {"--fcl", 4, 56, Record::None, nullptr},    {"--fbl", 4, 57, Record::None, nullptr},
    {"--rsl", 4, 58, Record::None, nullptr},    {"--mtl", 4, 59, Record::None, nullptr},
    {"--sil", 4, 60, Record::All, nullptr},     {"--uil", 4, 61, Record::None, nullptr},
    {"--ecl", 4, 62, Record::None, nullptr},    {"--ldc", 4, 63, Record::None, nullptr},
    {"--lac", 4, 64, Record::None, nullptr},    {"--fll", 4, 65, Record::None, nullptr},
    {"--idl", 4, 66, Record::None, nullptr},    {"--ipl", 4, 67, Record::None, nullptr},
    {"--dxl", 4, 69, Record::None, nullptr},    {"--lsa", 4, 71, Record::None, nullptr},
    {"--fcfwl", 4, 72, Record::None, nullptr},  {"--fefwl", 4, 73, Record::None, nullptr},
    {"--srl", 4, 74, Record::None, nullptr},    {"--pcl", 4, 75, Record::None, nullptr},
    {"--pol", 4, 76, Record::None, nullptr},    {"--pcld", 4, 77, Record::None, nullptr},
    {"--nvs", 4, 80, Record::None, nullptr},    {"--fns", 4, 81, Record::None, nullptr},
    {"--cfs", 4, 82, Record::None, nullptr},    {"--nvc", 4, 83, Record::None, nullptr},
    {"--fnc", 4, 84, Record::None, nullptr},    {"--fcc", 4, 85, Record::None, nullptr},
    {"--fbc", 4, 86, Record::None, nullptr},    {"--flc", 4, 87, Record::None, nullptr},
    {"--ecc", 4, 88, Record::None, nullptr},    {"--cdc", 4, 89, Record::None, nullptr},
    {"--cac", 4, 90, Record::None, nullptr},    {"--sic", 4, 91, Record::None, nullptr},
    {"--rsc", 4, 92, Record::None, nullptr},    {"--uic", 4, 93, Record::None, nullptr},
    {"--mtc", 4, 94, Record::None, nullptr},    {"--fac", 4, 95, Record::None, nullptr},
    {"--fbs", 4, 96, Record::Region, "0xBA"},   {"--nvfs", 4, 97, Record::None, nullptr},
    {"--fcs", 4, 98, Record::Region, "0xA6"},   {"--efd", 4, 99, Record::Region, "0xFF"},
    {"--rfd", 5, 99, Record::Region, nullptr},  {"--rfl", 5, 200, Record::Region, nullptr},
};

// The sub-option that w names for a command line of n words, or null.
const SubOption* find(const char* w, int n) {
  if (w == nullptr || (w[0] != '-' && w[0] != '/')) return nullptr;
  for (const SubOption& s : kSubOptions) {
    // A known word with the wrong count is no match: "--rfd" on a four-word line finds nothing.
    if (s.words != n) continue;
    // The slash form skips both dashes of the table word, so "/sil" is compared as "sil"; "-sil"
    // with one dash matches neither form.
    if (striscmp(w, s.word) == 0 || (w[0] == '/' && striscmp(w + 1, s.word + 2) == 0)) return &s;
  }
  return nullptr;
}

// Hands the code back so that a caller can report and return in one statement; a null word is
// printed as empty text.
int refuse_word(const char* w, int code) {
  parse_error("Unrecognized command line option '%s'!", w != nullptr ? w : "");
  return code;
}

}  // namespace

int parse_manufacture_family(const CommandWord&, bool* direct) {
  bZMFGUpdate = 1;
  if (bHelp) {
    *direct = true;
    return 0;
  }
  const int n = argumentCount;
  // Past this check the adapter word and the sub-option word, words 1 and 2, are both present.
  if (n <= 2) {
    parse_error("Option requires additional input(s)!");
    return 134;
  }
  // An adapter refusal names the sub-option, not the adapter word.
  if (ParseHBAId(word(1)) != 0) return refuse_word(word(2), 135);
  if (n > 5) return refuse_word(word(2), 135);
  const SubOption* s = find(word(2), n);
  if (s == nullptr) {
    // Five words with another sub-option: no code, so the command reads as
    // disabled.
    if (n == 5) return 0;
    return refuse_word(word(2), 135);
  }
  // The file is the last word in both the four- and five-word forms. It is checked before any
  // request is added, so a refused name leaves none behind.
  if (n >= 4)
    if (const int rc = check_file_name(word(n - 1))) return rc;
  const EngineRoutines& r = engine_routines();
  switch (s->record) {
    case Record::None: break;
    case Record::Bios: r.add_option_rom_request("bios", nullptr); break;
    case Record::All: r.add_option_rom_request("all", word(3)); break;
    // In the five-word form word 3 is the region and word 4 the file. With "--fbs" word 3 is
    // already the file, so the row's own "0xBA" is passed.
    case Record::Region: r.add_option_rom_request("region", n == 5 ? word(3) : s->region); break;
  }
  if (n >= 4) copy_file_name(word(n - 1));
  // Reached only with a matched row and an accepted file name, if the form has one; "--sil" with a
  // file ends with operation code 60.
  bOptionEnable = 1;
  g_CmdOperation = s->code;
  return 0;
}

}  // namespace zvcli
