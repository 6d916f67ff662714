// KorvoSampler.dll as a host sees it: loaded from its file, bound through
// `main`, driven through the dispatcher and the render entries only.
#include "DiskFaults.h"
#include "DispatcherSweep.h"
#include "Engine.h"
#include "MidiFlood.h"
#include "PeImage.h"
#include "PluginHost.h"
#include "ProjectChunk.h"
#include "TempFolder.h"
#include "WavWriter.h"
#include "ZeroFrameBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Every test loads the library from this one path.
std::wstring SamplerDll() { return WinePath(KORVO_SAMPLER_DLL); }

TEST(SamplerDll, ExportsOnlyMainAndNeedsNoRuntimeDlls) {
    const PeImage image = ReadPeImage(SamplerDll());
    ASSERT_TRUE(image.valid);
    // The machine type must match this test build's, and PE32+ is expected exactly when pointers
    // are 8 bytes. A library built for the other word size fails here rather than at load.
    EXPECT_EQ(image.machine, kThisMachine);
    EXPECT_EQ(image.pe32Plus, sizeof(void*) == 8);
    EXPECT_EQ(image.exports, std::vector<std::string>{"main"});
    EXPECT_FALSE(image.imports.empty());
    for (std::string name : image.imports) {
        // Import names are lowercased first, so a match on the runtime libraries does not depend
        // on how the import table spells their case.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        EXPECT_TRUE(name.find("libstdc++") == std::string::npos && name.find("libgcc") == std::string::npos &&
                    name.find("libwinpthread") == std::string::npos)
            << name << " would have to be shipped beside the plug-in";
    }
}

// The second argument sets what the host answers to audioMasterVersion. With 0, `main` must give
// no effect, and the first thing it asks must be that version.
TEST(SamplerDll, MainReturnsNothingWithoutAHost) {
    PluginHost host(SamplerDll(), 0);
    ASSERT_TRUE(host.libraryLoaded());
    EXPECT_EQ(host.effect(), nullptr) << "a host answering version 0 is no host";
    ASSERT_FALSE(host.calls.empty());
    EXPECT_EQ(host.calls[0].opcode, audioMasterVersion);
}

