/*
 * Keeps the dialog's panels and gadgets as records in the shared GuiWorld and draws them as they
 * are added or changed. A requester must exist before a panel, and a panel before its gadgets. The
 * tgAdd calls fill in a Gadget and pass it to addGadget, which gives it a handle, draws it and
 * stores it. Wrong use by the dialog is recorded as a fault, while a panel the host declines is a
 * refusal; both answer 0. Changes to the bar also drive the script's progress waits.
 */
#include <kvhost/kvtovigui.h>

#include "progress_line.h"
#include "world.h"

#include <cstdio>
#include <cstring>
#include <new>

using namespace standin;

namespace {

// A new extension holds this pattern until the caller clears it, so an extension handed
// over uncleared is recognised instead of followed.
constexpr unsigned char kUnclearedByte = 0xA5;

// Builds a pointer-sized value of the fill byte and compares it, so the suspect pointer is looked
// at but not followed.
bool uncleared(const void *pointer)
{
    uintptr_t pattern;
    std::memset(&pattern, kUnclearedByte, sizeof pattern);
    return reinterpret_cast<uintptr_t>(pointer) == pattern;
}

// Compares addresses without reading through `extension`, so a freed or foreign pointer can be
// asked about.
bool knownExtension(GuiWorld &g, const GadgetExtension *extension)
{
    for (const auto &e : g.extensions)
        if (e.get() == extension)
            return true;
    return false;
}

// The label an extension carries; faults when the extension is not a live, cleared one.
std::string extensionLabel(GuiWorld &g, const char *call, const GadgetExtension *extension)
{
    if (!extension)
        return {};
    // Comes before the fields are read: an extension that is not in the list may already be freed
    // memory.
    if (!knownExtension(g, extension)) {
        recordFault(g, std::string(call) + ": extension not from tgAllocGadExt");
        return {};
    }
    // Both pointers are checked, so an extension with a label set but the rest left uncleared is
    // still noticed.
    if (uncleared(extension->label) || uncleared(reinterpret_cast<void *>(extension->display))) {
        recordFault(g, std::string(call) + ": extension not cleared");
        return {};
    }
    return extension->label ? extension->label : "";
}

// Last step of all tgAdd calls. It takes g.lock itself, so callers must have released it before
// they come here. An unknown panel is recorded as a fault and gives handle 0, and the gadget is
// dropped.
KvHandle addGadget(const char *call, KvHandle panel, Gadget gadget)
{
    trace(call, {panel, gadget.x, gadget.y, gadget.width, gadget.height});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    Panel *p = findPanel(g, panel);
    if (!p) {
        recordFault(g, std::string(call) + ": no panel " + std::to_string(panel));
        return 0;
    }
    gadget.handle = newHandle(g);
    // A new bar starts a new count; without this a script's progress wait could be met at once by
    // the value the last bar reached.
    if (gadget.kind == GadgetKind::Bar)
        g.barValue = 0;
    drawGadget(g, *p, gadget);
    p->gadgets.push_back(gadget);
    return gadget.handle;
}

Gadget placed(GadgetKind kind, int32_t x, int32_t y, int32_t width, int32_t height)
{
    Gadget gadget;
    gadget.kind = kind;
    gadget.x = x;
    gadget.y = y;
    gadget.width = width;
    gadget.height = height;
    return gadget;
}

std::string narrowed(const uint16_t *text, int32_t size)
{
    return narrowedText(text, size);
}

} // namespace

// Narrows 16-bit text to ASCII, with '?' for each unit from 0x80 up, so the length in units is
// kept. It stops at the terminating zero or after `size` units, whichever comes first; a size of 0
// or less means no limit, and a null text gives an empty string.
std::string standin::narrowedText(const uint16_t *text, int32_t size)
{
    std::string out;
    for (int32_t i = 0; text && (size <= 0 || i < size) && text[i]; ++i)
        out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

// Shows a frame count as minutes:seconds:frames at 25 frames a second. 1637 frames are 1 minute
// (1500), 5 seconds (125) and 12 frames, so "1:05:12". Minutes do not roll over into hours.
std::string standin::framesAsTime(int32_t frames)
{
    constexpr int32_t kRate = 25;
    const bool negative = frames < 0;
    // Widened before the sign is turned, because the lowest int32_t has no positive counterpart in
    // 32 bits.
    const int64_t f = negative ? -static_cast<int64_t>(frames) : frames;
    char text[40];
    std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", negative ? "-" : "",
                  static_cast<long long>(f / (60 * kRate)),
                  static_cast<long long>(f / kRate % 60), static_cast<long long>(f % kRate));
    return text;
}

