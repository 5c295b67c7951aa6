#include "platform/audio_decoder.h"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/flac_frames.h"
#include "platform/ogg_links.h"

namespace platform::audio_detail {

// A link of a chained Ogg Vorbis file: its bytes and the frames it holds in the whole sound.
struct VorbisLink {
    size_t begin = 0;
    size_t end = 0;
    int64_t firstFrame = 0;
};

struct PcmLayout {
    PcmFormat format;
    std::vector<VorbisLink> links;  // Ogg Vorbis files only, in order
};

namespace {

// Files with more channels than this are taken as damaged (it bounds the scratch buffer).
constexpr int kMaxChannels = 64;
// Frames decoded per call into the libsndfile scratch buffer.
constexpr int kScratchFrames = 1024;
// A Vorbis stream with more interruptions than this in one read is given up as damaged.
constexpr int kMaxHolesPerRead = 64;

std::atomic<int64_t> decodedSamples{0};
std::atomic<int64_t> pcmBytes{0};
std::atomic<int64_t> vorbisBytes{0};
std::atomic<int64_t> vorbisLinks{0};

void CountDecoded(int64_t frames, int channels) {
    decodedSamples.fetch_add(frames * channels, std::memory_order_relaxed);
}

int16_t FloatToS16(float v) {
    float scaled = std::floor(v * 32768.0f + 0.5f);
    if (scaled > 32767.0f) return 32767;
    if (scaled < -32768.0f) return -32768;
    return static_cast<int16_t>(scaled);
}

bool ChannelsAndRateInRange(const PcmFormat& f) {
    return f.channels >= 1 && f.channels <= kMaxChannels && f.rate >= kMinSampleRate && f.rate <= kMaxSampleRate;
}

bool FormatInRange(const PcmFormat& f) {
    return ChannelsAndRateInRange(f) && f.frames >= 0 && f.frames <= kMaxSoundFrames;
}

// A read position over a shared file image, or over the bytes [begin, end) of it, for the
// decoders' I/O callbacks.
struct MemoryFile {
    SoundImage image;
    size_t begin = 0;
    size_t end = 0;
    size_t pos = 0;

    void Over(const SoundImage& of, size_t from, size_t to) {
        image = of;
        begin = from;
        end = to;
        pos = 0;
    }
    size_t Size() const { return end - begin; }
    size_t Read(void* out, size_t bytes) {
        size_t n = std::min(bytes, Size() - pos);
        if (n > 0) std::memcpy(out, image->data() + begin + pos, n);
        pos += n;
        return n;
    }
    // Moves to `offset` from `whence`; false (and no move) outside the image.
    bool Seek(int64_t offset, int whence) {
        int64_t base = whence == SEEK_CUR ? static_cast<int64_t>(pos)
                       : whence == SEEK_END ? static_cast<int64_t>(Size())
                                            : 0;
        int64_t target = base + offset;
        if (target < 0 || target > static_cast<int64_t>(Size())) return false;
        pos = static_cast<size_t>(target);
        return true;
    }
};

// --- Ogg Vorbis -----------------------------------------------------------------------------

size_t VorbisRead(void* out, size_t size, size_t count, void* source) {
    if (size == 0) return 0;
    const size_t read = static_cast<MemoryFile*>(source)->Read(out, size * count);
    vorbisBytes.fetch_add(static_cast<int64_t>(read), std::memory_order_relaxed);
    return read / size;
}
int VorbisSeek(void* source, ogg_int64_t offset, int whence) {
    return static_cast<MemoryFile*>(source)->Seek(offset, whence) ? 0 : -1;
}
long VorbisTell(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->pos); }

class VorbisReader final : public PcmReader {
public:
    ~VorbisReader() override { CloseLink(); }

