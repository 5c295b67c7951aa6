// The sequencer of the MIDI player: walks a parsed song in time and hands its messages to a
// synthesizer (a MidiSink) in slices. Between two slices the player renders a few frames and
// moves the position on; the sequencer decides what is due, where a loop wraps, and how a piece
// started in its middle brings every channel to the state it has there. It knows nothing of
// FluidSynth, so what it sends can be counted without one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/midi_file.h"

namespace platform {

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
    // held across it, which go out first.
    void Start(std::shared_ptr<const MidiSong> song, bool loop, double micros, MidiSink& sink);
    // Forgets the song.
    void Clear();
    // Sends what is due at the position, wrapping a looping song that has reached its end.
    // False once a song that does not loop has ended and everything of it has gone out.
    bool Dispatch(MidiSink& sink);
    // Moves the position on by `micros` of song time (what the frames rendered since the last
    // Dispatch covered).
    void Advance(double micros) { position_ += micros; }

    // The position in song microseconds, and how often the song has come back to its start.
    double Position() const { return position_; }
    int LoopCount() const { return loopCount_; }
    bool HasSong() const { return song_ != nullptr; }

private:
    void Send(MidiSink& sink, const MidiEvent& event) const;

    std::shared_ptr<const MidiSong> song_;
    bool loop_ = false;
    size_t next_ = 0;  // the next event of the song to send
    double position_ = 0;
    int loopCount_ = 0;
};

}  // namespace platform