KvHandle tgCreatePanel(KvHandle requester, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t a, uint32_t b, uint32_t c)
{
    trace("tgCreatePanel", {requester, x, y, width, height, a, b, c});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    bool known = false;
    for (const RequesterRecord &r : g.requesters)
        known = known || r.handle == requester;
    if (!known) {
        recordFault(g, "tgCreatePanel: no requester " + std::to_string(requester));
        return 0;
    }
    if (width <= 0 || height <= 0) {
        recordFault(g, "tgCreatePanel: empty panel");
        return 0;
    }
    // failPanelAfter counts down over calls that got past the checks above: with 3, two panels are
    // created and the third is refused. The counter then stands at 0, which switches the countdown
    // off, so later panels succeed.
    if (!g.panelsCreate || (g.failPanelAfter > 0 && --g.failPanelAfter == 0)) {
        refuse("a panel of " + std::to_string(width) + " x " + std::to_string(height));
        return 0;
    }
    Panel panel;
    panel.handle = newHandle(g);
    panel.requester = requester;
    panel.x = x;
    panel.y = y;
    panel.width = width;
    panel.height = height;
    panel.args[0] = a;
    panel.args[1] = b;
    panel.args[2] = c;
    // Keeping what lies under a panel of a large screen takes memory; without it the host
    // answers that it has no panel, as for any other refusal.
    try {
        // The pixels must be saved before drawPanel paints over them, or removing the panel could
        // not bring them back.
        savePanelUnder(g, panel);
        drawPanel(g, panel);
        g.panels.push_back(std::move(panel));
    } catch (const std::bad_alloc &) {
        refuse("a panel of " + std::to_string(width) + " x " + std::to_string(height) +
               " (not enough memory)");
        return 0;
    }
    ++g.panelsCreated;
    return g.panels.back().handle;
}

void tgRemovePanel(KvHandle panel)
{
    trace("tgRemovePanel", {panel});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    // 0 is what tgCreatePanel answers on failure, so a caller may remove a panel it never got
    // without causing a fault.
    if (panel == 0)
        return;
    for (size_t i = 0; i < g.panels.size(); ++i)
        if (g.panels[i].handle == panel) {
            removePanelAt(g, i);
            // The analysis panel goes: its bar's line on stderr is done.
            if (g.barOnStderr) {
                endProgress();
                g.barOnStderr = false;
            }
            // Leaves at once, as the removal has shifted the panels that the loop's index counts.
            return;
        }
    recordFault(g, "tgRemovePanel: no panel " + std::to_string(panel));
}

void tgGetPanelRect(KvHandle panel, PanelRect *rect)
{
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    *rect = PanelRect{};
    // The rectangle has been cleared by now, so an unknown panel leaves zeros and not the caller's
    // old values.
    const Panel *p = findPanel(g, panel);
    if (!p) {
        recordFault(g, "tgGetPanelRect: no panel " + std::to_string(panel));
        return;
    }
    rect->x = static_cast<int16_t>(p->x);
    rect->y = static_cast<int16_t>(p->y);
    rect->width = static_cast<int16_t>(p->width);
    rect->height = static_cast<int16_t>(p->height);
}

