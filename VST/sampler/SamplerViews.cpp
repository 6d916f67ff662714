// The instrument and zone views: values from the engine's records into the
// controls, edited controls back into the records, and the display's
// following of incoming MIDI.
#include "SamplerGUI.h"

#include "MidiQueue.h"

#include <cstdio>
#include <cwchar>

namespace {

// Exact float comparison against the value noted at the last refresh, so any movement counts,
// however small; a control that was never touched compares equal and its field is left alone.
bool Moved(float now, float shown) { return now != shown; }

// True as soon as one present zone reports its sample missing; empty zone slots are skipped, so an
// instrument with no zones gives false.
bool HasMissingSamples(const KInstrument& instrument) {
    for (const KSampleZone* zone : instrument.zones)
        if (zone != nullptr && zone->IsMissing()) return true;
    return false;
}

} // namespace

// Reads the shared slot once and maps it through the plug-in's slot table to the engine's
// instrument array. The result is null for a slot outside 0..15, for a table entry that is
// negative or beyond the engine's range, or for an engine entry that holds no instrument.
KInstrument* KSamplerGUI::CurrentInstrument() {
    const int current = currentSlot;
    if (current < 0 || current >= kSlots) return nullptr;
    const int slot = plugin->slotMap[current];
    if (slot < 0 || slot >= KSamplerEngine::kInstruments) return nullptr;
    return plugin->engine.instruments[slot];
}

// Null when there is no current instrument, when the map has no selection (-1), or when the
// selected slot is empty. The zone's layer is not checked, so callers that edit it compare it with
// the displayed layer themselves.
KSampleZone* KSamplerGUI::SelectedZone() {
    KInstrument* in = CurrentInstrument();
    const int slot = zoneMap.selectedZone;
    if (in == nullptr || slot < 0 || slot >= KInstrument::kZones) return nullptr;
    return in->zones[slot];
}

// The lowest-index zone on the current layer whose sample is present. Its values stand for the
// whole layer on the envelope and filter knobs; missing zones are passed over so their records,
// kept as read, never drive the knobs.
KSampleZone* KSamplerGUI::FirstZoneOfLayer(KInstrument& instrument) {
    for (KSampleZone* zone : instrument.zones)
        if (zone != nullptr && !zone->IsMissing() && zone->layer == instrument.currentLayer) return zone;
    return nullptr;
}

std::wstring KSamplerGUI::InstrumentRowText(const KInstrument& instrument) {
    std::wstring row = instrument.name;
    if (HasMissingSamples(instrument)) row += kMissingMark;
    return row;
}

// Sets the index directly, bypassing the combo's own event, so no write-back handler runs. An
// index outside the item list leaves the previous selection as it was; a bend range of 0, for
// example, gives -1 and is ignored.
void KSamplerGUI::SetComboSilently(KCombo& combo, int index) {
    if (index < 0 || index >= static_cast<int>(combo.itemCount)) return;
    combo.selectedIndex = index;
    combo.Invalidate();
}

// For each of the 16 slots, the toggle is lit whenever the table entry is not negative. The row
// shows "NULL" unless the entry is in range and names an instrument.
void KSamplerGUI::RefreshInstrumentList() {
    for (int i = 0; i < kSlots; ++i) {
        slotToggles[i].SetValueSilently(plugin->slotMap[i] >= 0 ? 1.0f : 0.0f);
        const int slot = plugin->slotMap[i];
        const KInstrument* in = slot >= 0 && slot < KSamplerEngine::kInstruments ? plugin->engine.instruments[slot]
                                                                                : nullptr;
        instrumentList.SetItem(i, in != nullptr ? InstrumentRowText(*in).c_str() : L"NULL");
    }
}

// After a zone-map edit, the zone view is re-read, and the current row is rewritten only when its
// text (name plus the missing mark) has changed.
void KSamplerGUI::OnZoneMap() {
    RefreshZoneView();
    // A delete may have taken the instrument's last missing sample.
    const KInstrument* in = CurrentInstrument();
    if (in == nullptr) return;
    const std::wstring row = InstrumentRowText(*in);
    if (instrumentList.GetItem(currentSlot) != row) instrumentList.SetItem(currentSlot, row.c_str());
}

