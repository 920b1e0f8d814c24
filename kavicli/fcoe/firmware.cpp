// The engine's firmware download from an image file, and its reset.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/cna/cna_common.h"
#include "fcmodel/devicedb.h"
#include "fcoe/commands.h"
#include "fcoe/engine.h"
#include "optrom/fwcheck.h"
#include "xml/xml.h"

namespace {

std::size_t read_image(void* buffer, std::size_t size, std::FILE* file) { return std::fread(buffer, 1, size, file); }

zvfcoe::ImageRead g_read = read_image;

constexpr int kMaxImage = 0x60000;
// The version word and the signature lie in the first 128 bytes; the image
// buffer is never smaller so a short file reads as zeros there.
constexpr int kImageHead = 128;

// The messages of the download. In XML mode each one first ends the open
// HBA element, so the document stays well formed on every path.
struct Output {
  int footer = 0;
  void plain(const char* text) const {
    if (!bXmlOutPut) {
      tcfxPrint(text);
      return;
    }
    XML_EmitHBAHeaderFooter(nullptr, 0, 1);
    XML_EmitStatusMessage(1, text, 0, 0, footer);
  }
  void closing(const char* text) const {
    if (!bXmlOutPut) {
      tcfxPrint(text);
      return;
    }
    XML_EmitHBAHeaderFooter(nullptr, 0, 1);
    if (bAllHBA)
      XML_EmitStatusMessageNoRebootOption(1, text, 0, footer);
    else
      XML_EmitStatusMessage(1, text, 0, 0, footer);
  }
  // A refused image: its reason, and in XML the check's code.
  void refused(int code, const char* text) const {
    if (!bXmlOutPut) {
      tcfxPrint(text);
      return;
    }
    XML_EmitHBAHeaderFooter(nullptr, 0, 1);
    XML_EmitStatusMessage(code, text, 0, 0, footer);
  }
  void success(const char* text) const {
    if (!bXmlOutPut) {
      tcfxPrint(text);
      return;
    }
    XML_EmitHBAHeaderFooter(nullptr, 0, 1);
    XML_EmitStatusMessage(0, text, 0, 0, footer);
  }
};

void free_segments(AlderFwSegment* first) {
  while (first != nullptr) {
    AlderFwSegment* next = first->next;
    TCLILogMessage(100, "AlderFirmwareUpdate: Freeing segment %d...", static_cast<int>(first->SegmentNumber));
    CoreFree(first);
    first = next;
  }
}

void reset_status_line(const char* text) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(1, text, 0, 1, 1);
  else
    tcfxPrint(text);
}

}  // namespace

