#pragma once
// Steps the library's two converged update forms share.
#include <cstdint>
#include <string>
#include <vector>

#include "converged_update.h"

namespace cna::upd {

struct LayoutRow {
  std::uint32_t code;
  std::uint32_t size;
};

// The file from memory (image and length both given) or from path: 0, 1
// not opened, 33 unreadable or not a plain file of a sane size.
int load_image(const char* path, const std::uint8_t* image, std::uint32_t length, std::vector<std::uint8_t>& out);
// The subsystem IDs the adapter's NVRAM names.
bool nvram_identity(const CnaSdDevice& d, std::uint32_t& ssvid, std::uint32_t& ssdid);
const char* error_text(std::uint32_t status);
// 0, 37 no rows, 38 unreadable or a row larger than the flash (logged).
int read_layout(const CnaSdDevice& d, std::vector<LayoutRow>& rows);
const LayoutRow* find_row(const std::vector<LayoutRow>& rows, std::uint32_t code);
// 0, 450 not a readable table, 451 no default card list names the adapter.
int header_check(std::uint32_t device, std::uint32_t ssdid, std::uint32_t ssvid, zv::fu::Bytes image);
bool component_of(zv::fu::Bytes image, const ILT_Region_t& r, std::uint32_t& offset, std::uint32_t& size);
void image_version(zv::fu::Bytes image, zv::fu::MultibootVersions& v);
// 0, 164 keyword absent, 161 otherwise.
int vpd_keyword(std::vector<std::uint8_t>& vpd, const char* key, const std::string& text);
std::string two(unsigned a, unsigned b);
std::string firmware_text(const zv::fu::MultibootVersions& v);
std::string image_version_text(const zv::fu::MultibootVersions& v);
// The Fibre Channel library's status of one region read.
int read_vpd(const CnaSdDevice& d, std::uint32_t region, std::vector<std::uint8_t>& vpd);
// 0, 166 blank, 161 a tag missing.
int vpd_state(zv::fu::Bytes vpd);
int boot_and_firmware_keywords(std::vector<std::uint8_t>& vpd, const zv::fu::MultibootVersions& v);
std::uint32_t write_ex2(const CnaSdDevice& d, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size);
std::uint32_t write_ex(const CnaSdDevice& d, std::uint8_t* buffer, std::uint32_t region, std::uint32_t size);
std::string model_of(const CnaSdDevice& d);
// The region types the K7X form writes, in the table's order.
bool k7x_written(std::uint32_t type);
// The board's chip revision as its layout shows it: 0x54 keeps its firmware
// in 0x74, the later revisions in 0x97; -1 when the layout shows neither.
int layout_revision(const std::vector<LayoutRow>& layout);
// An entry for this card type and, unless the revision is -1 (unknown),
// this chip revision (0 in the entry: any).
bool entry_for(const ILT_Region_t& r, int card, int revision);
// Every type the update writes (`written`) holds at most one entry for the
// adapter, an entry made only for another chip revision is no entry for it,
// and a type it holds must be in the layout unless `may_lack` says the
// update passes it over: 0, or 452 with the reason logged.
int plan_steps(zv::fu::Bytes file, int card, int revision, const std::vector<LayoutRow>& layout,
               bool (*written)(std::uint32_t type), bool (*may_lack)(std::uint32_t type), unsigned long instance);
// "0x78, 0x79" for the log line of a set written in part; "none".
std::string regions_text(const std::vector<std::uint32_t>& codes);

// What both update forms read before they check the file: the file, the
// adapter's subsystem IDs (also as the flash-update library's identifiers
// for the request) and its flash layout.
struct UpdateStart {
  std::vector<std::uint8_t> image;
  std::uint32_t ssvid = 0, ssdid = 0;
  zvfuHbaIdentifiers ids{};
  std::vector<LayoutRow> layout;
};
// 0, or the status of the first step that fails (logged where it says so).
int start_update(const CnaSdDevice& d, const char* path, const std::uint8_t* image, std::uint32_t length,
                 std::uint32_t request, UpdateStart& out);

}  // namespace cna::upd
