#include "platform/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "platform/audio_decoder.h"
#include "platform/dynamic_library.h"
#include "platform/graphics_internal.h"
#include "platform/jpeg_scans.h"
#include "platform/movie_index.h"
#include "platform/png_chunks.h"
#include "platform/png_image_data.h"

namespace platform::movie_detail {
namespace {

// The FFmpeg functions the decoder calls, one list per library. The libraries (with the many
// codec libraries they bring) are opened by the first movie, not at program start.
#define AVUTIL_FUNCTIONS(F)                                                                              \
    F(av_malloc) F(av_max_alloc) F(av_free) F(av_freep) F(av_strdup) F(av_log_set_level) F(av_dict_set_int) F(av_dict_free) \
    F(av_frame_alloc) F(av_frame_free) F(av_rescale) F(av_rescale_q) F(av_rescale_q_rnd)                  \
    F(av_get_bytes_per_sample) F(av_sample_fmt_is_planar) F(av_channel_layout_compare)                     \
    F(av_channel_layout_copy) F(av_channel_layout_default) F(av_channel_layout_uninit)
#define AVCODEC_FUNCTIONS(F)                                                                                \
    F(av_packet_alloc) F(av_packet_free) F(av_packet_move_ref) F(av_packet_unref) F(av_new_packet)          \
    F(av_packet_copy_props) F(avcodec_alloc_context3)                                                       \
    F(avcodec_free_context) F(avcodec_parameters_to_context) F(avcodec_open2) F(avcodec_send_packet)        \
    F(avcodec_receive_frame) F(avcodec_flush_buffers)
#define AVFORMAT_FUNCTIONS(F)                                                                             \
    F(avio_alloc_context) F(avio_context_free) F(avformat_alloc_context) F(avformat_open_input)            \
    F(avformat_find_stream_info) F(avformat_close_input) F(avformat_seek_file) F(av_find_best_stream)      \
    F(av_read_frame)
#define SWSCALE_FUNCTIONS(F) \
    F(sws_getCachedContext) F(sws_freeContext) F(sws_scale) F(sws_setColorspaceDetails) F(sws_getCoefficients)
#define SWRESAMPLE_FUNCTIONS(F) \
    F(swr_alloc_set_opts2) F(swr_set_matrix) F(swr_init) F(swr_free) F(swr_convert) F(swr_get_out_samples)

struct FfmpegApi {
    AVUTIL_FUNCTIONS(GAME_LIBRARY_FUNCTION)
    AVCODEC_FUNCTIONS(GAME_LIBRARY_FUNCTION)
    AVFORMAT_FUNCTIONS(GAME_LIBRARY_FUNCTION)
    SWSCALE_FUNCTIONS(GAME_LIBRARY_FUNCTION)
    SWRESAMPLE_FUNCTIONS(GAME_LIBRARY_FUNCTION)
};

// The library file of the major version whose headers we build against (libavutil.so.57, ...).
#define FFMPEG_LIBRARY(name, major) "lib" #name ".so." AV_STRINGIFY(major)

// The table; nullptr when a library or a function is missing (then no movie opens).
const FfmpegApi* Ffmpeg() {
    return LoadLibraryApi<FfmpegApi>([](FfmpegApi& a) {
        void* library = OpenDynamicLibrary({FFMPEG_LIBRARY(avutil, LIBAVUTIL_VERSION_MAJOR)});
        if (!(library != nullptr AVUTIL_FUNCTIONS(GAME_LIBRARY_BIND))) return false;
        library = OpenDynamicLibrary({FFMPEG_LIBRARY(avcodec, LIBAVCODEC_VERSION_MAJOR)});
        if (!(library != nullptr AVCODEC_FUNCTIONS(GAME_LIBRARY_BIND))) return false;
        library = OpenDynamicLibrary({FFMPEG_LIBRARY(avformat, LIBAVFORMAT_VERSION_MAJOR)});
        if (!(library != nullptr AVFORMAT_FUNCTIONS(GAME_LIBRARY_BIND))) return false;
        library = OpenDynamicLibrary({FFMPEG_LIBRARY(swscale, LIBSWSCALE_VERSION_MAJOR)});
        if (!(library != nullptr SWSCALE_FUNCTIONS(GAME_LIBRARY_BIND))) return false;
        library = OpenDynamicLibrary({FFMPEG_LIBRARY(swresample, LIBSWRESAMPLE_VERSION_MAJOR)});
        return library != nullptr SWRESAMPLE_FUNCTIONS(GAME_LIBRARY_BIND);
    });
}

// The loaded table: everything below runs for a decoder that Open made, after Ffmpeg() succeeded.
const FfmpegApi& Av() { return *Ffmpeg(); }

// Bytes the demuxer reads from the source at a time.
constexpr int kIoBufferSize = 32 * 1024;
// The containers we open (FFmpeg's demuxer names): MP4 and QuickTime, Matroska and WebM, Ogg,
// MPEG program and transport streams and elementary video, AVI. Naming them keeps the probe away
// from formats that refer to other files or addresses (playlists, concatenation lists).
constexpr const char* kContainers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,ogg,mpeg,mpegts,mpegvideo,avi";
// No container may open anything beyond the file we give it.
constexpr const char* kNoProtocols = "none";
// The stretch of the movie read to learn its streams' parameters (FFmpeg reads 5 s by default, and
// keeps every packet it read): the containers' headers tell the rest, and a file of tiny packets
// would otherwise be read hundreds of thousands of packets deep before its first frame.
constexpr int64_t kStreamInfoUs = 1000000;
// Packets read at most to learn them: a real movie needs a few hundred for its second, a file of
// tiny packets (whose video may come minutes later) would otherwise be read until 5 MB of it are
// held as packets of a few bytes each, over half a gigabyte. What is not learned by then, the
// frames tell as they are decoded.
constexpr int kMaxStreamInfoPackets = 16384;
// Opening may read more packets than a step, to reach the first frame.
constexpr int kPacketsToFirstFrame = 16 * kPacketsPerStep;
// Damaged packets in a row after which a stream counts as ended.
constexpr int kMaxDecodeErrors = 256;
// Sound samples one decoded frame may hold.
constexpr int kMaxSoundFrameSamples = 1 << 20;
// Sound the output cannot play is left out, as for the game's sound files: rates outside
// audio_detail::kMinSampleRate..kMaxSampleRate (a resampler built for a rate of hundreds of
// megahertz asks for gigabytes) and more channels than the resampler mixes.
constexpr int kMaxSoundChannels = 64;
// A decoded sound frame is converted this much at a time (a frame may hold minutes of sound),
// and one DecodeSound call gives at most kMaxSoundPerCallUs of sound: sound whose times run
// backwards would otherwise be decoded to the end of the file in one go.
constexpr int64_t kSoundSliceUs = 100000;
constexpr int64_t kMaxSoundPerCallUs = 4000000;
// Threads of a video decoder: enough for large movies, few enough on a shared machine.
constexpr int kVideoThreads = 4;
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr AVRational kMicros = {1, 1000000};
// Bicubic for movies shown at another size, full chroma resolution across. (Exact rounding
// would cost three times the fast conversion for a difference of a level or two.)
constexpr int kScaleFlags = SWS_BICUBIC | SWS_FULL_CHR_H_INT;
// Timestamps beyond this are clamped before any arithmetic, so that nothing a file holds can
// overflow the sums below (2^60 microseconds is over 36,000 years).
constexpr int64_t kMaxTime = int64_t{1} << 60;
// Rows of the frame the scaler writes are a multiple of this many pixels, and the frame has a
// spare row: the scaler's YUV routines store whole blocks of 16 pixels, past the end of a row
// whose width is no multiple of that (and so past the end of the last row).
constexpr int kScratchRowAlign = 32;

// The largest block FFmpeg may allocate at once: a frame of the largest image size at four bytes
// a pixel, with room for the rows decoders pad it with. A file that asks more of one table (an
// index of more samples than kMaxMovieSamples, say) is refused as unreadable, before the memory is
// taken. The libraries serve only the movies in this program, so the limit is theirs alone.
constexpr size_t kMaxLibraryAllocation = static_cast<size_t>(gfx::kMaxImagePixels) * 4 + (size_t{16} << 20);

int64_t ClampTime(int64_t t) { return std::clamp(t, -kMaxTime, kMaxTime); }

void SetUpLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Damaged files make the decoders talk; what they say is not for the player.
        Av().av_log_set_level(AV_LOG_FATAL);
        Av().av_max_alloc(kMaxLibraryAllocation);
    });
}

