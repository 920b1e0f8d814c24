// The management stand-in as the Fibre Channel library meets it: signatures
// built here from the driver interface's own table, raw records of its sizes,
// byte offsets written out. Nothing of the simulator's record layout is used,
// so a slip on its side shows.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "tempdir.h"
#include "vmkmgmt.h"
#include "zv/maker.h"
#include "zvsim/events.h"
#include "zvsim/faults.h"
#include "zvsim/fixtures.h"
#include "zvsim/host.h"
#include "zvsim/images.h"
#include "zvsim/log.h"
#include "zvsim/state.h"

namespace {

using zvsim::Channel;
using zvsim::fixtures::ScopedEnv;
using Record = std::vector<std::uint8_t>;

// One line of the interface table. The status offset is kept apart from the size because the
// status word is not at the end of each record: callback 16 has it in the last four bytes (12 - 4
// = 8), while 30, 37 and 38 have four bytes after it and 42 has eight.
struct Row {
  std::uint64_t id;
  std::uint32_t size;
  std::uint32_t status_offset;
};

// The rows must run from id 16 upward without a gap or a swap. row() finds a row by id - 16, and
// Signature numbers its callbacks by position, not by the id stored here.
const Row kFcRows[] = {
    {16, 12, 8},           {17, 20, 16},          {18, 812, 808},         {19, 62, 58},          {20, 76, 72},
    {21, 2097196, 2097192}, {22, 2097196, 2097192}, {23, 4116, 4112},     {24, 4116, 4112},      {25, 4116, 4112},
    {26, 4116, 4112},      {27, 16, 12},          {28, 32792, 32788},     {29, 88, 84},          {30, 262528, 262520},
    {31, 262172, 262168},  {32, 262196, 262192},  {33, 80, 76},           {34, 80, 76},          {35, 20, 16},
    {36, 262158, 262154},  {37, 140, 132},        {38, 131123, 131115},   {39, 76, 72},          {40, 4108, 4104},
    {41, 262160, 262156},  {42, 36, 24},          {43, 262168, 262164},   {44, 210, 206},        {45, 210, 206},
    {46, 1058832, 1058828}, {47, 26, 22},         {48, 164, 160},         {49, 96, 92},          {50, 8212, 8208},
    {51, 38, 34},          {52, 100, 96},         {53, 64, 60},           {54, 18, 14},          {55, 76, 72},
    {56, 262168, 262164},  {57, 140, 136},        {58, 48, 44},           {59, 28, 24},          {60, 524, 520},
    {61, 12, 8},           {62, 140, 136},        {63, 528, 524},
};
// The ids 16 to 20 exist on both channels with different record sizes, so an id means nothing
// without its channel.
const Row kCnaRows[] = {{16, 140, 136}, {17, 92, 88}, {18, 4108, 4104}, {19, 4108, 4104}, {20, 22, 18}};
// Ids 16 to 63 make 48 rows. The Signature constructor uses the same number as a literal, so a row
// added or lost here has to stop the build and not shift the table.
static_assert(sizeof kFcRows / sizeof kFcRows[0] == 48);

// There is no range check: the id must be 16 to 63 on the Fibre Channel table and 16 to 20 on the
// other, or the index leaves the array. Tests of unknown ids therefore call the library directly
// and not through Opened.
const Row& row(Channel ch, std::uint64_t id) {
  if (ch == Channel::fc) return kFcRows[id - 16];
  return kCnaRows[id - 16];
}

// A signature as the Fibre Channel library builds it.
struct Signature {
  // Fills one callback entry per table row, then points the C structure at the finished vector.
  // The tests start from this valid signature and spoil single fields of it before opening.
  Signature(const char* name, Channel ch) {
    const Row* rows = ch == Channel::fc ? kFcRows : kCnaRows;
    std::size_t n = ch == Channel::fc ? 48 : 5;
    for (std::size_t i = 0; i < n; ++i) {
      vmk_MgmtCallbackInfo c{};
      c.location = VMK_MGMT_CALLBACK_KERNEL;
      c.synchronous = 1;
      c.numParms = 1;
      c.parmSizes[0] = rows[i].size;
      // Callback 16 on the Fibre Channel side takes no request and only returns the port count, so
      // its record is output alone. The others are marked as going both ways, since a request part
      // such as the host number goes in with the record.
      c.parmTypes[0] = (ch == Channel::fc && rows[i].id == 16) ? VMK_MGMT_PARMTYPE_OUT : VMK_MGMT_PARMTYPE_INOUT;
      // The id follows from the position in the table. For i = 3 on the Fibre Channel side this
      // has to be the callback whose record is 62 bytes, number 19.
      c.callbackId = VMK_MGMT_RESERVED_CALLBACKS + 1 + i;
      callbacks.push_back(c);
    }
    sig.version = 0x01000000;
    // snprintf cuts a text that is too long and still ends it with a zero, so neither name can run
    // past its field.
    std::snprintf(sig.name, sizeof sig.name, "%s", name);
    std::snprintf(sig.vendor, sizeof sig.vendor, "Zelvor");
    sig.numCallbacks = static_cast<std::uint32_t>(n);
    // Taken only after the loop: push_back may move the vector's storage, and a pointer taken
    // earlier would then dangle.
    sig.callbacks = callbacks.data();
  }
  // sig.callbacks points into this object's own vector. A copied structure would keep pointing
  // into the source's vector and dangle once the source is gone.
  Signature(const Signature&) = delete;

  vmk_MgmtApiSignature sig{};
  // Owns the entries that sig.callbacks points to. Changing an entry in place before opening is
  // seen through the pointer; adding entries could move the storage and leave the pointer behind.
  std::vector<vmk_MgmtCallbackInfo> callbacks;
};

struct FcSignature : Signature {
  FcSignature() : Signature("zvnativefc", Channel::fc) {}
};
struct CnaSignature : Signature {
  CnaSignature() : Signature("zvnativefc_cna", Channel::cna) {}
};

// An open channel; invokes callbacks on records it makes.
class Opened {
 public:
  // A constructor cannot use the ASSERT macros, which return from the function, so a failed
  // opening is recorded and the object lives on. The test must change the signature before this
  // point, as the later calls go by the handle.
  explicit Opened(Signature& s, Channel ch) : ch_(ch) {
    EXPECT_EQ(vmk_MgmtUserInit(&s.sig, ch == Channel::fc ? 401 : 402, &h_), 0);
  }
  // The null check covers an opening that failed and left the handle as it was. The result is
  // checked too, so a handle already destroyed elsewhere shows up as a test failure.
  ~Opened() {
    if (h_ != nullptr) {
      EXPECT_EQ(vmk_MgmtUserDestroy(h_), 0);
    }
  }
  // A copy would destroy the same handle a second time, which the library answers with an error.
  Opened(const Opened&) = delete;

  // The record after the call, which starts as fill with request() applied.
  Record call(std::uint64_t id, const std::function<void(Record&)>& request = {}, int* result = nullptr,
              std::uint8_t fill = 0) {
    // The buffer gets its size from the table and not from the signature. A test can so declare a
    // wrong size in the signature while the memory handed over stays large enough.
    Record r(row(ch_, id).size, fill);
    if (request) request(r);
    int rc = vmk_MgmtUserCallbackInvokeInt(h_, 0, id, 1, r.data());
    // With a result pointer the caller judges the return code itself. Without one, a nonzero code
    // fails the test here, so most tests only look at the status word inside the record, which is
    // a separate answer.
    if (result != nullptr)
      *result = rc;
    else
      EXPECT_EQ(rc, 0) << "callback " << id;
    return r;
  }
  vmk_MgmtUserHandle handle() const { return h_; }