// Detaching the map from the instrument and clearing its selection leaves nothing to draw. The
// instrument's knobs and combos keep whatever they last showed.
void KSamplerGUI::ClearInstrumentView() {
    nameText.SetText(L"NULL");
    zoneMap.instrument = nullptr;
    zoneMap.selectedZone = -1;
    zoneMap.Invalidate();
    ClearZoneView();
}

// Clears the zone's name and waveform only; the zone digits and combos keep their last values.
void KSamplerGUI::ClearZoneView() {
    zoneText.SetText(L"nothing selected");
    waveView.overviewSource = nullptr;
    waveView.lastColumn = KWaveForm::kOverviewColumns;
    waveView.Invalidate();
}

// Each envelope knob and its digit get the same zone value. The four filter-shaping knobs (cutoff,
// resonance, key and velocity amounts) have no digit.
void KSamplerGUI::ShowZoneEnvelopes(const KSampleZone& zone) {
    ampAttackKnob.SetValueSilently(zone.ampAttack);
    ampDecayKnob.SetValueSilently(zone.ampDecay);
    ampSustainKnob.SetValueSilently(zone.ampSustain);
    ampReleaseKnob.SetValueSilently(zone.ampRelease);
    ampAttackDigit.SetValueSilently(zone.ampAttack);
    ampDecayDigit.SetValueSilently(zone.ampDecay);
    ampSustainDigit.SetValueSilently(zone.ampSustain);
    ampReleaseDigit.SetValueSilently(zone.ampRelease);
    filterAttackKnob.SetValueSilently(zone.filterAttack);
    filterDecayKnob.SetValueSilently(zone.filterDecay);
    filterSustainKnob.SetValueSilently(zone.filterSustain);
    filterReleaseKnob.SetValueSilently(zone.filterRelease);
    filterAttackDigit.SetValueSilently(zone.filterAttack);
    filterDecayDigit.SetValueSilently(zone.filterDecay);
    filterSustainDigit.SetValueSilently(zone.filterSustain);
    filterReleaseDigit.SetValueSilently(zone.filterRelease);
    cutoffKnob.SetValueSilently(zone.cutoff);
    resonanceKnob.SetValueSilently(zone.resonance);
    keyToCutoffKnob.SetValueSilently(zone.keyToCutoff);
    velocityToCutoffKnob.SetValueSilently(zone.velocityToCutoff);
}

// Fills every instrument control from the record, then notes what they show as the baseline for
// the next write-back. Volume and send are stored as fractions and shown ×100, so 0.8 becomes 80.
// Bend range 1..N sits at index bendRange-1, so 2 is index 1.
void KSamplerGUI::RefreshInstrumentView() {
    KInstrument* in = CurrentInstrument();
    if (in == nullptr) {
        ClearInstrumentView();
        return;
    }
    volumeKnob.SetValueSilently(static_cast<float>(in->volume * 100.0));
    panKnob.SetValueSilently(static_cast<float>(in->pan));
    nameText.SetText(in->name);
    SetComboSilently(channelCombo, in->midiChannel);
    SetComboSilently(outputCombo, in->outputPair);
    SetComboSilently(bendRangeCombo, in->bendRange - 1);

    // The item texts live in layers; items holds pointers into them that SetItems receives, and
    // both vectors last until the method returns.
    std::vector<std::wstring> layers;
    std::vector<const wchar_t*> items;
    for (int i = 0; i < KInstrument::kLayers; ++i) {
        wchar_t item[kPathLength + 8];
        // Rows look like "1:name"; layers are 1-based, and swprintf cuts a long name to fit the
        // buffer.
        std::swprintf(item, sizeof item / sizeof item[0], L"%d:%ls", i + 1, in->layerNames[i]);
        layers.push_back(item);
    }
    for (const std::wstring& layer : layers) items.push_back(layer.c_str());
    layerCombo.SetItems(items.data(), static_cast<uint32_t>(items.size()));
    SetComboSilently(layerCombo, in->currentLayer - 1);
    // Taken from the combo, not the record, so if the record's layer could not be selected the map
    // follows the combo's previous row.
    zoneMap.currentLayer = layerCombo.selectedIndex + 1;
    zoneMap.Invalidate();

    if (const KSampleZone* zone = FirstZoneOfLayer(*in)) {
        ShowZoneEnvelopes(*zone);
    } else {
        // An empty layer: the amp envelope's defaults; the filter stays.
        ampAttackKnob.SetValueSilently(0.0f);
        ampDecayKnob.SetValueSilently(0.0f);
        ampSustainKnob.SetValueSilently(0.0f);
        ampReleaseKnob.SetValueSilently(300.0f);
        ampAttackDigit.SetValueSilently(0.0f);
        ampDecayDigit.SetValueSilently(0.0f);
        ampSustainDigit.SetValueSilently(0.0f);
        ampReleaseDigit.SetValueSilently(300.0f);
    }
    reverbSendKnob.SetValueSilently(static_cast<float>(in->reverbSend * 100.0));
    reverbSizeKnob.SetValueSilently(in->reverbSize * 100.0f);
    reverbDampKnob.SetValueSilently(in->reverbDamp * 100.0f);
    reverbSendDigit.SetValueSilently(reverbSendKnob.GetValue());
    reverbToggle.SetValueSilently(in->reverbOn ? 1.0f : 0.0f);
    NoteShownInstrument();
}

