/*
 * Turns font and screen measures into pixel positions for a settings panel and adds the gadgets
 * the steps share. Units and visible area are queried first, one of the two geometry functions
 * combines them, and the creating, framing and button functions then read that geometry, so they
 * must all get the same one. The panel's own x and y are screen positions; frame, column and rows
 * count from the panel's corner.
 */
#include "panel_layout.h"

#include <kvhost/kvlstlib.h>
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

#include <cstring>

namespace {

// Keeps the low 16 bits, so a sum that grows too large wraps instead of stopping at the limit:
// 40000 becomes -25536.
int16_t s16(int32_t v)
{
    return static_cast<int16_t>(v);
}

int16_t panelY(const PanelUnits &u, const VisibleArea &area, int16_t height, bool atBottom)
{
    // Keeps w20 between the panel and the chosen edge, then rounds down to an even line: a lower
    // edge of 1079, height 200 and w20 of 20 give 859, so 858.
    return atBottom ? even(area.y1 - height - u.w20) : even(area.y0 + u.w20);
}

void fillRows(const PanelUnits &u, PanelGeometry &g)
{
    // With a frame top of 36, w6 of 6, w4 of 4 and a row height of 24 the rows start at 44, 72,
    // 100 and 128. All four are filled for a collapsed panel too, though its frame has room for
    // two.
    for (int k = 0; k < kPanelRows; ++k)
        g.rowY[k] = s16(g.frameTop + u.w6 + 2 + k * (u.row + u.w4));
}

} // namespace

PanelUnits queryPanelUnits()
{
    PanelUnits u{};
    u.g = s16(tgConvertGadgetWidth(32));
    u.w2 = s16(tgConvertWidth(2));
    u.w4 = s16(tgConvertWidth(4));
    u.w6 = s16(tgConvertWidth(6));
    u.w20 = s16(tgConvertWidth(20));
    u.h10 = s16(tgConvertHeight(10));
    u.fontHeight = s16(tgGetFontHeightMonitor(tgGetDefaultMonitor()));
    u.addHeight = s16(tgGetAddHeight());
    u.row = s16(u.fontHeight + u.addHeight + 4);
    return u;
}

VisibleArea queryVisibleArea()
{
    VisibleArea a{};
    tgGetVisibleArea(&a.x0, &a.y0, &a.x1, &a.y1);
    return a;
}

PanelGeometry expandedPanelGeometry(const PanelUnits &u, const VisibleArea &area, bool atBottom)
{
    PanelGeometry g{};
    // 24 cells with the 23 gaps between them, and on either side w6 plus 2 pixels, the same margin
    // that column adds: cells of 32, w2 of 2 and w6 of 6 give 830.
    g.innerWidth = s16(24 * u.g + 23 * u.w2 + 2 * u.w6 + 4);
    g.frameHeight = s16(4 * u.row + 3 * u.w4 + 2 * u.w6 + 4);
    g.width = s16(g.innerWidth + 2 * u.w20 + 4);
    g.height = s16(u.row + g.frameHeight + 2 * u.h10 + 4);
    // Centres between inclusive edges, hence the + 1: a width of 874 on 0 to 1919 leaves 1046,
    // half is 523, and the even start is 522.
    g.x = even(area.x0 + s16(area.x1 - g.width - area.x0 + 1) / 2);
    g.y = panelY(u, area, g.height, atBottom);
    g.frameLeft = s16(u.w20 + 2);
    g.frameTop = s16(u.row + u.h10 + 2);
    g.column = s16(g.frameLeft + u.w6 + 2);
    fillRows(u, g);
    return g;
}

PanelGeometry collapsedPanelGeometry(const PanelUnits &u, const VisibleArea &area, bool atBottom)
{
    PanelGeometry g{};
    g.innerWidth = s16(u.g + 2 * u.w6 + 4);
    g.frameHeight = s16(2 * u.row + u.w4 + 2 * u.w6 + 4);
    g.width = s16(g.innerWidth + 2 * u.w20 + 4);
    g.height = s16(g.frameHeight + 2 * u.h10 + 4);
    g.x = even(area.x1 - g.width - u.w20 - 1);
    g.y = panelY(u, area, g.height, atBottom);
    g.frameLeft = s16(u.w20 + 2);
    g.frameTop = s16(u.h10 + 2);
    g.column = s16(g.frameLeft + u.w6 + 2);
    fillRows(u, g);
    return g;
}

KvHandle createPanelAt(KvHandle requester, const PanelGeometry &geometry)
{
    return tgCreatePanel(requester, geometry.x, geometry.y, geometry.width, geometry.height,
                         0x100, 0x800, 0);
}

void drawGroupFrame(KvHandle panel, const PanelGeometry &geometry)
{
    tgDrawBoxNew(panel, geometry.frameLeft, geometry.frameTop,
                 geometry.frameLeft + geometry.innerWidth - 1,
                 geometry.frameTop + geometry.frameHeight - 1, 4, 5, 0, 0);
}

void setGadgetKey(KvHandle panel, KvHandle gadget, uint32_t key)
{
    tgChangeElement(panel, gadget, KV_ATTR_KEY, key, 0);
}

