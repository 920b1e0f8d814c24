// itcli.cfg: the line reader and the applier on arbitrary file contents,
// then the display and the device-library flags of what was applied.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tcixfuzz::capture_console();
  std::string path = tcixfuzz::write_file(tcixfuzz::scratch_dir() + "/itcli.cfg", data, size);
  cfg_init_trace_cfg_values();
  listm_t list{};
  if (listm_init(&list, 2, 3, sizeof(cfg_name_value_t)) == nullptr) return 0;
  if (cfg_read_config_file(path.c_str(), &list) == 0) {
    cfg_check_names_uniqueness(&list);
    cfg_view_name_value_list(&list);
    cfg_set_trace_cfg_values(&list);
    cfg_show_trace_struct(0);
    cfg_get_sdm_trace_flags();
    cfg_get_cli_trace_level();
  }
  free_name_value_list(&list);
  return 0;
}