    // Opens the file over the links `known` gives, or else finds them: the file is scanned
    // within the limits of ogg_links.h before libvorbisfile reads any of it, then each link is
    // opened once to learn its frames. A cursor holds one link open at a time, so that neither
    // its memory nor the work of opening it grows with the chain.
    bool Open(const SoundImage& image, const SharedPcmLayout& known) {
        image_ = image;
        if (known) {
            layout_ = known;
        } else {
            const std::optional<std::vector<OggLink>> links = ScanOggLinks(image->data(), image->size());
            if (!links) return false;
            // The last link first, so that the first stays open for this cursor to start in.
            auto layout = std::make_shared<PcmLayout>();
            layout->links.resize(links->size());
            std::vector<int64_t> frames(links->size());
            for (size_t i = links->size(); i-- > 0;) {
                const OggLink& link = (*links)[i];
                if (!OpenLink(link.begin, link.end, i)) return false;
                frames[i] = ov_pcm_total(&file_, -1);
                if (frames[i] < 0 || frames[i] > kMaxSoundFrames) return false;
            }
            vorbis_info* info = ov_info(&file_, -1);
            if (info == nullptr) return false;
            layout->format = {info->channels, static_cast<int>(info->rate), 0};
            for (size_t i = 0; i < links->size(); ++i) {
                layout->links[i] = {(*links)[i].begin, (*links)[i].end, layout->format.frames};
                layout->format.frames += frames[i];
                if (layout->format.frames > kMaxSoundFrames) return false;
            }
            layout_ = std::move(layout);
        }
        format_ = layout_->format;
        link_ = 0;
        return !layout_->links.empty() && FormatInRange(format_);
    }

    int ReadStereo(int16_t* out, int frames) override {
        int done = 0;
        int holes = 0;
        while (done < frames && !atEnd_) {
            if (!EnterLink(link_)) {
                atEnd_ = true;
                break;
            }
            float** pcm = nullptr;
            int bitstream = 0;
            long n = ov_read_float(&file_, &pcm, frames - done, &bitstream);
            if (n == OV_HOLE && ++holes <= kMaxHolesPerRead) continue;
            // A chain goes on with its next link where one ends.
            if (n == 0 && link_ + 1 < layout_->links.size() && EnterLink(link_ + 1)) continue;
            if (n <= 0) {
                atEnd_ = true;
                break;
            }
            // The links of a chain may differ in their channels.
            vorbis_info* info = ov_info(&file_, -1);
            bool stereo = info != nullptr && info->channels > 1;
            CountDecoded(n, info != nullptr ? info->channels : 1);
            for (long i = 0; i < n; ++i) {
                out[2 * (done + i)] = FloatToS16(pcm[0][i]);
                out[2 * (done + i) + 1] = FloatToS16(stereo ? pcm[1][i] : pcm[0][i]);
            }
            done += static_cast<int>(n);
        }
        return done;
    }

    bool Seek(int64_t frame) override {
        if (frame >= format_.frames) {
            atEnd_ = true;
            return frame == format_.frames;
        }
        if (frame < 0) return false;
        const std::vector<VorbisLink>& links = layout_->links;
        const auto after = std::upper_bound(links.begin(), links.end(), frame,
                                            [](int64_t f, const VorbisLink& link) { return f < link.firstFrame; });
        const size_t link = static_cast<size_t>(after - links.begin()) - 1;
        if (!EnterLink(link) || ov_pcm_seek(&file_, frame - links[link].firstFrame) != 0) return false;
        atEnd_ = false;
        return true;
    }

private:
    // Opens libvorbisfile over the bytes of one link.
    bool OpenLink(size_t begin, size_t end, size_t index) {
        CloseLink();
        memory_.Over(image_, begin, end);
        ov_callbacks callbacks{VorbisRead, VorbisSeek, nullptr, VorbisTell};
        if (ov_open_callbacks(&memory_, &file_, nullptr, 0, callbacks) != 0) return false;
        open_ = true;
        link_ = index;
        vorbisLinks.fetch_add(ov_streams(&file_), std::memory_order_relaxed);
        // Nothing here reads the comments (the loop tags are read from the file's bytes): what
        // libvorbis copied of them is given back at once.
        for (int i = 0; i < ov_streams(&file_); ++i) vorbis_comment_clear(ov_comment(&file_, i));
        return true;
    }

    // Makes link `index` of the layout the open one, at its first frame when it was not open.
    // A cursor opened over a known layout opens a link only when it reads or seeks.
    bool EnterLink(size_t index) {
        if (open_ && link_ == index) return true;
        const VorbisLink& link = layout_->links[index];
        return OpenLink(link.begin, link.end, index);
    }

