// The sequencer of the MIDI player: walks a parsed song in time and hands its messages to a
// synthesizer (a MidiSink) in slices. Between two slices the player renders a few frames and
// moves the position on; the sequencer decides what is due, where a loop wraps, and how a piece
// started in its middle brings every channel to the state it has there. It knows nothing of
// FluidSynth, so what it sends can be counted without one.
//
// The work a song causes is bounded by time, not by the file: each slice sends at most
// kMidiEventsPerDispatch messages, and a loop wraps at most once a slice. Messages due beyond
// that go out in the slices after, in their order, while the position goes on (a song does not
// slow down): the dense tick of a real song (a chord over every channel, the set-up at its start)
// is a few slices late, and a file of millions of notes at one tick, or a loop shorter than a
// slice, costs the synthesizer no more per slice than a busy real song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/midi_file.h"

namespace platform {

// Messages handed to the synthesizer in one slice at most. A slice is 64 frames (about 1.5 ms),
// so this is one message a frame, 44,100 a second: fourteen times what a MIDI cable carries,
// and more than the densest tick of a real song needs spread over a few slices. Under a flood
// of the costliest messages (system resets, controller resets) FluidSynth still renders about
// as fast as the sound plays.
constexpr int kMidiEventsPerDispatch = 64;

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
    // Sends what is due at the position (at most kMidiEventsPerDispatch messages), wrapping a
    // looping song whose end has been reached once everything before the end has gone out.
    // False once a song that does not loop has ended and everything of it has gone out.
    bool Dispatch(MidiSink& sink);
    // Moves the position on by `micros` of song time (what the frames rendered since the last
    // Dispatch covered).
    void Advance(double micros) { position_ += micros; }

    // The position in song microseconds, and how often the song has come back to its start.
    double Position() const { return position_; }
    int LoopCount() const { return loopCount_; }

private:
    void PlanSetUp(double micros);
    // Sends what is due, within `budget` (which it lowers); true when nothing due is left.
    bool SendDue(MidiSink& sink, int& budget);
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
};

}  // namespace platform
