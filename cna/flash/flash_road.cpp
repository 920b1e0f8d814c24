// The flash-update library's callbacks over the NIC driver's flash requests,
// and the NIC flash load behind cnaLoadFlashImageV2.
#include "flash_road.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "cna/nic_requests.h"
#include "flash_layout.h"
#include "zv/safefile.h"
#include "zvfu_lib.h"

namespace cna {
namespace {

// One request per region on every family's layout; larger regions go in pieces.
constexpr std::uint32_t kChunk = 1024 * 1024;

std::optional<std::vector<FlashRegion>> read_layout(const std::string& ifname) {
  std::vector<std::uint8_t> block(kFltBlock);
  // An answer of another length is refused here, so the parser gets a whole block or nothing.
  if (nic_request(ifname, nicreq::kFlashRead, kFltAddress, block) != CNA_STATUS_OK || block.size() != kFltBlock)
    return std::nullopt;
  return parse_flash_layout(block);
}

// The region's place, for an access of len bytes from its start.
const FlashRegion* place(const FlashPort& port, std::uint32_t region, std::uint32_t len,
                         std::vector<FlashRegion>& table) {
  std::optional<std::vector<FlashRegion>> t = read_layout(port.ifname);
  if (!t) {
    TCLILogMessage(3, "%s: the flash layout table cannot be read", port.ifname.c_str());
    return nullptr;
  }
  // The pointer returned below points into the caller's vector, so that vector must outlive it and
  // stay unchanged while it is used.
  table = std::move(*t);
  const FlashRegion* r = find_region(table, region);
  if (r == nullptr) {
    TCLILogMessage(3, "%s: no flash region 0x%x", port.ifname.c_str(), region);
    return nullptr;
  }
  // A length equal to the region's size still fits. Anything longer is refused here, before a
  // request could run on into the flash behind the region.
  if (len > r->size) {
    TCLILogMessage(3, "%s: %u bytes do not fit region 0x%x of %u bytes", port.ifname.c_str(), len, region, r->size);
    return nullptr;
  }
  return r;
}

ZVFU_STATUS read_region(void* portID, std::uint32_t region, std::uint32_t bufLen, std::uint8_t* buf) {
  const auto& port = *static_cast<const FlashPort*>(portID);
  std::vector<FlashRegion> table;
  // The layout is read from the flash again on each call, so no table is kept between calls that
  // could go stale after an update.
  const FlashRegion* r = place(port, region, bufLen, table);
  if (r == nullptr || buf == nullptr) return ZVFU_STATUS_ERROR_READ_FLASH;
  // With 1 MiB pieces, a read of 2.5 MiB takes three requests, at start, start + 1 MiB and start +
  // 2 MiB, the last of 0.5 MiB. A length of 0 makes no request and succeeds.
  for (std::uint32_t done = 0; done < bufLen;) {
    const std::uint32_t n = std::min(kChunk, bufLen - done);
    std::vector<std::uint8_t> chunk(n);
    // The answer's length is checked before the copy, so a short answer fails the read and does
    // not reach buf as if it were whole.
    if (nic_request(port.ifname, nicreq::kFlashRead, r->start + done, chunk) != CNA_STATUS_OK || chunk.size() != n)
      return ZVFU_STATUS_ERROR_READ_FLASH;
    std::memcpy(buf + done, chunk.data(), n);
    done += n;
  }
  return ZVFU_STATUS_SUCCESS;
}

ZVFU_STATUS write_region(void* portID, std::uint32_t region, std::uint32_t bufLen, std::uint8_t* buf) {
  const auto& port = *static_cast<const FlashPort*>(portID);
  std::vector<FlashRegion> table;
  const FlashRegion* r = place(port, region, bufLen, table);
  if (r == nullptr || buf == nullptr) return ZVFU_STATUS_FAIL;
  for (std::uint32_t done = 0; done < bufLen;) {
    const std::uint32_t n = std::min(kChunk, bufLen - done);
    // The request takes a vector, so each piece is copied out of the caller's buffer first.
    std::vector<std::uint8_t> chunk(buf + done, buf + done + n);
    if (nic_request(port.ifname, nicreq::kFlashWrite, r->start + done, chunk) != CNA_STATUS_OK) {
      TCLILogMessage(3, "%s: writing region 0x%x failed after %u of %u bytes", port.ifname.c_str(), region & 0xFFu,
                     done, bufLen);
      // Pieces before the failed one are already in the flash and are not put back; the logged
      // count tells how far the write came.
      return ZVFU_STATUS_FAIL;
    }
    done += n;
  }
  TCLILogMessage(1, "%s: region 0x%x written, %u bytes", port.ifname.c_str(), region & 0xFFu, bufLen);
  return ZVFU_STATUS_SUCCESS;
}

// The rows carry bare region codes: the attribute byte lives elsewhere, so
// a code never fails to match for it.
ZVFU_STATUS layout_table(void* portID, ZVFU_FLASH_LAYOUT_TABLE** ppFLT, std::uint32_t* pFltSize) {
  if (ppFLT == nullptr || pFltSize == nullptr) return ZVFU_STATUS_ERROR_READ_FLT_IMAGE;
  *ppFLT = nullptr;
  const auto& port = *static_cast<const FlashPort*>(portID);
  std::optional<std::vector<FlashRegion>> t = read_layout(port.ifname);
  if (!t) return ZVFU_STATUS_ERROR_READ_FLT_IMAGE;
  // The table has 8 bytes of header and 8 bytes per row, so 10 regions give 88 bytes.
  const std::size_t size = 8 + 8 * t->size();
  // The block is at least as large as the struct, so setting the header fields stays inside it
  // even when the layout has no regions. On success the block passes to the caller through ppFLT;
  // nothing here frees it.
  auto* flt = static_cast<ZVFU_FLASH_LAYOUT_TABLE*>(std::calloc(1, std::max(size, sizeof(ZVFU_FLASH_LAYOUT_TABLE))));
  if (flt == nullptr) return ZVFU_STATUS_MALLOC_ERROR;
  flt->Size = static_cast<std::uint32_t>(size);
  flt->NoOfRegions = static_cast<std::uint32_t>(t->size());
  auto* rows = reinterpret_cast<std::uint8_t*>(flt) + 8;
  for (std::size_t i = 0; i < t->size(); ++i) {
    // A row carries just code and size. Start addresses stay on this side, where read_region and
    // write_region look them up by code.
    const zvfu_flash_layout_table_region row{(*t)[i].code, (*t)[i].size};
    std::memcpy(rows + 8 * i, &row, sizeof row);
  }
  *ppFLT = flt;
  *pFltSize = static_cast<std::uint32_t>(size);
  return ZVFU_STATUS_SUCCESS;
}

void log_line(std::int32_t level, const char* text) {
  // Levels 1 to 3 pass through unchanged, while 0 and values outside the table are logged at 100.
  // The text goes in as an argument of "%s", so a percent sign in it is not taken for a format.
  static constexpr std::int32_t kLevels[] = {100, 1, 2, 3};
  TCLILogMessage(level >= 0 && level <= 3 ? kLevels[level] : 100, "%s", text != nullptr ? text : "");
}

// "major.minor.sub" of the adapter's running firmware.
ZVFU_STATUS running_version(void* portID, std::uint32_t* pMajor, std::uint32_t* pMinor, std::uint32_t* pSub) {
  const auto& port = *static_cast<const FlashPort*>(portID);
  std::vector<std::uint8_t> payload(sizeof(nicreq::AdapterAnswer));
  nicreq::AdapterAnswer a{};
  if (nic_request(port.ifname, nicreq::kAdapter, 0, payload) != CNA_STATUS_OK || payload.size() != sizeof a)
    return ZVFU_STATUS_FAIL;
  std::memcpy(&a, payload.data(), sizeof a);
  // The length is bounded by the field, since a version that fills it may have no terminator.
  const std::string text(a.mpi_firmware, strnlen(a.mpi_firmware, sizeof a.mpi_firmware));
  unsigned major = 0, minor = 0, sub = 0;
  // All three numbers must be there: "4.12.3" gives 4, 12 and 3, while "4.12" fails and leaves the
  // caller's values untouched. Text after the third number is ignored.
  if (std::sscanf(text.c_str(), "%u.%u.%u", &major, &minor, &sub) != 3) return ZVFU_STATUS_FAIL;
  if (pMajor != nullptr) *pMajor = major;
  if (pMinor != nullptr) *pMinor = minor;
  if (pSub != nullptr) *pSub = sub;
  return ZVFU_STATUS_SUCCESS;
}

// The library's status of a flash-update status.
CNA_STATUS status_of(ZVFU_STATUS s) {
  // Statuses that speak against the image or its match with the adapter become an invalid image.
  // Those not listed, among them the read and write failures of the callbacks above, count as a
  // failed update.
  switch (s) {
    case ZVFU_STATUS_SUCCESS: return CNA_STATUS_OK;
    case ZVFU_STATUS_UNKNOWN_DEVICE:
    case ZVFU_STATUS_UNKNOWN_CHIP:
    case ZVFU_STATUS_INCORRECT_FLASH_IMAGE:
    case ZVFU_STATUS_ILT_SIGNATURE_MISMATCH:
    case ZVFU_STATUS_FLASH_INVALID_DATA_SIGNATURE:
    case ZVFU_STATUS_VALIDATE_FLASH_IMAGE:
    case ZVFU_STATUS_CORRUPT_ILT:
    case ZVFU_STATUS_INCORRECT_CHIP_VERSION:
      return CNA_STATUS_INVALID_FLASH_IMAGE;
    case ZVFU_STATUS_MALLOC_ERROR: return CNA_STATUS_BUFFER_TOO_SMALL;
    default: return CNA_STATUS_FLASH_UPDATE_FAILED;
  }
}

std::uint32_t chip_revision(const CNA_ADAPTER_PROPERTIES& p) {
  // The text is read as hexadecimal with or without a 0x prefix, so "10" and "0x10" both give 16;
  // text with no leading hex digits gives 0.
  const std::string text(p.ChipVersion, strnlen(p.ChipVersion, sizeof p.ChipVersion));
  return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// The flash's size as its layout tells it: the end of its furthest region.
std::optional<std::uint64_t> flash_extent(const std::string& ifname) {
  const std::optional<std::vector<FlashRegion>> table = read_layout(ifname);
  // An empty table has no furthest region; answering nothing keeps read_image from taking 0 as the
  // size limit.
  if (!table || table->empty()) return std::nullopt;
  std::uint64_t end = 0;
  // The sum is made in 64 bits because start and size come from the flash: 0xFFFF0000 + 0x20000
  // gives 0x100010000 here, where 32 bits would wrap to 0x10000.
  for (const FlashRegion& r : *table) end = std::max<std::uint64_t>(end, std::uint64_t{r.start} + r.size);
  return end;
}

// Only a regular file, opened without blocking (a FIFO would hold the
// host-wide flash lock), and no more of it than the flash holds. A file
// that is not there is told before the flash is asked its size.
CNA_STATUS read_image(const char* path, const std::string& ifname, std::vector<std::uint8_t>& out) {
  zv::FileStatus why = zv::FileStatus::ok;
  // This open is a probe and its descriptor is closed at once. The read below goes by path again
  // and sets its own status, which is the one that counts from then on.
  if (const int fd = zv::open_regular_read(path, &why); fd >= 0) ::close(fd);
  if (why == zv::FileStatus::ok) {
    const std::optional<std::uint64_t> extent = flash_extent(ifname);
    if (!extent) {
      CNA_ERROR("the flash layout of %s cannot be read", ifname.c_str());
      return CNA_STATUS_FLASH_UPDATE_FAILED;
    }
    why = zv::read_file(path, static_cast<std::size_t>(*extent), out);
    if (why == zv::FileStatus::too_large) {
      TCLILogMessage(3, "the image %s is larger than the flash of %s (%llu bytes)", path, ifname.c_str(),
                     static_cast<unsigned long long>(*extent));
      return CNA_STATUS_INVALID_FLASH_IMAGE;
    }
  }
  // Failures of the probe and of the read meet here, together with an empty file, which reads
  // without error but holds no image.
  if (why != zv::FileStatus::ok || out.empty()) {
    CNA_ERROR("cannot read the image %s: %s", path, why == zv::FileStatus::ok ? "it is empty" : zv::file_status_text(why));
    return CNA_STATUS_CANNOT_OPEN_FILE;
  }
  return CNA_STATUS_OK;
}

}  // namespace

CNA_STATUS nic_flash_load(const Adapter& adapter, const char* image_path, bool reset_chip,
                          CNA_FLASH_PROGRESS_FN progress) {
  const Port* nic = nullptr;
  // The first NIC port stands for the whole adapter, since the layout, the image and the reset all
  // go through a single interface.
  for (const Port& p : adapter.ports) {
    if (p.backend == Backend::nic) {
      nic = &p;
      break;
    }
  }
  if (nic == nullptr) return CNA_STATUS_NOT_SUPPORTED;
  std::vector<std::uint8_t> image;
  if (const CNA_STATUS r = read_image(image_path, nic->ifname, image); r != CNA_STATUS_OK) return r;
  // The callbacks have to be in the device table before the flash-update library is asked to work
  // on the port.
  cnaZVFUInit();
  const CNA_ADAPTER_PROPERTIES& p = adapter.props;
  // One byte more than the field, zeroed, ends the text even when the model name fills the field.
  char model[sizeof p.Model + 1] = {};
  std::memcpy(model, p.Model, sizeof p.Model);
  const std::uint32_t chip = chip_revision(p);
  const auto size = static_cast<std::uint32_t>(image.size());
  // The library hands this address back to the callbacks as portID, and they cast it to FlashPort
  // without a check. It must therefore be this type and stay alive until the last library call
  // returns.
  FlashPort port{nic->ifname};
  // Validation is given the image and the adapter's identifiers but no port, so a file for another
  // adapter is turned away before the update starts.
  ZVFU_STATUS s = zv::fu::zvfuValidateFirmwareImage(p.DeviceID, p.SubSystemID, p.SubVendorID, chip, size, image.data());
  if (s != ZVFU_STATUS_SUCCESS) {
    TCLILogMessage(3, "the image %s is not for adapter %s: %d", image_path, model, s);
    return status_of(s);
  }
  s = zv::fu::zvfuUpdateFirmwareImage2(&port, p.DeviceID, chip, p.SubSystemID, p.SubVendorID, model, size,
                                       image.data(), nullptr);
  if (s != ZVFU_STATUS_SUCCESS) {
    TCLILogMessage(3, "the update of adapter %s from %s failed: %d", model, image_path, s);
    return status_of(s);
  }
  if (reset_chip) {
    if (progress != nullptr) progress(CNA_FLASH_STAGE_CHIP_RESET);
    std::vector<std::uint8_t> none;
    // The new image is already written at this point. A failed reset is returned at once, so
    // post-validation does not run and the flash keeps what was written.
    CNA_STATUS r = nic_request(nic->ifname, nicreq::kChipReset, 0, none);
    if (r != CNA_STATUS_OK) {
      TCLILogMessage(3, "the chip reset of adapter %s failed: %u", model, r);
      return r;
    }
  }
  if (progress != nullptr) progress(CNA_FLASH_STAGE_POST_VALIDATION);
  // The image is compared after the reset when one was asked for. Without one, this runs straight
  // after the update, and the chip has not been reset by this call.
  s = zv::fu::zvfuPostValidateFirmwareImage(&port, p.DeviceID, p.SubSystemID, p.SubVendorID, chip, model, size,
                                            image.data());
  if (s != ZVFU_STATUS_SUCCESS) {
    TCLILogMessage(3, "the flash of adapter %s does not match %s after the update: %d", model, image_path, s);
    return status_of(s);
  }
  // This stage is reported on full success alone; the failures above return without it.
  if (progress != nullptr) progress(CNA_FLASH_STAGE_DONE);
  return CNA_STATUS_OK;
}

}  // namespace cna

CNA_INTERNAL std::int32_t cnaZVFUInit(void) {
  // The load and the version query both call this each time they need the flash, so overlapping
  // calls are made to take turns.
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  ZVFU_STATUS result = ZVFU_STATUS_SUCCESS;
  // The three device ids share the same callbacks. A failed registration does not stop the others,
  // and the last failure is the one returned: if 0x8020 fails and the rest succeed, the status of
  // 0x8020 comes back.
  for (std::uint32_t id : {0x8020u, 0x8030u, 0x8040u}) {
    const DEVICE_UPDATE_FUNCTIONS row{id, cna::read_region, cna::write_region, cna::layout_table, cna::log_line,
                                      cna::running_version};
    // Registering again finds the row there and adds none.
    const ZVFU_STATUS s = zv::fu::zvfuRegisterDevice(row);
    if (s != ZVFU_STATUS_SUCCESS) result = s;
  }
  return result;
}
