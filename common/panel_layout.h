// Geometry and building blocks of the settings panels, one scheme for every deliverable: a
// grid of 24 cells in four rows inside a group frame, floating at the bottom or the top of the
// visible screen area, or collapsed to two buttons at its right edge.
#pragma once

#include "host_names.h"

#include <kvhost/kvrecords.h>

#include <cstdint>

// Layout units in screen pixels, queried anew for every build; all arithmetic is 16-bit.
struct PanelUnits {
    int16_t g;                   // one grid cell
    int16_t w2, w4, w6, w20;
    int16_t h10;
    int16_t fontHeight;
    int16_t addHeight;
    int16_t row;                 // row height: font height + add height + 4
};

struct VisibleArea {
    int16_t x0, y0, x1, y1;
};

constexpr int kPanelRows = 4;

struct PanelGeometry {
    int16_t x, y, width, height;
    int16_t innerWidth;          // width of the group frame
    int16_t frameHeight;
    int16_t frameLeft, frameTop; // relative to the panel
    int16_t column;              // first gadget column
    int16_t rowY[kPanelRows];    // rows 1 to 4 (the collapsed panel uses two)
};

PanelUnits queryPanelUnits();
VisibleArea queryVisibleArea();

inline int16_t even(int32_t v)
{
    return static_cast<int16_t>(v & 0xFFFE);
}

// Width of a gadget n cells wide.
inline int16_t cellsWidth(const PanelUnits &u, int32_t n)
{
    return static_cast<int16_t>(n * u.g + (n - 1) * u.w2);
}

// x of a gadget that starts `cells` grid cells and `gaps` gaps right of the first column.
inline int16_t gridX(const PanelUnits &u, int16_t column, int32_t cells, int32_t gaps)
{
    return static_cast<int16_t>(column + cells * u.g + gaps * u.w2);
}

// x of the right-hand group of n cells of rows 1 to 3: it ends one pixel before the end of
// the 24-cell grid.
inline int16_t rightGroupX(const PanelUnits &u, int16_t column, int32_t n)
{
    return static_cast<int16_t>(column + (24 - n) * (u.g + u.w2) - 1);
}

PanelGeometry expandedPanelGeometry(const PanelUnits &u, const VisibleArea &area, bool atBottom);
PanelGeometry collapsedPanelGeometry(const PanelUnits &u, const VisibleArea &area, bool atBottom);

// Creates the panel of that geometry in the requester window: the handle, or 0.
KvHandle createPanelAt(KvHandle requester, const PanelGeometry &geometry);
// The group frame of the geometry.
void drawGroupFrame(KvHandle panel, const PanelGeometry &geometry);

// Key code of a gadget, and its help text from the plug-in's own string set.
void setGadgetKey(KvHandle panel, KvHandle gadget, uint32_t key);
void setGadgetHelp(KvHandle panel, KvHandle gadget, KvHandle stringSet, int32_t helpId);

// Label width of a popup: the text's length plus two W4 when that is positive, else 0.
int16_t popupLabelWidth(const PanelUnits &u, const char *label);

// Entries of a popup, living in the builder's frame: made, handed to the GUI library, then
// unlinked again without being freed.
constexpr int kMaxPopupEntries = 8;
struct PopupList {
    ListHead head;
    PopupItem items[kMaxPopupEntries];
};
// Clears the items and links `count` of them, entry i carrying texts[i].
void fillPopupList(PopupList &list, const char *const *texts, int count);
void unlinkPopupList(PopupList &list);

// Gadget extension of an expanded build: allocated and cleared after the panel exists, freed
// as the build's very last action.
GadgetExtension *allocGadgetExtension();
void freeGadgetExtension(GadgetExtension *extension);

// Handles of the gadgets every settings panel has.
struct CommonPanelGadgets {
    KvHandle *collapse;
    KvHandle *position;
    KvHandle *reset;
    KvHandle *preview;
    KvHandle *next;
    KvHandle *back;
    KvHandle *close;
};

// GUI images of the collapse and position buttons, own image of the Reset button.
constexpr int32_t kGuiImagePosition = 20;
constexpr int32_t kGuiImageCollapse = 43;
constexpr int32_t kOwnImageReset = 11;

// The two buttons of the collapsed panel: collapse at row 1, position at row 2.
void addCollapsedButtons(KvHandle panel, const PanelUnits &u, const PanelGeometry &geometry,
                         const CommonPanelGadgets &gadgets);

// The common last row: position, collapse, Reset, then Preview, Back (all steps but the
// first), Next (all steps but the last) and Close.
void addCommonLastRow(KvHandle panel, const PanelUnits &u, const PanelGeometry &geometry,
                      KvHandle stringSet, KvHandle imageSet, bool withBack, bool withNext,
                      const CommonPanelGadgets &gadgets);
