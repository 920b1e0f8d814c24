// The distribution's release line as the operating-system layer reads it
// into the host type.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "tcix/tcix_osdep.h"
#include "zv/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::scratch_dir();  // a private system root before any path is mapped
  tcixfuzz::write_file(zv::sys_path("/etc/SuSE-release"), data, size);
  tcix_OSSInitialize();
  tcix_host_info_t info;
  tcix_OSSGetHostInformation(&info);
  return 0;
}