struct PacketDeleter {
    void operator()(AVPacket* p) const { Av().av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

struct FrameDeleter {
    void operator()(AVFrame* f) const { Av().av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Memory from av_malloc, aligned for the scaler's vector stores.
struct AvFreeDeleter {
    void operator()(uint32_t* p) const { Av().av_free(p); }
};
using ScratchPtr = std::unique_ptr<uint32_t, AvFreeDeleter>;

bool PlayableSound(int rate, int channels) {
    return rate >= audio_detail::kMinSampleRate && rate <= audio_detail::kMaxSampleRate && channels >= 1 &&
           channels <= kMaxSoundChannels;
}

// Packets of one stream read ahead of its decoder.
class PacketQueue {
public:
    // Takes the packet's data (leaving `packet` blank); false (the packet dropped) when the
    // queue is full.
    bool Push(AVPacket* packet) {
        const size_t cost = CostOf(packet);
        if (bytes_ + cost > kMaxQueuedPacketBytes) return false;
        PacketPtr copy(Av().av_packet_alloc());
        if (!copy) return false;
        Av().av_packet_move_ref(copy.get(), packet);
        bytes_ += cost;
        packets_.push_back(std::move(copy));
        return true;
    }
    PacketPtr Pop() {
        if (packets_.empty()) return nullptr;
        PacketPtr p = std::move(packets_.front());
        packets_.pop_front();
        bytes_ -= CostOf(p.get());
        return p;
    }
    // Drops the first `count` packets.
    void DropFront(size_t count) {
        for (size_t i = 0; i < count && !packets_.empty(); ++i) Pop();
    }
    bool Empty() const { return packets_.empty(); }
    size_t Size() const { return packets_.size(); }
    const AVPacket& At(size_t i) const { return *packets_[i]; }
    // What the queued packets cost in memory.
    size_t Bytes() const { return bytes_; }
    void Clear() {
        packets_.clear();
        bytes_ = 0;
    }

private:
    static size_t CostOf(const AVPacket* packet) { return static_cast<size_t>(std::max(packet->size, 0)) + kPacketCost; }

    std::deque<PacketPtr> packets_;
    size_t bytes_ = 0;
};

// A PNG frame made ready for the decoder on a worker thread, with the bytes inflated for it.
struct PreparedPng {
    PacketPtr packet;
    uint64_t inflated = 0;
};

// One decoder with its queue and end state.
struct Stream {
    AVCodecContext* codec = nullptr;
    int index = -1;
    AVRational base{0, 1};
    PacketQueue queue;
    bool flushed = false;  // the end of the packets was sent
    int errors = 0;        // damaged packets in a row
    bool jpegFrames = false;  // each packet is a JPEG picture, measured before it is decoded
    bool pngFrames = false;   // each packet is a PNG file, given to the decoder as PreparedPngFrame makes it
    int64_t bytesSent = 0;    // bytes of the packets given to the decoder
    int inFlight = 0;         // packets given to the decoder whose frames have not come out
    int64_t jpegBlocks = 0;   // blocks the scans of the JPEG frames given walk, since AdvanceVideo began
    // The next PNG frames taken from the queue, being prepared (PreparedPngFrame) on worker
    // threads while the decoder works on the ones before.
    std::deque<std::future<PreparedPng>> pngAhead;
};

// The codecs whose packets are JPEG pictures with their markers: each scan of a progressive
// frame makes the decoder walk the whole frame again.
bool DecodesJpegFrames(AVCodecID id) {
    return id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_SMVJPEG || id == AV_CODEC_ID_JPEGLS;
}

// The blocks a JPEG frame's scans walk (jpeg_scans.h); nullopt when the frame goes beyond the
// limits, and is then passed over as a damaged packet.
std::optional<int64_t> JpegFrameBlocks(const AVPacket* packet) {
    if (!packet->data || packet->size <= 0) return 0;
    const std::optional<jpeg::ScanWork> work = jpeg::MeasureFrame(packet->data, static_cast<size_t>(packet->size));
    if (!work || !jpeg::ScansAllowed(*work)) return std::nullopt;
    return work->blocks;
}

// The largest packet FFmpeg allocates (its size is an int, with padding after the data).
constexpr size_t kMaxPacketBytes = INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE;

// A new packet of `size` bytes with the properties (times, flags) of `like`; null when none could be made.
PacketPtr PacketLike(const AVPacket* like, size_t size) {
    PacketPtr copy(Av().av_packet_alloc());
    if (!copy || size > kMaxPacketBytes || Av().av_new_packet(copy.get(), static_cast<int>(size)) < 0 ||
        Av().av_packet_copy_props(copy.get(), like) < 0)
        return nullptr;
    return copy;
}

// A PNG frame as the decoder is given it: without the chunks PngChunkFilter leaves out, and with
// its rows inflated here into stored blocks (png_image_data.h), which adds the bytes inflated to
// `inflated`; the packet itself when it is no PNG file, or when its image data ends before its
// rows (the decoder then inflates no more than it holds); null when no copy could be made.
PacketPtr PreparedPngFrame(PacketPtr packet, uint64_t& inflated) {
    if (!packet->data || packet->size < static_cast<int>(sizeof kPngSignature) ||
        std::memcmp(packet->data, kPngSignature, sizeof kPngSignature) != 0)
        return packet;
    std::vector<uint8_t> filtered(static_cast<size_t>(packet->size));
    PngChunkFilter filter(packet->data, filtered.size());
    filtered.resize(filter.Read(filtered.data(), filtered.size()));
    const size_t storedSize = StoredPngRowsSize(filtered.data(), filtered.size());
    if (storedSize > 0 && storedSize <= kMaxPacketBytes) {
        PacketPtr copy = PacketLike(packet.get(), storedSize);
        if (!copy) return nullptr;
        if (StorePngRows(filtered.data(), filtered.size(), copy->data, inflated)) return copy;
    }
    PacketPtr copy = PacketLike(packet.get(), filtered.size());
    if (copy) std::memcpy(copy->data, filtered.data(), filtered.size());
    return copy;
}

}  // namespace

struct MovieDecoder::Impl {
    std::unique_ptr<MovieSource> source;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    PacketPtr packet{Av().av_packet_alloc()};
    bool demuxEnded = false;
    int64_t originUs = 0;  // the file's time of the movie's time 0
    int streamInfoPackets = -1;  // while the streams are learned, the packets read; else -1
    int stepPackets = 0;   // packets a step may read or decode
    int packetsLeft = 0;   // of those, the ones left
    MovieWork work;

    Stream video;
    FramePtr current{Av().av_frame_alloc()}, next{Av().av_frame_alloc()};
    bool hasCurrent = false, hasNext = false, videoEnded = false;
    bool caughtUp = false;  // the last AdvanceVideo reached the frame due at its time
    int64_t currentUs = 0, nextUs = 0, previousUs = 0;
    int width = 0, height = 0;
    int64_t frameCount = 0, frameDurationUs = 0, lengthUs = 0;
    SwsContext* scaler = nullptr;
    SwsContext* detailsSetFor = nullptr;  // the scaler the colour details below were given to
    int detailsSpace = -1, detailsRange = -1;
    ScratchPtr scratch;  // the frame as the scaler writes it: (height + 1) rows of scratchStride pixels
    int scratchStride = 0;

    Stream sound;
    FramePtr soundFrame{Av().av_frame_alloc()};
    bool soundFramePending = false;  // soundFrame is being converted, from soundFrameDone on
    int soundFrameDone = 0;
    int64_t soundFrameStartUs = 0;
    int soundRate = 0;
    bool soundEnded = true;
    int64_t soundUs = 0;           // where the sound given so far ends
    int64_t soundSkipUntilUs = 0;  // sound before this (after a seek) is dropped
    SwrContext* resampler = nullptr;
    int resamplerFormat = -1, resamplerRate = 0;
    AVChannelLayout resamplerLayout{};

    ~Impl() {
        CloseContexts();
        Av().sws_freeContext(scaler);
        Av().swr_free(&resampler);
        Av().av_channel_layout_uninit(&resamplerLayout);
    }

    // --- The source, as the demuxer reads it ---------------------------------------------

    static int ReadSource(void* opaque, uint8_t* buffer, int size) {
        auto* self = static_cast<Impl*>(opaque);
        const int64_t got = self->source->Read(buffer, static_cast<size_t>(std::max(size, 0)));
        if (got < 0) return AVERROR(EIO);
        if (got == 0) return AVERROR_EOF;
        return static_cast<int>(std::min<int64_t>(got, size));
    }

    static int64_t SeekSource(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<Impl*>(opaque);
        whence &= ~AVSEEK_FORCE;
        const int64_t size = self->source->Size();
        if (whence == AVSEEK_SIZE) return size >= 0 ? size : AVERROR(ENOSYS);
        int64_t target = 0;
        if (whence == SEEK_SET) {
            target = offset;
        } else if (whence == SEEK_END && size >= 0) {
            if (__builtin_add_overflow(size, offset, &target)) return AVERROR(EINVAL);
        } else {
            return AVERROR(EINVAL);  // FFmpeg asks SEEK_CUR of its own position, never of ours
        }
        if (target < 0 || !self->source->Seek(target)) return AVERROR(EIO);
        return target;
    }

    // --- Opening ---------------------------------------------------------------------------

    bool OpenContexts() {
        auto* buffer = static_cast<unsigned char*>(Av().av_malloc(kIoBufferSize));
        if (!buffer) return false;
        io = Av().avio_alloc_context(buffer, kIoBufferSize, 0, this, &ReadSource, nullptr, &SeekSource);
        if (!io) {
            Av().av_free(buffer);
            return false;
        }
        format = Av().avformat_alloc_context();
        if (!format) return false;
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        format->format_whitelist = Av().av_strdup(kContainers);
        format->protocol_whitelist = Av().av_strdup(kNoProtocols);
        if (Av().avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) return false;  // it freed `format`
        if (!FindStreamInfo()) return false;

        const AVCodec* videoCodec = nullptr;
        video.index = Av().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &videoCodec, 0);
        if (video.index < 0 || !videoCodec) return false;
        AVStream* videoStream = format->streams[video.index];
        if (videoStream->disposition & AV_DISPOSITION_ATTACHED_PIC) return false;  // a cover picture, no movie
        const AVCodecParameters* par = videoStream->codecpar;
        if ((par->width > 0 || par->height > 0) && !gfx::IsAllowedSize(par->width, par->height)) return false;
        if (!OpenStream(video, videoStream, videoCodec)) return false;

        const AVCodec* soundCodec = nullptr;
        const int soundIndex = Av().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, video.index, &soundCodec, 0);
        if (soundIndex >= 0 && soundCodec) {
            const AVCodecParameters* soundPar = format->streams[soundIndex]->codecpar;
            if (PlayableSound(soundPar->sample_rate, soundPar->ch_layout.nb_channels))
                OpenStream(sound, format->streams[soundIndex], soundCodec);
        }
        soundEnded = sound.codec == nullptr;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (static_cast<int>(i) != video.index && static_cast<int>(i) != sound.index)
                format->streams[i]->discard = AVDISCARD_ALL;
        }
        ReadTiming(videoStream);
        return true;
    }

