// DCB parameters through the MPI templates: the three layouts' classifiers,
// the range reader, the decode and update walks, the readers of the port's
// regions, the displays, the set command and the menu pages. Every field a
// template places is read and written only inside the image.
#include "mfgcfg/mpi/dcb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/coreutil.h"
#include "core/logmessage.h"
#include "core/templatetext.h"
#include "core/frontend.h"
#include "core/prefs.h"
#include "core/print.h"
#include "core/textfiles.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/multiport.h"
#include "fcmodel/list/adapterlist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/mpi/table.h"
#include "mfgcfg/mpi/template.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"
#include "settings/adapterlock.h"
#include "zv/paths.h"
#include "zv/safefile.h"

namespace {

// The E-port readers copy this many bytes from the start of the region, and the decode of those
// layouts refuses a field that runs past them.
constexpr int kEPortSection = 1024;
// The longest character field an update takes; the local text buffer in the walk has the same
// size, so the two must change together.
constexpr int kChar15Scratch = 512;
// The region is chosen by the port index: 0x76 for index 0, 0x85 for any other.
constexpr std::uint32_t kEPortRegion0 = 0x76;
constexpr std::uint32_t kEPortRegionOther = 0x85;
// A display preference: when set, the readers replace some decoded values by fixed ones. The set
// command reads without it, so those values do not reach the adapter.
constexpr const char* kSwitchPreference = "node.cna.dcb.switch.enable";

// Selects the keyword table, the size limit and the signature test of a walk. read_eport uses k7x
// for chip type 17 and birch for 21 and 26.
enum class Layout { chip15, k7x, birch };

// What a classified line stands for; the public type codes overlap between
// layouts (and within Birch's), the actions do not.
enum class Act {
  none, port_no, willing, dcbx, pause, san_cos, strict_cos, txt_mode, san_bw, san_unused, lan_unused,
  fcoe_mask_eth,   // K7X "Pri Group for CoS": any value puts the FCoE traffic on CoS 3
  fcoe_mask,       // Birch "FCoE Strict Pri Cos": the same
  iscsi_mask, eth_nothing, group, vendor, device, checksum, signature, version,
};

// One row ties a template keyword to the public type code, which the exported parsers publish, and
// to the action that the walk performs.
struct Keyword {
  const char* text;
  std::uint32_t type;
  Act act;
  int group;  // the priority group of a group row
};

// Rows are tried from the top and the first text found in the line wins, so a keyword contained in
// another one's text has to stand after it. This table has no willing row, so a chip-15 decode
// leaves that field alone.
constexpr Keyword kChip15[] = {
    {MPI_STR_PORT_NO, MPI_TYPE_PORT_NO, Act::port_no, 0},
    {MPI_STR_PORT_DCBX_ENABLE_TYPE, MPI_TYPE_PORT_DCBX_ENABLE, Act::dcbx, 0},
    {MPI_STR_PORT_PAUSE_TYPE, MPI_TYPE_PORT_PAUSE_TYPE, Act::pause, 0},
    {MPI_STR_SAN_PRIORITY_COS, MPI_TYPE_SAN_PRIORITY_COS, Act::san_cos, 0},
    {MPI_STR_FCOE_STRICT_COS, MPI_TYPE_FCOE_STRICT_COS, Act::strict_cos, 0},
    {MPI_STR_PRIORITY_TXT_MODE, MPI_TYPE_PRIORITY_TXT_MODE, Act::txt_mode, 0},
    {MPI_STR_SAN_BW_PERCENTAGE, MPI_TYPE_SAN_BW_PERCENTAGE, Act::san_bw, 0},
    {MPI_STR_SAN_UNUSED_BW_LAN, MPI_TYPE_SAN_UNUSED_BW_LAN, Act::san_unused, 0},
    {MPI_STR_LAN_UNUSED_BW_SAN, MPI_TYPE_LAN_UNUSED_BW_SAN, Act::lan_unused, 0},
    {MPI_STR_VENDOR_ID, MPI_TYPE_VENDOR_ID, Act::vendor, 0},
    {MPI_STR_DEVICE_ID, MPI_TYPE_DEVICE_ID, Act::device, 0},
    {MPI_STR_CHECKSUM, MPI_TYPE_CHECKSUM, Act::checksum, 0},
    {MPI_STR_SIGNATURE, MPI_TYPE_SIGNATURE_ID, Act::signature, 0},
    {MPI_STR_FILE_VERSION, MPI_TYPE_VERSION, Act::version, 0},
};

// The two "Allow ..." rows are crossed as the layouts' templates expect.
constexpr Keyword kK7x[] = {
    {MPI_STR_PORT_NO, MPI_TYPE_PORT_NO, Act::port_no, 0},
    {MPI_STR_WILLING, MPI_TYPE_WILLING, Act::willing, 0},
    {MPI_STR_PORT_DCBX_ENABLE_TYPE, MPI_TYPE_PORT_DCBX_ENABLE, Act::dcbx, 0},
    {MPI_STR_PORT_PAUSE_TYPE, MPI_TYPE_PORT_PAUSE_TYPE, Act::pause, 0},
    {MPI_STR_FCOE_PRIORITY_COS, MPI_TYPE_FCOE_PRIORITY_COS, Act::txt_mode, 0},
    {MPI_STR_ETH_PRIORITY_COS, MPI_TYPE_ETH_PRIORITY_COS, Act::fcoe_mask_eth, 0},
    {MPI_STR_ALLOW_NIC_TO_EXCEED_ETS_BW, MPI_TYPE_ALLOW_NIC_TO_EXCEED_ETS_BW, Act::lan_unused, 0},
    {MPI_STR_ALLOW_FCOE_TO_EXCEED_ETS_BW, MPI_TYPE_ALLOW_FCOE_TO_EXCEED_ETS_BW, Act::san_unused, 0},
    {MPI_STR_BW_DCBX_GRP_1, MPI_TYPE_BW_DCBX_GRP_1, Act::san_bw, 0},
    {MPI_STR_VENDOR_ID, MPI_TYPE_VENDOR_ID, Act::vendor, 0},
    {MPI_STR_DEVICE_ID, MPI_TYPE_DEVICE_ID, Act::device, 0},
    {MPI_STR_CHECKSUM, MPI_TYPE_CHECKSUM, Act::checksum, 0},
    {MPI_STR_SIGNATURE, MPI_TYPE_SIGNATURE_ID, Act::signature, 0},
    {MPI_STR_FILE_VERSION, MPI_TYPE_VERSION, Act::version, 0},
};

// The group rows share one action and carry their array index in the last column, which is the
// slot of PriorityGroup they fill.
constexpr Keyword kBirch[] = {
    {MPI_STR_PORT_NO, MPI_TYPE_PORT_NO, Act::port_no, 0},
    {MPI_STR_WILLING, MPI_TYPE_WILLING, Act::willing, 0},
    {MPI_STR_PORT_DCBX_ENABLE_TYPE, MPI_TYPE_PORT_DCBX_ENABLE, Act::dcbx, 0},
    {MPI_STR_PORT_PAUSE_TYPE, MPI_TYPE_PORT_PAUSE_TYPE, Act::pause, 0},
    {MPI_STR_PRIORITY_TXT_MODE, MPI_TYPE_PRIORITY_TXT_MODE, Act::txt_mode, 0},
    {MPI_STR_FCOE_PRIORITY_COS, MPI_TYPE_FCOE_PRIORITY_COS, Act::fcoe_mask, 0},
    {MPI_STR_ISCSI_PRIORITY_COS, MPI_TYPE_ISCSI_PRIORITY_COS, Act::iscsi_mask, 0},
    {MPI_STR_ETH_PRIORITY_COS, MPI_TYPE_ETH_PRIORITY_COS, Act::eth_nothing, 0},
    {MPI_STR_ALLOW_NIC_TO_EXCEED_ETS_BW, MPI_TYPE_ALLOW_NIC_TO_EXCEED_ETS_BW, Act::lan_unused, 0},
    {MPI_STR_ALLOW_FCOE_TO_EXCEED_ETS_BW, MPI_TYPE_ALLOW_FCOE_TO_EXCEED_ETS_BW, Act::san_unused, 0},
    {EPORT_STR_BW_DCBX_GRP_0, EPORT_TYPE_BW_DCBX_GRP_0, Act::group, 0},
    {EPORT_STR_BW_DCBX_GRP_1, EPORT_TYPE_BW_DCBX_GRP_1, Act::group, 1},
    {EPORT_STR_BW_DCBX_GRP_2, EPORT_TYPE_BW_DCBX_GRP_2, Act::group, 2},
    {EPORT_STR_BW_DCBX_GRP_3, EPORT_TYPE_BW_DCBX_GRP_3, Act::group, 3},
    {EPORT_STR_BW_DCBX_GRP_4, EPORT_TYPE_BW_DCBX_GRP_4, Act::group, 4},
    {EPORT_STR_BW_DCBX_GRP_5, EPORT_TYPE_BW_DCBX_GRP_5, Act::group, 5},
    {EPORT_STR_BW_DCBX_GRP_6, EPORT_TYPE_BW_DCBX_GRP_6, Act::group, 6},
    {EPORT_STR_BW_DCBX_GRP_7, EPORT_TYPE_BW_DCBX_GRP_7, Act::group, 7},
    {MPI_STR_VENDOR_ID, MPI_TYPE_VENDOR_ID, Act::vendor, 0},
    {MPI_STR_DEVICE_ID, MPI_TYPE_DEVICE_ID, Act::device, 0},
    {MPI_STR_CHECKSUM, MPI_TYPE_CHECKSUM, Act::checksum, 0},
    {MPI_STR_SIGNATURE, MPI_TYPE_SIGNATURE_ID, Act::signature, 0},
    {MPI_STR_FILE_VERSION, MPI_TYPE_VERSION, Act::version, 0},
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Classifies one template line in place. The type goes out through setMpiDataType, the matching
// row through matched, and the return value is the index of the value's first character, or 0 when
// there is none.
template <std::size_t N>
std::uint16_t classify(char* line, const Keyword (&table)[N], const Keyword** matched) {
  *matched = nullptr;
  std::uint32_t type = 0;
  if (line == nullptr) {
    setMpiDataType(MPI_TYPE_UNKNOWN);
    return 0;
  }
  ignoreSpace(line);
  // Comments and lines too short to hold a field are marked unknown. Callers skip those without
  // moving the field offset, so they take no room in the image.
  if (line[0] == MPI_STR_COMMENT[0] || std::strlen(line) < static_cast<std::size_t>(MIN_LINE_LEN)) {
    setMpiDataType(MPI_TYPE_UNKNOWN);
    return 0;
  }
  // A line without a known keyword still goes on with type 0: it may be a field that occupies
  // space, and the walk has to step over it to keep later fields in place.
  for (const Keyword& k : table) {
    if (strnistr(line, k.text, 0) != nullptr) {
      type = k.type;
      *matched = &k;
      break;
    }
  }
  // Without a start character the type has neither the character nor the number flag, so the walk
  // handles no value for the line.
  int at = GetMpiIndex(line, MPI_STR_TYPE_START[0], 0);
  if (at < 0) {
    setMpiDataType(type);
    return 0;
  }
  ++at;
  while (is_blank(line[at])) ++at;
  // The character after the start mark and any blanks decides between text and number; whatever is
  // not the text mark counts as a number.
  type |= line[at] == MPI_DATA_FLAG_CHAR ? MPI_TYPE_CHAR : MPI_TYPE_NUM;
  setMpiDataType(type);
  return static_cast<std::uint16_t>(at);
}

std::uint16_t classify_for(Layout layout, char* line, const Keyword** matched) {
  switch (layout) {
    case Layout::chip15: return classify(line, kChip15, matched);
    case Layout::k7x: return classify(line, kK7x, matched);
    case Layout::birch: return classify(line, kBirch, matched);
  }
  return 0;
}

// Turns a priority bit mask into one CoS number: 0x28 has bits 5 and 3 set and gives 5. An empty
// mask gives 0, the same answer as a mask with just bit 0.
int highest_bit(std::uint32_t mask) {
  int entries[8];
  setSANPriorityCOSBitMask(static_cast<std::uint8_t>(mask), entries);
  for (int i = 7; i >= 0; --i)
    if (entries[i] == 1) return i;
  return 0;
}

const char* layout_name(Layout l) {
  switch (l) {
    case Layout::chip15: return "GetDataCenterBridgingParamsFromCNA";
    case Layout::k7x: return "GetK7XDataCenterBridgingParamsFromCNA";
    case Layout::birch: return "GetBirchCNADataCenterBridgingParams";
  }
  return "";
}

// One walk of a DCB template over an image: a decode, or (chip type 15) the
// update that writes the record's fields into the port's section.
int dcb_walk(Layout layout, bool update, SDMDevice* device, const char* templatePath, std::uint8_t* image, int size,
             MpiConfigTableParams* record) {
  // The name is used for the log lines alone; decodes log under the name of the exported function
  // that matches the layout.
  const char* name = update ? "UpdateDataCenterBridgingParamsFromCNA" : layout_name(layout);
  TCLILogMessage(100, "%s: %d bytes", name, size);
  if (device == nullptr) return 8;
  if (templatePath == nullptr || image == nullptr || record == nullptr) return 1;
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(device);
  // The part of the image the template describes: the whole region, or the
  // E-port region's DCB section.
  const int limit = layout == Layout::chip15 ? std::max(size, 0) : kEPortSection;
  FILE* f = nullptr;
  MpiOffset* off = nullptr;
  // Every exit after this point goes through here, so the offset record and the template file are
  // released whichever of them exists by then.
  auto finish = [&](int rc) {
    if (off != nullptr) CoreFree(off);
    if (f != nullptr) std::fclose(f);
    return rc;
  };
  // Chip 15 measures the template before anything is allocated, and a status from that check ends
  // the walk. The other layouts allocate first and open afterwards without measuring.
  if (layout == Layout::chip15) {
    f = zvcore::open_text(templatePath, zvcore::kLargestDataFile);
    if (f == nullptr) return 1;
    int fileSize = 0;
    zvcore::bounded_file_size(templatePath, zvcore::kLargestDataFile, &fileSize);
    if (const int rc = zvmpi::measure_file(f, fileSize); rc != 0) return finish(rc);
    off = static_cast<MpiOffset*>(CoreZMalloc(sizeof(MpiOffset)));
    if (off == nullptr) return finish(115);
  } else {
    off = static_cast<MpiOffset*>(CoreZMalloc(sizeof(MpiOffset)));
    if (off == nullptr) return 115;
    f = zvcore::open_text(templatePath, zvcore::kLargestDataFile);
    if (f == nullptr) return finish(1);
  }
  initialize_MpiOffset(off);
  // The longest text field that is looked at. Updates run with the chip-15 layout, so the limit
  // there equals the size of the local text buffer.
  const int scratch = layout == Layout::chip15 ? kChar15Scratch : std::max(size, 0);
  std::uint8_t packed[512];
  // Fields need not end on a byte boundary: the bits left over from one number are carried into
  // the packing of the next.
  std::uint8_t pending = 0;
  int pendingBits = 0;
  // Byte position for the update's direct copies of text and IDs. It runs beside the offset
  // record, which places the numeric fields by byte and bit.
  int cursor = 0;
  // Starts closed, so chip-15 fields that stand before the first port number line belong to no
  // port and are neither decoded nor written.
  bool portOpen = false;
  std::uint8_t fcoeMask = 0;
  std::uint8_t iscsiMask = 0;
  bool signature = false;
  // The global mirrors the local flag while the walk runs; it is cleared here so that an earlier
  // walk's result cannot count for this one.
  g_bFoundSignature = 0;
  char line[100];
  zvtemplate::LineCounter lines;
  zvtemplate::forget_refusal();
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const int line_no = lines.next(line);
    const Keyword* k = nullptr;
    // classify_for returns the position and leaves the type in shared state, so getMpiDataType has
    // to be called before another line is classified.
    const int position = classify_for(layout, line, &k);
    const std::uint32_t type = getMpiDataType();
    if ((type & MPI_TYPE_UNKNOWN) != 0) continue;
    int bytes = 0;
    int bits = 0;
    // A field line whose range cannot be read leaves the fields after it
    // undecoded, or unwritten: the walk fails rather than answer with part.
    if (FindDataRange(line, &bytes, &bits) != 0) {
      TCLILogMessage(100, "%s: unusable range in line: %s", name, line);
      return finish(15);
    }
    // A numeric range spans at most 32 bits, hence 4 bytes, so this cap can bite on character
    // fields alone: a text of 64 bytes moves the offset by 32.
    if (bits == 0 && bytes > 32) bytes = 32;
    // A decode reads nothing from text fields; an update copies the template's text into the image
    // at the cursor.
    if ((type & MPI_TYPE_CHAR) != 0) {
      const int count = std::max(getMpiDataCharSize(line, position), 0);
      // A text too long for the scratch size is passed over by a decode, but fails an update,
      // which would otherwise have to write a cut text.
      if (count > scratch) {
        if (update) return finish(15);
      } else if (update) {
        // Compared as a difference, so that cursor plus count cannot overflow; the copy below
        // relies on it to stay inside the image.
        if (count > limit - cursor) return finish(15);
        if (!zvtemplate::char_field_taken(line, MPI_DATA_FLAG_CHAR, count, line_no)) return finish(15);
        std::uint8_t text[kChar15Scratch] = {};
        getMpiDataChar(line, count, text);
        std::memcpy(image + cursor, text, static_cast<std::size_t>(count));
        cursor += count;
      }
    } else if ((type & MPI_TYPE_NUM) != 0) {
      const int width = getMpiAreaDataNumSize(line, position);
      // Packs the template's number behind the pending bits and answers how many bytes the result
      // fills. A value that does not fit the field's width is refused with the line number.
      const int n = getMpiDataNumBufSize(line, width, pending, pendingBits);
      if (n == MPI_ERROR_CODE) {
        zvtemplate::refuse_line(line_no, "no hexadecimal number that fits the field's %d bits", width);
        return finish(15);
      }
      getMpiDataNum(packed);
      const int used = getMpiDataNumBufUsed();
      // With n = 2 and 3 bits used in the last byte, one whole byte is finished and packed[1] is
      // carried on as three pending bits.
      const int whole = used > 0 ? n - 1 : n;
      pending = used > 0 ? packed[n - 1] : 0;
      pendingBits = used;
      // Tested before the read below and before any write further down, since both address the
      // image through this offset and size.
      if (!zvmpi::field_fits(*off, bytes, bits, static_cast<std::size_t>(limit))) {
        TCLILogMessage(100, "%s: field at byte %d runs past the image (%d bytes)!", name, off->byteOffset, limit);
        return finish(15);
      }
      // v is what the image holds at the field's place, while packed is what the template line
      // states. Port number, signature and version are taken from packed, the settings from v.
      const std::uint32_t v = GetMpiData(image, off, bytes, bits, 1);
      const Act act = k != nullptr ? k->act : Act::none;
      switch (act) {
        case Act::vendor:
        case Act::device: {
          const std::uint16_t own = act == Act::vendor ? ids.vendor : ids.device;
          const std::uint32_t given = zvmpi::packed_le(packed, n, 2);
          TCLILogMessage(100, "%s: subsystem ID 0x%04X in the template, 0x%04X on the adapter", name, given, own);
          // The template may carry another board's IDs. The update puts the adapter's own ID in
          // the image, low byte first, so 0x1234 is stored as 34 12.
          if (update && given != own) {
            if (n > limit - cursor) return finish(15);
            for (int i = 0; i < n; ++i) image[cursor + i] = static_cast<std::uint8_t>(i == 0 ? own & 0xFF : own >> 8);
          }
          break;
        }
        // The signature judged is the template's, which proves that the template belongs to this
        // layout; K7X and Birch share one test. A wrong one ends the walk with 35.
        case Act::signature: {
          const std::uint32_t sig = zvmpi::packed_le(packed, n, 4);
          const int ok = layout == Layout::chip15 ? isMPIImage(sig) : isK7XMPIImage(sig);
          if (ok == 0) return finish(35);
          signature = true;
          g_bFoundSignature = 1;
          break;
        }
        case Act::version: TCLILogMessage(100, "%s: version %d", name, n > 0 ? packed[0] : 0); break;
        // For chip 15 a port number line opens or closes the fields after it. With PortAccessNo 1,
        // the fields under port 0 are stepped over and those under port 1 are used, until the next
        // port number line.
        case Act::port_no:
          if (layout == Layout::chip15)
            portOpen = n > 0 && static_cast<std::int32_t>(packed[0]) == record->PortAccessNo;
          TCLILogMessage(100, "%s: port number %d", name, n > 0 ? packed[0] : 0);
          break;
        default: break;
      }
      // The E-port layouts have a region of their own for the port, so all their fields count.
      const bool inPort = layout != Layout::chip15 || portOpen;
      if (inPort && !update) {
        switch (act) {
          case Act::willing: record->Willing = static_cast<std::int32_t>(v); break;
          case Act::dcbx: record->DCBXEnable = static_cast<std::int32_t>(v); break;
          case Act::pause: record->PortPauseType = static_cast<std::int32_t>(v); break;
          // The image stores this priority as a bit mask while the record holds a number; the
          // update performs the reverse step.
          case Act::san_cos: record->SANPriorityCoS = highest_bit(v); break;
          case Act::txt_mode: record->PriorityTxtMode = static_cast<std::int32_t>(v); break;
          case Act::san_bw: record->SANBandwidthPerc = static_cast<std::int32_t>(v); break;
          case Act::san_unused: record->SANUnusedBwToLAN = static_cast<std::int32_t>(v); break;
          case Act::lan_unused: record->LANUnusedBwToSAN = static_cast<std::int32_t>(v); break;
          case Act::fcoe_mask_eth:
          case Act::fcoe_mask:
            // 0x08 is bit 3, which highest_bit turns into CoS 3 after the loop. A zero field
            // leaves the mask as it was.
            if (v != 0) fcoeMask = 0x08;
            break;
          case Act::iscsi_mask:
            // Here the field holds a bit number rather than a mask: a value of 4 becomes 0x10 and
            // comes out as CoS 4 after the loop.
            if (v != 0) iscsiMask = static_cast<std::uint8_t>((1u << (v % 32)) & 0xFF);
            break;
          case Act::group: record->PriorityGroup[k->group] = static_cast<std::uint8_t>(v); break;
          default: break;
        }
      } else if (inPort && update) {
        std::uint32_t value = 0;
        bool write = true;
        switch (act) {
          case Act::dcbx: value = static_cast<std::uint32_t>(record->DCBXEnable); break;
          case Act::pause: value = static_cast<std::uint32_t>(record->PortPauseType); break;
          case Act::san_cos: {
            const std::int32_t cos = record->SANPriorityCoS;
            // CoS 3 is stored as the mask 0x08. The range test keeps the shift defined, and a
            // number outside 0 to 31 is stored as an empty mask.
            value = cos >= 0 && cos < 32 ? 1u << cos : 0;
            break;
          }
          case Act::txt_mode: value = static_cast<std::uint32_t>(record->PriorityTxtMode); break;
          case Act::san_bw: value = static_cast<std::uint32_t>(record->SANBandwidthPerc); break;
          case Act::san_unused: value = static_cast<std::uint32_t>(record->SANUnusedBwToLAN); break;
          case Act::lan_unused: value = static_cast<std::uint32_t>(record->LANUnusedBwToSAN); break;
          // Fields without a setting in the record, such as the port number, the signature or the
          // strict CoS, keep what the image already holds.
          default: write = false;
        }
        if (write) SetMpiData(image, value, off, bytes, bits, 0);
      }
      // The cursor moves for every numeric field, whether or not its port is open, because it
      // counts the template's whole bytes from the start of the image.
      if (update) {
        if (whole > limit - cursor) return finish(15);
        cursor += whole;
      }
    }
    // Done for each field line, including those without a keyword or outside the wanted port;
    // skipping one would shift every later field.
    inc_MpiOffset(bytes, bits, off);
  }
  if (layout != Layout::chip15) {
    // The masks are turned into numbers once all lines are read. A template whose priority field
    // is zero or absent gives CoS 0.
    record->SANPriorityCoS = highest_bit(fcoeMask);
    if (layout == Layout::birch) record->iSCSIPriorityCoS = static_cast<std::uint8_t>(highest_bit(iscsiMask));
  }
  // The checksums cover the fields, so they are stamped after the last one is in place. A missing
  // signature can still fail the walk below, and the caller then does not write the image.
  if (update) StampMpiSectionChecksums(image, size);
  if (!signature) {
    TCLILogMessage(100, "%s: no valid signature line!", name);
    return finish(35);
  }
  g_bFoundSignature = 0;
  return finish(0);
}

void say(int header, int footer, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Formats a message and passes it to report with the caller's header and footer flags; text beyond
// 511 characters is cut.
void say(int header, int footer, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  zvmpi::report(text, header, footer);
}

// Needs 24 bytes: sixteen digits, seven dashes and the terminator. The callers pass 32.
void wwn_text(const SDMDevice* d, char* out, std::size_t size) {
  const std::uint8_t* w = d->DevicePortProperty.WWN;
  std::snprintf(out, size, "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                w[7]);
}

// Reads the chip type 15 table and decodes the record's port; the
// preference applies only to what is shown, never to what is written.
int read_chip15(SDMDevice* device, MpiConfigTableParams* record, bool preference) {
  // Read before the device is checked, yet applied only after the decode at the end.
  const int override = preference ? TCLIPreferenceGetKeyValue(kSwitchPreference, 0) : 0;
  if (device == nullptr) return 8;
  std::uint16_t supported = 0;
  if (isAdapterSupported(device, &supported) == 0) return 7;
  if (CoreGetKXCType(device) != 15) return 121;
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(device);
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  std::uint32_t size = 0;
  int rc = GetOptionROMRegionSize(device, MPI_CFG_REGION, &size);
  if (rc != 0) {
    TCLILogMessage(100, "GetMpiDataFromHBA: Unable to get current MPI config table of HBA instance %d (%s)!",
                   static_cast<int>(device->DeviceNumber), model);
    return rc;
  }
  // The buffer is at least kMinImage bytes even when the region is smaller, while the decoder is
  // given the region's real size as its limit.
  const std::uint32_t capacity = std::max(size, zvmpi::kMinImage);
  auto* image = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(capacity)));
  if (image == nullptr) return 115;
  rc = zv::optrom::read_region(device, image, capacity, MPI_CFG_REGION);
  if (rc != 0) {
    TCLILogMessage(100, "GetMpiDataFromHBA: region read failed 0x%x (%s)", static_cast<unsigned>(rc),
                   SDGetErrorString(static_cast<std::uint32_t>(rc)));
    CoreFree(image);
    return rc;
  }
  char tmpl[zvmpi::kTemplatePathSize];
  rc = FindMpiTemplateDir(tmpl, ids.device, ids.vendor, 15);
  if (rc != 0) {
    TCLILogMessage(100, "GetMpiDataFromHBA: Unable to find MPI config template file!");
    CoreFree(image);
    return rc;
  }
  // The decoder picks the port by record->PortAccessNo, so that field must be set before this
  // function is called.
  rc = GetDataCenterBridgingParamsFromCNA(device, tmpl, image, static_cast<int>(size), record);
  // With the preference set, DCBX and willing show as true and the transmit mode as 0, which is
  // printed as "Bandwidth", whatever the table holds.
  if (override != 0) {
    record->DCBXEnable = 1;
    record->Willing = 1;
    record->PriorityTxtMode = 0;
  }
  CoreFree(image);
  return rc;
}

int read_eport(SDMDevice* device, MpiConfigTableParams* record, bool always_k7x) {
  const int override = TCLIPreferenceGetKeyValue(kSwitchPreference, 0);
  if (device == nullptr) return 8;
  // GetPortIndex counts from one here, so the first port becomes index 0; the index picks the
  // region and is stored in the record.
  const int index = GetPortIndex(device) - 1;
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(device);
  const std::uint32_t code = index == 0 ? kEPortRegion0 : kEPortRegionOther;
  std::uint32_t size = 0x10000;
  int rc = GetOptionROMRegionSize(device, code, &size);
  if (rc != 0) {
    TCLILogMessage(100, "GetMpiDataFromCNA: Unable to get current firmware area of HBA instance %d!",
                   static_cast<int>(device->DeviceNumber));
    return rc;
  }
  // Never smaller than the DCB section, so the copy of 1024 bytes below stays inside the buffer
  // even when the region is shorter.
  const std::uint32_t capacity = std::max<std::uint32_t>(size, kEPortSection);
  auto* image = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(capacity)));
  if (image == nullptr) return 115;
  rc = zv::optrom::read_region(device, image, capacity, code);
  if (rc != 0) {
    CoreFree(image);
    return rc;
  }
  const int chip = CoreGetKXCType(device);
  char tmpl[zvmpi::kTemplatePathSize];
  rc = FindMpiTemplateDir(tmpl, ids.device, ids.vendor, chip);
  if (rc != 0) {
    TCLILogMessage(100, "GetMpiDataFromCNA: Unable to find MPI config template file!");
    CoreFree(image);
    return rc;
  }
  // The decode works on a copy of the first 1024 bytes, which matches the limit that the walk
  // applies to these layouts.
  auto* section = static_cast<std::uint8_t*>(CoreZMalloc(kEPortSection));
  if (section == nullptr) {
    CoreFree(image);
    return 115;
  }
  std::memcpy(section, image, kEPortSection);
  record->PortAccessNo = index;
  GetMpiCfgVersionFromBuffer(section, 0);
  rc = 0;
  // A chip type with no branch here returns 0 with only PortAccessNo set, unless the caller forces
  // the K7X layout.
  if (always_k7x || chip == 17)
    rc = GetK7XDataCenterBridgingParamsFromCNA(device, tmpl, section, static_cast<int>(size), record);
  else if (chip == 21 || chip == 26)
    rc = GetBirchCNADataCenterBridgingParams(device, tmpl, section, static_cast<int>(size), record);
  // Unlike the chip-15 reader, this one overrides the transmit mode alone and leaves DCBX and
  // willing as decoded.
  if (override != 0) record->PriorityTxtMode = 0;
  CoreFree(section);
  CoreFree(image);
  return rc;
}

