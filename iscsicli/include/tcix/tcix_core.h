/*
 * Three paths run through these declarations. A result code goes to CORE_printErr, which takes its
 * text from Core_err or, for code 99, from the text set beforehand with CORE_setExtErrStr.
 * Configuration lines travel as cfg_name_value_t pairs in a listm_t, which cfg_read_config_file
 * and cfg_set_trace_cfg_values both take, and the settings end up in one tcix_trace_cfg_t record.
 * The records are laid out here and shared by separately loaded libraries, so a field that is
 * added, resized or moved requires all of them to be rebuilt together.
 */
#pragma once
// The records and entry points of the iSCSI command-line core library
// (libtcixcore_adapter_provider) that the other command-line libraries and
// the main library share: result codes, the growable list, the trace
// configuration record, the trace engine, the configuration file reader, the
// XML writer and the small helpers of the engine. Plain C records only.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "zv/export.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Result codes -------------------------------------------------------
// 0 is success; 100 to 179 have a catalog text; 99 prints the pending
// extended error text; other values print as uncatalogued.
enum {
  TCIX_OK = 0,
  TCIX_ERR_EXTENDED = 99,
  TCIX_ERR_INVALID_PARAM = 100,
  TCIX_ERR_NO_MEMORY = 101,
  TCIX_ERR_SDM_CALL = 102,
  TCIX_ERR_BAD_INSTANCE = 103,
  TCIX_ERR_OPEN_HBA = 104,
  TCIX_ERR_SAVE_INITFW = 105,
  TCIX_ERR_RESET_HBA = 106,
  TCIX_ERR_READ_ONLY_PARAM = 107,
  TCIX_ERR_MISSING_PARAM = 108,
  TCIX_ERR_FW_UPDATE = 109,
  TCIX_ERR_BAD_FILE = 110,
  TCIX_ERR_TABLE_FULL = 111,
  TCIX_ERR_COUNT_REQUIRED = 112,
  TCIX_ERR_BAD_HBA = 113,
  TCIX_ERR_NO_TGT = 114,
  TCIX_ERR_NO_LUN = 115,
  TCIX_ERR_KEY_VALUE_REQUIRED = 116,
  TCIX_ERR_BAD_TGT = 117,
  TCIX_ERR_POST_INITFW = 118,
  TCIX_ERR_SYSTEM = 119,
  TCIX_ERR_NO_CHAP = 120,
  TCIX_ERR_SAVE_CHAP = 121,
  TCIX_ERR_SAVE_DDB = 122,
  TCIX_ERR_GET_TARGET = 123,
  TCIX_ERR_GET_STATISTICS = 124,
  TCIX_ERR_WRITE = 125,
  TCIX_ERR_READ_DEFAULTS = 126,
  TCIX_ERR_READ_CRASH_RECORDS = 127,
  TCIX_ERR_READ_INITFW = 128,
  TCIX_ERR_BAD_CHAP = 129,
  TCIX_ERR_CHAP_TABLE_FULL = 130,
  TCIX_ERR_NOT_SUPPORTED = 131,
  TCIX_ERR_READ_VPD = 132,
  TCIX_ERR_LOOPBACK = 133,
  TCIX_ERR_CHAP_CONVERSION = 134,
  TCIX_ERR_HBA_STATISTICS = 135,
  TCIX_ERR_ADDRESS_FORMAT = 136,
  TCIX_ERR_DHCP_NOT_ENABLED = 137,
  TCIX_ERR_INITFW_ADDRESS = 138,
  TCIX_ERR_SAVE_BIOS = 139,
  TCIX_ERR_BAD_LUN = 140,
  TCIX_ERR_GET_LUN = 141,
  TCIX_ERR_FW_TOO_OLD = 142,
  TCIX_ERR_BIOS_ENABLED = 143,
  TCIX_ERR_VENDOR_ID_LENGTH = 144,
  TCIX_ERR_ALT_CLIENT_ID_LENGTH = 145,
  TCIX_ERR_BIOS_MODE = 146,
  TCIX_ERR_NO_HBAS = 147,
  TCIX_ERR_PARSE_FILE = 148,
  TCIX_ERR_BAD_IMPORT_SOURCE = 149,
  TCIX_ERR_BIOS_CHECKSUM = 150,
  TCIX_ERR_BOOT_TARGET = 151,
  TCIX_ERR_DRIVER_ZIP = 152,
  TCIX_ERR_DRIVER_UNZIP = 153,
  TCIX_ERR_DRIVER_VERSION = 154,
  TCIX_ERR_DRIVER_INFO = 155,
  TCIX_ERR_SECURITY_INIT = 156,
  TCIX_ERR_SECURITY_SET = 157,
  TCIX_ERR_DRIVER_UPDATE = 158,
  TCIX_ERR_DEVICE_NOT_FOUND = 159,
  TCIX_ERR_ADAPTER_ID = 160,
  TCIX_ERR_OPERATION_NOT_SUPPORTED = 161,
  TCIX_ERR_DRIVER_INSTALL = 162,
  TCIX_ERR_INPUT_FILE_TYPE = 163,
  TCIX_ERR_CFG_PARAM = 164,
  TCIX_ERR_IPV6_DATA = 165,
  TCIX_ERR_ARP_TABLE = 166,
  TCIX_ERR_FW_IMAGE_TYPE = 167,
  TCIX_ERR_MODEL_NOT_SUPPORTED = 168,
  TCIX_ERR_NOT_PRIVILEGED = 169,
  TCIX_ERR_NO_HBAS_FOR_IMAGE = 170,
  TCIX_ERR_RESERVED = 171,
  TCIX_ERR_NO_HBAS_DETECTED = 172,
  TCIX_ERR_NO_DRIVER = 173,
  TCIX_ERR_ISNS_NOT_SUPPORTED = 174,
  TCIX_ERR_PKG_PRE_INSTALL = 175,
  TCIX_ERR_PKG_INSTALL = 176,
  TCIX_ERR_PKG_UNINSTALL = 177,
  TCIX_ERR_PKG_PATH = 178,
  TCIX_ERR_UNCATALOGUED = 179,
  // FIRST and LAST repeat the lowest and highest catalogued codes: 179 - 100 + 1 = 80, the size of
  // Core_err. Code 142 therefore has its text at index 42. A code above 179 needs both LAST and
  // the array to grow.
  TCIX_ERR_FIRST = 100,
  TCIX_ERR_LAST = 179,
};