// Records what the controls show, not what the record holds. OnInstrumentControls writes only the
// fields whose control differs from this snapshot, so it must be called after every refresh and
// every write-back.
void KSamplerGUI::NoteShownInstrument() {
    ShownInstrument& s = shownInstrument_;
    s.volume = volumeKnob.GetValue();
    s.pan = panKnob.GetValue();
    s.name = nameText.GetText();
    s.channel = channelCombo.selectedIndex;
    s.output = outputCombo.selectedIndex;
    s.bendRange = bendRangeCombo.selectedIndex;
    s.ampAttack = ampAttackKnob.GetValue();
    s.ampDecay = ampDecayKnob.GetValue();
    s.ampSustain = ampSustainKnob.GetValue();
    s.ampRelease = ampReleaseKnob.GetValue();
    s.filterAttack = filterAttackKnob.GetValue();
    s.filterDecay = filterDecayKnob.GetValue();
    s.filterSustain = filterSustainKnob.GetValue();
    s.filterRelease = filterReleaseKnob.GetValue();
    s.cutoff = cutoffKnob.GetValue();
    s.resonance = resonanceKnob.GetValue();
    s.keyToCutoff = keyToCutoffKnob.GetValue();
    s.velocityToCutoff = velocityToCutoffKnob.GetValue();
    s.reverbSend = reverbSendKnob.GetValue();
    s.reverbSize = reverbSizeKnob.GetValue();
    s.reverbDamp = reverbDampKnob.GetValue();
    s.reverbOn = reverbToggle.GetValue();
}