void tgDrawBoxNew(KvHandle panel, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a,
                  int32_t b, int32_t c, int32_t d)
{
    trace("tgDrawBoxNew", {panel, x0, y0, x1, y1, a, b, c, d});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    Panel *p = findPanel(g, panel);
    if (!p) {
        recordFault(g, "tgDrawBoxNew: no panel " + std::to_string(panel));
        return;
    }
    // The box is stored as well as drawn, so the panel's record shows what the dialog asked for.
    // The arguments a to d are traced and have no effect on the drawing.
    p->boxes.push_back(PanelBox{x0, y0, x1, y1});
    drawPanelBox(g, *p, p->boxes.back());
}

void tgBoxText(KvHandle panel, const char *text, int32_t x, int32_t y, int32_t width,
               int32_t height, uint32_t flags)
{
    trace("tgBoxText", {panel, x, y, width, height, flags});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    Panel *p = findPanel(g, panel);
    if (!p) {
        recordFault(g, "tgBoxText: no panel " + std::to_string(panel));
        return;
    }
    // The text is copied, so the caller may reuse its string afterwards; null counts as empty. The
    // flags are kept in the record, but drawPanelText centres the text whatever they say.
    p->texts.push_back(PanelText{text ? text : "", x, y, width, height, flags});
    drawPanelText(g, *p, p->texts.back());
}

KvHandle tgAddTextButton(KvHandle panel, int32_t x, int32_t y, int32_t width, int32_t height,
                         const char *label, int32_t state, int32_t)
{
    // Positions are relative to the panel. A state of 2 makes the button disabled, both in its
    // colours and for a script that tries to press it.
    Gadget gadget = placed(GadgetKind::TextButton, x, y, width, height);
    gadget.label = label ? label : "";
    gadget.state = state;
    return addGadget("tgAddTextButton", panel, gadget);
}

KvHandle tgAddImageButton(KvHandle panel, int32_t x, int32_t y, int32_t width, int32_t height,
                          ResourceImage *image, int32_t state, int32_t)
{
    Gadget gadget = placed(GadgetKind::ImageButton, x, y, width, height);
    gadget.state = state;
    if (image) {
        GuiWorld &g = gui();
        std::lock_guard<std::mutex> guard(g.lock);
        // Looked up before its fields are read, so a pointer that did not come from resGetImage is
        // reported and not followed. The lock ends with the enclosing block, since addGadget takes
        // it again.
        if (!findResourceImage(g, image)) {
            recordFault(g, "tgAddImageButton: image not from resGetImage");
            return 0;
        }
        gadget.imageId = image->id;
        // An image button has no text of its own; its image's name in brackets is the label by
        // which a script can press it.
        gadget.label = "[" + image->name + "]";
    }
    return addGadget("tgAddImageButton", panel, gadget);
}

KvHandle tgAddPopup(KvHandle panel, int32_t x, int32_t y, int32_t width, int32_t height,
                    ListHead *items, int32_t selection, const char *label, int32_t state,
                    int32_t)
{
    Gadget gadget = placed(GadgetKind::Popup, x, y, width, height);
    gadget.state = state;
    gadget.label = label ? label : "";
    gadget.value = selection;
    // The entries are copied now, so later changes to the caller's list do not show. The cast to
    // PopupItem relies on the list node standing at the start of each item.
    for (ListNode *node = items ? items->first : nullptr; node; node = node->next) {
        const PopupItem *item = reinterpret_cast<const PopupItem *>(node);
        gadget.entries.push_back(item->text ? item->text : "");
    }
    // The highest index that can be selected: 2 for three entries. An empty list gives -1, and the
    // script's range check then refuses any value.
    gadget.maximum = static_cast<int32_t>(gadget.entries.size()) - 1;
    return addGadget("tgAddPopup", panel, gadget);
}

