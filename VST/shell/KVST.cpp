/*
 * Hosts one VST 2 plug-in. Load binds the library's main, checks the returned effect, reads its
 * capabilities and only then sets loaded, which the audio thread checks before each call. The
 * input thread appends MIDI into midiEvents under the spin lock, and HandOverEvents passes that
 * batch to the plug-in at the start of a block and empties it. HostCallback answers the plug-in,
 * finding this object through effect->user, and passes its MIDI and window sizes to the hooks.
 */
#include "KVST.h"

#include "GuardedCall.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Carries the entry in and the effect out of CallMain, which GuardedCall takes as a plain function
// with one pointer.
struct MainCall {
    AEffect* (*entry)(audioMasterCallback);
    AEffect* effect;
};

void CallMain(void* argument) {
    auto* call = static_cast<MainCall*>(argument);
    call->effect = call->entry(CKVST::HostCallback);
}

} // namespace

CKVST::CKVST() {
    // The count, a reserved word and kMaxEvents pointers.
    const size_t bytes = offsetof(VstEvents, events) + sizeof(VstEvent*) * kMaxEvents;
    eventList = static_cast<VstEvents*>(std::calloc(1, bytes));
    if (eventList != nullptr) {
        // The pointer array is filled once. Slot i always points at midiEvents[i], so an append
        // only rewrites the event and numEvents.
        auto** pointers = reinterpret_cast<VstEvent**>(reinterpret_cast<uint8_t*>(eventList) + offsetof(VstEvents, events));
        for (uint32_t i = 0; i < kMaxEvents; ++i) pointers[i] = reinterpret_cast<VstEvent*>(&midiEvents[i]);
    }
    std::memset(midiEvents, 0, sizeof midiEvents);
    std::memset(&timeInfo, 0, sizeof timeInfo);
    // These are the defaults that audioMasterGetTime returns: 44100 Hz, 120 bpm and 4/4, with only
    // the tempo marked valid.
    timeInfo.sampleRate = 44100.0;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.smpteFrameRate = 1;
    timeInfo.flags = kVstTempoValid;
}

CKVST::~CKVST() {
    Unload();
    std::free(eventList);
}

void CKVST::Unload() {
    // exchange makes a second Unload, or one after a failed Load, return at once. It also clears
    // loaded before the plug-in is closed, so Process skips it.
    if (loaded.exchange(0) == 0) return;
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    effect = nullptr;
    ::FreeLibrary(module);
    module = nullptr;
    mainProc = nullptr;
}

bool CKVST::Load(const char* libraryPath) {
    Unload();
    effect = nullptr;
    HMODULE library = ::LoadLibraryA(libraryPath);
    if (library == nullptr) return false;
    auto entry = reinterpret_cast<AEffect* (*)(audioMasterCallback)>(
        reinterpret_cast<void*>(::GetProcAddress(library, "main")));
    if (entry == nullptr) {
        ::FreeLibrary(library);
        return false;
    }
    MainCall call{entry, nullptr};
    if (!GuardedCall(CallMain, &call)) {
        // Its entry failed half-way: nothing of it is called again, not even
        // its detach code.
        return false;
    }
    // A library whose main returns null, or an object without the VST magic, is freed and
    // rejected.
    if (call.effect == nullptr || call.effect->magic != kEffectMagic) {
        ::FreeLibrary(library);
        return false;
    }
    module = library;
    mainProc = entry;
    effect = call.effect;
    ReadCaps();
    // Set last, once every field is filled, because Process reads only loaded before it uses
    // effect.
    loaded = 1;
    return true;
}

void CKVST::ReadCaps() {
    numPrograms = effect->numPrograms;
    numParams = effect->numParams;
    numInputs = effect->numInputs;
    numOutputs = effect->numOutputs;
    uniqueID = effect->uniqueID;
    version = effect->version;
    const VstInt32 flags = effect->flags;
    hasEditor = (flags & effFlagsHasEditor) ? 1 : 0;
    hasClip = (flags & effFlagsHasClip) ? 1 : 0;
    hasVu = (flags & effFlagsHasVu) ? 1 : 0;
    canMono = (flags & effFlagsCanMono) ? 1 : 0;
    canReplacing = (flags & effFlagsCanReplacing) ? 1 : 0;
    programChunks = (flags & effFlagsProgramChunks) ? 1 : 0;
    char receive[] = "receiveVstMidiEvent";
    char send[] = "sendVstMidiEvent";
    // The synth flag counts as receiving MIDI even when the canDo query says no. This value alone
    // decides whether HandOverEvents passes events on.
    receivesMidi = (flags & effFlagsIsSynth) || effect->dispatcher(effect, effCanDo, 0, 0, receive, 0.0f) == 1 ? 1 : 0;
    sendsMidi = effect->dispatcher(effect, effCanDo, 0, 0, send, 0.0f) == 1 ? 1 : 0;
    // From here on, HostCallback finds this object through the effect.
    effect->user = this;
}

