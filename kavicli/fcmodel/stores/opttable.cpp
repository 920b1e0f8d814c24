// Option tables inside driver module files: found by their magic entry,
// read by walking the entries' lengths, and the "OPTIONS" entry rewritten in
// place with one write.
#include "fcmodel/stores/opttable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/interruption.h"
#include "fcmodel/stores/conftext.h"
#include "zv/bytes.h"
#include "zv/host.h"
#include "zv/paths.h"

namespace {

// Finds, reads and rewrites the configuration table embedded in a driver module file. Each entry
// has a 24-byte header (a 16-byte name, a signed distance to the next entry and a 32-bit field)
// with its value right behind it. A request by module name goes through with_tables: open_module
// picks the file, findTables locates the magic entry, readTable loads and checks the chain, and a
// callback then works on the result. The lookups rely on the bounds readTable has established, so
// it must succeed first. The descriptor and the table list are released together by closeProgram.
constexpr std::size_t kUnit = ZV_TABLE_READ_UNIT;
constexpr std::size_t kNameSize = 16;
constexpr std::size_t kHeader = 24;  // name, next, 32-bit field
// Any window of a whole entry header lies inside one search buffer.
constexpr std::size_t kOverlap = kHeader - 1;

const char kMagicName[] = "\a<CoNfIg\aNaMe>\a";
const char kMagicValue[] = "\a<cOnFiG\avAlUe>\a";
const char kIdentityName[] = "\a<cOnFiG\aiD>\a";
const char kEndName[] = "\a<EnD\acOnFiG>\a";
static_assert(sizeof kMagicName == 16 && sizeof kMagicValue == 17, "magic entry");

// The distance counts from the start of the entry, header included. It is returned signed, so a
// stored value with the top bit set reads as negative and ends a walk through the same next <= 0
// test as zero.
std::int32_t next_of(const std::uint8_t* data, std::size_t size, std::size_t at) {
  std::uint32_t v = 0;
  zv::read_le(std::span<const std::uint8_t>(data, size), at + 16, v);
  return static_cast<std::int32_t>(v);
}

// The comparison takes in the terminating NUL, so "OPTIONS" compares 8 bytes and a longer name
// that merely begins that way does not match. A name of 16 characters or more cannot fit the field
// with its NUL and matches nothing.
bool name_is(const std::uint8_t* entry, const char* name) {
  const std::size_t n = std::strlen(name);
  return n < kNameSize && std::memcmp(entry, name, n + 1) == 0;
}

// Reads up to n bytes at the current position; the count, or -1.
ssize_t read_fully(int fd, std::uint8_t* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, buf + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // End of file ends the loop with a short count. Callers rely on this: a count below n means
    // the file is exhausted, not that a single read came back short.
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

void free_tables(OptionTable* t) {
  while (t != nullptr) {
    // The link is taken before the record that holds it is freed.
    OptionTable* next = t->next;
    std::free(t->data);
    std::free(t);
    t = next;
  }
}

// The module files to try, with the built-in paths mapped.
std::vector<std::string> module_files(const char* module, const char* release) {
  std::vector<std::string> paths;
  const std::string base = std::string("/lib/modules/") + release + "/kernel/drivers/";
  if (std::strcmp(module, "zva2xxx") == 0) {
    paths.push_back(base + "scsi/zva2xxx/" + module + "_conf.ko");
  } else {
    paths.push_back(base + "scsi/" + module + "_conf.o");
    paths.push_back(base + "addon/zva2200/" + module + "_conf.o");
  }
  // The mapping comes last, so it covers the paths of both branches; their order is the order in
  // which open_module tries them.
  for (std::string& p : paths) p = zv::sys_path(p);
  return paths;
}

// The first module file that opens. A table is written in place only in a
// regular file of root's that is not reached through a link.
int open_module(const char* module, bool writable, std::string& path) {
  struct utsname u {};
  if (zv::host_uname(&u) != 0) {
    std::fputs("***Unable to retrieve uname() system information...\n", stderr);
    return -1;
  }
  for (const std::string& p : module_files(module, u.release)) {
    const int fd = ::open(p.c_str(), writable ? (O_RDWR | O_NOFOLLOW | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC));
    if (fd < 0) continue;
    struct stat st {};
    // The checks run on the open descriptor, so they hold for the very file that will be written,
    // whatever the path may name later. A candidate that fails them is skipped and the next path
    // is tried.
    if (writable && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0)) {
      ::close(fd);
      continue;
    }
    path = p;
    return fd;
  }
  return -1;
}

// Makes the table's buffer hold at least needed bytes, grown by whole read
// units and filled from the file.
bool grow(int fd, const char* path, OptionTable* t, std::size_t needed) {
  if (needed <= t->size) return true;
  // Rounds the missing bytes up to whole units: a table of 3002176 bytes asked to hold 3002177
  // lacks one byte, gets one unit and ends at 6004352.
  const std::size_t units = (needed - t->size + kUnit - 1) / kUnit;
  const std::size_t more = units * kUnit;
  auto* data = static_cast<std::uint8_t*>(std::realloc(t->data, t->size + more));
  if (data == nullptr) {
    fatalError(path, "Cannot reallocate table");
    return false;
  }
  // The block may have moved, so the record takes the new pointer before anything can fail.
  // Pointers into the old data are invalid from here on.
  t->data = data;
  // Continues at the current file position, which must be the table's offset plus t->size. That
  // holds while readTable's seek and the sequential reads after it are the only moves of the
  // descriptor.
  const ssize_t got = read_fully(fd, data + t->size, more);
  if (got < 0) {
    systemError(path, "read");
    return false;
  }
  // Beyond the end of the file the unit is filled with zeros, so size stays a multiple of the unit
  // and no byte of the buffer is left undefined.
  std::memset(data + t->size + got, 0, more - static_cast<std::size_t>(got));
  t->size += more;
  return true;
}

// The entry after the magic one starts where the magic entry's own distance points; search accepts
// only 64 there. readTable must have checked that distance before this is used as an offset.
std::size_t identity_at(const OptionTable* t) {
  return static_cast<std::size_t>(next_of(t->data, t->size, 0));
}

// Opens the module's file, reads every option table in it and hands them to
// use (fd, path, tables); 1 when the file or a table cannot be read.
template <typename Use>
int with_tables(const char* module, bool writable, Use use) {
  std::string path;
  const int fd = open_module(module, writable, path);
  if (fd < 0) return 1;
  OptionTable* tables = nullptr;
  int result = 1;
  // A file without a table also gives 0 here and leaves tables null, so use has to cope with an
  // empty list.
  if (findTables(fd, path.c_str(), &tables) == 0) {
    bool readable = true;
    for (OptionTable* t = tables; t != nullptr && readable; t = t->next)
      readable = readTable(fd, path.c_str(), t) == 0;
    // The callback runs only when every listed table was read whole; otherwise the result stays 1.
    if (readable) result = use(fd, path, tables);
  }
  closeProgram(fd, tables);
  return result;
}

}  // namespace

