// Host configuration files of any content through the import's reader and
// the release of what it read: nothing is written outside a record, its
// tables or its fields, and nothing read is left behind. A file the reader
// accepts comes back whole: its records saved and read again hold every
// value they held, and that second save writes the same file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "diag/hostcfg/hostcfg.h"
#include "diag/hostcfg/hostcfg_import.h"
#include "diag/hostcfg/hostcfg_tree.h"
#include "fuzz_support.h"
#include "tcix/tcix_frame.h"

extern "C" int hbaChap_getMAX_CHAP_ENTRIES(int instance);

namespace {

using tcixhost::Element;
using tcixhost::Kind;
using tcixhost::Section;

// Slots walked in both the CHAP and the target tables, so each table compared must hold at least
// this many.
constexpr int kSlots = 512;

// The records as a host file, the way the save writes each port.
std::string saved(hbaEntry_t* const* list, int count, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) __builtin_trap();
  std::fputs("<Host>\n", f);
  for (int i = 0; i < count; ++i)
    if (hbaImport_SaveXMLHba(f, list[i]) != TCIX_OK) __builtin_trap();
  std::fputs("</Host>\n", f);
  std::fclose(f);
  std::string text;
  f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) __builtin_trap();
  char buf[4096];
  // Appending by count keeps NUL bytes, so the later comparison of two saves covers the whole
  // file.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

// A CHAP entry the save writes: named, or the first with a secret.
bool chap_written(const HBACHAPENTRY* e, int slot) {
  // Without a name only slot 0 counts: a nameless entry with a 12-byte secret is expected back
  // from slot 0 but not from slot 5.
  return e != nullptr && (e->ce.ChapName[0] != '\0' || (slot == 0 && e->ce.ChapSecretLength != 0));
}

