// The lines the operating-system services read without the driver: the
// uptime line, a driver module's bytes, SCSI host names and the names of a
// dump directory. The first byte picks the reader; the rest is its input
// (dump names one per line).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "osd.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::string_view text(reinterpret_cast<const char*>(rest.data()), rest.size());
  switch (data[0] % 4) {
    case 0: {
      std::uint32_t up = 0xFFFFFFFF;
      bool ok = isdm::parse_uptime(text, &up);
      check(!ok || text.find("up") != std::string_view::npos);
      break;
    }
    case 1: {
      std::string version;
      if (isdm::find_driver_version(rest, &version)) {
        check(version.size() <= 79 && version.size() >= 4);
        // A run longer than the line buffer is cut, perhaps before its version.
        check(version.size() == 79 || version.find("5.") != std::string::npos);
        check(std::string_view(text).find(version) != std::string_view::npos);
      }
      break;
    }
    case 2: {
      std::string name(text.substr(0, text.find('\0')));
      unsigned n = 99999;
      if (isdm::scsi_host_number(name.c_str(), &n)) {
        check(n <= 10000);
        check(name.size() >= 5 && name.size() <= 9 && name.find_first_not_of("0123456789", 4) == std::string::npos);
      }
      break;
    }
    default: {
      std::vector<std::string> names;
      std::size_t start = 0;
      while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        names.emplace_back(text.substr(start, end - start));
        start = end + 1;
      }
      unsigned host = names.empty() || names[0].empty() ? 0 : static_cast<unsigned char>(names[0][0]) % 20;
      std::string newest = isdm::newest_dump(names, host);
      if (!newest.empty()) {
        std::string prefix = "zva4xxx_fw_dump_" + std::to_string(host) + "_";
        check(newest.compare(0, prefix.size(), prefix) == 0);
        check(newest.size() >= 7 && newest.compare(newest.size() - 7, 7, ".bin.gz") == 0);
        check(newest.find('/') == std::string::npos);
        for (const std::string& n : names) check(!(n > newest && n.compare(0, prefix.size(), prefix) == 0 &&
                                                   n.size() >= prefix.size() + 7 &&
                                                   n.compare(n.size() - 7, 7, ".bin.gz") == 0 &&
                                                   n.find('/') == std::string::npos));
      }
      break;
    }
  }
  return 0;
}
