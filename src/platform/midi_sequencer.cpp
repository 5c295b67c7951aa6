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

// While a song plays, the sustain and sostenuto pedals also act when they change: a pedal let
// up releases the notes it held, one pressed takes the notes that sound. So they keep their
// place among the messages, as notes do, where a start in the middle needs only where they stand.
constexpr uint8_t kSustainPedal = 64;
constexpr uint8_t kSostenutoPedal = 66;

// The values a later message replaces while the song plays, by channel: those a start in the
// middle keeps (the controllers, the pressure and the bend), then the pressure on each key.
constexpr int kKeyPressureSlot = kSlots;
constexpr int kPlayingSlots = kSlots + kKeys;
constexpr int kNoSlot = -1;

// The slot of the value `e` sets, when a later message of the same slot, with nothing between
// them that depends on it, replaces it; else kNoSlot. Notes and every message kept in order
// depend on the values of their channel, a system-exclusive message on those of every channel.
int ReplacedValueSlot(const MidiEvent& e) {
    switch (e.status & 0xF0) {
        case 0xA0: return kKeyPressureSlot + e.data1;
        case 0xB0:
            return KeepsOnlyLastValue(e.data1) && e.data1 != kSustainPedal && e.data1 != kSostenutoPedal ? e.data1
                                                                                                         : kNoSlot;
        case 0xD0: return kPressureSlot;
        case 0xE0: return kBendSlot;
        default: return kNoSlot;
    }
}

}  // namespace

int MidiMessageWork(const MidiEvent& event) {
    const uint8_t kind = event.status & 0xF0;
    if (kind == 0xF0 || (kind == 0xB0 && event.data1 >= kFirstModeMessage)) return kMidiCostlyMessageWork;
    if (kind == 0x90 && event.data2 > 0) return kMidiNoteOnWork;
    return 1;
}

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
    work_ = kMidiWorkBurst;
}

bool MidiSequencer::Dispatch(MidiSink& sink) {
    if (!song_) return false;
    work_ = std::min(work_ + kMidiWorkPerDispatch, kMidiWorkBurst);
    const bool caughtUp = SendDue(sink);
    // The end is reached once everything before it has gone out; a loop wraps once a slice at
    // most, since the position after a wrap lies before the end.
    if (position_ < song_->lengthMicros || !caughtUp) return true;
    if (!loop_) return false;
    position_ = std::fmod(position_, song_->lengthMicros);
    next_ = 0;
    sink.AllNotesOff();
    ++loopCount_;
    SendDue(sink);
    return true;
}

bool MidiSequencer::SendDue(MidiSink& sink) {
    const std::vector<MidiEvent>& events = song_->events;
    while (setUpSent_ < setUp_.size() && TrySend(sink, events[setUp_[setUpSent_]])) ++setUpSent_;
    while (strikesSent_ < strikes_.size() && TrySend(sink, strikes_[strikesSent_])) ++strikesSent_;
    const bool setUpDone = setUpSent_ == setUp_.size() && strikesSent_ == strikes_.size();
    if (!setUpDone) return false;
    if (!setUp_.empty() || !strikes_.empty()) {
        setUp_ = {};
        setUpSent_ = 0;
        strikes_ = {};
        strikesSent_ = 0;
    }
    auto due = [&](size_t i) { return i < events.size() && events[i].micros <= position_; };
    if (due(next_ + 1)) {
        SendMerged(sink);
    } else if (due(next_) && TrySend(sink, events[next_])) {
        ++next_;
    }
    return !due(next_);
}

// Walks what is due backwards, marking every value that a later one of its slot replaces before
// anything that depends on it, then sends the rest in order. The marks of one slot are rounds:
// a round of a channel ends (going backwards) at each message that depends on its values.
void MidiSequencer::SendMerged(MidiSink& sink) {
    const std::vector<MidiEvent>& events = song_->events;
    const size_t begin = next_;
    const size_t limit = std::min(events.size(), begin + kMidiEventsMergedPerDispatch);
    size_t end = begin;
    while (end < limit && events[end].micros <= position_) ++end;
    superseded_.assign(end - begin, 0);
    seen_.assign(size_t{kChannels} * kPlayingSlots, 0);
    // At most one round a merged event and one to start: fits 16 bits.
    static_assert(kMidiEventsMergedPerDispatch < 0xFFFF);
    uint16_t round = 1;
    std::array<uint16_t, kChannels> channelRound;
    channelRound.fill(round);
    for (size_t i = end; i-- > begin;) {
        const MidiEvent& e = events[i];
        const int channel = e.status & 0x0F;
        if (e.status == 0xF0) {
            channelRound.fill(++round);
            continue;
        }
        const int slot = ReplacedValueSlot(e);
        if (slot == kNoSlot) {
            channelRound[channel] = ++round;
            continue;
        }
        uint16_t& seen = seen_[static_cast<size_t>(channel) * kPlayingSlots + static_cast<size_t>(slot)];
        superseded_[i - begin] = seen == channelRound[channel];
        seen = channelRound[channel];
    }
    for (; next_ < end; ++next_) {
        if (!superseded_[next_ - begin] && !TrySend(sink, events[next_])) break;
    }
}

bool MidiSequencer::TrySend(MidiSink& sink, const MidiEvent& event) {
    const int work = MidiMessageWork(event);
    if (work > work_) return false;
    work_ -= work;
    Send(sink, event);
    return true;
}

void MidiSequencer::Send(MidiSink& sink, const MidiEvent& event) const {
    const bool sysex = (event.status & 0xF0) == 0xF0 && event.sysexLength > 0;
    sink.Send(event, sysex ? song_->sysex.data() + event.sysexOffset : nullptr);
}

}  // namespace platform