 private:
  Channel ch_;
  vmk_MgmtUserHandle h_ = nullptr;
};

// Reads a little-endian number byte by byte, so neither alignment nor the byte order of the
// machine matters; many fields sit at odd places for their size. Bytes 12 80 00 00 read as 32 bits
// give 0x8012. at() throws if the field would leave the record. T has to be an unsigned type.
template <typename T>
T le(const Record& r, std::size_t off) {
  T v = 0;
  // Each byte is widened to T before the shift. Without that, the upper bytes of a 64-bit field
  // would be shifted as a 32-bit int, beyond its width.
  for (std::size_t i = 0; i < sizeof(T); ++i) v = static_cast<T>(v | static_cast<T>(r.at(off + i)) << (8 * i));
  return v;
}

// The counterpart of le(): the lowest byte goes first. A 16-bit 40 at offset 8 becomes 28 00 in
// hexadecimal, in bytes 8 and 9.
template <typename T>
void put(Record& r, std::size_t off, T v) {
  for (std::size_t i = 0; i < sizeof(T); ++i) r.at(off + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// The host number takes the first eight bytes of the request; the rest of the record keeps the
// fill that call() gave it. The value is captured by copy because the returned function outlives
// this call.
std::function<void(Record&)> with_host_no(std::uint64_t host_no) {
  return [host_no](Record& r) { put<std::uint64_t>(r, 0, host_no); };
}

// An event fetch (callback 36) offering room for `offered` bytes.
std::function<void(Record&)> fetch_request(std::uint64_t host_no, std::uint16_t offered) {
  // The 16-bit field at offset 8 works both ways: it goes in as the room offered and comes back as
  // the number of bytes handed out.
  return [host_no, offered](Record& r) {
    put<std::uint64_t>(r, 0, host_no);
    put<std::uint16_t>(r, 8, offered);
  };
}

// The range is not checked, unlike in le() and put(): off + n must stay within the record.
Record bytes(const Record& r, std::size_t off, std::size_t n) { return Record(r.begin() + off, r.begin() + off + n); }
// Turns a fixed array of the parsed description into a Record, so that it can be compared with a
// slice of a raw record.
template <std::size_t N>
Record bytes(const std::array<std::uint8_t, N>& a) {
  return Record(a.begin(), a.end());
}

// A 128-byte text field: the text, then zeros to the end of the field.
void expect_text(const Record& r, std::size_t off, const std::string& want, const char* field) {
  // The text must fit into 128 bytes, as the copy has no check of its own. Comparing the whole
  // field and not just the text catches leftovers behind its end.
  Record expect(128, 0);
  std::memcpy(expect.data(), want.data(), want.size());
  EXPECT_EQ(bytes(r, off, 128), expect) << field;
}

// Every byte of the record but the status word still holds the fill.
void expect_untouched_but_status(const Record& r, std::size_t status_offset, std::uint8_t fill) {
  // Stops at the first changed byte, since records reach two million bytes and one failure each
  // would drown the output. A caller that cuts the request part off the front has to lower the
  // status offset by the same amount.
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (i >= status_offset && i < status_offset + 4) continue;
    if (r[i] != fill) {
      ADD_FAILURE() << "byte " << i << " changed";
      return;
    }
  }
}

// Gives each test its own state file in a fresh directory and no host file of its own. Tests that
// describe no host then meet the demo host, whose host number 2 several of them use. dir_ must
// stay the first member, because state_ already calls it while being initialized.
class Vmkmgmt : public testing::Test {
 protected:
  zvtest::TempDir dir_{"vmkmgmt"};
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  ScopedEnv host_{"ZV_SIM_HOST", std::nullopt};
};

// The fill doubles as the request: the first eight bytes are 0xA5 each, a host number that no port
// has. Callbacks that other tests see answered, such as 21 or 27, therefore report status 1 here
// as well.
TEST_F(Vmkmgmt, EveryCallbackIsServedAtItsRecordSizeAndUnservedOnesAnswerError) {
  FcSignature fs;
  CnaSignature cs;
  Opened fc(fs, Channel::fc), cna(cs, Channel::cna);
  for (Channel ch : {Channel::fc, Channel::cna}) {
    Opened& o = ch == Channel::fc ? fc : cna;
    for (std::uint64_t id = 16; id < 16 + (ch == Channel::fc ? 48u : 5u); ++id) {
      // Callback 16 would succeed, since it needs no host number, and the record would not keep
      // its fill.
      if (ch == Channel::fc && id <= 20) continue;  // the enumeration, below
      const Row& r = row(ch, id);
      Record rec = o.call(id, {}, nullptr, 0xA5);
      // A status at this offset also confirms the size: had the declared size disagreed, the
      // invocation would have returned an error and call() would have failed the test.
      EXPECT_EQ(le<std::uint32_t>(rec, r.status_offset), 1u) << zvsim::channel_name(ch) << " " << id;
      expect_untouched_but_status(rec, r.status_offset, 0xA5);
    }
  }
}

TEST_F(Vmkmgmt, OnlyTheRegisteredSignaturesOpen) {
  // Each case spoils one thing in an otherwise valid signature, so a refusal can only come from
  // that one. The 32-character name fills its field without a closing zero, which means the
  // library may not read it as an ordinary C string.
  struct Case {
    const char* what;
    std::function<void(Signature&)> change;
  } cases[] = {
      {"unknown name", [](Signature& s) { std::snprintf(s.sig.name, sizeof s.sig.name, "zvnativefc2"); }},
      {"name of 32 characters", [](Signature& s) { std::memset(s.sig.name, 'z', sizeof s.sig.name); }},
      {"vendor in lower case", [](Signature& s) { std::snprintf(s.sig.vendor, sizeof s.sig.vendor, "zelvor"); }},
      {"vendor with more", [](Signature& s) { std::snprintf(s.sig.vendor, sizeof s.sig.vendor, "Zelvor Inc"); }},
      {"other revision", [](Signature& s) { s.sig.version = 0x01000001; }},
      {"one callback short", [](Signature& s) { s.sig.numCallbacks = 47; }},
      {"no callback table", [](Signature& s) { s.sig.callbacks = nullptr; }},
  };
  for (const auto& c : cases) {
    // Built anew for each case, or the changes would pile up and a later refusal could stem from
    // an earlier one.
    FcSignature s;
    c.change(s);
    // A marker that is neither null nor a real handle. Starting from null, a failed opening that
    // writes null could not be told from one that leaves the variable alone.
    vmk_MgmtUserHandle h = reinterpret_cast<vmk_MgmtUserHandle>(0x1);
    EXPECT_EQ(vmk_MgmtUserInit(&s.sig, 401, &h), VMK_MGMT_ERR_FAILURE) << c.what;
    EXPECT_EQ(h, reinterpret_cast<vmk_MgmtUserHandle>(0x1)) << c.what;
  }
  FcSignature s;
  vmk_MgmtUserHandle h = nullptr;
  // Null pointers get a different code from a signature that is merely unknown, and the signature
  // here is valid so that only the null argument can be the cause.
  EXPECT_EQ(vmk_MgmtUserInit(nullptr, 401, &h), VMK_MGMT_ERR_BAD_PARAM);
  EXPECT_EQ(vmk_MgmtUserInit(&s.sig, 401, nullptr), VMK_MGMT_ERR_BAD_PARAM);
}

TEST_F(Vmkmgmt, InvocationsNeedALiveHandleAKnownCallbackAndOneRecord) {
  FcSignature s;
  vmk_MgmtUserHandle h = nullptr;
  ASSERT_EQ(vmk_MgmtUserInit(&s.sig, 401, &h), 0);
  // Twelve bytes is the record of callback 16, the only one that is really carried out in this
  // test.
  Record rec(12, 0);
  // 64 and 15 lie just outside the two ends of the range 16 to 63.
  EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0, 64, 1, rec.data()), VMK_MGMT_ERR_NOT_FOUND);
  EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0, 15, 1, rec.data()), VMK_MGMT_ERR_NOT_FOUND);
  EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0, 16, 2, rec.data(), rec.data()), VMK_MGMT_ERR_BAD_PARAM);
  EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0, 16, 1, nullptr), VMK_MGMT_ERR_BAD_PARAM);
  // A good call after the four refusals shows that they left the handle usable.
  EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0, 16, 1, rec.data()), 0);
  EXPECT_EQ(vmk_MgmtUserDestroy(h), 0);
  // The destroyed handle has to be recognised by its value and answered with an error, not
  // followed into memory that is gone. The record and id are those of the call that just worked,
  // so only the handle can be at fault.
  EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0, 16, 1, rec.data()), VMK_MGMT_ERR_BAD_PARAM);
  EXPECT_EQ(vmk_MgmtUserDestroy(h), VMK_MGMT_ERR_BAD_PARAM);
  EXPECT_EQ(vmk_MgmtUserDestroy(nullptr), VMK_MGMT_ERR_BAD_PARAM);
}

