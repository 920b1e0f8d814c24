// The personality and the feature-configuration area of the Birch boards.
#include "mfgcfg/board/feature.h"
#include "mfgcfg/board/boardbytes.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/frontend.h"
#include "core/print.h"
#include "core/utils.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "mfgcfg/mpi/table.h"
#include "optrom/regionio.h"
#include "sdmapi.h"
#include "settings/adapterlock.h"

namespace {

// Reads and changes the personality of Birch boards (chips 21 and 24), which is kept in a control
// dword of region 0xA6. The getters and the setter load regions through Region and answer with
// statuses, which the Display and Change functions turn into text or XML. A change must pass two
// gates: the exclusivity bit of the board configuration, tested in admit, and a feature mask equal
// to 2. The setter then locks, reads, edits, reseals and writes, in that order. During a walk,
// every_birch_port clears g_port_failure before each port and takes the port's failure text from
// it afterwards.
bool birch(SDMDevice* port) {
  const int chip = CoreGetKXCType(port);
  return chip == 21 || chip == 24;
}

using zvmfg::get32;

using zvmfg::put32;

// A whole region read into a buffer of its size; at least `need` bytes, or
// 13 before anything is read (the fields looked at would lie past it).
struct Region {
  // Owned by the Region: null until read has allocated it and freed by the destructor, so callers
  // can return early without cleanup. Keep a Region as a local, since a copy would free the same
  // buffer twice.
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  ~Region() {
    if (data != nullptr) CoreFree(data);
  }
  // Call it once per object: a second call would overwrite data without freeing the first buffer.
  int read(SDMDevice* port, int code, std::uint32_t need) {
    int rc = GetOptionROMRegionSize(port, static_cast<std::uint32_t>(code), &size);
    if (rc != 0) return rc;
    // The callers pass the end of the last field they touch, for example 12 + 4 = 16 for the mask
    // dword, so their fixed offsets stay inside the buffer. The upper bound keeps the cast to int
    // below from turning negative.
    if (size < need || size > 0x7FFFFFFFu) {
      TCLILogMessage(100, "region 0x%X of %u bytes is shorter than %u", code, size, need);
      return 13;
    }
    data = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(size)));
    if (data == nullptr) return 115;
    return zv::optrom::region_data(port, data, size, static_cast<std::uint32_t>(code), &size);
  }
};

constexpr std::uint32_t kMaskAt = 12;
// The low byte of this dword is what the getter hands out as the personality.
constexpr std::uint32_t kControlAt = 4;
constexpr std::uint32_t kAreaSealed = 256;
// The seal is the last dword of the 256 sealed bytes, 252 to 255.
constexpr std::uint32_t kAreaChecksumAt = 252;
constexpr std::uint32_t kExclusivityAt = 0x40;

constexpr char kNoHba[] = "No compatible HBA(s) found in current system !";

// The format has to take the instance as %d and then the model as %s; the result is cut at 319
// characters.
std::string format(const char* f, int instance, const char* model) {
  char text[320];
  std::snprintf(text, sizeof text, f, instance, model);
  return text;
}

using zvmfg::held_model;

// What the last port of a walk was told when it failed: the walk's document
// ends with it.
std::string g_port_failure;

void personality_element(const char* type) {
  const std::string line = std::string("\t\t<Personality Type=\"") + type + "\"/>";
  tcfxPrint(line.c_str());
}

