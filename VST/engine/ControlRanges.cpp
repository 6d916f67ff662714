/*
 * Holds each controlled field of a record that was read to its control's range. Every field is
 * first set to the value a default-constructed record has, and the stored value is then taken
 * through TakeInRange. So a NaN, or a list value outside its range, leaves that default, while a
 * span value beyond its range takes the nearer end.
 */
#include "ControlRanges.h"

#include "FileRecords.h"

#include <algorithm>

namespace {

// The field from itself, starting from its default.
template <class Field>
void Hold(Field& field, Field fallback, const KControlRange& range) {
    const Field stored = field;
    // For example, a stored loop mode of 7 lies outside kLoopMode's 0 to 3 list, so the field
    // stays at its default.
    field = fallback;
    TakeInRange(field, stored, range);
}

} // namespace

void HoldToControls(KInstrumentRecord& r) {
    using namespace KControls;
    // Supplies each field's fallback.
    const KInstrumentRecord d;
    Hold(r.midiChannel, d.midiChannel, kMidiChannel);
    Hold(r.outputPair, d.outputPair, kOutputPair);
    Hold(r.bendRange, d.bendRange, kBendRange);
    Hold(r.currentLayer, d.currentLayer, kCurrentLayer);
    Hold(r.volume, d.volume, kVolume);
    Hold(r.pan, d.pan, kPan);
    Hold(r.reverbSend, d.reverbSend, kReverbSend);
    Hold(r.reverbSize, d.reverbSize, kReverbSize);
    Hold(r.reverbDamp, d.reverbDamp, kReverbDamp);
}

void HoldToControls(KZoneSettings& z, int64_t frameCount) {
    using namespace KControls;
    const KZoneSettings d;
    // With 1000 frames an end of 1500 becomes 1000; a negative frame count is taken as 0.
    for (int64_t* position : {&z.startFrame, &z.endFrame, &z.loopStart, &z.loopEnd})
        *position = std::clamp<int64_t>(*position, 0, std::max<int64_t>(frameCount, 0));
    Hold(z.loopMode, d.loopMode, kLoopMode);
    // A span range: a key of 200 becomes 127.
    Hold(z.keyLow, d.keyLow, kKey);
    Hold(z.keyHigh, d.keyHigh, kKey);
    Hold(z.velocityLow, d.velocityLow, kVelocity);
    Hold(z.velocityHigh, d.velocityHigh, kVelocity);
    Hold(z.volumeDb, d.volumeDb, kZoneVolumeDb);
    Hold(z.pan, d.pan, kPan);
    Hold(z.ampAttack, d.ampAttack, kEnvelopeTime);
    Hold(z.ampDecay, d.ampDecay, kEnvelopeTime);
    Hold(z.ampSustain, d.ampSustain, kAmpSustain);
    Hold(z.ampRelease, d.ampRelease, kEnvelopeTime);
    Hold(z.filterAttack, d.filterAttack, kFilterEnvelopeTime);
    Hold(z.filterDecay, d.filterDecay, kFilterEnvelopeTime);
    Hold(z.filterSustain, d.filterSustain, kFilterSustain);
    Hold(z.filterRelease, d.filterRelease, kFilterEnvelopeTime);
    Hold(z.cutoff, d.cutoff, kCutoff);
    Hold(z.resonance, d.resonance, kResonance);
    Hold(z.keyToCutoff, d.keyToCutoff, kKeyToCutoff);
    Hold(z.velocityToCutoff, d.velocityToCutoff, kVelocityToCutoff);
    Hold(z.coarseTune, d.coarseTune, kCoarseTune);
    Hold(z.fineTune, d.fineTune, kFineTune);
    Hold(z.rootKey, d.rootKey, kKey);
    Hold(z.layer, d.layer, kLayer);
    Hold(z.exclusiveGroup, d.exclusiveGroup, kExclusiveGroup);
}
