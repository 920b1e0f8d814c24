// The minimal XML element reader and writer of the zoneset files. The reader
// never looks past the length it is given: the data need not be terminated.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zsw_lib.h"

namespace {

// Position of needle in data[from, length), or -1.
long find(const char* data, long length, long from, const std::string& needle) {
  const long n = static_cast<long>(needle.size());
  for (long i = from; i + n <= length; ++i) {
    if (std::memcmp(data + i, needle.data(), static_cast<std::size_t>(n)) == 0) return i;
  }
  return -1;
}

}  // namespace

char* zsw_xmlReadElement(const char* data, int length, int* offset, const char* name) {
  if (data == nullptr || offset == nullptr || name == nullptr || *offset < 0 || *offset > length) return nullptr;
  const std::string open = std::string("<") + name + ">";
  const std::string close = std::string("</") + name + ">";
  const long begin = find(data, length, *offset, open);
  if (begin < 0) return nullptr;
  const long text = begin + static_cast<long>(open.size());
  const long end = find(data, length, text, close);
  if (end < 0) return nullptr;
  const auto size = static_cast<std::size_t>(end - text);
  auto* copy = static_cast<char*>(std::malloc(size + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, data + text, size);
  copy[size] = '\0';
  *offset = static_cast<int>(end + static_cast<long>(close.size()));
  return copy;
}

int zsw_xmlWriteElement(char** buffer, int* size, int* offset, const char* name, const char* value) {
  if (buffer == nullptr || size == nullptr || offset == nullptr || name == nullptr || value == nullptr || *offset < 0) {
    return 0;
  }
  // The position lies within the text written so far: one past the block
  // would leave bytes of no element inside the text.
  if (*offset > (*buffer != nullptr && *size > 0 ? *size : 0)) return 0;
  const auto name_length = static_cast<long long>(std::strlen(name));
  const auto value_length = static_cast<long long>(std::strlen(value));
  const long long needed = *offset + 2 * name_length + value_length + 6;
  // The size and the position are ints: a text that outgrows them is refused.
  if (needed > INT_MAX) return 0;
  if (*buffer == nullptr || *size < needed) {
    // A buffer that cannot grow is left as it was and the failure reported:
    // writing on would run past its end.
    auto* grown = static_cast<char*>(std::realloc(*buffer, static_cast<std::size_t>(needed)));
    if (grown == nullptr) return 0;
    *buffer = grown;
    *size = static_cast<int>(needed);
  }
  std::snprintf(*buffer + *offset, static_cast<std::size_t>(*size - *offset), "<%s>%s</%s>", name, value, name);
  *offset += static_cast<int>(2 * name_length + value_length + 5);
  return 1;
}
