// Flash access through the driver: chunked reads and writes under the flash
// semaphore, the block-aligned write, the layout table of a function and the
// region lookups on it.
#include "flash/zv_api_flash.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "load/zv_api.h"
#include "channel/zv_api_call.h"
#include "ports/zv_api_records.h"
#include "debug/zv_dbg.h"
#include "debug/zv_err.h"
#include "util/zv_util.h"

namespace {

using zv::fcdrv::DriverCall;

// The flash record under the callback it travels with.
struct zv_read_flash_cb : zv_flash_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_READ_FLASH};
};
struct zv_write_flash_cb : zv_flash_cb {
  static constexpr zv_callback_key callback{zv_channel::fc, ZV_WRITE_FLASH};
};

constexpr zv::fcdrv::WrapperTexts kReadTexts{"): flash_ds alloc failed.", "): read flash failed. status=", ZV_DEC_NUM,
                                             "): exiting, status="};
constexpr zv::fcdrv::WrapperTexts kWriteTexts{"): flash_ds alloc failed.", "): write flash failed. status=",
                                              ZV_DEC_NUM, "): exiting, status="};

using zv::fcdrv::trace_port;
using Buffer = std::unique_ptr<std::uint8_t, zv::fcdrv::FreeDeleter>;

std::uint64_t chunk_of(std::uint64_t left) { return left < EXT_DEF_FLASH_SIZE ? left : EXT_DEF_FLASH_SIZE; }

// One record serves every chunk of every transfer of a thread, kept for the
// thread's life: a command reads the flash dozens of times as it starts, and
// 2 MiB made and dropped for each read cost more than the reads. Transfers
// never nest, and each chunk's request sets every field the driver reads.
void* flash_record() {
  thread_local Buffer kept;
  if (kept) return zv::fcdrv::record_allowed(zv::fcdrv::RecordKind::callback, sizeof(zv_flash_cb)) ? kept.get() : nullptr;
  kept.reset(static_cast<std::uint8_t*>(zv::fcdrv::alloc_record(zv::fcdrv::RecordKind::callback, sizeof(zv_flash_cb))));
  return kept.get();
}

// The chunks of one transfer through Record's callback, in the caller's
// record; the caller holds the flash semaphore. A failed chunk ends the
// transfer with its status. request and answer copy one chunk's data in or
// out.
template <typename Record, typename Request, typename Answer>
std::uint32_t transfer(const char* func, const zv::fcdrv::WrapperTexts& texts, zv_priv_db* pdb, void* record,
                       std::uint64_t size, std::uint64_t start, Request&& request, Answer&& answer) {
  DriverCall call(func, pdb);
  std::uint32_t status = EXT_STATUS_OK;
  for (std::uint64_t done = 0; done < size && status == EXT_STATUS_OK;) {
    const std::uint64_t len = chunk_of(size - done);
    status = call.run_in<Record>(
        record, texts,
        [&](Record& r) {
          r.flash.region_len = size;
          r.flash.start_addr = start;
          r.flash.offset = done;
          r.flash.len = len;
          request(r, done, len);
        },
        [&](const Record& r) { answer(r, done, len); });
    done += len;
  }
  return status;
}

std::uint32_t read_chunks(zv_priv_db* pdb, void* record, std::uint8_t* dst, std::uint64_t size, std::uint64_t start) {
  return transfer<zv_read_flash_cb>(
      "zvfcapi_read_flash", kReadTexts, pdb, record, size, start,
      // The chunk's bytes start cleared, as the whole record did once.
      [](zv_read_flash_cb& r, std::uint64_t, std::uint64_t len) {
        std::memset(r.flash.data, 0, static_cast<std::size_t>(len));
      },
      [&](const zv_read_flash_cb& r, std::uint64_t off, std::uint64_t len) {
        std::memcpy(dst + off, r.flash.data, static_cast<std::size_t>(len));
      });
}

std::uint32_t write_chunks(zv_priv_db* pdb, void* record, const std::uint8_t* src, std::uint64_t size,
                           std::uint64_t start) {
  return transfer<zv_write_flash_cb>(
      "zvfcapi_write_flash", kWriteTexts, pdb, record, size, start,
      [&](zv_write_flash_cb& r, std::uint64_t off, std::uint64_t len) {
        std::memcpy(r.flash.data, src + off, static_cast<std::size_t>(len));
      },
      [](const zv_write_flash_cb&, std::uint64_t, std::uint64_t) {});
}

void release_flash(const char* func, const zv_priv_db* pdb) {
  if (API_FLASH_UNLOCK() != 0) trace_port(ZV_DEBUG_LEVEL_3, func, pdb, "): release flash semaphore failed.");
}

std::span<const zv_flash_region> table_of(const zv_priv_db* pdb) {
  if (pdb == nullptr || pdb->hw_info == nullptr || pdb->hw_info->flt == nullptr) return {};
  return {pdb->hw_info->flt, pdb->hw_info->flt_len / sizeof(zv_flash_region)};
}

// Replaces the record's table with bytes of entries (the whole entries among
// them are the ones looked up).
bool keep_table(zv_hw_info& hw, const zv_flt_header& header, std::size_t bytes) {
  auto* table = static_cast<zv_flash_region*>(std::calloc(bytes, 1));
  if (table == nullptr) return false;
  std::free(hw.flt);
  hw.flt = table;
  hw.flt_len = static_cast<std::uint32_t>(bytes);
  hw.flt_header = header;
  return true;
}

