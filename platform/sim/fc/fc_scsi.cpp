// The simulated targets' SCSI responder behind the pass-through callback:
// INQUIRY (with the serial number and device identification pages), READ
// CAPACITY (10 and 16), REPORT LUNS, TEST UNIT READY and READ and WRITE
// BUFFER, with the knobs of the target's "scsi" description and each LUN's
// scripted sense sequence. What WRITE BUFFER stores and how far a sequence
// has gone land in the state directory.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "zvsim/answer.h"
#include "zvsim/faults.h"
#include "fc_remote.h"
#include "store.h"
#include "target_records.h"
#include "zvsim/state.h"

namespace zvsim::fc {
namespace {

using R = rec::ScsiPassThru;

constexpr std::uint8_t kTestUnitReady = 0x00;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kReadCapacity10 = 0x25;
constexpr std::uint8_t kWriteBuffer = 0x3B;
constexpr std::uint8_t kReadBuffer = 0x3C;
constexpr std::uint8_t kServiceActionIn16 = 0x9E;
constexpr std::uint8_t kReadCapacity16 = 0x10;  // its service action
constexpr std::uint8_t kReportLuns = 0xA0;

constexpr std::uint8_t kCheckCondition = 0x02;
constexpr std::uint8_t kIllegalRequest = 0x05;
constexpr std::uint8_t kInvalidOpcode = 0x20;
constexpr std::uint8_t kInvalidField = 0x24;
constexpr std::uint8_t kLunNotSupported = 0x25;

constexpr std::uint8_t kDirIn = 1;
constexpr std::uint8_t kDirOut = 2;

constexpr std::uint8_t kBufferData = 0x02;
constexpr std::uint8_t kBufferDescriptor = 0x03;

// Ends just after the four revision bytes that inquiry puts at offset 32.
constexpr std::size_t kInquiryLen = 36;
constexpr std::uint8_t kPageList = 0x00;
constexpr std::uint8_t kPageSerial = 0x80;
constexpr std::uint8_t kPageIdentification = 0x83;
constexpr std::size_t kFixedSenseLen = 18;

// The data_out span is a view into the caller's record, not a copy, and stays empty unless the
// direction is out. The cdb is padded to the record's full field before execute sees it, which
// lets the handlers index it without checking the length sent.
struct Command {
  const FcPort* port = nullptr;
  const RemotePort* target = nullptr;
  std::uint16_t lun = 0;
  std::uint8_t direction = 0;
  std::vector<std::uint8_t> cdb;
  std::span<const std::uint8_t> data_out;
};

// How a command ends: GOOD with the data for the host, another SCSI status,
// or a check condition with its sense.
struct Outcome {
  // Zero is GOOD. The data is handed over only in that case, and the sense is written only when
  // the status is not zero.
  std::uint8_t scsi_status = 0;
  std::optional<SenseCode> sense;
  std::vector<std::uint8_t> data;
};

Outcome check(std::uint8_t key, std::uint8_t asc) {
  Outcome o;
  o.scsi_status = kCheckCondition;
  o.sense = SenseCode{key, asc, 0};
  return o;
}

Outcome good(std::vector<std::uint8_t> data = {}) {
  Outcome o;
  o.data = std::move(data);
  return o;
}

// Reads n bytes, most significant first, into 32 bits, so n may be at most 4. Bytes past the end
// count as zero. The bytes 01 2C read as 300.
std::uint32_t be(const std::vector<std::uint8_t>& b, std::size_t off, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = v << 8 | (off + i < b.size() ? b[off + i] : 0);
  return v;
}

// The vector must already reach off + n, as nothing here grows it. Only the low n bytes of v are
// stored: 300 in two bytes becomes 01 2C.
void store_be(std::vector<std::uint8_t>& b, std::size_t off, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) b[off + i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
}

// Space-padded, as INQUIRY texts are.
void put_text(std::vector<std::uint8_t>& b, std::size_t off, std::size_t width, const std::string& s) {
  for (std::size_t i = 0; i < width; ++i) b[off + i] = i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ';
}

// Callers fill in the length fields before cutting, so a reply shortened to the allocation length
// still tells the host how long the whole one is, and the host can ask again with more room.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> data, std::size_t allocation) {
  if (data.size() > allocation) data.resize(allocation);
  return data;
}

// Declared ahead because vpd_page needs it for a made-up serial number.
std::string hex(std::span<const std::uint8_t> b);

// A designator of the device identification page: binary, NAA, of the LUN
// (association 0) or of the target port (1).
void put_naa(std::vector<std::uint8_t>& d, std::uint8_t association, const Wwn& name, std::uint16_t lun) {
  // The header says binary code set, then the association in the high half and type 3 (NAA) in the
  // low half, a zero byte, and the 8 bytes that follow. A target port's second byte is thus 13 in
  // hex.
  d.insert(d.end(), {0x01, static_cast<std::uint8_t>(association << 4 | 0x03), 0, 8});
  // NAA 5 from the name's company and vendor bytes; the LUN's own keeps its number.
  d.push_back(static_cast<std::uint8_t>(0x50 | (name[2] >> 4)));
  // The name moves by half a byte to make room for the leading 5, and its first two bytes are not
  // used. 21 00 00 11 22 33 44 55 becomes 50 01 12 23 34 45 5, with three hex digits left over.
  for (std::size_t i = 2; i < 7; ++i) d.push_back(static_cast<std::uint8_t>(name[i] << 4 | name[i + 1] >> 4));
  // The last twelve bits hold the LUN, four here and eight in the next byte: LUN 258 ends the name
  // with 1 and 02. A target port has zeros there.
  d.push_back(static_cast<std::uint8_t>(name[7] << 4 | (association == 0 ? (lun >> 8) & 0x0F : 0)));
  d.push_back(static_cast<std::uint8_t>(association == 0 ? lun & 0xFF : 0));
}

Outcome vpd_page(const Command& c, const LunData& lun) {
  // The last two bytes are the page length, filled in once the page is complete.
  std::vector<std::uint8_t> d = {lun.device_type, c.cdb[2], 0, 0};
  switch (c.cdb[2]) {
    case kPageList:
      d.insert(d.end(), {kPageList, kPageSerial, kPageIdentification});
      break;
    case kPageSerial: {
      // Without a described serial number, one is built from the last four bytes of the target's
      // port name and the LUN: a name ending in 11 22 33 44 gives "11223344-3" for LUN 3.
      const std::string serial =
          !lun.serial.empty() ? lun.serial : hex(std::span(c.target->wwpn).last(4)) + "-" + std::to_string(lun.lun);
      d.insert(d.end(), serial.begin(), serial.end());
      break;
    }
    case kPageIdentification:
      if (!lun.wwuln.empty()) {
        // The described name, as one binary NAA designator of the LUN.
        d.insert(d.end(), {0x01, 0x03, 0, static_cast<std::uint8_t>(lun.wwuln.size())});
        d.insert(d.end(), lun.wwuln.begin(), lun.wwuln.end());
      } else {
        // The LUN's designator comes from the node name and the target port's from the port name.
        // A LUN reached through two ports of one node therefore keeps one identity, while the
        // ports stay distinct.
        put_naa(d, 0, c.target->wwnn, lun.lun);
      }
      put_naa(d, 1, c.target->wwpn, 0);
      break;
    default:
      return check(kIllegalRequest, kInvalidField);
  }
  // The length leaves out the four header bytes: the page list is 7 bytes long and says 3. This
  // has to come before the cut.
  store_be(d, 2, d.size() - 4, 2);
  return good(cut(std::move(d), be(c.cdb, 3, 2)));
}

Outcome inquiry(const Command& c, const LunData* lun) {
  // This bit asks for a vital product data page, which needs a LUN to describe. Standard INQUIRY
  // data is also given for a LUN that does not exist.
  if ((c.cdb[1] & 0x01) != 0) {
    if (lun == nullptr) return check(kIllegalRequest, kLunNotSupported);
    return vpd_page(c, *lun);
  }
  std::vector<std::uint8_t> d(kInquiryLen, 0);
  d[0] = lun != nullptr ? lun->device_type : c.target->scsi.absent_lun;
  d[2] = 0x06;  // the SPC version it claims
  d[3] = 0x02;  // response data format
  // Counts the bytes after this one, 31 of the 36.
  d[4] = kInquiryLen - 5;
  d[7] = 0x02;  // command queueing
  // An absent LUN borrows the texts of the target's first LUN. If the target has none at all, the
  // text fields stay zero.
  const LunData* names = lun != nullptr ? lun : (c.target->luns.empty() ? nullptr : &c.target->luns.front());
  if (names != nullptr) {
    put_text(d, 8, 8, names->vendor);
    put_text(d, 16, 16, names->product);
    put_text(d, 32, 4, names->revision);
  }
  return good(cut(std::move(d), be(c.cdb, 3, 2)));
}

Outcome read_capacity(const Command& c, const LunData& lun, bool sixteen) {
  // READ CAPACITY reports the address of the last block, not the number of blocks: 1000 blocks
  // give 999. The test for zero keeps the unsigned subtraction from wrapping to a huge disk.
  const std::uint64_t last = lun.blocks == 0 ? 0 : lun.blocks - 1;
  if (!sixteen) {
    std::vector<std::uint8_t> d(8, 0);
    // A last block too large for four bytes is reported as all ones, which tells the host to use
    // the 16-byte form.
    store_be(d, 0, std::min<std::uint64_t>(last, 0xFFFFFFFF), 4);
    store_be(d, 4, lun.block_size, 4);
    return good(std::move(d));
  }
  std::vector<std::uint8_t> d(32, 0);
  store_be(d, 0, last, 8);
  store_be(d, 8, lun.block_size, 4);
  return good(cut(std::move(d), be(c.cdb, 10, 4)));
}

Outcome report_luns(const Command& c) {
  std::vector<std::uint16_t> numbers;
  for (const LunData& l : c.target->luns) numbers.push_back(l.lun);
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::uint8_t> d(8 + 8 * numbers.size(), 0);
  // The list length leaves out the 8-byte header: three LUNs give 24 in a reply of 32 bytes.
  store_be(d, 0, 8 * numbers.size(), 4);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // LUN 5 is written as 00 05 and LUN 300 as 41 2C, the 40 marking flat space. That form has 14
    // bits for the number, so it reaches 16383.
    const std::uint16_t n = numbers[i];
    // Peripheral addressing below 256, flat space above.
    d[8 + 8 * i] = static_cast<std::uint8_t>(n < 256 ? 0 : 0x40 | (n >> 8));
    d[8 + 8 * i + 1] = static_cast<std::uint8_t>(n & 0xFF);
  }
  return good(cut(std::move(d), be(c.cdb, 6, 4)));
}

