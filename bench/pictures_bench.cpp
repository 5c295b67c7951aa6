// The pictures' share of a frame's update: every picture updated, and the release pass for an image
// that one picture left, which compares it with every picture's image; and the search of the list
// by number that every range command starts with.
#include <benchmark/benchmark.h>

#include <string>

#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"

namespace pictures_bench {

// `count` pictures numbered 0, 10, 20, ..., each in a running change and showing one of ten
// images.
void FillList(int count) {
    ActivePictures.Clear(true);
    ActivePictures.pictures.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Picture& p = ActivePictures.pictures[static_cast<size_t>(i)];
        p.number = 10 * i;
        p.fileName = "Picture\\image" + std::to_string(i % 10) + ".png";
        p.framesTotal = 1 << 30;
        p.framesLeft = 1 << 30;
    }
    ActivePictures.RebuildIndex();
}

void BM_UpdatePicturesWithARelease(benchmark::State& state) {
    FillList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // An image no picture shows any more: every picture is looked at before it goes.
        NoteImageUse(kImageLeftByPicture, 0, "Picture\\gone.png");
        UpdatePictures();
    }
    ActivePictures.Clear(true);
}
BENCHMARK(BM_UpdatePicturesWithARelease)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FindIndex(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    FillList(count);
    int32_t number = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ActivePictures.FindIndex(number));
        number = (number + 7919) % (10 * count);
    }
    ActivePictures.Clear(true);
}
BENCHMARK(BM_FindIndex)->Arg(1000)->Arg(10000);

}  // namespace pictures_bench
