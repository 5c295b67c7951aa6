// Movies on image handles: a movie file opens as an ordinary image whose pixels are the movie's
// current frame, so everything that draws, divides or captures images shows the movie playing.
// Its sound plays through the sound output of audio.h (when one is open) as one more stream.
//
// Time: a movie moves on the platform clock (clock.h), so a virtual clock steps it frame by
// frame in tests. UpdateMovies, called once per game frame, advances every playing movie by
// the time passed since its last update times its speed, decodes up to that point and puts the
// frame due at that moment into the image. Positions are in the movie's own time, from 0 at its
// first frame.
//
// Ending: a movie that plays in MovieEnd::Stop mode stops at its end and stays on its last
// frame with its position at its end; in MovieEnd::Loop mode it starts again from the top.
//
// Deleting the image (DeleteImage, DeleteAllImages) stops the movie and frees its decoder;
// images derived from it keep the last frame. Functions given a handle that is not a movie do
// nothing and return false or -1. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The volume scale of movies: hundredths of a decibel above silence, so kMovieVolumeMax plays
// at the file's own level, each 2000 below it a tenth of the amplitude, and 0 is silent.
constexpr int kMovieVolumeMax = 10000;
// The play speed factors a movie accepts (1.0 is its own speed).
constexpr double kMinMovieSpeed = 0.01;
constexpr double kMaxMovieSpeed = 100.0;

// A movie file opened for reading in pieces (plain or inside an archive).
class MovieSource {
public:
    virtual ~MovieSource() = default;
    // Copies up to `size` bytes from the position; the number copied, 0 at the end, -1 on error.
    virtual int64_t Read(void* destination, size_t size) = 0;
    // Moves the position to `offset` from the start; false when it cannot.
    virtual bool Seek(int64_t offset) = 0;
    // The file's size in bytes, -1 when unknown.
    virtual int64_t Size() = 0;
};

// Opens a game path for a movie; null when there is no such file.
// A movie source over a file's bytes held in memory.
std::unique_ptr<MovieSource> MakeMemoryMovieSource(std::vector<uint8_t> bytes);

using MovieFileOpener = std::function<std::unique_ptr<MovieSource>(const std::string& gamePath)>;
// Installs the opener that LoadMovie uses (the data layer's archive-aware one). With none
// installed, a movie is read whole through the game file reader of graphics.h when one is
// installed, else streamed from ResolveGamePath(path).
void SetMovieFileOpener(MovieFileOpener opener);

// Whether a path names a movie by its extension: .mp4, .ogv, .mpg, .avi or .webm, any letter case.
// LoadImage opens such paths as movies.
bool IsMovieFileName(const std::string& path);

// Opens a movie file as a new image showing its first frame, not playing; -1 when it is missing,
// holds no picture the decoders read, or its frames are too large for an image.
int LoadMovie(const std::string& gamePath);
// The same from a file's bytes.
int LoadMovieFromBytes(std::vector<uint8_t> bytes);
// Whether the handle names a live movie image.
bool IsMovie(int image);

enum class MovieEnd { Stop, Loop };
// Plays (or resumes) the movie; a movie that stopped at its end starts again from the top.
bool PlayMovie(int image, MovieEnd end = MovieEnd::Stop);
// Holds the movie where it is.
bool PauseMovie(int image);
// 1 while the movie plays, 0 while it is paused or has stopped, -1 for a handle that is no movie.
int GetMoviePlayState(int image);
// Moves the movie to `ms` (clamped to 0 .. its length) and shows the frame due there once it is
// decoded: at once when a key frame is near, else over the next updates, each decoding on from
// the key frame before it within an update's budget. Until then the movie shows the frame it
// showed and is silent, and its position is `ms`; a playing movie goes on from there.
bool SeekMovie(int image, int64_t ms);
// The position in milliseconds (-1 for a handle that is no movie).
int64_t GetMoviePositionMs(int image);
// The number of frames the movie holds and the time one of them shows, in microseconds (-1 for
// a handle that is no movie; 0 when the file does not tell).
int64_t GetMovieFrameCount(int image);
int64_t GetMovieFrameDurationUs(int image);
// The play speed factor, clamped to kMinMovieSpeed..kMaxMovieSpeed; the sound follows in pitch.
// False (speed unchanged) for a speed that is not above 0.
bool SetMovieSpeed(int image, double speed);
double GetMovieSpeed(int image);
// The volume of the movie's sound, clamped to 0..kMovieVolumeMax (default kMovieVolumeMax).
bool SetMovieVolume(int image, int volume);
// The amplitude factor of a movie volume (clamped): 10^((volume - kMovieVolumeMax) / 2000), 0 at 0.
double MovieVolumeGain(int volume);

// The per-frame service: advances every playing movie on the platform clock and puts each new
// frame into its image. One update decodes at most 2^24 pixels of frames for a movie (8 full-HD
// frames, and at least one frame, whatever its size) and reads a bounded number of
// packets; frames due beyond that are decoded at the next updates. A movie that fell behind
// passes over the frames before the last key frame due.
void UpdateMovies();
// Tests only: the pixels one update decodes for a movie, in place of 2^24 (0 goes back to that),
// so that small frames show the bound.
void SetMoviePixelsPerUpdateForTests(int64_t pixels);
// The number of open movies.
int CountMovies();

}  // namespace platform