TEST(SamplerDll, IdentityAndOpcodes) {
    PluginHost host(SamplerDll());
    AEffect* e = host.effect();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, FourCC("VstP"));
    EXPECT_EQ(e->flags, 0x133) << "an editor";
    EXPECT_EQ(e->numPrograms, 1);
    // 16 rows × 19 parameters = 304. Index 303 is the last parameter of row 16, as the names test
    // below shows.
    EXPECT_EQ(e->numParams, 304);
    EXPECT_EQ(e->numInputs, 0);
    // Eight outputs form four stereo pairs. Pin 7 is the eighth output, and its label counts from
    // 1.
    EXPECT_EQ(e->numOutputs, 8);
    EXPECT_EQ(e->uniqueID, FourCC("KrvS"));
    EXPECT_EQ(e->version, 1);
    EXPECT_NE(e->processReplacing, nullptr);

    // Cleared so that only what Open sends is searched for the MIDI request.
    host.calls.clear();
    host.Open(48000.0f, 4096);
    bool askedForMidi = false;
    for (const PluginHost::Call& c : host.calls) askedForMidi |= c.opcode == audioMasterWantMidi && c.value == 1;
    EXPECT_TRUE(askedForMidi) << "switching on asks the host for MIDI";

    EXPECT_EQ(host.Dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstEvents")), 1);
    EXPECT_EQ(host.Dispatch(effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")), 1);
    EXPECT_EQ(host.Dispatch(effCanDo, 0, 0, const_cast<char*>("sendVstMidiEvent")), 0);
    VstPinProperties pin;
    std::memset(&pin, 0, sizeof pin);
    EXPECT_EQ(host.Dispatch(effGetOutputProperties, 7, 0, &pin), 1);
    EXPECT_STREQ(pin.label, "Korvo Sampler Audio Out 8");
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);

    const std::string name23 = "Twenty-three characters";
    // 23 characters plus the terminator fill the VST 2 program name buffer of 24 bytes exactly.
    // This is the longest name that can round-trip.
    ASSERT_EQ(name23.size(), 23u);
    host.Dispatch(effSetProgramName, 0, 0, const_cast<char*>(name23.c_str()));
    EXPECT_EQ(host.Text(effGetProgramName), name23);

    EXPECT_EQ(host.Dispatch(effIdentify), FourCC("NvEf"));
    EXPECT_EQ(host.Dispatch(effKeysRequired), 1);
    EXPECT_EQ(host.Dispatch(effGetPlugCategory), 2);
    EXPECT_EQ(host.Dispatch(effGetVstVersion), 2300);
    EXPECT_EQ(host.Text(effGetEffectName), "KorvoSampler");
    EXPECT_EQ(host.Text(effGetProductString), "KorvoSampler");
    EXPECT_EQ(host.Text(effGetVendorString), "Tellurand");
    EXPECT_EQ(host.Dispatch(effGetProgram), 0);
    // With one program, index 1 is out of range and must leave the program at 0.
    host.Dispatch(effSetProgram, 0, 1); // numPrograms is 1: out of range
    EXPECT_EQ(host.Dispatch(effGetProgram), 0);
    // The null pointer argument leaves no place to write a rectangle, so 0 is expected.
    EXPECT_EQ(host.Dispatch(effEditGetRect), 0) << "nowhere to put the rectangle";
    host.Close();
    EXPECT_EQ(host.effect(), nullptr);
}

TEST(SamplerDll, EveryOpcodeTakesNullAndExtremeArguments) {
    TempFolder folder;
    const std::vector<uint8_t> chunk = OneZoneChunk(folder);
    PluginHost host(SamplerDll());
    ASSERT_NE(host.effect(), nullptr);
    host.Open(44100.0f, 512);
    // SweepDispatcher's return value, which the test expects to be above 2000. Afterwards,
    // effGetProgram still reading 0 shows no out-of-range number stuck.
    EXPECT_GT(SweepDispatcher(host.effect()), 2000);
    EXPECT_EQ(host.Dispatch(effGetProgram), 0) << "no program number out of range taken";

    // Still a working instrument afterwards.
    host.Open(44100.0f, 512);
    ASSERT_EQ(host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), const_cast<uint8_t*>(chunk.data())), 1);
    host.SendMidi({{0x90, 60, 127, 0}});
    host.Render(512);
    // A note at full velocity on a freshly set chunk must reach at least 0.2 on pair 0 within one
    // 512-frame block.
    EXPECT_GT(host.PairPeak(0), 0.2f);
    host.Close();
}

TEST(SamplerDll, EventsBeforeZeroFrameBlocksPlayInTheNextBlockInOrder) {
    TempFolder folder;
    std::vector<uint8_t> chunk = OneZoneChunk(folder);
    PluginHost host(SamplerDll());
    AEffect* e = host.effect();
    ASSERT_NE(e, nullptr);
    host.Open(44100.0f, 512);
    ASSERT_EQ(host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 1);
    for (const ZeroFrameCase& c : ZeroFrameCases())
        RunZeroFrameCase(e, c, [&](const std::vector<VstMidiEvent>& events) { GiveThroughHost(e, events); });
    host.Close();
}

TEST(SamplerDll, NoEventThatEndsSoundIsLostToAFullQueue) {
    TempFolder folder;
    std::vector<uint8_t> chunk = OneZoneChunk(folder, true);
    PluginHost host(SamplerDll());
    AEffect* e = host.effect();
    ASSERT_NE(e, nullptr);
    host.Open(44100.0f, 512);
    ASSERT_EQ(host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 1);
    RunFloodCasesThroughHost(e);
    host.Close();
}