// The catalog: texts of codes 100 to 179, indexed by code minus 100.
extern ZV_EXPORT const char* const Core_err[80];

// ---- Trace levels -------------------------------------------------------
enum {
  // The lowest number, yet not the most severe: plain text for the user, such as the prompts of
  // the CHAP conversion, is written at this level, below ERROR.
  TCIX_LVL_INFO = 0,
  TCIX_LVL_ERROR = 50,
  TCIX_LVL_WARNING = 100,
  TCIX_LVL_EVENT = 200,
  TCIX_LVL_SPAWN = 300,
  TCIX_LVL_TRACE = 400,
  TCIX_LVL_COMM = 500,
  TCIX_LVL_MEMORY = 600,
  TCIX_LVL_CONFIG = 700,
  TCIX_LVL_LOW = 900,
  TCIX_LVL_ALL = 1000,
  TCIX_LVL_ALL_PLUS = 1001,
};

// The size of the path buffers the configuration-path calls write into.
#define TCIX_PATH_SIZE 512

// ---- Growable list ------------------------------------------------------
typedef struct listm_t {
  uint32_t count;
  uint32_t capacity;
  uint32_t step;
  // Bytes per element, fixed by the creator of the list. Pass sizeof rather than a constant: a
  // cfg_name_value_t takes 16 bytes with 4-byte pointers but 24 with 8-byte ones.
  uint32_t elem_size;
  // Untyped storage: the list does not record what its elements are, so whoever reads a node has
  // to cast it to the type the list was created for.
  void* data;
} listm_t;

// One name = value line of a configuration file; lists of them are created
// with element size sizeof(cfg_name_value_t) (16 in the 32-bit deliverable).
typedef struct cfg_name_value_t {
  // Both texts are pointers, so assigning one pair to another shares them instead of duplicating
  // them. Release the texts through one of the two copies, not both.
  char* name;
  char* value;
  int32_t line;
  int32_t reserved;
} cfg_name_value_t;

listm_t* listm_init(listm_t* list, uint32_t capacity, uint32_t step, uint32_t elem_size);
listm_t* listm_append(listm_t* list, const void* element);
uint32_t listm_resize(listm_t* list, uint32_t capacity);
// No size is passed for out, so the caller must provide room for one element of the type this list
// was created with.
int listm_get_node_at_idx(const listm_t* list, void* out, uint32_t idx);
void* listm_get_node(const listm_t* list, uint32_t idx);
int listm_get_first(const listm_t* list, void* out);
uint32_t listm_get_size(const listm_t* list);
uint32_t listm_get_idx(const listm_t* list);
void listm_free(listm_t* list);

