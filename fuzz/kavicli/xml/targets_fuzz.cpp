// Target and LUN records as the driver's answers fill them: any bytes, with
// sizes, counts and INQUIRY fields out of range or unterminated. Each Info
// and LUN element, in both formats and both views, must stay one well-formed
// XML document.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/request.h"
#include "../../support/xml_document.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "xml/targetreports.h"
#include "xml/xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SDMTarget target;
  SDMLun lun;
  std::memset(&target, 0, sizeof target);
  std::memset(&lun, 0, sizeof lun);
  const std::size_t for_target = size < sizeof target ? size : sizeof target;
  std::memcpy(&target, data, for_target);
  if (size > for_target) std::memcpy(&lun, data + for_target, size - for_target < sizeof lun ? size - for_target : sizeof lun);
  // The links are the model's own, never the driver's.
  target.LunList = SDMLunList{};
  target.next = target.prev = nullptr;
  lun.next = lun.prev = nullptr;
  // A port no library opened: driver reads fail. An older and a newer chip.
  static SDMDevice port{};
  port.DeviceHandle = 0xFFFFFFF0;
  port.DeviceChipProperty.DeviceID = size > 0 && (data[0] & 1) != 0 ? 0x2532 : 0x8031;

  char* text = nullptr;
  std::size_t length = 0;
  g_fp = open_memstream(&text, &length);
  if (g_fp == nullptr) return 0;
  bSilent = 0;
  bSysLog = 0;
  XML_EmitMainHeader();
  for (int format = 0; format < 2; ++format) {
    bXmlOutPut2 = format;
    for (int detail = 0; detail < 2; ++detail) XML_EmitPrintSingleTargetInfo(&port, &target, detail);
    XML_EmitOnlyThisLunInfo(&port, &target, &lun);
  }
  bXmlOutPut2 = 0;
  XML_EmitMainFooter();
  std::fclose(g_fp);
  g_fp = nullptr;

  zvfuzz::expect_one_document(std::string_view(text, length));
  std::free(text);
  return 0;
}
