/*
 * Tests CKVST, the VST 2 plug-in host, by loading real plug-in DLLs: the sampler, a player copy
 * built from a one-zone library, and small test plug-ins. Tests open a plug-in with the usual
 * dispatcher opcodes, queue MIDI with AddMidiEvent and render blocks with ProcessReplacing into an
 * eight-channel Outputs. The recorder test plug-in exposes a Recording of the events it received,
 * which RecordingOf reaches through an exported function. HostCallback is also called directly
 * with a hand-built AEffect to check its answers and the MIDI-out and window-size hooks.
 */
#include "KVST.h"

#include "PlayerSet.h"
#include "PluginHost.h"
#include "ProjectChunk.h"
#include "Recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

// CKVST takes narrow paths; the build tree's are ASCII.
std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }
// Build-tree paths are Unix paths: each is turned into a Wine path, then narrowed.
std::string NarrowWinePath(const std::string& unixPath) { return Narrow(WinePath(unixPath)); }

std::string SamplerDll() { return NarrowWinePath(KORVO_SAMPLER_DLL); }
std::string TestPlugin(const std::string& name) {
    // Test plug-ins are named test_plugin_<name>.dll in KORVO_TEST_PLUGINS.
    return NarrowWinePath(std::string(KORVO_TEST_PLUGINS) + "/test_plugin_" + name + ".dll");
}

// Calls the module's RecordedEvents export, which the recorder plug-in provides, to reach its
// Recording. The cast goes through void* to become a function pointer.
Recording* RecordingOf(const CKVST& host) {
    return reinterpret_cast<Recording* (*)()>(reinterpret_cast<void*>(::GetProcAddress(host.module, "RecordedEvents")))();
}

// Eight output channels for one block.
struct Outputs {
    // Each channel is its own zeroed vector of frames; pointers is the array ProcessReplacing
    // writes through.
    explicit Outputs(int frames) : data(8, std::vector<float>(static_cast<size_t>(frames))) {
        for (int i = 0; i < 8; ++i) pointers[i] = data[static_cast<size_t>(i)].data();
    }
    // Largest absolute sample on one channel, or 0 for silence.
    float Peak(int channel) const {
        float p = 0;
        for (float v : data[static_cast<size_t>(channel)]) p = std::max(p, std::fabs(v));
        return p;
    }
    std::vector<std::vector<float>> data;
    float* pointers[8];
};

// Checks what the sampler reports once loaded, opens it, round-trips a one-zone chunk, then plays
// two notes and releases them.
TEST(CKVST, HostsTheSampler) {
    TempFolder folder;
    std::vector<uint8_t> chunk = OneZoneChunk(folder);
    ASSERT_FALSE(chunk.empty());
    CKVST host;
    ASSERT_TRUE(host.Load(SamplerDll().c_str()));
    EXPECT_EQ(host.loaded.load(), 1);
    EXPECT_EQ(host.numPrograms, 1);
    EXPECT_EQ(host.numParams, 304);
    EXPECT_EQ(host.numInputs, 0);
    EXPECT_EQ(host.numOutputs, 8);
    EXPECT_EQ(host.uniqueID, FourCC("KrvS"));
    EXPECT_EQ(host.hasEditor, 1) << "the sampler has its editor";
    EXPECT_EQ(host.hasClip, 1);
    EXPECT_EQ(host.hasVu, 0);
    EXPECT_EQ(host.canReplacing, 1);
    EXPECT_EQ(host.programChunks, 1);
    EXPECT_EQ(host.receivesMidi, 1);
    EXPECT_EQ(host.sendsMidi, 0);
    EXPECT_EQ(host.effect->user, &host);

    // The shell's open sequence.
    AEffect* e = host.effect;
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    e->dispatcher(e, effSetBlockSize, 0, 4096, nullptr, 0.0f);
    // Mains go back on only after the rate and block size are set.
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);
    ASSERT_EQ(e->dispatcher(e, effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data(), 0.0f), 1);
    void* data = nullptr;
    // effGetChunk returns the size and sets data; the size matches the chunk just set.
    EXPECT_EQ(e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f), static_cast<VstIntPtr>(chunk.size()));

    Outputs out(480);
    host.ProcessReplacing(nullptr, out.pointers, 480);
    EXPECT_EQ(out.Peak(0), 0.0f);
    // Times are milliseconds: 5 ms apart at 48000 Hz is 240 frames. The first event of a block
    // lands at frame 0.
    host.AddMidiEvent(5000, 0x90, 60, 127, 48000.0f);
    host.AddMidiEvent(5005, 0x90, 72, 127, 48000.0f); // 240 frames later
    host.ProcessReplacing(nullptr, out.pointers, 480);
    EXPECT_GT(out.Peak(0), 0.2f) << "the notes sound";
    EXPECT_NE(out.data[0][0], 0.0f) << "the first event of a block plays at its start";
    // Zero pending shows the block took every queued event.
    EXPECT_EQ(host.pendingCount.load(), 0u);
    host.AddMidiEvent(6000, 0x80, 60, 0, 48000.0f);
    host.AddMidiEvent(6000, 0x80, 72, 0, 48000.0f);
    for (int block = 0; block < 10; ++block) host.ProcessReplacing(nullptr, out.pointers, 480);
    // After the note-offs and ten blocks, the release has ended in silence.
    EXPECT_EQ(out.Peak(0), 0.0f) << "released";
    // The destructor closes and unloads.
}

