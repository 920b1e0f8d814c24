#pragma once
// A Fibre Channel port's transceiver memory (pages A0h and A2h) fetched and
// handed to the transceiver decoders: the details and general views of one
// port, of every physical port, of a 512-byte image in a file, and the
// Transceiver Details Menu.
#include <cstddef>
#include <cstdint>

#include "menus/buildmenu.h"

struct SDMDevice;

extern "C" {

// The process-wide result of the last read. In-process only: natural layout,
// the same on both lanes (32-bit fields and bytes).
typedef struct DMIResult {
  std::uint32_t Unused[2];
  std::uint32_t DataSize;  // 512 when the data was read
  std::int32_t Status;     // 0, 8 no port, 42 not readable, 115 no memory
  char Message[464];
  std::uint32_t DataSize2;
  std::uint8_t PageA0[256];
  std::uint8_t PageA2[256];
  std::uint32_t Trailer;
} DMIResult;
static_assert(sizeof(DMIResult) == 1000, "DMIResult");

extern DMIResult* g_pDMIData;

// The record filled for the port, or null when it cannot be allocated.
DMIResult* GetDMIData(SDMDevice* device);
int DisplayDMIDetailsHBA(SDMDevice* device, int header, int footer);
int DisplayDMIGenHBA(SDMDevice* device, int header, int footer);
int DisplayDMIDetailsAllHBAs(void);
int DisplayDMIGenAllHBAs(void);
int DisplayOpticalTransDiagCurrentHBA(SDMDevice* device, const char* path, int details, int header, int footer);

extern MenuInfo MENU_HbaDMIMenu;
int HBA_DMI_MENU_Init(void);
// -3 or -5.
int HBA_DMI_MENU_Display(SDMDevice* device);
int Display_GeneralDMI(SDMDevice* device);
int Display_DetailsDMI(SDMDevice* device);

}  // extern "C"

namespace zvtargets {

// Whether the port carries transceiver data: chip type 8 and above, not a
// mezzanine adapter.
bool dmi_supported(const SDMDevice* device);
// The general view's layout for a chip type: 0 below 12 and for 13, else 1.
int dmi_layout(int chipType);
// Decodes a transceiver image for a view; false (nothing shown) unless it is
// exactly 512 bytes.
bool show_dmi_image(const std::uint8_t* image, std::size_t size, bool details, int chipType);

}  // namespace zvtargets
