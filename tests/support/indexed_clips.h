// Small video files whose every picture carries its own index, for the tests of frame-exact
// clip reading: eight black or white blocks along the top give the index in binary (highest
// bit first), below them bands that move from picture to picture give the encoders real
// motion. Written with the video library's encoders and muxers (program and transport
// streams, raw streams, Matroska with irregular times) or byte by byte (an AVI with empty
// chunks and a header that lies about its length).
#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace kvtest {

// The picture of index `index` (0..255).
inline cv::Mat indexPicture(int index, int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t band = uint8_t(60 + ((x + 3 * index + y / 4) / 8 % 2) * 80);
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(band, uint8_t(band / 2 + 40), 90);
        }
    const int blockWidth = width / 8;
    for (int bit = 0; bit < 8; ++bit) {
        const bool set = (index >> (7 - bit)) & 1;
        cv::rectangle(picture, cv::Rect(bit * blockWidth, 0, blockWidth, height / 4),
                      set ? cv::Scalar(255, 255, 255) : cv::Scalar(0, 0, 0), cv::FILLED);
    }
    return picture;
}

// The index a picture carries, read from the middle of its blocks by their luma (Y in the top
// byte of YUVA pixels); -1 when a block is neither black nor white.
inline int pictureIndex(const uint32_t *yuva, int width, int height)
{
    const int blockWidth = width / 8;
    int index = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int y = height / 8, x = bit * blockWidth + blockWidth / 2;
        const int luma = int(yuva[size_t(y) * width + x] >> 24);
        if (luma > 60 && luma < 190)
            return -1;
        index = index << 1 | (luma >= 190 ? 1 : 0);
    }
    return index;
}

struct EncodedClip {
    const char *muxer = "mpeg";   // the video library's muxer: mpeg, mpegts, m4v, matroska, ...
    AVCodecID codec = AV_CODEC_ID_MPEG2VIDEO;
    int width = 160, height = 120;
    int pictures = 60;
    AVRational rate{25, 1};
    int gop = 12, bframes = 2;
    std::vector<int64_t> timesMs; // each picture's time in ms; empty: on the rate
    bool writeRate = true;        // false: the stream says no rate
    bool interlaced = false;      // coded as two fields, the odd lines below the blocks black
    int turn = 0;                 // degrees clockwise a player turns the pictures (MP4)
    int firstIndex = 0;           // the index picture 0 carries (a clip to join after another)
    // Places on the rate that no picture fills, as a camera that drops pictures leaves them:
    // the picture of place p carries index firstIndex + p, and `pictures` counts the places.
    std::vector<int> dropped;
    // The container's time base, as a remuxed stream keeps its old one; {0, 1}: the rate's.
    AVRational streamTimeBase{0, 1};
    // A copy cut at this picture: written from the key picture before it, all times moved so
    // that it is at 0 (the pictures before it at negative times, left out by an edit list).
    int cutAt = 0;
    // The pictures written this many times over, one run after another: a long clip made at
    // the cost of a short one (the first group of pictures of a run refers to no picture before).
    int runs = 1;
};

// The pictures a player shows of the clip: the picture index of each frame at the clip's rate
// (a player's rate of an AVI is its time base's). Places a clip drops show the picture before
// them; with `timesMs`, frame N shows the last picture of a time at or before N / rate, the
// last picture for as long as the one before it.
inline std::vector<int> shownPictures(const EncodedClip &spec)
{
    std::vector<int> shown;
    if (!spec.timesMs.empty()) {
        const size_t count = spec.timesMs.size();
        const int64_t first = spec.timesMs.front();
        const int64_t end = 2 * spec.timesMs.back() - spec.timesMs[count > 1 ? count - 2 : 0];
        size_t picture = 0;
        for (int64_t n = 0; first + n * 1000 * spec.rate.den / spec.rate.num < end; ++n) {
            const int64_t time = first + n * 1000 * spec.rate.den / spec.rate.num;
            while (picture + 1 < spec.timesMs.size() && spec.timesMs[picture + 1] <= time)
                ++picture;
            shown.push_back(spec.firstIndex + int(picture));
        }
        return shown;
    }
    for (int place = spec.cutAt; place < spec.pictures; ++place) {
        const bool gone = std::find(spec.dropped.begin(), spec.dropped.end(), place) !=
                          spec.dropped.end();
        shown.push_back(gone && !shown.empty() ? shown.back() : spec.firstIndex + place);
    }
    if (spec.streamTimeBase.num > 0 && std::string(spec.muxer) == "avi") {
        const int64_t repeat = av_rescale_q(1, av_inv_q(spec.rate), spec.streamTimeBase);
        std::vector<int> repeated;
        for (int picture : shown)
            repeated.insert(repeated.end(), size_t(repeat), picture);
        return repeated;
    }
    return shown;
}

