/*
 * Tests the sampler plug-in through its VST face: identity and dispatcher answers, the MIDI queue
 * and rendering, state chunks and project files, and how host, editor and audio threads meet.
 * Every test builds its own object through the fixture's Plugin(), whose files go to a temporary
 * folder where Wav() writes the samples its zones play. Plug-ins start busy and are opened with
 * effOpen or open() before they render sound. Chunk sizes are checked as 3688 bytes for a project
 * plus 6824 per instrument and 680 per zone, so a size names its record counts.
 */
#include "SamplerVST.h"

#include "DispatcherSweep.h"
#include "EffectBench.h"
#include "MidiFlood.h"
#ifdef _WIN32
#include "DialogFinder.h"
#endif
#include "StoredFields.h"
#include "TempFolder.h"
#include "WavWriter.h"
#include "ZeroFrameBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The plug-in's state chunk, copied (empty when it gives none).
std::vector<uint8_t> ChunkOf(KSamplerVST& plugin) {
    // getChunk's pointer is into the plug-in's own buffer (ChunkSizes checks it is chunkBuffer),
    // so the bytes are copied before a later call can rewrite them.
    void* data = nullptr;
    const VstInt32 size = plugin.getChunk(&data, false);
    if (size <= 0 || data == nullptr) return {};
    return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

class SamplerVSTTest : public ::testing::Test {
protected:
    // The object is not opened here: until effOpen or open() it stays busy and renders silence,
    // which BusyUntilOpen relies on.
    std::unique_ptr<KSamplerVST> Plugin() {
        auto p = std::make_unique<KSamplerVST>(QuietHost);
        // The trailing slash lets the plug-in append file names to the folder as it stands.
        p->pluginFolder = folder.Path() + L"/";
        return p;
    }
    // A mono 16-bit square wave of 20000 frames, period 200 frames, at ±12000 of 32768, about 0.37
    // of full scale, so a voice playing it clears the 0.1 peak checks.
    std::wstring Wav(const std::wstring& name) {
        const std::wstring path = folder.File(name);
        EXPECT_TRUE(WriteBytes(path, WavWriter(1, 16).Generate(20000, [](int64_t i, int) {
            return static_cast<int32_t>(i % 200 < 100 ? 12000 : -12000);
        }).Build()));
        return path;
    }
    TempFolder folder;
};

TEST_F(SamplerVSTTest, Identity) {
    auto p = Plugin();
    const AEffect& a = *p->getAeffect();
    EXPECT_EQ(a.flags, 0x132) << "no editor window yet";
    // 304 is 16 instruments of 19 parameters each: parameter 303 is the last of Inst16, and index
    // 19 + 5 is the sixth parameter of Inst2.
    EXPECT_EQ(a.numParams, 304);
    EXPECT_EQ(a.numInputs, 0);
    EXPECT_EQ(a.numOutputs, 8);
    EXPECT_EQ(a.uniqueID, FourCC("KrvS"));
    EXPECT_EQ(p->engine.instrumentCount, 1);
    EXPECT_EQ(p->engine.instruments[0]->midiChannel, 1);
    EXPECT_EQ(p->slotMap[0], 0);
    EXPECT_EQ(p->slotMap[1], -1);
    EXPECT_STREQ(p->parameterNames[0], "Inst1:Volume");
    EXPECT_STREQ(p->parameterNames[303], "Inst16:LPF Velo to Cutoff");
    EXPECT_STREQ(p->parameterNames[19 + 5], "Inst2:Amp Sustain");

    AEffect* e = p->getAeffect();
    char text[80];
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, const_cast<char*>("receiveVstEvents"), 0), 1);
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"), 0), 1);
    // Only the two names above are supported; this plural spelling must be answered with 0.
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvents"), 0), 0);
    VstPinProperties pin;
    // Filling the pin with 0x5A shows which fields the call leaves unwritten.
    std::memset(&pin, 0x5A, sizeof pin);
    EXPECT_EQ(e->dispatcher(e, effGetOutputProperties, 7, 0, &pin, 0), 1);
    EXPECT_STREQ(pin.label, "Korvo Sampler Audio Out 8");
    EXPECT_EQ(pin.flags, 3);
    EXPECT_EQ(pin.shortLabel[0], 0x5A) << "other fields untouched";
    e->dispatcher(e, effGetEffectName, 0, 0, text, 0);
    EXPECT_STREQ(text, "KorvoSampler");
    e->dispatcher(e, effGetVendorString, 0, 0, text, 0);
    EXPECT_STREQ(text, "Tellurand");
    EXPECT_EQ(e->dispatcher(e, effGetPlugCategory, 0, 0, nullptr, 0), 2);
    EXPECT_EQ(e->dispatcher(e, effGetProgramNameIndexed, 0, 0, text, 0), 1);
    EXPECT_STREQ(text, "default");
    EXPECT_EQ(e->dispatcher(e, effGetProgramNameIndexed, 1, 0, text, 0), 0);
    e->dispatcher(e, effGetParamLabel, 12, 0, text, 0);
    EXPECT_STREQ(text, "%");

    // 23 characters round-trip; longer names are cut, never overflow.
    const std::string name23(23, 'n');
    // The program name holds 23 characters; text has room for 80, so any overflow of the cut would
    // show as a longer string.
    e->dispatcher(e, effSetProgramName, 0, 0, const_cast<char*>(name23.c_str()), 0);
    e->dispatcher(e, effGetProgramName, 0, 0, text, 0);
    EXPECT_EQ(std::string(text), name23);
    const std::string long40(40, 'L');
    e->dispatcher(e, effSetProgramName, 0, 0, const_cast<char*>(long40.c_str()), 0);
    e->dispatcher(e, effGetProgramName, 0, 0, text, 0);
    EXPECT_EQ(std::string(text), std::string(23, 'L'));
}

