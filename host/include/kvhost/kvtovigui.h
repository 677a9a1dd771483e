/* Host GUI library: metrics, frame buffer, panels and gadgets, GUI resources, the virtual
 * pointer, message receive and pixel conversions. Coordinates are screen pixels; two-corner
 * rectangles are inclusive. */
#ifndef KVHOST_KVTOVIGUI_H
#define KVHOST_KVTOVIGUI_H
#include "kvrecords.h"

/* Metrics. */
KVHOST_API int32_t tgGetScreenWidth(void);
KVHOST_API int32_t tgGetScreenHeight(void);
KVHOST_API int32_t tgGetPixelAspect(int32_t mode);
KVHOST_API void tgGetVisibleArea(int16_t *x0, int16_t *y0, int16_t *x1, int16_t *y1);
KVHOST_API int32_t tgGetDefaultMonitor(void);
KVHOST_API int32_t tgGetConnectedMonitors(void);
KVHOST_API int32_t tgGetFontHeightMonitor(int32_t monitor);
KVHOST_API int32_t tgGetAddHeight(void);
KVHOST_API int32_t tgTextLength(const char *text);
KVHOST_API int32_t tgConvertWidth(int32_t units);
KVHOST_API int32_t tgConvertHeight(int32_t units);
KVHOST_API int32_t tgConvertGadgetWidth(int32_t units);

/* Frame buffer: 32-bit pixels, rows of screen width. */
KVHOST_API uint32_t *tgGetVGAScreenAddress(void);
KVHOST_API void tgDisableRefresh(int32_t monitor);
KVHOST_API void tgEnableRefresh(int32_t monitor);
KVHOST_API void tgRefresh(int32_t monitor, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

/* Panels. */
KVHOST_API KvHandle tgCreatePanel(KvHandle requester, int32_t x, int32_t y, int32_t width,
                                  int32_t height, uint32_t a, uint32_t b, uint32_t c);
KVHOST_API void tgRemovePanel(KvHandle panel);
KVHOST_API void tgGetPanelRect(KvHandle panel, PanelRect *rect);
KVHOST_API void tgDrawBoxNew(KvHandle panel, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             int32_t a, int32_t b, int32_t c, int32_t d);
KVHOST_API void tgBoxText(KvHandle panel, const char *text, int32_t x, int32_t y, int32_t width,
                          int32_t height, uint32_t flags);

/* Gadgets; an add returns the gadget handle (0 when none was made). State 0 enabled, 2
 * disabled. */
KVHOST_API KvHandle tgAddTextButton(KvHandle panel, int32_t x, int32_t y, int32_t width,
                                    int32_t height, const char *label, int32_t state,
                                    int32_t flags);
/* state of image buttons and popups: 0 enabled, 2 disabled, as for text buttons */
KVHOST_API KvHandle tgAddImageButton(KvHandle panel, int32_t x, int32_t y, int32_t width,
                                     int32_t height, ResourceImage *image, int32_t state,
                                     int32_t b);
KVHOST_API KvHandle tgAddPopup(KvHandle panel, int32_t x, int32_t y, int32_t width,
                               int32_t height, ListHead *items, int32_t selection,
                               const char *label, int32_t state, int32_t b);
/* valueFormat: how the value is shown, a printf format in 16-bit characters ("%ld"), or
 * NULL. */
KVHOST_API KvHandle tgAddSlider(KvHandle panel, int32_t x, int32_t y, int32_t width,
                                int32_t height, int32_t minimum, int32_t maximum, int32_t value,
                                const char *label, const uint16_t *valueFormat, uint32_t flags,
                                GadgetExtension *extension);
KVHOST_API KvHandle tgAddCheckBox(KvHandle panel, int32_t x, int32_t y, int32_t width,
                                  int32_t height, int32_t state, int32_t a,
                                  GadgetExtension *extension);
KVHOST_API KvHandle tgAddStringGadget(KvHandle panel, int32_t x, int32_t y, int32_t width,
                                      int32_t height, uint16_t *text, int32_t size, int32_t a,
                                      int32_t b);
KVHOST_API KvHandle tgAddBar(KvHandle panel, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t maximum, int32_t a, int32_t b, int32_t c,
                             int32_t d);
KVHOST_API GadgetExtension *tgAllocGadExt(void);
KVHOST_API void tgFreeGadExt(GadgetExtension *extension);
KVHOST_API void tgSliderCallbackFramesTime(void);

enum {
    KV_ATTR_BAR_VALUE = 3,
    KV_ATTR_POPUP_SELECTION = 27,
    KV_ATTR_SLIDER_VALUE = 40,
    KV_ATTR_STRING_TEXT = 42,
    KV_ATTR_KEY = 57,
    KV_ATTR_CHECKBOX = 60,
    KV_ATTR_HELP_SET = 80,
    KV_ATTR_HELP_ID = 82
};
KVHOST_API void tgChangeElement(KvHandle panel, KvHandle gadget, int32_t attribute,
                                intptr_t value, int32_t redraw);
KVHOST_API void tgEnableElement(KvHandle panel, KvHandle gadget);
KVHOST_API void tgDisableElement(KvHandle panel, KvHandle gadget);

/* GUI resources. */
KVHOST_API KvHandle tgGetGuiResource(void);
/* Owned by the GUI library. */
KVHOST_API ScaledResourceImage *tgGetScaledResImage2(KvHandle set, int32_t id, int32_t size,
                                                     int32_t a, int32_t b);
KVHOST_API uint32_t tgGetNewGuiColorYUV(int32_t id);

/* Pointer and messages. */
KVHOST_API void tgVirtualPointerOn(int32_t a);
KVHOST_API void tgVirtualPointerOff(int32_t a);
KVHOST_API void tgMoveVirtualPointer(int32_t x, int32_t y);
KVHOST_API void tgGetPointerPos(int16_t *x, int16_t *y);
KVHOST_API void tgActivateVirtualSlider(KvHandle requester);
/* Waits for the next message of the dialog's queue, copies it and returns its size. */
KVHOST_API int32_t tgMsgQReceive(PanelMessage *message, int32_t timeout);

/* Pixel conversions. */
/* YUVA -> R, G, B in bits 31..8. */
KVHOST_API uint32_t tgYUV2RGB(uint32_t yuva);
/* RGBA (R highest, alpha lowest) -> YUVA. */
KVHOST_API uint32_t tgRGB2YUV(uint32_t rgba);
/* YUVA -> frame-buffer value. */
KVHOST_API uint32_t tgYUV2ARGB_ColorBoost(uint32_t yuva);

#endif