extern "C" {

void fatalError(const char* path, const char* message) { std::fprintf(stderr, "%s: %s\n", path, message); }

void systemError(const char* path, const char* call) {
  std::fprintf(stderr, "%s: ", path);
  std::perror(call);
}

long search(const char*, const std::uint8_t* buffer, std::size_t length) {
  if (buffer == nullptr) return -1;
  const std::span<const std::uint8_t> b(buffer, length);
  for (std::size_t p = 0; p + kHeader <= length; ++p) {
    // The two byte tests spare most positions the full comparison of 16 bytes.
    if (buffer[p] != '\a' || buffer[p + 1] != '<' || std::memcmp(buffer + p, kMagicName, sizeof kMagicName) != 0)
      continue;
    std::uint32_t next = 0;
    std::uint32_t field = 0;
    zv::read_le(b, p + 16, next);
    zv::read_le(b, p + 20, field);
    // The name alone is not enough. A copy of the magic string elsewhere in the file is passed
    // over unless a distance of 64 and a zero field follow it.
    if (next == 64 && field == 0) return static_cast<long>(p);
  }
  return -1;
}

int findTables(int fd, const char* path, OptionTable** tables) {
  if (tables == nullptr) return 1;
  std::vector<std::uint8_t> buffer;
  try {
    buffer.resize(kOverlap + kUnit);
  } catch (const std::bad_alloc&) {
    fatalError(path, "Memory allocation failed");
    return 1;
  }
  std::size_t carried = 0;         // bytes kept from the previous unit
  std::uint64_t fileAtStart = 0;   // file offset of buffer[0]
  for (;;) {
    const ssize_t got = read_fully(fd, buffer.data() + carried, kUnit);
    if (got < 0) {
      systemError(path, "read");
      return 1;
    }
    // Reaching the end without a hit is not an error: the result is 0 and the list is unchanged.
    if (got == 0) return 0;
    const std::size_t length = carried + static_cast<std::size_t>(got);
    const long hit = search(path, buffer.data(), length);
    if (hit >= 0) {
      auto* t = static_cast<OptionTable*>(std::calloc(1, sizeof(OptionTable)));
      if (t == nullptr) {
        fatalError(path, "Memory allocation failed");
        return 1;
      }
      // The hit is relative to the buffer, so the file offset of the buffer's first byte is added.
      t->offset = fileAtStart + static_cast<std::uint64_t>(hit);
      // The record goes in front of the caller's list, so *tables must be initialised before the
      // call. The search returns at this first hit and adds at most one table.
      t->next = *tables;
      *tables = t;
      return 0;
    }
    // The last 23 bytes move to the front, so a header cut by the end of a unit is whole in the
    // next window. After a full first unit fileAtStart is 3002176 - 23 = 3002153, and a hit at
    // position 5 then means file offset 3002158. A kept piece is shorter than a header and cannot
    // hold a match by itself.
    const std::size_t keep = length < kOverlap ? length : kOverlap;
    std::memmove(buffer.data(), buffer.data() + length - keep, keep);
    fileAtStart += length - keep;
    carried = keep;
  }
}

int readTable(int fd, const char* path, OptionTable* t) {
  if (t == nullptr) return 1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) < t->offset) {
    fatalError(path, "Bad table magic name");
    return 1;
  }
  // Nothing of the table lies past the end of the file.
  const std::uint64_t available = static_cast<std::uint64_t>(st.st_size) - t->offset;
  // Data from an earlier read is dropped first, so a record can be read again.
  std::free(t->data);
  t->data = static_cast<std::uint8_t*>(std::malloc(kUnit));
  t->size = 0;
  if (t->data == nullptr) {
    fatalError(path, "Cannot allocate table");
    return 1;
  }
  if (::lseek(fd, static_cast<off_t>(t->offset), SEEK_SET) < 0) {
    systemError(path, "lseek");
    return 1;
  }
  const ssize_t got = read_fully(fd, t->data, kUnit);
  if (got < 0) {
    systemError(path, "read");
    return 1;
  }
  std::memset(t->data + got, 0, kUnit - static_cast<std::size_t>(got));
  t->size = kUnit;
  if (std::memcmp(t->data, kMagicName, sizeof kMagicName) != 0) {
    fatalError(path, "Bad table magic name");
    return 1;
  }
  if (std::memcmp(t->data + kHeader, kMagicValue, sizeof kMagicValue) != 0) {
    fatalError(path, "Bad table magic value");
    return 1;
  }
  // The comparison is unsigned, so a negative distance passes here. The walk below refuses it,
  // because the entry at 0 then counts as the last one and does not carry the end name.
  if (static_cast<std::uint32_t>(next_of(t->data, t->size, 0)) < 34) {
    fatalError(path, "Bad next value or variable in table");
    return 1;
  }
  std::uint64_t at = 0;
  for (;;) {
    // Each entry needs its header and at least one value byte inside the file. The limit is the
    // file's size and not the buffer's, so zeros added as padding are never taken for an entry.
    if (at + kHeader + 1 > available) {
      fatalError(path, "Bad end of table");
      return 1;
    }
    if (!grow(fd, path, t, static_cast<std::size_t>(at + kHeader + 1))) return 1;
    const std::int32_t next = next_of(t->data, t->size, static_cast<std::size_t>(at));
    // A distance of zero or less closes the chain, but only an entry with the end name and an
    // empty value is accepted as a proper end.
    if (next <= 0) {
      if (!name_is(t->data + at, kEndName) || t->data[at + kHeader] != 0) {
        fatalError(path, "Bad end of table");
        return 1;
      }
      break;
    }
    // Every step is positive and may not pass the end of the file, so the walk terminates and at
    // cannot overflow.
    if (at + static_cast<std::uint64_t>(next) > available) {
      fatalError(path, "Bad end of table");
      return 1;
    }
    if (!grow(fd, path, t, static_cast<std::size_t>(at) + static_cast<std::size_t>(next))) return 1;
    at += static_cast<std::uint64_t>(next);
  }
  // The walk stops on the end entry without adding it: entries of 64, 64 and 4096 bytes give a
  // length of 4224, which is also where the end entry starts.
  t->length = static_cast<std::uint32_t>(at);
  std::snprintf(t->name, sizeof t->name, "unknown");
  const std::size_t id = identity_at(t);
  const std::int32_t idNext = next_of(t->data, t->size, id);
  if (id + kHeader < t->size && idNext > 0 && name_is(t->data + id, kIdentityName)) {
    // The value is limited by its own entry as well as by the 63 characters the record can hold,
    // so a value without a NUL does not run into the next entry.
    const std::size_t room = static_cast<std::size_t>(idNext) > kHeader ? static_cast<std::size_t>(idNext) - kHeader : 0;
    const char* value = reinterpret_cast<const char*>(t->data + id + kHeader);
    const std::size_t n = strnlen(value, room < sizeof t->name - 1 ? room : sizeof t->name - 1);
    std::memcpy(t->name, value, n);
    t->name[n] = '\0';
  }
  return 0;
}

