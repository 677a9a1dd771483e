// A progress bar on stderr, one line redrawn in place: the render-time meter, the bar of the
// dialog's analysis panel and the driver's render bar look alike. Other text said on stderr
// while a bar is drawn goes on a line of its own: the bar's line is ended first, and the
// bar's next drawing starts a new one.
#pragma once

#include <cstdint>
#include <string>

namespace standin {

// Draws "TITLE [####    ] value/maximum" over the current line.
void showProgress(const char *title, int32_t value, uint32_t maximum);
// Ends the bar's line, when a bar is drawn.
void endProgress();
// Says `line` on stderr on a line of its own.
void sayOnStderr(const std::string &line);

} // namespace standin