TEST(CKVST, HostsAPlayerCopy) {
    TempFolder folder;
    KSamplerEngine library;
    const std::wstring wav = SquareWav(folder);
    KInstrument& in = *library.instruments[library.AddInstrument(0, 0)];
    ASSERT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    in.zones[0]->ampRelease = 20.0f;
    CopyWide(library.libraryName, L"Strings");
    // Copies five bytes: the four letters and the terminator.
    std::memcpy(library.uniqueId, "StRg", 5);
    PlayerSet set;
    ASSERT_TRUE(MakePlayerSet(library, folder.Path(), WinePath(KORVO_PLAYER_LIBRARY), set));

    CKVST host;
    ASSERT_TRUE(host.Load(Narrow(set.library).c_str()));
    EXPECT_EQ(host.numOutputs, 8);
    EXPECT_EQ(host.numParams, 0);
    EXPECT_EQ(host.uniqueID, 'S' | 't' << 8 | 'R' << 16 | 'g' << 24) << "the library's code, read in memory order";
    EXPECT_EQ(host.receivesMidi, 1);
    EXPECT_EQ(host.sendsMidi, 0);
    EXPECT_EQ(host.programChunks, 1);
    AEffect* e = host.effect;
    e->dispatcher(e, effMainsChanged, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0.0f);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    e->dispatcher(e, effSetBlockSize, 0, 4096, nullptr, 0.0f);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.0f);

    void* data = nullptr;
    // The chunk is 3712 bytes. It is copied into the test's own buffer before being set back.
    ASSERT_EQ(e->dispatcher(e, effGetChunk, 0, 0, &data, 0.0f), 3712);
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 3712);
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, 3712, chunk.data(), 0.0f), 1);

    Outputs out(512);
    host.AddMidiEvent(100, 0x90, 60, 127, 44100.0f);
    host.ProcessReplacing(nullptr, out.pointers, 512);
    EXPECT_GT(out.Peak(0), 0.2f) << "the bank's sample sounds";
    host.AddMidiEvent(200, 0x80, 60, 0, 44100.0f);
    for (int block = 0; block < 10; ++block) host.ProcessReplacing(nullptr, out.pointers, 512);
    EXPECT_EQ(out.Peak(0), 0.0f);
}

// Each event's deltaFrames is its time minus the block's first event time, in ms, times rate /
// 1000. 1010 gives 10 * 48 = 480 and 1011 gives 528; times at or before the first event give 0.
TEST(CKVST, EventTimesAndTheListLimit) {
    CKVST host;
    ASSERT_TRUE(host.Load(TestPlugin("recorder").c_str()));
    Recording* rec = RecordingOf(host);
    ASSERT_NE(rec, nullptr);
    Outputs out(64);

    struct Event {
        uint32_t time;
        VstInt32 expected;
    };
    // Times within one block, at 48000 Hz, against the block's first event.
    const std::vector<Event> events = {{1000, 0}, {1010, 480}, {1011, 528}, {0, 0}, {995, 0}, {1000, 0}};
    // data1 carries the event's index so arrival order can be checked.
    for (size_t i = 0; i < events.size(); ++i)
        host.AddMidiEvent(events[i].time, 0x90, static_cast<uint8_t>(i), 1, 48000.0f);
    host.ProcessReplacing(nullptr, out.pointers, 64);
    ASSERT_EQ(rec->count.load(), events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(rec->events[i].deltaFrames, events[i].expected) << "event " << i;
        EXPECT_EQ(rec->events[i].data1, i);
    }

    rec->count = 0;
    // The index is split into data1 (low 7 bits) and data2 (the rest). Event 4000 is 31 * 128 +
    // 32, so data1 is 32 and data2 is 31.
    for (int i = 0; i < 4001; ++i)
        host.AddMidiEvent(2000, 0x90, static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>(i >> 7), 44100.0f);
    host.ProcessReplacing(nullptr, out.pointers, 64);
    ASSERT_EQ(rec->count.load(), 4000u) << "4000 a block at most";
    for (uint32_t i = 0; i < 4000; ++i)
        ASSERT_EQ(rec->events[i].data1 | rec->events[i].data2 << 7, static_cast<int>(i)) << "in arrival order";
    // The next block delivers nothing more, so the event past the limit was dropped.
    host.ProcessReplacing(nullptr, out.pointers, 64);
    EXPECT_EQ(rec->count.load(), 4000u) << "the 4001st was dropped, not kept";
    // The recorder writes 0.5 into its first output.
    EXPECT_EQ(out.data[0][0], 0.5f) << "the plug-in rendered";
}

