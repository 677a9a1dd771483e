/* Host records shared by the host libraries and the operators.
 *
 * Fields keep their stated order and widths. Handles are 32-bit values issued by the host
 * (never 0 when valid), so records made only of integers and handles keep their byte layout
 * on every build. Pointer fields stay pointers; their offsets are asserted where pointers
 * are 32-bit, the width the host was built for. */
#ifndef KVHOST_KVRECORDS_H
#define KVHOST_KVRECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define KVHOST_EXTERN extern "C"
#else
#define KVHOST_EXTERN extern
#endif
#define KVHOST_API KVHOST_EXTERN __attribute__((visibility("default")))

#define KV_POINTERS_32 (UINTPTR_MAX == 0xFFFFFFFFu)

#ifdef __cplusplus
#define KV_STATIC_ASSERT static_assert
#else
#define KV_STATIC_ASSERT _Static_assert
#endif

typedef uint32_t KvHandle; /* string set, image set, queue, requester, panel, gadget */

/* Pixel types of HostImage. */
enum {
    KV_PIXEL_YUVA = 1,   /* 32-bit, Y in the top byte, key in the low byte */
    KV_PIXEL_MASK = 3,   /* 8-bit mask */
    KV_PIXEL_HEADER = 98 /* header only; the pixels belong to someone else */
};

typedef struct HostImage {
    void *pixels;       /* rows packed, stride = width */
    int16_t width;
    int16_t height;
    uint32_t reserved8;
    uint32_t reserved12;
    uint32_t type;      /* KV_PIXEL_* */
    uint32_t flags;
    uint32_t reserved24[3];
    uint16_t aspect;    /* aspect code */
    uint16_t reserved38;
} HostImage;

#if KV_POINTERS_32
KV_STATIC_ASSERT(offsetof(HostImage, width) == 4, "HostImage.width");
KV_STATIC_ASSERT(offsetof(HostImage, height) == 6, "HostImage.height");
KV_STATIC_ASSERT(offsetof(HostImage, type) == 16, "HostImage.type");
KV_STATIC_ASSERT(offsetof(HostImage, aspect) == 36, "HostImage.aspect");
#endif

/* Intrusive lists of the host list library: the node header belongs to the library, the
 * payload follows it in the caller's allocation. */
typedef struct ListNode {
    struct ListNode *next;
    struct ListNode *prev;
    uint32_t reserved;
} ListNode;

typedef struct ListHead {
    ListNode *first;
    ListNode *last;
    uint32_t count;
    uint32_t reserved;
} ListHead;

#if KV_POINTERS_32
KV_STATIC_ASSERT(sizeof(ListNode) == 12, "ListNode header");
KV_STATIC_ASSERT(sizeof(ListHead) == 16, "ListHead");
#endif

/* The record the host passes to OperatorAction; the operators only read it. */
typedef struct OperatorContext {
    uint16_t action;        /* 0 */
    uint16_t noDialog;      /* 2: action 4 does nothing when non-zero */
    uint32_t flags;         /* 4 */
    uint32_t lengthFields;  /* 8 */
    uint32_t field;         /* 12 */
    uint32_t operatorId;    /* 16 */
    uint8_t reserved20[28];
    uint32_t sourceClipId;  /* 48 */
    uint8_t reserved52[28];
    void *instance;         /* 80 */
} OperatorContext;

KV_STATIC_ASSERT(offsetof(OperatorContext, flags) == 4, "context flags");
KV_STATIC_ASSERT(offsetof(OperatorContext, lengthFields) == 8, "context length");
KV_STATIC_ASSERT(offsetof(OperatorContext, field) == 12, "context field");
KV_STATIC_ASSERT(offsetof(OperatorContext, operatorId) == 16, "context operator id");
KV_STATIC_ASSERT(offsetof(OperatorContext, sourceClipId) == 48, "context clip id");
KV_STATIC_ASSERT(offsetof(OperatorContext, instance) == 80, "context instance");

enum {
    KV_FLAG_WHOLE_FRAME = 0x1,
    KV_FLAG_PARITY = 0x2,
    KV_FLAG_NO_DEINTERLACE = 0x100
};