// The XML form has no status of its own, so rc is set to 0 for it; the text form passes on the
// printer's result.
void emit_or_print(SDMDevice* device, MpiConfigTableParams* record, int port, int documentFlag, int& rc) {
  if (bXmlOutPut != 0) {
    XML_EmitNicMpiParams(device, record, port, documentFlag, documentFlag != 0 ? 1 : 0);
    rc = 0;
  } else {
    rc = PrintNicMpiParams(device, record, port);
  }
}

// Shared body of the K7X and Birch displays. It refuses before it allocates or reads, with one
// message for each cause, and prints the record only when the read succeeded.
int eport_display(SDMDevice* device, int documentFlag, int adapterFlag, bool birch) {
  if (device == nullptr) {
    zvmpi::report("Unable to locate the specified HBA!", documentFlag, adapterFlag);
    return 8;
  }
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  std::uint16_t supported = 0;
  if (isAdapterSupported(device, &supported) == 0) {
    say(documentFlag, adapterFlag, "Option is unsupported with selected HBA (Instance %d - %s)!",
        static_cast<int>(device->DeviceNumber), model);
    return 7;
  }
  // Birch adapters are recognised by two PCI device IDs, 0x8031 and 0x8044; for K7X the model test
  // decides.
  const std::uint16_t id = device->DeviceChipProperty.DeviceID;
  const bool converged = birch ? (id == 0x8031 || id == 0x8044) : isFCoECNA(device) != 0;
  if (!converged) {
    say(documentFlag, adapterFlag, "Selected adapter is not a Converged Network adapter (Instance %d - %s)!",
        static_cast<int>(device->DeviceNumber), model);
    return 8;
  }
  auto* record = static_cast<MpiConfigTableParams*>(CoreZMalloc(sizeof(MpiConfigTableParams)));
  if (record == nullptr) {
    zvmpi::report("Unable to allocate memory for temporary buffer!", documentFlag, adapterFlag);
    return 115;
  }
  // Both calls end in GetMpiDataFromCNA, where the chip type, not this flag, selects the layout
  // for the decode.
  int rc = birch ? GetBirchEPortConfigTableParams(device, record) : GetK7XMpiConfigTableParams(device, record);
  if (rc != 0)
    say(documentFlag, adapterFlag, "Error getting DCBX parameters for CNA instance %lu - %s!",
        static_cast<unsigned long>(device->DeviceNumber), model);
  else
    emit_or_print(device, record, 0, documentFlag, rc);
  CoreFree(record);
  return rc;
}