// Shows the selected zone's fields and waveform, then notes them as the baseline for
// OnZoneControls. With no selection, only the name and waveform are cleared.
void KSamplerGUI::RefreshZoneView() {
    KSampleZone* zone = SelectedZone();
    if (zone == nullptr) {
        ClearZoneView();
        return;
    }
    zoneText.SetText((SampleNameOf(zone->path) + (zone->IsMissing() ? kMissingMark : L"")).c_str());
    rootKeyDigit.SetValueSilently(zone->rootKey);
    keyLowDigit.SetValueSilently(static_cast<float>(zone->keyLow));
    keyHighDigit.SetValueSilently(static_cast<float>(zone->keyHigh));
    velocityHighDigit.SetValueSilently(static_cast<float>(zone->velocityHigh));
    velocityLowDigit.SetValueSilently(static_cast<float>(zone->velocityLow));
    groupDigit.SetValueSilently(static_cast<float>(zone->exclusiveGroup));
    zoneVolumeDigit.SetValueSilently(zone->volumeDb);
    zonePanDigit.SetValueSilently(zone->pan);
    coarseTuneDigit.SetValueSilently(static_cast<float>(zone->coarseTune));
    fineTuneDigit.SetValueSilently(static_cast<float>(zone->fineTune));

    const int64_t length = zone->frameCount;
    // The last frame, capped to fit an int. For example, 44100 frames give 44099, while an empty
    // sample gives -1, which is passed on as 0.
    const int lastFrame = static_cast<int>(std::min<int64_t>(length - 1, INT32_MAX));
    for (KDigit* d : {&sampleStartDigit, &sampleEndDigit, &loopStartDigit, &loopEndDigit})
        d->SetRange(lastFrame > 0 ? lastFrame : 0, 0);
    sampleStartDigit.SetValueSilently(static_cast<float>(zone->startFrame));
    sampleEndDigit.SetValueSilently(static_cast<float>(zone->endFrame));
    loopStartDigit.SetValueSilently(static_cast<float>(zone->loopStart));
    loopEndDigit.SetValueSilently(static_cast<float>(zone->loopEnd));

    // The on state sits at index 0, so true selects 0 and false selects 1. OnZoneControls decodes
    // it the same way.
    SetComboSilently(keyTrackingCombo, zone->keyTracking ? 0 : 1);
    SetComboSilently(releaseTriggerCombo, zone->releaseTrigger ? 0 : 1);
    SetComboSilently(loopModeCombo, zone->loopMode);

    // Maps a frame to an overview column proportionally. A loop start at frame 250 of 1000 lands a
    // quarter of the way across. With length 0 every marker sits at column 0.
    auto column = [length](int64_t position) {
        return length > 0 ? static_cast<int32_t>(static_cast<double>(position) / static_cast<double>(length) *
                                                 KWaveForm::kOverviewColumns)
                          : 0;
    };
    waveView.markerStart = column(zone->startFrame);
    waveView.markerEnd = column(zone->endFrame);
    waveView.selectionLeft = column(zone->loopStart);
    waveView.selectionRight = column(zone->loopEnd);
    // The loop selection is drawn only for loop modes above 1.
    waveView.showSelection = zone->loopMode > 1;
    waveView.Invalidate();
    waveView.overviewSource = &zone->overview;
    waveView.lastColumn = KWaveForm::kOverviewColumns;
    waveView.Invalidate();
    NoteShownZone();
}

// The zone counterpart of NoteShownInstrument: the digit values and combo indices as shown,
// compared by OnZoneControls.
void KSamplerGUI::NoteShownZone() {
    ShownZone& s = shownZone_;
    s.rootKey = rootKeyDigit.GetValue();
    s.keyLow = keyLowDigit.GetValue();
    s.keyHigh = keyHighDigit.GetValue();
    s.velocityLow = velocityLowDigit.GetValue();
    s.velocityHigh = velocityHighDigit.GetValue();
    s.group = groupDigit.GetValue();
    s.volumeDb = zoneVolumeDigit.GetValue();
    s.pan = zonePanDigit.GetValue();
    s.coarseTune = coarseTuneDigit.GetValue();
    s.fineTune = fineTuneDigit.GetValue();
    s.startFrame = sampleStartDigit.GetValue();
    s.endFrame = sampleEndDigit.GetValue();
    s.loopStart = loopStartDigit.GetValue();
    s.loopEnd = loopEndDigit.GetValue();
    s.keyTracking = keyTrackingCombo.selectedIndex;
    s.releaseTrigger = releaseTriggerCombo.selectedIndex;
    s.loopMode = loopModeCombo.selectedIndex;
}

// Writing the shared slot also changes which instrument the audio thread's monitor records keys
// and controllers for.
void KSamplerGUI::OnInstrumentListSelect() {
    currentSlot = instrumentList.selectedIndex;
    KInstrument* in = CurrentInstrument();
    if (in == nullptr) {
        ClearInstrumentView();
    } else {
        RefreshInstrumentView();
        zoneMap.instrument = in;
        // Slot 0 is selected whenever the instrument has zones. If that slot is empty,
        // SelectedZone returns null and the zone view clears.
        zoneMap.selectedZone = in->zoneCount > 0 ? 0 : -1;
        zoneMap.Invalidate();
        RefreshZoneView();
    }
    // Held keys drawn for the previous instrument are released so they do not carry over to the
    // new one.
    zoneMap.ReleaseAllKeys();
}

// The combo's row is 0-based and the record's layer is 1-based. The edit guard covers only the
// assignment and ends before the refresh rebuilds the controls.
void KSamplerGUI::OnLayerSelect() {
    plugin->modified = true;
    KInstrument* in = CurrentInstrument();
    if (in == nullptr) return;
    {
        KStructureEdit edit(&plugin->engine.structure);
        in->currentLayer = layerCombo.selectedIndex + 1;
    }
    RefreshInstrumentView();
}

