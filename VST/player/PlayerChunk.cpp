// The player's state chunk: the fixed KPlayerChunk, filled from and applied
// to the loaded instruments.
#include "PlayerVST.h"

#include "ControlRanges.h"

#include <algorithm>
#include <cstring>

namespace {

const KSampleZone* FirstZoneOfLayer(const KInstrument& instrument, int layer) {
    for (const KSampleZone* zone : instrument.zones)
        if (zone != nullptr && zone->layer == layer) return zone;
    return nullptr;
}

void FillSlotState(KPlayerSlotState& state, const KInstrument& instrument) {
    state.midiChannel = instrument.midiChannel;
    state.outputPair = instrument.outputPair;
    state.currentLayer = instrument.currentLayer;
    state.bendRange = instrument.bendRange;
    state.pan = instrument.pan;
    state.volume = instrument.volume;
    state.reverbSend = instrument.reverbSend;
    for (int layer = 1; layer <= KInstrument::kLayers; ++layer) {
        float* envelope = state.layerEnvelopes[layer - 1];
        envelope[KPlayerSlotState::kRelease] = 300.0f;
        if (const KSampleZone* zone = FirstZoneOfLayer(instrument, layer)) {
            envelope[KPlayerSlotState::kAttack] = zone->ampAttack;
            envelope[KPlayerSlotState::kDecay] = zone->ampDecay;
            envelope[KPlayerSlotState::kSustain] = zone->ampSustain;
            envelope[KPlayerSlotState::kRelease] = zone->ampRelease;
        }
    }
}

// A chunk from elsewhere must not put the engine where no control can:
// each value goes through its control's range, and one that names no item
// of a list, or is no number, keeps what the instrument has.
void ApplySlotState(KInstrument& instrument, const KPlayerSlotState& state) {
    using namespace KControls;
    TakeInRange(instrument.midiChannel, state.midiChannel, kMidiChannel);
    TakeInRange(instrument.outputPair, state.outputPair, kOutputPair);
    TakeInRange(instrument.currentLayer, state.currentLayer, kCurrentLayer);
    TakeInRange(instrument.bendRange, state.bendRange, kBendRange);
    TakeInRange(instrument.pan, state.pan, kPan);
    TakeInRange(instrument.volume, state.volume, kVolume);
    TakeInRange(instrument.reverbSend, state.reverbSend, kReverbSend);
    for (KSampleZone* zone : instrument.zones) {
        if (zone == nullptr || zone->layer < 1 || zone->layer > KInstrument::kLayers) continue;
        const float* envelope = state.layerEnvelopes[zone->layer - 1];
        TakeInRange(zone->ampAttack, envelope[KPlayerSlotState::kAttack], kEnvelopeTime);
        TakeInRange(zone->ampDecay, envelope[KPlayerSlotState::kDecay], kEnvelopeTime);
        TakeInRange(zone->ampSustain, envelope[KPlayerSlotState::kSustain], kAmpSustain);
        TakeInRange(zone->ampRelease, envelope[KPlayerSlotState::kRelease], kEnvelopeTime);
        zone->ReachSustains();
    }
}

} // namespace

VstInt32 KPlayerVST::getChunk(void** data, bool isPreset) {
    if (isPreset || data == nullptr) return 0;
    KPlayerChunk chunk;
    std::memset(&chunk, 0, sizeof chunk);
    for (int slot = 0; slot < KPlayerChunk::kSlots; ++slot) {
        const KInstrument* instrument = engine.instruments[slot];
        if (instrument == nullptr) continue;
        chunk.slots[slot].editorSelection = editorHooks->selectedSlot;
        FillSlotState(chunk.slots[slot], *instrument);
    }
    std::memcpy(chunkBuffer, &chunk, sizeof chunk);
    *data = chunkBuffer;
    return kChunkSize;
}

VstInt32 KPlayerVST::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    if (isPreset || data == nullptr || byteSize <= 0) return 0;
    // A shorter chunk overwrites the start of the buffer, a longer one is
    // cut. The host may hand back the buffer itself.
    std::memmove(chunkBuffer, data, static_cast<size_t>(std::min(byteSize, kChunkSize)));
    KPlayerChunk chunk;
    std::memcpy(&chunk, chunkBuffer, sizeof chunk);
    {
        // Coefficients are rewritten in place: not under a block that reads them.
        KRenderHold hold(&engine.structure);
        for (int slot = 0; slot < KPlayerChunk::kSlots; ++slot) {
            KInstrument* instrument = engine.instruments[slot];
            if (instrument == nullptr) continue;
            const KPlayerSlotState& state = chunk.slots[slot];
            const int32_t selection = state.editorSelection;
            if (selection >= 0 && selection < KPlayerChunk::kSlots) editorHooks->selectedSlot = selection;
            ApplySlotState(*instrument, state);
        }
        engine.UpdateGains();
    }
    // A song saved with a larger bank of the same code may select a slot
    // that this bank leaves empty: its last instrument below stands in (or
    // its first one above).
    const int32_t selected = editorHooks->selectedSlot;
    if (LoadedSlotFrom(selected, 1) != selected) {
        int slot = LoadedSlotFrom(selected, -1);
        if (slot < 0) slot = LoadedSlotFrom(selected, 1);
        if (slot >= 0) editorHooks->selectedSlot = slot;
    }
    editorHooks->RefreshInstrumentView();
    return 1;
}
