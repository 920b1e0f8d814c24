// Token files: any content reads as an expiry and maybe a token, and a
// written file reads back as written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "flash/zv_api_flash_token.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zv::fcdrv::TokenFile f = zv::fcdrv::parse_token_file(text);
  const std::int32_t token = f.token.value_or(-1);
  const zv::fcdrv::TokenFile again = zv::fcdrv::parse_token_file(zv::fcdrv::format_token_file(f.expiry, token));
  if (again.expiry != f.expiry || again.token != token) std::abort();
  const std::string path = zv::fcdrv::token_file_path(text.data(), text.size());
  if (path.size() >= ZV_FUT_PATH_SIZE || path.find('/', sizeof ZV_FUT_DIR) != std::string::npos) std::abort();
  return 0;
}
