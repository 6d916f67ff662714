// The player object: where it looks for its bank, what it loads, the check
// of its stamp against the bank's code, its names and its render gate.
#include "PlayerRig.h"

#include "DispatcherSweep.h"
#include "MidiFlood.h"
#include "ZeroFrameBlocks.h"
#include "MessageBoxAnswerer.h"
#include "PluginPlatform.h"
#include "StoredFields.h"

#include <cwchar>

namespace {

// The one text a player shows when its stamp and the bank's code disagree; the cases below expect
// it only where pairing fails.
const std::vector<std::wstring> kMismatch = {L"Can not find sound library"};
const std::vector<std::wstring> kNoBox = {};

// The boxes a build shows for what was expected to show.
std::vector<std::wstring> Shown(const std::vector<std::wstring>& expected) {
    // Builds that show no boxes expect none in any case, so each expectation is routed through
    // here rather than compared with kMismatch directly.
    return MessageBoxAnswerer::kBoxesShown ? expected : kNoBox;
}

// Each test gets a fresh rig. Tests that need a different code or library name build their own
// PlayerRig inside the loop instead.
class PlayerVSTTest : public ::testing::Test {
protected:
    PlayerRig rig;
};

// No file is created for any case, so each player derives its paths, finds no bank and loads
// nothing.
TEST_F(PlayerVSTTest, DerivesItsNameFolderAndBankFromItsOwnFile) {
    // d ends in a backslash, so the expected folder keeps it, and the bank is folder + name + "\"
    // + name + ".ksb".
    const std::wstring d = rig.folder.Path() + L"\\Libs\\";
    struct Case {
        std::wstring own, name, folder, bank;
    };
    // "C:\" + 240 + ".dll" is 247 characters and fits. Its bank would be 3 + 240 + 1 + 240 + 4 =
    // 488 characters, hence the empty bank below.
    const std::wstring longName(240, L'n');
    // The player's own path alone passes 260 characters here, so even the name and folder come
    // back empty.
    const std::wstring tooLong = d + std::wstring(260, L'x') + L".dll";
    // The cases "a.dl" and "x" lack ".dll" and give an empty name. The bank then follows the same
    // rule: d + "\" + "" + ".ksb".
    for (const Case& c : {Case{d + L"Piano.dll", L"Piano", d, d + L"Piano\\Piano.ksb"},
                          Case{L"Piano.dll", L"Piano", L"\\", L"\\Piano\\Piano.ksb"},
                          Case{d + L"ab.dll", L"ab", d, d + L"ab\\ab.ksb"},
                          Case{d + L"a.dl", L"", d, d + L"\\.ksb"},
                          Case{d + L"x", L"", d, d + L"\\.ksb"},
                          // The bank's path would not fit 260 characters: no bank.
                          Case{L"C:\\" + longName + L".dll", longName, L"C:\\", L""},
                          // Nor would the player's own: refused whole.
                          Case{tooLong, L"", L"", L""}}) {
        MessageBoxAnswerer answerer(L"Korvo Sampler Player");
        auto p = PlayerRig::Player(c.own);
        EXPECT_EQ(p->playerName, c.name) << WideToUtf8(c.own.c_str());
        EXPECT_EQ(p->pluginFolder, c.folder) << WideToUtf8(c.own.c_str());
        EXPECT_EQ(p->bankPath, c.bank) << WideToUtf8(c.own.c_str());
        EXPECT_EQ(p->engine.instrumentCount, 0);
        // None of these files exists, so the stamp check never runs and never shows a box.
        EXPECT_EQ(answerer.Texts(), kNoBox) << "a file that does not open is not checked";
    }
}

TEST_F(PlayerVSTTest, APairedPlayerLoadsItsWholeLibrary) {
    const std::wstring wav = rig.Wav(L"a.wav");
    // The braces list one layer per zone: {1, 2, 1} makes three zones, and {5} below makes one
    // zone on layer 5.
    KInstrument& a = rig.AddInstrument(1, 0, {1, 2, 1}, wav);
    FillStoredFields(a);
    // Filling every stored field gives StoredFieldsDiffer a distinct value to catch if the bank
    // round trip drops or mixes one.
    for (int z = 0; z < 3; ++z) FillStoredFields(*a.zones[z]);
    // Makes zone 1 differ from zones 0 and 2, so a change in zone order shows in the per-zone
    // comparison.
    a.zones[1]->ampAttack = 77.0f;
    rig.AddInstrument(3, 2, {5}, wav);
    const PlayerSet set = rig.MakeSet();

    MessageBoxAnswerer answerer(L"Korvo Sampler Player");
    auto p = PlayerRig::Player(set.library);
    EXPECT_EQ(answerer.Texts(), kNoBox);
    EXPECT_EQ(p->bankPath, set.bank);
    ASSERT_EQ(p->engine.instrumentCount, 2);
    const KInstrument& first = *p->engine.instruments[0];
    const KInstrument& second = *p->engine.instruments[1];
    EXPECT_EQ(StoredFieldsDiffer(a, first), std::vector<std::string>{});
    EXPECT_EQ(StoredFieldsDiffer(*rig.source.instruments[1], second), std::vector<std::string>{});
    // The test never sets this name; the loaded instrument still reports "Layer 12" for index 11.
    EXPECT_EQ(std::wstring(first.layerNames[11]), L"Layer 12");
    ASSERT_EQ(first.zoneCount, 3);
    for (int z = 0; z < 3; ++z)
        EXPECT_EQ(StoredFieldsDiffer(*a.zones[z], *first.zones[z]), std::vector<std::string>{}) << z;
    ASSERT_EQ(second.zoneCount, 1);
    EXPECT_EQ(second.zones[0]->layer, 5);
    // After loading, a zone's sample path points at the bank itself, not at the .wav it was made
    // from.
    EXPECT_EQ(std::wstring(second.zones[0]->path), set.bank) << "the zone reads inside the bank";
    // Both overview arrays of kOverviewColumns floats must stay zero.
    for (const float* v = second.zones[0]->overview; v < second.zones[0]->overview + 2 * KSampleZone::kOverviewColumns; ++v)
        ASSERT_EQ(*v, 0.0f) << "the player builds no overviews";

    const AEffect& e = *p->getAeffect();
    // 0x132 is the 0x133 of the editor test with effFlagsHasEditor cleared.
    EXPECT_EQ(e.flags, 0x132) << "made without an editor";
    EXPECT_EQ(e.numParams, 0);
    EXPECT_EQ(e.numPrograms, 1);
    EXPECT_EQ(e.numInputs, 0);
    EXPECT_EQ(e.numOutputs, 8);
    // The AEffect's ID is the bank's four code bytes in order.
    EXPECT_EQ(IdBytes(e), "AbDe") << "the ID's bytes read the code";
    EXPECT_EQ(p->getAeffect()->getParameter(p->getAeffect(), 0), 0.0f);
    EXPECT_EQ(Text(p->getAeffect(), effGetEffectName), "Piano");
    EXPECT_EQ(Text(p->getAeffect(), effGetProductString), "Piano");
    EXPECT_EQ(Text(p->getAeffect(), effGetVendorString), "Keys & Co");
    EXPECT_EQ(Text(p->getAeffect(), effGetParamName), "");
    // busy is set before effOpen; the render tests below show that output stays silent while it
    // is.
    EXPECT_TRUE(p->busy);
}

TEST_F(PlayerVSTTest, TheStampMustMatchTheBanksCode) {
    struct Case {
        const char* what;
        std::string code;  // the bank's
        std::string stamp; // bytes 0x70..0x73 of the player file; empty: as shipped
        bool paired;
    };
    // Each mismatching case changes exactly one byte of the code, so every byte position is
    // compared.
    for (const Case& c : {Case{"stamped", "AbDe", "AbDe", true},
                          Case{"first byte", "AbDe", "BbDe", false},
                          Case{"second byte", "AbDe", "AcDe", false},
                          Case{"third byte", "AbDe", "AbEe", false},
                          Case{"fourth byte", "AbDe", "AbDf", false},
                          Case{"unstamped", "AbDe", "", false},
                          Case{"unstamped, code mode", "mode", "", true},
                          Case{"code above 0x7F", "\x80\xE9\xFFz", "\x80\xE9\xFFz", true},
                          Case{"short code", std::string("AB\0\0", 4), std::string("AB\0\0", 4), true}}) {
        PlayerRig r;
        r.SetCode(c.code.c_str());
        r.AddInstrument(0, 0, {1}, r.Wav(L"p.wav"));
        const PlayerSet set = r.MakeSet();
        // An empty stamp means the file is used as it ships; otherwise the four bytes are written
        // into the copied library.
        if (c.stamp.empty()) ASSERT_TRUE(CopyFileOver(r.standIn.c_str(), set.library.c_str())) << c.what;
        else ASSERT_TRUE(StampLibraryCode(set.library, c.stamp.data())) << c.what;
        // With the sources gone, only the bank can supply the instrument, so a load proves the
        // bank was read.
        r.RemoveSources();

        MessageBoxAnswerer answerer(L"Korvo Sampler Player");
        auto p = PlayerRig::Player(set.library);
        EXPECT_EQ(answerer.Texts(), Shown(c.paired ? kNoBox : kMismatch)) << c.what;
        // Any box shown has no owner window.
        for (const MessageBoxAnswerer::Box& box : answerer.Answered()) EXPECT_FALSE(box.hasOwner) << c.what;
        EXPECT_EQ(p->engine.instrumentCount, c.paired ? 1 : 0) << c.what;
        // Even a mismatched player reports the bank's code as its ID.
        EXPECT_EQ(IdBytes(*p->getAeffect()), c.code) << c.what << ": the ID keeps the code's bytes";

        AEffect* e = p->getAeffect();
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
        SendMidi(e, 0x90, 60, 127);
        // The note is sent after effOpen, so silence here comes from the mismatch alone.
        EXPECT_EQ(PlayerRig::RenderPeak(e, 2048, 2048) > 0.1f, c.paired) << c.what << ": sound only when paired";
    }
}

TEST_F(PlayerVSTTest, WithoutABankItIsTheDefaultLibrary) {
    for (const char* stamp : {"Krvs", "mode"}) {
        // No folder "Lonely" exists beside this file, so the player has no bank.
        const std::wstring lonely = rig.libs + L"\\Lonely.dll";
        ASSERT_TRUE(CopyFileOver(rig.standIn.c_str(), lonely.c_str()));
        ASSERT_TRUE(StampLibraryCode(lonely, stamp));
        MessageBoxAnswerer answerer(L"Korvo Sampler Player");
        auto p = PlayerRig::Player(lonely);
        // Without a bank the stamp is checked against "Krvs", so only that stamp avoids the box.
        const bool paired = std::string(stamp) == "Krvs";
        EXPECT_EQ(answerer.Texts(), Shown(paired ? kNoBox : kMismatch)) << "checked against Krvs: " << stamp;
        // With no bank, the names and ID fall back to fixed defaults whatever the stamp.
        EXPECT_EQ(Text(p->getAeffect(), effGetEffectName), "mySound");
        EXPECT_EQ(Text(p->getAeffect(), effGetProductString), "mySound");
        EXPECT_EQ(Text(p->getAeffect(), effGetVendorString), "Tellurand");
        EXPECT_EQ(IdBytes(*p->getAeffect()), "Krvs");
        EXPECT_EQ(p->engine.instrumentCount, 0);
    }
}

TEST_F(PlayerVSTTest, AnOwnFileTooShortForTheStampIsAMismatch) {
    rig.AddInstrument(0, 0, {1}, rig.Wav(L"s.wav"));
    const PlayerSet set = rig.MakeSet();
    // The stamp sits at bytes 112..115 (0x70..0x73), so a file needs at least 116 bytes. Sizes 0,
    // 100 and 115 fall short; 115 lacks only the last byte.
    for (size_t size : {size_t{0}, size_t{100}, size_t{115}, size_t{116}}) {
        Bytes bytes(size, 0);
        if (size >= 116) std::memcpy(bytes.data() + 112, "AbDe", 4);
        ASSERT_TRUE(WriteBytes(set.library, bytes));
        MessageBoxAnswerer answerer(L"Korvo Sampler Player");
        auto p = PlayerRig::Player(set.library);
        // Only the 116-byte file carries the stamp, and it matches the rig's code.
        const bool paired = size >= 116;
        EXPECT_EQ(answerer.Texts(), Shown(paired ? kNoBox : kMismatch)) << size;
        EXPECT_EQ(p->engine.instrumentCount, paired ? 1 : 0) << size;
    }
}

TEST_F(PlayerVSTTest, AnOwnFileThatDoesNotOpenIsNotChecked) {
    rig.AddInstrument(0, 0, {1}, rig.Wav(L"o.wav"));
    const PlayerSet set = rig.MakeSet();
    // Without its own file the player cannot read a stamp, so it skips the check and still loads
    // the bank.
    ASSERT_TRUE(RemoveFile(set.library.c_str()));
    MessageBoxAnswerer answerer(L"Korvo Sampler Player");
    auto p = PlayerRig::Player(set.library);
    EXPECT_EQ(answerer.Texts(), kNoBox);
    EXPECT_EQ(p->engine.instrumentCount, 1);
}

TEST_F(PlayerVSTTest, NamesAreCutToTheHostsBuffers) {
    struct Case {
        const wchar_t* what;
        std::wstring name, vendor;
    };
    for (const Case& c : {Case{L"ascii", std::wstring(259, L'N'), std::wstring(259, L'V')},
                          Case{L"two-byte characters", std::wstring(259, L'\u00e9'), std::wstring(100, L'\u00fc')}}) {
        PlayerRig r;
        // The 259-character names far exceed every host buffer below, forcing a cut.
        CopyWide(r.source.libraryName, c.name.c_str());
        CopyWide(r.source.vendorName, c.vendor.c_str());
        // The bank is found by the player file's name, not the library's.
        const std::wstring own = r.libs + L"\\Long.dll";
        ASSERT_TRUE(CreateFolder((r.libs + L"\\Long").c_str()));
        KFileJob job;
        // The bank is saved by hand beside Long.dll, since MakeSet would name it after the
        // library.
        ASSERT_TRUE(r.source.SaveFile((r.libs + L"\\Long\\Long.ksb").c_str(), job, true, false, -1));
        ASSERT_TRUE(CopyFileOver(r.standIn.c_str(), own.c_str()));
        // Stamping the file with the source's uniqueId makes the check pass.
        ASSERT_TRUE(StampLibraryCode(own, r.source.uniqueId));
        auto p = PlayerRig::Player(own);
        AEffect* e = p->getAeffect();
        struct Answer {
            VstInt32 opcode;
            const wchar_t* full;
            size_t capacity;
        };
        // The capacities are the host buffer sizes: 32 bytes for the effect name and 64 for
        // product and vendor.
        for (const Answer& a : {Answer{effGetEffectName, c.name.c_str(), 32}, Answer{effGetProductString, c.name.c_str(), 64},
                                Answer{effGetVendorString, c.vendor.c_str(), 64}}) {
            char text[300];
            // Filling with 0x5A makes any write beyond the terminator detectable.
            std::memset(text, 0x5A, sizeof text);
            e->dispatcher(e, a.opcode, 0, 0, text, 0);
            const size_t length = std::strlen(text);
            EXPECT_LT(length, a.capacity) << a.opcode;
            for (size_t i = length + 1; i < sizeof text; ++i) ASSERT_EQ(text[i], 0x5A) << a.opcode << ": written past at " << i;
            // A whole number of characters of the full text.
            char full[1200];
            WideToAnsi(a.full, full, sizeof full);
            // Bytes per character in the host's ANSI text: 1 for the ASCII case, and whatever the
            // code page gives for the accented case.
            const size_t perCharacter = std::strlen(full) / std::wcslen(a.full);
            EXPECT_EQ(std::string(full, length), std::string(text)) << a.opcode;
            EXPECT_EQ(length % perCharacter, 0u) << a.opcode;
            // With 2 bytes per character and capacity 32, the answer is 30 bytes: 30 % 2 is 0, 30
            // < 32, and 30 + 2 > 31.
            EXPECT_GT(length + perCharacter, a.capacity - 1) << a.opcode << ": as much as fits";
        }
    }
}

TEST_F(PlayerVSTTest, SilentUntilOpenAndAgainAfterClose) {
    // 200000 frames keeps the note sounding well after effOpen.
    rig.AddInstrument(0, 0, {1}, rig.Wav(L"g.wav", 200000));
    const PlayerSet set = rig.MakeSet();
    auto p = PlayerRig::Player(set.library);
    AEffect* e = p->getAeffect();
    SendMidi(e, 0x90, 60, 127);
    Outputs out(256);
    // A note sent before effOpen is kept in midiQueue rather than played or dropped.
    e->processReplacing(e, nullptr, out.pointers, 256);
    EXPECT_EQ(out.PeakOfAll(), 0.0f) << "processReplacing before effOpen writes silence";
    EXPECT_EQ(p->midiQueue.count, 1) << "the note waits";
    // The 7.0f check below relies on these outputs starting at 7.0f; process must leave them
    // untouched before effOpen.
    Outputs untouched(256);
    e->process(e, nullptr, untouched.pointers, 256);
    EXPECT_EQ(untouched.data[0][0], 7.0f) << "process before effOpen leaves the outputs";

    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0);
    EXPECT_GT(PlayerRig::RenderPeak(e, 1024, 512), 0.1f) << "the waiting note sounds";
    Outputs added(256);
    // Zeroing first makes any peak the voices' own, since process adds to what is already there.
    for (auto& channel : added.data) std::fill(channel.begin(), channel.end(), 0.0f);
    e->process(e, nullptr, added.pointers, 256);
    EXPECT_GT(added.PeakOfAll(), 0.1f) << "process adds the voices";