// Every value the import takes back is the same in both records.
void same(const Section& s, const std::uint8_t* a, const std::uint8_t* b, int chap_max) {
  // Walks the section's description, not a fixed struct: each offset is relative to the a and b
  // passed in, and nested sections and table entries recurse with a new base.
  for (const Element& e : s.elements) {
    const std::uint8_t* x = a;
    const std::uint8_t* y = b;
    // Here the field lies behind a pointer stored at byte e.via of the record. Both pointers null
    // means nothing to compare; just one null means the reread lost or invented a block.
    if (e.via != tcixhost::kDirect) {
      std::memcpy(&x, a + e.via, sizeof x);
      std::memcpy(&y, b + e.via, sizeof y);
      if (x == nullptr && y == nullptr) continue;
      if (x == nullptr || y == nullptr) __builtin_trap();
    }
    switch (e.kind) {
      case Kind::Section:
        same(*e.section, x + e.offset, y + e.offset, chap_max);
        break;
      case Kind::Number:
      case Kind::Array:
        // Only elements marked as read are compared, over the smaller of width and field, so
        // neither bound is passed: width 4 in a field of 2 compares 2 bytes.
        if (e.read && std::memcmp(x + e.offset, y + e.offset, e.width < e.field ? e.width : e.field) != 0)
          __builtin_trap();
        break;
      case Kind::Text:
        // A text may fill its field with no terminator, hence the bounded calls. Bytes after a
        // terminator may differ.
        if (strnlen(reinterpret_cast<const char*>(x + e.offset), e.field) !=
                strnlen(reinterpret_cast<const char*>(y + e.offset), e.field) ||
            std::strncmp(reinterpret_cast<const char*>(x + e.offset), reinterpret_cast<const char*>(y + e.offset),
                         e.field) != 0)
          __builtin_trap();
        break;
      case Kind::Ip: {
        ISCSIIPADDR p, q;
        std::memcpy(&p, x + e.offset, sizeof p);
        std::memcpy(&q, y + e.offset, sizeof q);
        // Type 1 compares 16 address bytes, any other type 4, so leftover bytes behind a short
        // address do not count.
        if (p.Type != q.Type || std::memcmp(p.IPAddress, q.IPAddress, p.Type == 1 ? 16 : 4) != 0) __builtin_trap();
        break;
      }
      case Kind::Secret: {
        HBACHAPENTRY p, q;
        // The whole entry is copied from the section's base, not from e.offset, because the
        // secret's length is needed too. This kind therefore belongs only in a section based on an
        // HBACHAPENTRY.
        std::memcpy(&p, x, sizeof p);
        std::memcpy(&q, y, sizeof q);
        if (std::memcmp(p.ce.ChapSecret, q.ce.ChapSecret, p.ce.ChapSecretLength) != 0) __builtin_trap();
        break;
      }
      case Kind::ChapTable: {
        // This table is an array of entry pointers inside the record itself; the target table
        // below is reached through one pointer to an array of entries.
        auto* const* xs = reinterpret_cast<HBACHAPENTRY* const*>(x + e.offset);
        auto* const* ys = reinterpret_cast<HBACHAPENTRY* const*>(y + e.offset);
        for (int i = 0; i < kSlots; ++i) {
          // Entries the save leaves out cannot come back, so they are skipped before ys[i] is
          // required to exist.
          if (i >= chap_max || !chap_written(xs[i], i)) continue;
          if (ys[i] == nullptr) __builtin_trap();
          same(*e.section, reinterpret_cast<const std::uint8_t*>(xs[i]), reinterpret_cast<const std::uint8_t*>(ys[i]),
               chap_max);
        }
        break;
      }
      case Kind::TgtTable: {
        HBATgtEntry_t *xs, *ys;
        std::memcpy(&xs, x + e.offset, sizeof xs);
        std::memcpy(&ys, y + e.offset, sizeof ys);
        for (int i = 0; i < kSlots; ++i) {
          // A target must return to the same slot: occupied in both tables or empty in both.
          if ((xs[i].dev == nullptr) != (ys[i].dev == nullptr)) __builtin_trap();
          if (xs[i].dev != nullptr)
            same(*e.section, reinterpret_cast<const std::uint8_t*>(&xs[i]), reinterpret_cast<const std::uint8_t*>(&ys[i]),
                 chap_max);
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  const std::string path = tcixfuzz::write_file(tcixfuzz::scratch_dir() + "/host.xml", data, size);
  hbaEntry_t* list[kImportMaxHbas] = {};
  int count = 0;
  const int rc = hbaImport_ImportHbaFromFile(list, &count, path.c_str());
  // These checks come before rc is looked at, so they bind a failed import too: the ports fill
  // list from 0 to count - 1 and the rest stays null.
  if (count < 0 || count > kImportMaxHbas) __builtin_trap();
  for (int i = 0; i < kImportMaxHbas; ++i)
    if ((list[i] != nullptr) != (i < count)) __builtin_trap();
  if (rc == TCIX_OK) {
    const std::string first = saved(list, count, tcixfuzz::scratch_dir() + "/first.xml");
    hbaEntry_t* back[kImportMaxHbas] = {};
    int again = 0;
    if (hbaImport_ImportHbaFromFile(back, &again, (tcixfuzz::scratch_dir() + "/first.xml").c_str()) != TCIX_OK ||
        again != count)
      __builtin_trap();
    for (int i = 0; i < count; ++i)
      same(tcixhost::kHba, reinterpret_cast<const std::uint8_t*>(list[i]), reinterpret_cast<const std::uint8_t*>(back[i]),
           hbaChap_getMAX_CHAP_ENTRIES(list[i]->tableInst));
    // The input is never compared with a save, since its layout may differ from the writer's. Two
    // saves must match byte for byte.
    if (saved(back, again, tcixfuzz::scratch_dir() + "/second.xml") != first) __builtin_trap();
    hbaImport_freeHbas(back);
  }
  // Runs whatever rc was, as a failed import may still have left ports in the list.
  hbaImport_freeHbas(list);
  return 0;
}