// Writes each moved envelope or filter knob into every present zone of the current layer. Fields
// whose knobs did not move keep their per-zone values, so zones with decays of 10 and 50 keep both
// when only attack moves.
void KSamplerGUI::WriteEnvelopes(KInstrument& in) {
    const ShownInstrument& s = shownInstrument_;
    struct Control {
        KKnob& knob;
        float shown;
        float KSampleZone::*field;
        KDigit* display;
    };
    Control controls[] = {
        {ampAttackKnob, s.ampAttack, &KSampleZone::ampAttack, &ampAttackDigit},
        {ampDecayKnob, s.ampDecay, &KSampleZone::ampDecay, &ampDecayDigit},
        {ampSustainKnob, s.ampSustain, &KSampleZone::ampSustain, &ampSustainDigit},
        {ampReleaseKnob, s.ampRelease, &KSampleZone::ampRelease, &ampReleaseDigit},
        {filterAttackKnob, s.filterAttack, &KSampleZone::filterAttack, &filterAttackDigit},
        {filterDecayKnob, s.filterDecay, &KSampleZone::filterDecay, &filterDecayDigit},
        {filterSustainKnob, s.filterSustain, &KSampleZone::filterSustain, &filterSustainDigit},
        {filterReleaseKnob, s.filterRelease, &KSampleZone::filterRelease, &filterReleaseDigit},
        {cutoffKnob, s.cutoff, &KSampleZone::cutoff, nullptr},
        {resonanceKnob, s.resonance, &KSampleZone::resonance, nullptr},
        {keyToCutoffKnob, s.keyToCutoff, &KSampleZone::keyToCutoff, nullptr},
        {velocityToCutoffKnob, s.velocityToCutoff, &KSampleZone::velocityToCutoff, nullptr},
    };
    for (int slot = 0; slot < KInstrument::kZones; ++slot) {
        KSampleZone* zone = in.zones[slot];
        // A zone whose sample is missing keeps its record as it was read.
        if (zone == nullptr || zone->IsMissing() || zone->layer != in.currentLayer) continue;
        bool wrote = false;
        uint32_t stale = 0;
        for (Control& c : controls) {
            if (!Moved(c.knob.GetValue(), c.shown)) continue;
            // Every changed field adds the coefficient bits it affects. A zone on which nothing
            // was written is not marked.
            StoreSetting(zone->*c.field, c.knob.GetValue());
            stale |= KSampleZone::CoefficientsOf(c.field);
            wrote = true;
        }
        if (!wrote) continue;
        // The sustain step may add further stale bits; all the bits are handed to the instrument
        // together, in one call per zone.
        stale |= zone->ReachSustains();
        in.MarkZoneStale(slot, stale);
        // The digits show the zone's stored value. Since every written zone repeats this, they end
        // on the last such zone.
        for (Control& c : controls)
            if (c.display != nullptr) c.display->SetValueSilently(zone->*c.field);
    }
}