// Writes the clip; false with the video library's reason.
inline bool writeEncodedClip(const std::string &path, const EncodedClip &spec, std::string *why)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    auto failed = [&](const char *what, int code) {
        av_strerror(code, text, sizeof text);
        *why = std::string(what) + ": " + text;
        return false;
    };
    // The muxers' complaints of buffer sizes are no news to a test.
    av_log_set_level(AV_LOG_FATAL);
    AVFormatContext *out = nullptr;
    int code = avformat_alloc_output_context2(&out, nullptr, spec.muxer, nullptr);
    if (code < 0)
        return failed("muxer", code);
    const AVCodec *encoder = avcodec_find_encoder(spec.codec);
    AVCodecContext *context = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    SwsContext *convert = nullptr;
    bool ok = false;
    do {
        if (!context) {
            *why = "no encoder";
            break;
        }
        const bool timed = !spec.timesMs.empty();
        context->width = spec.width;
        context->height = spec.height;
        context->pix_fmt = spec.codec == AV_CODEC_ID_MJPEG  ? AV_PIX_FMT_YUVJ420P
                           : spec.codec == AV_CODEC_ID_APNG ? AV_PIX_FMT_RGB24
                                                            : AV_PIX_FMT_YUV420P;
        context->time_base = timed ? AVRational{1, 1000} : av_inv_q(spec.rate);
        context->framerate = spec.rate;
        context->gop_size = spec.gop;
        context->max_b_frames = spec.bframes;
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * 3;
        if (spec.interlaced) {
            context->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
            context->field_order = AV_FIELD_TT;
        }
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // The H.264 encoder takes no quantiser scale: a fixed quality, fast, with key pictures
        // only where a group of pictures ends.
        if (spec.codec == AV_CODEC_ID_H264) {
            context->flags &= ~AV_CODEC_FLAG_QSCALE;
            context->thread_count = 1;
            av_opt_set(context->priv_data, "preset", "veryfast", 0);
            av_opt_set(context->priv_data, "crf", "18", 0);
            av_opt_set(context->priv_data, "x264-params", "scenecut=0:log=-1", 0);
            context->keyint_min = spec.gop;
        }
        if ((code = avcodec_open2(context, encoder, nullptr)) < 0) {
            failed("encoder", code);
            break;
        }
        AVStream *stream = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(stream->codecpar, context);
        stream->time_base =
            spec.streamTimeBase.num > 0 ? spec.streamTimeBase : context->time_base;
        stream->avg_frame_rate = spec.writeRate ? spec.rate : AVRational{0, 1};
        if (spec.turn != 0) {
            uint8_t *matrix = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX,
                                                      9 * sizeof(int32_t));
            if (matrix)
                av_display_rotation_set(reinterpret_cast<int32_t *>(matrix), spec.turn);
        }
        if ((code = avio_open(&out->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE)) < 0 ||
            (code = avformat_write_header(out, nullptr)) < 0) {
            failed("header", code);
            break;
        }
        frame->format = context->pix_fmt;
        frame->width = spec.width;
        frame->height = spec.height;
        av_frame_get_buffer(frame, 0);
        convert = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGR24, spec.width,
                                 spec.height, context->pix_fmt, SWS_BICUBIC, nullptr, nullptr,
                                 nullptr);
        auto write = [&](AVPacket *p, int64_t shift) {
            p->pts += shift;
            p->dts += shift;
            av_packet_rescale_ts(p, context->time_base, stream->time_base);
            p->stream_index = stream->index;
            return av_interleaved_write_frame(out, p) >= 0;
        };
        // A cut keeps the packets until the last: the key picture before the cut is known then;
        // runs write them again and again.
        const bool keep = spec.cutAt > 0 || spec.runs > 1;
        std::vector<AVPacket *> kept;
        auto drain = [&]() {
            while (avcodec_receive_packet(context, packet) == 0)
                if (keep)
                    kept.push_back(av_packet_clone(packet));
                else if (!write(packet, 0))
                    return false;
            return true;
        };
        auto writeKept = [&]() {
            size_t from = 0;
            for (size_t k = 0; k < kept.size(); ++k)
                if ((kept[k]->flags & AV_PKT_FLAG_KEY) && kept[k]->pts <= spec.cutAt)
                    from = k;
            bool written = true;
            for (int run = 0; run < spec.runs; ++run)
                for (size_t k = from; k < kept.size() && written; ++k)
                    written = av_packet_ref(packet, kept[k]) >= 0 &&
                              write(packet, int64_t(run) * spec.pictures - spec.cutAt);
            return written;
        };
        ok = true;
        for (int i = 0; i < spec.pictures && ok; ++i) {
            if (std::find(spec.dropped.begin(), spec.dropped.end(), i) != spec.dropped.end())
                continue;
            cv::Mat bgr = indexPicture(spec.firstIndex + i, spec.width, spec.height);
            if (spec.interlaced)
                for (int y = spec.height / 4 + 1; y < spec.height; y += 2)
                    bgr.row(y).setTo(cv::Scalar(0, 0, 0));
            frame->interlaced_frame = spec.interlaced;
            frame->top_field_first = spec.interlaced;
            const uint8_t *planes[1] = {bgr.data};
            const int strides[1] = {int(bgr.step)};
            av_frame_make_writable(frame);
            sws_scale(convert, planes, strides, 0, spec.height, frame->data, frame->linesize);
            frame->pts = timed ? spec.timesMs[size_t(i)] : i;
            ok = avcodec_send_frame(context, frame) >= 0 && drain();
        }
        ok = ok && avcodec_send_frame(context, nullptr) >= 0 && drain() &&
             (kept.empty() || writeKept()) && av_write_trailer(out) >= 0;
        for (AVPacket *p : kept)
            av_packet_free(&p);
        if (!ok)
            *why = "encoding failed";
    } while (false);
    sws_freeContext(convert);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    if (out->pb)
        avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

