/*
 * Shows a port's transceiver memory, read from the adapter or from an image file, as a details or
 * a general view. For an adapter read, view calls GetDMIData, which fills the process-wide
 * g_pDMIData, joins the two pages into one 512-byte image and hands it to show_dmi_image; the file
 * view feeds the same function directly. In XML mode the order of calls forms the document: main
 * header, port element, decoded data, then status and footers. all_ports repeats view for each
 * physical port and reduces the results to one, and the menu functions at the end wrap these views
 * with pauses.
 */
#include "targets/dmi.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "cli/interactive.h"
#include "cli/request.h"
#include "core/corestruc.h"
#include "core/logmessage.h"
#include "core/ossimpl.h"
#include "core/print.h"
#include "core/utils.h"
#include "diag/sfp/decode.h"
#include "diag/sfp/dmi.h"
#include "fcdrv/sdmapi.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/list/adapterstatus.h"
#include "fcmodel/list/modelpred.h"
#include "menus/menuutil.h"
#include "targets/report.h"
#include "xml/xml.h"

namespace {

constexpr const char* kNoHba = "Unable to locate the specified HBA!";
constexpr const char* kBadSize = "Error: Invalid DMI buffer size returned!";
// Page A0h followed by page A2h, 256 bytes each.
constexpr std::size_t kImage = 512;

void set_status(DMIResult* r, int status, const char* message) {
  r->Status = status;
  // A text longer than the 464-byte field is cut and still ends in a null.
  std::snprintf(r->Message, sizeof r->Message, "%s", message);
}

// A non-zero result as an error status or a console line; success as a
// status in XML mode.
void report(int result, const char* message, int header, int footer) {
  if (bXmlOutPut != 0) {
    if (result != 0)
      XML_EmitStatusMessage(1, message, 0, header, footer);
    else
      XML_EmitStatusMessage(0, nullptr, 0, header, footer);
  } else if (result != 0) {
    tcfxPrint(message);
  }
}

void unsupported_text(SDMDevice* d, char* out, std::size_t size) {
  char model[48] = "";
  zvtargets::shown_model(d, model);
  std::snprintf(out, size, "This feature is not supported on this HBA (Instance %d - %s)!",
                static_cast<int>(d->DeviceNumber), model);
}

// One port's view from the adapter; *said gets the failure's words. In XML
// the port's element names it; the view of one port ends the document with
// its status, a port of the all-ports view keeps its status in its element.
int view(SDMDevice* d, int header, int footer, bool details, std::string* said = nullptr) {
  // 8 remains the result for a missing or unsupported port and for a record that cannot be
  // allocated; otherwise the record's own status replaces it.
  int result = 8;
  if (d == nullptr) {
    report(8, kNoHba, header, footer);
    return 8;
  }
  if (bXmlOutPut != 0) {
    if (header != 0) XML_EmitMainHeader();
    XML_EmitHBAHeader(d);
  } else {
    PrintHBAHeader(d);
  }
  char message[sizeof(DMIResult::Message)] = "";
  if (!zvtargets::dmi_supported(d)) {
    unsupported_text(d, message, sizeof message);
  } else if (DMIResult* r = GetDMIData(d); r == nullptr) {
    std::snprintf(message, sizeof message, "%s", "Unable to allocate memory for temporary buffer!");
  } else {
    result = r->Status;
    if (result != 0) {
      std::snprintf(message, sizeof message, "%s", r->Message);
    } else {
      if (r->DataSize == kImage) {
        // The decoders take one contiguous image, with A0h at offset 0 and A2h at offset 256.
        std::uint8_t image[kImage];
        std::memcpy(image, r->PageA0, sizeof r->PageA0);
        std::memcpy(image + sizeof r->PageA0, r->PageA2, sizeof r->PageA2);
        zvtargets::show_dmi_image(image, sizeof image, details, CoreGetKXCType(d));
      } else {
        std::snprintf(message, sizeof message, "%s", kBadSize);
        tcfxPrint(message);
      }
      // The message has been copied out by now, so the record can go. Clearing the pointer
      // matters: GetDMIData reuses any non-null record and would otherwise write into freed
      // memory.
      CoreFree(g_pDMIData);
      g_pDMIData = nullptr;
    }
  }
  if (said != nullptr) *said = message;
  // all_ports passes header 0, so the status goes inside the port's element, before its footer.
  // With a header the element is closed first and the status then ends the document.
  if (bXmlOutPut != 0 && header == 0) {
    report(result, message, 0, 0);
    XML_EmitHBAFooter(d);
    return result;
  }
  if (bXmlOutPut != 0) XML_EmitHBAFooter(d);
  report(result, message, 0, footer);
  TCLILogMessage(100, "%s: exit %d", details ? "DisplayDMIDetailsHBA" : "DisplayDMIGenHBA", result);
  return result;
}

int all_ports(bool details) {
  SDMDeviceList* list = GetMyDeviceList();
  if (list == nullptr || list->firstDevice == nullptr) {
    constexpr const char* kNone = "No compatible HBA(s) found in current system !";
    if (bXmlOutPut != 0)
      XML_EmitStatusMessage(1, kNone, 0, 1, 1);
    else
      tcfxPrint(kNone);
    // Nothing was shown: not a success.
    return 8;
  }
  if (bXmlOutPut != 0) XML_EmitMainHeader();
  // A port without transceiver data is told so and fails nothing; a port
  // whose data could not be read fails the whole view.
  int last = details ? 0 : 8;
  int failure = 0;
  bool shown = false;
  std::string why, lastWhy = kNoHba;
  for (SDMDevice* d = list->firstDevice; d != nullptr; d = d->next) {
    // The FCoE engine's entry stands for a port shown already.
    if (isVirtualPortHBA(d) || isFCOeHBA(d)) continue;
    std::string said;
    last = view(d, 0, 0, details, &said);
    if (last != 0) lastWhy = said;
    if (last == 0) shown = true;
    // Keeps the first failure of a port that should have data, with its words; later failures do
    // not replace it.
    if (last != 0 && failure == 0 && zvtargets::dmi_supported(d)) {
      failure = last;
      why = said;
    }
    // In menu mode each port waits for a key, which is why Display_GeneralDMI and
    // Display_DetailsDMI add no pause of their own for all ports.
    if (bMenu != 0) {
      tcfxDiagnosticsPrint("\n\t\tPress <Enter> to continue: ");
      TCFX_GetEnterKeystroke();
    }
  }
  // Ports ending in 8 (unsupported), 0 and 42 give 42; without the last one they give 0;
  // unsupported ports alone give 8. If every entry was skipped, the starting value of last
  // decides: 0 for details, 8 for the general view.
  const int result = failure != 0 ? failure : shown ? 0 : last;
  // A failed view says why: the port that failed it, or the last port's
  // refusal when no port could be shown.
  if (bXmlOutPut != 0)
    XML_EmitStatusMessage(result != 0 ? 1 : 0, result == 0 ? nullptr : failure != 0 ? why.c_str() : lastWhy.c_str(), 0,
                          0, 1);
  return result;
}

void pause_for_enter() {
  std::printf("\n\tPress <Enter> to continue: ");
  std::fflush(stdout);
  TCFX_GetEnterKeystroke();
}

MenuItem HBA_DMI_MenuContents[] = {
    {"Return to Main Menu", MENU_HandleBackToMainMenu, 0},
    {"General", Display_GeneralDMI, 0},
    {"Details", Display_DetailsDMI, 0},
    {"Return to Previous Menu", MENU_HandleBackToPreviousMenu, 0},
};

}  // namespace