bool keep_builtin(zv_hw_info& hw, std::span<const zv_flash_region> builtin) {
  zv_flt_header header{};
  header.length = static_cast<std::uint16_t>(builtin.size_bytes());
  if (!keep_table(hw, header, builtin.size_bytes())) return false;
  std::memcpy(hw.flt, builtin.data(), builtin.size_bytes());
  return true;
}

}  // namespace

std::uint64_t zvfcapi_read_flash(zv_priv_db* pdb, std::uint8_t* pbuffer, std::uint64_t size, std::uint64_t start_addr) {
  if (pbuffer == nullptr || size == 0) return EXT_STATUS_INVALID_PARAM;
  void* record = flash_record();
  if (record == nullptr) return DriverCall("zvfcapi_read_flash", pdb).out_of_memory(kReadTexts);
  if (API_FLASH_LOCK() != 0) return EXT_STATUS_ERR;
  const std::uint32_t status = read_chunks(pdb, record, pbuffer, size, start_addr);
  release_flash("zvfcapi_read_flash", pdb);
  return status;
}

std::uint64_t zvfcapi_write_flash(zv_priv_db* pdb, const std::uint8_t* pbuffer, std::uint64_t size,
                                  std::uint64_t start_addr) {
  static const char kFunc[] = "zvfcapi_write_flash";
  if (pbuffer == nullptr || size == 0 || pdb == nullptr || pdb->hw_info == nullptr) return EXT_STATUS_INVALID_PARAM;
  zv::fcdrv::BlockWindow w;
  if (!zv::fcdrv::block_window(start_addr, size, pdb->hw_info->flash_block_size, w)) {
    trace_port(ZV_DEBUG_LEVEL_3, kFunc, pdb, "): unusable flash block size=", pdb->hw_info->flash_block_size,
               ZV_DEC_NUM);
    return EXT_STATUS_INVALID_PARAM;
  }
  Buffer window;
  if (!w.aligned) {
    if (w.size > SIZE_MAX) return EXT_STATUS_NO_MEMORY;
    window.reset(static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(w.size), 1)));
    if (!window) return EXT_STATUS_NO_MEMORY;
  }
  // The window read and the write share the one record.
  void* record = flash_record();
  if (record == nullptr) return DriverCall(kFunc, pdb).out_of_memory(kWriteTexts);
  // One hold for the window read and the write, so a change another process
  // makes to the same blocks in between is not written over with old bytes.
  if (API_FLASH_LOCK() != 0) return EXT_STATUS_ERR;
  zvfcapi_note_adapter_written();
  std::uint32_t status;
  if (w.aligned) {
    status = write_chunks(pdb, record, pbuffer, size, start_addr);
  } else {
    status = read_chunks(pdb, record, window.get(), w.size, w.start);
    if (status == EXT_STATUS_OK) {
      std::memcpy(window.get() + (start_addr - w.start), pbuffer, static_cast<std::size_t>(size));
      status = write_chunks(pdb, record, window.get(), w.size, w.start);
    }
  }
  release_flash(kFunc, pdb);
  return status;
}

std::uint32_t zvfcapi_set_flash_layout(zv_priv_db* pdb) {
  if (pdb == nullptr || pdb->hw_info == nullptr) return ZVFCAPI_FAILED;
  zv_hw_info& hw = *pdb->hw_info;
  const zv::fcdrv::LayoutSource source = zv::fcdrv::layout_source(hw.device_id);
  if (!source.from_flash) return keep_builtin(hw, zv_2422_layout) ? ZVFCAPI_SUCCESS : ZVFCAPI_FAILED;

  Buffer block(static_cast<std::uint8_t*>(std::calloc(ZV_FLT_BLOCK_SIZE, 1)));
  if (!block) return ZVFCAPI_FAILED;
  const std::uint64_t status = zvfcapi_read_flash(pdb, block.get(), ZV_FLT_BLOCK_SIZE, source.flt_addr);
  const std::span<const std::uint8_t> bytes(block.get(), ZV_FLT_BLOCK_SIZE);
  std::optional<zv_flt_header> header;
  if (status == EXT_STATUS_OK) header = zv::fcdrv::usable_flt_header(bytes);
  if (header) {
    if (!keep_table(hw, *header, header->length)) return ZVFCAPI_FAILED;
    zv::fcdrv::read_flt_entries(bytes, std::span(hw.flt, header->length / sizeof(zv_flash_region)));
    return ZVFCAPI_SUCCESS;
  }
  trace_port(ZV_DEBUG_LEVEL_3, "zvfcapi_set_flash_layout", pdb, "): no usable flash layout table, status=", status,
             ZV_DEC_NUM);
  if (source.fallback_25xx) return keep_builtin(hw, zv_25xx_layout) ? ZVFCAPI_SUCCESS : ZVFCAPI_FAILED;
  return ZVFCAPI_FAILED;
}

std::uint32_t zvfcapi_map_region(zv_priv_db* pdb, std::uint32_t region, std::uint64_t* start_addr,
                                 std::uint64_t* region_size) {
  std::uint64_t start = 0, size = 0;
  const std::uint32_t rc = zv::fcdrv::map_region(table_of(pdb), region, start, size);
  if (start_addr != nullptr) *start_addr = start;
  if (region_size != nullptr) *region_size = size;
  return rc;
}

std::uint32_t zvfcapi_is_readonly_region(zv_priv_db* pdb, std::uint32_t region) {
  return zv::fcdrv::is_readonly_region(table_of(pdb), region);
}

std::uint32_t zvfcapi_is_region_reset_needed(zv_priv_db* pdb, std::uint32_t region) {
  return zv::fcdrv::is_region_reset_needed(table_of(pdb), region);
}
