// Status texts: every code's text exactly, and the formatted answers for
// codes outside the vocabulary.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <string>

#include "sdmgt.h"

namespace {

// One expected pair. The codes are written as plain numbers and not through the SDMGT_ names, so
// changing a constant's value in the header cannot quietly change the expectation with it. The
// numbering has holes: 0x2000009F is followed by 0x20000100, and 0x20000119 by 0x20000120, so the
// next code in the list is not always the previous one plus one.
struct Row {
  SDMGT_STATUS code;
  // Compared character by character, including case, spaces and full stops. The texts of
  // 0x20000081 and 0x20000082 differ only in the capital C of the last word, and the one of
  // 0x20000131 has two spaces before flash. Tidying such a text here or in the library makes the
  // test fail.
  const char* text;
};

// What users see; a changed text breaks scripts that match on it.
const Row kExpected[] = {
    {0x20000002, "Invalid command code"},
    {0x20000003, "Invalid version level"},
    {0x20000004, "Logical error"},
    {0x20000005, "Invalid IU size"},
    {0x20000006, "Logical busy"},
    {0x20000007, "Protocol error"},
    {0x20000008, "(09h) No Additional Explanation"},
    {0x20000009, "IE List Not Available"},
    {0x2000000A, "IE Type Not Available"},
    {0x2000000B, "Domain ID Not Available"},
    {0x2000000C, "In-Band Management Address Not Available"},
    {0x2000000E, "Logical IE Name Not Available"},
    {0x2000000F, "Management Address List Not Available"},
    {0x20000010, "IE Attributes List Not Available"},
    {0x20000011, "Port List Not Available"},
    {0x20000012, "Port Type Not Available"},
    {0x20000013, "Physical Port ID Not Available"},
    {0x20000014, "Logical Port Name Not Available"},
    {0x20000015, "Attached Port Name List Not Available"},
    {0x20000016, "Port Attributes List Not Available"},
    {0x20000017, "Port State Not Available"},
    {0x20000018, "Unable to Set Logical IE Name"},
    {0x20000019, "Unable to Set Logical Port Name"},
    {0x2000001A, "Authentication Exception"},
    {0x2000001B, "Error: Reserved code"},
    {0x2000001C, "Command not supported"},
    {0x2000001D, "Vendor unique error"},
    {0x2000001E, "Management Server reserved error"},
    {0x2000001F, "Specified buffer is not big enough to hold all the data"},
    {0x20000020, "Port Identifier not registered"},
    {0x20000021, "Port Name not registered"},
    {0x20000022, "Node Name not registered"},
    {0x20000023, "Class of Service not registered"},
    {0x20000024, "IP Address (Node) not registered"},
    {0x20000025, "Initial Process Associator not registered"},
    {0x20000027, "Symbolic Port Name not registered"},
    {0x20000028, "Symbolic Node Name not registered"},
    {0x20000029, "Port Type not registered"},
    {0x2000002A, "IP Address (Port) not registered"},
    {0x2000002C, "Hard Address not registered"},
    {0x2000002D, "Access Denied"},
    {0x2000002E, "Unacceptable Port Identifier"},
    {0x2000002F, "Database Empty"},
    {0x20000030, "No object registered in the specified scope"},
    {0x20000031, "Adapter Port's IPv4 address is not active, therefore cannot set iSNS IPv4 configuration."},
    {0x20000032, "None of the Adapter Port's IPv6 addresses are active, therefore cannot set iSNS IPv6 configuration."},
    {0x20000033, "Specified iSNS IPv4 Address is not valid."},
    {0x20000040, "SCSI check condition"},
    {0x20000041, "SCSI condition Met"},
    {0x20000042, "SCSI busy"},
    {0x20000043, "SCSI intermediate"},
    {0x20000044, "SCSI intermediate condition met"},
    {0x20000045, "SCSI reservation conflict"},
    {0x20000046, "SCSI command terminated"},
    {0x20000047, "SCSI queue full"},
    {0x20000064, "Invalid parameter"},
    {0x20000065, "Handle to HBA device is invalid"},
    {0x20000066, "Command not supported"},
    {0x20000067, "Device is busy"},
    {0x20000068, "Request pending"},
    {0x20000069, "Request suspended"},
    {0x2000006A, "Request retry pending"},
    {0x2000006B, "Data overrun"},
    {0x2000006C, "Data underrun"},
    {0x2000006D, "Device not found"},
    {0x2000006E, "Copy memory failed"},
    {0x2000006F, "Firmware mailbox failed"},
    {0x20000070, "Invalid command sub-code"},
    {0x20000071, "Incompatible version found between application and driver"},
    {0x20000072, "Specified response buffer is too small"},
    {0x20000073, "Invalid request, unsupported IOCTL"},
    {0x20000074, "Driver is out of memory to support this call"},
    {0x20000075, "Driver returns an unknown error"},
    {0x20000076, "Registry contains invalid information"},
    {0x20000077, "Data returned has been built by the API"},
    {0x20000078, "An error occurred during a file access operation"},
    {0x20000079, "Device is not ready for commands"},
    {0x2000007A, "Device is OFF-LINE"},
    {0x2000007B, "HBA is not ready for commands"},
    {0x2000007C, "HBA I/O queue is full"},
    {0x2000007D, "Driver returns an unknown detail error"},
    {0x2000007E, "The CHAP table needs conversion to the new format"},
    {0x2000007F, "This rARADAD function is not supported for this OS"},
    {0x20000080, "Unknown failure occurred during get passthru"},
    {0x20000081, "Unused Error Code"},
    {0x20000082, "Unused Error code"},
    {0x20000083, "DDB logout failed"},
    {0x20000084, "Saving of the DDB to Flash failed"},
    {0x20000085, "Saving of the DDB to RAM and Flash failed"},
    {0x20000086, "Saving of the DDB to RAM failed"},
    {0x20000087, "DDB logout attempt failed"},
    {0x20000088, "Cannot reserve mutex"},
    {0x20000089, "Invalid Init FW Data"},
    {0x2000008A, "Unknown Security Error"},
    {0x2000008B, "Invalid Security Request"},
    {0x2000008C, "Security Persist Error"},
    {0x2000008D, "Wrong Image type"},
    {0x2000008E, "Bootcode Image is not currently loaded"},
    {0x2000008F, "Bad Bootcode checksum"},
    {0x20000090, "Create shared memory failed"},
    {0x20000091, "AEN retrieval not enabled"},
    {0x20000092, "Create mutex failed"},
    {0x20000093, "Poll thread already active"},
    {0x20000094, "Could not create thread"},
    {0x20000095, "Queue Adjusted"},
    {0x20000096, "Bad filename"},
    {0x20000097, "Wrong bootcode image type"},
    {0x20000098, "Max rARADAD instances exceeded"},
    {0x20000099, "AENs are all ready enabled"},
    {0x2000009A, "Another instance of rARADAD has created a shared memory area that is incompatible with this version"},
    {0x2000009B, "Feature not supported on this HBA model"},
    {0x2000009C, "Feature not supported on this firmware version"},
    {0x2000009D, "Feature not supported by this driver version"},
    {0x2000009E, "There is no valid core dump available"},
    {0x2000009F, "The core dump available occurred earlier than valid date requested"},
    {0x20000100, "Buffer too small for core dump header"},
    {0x20000101, "No crash record is currently available"},
    {0x20000102, "The ioctl call failed"},
    {0x20000103, "The driver returned an unknown error code"},
    {0x20000104, "AENs are not currently enabled"},
    {0x20000105, "iSNS Service is not currently enabled."},
    {0x20000106, "iSNS Targets error."},
    {0x20000107, "VPD is corrupted."},
    {0x20000108, "Bad checksum in VPD"},
    {0x20000110, "Flash Update Error - unknown"},
    {0x20000111, "Flash Update Error - unknown device"},
    {0x20000112, "Flash Update Error - unknown chip"},
    {0x20000113, "Flash Update Error - memory allocation"},
    {0x20000114, "Flash Update Error - incorrect flash image"},
    {0x20000115, "Flash Update Error - ILT signature mismatch"},
    {0x20000116, "Flash Update Error - invalid data signature"},
    {0x20000117, "Flash Update Error - error modifying flash image"},
    {0x20000118, "Flash Update Error - flash image failed validation"},
    {0x20000119, "Flash Update Error - issue updating boot code"},
    {0x20000120, "Flash Update Error - issue updating pegtune region"},
    {0x20000121, "Flash Update warning - flash updated but not activated"},
    {0x20000122, "Flash Update Error - corrupted VPD"},
    {0x20000123, "Flash Update Error - blank VPD"},
    {0x20000124, "Flash Update Error - invalid VPD"},
    {0x20000125, "Flash Update Error - unable to read VPD"},
    {0x20000126, "Flash Update Error - invalid VPD checksum"},
    {0x20000127, "Flash Update Error - unable to ready card FLT"},
    {0x20000128, "Flash Update Error - unable to update boot code flash region"},
    {0x20000129, "Flash Update Error - unable to update CRBINIT flash region"},
    {0x20000130, "Flash Update Error - unable to update NIC boot flash region"},
    {0x20000131, "Flash Update Error - unable to update iSCSI boot  flash region"},
    {0x20000132, "Flash Update Error - unable to update FCoE boot flash region"},
    {0x20000133, "Flash Update Error - unable to update firmware flash region"},
    {0x20000134, "Flash Update Error - flash file ILT section is not valid"},
    {0x20000135, "Flash Update Error - flash file not valid for card's chip version"},
    {0x20000136, "Flash Update Library Error - Invalid input parameter"},
    {0x20000137, "Flash Update Library Error - Flash region not found on card"},
    {0x20000138, "Flash Update Library Error - Error updating FC boot code region"},
    {0x20000139, "Flash Update Library Error - Error updating FC firmware region"},
    {0x20000140, "Flash Update Library Error - Error updating FCoE firmware region"},
    {0x20000141, "Flash Update Library Error - Error validating boot code"},
    {0x20000142, "Flash Update Library Error - Error updating VPD region"},
    {0x20000143, "Flash Update Error - unable to update Minidump Template flash region"},
    {0x20000144, "Flash Update Error - unable to update Reset Sequence flash region"},
    {0x20000145, "Flash Update Library Error - Error validating card's flash to reference buffer/file"},
    {0x20000146, "Flash Update Library Error - Error reading card's flash memory"},
    {0x20000200, "The requested feature is disabled"},
};

TEST(StatusTexts, EveryCodeHasItsExactText) {
  // EXPECT_STREQ compares the characters and not the pointers, so it does not matter where the
  // returned text is stored. The loop goes on after a mismatch and prints the code in hex, so one
  // run lists every text that changed.
  for (const Row& r : kExpected) EXPECT_STREQ(SDGetErrorStringiSCSI(r.code), r.text) << std::hex << r.code;
}

// Checks the table itself and not the lookup. A new code needs a row both in the library's table
// and in kExpected, because the two sizes must agree. The codes are not matched against kExpected
// here; the test above does that by asking for each code's text.
TEST(StatusTexts, TheTableHoldsEachCodeOnceAndNothingElse) {
  std::size_t n = 0;
  const isdm::StatusText* table = isdm::status_table(&n);
  // This has to stop the test on failure. kExpected is not empty, so once the sizes agree the
  // table has at least one entry, and reading table[0] at the end is within range.
  ASSERT_EQ(n, sizeof kExpected / sizeof kExpected[0]);
  std::set<SDMGT_STATUS> seen;
  // insert() returns a pair whose second member is false when the code was already in the set. A
  // code entered twice therefore fails at its second entry, and the message names it. The set also
  // makes the check independent of the table's order.
  for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(seen.insert(table[i].code).second) << std::hex << table[i].code;
  // Only the first entry's name and place are fixed. Its code in kExpected is 0x20000002, so
  // sorting the table differently would fail here even though each lookup still gave the right
  // text.
  EXPECT_STREQ(table[0].name, "SDMGT_MS_INVALID_COMMAND_CODE");
}

// Three kinds of answer are covered: zero has a fixed word, and the rest get one of two formatted
// texts. Among these cases, nonzero codes without the bit 0x20000000 get the system error form,
// with a leading space and bare hex digits, while codes with that bit get the unknown form, with
// 0x and lowercase digits. 0xFFFFFFFF has the bit set and so belongs to the second group.
TEST(StatusTexts, CodesOutsideTheTable) {
  // The values are picked for their edges. 5 reads the same in decimal and hex, so 0x40000066 is
  // what shows that the number is printed in hex. Its low part 0x66 matches the table's
  // 0x20000066, yet it must not borrow that text. 0x2000000D and 0x20000109 fall into holes
  // between listed codes, and 0x20000000 and 0x20000001 lie just below the first one.
  struct Case {
    SDMGT_STATUS code;
    const char* text;
  } cases[] = {
      {0, "None"},
      {5, " System Error! Error Code: 5"},
      {0x40000066, " System Error! Error Code: 40000066"},
      {0x40000064, " System Error! Error Code: 40000064"},
      {0x2000000D, "...Unknown 0x2000000d..."},
      {0x20000109, "...Unknown 0x20000109..."},
      {0x20000000, "...Unknown 0x20000000..."},
      {0x20000001, "...Unknown 0x20000001..."},
      {0xFFFFFFFF, "...Unknown 0xffffffff..."},
  };
  // Each text is compared before the next one is requested, so the loop does not rely on an
  // earlier formatted text surviving a later call on the same thread.
  for (const Case& c : cases) EXPECT_STREQ(SDGetErrorStringiSCSI(c.code), c.text) << std::hex << c.code;
}

TEST(StatusTexts, SharedTextsAndAliases) {
  // Two separate codes, 0x2000001C and 0x20000066, have this same text in the list above, so a
  // script cannot tell them apart by text alone. Comparing the two answers with each other keeps
  // them equal if the wording is ever changed.
  EXPECT_STREQ(SDGetErrorStringiSCSI(SDMGT_COMMAND_NOT_SUPPORTED), SDGetErrorStringiSCSI(SDMGT_MS_COMMAND_NOT_SUPPORT));
  // Both names stand for one number. Code that receives it cannot tell which was meant, and a
  // switch that listed both as cases would not compile.
  EXPECT_EQ(SDMGT_FAILED, SDMGT_SETDDB_LOGO_FLASHFAIL);
  // Ties the constant's name to its text. The long list uses bare numbers, so it would not notice
  // this name being given another listed code.
  EXPECT_STREQ(SDGetErrorStringiSCSI(SDMGT_CANNOT_RESERVE_MUTEX), "Cannot reserve mutex");
}

// A formatted text stays what it was while another thread asks for another.
TEST(StatusTexts, FormattedTextsArePerThread) {
  // The returned pointer is kept without copying the text, which is the point of the test: the
  // characters behind it must still be the same after another thread has made its own call. Code 5
  // is used because it is not in the table and its text has to be formatted.
  const char* mine = SDGetErrorStringiSCSI(5);
  std::string other;
  // The second thread copies its text into a std::string while it is still running, since storage
  // that belongs to a thread ends with it and a bare pointer could dangle after the join. It asks
  // for 6, so the two texts differ in their last character.
  std::thread t([&] { other = SDGetErrorStringiSCSI(6); });
  // The join makes sure the other call has finished before either text is checked, and it makes
  // reading other free of a data race.
  t.join();
  // With one buffer shared by all threads this would now end in 6. The test says nothing about two
  // calls on the same thread.
  EXPECT_STREQ(mine, " System Error! Error Code: 5");
  EXPECT_EQ(other, " System Error! Error Code: 6");
}

}  // namespace
