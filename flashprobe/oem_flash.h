/*
 * Fixes the binary contract for entry points that flashprobe finds by name with dlsym after
 * loading a library at run time. The adapter listing calls its entry point twice, first with null
 * records to learn the count, then with a zeroed array of that size to fill.
 */
#pragma once
// What flashprobe exchanges with a vendor flash-interface library. The records
// cross the library boundary by pointer, so their layout is pinned.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct oem_fw_info_t {
  char FwType[256];
  char FwFileName[1024];
  std::uint32_t CurFwMaj;
  std::uint32_t CurFWMin;
  std::uint32_t CurFwRel;
  std::uint32_t AvlbFwMaj;
  std::uint32_t AvlbFwMin;
  std::uint32_t AvlbFwRel;
  std::int32_t fw_flags;
};

struct oem_adapter_info_t {
  char AdapterBrandingName[1024];
  char EthernetInterfaceName[256];
  std::uint32_t ven_id;
  std::uint32_t dev_id;
  std::uint32_t sub_ven_id;
  std::uint32_t sub_dev_id;
  std::uint32_t busnumber;
  std::uint32_t devicenumber;
  std::uint32_t funcnumber;
  char slotnumber[16];
  char mac_address[20];
  std::uint32_t nFW;
  // Twenty inline slots take 20 * 1308 = 26160 bytes, so flags lands at 1348 + 26160 = 27508. The
  // listing prints slot 0 only.
  oem_fw_info_t fw_info_data[20];
  std::int32_t flags;
};
#pragma pack(pop)

// 256 + 1024 text bytes put CurFwMaj at 1280; six 4-byte versions then put fw_flags at 1304.
static_assert(sizeof(oem_fw_info_t) == 1308);
static_assert(offsetof(oem_fw_info_t, CurFwMaj) == 1280);
static_assert(offsetof(oem_fw_info_t, fw_flags) == 1304);
static_assert(sizeof(oem_adapter_info_t) == 27512);
static_assert(offsetof(oem_adapter_info_t, ven_id) == 1280);
static_assert(offsetof(oem_adapter_info_t, slotnumber) == 1308);
static_assert(offsetof(oem_adapter_info_t, mac_address) == 1324);
static_assert(offsetof(oem_adapter_info_t, nFW) == 1344);
static_assert(offsetof(oem_adapter_info_t, fw_info_data) == 1348);
static_assert(offsetof(oem_adapter_info_t, flags) == 27508);

extern "C" {
// dlsym results are cast to these types unchecked, so a wrong signature here compiles silently.
typedef int (*oem_get_debug_info_fn)(const char* log_path);
typedef int (*oem_do_discovery_with_files_fn)(const char* discovery_file, const char* flash_dir);
typedef int (*oem_do_full_flash_PCI_fn)(const char* flash_file, bool force, int bus, int device, int function);
typedef int (*oem_do_flash_with_file_fn)(const char* discovery_xml, const char* flash_file);
typedef int (*oem_get_adapter_info_fn)(oem_adapter_info_t* adapters, std::int32_t* count, const char* file_struct);
typedef const char* (*oem_txt_for_error_code_fn)(int code);
}