void setGadgetHelp(KvHandle panel, KvHandle gadget, KvHandle stringSet, int32_t helpId)
{
    tgChangeElement(panel, gadget, KV_ATTR_HELP_SET, stringSet, 0);
    tgChangeElement(panel, gadget, KV_ATTR_HELP_ID, helpId, 0);
}

int16_t popupLabelWidth(const PanelUnits &u, const char *label)
{
    // A sum just past 32767 wraps to a negative number and so also ends as 0.
    int16_t width = s16(tgTextLength(label) + 2 * u.w4);
    return width > 0 ? width : 0;
}

void fillPopupList(PopupList &list, const char *const *texts, int count)
{
    std::memset(list.items, 0, sizeof list.items);
    lstInit(&list.head);
    // Entries beyond kMaxPopupEntries are dropped without notice. The list links nodes inside
    // items, so it must not be copied or moved while linked.
    for (int i = 0; i < count && i < kMaxPopupEntries; ++i) {
        list.items[i].kind = 0x201;
        list.items[i].text = texts[i];
        lstAddTail(&list.head, &list.items[i].link);
    }
}

void unlinkPopupList(PopupList &list)
{
    while (ListNode *node = lstFirst(&list.head))
        lstRemove(&list.head, node);
}

GadgetExtension *allocGadgetExtension()
{
    GadgetExtension *extension = tgAllocGadExt();
    // When the allocation fails the result is null, which checkBox and freeGadgetExtension both
    // accept.
    if (extension)
        std::memset(extension, 0, sizeof *extension);
    return extension;
}

void freeGadgetExtension(GadgetExtension *extension)
{
    if (extension)
        tgFreeGadExt(extension);
}

void addCollapsedButtons(KvHandle panel, const PanelUnits &u, const PanelGeometry &geometry,
                         const CommonPanelGadgets &gadgets)
{
    KvHandle gui = tgGetGuiResource();
    *gadgets.collapse = tgAddImageButton(panel, geometry.column, geometry.rowY[0], u.g, u.row,
                                         resGetImage(gui, kGuiImageCollapse), 0, 0);
    setGadgetKey(panel, *gadgets.collapse, kKeyCollapse);
    *gadgets.position = tgAddImageButton(panel, geometry.column, geometry.rowY[1], u.g, u.row,
                                         resGetImage(gui, kGuiImagePosition), 0, 0);
    setGadgetKey(panel, *gadgets.position, kKeyPosition);
}

void addCommonLastRow(KvHandle panel, const PanelUnits &u, const PanelGeometry &geometry,
                      KvHandle stringSet, KvHandle imageSet, bool withBack, bool withNext,
                      const CommonPanelGadgets &gadgets)
{
    const int16_t xc = geometry.column;
    const int16_t y = geometry.rowY[3];
    KvHandle gui = tgGetGuiResource();

    *gadgets.position = tgAddImageButton(panel, xc, y, cellsWidth(u, 1), u.row,
                                         resGetImage(gui, kGuiImagePosition), 0, 0);
    setGadgetKey(panel, *gadgets.position, kKeyPosition);

    *gadgets.collapse = tgAddImageButton(panel, gridX(u, xc, 1, 1), y, cellsWidth(u, 1), u.row,
                                         resGetImage(gui, kGuiImageCollapse), 0, 0);
    setGadgetKey(panel, *gadgets.collapse, kKeyCollapse);

    *gadgets.reset = tgAddImageButton(panel, gridX(u, xc, 2, 2), y, cellsWidth(u, 1), u.row,
                                      resGetImage(imageSet, kOwnImageReset), 0, 0);
    setGadgetKey(panel, *gadgets.reset, kKeyReset);
    setGadgetHelp(panel, *gadgets.reset, stringSet, kStringResetHelp);

    // Preview, Back, Next (five cells each, those present) and Close (two) are laid from the
    // right end of the grid, W2 apart.
    const int32_t buttons = 1 + (withBack ? 1 : 0) + (withNext ? 1 : 0);
    // Chosen so that the last button ends just before Close at cell 22: three buttons start at
    // cells 7, 12 and 17, Preview alone at 17.
    int32_t cells = 22 - 5 * buttons;
    // One gap fewer than cells, as for Close, keeps neighbours w2 apart and ends the row w2 short
    // of the grid: with cells of 32 and w2 of 2, Close ends at 812 of 814.
    const auto addStepButton = [&](KvHandle *gadget, int32_t label, uint32_t key) {
        *gadget = tgAddTextButton(panel, gridX(u, xc, cells, cells - 1), y, cellsWidth(u, 5),
                                  u.row, resGetString(stringSet, label), 0, 0);
        setGadgetKey(panel, *gadget, key);
        cells += 5;
    };
    addStepButton(gadgets.preview, kStringPreview, kKeyPreview);
    // An absent button takes no cells, and its handle is not written.
    if (withBack)
        addStepButton(gadgets.back, kStringBack, kKeyBack);
    if (withNext)
        addStepButton(gadgets.next, kStringNext, kKeyNext);

    *gadgets.close = tgAddTextButton(panel, gridX(u, xc, 22, 21), y, cellsWidth(u, 2), u.row,
                                     resGetString(stringSet, kStringClose), 0, 0);
    setGadgetKey(panel, *gadgets.close, kKeyClose);
}
