// One host image owned by a routine: freed with opFreeImage on every way out, unless it was
// handed on with release().
#pragma once

#include <kvhost/kvfximage.h>

struct ImageHolder {
    HostImage *image = nullptr;

    ImageHolder() = default;
    explicit ImageHolder(HostImage *owned) : image(owned) {}
    ImageHolder(const ImageHolder &) = delete;
    ImageHolder &operator=(const ImageHolder &) = delete;
    ~ImageHolder() { reset(); }

    HostImage *get() const { return image; }
    explicit operator bool() const { return image != nullptr; }
    // Frees the image held, if any, and holds `other` instead.
    void reset(HostImage *other = nullptr)
    {
        if (image)
            opFreeImage(image);
        image = other;
    }
    // Hands the image on; the holder then owns nothing.
    HostImage *release()
    {
        HostImage *owned = image;
        image = nullptr;
        return owned;
    }
};

// Frees an image that an instance keeps between calls, if any, and forgets it.
inline void freeKeptImage(HostImage *&image)
{
    if (image != nullptr) {
        opFreeImage(image);
        image = nullptr;
    }
}
