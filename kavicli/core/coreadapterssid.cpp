/*
 * Turns comma-separated rows of adapter subsystem data into a singly linked list and searches,
 * prints, counts and frees it. Both builders begin with a zeroed entry and append parsed rows
 * behind it, so a list they return has a blank first entry that is also counted and printed. The
 * plain builder reads its file directly; the encrypted one decrypts the whole file in memory first
 * and then walks the text line by line. The caller owns the returned list and releases it with
 * DeleteSubSystemIDList.
 */
#include "core/coreadapterssid.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/blowfish.h"
#include "core/corelog.h"
#include "core/corestruc.h"
#include "core/lines.h"
#include "core/ossimpl.h"
#include "core/textfiles.h"
#include "zv/bytes.h"

namespace {

constexpr int kLineSize = 1024;  // lines are read up to 1023 characters
constexpr int kColumns = 7;

// Taking the array by reference lets the compiler supply each field's own size, so no call can
// pass a wrong one.
template <std::size_t N>
void set_field(char (&field)[N], const char* text) {
  zv::copy_field(field, N, text, std::strlen(text));
}

// Splits a line at ',' (runs of commas count as one) after dropping its line
// end; returns the number of columns found, at most kColumns.
int split_columns(const char* line, char* work, std::size_t size, const char* (&columns)[kColumns]) {
  std::snprintf(work, size, "%s", line);
  work[std::strcspn(work, "\r\n")] = '\0';
  int n = 0;
  char* save = nullptr;
  // The columns point into work, which must outlive them. Because strtok_r skips empty columns,
  // later ones move left: "a,b,,d" yields three columns with "d" third.
  for (char* tok = strtok_r(work, ",", &save); tok != nullptr && n < kColumns; tok = strtok_r(nullptr, ",", &save))
    columns[n++] = tok;
  return n;
}

// A line takes part when its first 255 characters hold more than three commas.
bool enough_commas(const char* line) {
  int commas = 0;
  for (int i = 0; i < 255 && line[i] != '\0' && line[i] != '\n'; ++i)
    if (line[i] == ',') ++commas;
  // Four commas are the least that five columns need, but do not guarantee them: "a,b,,c,d" passes
  // here and still splits into only four.
  return commas > 3;
}

// The blank head keeps the list non-null even without rows, so callers can tell an empty file from
// a failed one. Its empty SSDID cannot match a search, which looks for text starting with "0x".
SUBSYSTEM_ID_ENTRY* start_list() { return CreateNewSubSystemID(); }

// Calls fn for each line of the text as the file reader takes it: at most
// 1023 characters, the rest of a longer line dropped (a NUL inside a line
// ends its text, as for a C string).
template <typename Fn>
void for_each_line(std::vector<unsigned char>& text, Fn fn) {
  if (text.empty()) return;
  // The stream reads straight from the vector's memory, so fn must not resize the text.
  std::FILE* f = fmemopen(text.data(), text.size(), "rb");
  if (f == nullptr) return;
  char line[kLineSize];
  while (zvcore::read_line(f, line, sizeof line)) fn(line);
  std::fclose(f);
}

}  // namespace

