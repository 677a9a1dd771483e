/* Host title library: title text rendered as an image, and title style records. */
#ifndef KVHOST_KVTOVITITLE_H
#define KVHOST_KVTOVITITLE_H
#include "kvrecords.h"

/* The library's style record; its bytes are the library's to interpret. */
typedef struct TitleStyle {
    uint8_t bytes[1360];
} TitleStyle;

KV_STATIC_ASSERT(sizeof(TitleStyle) == 1360, "TitleStyle size");

/* Request of ttTextImageStyle: 72 bytes where pointers are 32-bit, cleared before use.
 * Texts are 16-bit characters ended by a zero character. */
typedef struct TextImageRequest {
    uint32_t size;              /* 0: 72 */
    const uint16_t *text;       /* 4 */
    const uint16_t *font;       /* 8: typeface name */
    int32_t percent;            /* 12: size percentage */
    uint32_t mode;              /* 16: 1 */
    const TitleStyle *style;    /* 20 */
    uint8_t reserved24[48];
} TextImageRequest;

#if KV_POINTERS_32
KV_STATIC_ASSERT(offsetof(TextImageRequest, text) == 4, "TextImageRequest text");
KV_STATIC_ASSERT(offsetof(TextImageRequest, font) == 8, "TextImageRequest font");
KV_STATIC_ASSERT(offsetof(TextImageRequest, percent) == 12, "TextImageRequest percent");
KV_STATIC_ASSERT(offsetof(TextImageRequest, mode) == 16, "TextImageRequest mode");
KV_STATIC_ASSERT(offsetof(TextImageRequest, style) == 20, "TextImageRequest style");
KV_STATIC_ASSERT(sizeof(TextImageRequest) == 72, "TextImageRequest size");
#endif

/* The text as a new YUVA image (key 0 around the glyphs) that belongs to the caller, its
 * width following the size percentage; NULL when nothing can be rendered. */
KVHOST_API HostImage *ttTextImageStyle(TextImageRequest *request);
/* A new cleared style record, or NULL; freed with ttFreeSaveStyle. */
KVHOST_API TitleStyle *ttAllocSaveStyle(void);
KVHOST_API void ttFreeSaveStyle(TitleStyle *style);

#endif
