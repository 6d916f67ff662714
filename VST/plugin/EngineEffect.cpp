#include "EngineEffect.h"

#include "Platform.h"
#include "PluginPlatform.h"

#include <cstdio>
#include <cstring>

void CopyText(char* to, size_t capacity, const char* from) {
    std::snprintf(to, capacity, "%s", from != nullptr ? from : "");
}

KEngineEffect::KEngineEffect(audioMasterCallback audioMaster, VstInt32 numParams)
    : AudioEffectX(audioMaster, 1, numParams) {
    graphicsToken = StartGraphics();
    busy = true;
    module = PluginModule();
    programsAreChunks(true);
    curProgram = 0;
    CopyText(programName, sizeof programName, "default");
    setNumInputs(0);
    setNumOutputs(kNumOutputs);
    hasVu(false);
    hasClip(true);
    canProcessReplacing(true);
    isSynth(true);
}

KEngineEffect::~KEngineEffect() { StopGraphics(graphicsToken); }

bool KEngineEffect::RenderUnlessBusy(float** outputs, VstInt32 frames) {
    if (busy.load(std::memory_order_acquire)) return false;
    if (frames < 1) {
        // Hosts pass events with empty blocks (at transport stops): they
        // wait, in their order, for the first frame of the next real block.
        midiQueue.DueAtNextBlock();
        editorMidi_.DueAtNextBlock();
        lead_.Restart();
        return false;
    }
    FollowHostPace(frames);
    const KMidiBacklog::Handover fromHost = midiQueue.CopyInto(engine.events);
    const KMidiInbox::Handover fromEditor = editorMidi_.Peek(engine.events);
    const bool rendered = engine.Process(outputs, frames);
    lead_.Done(engine.streamWait.Now());
    if (!rendered) return true; // an edit holds the engine: next block
    midiQueue.Take(fromHost);
    editorMidi_.Take(fromEditor);
    return true;
}

void KEngineEffect::processReplacing(float**, float** outputs, VstInt32 sampleFrames) {
    for (int i = 0; i < kNumOutputs; ++i)
        std::memset(outputs[i], 0, sizeof(float) * static_cast<size_t>(sampleFrames > 0 ? sampleFrames : 0));
    if (RenderUnlessBusy(outputs, sampleFrames)) UpdateOutputMeters(engine.peakLeft, engine.peakRight);
}

void KEngineEffect::FollowHostPace(VstInt32 frames) {
    // A bounce renders faster than the disk streams, and so may a host that
    // does not say what it does: asked once a block.
    const VstInt32 level = getCurrentProcessLevel();
    if (leadRestart_.exchange(false, std::memory_order_acquire)) lead_.Restart();
    uint32_t budget = 0;
    if (level == kVstProcessLevelOffline) {
        budget = KStreamWait::kUnbounded;
    } else if (level == kVstProcessLevelUnknown) {
        KHostLead::Transport transport;
        if (const VstTimeInfo* info = getTimeInfo(0)) {
            transport.known = true;
            transport.playing = (info->flags & kVstTransportPlaying) != 0;
            transport.changed = (info->flags & kVstTransportChanged) != 0;
            transport.position = info->samplePos;
        }
        budget = lead_.Arrived(frames, paceRate_.load(std::memory_order_relaxed), engine.streamWait.Now(), transport);
    } else {
        lead_.Restart();
    }
    engine.streamWait.Allow(budget);
}

void KEngineEffect::open() { busy = false; }

void KEngineEffect::resume() {
    // The host's audio starts again: what it rendered before is gone.
    leadRestart_.store(true, std::memory_order_release);
    wantEvents(1);
}

void KEngineEffect::setProgramName(char* name) { CopyText(programName, sizeof programName, name); }

void KEngineEffect::getProgramName(char* name) { std::strcpy(name, programName); }

void KEngineEffect::setSampleRate(float rate) {
    // No audio rate lies outside these; a host's 0 or NaN is no rate.
    if (!(rate >= 1.0f && rate <= 10000000.0f)) return;
    AudioEffectX::setSampleRate(rate);
    // Envelope times are per-frame steps: they follow the rate. Voices and
    // coefficients change together, apart from any block. Marked before the
    // hold, so that automation that meets it waits for its end.
    rateChanges_.fetch_add(1);
    {
        KRenderHold hold(&engine.structure);
        engine.SetSampleRate(static_cast<int>(rate));
        paceRate_.store(static_cast<int>(rate), std::memory_order_relaxed);
        engine.UpdateGains();
    }
    rateChanges_.fetch_sub(1);
    ApplyDeferredParameters();
}

VstInt32 KEngineEffect::processEvents(VstEvents* events) {
    if (events == nullptr) return 1;
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = events->events[i];
        if (e == nullptr || e->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(e);
        midiQueue.Add(KMidiEvent{static_cast<uint8_t>(midi->midiData[0]), static_cast<uint8_t>(midi->midiData[1]),
                                 static_cast<uint8_t>(midi->midiData[2]), midi->deltaFrames});
    }
    return 1;
}

void KEngineEffect::QueueMidiEvent(const uint8_t midi[3], int32_t deltaFrames) {
    editorMidi_.Push(KMidiEvent{midi[0], midi[1], midi[2], deltaFrames});
}

bool KEngineEffect::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) {
    if (category != 0 || index != 0) return false;
    std::strcpy(text, programName);
    return true;
}

bool KEngineEffect::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    if (index < 0 || index >= kNumOutputs) return false;
    std::snprintf(properties->label, sizeof properties->label, "Korvo Sampler Audio Out %d", index + 1);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

VstInt32 KEngineEffect::canDo(char* text) {
    if (text == nullptr) return 0;
    return std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0 ? 1 : 0;
}
