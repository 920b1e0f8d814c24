#pragma once
// Services every unit of the switch library uses: buffers, name arithmetic,
// hexadecimal text, bounded copies, strict number parsers, text-slot lists,
// the containers, the XML element reader and writer, and the library's
// settings file. Containers answer 1 for success and 0 for failure; the rest
// answer a ZSW_RESULT_T unless said otherwise.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zsw_api.h"

typedef struct zsw_fifoitem_s {
  struct zsw_fifoitem_s* next;
  void* data;
  int datasize;
} ZSW_FIFOITEM_T;

typedef struct zsw_fifostack_s {
  ZSW_FIFOITEM_T* firstrec;
  ZSW_FIFOITEM_T* lastrec;
  int reccount;
  int size;
} ZSW_FIFOSTACK_T;

typedef struct zsw_ptrlist_s {
  int count;
  int listSize;
  void** items;
} ZSW_PTRLIST_T;

typedef int (*ZSW_COMPARE_T)(const void* item, const void* searchval);

int zsw_CalcCompanyID(const std::uint8_t* wwn);
ZSW_BOOLEAN_T zsw_IsZelvorSwitch(const std::uint8_t* wwn);

// Two upper-case hexadecimal digits per byte and a terminator.
void zsw_ByteToStr(char* out, const std::uint8_t* bytes, int count);
// Each pair of hexadecimal digits of text (at most textLength characters)
// becomes one byte; never more than outSize bytes are written. Answers the
// number of bytes written; conversion stops at the first pair that is not
// hexadecimal.
int zsw_StrToByte(std::uint8_t* out, const char* text, int textLength, int outSize);
char* zsw_charcpy(char* destination, int destinationSize, const char* source, int sourceLength);

// A count from a switch's answer that sizes a list or a run of requests, read
// as zsw_libStrToInt32 reads (a text that is no number counts 0). A negative
// count, or one above limit (a number past 32 bits too), answers 38 with
// *count 0: nothing is to be allocated or asked for it.
ZSW_RESULT_T zsw_libReadCount(const char* text, std::int32_t limit, int* count);

// A walk's names handed out in one block of zeroed slots of slotSize bytes
// (freed with zsw_libFreeMemory), each cut to its slot; a list grown a slot
// at a time would be copied whole for every name. *list is null and *count 0
// when there are none or the block cannot be had.
ZSW_RESULT_T zsw_libNameBlock(const std::vector<std::string>& names, int slotSize, char** list, int* count);

int zsw_FIFOCreate(ZSW_FIFOSTACK_T** queue, int size);
int zsw_FIFODestroy(ZSW_FIFOSTACK_T* queue, int freeData);
int zsw_FIFOPush(ZSW_FIFOSTACK_T* queue, void* data);
int zsw_FIFOPop(ZSW_FIFOSTACK_T* queue, void** data);
int zsw_FIFOFind(ZSW_FIFOSTACK_T* queue, ZSW_COMPARE_T compare, const void* searchval);

int zsw_PtrListCreate(ZSW_PTRLIST_T** list);
int zsw_PtrListDestroy(ZSW_PTRLIST_T* list, int freeData);
int zsw_PtrListAddItem(ZSW_PTRLIST_T* list, void* item);
int zsw_PtrListRemoveItem(ZSW_PTRLIST_T* list, void* item);
void* zsw_PtrListFind(ZSW_PTRLIST_T* list, ZSW_COMPARE_T compare, const void* searchval);

int zsw_StringlistAdd(char** list, int* count, const char* text, int slotSize);
char* zsw_StringListFind(char* list, int count, const char* text, int slotSize);

// A new terminated copy of the text of the first element called name at or
// after *offset within length bytes of data; *offset moves past its closing
// tag. Null, offset unchanged, when either tag is missing.
char* zsw_xmlReadElement(const char* data, int length, int* offset, const char* name);
// Writes "<name>value</name>" at *offset, growing the buffer first. Answers
// 1, or 0 with nothing written when the buffer cannot grow.
int zsw_xmlWriteElement(char** buffer, int* size, int* offset, const char* name, const char* value);

// The library's settings file (/etc/zsw/zsw.properties): copies the value of
// key into out, or fallback when the file, or the key in it, is absent. The
// file is used only when it is a regular file owned by root that nobody else
// may read or write; values are never traced.
void zsw_libGetSetting(const char* key, const char* fallback, char* out, std::size_t outSize);
