// Sound files decoded from memory: Ogg Vorbis, WAV and what else the second decoder reads.
#include <memory>

#include "fuzz/fuzz_target.h"
#include "platform/audio_decoder.h"
#include "support/flac_writer.h"
#include "support/sound_writers.h"

namespace {

// Frames decoded of one input (a few frames of each decoder's buffers).
constexpr int kFramesRead = 8192;

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    const std::vector<int16_t> mono = SineTone(3000, 440, 22050, 0.5);
    const std::vector<int16_t> stereo = SineTone(3000, 440, 22050, 0.5, 2);
    const std::string ogg = OggVorbisFile(mono, 1, 22050, {"LOOPSTART=100"}, 0.1f);
    // Once handed to the second decoder, which leaked: an Ogg file cut after its first pages.
    return {fuzz::Seed(fuzz::AsBytes(ogg)), fuzz::Seed(fuzz::AsBytes(WavFile(stereo, 2, 22050))),
            fuzz::Seed(fuzz::AsBytes(Wav8File(std::vector<uint8_t>(500, 128), 1, 11025))),
            fuzz::Seed(fuzz::AsBytes(WavFile(SineTone(500, 440, 22050, 0.5, 3), 3, 22050))),
            fuzz::Seed(fuzz::AsBytes(ogg.substr(0, 200)), false),
            // Links read one by one, and a length read from the last frame's header.
            fuzz::Seed(fuzz::AsBytes(ChainedOggFile({ogg, ogg}))),
            fuzz::Seed(fuzz::AsBytes(ConstantFlacFile(2, 22050, 1024, {100, -200, 300}, false)))};
}

}  // namespace

FUZZ_TARGET(sound, Seeds) {
    using namespace platform::audio_detail;
    const SoundImage image = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::unique_ptr<PcmReader> reader = OpenPcmReader(image);
    if (!reader) return false;
    std::vector<int16_t> out(static_cast<size_t>(kFramesRead) * 2);
    reader->ReadStereo(out.data(), kFramesRead);
    reader->Seek(reader->Format().frames / 2);
    reader->ReadStereo(out.data(), kFramesRead / 4);
    return true;
}
