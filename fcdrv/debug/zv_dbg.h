#pragma once
// The library's own debug log: lines on standard error and, with mask bit
// 0x01, time-stamped copies in the log file. Off while zv_debug is 0.
#include <cstdint>
#include <cstdio>

#include "zv/export.h"

#define ZV_DEBUG_LEVEL_1 0x01  // copy every line into the log file, time-stamped
#define ZV_DEBUG_LEVEL_2 0x02  // entry, exit, progress and data dumps
#define ZV_DEBUG_LEVEL_3 0x04  // errors and warnings
#define ZV_DEBUG_LEVEL_4 0x08  // the event path
#define ZV_DEBUG_LEVEL_5 0x10  // the unsupported virtual-port entry points

#define ZV_DEC_NUM 10
#define ZV_HEX_NUM 16
#define ZV_NL 1
#define ZV_NNL 0

// Other programs may set these before the first message.
extern "C" {
ZV_EXPORT extern std::uint32_t zv_debug;
ZV_EXPORT extern char zvlog_path[512];
ZV_EXPORT extern FILE* zvdbg_fp;
}

// Reads the mask from $ZV_FCAPI_DEBUG (hexadecimal); an unset variable keeps
// the mask as it is.
void zvfcapi_set_debug_level();

// One piece of a line: the function name (when given), the text, the number
// in radix (none when radix is 0) and a line end when newline is ZV_NL.
void zvfcapi_dbg_print(const char* func_name, const char* string, std::uint64_t number, std::uint8_t radix,
                       std::uint8_t newline);

// A table of count items of wd_size bits (8, 16, 32 or 64) under string.
void zvfcapi_dbg_dump(const char* string, const void* buffer, std::uint8_t wd_size, std::uint64_t count);

// Building blocks of the two writers above; they take no lock.
void zvfcapi_dbg_puts(const char* s);
void zvfcapi_dbg_putc(char c);
void zvfcapi_dbg_output_number(std::uint64_t n, std::uint8_t base);
FILE* zvfcapi_dbg_get_fptr();

namespace zv::fcdrv {

// Reports a failure of a lock operation as func_name, text and number. Inside
// the writers (whose own debug lock may be what failed) the line goes
// straight to standard error instead of through the writer.
void dbg_lock_warning(const char* func_name, const char* text, std::uint64_t number);

}  // namespace zv::fcdrv
