// A driver module file as the option-table reader meets it: the input is
// the file (held in memory), searched for the magic entry, its table read by
// the entries' lengths and its "OPTIONS" value taken.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/ossimpl.h"
#include "fcmodel/stores/conftext.h"
#include "fcmodel/stores/opttable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("module", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return 0;
  }
  OptionTable* tables = nullptr;
  if (findTables(fd, "module", &tables) == 0) {
    static std::unique_ptr<char[]> text(new char[ZV_CONF_TEXT_SIZE + 1]);
    for (OptionTable* t = tables; t != nullptr; t = t->next) {
      if (readTable(fd, "module", t) != 0) continue;
      zvapi_get_opt_table_val(t, text.get());
      findEntry(t, "OPTIONS");
      zvapi_get_total_space(t);
    }
  }
  closeProgram(fd, tables);
  return 0;
}
