// Writing the host configuration file: the element tree walked over the
// port table's records, one element a line through the XML writer.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "diag/hostcfg/hostcfg.h"
#include "diag/hostcfg/hostcfg_tree.h"
#include "ops/port_ops.h"
#include "support/tcix_log.h"
#include "tcix/tcix_frame.h"
#include "zv/export.h"
#include "zv/safefile.h"

// Turns the in-memory port table into an XML host file by walking constant descriptor trees, whose
// elements give a kind, an offset and two widths for a piece of a record. save_host_file first
// refuses if there is no port or if settings were left unread, then opens the output, runs
// hbaImport_SaveXMLHba for each present slot and commits. Writer does the recursion: section
// brackets its children with tags, element finds the base address and leaf formats the bytes.
// Write errors are gathered in flags instead of stopping the walk, and the commit is reached only
// if none was raised.
extern "C" int hbaChap_getMAX_CHAP_ENTRIES(int instance);

namespace {

using tcixhost::Element;
using tcixhost::Kind;
using tcixhost::Section;

constexpr int kNumber = 0;
constexpr int kText = 1;
// target_entries visits this many rows without asking the table for a count, so a target table
// must hold at least 512 entries.
constexpr int kMaxTargets = 512;
constexpr int kMaxChapSlots = 512;

// The state of one walk: the borrowed stream, the CHAP slot limit of the port, and a failure flag
// that status raises and nothing lowers, so one refused line still fails the save at the end.
struct Writer {
  std::FILE* file;
  int chap_max;
  bool failed = false;

  void status(int rc) {
    if (rc != 0) failed = true;
  }

  void number(const char* name, const std::uint8_t* bytes, std::size_t width) {
    // Room for three characters for each of 16 bytes; the file width of a Number element has to
    // fit that.
    char text[3 * 16];
    CoreBytesToAscii(bytes, static_cast<int>(width), text);
    status(CoreWriteXmlTag(file, text, TCIX_XML_LEAF, kNumber, name));
  }

  void index_leaf(const char* name, int index) {
    // Low byte first whatever the host's byte order: index 300 is 0x012c and becomes 0x2c, 0x01.
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(index & 0xff), static_cast<std::uint8_t>(index >> 8)};
    number(name, bytes, 2);
  }

  void leaf(const Element& e, const std::uint8_t* base) {
    const std::uint8_t* at = base + e.offset;
    switch (e.kind) {
      case Kind::Number:
      case Kind::Array: {
        // A file width past the field goes out as zeros.
        std::uint8_t bytes[256] = {};
        // Taking the smaller size keeps the read inside the field, while e.width alone sets how
        // much is written. Field 2 with width 4 gives two stored bytes and two zeros; field 3 with
        // width 2 drops the last byte. The width must stay within the 256-byte buffer.
        const std::size_t taken = e.width < e.field ? e.width : e.field;
        std::memcpy(bytes, at, taken);
        if (e.kind == Kind::Number) number(e.name, bytes, e.width);
        else status(CoreWriteArrayXML(file, bytes, static_cast<int>(e.width), e.name));
        break;
      }
      case Kind::Text: {
        char text[257];
        // A field may be full to its last byte with no terminator, so the copy is bounded by the
        // field and a terminator is added. A 300-byte field would be cut to 256 characters.
        const std::size_t n = e.field < sizeof text - 1 ? e.field : sizeof text - 1;
        std::memcpy(text, at, n);
        text[n] = '\0';
        status(CoreWriteXmlTag(file, text, TCIX_XML_LEAF, kText, e.name));
        break;
      }
      case Kind::Ip: {
        ISCSIIPADDR address;
        std::memcpy(&address, at, sizeof address);
        status(CoreWriteIPAddressXML(file, address, e.name));
        break;
      }
      case Kind::Secret: {
        // As many bytes as the entry's length gives, never past the field.
        HBACHAPENTRY entry;
        // Copies from base, not from at, because the length sits elsewhere in the same entry. A
        // Secret element therefore belongs only in a section laid over HBACHAPENTRY.
        std::memcpy(&entry, base, sizeof entry);
        std::size_t n = entry.ce.ChapSecretLength;
        if (n > tcixhost::kChapSecretMax) n = tcixhost::kChapSecretMax;
        status(CoreWriteArrayXML(file, entry.ce.ChapSecret, static_cast<int>(n), e.name));
        break;
      }
      default:
        break;
    }
  }