// One handler for all instrument controls: which control moved is found by comparing each one with
// the noted snapshot. The structure guard is held for the whole method.
void KSamplerGUI::OnInstrumentControls() {
    plugin->modified = true;
    KInstrument* in = CurrentInstrument();
    if (in == nullptr) return;
    // The host's thread reads the records whole for its chunk.
    KStructureEdit edit(&plugin->engine.structure);
    const ShownInstrument& s = shownInstrument_;
    const bool volumeMoved = Moved(volumeKnob.GetValue(), s.volume), panMoved = Moved(panKnob.GetValue(), s.pan);
    // The knob shows a percentage and the record holds a fraction: 80 becomes 0.8. A change to
    // volume or pan marks the gains stale.
    if (volumeMoved) StoreSetting(in->volume, volumeKnob.GetValue() / 100.0);
    if (panMoved) StoreSetting(in->pan, static_cast<double>(panKnob.GetValue()));
    if (volumeMoved || panMoved) in->MarkGainsStale();
    if (nameText.GetText() != s.name) {
        // Cut to kPathLength-1 characters so the copy with its terminator fits the record's name.
        std::wstring name = nameText.GetText().substr(0, kPathLength - 1);
        std::wmemcpy(in->name, name.c_str(), name.size() + 1);
    }
    if (channelCombo.selectedIndex != s.channel) in->midiChannel = static_cast<uint8_t>(channelCombo.selectedIndex);
    if (outputCombo.selectedIndex != s.output) in->outputPair = static_cast<uint8_t>(outputCombo.selectedIndex);
    if (bendRangeCombo.selectedIndex != s.bendRange)
        in->bendRange = static_cast<uint8_t>(bendRangeCombo.selectedIndex + 1);
    // The list is rebuilt here so a renamed instrument shows its new row.
    RefreshInstrumentList();
    in->currentLayer = layerCombo.selectedIndex + 1;
    WriteEnvelopes(*in);
    if (Moved(reverbSendKnob.GetValue(), s.reverbSend)) in->reverbSend = reverbSendKnob.GetValue() / 100.0;
    const bool sizeMoved = Moved(reverbSizeKnob.GetValue(), s.reverbSize);
    const bool dampMoved = Moved(reverbDampKnob.GetValue(), s.reverbDamp);
    if (sizeMoved) StoreSetting(in->reverbSize, reverbSizeKnob.GetValue() / 100.0f);
    if (dampMoved) StoreSetting(in->reverbDamp, reverbDampKnob.GetValue() / 100.0f);
    // The running reverb is the audio thread's: it takes them before its next block.
    if (sizeMoved || dampMoved) in->MarkReverbStale();
    reverbSendDigit.SetValueSilently(reverbSendKnob.GetValue());
    if (Moved(reverbToggle.GetValue(), s.reverbOn)) in->reverbOn = reverbToggle.GetValue() != 0.0f ? 1 : 0;
    // The new snapshot keeps the same movement from being written again by the next event.
    NoteShownInstrument();
}

// Only a zone on the displayed layer is edited. Every range check reads the record's current
// values, and a refused value is restored by the closing refresh.
void KSamplerGUI::OnZoneControls() {
    plugin->modified = true;
    KSampleZone* zone = SelectedZone();
    if (zone == nullptr || zone->layer != zoneMap.currentLayer) return;
    if (zone->IsMissing()) {
        // Its record stays as it was read: the controls show it again.
        RefreshZoneView();
        return;
    }
    KStructureEdit edit(&plugin->engine.structure);
    const ShownZone& s = shownZone_;
    auto changed = [](KDigit& d, float shown) { return d.GetValue() != shown; };
    // Truncates toward zero: a digit at 3.7 is stored as 3.
    auto whole = [](KDigit& d) { return static_cast<int32_t>(d.GetValue()); };

    if (changed(rootKeyDigit, s.rootKey)) zone->rootKey = static_cast<uint8_t>(whole(rootKeyDigit));
    // The key range may shrink to a single key (low equal to high), but it never inverts. With a
    // high key of 60, a low key of 64 is refused.
    if (changed(keyLowDigit, s.keyLow) && whole(keyLowDigit) <= zone->keyHigh) zone->keyLow = whole(keyLowDigit);
    if (changed(keyHighDigit, s.keyHigh) && whole(keyHighDigit) >= zone->keyLow) zone->keyHigh = whole(keyHighDigit);
    // Velocity bounds must stay strictly apart: low must remain below high, so 64 to 64 is
    // refused.
    if (changed(velocityHighDigit, s.velocityHigh) && whole(velocityHighDigit) > zone->velocityLow)
        zone->velocityHigh = whole(velocityHighDigit);
    if (changed(velocityLowDigit, s.velocityLow) && whole(velocityLowDigit) < zone->velocityHigh)
        zone->velocityLow = whole(velocityLowDigit);
    if (changed(groupDigit, s.group)) zone->exclusiveGroup = whole(groupDigit);
    if (changed(zoneVolumeDigit, s.volumeDb)) zone->volumeDb = static_cast<float>(whole(zoneVolumeDigit));
    if (changed(zonePanDigit, s.pan)) {
        StoreSetting(zone->pan, static_cast<float>(whole(zonePanDigit)));
        // SelectedZone returned a zone, so there is a current instrument here. Only the pan gains
        // of this slot are marked stale.
        CurrentInstrument()->MarkZoneStale(zoneMap.selectedZone, KSampleZone::kPanGains);
    }
    if (changed(coarseTuneDigit, s.coarseTune)) zone->coarseTune = whole(coarseTuneDigit);
    if (changed(fineTuneDigit, s.fineTune)) zone->fineTune = whole(fineTuneDigit);

    auto frame = [](KDigit& d) { return static_cast<int64_t>(d.GetValue()); };
    // Start must stay below end, and loop start below loop end; each side is checked against the
    // record's other bound.
    if (changed(sampleStartDigit, s.startFrame) && frame(sampleStartDigit) < zone->endFrame)
        zone->startFrame = frame(sampleStartDigit);
    if (changed(sampleEndDigit, s.endFrame) && frame(sampleEndDigit) > zone->startFrame)
        zone->endFrame = frame(sampleEndDigit);
    if (changed(loopStartDigit, s.loopStart) && frame(loopStartDigit) < zone->loopEnd)
        zone->loopStart = frame(loopStartDigit);
    if (changed(loopEndDigit, s.loopEnd) && frame(loopEndDigit) > zone->loopStart)
        zone->loopEnd = frame(loopEndDigit);

    if (keyTrackingCombo.selectedIndex != s.keyTracking) zone->keyTracking = keyTrackingCombo.selectedIndex == 0;
    if (releaseTriggerCombo.selectedIndex != s.releaseTrigger)
        zone->releaseTrigger = releaseTriggerCombo.selectedIndex == 0;
    if (loopModeCombo.selectedIndex != s.loopMode) zone->loopMode = loopModeCombo.selectedIndex;

    // After every edit, even an unchanged one, the edited zone's settings are copied into the
    // plug-in's new-zone fields.
    plugin->newZoneVolumeDb = zone->volumeDb;
    plugin->newZonePan = zone->pan;
    plugin->newZoneGroup = zone->exclusiveGroup;
    plugin->newZoneKeyTracking = zone->keyTracking != 0;
    plugin->newZoneReleaseTrigger = zone->releaseTrigger != 0;
    plugin->newZoneLoopMode = zone->loopMode;

    // The map is redrawn because key and velocity ranges may have changed. The refresh then
    // re-notes the baseline.
    zoneMap.Invalidate();
    // A refused value springs back in its control.
    RefreshZoneView();
}

