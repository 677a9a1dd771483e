// YUVA host images as 8-bit BGR pictures for OpenCV, and back. Every pixel passes through the
// host GUI library's conversions, so the colours are the host's own.
#pragma once

#include <kvhost/kvrecords.h>

#include <opencv2/core.hpp>

// Writes every pixel of the YUVA image into `picture` as B, G, R. The picture takes the
// image's size; a picture that already has that size and type keeps its buffer, so one
// picture can serve a run of frames without new allocations.
void yuvaToBgrPicture(const HostImage *image, cv::Mat &picture);

// Writes every pixel of the picture back into the YUVA image of the same size, with key 0xFF.
void bgrPictureToYuva(const cv::Mat &picture, HostImage *image);