TEST_F(SamplerVSTTest, EveryOpcodeTakesNullAndExtremeArguments) {
    auto p = Plugin();
    AEffect* e = p->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    // The sweep must get past 2000 calls without a crash; the checks after it show no out-of-range
    // program or zero rate was kept.
    EXPECT_GT(SweepDispatcher(e), 2000);
    EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0), 0) << "no program number out of range taken";
    EXPECT_EQ(p->getSampleRate(), 44100.0f) << "no rate of 0 taken";
    EXPECT_EQ(p->engine.sampleRate, 44100);

    // Still a working instrument afterwards.
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    const std::wstring wav = Wav(L"after.wav");
    // The sweep may have emptied slot 0, so an instrument is added before a zone can go in.
    if (p->engine.instruments[0] == nullptr) p->engine.AddInstrument(0, 0);
    ASSERT_GE(p->engine.instruments[0]->AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    p->engine.UpdateGains();
    SendMidi(e, 0x90, 60, 127);
    Outputs out(512);
    e->processReplacing(e, nullptr, out.pointers, 512);
    EXPECT_GT(out.PeakOfAll(), 0.1f);
    p.release(); // effClose deletes the object
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0), 1);
}

// While busy, processReplacing writes silence yet keeps queued events, and process leaves the
// outputs alone; Outputs starts its buffers at 7.0, as the check on untouched shows.
TEST_F(SamplerVSTTest, BusyUntilOpen) {
    auto p = Plugin();
    AEffect* e = p->getAeffect();
    VstMidiEvent on = Midi(0x90, 60, 100);
    VstEvents list = {};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&on);
    e->dispatcher(e, effProcessEvents, 0, 0, &list, 0);
    Outputs out(64);
    e->processReplacing(e, nullptr, out.pointers, 64);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(out.Peak(c), 0.0f) << "silence while busy";
    EXPECT_EQ(p->midiQueue.count, 1) << "the queue is kept";
    Outputs untouched(64);
    e->process(e, nullptr, untouched.pointers, 64);
    EXPECT_EQ(untouched.data[0][0], 7.0f) << "process leaves the outputs while busy";
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    EXPECT_FALSE(p->busy);
}

TEST_F(SamplerVSTTest, QueueKeepsMidiInOrderAndDropsThe513th) {
    auto p = Plugin();
    AEffect* e = p->getAeffect();
    std::vector<VstMidiEvent> midi;
    // Each event's deltaFrames is its index i, which the queue check below reads back to prove
    // order.
    for (int i = 0; i < 520; ++i) midi.push_back(Midi(0x90, static_cast<uint8_t>(i % 128), 1, i));
    VstEvent other = {};
    other.type = 6; // a sysex or other kind: skipped
    std::vector<VstEvent*> pointers;
    for (int i = 0; i < 520; ++i) {
        // The non-MIDI event sits before the fourth note, so the list holds 521 pointers; after it
        // is skipped the queue keeps notes 0..511 and drops the rest.
        if (i == 3) pointers.push_back(&other);
        pointers.push_back(reinterpret_cast<VstEvent*>(&midi[i]));
    }
    // VstEvents declares only a short events array, so a byte block sized with offsetof carries
    // all 521 pointers in one list.
    std::vector<uint8_t> block(offsetof(VstEvents, events) + sizeof(VstEvent*) * pointers.size());
    auto* list = reinterpret_cast<VstEvents*>(block.data());
    list->numEvents = static_cast<VstInt32>(pointers.size());
    std::memcpy(reinterpret_cast<uint8_t*>(list) + offsetof(VstEvents, events), pointers.data(),
                sizeof(VstEvent*) * pointers.size());
    EXPECT_EQ(e->dispatcher(e, effProcessEvents, 0, 0, list, 0), 1);
    ASSERT_EQ(p->midiQueue.count, 512);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(p->midiQueue.events[i].deltaFrames, i) << "in order, the other kind skipped";
}

TEST_F(SamplerVSTTest, PlaysAndFallsSilent) {
    auto p = Plugin();
    const std::wstring wav = Wav(L"tone.wav");
    KInstrument& in = *p->engine.instruments[0];
    ASSERT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    in.zones[0]->ampRelease = 10;
    p->engine.UpdateGains();
    AEffect* e = p->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(p->engine.sampleRate, 48000);
    // A release of 10 at 48000 Hz spans 480 frames, giving a coefficient of 1 - exp(-1/480); the
    // same value at 44100 would differ, so this proves the rate change reached the zone.
    EXPECT_FLOAT_EQ(in.zones[0]->ampReleaseCoef, static_cast<float>(1 - std::exp(-1.0 / 480))) << "envelopes follow the rate";
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0);
    // The instrument listens to MIDI channel 1 (status low nibble 0).
    VstMidiEvent on = Midi(0x90, 60, 127, 10), off = Midi(0x80, 60, 0, 0);
    VstEvents list = {};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&on);
    e->dispatcher(e, effProcessEvents, 0, 0, &list, 0);
    Outputs a(512);
    e->processReplacing(e, nullptr, a.pointers, 512);
    EXPECT_GT(a.Peak(0), 0.1f);
    EXPECT_GT(a.Peak(1), 0.1f);
    for (int c = 2; c < 8; ++c) EXPECT_EQ(a.Peak(c), 0.0f) << c;
    EXPECT_EQ(a.data[0][5], 0.0f) << "the note starts at its frame";
    list.events[0] = reinterpret_cast<VstEvent*>(&off);
    e->dispatcher(e, effProcessEvents, 0, 0, &list, 0);
    // Ten blocks of 512 frames are 5120 frames, about 107 ms at 48 kHz, far past the 480-frame
    // release.
    for (int b = 0; b < 10; ++b) e->processReplacing(e, nullptr, a.pointers, 512);
    EXPECT_EQ(a.Peak(0), 0.0f) << "released to silence";
    EXPECT_EQ(p->engine.CountActiveVoices(), 0);

    // The editor's events reach the next block too.
    const uint8_t note[3] = {0x90, 60, 100};
    // QueueMidiEvent takes raw status and data bytes from the editor side and plays them in the
    // next block.
    p->QueueMidiEvent(note, 0);
    e->processReplacing(e, nullptr, a.pointers, 512);
    EXPECT_GT(a.Peak(0), 0.1f);
}