std::string hex(std::span<const std::uint8_t> b) {
  std::string s;
  char two[3];
  for (std::uint8_t x : b) {
    std::snprintf(two, sizeof two, "%02x", x);
    s += two;
  }
  return s;
}

// A LUN's buffer lives in the state directory, so a second process reads
// what the first one wrote.
std::string buffer_path(const Command& c) {
  // The local port's host number is part of the name, so the same LUN seen through two host ports
  // has two buffers.
  return state_dir() + "/scsi_buffer_" + std::to_string(c.port->host_no) + "_" + hex(c.target->wwpn) + "_" +
         std::to_string(c.lun);
}

std::vector<std::uint8_t> load_buffer(const std::string& path, std::size_t size) {
  std::vector<std::uint8_t> b;
  if (std::ifstream in(path, std::ios::binary); in) b.assign(std::istreambuf_iterator<char>(in), {});
  // A missing file reads as zeros, and a file of another length is padded or cut. The result has
  // exactly the requested size, which the offset arithmetic in buffer relies on.
  b.resize(size, 0);
  return b;
}

// Whether this READ BUFFER is one of the LUN's miscomparing answers, counted
// per port, target and LUN in the state directory.
bool miscompare_due(const Command& c, const LunData& lun) {
  if (lun.read_buffer_miscompare == 0) return false;
  detail::Store store;
  nlohmann::json& kept = store.of(c.port->id)["read_buffer_miscompares"][hex(c.target->wwpn) + "/" + std::to_string(lun.lun)];
  // A counter not yet kept is a JSON null and counts as zero.
  const std::uint64_t given = kept.is_number_unsigned() ? kept.get<std::uint64_t>() : 0;
  if (given >= lun.read_buffer_miscompare) return false;
  // The count is saved before the answer goes out. With a setting of 2, the first two reads that
  // return data miscompare and later ones are right, across processes too.
  kept = given + 1;
  store.save();
  return true;
}

