#include "platform/midi_sequencer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {
namespace {

constexpr int kChannels = 16;
constexpr int kKeys = 128;
// What a channel keeps that a later message of the same kind simply replaces: the 128
// controllers, then the channel pressure and the pitch bend.
constexpr int kControllers = 128;
constexpr uint8_t kPressureSlot = kControllers;
constexpr uint8_t kBendSlot = kControllers + 1;
constexpr int kSlots = kControllers + 2;

// Controllers whose last value before a point is all that a channel keeps of them. The others
// act with what came before or after them, so they keep their place among the messages: bank
// select (0, 32: taken by the next program change), data entry, increment and decrement and the
// parameter numbers they apply to (6, 38, 96..101), and the channel mode messages (120..127).
constexpr std::array<uint8_t, 10> kControllersInOrder = {0, 32, 6, 38, 96, 97, 98, 99, 100, 101};
constexpr uint8_t kFirstModeMessage = 120;

bool KeepsOnlyLastValue(uint8_t controller) {
    return controller < kFirstModeMessage &&
           std::find(kControllersInOrder.begin(), kControllersInOrder.end(), controller) == kControllersInOrder.end();
}

}  // namespace

void MidiSequencer::Start(std::shared_ptr<const MidiSong> song, bool loop, double micros, MidiSink& sink) {
    Clear();
    song_ = std::move(song);
    loop_ = loop && song_->lengthMicros > 0;
    micros = std::max(micros, 0.0);
    if (loop_) micros = std::fmod(micros, song_->lengthMicros);
    sink.Reset();
    PlanSetUp(micros);
    position_ = micros;
}

// Every channel to the state the piece has at `micros`: programs, controllers and pitch bends as
// they stand there, and the notes still held there struck again, so that a long chord heard
// across the start point is not lost. Of a run of messages that only replace a channel's value
// (a volume or pitch-bend sweep) only the last goes out; every other message keeps its order,
// and the values pending on a channel go out before its next such message (before any system-
// exclusive message, for every channel). A real song thus sets up in a few hundred messages
// wherever it starts.
void MidiSequencer::PlanSetUp(double micros) {
    const std::vector<MidiEvent>& events = song_->events;
    std::array<std::array<size_t, kSlots>, kChannels> last{};    // index + 1 of the pending message
    std::array<std::array<uint8_t, kSlots>, kChannels> order{};  // the slots pending, first first
    std::array<uint8_t, kChannels> pending{};
    std::array<std::array<uint8_t, kKeys>, kChannels> held{};  // velocity by channel and key
    auto keep = [&](int channel, uint8_t slot) {
        if (last[channel][slot] == 0) order[channel][pending[channel]++] = slot;
        last[channel][slot] = next_ + 1;
    };
    auto flush = [&](int channel) {
        for (int i = 0; i < pending[channel]; ++i) {
            size_t& index = last[channel][order[channel][i]];
            setUp_.push_back(index - 1);
            index = 0;
        }
        pending[channel] = 0;
    };
    next_ = 0;
    for (; next_ < events.size() && events[next_].micros < micros; ++next_) {
        const MidiEvent& e = events[next_];
        const int channel = e.status & 0x0F;
        switch (e.status & 0xF0) {
            case 0x80: held[channel][e.data1] = 0; continue;
            case 0x90: held[channel][e.data1] = e.data2; continue;
            case 0xA0: continue;  // the pressure on a key that is not sounding
            case 0xB0:
                if (KeepsOnlyLastValue(e.data1)) {
                    keep(channel, e.data1);
                    continue;
                }
                break;
            case 0xD0: keep(channel, kPressureSlot); continue;
            case 0xE0: keep(channel, kBendSlot); continue;
            default: break;
        }
        if (e.status == 0xF0) {
            for (int c = 0; c < kChannels; ++c) flush(c);
        } else {
            flush(channel);
        }
        setUp_.push_back(next_);
    }
    for (int c = 0; c < kChannels; ++c) flush(c);
    for (uint8_t channel = 0; channel < kChannels; ++channel) {
        for (uint8_t key = 0; key < kKeys; ++key) {
            if (held[channel][key] > 0)
                strikes_.push_back(
                    MidiEvent{0, micros, static_cast<uint8_t>(0x90 | channel), key, held[channel][key], 0, 0});
        }
    }
}

void MidiSequencer::Clear() {
    song_.reset();
    next_ = 0;
    position_ = 0;
    loopCount_ = 0;
    setUp_ = {};
    setUpSent_ = 0;
    strikes_ = {};
    strikesSent_ = 0;
}

bool MidiSequencer::Dispatch(MidiSink& sink) {
    if (!song_) return false;
    int budget = kMidiEventsPerDispatch;
    const bool caughtUp = SendDue(sink, budget);
    // The end is reached once everything before it has gone out; a loop wraps once a slice at
    // most, since the position after a wrap lies before the end.
    if (position_ < song_->lengthMicros || !caughtUp) return true;
    if (!loop_) return false;
    position_ = std::fmod(position_, song_->lengthMicros);
    next_ = 0;
    sink.AllNotesOff();
    ++loopCount_;
    SendDue(sink, budget);
    return true;
}

bool MidiSequencer::SendDue(MidiSink& sink, int& budget) {
    const std::vector<MidiEvent>& events = song_->events;
    for (; budget > 0 && setUpSent_ < setUp_.size(); --budget) Send(sink, events[setUp_[setUpSent_++]]);
    for (; budget > 0 && strikesSent_ < strikes_.size(); --budget) sink.Send(strikes_[strikesSent_++], nullptr);
    const bool setUpDone = setUpSent_ == setUp_.size() && strikesSent_ == strikes_.size();
    if (!setUpDone) return false;
    if (!setUp_.empty() || !strikes_.empty()) {
        setUp_ = {};
        setUpSent_ = 0;
        strikes_ = {};
        strikesSent_ = 0;
    }
    for (; budget > 0 && next_ < events.size() && events[next_].micros <= position_; --budget)
        Send(sink, events[next_++]);
    return next_ == events.size() || events[next_].micros > position_;
}

void MidiSequencer::Send(MidiSink& sink, const MidiEvent& event) const {
    const bool sysex = (event.status & 0xF0) == 0xF0 && event.sysexLength > 0;
    sink.Send(event, sysex ? song_->sysex.data() + event.sysexOffset : nullptr);
}

}  // namespace platform
