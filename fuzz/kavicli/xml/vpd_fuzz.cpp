// VPD data as the driver hands it over: any 512 bytes. The decoded element,
// closed as the report closes it, must stay one well-formed XML document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../../support/xml_document.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "xml/vpd.h"
#include "xml/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t vpd[ZV_XML_VPD_SIZE] = {};
  std::memcpy(vpd, data, size < sizeof vpd ? size : sizeof vpd);
  // An older chip shows the version keywords, a newer one (or none) not.
  static SDMDevice older{};
  older.DeviceChipProperty.DeviceID = 0x2532;
  SDMDevice* device = size > 0 && (data[size - 1] & 1) != 0 ? &older : nullptr;

  char* text = nullptr;
  std::size_t length = 0;
  g_fp = open_memstream(&text, &length);
  if (g_fp == nullptr) return 0;
  bSilent = 0;
  bSysLog = 0;
  XML_EmitMainHeader();
  PrintVdpXML(device, vpd, sizeof vpd);
  zvxml::line("/>");
  XML_EmitMainFooter();
  std::fclose(g_fp);
  g_fp = nullptr;

  zvfuzz::expect_one_document(std::string_view(text, length));
  std::free(text);
  return 0;
}