KvHandle tgAddSlider(KvHandle panel, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t minimum, int32_t maximum, int32_t value, const char *label,
                     const uint16_t *valueFormat, uint32_t flags, GadgetExtension *extension)
{
    Gadget gadget = placed(GadgetKind::Slider, x, y, width, height);
    gadget.minimum = minimum;
    gadget.maximum = maximum;
    gadget.value = value;
    // Size 0 reads the format up to its terminating zero; a null format becomes an empty one, and
    // the slider then shows the plain number.
    gadget.valueFormat = narrowed(valueFormat, 0);
    gadget.flags = flags;
    {
        // The lock is confined to this block because addGadget takes it again.
        GuiWorld &g = gui();
        std::lock_guard<std::mutex> guard(g.lock);
        // Asked even when a label was given, so that a wrong or uncleared extension is still
        // recorded. An explicit label then wins over the carried one.
        const std::string carried = extensionLabel(g, "tgAddSlider", extension);
        gadget.label = label ? label : carried;
        // The extension is looked up again before its display field is read, as extensionLabel
        // answers a wrong one with an empty label and not with an error.
        gadget.framesTime = extension && knownExtension(g, extension) &&
                            extension->display == &tgSliderCallbackFramesTime;
    }
    return addGadget("tgAddSlider", panel, gadget);
}

KvHandle tgAddCheckBox(KvHandle panel, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t state, int32_t, GadgetExtension *extension)
{
    Gadget gadget = placed(GadgetKind::CheckBox, x, y, width, height);
    // Unlike for the buttons, `state` here is whether the box is ticked. With a maximum of 1 a
    // script may set it to 0 or 1.
    gadget.value = state;
    gadget.maximum = 1;
    {
        GuiWorld &g = gui();
        std::lock_guard<std::mutex> guard(g.lock);
        gadget.label = extensionLabel(g, "tgAddCheckBox", extension);
    }
    return addGadget("tgAddCheckBox", panel, gadget);
}

KvHandle tgAddStringGadget(KvHandle panel, int32_t x, int32_t y, int32_t width, int32_t height,
                           uint16_t *text, int32_t size, int32_t, int32_t)
{
    Gadget gadget = placed(GadgetKind::StringField, x, y, width, height);
    gadget.text = narrowed(text, size);
    gadget.textSize = size;
    // Keeps the caller's own pointer, which drawGadget reads at every redraw: the buffer must live
    // as long as the gadget. The narrowed copy in `text` is shown when no buffer was given.
    gadget.buffer = text;
    return addGadget("tgAddStringGadget", panel, gadget);
}

KvHandle tgAddBar(KvHandle panel, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t maximum, int32_t, int32_t, int32_t, int32_t)
{
    Gadget gadget = placed(GadgetKind::Bar, x, y, width, height);
    // Besides filling the drawing, the maximum is the total that tgChangeElement passes to the
    // progress line on stderr.
    gadget.maximum = maximum;
    return addGadget("tgAddBar", panel, gadget);
}

GadgetExtension *tgAllocGadExt(void)
{
    trace("tgAllocGadExt", {});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    auto extension = std::make_unique<GadgetExtension>();
    // Overwrites the zeroed object with the pattern that uncleared() looks for, so the caller has
    // to clear the extension before handing it to a slider or check box.
    std::memset(static_cast<void *>(extension.get()), kUnclearedByte, sizeof(GadgetExtension));
    g.extensions.push_back(std::move(extension));
    ++g.extensionsAllocated;
    // The list keeps ownership; the caller's pointer is valid until tgFreeGadExt.
    return g.extensions.back().get();
}

void tgFreeGadExt(GadgetExtension *extension)
{
    trace("tgFreeGadExt", {});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!extension)
        return;
    for (auto e = g.extensions.begin(); e != g.extensions.end(); ++e)
        if (e->get() == extension) {
            // Erasing the entry frees the extension, so a second call with the same pointer no
            // longer finds it and ends at the fault below. The loop must be left here, as its
            // iterator may be invalid.
            g.extensions.erase(e);
            ++g.extensionsFreed;
            return;
        }
    recordFault(g, "tgFreeGadExt: extension not allocated or freed twice");
}

// Its address marks sliders that show frame counts as time; the stand-in shows numbers.
void tgSliderCallbackFramesTime(void)
{
}

