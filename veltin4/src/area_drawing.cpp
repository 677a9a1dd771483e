/*
 * Draws with the instance's stored source area size but at the caller's position, so an area
 * moving along its path can be shown without changing the settings.
 */
#include "area_drawing.h"

#include "area_outline.h"

namespace veltin4 {

void drawSourceArea(OperatorInstance *inst, HostImage *image, int32_t handles, int16_t x,
                    int16_t y)
{
    drawAreaOutline(inst->draw, inst->head.imageSet, inst->geometry, image, handles, x, y,
                    inst->sourceArea.width, inst->sourceArea.height,
                    inst->hitRects[kSourceAreaMoveHit], inst->hitRects[kSourceAreaSizeHit]);
}

} // namespace veltin4