  void chap_entries(const Element& e, const std::uint8_t* base) {
    HBACHAPENTRY* const* slots = reinterpret_cast<HBACHAPENTRY* const*>(base + e.offset);
    // The port's own limit counts up to 512; a limit of zero or less writes no entries.
    const int max = chap_max < kMaxChapSlots ? chap_max : kMaxChapSlots;
    for (int i = 0; i < max; ++i) {
      const HBACHAPENTRY* entry = slots[i];
      if (entry == nullptr) continue;
      const bool named = entry->ce.ChapName[0] != '\0';
      // An unnamed slot is skipped unless it is slot 0 with a secret length. With an empty name
      // and a length of 12, slot 0 is written and slot 3 is not.
      if (!named && !(i == 0 && entry->ce.ChapSecretLength != 0)) continue;
      // The slot number travels with the entry, so gaps survive: entries in slots 0 and 5 are
      // written with indexes 0 and 5.
      section(*e.section, reinterpret_cast<const std::uint8_t*>(entry), i);
    }
  }

  // Every present entry of the table: the import deletes what the file lacks.
  void target_entries(const Element& e, const std::uint8_t* base) {
    HBATgtEntry_t* table = nullptr;
    // The record holds a pointer to the table, not the table itself. A null one gives no target
    // entries and does not count as a failure.
    std::memcpy(&table, base + e.offset, sizeof table);
    if (table == nullptr) return;
    for (int i = 0; i < kMaxTargets; ++i)
      if (table[i].dev != nullptr) section(*e.section, reinterpret_cast<const std::uint8_t*>(&table[i]), i);
  }

  void element(const Element& e, const std::uint8_t* record, int index) {
    const std::uint8_t* base = record;
    // With a via, the pointer stored at that offset in the record becomes the new base. If it is
    // null the element is left out without raising failed, as happens to InitFW when IFW is null.
    if (e.via != tcixhost::kDirect) {
      std::memcpy(&base, record + e.via, sizeof base);
      if (base == nullptr) return;
    }
    switch (e.kind) {
      // Nested sections get index -1, so an Index element has to stand directly in the section
      // that a table walk opens, not deeper.
      case Kind::Section: section(*e.section, base + e.offset, -1); break;
      case Kind::ChapTable: chap_entries(e, base); break;
      case Kind::TgtTable: target_entries(e, base); break;
      case Kind::Index: index_leaf(e.name, index); break;
      default: leaf(e, base); break;
    }
  }

  void section(const Section& s, const std::uint8_t* record, int index) {
    status(CoreWriteXmlTag(file, nullptr, TCIX_XML_OPEN, kNumber, s.name));
    for (const Element& e : s.elements) element(e, record, index);
    status(CoreWriteXmlTag(file, nullptr, TCIX_XML_CLOSE, kNumber, s.name));
  }
};

}  // namespace

extern "C" {

ZV_API int hbaImport_SaveXMLPort(FILE* file, hbaEntry_t* hba) {
  if (hba == nullptr) return TCIX_ERR_INVALID_PARAM;
  Writer w{file, hbaChap_getMAX_CHAP_ENTRIES(hba->tableInst)};
  w.section(tcixhost::kPort, reinterpret_cast<const std::uint8_t*>(hba), -1);
  return w.failed ? TCIX_ERR_WRITE : TCIX_OK;
}

ZV_API int hbaImport_SaveXMLHba(FILE* file, hbaEntry_t* hba) {
  // Null is a successful no-op here, but an error in hbaImport_SaveXMLPort.
  if (hba == nullptr) return TCIX_OK;
  Writer w{file, 0};
  const Section& s = tcixhost::kHba;
  w.status(CoreWriteXmlTag(file, nullptr, TCIX_XML_OPEN, kNumber, s.name));
  for (const Element& e : s.elements) {
    // The port section is recognised by the address of kPort, not by its tag, and gets a Writer of
    // its own that knows the CHAP limit; the one here has 0. Its return code is merged into this
    // walk through status.
    if (e.section == &tcixhost::kPort) w.status(hbaImport_SaveXMLPort(file, hba));
    else w.element(e, reinterpret_cast<const std::uint8_t*>(hba), -1);
  }
  w.status(CoreWriteXmlTag(file, nullptr, TCIX_XML_CLOSE, kNumber, s.name));
  return w.failed ? TCIX_ERR_WRITE : TCIX_OK;
}

ZV_API int hbaImport_SaveHostToFile_Implementation(const char* path) {
  const bool named = path != nullptr && path[0] != '\0';
  // A null or empty path shares its code with a file that cannot be opened, so both log the
  // invalid-filename line. Testing named further down keeps a null path away from %s.
  const int rc = named ? tcixhost::save_host_file(path) : TCIX_ERR_BAD_FILE;
  if (rc == TCIX_ERR_BAD_FILE) TCIX_LOG(TCIX_LVL_ERROR, "That filename is invalid.\n");
  if (rc == TCIX_OK) TCIX_LOG(TCIX_LVL_INFO, "Successfully saved Host info to file %s.\n", path);
  else if (named) TCIX_LOG(TCIX_LVL_INFO, "Failed to save Host info to file %s.\n", path);
  else TCIX_LOG(TCIX_LVL_INFO, "Failed to save Host info to file.\n");
  return rc;
}

ZV_API int hbaImport_SaveHostToFile(void) {
  TCIX_LOG(TCIX_LVL_INFO, "What is the filename you would like to save this Host to? ");
  char name[257] = "";
  // A failed read becomes an empty name, which the implementation turns into TCIX_ERR_BAD_FILE.
  if (ui_readUserInput(name, sizeof name) != TCIX_OK) name[0] = '\0';
  return hbaImport_SaveHostToFile_Implementation(name);
}

}  // extern "C"

