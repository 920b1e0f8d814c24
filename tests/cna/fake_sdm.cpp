// A Fibre Channel library with one converged port and no SDGetVpd: the
// converged-adapter library must log the missing entry point and turn off
// only what needs it. It counts the flash writes it is handed.
#include <cstring>

#include "sdmapi.h"
#include "zv/maker.h"

extern "C" {

ZV_EXPORT uint32_t SDGetNumberOfAdapters(void) { return 1; }

ZV_EXPORT SDMGT_STATUS SDOpenDevice(uint32_t instance, int32_t* device) {
  if (instance != 0) return 1;
  *device = 1;
  return 0;
}

ZV_EXPORT SDMGT_STATUS SDCloseDevice(int32_t) { return 0; }

ZV_EXPORT SDMGT_STATUS SDGetHbaDeviceNodeProperty(int32_t, DEVICENODEPROPERTY* node) {
  std::memset(node, 0, sizeof *node);
  std::memcpy(node->SerialNumber, "FAKESN1", 7);
  std::strcpy(node->Model, "ZV8262");
  std::strcpy(node->Manufacturer, "Zelvor");
  return 0;
}

ZV_EXPORT SDMGT_STATUS SDGetHbaDevicePortProperty(int32_t, uint16_t, DEVICEPORTPROPERTY* port) {
  std::memset(port, 0, sizeof *port);
  port->PortState = SDMGT_PORTSTATE_OK;
  port->PortSpeed = SDMGT_PORTSPEED_10GBIT;
  return 0;
}

ZV_EXPORT SDMGT_STATUS SDGetHbaDeviceChipProperty(int32_t, CHIPPROPERTY* chip) {
  std::memset(chip, 0, sizeof *chip);
  chip->VendorID = zv::kMakerPciVendorId;
  chip->DeviceID = 0x8021;
  return 0;
}

// Every flash write the library is handed, so a test can tell that none came.
int g_flash_writes = 0;

ZV_EXPORT SDMGT_STATUS SDUpdateOptionRom(int32_t, uint16_t, void*, uint32_t) {
  ++g_flash_writes;
  return 0;
}
ZV_EXPORT SDMGT_STATUS SDUpdateOptionRomEx(int32_t, uint16_t, uint8_t*, uint32_t, uint32_t) {
  ++g_flash_writes;
  return 0;
}
ZV_EXPORT SDMGT_STATUS SDUpdateOptionRomEx2(int32_t, uint16_t, uint8_t*, uint32_t, uint32_t) {
  ++g_flash_writes;
  return 0;
}
ZV_EXPORT int FakeSdFlashWrites(void) { return g_flash_writes; }

}  // extern "C"
