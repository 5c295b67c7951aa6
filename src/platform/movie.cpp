// Movies on image handles of movie.h: the table of open movies by image handle, their clocks and
// play state, and the sources they read from.
#include "platform/movie.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/graphics_internal.h"
#include "platform/movie_decoder.h"
#include "platform/movie_sound.h"

namespace platform {
namespace {

using movie_detail::MovieDecoder;
using movie_detail::MovieSound;

// How far ahead of the picture the sound is decoded.
constexpr int64_t kSoundLeadUs = 500000;
// Frames decoded at most in one update: a movie played far faster than the machine decodes
// falls behind its clock instead of holding up the game's frame.
constexpr int kMaxFramesPerUpdate = 64;
// Pixels of frames decoded at most in one update (at least one frame): 8 full HD frames. A movie
// playing at its own speed needs one or two frames an update, and one behind passes over the
// frames before the last key frame due; but a seek, or a movie of delta frames behind, decodes
// every frame from a key frame on, and a heavy full-HD frame of H.264 costs 20 ms a core: 8 of
// them keep an update well within a second, where frames of the largest size falling due together
// would otherwise hold the game for up to 64 of them.
constexpr int64_t kMaxPixelsPerUpdate = int64_t{1} << 24;
// Positions are kept below this (about 36,000 years), so no sum of them overflows.
constexpr int64_t kMaxPositionUs = int64_t{1} << 60;
// A volume step of 2000 is a factor of ten in amplitude (hundredths of a decibel).
constexpr double kVolumePerDecade = 2000.0;

// --- Sources --------------------------------------------------------------------------------

class MemorySource final : public MovieSource {
public:
    explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    int64_t Read(void* destination, size_t size) override {
        const size_t n = std::min(size, bytes_.size() - position_);
        std::copy_n(bytes_.data() + position_, n, static_cast<uint8_t*>(destination));
        position_ += n;
        return static_cast<int64_t>(n);
    }
    bool Seek(int64_t offset) override {
        if (offset < 0 || static_cast<uint64_t>(offset) > bytes_.size()) return false;
        position_ = static_cast<size_t>(offset);
        return true;
    }
    int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

class PlainFileSource final : public MovieSource {
public:
    ~PlainFileSource() override {
        if (file_) std::fclose(file_);
    }
    bool Open(const std::string& path) {
        // A plain file only (OpenFileStream looks at what it opened).
        file_ = OpenFileStream(path);
        return file_ != nullptr;
    }
    int64_t Read(void* destination, size_t size) override {
        const size_t n = std::fread(destination, 1, size, file_);
        return n == 0 && std::ferror(file_) ? -1 : static_cast<int64_t>(n);
    }
    bool Seek(int64_t offset) override { return offset >= 0 && ::fseeko(file_, offset, SEEK_SET) == 0; }
    int64_t Size() override {
        struct stat info {};
        return ::fstat(fileno(file_), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
    }

private:
    std::FILE* file_ = nullptr;
};

std::unique_ptr<MovieSource> OpenDefaultSource(const std::string& gamePath) {
    if (gfx::State().fileReader) {
        auto bytes = ReadGameFile(gamePath);
        if (!bytes) return nullptr;
        return std::make_unique<MemorySource>(std::move(*bytes));
    }
    auto file = std::make_unique<PlainFileSource>();
    if (!file->Open(ResolveGamePath(gamePath))) return nullptr;
    return file;
}

// --- Movies ---------------------------------------------------------------------------------

struct Movie {
    int image = -1;
    std::unique_ptr<MovieDecoder> decoder;
    MovieSound sound;
    int soundRate = 0;  // the rate the decoder gives sound at; 0 while there is no stream
    bool playing = false;
    bool finished = false;  // stopped at its end
    bool seeking = false;   // decoding on to positionUs, the frame shown until then as it was
    MovieEnd end = MovieEnd::Stop;
    int64_t positionUs = 0;
    int64_t clockUs = 0;  // the platform clock when the position was last brought up to date
    double speed = 1.0;
};

class MovieTable {
public:
    // The audio device and the image table must outlive the movies at exit: touching them
    // first makes them be destroyed after this table.
    MovieTable() {
        (void)audio_detail::DeviceOpen();
        (void)gfx::State();
    }
    std::map<int, std::unique_ptr<Movie>> movies;
    MovieFileOpener opener;
    int64_t pixelsPerUpdate = kMaxPixelsPerUpdate;
};

MovieTable& Table() {
    static MovieTable table;
    return table;
}

Movie* Find(int image) {
    auto& movies = Table().movies;
    auto it = movies.find(image);
    return it == movies.end() ? nullptr : it->second.get();
}

int OutputRate() {
    std::lock_guard<std::mutex> lock(audio_detail::AudioLock());
    return audio_detail::DeviceReady() ? audio_detail::DeviceRate() : 0;
}

// The movie's length for seeking: as the file tells it, else the end of its last frame once
// that is known.
int64_t SeekLimitUs(const Movie& m) {
    if (m.decoder->LengthUs() > 0) return m.decoder->LengthUs();
    return m.decoder->VideoEnded() ? m.decoder->VideoEndUs() : kMaxPositionUs;
}

// Puts the decoder's frame into the image's pixels (in place, so the images derived from it
// show it too).
void PutFrame(Movie& m) {
    gfx::ImageRecord* record = gfx::State().images.Get(m.image);
    if (!record || !record->store) return;
    const int w = m.decoder->Width(), h = m.decoder->Height();
    PixelBuffer& store = *record->store;
    const bool wholeStore = record->x == 0 && record->y == 0 && record->width == store.width &&
                            record->height == store.height;
    if (wholeStore && store.width == w && store.height == h && store.pixels.size() == static_cast<size_t>(w) * h) {
        m.decoder->ConvertFrame(store.pixels.data(), w);
        return;
    }
    PixelBuffer frame(w, h);
    if (m.decoder->ConvertFrame(frame.pixels.data(), w)) ReplaceImagePixels(m.image, frame);
}

void FeedSound(Movie& m) {
    if (m.soundRate == 0 || m.seeking) return;
    std::vector<int16_t> frames;
    m.decoder->DecodeSound(std::min(m.positionUs + kSoundLeadUs, kMaxPositionUs), frames);
    m.sound.Push(frames, m.decoder->SoundEnded());
}

// Decodes on toward the position a seek goes to, within an update's budget; once there, shows
// the frame due there and restarts the sound, and the clock goes on from there. A movie whose
// file gives no frame from there stops.
void ContinueSeek(Movie& m) {
    MovieDecoder& decoder = *m.decoder;
    decoder.AdvanceVideo(m.positionUs, kMaxFramesPerUpdate, Table().pixelsPerUpdate);
    if (!decoder.VideoCaughtUp()) {
        if (!decoder.VideoEnded()) return;  // on at the next update
        m.seeking = false;
        m.playing = false;
        m.finished = true;
        return;
    }
    m.seeking = false;
    m.clockUs = GetMicros();
    PutFrame(m);
    if (m.playing) {
        FeedSound(m);
        m.sound.Play();
    }
}

// Goes to `timeUs`. The frame due there is decoded from the key frame before it, over as many
// updates as that takes; until then the movie shows the frame it showed, is silent, and its
// position stays at `timeUs`.
void JumpTo(Movie& m, int64_t timeUs) {
    m.sound.Clear();
    m.positionUs = timeUs;
    m.finished = false;
    m.seeking = false;
    if (!m.decoder->Seek(timeUs)) {
        m.playing = false;
        m.finished = true;
        return;
    }
    m.seeking = true;
    ContinueSeek(m);
}

// Gives the movie a sound stream when the output is open and takes it away when the output
// closed; a stream that comes late starts where the picture is.
void KeepSoundStream(Movie& m) {
    if (!m.decoder->HasSound()) return;
    const bool open = m.sound.IsOpen();
    if (open && m.soundRate != 0) return;
    if (!open && m.soundRate != 0) {
        m.soundRate = 0;
        m.decoder->SetSoundRate(0);
    }
    if (!m.sound.Open()) return;
    m.soundRate = m.sound.Rate();
    m.decoder->SetSoundRate(m.soundRate);
    if (!m.finished) JumpTo(m, m.positionUs);
}

// Brings the movie's position up to the clock and its picture up to the position; ends or
// loops it at its end.
void Step(Movie& m, int64_t now) {
    if (m.seeking) {
        m.clockUs = now;  // the position waits for the seek
        return;
    }
    if (m.playing && now > m.clockUs) {
        const double passed = static_cast<double>(now - m.clockUs) * m.speed;
        m.positionUs = std::min<int64_t>(m.positionUs + std::llround(std::min(passed, 1e18)), kMaxPositionUs);
    }
    m.clockUs = now;
    if (!m.playing) return;
    if (m.decoder->AdvanceVideo(m.positionUs, kMaxFramesPerUpdate, Table().pixelsPerUpdate)) PutFrame(m);
    if (m.decoder->VideoEnded() && m.positionUs >= m.decoder->VideoEndUs()) {
        if (m.end == MovieEnd::Loop) {
            JumpTo(m, 0);
            return;
        }
        m.playing = false;
        m.finished = true;
        m.positionUs = m.decoder->VideoEndUs();
        m.sound.Clear();
        return;
    }
    FeedSound(m);
}

int AddMovie(std::unique_ptr<MovieSource> source) {
    if (!source) return -1;
    auto movie = std::make_unique<Movie>();
    const int rate = OutputRate();
    auto decoder = MovieDecoder::Open(std::move(source), rate);
    if (!decoder) return -1;
    movie->decoder = std::move(decoder);
    // The sound stream at the rate the decoder was opened for; else none until the next update.
    if (movie->decoder->HasSound() && rate != 0 && movie->sound.Open() && movie->sound.Rate() == rate)
        movie->soundRate = rate;
    else
        movie->decoder->SetSoundRate(0);
    PixelBuffer first(movie->decoder->Width(), movie->decoder->Height());
    if (!movie->decoder->ConvertFrame(first.pixels.data(), first.width)) return -1;
    const int image = MakeImageFromPixels(first);
    if (image == -1) return -1;
    movie->image = image;
    movie->clockUs = GetMicros();
    Table().movies[image] = std::move(movie);
    return image;
}

}  // namespace

namespace gfx {

void ForgetMovie(int image) { Table().movies.erase(image); }
void ForgetAllMovies() { Table().movies.clear(); }

}  // namespace gfx

void SetMovieFileOpener(MovieFileOpener opener) { Table().opener = std::move(opener); }

bool IsMovieFileName(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return extension == "mp4" || extension == "ogv" || extension == "mpg" || extension == "avi" || extension == "webm";
}

int LoadMovie(const std::string& gamePath) {
    const MovieFileOpener& opener = Table().opener;
    return AddMovie(opener ? opener(gamePath) : OpenDefaultSource(gamePath));
}

int LoadMovieFromBytes(std::vector<uint8_t> bytes) { return AddMovie(std::make_unique<MemorySource>(std::move(bytes))); }

std::unique_ptr<MovieSource> MakeMemoryMovieSource(std::vector<uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

bool IsMovie(int image) { return Find(image) != nullptr; }

bool PlayMovie(int image, MovieEnd end) {
    Movie* m = Find(image);
    if (!m) return false;
    m->end = end;
    if (m->playing) return true;
    if (m->finished) JumpTo(*m, 0);
    m->playing = true;
    m->clockUs = GetMicros();
    KeepSoundStream(*m);
    FeedSound(*m);
    m->sound.Play();
    return true;
}

bool PauseMovie(int image) {
    Movie* m = Find(image);
    if (!m) return false;
    Step(*m, GetMicros());
    m->playing = false;
    m->sound.Pause();
    return true;
}

int GetMoviePlayState(int image) {
    const Movie* m = Find(image);
    return m ? (m->playing ? 1 : 0) : -1;
}

bool SeekMovie(int image, int64_t ms) {
    Movie* m = Find(image);
    if (!m) return false;
    m->clockUs = GetMicros();
    const int64_t timeUs = std::clamp<int64_t>(ms, 0, kMaxPositionUs / 1000) * 1000;
    JumpTo(*m, std::min(timeUs, SeekLimitUs(*m)));
    return true;
}

int64_t GetMoviePositionMs(int image) {
    const Movie* m = Find(image);
    return m ? m->positionUs / 1000 : -1;
}

int64_t GetMovieFrameCount(int image) {
    const Movie* m = Find(image);
    return m ? m->decoder->FrameCount() : -1;
}

int64_t GetMovieFrameDurationUs(int image) {
    const Movie* m = Find(image);
    return m ? m->decoder->FrameDurationUs() : -1;
}

bool SetMovieSpeed(int image, double speed) {
    Movie* m = Find(image);
    if (!m || !(speed > 0)) return false;
    Step(*m, GetMicros());
    m->speed = std::clamp(speed, kMinMovieSpeed, kMaxMovieSpeed);
    m->sound.SetPitch(static_cast<float>(m->speed));
    return true;
}

double GetMovieSpeed(int image) {
    const Movie* m = Find(image);
    return m ? m->speed : -1;
}

bool SetMovieVolume(int image, int volume) {
    Movie* m = Find(image);
    if (!m) return false;
    // The stream keeps its gain while closed, so a sound stream that opens later has it too.
    m->sound.SetGain(static_cast<float>(MovieVolumeGain(volume)));
    return true;
}

double MovieVolumeGain(int volume) {
    volume = std::clamp(volume, 0, kMovieVolumeMax);
    if (volume == 0) return 0.0;
    return std::pow(10.0, (volume - kMovieVolumeMax) / kVolumePerDecade);
}

void UpdateMovies() {
    const int64_t now = GetMicros();
    for (auto& [image, movie] : Table().movies) {
        KeepSoundStream(*movie);
        if (movie->seeking)
            ContinueSeek(*movie);
        else
            Step(*movie, now);
    }
}

int CountMovies() { return static_cast<int>(Table().movies.size()); }

void SetMoviePixelsPerUpdateForTests(int64_t pixels) {
    Table().pixelsPerUpdate = pixels > 0 ? pixels : kMaxPixelsPerUpdate;
}

}  // namespace platform
