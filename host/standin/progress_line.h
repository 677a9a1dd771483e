// A progress bar on stderr, one line redrawn in place: the render-time meter and the bar of
// the dialog's analysis panel look alike.
#pragma once

#include <cstdint>

namespace standin {

// Draws "TITLE [####    ] value/maximum" over the current line.
void showProgress(const char *title, int32_t value, uint32_t maximum);
// Ends the bar's line.
void endProgress();

} // namespace standin
