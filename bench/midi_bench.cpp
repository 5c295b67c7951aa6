// MIDI rendering cost: what a tenth of a second of a song costs the thread that feeds the sound
// (the sequencer's dispatches and FluidSynth's rendering, through the loopback output). The
// synthesizer keeps up with the sound while a tenth of a second costs less than 100 ms. The songs
// are the densest real ones, and the floods those the bound on the synthesizer's work is for:
// each plays until its messages have gone out, which takes far longer than the measurement.
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/midi_player.h"
#include "support/midi_writers.h"

namespace midi_bench {

constexpr int kRate = 44100;
constexpr int kFramesATenth = kRate / 10;
constexpr int kQuarters = 32;  // about ten seconds of the dense songs

// 256 notes of an organ held on channel 1, so that every voice the synthesizer has sounds and a
// message to the channel touches all of them; then `repeats` times the messages of `run` at one
// tick.
std::string FullChannelThen(std::initializer_list<std::initializer_list<uint8_t>> run, int repeats) {
    constexpr int kOrgan = 16;
    testsupport::MidiTrackWriter t;
    t.Program(0, 0, kOrgan);
    for (int i = 0; i < 256; ++i) t.NoteOn(0, 0, i % 128, 100);
    for (int i = 0; i < repeats; ++i) {
        for (std::initializer_list<uint8_t> message : run) t.Raw(0, message);
    }
    return testsupport::MidiFile(0, 480, {t.EndOfTrack(480)});
}

void RenderSong(benchmark::State& state, const std::string& file) {
    platform::InitAudioLoopback(kRate);
    {
        platform::MidiPlayer player;
        if (!player.LoadSoundFont(platform::FindSoundFont()) || player.OpenDevice(-1) != platform::kMidiOk ||
            player.AddListFromMemory(file.data(), static_cast<int>(file.size()), 1, 1) != platform::kMidiOk ||
            player.Play(platform::kMidiPlayLoop, 1, 0, 0) != platform::kMidiOk) {
            state.SkipWithError("the synthesizer did not start");
        } else {
            std::vector<float> out(2 * kFramesATenth);
            for (auto _ : state) platform::RenderAudio(out.data(), kFramesATenth);
        }
    }
    platform::ShutdownAudio();
}

void BM_MidiDenseSong(benchmark::State& state) {
    const auto sweepTicks = static_cast<int>(state.range(0));
    RenderSong(state, testsupport::DenseOrchestralSongMidi(sweepTicks, kQuarters));
    state.SetLabel(sweepTicks == 1 ? "sweeps on every tick" : sweepTicks == 3 ? "on every 3rd tick" : "chords");
}
BENCHMARK(BM_MidiDenseSong)->Arg(240)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MidiFlood(benchmark::State& state) {
    constexpr int kRepeats = 200000;
    switch (state.range(0)) {
        case 0:
            RenderSong(state, testsupport::NoteOnFloodMidi(kRepeats));
            state.SetLabel("note-ons at one tick");
            break;
        case 1:
            RenderSong(state, FullChannelThen({{0xB0, 121, 0}}, kRepeats));
            state.SetLabel("controller resets on a full channel");
            break;
        case 2:
            // A program change between two values depends on the first: none merges.
            RenderSong(state, FullChannelThen({{0xB0, 7, 100}, {0xC0, 16}}, kRepeats));
            state.SetLabel("values and programs on a full channel");
            break;
        default:
            RenderSong(state, FullChannelThen({{0xB0, 7, 100}}, kRepeats));
            state.SetLabel("one controller's values on a full channel");
            break;
    }
}
BENCHMARK(BM_MidiFlood)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace midi_bench