TEST(SamplerDll, PlaysARestoredProject) {
    TempFolder folder;
    std::vector<uint8_t> chunk = OneZoneChunk(folder);
    PluginHost host(SamplerDll());
    ASSERT_NE(host.effect(), nullptr);
    host.Open(44100.0f, 4096);
    ASSERT_EQ(host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 1);
    void* data = nullptr;
    EXPECT_EQ(host.Dispatch(effGetChunk, 0, 0, &data), static_cast<VstIntPtr>(chunk.size()));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::memcmp(data, chunk.data(), chunk.size()), 0) << "the state comes back as it went in";
    // Index 1 asks for a preset chunk. The plug-in keeps only the whole-state chunk, so the answer
    // is 0.
    EXPECT_EQ(host.Dispatch(effGetChunk, 1, 0, &data), 0) << "no preset chunks";

    host.Render(512);
    EXPECT_EQ(host.PairPeak(0), 0.0f) << "silent before the note";
    // 0x90 is note-on on channel 1, key 60, velocity 127, at delta frame 100 of the next block.
    // Frame 99 must therefore be silent and frame 100 must not.
    EXPECT_EQ(host.SendMidi({{0x90, 60, 127, 100}}), 1);
    const auto& out = host.Render(512);
    EXPECT_EQ(out[0][99], 0.0f) << "the note starts at its frame";
    EXPECT_NE(out[0][100], 0.0f);
    EXPECT_GT(host.PairPeak(0), 0.2f) << "the note sounds on pair 0";
    for (int pair = 1; pair < 4; ++pair) EXPECT_EQ(host.PairPeak(pair), 0.0f) << "pair " << pair;

    // 0x80 is note-off. 20 blocks × 512 = 10240 frames, about 0.23 s at 44100 Hz, must be enough
    // for the release to reach exact silence.
    host.SendMidi({{0x80, 60, 0, 0}});
    for (int block = 0; block < 20; ++block) host.Render(512);
    EXPECT_EQ(host.PairPeak(0), 0.0f) << "the release brings silence";
}

// The plug-in's state as the host sees it: the chunk's bytes.
struct ChunkFields {
    // 3688 = 20 + 3668, the header and the kInfo block. The first zone record follows the first
    // instrument record at 3688 + 6824 = 10512.
    static constexpr size_t kInstrument = 3688; // the first instrument record
    static constexpr size_t kZone = kInstrument + 6824;

    explicit ChunkFields(PluginHost& host) {
        void* data = nullptr;
        const VstIntPtr size = host.Dispatch(effGetChunk, 0, 0, &data);
        // If getChunk fails, `bytes` stays empty.
        if (size > 0 && data != nullptr) bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }
    int32_t Int(size_t at) const {
        int32_t v = 0;
        // memcpy reads a value at any offset regardless of alignment, in the machine's own byte
        // order.
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    float Float(size_t at) const {
        float v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    int CurrentLayer() const { return Int(kInstrument + 528); }
    int ReverbOn() const { return bytes[kInstrument + 568]; }
    // Zone n of the first instrument starts 680 × n bytes after the first zone record. `field` is
    // an offset within that record.
    float ZoneFloat(int zone, size_t field) const { return Float(kZone + 680 * static_cast<size_t>(zone) + field); }

    std::vector<uint8_t> bytes;
};

// One instrument with zones on layers 1, 2 and 1 holding attacks 100, 700
// and 300 ms.
std::vector<uint8_t> LayeredChunk(const TempFolder& folder) {
    const std::wstring wav = SquareWav(folder);
    KSamplerEngine engine;
    // The zones are built on a standalone engine and the chunk is taken from it. The plug-in then
    // receives them only through effSetChunk.
    KInstrument& in = *engine.instruments[engine.AddInstrument(1, 0)];
    const int layers[3] = {1, 2, 1};
    const float attacks[3] = {100.0f, 700.0f, 300.0f};
    for (int z = 0; z < 3; ++z) {
        // Zones 0 and 2 share layer 1 and zone 1 is alone on layer 2. The attack tests below rely
        // on this split.
        EXPECT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, layers[z], nullptr, 0), z);
        in.zones[z]->ampAttack = attacks[z];
    }
    return ChunkOf(engine, folder);
}