// On success the caller owns the descriptor and the list and hands both to closeProgram. After a
// failed open or read they are already released, and *fd is negative and *tables null.
int openProgram(const char* path, int writable, int* fd, OptionTable** tables) {
  if (path == nullptr || fd == nullptr || tables == nullptr) return 1;
  *tables = nullptr;
  *fd = ::open(path, writable ? (O_RDWR | O_NOFOLLOW | O_CLOEXEC) : (O_RDONLY | O_CLOEXEC));
  if (*fd < 0) return 1;
  if (findTables(*fd, path, tables) != 0) {
    closeProgram(*fd, *tables);
    *fd = -1;
    *tables = nullptr;
    return 1;
  }
  for (OptionTable* t = *tables; t != nullptr; t = t->next) {
    if (readTable(*fd, path, t) != 0) {
      closeProgram(*fd, *tables);
      *fd = -1;
      *tables = nullptr;
      return 1;
    }
  }
  return 0;
}

void closeProgram(int fd, OptionTable* tables) {
  if (fd >= 0) ::close(fd);
  free_tables(tables);
}

// The magic entry is skipped and the end entry lies at t->length, so neither can be returned. The
// first entry of that name wins. The pointer leads into t->data and lasts only as long as that
// buffer.
std::uint8_t* findEntry(OptionTable* t, const char* name) {
  if (t == nullptr || t->data == nullptr || name == nullptr) return nullptr;
  std::size_t at = identity_at(t);
  while (at < t->length && at + kHeader <= t->size) {
    const std::int32_t next = next_of(t->data, t->size, at);
    if (next <= 0) break;
    if (name_is(t->data + at, name)) return t->data + at;
    at += static_cast<std::size_t>(next);
  }
  return nullptr;
}

