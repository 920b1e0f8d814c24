#pragma once
// The configuration table a driver module file carries in its data: a chain
// of entries from a magic entry to an end entry, whose "OPTIONS" entry holds
// the same text as the per-module file, so the driver finds its binding when
// it loads.
#include <cstddef>
#include <cstdint>

// Files are searched and tables read in units of this many bytes.
#define ZV_TABLE_READ_UNIT 3002176

extern "C" {

typedef struct OptionTable {
  char name[64];           // the identity entry's value, or "unknown"
  std::uint64_t offset;    // of the magic entry in the file
  std::uint32_t length;    // sum of the next values before the end entry
  std::uint8_t* data;      // the table's bytes as read, owned by the record
  std::size_t size;        // bytes in data
  struct OptionTable* next;
} OptionTable;

int openProgram(const char* path, int writable, int* fd, OptionTable** tables);
void closeProgram(int fd, OptionTable* tables);
int findTables(int fd, const char* path, OptionTable** tables);
int readTable(int fd, const char* path, OptionTable* table);
long search(const char* path, const std::uint8_t* buffer, std::size_t length);
std::uint8_t* findEntry(OptionTable* table, const char* name);
std::uint32_t zvapi_get_total_space(const OptionTable* table);
OptionTable* zvapi_get_table(const char* path, OptionTable* tables, const char* name);
// text holds ZV_CONF_TEXT_SIZE + 1 bytes; 0 when the options text was
// copied, else 1.
int zvapi_get_opt_vals(const char* module, char* text);
int zvapi_get_opt_table_val(OptionTable* table, char* text);
// Writes the per-module file's text into the module's table; the text
// argument is not used.
int zvapi_set_opt_vals(const char* module, const char* text);
int zvapi_set_opt_table_vals(int fd, const char* path, OptionTable* table, const char* confPath);
void fatalError(const char* path, const char* message);
void systemError(const char* path, const char* call);

}  // extern "C"