void KSamplerGUI::OnSamplePositions() {
    // The slot is taken before the edit. Because OnZoneControls can return early, the checks below
    // repeat its null and layer conditions.
    const int slot = zoneMap.selectedZone;
    OnZoneControls();
    KInstrument* in = CurrentInstrument();
    if (in == nullptr || slot < 0 || slot >= KInstrument::kZones || in->zones[slot] == nullptr) return;
    // Sounding notes keep the preload they started with.
    if (in->zones[slot]->layer == zoneMap.currentLayer) in->RefillPreload(slot);
}

// Decodes a packed message: status in the low byte, then data1, then data2. For example,
// 0x00643C90 is a note-on on channel 0 for key 60 at velocity 100.
void KSamplerGUI::OnMidiActivity(uint32_t message) {
    // Audio thread: records only; the window thread shows it.
    const int status = static_cast<int>(message & 0xFF), kind = status & 0xF0, channel = status & 0x0F;
    const int data1 = static_cast<int>((message >> 8) & 0xFF), data2 = static_cast<int>((message >> 16) & 0xFF);
    bool recorded = false;
    const int shown = currentSlot;
    for (int i = 0; i < kSlots; ++i) {
        const int slot = plugin->slotMap[i];
        KInstrument* in = slot >= 0 && slot < KSamplerEngine::kInstruments ? plugin->engine.instruments[slot] : nullptr;
        // An instrument on channel 0 hears every channel; otherwise its 1-based channel must equal
        // the message's channel+1.
        if (in == nullptr || (in->midiChannel != 0 && in->midiChannel != channel + 1)) continue;
        // Every listening slot gets a light, but held keys, controllers and layer changes are
        // recorded only for the slot the window shows.
        const bool current = i == shown;
        const bool keyShown = data1 >= KMapping::kLowestKey && data1 <= KMapping::kHighestKey;
        const int key = keyShown ? data1 - KMapping::kLowestKey : -1;
        // A note-on with velocity 0 falls through to the note-off branch, as MIDI treats it as a
        // release.
        if (kind == KMidi::kNoteOn && data2 != 0) {
            if (current && key >= 0) RecordKey(key, data2);
            if (current && in->keySwitchOn) layerFollows_ = true;
            lightRequested_[i] = true;
            recorded = true;
        } else if (kind == KMidi::kNoteOff || kind == KMidi::kNoteOn) {
            if (current && key >= 0) {
                RecordKey(key, kKeyUp);
                recorded = true;
            }
        } else if (kind == KMidi::kControlChange && data2 != 0 && current) {
            if (in->midiControllersOn) {
                // Volume, pan/balance and reverb send each keep only their latest value; a later
                // message overwrites an earlier one before the window shows it.
                std::atomic<int>* followed = data1 == KMidi::kVolume                           ? &followedVolume_
                                             : data1 == KMidi::kBalance || data1 == KMidi::kPan ? &followedPan_
                                             : data1 == KMidi::kReverbSend                       ? &followedSend_
                                                                                                 : nullptr;
                if (followed != nullptr) *followed = data2;
                const bool layer = data1 == KMidi::kModWheel && in->modWheelSelectsLayer;
                if (layer) layerFollows_ = true;
                recorded |= followed != nullptr || layer;
            }
            if (data1 == KMidi::kAllSoundOff || data1 == KMidi::kAllNotesOff) {
                for (int k = 0; k < KMapping::kKeys; ++k) RecordKey(k, kKeyUp);
                recorded = true;
            }
        }
    }
    // The release store publishes the relaxed key and controller records to the acquire exchange
    // in ShowMidiActivity.
    if (recorded) midiRecorded_.store(true, std::memory_order_release);
}

