// The loop tags of music files ("LOOPSTART=" and "LOOPLENGTH=" near the start of the file).
#include "fuzz/fuzz_target.h"
#include "services/sound_loading.h"
#include "support/sound_writers.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    const std::vector<int16_t> tone = testsupport::SineTone(2000, 440, 22050, 0.5);
    return {fuzz::AsBytes(testsupport::OggVorbisFile(tone, 1, 22050, {"LOOPSTART=600", "LOOPLENGTH=1000"}, 0.1f)),
            fuzz::AsBytes("LOOPSTART=99999999999999999999 LOOPLENGTH=-5 LOOPSTART=12")};
}

}  // namespace

FUZZ_TARGET(loop_tags, Seeds) {
    const LoopTags tags = FindLoopTags(data, size);
    return tags.start != 0 || tags.length != 0;
}