TEST_F(Vmkmgmt, ARecordSizeThatDisagreesFailsThatCallbackOnly) {
  FcSignature fs;
  // Index 3 is callback 19, whose true size is 62. This has to happen before the channel opens
  // with the signature.
  fs.callbacks[19 - 16].parmSizes[0] = 60;  // the port record two bytes short
  CnaSignature cs;
  // The parameter count stays 1; only the size of a second parameter is no longer zero, and that
  // alone counts as a disagreement.
  cs.callbacks[20 - 16].parmSizes[1] = 4;  // a second parameter the driver does not take
  Opened fc(fs, Channel::fc), cna(cs, Channel::cna);

  int rc = 0;
  Record port = fc.call(19, with_host_no(2), &rc, 0x5A);
  EXPECT_EQ(rc, static_cast<int>(VMK_MGMT_ERR_LAYOUT_MISMATCH));
  // The first eight bytes hold the host number written by the request and are cut off, which moves
  // the status word from 58 to 50. The helper skips that word, so the next line checks it by
  // itself.
  expect_untouched_but_status(Record(port.begin() + 8, port.end()), 58 - 8, 0x5A);
  EXPECT_EQ(le<std::uint32_t>(port, 58), 0x5A5A5A5Au) << "the status word too stays as it was";
  EXPECT_EQ(zvsim::Faults::calls(Channel::fc, 19), 1u) << "a refused invocation still counts";

  // The opening succeeded in spite of the bad entry, and the neighbouring callbacks of the same
  // handle still serve port data.
  Record node = fc.call(18, with_host_no(2));
  EXPECT_EQ(le<std::uint32_t>(node, 808), 0u);
  EXPECT_EQ(le<std::uint32_t>(fc.call(20, with_host_no(2)), 72), 0u);

  cna.call(20, {}, &rc);
  EXPECT_EQ(rc, static_cast<int>(VMK_MGMT_ERR_LAYOUT_MISMATCH));
  cna.call(19, {}, &rc);
  EXPECT_EQ(rc, 0);
}

// Every field set to a value no other field has, so a field read from or
// written to the wrong place shows.
zvsim::fixtures::HostDescription every_field_host() {
  using namespace zvsim::fixtures;
  // The first name is the node's and the second the port's; they differ in each byte, so swapped
  // names show. The versions use two notations: dotted text arrives in the order written, while
  // the hexadecimal 0x08070605 arrives lowest byte first, as 5 6 7 8.
  Function p0 = Function::fc("p0", "20:01:02:03:04:05:06:07", "21:11:12:13:14:15:16:17");
  p0.function(3).node("driver_version", "drv 1.2").node("bootcode_version", "boot 3.4")
      .node("flash_versions_valid", 0x0F).node("flash_fw_version", "1.2.3.4").node("flash_bios_version", "0x08070605")
      .node("flash_fcode_version", "9.10").node("flash_efi_version", "11.12.13")
      .port("port_id", "0x0A0B0C").port("port_type", 2).port("port_state", 7).port("topology", 4)
      .port("disc_port_cnt", 0x1111).port("disc_tgt_cnt", 0x2222).port("disc_port_name_type", 0x3333)
      .port("supported_fc4_types", 0x44).port("active_fc4_types", 0x55).port("fabric_name", "30:31:32:33:34:35:36:37")
      .port("supported_speed", "0x66666666").port("speed", "0x77777777").port("os_device_name", 0x88888888u)
      .port("link_state2", 0x9999).port("link_state3", 0xAAAA)
      .chip("io_addr", "0x01010101").chip("io_addr_len", "0x02020202").chip("mem_addr", "0x03030303")
      .chip("mem_addr_len", "0x04040404").chip("chip_revision", "0x0505").chip("interrupt_level", "0x0606")
      .chip("pcie_link_cap", "0x07070707").chip("pcie_link_stat", "0x0808").chip("flash_block_size", "0x09090909")
      .chip("port_num", "0x0A0A0A0A");
  // The PCI text gives domain 0x12, bus 0x34 and device 0x1f, and the function number 3 comes from
  // the port. The slot is set on its own to a value unrelated to them, so a record that derives it
  // from the address is found out.
  Adapter a("SN-EVERY", "MODEL-EVERY");
  a.device(0x2532).subsystem(0xBEEF).pci("0012:34:1f").set("slot", 0x4567).set("manufacturer", "Maker Text")
      .set("firmware_version", "fw 5.6").set("subsystem_vendor", "0xCAFE").add(p0);
  HostDescription d;
  // The host number needs more than 32 bits, so a place that cuts it to 32 shows.
  d.add(a).fc_port("p0", 0x123456789AULL);
  return d;
}