extern "C" {

SUBSYSTEM_ID_ENTRY* CreateNewSubSystemID(void) {
  return static_cast<SUBSYSTEM_ID_ENTRY*>(CoreZMalloc(sizeof(SUBSYSTEM_ID_ENTRY)));
}

// Appends a copy of the texts as a new last entry, keeping file order; null texts are stored as
// empty ones. Returns null, with the list unchanged, when list is null or the allocation fails.
SUBSYSTEM_ID_ENTRY* AddSubSystemToSubSystemList(SUBSYSTEM_ID_ENTRY** list, const char* ssdid, const char* ssvid,
                                                const char* kxc, const char* desc, const char* supported,
                                                const char* sixth, const char* seventh) {
  if (list == nullptr) return nullptr;
  SUBSYSTEM_ID_ENTRY* entry = CreateNewSubSystemID();
  if (entry == nullptr) return nullptr;
  set_field(entry->SSDID, ssdid != nullptr ? ssdid : "");
  set_field(entry->SSVID, ssvid != nullptr ? ssvid : "");
  set_field(entry->KXC, kxc != nullptr ? kxc : "");
  set_field(entry->Desc, desc != nullptr ? desc : "");
  set_field(entry->Supported, supported != nullptr ? supported : "");
  set_field(entry->SixthColumn, sixth != nullptr && *sixth != '\0' ? sixth : "FALSE");
  set_field(entry->SeventhColumn, seventh != nullptr && *seventh != '\0' ? seventh : "FALSE");
  // Following the address of each link lets an empty list need no special case: tail is then list
  // itself, and the new entry becomes the head.
  SUBSYSTEM_ID_ENTRY** tail = list;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
  return entry;
}

// Compares text, not numbers: 0x24f becomes "0x024F", so a row matches only with the prefix,
// upper-case digits and padding to four digits. The first match wins, and the result still belongs
// to the list.
SUBSYSTEM_ID_ENTRY* FindSubSystemInSubSystemList(SUBSYSTEM_ID_ENTRY* list, unsigned int ssdid, unsigned int ssvid) {
  char did[16];
  char vid[16];
  std::snprintf(did, sizeof did, "0x%04X", ssdid);
  std::snprintf(vid, sizeof vid, "0x%04X", ssvid);
  for (SUBSYSTEM_ID_ENTRY* e = list; e != nullptr; e = e->next) {
    if (std::strcmp(e->SSDID, did) == 0 && std::strcmp(e->SSVID, vid) == 0) {
      CoreLogMessage(100, "FindSubSystemInSubSystemList: Found SSVID: %s SSDID %s.", e->SSVID, e->SSDID);
      return e;
    }
  }
  return nullptr;
}

void PrintSubSystemIDList(SUBSYSTEM_ID_ENTRY* list) {
  int i = 0;
  for (SUBSYSTEM_ID_ENTRY* e = list; e != nullptr; e = e->next, ++i)
    CoreLogMessage(100, "\nEntry %d: %s %s %s %s %s %s", i, e->SSDID, e->SSVID, e->KXC, e->Desc, e->Supported,
                   e->SixthColumn);
}

int CountSubSystemID(SUBSYSTEM_ID_ENTRY* list) {
  int n = 0;
  for (SUBSYSTEM_ID_ENTRY* e = list; e != nullptr; e = e->next) ++n;
  return n;
}

void DeleteSubSystemIDList(SUBSYSTEM_ID_ENTRY** list) {
  if (list == nullptr) return;
  SUBSYSTEM_ID_ENTRY* e = *list;
  while (e != nullptr) {
    // The link must be read before the entry holding it is freed.
    SUBSYSTEM_ID_ENTRY* next = e->next;
    CoreFree(e);
    e = next;
  }
  *list = nullptr;
}

// Fills an entry from one line and returns 1, or returns 0 with the entry untouched. Six columns
// are required here, while the plain file builder accepts five. Use it on an unlinked entry, since
// it clears next and would cut off whatever followed.
int PopulateSubSystemData(SUBSYSTEM_ID_ENTRY* entry, const char* line) {
  if (entry == nullptr || line == nullptr) return 0;
  char work[kLineSize];
  const char* c[kColumns] = {};
  int n = split_columns(line, work, sizeof work, c);
  if (n < 6) {
    CoreLogMessage(100, "Failed to build adapter subsystem entry!");
    return 0;
  }
  set_field(entry->SSDID, c[0]);
  set_field(entry->SSVID, c[1]);
  set_field(entry->KXC, c[2]);
  set_field(entry->Desc, c[3]);
  set_field(entry->Supported, c[4]);
  set_field(entry->SixthColumn, c[5]);
  set_field(entry->SeventhColumn, n > 6 ? c[6] : "");
  entry->next = nullptr;
  return 1;
}

SUBSYSTEM_ID_ENTRY* BuildSubSystemListFromFile(const char* path) {
  std::FILE* f = zvcore::open_settings(path, "r");
  if (f == nullptr) {
    CoreLogMessage(100, "Cannot open the adapter properties file %s !", path != nullptr ? path : "");
    return nullptr;
  }
  // Lines of at most 1023 characters; the rest of a longer one is dropped,
  // never read as a row of its own.
  char line[kLineSize];
  // This first pass only looks for read errors, so that none of the list is built from a file that
  // cannot be read to its end.
  while (zvcore::read_line(f, line, sizeof line)) {
  }
  if (std::ferror(f)) {
    CoreLogMessage(3, "Failed to read the %s file!", path);
    std::fclose(f);
    return nullptr;
  }
  // Besides going back to the start, rewind clears the end-of-file state the first pass left
  // behind.
  std::rewind(f);
  SUBSYSTEM_ID_ENTRY* list = start_list();
  int number = 0;
  while (list != nullptr && zvcore::read_line(f, line, sizeof line)) {
    // Counted before the comma test, so that the number logged below is the line's place in the
    // file, skipped lines included.
    ++number;
    if (!enough_commas(line)) continue;
    char work[kLineSize];
    const char* c[kColumns] = {};
    int n = split_columns(line, work, sizeof work, c);
    if (n < 5) {
      CoreLogMessage(100, "Failed to build adapter subsystem list from file %s line %d!", path, number);
      continue;
    }
    AddSubSystemToSubSystemList(&list, c[0], c[1], c[2], c[3], c[4], n > 5 ? c[5] : nullptr,
                                n > 6 ? c[6] : nullptr);
  }
  std::fclose(f);
  return list;
}

// Decrypts with the key the caller passes. Returns null when the file cannot be read or its first
// line is not a valid row; an empty file gives just the blank head.
SUBSYSTEM_ID_ENTRY* BuildSubSystemListFromEncryptedFile(const char* path, const unsigned char* key, int keyLength) {
  std::FILE* f = zvcore::open_settings(path, "rb");
  if (f == nullptr) {
    CoreLogMessage(100, "Cannot open the adapter properties file %s !", path != nullptr ? path : "");
    return nullptr;
  }
  long end = -1;
  if (std::fseek(f, 0, SEEK_END) != 0 || (end = std::ftell(f)) < 0) {
    CoreLogMessage(100, "Unable to seek end of file %s !", path);
    std::fclose(f);
    return nullptr;
  }
  std::rewind(f);
  // Rounds up to whole 8-byte cipher blocks: 13 bytes give 20 / 8 * 8 = 16. The zero-filled buffer
  // supplies the missing bytes of the last block.
  long size = (end + 7) / 8 * 8;
  std::vector<unsigned char> cipher;
  std::vector<unsigned char> plain;
  try {
    cipher.assign(static_cast<std::size_t>(size), 0);
    plain.assign(static_cast<std::size_t>(size), 0);
  } catch (...) {
    CoreLogMessage(100, "Unable to allocate %d for encrypted buffer!", static_cast<int>(size));
    std::fclose(f);
    return nullptr;
  }
  std::size_t got = std::fread(cipher.data(), 1, cipher.size(), f);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || got > cipher.size()) {
    CoreLogMessage(3, "Failed to read the %s file!", path);
    return nullptr;
  }
  BLOWFISH_CTX ctx;
  BlowfishInit(&ctx, key, keyLength);
  for (std::size_t off = 0; off + 8 <= cipher.size(); off += 8) BlowfishDecryptBlock(&ctx, plain.data(), static_cast<int>(off), cipher.data(), static_cast<int>(off));

  SUBSYSTEM_ID_ENTRY* list = start_list();
  bool any = false;
  bool abandoned = false;
  for_each_line(plain, [&](const char* line) {
    // for_each_line cannot be stopped from inside, so after giving up the remaining lines are
    // passed over here.
    if (list == nullptr || abandoned) return;
    // Parsing into a scratch entry means a bad line never reaches the list, and passing the fields
    // on turns an empty seventh column into "FALSE".
    SUBSYSTEM_ID_ENTRY scratch{};
    if (PopulateSubSystemData(&scratch, line)) {
      AddSubSystemToSubSystemList(&list, scratch.SSDID, scratch.SSVID, scratch.KXC, scratch.Desc, scratch.Supported,
                                  scratch.SixthColumn, scratch.SeventhColumn);
      any = true;
      return;
    }
    CoreLogMessage(100, "Error encountered when reading buffer!");
    // A failure before any good row gives up the whole list; a later one costs only its own line.
    // There is no comma filter here, so even a short heading line at the top has this effect.
    if (!any) abandoned = true;
  });
  // Deleting also sets list to null, which is what the caller then receives.
  if (abandoned) DeleteSubSystemIDList(&list);
  return list;
}

}  // extern "C"