TEST(SamplerDll, AutomatableParameters) {
    TempFolder folder;
    std::vector<uint8_t> chunk = LayeredChunk(folder);
    PluginHost host(SamplerDll());
    AEffect* e = host.effect();
    ASSERT_NE(e, nullptr);
    host.Open();
    ASSERT_EQ(host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 1);

    // The index divides by 19 into row and parameter. 18 is the last of row 1, 19 the first of row
    // 2, and 303 = 15 × 19 + 18 the last of row 16.
    EXPECT_EQ(host.Text(effGetParamName, 0), "Inst1:Volume");
    EXPECT_EQ(host.Text(effGetParamName, 18), "Inst1:LPF Velo to Cutoff");
    EXPECT_EQ(host.Text(effGetParamName, 19), "Inst2:Volume");
    EXPECT_EQ(host.Text(effGetParamName, 303), "Inst16:LPF Velo to Cutoff");
    EXPECT_EQ(host.Text(effGetParamLabel, 5), "%");

    // Row 2 shows no instrument: inert, and the host is not asked for idle.
    host.calls.clear();
    // Index 19 belongs to the second row, which shows no instrument after this chunk. The write
    // must neither stick nor call the host.
    e->setParameter(e, 19, 0.3f);
    EXPECT_EQ(e->getParameter(e, 19), 0.0f);
    EXPECT_TRUE(host.calls.empty());
    e->setParameter(e, 0, 0.8f);
    ASSERT_EQ(host.calls.size(), 1u);
    // A write that reaches an instrument asks the host for idle time exactly once.
    EXPECT_EQ(host.calls[0].opcode, audioMasterNeedIdle);

    e->setParameter(e, 2, 0.0f);
    EXPECT_EQ(ChunkFields(host).CurrentLayer(), 0);
    EXPECT_EQ(e->getParameter(e, 2), 0.0f);
    e->setParameter(e, 2, 1.0f);
    EXPECT_EQ(ChunkFields(host).CurrentLayer(), 12);
    for (int layer = 1; layer <= 12; ++layer) {
        // The value is scaled by 12 and truncated. For example, layer 5 is set as 5.5/12, reads
        // back as 5/12, and setting that value again must still give layer 5, as automation
        // playback does.
        e->setParameter(e, 2, (layer + 0.5f) / 12.0f);
        e->setParameter(e, 2, e->getParameter(e, 2)); // automation playback
        EXPECT_EQ(ChunkFields(host).CurrentLayer(), layer);
    }

    e->setParameter(e, 2, 1.5f / 12.0f); // layer 1
    e->setParameter(e, 5, 1.0f);
    // Sustain is stored in dB as 20·log10(value): 1.0 gives 0 dB and 0.5 gives −6.0206 dB.
    EXPECT_EQ(ChunkFields(host).ZoneFloat(0, 604), 0.0f) << "sustain 1.0 is 0 dB";
    e->setParameter(e, 5, 0.5f);
    EXPECT_NEAR(ChunkFields(host).ZoneFloat(0, 604), -6.0206f, 1e-3f);
    e->setParameter(e, 11, 1.0f);
    EXPECT_EQ(ChunkFields(host).ReverbOn(), 1);
    // The reverb switch is on only at exactly 1.0, so 0.99 switches it off.
    e->setParameter(e, 11, 0.99f);
    EXPECT_EQ(ChunkFields(host).ReverbOn(), 0);
    e->setParameter(e, 17, 0.5f);
    e->setParameter(e, 18, 0.5f);
    // 0.5 is the centre of both cutoff modulation parameters and stores 0.
    EXPECT_EQ(ChunkFields(host).ZoneFloat(0, 636), 0.0f) << "key to cutoff";
    EXPECT_EQ(ChunkFields(host).ZoneFloat(0, 640), 0.0f) << "velocity to cutoff";

    // The attack reads back as milliseconds over 2000. The first zone of layer 1 holds 100 ms,
    // giving 0.05, and 0.25 stores 500 ms in every zone of that layer.
    EXPECT_FLOAT_EQ(e->getParameter(e, 3), 100.0f / 2000.0f) << "the first zone of the layer";
    e->setParameter(e, 3, 0.25f);
    ChunkFields after(host);
    EXPECT_EQ(after.ZoneFloat(0, 596), 500.0f);
    EXPECT_EQ(after.ZoneFloat(2, 596), 500.0f) << "both zones of layer 1";
    EXPECT_EQ(after.ZoneFloat(1, 596), 700.0f) << "layer 2 keeps its attack";
    // 2.5/12 truncates to layer 2, whose only zone holds 700 ms.
    e->setParameter(e, 2, 2.5f / 12.0f);
    EXPECT_FLOAT_EQ(e->getParameter(e, 3), 700.0f / 2000.0f) << "the parameters move to layer 2";
}

