// The switch library's services: name arithmetic, strict parsers, bounded
// copies and hexadecimal text, text-slot lists, containers, the XML element
// reader and writer, and the settings file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tempdir.h"
#include "zsw_lib.h"
#include "zsw_trace.h"
#include "zv/paths.h"

namespace {

using Wwn = std::array<std::uint8_t, 8>;

TEST(SwitchLib, VersionAndMemory) {
  ZSW_STRING_T version;
  EXPECT_EQ(zsw_libGetVersion(version), ZSW_SUCCESS);
  EXPECT_STREQ(version, "02.05.10");
  EXPECT_EQ(zsw_libGetVersion(nullptr), ZSW_ERR_INVALID_PARAMETER);
  void* buffer = nullptr;
  ASSERT_EQ(zsw_libAllocMem(&buffer, 16), ZSW_SUCCESS);
  std::memset(buffer, 'x', 16);
  // Called with a buffer already held, the function grows it like realloc: the 16 bytes written
  // above must survive. The first call therefore needs a null pointer, not an uninitialised one.
  ASSERT_EQ(zsw_libAllocMem(&buffer, 64), ZSW_SUCCESS);
  EXPECT_EQ(static_cast<char*>(buffer)[15], 'x');
  // A growth that cannot be had keeps the old buffer.
  void* kept = buffer;
  // Half the range of size_t, more than an allocator can give, so the failure path is certain.
  EXPECT_EQ(zsw_libAllocMem(&buffer, static_cast<std::size_t>(-1) / 2), ZSW_ERR_MEMORY_ALLOC_ERROR);
  EXPECT_EQ(buffer, kept);
  EXPECT_EQ(zsw_libFreeMemory(buffer), ZSW_SUCCESS);
  EXPECT_EQ(zsw_libFreeMemory(nullptr), ZSW_SUCCESS);
}

TEST(SwitchLib, NodeAndPortNames) {
  struct Row {
    Wwn port;
    Wwn node;
    int number;
  };
  // The first byte picks the layout. With 0x2x the port number is byte 1: 20 05 gives port 5 and a
  // node starting 10 00. With 0x30 it is twelve bits, byte 2 and the high half of byte 3: 02 A0
  // gives 0x02A, FF F3 gives 0xFFF, or 4095, and the 3 stays in the node name. Byte 1 of that
  // layout is dropped.
  const Row to_node[] = {
      {{0x21, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55}, {0x10, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55}, 0},
      {{0x20, 0x05, 0, 0x11, 0x22, 0x33, 0x44, 0x55}, {0x10, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55}, 5},
      {{0x30, 0, 0x02, 0xA0, 0, 0, 0, 0x01}, {0x50, 0, 0, 0, 0, 0, 0, 0x01}, 0x2A},
      {{0x30, 0x77, 0xFF, 0xF3, 1, 2, 3, 4}, {0x50, 0, 0, 0x03, 1, 2, 3, 4}, 4095},
  };
  for (const Row& r : to_node) {
    Wwn node{};
    int number = -1;
    EXPECT_EQ(zsw_libCalcNodeNameFromPortName(r.port.data(), node.data(), &number), ZSW_SUCCESS);
    EXPECT_EQ(node, r.node);
    EXPECT_EQ(number, r.number);
  }
  // Filled with other values so that the zeros expected after the failure can only come from the
  // call.
  Wwn node{1, 1, 1, 1, 1, 1, 1, 1};
  int number = 9;
  const Wwn odd{0x60, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(zsw_libCalcNodeNameFromPortName(odd.data(), node.data(), &number), ZSW_ERR_FAILED);
  EXPECT_EQ(node, Wwn{});
  EXPECT_EQ(number, 0);

  struct Back {
    Wwn node;
    int number;
    Wwn port;
  };
  // The way back. A node starting 0x10 takes the port number in byte 1. One starting 0x50 takes it
  // across bytes 2 and 3: 0x2A becomes 02 A0, replacing what the node name held there. 0xFF is the
  // largest number accepted.
  const Back to_port[] = {
      {{0x10, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55}, 7, {0x20, 0x07, 0, 0x11, 0x22, 0x33, 0x44, 0x55}},
      {{0x50, 0x01, 0x12, 0x30, 0, 0, 0, 0x01}, 0x2A, {0x30, 0, 0x02, 0xA0, 0, 0, 0, 0x01}},
      {{0x10, 0, 0, 1, 2, 3, 4, 5}, 0xFF, {0x20, 0xFF, 0, 1, 2, 3, 4, 5}},
  };
  for (const Back& r : to_port) {
    Wwn port{};
    EXPECT_EQ(zsw_libCalcPortNameFromNodeName(r.node.data(), r.number, port.data()), ZSW_SUCCESS);
    EXPECT_EQ(port, r.port);
  }
  // A port beyond the byte both formats hold would name another port.
  for (int number : {0x1FF, 0x100, -1}) {
    Wwn port{9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(zsw_libCalcPortNameFromNodeName(to_port[0].node.data(), number, port.data()), ZSW_ERR_INVALID_VALUE);
    // A bad number leaves the output as it was, unlike a bad node name below, which clears it.
    EXPECT_EQ(port, (Wwn{9, 9, 9, 9, 9, 9, 9, 9})) << number;
  }
  Wwn port{9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(zsw_libCalcPortNameFromNodeName(odd.data(), 1, port.data()), ZSW_ERR_INVALID_WWN);
  EXPECT_EQ(port, Wwn{});
}

TEST(SwitchLib, CompanyIdentifiers) {
  // With a first byte of 0x20 the company identifier is bytes 2 to 4: 00 E5 A0.
  const Wwn ieee{0x20, 0x00, 0x00, 0xE5, 0xA0, 1, 2, 3};
  // With 0x5 in the top half of the first byte the identifier starts half a byte later: 0, 0E, 5A
  // and the 1 of 0x10 join to 00E5A1.
  const Wwn registered{0x50, 0x0E, 0x5A, 0x10, 0, 0, 0, 0};
  // A first half-byte of 6 is neither layout and gives 0, although the other digits match the name
  // above.
  const Wwn other{0x60, 0x0E, 0x5A, 0x10, 0, 0, 0, 0};
  EXPECT_EQ(zsw_CalcCompanyID(ieee.data()), 0x00E5A0);
  EXPECT_EQ(zsw_CalcCompanyID(registered.data()), 0x00E5A1);
  EXPECT_EQ(zsw_CalcCompanyID(other.data()), 0);
  EXPECT_EQ(zsw_IsZelvorSwitch(ieee.data()), ZSW_TRUE);
  EXPECT_EQ(zsw_IsZelvorSwitch(registered.data()), ZSW_TRUE);
  const Wwn foreign{0x20, 0x00, 0x00, 0x12, 0x34, 0x56, 0, 0};
  EXPECT_EQ(zsw_IsZelvorSwitch(foreign.data()), ZSW_FALSE);
}

TEST(SwitchLib, StrictNumberParsers) {
  struct Row {
    const char* text;
    std::int32_t want;
  };
  // The fallback -7 differs from every value parsed here, so it shows a refusal plainly. A 0x
  // prefix means hexadecimal and a leading 0 octal, so 010 is 8. Trailing letters, no digits at
  // all, or a value one past INT32_MAX refuse the whole text and not just its tail.
  const Row signed_rows[] = {{"0x10", 16}, {"010", 8}, {"-42", -42}, {"12abc", -7}, {"", -7},
                             {"2147483648", -7}, {"-2147483648", INT32_MIN}, {"0x", -7}};
  for (const Row& r : signed_rows) EXPECT_EQ(zsw_libStrToInt32(r.text, -7), r.want) << r.text;
  EXPECT_EQ(zsw_libStrToInt32(nullptr, -7), -7);
  EXPECT_EQ(zsw_libStrToUInt32("4294967295", 3), 4294967295u);
  EXPECT_EQ(zsw_libStrToUInt32("4294967296", 3), 3u);
  // The C library's strtoul would accept the minus sign and wrap to a huge number; here it counts
  // as an error.
  EXPECT_EQ(zsw_libStrToUInt32("-1", 3), 3u);
  EXPECT_EQ(zsw_libStrToUInt32("0xFFx", 3), 3u);
  EXPECT_DOUBLE_EQ(zsw_libStrToFloat("2.5", 1.0), 2.5);
  EXPECT_DOUBLE_EQ(zsw_libStrToFloat("2.5x", 1.0), 1.0);
  EXPECT_DOUBLE_EQ(zsw_libStrToFloat("", 1.0), 1.0);
  EXPECT_DOUBLE_EQ(zsw_libStrToFloat(nullptr, 1.0), 1.0);
  EXPECT_EQ(zsw_libFlipInt(0x11223344u), 0x44332211u);
}

TEST(SwitchLib, BoundedCopiesAndHexText) {
  char dst[8];
  std::memset(dst, 'z', sizeof dst);
  // The size includes the terminator, so a size of 1 leaves room for that alone and the next byte
  // stays untouched.
  zsw_charcpy(dst, 1, "abc", 3);
  EXPECT_EQ(dst[0], '\0');
  EXPECT_EQ(dst[1], 'z');
  zsw_charcpy(dst, 4, "abcdef", 6);
  EXPECT_STREQ(dst, "abc");
  // Here the source length is the limit: two characters are taken although more would fit.
  zsw_charcpy(dst, 8, "abcdef", 2);
  EXPECT_STREQ(dst, "ab");
  EXPECT_EQ(zsw_charcpy(nullptr, 4, "a", 1), nullptr);

  const std::uint8_t bytes[] = {0x0A, 0xFF, 0x10};
  // Two digits for each of the three bytes, and the terminator.
  char hex[7];
  zsw_ByteToStr(hex, bytes, 3);
  EXPECT_STREQ(hex, "0AFF10");

  // A 40-digit text into an 8-byte name: the bytes after it stay untouched.
  std::uint8_t target[12];
  std::memset(target, 0xEE, sizeof target);
  const std::string digits(40, 'a');
  // The last argument caps the bytes written, whatever the text's length; the result is the number
  // written. The four spare bytes of the array show any overrun.
  EXPECT_EQ(zsw_StrToByte(target, digits.c_str(), 40, 8), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(target[i], 0xAA);
  for (int i = 8; i < 12; ++i) EXPECT_EQ(target[i], 0xEE);
  // Only whole valid pairs count: 12 is converted and G ends the parse. In the next line the
  // single 3 is left over.
  EXPECT_EQ(zsw_StrToByte(target, "12G4", 4, 8), 1);
  EXPECT_EQ(zsw_StrToByte(target, "123", 3, 8), 1);
}

TEST(SwitchLib, TextSlotLists) {
  // The list is one block of 16-byte slots that starts as null. The slot size is not stored with
  // it, so every call must be given the same one.
  char* list = nullptr;
  int count = 0;
  ASSERT_EQ(zsw_libAddStringToList("alpha", 16, &list, &count), ZSW_SUCCESS);
  ASSERT_EQ(zsw_libAddStringToList("a text longer than its slot", 16, &list, &count), ZSW_SUCCESS);
  ASSERT_EQ(zsw_StringlistAdd(&list, &count, "gamma", 16), 1);
  // A text already present is reported as success but not added again, which is why the count
  // stays at 3.
  EXPECT_EQ(zsw_StringlistAdd(&list, &count, "alpha", 16), 1);
  EXPECT_EQ(count, 3);
  // The second slot starts at byte 16 and holds 15 characters and the terminator.
  EXPECT_STREQ(list + 16, "a text longer t");
  EXPECT_EQ(zsw_libFindStringInList("gamma", 16, list, count), 2);
  // The whole text must match; a beginning is not enough.
  EXPECT_EQ(zsw_libFindStringInList("gam", 16, list, count), -1);
  EXPECT_EQ(zsw_libFindStringInList("gamma", 16, nullptr, count), -1);
  EXPECT_EQ(zsw_StringListFind(list, count, "alpha", 16), list);
  // Three entries have the indexes 0 to 2, so 3 is the first one out of range.
  EXPECT_EQ(zsw_libDelStringFromList(3, 16, &list, &count), ZSW_ERR_INVALID_PARAMETER);
  ASSERT_EQ(zsw_libDelStringFromList(0, 16, &list, &count), ZSW_SUCCESS);
  EXPECT_EQ(count, 2);
  // Later slots move down to close the gap, so indexes kept from before a removal are stale.
  EXPECT_STREQ(list + 16, "gamma");
  ASSERT_EQ(zsw_libDelStringFromList(1, 16, &list, &count), ZSW_SUCCESS);
  ASSERT_EQ(zsw_libDelStringFromList(0, 16, &list, &count), ZSW_SUCCESS);
  EXPECT_EQ(count, 0);
  // Removing the last entry also releases the block and clears the pointer, so no free is due
  // here.
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(zsw_libDelStringFromList(0, 16, &list, &count), ZSW_ERR_INVALID_PARAMETER);
}

// The order the finders of both containers use: the stored item first, the wanted one second, and
// 0 for a match.
int compare_text(const void* item, const void* wanted) {
  return std::strcmp(static_cast<const char*>(item), static_cast<const char*>(wanted));
}

// The containers release their items, so these must come from the heap; a string literal could not
// be freed.
char* dup(const char* text) { return strdup(text); }

TEST(SwitchContainers, FifoDropsItsOldestWhenFull) {
  ZSW_FIFOSTACK_T* queue = nullptr;
  ASSERT_EQ(zsw_FIFOCreate(&queue, 2), 1);
  for (const char* t : {"a", "b", "c"}) ASSERT_EQ(zsw_FIFOPush(queue, dup(t)), 1);  // a is released (leak check)
  EXPECT_EQ(queue->reccount, 2);
  // The third push found the queue full and dropped a, so 0 here means absent and 1 in the next
  // line means found.
  EXPECT_EQ(zsw_FIFOFind(queue, compare_text, "a"), 0);
  EXPECT_EQ(zsw_FIFOFind(queue, compare_text, "c"), 1);
  void* data = nullptr;
  ASSERT_EQ(zsw_FIFOPop(queue, &data), 1);
  EXPECT_STREQ(static_cast<char*>(data), "b");
  // A popped item belongs to the caller from then on.
  std::free(data);
  ASSERT_EQ(zsw_FIFOPush(queue, dup("d")), 1);
  // c and d are still queued and the test holds no pointer to them, so the queue has to release
  // them itself.
  EXPECT_EQ(zsw_FIFODestroy(queue, 1), 1);
  // Any value but null, to show that a pop without a queue clears the output.
  data = &data;
  EXPECT_EQ(zsw_FIFOPop(nullptr, &data), 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(zsw_FIFODestroy(nullptr, 1), 0);
}

TEST(SwitchContainers, PointerListGrowsFindsAndRemoves) {
  ZSW_PTRLIST_T* list = nullptr;
  ASSERT_EQ(zsw_PtrListCreate(&list), 1);
  EXPECT_EQ(list->listSize, 1);
  char* items[5];
  for (int i = 0; i < 5; ++i) {
    items[i] = dup(std::string(1, static_cast<char>('a' + i)).c_str());
    ASSERT_EQ(zsw_PtrListAddItem(list, items[i]), 1);
  }
  EXPECT_EQ(list->count, 5);
  // Room starts at 1 and doubles when full: 1, 2, 4, then 8 for the fifth item.
  EXPECT_EQ(list->listSize, 8);
  EXPECT_EQ(zsw_PtrListFind(list, compare_text, "d"), items[3]);
  EXPECT_EQ(zsw_PtrListFind(list, compare_text, "z"), nullptr);
  ASSERT_EQ(zsw_PtrListRemoveItem(list, items[1]), 1);
  // Removal only takes the pointer out of the list; the item passes back to the caller, who frees
  // it.
  std::free(items[1]);
  // The items behind it move up, so the order is kept.
  EXPECT_EQ(list->items[1], items[2]);
  EXPECT_EQ(zsw_PtrListRemoveItem(list, items[1]), 0);
  EXPECT_EQ(zsw_PtrListAddItem(nullptr, items[0]), 0);
  // Releases the four strings still in the list, which the test must therefore not free itself.
  EXPECT_EQ(zsw_PtrListDestroy(list, 1), 1);
}

TEST(SwitchXml, ReadsWithinTheLengthAndWritesWhatFits) {
  // Two whole elements and a third that is never closed.
  const std::string doc = "<zs><zone>z1</zone><zone>z2</zone><zone>open";
  int offset = 0;
  char* first = zsw_xmlReadElement(doc.data(), static_cast<int>(doc.size()), &offset, "zone");
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first, "z1");
  // Just past the first closing tag: 4 characters for <zs>, 6 for the opening tag, 2 for z1 and 7
  // for the closing tag. The next read starts there, which is how repeated calls walk through the
  // elements.
  EXPECT_EQ(offset, 19);
  std::free(first);
  char* second = zsw_xmlReadElement(doc.data(), static_cast<int>(doc.size()), &offset, "zone");
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second, "z2");
  std::free(second);
  const int before = offset;
  EXPECT_EQ(zsw_xmlReadElement(doc.data(), static_cast<int>(doc.size()), &offset, "zone"), nullptr);
  // A failed read does not move the offset, so the caller can try another tag from the same place.
  EXPECT_EQ(offset, before);
  // The closing tag lies past the length given: not found, nothing read beyond.
  offset = 0;
  EXPECT_EQ(zsw_xmlReadElement(doc.data(), 12, &offset, "zone"), nullptr);

  char* buffer = nullptr;
  int size = 0;
  offset = 0;
  // Starts from no buffer at all: the writer allocates it and keeps its size. The offset then
  // stands at the terminator, so the next element overwrites that and joins on without a gap.
  ASSERT_EQ(zsw_xmlWriteElement(&buffer, &size, &offset, "zone", "z1"), 1);
  EXPECT_EQ(offset, 15);
  EXPECT_EQ(std::string(buffer), "<zone>z1</zone>");
  ASSERT_EQ(zsw_xmlWriteElement(&buffer, &size, &offset, "m", "x"), 1);
  EXPECT_EQ(std::string(buffer), "<zone>z1</zone><m>x</m>");
  std::free(buffer);
}

// Puts a settings file in place with a chosen mode and reads keys back through the library. It
// needs root, since the tests give the file to another owner and back.
class SwitchSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the settings file must be root's; not running as root";
    path_ = zv::sys_path("/etc/zsw/zsw.properties");
    zvtest::make_dirs(path_.substr(0, path_.rfind('/')));
    // A file left by a run that was broken off must not decide this one.
    unlink(path_.c_str());
  }
  void TearDown() override {
    // Trace file and level belong to the library and not to the fixture, so they are put back or
    // later tests would inherit them.
    zsw_traceSetFile(nullptr);
    zsw_traceSetLevel(ZSW_TRACE_NONE);
    unlink(path_.c_str());
  }
  void write(mode_t mode) {
    // A comment line, one key with blanks around the equals sign and one without, so the parser
    // meets all three.
    zvtest::write_file(path_, "# accounts\nzsw.ftp.user = operator\nzsw.ftp.password=s3cr3t-value\n");
    // Set after writing, because the mode of a newly created file depends on the umask. A failed
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(chmod(path_.c_str(), mode), 0);
  }
  std::string get(const char* key) {
    char out[64];
    zsw_libGetSetting(key, "builtin", out, sizeof out);
    return out;
  }
  std::string path_;
};

TEST_F(SwitchSettings, PrivateFileOfRootIsRead) {
  write(0600);
  EXPECT_EQ(get("zsw.ftp.user"), "operator");
  EXPECT_EQ(get("zsw.ftp.password"), "s3cr3t-value");
  // The file is accepted but lacks this key, so the default is returned for the key alone.
  EXPECT_EQ(get("zsw.inband.user"), "builtin");
}

TEST_F(SwitchSettings, FilesOthersCouldTouchAreIgnored) {
  // The warning goes to standard output at this level; the value never does.
  zsw_traceSetLevel(ZSW_TRACE_INFO);
  testing::internal::CaptureStdout();
  write(0644);
  EXPECT_EQ(get("zsw.ftp.password"), "builtin");
  // Each case starts by mending the one before, so that only one thing is wrong at a time; here
  // the mode is good again and only the owner is not.
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  ASSERT_EQ(chown(path_.c_str(), 1, 0), 0);
  EXPECT_EQ(get("zsw.ftp.password"), "builtin");
  // Owner and mode are now right, so the refusal below can come only from the symbolic link.
  ASSERT_EQ(chown(path_.c_str(), 0, 0), 0);
  const std::string real = path_ + ".real";
  ASSERT_EQ(rename(path_.c_str(), real.c_str()), 0);
  ASSERT_EQ(symlink(real.c_str(), path_.c_str()), 0);
  EXPECT_EQ(get("zsw.ftp.password"), "builtin");
  // Leaves the link pointing at nothing, which serves as the missing file in the last check.
  // TearDown then removes the link itself, as unlink does not follow it.
  unlink(real.c_str());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("settings file ignored"), std::string::npos);
  // Looks for the first part of the value only, so that a shortened copy in the output would be
  // found as well.
  EXPECT_EQ(out.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(get("zsw.ftp.user"), "builtin");  // no file at all
}

}  // namespace