    // Reads the streams' parameters; the decoders it tries on the way get our size limits. It
    // would decode the first frame of a PNG stream as the file holds it, not as PreparedPngFrame
    // makes it (all its image data inflated), only to learn its pixel format, which every frame
    // brings with it anyway: such a stream is given a pixel format in its place, and the decoder
    // tried for it may make no picture.
    bool FindStreamInfo() {
        const unsigned count = format->nb_streams;
        std::vector<AVDictionary*> options(count, nullptr);
        for (unsigned i = 0; i < count; ++i) {
            AVCodecParameters* par = format->streams[i]->codecpar;
            const bool png = par->codec_id == AV_CODEC_ID_PNG;
            if (png && par->format < 0) par->format = AV_PIX_FMT_RGBA;
            Av().av_dict_set_int(&options[i], "max_pixels", png ? 0 : gfx::kMaxImagePixels, 0);
            Av().av_dict_set_int(&options[i], "max_samples", kMaxSoundFrameSamples, 0);
        }
        format->max_analyze_duration = kStreamInfoUs;
        format->interrupt_callback = {&StopStreamInfo, this};
        streamInfoPackets = 0;
        const int result = Av().avformat_find_stream_info(format, count ? options.data() : nullptr);
        const bool stopped = streamInfoPackets > kMaxStreamInfoPackets;
        streamInfoPackets = -1;
        for (AVDictionary*& o : options) Av().av_dict_free(&o);
        return result >= 0 || stopped;
    }