TEST(SamplerDll, AutomatedVolumeScalesTheSound) {
    TempFolder folder;
    std::vector<uint8_t> chunk = OneZoneChunk(folder);
    PluginHost host(SamplerDll());
    AEffect* e = host.effect();
    ASSERT_NE(e, nullptr);
    host.Open();
    ASSERT_EQ(host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 1);
    host.SendMidi({{0x90, 60, 127, 0}});
    for (int block = 0; block < 4; ++block) host.Render(256);
    const float full = host.Peak(0);
    ASSERT_GT(full, 0.1f);
    e->setParameter(e, 0, 0.25f);
    // Going from 1.0 to 0.25 takes 0.75 / 0.0001 = 7500 frames. 40 × 256 = 10240 frames lets the
    // ramp finish before the peak is measured.
    for (int block = 0; block < 40; ++block) host.Render(256); // the gain ramps 0.0001 a frame
    EXPECT_NEAR(host.Peak(0) / full, 0.25f, 0.01f);
}

} // namespace

// A host that bounces renders faster than the disk: the plug-in asks it
// whether it renders offline, once in every block and never outside one.
TEST(SamplerDll, AsksTheHostForItsProcessLevelOnceABlock) {
    PluginHost host(SamplerDll());
    ASSERT_NE(host.effect(), nullptr);
    host.Open(44100.0f, 512);
    // Counts only audioMasterGetCurrentProcessLevel calls in the host's record. Open must make
    // none, and five renders must make exactly five.
    auto asked = [&] {
        int n = 0;
        for (const PluginHost::Call& c : host.calls) n += c.opcode == audioMasterGetCurrentProcessLevel ? 1 : 0;
        return n;
    };
    EXPECT_EQ(asked(), 0);
    for (int block = 0; block < 5; ++block) host.Render(512);
    EXPECT_EQ(asked(), 5);
    host.Close();
}

// The built library saves and restores its state with a plug-in folder and
// a temporary folder that take nothing: on a full disk, or a read-only one,
// the host gets the project byte for byte and can put it back.
TEST(SamplerDll, TheStateNeedsNoWritableDisk) {
    TempFolder folder;
    const std::wstring wav = SquareWav(folder);
    KSamplerEngine engine;
    for (int i = 0; i < 3; ++i) {
        KInstrument& in = *engine.instruments[engine.AddInstrument(static_cast<uint8_t>(i + 1), 0)];
        // Zone ranges 0–19, 20–39, 40–59 and 60–79 per instrument, four zones each.
        for (int z = 0; z < 4; ++z) EXPECT_GE(in.AddZone(wav.c_str(), 60, z * 20, 127, z * 20 + 19, 1, 1, nullptr, 0), 0);
    }
    const std::vector<uint8_t> project = ChunkOf(engine, folder);
    // 3688 + 3 × (6824 + 4 × 680) = 3688 + 3 × 9544 = 32320 bytes.
    ASSERT_EQ(project.size(), 3688u + 3 * (6824 + 4 * 680));
    for (DiskFault fault : {DiskFault::Full, DiskFault::ReadOnly}) {
        const char* what = fault == DiskFault::Full ? "full disk" : "read-only disk";
        PluginHost host(SamplerDll());
        ASSERT_NE(host.effect(), nullptr);
        host.Open();
        // Unlike the in-process test, installation must succeed here. A missing fault fails the
        // case instead of skipping it.
        DiskFaults disk(reinterpret_cast<const void*>(host.effect()->dispatcher), fault);
        ASSERT_TRUE(disk.installed()) << what;
        std::vector<uint8_t> copy = project;
        EXPECT_EQ(host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()), 1) << what;
        void* data = nullptr;
        const VstIntPtr size = host.Dispatch(effGetChunk, 0, 0, &data);
        ASSERT_EQ(size, static_cast<VstIntPtr>(project.size())) << what;
        EXPECT_EQ(std::memcmp(data, project.data(), project.size()), 0) << what << ": byte for byte";
        // And once more through a second instance, as a host reopens a song.
        const std::vector<uint8_t> saved(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        PluginHost again(SamplerDll());
        ASSERT_NE(again.effect(), nullptr);
        again.Open();
        copy = saved;
        EXPECT_EQ(again.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()), 1) << what;
        void* back = nullptr;
        ASSERT_EQ(again.Dispatch(effGetChunk, 0, 0, &back), size) << what;
        EXPECT_EQ(std::memcmp(back, project.data(), project.size()), 0) << what;
        host.Close();
        again.Close();
    }
}