TEST_F(SamplerVSTTest, EventsBeforeZeroFrameBlocksPlayInTheNextBlockInOrder) {
    auto p = Plugin();
    const std::wstring wav = Wav(L"held.wav");
    KInstrument& in = *p->engine.instruments[0];
    ASSERT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    in.zones[0]->ampRelease = 10;
    p->engine.UpdateGains();
    AEffect* e = p->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    // The helper gets both the AEffect and the object so it can drive blocks of no frames and
    // inspect the queue.
    RunZeroFrameCasesBothWays(e, *p);
}

TEST_F(SamplerVSTTest, NoEventThatEndsSoundIsLostToAFullQueue) {
    auto p = Plugin();
    const std::wstring wav = Wav(L"held.wav");
    KInstrument& in = *p->engine.instruments[0];
    ASSERT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    in.zones[0]->ampRelease = 10;
    // With the sustain pedal held, notes keep sounding after their note-off, so a dropped pedal or
    // note-off event would leave sound behind.
    in.sustainPedalOn = 1;
    p->engine.UpdateGains();
    AEffect* e = p->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    RunFloodCasesBothWays(e, *p);
}

TEST_F(SamplerVSTTest, EditorEventsFromAnotherThreadAllArrive) {
    auto p = Plugin();
    p->open();
    std::atomic<bool> done{false};
    std::atomic<int> received{0};
    // Written only by the monitor callback on the rendering thread, and read only after the editor
    // thread is joined.
    std::vector<uint8_t> order; // controller values in the order they were dispatched
    order.reserve(20000);
    struct Seen {
        std::atomic<int>* count;
        std::vector<uint8_t>* values;
    } seen{&received, &order};
    p->engine.midiMonitorCallback = [](void* user, int message) {
        auto* s = static_cast<Seen*>(user);
        // The monitor packs the message with the second data byte in bits 16..23, so this is the
        // controller value i % 128.
        s->values->push_back(static_cast<uint8_t>(message >> 16));
        s->count->fetch_add(1);
    };
    p->engine.callbackUser = &seen;
    std::thread editor([&] {
        for (int i = 0; i < 20000; ++i) {
            // A full queue drops events by design: stay below its capacity.
            while (i - received.load() >= 256) std::this_thread::yield();
            const uint8_t cc[3] = {0xB0, 20, static_cast<uint8_t>(i % 128)};
            p->QueueMidiEvent(cc, 0);
        }
        done = true;
    });
    Outputs out(32);
    // Blocks render until the editor is done and all 20000 arrived; the 10 million cap keeps a
    // lost event from hanging the test.
    for (int blocks = 0; (!done || received < 20000) && blocks < 10000000; ++blocks)
        p->processReplacing(nullptr, out.pointers, 32);
    editor.join();
    ASSERT_EQ(received.load(), 20000) << "no event lost or doubled";
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(order[static_cast<size_t>(i)], i % 128) << "in order, whole: " << i;
}

// The editor floods the queue while blocks (some of no frames) drain it:
// every note that was played is let go again, after its note-on.
TEST_F(SamplerVSTTest, AnEditorFloodFromAnotherThreadLeavesNoNoteOn) {
    auto p = Plugin();
    p->open();
    std::atomic<bool> done{false};
    struct Seen {
        bool on[16][128] = {};
        int notes = 0;
    } seen; // audio thread only
    p->engine.midiMonitorCallback = [](void* user, int message) {
        auto* s = static_cast<Seen*>(user);
        // Status kind is the high nibble, channel the low one, key bits 8..14 and velocity bits
        // 16..23; a note-on with velocity 0 counts as a release.
        const int kind = message & 0xF0, channel = message & 0x0F, key = (message >> 8) & 0x7F;
        if (kind == 0x90 && (message >> 16) > 0) {
            s->on[channel][key] = true;
            ++s->notes;
        } else if (kind == 0x80 || kind == 0x90) {
            s->on[channel][key] = false;
        }
    };
    p->engine.callbackUser = &seen;
    std::thread editor([&] {
        for (int round = 0; round < 10; ++round)
            for (int channel = 0; channel < 16; ++channel)
                for (int key = 0; key < 128; ++key) {
                    const uint8_t cc[3] = {static_cast<uint8_t>(0xB0 | channel), 2, 64};
                    // Five controller messages before each note pair fill the queue much faster
                    // than the notes alone, so the full-queue path is taken often.
                    for (int i = 0; i < 5; ++i) p->QueueMidiEvent(cc, 0);
                    const uint8_t on[3] = {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), 100};
                    const uint8_t off[3] = {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0};
                    p->QueueMidiEvent(on, 0);
                    p->QueueMidiEvent(off, 0);
                }
        done = true;
    });
    Outputs out(32);
    // Every third block has zero frames, so events are also drained by blocks that render nothing.
    for (int blocks = 0; !done; ++blocks) p->processReplacing(nullptr, out.pointers, blocks % 3 == 0 ? 0 : 32);
    editor.join();
    // Owed releases of every key of every channel take four blocks.
    for (int blocks = 0; blocks < 16; ++blocks) p->processReplacing(nullptr, out.pointers, 32);
    EXPECT_GT(seen.notes, 0);
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key) ASSERT_FALSE(seen.on[channel][key]) << channel << " " << key;
}