    // Asked by FFmpeg once for each packet it reads while it learns the streams: true (stop) once
    // it has read kMaxStreamInfoPackets of them.
    static int StopStreamInfo(void* opaque) {
        auto* self = static_cast<Impl*>(opaque);
        if (self->streamInfoPackets < 0) return 0;
        return ++self->streamInfoPackets > kMaxStreamInfoPackets ? 1 : 0;
    }

    bool OpenStream(Stream& stream, const AVStream* from, const AVCodec* codec) {
        if (from->time_base.num <= 0 || from->time_base.den <= 0) return false;
        AVCodecContext* c = Av().avcodec_alloc_context3(codec);
        if (!c) return false;
        if (Av().avcodec_parameters_to_context(c, from->codecpar) < 0) {
            Av().avcodec_free_context(&c);
            return false;
        }
        c->pkt_timebase = from->time_base;
        stream.jpegFrames = DecodesJpegFrames(codec->id);
        stream.pngFrames = codec->id == AV_CODEC_ID_PNG;
        c->max_pixels = gfx::kMaxImagePixels;
        c->max_samples = kMaxSoundFrameSamples;
        if (codec->type == AVMEDIA_TYPE_VIDEO) {
            // PNG frames too: their rows come inflated (PreparedPngFrame, on worker threads of
            // its own), and the decoder's threads filter and convert them. A step that falls
            // behind flushes the frames decoded ahead with the rest.
            c->thread_count = kVideoThreads;
            c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        } else {
            c->thread_count = 1;
        }
        if (Av().avcodec_open2(c, codec, nullptr) < 0) {
            Av().avcodec_free_context(&c);
            return false;
        }
        stream.codec = c;
        stream.index = from->index;
        stream.base = from->time_base;
        stream.flushed = false;
        stream.errors = 0;
        stream.inFlight = 0;
        return true;
    }

    void ReadTiming(const AVStream* stream) {
        if (stream->start_time != AV_NOPTS_VALUE)
            originUs = Av().av_rescale_q(ClampTime(stream->start_time), stream->time_base, kMicros);
        else if (format->start_time != AV_NOPTS_VALUE)
            originUs = ClampTime(format->start_time);
        originUs = ClampTime(originUs);
        AVRational rate = stream->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
        frameDurationUs = rate.num > 0 && rate.den > 0 ? Av().av_rescale(kMicrosPerSecond, rate.den, rate.num) : 0;
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            lengthUs = Av().av_rescale_q(ClampTime(stream->duration), stream->time_base, kMicros);
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            lengthUs = format->duration;
        lengthUs = std::clamp<int64_t>(lengthUs, 0, kMaxTime);
        if (stream->nb_frames > 0)
            frameCount = std::min(stream->nb_frames, kMaxTime);
        else if (lengthUs > 0 && frameDurationUs > 0)
            frameCount = (lengthUs + frameDurationUs / 2) / frameDurationUs;
        int64_t product = 0;
        if (lengthUs == 0 && !__builtin_mul_overflow(frameCount, frameDurationUs, &product))
            lengthUs = std::min(product, kMaxTime);
    }

