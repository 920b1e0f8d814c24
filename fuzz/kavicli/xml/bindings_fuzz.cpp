// A target record of any bytes with a stored selective-LUN answer of any
// code, count and mask bytes, and a binding entry of any names: the binding
// and selective LUN reports, in both formats, must stay one well-formed XML
// document and read no entry past the answer's area.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/request.h"
#include "../../support/xml_document.h"
#include "core/print.h"
#include "fcmodel/devicedb.h"
#include "fcmodel/engine/devicelist.h"
#include "fcmodel/failover.h"
#include "xml/bindingreports.h"
#include "xml/xml.h"

namespace {

// What one input holds besides the target record.
struct Answer {
  std::uint32_t rc;
  std::uint16_t count;
  std::uint8_t flags;  // 1: the entries carry the target's names
  std::uint8_t lun;    // the target's one discovered LUN number
  zvxml::BindingEntry bound;
  std::uint8_t mask[256];
};

Answer g_answer;
SDMTarget g_target;
bool g_listed = false;

std::uint32_t answer_luns(std::uint32_t, std::uint16_t, FOHBADATA*, FOLUNDATALIST* list, std::uint16_t) {
  list->EntryCount = g_answer.count;
  for (FOEXTERNALLUNDATAENTRY& e : list->DataEntry) {
    if ((g_answer.flags & 1) != 0) {
      std::memcpy(e.NodeName, g_target.DiscTargetProperty.NodeWWN, 8);
      std::memcpy(e.PortName, g_target.DiscTargetProperty.PortWWN, 8);
    }
    std::memcpy(e.Data, g_answer.mask, sizeof g_answer.mask);
  }
  return g_answer.rc;
}

const zvxml::BindingReportCalls kCalls = {
    .free_list = [] { g_listed = false; },
    .build_list =
        [](SDMDevice*, int) {
          g_listed = true;
          return 0;
        },
    .list_count = [] { return g_listed ? 1 : 0; },
    .search_list =
        [](const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, int, zvxml::BindingEntry* out) {
          *out = g_answer.bound;
          return (g_answer.flags & 2) != 0;
        },
    .get_lun_data = answer_luns,
    .get_target_data = ISDFoGetTargetData,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::memset(&g_target, 0, sizeof g_target);
  std::memset(&g_answer, 0, sizeof g_answer);
  const std::size_t for_target = size < sizeof g_target ? size : sizeof g_target;
  std::memcpy(&g_target, data, for_target);
  if (size > for_target)
    std::memcpy(&g_answer, data + for_target, size - for_target < sizeof g_answer ? size - for_target : sizeof g_answer);
  // The links are the model's own, never the driver's.
  SDMLun lun{};
  lun.LunID = g_answer.lun;
  g_target.next = g_target.prev = nullptr;
  g_target.LunList = SDMLunList{};
  g_target.LunList.firstLun = g_target.LunList.lastLun = &lun;
  g_target.LunList.count = 1;
  static SDMDevice port{};
  port.DeviceHandle = 0xFFFFFFF0;
  port.TargetList.firstTarget = port.TargetList.lastTarget = &g_target;
  port.TargetList.count = 1;

  const zvxml::BindingReportCalls previous = zvxml::set_binding_report_calls(&kCalls);
  char* text = nullptr;
  std::size_t length = 0;
  g_fp = open_memstream(&text, &length);
  if (g_fp == nullptr) return 0;
  bSilent = 0;
  bSysLog = 0;
  XML_EmitMainHeader();
  for (int format = 0; format < 2; ++format) {
    bXmlOutPut2 = format;
    XML_EmitJustOneHBATargetPersistBinding(&port, 1);
    XML_EmitSelectiveLuns(&port, nullptr, 0, 1, 1);
    XML_EmitSelectiveLuns(&port, &g_target, 0, 1, 1);
    FOEXTERNALLUNDATAENTRY entry{};
    std::memcpy(entry.NodeName, g_answer.bound.node, 8);
    XML_EmitSelectiveSingleLunInfo(&port, &g_target, &entry, g_answer.lun, 0, 1, 1, 0);
    XML_EmitUnSelectiveSingleLunInfo(&port, &g_target, &entry, g_answer.lun, 0, 1, 1, 0);
  }
  bXmlOutPut2 = 0;
  XML_EmitMainFooter();
  std::fclose(g_fp);
  g_fp = nullptr;
  zvxml::set_binding_report_calls(&previous);

  zvfuzz::expect_one_document(std::string_view(text, length));
  std::free(text);
  return 0;
}
