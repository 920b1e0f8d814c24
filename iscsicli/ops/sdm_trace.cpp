// The device API's own trace, started per port from itcli.cfg, and the two
// feature masks the configuration may hand the device API at load.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "osd.h"
#include "port_ops.h"
#include "support/tcix_log.h"
#include "zv/export.h"

namespace {

// Size of each text buffer in this file. trimmed takes no size of its own, so a buffer handed to
// it must have exactly this room or more.
constexpr std::size_t kNameSize = 64;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// At most 63 characters of text without the blanks around them.
void trimmed(const char* text, char* out) {
  std::snprintf(out, kNameSize, "%s", text);
  iutils_trim_left(out);
  iutils_trim_right(out);
}

// The result points into the configuration or to the fallback, so it is not to be freed or
// changed.
const char* text_or(const tcix_cfg_text_t& t, const char* fallback) { return t.value[0] != '\0' ? t.value : fallback; }

}  // namespace

// Null and empty texts give 0 as well, so a result of 1 means at least one digit.
ZV_API int hba_str_contains_only_hex_char(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  for (; *text != '\0'; ++text) {
    const char c = *text;
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return 0;
  }
  return 1;
}

// Exactly eight hexadecimal digits after "0x": the masks switch device API
// behaviour, so a short or sloppy text is refused rather than guessed at.
ZV_API std::uint32_t hba_get_value_from_hex_str(const char* text, int* error) {
  // Each refusal has its own error number and returns 0. Since a valid mask may be 0 too, only
  // error tells the two apart, and it is left alone on success: the caller must set it to 0 first.
  if (error == nullptr) return 0;
  if (text == nullptr) {
    *error = 10;
    return 0;
  }
  char shown[kNameSize];
  trimmed(text, shown);
  // The length is taken from the untrimmed text; the trimmed copy serves the trace only. A blank
  // before "0x" is therefore refused with 14.
  const std::size_t n = std::strlen(text);
  // An empty text is no error but simply means no mask.
  if (n == 0) {
    *error = 0;
    return 0;
  }
  if (n <= 2) {
    *error = 12;
    TCIX_LOG(TCIX_LVL_TRACE, "Str \"%s\" is too short. Expecting at least 3 chars starting with 0x.\n", shown);
    return 0;
  }
  // Two characters for "0x" and eight digits make ten, which also bounds what is copied into
  // digits below.
  if (n > 10) {
    *error = 13;
    TCIX_LOG(TCIX_LVL_TRACE, "Str \"%s\" is too long. Expecting max 10 chars. 8 chars following 0x.\n", shown);
    return 0;
  }
  if (text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    *error = 14;
    TCIX_LOG(TCIX_LVL_TRACE, "Str \"%s\" not formatted correctly. Expecting 0x.\n", shown);
    return 0;
  }
  char digits[kNameSize];
  // Pads short texts on the left, and the blanks are stripped again before the length test. "0x1F"
  // ends as "1F", two characters, and is refused with 15, while "0x0000001F" keeps its eight
  // digits and gives 31.
  std::snprintf(digits, sizeof digits, "%8s", text + 2);
  std::size_t start = 0;
  while (is_blank(digits[start])) ++start;
  std::memmove(digits, digits + start, std::strlen(digits + start) + 1);
  iutils_trim_right(digits);
  if (std::strlen(digits) != 8) {
    *error = 15;
    TCIX_LOG(TCIX_LVL_TRACE, "Str \"%s\" not formatted correctly. Expecting  8 chars at this point.\n", shown);
    return 0;
  }
  // Needed after the length test, as eight characters may still hold another letter: "0x0000001G"
  // is refused with 16.
  if (hba_str_contains_only_hex_char(digits) == 0) {
    *error = 16;
    TCIX_LOG(TCIX_LVL_TRACE, "Str \"%s\" not formatted correctly. Expecting only hex chars.\n", shown);
    return 0;
  }
  // Eight checked digits fit 32 bits, so the conversion's own error is not passed on.
  int convert_error = 0;
  const std::uint32_t value = CORE_hex_to_bin_uint32(digits, &convert_error);
  TCIX_LOG(TCIX_LVL_TRACE, "str=\"%s\" str_buf=\"0x%s\" hex=0x%08x\n", shown, digits, value);
  return value;
}