void CKVST::AddMidiEvent(uint32_t timestampMs, uint8_t status, uint8_t data1, uint8_t data2, float sampleRate) {
    eventLock_.Lock();
    const uint32_t pending = pendingCount.load(std::memory_order_relaxed);
    if (pending < kMaxEvents) {
        // The batch's first event anchors the frame offsets. At 48000 Hz, an event stamped 5 ms
        // later gets deltaFrames 48 × 5 = 240.
        if (pending == 0) firstTimestamp = timestampMs;
        VstMidiEvent& e = midiEvents[pending];
        std::memset(&e, 0, sizeof e);
        e.type = kVstMidiType;
        e.byteSize = 24;
        // Input threads may deliver a little out of order: an event stamped
        // before the block's first plays with it.
        if (timestampMs != 0 && timestampMs > firstTimestamp)
            e.deltaFrames = static_cast<VstInt32>(sampleRate / 1000.0 * static_cast<double>(timestampMs - firstTimestamp));
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(data1);
        e.midiData[2] = static_cast<char>(data2);
        eventList->numEvents = static_cast<VstInt32>(pending + 1);
        // numEvents is written before this release store, so the new count and its event are in
        // place together.
        pendingCount.store(pending + 1, std::memory_order_release);
    }
    eventLock_.Unlock();
}

void CKVST::DropPendingEvents() {
    eventLock_.Lock();
    pendingCount.store(0, std::memory_order_relaxed);
    eventList->numEvents = 0;
    eventLock_.Unlock();
}

void CKVST::HandOverEvents() {
    // TryLock, not Lock, so the audio thread never waits on an append. Events it leaves go out
    // with a later block.
    if (!receivesMidi || pendingCount.load(std::memory_order_acquire) == 0 || !eventLock_.TryLock()) return;
    effect->dispatcher(effect, effProcessEvents, 0, 0, eventList, 0.0f);
    // The reset happens while the lock is still held, so no append lands between the plug-in's
    // read and the reset.
    pendingCount.store(0, std::memory_order_relaxed);
    eventList->numEvents = 0;
    eventLock_.Unlock();
}

void CKVST::Process(float** inputs, float** outputs, int32_t frames) {
    if (loaded.load() == 0) return;
    HandOverEvents();
    effect->process(effect, inputs, outputs, frames);
}

void CKVST::ProcessReplacing(float** inputs, float** outputs, int32_t frames) {
    if (loaded.load() == 0) return;
    HandOverEvents();
    effect->processReplacing(effect, inputs, outputs, frames);
}

void CKVST::ForwardPluginEvents(VstEvents* events) {
    if (midiOutHook == nullptr || events == nullptr) return;
    // The event pointers follow numEvents and the reserved word, the same layout this host builds
    // for its own list.
    auto** list = reinterpret_cast<VstEvent**>(reinterpret_cast<uint8_t*>(events) + offsetof(VstEvents, events));
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = list[i];
        if (e == nullptr) continue;
        // Frames become milliseconds at a fixed 44100 Hz, so 441 frames give 10 ms.
        const uint32_t time = static_cast<uint32_t>(static_cast<int64_t>(e->deltaFrames) * 1000 / 44100);
        if (e->type == kVstMidiType) {
            const auto* midi = reinterpret_cast<const VstMidiEvent*>(e);
            // Status goes in the low byte, then the two data bytes: 0x90, 0x3C, 0x64 pack to
            // 0x643C90.
            const uint32_t message = static_cast<uint8_t>(midi->midiData[0]) |
                                     static_cast<uint32_t>(static_cast<uint8_t>(midi->midiData[1])) << 8 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(midi->midiData[2])) << 16;
            midiOutHook(message, time, 0, nullptr, 0, midiOutUser);
        } else if (e->type == kVstSysExType) {
            const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(e);
            // Sysex passes its dump and length with isSysex 1 and a zero message. Other event
            // types are ignored.
            midiOutHook(0, time, 1, sysex->sysexDump, sysex->dumpBytes, midiOutUser);
        }
    }
}

VstIntPtr CKVST::HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float) {
    // The owner is read from the effect's user field, which ReadCaps sets to this object.
    CKVST* host = effect != nullptr ? static_cast<CKVST*>(effect->user) : nullptr;
    switch (opcode) {
    case audioMasterVersion: return 2;
    case audioMasterCurrentId: return 0;
    case audioMasterIdle: return 1;
    case audioMasterGetTime: return host != nullptr ? reinterpret_cast<VstIntPtr>(&host->timeInfo) : 0;
    case audioMasterProcessEvents:
        if (host != nullptr) host->ForwardPluginEvents(static_cast<VstEvents*>(ptr));
        return 0;
    case audioMasterNeedIdle: return 1;
    case audioMasterSizeWindow:
        if (host == nullptr || host->sizeWindowHook == nullptr) return 0;
        host->sizeWindowHook(index, static_cast<int32_t>(value), host->sizeWindowUser);
        return 1;
    // Every capability query is answered yes.
    case audioMasterCanDo: return 1;
    default: return 0;
    }
}