// The checks the display and the change share: 0 to go on, else the
// status with its message.
int admit(SDMDevice* port, const char* model, int header, int footer, std::string& message) {
  const int instance = static_cast<int>(port->DeviceNumber);
  std::uint16_t revision = 0;
  if (isAdapterSupported(port, &revision) == 0) {
    message = format("Option is unsupported with selected HBA (Instance %d - %s)!", instance, model);
    return 7;
  }
  if (!birch(port)) {
    message = format("Option is unsupported with selected HBA (Instance %d - %s)!", instance, model);
    if (bXmlOutPut != 0)
      zvcli::xml_emitters().status_message(1, message.c_str(), 0, header, footer);
    else
      tcfxPrint(message.c_str());
    // This refusal has already been shown, so the text is emptied and callers return at once on
    // 121. The other refusals hand their message back for the caller to show.
    message.clear();
    return 121;
  }
  // A board configuration that cannot be read also gives 0 here, so it is refused in the same way
  // as a closed option.
  if (CheckBirchPersonalityChangeOption(port) != 1) {
    message = format("Personality change of HBA instance %d (%s) is not available to end-user!", instance, model);
    return kPersonalityChangeClosed;
  }
  return 0;
}

// Every Birch port, or for a change every Birch board once, through its
// first port (the personality is the board's); the last failure is the
// result, 8 with its message when no port was run. In XML the document ends
// with the walk's status; a change done asks for a reboot.
template <typename PerPort>
int every_birch_port(PerPort run, bool change) {
  const SDMDeviceList* list = GetMyDeviceList();
  const zvcli::XmlEmitters& xml = zvcli::xml_emitters();
  if (list == nullptr || list->firstDevice == nullptr) {
    zvmpi::report(kNoHba);
    return 8;
  }
  if (bXmlOutPut != 0) xml.main_header();
  int result = 0;
  int served = 0;
  std::string why;
  char previous[64] = "";
  for (SDMDevice* port = list->firstDevice; port != nullptr; port = port->next) {
    if (!birch(port) || isVirtualPortHBA(port) != 0) continue;
    char serial[64] = "";
    GetAdapterSerialNo(port, serial);
    // A board is recognised by the serial number of the port just before, so its ports must be
    // neighbours in the list. A port without a serial is treated as a board of its own. For a
    // change, serials A, A, B run the first and third port.
    const bool again = served > 0 && serial[0] != '\0' && striscmp(serial, previous) == 0;
    std::snprintf(previous, sizeof previous, "%s", serial);
    if (change && again) continue;
    ++served;
    if (bXmlOutPut != 0) xml.hba_header(port);
    // Without this, a port that fails without a text would be reported with the text of an earlier
    // one.
    g_port_failure.clear();
    const int rc = run(port);
    if (rc != 0) {
      // A later success does not clear an earlier failure: statuses 0, 5, 0 end in 5.
      result = rc;
      why = g_port_failure;
    }
    if (bXmlOutPut != 0) xml.hba_footer(port);
  }
  if (served == 0) {
    // The document header is already out at this point, so the status asks for the footer only.
    if (bXmlOutPut != 0)
      xml.status_message(1, kNoHba, 0, 0, 1);
    else
      tcfxPrint(kNoHba);
    return 8;
  }
  if (bXmlOutPut != 0)
    xml.status_message(result != 0 ? 1 : 0, result != 0 ? why.c_str() : nullptr, change && result == 0 ? 1 : 0, 0, 1);
  return result;
}

}  // namespace