TEST_F(Vmkmgmt, EveryFieldOfTheEnumerationRecordsArrivesAtItsOffset) {
  // Must stand before the channel is opened, because a description is read by the opening, which
  // fails if the description is malformed.
  zvsim::fixtures::ScopedHost host(every_field_host(), dir_.file("every.json"));
  FcSignature fs;
  Opened fc(fs, Channel::fc);
  const std::uint64_t host_no = 0x123456789AULL;

  Record cnt = fc.call(16);
  EXPECT_EQ(le<std::uint64_t>(cnt, 0), 1u);
  EXPECT_EQ(le<std::uint32_t>(cnt, 8), 0u);

  // Callback 17 translates: the instance, counted from zero, goes in at offset 0 and the host
  // number comes back at offset 8. The callbacks after it are asked by that host number.
  Record hn = fc.call(17, [](Record& r) { put<std::uint64_t>(r, 0, 0); });
  EXPECT_EQ(le<std::uint64_t>(hn, 8), host_no);
  EXPECT_EQ(le<std::uint32_t>(hn, 16), 0u);

  Record node = fc.call(18, with_host_no(host_no));
  EXPECT_EQ(le<std::uint64_t>(node, 0), host_no) << "the request part stays";
  EXPECT_EQ(bytes(node, 8, 8), (Record{0x20, 1, 2, 3, 4, 5, 6, 7}));
  expect_text(node, 16, "Maker Text", "manufacturer");
  expect_text(node, 144, "MODEL-EVERY", "model");
  expect_text(node, 272, "SN-EVERY", "serial_num");
  expect_text(node, 400, "drv 1.2", "driver_version");
  expect_text(node, 528, "fw 5.6", "running_fw_version");
  expect_text(node, 656, "boot 3.4", "running_bootcode_version");
  EXPECT_EQ(le<std::uint16_t>(node, 784), 1u) << "port_count";
  EXPECT_EQ(le<std::uint16_t>(node, 786), 1u) << "interface_type";
  EXPECT_EQ(le<std::uint32_t>(node, 788), 0x0Fu) << "flash_versions_valid";
  EXPECT_EQ(bytes(node, 792, 4), (Record{1, 2, 3, 4})) << "flash_fw_version";
  EXPECT_EQ(bytes(node, 796, 4), (Record{5, 6, 7, 8})) << "flash_bios_version";
  // A version with fewer than four parts is filled up with zeros: 9.10 gives 9 10 0 0.
  EXPECT_EQ(bytes(node, 800, 4), (Record{9, 10, 0, 0})) << "flash_fcode_version";
  EXPECT_EQ(bytes(node, 804, 4), (Record{11, 12, 13, 0})) << "flash_efi_version";
  EXPECT_EQ(le<std::uint32_t>(node, 808), 0u);

  Record port = fc.call(19, with_host_no(host_no));
  EXPECT_EQ(bytes(port, 8, 8), (Record{0x21, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
  // The 24-bit address 0x0A0B0C is stored highest byte first behind a zero byte, against the
  // little-endian order of the number fields around it.
  EXPECT_EQ(bytes(port, 16, 4), (Record{0, 0x0A, 0x0B, 0x0C})) << "reserved byte, domain, area, AL_PA";
  EXPECT_EQ(le<std::uint16_t>(port, 20), 2u) << "port_type";
  EXPECT_EQ(le<std::uint16_t>(port, 22), 7u) << "port_state";
  EXPECT_EQ(le<std::uint16_t>(port, 24), 4u) << "topology";
  EXPECT_EQ(le<std::uint16_t>(port, 26), 0x1111u);
  EXPECT_EQ(le<std::uint16_t>(port, 28), 0x2222u);
  EXPECT_EQ(le<std::uint16_t>(port, 30), 0x3333u);
  EXPECT_EQ(port[32], 0x44);
  EXPECT_EQ(port[33], 0x55);
  EXPECT_EQ(bytes(port, 34, 8), (Record{0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37}));
  // The eight-byte fabric name ends at 42, which is no multiple of four: the record is packed,
  // without padding.
  EXPECT_EQ(le<std::uint32_t>(port, 42), 0x66666666u);
  EXPECT_EQ(le<std::uint32_t>(port, 46), 0x77777777u);
  EXPECT_EQ(le<std::uint32_t>(port, 50), 0x88888888u);
  EXPECT_EQ(le<std::uint16_t>(port, 54), 0x9999u);
  EXPECT_EQ(le<std::uint16_t>(port, 56), 0xAAAAu);
  EXPECT_EQ(le<std::uint32_t>(port, 58), 0u);

  Record chip = fc.call(20, with_host_no(host_no));
  EXPECT_EQ(le<std::uint16_t>(chip, 8), zv::kMakerPciVendorId);
  EXPECT_EQ(le<std::uint16_t>(chip, 10), 0x2532u);
  // Set apart from the maker's own id, which the demo host's adapters report here, so a constant
  // in this field would show.
  EXPECT_EQ(le<std::uint16_t>(chip, 12), 0xCAFEu);
  EXPECT_EQ(le<std::uint16_t>(chip, 14), 0xBEEFu);
  EXPECT_EQ(le<std::uint16_t>(chip, 16), 0x12u) << "pci_domain_num";
  EXPECT_EQ(le<std::uint16_t>(chip, 18), 0x34u) << "pci_bus_num";
  EXPECT_EQ(le<std::uint16_t>(chip, 20), 0x4567u) << "pci_slot_num";
  // Device and function share one number, the function in the lowest three bits: 0x1f * 8 + 3 =
  // 251.
  EXPECT_EQ(le<std::uint16_t>(chip, 22), (0x1fu << 3) | 3u) << "pci_dev_func";
  EXPECT_EQ(le<std::uint32_t>(chip, 24), 0x01010101u);
  EXPECT_EQ(le<std::uint32_t>(chip, 28), 0x02020202u);
  EXPECT_EQ(le<std::uint32_t>(chip, 32), 0x03030303u);
  EXPECT_EQ(le<std::uint32_t>(chip, 36), 0x04040404u);
  EXPECT_EQ(le<std::uint16_t>(chip, 40), 0x0505u);
  EXPECT_EQ(le<std::uint16_t>(chip, 42), 0x0606u);
  EXPECT_EQ(le<std::uint32_t>(chip, 44), 0x07070707u);
  EXPECT_EQ(le<std::uint16_t>(chip, 48), 0x0808u);
  EXPECT_EQ(le<std::uint32_t>(chip, 50), 0x09090909u);
  EXPECT_EQ(le<std::uint32_t>(chip, 54), 0x0A0A0A0Au);
  // These 14 bytes fill the gap from the last field, which ends at 58, to the status word at 72.
  EXPECT_EQ(bytes(chip, 58, 14), Record(14, 0)) << "reserved";
  EXPECT_EQ(le<std::uint32_t>(chip, 72), 0u);
}

TEST_F(Vmkmgmt, TheDemoHostEnumeratesAsDescribed) {
  // Parses the demo text directly to get the expected values. Both sides use this parser, so an
  // error in it would cancel out; device ids, interface types and the port count are therefore
  // written out by hand below.
  const zvsim::Host host = zvsim::parse_host(zvsim::demo_host_text(), "demo", "");
  FcSignature fs;
  Opened fc(fs, Channel::fc);
  Record cnt = fc.call(16);
  // An ASSERT, because the loop indexes the hand-written tables and the parsed ports up to 11.
  ASSERT_EQ(le<std::uint64_t>(cnt, 0), 12u);
  // 25xx: two ports and a virtual port on the first; 27xx: two; converged:
  // two FCoE functions; the FCoE engine adapter one; the 16/32 Gb board two;
  // the Birch converged board two FCoE functions.
  const std::uint16_t kDevices[] = {0x2532, 0x2532, 0x2532, 0x2261, 0x2261, 0x8021,
                                    0x8021, 0x8432, 0x2071, 0x2071, 0x8031, 0x8031};
  // Only instance 2, the virtual port, has interface type 3.
  const std::uint16_t kInterface[] = {1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  Record chip0;
  for (std::uint64_t inst = 0; inst < 12; ++inst) {
    SCOPED_TRACE("instance " + std::to_string(inst));
    const zvsim::FcPort& p = host.fc_ports[inst];
    // The chip data hangs on the function and not on the port, so a virtual port finds its
    // physical port's chip by this way.
    const zvsim::ChipData& c = host.fc_of(p).chip;

    Record hn = fc.call(17, [inst](Record& r) { put<std::uint64_t>(r, 0, inst); });
    ASSERT_EQ(le<std::uint32_t>(hn, 16), 0u);
    std::uint64_t host_no = le<std::uint64_t>(hn, 8);
    EXPECT_EQ(host_no, p.host_no);
    EXPECT_NE(host_no, inst) << "a host number is the driver's, not the instance";

    Record node = fc.call(18, with_host_no(host_no));
    EXPECT_EQ(bytes(node, 8, 8), bytes(p.node.wwnn));
    expect_text(node, 16, p.node.manufacturer, "manufacturer");
    expect_text(node, 144, p.node.model, "model");
    expect_text(node, 272, p.node.serial_num, "serial_num");
    expect_text(node, 400, p.node.driver_version, "driver_version");
    expect_text(node, 528, p.node.running_fw_version, "running_fw_version");
    expect_text(node, 656, p.node.running_bootcode_version, "running_bootcode_version");
    EXPECT_EQ(le<std::uint16_t>(node, 784), p.node.port_count);
    EXPECT_EQ(le<std::uint16_t>(node, 786), kInterface[inst]);
    EXPECT_EQ(le<std::uint32_t>(node, 788), p.node.flash_versions_valid);
    EXPECT_EQ(bytes(node, 792, 4), bytes(p.node.flash_fw_version));
    EXPECT_EQ(bytes(node, 796, 4), bytes(p.node.flash_bios_version));
    EXPECT_EQ(bytes(node, 800, 4), bytes(p.node.flash_fcode_version));
    EXPECT_EQ(bytes(node, 804, 4), bytes(p.node.flash_efi_version));
    EXPECT_EQ(le<std::uint32_t>(node, 808), 0u);

    Record port = fc.call(19, with_host_no(host_no));
    EXPECT_EQ(bytes(port, 8, 8), bytes(p.port.wwpn));
    // The address is taken apart from the top: shifted by 16, by 8 and not at all, each cast
    // keeping the lowest byte.
    EXPECT_EQ(bytes(port, 16, 4), (Record{0, static_cast<std::uint8_t>(p.port.port_id >> 16),
                                         static_cast<std::uint8_t>(p.port.port_id >> 8),
                                         static_cast<std::uint8_t>(p.port.port_id)}));
    EXPECT_EQ(le<std::uint16_t>(port, 20), p.port.port_type);
    EXPECT_EQ(le<std::uint16_t>(port, 22), p.port.port_state);
    EXPECT_EQ(le<std::uint16_t>(port, 24), p.port.topology);
    EXPECT_EQ(le<std::uint16_t>(port, 26), p.port.disc_port_cnt);
    EXPECT_EQ(le<std::uint16_t>(port, 28), p.port.disc_tgt_cnt);
    EXPECT_EQ(le<std::uint16_t>(port, 30), p.port.disc_port_name_type);
    EXPECT_EQ(port[32], p.port.supported_fc4_types);
    EXPECT_EQ(port[33], p.port.active_fc4_types);
    EXPECT_EQ(bytes(port, 34, 8), bytes(p.port.fabric_name));
    EXPECT_EQ(le<std::uint32_t>(port, 42), p.port.supported_speed);
    EXPECT_EQ(le<std::uint32_t>(port, 46), p.port.speed);
    EXPECT_EQ(le<std::uint32_t>(port, 50), p.port.os_device_name);
    EXPECT_EQ(le<std::uint16_t>(port, 54), p.port.link_state2);
    EXPECT_EQ(le<std::uint16_t>(port, 56), p.port.link_state3);
    EXPECT_EQ(le<std::uint32_t>(port, 58), 0u);

    Record chip = fc.call(20, with_host_no(host_no));
    EXPECT_EQ(le<std::uint16_t>(chip, 8), zv::kMakerPciVendorId);
    EXPECT_EQ(le<std::uint16_t>(chip, 10), kDevices[inst]);
    EXPECT_EQ(le<std::uint16_t>(chip, 12), zv::kMakerPciVendorId);
    EXPECT_EQ(le<std::uint16_t>(chip, 14), c.sub_system_id);
    EXPECT_EQ(le<std::uint16_t>(chip, 16), c.pci_domain_num);
    EXPECT_EQ(le<std::uint16_t>(chip, 18), c.pci_bus_num);
    EXPECT_EQ(le<std::uint16_t>(chip, 20), c.pci_slot_num);
    EXPECT_EQ(le<std::uint16_t>(chip, 22), c.pci_dev_func);
    EXPECT_EQ(le<std::uint32_t>(chip, 24), c.io_addr);
    EXPECT_EQ(le<std::uint32_t>(chip, 28), c.io_addr_len);
    EXPECT_EQ(le<std::uint32_t>(chip, 32), c.mem_addr);
    EXPECT_EQ(le<std::uint32_t>(chip, 36), c.mem_addr_len);
    EXPECT_EQ(le<std::uint16_t>(chip, 40), c.chip_revision);
    EXPECT_EQ(le<std::uint16_t>(chip, 42), c.interrupt_level);
    EXPECT_EQ(le<std::uint32_t>(chip, 44), c.pcie_link_cap);
    EXPECT_EQ(le<std::uint16_t>(chip, 48), c.pcie_link_stat);
    EXPECT_EQ(le<std::uint32_t>(chip, 50), c.flash_block_size);
    EXPECT_EQ(le<std::uint32_t>(chip, 54), c.port_num);
    EXPECT_EQ(le<std::uint32_t>(chip, 72), 0u);
    // Bytes 8 to 71 leave out the host number in front, which differs between the two ports, and
    // the status word behind.
    if (inst == 0) chip0 = bytes(chip, 8, 64);
    if (inst == 2) {
      EXPECT_EQ(bytes(chip, 8, 64), chip0) << "a virtual port shares its physical port's chip";
    }
  }
}

TEST_F(Vmkmgmt, AnInstanceOrHostNumberThatNamesNoPortAnswersError) {
  FcSignature fs;
  Opened fc(fs, Channel::fc);
  // Twelve ports have instances 0 to 11, so 12 is the first without a port. The largest 64-bit
  // value below catches an index that is narrowed or taken as signed.
  EXPECT_EQ(le<std::uint32_t>(fc.call(17, [](Record& r) { put<std::uint64_t>(r, 0, 12); }), 16), 1u);
  EXPECT_EQ(le<std::uint32_t>(fc.call(17, [](Record& r) { put<std::uint64_t>(r, 0, ~0ULL); }), 16), 1u);
  // 0 and 1 are valid instances but not host numbers here, so mixing up the two would wrongly
  // succeed.
  for (std::uint64_t host_no : {0ULL, 1ULL, 99ULL}) {
    EXPECT_EQ(le<std::uint32_t>(fc.call(18, with_host_no(host_no)), 808), 1u) << host_no;
    EXPECT_EQ(le<std::uint32_t>(fc.call(19, with_host_no(host_no)), 58), 1u) << host_no;
    EXPECT_EQ(le<std::uint32_t>(fc.call(20, with_host_no(host_no)), 72), 1u) << host_no;
  }
}

TEST_F(Vmkmgmt, EachFaultChangesOnlyTheAnswerItNames) {
  using zvsim::CallbackFault;
  using zvsim::Faults;
  FcSignature fs;
  CnaSignature cs;
  Opened fc(fs, Channel::fc), cna(cs, Channel::cna);
  // Differs from the status values the faults produce: an untouched status word reads as
  // 0xC3C3C3C3.
  const std::uint8_t kFill = 0xC3;

  // One answer: what the invocation returns, the status word, and whether
  // the driver's data arrived (else the record keeps its fill).
  struct Answer {
    int result;
    std::uint32_t status;
    bool data;
  };
  // A fault gives the number of busy answers, then a lasting status, then an invocation result.
  // With {1, 17, none} the first call reports status 2 and those after it 17. An invocation result
  // overrides the other two: {3, 6, 0x0BAD0042} returns that code at once and leaves the record
  // alone.
  struct Case {
    const char* what;
    Channel ch;
    std::uint64_t id;
    CallbackFault fault;
    std::vector<Answer> answers;
  } cases[] = {
      {"busy twice, then the answer", Channel::fc, 18, {2, {}, {}}, {{0, 2, false}, {0, 2, false}, {0, 0, true}}},
      {"a given status", Channel::fc, 19, {0, 6, {}}, {{0, 6, false}, {0, 6, false}}},
      {"busy, then a given status", Channel::fc, 20, {1, 17, {}}, {{0, 2, false}, {0, 17, false}, {0, 17, false}}},
      {"layout mismatch", Channel::fc, 18, {0, {}, VMK_MGMT_ERR_LAYOUT_MISMATCH},
       {{static_cast<int>(VMK_MGMT_ERR_LAYOUT_MISMATCH), 0xC3C3C3C3, false}}},
      {"another invocation result", Channel::cna, 17, {3, 6, 0x0BAD0042}, {{0x0BAD0042, 0xC3C3C3C3, false}}},
  };

  // The same host number and fill go into each request, so two answers to one callback can be
  // compared byte for byte.
  auto ask = [&](Channel ch, std::uint64_t id, int* rc) {
    Opened& o = ch == Channel::fc ? fc : cna;
    return o.call(id, with_host_no(2), rc, kFill);
  };
  // The normal answers, to compare with.
  struct Probe {
    Channel ch;
    std::uint64_t id;
  } probes[] = {{Channel::fc, 16}, {Channel::fc, 18}, {Channel::fc, 19}, {Channel::fc, 20}, {Channel::cna, 17}};
  // Collected before any fault is set; each later comparison rests on these records.
  std::vector<Record> normal;
  for (const Probe& p : probes) {
    int rc = 0;
    normal.push_back(ask(p.ch, p.id, &rc));
    ASSERT_EQ(rc, 0);
  }
  auto normal_of = [&](Channel ch, std::uint64_t id) {
    for (std::size_t k = 0; k < std::size(probes); ++k)
      if (probes[k].ch == ch && probes[k].id == id) return normal[k];
    // An empty record equals no real answer, so a case whose callback is not among the probes
    // fails instead of passing unnoticed.
    return Record{};
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the faults of the case before and the call counts, without which the count checked
    // after the answers would include earlier calls.
    Faults::reset();
    Faults::set(c.ch, c.id, c.fault);
    const Row& r = row(c.ch, c.id);
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      const Answer& want = c.answers[i];
      int rc = -1;
      Record got = ask(c.ch, c.id, &rc);
      EXPECT_EQ(rc, want.result) << "call " << i;
      EXPECT_EQ(le<std::uint32_t>(got, r.status_offset), want.status) << "call " << i;
      if (want.data) {
        EXPECT_EQ(got, normal_of(c.ch, c.id)) << "call " << i;
      } else {
        // The first eight bytes carry the request's host number and not the fill, so they are cut
        // off and the status offset moves with them.
        expect_untouched_but_status(Record(got.begin() + 8, got.end()), r.status_offset - 8, kFill);
      }
    }
    EXPECT_EQ(Faults::calls(c.ch, c.id), c.answers.size());
    // Runs while the fault is still set: the other callbacks have to give exactly their normal
    // records, including those of the same number range on the other channel.
    for (std::size_t k = 0; k < std::size(probes); ++k) {
      if (probes[k].ch == c.ch && probes[k].id == c.id) continue;
      int rc = -1;
      EXPECT_EQ(ask(probes[k].ch, probes[k].id, &rc), normal[k]) << "callback " << probes[k].id;
      EXPECT_EQ(rc, 0);
    }
  }

  Faults::reset();
  Faults::set(Channel::fc, 19, {0, 6, {}});
  Faults::clear(Channel::fc, 19);
  int rc = -1;
  EXPECT_EQ(ask(Channel::fc, 19, &rc), normal_of(Channel::fc, 19)) << "cleared";
  // Clearing a fault turns it off but does not touch the count of calls; only the reset below
  // brings that back to zero.
  EXPECT_EQ(Faults::calls(Channel::fc, 19), 1u);
  Faults::reset();
  EXPECT_EQ(Faults::calls(Channel::fc, 19), 0u);
}

TEST_F(Vmkmgmt, AChannelOpeningCanBeMadeToFail) {
  zvsim::Faults::fail_open(Channel::fc, 0x0BAD00AA);
  FcSignature fs;
  CnaSignature cs;
  vmk_MgmtUserHandle h = nullptr;
  EXPECT_EQ(vmk_MgmtUserInit(&fs.sig, 401, &h), 0x0BAD00AA);
  // A forced failure leaves the caller's handle alone, just like a refused signature.
  EXPECT_EQ(h, nullptr);
  { Opened cna(cs, Channel::cna); }
  // The other channel has opened in the meantime, so the failure belongs to one channel only. The
  // reset has to come before the next opening, as the failure would otherwise still apply.
  zvsim::Faults::reset();
  Opened fc(fs, Channel::fc);
  EXPECT_NE(fc.handle(), nullptr);
}

TEST_F(Vmkmgmt, FaultsCanComeWithTheDescription) {
  using namespace zvsim::fixtures;
  HostDescription d;
  d.add(Adapter("SN1", "M1").device(0x2532).pci("0000:05:00").add(Function::fc("p0", "20:00:00:00:00:00:00:01",
                                                                               "21:00:00:00:00:00:00:01")))
      .fc_port("p0")
      .fault(Channel::fc, 16, {1, {}, {}})
      .open_error(Channel::cna, 0x0BAD0077);
  ScopedHost host(d, dir_.file("faulty.json"));
  FcSignature fs;
  CnaSignature cs;
  vmk_MgmtUserHandle h = nullptr;
  // The described opening error hits this channel, while the Fibre Channel one opens normally
  // right after.
  EXPECT_EQ(vmk_MgmtUserInit(&cs.sig, 402, &h), 0x0BAD0077);
  Opened fc(fs, Channel::fc);
  // One busy answer was described, so the first call reports status 2 and the second goes through.
  EXPECT_EQ(le<std::uint32_t>(fc.call(16), 8), 2u);
  EXPECT_EQ(le<std::uint32_t>(fc.call(16), 8), 0u);
  zvsim::Faults::reset();
  EXPECT_EQ(le<std::uint32_t>(fc.call(16), 8), 2u) << "after a reset the described fault starts over";
  // Reset and clear differ for described faults: a reset arms them again from the start, a clear
  // takes them away, here while the answer after the busy one is still to come.
  zvsim::Faults::clear(Channel::fc, 16);
  EXPECT_EQ(le<std::uint32_t>(fc.call(16), 8), 0u) << "a cleared described fault stays off";
}

// Callback 35 registers a port, callback 36 hands out the events it holds:
// the described ones, then the injected ones, at most what the offered
// length holds; the rest wait for the next fetch.
TEST_F(Vmkmgmt, DriverEventsComeOldestFirstWithinTheOfferedRoom) {
  using namespace zvsim::fixtures;
  using zvsim::Events;
  // The first argument of port_event is the position among the fc_port entries, not a host number:
  // 0 means the port with host number 5.
  HostDescription d;
  d.add(Adapter("SN1", "M1").device(0x2532).pci("0000:05:00")
            .add(Function::fc("p0", "20:00:00:00:00:00:00:01", "21:00:00:00:00:00:00:01"))
            .add(Function::fc("p1", "20:00:00:00:00:00:00:02", "21:00:00:00:00:00:00:02")))
      .fc_port("p0", 5)
      .fc_port("p1", 6)
      .port_event(0, zvsim::kEventLinkDown)
      .port_event(0, zvsim::kEventRscn, 0x010203, 2);
  ScopedHost host(d, dir_.file("events.json"));
  // Comes after the description is in place and before the injections. A reset drops injected
  // events and holds the described ones again, so in another order the two events below would be
  // lost.
  Events::reset();
  Events::inject(5, {zvsim::kEventLinkUp, 0, 0});
  Events::inject(6, {zvsim::kEventLipOccurred, 0, 0});

  FcSignature fs;
  Opened fc(fs, Channel::fc);
  Record reg = fc.call(35, [](Record& r) {
    put<std::uint64_t>(r, 0, 5);
    put<std::uint32_t>(r, 8, 1);
  });
  EXPECT_EQ(le<std::uint32_t>(reg, 16), 0u);
  // The registration answers with the number of bytes to offer in a fetch, at offset 12.
  EXPECT_EQ(le<std::uint16_t>(reg, 12), 1024u);

  auto fetch = [&](std::uint64_t host_no, std::uint16_t offered) { return fc.call(36, fetch_request(host_no, offered)); };
  // Room for two events and a half: two come.
  Record first = fetch(5, 40);
  EXPECT_EQ(le<std::uint32_t>(first, 262154), 0u);
  // Port 5 holds three events: link down and the state change from the description, then the
  // injected link up. An event takes 16 bytes, so 40 bytes hold two and the last 8 stay unused.
  // The code in front of each shows the order.
  ASSERT_EQ(le<std::uint16_t>(first, 8), 32u);
  EXPECT_EQ(le<std::uint32_t>(first, 10), 0x8012u);
  EXPECT_EQ(le<std::uint32_t>(first, 10 + 16), 0x8015u);
  // The events start at offset 10, so the second starts at 26 and its address at 30. The address
  // is stored highest byte first.
  EXPECT_EQ(bytes(first, 10 + 16 + 4, 4), (Record{0x01, 0x02, 0x03, 2})) << "port address, then its format";
  EXPECT_EQ(le<std::uint32_t>(first, 10 + 16 + 8), 0u) << "the library fills in the host number";
  EXPECT_EQ(le<std::uint32_t>(first, 10 + 32), 0u) << "nothing past what was handed out";

  ASSERT_EQ(Events::pending(5).size(), 1u);
  Record second = fetch(5, 1024);
  ASSERT_EQ(le<std::uint16_t>(second, 8), 16u);
  // The event that found no room in the first fetch is the injected one; it comes alone now,
  // although 1024 bytes would hold more.
  EXPECT_EQ(le<std::uint32_t>(second, 10), 0x8011u);
  EXPECT_EQ(le<std::uint16_t>(fetch(5, 1024), 8), 0u) << "a fetched event is gone";
  EXPECT_EQ(le<std::uint32_t>(fetch(6, 1024), 10), 0x8010u) << "each port holds its own";

  Events::reset();
  // Two and not three: the injected event does not come back.
  EXPECT_EQ(Events::pending(5).size(), 2u) << "after a reset the described events are held again";
  EXPECT_EQ(le<std::uint32_t>(fc.call(36, with_host_no(7)), 262154), 1u) << "no port has host number 7";
  EXPECT_EQ(le<std::uint32_t>(fc.call(35, with_host_no(7)), 16), 1u);
}

// A child process injects; this one fetches.
TEST_F(Vmkmgmt, EventsInjectedByAnotherProcessArrive) {
  // Done before the fork, since a reset after the child's work would throw its event away.
  zvsim::Events::reset();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child inherits the environment and with it the path in ZV_SIM_STATE, by which both
    // processes mean the same state. Memory written here would not be seen by the parent.
    zvsim::Events::inject(2, {zvsim::kEventRscn, 0x0A0B0C, 0});
    // Leaves at once. Returning would run the rest of the test program in the child, and
    // destroying the fixture there could remove the directory the parent still uses.
    _exit(0);
  }
  int st = 0;
  // Waiting for the child's end makes sure that the event is there before the fetch.
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  FcSignature fs;
  Opened fc(fs, Channel::fc);
  Record r = fc.call(36, fetch_request(2, 1024));
  ASSERT_EQ(le<std::uint16_t>(r, 8), 16u);
  EXPECT_EQ(le<std::uint32_t>(r, 10), 0x8015u);
  EXPECT_EQ(bytes(r, 14, 3), (Record{0x0A, 0x0B, 0x0C}));
}

TEST_F(Vmkmgmt, AMalformedDescriptionFailsTheOpeningAndSaysWhereItIsWrong) {
  std::string path = dir_.file("broken.json");
  // Valid JSON in which only the node name is wrong: two bytes where eight are needed. The message
  // can therefore only be about this one field.
  zvtest::write_file(path, R"({"adapters": [{"serial": "S", "model": "M", "functions": [{"driver": "fc", "device": "0x2532", "pci": "0000:05:00.0", "wwnn": "20:00", "wwpn": "21:00:00:00:00:00:00:01"}]}]})");
  ScopedEnv env("ZV_SIM_HOST", path);
  FcSignature fs;
  vmk_MgmtUserHandle h = nullptr;
  // Capturing has to start before the opening, which is what writes the message.
  testing::internal::CaptureStderr();
  EXPECT_EQ(vmk_MgmtUserInit(&fs.sig, 401, &h), VMK_MGMT_ERR_FAILURE);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(path + ": adapters[0].functions[0].wwnn: "), std::string::npos) << err;
}

// Two adapters: a two-function one with a 4 MiB flash and a converged one.
class DriverWork : public Vmkmgmt {
 protected:
  void SetUp() override {
    using namespace zvsim::fixtures;
    // The start image has only 0x1000 bytes, far less than the flash of 0x400000. Its file must
    // exist before the description that names it is put in place. The word at 0x800 gives the read
    // test something to find.
    ImageBuilder start(0x1000, 0x00);
    start.u32le(0x800, 0xCAFEF00D);
    start.write(dir_.file("start.bin"));
    HostDescription d;
    d.add(Adapter("SN25", "ZV2562").device(0x2532).pci("0000:05:00").flash_size(0x400000)
              .flash_image(dir_.file("start.bin"))
              .add(Function::fc("a0", "20:00:00:00:00:00:00:01", "21:00:00:00:00:00:00:01")
                       .firmware("flash_update_caps", "0x4").firmware("outage", 30))
              .add(Function::fc("a1", "20:00:00:00:00:00:00:02", "21:00:00:00:00:00:00:02")))
        .add(Adapter("SN80", "ZV8242").device(0x8001).pci("0000:06:00")
                 .add(Function::fc("c0", "20:00:00:00:00:00:00:03", "21:00:00:00:00:00:00:03")
                          .firmware("mpi_version", "1.2.3").firmware("edc_version", "4.5.6")))
        .fc_port("a0", 5).fc_port("a1", 6).fc_port("c0", 7);
    described_.emplace(d, dir_.file("host.json"));
  }
  // Optional because the description can only be built in SetUp. As a member of the derived class
  // it is destroyed before the directory that holds its files.
  std::optional<zvsim::fixtures::ScopedHost> described_;
};

// Builds the request for callbacks 21 and 22: host number, total, start, offset and length, eight
// bytes each, then the data from offset 40. Start plus offset is the address in the flash.
std::function<void(Record&)> flash_request(std::uint64_t host_no, std::uint64_t start, std::uint64_t offset,
                                           std::uint64_t len, std::uint8_t fill = 0) {
  return [=](Record& r) {
    put<std::uint64_t>(r, 0, host_no);
    // The total is chosen as if this chunk were the last: offset 0x100 and length 8 give 0x108,
    // the value the log shows later.
    put<std::uint64_t>(r, 8, offset + len);
    put<std::uint64_t>(r, 16, start);
    put<std::uint64_t>(r, 24, offset);
    put<std::uint64_t>(r, 32, len);
    // The data area holds 0x200000 bytes and ends at 40 + 0x200000 = 2097192, just where the
    // status word begins. Without the limit, a request for 0x200001 bytes would spill its fill
    // into the status.
    std::fill(r.begin() + 40, r.begin() + 40 + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(len, 0x200000)), fill);
  };
}