ZV_API int hba_get_sdm_init_flag(void) {
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  if (cfg == nullptr || cfg->raradad_init.is_set == 0) return 0;
  // A value that does not start with a number gives 0, the same as an unset key.
  return std::atoi(cfg->raradad_init.value);
}

namespace {
// The error is dropped here: a malformed mask acts like a missing one, and only the trace shows
// the difference.
std::uint32_t mask_of(const tcix_cfg_text_t& key) {
  if (key.is_set == 0) return 0;
  int error = 0;
  return hba_get_value_from_hex_str(key.value, &error);
}
}  // namespace

ZV_API std::uint32_t hba_get_raradad_bit_mask_1(void) {
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  return cfg == nullptr ? 0 : mask_of(cfg->raradad_mask_1);
}

ZV_API std::uint32_t hba_get_raradad_bit_mask_2(void) {
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  return cfg == nullptr ? 0 : mask_of(cfg->raradad_mask_2);
}

// A trace that cannot be opened never stops the load: the status is traced
// only.
ZV_API int HBA_init_sdm_trace(int deviceIndex, int instance) {
  const tcix_trace_cfg_t* cfg = cfg_get_trace_cfg_values();
  if (cfg == nullptr) return TCIX_ERR_INVALID_PARAM;
  if (cfg_is_cfg_present() == 0) return 0;
  // With neither console nor file output asked for there is nothing to start.
  if (cfg->sdm_console.value == 0 && cfg->sdm_file_output.value == 0) return 0;
  const char* base = text_or(cfg->sdm_file_name, "sdm");
  const char* ext = text_or(cfg->sdm_file_extension, "trace");
  const char* arch = text_or(cfg->sdm_archive_extension, "archive");
  char file[kNameSize];
  char archive[kNameSize];
  int file_length = 0;
  int archive_length = 0;
  // One common file gives "sdm.allports.trace" and "sdm-allports.trace.archive" with the default
  // names; port 2 alone gives "sdm.2.trace" and "sdm-2.trace.archive". The port number keeps the
  // ports from writing into the same file.
  if (cfg->sdm_to_one_file.value != 0 || deviceIndex < 0) {
    file_length = std::snprintf(file, sizeof file, "%s.allports.%s", base, ext);
    archive_length = std::snprintf(archive, sizeof archive, "%s-allports.%s.%s", base, ext, arch);
  } else {
    const unsigned index = static_cast<unsigned>(deviceIndex);
    // snprintf returns the length the full name would have had, which the test below compares with
    // the buffer size to notice a cut.
    file_length = std::snprintf(file, sizeof file, "%s.%u.%s", base, index, ext);
    archive_length = std::snprintf(archive, sizeof archive, "%s-%u.%s.%s", base, index, ext, arch);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d Calling SDEnableDebugTraceiSCSI with params:\n", instance);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d device=0x%x\n", instance, index);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d trace_file_buffer=%s\n", instance, file);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d trace_file_archive_buffer=%s\n", instance, archive);
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d cfg->iscsi_sdm_trace_output_file_maxsize=0x%x\n", instance,
             static_cast<unsigned>(cfg->sdm_max_size.value));
    TCIX_LOG(TCIX_LVL_TRACE, "inst %d cfg_get_sdm_trace_flags=0x%x\n", instance,
             static_cast<unsigned>(cfg_get_sdm_trace_flags()));
  }
  // A name cut to fit would be another file: the trace is not started.
  if (file_length < 0 || archive_length < 0 || static_cast<std::size_t>(file_length) >= sizeof file ||
      static_cast<std::size_t>(archive_length) >= sizeof archive) {
    TCIX_LOG(TCIX_LVL_ERROR, "inst %d The device library trace file name is longer than %u characters\n", instance,
             static_cast<unsigned>(kNameSize - 1));
    return 0;
  }
  const std::int32_t rc = SDEnableDebugTraceiSCSI(file, archive, cfg->sdm_max_size.value,
                                                  static_cast<std::uint32_t>(cfg_get_sdm_trace_flags()));
  // Made unsigned for the %x format, which expects an unsigned value.
  const unsigned status = static_cast<unsigned>(rc);
  TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDEnableDebugTraceiSCSI ret code = 0x%x\n", instance, status);
  if (rc != 0) TCIX_LOG(TCIX_LVL_TRACE, "inst %d Call SDEnableDebugTraceiSCSI ret code = 0x%x\n", instance, status);
  return 0;
}
