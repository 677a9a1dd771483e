// How a deliverable describes its settings dialog to the common dialog of
// dialog_scheme_run.h.
//
// A deliverable describes its dialog in one DialogScheme: its steps (the reset of each and
// the analysis its Analyze button and Next start), its drag kinds, the order in which its
// handles are hit, the actions of its own gadgets, and its routines (panel, preview, data
// file, and what its dialog holds beside the instance's settings), with the set-up it shares
// with its render pass (effect_setup.h). The common dialog reads the instance by role:
//   head, geometry, draw, placement, analysis   the role groups of role_groups.h
//   hitRects[]                                  the handles drawn by redrawPreview(inst, 0)
//   gadgets.{collapse, position, preview, next, back, reset, close}
//   rangeStart, rangeLength, modified           persistent settings
// An analysis task that the dialog starts sets analysis.completed (1 when it ran through
// the range) before it clears the running flag as its last action.
#pragma once

#include "dialog_drag.h"
#include "effect_setup.h"

#include <kvhost/kvrecords.h>
#include <kvhost/kvtask.h>

#include <cstdint>
#include <span>

template <class Instance>
struct DialogSession;

// One kind of drag: which pair of values moves, within which bounds, how the clamped value
// is stored, which track a commit empties and which handle starts it. `index` tells the
// row's routines which of the deliverable's areas or corners they serve. Bounds marked as a
// size clamp with the maximum winning and never below 1 (dialog_drag.h).
template <class Instance>
struct DragKind {
    DragPair (*pair)(Instance *inst, int index);
    // From the present values, when the drag starts.
    DragBounds (*bounds)(const Instance *inst, int index);
    // NULL: the clamped value is stored as it is.
    void (*store)(Instance *inst, int index, const int16_t value[2]);
    // The track a commit empties, also when the value did not change; NULL: none.
    ListHead *(*clears)(Instance *inst, int index);
    int index;
    int handle; // hit rectangle
};

// A gadget of the deliverable's own panels and what its release does. The stored handle is
// gadget(inst, gadgetIndex); act receives `argument` and the message's value.
template <class Instance>
struct GadgetAction {
    KvHandle (*gadget)(const Instance *inst, int gadgetIndex);
    int gadgetIndex;
    void (*act)(DialogSession<Instance> &dialog, int argument, int32_t value);
    int argument;
};

template <class Instance>
struct DialogStep {
    // The Reset button in this step, after the changed flag is set: the defaults of the
    // step's settings, the gadgets that show them, the preview.
    void (*reset)(Instance *inst);
    // The analysis task that this step's Analyze button starts; NULL: none.
    KvTaskEntry analysis;
    // Next starts that analysis first (and moves on when it completes) when this says so;
    // NULL: Next always moves on at once.
    bool (*analyseBeforeNext)(const Instance *inst);
};

template <class Instance>
struct DialogScheme {
    const char *resourceSet;
    // Data folders, lists and the loading of the data file, as the render pass has them.
    const EffectSetUp<Instance> *setUp;
    std::span<const DialogStep<Instance>> steps;     // step n is steps[n - 1]
    std::span<const DragKind<Instance>> drags;       // drag kind n is drags[n - 1]
    std::span<const int32_t> hitOrder;               // drag kinds, the first hit wins
    std::span<const GadgetAction<Instance>> gadgets; // matched after the common buttons

    int32_t (*buildModePanel)(const RequestBlock *request, uint32_t atBottom,
                              uint32_t collapsed, Instance *inst, uint32_t step);
    void (*preparePreviewBackground)(Instance *inst);
    void (*redrawPreview)(Instance *inst, int32_t mode);
    int32_t (*saveTrackingData)(Instance *inst);
    // What the dialog holds beside the settings (an insert image, a cached picture): made
    // once the frame size is known, filled once the data file is loaded, released at the
    // close and when the set-up fails after it was made. Each may be NULL.
    void (*acquireDialogState)(Instance *inst);
    void (*afterLoad)(Instance *inst);
    void (*releaseDialogState)(Instance *inst);
};

// How far the set-up has come: what a dialog left by an exception has to release.
enum class DialogStage {
    None,
    Resources,   // string set, image set, message queue
    State,       // and what the dialog holds beside the settings; the refresh suspended
    Requester,   // and the requester window
    Lists,       // and the track and path lists, the preview background
    Open         // the refresh resumed: in the message loop
};

// One run of the dialog, in the caller's stack frame; the request block outlives every
// analysis task, since the dialog cannot close while one runs.
template <class Instance>
struct DialogSession {
    const DialogScheme<Instance> *scheme;
    const OperatorContext *context;
    Instance *inst;
    uint32_t *changed;
    RequestBlock request;
    DragState drag;
    bool analysing; // a task was started and the dialog has not yet seen it end
    bool closed;
    DialogStage stage;
};