TEST_F(DriverWork, FlashCallbacksMoveOneChunkOfTheAdaptersSharedImageAndAreLogged) {
  FcSignature fs;
  Opened fc(fs, Channel::fc);
  // 0x700 + 0x100 = 0x800, where SetUp placed the word.
  Record r = fc.call(21, flash_request(5, 0x700, 0x100, 8));
  EXPECT_EQ(le<std::uint32_t>(r, 2097192), 0u);
  EXPECT_EQ(le<std::uint32_t>(r, 40), 0xCAFEF00Du) << "start + offset is the flash address";

  // 0x3FFF00 + 0xF0 + 0x10 is exactly 0x400000, the largest end that is still accepted.
  r = fc.call(22, flash_request(6, 0x3FFF00, 0xF0, 0x10, 0x77));  // the last 16 bytes, through the sibling
  EXPECT_EQ(le<std::uint32_t>(r, 2097192), 0u);
  r = fc.call(21, flash_request(5, 0x3FFFF0, 0, 0x10));
  EXPECT_EQ(bytes(r, 40, 16), Record(16, 0x77)) << "a write through one function is seen through the other";

  // Beyond the flash, or more than a record holds: refused, nothing written.
  const struct {
    // In turn: one byte past the end; a start at the end; no bytes at all but an offset beyond the
    // end; one byte more than a record holds; and a start that wraps round, as the largest value
    // plus 2 gives 1, which a check of the plain sum would accept.
    std::uint64_t start, offset, len;
  } refused[] = {{0x3FFFF0, 0, 0x11}, {0x400000, 0, 1}, {0, 0x400001, 0}, {0, 0, 0x200001}, {~0ULL, 2, 1}};
  for (const auto& c : refused) {
    r = fc.call(22, flash_request(5, c.start, c.offset, c.len, 0x11));
    EXPECT_EQ(le<std::uint32_t>(r, 2097192), 6u) << c.start << "+" << c.offset;
  }
  EXPECT_EQ(le<std::uint32_t>(fc.call(21, flash_request(99, 0, 0, 4)), 2097192), 1u) << "unknown host number";

  auto log = zvsim::DriverLog::flash();
  // Refused requests are logged like the three that were served, eight in all. The one for host
  // number 99 is missing, as it belongs to no adapter.
  ASSERT_EQ(log.size(), 3u + std::size(refused));
  EXPECT_EQ(log[0], (zvsim::FlashCall{false, "SN25", 5, 0x108, 0x700, 0x100, 8}));
  EXPECT_EQ(log[1], (zvsim::FlashCall{true, "SN25", 6, 0x100, 0x3FFF00, 0xF0, 0x10}));
  zvsim::DriverLog::clear();
  EXPECT_TRUE(zvsim::DriverLog::flash().empty());

  // Looks at the whole image and not just the addresses asked for, so a write that went astray,
  // for example through the wrapped address, is found too.
  std::vector<std::uint8_t> image = zvsim::flash_image(zvsim::current_host()->adapters[0]);
  ASSERT_EQ(image.size(), 0x400000u);
  EXPECT_EQ(std::count(image.begin(), image.end(), 0x11), 0) << "a refused write changed the flash";
}

