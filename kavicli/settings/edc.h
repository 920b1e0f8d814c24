#pragma once
// The EDC tuning of the adapters that carry the EDC chip: the configured and
// running settings kept in the global NVRAM region (0x18), decoded into a
// record the unified API hands to the host as is, and their reports.
#include <cstddef>
#include <cstdint>

struct SDMDevice;

extern "C" {

#pragma pack(push, 1)
typedef struct AdapterEDCSettings {
  std::uint8_t Reserved1[8];
  std::uint8_t FlashEDC1;    // configured for the Zelvor or Cisco IO module
  std::uint8_t FlashEDC2;    // configured for the Brocade IO module
  std::uint8_t Reserved2[2];
  std::uint8_t RunningEDC1;
  std::uint8_t RunningEDC2;
  std::uint8_t Reserved3[6];
} AdapterEDCSettings;
#pragma pack(pop)

// 0; 8 no port; 286 virtual port; 115 no memory; 443 the region lacks the
// global NVRAM signature (record untouched); region service codes as given.
int GetAdapterEDCSettings(SDMDevice* device, AdapterEDCSettings* settings);
int DisplayAdapterEDCSettings(SDMDevice* device, int header, int wrapper);
int XML_DisplayEDCSettings(SDMDevice* device, AdapterEDCSettings* settings, int header, int wrapper);
int DisplayAllAdapterEDCSettings(void);

}  // extern "C"

static_assert(sizeof(AdapterEDCSettings) == 20, "AdapterEDCSettings");
static_assert(offsetof(AdapterEDCSettings, FlashEDC1) == 8, "AdapterEDCSettings.FlashEDC1");
static_assert(offsetof(AdapterEDCSettings, RunningEDC1) == 12, "AdapterEDCSettings.RunningEDC1");

namespace zvportset {

// The status byte's decoding, shared with the fuzz target: the four flags
// of a region image; 443 without the signature, else 0.
int decode_edc_region(const std::uint8_t* region, std::size_t size, AdapterEDCSettings* settings);

// The configured and running lines and the summary with its result.
struct EdcView {
  const char* configured_text;
  const char* configured_xml;
  const char* running;
  const char* summary_text;
  const char* summary_xml;
  bool ok_first;  // the XML summary begins with an "OK" element
  int result;
};
EdcView edc_view(const AdapterEDCSettings& s);

}  // namespace zvportset
