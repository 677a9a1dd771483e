// Where a dialog script's `handle NAME` points: the screen centre of a preview handle, found
// by its name among the hit rectangles of a deliverable, named in the preview's order.
#pragma once

#include "role_groups.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvdriver {

// False for a name not in `names` or a hidden handle.
template <size_t N>
bool namedHandleCentre(const HitRect (&rects)[N], const char *const (&names)[N],
                       const DrawState &draw, const std::string &name, int32_t *x, int32_t *y)
{
    for (size_t n = 0; n < N; ++n) {
        if (name != names[n])
            continue;
        const HitRect &r = rects[n];
        if (r.x0 == kHiddenHandle)
            return false;
        *x = r.x0 + (r.x1 - r.x0) / 2 + draw.previewX;
        *y = r.y0 + (r.y1 - r.y0) / 2 + draw.previewY;
        return true;
    }
    return false;
}

// The step of `steps` that shows the handle named `name`; NULL for a name not in `names`.
template <size_t N>
const char *namedHandleStep(const char *const (&names)[N], const char *const (&steps)[N],
                            const std::string &name)
{
    for (size_t n = 0; n < N; ++n)
        if (name == names[n])
            return steps[n];
    return nullptr;
}

} // namespace kvdriver