TEST_F(SamplerVSTTest, ChunkSizes) {
    auto p = Plugin();
    AEffect* e = p->getAeffect();
    p->NewProject();
    void* data = nullptr;
    // NewProject leaves no instrument, so the chunk is the bare 3688-byte project.
    EXPECT_EQ(e->dispatcher(e, effGetChunk, 0, 0, &data, 0), 3688);
    EXPECT_EQ(data, p->chunkBuffer);
    const std::wstring wav = Wav(L"z.wav");
    const int slot = p->engine.AddInstrument(2, 1);
    for (int z = 0; z < 3; ++z) p->engine.instruments[slot]->AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0);
    // One instrument of three zones: 3688 + 6824 + 3 × 680 = 12552.
    EXPECT_EQ(e->dispatcher(e, effGetChunk, 0, 0, &data, 0), 12552);
    EXPECT_EQ(e->dispatcher(e, effGetChunk, 1, 0, &data, 0), 0) << "no preset chunks";
    // Only the test's own .wav may be in the folder: making a chunk leaves no file of its own
    // there.
    for (const auto& entry : fs::directory_iterator(fs::path(folder.Path())))
        EXPECT_EQ(entry.path().extension(), ".wav") << "no temporary file left behind";
}

TEST_F(SamplerVSTTest, ChunkRestoresTheSameInstrumentsInTheSameSlots) {
    auto p = Plugin();
    const std::wstring wav = Wav(L"r.wav");
    p->NewProject();
    p->engine.AddInstrument(0, 0);
    // Slot 0 is filled by the NewProject's empty engine first, then these go to slots 1 and 2;
    // deleting slot 1 leaves slots 0 and 2.
    p->engine.AddInstrument(5, 2);
    p->engine.AddInstrument(9, 3);
    p->engine.DeleteInstrument(1); // a gap in slot 1
    KInstrument& a = *p->engine.instruments[2];
    FillStoredFields(a);
    ASSERT_EQ(a.AddZone(wav.c_str(), 48, 30, 90, 70, 10, 2, nullptr, 0), 0);
    ASSERT_EQ(a.AddZone(wav.c_str(), 72, 71, 127, 90, 91, 5, nullptr, 0), 1);
    FillStoredFields(*a.zones[0]);
    CopyWide(p->engine.libraryName, L"Mine");
    CopyWide(p->engine.vendorName, L"Someone");
    // Five bytes copy the terminator as well, so uniqueId reads back as exactly "Abcd".
    std::memcpy(p->engine.uniqueId, "Abcd", 5);
    p->engine.uiStyle = 3;
    void* data = nullptr;
    const VstInt32 size = p->getChunk(&data, false);
    // Two instruments and two zones: 3688 + 2 × 6824 + 2 × 680 = 18696.
    ASSERT_EQ(size, 3688 + 2 * 6824 + 2 * 680);
    const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);

    auto fresh = Plugin();
    // A fresh object starts with one instrument; after the restore it holds exactly the chunk's
    // two, so the restore replaces the project.
    ASSERT_EQ(fresh->setChunk(const_cast<uint8_t*>(chunk.data()), size, false), 1);
    EXPECT_EQ(fresh->engine.instrumentCount, 2);
    ASSERT_NE(fresh->engine.instruments[0], nullptr);
    ASSERT_NE(fresh->engine.instruments[1], nullptr) << "loaded instruments fill the first slots";
    EXPECT_EQ(StoredFieldsDiffer(*p->engine.instruments[0], *fresh->engine.instruments[0]), std::vector<std::string>{});
    const KInstrument& b = *fresh->engine.instruments[1];
    EXPECT_EQ(StoredFieldsDiffer(a, b), std::vector<std::string>{});
    ASSERT_EQ(b.zoneCount, 2);
    for (int z = 0; z < 2; ++z) EXPECT_EQ(StoredFieldsDiffer(*a.zones[z], *b.zones[z]), std::vector<std::string>{}) << z;
    EXPECT_EQ(std::wstring(b.zones[0]->path), wav) << "paths are kept as they stand";
    EXPECT_EQ(std::wstring(fresh->engine.libraryName), L"Mine");
    EXPECT_EQ(std::wstring(fresh->engine.vendorName), L"Someone");
    EXPECT_STREQ(fresh->engine.uniqueId, "Abcd");
    EXPECT_EQ(fresh->engine.uiStyle, 3);
    // The restored instruments fill slots 0 and 1 and map to rows 0 and 1; the remaining 14 rows
    // map to nothing.
    EXPECT_EQ(fresh->slotMap[0], 0);
    EXPECT_EQ(fresh->slotMap[1], 1);
    for (int row = 2; row < 16; ++row) EXPECT_EQ(fresh->slotMap[row], -1) << row;
    EXPECT_FALSE(fresh->busy) << "a restore clears busy again";

    // A second round trip gives the same bytes.
    void* again = nullptr;
    const VstInt32 size2 = fresh->getChunk(&again, false);
    ASSERT_EQ(size2, size);
    EXPECT_EQ(std::memcmp(again, chunk.data(), static_cast<size_t>(size)), 0);
}

