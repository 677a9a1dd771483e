// The stand-in's frame-size pixel work (field reads, weaving, cutting fields, clearing) runs on
// OpenCV's threads, as a host does its picture work on all of its cores: a frame is cut into
// bands of rows of 64 KiB. Images below 2 MiB (standard-definition fields and frames), and every
// image while OpenCV is set to one thread, stay on the calling thread: waking the workers for
// them costs more than it gains once decoding and encoding share the machine.
#pragma once

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace standin {

constexpr size_t kBandBytes = size_t(64) << 10;
constexpr size_t kSharedBytes = size_t(2) << 20;

// Calls work(first, end) for bands of rows [0, rows) that together cover each row once; the
// bands may run at the same time and must not write the same bytes.
template <class Work>
void forRowBands(int32_t rows, size_t bytesPerRow, Work &&work)
{
    if (rows <= 0)
        return;
    const size_t bytes = static_cast<size_t>(rows) * bytesPerRow;
    if (bytes < kSharedBytes) {
        work(int32_t(0), rows);
        return;
    }
    const double bands = std::min<double>(rows, double(bytes / kBandBytes));
    cv::parallel_for_(
        cv::Range(0, rows), [&](const cv::Range &band) { work(band.start, band.end); }, bands);
}

} // namespace standin