Outcome buffer(const Command& c, const LunData& lun, bool write) {
  const std::uint8_t mode = c.cdb[1] & 0x1F;
  const std::uint32_t id = c.cdb[2];
  const std::uint32_t offset = be(c.cdb, 3, 3);
  const std::uint32_t length = be(c.cdb, 6, 3);
  if (id != 0) return check(kIllegalRequest, kInvalidField);
  // The descriptor is a zero byte and a three-byte capacity, so 65536 bytes read as 00 01 00 00.
  // It needs none of the contents and is answered before the lock is taken.
  if (!write && mode == kBufferDescriptor) {
    std::vector<std::uint8_t> d(4, 0);
    store_be(d, 1, lun.buffer_size, 3);
    return good(cut(std::move(d), length));
  }
  // Refusing an offset beyond the buffer here keeps the subtractions below from wrapping. An
  // offset equal to the size passes, and a read there returns nothing.
  if (mode != kBufferData || offset > lun.buffer_size) return check(kIllegalRequest, kInvalidField);
  const std::string path = buffer_path(c);
  // A write loads the whole file, changes part of it and replaces it, so the lock is taken before
  // the load and held until return. Otherwise two writers at different offsets could lose each
  // other's bytes.
  FileLock lock(path + ".lock", write);
  std::vector<std::uint8_t> b = load_buffer(path, lun.buffer_size);
  if (!write) {
    // A read past the end is shortened: with a 512-byte buffer, offset 500 and length 100 return
    // 12 bytes. A write that runs over is refused instead.
    std::vector<std::uint8_t> d(b.begin() + offset, b.begin() + offset + std::min(length, lun.buffer_size - offset));
    // The empty test comes first so that a read without data does not use up a miscompare. The bit
    // is flipped in the copy, and the stored buffer stays as written.
    if (!d.empty() && miscompare_due(c, lun)) d[0] ^= 0x01;
    return good(std::move(d));
  }
  // Takes no more than the host really sent. If the direction is not out, that is zero bytes, and
  // the command ends GOOD with the contents unchanged.
  const std::size_t n = std::min<std::size_t>(length, c.direction == kDirOut ? c.data_out.size() : 0);
  if (n > lun.buffer_size - offset) return check(kIllegalRequest, kInvalidField);
  std::copy_n(c.data_out.begin(), n, b.begin() + offset);
  replace_file(path, b);
  return good();
}