TEST_F(SamplerVSTTest, RestoresWhileTheAudioThreadRenders) {
    auto p = Plugin();
    const std::wstring wav = Wav(L"busy.wav");
    KInstrument& in = *p->engine.instruments[0];
    for (int z = 0; z < 4; ++z) ASSERT_GE(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    const std::vector<uint8_t> chunk = ChunkOf(*p);
    ASSERT_FALSE(chunk.empty());
    const VstInt32 size = static_cast<VstInt32>(chunk.size());
    p->open();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        AEffect* e = p->getAeffect();
        Outputs out(64);
        for (int block = 0; !stop; ++block) {
            // Blocks alternate note-on and note-off over keys 40..79, so voices start and end
            // while projects are swapped.
            VstMidiEvent note = Midi(block % 2 ? 0x80 : 0x90, static_cast<uint8_t>(40 + block % 40), 100);
            VstEvents list = {};
            list.numEvents = 1;
            list.events[0] = reinterpret_cast<VstEvent*>(&note);
            e->dispatcher(e, effProcessEvents, 0, 0, &list, 0);
            e->processReplacing(e, nullptr, out.pointers, 64);
        }
    });
    for (int round = 0; round < 30; ++round) {
        EXPECT_EQ(p->setChunk(const_cast<uint8_t*>(chunk.data()), size, false), 1);
        // Each round restores the four-zone instrument and then empties the project, so the
        // rendering thread meets both in turn; the last NewProject leaves no instrument.
        p->NewProject();
    }
    stop = true;
    audio.join();
    EXPECT_EQ(p->engine.instrumentCount, 0);
}

// The host automates every parameter from its audio thread, notes playing,
// while its other thread (or the editor) starts new projects, restores state
// and deletes instruments and zones: nothing an automation call or a block
// reaches is ever freed under it (the thread sanitizer's build shows any
// access that is not ordered).
TEST_F(SamplerVSTTest, AutomationWhileProjectsChangeReachesNothingFreed) {
    auto p = Plugin();
    const std::wstring wav = Wav(L"automated.wav");
    for (int row = 0; row < 3; ++row) {
        // slotMap entries are atomics, so the first row's slot is read with load(); rows 1 and 2
        // get new instruments that must land in slots 1 and 2.
        const int slot = row == 0 ? p->slotMap[0].load() : p->engine.AddInstrument(0, static_cast<uint8_t>(row));
        ASSERT_EQ(slot, row);
        p->slotMap[row] = slot;
        for (int z = 0; z < 2; ++z)
            ASSERT_GE(p->engine.instruments[slot]->AddZone(wav.c_str(), 60, z * 64, 127, z * 64 + 63, 1, 1, nullptr, 0), 0);
    }
    const std::vector<uint8_t> chunk = ChunkOf(*p);
    ASSERT_FALSE(chunk.empty());
    const VstInt32 size = static_cast<VstInt32>(chunk.size());
    p->open();

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        AEffect* e = p->getAeffect();
        Outputs out(64);
        for (int block = 0; !stop; ++block) {
            for (VstInt32 a = 0; a < KSamplerVST::kNumParams; ++a)
                p->setParameter(a, static_cast<float>((block + a) % 101) / 100.0f);
            SendMidi(e, block % 3 == 2 ? 0x80 : 0x90, static_cast<uint8_t>((block * 7) % 128), 100);
            e->processReplacing(e, nullptr, out.pointers, 64);
            blocks.store(block + 1);
        }
    });
    int edits = 0;
    const auto started = std::chrono::steady_clock::now();
    // At least 60 edits and 200 blocks must happen, so the threads truly overlap; the 120-second
    // limit fails the test rather than letting it hang.
    while (edits < 60 || blocks.load() < 200) {
        ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
        const int row = edits % 3;
        // Five kinds of edit in turn: new project, restore, delete an instrument, restore, delete
        // a zone; rows cycle over 0..2 independently.
        switch (edits % 5) {
        case 0: p->NewProject(); break;
        case 1:
        case 3: EXPECT_EQ(p->setChunk(const_cast<uint8_t*>(chunk.data()), size, false), 1); break;
        case 2: p->engine.DeleteInstrument(row); break; // its row still maps to it
        default:
            // After a delete or a new project the slot may be empty, so the zone delete only runs
            // when an instrument is there.
            if (KInstrument* in = p->engine.instruments[row]) in->DeleteZone(edits % 2);
            break;
        }
        ++edits;
    }
    stop = true;
    audio.join();
}

