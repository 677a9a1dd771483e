// The centre of each tracked rectangle of a track, as the paths use it.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

// Entry i of the track gives (x + width * 0.5, y + height * 0.5), truncated toward zero and
// kept as a 16-bit position. `xs` and `ys` hold lstCount(track) values.
void trackCentres(const ListHead *track, int16_t *xs, int16_t *ys);