// The next step of the LUN's sense sequence, counted per port, target and
// LUN in the state directory; nothing once the sequence is done.
std::optional<Outcome> next_scripted(const Command& c, const LunData& lun) {
  if (lun.sense_sequence.empty()) return std::nullopt;
  detail::Store store;
  nlohmann::json& kept = store.of(c.port->id)["sense_steps"][hex(c.target->wwpn) + "/" + std::to_string(lun.lun)];
  const std::uint64_t taken = kept.is_number_unsigned() ? kept.get<std::uint64_t>() : 0;
  if (taken >= lun.sense_sequence.size()) return std::nullopt;
  // The counter moves on before the step is used. A sequence of two steps answers the first two
  // commands, and the third finds 2 taken and is carried out normally.
  kept = taken + 1;
  store.save();
  const LunData::Step& step = lun.sense_sequence[taken];
  Outcome o;
  o.scsi_status = step.status;
  if (step.status == kCheckCondition) o.sense = step.sense;
  return o;
}

// The order decides which knob wins: a fixed status, then a fixed check condition, then the
// refused opcodes, and only then the command itself. The first two apply to every opcode, even
// REPORT LUNS and INQUIRY.
Outcome execute(const Command& c) {
  const ScsiBehaviour& knobs = c.target->scsi;
  const std::uint8_t op = c.cdb[0];
  if (knobs.status) {
    Outcome o;
    o.scsi_status = *knobs.status;
    return o;
  }
  if (knobs.check_condition) {
    Outcome o;
    o.scsi_status = kCheckCondition;
    o.sense = knobs.check_condition;
    return o;
  }
  if (std::find(knobs.unsupported.begin(), knobs.unsupported.end(), op) != knobs.unsupported.end())
    return check(kIllegalRequest, kInvalidOpcode);
  // REPORT LUNS speaks for the whole target, whatever LUN it is sent to.
  if (op == kReportLuns) return report_luns(c);
  const LunData* lun = c.target->lun(c.lun);
  // Stands before the absent-LUN test because INQUIRY has its own answer for that case, and before
  // the script, so an INQUIRY takes no step of it.
  if (op == kInquiry) return inquiry(c, lun);
  if (lun == nullptr) return check(kIllegalRequest, kLunNotSupported);
  // A scripted step replaces the command: even a step with a GOOD status returns no data and a
  // WRITE BUFFER stores nothing. An opcode refused further down also uses up a step.
  if (std::optional<Outcome> scripted = next_scripted(c, *lun)) return *scripted;
  switch (op) {
    case kTestUnitReady:
      return good();
    case kReadCapacity10:
      return read_capacity(c, *lun, false);
    case kServiceActionIn16:
      if ((c.cdb[1] & 0x1F) == kReadCapacity16) return read_capacity(c, *lun, true);
      return check(kIllegalRequest, kInvalidField);
    case kReadBuffer:
      return buffer(c, *lun, false);
    case kWriteBuffer:
      return buffer(c, *lun, true);
    default:
      return check(kIllegalRequest, kInvalidOpcode);
  }
}

