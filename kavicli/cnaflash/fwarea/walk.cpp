// The data-file walk. Data files and templates come from the user or the
// installation: every count, width and offset is bounded before a byte of
// the image is touched.
#include "cnaflash/fwarea/walk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cnaflash/fwarea/signatures.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/templatetext.h"
#include "core/textfiles.h"
#include "mfgcfg/mpi/template.h"

namespace zvfwarea {

namespace {

// Each parser must run before its getter: the getter takes no argument and answers for the line
// parsed last. Three of the four classifiers share one getter, so only the parser tells them
// apart. A classifier value outside the enum falls through to the error type, which ends the walk.
std::uint16_t classify(Classifier c, char* line, int& position) {
  switch (c) {
    case Classifier::fwarea: position = parseFwAreaDataType(line); return getFwAreaDataType();
    case Classifier::hex32: position = parseHex32DataType(line); return getHex32DataType();
    case Classifier::boardcfg: position = parseBirchBoardConfigDataType(line); return getFwAreaDataType();
    case Classifier::fjtable: position = parseFJTableDataType(line); return getFwAreaDataType();
  }
  return FA_TYPE_ERROR;
}

// A failed ftell (-1) and an empty file (0) both give 13. The rewind is needed because the walk
// then reads from the same handle.
int measure_by_seek(FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return 13;
  const long n = std::ftell(f);
  if (n <= 0) return 13;
  std::rewind(f);
  return 0;
}

}  // namespace

std::uint32_t field_le(const Field& f, int n) {
  std::uint32_t v = 0;
  // Widening each byte before the shift keeps byte 3 out of the sign bit of int. Bytes 34 12 with
  // n = 4 give 0x1234.
  for (int i = 0; i < n && i < f.count && i < 4; ++i) v |= std::uint32_t{f.bytes[i]} << (8 * i);
  return v;
}

Ids adapter_ids(SDMDevice* device) {
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(device);
  return {ids.vendor, ids.device};
}

std::uint32_t region_checksum(const std::uint8_t* image, int from, int to, int size) {
  // The length is rounded up to whole words, and a reversed range counts as empty. From 0 to 10
  // covers 12 bytes, or 11 if the image is only 11 bytes long.
  const int words = (std::max(to - from, 0) + 3) / 4 * 4;
  const int end = std::min(from + words, size);
  return Compute32BitsChecksum(image + from, static_cast<std::uint32_t>(std::max(end - from, 0)));
}

void seal_checksum(std::uint8_t* image, int at, int from, int to, int size) {
  // The old checksum has to be cleared first: where it lies inside the range it would be summed
  // into the new one. The caller must ensure that four bytes fit at this offset.
  put32le(image + at, 0);
  put32le(image + at, region_checksum(image, from, to, size));
}

int walk_file(const char* name, const char* path, std::uint8_t* image, int size, const WalkOptions& options,
              const FieldAction& action, int* length, const CopyHook& copied) {
  if (length != nullptr) *length = 0;
  if (path == nullptr || image == nullptr || size < 0) return 1;
  // Templates of the installation are found under the system root. The
  // file is sized before a byte of it is read, and a walk over every
  // adapter reads it once.
  zv::FileStatus why = zv::FileStatus::ok;
  FILE* f = zvcore::open_text(path, zvcore::kLargestDataFile, &why);
  if (f == nullptr) {
    TCLILogMessage(100, "%s: unable to open %s", name, path);
    // A file too large to take gives 13, a failed read 2, and any other failure to open 1.
    return why == zv::FileStatus::too_large ? 13 : why == zv::FileStatus::read_failed ? 2 : 1;
  }
  int rc = options.seek_size ? measure_by_seek(f) : zvmpi::measure_file(f, size);
  if (rc != 0) {
    std::fclose(f);
    return rc;
  }
  char line[kFwAreaWalkLine];
  std::uint8_t scratch[kFwAreaValueBuffer];
  std::uint8_t packed[kFwAreaValueBuffer];
  int cursor = 0;
  std::uint8_t pending = 0;
  int pendingBits = 0;
  int records = 0;
  zvtemplate::LineCounter lines;
  zvtemplate::forget_refusal();
  while (std::fgets(line, sizeof line, f) != nullptr) {
    // Counted before any line is skipped, so that refusals name the line's place in the file.
    const int line_no = lines.next(line);
    int position = 0;
    const std::uint16_t type = classify(options.classifier, line, position);
    if (type == FA_TYPE_ERROR) {
      rc = 15;
      break;
    }
    if ((type & FA_TYPE_UNKNOWN) != 0) continue;
    if ((type & FA_TYPE_CHAR) != 0) {
      const int count = std::max(getFwAreaDataCharSize(line, position), 0);
      // Comparing with the space left avoids overflow in cursor + count. Each advance is checked
      // this way, so cursor never passes size.
      if (count > kFwAreaValueBuffer || count > size - cursor) {
        TCLILogMessage(100, "%s: character field of %d bytes at %d does not fit (%d bytes)!", name, count, cursor,
                       size);
        zvtemplate::refuse_line(line_no, "a text field of %d bytes past the area's %d", count, size);
        rc = 15;
        break;
      }
      if (!zvtemplate::char_field_taken(line, '"', count, line_no)) {
        rc = 15;
        break;
      }
      // Cleared over the full width, so bytes the text does not fill don't carry over from an
      // earlier field.
      std::memset(scratch, 0, static_cast<std::size_t>(count));
      getFwAreaDataChar(line, count, scratch);
      if (options.copy_char && count > 0) {
        std::memcpy(image + cursor, scratch, static_cast<std::size_t>(count));
        if (copied) copied(cursor, scratch, count);
      }
      // The offset advances even when copying is off, so later fields keep their places.
      cursor += count;
      ++records;
      continue;
    }
    if ((type & FA_TYPE_NUM) == 0) continue;
    const int width = getFwAreaDataNumSize(line, position);
    if (width == FA_ERROR_CODE) continue;
    const int n = getFwAreaDataNumBufSize(line, width, pending, pendingBits);
    // No bytes at all is a field of no width: nothing can be stored for it.
    if (n == FA_ERROR_CODE || n == 0) {
      TCLILogMessage(100, "%s: invalid data value in line: %s", name, line);
      zvtemplate::refuse_line(line_no, "no hexadecimal number that fits the field's %d bits", width);
      rc = 15;
      break;
    }
    getFwAreaDataNum(packed);
    const int used = getFwAreaDataNumBufUsed();
    // A last byte that is only partly filled is held back for the next numeric field. With n = 2
    // and used = 4, one byte is stored now and the second waits in pending with its 4 bits.
    const int whole = used > 0 ? n - 1 : n;
    if (whole > size - cursor) {
      TCLILogMessage(100, "%s: field at %d runs past the region (%d bytes)!", name, cursor, size);
      zvtemplate::refuse_line(line_no, "a field past the region's %d bytes", size);
      rc = 15;
      break;
    }
    Field field{type, cursor, packed, n, whole};
    if (action) {
      // The action runs after the bounds check and before the copy, so what it writes into bytes
      // is what gets stored. A nonzero answer leaves this field out of the image, but earlier
      // fields stay there.
      rc = action(field);
      if (rc != 0) break;
    }
    if (options.copy_numeric && whole > 0) {
      std::memcpy(image + cursor, packed, static_cast<std::size_t>(whole));
      if (copied) copied(cursor, packed, whole);
    }
    cursor += whole;
    ++records;
    // Taken from packed after the action, so a change it made to the partial byte carries into the
    // next field.
    pending = used > 0 ? packed[n - 1] : 0;
    pendingBits = used;
  }
  // fgets returns null both at the end of the file and on a read error; only ferror tells them
  // apart.
  if (rc == 0 && std::ferror(f) != 0) rc = 2;
  // A file of NULs, line ends or comments alone is as empty as one of no
  // bytes: a merge of it would rewrite the region with nothing changed.
  if (rc == 0 && records == 0) {
    TCLILogMessage(100, "%s: %s holds no field!", name, path);
    rc = 13;
  }
  std::fclose(f);
  // Set on failure too, to the offset reached, so the status must be checked before the length is
  // used.
  if (length != nullptr) *length = cursor;
  return rc;
}

}  // namespace zvfwarea