/* GUI message of the dialog's queue: 44 bytes. */
typedef struct PanelMessage {
    uint16_t msgClass;      /* 0: 1 key, 2 moved, 3 button released, 4 gadget, 5, 6/7 cancel */
    uint16_t reserved2;
    uint32_t reserved4;
    uint32_t reserved8;
    union {
        uint32_t gadget;    /* 12: class 4 */
        struct {
            uint16_t w12;   /* class 1 key code, class 2 x, class 3 button */
            uint16_t w14;   /* class 1 qualifier, class 2 y, class 3 x */
        } words;
    } at12;
    uint16_t w16;           /* class 3 y */
    uint16_t w18;
    int32_t value;          /* 20: class 4 gadget value */
    uint8_t reserved24[20];
} PanelMessage;

KV_STATIC_ASSERT(sizeof(PanelMessage) == 44, "PanelMessage size");
KV_STATIC_ASSERT(offsetof(PanelMessage, at12) == 12, "PanelMessage 12");
KV_STATIC_ASSERT(offsetof(PanelMessage, w16) == 16, "PanelMessage 16");
KV_STATIC_ASSERT(offsetof(PanelMessage, value) == 20, "PanelMessage 20");

enum {
    KV_MSG_KEY = 1,
    KV_MSG_MOVED = 2,
    KV_MSG_BUTTON = 3,
    KV_MSG_GADGET = 4,
    KV_MSG_IGNORED = 5,
    KV_MSG_CANCEL = 6,
    KV_MSG_CANCEL2 = 7
};

/* The dialog's requester window record: 60 bytes. */
typedef struct RequestBlock {
    KvHandle requester;     /* 0: returned by treqCreateRequest */
    uint32_t reserved4;
    uint16_t screenWidth;   /* 8 */
    uint16_t screenHeight;  /* 10 */
    KvHandle queue;         /* 12 */
    uint32_t flags;         /* 16: 0x20C0 */
    uint8_t reserved20[40];
} RequestBlock;

KV_STATIC_ASSERT(sizeof(RequestBlock) == 60, "RequestBlock size");
KV_STATIC_ASSERT(offsetof(RequestBlock, screenWidth) == 8, "RequestBlock width");
KV_STATIC_ASSERT(offsetof(RequestBlock, queue) == 12, "RequestBlock queue");
KV_STATIC_ASSERT(offsetof(RequestBlock, flags) == 16, "RequestBlock flags");

/* Host progress meter: 36 bytes where pointers are 32-bit. */
typedef struct MeterRecord {
    const char *title;      /* 0 */
    uint8_t reserved[16 - sizeof(const char *)];
    uint32_t maximum;       /* 16 */
    uint32_t style;         /* 20: 14 */
    uint8_t reserved24[12];
} MeterRecord;

KV_STATIC_ASSERT(offsetof(MeterRecord, maximum) == 16, "MeterRecord maximum");
KV_STATIC_ASSERT(offsetof(MeterRecord, style) == 20, "MeterRecord style");
#if KV_POINTERS_32
KV_STATIC_ASSERT(sizeof(MeterRecord) == 36, "MeterRecord size");
#endif

/* Text notice record. */
typedef struct TextRequest {
    const char *title;      /* 0 */
    const char *text;       /* 4 */
    uint32_t word8;         /* 8: 0 */
    uint32_t word12;
    uint32_t word16;
    uint32_t word20;        /* 20: 1 */
    uint32_t word24;        /* 24: 0 */
    uint32_t reserved28;
} TextRequest;

#if KV_POINTERS_32
KV_STATIC_ASSERT(offsetof(TextRequest, text) == 4, "TextRequest text");
KV_STATIC_ASSERT(offsetof(TextRequest, word8) == 8, "TextRequest 8");
KV_STATIC_ASSERT(offsetof(TextRequest, word20) == 20, "TextRequest 20");
KV_STATIC_ASSERT(offsetof(TextRequest, word24) == 24, "TextRequest 24");
#endif

/* Gadget extension of the GUI library: 32 bytes where pointers are 32-bit. */
typedef void (*KvValueDisplay)(void);
typedef struct GadgetExtension {
    uint32_t reserved0;
    uint32_t reserved4;
    const char *label;          /* 8 */
    uint32_t reserved12;
    KvValueDisplay display;     /* 16 */
    uint32_t reserved20[3];
} GadgetExtension;