// A later record replaces an earlier one, so a press and release between two shows leaves only the
// release.
void KSamplerGUI::RecordKey(int index, int velocity) {
    keyRecord_[index].store(velocity, std::memory_order_relaxed);
    keysMoved_.store(true, std::memory_order_relaxed);
}

void KSamplerGUI::ShowMidiActivity() {
    // Without a pending record nothing is done. The acquire pairs with the audio thread's release,
    // so the records read below are complete.
    if (!midiRecorded_.exchange(false, std::memory_order_acq_rel)) return;
    for (int i = 0; i < kSlots; ++i) {
        // A lit light keeps the timer it got when it lit.
        if (!lightRequested_[i].exchange(false) || midiLedLit[i]) continue;
        midiLeds[i].SetValue(1.0f);
        midiLedLit[i] = true;
        if (panel.window != nullptr) ::SetTimer(panel.window, static_cast<UINT_PTR>(i), kMidiLightMs, nullptr);
    }
    if (keysMoved_.exchange(false)) {
        for (int k = 0; k < KMapping::kKeys; ++k) {
            // Each entry is reset to unchanged as it is read, so a record is shown once.
            const int velocity = keyRecord_[k].exchange(kKeyUnchanged, std::memory_order_relaxed);
            if (velocity == kKeyUnchanged) continue;
            KMapping::HeldKey& held = zoneMap.heldKeys[k];
            held.held = velocity != kKeyUp;
            // A key let go keeps the velocity of its press, as the map drew it.
            if (velocity != kKeyUp) held.velocity = velocity;
        }
        zoneMap.Invalidate();
    }
    // Multiplying by 0.0078125 divides by 128, and ×100 gives a percentage: 64 shows as 50 and 127
    // as 99.21875.
    auto controller = [](int value) { return static_cast<float>(value) * 0.0078125f * 100.0f; };
    const int volume = followedVolume_.exchange(-1), pan = followedPan_.exchange(-1), send = followedSend_.exchange(-1);
    if (volume >= 0) volumeKnob.SetValueSilently(controller(volume));
    if (pan >= 0) panKnob.SetValueSilently(controller(pan));
    if (send >= 0) {
        reverbSendKnob.SetValueSilently(controller(send));
        reverbSendDigit.SetValueSilently(controller(send));
    }
    if (layerFollows_.exchange(false)) {
        // Only the combo's row is updated here, from the layer the audio thread left in the
        // record.
        if (KInstrument* in = CurrentInstrument()) layerCombo.SetSelection(in->currentLayer - 1);
    }
}

// Clears only the pending light requests; keys, controllers and the recorded flag are left
// untouched.
void KSamplerGUI::ForgetMidiLights() {
    for (std::atomic<bool>& light : lightRequested_) light = false;
}