extern "C" {

std::uint32_t ComputeFeatureConfigAreaChecksum(std::uint8_t* buffer, std::uint32_t length, std::uint32_t position) {
  // Testing position against length first keeps the subtraction from wrapping. With length 256,
  // position 252 is accepted and 253 refused, as only 3 bytes would be left. A refusal returns 0
  // and writes nothing.
  if (buffer == nullptr || position > length || length - position < 4) return 0;
  // The old seal must not count in the new one.
  put32(buffer + position, 0);
  std::uint32_t sum = 0;
  for (std::uint32_t at = 0; at < length; at += 4)
    for (std::uint32_t i = 0; i < 4 && at + i < length; ++i) sum += std::uint32_t{buffer[at + i]} << (8 * i);
  // With the negated sum in place, the little-endian dwords add up to 0 modulo 2^32 if the field
  // lies on a dword boundary: a sum of 0x20 gives the seal 0xFFFFFFE0.
  const std::uint32_t seal = 0u - sum;
  put32(buffer + position, seal);
  TCLILogMessage(100, "ComputeFeatureConfigAreaChecksum: 0x%08X at %u", seal, position);
  return seal;
}

std::uint32_t ValidateBirchBrdConfigChecksum(std::uint8_t* buffer, std::uint32_t length, std::uint32_t position) {
  if (buffer == nullptr || position > length || length - position < 4) return 0;
  // The stored seal has to be taken first, because the computation rewrites the field. After a
  // mismatch the buffer therefore holds the computed seal, not the one that was read.
  const std::uint32_t stored = get32(buffer + position);
  const std::uint32_t computed = ComputeFeatureConfigAreaChecksum(buffer, length, position);
  return stored == computed ? 0 : computed;
}

int GetAdapterFeatureMask(SDMDevice* port, std::uint8_t* mask) {
  if (port == nullptr) return 8;
  if (!birch(port)) return 121;
  Region r;
  const int rc = r.read(port, kFeatureMaskRegion, kMaskAt + 4);
  if (rc != 0) return rc;
  TCLILogMessage(100, "GetAdapterFeatureMask: Field changeable 0x%02X", r.data[14] & 0xC0);
  // Bits 22 and 23 of the dword at 12 are the top two bits of byte 14, moved down to a value from
  // 0 to 3. Byte 14 = 0x80 gives 2, the one value accepted as dual personality.
  if (mask != nullptr) *mask = static_cast<std::uint8_t>((get32(r.data + kMaskAt) & 0xC00000u) >> 22);
  return 0;
}

int GetAdapterFeatureConfigArea(SDMDevice* port, std::uint8_t* personality) {
  if (port == nullptr) return 8;
  std::uint8_t mask = 0;
  int rc = GetAdapterFeatureMask(port, &mask);
  if (rc != 0) return rc;
  Region r;
  rc = r.read(port, 0xA6, kAreaSealed);
  if (rc != 0) return rc;
  TCLILogMessage(100, "GetAdapterFeatureConfigArea: signature 0x%08X", get32(r.data));
  // Filled in even when the status below is kNoDualPersonality, so having a value does not mean
  // that it can be changed.
  if (personality != nullptr) *personality = r.data[kControlAt];
  return mask == 2 ? 0 : kNoDualPersonality;
}

int SetAdapterFeatureConfigArea(SDMDevice* port, int personality) {
  if (port == nullptr) return 8;
  if (!birch(port)) return 121;
  std::uint8_t mask = 0;
  int rc = GetAdapterFeatureMask(port, &mask);
  if (rc != 0) return rc;
  // Checked before the lock is taken, so a board without dual personality is refused without
  // holding up other processes.
  if (mask != 2) return kNoDualPersonality;
  // Held from the read of the region to the write of the copy changed in
  // part: another process's change in between would be written over.
  const zvsettings::AdapterLock lock(port);
  if (!lock.held()) return static_cast<int>(SDMGT_MS_LOGICAL_BUSY);
  Region r;
  rc = r.read(port, 0xA6, kAreaSealed);
  if (rc != 0) return rc;
  std::uint32_t control = get32(r.data + kControlAt);
  // The cases touch only bits 0 and 4 and keep the rest of the dword: a control of 0x20 becomes
  // 0x21 for personality 1 and 0x31 for 4.
  switch (personality & 0xFF) {
    case 0: control &= ~1u; break;
    case 1: control |= 1u; break;
    case 3: control |= 0x10u; break;
    case 4: control |= 0x11u; break;
    default: break;
  }
  put32(r.data + kControlAt, control);
  // Has to follow the store of the control dword, or the seal would still match the old value.
  ComputeFeatureConfigAreaChecksum(r.data, kAreaSealed, kAreaChecksumAt);
  // Sends r.size bytes and not just the sealed 256, so whatever follows the sealed part goes back
  // as it was read.
  return static_cast<int>(AppUpdateOptionRomEx2(port, r.data, 0xA6, r.size, 0));
}

int GetBirchAdapterFeatureExclusivityMask(SDMDevice* port, std::uint8_t* enabled) {
  if (port == nullptr) return 8;
  if (!birch(port)) return 121;
  Region r;
  const int rc = r.read(port, kBirchBoardCfgRegion, kExclusivityAt + 1);
  if (rc != 0) return rc;
  // Only bit 4 of the byte counts: 0x18 answers 1 and 0x08 answers 0.
  if (enabled != nullptr) *enabled = (r.data[kExclusivityAt] & 0x10) != 0 ? 1 : 0;
  return 0;
}

std::uint8_t CheckBirchPersonalityChangeOption(SDMDevice* port) {
  std::uint8_t enabled = 0;
  const int rc = GetBirchAdapterFeatureExclusivityMask(port, &enabled);
  if (rc != 0) {
    TCLILogMessage(100, "CheckBirchPersonalityChangeOption: Unable to query adapter personality user change option "
                        "(error = %d)!", rc);
    // The failure looks like a disabled option to the caller; its status is kept in the log only.
    return 0;
  }
  return enabled;
}

int DisplayAdapterActiveFeatureConfig(SDMDevice* port, int header, int footer) {
  const zvcli::XmlEmitters& xml = zvcli::xml_emitters();
  if (port == nullptr) {
    zvmpi::report(kNoHba, header, footer);
    return 8;
  }
  char model[64];
  zvmpi::model_text(port, model, sizeof model);
  const int instance = static_cast<int>(port->DeviceNumber);
  // A walk passes header 0, because it has already written the document header and the port's
  // element itself.
  if (bXmlOutPut != 0 && header != 0) {
    xml.main_header();
    xml.hba_header_footer(port, 1, 1);
  }
  std::string message;
  int rc = admit(port, model, header, footer, message);
  if (rc == 121) return rc;
  if (rc == 0) {
    std::uint8_t personality = 0;
    rc = GetAdapterFeatureConfigArea(port, &personality);
    if (rc == 8) {
      message = kNoHba;
    } else if (rc == 115) {
      message = "Unable to allocate memory!";
    } else if (rc == kNoDualPersonality) {
      if (bXmlOutPut != 0) personality_element("Current adapter is not capable to support dual personality type!");
      message = format("Current adapter %d (%s) is not capable to support dual personality type!", instance,
                       held_model(port).c_str());
    } else if (rc == 0) {
      // Values other than 0, 1, 3 and 4 leave type null, and text mode then prints nothing
      // although the status stays 0. In text mode type becomes part of a format string, so it must
      // not contain a percent sign.
      const char* type = personality == 0 ? "FC" : personality == 1 ? "CNA" : personality == 3 || personality == 4 ? "Sense Key" : nullptr;
      if (bXmlOutPut != 0 && (personality == 0 || personality == 1))
        personality_element(type);
      else if (bXmlOutPut == 0 && type != nullptr)
        message = format((std::string("Current personality of adapter %d (%s) is ") + type + " type.").c_str(),
                         instance, model);
    }
  }
  // On success message holds the normal answer, which must not end up as the walk's failure text.
  if (rc != 0) g_port_failure = message;
  if (bXmlOutPut == 0) {
    if (!message.empty()) tcfxPrint(message.c_str());
  } else if (header != 0) {
    if (rc != 0)
      xml.status_message(1, message.c_str(), 0, 0, footer);
    else
      xml.status_message(0, nullptr, 0, 0, footer);
  } else if (rc != 0) {
    // A port of the walk keeps its failure in its element.
    xml.status_message(1, message.c_str(), 0, 0, 0);
  }
  return rc;
}

int DisplayAllAdapterActiveFeatureConfig(void) {
  // Passing false shows every port, including several of one board.
  return every_birch_port([](SDMDevice* port) { return DisplayAdapterActiveFeatureConfig(port, 0, 0); }, false);
}

int ChangeAdapterActiveFeatureConfig(SDMDevice* port, int personality, int header, int footer) {
  const zvcli::XmlEmitters& xml = zvcli::xml_emitters();
  if (port == nullptr) {
    zvmpi::report(kNoHba, header, footer);
    return 8;
  }
  char model[64];
  zvmpi::model_text(port, model, sizeof model);
  const int instance = static_cast<int>(port->DeviceNumber);
  // Despite its name this is the chip type; the closing message uses it to choose between a power
  // cycle and a reboot.
  const auto revision = port->DeviceChipProperty.ChipType;
  std::string message;
  int rc = admit(port, model, header, footer, message);
  if (rc == 121) return rc;
  std::uint8_t current = 0;
  if (rc == 0) {
    // Besides fetching the current value, this runs the dual-personality test, so an unsuitable
    // board is explained before a write is tried.
    rc = GetAdapterFeatureConfigArea(port, &current);
    if (rc == 8)
      message = kNoHba;
    else if (rc == 115)
      message = "Unable to allocate memory!";
    else if (rc == kNoDualPersonality)
      message = format("HBA instance %d (%s) is not capable to support dual personality type!", instance, model);
  }
  if (rc == 0 && current == static_cast<std::uint8_t>(personality)) {
    char text[320];
    std::snprintf(text, sizeof text, "Current adapter personality is %s. Change not needed for HBA instance %d (%s)!",
                  current == 0 ? "FC" : "CNA", instance, model);
    message = text;
    // Nothing is written in this case, but the status is nonzero, so a walk over all boards counts
    // it as a failure.
    rc = kPersonalityUnchanged;
  } else if (rc == 0 && SetAdapterFeatureConfigArea(port, personality) != 0) {
    message = format("Failed to change adapter personality of HBA instance %d (%s)!", instance, model);
    // Whatever status the setter gave, a busy lock included, is reduced to this one.
    rc = kPersonalityWriteFailed;
  } else if (rc == 0) {
    const char* restart = revision == 1 ? "power cycle" : "reboot";
    const char* kind = personality == 0 ? " (FC)" : personality == 1 ? " (CNA)" : "";
    // Overrides the chip's choice: personality 0 or 1 needs a power cycle only with chip type 1,
    // any other personality on every chip.
    if (personality != 0 && personality != 1) restart = "power cycle";
    char text[400];
    std::snprintf(text, sizeof text,
                  "Update adapter personality of HBA instance %d (%s) complete. Please %s machine. Make sure to change "
                  "the SFP module to a compatible one%s before reboot.",
                  instance, model, restart, kind);
    message = text;
  }
  if (rc != 0) g_port_failure = message;
  if (bXmlOutPut == 0) {
    if (!message.empty()) tcfxPrint(message.c_str());
  } else if (header != 0) {
    // The whole document is written only now, after the change has been tried, so its status can
    // carry the outcome.
    xml.main_header();
    xml.hba_header(port);
    xml.hba_footer(port);
    if (rc != 0)
      xml.status_message(1, message.c_str(), 0, 0, 0);
    else
      xml.status_message(0, nullptr, 1, 0, 0);
    xml.main_footer();
  } else if (rc != 0) {
    // A board of the walk keeps its failure in its element.
    xml.status_message(1, message.c_str(), 0, 0, 0);
  }
  return rc;
}

int ChangeAllAdaptersActiveFeatureConfig(int personality) {
  // Passing true runs a board through its first port only. Its second port would find the new
  // personality already set and turn a successful change into kPersonalityUnchanged.
  return every_birch_port(
      [personality](SDMDevice* port) { return ChangeAdapterActiveFeatureConfig(port, personality, 0, 0); }, true);
}

}  // extern "C"
