/* Requesters: the dialog's requester window, text notices and progress meters. */
#ifndef KVHOST_KVTOVIREQ_H
#define KVHOST_KVTOVIREQ_H
#include "kvrecords.h"

KVHOST_API int32_t treqTextRequest(TextRequest *notice);
KVHOST_API int32_t treqOpenMeter(MeterRecord *meter);
KVHOST_API int32_t treqUpdateMeter(MeterRecord *meter, int32_t mode, int32_t value);
KVHOST_API int32_t treqCloseMeter(MeterRecord *meter);
/* Opens the requester window; 0 on success, the handle is returned in the block. */
KVHOST_API int32_t treqCreateRequest(RequestBlock *block);
KVHOST_API void treqDeleteRequest(RequestBlock *block);

/* The requesters of a title: text entry, font, tracking archives and files. Each record is
 * cleared by the caller before its fields are set; each call returns 0 when the requester
 * ran, and the user's answer is then in the record. Texts are 16-bit characters ended by a
 * zero character, except the titles, folders and paths, which are bytes. */

/* Text entry, plain form. */
typedef struct KeyRequest {
    uint32_t reserved0;         /* 0: 0 */
    uint32_t flags;             /* 4: 16 */
    uint16_t *text;             /* 8: the text edited in place; room for limit + 1 units */
    uint16_t limit;             /* 12: the most characters the user may enter */
    uint16_t reserved14;
    uint32_t result;            /* 16: 1 when the user confirmed */
} KeyRequest;

/* Text entry, extended form: the text shown in the title's font. The host that has it
 * names it "treqKeyRequestExt" (dqsupportlib.h). */
typedef struct KeyRequestExt {
    uint32_t reserved0;         /* 0: 0 */
    uint32_t flags;             /* 4: 16 */
    uint16_t *text;             /* 8 */
    uint16_t limit;             /* 12 */
    uint16_t reserved14;
    const uint16_t *font;       /* 16: font name */
    uint32_t result;            /* 20: 1 when the user confirmed */
} KeyRequestExt;

typedef struct FontRequest {
    uint32_t reserved0;         /* 0: 0 */
    uint16_t flags;             /* 4: 150 */
    uint16_t reserved6;
    const uint16_t *present;    /* 8: the present font name */
    uint32_t result;            /* 12: 1 when the user confirmed */
    uint16_t *chosen;           /* 16: receives the chosen name */
    uint16_t chosenLimit;       /* 20: the most characters written there, 50 */
    uint16_t reserved22;
} FontRequest;

typedef struct ArchivesRequest {
    const char *title;          /* 0 */
    uint32_t choice;            /* 4: out: 4 load, 5 save, 6 delete */
} ArchivesRequest;

typedef struct FileRequest {
    const char *title;          /* 0 */
    const char *folder;         /* 4: the folder the files are in, ending in '/' */
    uint32_t reserved8;         /* 8: 0 */
    uint32_t mode;              /* 12: 1 load, 2 save, 3 delete */
    char *path;                 /* 16: receives the chosen path */
    uint16_t pathSize;          /* 20: bytes of the path buffer, 300 */
    uint16_t reserved22;
    char *scratch;              /* 24: a second buffer of 600 bytes */
    uint16_t nameLimit;         /* 28: 300 for load and delete, 31 for save */
    uint16_t reserved30;
    uint32_t result;            /* 32: 1 when the user chose a file */
} FileRequest;

#if KV_POINTERS_32
KV_STATIC_ASSERT(offsetof(KeyRequest, text) == 8, "KeyRequest text");
KV_STATIC_ASSERT(offsetof(KeyRequest, limit) == 12, "KeyRequest limit");
KV_STATIC_ASSERT(offsetof(KeyRequest, result) == 16, "KeyRequest result");
KV_STATIC_ASSERT(offsetof(KeyRequestExt, font) == 16, "KeyRequestExt font");
KV_STATIC_ASSERT(offsetof(KeyRequestExt, result) == 20, "KeyRequestExt result");
KV_STATIC_ASSERT(offsetof(FontRequest, present) == 8, "FontRequest present");
KV_STATIC_ASSERT(offsetof(FontRequest, result) == 12, "FontRequest result");
KV_STATIC_ASSERT(offsetof(FontRequest, chosen) == 16, "FontRequest chosen");
KV_STATIC_ASSERT(offsetof(FontRequest, chosenLimit) == 20, "FontRequest limit");
KV_STATIC_ASSERT(offsetof(ArchivesRequest, choice) == 4, "ArchivesRequest choice");
KV_STATIC_ASSERT(offsetof(FileRequest, folder) == 4, "FileRequest folder");
KV_STATIC_ASSERT(offsetof(FileRequest, mode) == 12, "FileRequest mode");
KV_STATIC_ASSERT(offsetof(FileRequest, path) == 16, "FileRequest path");
KV_STATIC_ASSERT(offsetof(FileRequest, pathSize) == 20, "FileRequest path size");
KV_STATIC_ASSERT(offsetof(FileRequest, scratch) == 24, "FileRequest scratch");
KV_STATIC_ASSERT(offsetof(FileRequest, nameLimit) == 28, "FileRequest name limit");
KV_STATIC_ASSERT(offsetof(FileRequest, result) == 32, "FileRequest result");
#endif

KVHOST_API int32_t treqKeyRequest(KeyRequest *request);
/* flags: 1 */
KVHOST_API int32_t treqFontRequestExt(FontRequest *request, int32_t flags);
KVHOST_API int32_t treqArchivesRequest(ArchivesRequest *request);
KVHOST_API int32_t treqFileRequest(FileRequest *request);

#endif
