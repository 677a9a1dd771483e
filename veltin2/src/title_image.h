// The title as a picture: the title text rendered by the host title library with the
// effect's font and title style, and the built-in default style.
#pragma once

#include "veltin2_instance.h"

#include <kvhost/kvrecords.h>
#include <kvhost/kvtovititle.h>

#include <cstdint>

namespace veltin2 {

// The size percentage at which a title `width` pixels wide at 100 % comes out `target`
// pixels wide: computed in doubles, truncated toward zero. `width` must be positive.
int32_t fittingPercentage(int16_t target, int16_t width);

// The width the title text is rendered and its aspect measured at: the stored title box
// width, limited to the frame width, which is as wide as the dialog makes the box. A wider box
// (from a file) would only make a larger text image than the frame can show. The image is then
// stretched to the box as drawn (title_box.h), which may be narrower still.
int16_t titleTextWidth(const OperatorInstance *inst);

// A new image of the title text rendered about `targetWidth` pixels wide (two renders: one
// at 100 % to measure, one at the fitting percentage), or NULL. The image is the caller's.
HostImage *renderTextImage(const OperatorInstance *inst, int16_t targetWidth);

// Width over height of the title rendered at the title text width; 1.0 (after a log
// line) when it cannot be rendered.
double textAspect(const OperatorInstance *inst);

// Fills all of `style` with the built-in default style; nothing when `style` is NULL.
void defaultTitleStyle(TitleStyle *style);

} // namespace veltin2
