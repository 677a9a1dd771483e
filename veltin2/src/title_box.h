// The title box as the frame shows it. The stored box may be larger than the frame (a file
// made for a larger frame, or a keep-aspect height beyond the frame's); it is drawn fitted
// inside the frame and stays stored as it is.
#pragma once

#include "veltin2_instance.h"

#include <cstdint>

namespace veltin2 {

// The smallest width and height the dialog gives the title box.
constexpr int16_t kSmallestTitleSide = 10;

// The title box as drawn (the title stretched into it, its outline and its handles) on a frame
// of frameWidth x frameHeight frame pixels: the stored box when it fits; otherwise scaled down
// to fit keeping its proportions, the side that overshoots most becoming the frame's and the
// other truncated, but never below the smaller of its stored size and kSmallestTitleSide, so
// that a box hundreds of times higher than wide still shows its title. A side that is not
// positive is kept as stored. Computed in 64 bits: no side wraps.
TitleBox drawnTitleBox(TitleBox stored, int16_t frameWidth, int16_t frameHeight);

} // namespace veltin2