void label(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Prints one line with the name padded to 31 columns, so that the colons of the page line up. The
// line buffer has room for a full value beside a padded name.
void label(const char* name, const char* format, ...) {
  char value[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(value, sizeof value, format, args);
  va_end(args);
  char line[320];
  std::snprintf(line, sizeof line, "%-31s: %s", name, value);
  tcfxPrint(line);
}

// Flags hold 0 or 1; another value found in the image is shown as "N/A" rather than taken as true.
const char* true_false(std::int32_t v) { return v == 0 ? "False" : v == 1 ? "True" : "N/A"; }

int menu_page(SDMDevice* device) {
  if (device == nullptr) return -10;
  int rc = -10;
  // Chip types up to 14 show no parameters: the page goes straight to the prompt and returns -10.
  if (CoreGetKXCType(device) > 14) {
    // The port index stays 0 when the adapter list does not know this WWN; otherwise the one-based
    // index is reduced by one.
    int index = 0;
    if (FindAdapterInAdapterListByWWN(device->DevicePortProperty.WWN) != nullptr) index = GetPortIndex(device) - 1;
    rc = DisplayNicMpiParameters(device, index, 1, 1);
  }
  std::printf("\n\tPress <Enter> to continue: ");
  // The prompt ends without a newline, so it has to be flushed to be seen before the program waits
  // for the key.
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
  return rc;
}

// The private work directory of the set command's data file: made when
// missing, and used only when it is a real directory of this user's that no
// one else may write.
bool update_dir(std::string& out) {
  out = zv::sys_path(zvmpi::kUpdateDir);
  ::mkdir(out.c_str(), 0700);
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link fails the directory test even when it
  // points to a proper directory. This also covers a failed mkdir: what exists at that name is
  // what is judged.
  if (::lstat(out.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return false;
  return true;
}

}  // namespace

extern "C" {

// The three exported parsers differ in their table only. The type is left for getMpiDataType to
// fetch, and the line is changed in place when its spaces are trimmed.
std::uint16_t parseDataTypeForDataCenterBridgingParams(char* line) {
  const Keyword* k = nullptr;
  return classify(line, kChip15, &k);
}
std::uint16_t parseDataTypeForK7XDataCenterBridgingParams(char* line) {
  const Keyword* k = nullptr;
  return classify(line, kK7x, &k);
}
std::uint16_t parseBirchDataTypeForDataCenterBridgingParams(char* line) {
  const Keyword* k = nullptr;
  return classify(line, kBirch, &k);
}

// Derives a field's size from the range on its line: a text's maximum is its length in bytes, a
// number's maximum gives the bits needed to hold it.
int FindDataRange(const char* line, int* bytes, int* bits) {
  if (line == nullptr) return 2;
  if (bytes == nullptr || bits == nullptr) return 2;
  const std::string copy(line);
  const char* p = copy.c_str();
  while (*p != '\0' && std::strchr(" \t\r\n\f\v", *p) != nullptr) ++p;
  // Blank and comment lines answer 0 without touching the outputs, so callers set bytes and bits
  // to zero beforehand.
  if (*p == '\0' || *p == MPI_STR_COMMENT[0]) return 0;
  const char* quote = std::strchr(p, MPI_DATA_FLAG_CHAR);
  const char* open = std::strchr(p, MPI_STR_TYPE_START[0]);
  bool character = false;
  std::uint64_t minimum = 0;
  const char* scan = p + std::strlen(p);
  // Whichever mark comes first decides the kind: a quote ahead of the start character makes it a
  // text field, otherwise the line is read as a numeric range.
  if (quote != nullptr && (open == nullptr || quote < open)) {
    character = true;
    scan = quote;
  } else if (open != nullptr) {
    const char* dash = std::strchr(open + 1, MPI_DATA_FLAG_NUM);
    if (dash == nullptr) return 15;
    const std::string text(open + 1, dash);
    minimum = hexToDec(text.c_str());
    scan = dash + 1;
  }
  while (*scan != '\0' && !is_hex(*scan)) ++scan;
  const char* run = scan;
  while (is_hex(*scan)) ++scan;
  std::uint64_t maximum = 0;
  if (scan > run) {
    // A digit run followed by h is hexadecimal, so "FFh" is 255; without it the run is read as
    // decimal up to the first letter, so "15" is fifteen.
    if (*scan == 'h' || *scan == 'H') {
      // Both loops stop once the value passes 32 bits, which keeps a long digit run from
      // overflowing the 64-bit sum; the result is then clamped to 0xFFFFFFFF.
      for (const char* q = run; q < scan && maximum <= 0xFFFFFFFFull; ++q) {
        const int d = *q <= '9' ? *q - '0' : (*q | 0x20) - 'a' + 10;
        maximum = maximum << 4 | static_cast<std::uint64_t>(d);
      }
    } else {
      for (const char* q = run; q < scan && *q >= '0' && *q <= '9' && maximum <= 0xFFFFFFFFull; ++q)
        maximum = maximum * 10 + static_cast<std::uint64_t>(*q - '0');
    }
  }
  maximum = std::min<std::uint64_t>(maximum, 0xFFFFFFFFull);
  if (character) {
    *bytes = static_cast<int>(std::min<std::uint64_t>(maximum, 1 << 20));
    *bits = 0;
    return 0;
  }
  // A numeric range must rise. This also catches a line with no maximum at all, since that leaves
  // 0 here, and it raises the abort flag besides returning 15.
  if (static_cast<std::uint32_t>(minimum) >= static_cast<std::uint32_t>(maximum)) {
    g_AbortFlag = 1;
    return 15;
  }
  int width = 0;
  // Counts the bits of the maximum: 7 needs 3 bits and gives 0 bytes and 3 bits, FFh gives 1 byte
  // and 0 bits, 1FFh gives 1 byte and 1 bit.
  for (std::uint64_t m = maximum; m != 0; m >>= 1) ++width;
  *bytes = width / 8;
  *bits = width % 8;
  return 0;
}

// Walks the rest of a chip-15 template and checks its ranges and numbers. The outputs end up with
// the last field's size. The result points into a static buffer that the next call overwrites.
char* GetDataLen(FILE* file, int* bytes, int* bits) {
  static char line[256];
  if (file == nullptr || bytes == nullptr || bits == nullptr) return nullptr;
  std::uint8_t pending = 0;
  int pendingBits = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    const Keyword* k = nullptr;
    const int position = classify(line, kChip15, &k);
    const std::uint32_t type = getMpiDataType();
    if ((type & MPI_TYPE_UNKNOWN) != 0) continue;
    int b = 0;
    int r = 0;
    // A line whose range is unusable is handed back to the caller; nullptr stands for the end of
    // the file or for invalid data.
    if (FindDataRange(line, &b, &r) != 0) return line;
    *bytes = b;
    *bits = r;
    if ((type & MPI_TYPE_NUM) != 0) {
      const int width = getMpiAreaDataNumSize(line, position);
      const int n = getMpiDataNumBufSize(line, width, pending, pendingBits);
      if (n == MPI_ERROR_CODE) {
        TCLILogMessage(100, "GetDataLen: source file has invalid data - bytes %d!", b);
        // Invalid data closes the caller's file, which must not be closed or read again
        // afterwards. g_AbortFlag tells this nullptr from the one at the end of the file.
        std::fclose(file);
        g_AbortFlag = 1;
        return nullptr;
      }
      std::uint8_t packed[512];
      getMpiDataNum(packed);
      pendingBits = getMpiDataNumBufUsed();
      // The unfinished last byte is carried to the next number, in the same way as in dcb_walk, so
      // that fields sharing a byte are packed alike.
      pending = pendingBits > 0 ? packed[n - 1] : 0;
    }
  }
  return nullptr;
}

// Spreads the mask into eight entries of 0 or 1, lowest bit first: 0x09 sets entries 0 and 3. The
// caller's array must hold eight ints; a null one is skipped.
std::uint8_t setSANPriorityCOSBitMask(std::uint8_t mask, int* entries) {
  if (entries != nullptr)
    for (int i = 0; i < 8; ++i) entries[i] = (mask >> i) & 1;
  return mask;
}

int GetDataCenterBridgingParamsFromCNA(SDMDevice* device, const char* templatePath, const std::uint8_t* image,
                                       int size, MpiConfigTableParams* record) {
  // Dropping the const is sound because the walk writes to the image only when update is true.
  return dcb_walk(Layout::chip15, false, device, templatePath, const_cast<std::uint8_t*>(image), size, record);
}

// Changes the image in memory only. On a failure part of it may already be changed, so the caller
// must drop it unless the result is 0.
int UpdateDataCenterBridgingParamsFromCNA(SDMDevice* device, const char* templatePath, std::uint8_t* image, int size,
                                          MpiConfigTableParams* record) {
  return dcb_walk(Layout::chip15, true, device, templatePath, image, size, record);
}

int GetK7XDataCenterBridgingParamsFromCNA(SDMDevice* device, const char* templatePath, const std::uint8_t* image,
                                          int size, MpiConfigTableParams* record) {
  return dcb_walk(Layout::k7x, false, device, templatePath, const_cast<std::uint8_t*>(image), size, record);
}

int GetBirchCNADataCenterBridgingParams(SDMDevice* device, const char* templatePath, const std::uint8_t* image,
                                        int size, MpiConfigTableParams* record) {
  return dcb_walk(Layout::birch, false, device, templatePath, const_cast<std::uint8_t*>(image), size, record);
}

int GetMpiConfigTableParams(SDMDevice* device, MpiConfigTableParams* record, int port) {
  if (device == nullptr) {
    TCLILogMessage(100, "GetMpiConfigTableParams: Adapter not found!");
    return 8;
  }
  if (record == nullptr) return 115;
  // Set before the read, since the chip-15 decode uses this number to find the port's section in
  // the table.
  record->PortAccessNo = port;
  record->MaxFrameSize = 2500;
  record->Reserved = 0;
  return GetMpiDataFromHBA(device, record, port);
}

// The port argument is not used: the port decoded is the one in record->PortAccessNo.
int GetMpiDataFromHBA(SDMDevice* device, MpiConfigTableParams* record, int) {
  if (record == nullptr) return 115;
  return read_chip15(device, record, true);
}

// Takes no port number, because read_eport derives it from the device and stores it in the record.
// The frame size is a preset that the decode does not change.
int GetK7XMpiConfigTableParams(SDMDevice* device, MpiConfigTableParams* record) {
  if (device == nullptr) return 8;
  if (record == nullptr) return 115;
  record->MaxFrameSize = 2500;
  record->Reserved = 0;
  return GetMpiDataFromCNA(device, record);
}

int GetBirchEPortConfigTableParams(SDMDevice* device, MpiConfigTableParams* record) {
  return GetK7XMpiConfigTableParams(device, record);
}

int GetMpiDataFromCNA(SDMDevice* device, MpiConfigTableParams* record) {
  if (record == nullptr) return 115;
  return read_eport(device, record, false);
}

// Unlike GetMpiDataFromCNA, this decodes with the K7X layout whatever the chip type is.
int GetEPortCfgDataFromHBA(SDMDevice* device, MpiConfigTableParams* record) {
  if (record == nullptr) return 115;
  return read_eport(device, record, true);
}

int DisplayNicMpiParameters(SDMDevice* device, int port, int documentFlag, int adapterFlag) {
  if (device == nullptr) {
    zvmpi::report("Unable to locate the specified HBA!", documentFlag, adapterFlag);
    return 8;
  }
  // Virtual ports are turned away before the chip type is asked for, so they get 286 on every
  // chip.
  if (isVirtualPortHBA(device) != 0) {
    char wwn[32];
    wwn_text(device, wwn, sizeof wwn);
    say(documentFlag, adapterFlag, "Option is not available with virtual port HBA (%s)!", wwn);
    return 286;
  }
  const int chip = CoreGetKXCType(device);
  // The E-port chips work out their own port index, so the port argument matters for chip type 15
  // alone.
  if (chip == 17) return DisplayNicK7XMpiParameters(device, documentFlag, adapterFlag);
  if (chip == 21 || chip == 26) return DisplayBirchEPortParameters(device, documentFlag, adapterFlag);
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  if (chip != 15) {
    say(documentFlag, adapterFlag, "Selected adapter is not a Converged Network adapter (Instance %d - %s)!",
        static_cast<int>(device->DeviceNumber), model);
    return 8;
  }
  auto* record = static_cast<MpiConfigTableParams*>(CoreZMalloc(sizeof(MpiConfigTableParams)));
  if (record == nullptr) {
    zvmpi::report("Unable to allocate memory for temporary buffer!", documentFlag, adapterFlag);
    return 115;
  }
  int rc = GetMpiConfigTableParams(device, record, port);
  if (rc != 0)
    say(documentFlag, adapterFlag, "Unable to retrieve current MPI config settings of HBA instance %lu - %s!",
        static_cast<unsigned long>(device->DeviceNumber), model);
  else
    emit_or_print(device, record, port, documentFlag, rc);
  CoreFree(record);
  return rc;
}

int DisplayNicK7XMpiParameters(SDMDevice* device, int documentFlag, int adapterFlag) {
  return eport_display(device, documentFlag, adapterFlag, false);
}

int DisplayBirchEPortParameters(SDMDevice* device, int documentFlag, int adapterFlag) {
  return eport_display(device, documentFlag, adapterFlag, true);
}

// Prints the record as a fixed page and returns 0 once it starts. Values out of range appear as
// "N/A", and the host name stays empty when no host record could be made.
int PrintNicMpiParams(SDMDevice* device, MpiConfigTableParams* record, int) {
  if (device == nullptr) return 8;
  if (record == nullptr) return 115;
  const char* dashes = "------------------------------------------------------";
  tcfxPrint(dashes);
  tcfxPrint("Data Center Bridging");
  tcfxPrint(dashes);
  HostInformation* host = CreateNewHostInformation();
  if (host != nullptr) GetHostInformation(host);
  label("Host Name", "%s", host != nullptr ? host->HostName : "");
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  label("HBA Instance", "%d", static_cast<int>(device->DeviceNumber));
  label("HBA Model", "%s", model);
  const std::uint8_t* n = device->DeviceNodeProperty.WWN;
  const std::uint8_t* p = device->DevicePortProperty.WWN;
  label("Node Name", "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]);
  label("Port Name", "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
  char description[129] = "";
  GetAdapterDescription(device, description, 128);
  // The call is told 128 while the array has 129 bytes, so the last one is free for this
  // terminator.
  description[128] = '\0';
  label("HBA Description", "%s", description);
  tcfxPrint("----------------------------");
  tcfxPrint("DCBX");
  tcfxPrint("These DCBX values are the default card/local settings.\nTo see the running/current settings, use the TLV "
            "option.");
  tcfxPrint(dashes);
  label("DCBX Enable", "%s", true_false(record->DCBXEnable));
  label("Willing", "%s", true_false(record->Willing));
  // The pause type indexes this table, so the test below must keep to its three entries.
  static const char* const kPause[] = {"Disabled", "Standard", "Per Priority Pause"};
  label("Port Pause Type", "%s",
        record->PortPauseType >= 0 && record->PortPauseType <= 2 ? kPause[record->PortPauseType] : "N/A");
  // Chip types 15 and 17 have one SAN priority and one SAN bandwidth. The others show separate
  // FCoE and iSCSI priorities and, further down, eight priority groups.
  const int chip = CoreGetKXCType(device);
  if (chip == 15 || chip == 17) {
    label("SAN Priority COS", "%d", record->SANPriorityCoS);
  } else {
    label("FCOE Priority COS", "%d", record->SANPriorityCoS);
    label("iSCSI Priority COS", "%d", record->iSCSIPriorityCoS);
  }
  tcfxPrint("----------------------------");
  tcfxPrint("ETS");
  tcfxPrint("These ETS values are the default/local settings.\nTo see the running/current settings, use the TLV "
            "option.\nUnused bandwidth are excluded.");
  tcfxPrint(dashes);
  label("Priority Tx  Mode", "%s",
        record->PriorityTxtMode == 0 ? "Bandwidth" : record->PriorityTxtMode == 1 ? "Strict" : "N/A");
  if (chip == 15 || chip == 17) {
    label("SAN Bandwidth Percent", "%d", record->SANBandwidthPerc);
  } else {
    for (int g = 0; g < 8; ++g) {
      char name[32];
      std::snprintf(name, sizeof name, "Priority Group %d", g);
      label(name, "%d", record->PriorityGroup[g]);
    }
  }
  label("SAN Unused Bw To LAN", "%s", true_false(record->SANUnusedBwToLAN));
  label("LAN Unused Bw To SAN", "%s", true_false(record->LANUnusedBwToSAN));
  if (host != nullptr) DeleteHostInformation(host);
  return 0;
}

// Lays the values from the global entry table over the record, checking each against its rule. A
// refusal stops at once, and entries taken before it stay in the record.
int UpdateUserDataCenterBridgingParams(SDMDevice* device, MpiConfigTableParams* record, int accessPort) {
  if (device == nullptr || record == nullptr) return 0;
  // Only a default: a PortAccessNo entry given by the user replaces it in the loop below.
  record->PortAccessNo = accessPort;
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  const unsigned long instance = device->DeviceNumber;
  // The pointer to member lets one loop check and store every field; a new setting needs just
  // another row.
  struct Rule {
    const char* name;
    std::int32_t low;
    std::int32_t high;
    std::int32_t MpiConfigTableParams::*field;
  };
  static constexpr Rule kRules[] = {
      {"PortAccessNo", 0, 1, &MpiConfigTableParams::PortAccessNo},
      {"DCBXEnable", 0, 1, &MpiConfigTableParams::DCBXEnable},
      {"SANPriorityCoS", INT32_MIN, 7, &MpiConfigTableParams::SANPriorityCoS},
      {"FCPriorityCoS", INT32_MIN, 7, &MpiConfigTableParams::FCPriorityCoS},
      {"PortPauseType", INT32_MIN, 2, &MpiConfigTableParams::PortPauseType},
      {"PriorityTxtMode", 0, 1, &MpiConfigTableParams::PriorityTxtMode},
      {"SANBandwidthPerc", INT32_MIN, 100, &MpiConfigTableParams::SANBandwidthPerc},
      {"SANUnusedBwToLAN", 0, 1, &MpiConfigTableParams::SANUnusedBwToLAN},
      {"LANUnusedBwToSAN", 0, 1, &MpiConfigTableParams::LANUnusedBwToSAN},
      {"Willing", 0, 1, &MpiConfigTableParams::Willing},
  };
  for (const UserParamEntry& e : User_MpiParam_Entry) {
    // -1 marks a parameter the user did not give, so the record's present value stays.
    if (e.Value == -1) continue;
    const Rule* rule = nullptr;
    for (const Rule& r : kRules)
      if (striscmp(e.Name, r.name) == 0) rule = &r;
    // The chip type 15 table has no field for the willing flag nor for the
    // FC priority: a value the user gave would be dropped while the command
    // reported success.
    const bool no_chip15_field =
        rule != nullptr && (rule->field == &MpiConfigTableParams::Willing ||
                            rule->field == &MpiConfigTableParams::FCPriorityCoS);
    // An unknown name, or one that this chip cannot store, answers 1130; a known one out of range
    // answers 1129. The bounds are inclusive, so SANBandwidthPerc takes 100 and refuses 101.
    if (rule == nullptr || (no_chip15_field && CoreGetKXCType(device) == 15)) {
      say(1, 1, "Unsupported FCoE parameter settings (%s=%d) (Instance %lu - %s)!", e.Name, e.Value, instance, model);
      return 1130;
    }
    if (e.Value < rule->low || e.Value > rule->high) {
      say(1, 1, "Invalid FCoE parameter settings (%s=%d) (Instance %lu - %s)!", e.Name, e.Value, instance, model);
      return 1129;
    }
    record->*(rule->field) = e.Value;
  }
  return 0;
}

// Reads the table, changes the record's port in the copy and writes the region back. A failure at
// any step leads past the write, and the last argument is not used.
int UpdateMpiConfigTableParamsOfHBA(SDMDevice* device, MpiConfigTableParams* record, int) {
  if (device == nullptr) return 8;
  std::uint16_t supported = 0;
  if (isAdapterSupported(device, &supported) == 0) return 7;
  if (CoreGetKXCType(device) != 15) return 121;
  if (record == nullptr) return 115;
  const zvmpi::SubsystemIds ids = zvmpi::subsystem_ids(device);
  std::uint32_t size = 0;
  int rc = GetOptionROMRegionSize(device, MPI_CFG_REGION, &size);
  if (rc != 0) {
    TCLILogMessage(100, "UpdateMpiConfigTableParamsOfHBA: Unable to get current firmware area of HBA instance %d!",
                   static_cast<int>(device->DeviceNumber));
    return rc;
  }
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(device);
  // Without the lock nothing is read or written, and the caller gets the busy status.
  if (!lock.held()) return static_cast<int>(SDMGT_MS_LOGICAL_BUSY);
  const std::uint32_t capacity = std::max(size, zvmpi::kMinImage);
  auto* image = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(capacity)));
  if (image == nullptr) return 115;
  rc = zv::optrom::read_region(device, image, capacity, MPI_CFG_REGION);
  char tmpl[zvmpi::kTemplatePathSize];
  // From here each step runs only while rc is 0, so the image is freed in one place at the end.
  if (rc == 0) {
    rc = FindMpiTemplateDir(tmpl, ids.device, ids.vendor, 15);
    if (rc != 0) TCLILogMessage(100, "UpdateMpiConfigTableParamsOfHBA: Unable to find MPI config template file!");
  }
  // This sets the fields and stamps the checksums, so the image must not be changed between here
  // and the write.
  if (rc == 0) rc = UpdateDataCenterBridgingParamsFromCNA(device, tmpl, image, static_cast<int>(size), record);
  if (rc == 0) {
    // What was written, for the user to keep; its own failure does not
    // count. A link in its place is removed, never followed.
    std::string dir;
    if (update_dir(dir)) {
      const std::string file = dir + "/" + zvmpi::kUpdateFile;
      ::unlink(file.c_str());
      WriteMpiBufferToFile(image, tmpl, file.c_str(), ids.device, ids.vendor, size);
    }
    // Writes the region's own size, not the capacity, which may have been rounded up for a small
    // region.
    const SDMGT_STATUS st = AppUpdateOptionRomEx2(device, image, MPI_CFG_REGION, size, 0);
    TCLILogMessage(100, "UpdateMpiConfigTableParamsOfHBA: write status 0x%x (%s)", static_cast<unsigned>(st),
                   SDGetErrorString(st));
    rc = static_cast<int>(st);
  }
  CoreFree(image);
  return rc;
}

// Only records which port the later steps work on; the first argument is ignored and a null record
// is accepted.
int UpdateMpiConfigTableParams(void*, MpiConfigTableParams* record, int port) {
  if (record != nullptr) record->PortAccessNo = port;
  return 0;
}

// Checks the user's values, reads the port's current record, lays the values over it and writes
// the table. Failures in checking end as 474, those in reading or writing as 475.
int SetCNADataCenterBridgingParameters(SDMDevice* device, int accessPort) {
  if (device == nullptr) {
    zvmpi::report("No compatible HBA(s) found in current system !");
    return 8;
  }
  char model[64];
  zvmpi::model_text(device, model, sizeof model);
  if (isVirtualPortHBA(device) != 0) {
    char wwn[32];
    wwn_text(device, wwn, sizeof wwn);
    say(1, 1, "Option is not available with virtual port HBA (%s)!", wwn);
    return 286;
  }
  if (isFCoECNA(device) == 0) {
    say(1, 1, "Not an FCoE CNA (Instance %d - %s)!", static_cast<int>(device->DeviceNumber), model);
    return 7;
  }
  auto* record = static_cast<MpiConfigTableParams*>(CoreZMalloc(sizeof(MpiConfigTableParams)));
  if (record == nullptr) {
    zvmpi::report("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  // This first pass works on an empty record, so that a bad value is refused before the adapter is
  // read at all.
  int rc = UpdateUserDataCenterBridgingParams(device, record, accessPort);
  if (rc != 0) {
    say(1, 1, "Error validating data center bridging parameters (HBA instance %d - %s)",
        static_cast<int>(device->DeviceNumber), model);
    CoreFree(record);
    return 474;
  }
  // The values the user did not give keep what the port holds: its current
  // record is read first (without the display preference) and the user's
  // values laid over it.
  if (CoreGetKXCType(device) == 15) {
    // The user may have named another port than accessPort, and the first pass has resolved that.
    // The number must survive the clearing, because the read decodes the port it names.
    const int port = record->PortAccessNo;
    std::memset(record, 0, sizeof *record);
    record->PortAccessNo = port;
    rc = read_chip15(device, record, false);
    // The same values as in the first pass, now over the port's real settings; parameters the user
    // left out keep what was just read.
    if (rc == 0) rc = UpdateUserDataCenterBridgingParams(device, record, accessPort);
    record->PortAccessNo = port;
  }
  // Chip types other than 15 are refused in this call with 121, which the user sees as the failure
  // to save below.
  if (rc == 0) rc = UpdateMpiConfigTableParamsOfHBA(device, record, accessPort);
  if (rc != 0) {
    say(1, 1, "Unable to save new settings on selected FCoE engine (Instance %lu - %s)!",
        static_cast<unsigned long>(device->DeviceNumber), model);
    CoreFree(record);
    return 475;
  }
  if (bXmlOutPut != 0) {
    zvcli::xml_emitters().status_message(0, nullptr, 0, 1, 1);
  } else {
    char line[256];
    std::snprintf(line, sizeof line, "Parameter settings have been saved to the FCoE device (Instance %lu - %s).",
                  static_cast<unsigned long>(device->DeviceNumber), model);
    tcfxPrint(line);
  }
  CoreFree(record);
  return 0;
}

// Both menu entries show the same page: the parameters are displayed and the user confirms with
// Enter; nothing is changed from here.
int FCoEDataCenterBridgingDisplayMenu(SDMDevice* device) { return menu_page(device); }

int FCoEDataCenterBridgingConfigMenu(SDMDevice* device) { return menu_page(device); }

}  // extern "C"