    void CloseContexts() {
        DropPngAhead(video);
        Av().avcodec_free_context(&video.codec);
        Av().avcodec_free_context(&sound.codec);
        video.queue.Clear();
        sound.queue.Clear();
        video.index = sound.index = -1;
        Av().avformat_close_input(&format);
        if (io) {
            Av().av_freep(&io->buffer);
            Av().avio_context_free(&io);
        }
        demuxEnded = false;
    }

    // Starts over from the top of the file: for containers that cannot seek.
    bool Reopen() {
        CloseContexts();
        return source->Seek(0) && OpenContexts();
    }

    // --- Packets and frames ------------------------------------------------------------------

    // What a step may still do: false once it has read and decoded its packets.
    bool MayTakePacket() const { return packetsLeft > 0; }

    void NoteQueued() {
        work.queuedBytesPeak = std::max({work.queuedBytesPeak, video.queue.Bytes(), sound.queue.Bytes()});
    }

    // Reads one packet into its stream's queue; false at the end of the file. It counts against
    // the step's packets.
    bool ReadPacket() {
        if (demuxEnded || !format) return false;
        --packetsLeft;
        ++work.packetsRead;
        if (Av().av_read_frame(format, packet.get()) < 0) {
            demuxEnded = true;
            return false;
        }
        if (packet->stream_index == video.index)
            video.queue.Push(packet.get());
        else if (packet->stream_index == sound.index && soundRate > 0)
            sound.queue.Push(packet.get());
        NoteQueued();
        Av().av_packet_unref(packet.get());
        return true;
    }

    // What a stream gives: a frame, nothing more in this step, or nothing more at all.
    enum class Got { Frame, Later, End };

    // The stream's next packet into `p`.
    Got TakePacket(Stream& stream, PacketPtr& p) {
        if (!MayTakePacket()) return Got::Later;
        while (stream.queue.Empty()) {
            if (!MayTakePacket()) return Got::Later;
            if (!ReadPacket()) return Got::End;
        }
        p = stream.queue.Pop();
        return Got::Frame;
    }

    // Drops the PNG frames being prepared ahead, once their workers are done, counting what they
    // inflated.
    void DropPngAhead(Stream& stream) {
        for (std::future<PreparedPng>& ahead : stream.pngAhead) work.pngBytesInflated += ahead.get().inflated;
        stream.pngAhead.clear();
    }

    // The stream's next PNG frame as PreparedPngFrame makes it. Up to kPngFramesAhead frames are
    // taken from the queue and inflated on worker threads ahead of the decoder, so that a 1080p
    // frame's inflating does not hold the game thread; Later or End when none is taken or left.
    Got TakePngPacket(Stream& stream, PacketPtr& p) {
        Got taken = Got::Frame;
        while (stream.pngAhead.size() < kPngFramesAhead) {
            PacketPtr next;
            taken = TakePacket(stream, next);
            if (taken != Got::Frame) break;
            // Shared, so that the task is still whole when no thread could be started for it.
            auto packet = std::make_shared<PacketPtr>(std::move(next));
            const auto prepare = [packet] {
                PreparedPng prepared;
                prepared.packet = PreparedPngFrame(std::move(*packet), prepared.inflated);
                return prepared;
            };
            try {
                stream.pngAhead.push_back(std::async(std::launch::async, prepare));
            } catch (const std::system_error&) {
                // No thread to be had: this frame is prepared here, when it is taken.
                stream.pngAhead.push_back(std::async(std::launch::deferred, prepare));
            }
        }
        if (stream.pngAhead.empty()) return taken;
        PreparedPng prepared = stream.pngAhead.front().get();
        stream.pngAhead.pop_front();
        work.pngBytesInflated += prepared.inflated;
        p = std::move(prepared.packet);
        return Got::Frame;
    }

    // The stream's next decoded frame.
    Got Receive(Stream& stream, AVFrame* frame) {
        if (!stream.codec) return Got::End;
        for (;;) {
            const int received = Av().avcodec_receive_frame(stream.codec, frame);
            if (received == 0) {
                stream.errors = 0;
                stream.inFlight = std::max(stream.inFlight - 1, 0);
                return Got::Frame;
            }
            if (received == AVERROR_EOF) return Got::End;
            if (received != AVERROR(EAGAIN)) {
                if (++stream.errors > kMaxDecodeErrors) return Got::End;
                continue;
            }
            if (stream.flushed) return Got::End;
            PacketPtr p;
            const Got took = stream.pngFrames ? TakePngPacket(stream, p) : TakePacket(stream, p);
            if (took == Got::Later) return Got::Later;
            if (took == Got::End) {
                Av().avcodec_send_packet(stream.codec, nullptr);
                stream.flushed = true;
                continue;
            }
            --packetsLeft;
            ++work.packetsDecoded;
            const std::optional<int64_t> blocks = !p ? std::nullopt : stream.jpegFrames ? JpegFrameBlocks(p.get()) : 0;
            if (!blocks) {
                if (++stream.errors > kMaxDecodeErrors) return Got::End;
                continue;
            }
            stream.jpegBlocks += *blocks;
            stream.bytesSent += p->size;
            const int sent = Av().avcodec_send_packet(stream.codec, p.get());
            if (sent >= 0) ++stream.inFlight;
            if (sent < 0 && sent != AVERROR(EAGAIN) && ++stream.errors > kMaxDecodeErrors) return Got::End;
        }
    }