    void CloseLink() {
        if (open_) ov_clear(&file_);
        open_ = false;
    }

    SoundImage image_;
    MemoryFile memory_;
    OggVorbis_File file_{};
    bool open_ = false;
    size_t link_ = 0;
    bool atEnd_ = false;
};

// --- libsndfile -----------------------------------------------------------------------------

sf_count_t SndLength(void* source) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(source)->Size()); }
sf_count_t SndSeek(sf_count_t offset, int whence, void* source) {
    auto* file = static_cast<MemoryFile*>(source);
    if (!file->Seek(offset, whence)) return -1;
    return static_cast<sf_count_t>(file->pos);
}
sf_count_t SndRead(void* out, sf_count_t count, void* source) {
    if (count <= 0) return 0;
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(source)->Read(out, static_cast<size_t>(count)));
}
sf_count_t SndWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t SndTell(void* source) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(source)->pos); }

class SndfileReader final : public PcmReader {
public:
    ~SndfileReader() override {
        if (file_ != nullptr) sf_close(file_);
    }

    bool Open(const SoundImage& image, const SharedPcmLayout& known) {
        memory_.Over(image, 0, image->size());
        SF_INFO info{};
        if (!OpenFile(info)) return false;
        format_ = {info.channels, info.samplerate, info.frames};
        // The channels bound the scratch buffer and the rate the work of measuring: both are
        // checked before a frame is decoded.
        if (!ChannelsAndRateInRange(format_)) return false;
        scratch_.resize(static_cast<size_t>(kScratchFrames) * static_cast<size_t>(format_.channels));
        // A stream written without its length (a FLAC file encoded through a pipe) says 0 or
        // "unknown": its last frame tells, else it is measured once, within kMaxCountedSamples.
        if (format_.frames <= 0 || format_.frames == SF_COUNT_MAX) {
            if (known) {
                format_.frames = known->format.frames;
            } else if (std::optional<int64_t> frames = FlacFramesFromLastBlock(image->data(), image->size())) {
                format_.frames = *frames;
            } else {
                format_.frames = CountFrames();
                if (format_.frames < 0 || sf_seek(file_, 0, SEEK_SET) < 0) return false;
            }
        }
        if (!FormatInRange(format_)) return false;
        if (known) {
            layout_ = known;
        } else {
            auto layout = std::make_shared<PcmLayout>();
            layout->format = format_;
            layout_ = std::move(layout);
        }
        return true;
    }

    int ReadStereo(int16_t* out, int frames) override {
        int done = 0;
        const int channels = format_.channels;
        while (done < frames && !atEnd_ && file_ != nullptr) {
            int want = std::min(frames - done, kScratchFrames);
            sf_count_t n = sf_readf_short(file_, scratch_.data(), want);
            if (n <= 0) {
                atEnd_ = true;
                break;
            }
            CountDecoded(n, channels);
            for (sf_count_t i = 0; i < n; ++i) {
                const int16_t* in = scratch_.data() + i * channels;
                out[2 * (done + i)] = in[0];
                out[2 * (done + i) + 1] = channels > 1 ? in[1] : in[0];
            }
            done += static_cast<int>(n);
        }
        return done;
    }

    bool Seek(int64_t frame) override {
        // A file that did not open again after a failed seek stays closed (sf_seek on no file
        // returns 0, which would read as a success).
        if (file_ == nullptr) return false;
        if (frame >= format_.frames) {
            atEnd_ = true;
            return frame == format_.frames;
        }
        if (frame < 0) return false;
        if (sf_seek(file_, frame, SEEK_SET) < 0) {
            // libsndfile's FLAC decoder fails every seek after one that failed (to a frame that a
            // damaged file announces but does not hold): it starts afresh, at the top.
            SF_INFO info{};
            sf_close(file_);
            file_ = nullptr;
            memory_.pos = 0;
            atEnd_ = !OpenFile(info);
            return false;
        }
        atEnd_ = false;
        return true;
    }

private:
    // The frames up to the end of the stream; kUnknownFrames when there are more than
    // kMaxCountedSamples allow.
    int64_t CountFrames() {
        const int64_t limit = kMaxCountedSamples / format_.channels;
        int64_t counted = 0;
        while (counted <= limit) {
            sf_count_t n = sf_readf_short(file_, scratch_.data(), kScratchFrames);
            if (n <= 0) return counted;
            CountDecoded(n, format_.channels);
            counted += n;
        }
        return kUnknownFrames;
    }

