// SML reply and notification frames, events, switch time stamps and the
// trace's masking of frames: responses stay inside the frame, the
// notification's fields inside their buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zsw_events.h"
#include "zsw_smlmsg.h"
#include "zsw_trace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> frame(data, data + size);
  const int n = static_cast<int>(size > 4096 ? 4096 : size);
  std::uint8_t* p = frame.empty() ? nullptr : frame.data();

  ZSW_SML_MSGGROUP_T* group = zsw_smlMgCreate(ZSW_MGT_SMLGET);
  const int added = zsw_smlMgUnpackResponses(group, p, n, 1000);
  if ((added < 0 ? 0 : added) != group->rspcount) std::abort();
  for (int i = 0; i < group->rspcount; ++i) {
    char* value = nullptr;
    zsw_smlMgResponseVal(zsw_smlMgGetResponse(group, i), &value);
  }
  zsw_smlMgVerifyResponseList(group);
  zsw_smlMgFree(group);

  ZSW_SML_STR tag;
  std::vector<char> text(ZSW_SML_MAX_NOTIFY_TEXT + 1);
  int chassis = 0, blade = 0, port = 0;
  if (zsw_smlParseNotification(p, n, tag, &chassis, &blade, &port, text.data()) == ZSW_SUCCESS) {
    if (strnlen(tag, sizeof tag) >= sizeof tag || strnlen(text.data(), text.size()) >= text.size()) std::abort();
  }

  ZSW_EVENTOBJ_T event;
  if (zsw_enParseEvent(p, n, &event) == ZSW_SUCCESS) {
    if (strnlen(event.Tag, sizeof event.Tag) >= sizeof event.Tag) std::abort();
    ZSW_STRING_T ack;
    zsw_enGetEventResponse(&event, ack);
  }

  // The message trace's masking reads the same frames, a reply against its
  // request: the first half of the input stands for one, the rest for the other.
  static const bool traced = [] {
    zsw_traceSetFile("/dev/null");
    zsw_traceSetLevel(ZSW_TRACE_MSGS);
    return true;
  }();
  (void)traced;
  const std::size_t half = size / 2;
  zsw__trace_msgdump(data + half, size - half, 1, half > 0 ? data : nullptr, half);
  zsw__trace_msgdump(data, size, 0);

  const std::string stamp(reinterpret_cast<const char*>(data), size);
  ZSW_DATETIME_T t{};
  zsw_smlCnvTimestampToZSWTime(&t, stamp.c_str());
  zsw_smlCheckValue(stamp.data(), static_cast<int>(stamp.size()));
  return 0;
}