    // A frame's time in the movie's time, or `fallback` when it has none (both clamped, so that
    // times guessed from the ones before cannot grow without bound).
    int64_t TimeOf(const AVFrame* frame, AVRational base, int64_t fallback) const {
        const int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE) return ClampTime(fallback);
        return ClampTime(ClampTime(Av().av_rescale_q(ClampTime(ts), base, kMicros)) - originUs);
    }

    // --- Video -------------------------------------------------------------------------------

    int64_t StepUs() const {
        if (frameDurationUs > 0) return frameDurationUs;
        return currentUs > previousUs ? currentUs - previousUs : 0;
    }

    // A packet's time in the movie's time; nullopt when it has none.
    std::optional<int64_t> PacketUs(const AVPacket& p) const {
        const int64_t ts = p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
        if (ts == AV_NOPTS_VALUE) return std::nullopt;
        return ClampTime(ClampTime(Av().av_rescale_q(ClampTime(ts), video.base, kMicros)) - originUs);
    }

    // Passes over the video packets whose frames no step will show: those before the last key
    // packet due by `timeUs` (a decoder that fell behind, or a seek that landed on an earlier key
    // frame, then decodes from there, not every frame on the way). Reads on, within half the
    // step's packets (the rest is for decoding) and half the queue's bound (so that no packet of
    // the stream is dropped for want of room), until a packet due after `timeUs` is queued, so
    // that the last one due is known.
    void SkipFramesNotShown(int64_t timeUs) {
        PacketQueue& queue = video.queue;
        for (;;) {
            if (!queue.Empty()) {
                const std::optional<int64_t> last = PacketUs(queue.At(queue.Size() - 1));
                if (!last || *last > timeUs) break;
            }
            if (queue.Bytes() > kMaxQueuedPacketBytes / 2 || packetsLeft <= stepPackets / 2 || !ReadPacket()) break;
        }
        size_t lastKey = 0;
        for (size_t i = 0; i < queue.Size(); ++i) {
            const std::optional<int64_t> at = PacketUs(queue.At(i));
            if (!at || *at > timeUs) break;
            if (queue.At(i).flags & AV_PKT_FLAG_KEY) lastKey = i;
        }
        if (lastKey == 0) return;
        queue.DropFront(lastKey);
        work.packetsSkipped += static_cast<int64_t>(lastKey + video.pngAhead.size());
        DropPngAhead(video);
        // The frames on their way through the decoder come before the key frame too.
        Av().avcodec_flush_buffers(video.codec);
        video.flushed = false;
        video.inFlight = 0;
    }

    // True when the decoder holds nothing and the next video packet is due after `timeUs`: its
    // frame comes after the one shown, so nothing is to be decoded yet. PNG frames being inflated
    // ahead come before the queue's first.
    bool NextPacketDueAfter(int64_t timeUs) const {
        if (video.inFlight > 0 || !video.pngAhead.empty() || video.queue.Empty()) return false;
        const std::optional<int64_t> at = PacketUs(video.queue.At(0));
        return at && *at > timeUs;
    }

    // Frames due are decoded up to `maxFrames` and `maxPixels` (the first whatever its size),
    // and, for JPEG frames, until their scans have walked as many blocks as one frame may:
    // large frames, or frames of many scans each, due at once, would otherwise hold the game for
    // each of them. What is left is decoded at the next call. The frames before the last key
    // frame due are passed over.
    bool AdvanceVideo(int64_t timeUs, int maxFrames, int64_t maxPixels, int packets) {
        bool changed = false;
        video.jpegBlocks = 0;
        stepPackets = packetsLeft = packets;
        caughtUp = false;
        int64_t pixels = 0;
        for (int n = 0; n < maxFrames && pixels < maxPixels && video.jpegBlocks < jpeg::kMaxScanBlocks; ++n) {
            if (!hasNext) {
                if (videoEnded) break;
                SkipFramesNotShown(timeUs);
                if (hasCurrent && NextPacketDueAfter(timeUs)) {
                    caughtUp = true;  // known without decoding the next frame ahead of its time
                    return changed;
                }
                const Got got = Receive(video, next.get());
                if (got == Got::Later) return changed;
                if (got == Got::End) {
                    videoEnded = true;
                    break;
                }
                ++work.framesDecoded;
                pixels += int64_t{std::max(next->width, 0)} * std::max(next->height, 0);
                nextUs = TimeOf(next.get(), video.base, hasCurrent ? currentUs + StepUs() : 0);
                hasNext = true;
            }
            if (hasCurrent && nextUs > timeUs) {
                caughtUp = true;
                return changed;
            }
            std::swap(current, next);
            previousUs = hasCurrent ? currentUs : nextUs;
            currentUs = nextUs;
            hasCurrent = true;
            hasNext = false;
            changed = true;
        }
        caughtUp = hasCurrent && videoEnded;
        return changed;
    }

    bool ConvertFrame(uint32_t* pixels, int stride) {
        const AVFrame* f = current.get();
        if (!hasCurrent || f->width <= 0 || f->height <= 0 || f->format < 0) return false;
        scaler = Av().sws_getCachedContext(scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), width, height,
                                      AV_PIX_FMT_BGRA, kScaleFlags, nullptr, nullptr, nullptr);
        if (!scaler) return false;
        // YUV frames tell their matrix and range; RGB ones have none to set (the call then fails).
        const int space = f->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : f->colorspace;
        const int fullRange = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        if (detailsSetFor != scaler || detailsSpace != space || detailsRange != fullRange) {
            Av().sws_setColorspaceDetails(scaler, Av().sws_getCoefficients(space), fullRange, Av().sws_getCoefficients(SWS_CS_DEFAULT),
                                     1, 0, 1 << 16, 1 << 16);
            detailsSetFor = scaler;
            detailsSpace = space;
            detailsRange = fullRange;
        }
        if (!scratch) {
            scratchStride = (width + kScratchRowAlign - 1) / kScratchRowAlign * kScratchRowAlign;
            scratch.reset(static_cast<uint32_t*>(
                Av().av_malloc(static_cast<size_t>(scratchStride) * (static_cast<size_t>(height) + 1) * sizeof(uint32_t))));
            if (!scratch) return false;
        }
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(scratch.get()), nullptr, nullptr, nullptr};
        const int strides[4] = {scratchStride * 4, 0, 0, 0};
        if (Av().sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides) <= 0) return false;
        // Movies are opaque (BGRA bytes are the 0xAARRGGBB words of our pixels).
        for (int y = 0; y < height; ++y) {
            const uint32_t* from = scratch.get() + static_cast<size_t>(y) * scratchStride;
            uint32_t* row = pixels + static_cast<size_t>(y) * stride;
            for (int x = 0; x < width; ++x) row[x] = from[x] | 0xFF000000u;
        }
        return true;
    }

    // --- Sound -------------------------------------------------------------------------------

    bool MatchesResampler(const AVFrame* f) const {
        return resampler && f->format == resamplerFormat && f->sample_rate == resamplerRate &&
               Av().av_channel_layout_compare(&f->ch_layout, &resamplerLayout) == 0;
    }

    bool MakeResampler(const AVFrame* f) {
        Av().swr_free(&resampler);
        Av().av_channel_layout_uninit(&resamplerLayout);
        const int channels = f->ch_layout.nb_channels;
        if (!PlayableSound(f->sample_rate, channels)) return false;
        AVChannelLayout in{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            Av().av_channel_layout_default(&in, channels);
        else if (Av().av_channel_layout_copy(&in, &f->ch_layout) < 0)
            return false;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        bool ok = Av().swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, soundRate, &in,
                                      static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) >= 0;
        // A mono track sounds at its full level on both sides, as mono sounds do (audio.h).
        const double bothSides[2] = {1.0, 1.0};
        if (ok && channels == 1) ok = Av().swr_set_matrix(resampler, bothSides, 1) >= 0;
        ok = ok && Av().swr_init(resampler) >= 0;
        Av().av_channel_layout_uninit(&in);
        if (!ok) {
            Av().swr_free(&resampler);
            return false;
        }
        resamplerFormat = f->format;
        resamplerRate = f->sample_rate;
        Av().av_channel_layout_copy(&resamplerLayout, &f->ch_layout);
        return true;
    }

    // Converts `count` of the frame's samples from `skip` on and appends them.
    void Resample(const AVFrame* f, int skip, int count, std::vector<int16_t>& out) {
        const auto sampleFormat = static_cast<AVSampleFormat>(f->format);
        const int bytes = Av().av_get_bytes_per_sample(sampleFormat);
        const int channels = f->ch_layout.nb_channels;
        const bool planar = Av().av_sample_fmt_is_planar(sampleFormat);
        std::vector<const uint8_t*> in(planar ? static_cast<size_t>(channels) : 1);
        for (size_t c = 0; c < in.size(); ++c)
            in[c] = f->extended_data[c] + static_cast<size_t>(skip) * bytes * (planar ? 1 : channels);
        const int room = Av().swr_get_out_samples(resampler, count);
        if (room <= 0) return;
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(room) * 2);
        auto* target = reinterpret_cast<uint8_t*>(out.data() + at);
        const int got = Av().swr_convert(resampler, &target, room, in.data(), count);
        out.resize(at + static_cast<size_t>(std::max(got, 0)) * 2);
    }

    // Gives what the resampler still holds at the end of the sound.
    void DrainResampler(std::vector<int16_t>& out) {
        if (!resampler) return;
        const int room = Av().swr_get_out_samples(resampler, 0);
        if (room <= 0) return;
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(room) * 2);
        auto* target = reinterpret_cast<uint8_t*>(out.data() + at);
        const int got = Av().swr_convert(resampler, &target, room, nullptr, 0);
        out.resize(at + static_cast<size_t>(std::max(got, 0)) * 2);
    }

    void DecodeSound(int64_t untilUs, std::vector<int16_t>& out) {
        if (!sound.codec || soundRate <= 0) return;
        stepPackets = packetsLeft = kPacketsPerStep;
        const size_t limit =
            out.size() + static_cast<size_t>(Av().av_rescale(kMaxSoundPerCallUs, soundRate, kMicrosPerSecond)) * 2;
        while (!soundEnded && soundUs < untilUs && out.size() < limit) {
            AVFrame* f = soundFrame.get();
            if (!soundFramePending) {
                const Taken taken = TakeSoundFrame(out);
                if (taken == Taken::Later) break;
                if (taken != Taken::Ready) continue;
            }
            if (!MatchesResampler(f) && !MakeResampler(f)) {
                soundEnded = true;  // a sample format nothing converts, or sound the output cannot play
                soundFramePending = false;
                break;
            }
            const int slice = static_cast<int>(
                std::clamp<int64_t>(Av().av_rescale(kSoundSliceUs, f->sample_rate, kMicrosPerSecond), 1, f->nb_samples));
            const int count = std::min(slice, f->nb_samples - soundFrameDone);
            Resample(f, soundFrameDone, count, out);
            soundFrameDone += count;
            soundUs = soundFrameStartUs + Av().av_rescale(soundFrameDone, kMicrosPerSecond, f->sample_rate);
            if (soundFrameDone >= f->nb_samples) soundFramePending = false;
        }
    }

    // What TakeSoundFrame found: a frame to convert, one with nothing to convert, nothing more
    // in this step, or the end of the sound.
    enum class Taken { Ready, Passed, Later, Ended };

    // Decodes the next sound frame and finds where its conversion starts (after a seek, sound
    // before the time sought is dropped). At the end of the sound, gives what the resampler
    // still holds.
    Taken TakeSoundFrame(std::vector<int16_t>& out) {
        AVFrame* f = soundFrame.get();
        const Got got = Receive(sound, f);
        if (got == Got::Later) return Taken::Later;
        if (got == Got::End) {
            DrainResampler(out);
            soundEnded = true;
            return Taken::Ended;
        }
        const int samples = f->nb_samples;
        if (samples <= 0 || f->sample_rate <= 0 || Av().av_get_bytes_per_sample(static_cast<AVSampleFormat>(f->format)) <= 0)
            return Taken::Passed;
        const int64_t start = TimeOf(f, sound.base, soundUs);
        const int64_t end = start + Av().av_rescale(samples, kMicrosPerSecond, f->sample_rate);
        int skip = 0;
        if (start < soundSkipUntilUs) {
            if (end <= soundSkipUntilUs) {
                soundUs = end;
                return Taken::Passed;
            }
            skip = static_cast<int>(std::min<int64_t>(
                Av().av_rescale(soundSkipUntilUs - start, f->sample_rate, kMicrosPerSecond), samples));
        }
        if (skip >= samples) {
            soundUs = end;
            return Taken::Passed;
        }
        soundFramePending = true;
        soundFrameDone = skip;
        soundFrameStartUs = start;
        return Taken::Ready;
    }

    // --- Seeking -----------------------------------------------------------------------------

    void ForgetDecoded() {
        for (Stream* s : {&video, &sound}) {
            if (s->codec) Av().avcodec_flush_buffers(s->codec);
            DropPngAhead(*s);
            s->queue.Clear();
            s->flushed = false;
            s->errors = 0;
            s->inFlight = 0;
        }
        demuxEnded = false;
        hasCurrent = hasNext = videoEnded = caughtUp = false;
        soundEnded = sound.codec == nullptr;
        soundFramePending = false;
        ResetResampler();
    }

    // Empties the resampler of the sound before a seek (buffered input, filter history and
    // delay), so that nothing from before the seek is heard after it. Initialising it again
    // leaves it as a new one would be, but keeps its filter tables while the rates are the same:
    // building those was most of the cost of a seek or a loop. The format it was made for is
    // kept, so a track that changes format still gets a new one (MatchesResampler).
    void ResetResampler() {
        if (resampler && Av().swr_init(resampler) < 0) {
            Av().swr_free(&resampler);
            Av().av_channel_layout_uninit(&resamplerLayout);
        }
    }

    bool Seek(int64_t timeUs) {
        timeUs = std::clamp<int64_t>(timeUs, 0, kMaxTime);
        bool placed = false;
        if (format) {
            // Rounded down: the seek must land on a frame at or before the time, never after.
            const int64_t target = Av().av_rescale_q_rnd(timeUs + originUs, kMicros, video.base,
                                                    static_cast<AVRounding>(AV_ROUND_DOWN | AV_ROUND_PASS_MINMAX));
            placed = Av().avformat_seek_file(format, video.index, INT64_MIN, target, target, 0) >= 0;
        }
        if (!placed && !Reopen()) {
            CloseContexts();
            hasCurrent = hasNext = false;
            videoEnded = soundEnded = true;
            return false;
        }
        ForgetDecoded();
        soundUs = timeUs;
        soundSkipUntilUs = timeUs;
        return true;
    }
};

