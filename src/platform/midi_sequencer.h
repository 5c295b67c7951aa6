// The sequencer of the MIDI player: walks a parsed song in time and hands its messages to a
// synthesizer (a MidiSink) in slices. Between two slices the player renders a few frames and
// moves the position on; the sequencer decides what is due, where a loop wraps, and how a piece
// started in its middle brings every channel to the state it has there. It knows nothing of
// FluidSynth, so what it sends can be counted without one.
//
// Everything due goes out before the synthesizer renders the slice, so of the values that only
// replace one another (a controller of a channel, its pitch bend or pressure, a key's pressure)
// only the last one due is heard: the others are never sent. The work a song causes is bounded
// by time, not by the file: every message costs some work (MidiMessageWork), a slice adds
// kMidiWorkPerDispatch to what may be spent and at most kMidiWorkBurst may be saved up, and a
// loop wraps at most once a slice, once everything before its end has gone out. A real song,
// however dense (16 channels that sweep their controllers on every tick, a chord of ten notes on
// each at one tick), never spends it all and keeps its time to the slice; what is due beyond it
// follows in the slices after, in its order, while the position goes on, so a file of millions
// of notes at one tick, or a loop shorter than a slice, costs the synthesizer a bounded amount
// of work per slice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/midi_file.h"

namespace platform {

// The work a slice adds to what the synthesizer may be handed, in ordinary messages: 256 a slice
// of 64 frames (about 1.5 ms) is 176,400 a second, more than the densest real song has (16
// channels that move three controllers on every tick at 3,200 ticks a second: 154,667 a second)
// and five times what it sends once the values each slice replaces are merged (about 50 a slice).
constexpr int kMidiWorkPerDispatch = 256;
// The work that may be saved up for one slice: three times the densest tick of a real song (a
// loop's start that resets and sets up 16 channels and strikes a chord of ten notes on each, with
// the values of the next ticks: about 1,300), so that it goes out at once.
constexpr int kMidiWorkBurst = 4096;
// What the costlier messages count for. A note-on starts voices (about 5 µs in FluidSynth, where
// a controller costs 1 to 2 µs on a channel of a chord); a system-exclusive message may reset the
// whole synthesizer and a channel mode message (controllers 120..127) touches every voice of the
// channel (up to 125 µs with every voice sounding). A flood of note-ons thus gets 64 a slice, as
// it did when every message counted alike (44,100 a second, 20 times what chords of ten notes on
// every channel on every sixteenth at 200 beats a minute strike), and a flood of the costliest
// messages 16.
constexpr int kMidiNoteOnWork = 4;
constexpr int kMidiCostlyMessageWork = 16;
// Song events looked at once while merging what is due (twice in the slice where a loop wraps):
// enough for a real song played at many times its tempo; a file of more values at one tick merges
// over a few slices.
constexpr size_t kMidiEventsMergedPerDispatch = 16384;

// The work of sending `event` (see kMidiWorkPerDispatch).
int MidiMessageWork(const MidiEvent& event);

// What the sequencer drives.
class MidiSink {
public:
    virtual ~MidiSink() = default;
    // One message of the song, or a note struck again after a start in the middle; `sysex` holds
    // the bytes of a system-exclusive message (event.sysexLength of them), else it is null.
    virtual void Send(const MidiEvent& event, const uint8_t* sysex) = 0;
    // Silences every voice and brings every channel to its state at power-on.
    virtual void Reset() = 0;
    // Releases every note that sounds (at the loop's wrap).
    virtual void AllNotesOff() = 0;
};

class MidiSequencer {
public:
    // Starts `song` at `micros` into it (taken modulo its length when it loops): resets the
    // sink, and readies the messages before that point that set the channels up and the notes
    // held across it, which go out first, in the first slices.
    void Start(std::shared_ptr<const MidiSong> song, bool loop, double micros, MidiSink& sink);
    // Forgets the song.
    void Clear();
    // Sends what is due at the position within the work the slice allows, wrapping a looping
    // song whose end has been reached once everything before the end has gone out. False once
    // a song that does not loop has ended and everything of it has gone out.
    bool Dispatch(MidiSink& sink);
    // Moves the position on by `micros` of song time (what the frames rendered since the last
    // Dispatch covered).
    void Advance(double micros) { position_ += micros; }

    // The position in song microseconds, and how often the song has come back to its start.
    double Position() const { return position_; }
    int LoopCount() const { return loopCount_; }

private:
    void PlanSetUp(double micros);
    // Sends what is due within the work left; true when nothing due is left.
    bool SendDue(MidiSink& sink);
    // Sends the song's due events from next_ on, leaving out the values a later one due replaces.
    void SendMerged(MidiSink& sink);
    // Sends `event` when the work left covers it.
    bool TrySend(MidiSink& sink, const MidiEvent& event);
    void Send(MidiSink& sink, const MidiEvent& event) const;

    std::shared_ptr<const MidiSong> song_;
    bool loop_ = false;
    size_t next_ = 0;  // the next event of the song to send
    double position_ = 0;
    int loopCount_ = 0;
    // After a start in the middle: the song's events before the start point that set the
    // channels up (by index, in the order they go out), then the notes held across that point.
    std::vector<uint32_t> setUp_;
    size_t setUpSent_ = 0;
    std::vector<MidiEvent> strikes_;
    size_t strikesSent_ = 0;
    int work_ = kMidiWorkBurst;  // what the synthesizer may still be handed
    // SendMerged's marks: which due events a later one replaces, and for each channel's values the
    // round in which a later one was last seen.
    std::vector<uint8_t> superseded_;
    std::vector<uint16_t> seen_;
};

}  // namespace platform
