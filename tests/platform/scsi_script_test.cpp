// The targets' SCSI responder beyond the common commands: the serial number
// and device identification pages of INQUIRY, a LUN's scripted sense
// sequence (held across processes), and a target whose pass-through
// requests answer a driver status.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "target_records.h"
#include "tempdir.h"
#include "zvsim/driver.h"
#include "zvsim/fixtures.h"

namespace {

using namespace zvsim::fixtures;
using R = zvsim::rec::ScsiPassThru;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kHostNo = 30;
const char kTargetWwnn[] = "20:00:02:5a:1e:30:00:00";
// Must stay equal to the wwpn bytes in send(), which address this port. Its last four bytes,
// 1e:30:00:07, also appear in the made-up serial expected for LUN 1.
const char kTargetWwpn[] = "21:00:02:5a:1e:30:00:07";

// What the tests read back from one request. sense stays empty unless status is 15, and then holds
// three bytes even if they are all zero.
struct Reply {
  std::uint32_t status = 0;
  std::uint8_t scsi_status = 0;
  Bytes data;
  Bytes sense;  // key, asc, ascq
};

// Fills a zeroed pass-through record field by field, runs it through the driver, and reads the
// answer out of the same buffer. want is the data length offered to the driver; the allocation
// length inside the CDB is separate.
Reply send(std::vector<std::uint8_t> cdb, std::uint16_t lun = 0, std::uint32_t want = 255) {
  Bytes record(sizeof(R), 0);
  // Copying by offset avoids treating the byte buffer as an R, so alignment does not matter.
  auto put = [&record](std::size_t at, const void* v, std::size_t n) { std::memcpy(record.data() + at, v, n); };
  put(offsetof(R, host_no), &kHostNo, 8);
  const std::uint32_t by_name = 1;
  put(offsetof(R, sub_code), &by_name, 4);
  const std::uint8_t wwpn[8] = {0x21, 0, 0x02, 0x5a, 0x1e, 0x30, 0, 0x07};
  put(offsetof(R, fc_wwpn), wwpn, 8);
  put(offsetof(R, fc_lun), &lun, 2);
  record[offsetof(R, direction)] = 1;
  record[offsetof(R, cdb_length)] = static_cast<std::uint8_t>(cdb.size());
  put(offsetof(R, cdb), cdb.data(), cdb.size());
  const std::uint16_t sense_len = 18;
  put(offsetof(R, sense_length), &sense_len, 2);
  put(offsetof(R, length), &want, 4);
  // Zero here only says that the driver took the call; the SCSI outcome is in the record. An
  // ASSERT cannot be used, since this function returns a value.
  EXPECT_EQ(zvsim::invoke(zvsim::Channel::fc, 30, record, true), 0u);
  Reply r;
  std::memcpy(&r.status, record.data() + offsetof(R, status), 4);
  std::uint32_t detail = 0, n = 0;
  std::memcpy(&detail, record.data() + offsetof(R, detail_status), 4);
  // length works both ways: it went in as want and comes back as the number of data bytes to copy.
  std::memcpy(&n, record.data() + offsetof(R, length), 4);
  r.scsi_status = static_cast<std::uint8_t>(detail);
  r.data.assign(record.begin() + offsetof(R, data), record.begin() + offsetof(R, data) + n);
  // In fixed-format sense data the key is in byte 2, the ASC in byte 12 and the ASCQ in byte 13.
  if (r.status == 15) r.sense = {record[offsetof(R, sense) + 2], record[offsetof(R, sense) + 12], record[offsetof(R, sense) + 13]};
  return r;
}

// The 0x01 in byte 1 is the EVPD bit, which makes byte 2 a page code; byte 4 allows 255 bytes of
// answer.
Bytes inquiry_page(std::uint8_t page) { return send({0x12, 0x01, page, 0, 255, 0}).data; }

// One FC port sees one target with two LUNs. Only LUN 0 has a serial and a sense sequence, so LUN
// 1 shows the behaviour without them.
class ScsiScript : public testing::Test {
 protected:
  void SetUp() override {
    HostDescription d;
    d.add(Adapter("SN-S", "ZV2562").device(0x2532).pci("0000:21:00").add(
        Function::fc("s0", "20:00:02:5a:1e:00:09:00", "21:00:02:5a:1e:00:09:00")));
    d.fc_port("s0", kHostNo);
    RemotePort target(kTargetWwnn, kTargetWwpn);
    Lun scripted(0);
    scripted.names("ORVEX", "VAULT 4000", "2.10").blocks(1024);
    scripted.set("serial", "OV4K-0001");
    // Three steps, taken one per TEST UNIT READY: sense 2/4/1, then 6/0x29 whose missing ascq
    // reads as 0, then a bare busy status without sense.
    scripted.set("sense_sequence", Json::array({{{"sense_key", 2}, {"asc", 4}, {"ascq", 1}},
                                                {{"sense_key", 6}, {"asc", 0x29}},
                                                {{"status", 8}}}));
    target.add(scripted).add(Lun(1).names("ORVEX", "VAULT 4000", "2.10").blocks(1024));
    d.remote_port(0, target);
    host_.emplace(d, dir_.file("host.json"));
  }
  zvtest::TempDir dir_{"scsiscript"};
  // Declared after dir_, whose path it needs, and before host_. Destruction runs the other way, so
  // the host goes first and the directory last.
  ScopedEnv state_{"ZV_SIM_STATE", dir_.file("state")};
  std::optional<ScopedHost> host_;
};

TEST_F(ScsiScript, InquiryPagesNameTheUnitAndItsPort) {
  EXPECT_EQ(inquiry_page(0x00), (Bytes{0, 0x00, 0, 3, 0x00, 0x80, 0x83}));
  const Bytes serial = inquiry_page(0x80);
  ASSERT_GE(serial.size(), 4u);
  EXPECT_EQ(std::string(serial.begin() + 4, serial.end()), "OV4K-0001");
  EXPECT_EQ(serial[3], 9) << "page length";
  const Bytes made = send({0x12, 0x01, 0x80, 0, 255, 0}, 1).data;
  // LUN 1 has no serial of its own: the port name's last four bytes, a dash and the LUN number
  // give 1e300007-1.
  EXPECT_EQ(std::string(made.begin() + 4, made.end()), "1e300007-1") << "a serial made from the names";

  const Bytes id = inquiry_page(0x83);
  // A 4-byte header and two designators of 4 + 8 bytes make 28; the page length in byte 3 leaves
  // out the header, hence 24.
  ASSERT_EQ(id.size(), 4u + 2 * 12);
  EXPECT_EQ(id[3], 24);
  // The LUN's designator (association 0) and the target port's (1), both NAA 5.
  EXPECT_EQ(Bytes(id.begin() + 4, id.begin() + 8), (Bytes{0x01, 0x03, 0, 8}));
  EXPECT_EQ(id[8] >> 4, 5);
  // The second designator starts at 4 + 12 = 16. In 0x13 the 1 is the association and the 3 the
  // NAA type.
  EXPECT_EQ(Bytes(id.begin() + 16, id.begin() + 20), (Bytes{0x01, 0x13, 0, 8}));
  const Bytes other = send({0x12, 0x01, 0x83, 0, 255, 0}, 1).data;
  ASSERT_EQ(other.size(), id.size());
  EXPECT_NE(Bytes(id.begin() + 8, id.begin() + 16), Bytes(other.begin() + 8, other.begin() + 16)) << "each LUN its own";
  EXPECT_EQ(Bytes(id.begin() + 20, id.end()), Bytes(other.begin() + 20, other.end())) << "one target port";

  const Reply unknown = send({0x12, 0x01, 0xB0, 0, 255, 0});
  EXPECT_EQ(unknown.scsi_status, 2);
  EXPECT_EQ(unknown.sense, (Bytes{5, 0x24, 0})) << "an unknown page: invalid field";
  // The whole page would be 4 + 9 = 13 bytes.
  EXPECT_EQ(send({0x12, 0x01, 0x80, 0, 6, 0}).data.size(), 6u) << "cut to the allocation length";
}

TEST_F(ScsiScript, ASenseSequenceRunsOnceAcrossProcesses) {
  const std::vector<std::uint8_t> tur = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(send({0x12, 0, 0, 0, 36, 0}).status, 0u) << "INQUIRY is not held up";
  const Reply first = send(tur);
  EXPECT_EQ(first.scsi_status, 2);
  EXPECT_EQ(first.sense, (Bytes{2, 4, 1})) << "not ready, becoming ready";
  // The next step is taken by another process.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const Reply r = send(tur);
    // _exit keeps the child from running the fixture's destructors and the rest of the test
    // program. The result travels as the exit status, because a failed expectation in the child
    // would not reach the parent.
    _exit(r.scsi_status == 2 && r.sense == Bytes{6, 0x29, 0} ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unit attention in the other process";
  // Gets the third step only because the child's step was recorded outside its own memory;
  // otherwise the parent would see 6/0x29 here.
  const Reply busy = send(tur);
  EXPECT_EQ(busy.status, 15u);
  EXPECT_EQ(busy.scsi_status, 8) << "busy";
  EXPECT_EQ(busy.sense, (Bytes{0, 0, 0})) << "no sense with a busy status";
  EXPECT_EQ(send(tur).status, 0u) << "ready once the sequence is done";
  EXPECT_EQ(send(tur, 1).status, 0u) << "another LUN has none";
}

TEST(ScsiDriverStatus, APassThroughAnswersTheTargetsDriverStatus) {
  zvtest::TempDir dir("scsistatus");
  ScopedEnv state("ZV_SIM_STATE", dir.file("state"));
  HostDescription d;
  d.add(Adapter("SN-S", "ZV2562").device(0x2532).pci("0000:21:00").add(
      Function::fc("s0", "20:00:02:5a:1e:00:09:00", "21:00:02:5a:1e:00:09:00")));
  d.fc_port("s0", kHostNo);
  d.remote_port(0, RemotePort(kTargetWwnn, kTargetWwpn).add(Lun(0)).scsi("driver_status", 0x1C));
  ScopedHost host(d, dir.file("host.json"));
  const Reply r = send({0x00, 0, 0, 0, 0, 0});
  // The configured value comes back unchanged in the record's status, while the driver call
  // checked in send() still returns 0.
  EXPECT_EQ(r.status, 0x1Cu);
}

}  // namespace
