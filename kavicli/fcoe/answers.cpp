// The FCoE engine commands' shared output and get-info request (see answers.h).
#include "fcoe/answers.h"

#include <algorithm>
#include <cstring>

#include "core/corestruc.h"
#include "fcmodel/devicedb.h"
#include "xml/xml.h"

namespace zvfcoe {

void status_line(const char* text, int status) {
  if (bXmlOutPut)
    XML_EmitStatusMessage(status, text, 0, 1, 1);
  else
    tcfxPrint(text);
}

// The returned pointer is the shared management holder, not a copy: callers must not free it and
// must read it before the next management request overwrites it. A request that failed also comes
// back non-null, so its Status has to be checked first.
const AlderMgtRecord* request_info(SDMDevice* device, std::uint32_t kind, std::uint32_t context, bool* allocated) {
  auto* request = static_cast<AlderMgtRecord*>(CoreZMalloc(static_cast<int>(sizeof(AlderMgtRecord))));
  *allocated = request != nullptr;
  if (request == nullptr) return nullptr;
  request->iAdapter = device->DeviceNumber;
  request->iParam = INT_SC_ALDER_MANAGE_INFO;
  request->AlderManageInfo.Operation = ALDER_OP_GET_INFO;
  request->AlderManageInfo.info_param.InfoDataType = kind;
  request->AlderManageInfo.info_param.InfoContext = context;
  AlderManage(device, request);
  CoreFree(request);
  return GetAlderMgtStatus();
}

std::uint8_t* copy_answer(const AlderMgtRecord* result, std::uint32_t* length) {
  *length = std::min<std::uint32_t>(result->AlderManageInfo.TotalByteCount, ALDER_MAX_TRANSFER);
  // An answer of 0 bytes still asks for one, so null stands for memory that ran out and *length
  // tells an empty answer apart.
  auto* copy = static_cast<std::uint8_t*>(CoreZMalloc(static_cast<int>(*length == 0 ? 1 : *length)));
  if (copy != nullptr) std::memcpy(copy, result->AlderManageInfo.Data, *length);
  return copy;
}

}  // namespace zvfcoe
