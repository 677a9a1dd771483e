// Cutting a rectangle out of a larger 32-bit image.
#pragma once

#include <kvhost/kvrecords.h>

#include <cstdint>

// A rectangle in the pixels of an image.
struct ImageRect {
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
};

// The part of a rectangle that lies inside an image of width x height, and how many of its
// columns and rows were dropped at the image's left and top edges: a picture cut from the
// part keeps each pixel where it was when it is placed that far right and down of the whole
// rectangle's place. An empty part has width or height 0.
struct ImageCut {
    ImageRect inside;
    int16_t droppedLeft;
    int16_t droppedTop;
};
ImageCut cutToImage(ImageRect rect, int16_t width, int16_t height);

// Copies the rectangle of the target's size whose top-left is at (x, y) of the source into
// the target; neither image is freed. Both are 32-bit images and the rectangle lies inside
// the source (the caller sees to it, with cutToImage); otherwise nothing is copied and -1 is
// returned (logged). Returns 0 when copied.
int32_t cropImage(const HostImage *source, HostImage *target, int16_t x, int16_t y);