    p->close();
    // close sets busy again, so the next render is silent even though voices were sounding.
    EXPECT_TRUE(p->busy);
    e->processReplacing(e, nullptr, out.pointers, 256);
    EXPECT_EQ(out.PeakOfAll(), 0.0f) << "closed: silence again";
}

TEST_F(PlayerVSTTest, EveryOpcodeTakesNullAndExtremeArguments) {
    rig.AddInstrument(0, 0, {1}, rig.Wav(L"s.wav"));
    const PlayerSet set = rig.MakeSet();
    auto p = PlayerRig::Player(set.library);
    ASSERT_NE(p->engine.instruments[0], nullptr);
    AEffect* e = p->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    void* data = nullptr;
    // The state is saved before the sweep so it can be restored afterwards.
    ASSERT_EQ(e->dispatcher(e, effGetChunk, 0, 0, &data, 0), KPlayerVST::kChunkSize);
    std::vector<uint8_t> state(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + KPlayerVST::kChunkSize);
    // SweepDispatcher returns a count that must exceed 2000.
    EXPECT_GT(SweepDispatcher(e), 2000);
    EXPECT_EQ(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0), 0) << "no program number out of range taken";
    // The sweep tries out-of-range arguments; the rate stays at 44100 and the program at 0.
    EXPECT_EQ(p->engine.sampleRate, 44100) << "no rate of 0 taken";

    // Still a working instrument afterwards (the sweep's zeroed chunk put
    // the volume at 0).
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    // Restoring the saved chunk brings back the volume the sweep zeroed.
    EXPECT_EQ(e->dispatcher(e, effSetChunk, 0, KPlayerVST::kChunkSize, state.data(), 0), 1);
    SendMidi(e, 0x90, 60, 127);
    Outputs out(512);
    for (int block = 0; block < 2; ++block) e->processReplacing(e, nullptr, out.pointers, 512);
    EXPECT_GT(out.PeakOfAll(), 0.1f);
    // effClose deletes the object, so the unique_ptr must give it up first or it would be deleted
    // twice.
    p.release(); // effClose deletes the object
    EXPECT_EQ(e->dispatcher(e, effClose, 0, 0, nullptr, 0), 1);
}