namespace zvtargets {

bool dmi_supported(const SDMDevice* device) { return CoreGetKXCType(device) >= 8 && isMezzHBA(device) == 0; }

// The two tests are joined before the choice is made: 11 and 13 give 0, while 12 and 14 give 1.
int dmi_layout(int chipType) { return chipType < 12 || chipType == 13 ? 0 : 1; }

bool show_dmi_image(const std::uint8_t* image, std::size_t size, bool details, int chipType) {
  // Rejecting every other size here also means the narrowing to 16 bits below always holds 512.
  if (image == nullptr || size != kImage) return false;
  const SfpImage span(image, size);
  const auto length = static_cast<std::uint16_t>(size);
  if (details) {
    PrintSFP(span, length);
  } else {
    // The general view runs the calculation over the image before printing; the details view
    // prints directly.
    CalculateDMIData(span, length);
    PrintSFPDMI(span, length, dmi_layout(chipType));
  }
  return true;
}

}  // namespace zvtargets

extern "C" {

// Allocated by GetDMIData on first use and shared by all its callers. Whoever frees it must also
// set it to null, as view does.
DMIResult* g_pDMIData = nullptr;
MenuInfo MENU_HbaDMIMenu = {0, nullptr, nullptr};

// The pointer returned is g_pDMIData itself, not a copy, so a later call overwrites what an
// earlier caller still holds.
DMIResult* GetDMIData(SDMDevice* device) {
  if (g_pDMIData == nullptr) g_pDMIData = static_cast<DMIResult*>(CoreZMalloc(static_cast<int>(sizeof(DMIResult))));
  if (g_pDMIData == nullptr) return nullptr;
  if (device == nullptr) {
    set_status(g_pDMIData, 8, kNoHba);
    return g_pDMIData;
  }
  auto* buffer = static_cast<SD_SFP_DATA*>(CoreZMalloc(static_cast<int>(sizeof(SD_SFP_DATA))));
  if (buffer == nullptr) {
    set_status(g_pDMIData, 115, "Unable to allocate memory for the DMI buffer!");
    return g_pDMIData;
  }
  const SDMGT_STATUS s =
      SDGetSFPData(static_cast<int>(device->DeviceHandle), 0, buffer, static_cast<std::uint32_t>(sizeof *buffer));
  TCLILogMessage(100, "GetDMIData: SDGetSFPData return %x (%s)", s, SDGetErrorString(s));
  if (s != 0) {
    // A failure sets the status and message only. Pages and sizes from an earlier read may still
    // be in a reused record, so callers must check Status before using them.
    set_status(g_pDMIData, 42, "Unable to retrieve SFP data!");
  } else {
    std::memcpy(g_pDMIData->PageA0, buffer->SFPDataA0, sizeof g_pDMIData->PageA0);
    std::memcpy(g_pDMIData->PageA2, buffer->SFPDataA2, sizeof g_pDMIData->PageA2);
    g_pDMIData->DataSize = g_pDMIData->DataSize2 = kImage;
    g_pDMIData->Trailer = 0;
    set_status(g_pDMIData, 0, "");
  }
  CoreFree(buffer);
  return g_pDMIData;
}

int DisplayDMIDetailsHBA(SDMDevice* device, int header, int footer) { return view(device, header, footer, true); }
int DisplayDMIGenHBA(SDMDevice* device, int header, int footer) { return view(device, header, footer, false); }
int DisplayDMIDetailsAllHBAs(void) { return all_ports(true); }
int DisplayDMIGenAllHBAs(void) { return all_ports(false); }

// The image comes from the file; the port supplies the heading, the chip type that picks the
// general layout, and the support test, which must pass before the file is opened.
int DisplayOpticalTransDiagCurrentHBA(SDMDevice* device, const char* path, int details, int header, int footer) {
  if (device == nullptr) {
    report(8, kNoHba, header, footer);
    return 8;
  }
  if (bXmlOutPut != 0) {
    if (header != 0) XML_EmitMainHeader();
    XML_EmitHBAHeader(device);
  } else {
    PrintHBAHeader(device);
  }
  int result = 8;
  char message[zvcore::kPathMax + 96] = "";  // room for the path it names
  if (!zvtargets::dmi_supported(device)) {
    unsupported_text(device, message, sizeof message);
  } else {
    int size = 0;
    const char* shown = path != nullptr ? path : "";
    // A file that cannot be read says so, and ends the port's element and
    // the document as every other failure does.
    result = path != nullptr ? getFileSize(path, &size) : 1;
    // Opened only after getFileSize succeeds. A null path, a result of 1 and a failed open share
    // the first message; any other result is reported as a corrupted file.
    std::FILE* f = result == 0 ? zvcore::open_file(path, "rb") : nullptr;
    if (result == 0 && f == nullptr) result = 1;
    if (result == 1) {
      std::snprintf(message, sizeof message, "Unable to open file '%s' for reading!", shown);
    } else if (result != 0) {
      std::snprintf(message, sizeof message, "Selected file (%s) appears to be corrupted!", shown);
    } else {
      // One byte more than an image: a longer file is no image either.
      std::uint8_t image[kImage + 1];
      // The byte count read, not the size from getFileSize, decides: a 512-byte file gives 512 and
      // is shown, a 600-byte file gives 513 and is refused, as is a short one.
      const std::size_t n = std::fread(image, 1, sizeof image, f);
      if (!zvtargets::show_dmi_image(image, n, details != 0, CoreGetKXCType(device))) {
        result = 8;
        std::snprintf(message, sizeof message, "%s", kBadSize);
      }
    }
    if (f != nullptr) std::fclose(f);
  }
  if (bXmlOutPut != 0) XML_EmitHBAFooter(device);
  // Passes 0 for the header because the main header, if wanted, was already written above.
  report(result, message, 0, footer);
  return result;
}

int HBA_DMI_MENU_Init(void) { return MENU_Init(&MENU_HbaDMIMenu, 4, "Transceiver Details Menu", HBA_DMI_MenuContents); }

int HBA_DMI_MENU_Display(SDMDevice* device) {
  if (MENU_HbaDMIMenu.items == nullptr) HBA_DMI_MENU_Init();
  int r = 0;
  while (r != TCFX_RETURN_TO_MAIN_MENU && r != TCFX_RETURN_TO_PREV_MENU) {
    MENU_DisplayMenuWithHBA(device, &MENU_HbaDMIMenu);
    std::int32_t c = 0;
    // The number is acted on here rather than through the handlers in the menu's rows, so both
    // must keep the same order. A bad entry leaves r at 0 and the menu is shown again.
    if (zvmenus::read_choice(&c) == -1 || c < 0 || c > 3) {
      zvmenus::invalid_selection();
      continue;
    }
    if (c == 0)
      r = TCFX_RETURN_TO_MAIN_MENU;
    else if (c == 3)
      r = TCFX_RETURN_TO_PREV_MENU;
    else if (c == 1)
      Display_GeneralDMI(device);
    else
      Display_DetailsDMI(device);
  }
  return r;
}

// Returns 0 whatever the view's result, whereas Display_DetailsDMI passes its result on.
int Display_GeneralDMI(SDMDevice* device) {
  if (device == nullptr) {
    DisplayDMIGenAllHBAs();
    return 0;
  }
  DisplayDMIGenHBA(device, 0, 0);
  pause_for_enter();
  return 0;
}

int Display_DetailsDMI(SDMDevice* device) {
  if (device == nullptr) return DisplayDMIDetailsAllHBAs();
  const int r = DisplayDMIDetailsHBA(device, 0, 0);
  pause_for_enter();
  return r;
}

}  // extern "C"