    bool OpenFile(SF_INFO& info) {
        SF_VIRTUAL_IO io{SndLength, SndSeek, SndRead, SndWrite, SndTell};
        file_ = sf_open_virtual(&io, SFM_READ, &info, &memory_);
        return file_ != nullptr;
    }

    MemoryFile memory_;
    SNDFILE* file_ = nullptr;
    std::vector<int16_t> scratch_;
    bool atEnd_ = false;
};

// --- Decoded frames ------------------------------------------------------------------------

class MemoryPcmReader final : public PcmReader {
public:
    MemoryPcmReader(const StereoPcm& pcm, int rate) : pcm_(pcm) {
        format_ = {2, rate, static_cast<int64_t>(pcm->size() / 2)};
    }

    int ReadStereo(int16_t* out, int frames) override {
        int64_t n = std::min<int64_t>(frames, format_.frames - pos_);
        if (n <= 0) return 0;
        std::memcpy(out, pcm_->data() + pos_ * 2, static_cast<size_t>(n) * 2 * sizeof(int16_t));
        pos_ += n;
        return static_cast<int>(n);
    }

    bool Seek(int64_t frame) override {
        if (frame < 0 || frame > format_.frames) return false;
        pos_ = frame;
        return true;
    }

private:
    StereoPcm pcm_;
    int64_t pos_ = 0;
};

bool StartsWith(const SoundImage& image, const char* magic) {
    size_t n = std::strlen(magic);
    return image->size() >= n && std::memcmp(image->data(), magic, n) == 0;
}

}  // namespace

std::unique_ptr<PcmReader> OpenPcmReader(const SoundImage& image, const SharedPcmLayout& known) {
    if (!image || image->empty()) return nullptr;
    if (StartsWith(image, "OggS")) {
        // An Ogg stream that the Vorbis decoder refuses (damaged, or Opus or FLAC inside) is not
        // handed on: libsndfile's Ogg reader leaks memory on every such try, and a sound that
        // fails to load is retried by the game as often as it is played.
        auto vorbis = std::make_unique<VorbisReader>();
        if (vorbis->Open(image, known)) return vorbis;
        return nullptr;
    }
    auto snd = std::make_unique<SndfileReader>();
    if (snd->Open(image, known)) return snd;
    return nullptr;
}

std::unique_ptr<PcmReader> OpenMemoryPcmReader(const StereoPcm& pcm, int rate) {
    return std::make_unique<MemoryPcmReader>(pcm, rate);
}

StereoPcm DecodeAll(PcmReader& reader) {
    constexpr int kChunk = 4096;
    const int64_t frames = reader.Format().frames;
    if (frames < 0 || frames > kMaxDecodedFrames) return nullptr;
    // One buffer of the announced size: growing it, or fitting it to a shorter decode, would copy
    // the whole sound while both copies are held.
    auto pcm = std::make_shared<PcmFrames>(static_cast<size_t>(frames) * 2);
    int64_t total = 0;
    while (total < frames) {
        const int want = static_cast<int>(std::min<int64_t>(kChunk, frames - total));
        const int n = reader.ReadStereo(pcm->data() + total * 2, want);
        total += n;
        if (n < want) break;
    }
    pcm->resize(static_cast<size_t>(total) * 2);
    return pcm;
}

int64_t DecodedSamples() { return decodedSamples.load(std::memory_order_relaxed); }

int64_t VorbisBytesRead() { return vorbisBytes.load(std::memory_order_relaxed); }

int64_t VorbisLinksOpened() { return vorbisLinks.load(std::memory_order_relaxed); }

int64_t PcmBytesAllocated() { return pcmBytes.load(std::memory_order_relaxed); }

void CountPcmBytes(size_t bytes) { pcmBytes.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed); }

}  // namespace platform::audio_detail
