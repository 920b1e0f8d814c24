#pragma once
// What the firmware-area commands share: the one output rule, the adapter
// texts of their messages, the region read into a private buffer and the
// messages of their statuses.
#include <cstdint>
#include <memory>
#include <string>

struct SDMDevice;

namespace zvfwtable {

// The line of every command here that finds no adapter to work on.
inline constexpr const char* kNoHba = "No compatible HBA(s) found in current system !";

// Outside XML mode a console line; in XML mode a whole status document:
// status 1 with the message for an error, status 0 (and the reboot flag)
// for success.
void error(const std::string& message);
void success(const std::string& message, int reboot);
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

std::string model(const SDMDevice* device);         // stripped, "-S" for OEM Sun
std::string stored_model(const SDMDevice* device);  // as the record holds it
std::string wwpn(const SDMDevice* device);          // "%02X-" joined

struct Free {
  void operator()(std::uint8_t* p) const;
};
using Buffer = std::unique_ptr<std::uint8_t[], Free>;
// size zero-filled bytes from CoreZMalloc; null when out of memory.
Buffer allocate(std::uint32_t size);

// The region read whole into a fresh buffer (at least minSize bytes, zero
// past the region): 0 with *size the region's size, or the read's status
// (115 no memory).
int read_region(SDMDevice* device, int region, Buffer& out, std::uint32_t* size, std::uint32_t minSize = 0);

// The commands whose message tables differ.
enum class Cmd { save_preload, update_preload, all_preload, save_serdes, update_serdes, all_serdes, jump, region };
// The message of a status; region picks the preload or serdes wording of 35
// where a command serves both.
std::string message(int rc, Cmd cmd, const SDMDevice* device, const char* path, int region);
// The messages of a data file's check for one adapter (the status of
// GetFwPreloadVersionFromFile).
std::string file_check_message(int rc, int region, const SDMDevice* device, const char* path);
std::string write_failure(const char* table, const SDMDevice* device, std::uint32_t status);

// All-adapter commands: one adapter element per outcome in XML mode. A
// failure's message is kept for the command's own status at the end.
void adapter_outcome(SDMDevice* device, int status, const std::string& message, int reboot);
// The last failure adapter_outcome told since the walk began (cleared by the
// walk at its start).
std::string& walk_failure();
// Ends an all-adapter command: its own status in XML, after the adapters'
// elements (the last failure's words, or that no adapter took the command);
// in text, when no adapter took it and none said why, that said.
void end_all_adapters(int result);
// A refusal of the command's file, before any adapter: its words as the
// command's status in XML (the document already begun), else the line.
void file_refused(int status, const std::string& message);

// The data file's sizing refusals (1 cannot open, 13 corrupted or larger
// than any data file), through error() when print is set; 0 when the file
// opens.
int check_file(const char* path, bool print);

// Whether a command serves a chip kind.
using ChipServed = bool (*)(int chip);
// The chips whose serdes settings and single flash regions are written.
bool region_chip(int chip);

// The refusals of a one-port command in the order they are checked: no port
// (8), a virtual port (286), a chip the command does not serve (121), each
// reported through error(); 0 when the port may go on.
int refuse_port(SDMDevice* device, ChipServed served);

// The refusals of one adapter of an all-adapter command: a chip the command
// does not serve (7), then a virtual port (286), each reported through
// adapter_outcome(); whether the adapter is skipped.
bool adapter_refused(SDMDevice* device, ChipServed served);

}  // namespace zvfwtable
