#pragma once
// What the command branches of the second pass share: the words of the
// argument list, the enable checks and the argument helpers.
namespace zvcli {

// Word i of the argument list (0 is the command word); null when the list
// holds nothing there.
const char* word(int i);
// Whether word is the command word (or its second spelling), with "-" or "/".
struct CommandWord;
bool is_command(const char* word, const CommandWord& command);

// What a command does when its menu-configuration entry holds neither 1 nor
// 0 (missing entries read -1).
enum class Unset {
  Open,       // enabled: the flag and bOptionEnable 1, parsing goes on
  Closed,     // the flag 1, bOptionEnable 0, the branch returns 136 at once
  Closed137,  // as Closed, returning 137
};
// The menu-configuration check of entry for a command: stores the entry's
// value in bOptionEnable and sets or clears *flag. Returns -1 when parsing
// goes on, else the code the branch returns at once.
int menu_enable_check(const char* entry, int* flag, Unset unset);
// A preference check: the key's value (0 when missing), stored in
// bOptionEnable.
int preference_enable_check(const char* key);

// The words from first on, read in groups of size by read (word pointer to
// the group's first word). A count that is not a whole number of groups is
// refused before any group is read ("Option requires additional input(s)!",
// 134); otherwise the first non-zero result of read stops the loop and is
// returned, else 0.
int read_groups(int first, int size, int (*read)(const char* const* words));
// A missing word at position i: "Option requires additional input(s)!" and
// 134; else 0.
int require_word(int i);
// A file name of more than 255 characters is refused ("Command line options
// exceeded maximum length limit!", 15): cut, it would name another file.
// Else 0.
int check_file_name(const char* name);
// The file named on the command line into FileName: 0, or the refusal of
// check_file_name with FileName left empty.
int copy_file_name(const char* name);
// The name of a saved DAT file: the text after the name's last "." becomes
// "dat" (".dat" is appended when there is no "."). A result longer than 255
// characters is refused ("Command line options exceeded maximum length
// limit!", 15) rather than cut to another file's name; else 0.
int dat_file_name(const char* name);

}  // namespace zvcli