// ---- Trace configuration record -----------------------------------------
#define TCIX_CFG_TEXT_SIZE 256
#define TCIX_CFG_REVISION_SIZE 80
// The 30 codes split into 5 numbers and 25 texts, each kind in its own array of the record below.
#define TCIX_CFG_CODES 30

// is_set travels beside the value so that a setting of 0 or false can be told from one that was
// not given.
typedef struct tcix_cfg_num_t {
  int32_t value;  // booleans: 1 true, 0 false
  int32_t is_set;
} tcix_cfg_num_t;

// Holds 255 characters and the terminator. With the flag, each text setting takes 260 bytes.
typedef struct tcix_cfg_text_t {
  char value[TCIX_CFG_TEXT_SIZE];
  int32_t is_set;
} tcix_cfg_text_t;

// The record embeds 33 texts of 260 bytes, 8580 bytes before the numbers are counted, which is why
// the calls below hand it around by pointer.
typedef struct tcix_trace_cfg_t {
  int32_t cfg_present;
  int32_t menu_in_progress;
  tcix_cfg_num_t clear_screen;
  tcix_cfg_num_t trace_level;
  // config codes 0 to 4 are numbers, 5 to 29 texts.
  tcix_cfg_num_t config_num[5];
  // The array starts at code 5, so code c is at index c - 5: code 5 at 0, code 29 at 24. Indexing
  // it with the plain code would run past the end from code 25 up.
  tcix_cfg_text_t config_text[TCIX_CFG_CODES - 5];
  tcix_cfg_text_t raradad_init;
  tcix_cfg_text_t raradad_mask_1;
  tcix_cfg_text_t raradad_mask_2;
  tcix_cfg_num_t set_level_only;
  tcix_cfg_num_t buffered;
  tcix_cfg_num_t trace_console;
  tcix_cfg_num_t menu_console;
  tcix_cfg_num_t result_console;
  tcix_cfg_num_t console_date_prefix;
  tcix_cfg_num_t file_output;
  tcix_cfg_num_t file_date_prefix;
  tcix_cfg_text_t file_name;
  tcix_cfg_text_t archive_extension;
  tcix_cfg_num_t max_size;
  // The sdm_ settings stand beside the ones above with their own level, file, size limit and
  // buffering, so changing one group leaves the other as it is.
  tcix_cfg_num_t sdm_trace_level;
  tcix_cfg_num_t sdm_file_output;
  tcix_cfg_text_t sdm_file_name;
  tcix_cfg_text_t sdm_file_extension;
  tcix_cfg_text_t sdm_archive_extension;
  tcix_cfg_num_t sdm_max_size;
  tcix_cfg_num_t sdm_set_level_only;
  tcix_cfg_num_t sdm_buffered;
  tcix_cfg_num_t sdm_console;
  tcix_cfg_num_t sdm_to_one_file;
  tcix_cfg_num_t src_line_and_file;
  tcix_cfg_num_t dump_fw;
  tcix_cfg_num_t dump_ddb;
  tcix_cfg_num_t dump_fw_cmp_inst;
  tcix_cfg_num_t dump_portal;
  tcix_cfg_num_t dump_node;
  tcix_cfg_num_t dump_chip;
  tcix_cfg_num_t dump_params;
  tcix_cfg_num_t dump_isns;
  tcix_cfg_num_t dump_hbaentry;
  tcix_cfg_num_t dump_bootcode;
  tcix_cfg_num_t dump_targets;
  tcix_cfg_num_t last_boot_time;
  // Its text is 80 bytes long, not 256, so is_set sits at offset 80. Code written for
  // tcix_cfg_text_t must not be pointed at this member: it would look for the flag at offset 256.
  struct {
    char value[TCIX_CFG_REVISION_SIZE];
    int32_t is_set;
  } last_driver_revision;
  // Run-time state, like menu_in_progress: the error and warning messages
  // that reached the console, so the command-line parser can tell a refusal
  // that gave no reason (progress lines are no reason).
  uint32_t console_errors;
} tcix_trace_cfg_t;