TEST_F(DriverWork, ResetsAreLoggedWhenCarriedOutAndCanBeMadeBusyFromTheNthCall) {
  FcSignature fs;
  Opened fc(fs, Channel::fc);
  // The sub-code goes in at offset 8 and the status comes back at 12.
  auto reset = [&](std::uint64_t host_no, std::uint32_t sub_code) {
    Record r = fc.call(27, [=](Record& rec) {
      put<std::uint64_t>(rec, 0, host_no);
      put<std::uint32_t>(rec, 8, sub_code);
    });
    return le<std::uint32_t>(r, 12);
  };
  EXPECT_EQ(reset(5, 1), 0u);
  EXPECT_EQ(reset(7, 5), 0u);
  // 0 and 6 lie on either side of the accepted codes used here, 1, 4 and 5.
  EXPECT_EQ(reset(6, 0), 12u) << "unknown sub-code";
  EXPECT_EQ(reset(6, 6), 12u);
  EXPECT_EQ(reset(8, 1), 1u) << "unknown host number";
  // The fourth value lets that many calls through first: one normal answer, then two busy ones,
  // then normal again.
  zvsim::Faults::set(Channel::fc, 27, {2, {}, {}, 1});
  EXPECT_EQ(reset(5, 4), 0u);
  EXPECT_EQ(reset(6, 4), 2u);
  EXPECT_EQ(reset(6, 4), 2u);
  EXPECT_EQ(reset(6, 4), 0u);
  // Of nine calls only the four with status 0 are listed. Refused and busy ones leave no trace,
  // unlike refused flash requests.
  EXPECT_EQ(zvsim::DriverLog::resets(),
            (std::vector<zvsim::ResetCall>{{5, 1}, {7, 5}, {5, 4}, {6, 4}}));
}