extern "C" {

int AlderFirmwareUpdate(SDMDevice* device, const char* path) {
  Output out;
  if (bXmlOutPut) {
    if (!bAllHBA) {
      XML_EmitMainHeader();
      out.footer = 1;
    }
    XML_EmitHBAHeaderFooter(device, 1, 0);
  }
  if (device == nullptr) {
    out.plain("Unable to find the specified FCoE engine!");
    return 8;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  const unsigned long instance = device->DeviceNumber;
  char text[512];
  int size = 0;
  const int sized = path != nullptr ? getFileSize(path, &size) : 1;
  if (sized != 0) {
    std::snprintf(text, sizeof text,
                  sized == 1 ? "Unable to open file '%s' for reading!" : "Selected file (%s) appears to be corrupted!",
                  path != nullptr ? path : "");
    out.closing(text);
    return 33;
  }
  // An empty file holds no firmware: refused before anything is announced.
  if (size == 0) {
    std::snprintf(text, sizeof text, "Selected file (%s) appears to be corrupted!", path);
    out.closing(text);
    return 33;
  }
  if (size > kMaxImage) {
    std::snprintf(text, sizeof text,
                  "%s is not an acceptable flash FW file, wrong size and wrong file for this specific adapter!", path);
    out.closing(text);
    return 6;
  }
  auto* image = static_cast<std::uint8_t*>(CoreZMalloc(std::max(size, kImageHead)));
  if (image == nullptr) {
    out.closing("Unable to allocate memory for read buffer!");
    return 115;
  }
  std::FILE* file = zvcore::open_file(path, "rb");
  if (file == nullptr) {
    std::snprintf(text, sizeof text, "Unable to open file '%s' for reading!", path);
    out.plain(text);
    CoreFree(image);
    return 1;
  }
  const int count = size / ALDER_SEGMENT_SIZE + (size % ALDER_SEGMENT_SIZE != 0 ? 1 : 0);
  AlderFwSegment* first = nullptr;
  AlderFwSegment* last = nullptr;
  int gathered = 0;
  for (int n = 0; n < count; ++n) {
    auto* node = static_cast<AlderFwSegment*>(CoreZMalloc(static_cast<int>(sizeof(AlderFwSegment))));
    if (node == nullptr) {
      out.plain("Unable to allocate memory for temporary buffer!");
      std::fclose(file);
      free_segments(first);
      CoreFree(image);
      return 115;
    }
    (last != nullptr ? last->next : first) = node;
    last = node;
    // Only the bytes counted are read (a file that grew keeps its start); a
    // file that gives fewer ends the load before anything reaches the
    // engine, which would otherwise get the missing tail as zeros.
    const auto asked = static_cast<std::size_t>(std::min(ALDER_SEGMENT_SIZE, size - gathered));
    const std::size_t got = g_read(node->Data, asked, file);
    if (got != asked) {
      TCLILogMessage(100, "AlderFirmwareUpdate: segment %d read %zu of %zu bytes", n, got, asked);
      std::snprintf(text, sizeof text, "Unable to read file %s (Read error) !", path);
      out.closing(text);
      std::fclose(file);
      free_segments(first);
      CoreFree(image);
      return 2;
    }
    std::memcpy(image + gathered, node->Data, got);
    gathered += static_cast<int>(got);
    node->Kind = 1;
    node->DataSize = static_cast<std::uint32_t>(got);
    node->SegmentNumber = static_cast<std::uint32_t>(n);
  }
  std::fclose(file);

  // The image is checked before the update is announced: a file that is no
  // engine firmware is told as such, not as an update that failed.
  char chip[16];
  std::snprintf(chip, sizeof chip, "KXC%x", static_cast<unsigned>(device->DeviceChipProperty.DeviceID));
  int result = validateAlderFirmware(image, chip, static_cast<std::uint32_t>(size), 1);
  if (result != 0) {
    std::snprintf(text, sizeof text,
                  "%s is not an acceptable flash FW file, wrong size and wrong file for this specific adapter!", path);
    out.refused(result, text);
    free_segments(first);
    CoreFree(image);
    return result;
  }
  char version[16] = "";
  GetAlderFirmwareVersionFromImage(image, nullptr, version);
  if (!bXmlOutPut) {
    std::snprintf(text, sizeof text, "Updating to firmware version %s, please wait...", version);
    tcfxPrint(text);
  }
  auto* request = static_cast<AlderMgtRecord*>(CoreZMalloc(static_cast<int>(sizeof(AlderMgtRecord))));
  if (request == nullptr) {
    out.plain("Unable to allocate memory for temporary buffer!");
    free_segments(first);
    CoreFree(image);
    return 115;
  }
  request->iParam = INT_SC_ALDER_UPDATE_FW;
  request->iAdapter = device->DeviceNumber;
  request->AlderUpdateFw.TotalSize = static_cast<std::uint32_t>(size);
  request->AlderUpdateFw.NumberOfSegments = static_cast<std::uint32_t>(count);
  if (first != nullptr) request->AlderUpdateFw.FirstSegment = *first;
  UpdateAlderFirmware(device, request);
  const AlderOpStatus* status = GetAlderUpdateFWVersionStatus();
  if (status == nullptr) {
    // Without its result holder the download never ran.
    out.plain("Unable to allocate memory!");
    result = 115;
  } else if (status->Status != 0) {
    std::snprintf(text, sizeof text, "Failed to update firmware on selected FCoE engine (Instance %lu - %s)!", instance,
                  model);
    out.plain(text);
    result = static_cast<int>(status->Status);
  } else {
    std::snprintf(text, sizeof text, "Firmware update completed successfully (Instance %lu - %s)", instance, model);
    out.success(text);
  }
  CoreFree(request);
  CoreFree(image);
  free_segments(first);
  return result;
}

int ResetAlderChip(SDMDevice* device) {
  if (device == nullptr) {
    reset_status_line("Unable to find the specified FCoE engine!");
    return 8;
  }
  char model[64] = "";
  zvcna::display_model(device, model, sizeof model);
  auto* request = static_cast<AlderMgtRecord*>(CoreZMalloc(static_cast<int>(sizeof(AlderMgtRecord))));
  if (request == nullptr) {
    reset_status_line("Unable to allocate memory for temporary buffer!");
    return 115;
  }
  request->iParam = INT_SC_ALDER_RESET;
  ResetAlderASIC(device, request);
  const AlderOpStatus* status = GetAlderASICResetStatus();
  char text[256];
  std::snprintf(text, sizeof text, "Unable to reset FCoE engine (Instance %d - %s)!",
                static_cast<int>(device->DeviceNumber), model);
  int result = 115;
  if (status == nullptr) {
    // A reset that never ran is a failure, not a success.
    reset_status_line(text);
  } else {
    TCLILogMessage(100, "ResetFCoE_Engine: status=0x%x %s", status->Status, status->Message);
    result = static_cast<int>(status->Status);
    if (result != 0) {
      reset_status_line(text);
    } else if (bXmlOutPut) {
      XML_EmitStatusMessage(0, nullptr, 0, 1, 1);
    } else {
      std::snprintf(text, sizeof text, "Alder reset completed successfully (Instance %lu - %s)",
                    static_cast<unsigned long>(device->DeviceNumber), model);
      tcfxPrint(text);
    }
  }
  CoreFree(request);
  return result;
}

}  // extern "C"

namespace zvfcoe {

ImageRead set_image_read(ImageRead read) { return std::exchange(g_read, read != nullptr ? read : read_image); }

}  // namespace zvfcoe