void tgChangeElement(KvHandle panel, KvHandle gadget, int32_t attribute, intptr_t value,
                     int32_t redraw)
{
    trace("tgChangeElement", {panel, gadget, attribute, static_cast<int64_t>(value), redraw});
    GuiWorld &g = gui();
    // A unique_lock and not a guard, because holdAtProgressWait at the end is handed the lock
    // along with the world.
    std::unique_lock<std::mutex> held(g.lock);
    Gadget *gad = findGadget(g, panel, gadget);
    if (!gad) {
        recordFault(g, "tgChangeElement: no gadget " + std::to_string(gadget) + " on panel " +
                           std::to_string(panel));
        return;
    }
    switch (attribute) {
    case KV_ATTR_BAR_VALUE:
        gad->value = static_cast<int32_t>(value);
        // The script's progress wait watches this copy, not the gadget, so it needs no handle of
        // the bar.
        g.barValue = gad->value;
        if (world().meterOnStderr) {
            showProgress("Analysis", gad->value, static_cast<uint32_t>(gad->maximum));
            g.barOnStderr = true;
        }
        break;
    case KV_ATTR_POPUP_SELECTION:
    case KV_ATTR_SLIDER_VALUE:
    case KV_ATTR_CHECKBOX:
        gad->value = static_cast<int32_t>(value);
        break;
    case KV_ATTR_STRING_TEXT: {
        // The new text goes into the field's own buffer, cut at the field's size.
        const auto *source = reinterpret_cast<const uint16_t *>(value);
        if (gad->buffer && source && gad->textSize > 0) {
            int32_t i = 0;
            for (; i < gad->textSize && source[i]; ++i)
                gad->buffer[i] = source[i];
            gad->buffer[i] = 0;
        }
        gad->text = narrowed(source, gad->textSize);
        break;
    }
    case KV_ATTR_KEY:
        // The key by which a script's PressKey event finds this gadget.
        gad->key = static_cast<int32_t>(value);
        break;
    case KV_ATTR_HELP_SET:
        gad->helpSet = static_cast<KvHandle>(value);
        break;
    case KV_ATTR_HELP_ID:
        gad->helpId = static_cast<int32_t>(value);
        break;
    default:
        // An unknown attribute returns from here, so nothing is redrawn or counted as a redraw.
        recordFault(g, "tgChangeElement: unknown attribute " + std::to_string(attribute));
        return;
    }
    if (redraw) {
        ++gad->redraws;
        drawGadget(g, *findPanel(g, panel), *gad);
    }
    // Just a bar change goes further, since progress waits depend on no other attribute.
    if (attribute != KV_ATTR_BAR_VALUE)
        return;
    // Wakes a script waiting in WaitProgress, which checks the new bar value against its target;
    // g.barValue must be set before this.
    g.changed.notify_all();
    // Held tasks are released from tgMsgQReceive, so the thread that reads the messages must not
    // be held here: nobody would be left to release it.
    if (onTaskThread())
        holdAtProgressWait(g, held);
}

void tgEnableElement(KvHandle panel, KvHandle gadget)
{
    trace("tgEnableElement", {panel, gadget});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    Gadget *gad = findGadget(g, panel, gadget);
    if (!gad) {
        recordFault(g, "tgEnableElement: no gadget " + std::to_string(gadget));
        return;
    }
    // State 0 brings back the normal colours and lets scripts press the gadget again.
    gad->state = 0;
    drawGadget(g, *findPanel(g, panel), *gad);
}

void tgDisableElement(KvHandle panel, KvHandle gadget)
{
    trace("tgDisableElement", {panel, gadget});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    Gadget *gad = findGadget(g, panel, gadget);
    if (!gad) {
        recordFault(g, "tgDisableElement: no gadget " + std::to_string(gadget));
        return;
    }
    // State 2 greys the gadget out; a script that names it by label gets "gadget is disabled", and
    // a key press passes it over.
    gad->state = 2;
    drawGadget(g, *findPanel(g, panel), *gad);
}

// Both answers have 0x80 in the second and third bytes, which is neutral chroma, so they are greys
// that differ in brightness alone.
uint32_t tgGetNewGuiColorYUV(int32_t id)
{
    // Colour 19 is the dark grey behind the preview; other colours are a mid grey.
    return id == 19 ? 0x3C8080FFu : 0x808080FFu;
}