TEST_F(DriverWork, CapabilitiesAndRunningVersionsComeFromTheDescription) {
  FcSignature fs;
  CnaSignature cs;
  Opened fc(fs, Channel::fc), cna(cs, Channel::cna);
  // Offsets 12 and 20 go in with a sub-code 2 request and come back filled by sub-code 1. The 9 is
  // sent with each call, so a read that leaves the field alone would show it instead of 30.
  auto caps = [&](std::uint64_t host_no, std::uint32_t sub_code, std::uint64_t set = 0) {
    return fc.call(58, [=](Record& r) {
      put<std::uint64_t>(r, 0, host_no);
      put<std::uint32_t>(r, 8, sub_code);
      put<std::uint64_t>(r, 12, set);
      put<std::uint32_t>(r, 20, 9);
    });
  };
  Record r = caps(5, 1);
  EXPECT_EQ(le<std::uint32_t>(r, 44), 0u);
  EXPECT_EQ(le<std::uint64_t>(r, 12), 4u);
  EXPECT_EQ(le<std::uint32_t>(r, 20), 30u);
  r = caps(6, 1);
  EXPECT_EQ(le<std::uint64_t>(r, 12), 0u) << "a function without the capability";
  // The log below shows what this call carried in: 0x24 and the 9 from the helper.
  EXPECT_EQ(le<std::uint32_t>(caps(5, 2, 0x24), 44), 0u);
  // An unknown sub-code is refused and, as the three entries below show, not logged.
  EXPECT_EQ(le<std::uint32_t>(caps(5, 3), 44), 12u);
  EXPECT_EQ(zvsim::DriverLog::caps(),
            (std::vector<zvsim::CapsCall>{{5, 1, 4, 30}, {6, 1, 0, 0}, {5, 2, 0x24, 9}}));

  r = cna.call(17, with_host_no(7));
  EXPECT_EQ(le<std::uint32_t>(r, 88), 0u);
  EXPECT_EQ(le<std::uint16_t>(r, 16), 0x40);
  EXPECT_EQ(le<std::uint16_t>(r, 20), 1) << "running copy";
  EXPECT_EQ(le<std::uint16_t>(r, 22), 3);
  // Entries are 24 bytes long, at 16 and 40, with the version eight bytes into each. The three
  // parts of 1.2.3 are followed by a zero.
  EXPECT_EQ(bytes(r, 24, 4), (Record{1, 2, 3, 0}));
  EXPECT_EQ(le<std::uint16_t>(r, 40), 0x45);
  EXPECT_EQ(bytes(r, 48, 3), (Record{4, 5, 6}));
  // Host number 1 names no port, so this channel reports status 1 in the record while the
  // invocation itself succeeds.
  EXPECT_EQ(le<std::uint32_t>(cna.call(17, with_host_no(1)), 88), 1u);
}

}  // namespace