TEST_F(PlayerVSTTest, EventsBeforeZeroFrameBlocksPlayInTheNextBlockInOrder) {
    KInstrument& in = rig.AddInstrument(0, 0, {1}, rig.Wav(L"held.wav"));
    // A 10-unit release, the same value the release test below traces to 441 samples at 44100 Hz.
    in.zones[0]->ampRelease = 10.0f;
    const PlayerSet set = rig.MakeSet();
    auto p = PlayerRig::Player(set.library);
    AEffect* e = p->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    RunZeroFrameCasesBothWays(e, *p);
}

TEST_F(PlayerVSTTest, NoEventThatEndsSoundIsLostToAFullQueue) {
    KInstrument& in = rig.AddInstrument(0, 0, {1}, rig.Wav(L"held.wav"));
    in.zones[0]->ampRelease = 10.0f;
    // The flood cases run with the instrument's sustainPedalOn set.
    in.sustainPedalOn = 1;
    const PlayerSet set = rig.MakeSet();
    auto p = PlayerRig::Player(set.library);
    AEffect* e = p->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    RunFloodCasesBothWays(e, *p);
}

TEST_F(PlayerVSTTest, PlaysTheEmbeddedSampleStreamedFromTheBank) {
    // Longer than a zone's preload: the end can only come from the stream.
    const int64_t frames = 3 * KSampleZone::kPreloadFrames;
    // The second argument 2 puts the instrument on outputs 4 and 5, as checked below.
    KInstrument& in = rig.AddInstrument(0, 2, {1}, rig.Wav(L"long.wav", frames));
    in.zones[0]->ampRelease = 10.0f;
    const PlayerSet set = rig.MakeSet();
    // Without the source .wav, every frame must come from the bank.
    rig.RemoveSources();
    auto p = PlayerRig::Player(set.library);
    AEffect* e = p->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    SendMidi(e, 0x90, 60, 127);
    // Two preloads in, still inside the three-preload sample, so only streamed frames can sound
    // here.
    const int past = static_cast<int>(2 * KSampleZone::kPreloadFrames);
    EXPECT_GT(PlayerRig::RenderPeak(e, past, 4096), 0.2f) << "sounding well past the preload";
    Outputs out(512);
    e->processReplacing(e, nullptr, out.pointers, 512);
    EXPECT_GT(std::max(out.Peak(4), out.Peak(5)), 0.2f) << "on the instrument's pair";
    EXPECT_EQ(std::max(out.Peak(0), out.Peak(1)), 0.0f);
    SendMidi(e, 0x80, 60, 0);
    EXPECT_EQ(PlayerRig::RenderPeak(e, 4096, 512), 0.0f) << "released";
    // The release leaves no active voice, not merely a quiet one.
    EXPECT_EQ(p->engine.CountActiveVoices(), 0);
}