MovieDecoder::MovieDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieDecoder> MovieDecoder::Open(std::unique_ptr<MovieSource> source, int soundRate) {
    // Without the libraries no movie can be decoded, as with a file that is no movie.
    if (!source || Ffmpeg() == nullptr) return nullptr;
    SetUpLibraries();
    auto impl = std::make_unique<Impl>();
    if (!impl->packet || !impl->current || !impl->next || !impl->soundFrame) return nullptr;
    // Sample tables that declare more than the file holds are refused before FFmpeg indexes them.
    if (!DeclaredSamplesFit(*source) || !source->Seek(0)) return nullptr;
    impl->source = std::move(source);
    impl->soundRate = std::max(soundRate, 0);
    if (!impl->OpenContexts()) return nullptr;
    impl->AdvanceVideo(0, 1, INT64_MAX, kPacketsToFirstFrame);
    const AVFrame* first = impl->current.get();
    if (!impl->hasCurrent || !gfx::IsAllowedSize(first->width, first->height)) return nullptr;
    impl->width = first->width;
    impl->height = first->height;
    return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(impl)));
}

int MovieDecoder::Width() const { return impl_->width; }
int MovieDecoder::Height() const { return impl_->height; }
int64_t MovieDecoder::FrameCount() const { return impl_->frameCount; }
int64_t MovieDecoder::FrameDurationUs() const { return impl_->frameDurationUs; }
int64_t MovieDecoder::LengthUs() const { return impl_->lengthUs; }
bool MovieDecoder::HasSound() const { return impl_->sound.codec != nullptr; }
int64_t MovieDecoder::VideoBytesSent() const { return impl_->video.bytesSent; }