// The sum starts at the magic entry and covers headers as well as values. It is therefore a coarse
// upper limit for a configuration text, not the room its entry has.
std::uint32_t zvapi_get_total_space(const OptionTable* t) {
  if (t == nullptr || t->data == nullptr) return 0;
  std::uint64_t sum = 0;
  std::size_t at = 0;
  while (at + kHeader <= t->size) {
    const std::int32_t next = next_of(t->data, t->size, at);
    if (next <= 0) break;
    sum += static_cast<std::uint32_t>(next);
    at += static_cast<std::size_t>(next);
  }
  return static_cast<std::uint32_t>(sum);
}

OptionTable* zvapi_get_table(const char* path, OptionTable* tables, const char* name) {
  for (OptionTable* t = tables; t != nullptr; t = t->next)
    if (name != nullptr && std::strcmp(t->name, name) == 0) return t;
  std::fprintf(stderr, "%s: Configuration table \"%s\" does not exist\n", path, name != nullptr ? name : "");
  return nullptr;
}

int zvapi_get_opt_table_val(OptionTable* t, char* text) {
  if (t == nullptr || t->data == nullptr || text == nullptr) return 1;
  std::size_t at = identity_at(t);
  if (at + kHeader <= t->size && name_is(t->data + at, kIdentityName)) {
    const std::int32_t next = next_of(t->data, t->size, at);
    if (next <= 0) return 1;
    at += static_cast<std::size_t>(next);
  }
  while (at < t->length && at + kHeader <= t->size) {
    const std::int32_t next = next_of(t->data, t->size, at);
    if (next <= 0) break;
    if (name_is(t->data + at, "OPTIONS")) {
      // The value's room is the entry's distance less the header, which bounds the scan when no
      // NUL is stored.
      const std::size_t room = static_cast<std::size_t>(next) > kHeader ? static_cast<std::size_t>(next) - kHeader : 0;
      const char* value = reinterpret_cast<const char*>(t->data + at + kHeader);
      const std::size_t n = strnlen(value, room);
      // A text cut to fit would be another binding: it is not taken.
      if (n > ZV_CONF_TEXT_SIZE) return 1;
      std::memcpy(text, value, n);
      text[n] = '\0';
      return 0;
    }
    at += static_cast<std::size_t>(next);
  }
  return 1;
}