TEST_F(PlayerVSTTest, ASampleRateChangeRecomputesTheEnvelopes) {
    KInstrument& in = rig.AddInstrument(0, 0, {1}, rig.Wav(L"r.wav"));
    in.zones[0]->ampRelease = 10.0f;
    const PlayerSet set = rig.MakeSet();
    auto p = PlayerRig::Player(set.library);
    AEffect* e = p->getAeffect();
    const KSampleZone& zone = *p->engine.instruments[0]->zones[0];
    // The coefficient matches a 10 ms release: 44100 × 0.010 = 441 samples here, 48000 × 0.010 =
    // 480 after the change.
    EXPECT_FLOAT_EQ(zone.ampReleaseCoef, static_cast<float>(1 - std::exp(-1.0 / 441)));
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(p->engine.sampleRate, 48000);
    EXPECT_FLOAT_EQ(zone.ampReleaseCoef, static_cast<float>(1 - std::exp(-1.0 / 480)));
}

// An editor that notes what the player asks of it, in one log shared with
// the test (it outlives the editor).
struct EditorLog {
    std::vector<std::string> calls;
    // -1 until an editor is built, so the check can tell "never made" from "made with none
    // loaded".
    int instrumentsAtConstruction = -1;
    float peakLeft = 0.0f;
    // Read by CloseWindow, to show the disk thread still runs when the window goes.
    bool diskThreadRunningAtClose = false;
};
// The factory is a plain function given only the player, so the log has to reach the editor
// through a global.
EditorLog* gLog = nullptr;

