// Load-balancing items of a configuration text: the input's first byte is a
// policy, the next 8 a target node name, the rest the text. The items are
// read into both list forms, the lowest free key looked for, and the
// target's item set in the text, which must stay inside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/ossimpl.h"
#include "fcmodel/stores/conftext.h"
#include "fcmodel/stores/lbtype.h"

namespace {

std::unique_ptr<char[]> g_text;
std::unique_ptr<FOTGTLBDATALISTALL> g_all;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_bOperateInQuietMode = 1;
  g_text.reset(new char[ZV_CONF_TEXT_SIZE + 1]);
  g_all.reset(new FOTGTLBDATALISTALL{});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9 || size - 9 > ZV_CONF_TEXT_SIZE) return 0;
  std::memcpy(g_text.get(), data + 9, size - 9);
  g_text[size - 9] = '\0';
  FOTGTLBDATALIST list{};
  zvfoapi_get_lbtype(0, &list, g_text.get(), 256);
  zvfoapi_get_all_lbtype(g_all.get(), g_text.get());
  std::uint32_t key = 0;
  const std::uint32_t policy = data[0] % 24;
  zvfoapi_get_lbtype_key(policy, &key, g_text.get());
  zvfoapi_set_lbtype(0, data + 1, &policy, g_text.get());
  return 0;
}
