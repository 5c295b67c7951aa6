/*
 * Adapts GameFileStream to the platform's movie interface, so a movie is read piece by piece
 * rather than loaded whole.
 */
#include "data/game_movie_source.h"

#include "data/game_files.h"

namespace {

class GameFileMovieSource final : public platform::MovieSource {
public:
    bool Open(const std::string& path) { return file_.Open(path); }
    // A failed read arrives as 0, never as a negative number, because GameFileStream::Read already
    // maps errors to 0.
    int64_t Read(void* destination, size_t size) override { return static_cast<int64_t>(file_.Read(destination, size)); }
    bool Seek(int64_t offset) override { return file_.Seek(offset, 0); }
    int64_t Size() override { return file_.Size(); }

private:
    GameFileStream file_;
};

}  // namespace

std::unique_ptr<platform::MovieSource> OpenGameMovieSource(const std::string& path) {
    auto source = std::make_unique<GameFileMovieSource>();
    if (!source->Open(path)) return nullptr;
    return source;
}