// Checks the fixed answers: CanDo is 1 for any string, version 2, idle 1. GetTime returns the
// host's own timeInfo, with 120 bpm, 4/4 and 44100 Hz.
TEST(CKVST, HostCallbackAnswers) {
    CKVST host;
    AEffect effect = {};
    effect.user = &host;
    char anything[] = "fly to the moon";
    EXPECT_EQ(CKVST::HostCallback(&effect, audioMasterCanDo, 0, 0, anything, 0.0f), 1);
    EXPECT_EQ(CKVST::HostCallback(&effect, audioMasterVersion, 0, 0, nullptr, 0.0f), 2);
    EXPECT_EQ(CKVST::HostCallback(&effect, audioMasterIdle, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(CKVST::HostCallback(&effect, audioMasterNeedIdle, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(CKVST::HostCallback(&effect, audioMasterCurrentId, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(CKVST::HostCallback(&effect, audioMasterWantMidi, 0, 1, nullptr, 0.0f), 0);
    const auto* time =
        reinterpret_cast<const VstTimeInfo*>(CKVST::HostCallback(&effect, audioMasterGetTime, 0, 0, nullptr, 0.0f));
    ASSERT_EQ(time, &host.timeInfo);
    EXPECT_EQ(time->tempo, 120.0);
    EXPECT_EQ(time->timeSigNumerator, 4);
    EXPECT_EQ(time->timeSigDenominator, 4);
    EXPECT_EQ(time->sampleRate, 44100.0);
    EXPECT_EQ(time->samplePos, 0.0);
    EXPECT_EQ(time->smpteFrameRate, 1);
    EXPECT_EQ(time->flags, 1024);

    // No effect, no host: answers without touching one.
    EXPECT_EQ(CKVST::HostCallback(nullptr, audioMasterGetTime, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(CKVST::HostCallback(nullptr, audioMasterSizeWindow, 800, 600, nullptr, 0.0f), 0);
    EXPECT_EQ(CKVST::HostCallback(nullptr, audioMasterProcessEvents, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(CKVST::HostCallback(nullptr, audioMasterCanDo, 0, 0, anything, 0.0f), 1);
    EXPECT_EQ(CKVST::HostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2);
    // With no sizeWindowHook set, the request gets 0.
    EXPECT_EQ(CKVST::HostCallback(&effect, audioMasterSizeWindow, 800, 600, nullptr, 0.0f), 0) << "no hook";

    struct Seen {
        std::vector<uint32_t> messages, times, sysex;
        int width = 0, height = 0;
    } seen;
    host.midiOutUser = &seen;
    // Keeps either the sysex length or the packed short message, together with the time in
    // milliseconds.
    host.midiOutHook = [](uint32_t message, uint32_t timeMs, int isSysex, const char*, int32_t length, void* user) {
        auto* s = static_cast<Seen*>(user);
        (isSysex ? s->sysex : s->messages).push_back(isSysex ? static_cast<uint32_t>(length) : message);
        s->times.push_back(timeMs);
    };
    host.sizeWindowUser = &seen;
    host.sizeWindowHook = [](int32_t width, int32_t height, void* user) {
        static_cast<Seen*>(user)->width = width;
        static_cast<Seen*>(user)->height = height;
    };
    // With the hook set, the request returns 1 and passes the size through.
    EXPECT_EQ(CKVST::HostCallback(&effect, audioMasterSizeWindow, 800, 600, nullptr, 0.0f), 1);
    EXPECT_EQ(seen.width, 800);
    EXPECT_EQ(seen.height, 600);

    VstMidiEvent note = {};
    note.type = kVstMidiType;
    note.deltaFrames = 441;
    note.midiData[0] = static_cast<char>(0x91);
    note.midiData[1] = 64;
    note.midiData[2] = 100;
    char dump[5] = {'\xF0', 1, 2, 3, '\xF7'};
    VstMidiSysexEvent sysex = {};
    sysex.type = kVstSysExType;
    sysex.deltaFrames = 4410;
    sysex.dumpBytes = 5;
    sysex.sysexDump = dump;
    VstEvent other = {};
    // A type that is neither MIDI nor sysex, which the hook must not see.
    other.type = 3;
    struct {
        VstInt32 numEvents;
        VstIntPtr reserved;
        VstEvent* events[3];
    } list = {3, 0, {reinterpret_cast<VstEvent*>(&note), &other, reinterpret_cast<VstEvent*>(&sysex)}};
    EXPECT_EQ(CKVST::HostCallback(&effect, audioMasterProcessEvents, 0, 0, &list, 0.0f), 0);
    // A short message is packed as status | data1 << 8 | data2 << 16. At 44100 Hz, 441 frames is
    // 10 ms and 4410 frames is 100 ms.
    EXPECT_EQ(seen.messages, std::vector<uint32_t>{0x91u | 64u << 8 | 100u << 16});
    EXPECT_EQ(seen.sysex, std::vector<uint32_t>{5});
    EXPECT_EQ(seen.times, (std::vector<uint32_t>{10, 100})) << "frames at 44100 Hz to milliseconds";
}

// For each broken plug-in, Load fails with loaded 0 and no effect. Queueing and rendering with
// nothing loaded leaves the output silent, and the same host then loads the recorder and renders.
TEST(CKVST, BrokenPluginsFailToLoadAndLeaveTheHostRunning) {
    for (const char* name :
         {"missing", "no_main", "no_effect", "wrong_magic", "throws", "foreign_exception", "crashes", "aborts"}) {
        CKVST host;
        EXPECT_FALSE(host.Load(TestPlugin(name).c_str())) << name;
        EXPECT_EQ(host.loaded.load(), 0) << name;
        EXPECT_EQ(host.effect, nullptr) << name;
        host.AddMidiEvent(1, 0x90, 60, 100, 44100.0f);
        Outputs out(64);
        host.ProcessReplacing(nullptr, out.pointers, 64);
        host.Process(nullptr, out.pointers, 64);
        EXPECT_EQ(out.Peak(0), 0.0f) << name << ": nothing renders";
        // The host goes on: a good plug-in loads after a broken one.
        EXPECT_TRUE(host.Load(TestPlugin("recorder").c_str())) << name;
        host.ProcessReplacing(nullptr, out.pointers, 64);
        EXPECT_EQ(out.data[0][0], 0.5f) << name;
    }
}

// Three rounds, each in a new host, must all load.
TEST(CKVST, AnExceptionThePluginHandlesItselfDoesNotFailTheLoad) {
    // The guard steps in only where nothing deeper handles the exception.
    for (int round = 0; round < 3; ++round) {
        CKVST host;
        EXPECT_TRUE(host.Load(TestPlugin("catches_own").c_str())) << "round " << round;
        EXPECT_EQ(host.loaded.load(), 1);
    }
}

// A producer thread queues a million events while this thread renders 32-frame blocks. The
// producer stays at most 3000 events ahead of the recorder's count, and its times advance 1 ms
// every 10 events. Indices wrap at 14 bits because data1 and data2 carry 7 bits each.
TEST(CKVST, EveryEventArrivesOnceAndInOrderUnderLoad) {
    CKVST host;
    ASSERT_TRUE(host.Load(TestPlugin("recorder").c_str()));
    Recording* rec = RecordingOf(host);
    rec->count = 0;
    constexpr uint32_t kEvents = 1000000;
    std::atomic<bool> done{false}, stop{false};
    std::thread input([&] {
        for (uint32_t i = 0; i < kEvents && !stop.load(); ++i) {
            // Stay below the list's limit of 4000: those drops are by design.
            while (i - rec->count.load() >= 3000 && !stop.load()) std::this_thread::yield();
            host.AddMidiEvent(1000 + i / 10, 0x90, static_cast<uint8_t>(i & 0x7F), static_cast<uint8_t>((i >> 7) & 0x7F),
                              44100.0f);
        }
        // done is set only if the loop ran to the end without being stopped.
        done = !stop.load();
    });
    Outputs out(32);
    // A stall fails the test here rather than at the run's time limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Renders until every event is queued and counted, or until the deadline.
    while ((!done.load() || rec->count.load() < kEvents) && std::chrono::steady_clock::now() < deadline)
        host.ProcessReplacing(nullptr, out.pointers, 32);
    // Releases the producer if it is waiting on the count.
    stop = true;
    input.join();
    ASSERT_TRUE(done.load()) << "stalled after " << rec->count.load() << " events";
    ASSERT_EQ(rec->count.load(), kEvents);
    // Masked with 0x3FFF to match the 14 bits the producer sent.
    for (uint32_t i = 0; i < kEvents; ++i)
        ASSERT_EQ(static_cast<uint32_t>(rec->events[i].data1 | rec->events[i].data2 << 7), i & 0x3FFF)
            << "event " << i << " out of order or lost";
}

} // namespace
