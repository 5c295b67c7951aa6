// The per-frame step of one picture (declared in picture.h): its movie's play state and its
// change.
#include "pictures/frame_change.h"
#include "pictures/picture.h"
#include "platform/movie.h"

void Picture::Update() {
    UpdateMovieState();
    // A fading erase counts its own frames.
    if (!erasing) StepMoveTimer();
}

void Picture::UpdateMovieState() {
    if (!platform::IsMovie(graph)) return;
    if (movieReapply == 1) {
        movieReapply = 0;
        platform::SeekMovie(graph, moviePosition);
        platform::SetMovieSpeed(graph, movieSpeed * kMovieSpeedPerPercent);
        platform::SetMovieVolume(graph, CorrectedMovieVolume(movieVolume));
        if (moviePlaying == 1) {
            platform::PlayMovie(graph, platform::MovieEnd::Stop);
        } else {
            platform::PauseMovie(graph);
        }
    }
    if (isMovie != 1) return;
    const bool wasPlaying = moviePlaying == 1;
    moviePosition = SaturateToInt32(platform::GetMoviePositionMs(graph));
    moviePlaying = platform::GetMoviePlayState(graph);
    // A looping movie that ran to its end since the last update starts again at once.
    if (movieLoop == 1 && wasPlaying && moviePlaying == 0) {
        platform::SeekMovie(graph, 0);
        moviePosition = 0;
        platform::PlayMovie(graph, platform::MovieEnd::Stop);
        moviePlaying = 1;
    }
}
