// The simulated commands' faults file and run log are files a test writes:
// any text must be either read or refused, never crash the reader.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zvdevsim/commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<zvdevsim::CommandFault> fault;
  std::string error;
  zvdevsim::parse_command_fault(text, "depmod", &fault, &error);
  zvdevsim::CommandRun run;
  if (zvdevsim::parse_run(text, &run)) zvdevsim::format_run(run);
  return 0;
}