bool MovieDecoder::AdvanceVideo(int64_t timeUs, int maxFrames, int64_t maxPixels) {
    return impl_->AdvanceVideo(timeUs, maxFrames, maxPixels, kPacketsPerStep);
}
bool MovieDecoder::VideoCaughtUp() const { return impl_->caughtUp; }
const MovieWork& MovieDecoder::Work() const { return impl_->work; }
bool MovieDecoder::VideoEnded() const { return impl_->videoEnded && !impl_->hasNext; }
int64_t MovieDecoder::VideoEndUs() const { return ClampTime(impl_->currentUs + impl_->StepUs()); }
bool MovieDecoder::ConvertFrame(uint32_t* pixels, int stride) { return impl_->ConvertFrame(pixels, stride); }

void MovieDecoder::SetSoundRate(int rate) {
    rate = std::max(rate, 0);
    if (rate == impl_->soundRate) return;
    impl_->soundRate = rate;
    Av().swr_free(&impl_->resampler);
    if (rate == 0) {
        impl_->sound.queue.Clear();
        impl_->soundFramePending = false;
    }
}

void MovieDecoder::DecodeSound(int64_t untilUs, std::vector<int16_t>& out) { impl_->DecodeSound(untilUs, out); }
bool MovieDecoder::SoundEnded() const { return impl_->soundEnded; }
bool MovieDecoder::Seek(int64_t timeUs) { return impl_->Seek(timeUs); }

}  // namespace platform::movie_detail
