// The render passes a plug-in has open, kept by the plug-in itself beside the records the host
// owns: for each record, by its address, the references its pass set up (track and path heads,
// the image kept between renders, the kept second field) as the plug-in last left them. A
// record the host hands back (stored with a project, copied into another effect, or any bytes
// at all) may name another time's memory; only what this table holds is ever freed.
#pragma once

#include "effect_setup.h"

#include <kvhost/kvrecords.h>

// Where a record keeps the references of a pass.
struct PassFields {
    ListSet lists;
    HostImage **keptImage; // NULL when the deliverable keeps none
    HostImage **keptField; // NULL when the deliverable keeps none
};

// With a pass open for the record, puts its references back in the record's fields, over
// whatever they hold now (the same, unless the record's bytes were replaced), and gives true.
// With none open, leaves the fields as they are and gives false.
bool putBackOpenPass(const void *record, const PassFields &fields);

// Notes what the record's fields hold now as its open pass, opening one when none is.
void keepOpenPass(const void *record, const PassFields &fields) noexcept;

// The record has no open pass any more (what it held was released or is being released).
void closeOpenPass(const void *record);

// Empties the fields without freeing anything: lists without nodes, no images.
void forgetPassFields(const PassFields &fields);

// The records whose settings dialog runs now, in this process. Only their in-dialog flag is
// true: a record stored or copied while its dialog ran comes back with the flag set.
void noteDialogRunning(const void *record, bool running);
bool dialogRunning(const void *record);