const RemotePort* target_by_address(const FcPort& p, std::uint16_t bus, std::uint16_t target) {
  for (const RemotePort& r : p.remote_ports)
    if (r.is_target() && r.bus == bus && r.target_id == target) return &r;
  return nullptr;
}

}  // namespace

// Finds the target by address or name, copies the command out of the record, runs it through
// execute and translates the outcome into driver status, length, data and sense. The record is
// both request and reply, so the requested length is read before the reply overwrites it.
void answer_scsi_passthru(const Host& host, std::span<std::uint8_t> record) {
  Command c;
  c.port = port_or_error(host, record, offsetof(R, status));
  if (c.port == nullptr) return;
  Answer a(record);
  const auto sub_code = read_at<std::uint32_t>(record, offsetof(R, sub_code));
  const auto cdb_length = read_at<std::uint8_t>(record, offsetof(R, cdb_length));
  // The length check bounds the copy of the CDB below and guarantees an opcode byte.
  if (sub_code > 1 || cdb_length == 0 || cdb_length > sizeof R::cdb) {
    a.put(offsetof(R, status), kStatusInvalidParam);
    return;
  }
  if (sub_code == 0) {
    c.target = target_by_address(*c.port, read_at<std::uint16_t>(record, offsetof(R, bus)),
                                 read_at<std::uint16_t>(record, offsetof(R, target)));
    c.lun = read_at<std::uint16_t>(record, offsetof(R, lun));
  } else {
    Wwn name{};
    std::copy_n(record.begin() + offsetof(R, fc_wwpn), name.size(), name.begin());
    const RemotePort* r = c.port->remote_port(name);
    // A remote port that has the name but is not a target is treated like one that is not there.
    c.target = r != nullptr && r->is_target() ? r : nullptr;
    c.lun = read_at<std::uint16_t>(record, offsetof(R, fc_lun));
  }
  if (c.target == nullptr) {
    a.put(offsetof(R, status), kStatusDevNotFound);
    return;
  }
  // Tests ask how many commands of a kind each target received.
  Faults::count(Request::scsi(c.target->wwpn.data(), read_at<std::uint8_t>(record, offsetof(R, cdb))));
  // Such a command has been counted but does not reach execute, so it advances no script and
  // touches no buffer.
  if (c.target->scsi.driver_status) {
    a.put(offsetof(R, status), *c.target->scsi.driver_status);
    return;
  }
  c.direction = read_at<std::uint8_t>(record, offsetof(R, direction));
  // Capped at the record's data area, since this value bounds both the view of outgoing data and
  // the copy of the reply.
  const std::uint32_t asked = std::min<std::uint32_t>(read_at<std::uint32_t>(record, offsetof(R, length)),
                                                      rec::kScsiDataBytes);
  c.cdb.assign(record.begin() + offsetof(R, cdb), record.begin() + offsetof(R, cdb) + cdb_length);
  // Zero padding lets a short CDB be decoded like a long one: fields beyond the length sent read
  // as zero.
  c.cdb.resize(sizeof R::cdb, 0);
  if (c.direction == kDirOut) c.data_out = record.subspan(offsetof(R, data), asked);

  const Outcome o = execute(c);
  if (o.scsi_status != 0) {
    a.put<std::uint32_t>(offsetof(R, length), 0);
    a.put(offsetof(R, detail_status), static_cast<std::uint32_t>(o.scsi_status));
    if (o.sense) {
      // Fixed-format sense for a current error. Byte 7 counts what follows it, 10 of the 18 bytes.
      std::uint8_t sense[kFixedSenseLen] = {0x70, 0, o.sense->key, 0, 0, 0, 0, kFixedSenseLen - 8};
      sense[12] = o.sense->asc;
      sense[13] = o.sense->ascq;
      // The field holds the host's room on entry and the bytes written on return. With room for 8,
      // the host gets the sense key in byte 2 but not the additional codes in bytes 12 and 13.
      const auto n = std::min<std::size_t>(read_at<std::uint16_t>(record, offsetof(R, sense_length)), sizeof sense);
      a.bytes(offsetof(R, sense), std::span(sense, n));
      a.put(offsetof(R, sense_length), static_cast<std::uint16_t>(n));
    }
    a.put(offsetof(R, status), kStatusScsiStatus);
    return;
  }
  std::uint32_t status = kStatusOk;
  // For an outgoing command neither branch applies, so the length stays as the host sent it and
  // the status is OK.
  if (c.direction == kDirIn) {
    const std::size_t n = std::min<std::size_t>(o.data.size(), asked);
    a.bytes(offsetof(R, data), std::span(o.data.data(), n));
    a.put(offsetof(R, length), static_cast<std::uint32_t>(n));
    // A short reply counts as an underrun only if the target is set up to say so. A request for
    // 255 bytes that gets 36 of INQUIRY data otherwise ends OK with length 36.
    if (c.target->scsi.underrun && n < asked) status = kStatusDataUnderrun;
  } else if (c.direction != kDirOut) {
    a.put<std::uint32_t>(offsetof(R, length), 0);
    // Data the host made no room for.
    if (!o.data.empty()) status = kStatusDataOverrun;
  }
  a.put(offsetof(R, status), status);
}

}  // namespace zvsim::fc
