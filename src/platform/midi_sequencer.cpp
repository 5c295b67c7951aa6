#include "platform/midi_sequencer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {

void MidiSequencer::Start(std::shared_ptr<const MidiSong> song, bool loop, double micros, MidiSink& sink) {
    song_ = std::move(song);
    loop_ = loop && song_->lengthMicros > 0;
    loopCount_ = 0;
    micros = std::max(micros, 0.0);
    if (loop_) micros = std::fmod(micros, song_->lengthMicros);

    // Every channel to the state the piece has at `micros`: programs, controllers and pitch
    // bends as they stand there, and the notes still held there struck again, so that a long
    // chord heard across the start point is not lost.
    sink.Reset();
    std::array<std::array<uint8_t, 128>, 16> held{};  // velocity by channel and key
    const std::vector<MidiEvent>& events = song_->events;
    next_ = 0;
    while (next_ < events.size() && events[next_].micros < micros) {
        const MidiEvent& e = events[next_++];
        uint8_t kind = e.status & 0xF0;
        if (kind == 0x90 || kind == 0x80)
            held[e.status & 0x0F][e.data1] = kind == 0x90 ? e.data2 : 0;
        else if (kind != 0xA0)
            Send(sink, e);
    }
    for (uint8_t channel = 0; channel < 16; ++channel) {
        for (uint8_t key = 0; key < 128; ++key) {
            if (held[channel][key] > 0)
                sink.Send(MidiEvent{0, 0, static_cast<uint8_t>(0x90 | channel), key, held[channel][key], 0, 0}, nullptr);
        }
    }
    position_ = micros;
}

void MidiSequencer::Clear() {
    song_.reset();
    next_ = 0;
}

bool MidiSequencer::Dispatch(MidiSink& sink) {
    if (!song_) return false;
    const MidiSong& piece = *song_;
    if (position_ >= piece.lengthMicros) {
        if (!loop_) return false;
        position_ = std::fmod(position_, piece.lengthMicros);
        next_ = 0;
        sink.AllNotesOff();
        ++loopCount_;
    }
    while (next_ < piece.events.size() && piece.events[next_].micros <= position_) Send(sink, piece.events[next_++]);
    return true;
}

void MidiSequencer::Send(MidiSink& sink, const MidiEvent& event) const {
    const bool sysex = (event.status & 0xF0) == 0xF0 && event.sysexLength > 0;
    sink.Send(event, sysex ? song_->sysex.data() + event.sysexOffset : nullptr);
}

}  // namespace platform