// A sample-rate change that has begun and waits for a block to end (here a
// hold of the test's own): the automation that arrives meanwhile is taken
// when the change is done.
TEST_F(SamplerVSTTest, AutomationThatMeetsASampleRateChangeIsTakenAfterIt) {
    // The probe class only exposes the protected count of rate changes, so the test can see that a
    // change has begun.
    struct RateChangeProbe : KSamplerVST {
        using KSamplerVST::KSamplerVST;
        using KEngineEffect::rateChanges_;
    } p(QuietHost);
    p.pluginFolder = folder.Path() + L"/";
    KInstrument& in = *p.engine.instruments[0];
    ASSERT_GE(in.AddZone(Wav(L"rate.wav").c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    struct Case {
        VstInt32 index;
        float value;
        std::function<double()> field;
        double expected;
    };
    const Case cases[] = {
        {0, 0.75f, [&] { return in.volume; }, 0.75},
        {1, 0.25f, [&] { return in.pan; }, 25.0},
        {12, 0.5f, [&] { return in.reverbSend; }, 0.5},
        {3, 0.5f, [&] { return static_cast<double>(in.zones[0]->ampAttack); }, 1000.0},
    };
    // The thread is declared outside the hold's scope so it is joined after the hold ends; joining
    // inside it would never return, since the change waits for the hold to be released.
    std::thread rate;
    {
        KRenderHold block(&p.engine.structure);
        rate = std::thread([&] { p.setSampleRate(48000.0f); });
        while (p.rateChanges_.load() == 0) std::this_thread::yield();
        for (const Case& c : cases) p.setParameter(c.index, c.value);
        // The volume still has its default of 1.0: automation is deferred, not applied while the
        // change waits.
        EXPECT_EQ(in.volume, 1.0) << "not while the change waits";
    }
    rate.join();
    EXPECT_EQ(p.engine.sampleRate, 48000);
    // The expected values show the mappings: volume and send are taken as given, pan 0.25 reads
    // back as 25, and an attack of 0.5 as 1000.
    for (const Case& c : cases) EXPECT_EQ(c.field(), c.expected) << c.index;
}

// A sample-rate change holds the render while voices and coefficients change:
// host automation that arrives meanwhile is taken once the change is done,
// never dropped (the host would go on believing it).
TEST_F(SamplerVSTTest, AutomationDuringSampleRateChangesIsTakenWhenTheyEnd) {
    auto p = Plugin();
    // Every row gets an instrument, so parameters of all 16 rows land on a real instrument.
    for (int row = 1; row < KSamplerVST::kSlots; ++row) p->slotMap[row] = p->engine.AddInstrument(0, 0);
    p->open();
    std::atomic<bool> stop{false};
    // Taking this lock waits for any running change to finish, so reads happen only between two
    // changes.
    std::mutex between; // held by the test to look between two changes
    std::thread rates([&] {
        for (int change = 0; !stop; ++change) {
            {
                std::lock_guard<std::mutex> lock(between);
                p->setSampleRate(change % 2 == 0 ? 48000.0f : 44100.0f);
            }
            std::this_thread::yield();
        }
    });
    // Volume, send, size and damp read back exactly what was written.
    const int kParameters[] = {0, 12, 13, 14};
    // Values are multiples of 1/96 from 0 to 1; round 0, row 0, parameter 12 gives 12/96 = 0.125,
    // and every round writes different ones.
    const auto value = [](int round, int row, int p) { return static_cast<float>((round * 7 + row * 3 + p) % 97) / 96.0f; };
    for (int round = 0; round < 40; ++round) {
        for (int row = 0; row < KSamplerVST::kSlots; ++row)
            for (int p2 : kParameters) p->setParameter(row * 19 + p2, value(round, row, p2));
        std::lock_guard<std::mutex> lock(between);
        int lost = 0;
        for (int row = 0; row < KSamplerVST::kSlots; ++row)
            for (int p2 : kParameters) lost += p->getParameter(row * 19 + p2) != value(round, row, p2) ? 1 : 0;
        EXPECT_EQ(lost, 0) << "round " << round;
    }
    stop = true;
    rates.join();
}

// The missing-samples prompt runs a message loop, from which a host may call
// back into the plug-in: a project it would restore or start anew is
// refused while the load is reading its file.
TEST_F(SamplerVSTTest, AHostCallFromTheLoadsPromptDoesNotReplaceTheProjectUnderIt) {
    auto p = Plugin();
    const std::wstring wav = Wav(L"missing.wav");
    KInstrument& in = *p->engine.instruments[0];
    // Three zones cover keys 0..39, 40..79 and 80..119, all playing the same sample that is
    // deleted below.
    for (int z = 0; z < 3; ++z) ASSERT_GE(in.AddZone(wav.c_str(), 60, z * 40, 127, z * 40 + 39, 1, 1, nullptr, 0), 0);
    ASSERT_GE(p->engine.AddInstrument(2, 1), 0);
    std::vector<uint8_t> chunk = ChunkOf(*p);
    ASSERT_FALSE(chunk.empty());
    const VstInt32 size = static_cast<VstInt32>(chunk.size());
    p->NewProject(); // lets go of the file, which Windows will not remove while it is open
    ASSERT_TRUE(fs::remove(fs::path(wav)));

    struct ReenteringHooks : KSamplerEditorHooks {
        KSamplerVST* plugin = nullptr;
        std::vector<uint8_t>* chunk = nullptr;
        int prompts = 0;
        VstInt32 nested = -1;
        void RefreshInstrumentList() override {}
        void RefreshInstrumentView() override {}
        void SelectFirstInstrument() override {}
        void ForgetProject() override {}
        void ScanSampleFolder() override {}
        bool OnWindowThread() override { return true; }
        bool PostRestore() override { return false; }
        void UpdateOutputMeters(float, float) override {}
        void CloseWindow() override {}
        void* PromptOwner() override {
            ++prompts;
            // Both calls come from inside the outer restore's prompt; the check below expects the
            // nested restore to return 0 and the new project to leave the loading project
            // standing.
            nested = plugin->setChunk(chunk->data(), static_cast<VstInt32>(chunk->size()), false);
            plugin->NewProject();
            return nullptr;
        }
    } hooks;
    hooks.plugin = p.get();
    hooks.chunk = &chunk;
    p->editorHooks = &hooks;
#ifdef _WIN32
    // The system's folder picker comes after the hooks: cancelled, as a user
    // who has no other folder would.
    std::thread user([] {
        if (HWND picker = WaitForDialogWithChild(L"SysTreeView32", 20000)) ::PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
    });
#endif
    // The outer restore still succeeds, missing sample and all, with the prompt reached once.
    EXPECT_EQ(p->setChunk(chunk.data(), size, false), 1);
#ifdef _WIN32
    user.join();
#endif
    p->editorHooks = nullptr;
    EXPECT_EQ(hooks.prompts, 1);
    EXPECT_EQ(hooks.nested, 0);
    EXPECT_EQ(p->engine.instrumentCount, 2) << "the load went on with its own project";
    ASSERT_EQ(p->engine.instruments[0]->zoneCount, 3) << "its zones kept, their sample missing";
    for (int z = 0; z < 3; ++z) EXPECT_TRUE(p->engine.instruments[0]->zones[z]->IsMissing());
}

// A host restores a song while the drive of a sample is away and saves the
// song again: the chunk it gets back holds the zone as the one it gave, host
// automation leaves the zone alone, and the zone plays again once the drive
// is back and the song is restored.
TEST_F(SamplerVSTTest, AChunkRestoredWhileASampleIsAwayGivesItsZoneBack) {
    auto p = Plugin();
    const std::wstring wav = Wav(L"away.wav"), here = Wav(L"here.wav");
    KInstrument& in = *p->engine.instruments[0];
    // Zone 0 plays keys 48..72 from the sample that goes away; zone 1, keys 73..90, keeps its
    // sample.
    ASSERT_EQ(in.AddZone(wav.c_str(), 60, 48, 127, 72, 1, 1, nullptr, 0), 0);
    ASSERT_EQ(in.AddZone(here.c_str(), 60, 73, 127, 90, 1, 1, nullptr, 0), 1);
    KSampleZone& zone = *in.zones[0];
    zone.volumeDb = -6.0f;
    zone.ampRelease = 120.0f;
    zone.loopMode = kLoop;
    in.zones[1]->ampRelease = 500.0f;
    const std::vector<uint8_t> chunk = ChunkOf(*p);
    ASSERT_FALSE(chunk.empty());
    p.reset(); // lets go of the file, which Windows will not move while it is open
    const fs::path away = fs::path(folder.File(L"away.wav")), elsewhere = fs::path(folder.File(L"elsewhere.wav"));
    // Renaming takes the sample out of reach while keeping its bytes, so it can be moved back
    // later.
    fs::rename(away, elsewhere);

    auto restore = [&](KSamplerVST& plugin, const std::vector<uint8_t>& bytes) {
#ifdef _WIN32
        // The folder prompt, cancelled as by a user whose drive is away.
        std::thread user([] {
            // Waits up to 2000 ms for the folder picker and cancels it; if none appears the thread
            // simply ends.
            if (HWND picker = WaitForDialogWithChild(L"SysTreeView32", 2000))
                ::PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
        });
#endif
        const VstInt32 taken =
            plugin.setChunk(const_cast<uint8_t*>(bytes.data()), static_cast<VstInt32>(bytes.size()), false);
#ifdef _WIN32
        user.join();
#endif
        return taken;
    };
    auto restored = Plugin();
    ASSERT_EQ(restore(*restored, chunk), 1);
    ASSERT_EQ(restored->engine.instruments[0]->zoneCount, 2);
    EXPECT_TRUE(restored->engine.instruments[0]->zones[0]->IsMissing());
    // The missing zone keeps all it stored, so saving the restored project gives back the exact
    // chunk restored.
    EXPECT_EQ(ChunkOf(*restored), chunk) << "the host saves the zone back as it was";
    // The layer's values are those of the zone that plays; a change goes to it.
    AEffect* e = restored->getAeffect();
    const VstInt32 release = 6; // Inst1:Amp Release
    // The parameter reflects zone 1, the zone that plays: 500 / 2000 = 0.25 on the parameter's
    // scale.
    EXPECT_FLOAT_EQ(e->getParameter(e, release), 500.0f / 2000.0f);
    e->setParameter(e, release, 0.9f);
    // 0.9 on the same scale is 1800 and goes to zone 1 only; the missing zone keeps its 120.
    EXPECT_FLOAT_EQ(restored->engine.instruments[0]->zones[1]->ampRelease, 1800.0f);
    EXPECT_EQ(restored->engine.instruments[0]->zones[0]->ampRelease, 120.0f);

    fs::rename(elsewhere, away);
    auto back = Plugin();
    // The chunk saved while the sample was away is the one restored, so the zone's volume, release
    // and loop mode must survive that round.
    ASSERT_EQ(restore(*back, ChunkOf(*restored)), 1);
    ASSERT_EQ(back->engine.instruments[0]->zoneCount, 2);
    const KSampleZone& found = *back->engine.instruments[0]->zones[0];
    EXPECT_FALSE(found.IsMissing());
    EXPECT_EQ(found.volumeDb, -6.0f);
    EXPECT_EQ(found.ampRelease, 120.0f);
    EXPECT_EQ(found.loopMode, kLoop);
}

TEST_F(SamplerVSTTest, BadChunksFailCleanlyAndLeaveTheProjectWorking) {
    auto p = Plugin();
    std::vector<uint8_t> junk(5000, 0x41);
    struct Case {
        const char* what;
        void* data;
        VstInt32 size;
    };
    // Five inputs: bytes that are no project, one byte over the buffer size, a negative size, a
    // null pointer, and zero bytes.
    for (Case c : {Case{"not a project", junk.data(), 5000}, Case{"too big", junk.data(), KSamplerVST::kChunkBufferSize + 1},
                   Case{"negative size", junk.data(), -4}, Case{"no data", nullptr, 100}, Case{"empty", junk.data(), 0}}) {
        const int before = p->engine.instrumentCount;
        EXPECT_EQ(p->setChunk(c.data, c.size, false), 0) << c.what;
        EXPECT_EQ(p->engine.instrumentCount, before) << c.what << ": the project stays";
        // Adding and deleting an instrument after each failure proves the kept project still
        // accepts edits.
        const int slot = p->engine.AddInstrument(0, 0);
        EXPECT_GE(slot, 0) << c.what << ": the project works";
        p->engine.DeleteInstrument(slot);
    }
    EXPECT_EQ(p->setChunk(junk.data(), 100, true), 0) << "no preset chunks";
}

TEST_F(SamplerVSTTest, LoadProjectKeepsTheWorkWhenTheFileCannotBeRead) {
    auto p = Plugin();
    // A file with the project tag and version 999 in bytes 4..5, little-endian, padded to a
    // project's 3688 bytes, which LoadProject must refuse to read.
    ASSERT_TRUE(WriteBytes(folder.File(L"v999.kss"), [] {
        Bytes b(3688, 0);
        std::memcpy(b.data(), "KRVO", 4);
        b[4] = 0xE7; // 999
        b[5] = 0x03;
        return b;
    }()));
    for (const std::wstring& path : {folder.File(L"missing.kss"), folder.File(L"v999.kss")}) {
        // Setting modified first shows that a failed load leaves the user's unsaved flag alone.
        p->modified = true;
        EXPECT_FALSE(p->LoadProject(path.c_str(), 0, false));
        EXPECT_EQ(p->engine.instrumentCount, 1) << "the project stays";
        EXPECT_TRUE(p->modified);
    }
    const std::wstring saved = folder.File(L"saved.kss");
    ASSERT_TRUE(p->SaveProject(saved.c_str(), -1));
    EXPECT_FALSE(p->modified);
    EXPECT_EQ(std::wstring(p->engine.projectPath), saved);
    p->engine.AddInstrument(3, 0);
    // Loading a project replaces the two instruments with the one saved; loading it as an
    // instrument adds that one instead.
    EXPECT_TRUE(p->LoadProject(saved.c_str(), 0, false));
    EXPECT_EQ(p->engine.instrumentCount, 1);
    EXPECT_TRUE(p->LoadProject(saved.c_str(), 0, true)) << "an instrument load keeps the project";
    EXPECT_EQ(p->engine.instrumentCount, 2);
}

TEST_F(SamplerVSTTest, TwoObjectsSaveAndRestoreConcurrently) {
    auto one = Plugin(), two = Plugin();
    one->NewProject();
    two->NewProject();
    for (int i = 0; i < 3; ++i) one->engine.AddInstrument(1, 0);
    for (int i = 0; i < 7; ++i) two->engine.AddInstrument(2, 0);
    std::atomic<int> failures{0};
    auto churn = [&](KSamplerVST* p, int expected) {
        for (int round = 0; round < 60; ++round) {
            void* data = nullptr;
            const VstInt32 size = p->getChunk(&data, false);
            const std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            // Sizes must stay 3688 + 3 × 6824 = 24160 and 3688 + 7 × 6824 = 51456, each object
            // keeping its own count while the other saves and restores alongside it.
            if (size != 3688 + expected * 6824 || p->setChunk(const_cast<uint8_t*>(copy.data()), size, false) != 1 ||
                p->engine.instrumentCount != expected)
                ++failures;
        }
    };
    std::thread a(churn, one.get(), 3), b(churn, two.get(), 7);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(SamplerVSTTest, StateWorksWithAReadOnlyPluginFolder) {
    auto p = Plugin();
    // The folder does not exist, so any file the plug-in tried to write there would fail; the
    // chunk still comes out whole.
    p->pluginFolder = folder.File(L"no such folder") + L"/";
    void* data = nullptr;
    const VstInt32 size = p->getChunk(&data, false);
    // The default project: one instrument, 3688 + 6824 = 10512 bytes.
    ASSERT_EQ(size, 3688 + 6824);
    const std::vector<uint8_t> copy(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    EXPECT_EQ(p->setChunk(const_cast<uint8_t*>(copy.data()), size, false), 1);
    EXPECT_EQ(p->engine.instrumentCount, 1);
}

} // namespace

namespace {

// Where the next Save writes: the project path the engine holds.
std::wstring SavesTo(KSamplerVST& p) { return p.engine.projectPath; }

} // namespace

// Save writes to the file the user opened or saved last: a project copied
// by a file manager and opened names its original inside, which a save must
// never replace. A restore keeps the path its chunk holds (the host's
// session), an instrument file leaves it, New empties it.
TEST_F(SamplerVSTTest, SaveGoesToTheFileOpenedOrSavedLast) {
    auto p = Plugin();
    const std::wstring song1 = folder.File(L"Song1.kss"), song2 = folder.File(L"Song2.kss"),
                       song3 = folder.File(L"Song3.kss"), kis = folder.File(L"one.kis");
    // Index -1 saves the whole project; index 0 below saves only instrument 0 as an instrument
    // file.
    ASSERT_TRUE(p->SaveProject(song1.c_str(), -1));
    EXPECT_EQ(SavesTo(*p), song1) << "after Save As";
    ASSERT_TRUE(p->SaveProject(kis.c_str(), 0));
    EXPECT_EQ(SavesTo(*p), song1) << "after an instrument save";
    // Taken after Save As, this chunk holds song1 as its path, which the restore at the end brings
    // back.
    const std::vector<uint8_t> chunkOfSong1 = ChunkOf(*p);
    const std::vector<uint8_t> song1Bytes = ReadBytes(song1);
    ASSERT_TRUE(WriteBytes(song2, song1Bytes)); // copied in a file manager

    ASSERT_TRUE(p->LoadProject(song2.c_str(), 0, false));
    EXPECT_EQ(SavesTo(*p), song2) << "after opening the copy";
    p->engine.AddInstrument(3, 0); // an edit, then Save
    ASSERT_TRUE(p->SaveProject(SavesTo(*p).c_str(), -1));
    EXPECT_EQ(ReadBytes(song1), song1Bytes) << "the original is untouched";
    // The copy grows by one instrument record, 6824 bytes, while the original keeps its bytes.
    EXPECT_EQ(ReadBytes(song2).size(), song1Bytes.size() + 6824) << "the copy holds the edit";

    ASSERT_TRUE(p->LoadProject(kis.c_str(), 0, true));
    EXPECT_EQ(SavesTo(*p), song2) << "after loading an instrument";
    ASSERT_TRUE(p->SaveProject(song3.c_str(), -1));
    EXPECT_EQ(SavesTo(*p), song3) << "after Save As again";
    p->NewProject();
    EXPECT_EQ(SavesTo(*p), L"") << "after New";
    std::vector<uint8_t> copy = chunkOfSong1;
    // The restore takes the path its chunk holds, even though song3 was saved later and New
    // emptied the path.
    ASSERT_EQ(p->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false), 1);
    EXPECT_EQ(SavesTo(*p), song1) << "after a restore: the path of the session restored";
}