int cfg_read_config_file(const char* path, listm_t* list);
int cfg_set_trace_cfg_values(listm_t* list);
tcix_trace_cfg_t* cfg_get_trace_cfg_values(void);
int cfg_is_cfg_present(void);
tcix_trace_cfg_t* cfg_init_trace_cfg_values(void);
int cfg_update_config_file(const char* path, const char* key, const char* value);
void cfg_show_trace_struct(int level);
int cfg_get_sdm_trace_level(void);
int cfg_get_sdm_trace_flags(void);
int cfg_get_cli_trace_level(void);
int cfg_is_true(const char* text);
int cfg_is_false(const char* text);
int cfg_is_number(const char* text);
int cfg_is_string(const char* text);
void cfg_tr_to_bool(int value, char* out);
char* cfg_trim_left(char* text);
char* cfg_trim_right(char* text);
// name and value outputs hold TCIX_CFG_TEXT_SIZE bytes.
void cfg_get_name(const char* line, char* name);
// Neither this call nor cfg_get_name is told the length of its output, so a buffer shorter than
// the stated size cannot be detected.
void cfg_get_value(const char* line, char* value);
int cfg_fill_name_value_structure(cfg_name_value_t* pair, const char* name, const char* value);
void cfg_free_name_value_structure(cfg_name_value_t* pair);
void free_name_value_list(listm_t* list);
int cfg_view_name_value_list(const listm_t* list);
int cfg_check_names_uniqueness(const listm_t* list);
void cfg_str_to_hex(const char* text);

