/*
 * Declares the C-linkage entry points for tracing adapter records. Record dumpers take a pointer
 * to a const structure, while the line primitives take a single value with its label, and both are
 * given the instance and level of the trace line. The _cmp forms also take an earlier value. C
 * linkage rules out overloading, hence the suffixed names, and keeps parameter types out of the
 * symbol, so callers must be rebuilt when a signature changes.
 */
#pragma once
// Structure dumps to the trace: one labelled line per field of every record
// the engine exchanges with the device library, written at the memory-dump
// level when the trace admits it and the record's key is on.
#include <cstddef>
#include <cstdint>

#include "sdsettings.h"
#include "tcix/engine_abi.h"

extern "C" {

// Record dumpers; a null title writes no title line.
void dump_FW(int instance, int level, const INITFWISCSI* image, const INITFWISCSI* previous, const char* title);
// Both images have the same type, so swapping them compiles without a warning.
void dump_FW_cmp(int instance, int level, const INITFWISCSI* image, const INITFWISCSI* previous, const char* title);
void dump_HBAISCSIPORTAL(int instance, int level, const HBAISCSIPORTAL* portal, const char* title);
void dump_HBAISCSINODE(int instance, int level, const HBAISCSINODE* node, const char* title);
void dump_CHIPINFO(int instance, int level, const CHIPINFO* chip, const char* title);
void dump_HBA_PARAMS(int instance, int level, const HBA_PARAMS* params, const char* title);
void dump_SDM_ISNS_CONFIG(int instance, int level, const SDM_ISNS_CONFIG* isns, const char* title);
void dump_HBACHAPTBL(int instance, int level, const HBACHAPTBL* table, const char* title);
void dump_HBABOOTCODE(int instance, int level, const HBABOOTCODE* boot, const char* title);
// No count comes with the table, so a pointer to one lone entry would compile just as well.
void dump_HBATgtEntry(int instance, int level, const HBATgtEntry_t* table, const char* title);
void dump_DEVICEENTRYISCSI(int instance, int level, const DEVICEENTRYISCSI* ddb, const DEVICEENTRYISCSI* previous,
                           const char* title, std::uint32_t target);
void dump_hbaEntry(int instance, int level, const hbaEntry_t* hba, const char* title);
void dump_HBA(void);
void dump_raw_data(int instance, int level, const void* bytes, int length, const char* label, const char* word);
// One length serves both buffers, so a previous buffer that is given must hold as many bytes as
// the current one.
void dump_raw_data_cmp(int instance, int level, const void* bytes, int length, const char* label,
                       const void* previous, const char* word);

// Line primitives and their helpers.
void dump_unsigned(int instance, int level, std::uint64_t value, int size, const char* label, const char* word);
// Narrower fields widen to 64 bits on the call, so size alone tells their width. A signed -1 would
// arrive as 0xFFFFFFFFFFFFFFFF; dump_int takes signed values.
void dump_unsigned_cmp(int instance, int level, std::uint64_t value, int size, const char* label,
                       std::uint64_t previous, const char* word);
void dump_int(int instance, int level, std::int32_t value, int size, const char* label, const char* word);
void dump_float(int instance, int level, float value, int size, const char* label, const char* word);
void dump_targetAddr(int instance, int level, const std::uint8_t* bytes, int length, const char* label,
                     const char* word);
void dump_hex_str(int instance, int level, const std::uint8_t* bytes, int length, const char* label,
                  const char* word);
// Record text such as an alias can fill its field with no terminating zero, so the length has to
// bound it.
void dump_str(int instance, int level, const char* text, int length, const char* label, const char* word);
void dump_ISCSIIPADDR(int instance, int level, const ISCSIIPADDR* address, const char* label, const char* word);
void dump_ISCSIIPADDR_cmp(int instance, int level, const ISCSIIPADDR* address, const char* label,
                          const ISCSIIPADDR* previous, const char* word);
int dump_is_printable(char c);
int dump_all_printable(const char* text, int length);
// The buffer's size is not passed, so the caller must provide room for the longest address text.
char* dump_build_ipaddr_str(std::uint16_t type, const ISCSIIPADDR* address, char* buffer);
char* dump_get_bin_str(int size, std::uint64_t value);
// A wider argument loses its upper half on the call: 0x100000001 arrives as 1.
char* dump_get_bin_str_32(int size, std::uint32_t value);
std::uint64_t get_value_of_bin_str(const char* text);
// The attribute has the compiler check the arguments from the fourth on against the format.
int dump_mksprintf(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // extern "C"