int zvapi_get_opt_vals(const char* module, char* text) {
  if (text == nullptr || !zvfcmodel::stores::valid_module_name(module)) return 1;
  return with_tables(module, false, [text](int, const std::string&, OptionTable* tables) {
    if (tables == nullptr) std::fputs("No configuration tables are present\n", stdout);
    int result = 1;
    // Tables are tried in list order until one yields a text.
    for (OptionTable* t = tables; t != nullptr && result != 0; t = t->next) result = zvapi_get_opt_table_val(t, text);
    return result;
  });
}

int zvapi_set_opt_table_vals(int fd, const char* path, OptionTable* t, const char* confPath) {
  if (t == nullptr || confPath == nullptr) return 1;
  const int conf = ::open(confPath, O_RDONLY | O_CLOEXEC);
  if (conf < 0) {
    std::fprintf(stderr, "zva_opts: unable to load conf file (%s)!!!\n", confPath);
    return 1;
  }
  struct stat st {};
  const std::uint32_t space = zvapi_get_total_space(t);
  // A first, coarse limit that keeps an oversized file from being loaded; the exact test against
  // the entry follows once the text length is known.
  if (::fstat(conf, &st) != 0 || st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > space) {
    ::close(conf);
    std::fprintf(stderr, "zva_opts: reduce conf file size --  (max=%d)!!!\n", static_cast<int>(space));
    return 1;
  }
  // The extra zero byte guarantees a terminator, so the strnlen below finds an end even in a file
  // without a NUL. Text after an embedded NUL is not taken over.
  std::vector<std::uint8_t> content(static_cast<std::size_t>(st.st_size) + 1, 0);
  const ssize_t got = read_fully(conf, content.data(), static_cast<std::size_t>(st.st_size));
  ::close(conf);
  if (got != static_cast<ssize_t>(st.st_size)) {
    std::fputs("zva_opts: unable to read conf data!!!\n", stderr);
    return 1;
  }
  std::uint8_t* entry = findEntry(t, "OPTIONS");
  if (entry == nullptr) {
    std::fprintf(stderr, "%s: configuration name \"%s\" undefined\n", path, "OPTIONS");
    return 1;
  }
  const std::size_t at = static_cast<std::size_t>(entry - t->data);
  const std::int32_t next = next_of(t->data, t->size, at);
  const std::size_t length = strnlen(reinterpret_cast<const char*>(content.data()), content.size());
  // The text and its NUL must stay inside the entry: with a distance of 4096 the longest text is
  // 4071 bytes, its NUL landing on the entry's last byte.
  if (next <= 0 || length + kHeader >= static_cast<std::size_t>(next)) {
    fatalError(path, "Insufficient room in table for specified config values");
    return 1;
  }
  // Only the bytes in memory change here. What an older, longer text left behind the new NUL stays
  // there, and readers stop at the NUL.
  std::memcpy(entry + kHeader, content.data(), length + 1);
  // The size and room checks are all behind this point, so a text that does not fit is refused
  // before the module file is touched.
  zvcli::begin_change();
  // Reading the table moved the file position, so it is set back to the magic entry.
  if (::lseek(fd, static_cast<off_t>(t->offset), SEEK_SET) < 0) {
    systemError(path, "lseek");
    return 1;
  }
  std::size_t done = 0;
  // Exactly the bytes before the end entry are written, at their old places and in their old
  // number, so the rest of the file does not shift. A partial write is continued from where it
  // stopped.
  while (done < t->length) {
    const ssize_t n = ::write(fd, t->data + done, t->length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      systemError(path, "write");
      return 1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done != t->length) {
    fatalError(path, "Short write");
    return 1;
  }
  return 0;
}

int zvapi_set_opt_vals(const char* module, const char*) {
  if (!zvfcmodel::stores::valid_module_name(module)) return 1;
  return with_tables(module, true, [module](int fd, const std::string& path, OptionTable* tables) {
    // For zva2xxx the identity value looked for is "zva2xxx_conf".
    const std::string name = std::string(module) + "_conf";
    // Without the module's table the text reaches no driver option: that is
    // no save.
    OptionTable* t = zvapi_get_table(path.c_str(), tables, name.c_str());
    // The text comes from the module's file under /etc, so that file must hold the new binding
    // before this call. The mapped path is a temporary that lives until the call has returned.
    return t == nullptr ? 1
                        : zvapi_set_opt_table_vals(fd, path.c_str(), t,
                                                   zv::sys_path(std::string("/etc/") + module + ".conf").c_str());
  });
}

}  // extern "C"