#if KV_POINTERS_32
KV_STATIC_ASSERT(offsetof(GadgetExtension, label) == 8, "GadgetExtension label");
KV_STATIC_ASSERT(offsetof(GadgetExtension, display) == 16, "GadgetExtension display");
KV_STATIC_ASSERT(sizeof(GadgetExtension) == 32, "GadgetExtension size");
#endif

/* Popup entry: a list node of 44 bytes where pointers are 32-bit. */
typedef struct PopupItem {
    ListNode link;
    uint32_t kind;              /* 12: 0x201 */
    const char *text;           /* 16 */
    uint32_t reserved20[6];
} PopupItem;

#if KV_POINTERS_32
KV_STATIC_ASSERT(offsetof(PopupItem, kind) == 12, "PopupItem kind");
KV_STATIC_ASSERT(offsetof(PopupItem, text) == 16, "PopupItem text");
KV_STATIC_ASSERT(sizeof(PopupItem) == 44, "PopupItem size");
#endif

typedef struct ProjectInfo {
    uint32_t reserved0;
    uint16_t frameWidth;        /* 4 */
    uint16_t linesPerField;     /* 6 */
    uint32_t reserved8[6];
} ProjectInfo;

KV_STATIC_ASSERT(offsetof(ProjectInfo, frameWidth) == 4, "ProjectInfo width");
KV_STATIC_ASSERT(offsetof(ProjectInfo, linesPerField) == 6, "ProjectInfo lines");

typedef struct SceneInfo {
    uint32_t reserved0[5];
    KvHandle longEffect;        /* 0x14: 0 when the scene has no long effect */
    uint32_t reserved24[4];
} SceneInfo;

KV_STATIC_ASSERT(offsetof(SceneInfo, longEffect) == 0x14, "SceneInfo long effect");

typedef struct PanelRect {
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
} PanelRect;

/* Scaled GUI resource image, owned by the GUI library. */
typedef struct ScaledResourceImage {
    uint16_t width;             /* 0 */
    uint16_t reserved2;
    uint16_t height;            /* 4 */
    uint16_t reserved6;
    uint32_t reserved8[2];
    uint32_t *pixels;           /* 16 */
} ScaledResourceImage;

KV_STATIC_ASSERT(offsetof(ScaledResourceImage, height) == 4, "scaled image height");
KV_STATIC_ASSERT(offsetof(ScaledResourceImage, pixels) == 16, "scaled image pixels");

/* Settings block of the image-file requester and image loader (kvpicker): 112 bytes, kept
 * by the operators verbatim and stored byte for byte in their tracking data files. */
enum { KV_MASK_PATH_SIZE = 64 };

typedef struct MaskRequestSettings {
    uint8_t tag[4];             /* 0: zero in the first byte: no image was ever chosen */
    uint32_t word4;             /* 4 */
    uint32_t word8;             /* 8 */
    uint32_t word12;            /* 12 */
    uint8_t reserved16[32];
    char path[KV_MASK_PATH_SIZE]; /* 48: image file below the home folder, NUL-padded */
} MaskRequestSettings;

KV_STATIC_ASSERT(sizeof(MaskRequestSettings) == 112, "MaskRequestSettings size");
KV_STATIC_ASSERT(offsetof(MaskRequestSettings, word4) == 4, "MaskRequestSettings 4");
KV_STATIC_ASSERT(offsetof(MaskRequestSettings, word8) == 8, "MaskRequestSettings 8");
KV_STATIC_ASSERT(offsetof(MaskRequestSettings, word12) == 12, "MaskRequestSettings 12");
KV_STATIC_ASSERT(offsetof(MaskRequestSettings, reserved16) == 16, "MaskRequestSettings 16");
KV_STATIC_ASSERT(offsetof(MaskRequestSettings, path) == 48, "MaskRequestSettings path");

/* Opaque host objects. */
typedef struct ResourceImage ResourceImage;
typedef struct AVRecord AVRecord;
typedef struct SceneIterator SceneIterator;
typedef struct ClipStore ClipStore;

#endif