// Every present port, slot by slot: an empty slot does not end the walk, so
// no later port is dropped. A refused line, a stream error, a failed sync or
// rename is a failed save, and the old file stays as it was.
int tcixhost::save_host_file(const char* path) {
  // A host file is the whole host: with no port, or one the load could not
  // read, it would hold less than the host has and restore it as such.
  bool any = false;
  for (int instance = 0; instance < kHbaTableSlots && !any; ++instance) any = HBA_getHBA(instance) != nullptr;
  if (!any) {
    TCIX_LOG(TCIX_LVL_INFO, "No HBAs Detected in system\n\n");
    return TCIX_ERR_NO_HBAS_DETECTED;
  }
  if (const int unread = tcix::ports_left_out(); unread != 0) {
    TCIX_LOG(TCIX_LVL_ERROR, "%d iSCSI port(s) could not be read; the host file would leave them out.\n", unread);
    return TCIX_ERR_SDM_CALL;
  }
  // Settings the load could not read stand empty in memory: saved, an import
  // of the file would write them over the adapter's.
  static constexpr struct {
    tcix::Piece piece;
    const char* what;
  } kSaved[] = {{tcix::Piece::adapter, "adapter-level parameters"},
                {tcix::Piece::isns, "iSNS settings"},
                {tcix::Piece::boot, "BIOS/UEFI boot settings"}};
  bool unread = false;
  // Goes on after the first unread piece, so all three pieces of every present port are asked
  // about before the save is refused, still ahead of opening the file.
  for (int instance = 0; instance < kHbaTableSlots; ++instance) {
    const hbaEntry_t* hba = HBA_getHBA(instance);
    if (hba == nullptr) continue;
    for (const auto& s : kSaved)
      if (!tcix::read_or_said(hba, s.piece, s.what, "; the host file would hold them empty.")) unread = true;
  }
  if (unread) return TCIX_ERR_SDM_CALL;
  // Read and write for the owner only, since the file carries CHAP secrets.
  zv::SafeWriter out(0600);
  const zv::FileStatus opened = out.open(path);
  if (opened != zv::FileStatus::ok) {
    TCIX_LOG(TCIX_LVL_ERROR, "%s %s.\n", path, zv::file_status_text(opened));
    return TCIX_ERR_BAD_FILE;
  }
  std::FILE* file = out.file();
  bool failed = CoreWriteXmlTag(file, nullptr, TCIX_XML_OPEN, kNumber, tcixhost::kHostTag) != 0;
  for (int instance = 0; instance < kHbaTableSlots; ++instance) {
    hbaEntry_t* hba = HBA_getHBA(instance);
    if (hba == nullptr) continue;
    if (hbaImport_SaveXMLHba(file, hba) != TCIX_OK) failed = true;
    char comment[32];
    std::snprintf(comment, sizeof comment, "End HBA No. %d", instance);
    if (CoreWriteXmlComment(file, comment) != 0) failed = true;
  }
  if (CoreWriteXmlTag(file, nullptr, TCIX_XML_CLOSE, kNumber, tcixhost::kHostTag) != 0) failed = true;
  // Comes after the closing tag and before commit, so a document with a refused line is given up
  // rather than put in place.
  if (failed) return TCIX_ERR_WRITE;
  const zv::FileStatus saved = out.commit();
  if (saved != zv::FileStatus::ok) {
    TCIX_LOG(TCIX_LVL_ERROR, "%s %s.\n", path, zv::file_status_text(saved));
    return TCIX_ERR_WRITE;
  }
  return TCIX_OK;
}