class RecordingEditor : public AEffEditor, public KPlayerEditorHooks {
public:
    explicit RecordingEditor(KPlayerVST* player) : AEffEditor(player), player_(player) {
        // Records how many instruments were loaded when the editor was made: 2 after a pass, 0
        // after a mismatch.
        gLog->instrumentsAtConstruction = player->engine.instrumentCount;
    }
    ~RecordingEditor() override { gLog->calls.push_back("deleted"); }
    void RefreshInstrumentView() override { gLog->calls.push_back("refresh " + std::to_string(selectedSlot)); }
    void UpdateOutputMeters(float peakLeft, float) override { gLog->peakLeft = std::max(gLog->peakLeft, peakLeft); }
    void CloseWindow() override {
        gLog->calls.push_back("close");
        // Records whether the disk thread is still joinable when the window closes.
        gLog->diskThreadRunningAtClose = player_->engine.diskThread.joinable();
    }

private:
    KPlayerVST* player_;
};

AEffEditor* MakeRecordingEditor(KPlayerVST* player) { return new RecordingEditor(player); }
AEffEditor* MakeNoEditor(KPlayerVST*) { return nullptr; }

TEST_F(PlayerVSTTest, TheEditorComesAfterTheCheckAndGoesFirst) {
    rig.AddInstrument(0, 0, {1}, rig.Wav(L"e.wav"));
    rig.AddInstrument(0, 1, {1}, rig.wavs[0]);
    const PlayerSet set = rig.MakeSet();
    // The paired pass must come first; the "Nope" stamp stays in the file afterwards.
    for (bool paired : {true, false}) {
        if (!paired) {
            ASSERT_TRUE(StampLibraryCode(set.library, "Nope"));
        }
        EditorLog log;
        gLog = &log;
        {
            MessageBoxAnswerer answerer(L"Korvo Sampler Player");
            KPlayerVST p(QuietHost, set.library, MakeRecordingEditor);
            EXPECT_EQ(log.instrumentsAtConstruction, paired ? 2 : 0) << "made after the check";
            EXPECT_EQ(p.getAeffect()->flags, 0x133) << "with its editor";
            EXPECT_NE(dynamic_cast<RecordingEditor*>(p.editorHooks), nullptr);
            if (paired) {
                // The chunk carries the editor's selection and a restore
                // shows it.
                p.editorHooks->selectedSlot = 1;
                void* data = nullptr;
                // 3712 is the chunk's size, the same as kChunkSize.
                ASSERT_EQ(p.getChunk(&data, false), 3712);
                std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 3712);
                p.editorHooks->selectedSlot = 0;
                ASSERT_EQ(p.setChunk(chunk.data(), 3712, false), 1);
                // Restoring the chunk brings back slot 1 and refreshes the view exactly once.
                EXPECT_EQ(log.calls, std::vector<std::string>{"refresh 1"});
                AEffect* e = p.getAeffect();
                e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
                SendMidi(e, 0x90, 60, 127);
                Outputs out(512);
                e->process(e, nullptr, out.pointers, 512);
                EXPECT_GT(log.peakLeft, 0.2f) << "the meters are fed from the render";
            }
            // Clearing leaves only the destructor's calls for the check below.
            log.calls.clear();
        }
        // The window closes before the editor is deleted.
        EXPECT_EQ(log.calls, (std::vector<std::string>{"close", "deleted"}));
        EXPECT_TRUE(log.diskThreadRunningAtClose) << "the window goes while everything it shows is there";
        gLog = nullptr;
    }
    // A factory that makes nothing leaves the player without an editor: its
    // stand-in keeps the selection, which the chunk carries and restores.
    ASSERT_TRUE(StampLibraryCode(set.library, "AbDe"));
    KPlayerVST p(QuietHost, set.library, MakeNoEditor);
    EXPECT_EQ(p.getAeffect()->flags & effFlagsHasEditor, 0);
    EXPECT_EQ(p.getAeffect()->flags, 0x133 & ~effFlagsHasEditor);
    ASSERT_NE(p.editorHooks, nullptr);
    // With no editor, editorHooks is the player's own object rather than an AEffEditor, yet it
    // still keeps selectedSlot.
    EXPECT_EQ(dynamic_cast<AEffEditor*>(p.editorHooks), nullptr) << "the player's own stand-in";
    ASSERT_EQ(p.engine.instrumentCount, 2);
    p.editorHooks->selectedSlot = 1;
    p.editorHooks->RefreshInstrumentView();
    EXPECT_EQ(p.editorHooks->selectedSlot, 1);
    void* data = nullptr;
    ASSERT_EQ(p.getChunk(&data, false), 3712);
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 3712);
    int32_t stored = 0;
    // The chunk holds the selected slot as an int32 at byte 228.
    std::memcpy(&stored, chunk.data() + 228, sizeof stored);
    EXPECT_EQ(stored, 1);
    p.editorHooks->selectedSlot = 0;
    ASSERT_EQ(p.setChunk(chunk.data(), 3712, false), 1);
    EXPECT_EQ(p.editorHooks->selectedSlot, 1);
    AEffect* e = p.getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    SendMidi(e, 0x90, 60, 127);
    Outputs out(512);
    e->processReplacing(e, nullptr, out.pointers, 512);
    EXPECT_GT(out.PeakOfAll(), 0.2f) << "and plays without an editor";
}

TEST_F(PlayerVSTTest, SharesTheSamplersHostAnswers) {
    // No such file or bank exists; the dispatcher's answers hold without either.
    auto p = PlayerRig::Player(rig.libs + L"\\Nothing.dll");
    AEffect* e = p->getAeffect();
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent"), 0), 1);
    // Only the singular "receiveVstMidiEvent" is answered yes.
    EXPECT_EQ(e->dispatcher(e, effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvents"), 0), 0);
    VstPinProperties pin = {};
    // The pin index starts at 0, so index 7 is labelled "Out 8".
    EXPECT_EQ(e->dispatcher(e, effGetOutputProperties, 7, 0, &pin, 0), 1);
    EXPECT_STREQ(pin.label, "Korvo Sampler Audio Out 8");
    EXPECT_EQ(Text(e, effGetProgramName), "default");
    EXPECT_EQ(e->dispatcher(e, effGetPlugCategory, 0, 0, nullptr, 0), 2);
    EXPECT_EQ(e->dispatcher(e, effGetVstVersion, 0, 0, nullptr, 0), 2300);
    EXPECT_EQ(p->fxIdle(), 0);
}

} // namespace
