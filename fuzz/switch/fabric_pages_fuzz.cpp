// Pages of fabric-service lists and speed lists as a switch sends them: the
// splitter hands out only non-empty names that lie inside the page, and the
// speed reader never writes past its capacity; gateway table counts stay
// within 0 .. 4096 or are refused; binding lists and member secrets stay in
// their fields; name-server entry keys are addresses only and FC-4 bitmaps
// stay in theirs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zsw_fabric.h"
#include "zsw_gatewayapi.h"
#include "zsw_securityapi.h"
#include "zsw_uns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string page(reinterpret_cast<const char*>(data), size);
  const std::size_t length = std::strlen(page.c_str());
  std::size_t total = 0;
  ZSW_RESULT_T rc = ZSW_SUCCESS;
  const int taken = zsw_fabricSplitPage(page.data(), [&](const char* name) -> ZSW_RESULT_T {
    const std::size_t n = std::strlen(name);
    if (n == 0 || std::strchr(name, ',') != nullptr) std::abort();
    total += n;
    return total > 4096 ? ZSW_ERR_FAILED : ZSW_SUCCESS;
  }, &rc);
  if (taken < 0 || total > length) std::abort();

  const std::string text(reinterpret_cast<const char*>(data), size);
  ZSW_LINKSPEED_T speeds[16 + 2];
  for (auto& s : speeds) s = static_cast<ZSW_LINKSPEED_T>(0x5A);
  const int kept = zsw_fabricReadSpeeds(text.c_str(), speeds, 16);
  if (kept < 0 || kept > 16 || speeds[16] != 0x5A || speeds[17] != 0x5A) std::abort();
  ZSW_WWN_T names[32 + 1];
  std::memset(names, 0x5A, sizeof names);
  const int bound = zsw_secReadBindingList(text.c_str(), names, 32);
  if (bound < 0 || bound > 32 || names[32][0] != 0x5A) std::abort();
  struct {
    ZSW_AUTHENTICATION_SECRET_T secret;
    std::uint8_t guard[4];
  } held;
  std::memset(&held, 0x5A, sizeof held);
  zsw_smlCnvToZSWSecret(&held.secret, ZSW_HA_SHA1, text.c_str());
  if (held.guard[0] != 0x5A || held.guard[3] != 0x5A) std::abort();
  struct {
    ZSW_FC4BITMAP_T bitmap;
    std::uint8_t guard[4];
  } fc4;
  std::memset(&fc4, 0x5A, sizeof fc4);
  zsw_unsReadFc4Bitmap(fc4.bitmap, text.c_str());
  if (fc4.guard[0] != 0x5A || fc4.guard[3] != 0x5A) std::abort();
  if (zsw_unsEntryKey(text.c_str()) && (text.empty() || std::strlen(text.c_str()) > 6 ||
                                         std::strspn(text.c_str(), "0123456789abcdefABCDEF") != std::strlen(text.c_str())))
    std::abort();
  const int n = zsw_gwReadCount(text.c_str());
  if (n < -1 || n > 4096) std::abort();
  return 0;
}