// ---- Trace engine -------------------------------------------------------
void* trace_LogMessage(int line, const char* file, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The attribute makes the compiler check the arguments from the fifth on against the format, which
// is the fourth. Text that is not a literal goes in as the argument of a "%s", as reject_boot_on
// does with its last line, because a percent sign inside a format would be read as a conversion.
void* trace_LogMessage0(int line, const char* file, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int trace_is_trace_needed(int level);
int trace_output_to_console(const tcix_trace_cfg_t* cfg, int level);
const char* trace_TranslateMessageTypeToString(int level, int to_file);
int trace_is_trace_level(int level);
int trace_is_non_trace_level(int level);
int trace_set_silent(int silent);
int trace_is_silent(void);
int trace_set_verbose(int verbose);
int trace_is_verbose(void);
int trace_set_display_str_only(int flag);
int trace_get_display_str_only(void);
int trace_set_output_buffer__info(char* buffer, uint32_t size_low, uint32_t size_high);
int trace_set_output_buffer__in_use(int flag);
int trace_get_output_buffer__in_use(void);
int trace_buffered_action(const char* text);
int trace_open_file(const char* path);
int trace_close_file(void);
void trace_init_glob_vars(void);
// A signed 32-bit result covers sizes up to 2,147,483,647 bytes.
int32_t trace_get_fsize(const char* path);
int trace_frename(const char* old_path, const char* new_path);
int trace_archive_when_needed(void);
void trace_entering(int line, const char* file, const char* function, const char* name, const char* detail);
void trace_entering_old(const char* function, const char* name, const char* detail);

// ---- Core utilities -----------------------------------------------------
typedef struct tcix_host_info_t {
  // Fixed arrays without pointers: each text has room for 127 characters and a terminator, and a
  // struct assignment copies the whole record.
  char host_name[128];
  char host_type[128];
  char host_version[128];
} tcix_host_info_t;

int CoreInitialize(void);
int CoreUninitialize(void);
const char* CoreGetConfigFileName(void);
int CORE_verifyNumStr(const char* text);
int CORE_isNumber(const char* text);
int CORE_pause(const char* prompt);
int CORE_IsiSCSIGen2ChipSupported(uint32_t device_id);
// For code 99 the pending text must be set before this call, and its storage must still be valid
// when the call runs.
void CORE_printErr(int code);
// A string literal suits this call. A local array does not, because the pointer outlives the
// function that set it.
const char* CORE_setExtErrStr(const char* text);
// The pending text is kept by pointer: a text from a buffer its owner reuses
// (a device library's status text, say) goes through this copy instead.
static inline const char* CORE_setExtErrStrCopy(const char* text) {
  // A static inline function gives each source file that includes this header its own buffer.
  // Within one file the next call overwrites the previous text, also where that text is still
  // pending.
  static char copy[1024];
  // Text beyond 1023 characters is cut off, null becomes an empty text, and the "%s" keeps percent
  // signs in the text literal.
  snprintf(copy, sizeof copy, "%s", text != NULL ? text : "");
  return CORE_setExtErrStr(copy);
}
tcix_host_info_t* ncliCreateNewHostInformation(void);
int ncliDeleteHostInformation(tcix_host_info_t* info);
void* tcix_CoreMalloc(uint32_t size);
// Callers test the result for null and report TCIX_ERR_NO_MEMORY, as the CHAP conversion does for
// its blank entries and its undo copies.
void* tcix_CoreZMalloc(uint32_t size);
// Takes back blocks from the allocators above. convertCHAP releases a CHAP entry this way before
// it puts a new blank in the slot.
void tcix_CoreFree(void* ptr);
uint32_t CoreCalcLunSize(uint32_t blocks, uint32_t block_size);
int FileExists(const char* path);
const char* getMACStr(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5);
typedef struct tcix_secs_mills_t {
  uint32_t secs;
  uint32_t mills;
} tcix_secs_mills_t;
// secs and mills come first, ahead of the larger units, so a positional initializer for days 1,
// hours 2, minutes 3, secs 4, mills 5 reads {4, 5, 1, 2, 3}.
typedef struct tcix_mhd_t {
  uint32_t secs;
  uint32_t mills;
  uint32_t days;
  uint32_t hours;
  uint32_t minutes;
} tcix_mhd_t;
tcix_secs_mills_t* add_up_mills(uint32_t secs1, uint32_t mills1, uint32_t secs2, uint32_t mills2);
tcix_mhd_t* secs_to_MHD(uint32_t secs, uint32_t mills);
int CORE_verifyRestrictedHexStr(const char* text, uint32_t* value);
// Any 32-bit number can be a valid result, so the return value cannot signal a failure. Check
// error before using it.
uint32_t CORE_hex_to_bin_uint32(const char* text, int* error);
uint8_t bit8_hex_to_bin(const char* text, int* error);
// An IPv6 flow label has 20 bits, so three bytes hold it with four bits to spare.
int CORE_verifyFlowLabelHexStr(const char* text, uint8_t* out3);
int CORE_verifyHexStr(const char* text, uint8_t* out, int count, const char* templ);
const char* utils_getcwd(void);
// This test and the next two take a writable text, so give them an array rather than a literal.
// ask_to_delete upper-cases its answer first and reads nonzero as a match: an empty answer or a
// yes continues its loop, anything else ends it.
int utils_theAnswerIsYES(char* answer);
int utils_theAnswerIsNO(char* answer);
int utils_theAnswerIsEMPTY(char* answer);
int utils_theAnswerIsTRUE(const char* text);
int utils_theAnswerIsFALSE(const char* text);
const char* utils_get_file_strip_path(const char* path);
// out holds at least 64 bytes.
void CORE_format_secs(uint64_t secs, char* out);
int CORE_getCurrentTime(char* out, int size);
int int_stdin_flush(void);

// ---- XML writer ---------------------------------------------------------
typedef struct ISCSIIPADDR ISCSIIPADDR;
// Declared by name here, which is enough for pointers and prototypes without including the device
// library's definitions.
typedef struct INITFWISCSI INITFWISCSI;
typedef struct ACBISCSI ACBISCSI;
// An element with children takes an OPEN call, the calls for its children, then a CLOSE call with
// the same tag. A LEAF carries its value in a single call.
enum { TCIX_XML_OPEN = 0, TCIX_XML_LEAF = 1, TCIX_XML_CLOSE = 2 };
int CoreWriteXmlTag(FILE* file, const char* value, int kind, int type, const char* tag);
int CoreWriteXmlComment(FILE* file, const char* text);
int CoreWriteArrayXML(FILE* file, const uint8_t* bytes, int count, const char* tag);
// The address is passed by value, so a caller needs the full definition of ISCSIIPADDR, not just
// the declaration above. The same holds for the first argument of initFWToACB.
int CoreWriteIPAddressXML(FILE* file, ISCSIIPADDR address, const char* tag);
// out holds 3 bytes per input byte.
char* CoreBytesToAscii(const uint8_t* bytes, int count, char* out);
char* CoreBytesToAsciiNoEndian(const uint8_t* bytes, int count, char* out);
int initFWToACB(INITFWISCSI initfw, ACBISCSI* acb);

#ifdef __cplusplus
}
#endif
