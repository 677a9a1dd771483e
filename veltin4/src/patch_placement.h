// Where op_kq_veltin4's patch is cut from the source frame and where it goes, in pixels of
// the working image (frame pixels divided by the scale factors, truncated toward zero).
#pragma once

#include <cstdint>

struct PatchAxis {
    int16_t cut;     // first source column (row) of the patch
    int16_t size;    // patch width (height): even, at least 2
    int16_t paste;   // target column (row) of the patch's first column (row)
};

struct PatchPlacement {
    PatchAxis x, y;
};

// The patch of a cover rectangle of coverWidth x coverHeight frame pixels centred on
// (coverX, coverY), cut around (sourceX, sourceY), on a working image of workWidth x
// workHeight. The source rectangle is cut to the working image; it is centred on the cover
// point unless it lost columns (rows) at the left (top), whose pixels then land where they
// would have landed without that cut. False when nothing is to be done: the rectangle lies
// outside the image, or less than 2 x 2 of it inside.
bool placePatch(int16_t coverX, int16_t coverY, int16_t coverWidth, int16_t coverHeight,
                int16_t sourceX, int16_t sourceY, int16_t workWidth, int16_t workHeight,
                double xScale, double yScale, PatchPlacement &placement);