// An MJPEG AVI written byte by byte: chunk k holds picture `chunks[k]`, or nothing when it is
// -1 (a "repeat the last picture" chunk); the header announces `headerFrames` frames.
inline bool writeHandmadeAvi(const std::string &path, const std::vector<int> &chunks, int width,
                             int height, int rate, int headerFrames)
{
    std::string movi = "movi", index;
    auto u32 = [](std::string &to, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            to.push_back(char(v >> 8 * i));
    };
    auto u16 = [](std::string &to, uint16_t v) {
        to.push_back(char(v));
        to.push_back(char(v >> 8));
    };
    for (int picture : chunks) {
        std::vector<uint8_t> jpeg;
        if (picture >= 0)
            cv::imencode(".jpg", indexPicture(picture, width, height), jpeg);
        index += "00dc";
        u32(index, picture >= 0 ? 0x10 : 0);
        u32(index, uint32_t(movi.size()));
        u32(index, uint32_t(jpeg.size()));
        movi += "00dc";
        u32(movi, uint32_t(jpeg.size()));
        movi.append(jpeg.begin(), jpeg.end());
        if (jpeg.size() % 2)
            movi.push_back('\0');
    }
    std::string avih = "avih";
    u32(avih, 56);
    for (uint32_t v : {uint32_t(1000000 / rate), 0u, 0u, 0x10u, uint32_t(headerFrames), 0u, 1u,
                       0u, uint32_t(width), uint32_t(height), 0u, 0u, 0u, 0u})
        u32(avih, v);
    std::string strh = "strh";
    u32(strh, 56);
    strh += "vidsMJPG";
    for (uint32_t v : {0u, 0u, 0u, 1u, uint32_t(rate), 0u, uint32_t(headerFrames), 0u,
                       0xFFFFFFFFu, 0u})
        u32(strh, v);
    for (uint16_t v : {uint16_t(0), uint16_t(0), uint16_t(width), uint16_t(height)})
        u16(strh, v);
    std::string strf = "strf";
    u32(strf, 40);
    for (uint32_t v : {40u, uint32_t(width), uint32_t(height)})
        u32(strf, v);
    u16(strf, 1);
    u16(strf, 24);
    strf += "MJPG";
    for (int i = 0; i < 5; ++i)
        u32(strf, 0);
    auto list = [&](const std::string &kind, const std::string &body) {
        std::string chunk = "LIST";
        u32(chunk, uint32_t(kind.size() + body.size()));
        return chunk + kind + body;
    };
    const std::string hdrl = list("hdrl", avih + list("strl", strh + strf));
    std::string idx1 = "idx1";
    u32(idx1, uint32_t(index.size()));
    const std::string moviList = "LIST" + [&] {
        std::string size;
        u32(size, uint32_t(movi.size()));
        return size;
    }() + movi;
    const std::string body = "AVI " + hdrl + moviList + idx1 + index;
    std::string riff = "RIFF";
    u32(riff, uint32_t(body.size()));
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const std::string all = riff + body;
    const bool written = std::fwrite(all.data(), 1, all.size(), file) == all.size();
    return std::fclose(file) == 0 && written;
}

} // namespace kvtest
