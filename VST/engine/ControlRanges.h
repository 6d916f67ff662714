// The range of every stored value that a control sets (the editors' knobs,
// digits and lists, the automatable parameters, and the MIDI controllers
// whose values the instrument keeps), in one table for every reader of
// records: the project, instrument and bank reader and the player's state
// chunk. A value that comes from outside is taken through its entry, so the
// engine never runs with a value no control gives: a send or a volume far
// beyond its knob keeps the output pinned.
#pragma once

#include <cmath>
#include <cstdint>

struct KInstrumentRecord;
struct KZoneSettings;

struct KControlRange {
    // A span (knob, digit, fader): a value beyond it takes the nearer end.
    // A list (combo): a value outside it names no item, and the field keeps
    // what it had.
    enum Kind { kSpan, kList };
    double low, high;
    Kind kind;
};

namespace KControls {
constexpr KControlRange kMidiChannel{0, 16, KControlRange::kList}; // 0 omni
constexpr KControlRange kOutputPair{0, 3, KControlRange::kList};
// Data entry sets any 7-bit range; the engine bends 12 semitones at most.
constexpr KControlRange kBendRange{0, 127, KControlRange::kList}; // 0 bends nothing
// Automation selects layer 0, which no zone has: the instrument is silent.
constexpr KControlRange kCurrentLayer{0, 12, KControlRange::kList};
constexpr KControlRange kVolume{0, 1, KControlRange::kSpan};
constexpr KControlRange kPan{0, 100, KControlRange::kSpan};
constexpr KControlRange kReverbSend{0, 1, KControlRange::kSpan};
// A size above 1 feeds the combs back by more than 1.
constexpr KControlRange kReverbSize{0, 1, KControlRange::kSpan};
constexpr KControlRange kReverbDamp{0, 1, KControlRange::kSpan};

constexpr KControlRange kLoopMode{0, 3, KControlRange::kList};
constexpr KControlRange kKey{0, 127, KControlRange::kSpan};
constexpr KControlRange kVelocity{1, 127, KControlRange::kSpan};
constexpr KControlRange kZoneVolumeDb{-30, 12, KControlRange::kSpan};
constexpr KControlRange kEnvelopeTime{0, 2000, KControlRange::kSpan}; // ms
// The knob reaches -30 dB; the parameter goes on down to a floor that is
// silence (its 0.0 would be minus infinity).
constexpr KControlRange kAmpSustain{-100, 0, KControlRange::kSpan};
constexpr KControlRange kFilterEnvelopeTime{0, 5000, KControlRange::kSpan}; // ms
// Percent of the cutoff: the parameter reaches 100, the knob 200.
constexpr KControlRange kFilterSustain{0, 200, KControlRange::kSpan};
constexpr KControlRange kCutoff{0, 100, KControlRange::kSpan};
// Q 0 has no filter.
constexpr KControlRange kResonance{0.1, 5, KControlRange::kSpan};
constexpr KControlRange kKeyToCutoff{-10, 10, KControlRange::kSpan};
constexpr KControlRange kVelocityToCutoff{-1, 1, KControlRange::kSpan};
constexpr KControlRange kCoarseTune{-12, 12, KControlRange::kSpan}; // semitones
constexpr KControlRange kFineTune{-100, 100, KControlRange::kSpan}; // cents
constexpr KControlRange kLayer{1, 12, KControlRange::kList};
constexpr KControlRange kExclusiveGroup{0, 12, KControlRange::kSpan}; // 0 none
} // namespace KControls

// Writes value into field through its range. A value that is no number
// leaves the field as it was: the default a reader starts from, or what the
// instrument had before a chunk.
template <class Field, class Value>
void TakeInRange(Field& field, Value value, const KControlRange& range) {
    double v = static_cast<double>(value);
    if (std::isnan(v)) return;
    if (v < range.low || v > range.high) {
        if (range.kind == KControlRange::kList) return;
        v = v < range.low ? range.low : range.high;
    }
    field = static_cast<Field>(v);
}

// A record as read, its controlled fields held to their ranges; a value the
// range refuses gives the field's default.
void HoldToControls(KInstrumentRecord& record);
// Also the play and loop positions, to the sample's frames.
void HoldToControls(KZoneSettings& zone, int64_t frameCount);
