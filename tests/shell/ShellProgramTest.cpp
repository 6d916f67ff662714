// The standalone host program run inside the test process against the tests'
// ASIO driver: start-up beside its plug-in, the Settings dialog, the render
// path, MIDI, the saved state in its INI file, failures.
#include "DialogFinder.h"
#include "FrameworkIds.h"
#include "MessageBoxAnswerer.h"
#include "PlayerSet.h"
#include "PluginState.h"
#include "PluginHost.h"
#include "ProjectChunk.h"
#include "ShellPaths.h"
#include "ShellResources.h"
#include "ShellProgramFixture.h"
#include "ShellRig.h"
#include "Signal.h"
#include "TestAsioRig.h"
#include "WavWriter.h"
#include "WindowRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::vector<VstInt32> Opcodes(const PluginState& state) {
    // opcodeCount is read once, so calls logged while the copy is made are left out.
    return std::vector<VstInt32>(state.opcodes, state.opcodes + state.opcodeCount.load());
}

// The dispatcher calls with their value arguments.
std::vector<std::pair<VstInt32, VstIntPtr>> Calls(const PluginState& state) {
    std::vector<std::pair<VstInt32, VstIntPtr>> calls;
    // The count is read again before each entry, so a call that arrives during the loop can still
    // be included.
    for (int32_t i = 0; i < state.opcodeCount.load(); ++i) calls.emplace_back(state.opcodes[i], state.values[i]);
    return calls;
}

std::vector<std::wstring> ComboItems(HWND combo) {
    std::vector<std::wstring> items;
    const int count = static_cast<int>(::SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // Each item is read into a 256-character buffer, so items are assumed to be shorter than
        // that.
        wchar_t text[256] = {};
        ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// The value is -1 when nothing is selected.
int ComboSelection(HWND combo) { return static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0)); }

// The menu as the frame shows it: "title=id" per item, "-" for separators,
// submenus in brackets.
std::wstring MenuText(HMENU menu) {
    std::wstring text;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t title[128] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = title;
        // One less than the buffer's 128 characters, which leaves room for the terminator.
        info.cch = 127;
        ::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        if (!text.empty()) text += L" ";
        if (info.fType & MFT_SEPARATOR)
            text += L"-";
        else if (info.hSubMenu != nullptr)
            text += std::wstring(title) + L"[" + MenuText(info.hSubMenu) + L"]";
        else
            text += std::wstring(title) + L"=" + std::to_wstring(info.wID);
    }
    return text;
}

// The last switch's output channel as the driver received it (float32).
std::vector<float> LastOutput(const TestAsioRecord& record, int channel, int frames) {
    std::vector<float> samples(static_cast<size_t>(frames));
    // Reads frames float32 values from whatever the channel's type is. Tests therefore declare
    // their outputs as float32 with FloatOutputs, and frames must not exceed the driver's buffer.
    std::memcpy(samples.data(), record.output[channel], samples.size() * sizeof(float));
    return samples;
}

// Channel 0 of the streamed output from its first frame on.
std::vector<float> Streamed(const TestAsioRecord& record) {
    const int32_t frames = record.streamFrames.load();
    // The frame count is read once, so the copy is consistent even if streaming goes on.
    return std::vector<float>(record.stream[0], record.stream[0] + frames);
}

bool WaitForStream(const TestAsioRecord& record, int32_t frames) {
    // Polls for up to 60000 ms of sleeps in 5 ms steps, 12000 checks in all. The real time can run
    // longer if the sleeps overrun.
    for (int waited = 0; waited < 60000; waited += 5) {
        if (record.streamFrames.load() >= frames) return true;
        Pause(5);
    }
    return false;
}

float Peak(const std::vector<float>& samples, size_t from, size_t to) {
    float peak = 0.0f;
    // The range is clamped to the vector, so an empty or out-of-range span gives 0.
    for (size_t i = from; i < to && i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// One instrument whose key 69 sounds at 440 Hz: a square of period 100
// frames recorded at 44000 Hz, root key 69, all keys.
std::vector<uint8_t> A440Chunk(const TempFolder& folder) {
    const std::wstring wav = folder.File(L"a440.wav");
    // 88000 frames are 2 s at 44000 Hz. Each period is 50 frames at +16000 and 50 at −16000, so
    // the period of 100 frames gives 44000 / 100 = 440 Hz.
    WriteBytes(wav, WavWriter(1, 16, 44000).Generate(88000, [](int64_t i, int) {
        return static_cast<int32_t>(i % 100 < 50 ? 16000 : -16000);
    }).Build());
    KSamplerEngine engine;
    const int slot = engine.AddInstrument(1, 0);
    // A failed zone gives an empty chunk, which the caller rejects with ASSERT_FALSE(empty).
    if (engine.instruments[slot]->AddZone(wav.c_str(), 69, 0, 127, 127, 1, 1, nullptr, 0) != 0) return {};
    engine.instruments[slot]->zones[0]->ampRelease = 20.0f;
    return ChunkOf(engine, folder);
}

// A state of the stateful plug-in as its host passes it back.
struct GivenState {
    // Tests compare a restored state by its size and by ChunkHash over its bytes, not by the bytes
    // themselves.
    VstIntPtr size;
    uint32_t hash;
};

} // namespace

TEST(ShellPaths, NamesDerivedFromTheProgramPath) {
    EXPECT_EQ(WithExtension("D:\\Sounds\\Strings.exe", "dll"), "D:\\Sounds\\Strings.dll");
    EXPECT_EQ(WithExtension("D:\\Sounds\\Strings.exe", "ini"), "D:\\Sounds\\Strings.ini");
    EXPECT_EQ(GetModuleTitle("D:\\Sounds\\Strings.exe"), "Strings");
    EXPECT_EQ(GetModuleTitle("Strings.exe"), "Strings");
    EXPECT_EQ(GetModuleTitle("C:\\My Sounds\\A b.exe"), "A b");
    // A title with nothing before the extension comes out empty, and a path with no extension
    // gives no derived name at all.
    EXPECT_EQ(GetModuleTitle("C:\\x\\.exe"), "");
    EXPECT_EQ(WithExtension("abc", "ini"), "");
}

TEST_F(ShellProgram, StartsBesideItsPluginWithTheEditorAsItsWindow) {
    PlacePlugin(WinePath(KORVO_SAMPLER_DLL));
    WriteTextFile(Ini(), DeviceSection(0));
    GdiplusSession gdiplus;
    ShellRun run(Program());
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    CShellView* view = run.View();
    ASSERT_NE(view, nullptr);

    EXPECT_EQ(WindowText(frame), L"Strings");
    // The mask keeps the frame bits from WS_BORDER down to WS_MAXIMIZEBOX, and the comparison is
    // exact, so any thick frame or maximise bit would fail it.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(frame, GWL_STYLE)) & 0x00FF0000u, 0x00CA0000u)
        << "caption, system menu and minimise box only: no resizing, no maximising";
    EXPECT_EQ(MenuText(::GetMenu(frame)),
              L"&File[Settings=32771 - E&xit=57665] &Help[&About Korvo Sampler...=57664]");

    // The editor fills the client area exactly.
    ERect* editor = nullptr;
    // effEditGetRect hands back a pointer to the plug-in's own rectangle through its pointer
    // argument.
    view->m_vst.effect->dispatcher(view->m_vst.effect, effEditGetRect, 0, 0, &editor, 0.0f);
    ASSERT_NE(editor, nullptr);
    RECT client;
    ::GetClientRect(frame, &client);
    EXPECT_EQ(client.right, editor->right - editor->left);
    EXPECT_EQ(client.bottom, editor->bottom - editor->top);
    HWND panel = ::GetWindow(view->m_hWnd, GW_CHILD);
    ASSERT_NE(panel, nullptr) << "the plug-in's editor is a child of the view";
    RECT panelRect;
    ::GetClientRect(panel, &panelRect);
    EXPECT_EQ(panelRect.right, client.right);
    EXPECT_EQ(panelRect.bottom, client.bottom);

    // Centred on the screen.
    RECT bounds;
    ::GetWindowRect(frame, &bounds);
    // Integer halving may differ by one pixel from the screen's centre, hence the tolerance of 1.
    EXPECT_NEAR((bounds.left + bounds.right) / 2, ::GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((bounds.top + bounds.bottom) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    // Devices first: the driver runs at the INI's rate and renders.
    const int before = rig.Record().switches.load();
    // Twenty more buffer switches after the frame appears show that rendering is running, not just
    // that the driver was opened.
    EXPECT_TRUE(rig.WaitForSwitches(before + 20));
    EXPECT_EQ(rig.Record().rate, 44100.0);
    EXPECT_TRUE(view->PluginOpen());

    ::SetForegroundWindow(frame);
    Pause(300);
    CaptureWindow(frame);
    EXPECT_TRUE(CaptureWholeWindow(frame).SavePng(ScreenshotPath(L"shell-sampler-editor")));
    // After Close, the exit code and the driver's running flag show that shutdown went through
    // normally.
    EXPECT_TRUE(run.Close());
    EXPECT_EQ(run.ExitCode(), 0);
    EXPECT_EQ(rig.Record().running, 0) << "the driver stops with the program";
}

TEST_F(ShellProgram, OpensThePluginInOrderAndRendersEachBlockFromSilence) {
    PluginState* state = PlaceStatefulPlugin();
    ASSERT_NE(state, nullptr);
    // Three outputs out of the plug-in's eight, so the host must map only the first three and
    // leave the rest unrouted.
    FloatOutputs(rig.Setup(), 3);
    WriteTextFile(Ini(), DeviceSection(0, -1, 48000));
    {
        ShellRun run(Program());
        ASSERT_NE(run.WaitForFrame(), nullptr);
        const int before = rig.Record().switches.load();
        ASSERT_TRUE(rig.WaitForSwitches(before + 10));
        EXPECT_TRUE(run.Close());
    }
    // After the host's capability questions: the open sequence, nothing
    // while it runs (no editor, no chunk without "Save Last:"), the close.
    std::vector<VstInt32> seen = Opcodes(*state);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), effCanDo);
    while (!seen.empty() && seen.front() == effCanDo) seen.erase(seen.begin());
    EXPECT_EQ(seen, (std::vector<VstInt32>{effMainsChanged, effOpen, effSetSampleRate, effSetBlockSize,
                                           effMainsChanged, effClose}));
    // 48000 comes from the INI written above, so the plug-in was told the INI's rate and not a
    // default.
    EXPECT_EQ(state->sampleRate, 48000.0f);
    EXPECT_EQ(state->blockSize, 4096);
    EXPECT_GT(state->processCalls.load(), 10);

    // Three driver outputs of the plug-in's eight; the plug-in adds into its
    // buffers, so each block must start from silence to carry its mark alone.
    // It reads four inputs, the driver has two (silent): the others are
    // silence too, not missing.
    const TestAsioRecord& record = rig.Record();
    for (int channel = 0; channel < 3; ++channel) {
        const std::vector<float> out = LastOutput(record, channel, rig.Setup().preferredSize);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], (channel + 1) / 16.0f) << "channel " << channel << " frame " << i;
    }
}

TEST_F(ShellProgram, AHandEditedRateNoDeviceCanRunAtGivesTheDefault) {
    PluginState* state = PlaceStatefulPlugin();
    ASSERT_NE(state, nullptr);
    const struct {
        const char* value;
        float given;
    } cases[] = {{"0", 44100.0f}, {"-44100", 44100.0f}, {"5000000", 44100.0f}, {"22050", 22050.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Each INI has asio=-7 and no autosave key, so only the samplerate line differs between
        // the cases.
        WriteTextFile(Ini(), "[device]\r\nasio=-7\r\nmidi=-1\r\nsamplerate=" + std::string(c.value) + "\r\n");
        ShellRun run(Program());
        ASSERT_NE(run.WaitForFrame(), nullptr);
        EXPECT_EQ(state->sampleRate, c.given);
        EXPECT_TRUE(run.Close());
    }
}

TEST_F(ShellProgram, KeepsThePluginsStateAcrossRuns) {
    PluginState* state = PlaceStatefulPlugin();
    ASSERT_NE(state, nullptr);
    WriteTextFile(Ini(), DeviceSection(1));
    // A leading zero byte makes sure that zero bytes are saved as "00" and not dropped.
    const uint8_t chunk[3] = {0x00, 0xAB, 0x10};
    std::memcpy(state->getChunk, chunk, 3);
    state->getChunkSize = 3;
    {
        ShellRun first(Program());
        ASSERT_NE(first.WaitForFrame(), nullptr);
        EXPECT_EQ(state->setChunkCalls, 0) << "nothing saved yet, nothing restored";
        EXPECT_TRUE(first.Close());
    }
    // Saved as uppercase hex with two digits per byte, so 3 bytes become the six digits "00AB10".
    EXPECT_EQ(IniValue(Ini(), "VSTChunk", "size"), "3");
    EXPECT_EQ(IniValue(Ini(), "VSTChunk", "data"), "00AB10");

    // The next run hands the bytes back; at its end the plug-in has no state
    // to give (size 0): the saved one stays. The run after it, the user
    // changes the state to 5 bytes.
    for (int run = 0; run < 2; ++run) {
        // Each run starts with no restore counted and with nothing to give at close unless the run
        // sets a size.
        state->setChunkCalls = 0;
        state->getChunkSize = 0;
        {
            ShellRun next(Program());
            ASSERT_NE(next.WaitForFrame(), nullptr);
            EXPECT_EQ(state->setChunkCalls, 1);
            EXPECT_EQ(state->setChunkSize, 3);
            EXPECT_EQ(std::memcmp(state->setChunk, chunk, 3), 0);
            // Set while the program is running, so the close asks for five bytes. The last two are
            // expected to be zero in the saved data below.
            if (run == 1) state->getChunkSize = 5;
            EXPECT_TRUE(next.Close());
        }
        if (run == 0) {
            EXPECT_EQ(IniValue(Ini(), "VSTChunk", "size"), "3") << "a failed chunk call keeps the saved state";
            EXPECT_EQ(IniValue(Ini(), "VSTChunk", "data"), "00AB10");
        }
    }
    // A chunk of 5 bytes replaces the section whole.
    EXPECT_EQ(IniValue(Ini(), "VSTChunk", "size"), "5");
    EXPECT_EQ(IniValue(Ini(), "VSTChunk", "data"), "00AB100000");
}

TEST_F(ShellProgram, StartsWithNothingRestoredFromABrokenStateEntry) {
    struct Case {
        const char* what;
        std::string section;
    };
    // Each entry differs from a valid section in one way only, so no malformed size or data can
    // reach the plug-in as a state.
    const Case cases[] = {
        {"negative size", ChunkSection("-5", "00AB10")},
        {"size zero", ChunkSection("0", "00AB10")},
        {"size beyond any plug-in", ChunkSection("2147483647", "00AB10")},
        {"size beyond 32 bits", ChunkSection("4000000000", "00AB10")},
        {"size longer than the data", ChunkSection("4", "00AB10")},
        {"size shorter than the data", ChunkSection("2", "00AB10")},
        {"data cut in a byte", ChunkSection("3", "00AB1")},
        {"data not hex", ChunkSection("3", "00XB10")},
        {"no data", "[VSTChunk]\r\nsize=3\r\n"},
        {"size not a number", ChunkSection("three", "00AB10")},
    };
    PluginState* state = PlaceStatefulPlugin();
    ASSERT_NE(state, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state->setChunkCalls = 0;
        // Autosave stays on in every case, and each iteration rewrites the INI, so what one run
        // saves at its close cannot affect the next case.
        WriteTextFile(Ini(), DeviceSection(1) + c.section);
        ShellRun run(Program());
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(state->setChunkCalls, 0);
        EXPECT_TRUE(::IsWindowVisible(frame));
        EXPECT_TRUE(run.Close());
    }
}

// One bound on both sides: a state is stored at the end only when the start
// restores it. A larger one leaves the state saved before in place and is
// reported once: again only after a state was stored since.
TEST_F(ShellProgram, KeepsAStateUpToTheLargestItRestoresAndTellsOnceOfALargerOne) {
    PluginState* state = PlaceStatefulPlugin();
    ASSERT_NE(state, nullptr);
    WriteTextFile(Ini(), DeviceSection(1));
    const VstIntPtr largest = CShellView::kMaxKeptChunk;
    // largest < kLargeChunkRoom means the plug-in can give largest + 1 bytes, the first size over
    // the bound.
    ASSERT_LT(static_cast<size_t>(largest), kLargeChunkRoom);
    const GivenState none{0, 0};
    const std::vector<uint8_t> largestBytes = LargeStateBytes(static_cast<size_t>(largest), 1);
    // Seed 1 here matches the seed of the run that stores the largest state, so its restore must
    // hash to kept.hash.
    const GivenState kept{largest, ChunkHash(largestBytes.data(), largestBytes.size())};
    const std::string keptHex = Hex(largestBytes.data(), largestBytes.size());
    const uint8_t three[3] = {0x00, 0xAB, 0x10};
    std::memcpy(state->getChunk, three, 3);
    const GivenState small{3, ChunkHash(three, 3)};
    const std::string smallHex = "00AB10", noHex;
    const std::wstring tooLarge = L"The plug-in's state is too large to be kept (11253993 bytes; at most 11253992 "
                                  L"can be), so it will not be restored next time.";
    const std::wstring keptBefore = tooLarge + L" The state saved before stays and will be restored instead.";

    struct Run {
        const char* what;
        GivenState restored;          // size 0: nothing
        VstIntPtr given;              // made during the run, given at the end
        uint32_t seed;
        const std::wstring* box;      // null: none
        bool pictured;                // the box is pictured and answered by hand
        const std::string* savedHex;  // the INI's data after the run
    };
    // Read in order: nothing is stored the first time; the largest state is stored; one byte more
    // keeps it and is told; the same again is not told; a small state replaces it; too large after
    // that store is told again; finally the small state comes back.
    const Run runs[] = {
        {"nothing saved yet; too large", none, largest + 1, 2, &tooLarge, false, &noHex},
        {"the largest is stored", none, largest, 1, nullptr, false, &keptHex},
        {"it comes back; one byte more keeps it", kept, largest + 1, 2, &keptBefore, true, &keptHex},
        {"told once: too large again, and changed", kept, largest + 1, 3, nullptr, false, &keptHex},
        {"it comes back; a small state replaces it", kept, 3, 0, nullptr, false, &smallHex},
        {"too large after a state was stored: told again", small, largest + 1, 2, &keptBefore, false, &smallHex},
        {"the small state comes back", small, 0, 0, nullptr, false, &smallHex},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        state->setChunkCalls = 0;
        state->setChunkHash = 0;
        std::vector<std::wstring> boxes;
        {
            std::unique_ptr<MessageBoxAnswerer> answerer;
            // Unless the box is to be pictured, it is answered automatically and its text
            // recorded; a pictured run answers it itself through CloseThroughBox.
            if (!r.pictured) answerer.reset(new MessageBoxAnswerer(L"Korvo Sampler"));
            ShellRun run(Program());
            HWND frame = run.WaitForFrame();
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(state->setChunkCalls, r.restored.size > 0 ? 1 : 0);
            if (r.restored.size > 0) {
                EXPECT_EQ(state->setChunkSize, r.restored.size);
                EXPECT_EQ(state->setChunkHash, r.restored.hash);
            }
            // What the user makes of it during the run.
            state->getChunkSize = r.given;
            state->getChunkSeed = r.seed;
            if (r.pictured) {
                const std::wstring shown = CloseThroughBox(frame, L"shell-state-too-large", *r.box);
                if (!shown.empty()) boxes.push_back(shown);
            }
            EXPECT_TRUE(run.Close());
            // The texts are taken after Close, because the box is only shown while the program
            // closes.
            if (answerer) boxes = answerer->Texts();
        }
        EXPECT_EQ(boxes, r.box != nullptr ? std::vector<std::wstring>{*r.box} : std::vector<std::wstring>{});
        const std::string data = IniValue(Ini(), "VSTChunk", "data");
        // The expected size is half the number of hex digits, e.g. "00AB10" gives "3". When
        // nothing is stored, the size entry must be absent or empty too.
        EXPECT_EQ(IniValue(Ini(), "VSTChunk", "size"), r.savedHex->empty() ? "" : std::to_string(r.savedHex->size() / 2));
        // Compared with EXPECT_TRUE so that a failure reports only lengths, not data of up to
        // twice largest digits.
        EXPECT_TRUE(data == *r.savedHex) << "data of " << data.size() << " digits, " << r.savedHex->size() << " expected";
    }
}

TEST_F(ShellProgram, AChunkRestoredProjectPlaysTheMidiNotesAtTheirPitch) {
    PlacePlugin(WinePath(KORVO_SAMPLER_DLL));
    const std::vector<uint8_t> chunk = OneZoneChunk(folder);   // a 441 Hz square on key 60
    ASSERT_FALSE(chunk.empty());
    WriteTextFile(Ini(), DeviceSection(1) + ChunkSection(std::to_string(chunk.size()), Hex(chunk.data(), chunk.size())));
    FloatOutputs(rig.Setup(), 2);
    // Small driver blocks keep the note's onset within a few hundred frames of the restart.
    rig.Setup().preferredSize = 256;
    ShellRun run(Program());
    ASSERT_NE(run.WaitForFrame(), nullptr);
    CShellView* view = run.View();
    ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 10));

    struct Note {
        uint32_t key;
        double hz;
    };
    // Key 67 is seven semitones above 60, so 441 × 2^(7/12) ≈ 660.8 Hz. Key 48 is an octave below,
    // so 441 / 2 = 220.5 Hz.
    const Note notes[] = {{60, 441.0}, {67, 441.0 * 1.4983070768766815}, {48, 220.5}};
    uint32_t time = 1000;
    for (const Note& note : notes) {
        SCOPED_TRACE(note.key);
        ASSERT_TRUE(rig.RestartStream());
        // 4096 frames of silence are checked first, so any sound measured afterwards comes from
        // this note alone.
        ASSERT_TRUE(WaitForStream(rig.Record(), 4096));
        EXPECT_LT(Peak(Streamed(rig.Record()), 0, 4096), 1e-4f) << "silence before the note";
        ASSERT_TRUE(rig.RestartStream());
        // This is a MIDI note-on: status 0x90 in the low byte, the key in the next byte and
        // velocity 0x64 = 100 above it. The time grows by 1000 for each note.
        SendMidi(view, 0x00640090u | (note.key << 8), time);
        // 22050 frames are half a second at 44100 Hz.
        ASSERT_TRUE(WaitForStream(rig.Record(), 22050));
        const std::vector<float> out = Streamed(rig.Record());
        EXPECT_GT(Peak(out, 0, out.size()), 0.05f);
        // Frames 4096 to 20000 skip the onset, and the tolerance is 0.5 % of the expected pitch,
        // about 2.2 Hz at 441 Hz.
        EXPECT_NEAR(ZeroCrossingFrequency(std::vector<float>(out.begin() + 4096, out.begin() + 20000), 0, 44100),
                    note.hz, note.hz * 0.005);
        // Note-off with velocity 0 for the same key, 500 after its note-on, followed by a pause
        // that lets the release end before the next restart.
        SendMidi(view, 0x00000080u | (note.key << 8), time + 500);
        time += 1000;
        Pause(200);
    }
    EXPECT_TRUE(run.Close());
}

TEST_F(ShellProgram, SaysWhenThePluginCannotBeLoadedAndStaysOpen) {
    struct Case {
        const char* what;
        const char* plugin;   // null: no library beside the program
    };
    // A library whose entry failed half-way stays loaded (nothing of it runs
    // again), so its file cannot be replaced: that case comes last.
    const Case cases[] = {
        {"missing", nullptr},           {"without main", "no_main"},   {"main returns null", "no_effect"},
        {"wrong magic", "wrong_magic"}, {"33 outputs", "wide"},        {"main throws", "throws"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::DeleteFileW(Plugin().c_str());
        if (c.plugin != nullptr) PlacePlugin(TestPlugin(c.plugin));
        WriteTextFile(Ini(), DeviceSection(0));
        FloatOutputs(rig.Setup(), 2);
        MessageBoxAnswerer answerer(L"Korvo Sampler");
        ShellRun run(Program());
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        // Exactly one box, with this text, whatever the cause of the failure.
        EXPECT_EQ(answerer.Texts(), std::vector<std::wstring>{L"can not load VST plug-in"});
        EXPECT_TRUE(::IsWindowVisible(frame));
        EXPECT_EQ(WindowText(frame), L"Untitled - Shell") << "the window stays, empty";
        // MIDI is dropped and the outputs carry silence.
        SendMidi(run.View(), 0x00643C90u);
        ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 5));
        for (float sample : LastOutput(rig.Record(), 0, rig.Setup().preferredSize)) ASSERT_EQ(sample, 0.0f);
        EXPECT_TRUE(run.Close());
        // A short gap before the next case deletes and replaces the library file.
        Pause(50);
    }
}

TEST_F(ShellProgram, FirstStartAsksForTheDevicesAndKeepsTheAnswer) {
    PlacePlugin(WinePath(KORVO_SAMPLER_DLL));
    GdiplusSession gdiplus;
    {
        // Cancel: nothing is written, nothing started.
        ShellRun run(Program());
        // With no INI file the program asks for its devices before it shows its window.
        HWND dialog = WaitForDialog(L"Settings", 60000);
        ASSERT_NE(dialog, nullptr);
        ClickButton(dialog, IDCANCEL);
        ASSERT_NE(run.WaitForFrame(), nullptr);
        // No driver object is created after Cancel, and the INI check below shows that nothing was
        // written either.
        EXPECT_EQ(rig.Record().objectsCreated, 0);
        EXPECT_TRUE(run.Close());
        EXPECT_EQ(::GetFileAttributesW(Ini().c_str()), INVALID_FILE_ATTRIBUTES) << "no INI file written";
    }
    ShellRun run(Program());
    HWND dialog = WaitForDialog(L"Settings", 60000);
    ASSERT_NE(dialog, nullptr);
    std::vector<std::wstring> drivers = ComboItems(Control(dialog, IDC_ASIO));
    // Entry 0 is "None", so driver k in the system's list is entry k + 1 in the combo.
    ASSERT_GT(drivers.size(), static_cast<size_t>(driverIndex + 1));
    EXPECT_EQ(drivers[0], L"None");
    EXPECT_EQ(drivers[static_cast<size_t>(driverIndex) + 1], Wide(kTestDriverShownName));
    EXPECT_EQ(ComboSelection(Control(dialog, IDC_ASIO)), 1) << "the first driver preselected";
    EXPECT_EQ(ComboItems(Control(dialog, IDC_RATE)), (std::vector<std::wstring>{L"44100Hz", L"48000Hz", L"96000Hz"}));
    EXPECT_EQ(ComboSelection(Control(dialog, IDC_RATE)), 0);
    EXPECT_EQ(ComboItems(Control(dialog, IDC_MIDI)), std::vector<std::wstring>{L"None"});
    EXPECT_EQ(ComboSelection(Control(dialog, IDC_MIDI)), 0) << "the first device is preselected: none here";
    EXPECT_EQ(::SendMessageW(Control(dialog, IDC_SAVELAST), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    WaitUntilActive(dialog);
    EXPECT_TRUE(CaptureWholeWindow(dialog).SavePng(ScreenshotPath(L"shell-settings")));

    Choose(dialog, IDC_ASIO, driverIndex + 1);
    Choose(dialog, IDC_RATE, 1);
    // Save Last is switched on by a real click, as the user would do it, and is expected to write
    // autosave=1.
    ClickButton(dialog, IDC_SAVELAST);
    ClickButton(dialog, IDOK);
    ASSERT_NE(run.WaitForFrame(), nullptr);
    // The INI keeps the driver's system index, which is the combo entry minus one.
    EXPECT_EQ(IniValue(Ini(), "device", "asio"), std::to_string(driverIndex));
    EXPECT_EQ(IniValue(Ini(), "device", "midi"), "-1") << "no MIDI input here: None";
    EXPECT_EQ(IniValue(Ini(), "device", "samplerate"), "48000");
    EXPECT_EQ(IniValue(Ini(), "device", "autosave"), "1");
    ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 10));
    EXPECT_EQ(rig.Record().rate, 48000.0);
    EXPECT_TRUE(run.Close());
    // A non-empty size after close shows that the autosave setting chosen in the dialog took
    // effect in this same run.
    EXPECT_NE(IniValue(Ini(), "VSTChunk", "size"), "") << "Save Last: keeps the plug-in's state";
}

TEST_F(ShellProgram, SettingsRestartOnlyTheDevicesChosen) {
    PlacePlugin(WinePath(KORVO_SAMPLER_DLL));
    WriteTextFile(Ini(), DeviceSection(1));
    ShellRun run(Program());
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 5));
    // The count of driver objects made so far, used to tell whether a settings change made the
    // driver again.
    const int created = rig.Record().objectsCreated;

    ::PostMessageW(frame, WM_COMMAND, ID_SETTINGS, 0);
    HWND dialog = WaitForDialog(L"Settings", 30000);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ComboSelection(Control(dialog, IDC_ASIO)), driverIndex + 1) << "preset from the INI file";
    EXPECT_EQ(::SendMessageW(Control(dialog, IDC_SAVELAST), BM_GETCHECK, 0, 0), BST_CHECKED);
    Choose(dialog, IDC_ASIO, 0);   // None: the running driver is left alone
    ClickButton(dialog, IDOK);
    ASSERT_TRUE(WaitUntilGone(dialog));
    EXPECT_EQ(IniValue(Ini(), "device", "asio"), "-1");
    EXPECT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 10)) << "still running";
    // An unchanged count shows that choosing None restarted nothing.
    EXPECT_EQ(rig.Record().objectsCreated, created);

    ::PostMessageW(frame, WM_COMMAND, ID_SETTINGS, 0);
    dialog = WaitForDialog(L"Settings", 30000);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ComboSelection(Control(dialog, IDC_ASIO)), 0);
    Choose(dialog, IDC_ASIO, driverIndex + 1);
    Choose(dialog, IDC_RATE, 2);
    ClickButton(dialog, IDOK);
    ASSERT_TRUE(WaitUntilGone(dialog));
    EXPECT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 10));
    // Only the return to the real driver makes one new object, and that object runs at the new
    // rate of 96000.
    EXPECT_EQ(rig.Record().objectsCreated, created + 1) << "the driver made again";
    EXPECT_EQ(rig.Record().rate, 96000.0);
    // No stop was issued from the driver's own thread during the restart.
    EXPECT_EQ(rig.Record().stopsFromOwnThread, 0);
    EXPECT_TRUE(run.Close());
}

// A new rate reaches the plug-in while its driver is stopped: suspended,
// told the rate and the block size, resumed, and only then rendered again.
TEST_F(ShellProgram, ARateChosenInSettingsRetunesThePluginWhileNothingRendersIt) {
    PluginState* state = PlaceStatefulPlugin();
    ASSERT_NE(state, nullptr);
    state->suspendPauseMs = 50;   // some 25 switches, should the driver go on
    FloatOutputs(rig.Setup(), 2);
    WriteTextFile(Ini(), DeviceSection(0));
    ShellRun run(Program());
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 10));
    EXPECT_EQ(state->processWhileSuspended.load(), 0);

    using CallList = std::vector<std::pair<VstInt32, VstIntPtr>>;
    // The rate goes in the call's float argument, so its value column is 0. The block size, 4096,
    // travels in the value column. Suspend is 0 and resume is 1.
    const CallList retuned = {{effMainsChanged, 0}, {effSetSampleRate, 0}, {effSetBlockSize, 4096}, {effMainsChanged, 1}};
    const struct {
        const char* what;
        int asioEntry;   // 0: None
        int rateEntry;   // 44100, 48000, 96000
        bool retunes;
        float rate;      // the plug-in's, and the driver's
    } steps[] = {
        {"the same rate: nothing to tell", driverIndex + 1, 0, false, 44100.0f},
        {"48000", driverIndex + 1, 1, true, 48000.0f},
        {"no driver: the running one keeps its rate, and so does the plug-in", 0, 2, false, 48000.0f},
        {"the driver again, at the rate chosen before", driverIndex + 1, 2, true, 96000.0f},
        {"back to 44100", driverIndex + 1, 0, true, 44100.0f},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Clears the log so that only the calls made by this change are compared.
        state->opcodeCount = 0;
        ASSERT_TRUE(ChangeSettings(frame, step.asioEntry, step.rateEntry));
        // The same rate, or no driver, gives no calls at all; a real change gives exactly the four
        // calls in that order.
        EXPECT_EQ(Calls(*state), step.retunes ? retuned : CallList{});
        EXPECT_EQ(state->sampleRate, step.rate);
        EXPECT_EQ(state->blockSize, 4096);
        ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 10));
        EXPECT_EQ(rig.Record().rate, static_cast<double>(step.rate));
        // A rise in processCalls over the next ten switches shows the plug-in is rendered after
        // the change, and processWhileSuspended shows none of it happened between suspend and
        // resume.
        const int processed = state->processCalls.load();
        ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 10));
        EXPECT_GT(state->processCalls.load(), processed) << "rendered again";
        EXPECT_EQ(state->processWhileSuspended.load(), 0);
    }
    EXPECT_TRUE(run.Close());
}

TEST_F(ShellProgram, ANoteKeepsItsPitchWhenSettingsChangeTheRate) {
    PlacePlugin(WinePath(KORVO_SAMPLER_DLL));
    const std::vector<uint8_t> chunk = A440Chunk(folder);
    ASSERT_FALSE(chunk.empty());
    WriteTextFile(Ini(), DeviceSection(1) + ChunkSection(std::to_string(chunk.size()), Hex(chunk.data(), chunk.size())));
    FloatOutputs(rig.Setup(), 2);
    rig.Setup().preferredSize = 256;
    ShellRun run(Program());
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    CShellView* view = run.View();
    uint32_t time = 1000;
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        if (rate != 44100) {
            // Entry 1 of the rate list is 48000; the driver entry stays the tests' driver.
            ASSERT_TRUE(ChangeSettings(frame, driverIndex + 1, 1));
        }
        ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 10));
        ASSERT_EQ(rig.Record().rate, static_cast<double>(rate));
        ASSERT_TRUE(rig.RestartStream());
        SendMidi(view, 0x00644590u, time);   // key 69
        ASSERT_TRUE(WaitForStream(rig.Record(), 22050));
        const std::vector<float> out = Streamed(rig.Record());
        EXPECT_GT(Peak(out, 0, out.size()), 0.05f);
        // The frequency is measured at the driver's current rate, so 440 Hz at both rates means
        // the plug-in was retuned and the note did not shift pitch.
        EXPECT_NEAR(ZeroCrossingFrequency(std::vector<float>(out.begin() + 4096, out.begin() + 20000), 0, rate), 440.0,
                    440.0 * 0.005);
        SendMidi(view, 0x00004580u, time + 500);
        time += 1000;
        Pause(200);
    }
    EXPECT_TRUE(run.Close());
}

// Inputs whose capability query fails at the second device.
class FailingMidiInputs : public midi::CMIDIInputList {
public:
    // Two devices are listed. Asking for device 1's name throws a no-driver error, which the
    // dialog is expected to report and then go on.
    UINT Count() const override { return 2; }
    std::string Name(UINT id) const override {
        if (id == 1) throw midi::CMIDIInException(MMSYSERR_NODRIVER);
        return "Korvo Keys";
    }
};

TEST_F(ShellProgram, ReportsMidiFailuresAndGoesOn) {
    PlacePlugin(WinePath(KORVO_SAMPLER_DLL));
    // Device 0 does not exist here: its open fails with the system's text.
    WriteTextFile(Ini(), DeviceSection(0, 0));
    HMIDIIN none = nullptr;
    // Opening device 0 here gives the exact error the program will meet. If the open succeeds, the
    // machine has an input and the test cannot run.
    const MMRESULT openResult = ::midiInOpen(&none, 0, 0, 0, CALLBACK_NULL);
    ASSERT_NE(openResult, static_cast<MMRESULT>(MMSYSERR_NOERROR)) << "this machine has a MIDI input";
    const std::wstring openText = Wide(midi::CMIDIInException(openResult).what());
    const std::wstring queryText = Wide(midi::CMIDIInException(MMSYSERR_NODRIVER).what());

    MessageBoxAnswerer answerer(L"Korvo Sampler");
    ShellRun run(Program());
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(answerer.Texts(), std::vector<std::wstring>{openText});
    EXPECT_TRUE(run.View()->PluginOpen()) << "the plug-in loads after the failure";

    FailingMidiInputs failing;
    // From here the Settings dialog reads its inputs from the failing list.
    run.View()->m_optDlg.midiInputs = &failing;
    ::PostMessageW(frame, WM_COMMAND, ID_SETTINGS, 0);
    HWND dialog = WaitForDialog(L"Settings", 30000);
    ASSERT_NE(dialog, nullptr);
    // Device 0 is listed; device 1, whose name query threw, is left out.
    EXPECT_EQ(ComboItems(Control(dialog, IDC_MIDI)), (std::vector<std::wstring>{L"None", L"Korvo Keys"}));
    ClickButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitUntilGone(dialog));
    // Texts accumulate, so the start-up failure comes first and the query failure second.
    EXPECT_EQ(answerer.Texts(), (std::vector<std::wstring>{openText, queryText}));
    EXPECT_TRUE(::IsWindowVisible(frame));
    EXPECT_TRUE(run.Close());
}

TEST_F(ShellProgram, SetsTheDriverUpAgainWhenItAsksForAReset) {
    PlacePlugin(TestPlugin("recorder"));
    WriteTextFile(Ini(), DeviceSection(0));
    // The driver asks for a reset at switch 20, and 30 switches are waited for so the request has
    // surely been made.
    rig.Setup().resetRequestAtSwitch = 20;
    ShellRun run(Program());
    ASSERT_NE(run.WaitForFrame(), nullptr);
    ASSERT_TRUE(rig.WaitForSwitches(30));
    // The request is answered at once, then the window's thread stops the
    // driver and starts it again; it goes on switching.
    for (int i = 0; i < 2000 && rig.Record().objectsCreated < 2; ++i) Pause(5);
    EXPECT_EQ(rig.Record().resetAnswer, 1);
    EXPECT_EQ(rig.Record().objectsCreated, 2) << rig.Log();
    EXPECT_EQ(rig.Record().stopsFromOwnThread, 0);
    // The switch count is cleared so that ten new switches prove the new driver runs.
    rig.Record().switches.store(0);
    EXPECT_TRUE(rig.WaitForSwitches(10));
    EXPECT_TRUE(run.Close());
}

TEST_F(ShellProgram, AboutBoxAndExitFromTheMenu) {
    PlacePlugin(TestPlugin("recorder"));
    WriteTextFile(Ini(), DeviceSection(0));
    GdiplusSession gdiplus;
    ShellRun run(Program());
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    ::PostMessageW(frame, WM_COMMAND, ID_APP_ABOUT, 0);
    HWND about = WaitForDialog(L"About Korvo Sampler", 30000);
    ASSERT_NE(about, nullptr);
    // The frame is disabled while the box is open, and enabled again after OK.
    EXPECT_FALSE(::IsWindowEnabled(frame)) << "modal over the main window";
    EXPECT_NE(::FindWindowExW(about, nullptr, L"Static", L"Korvo Sampler"), nullptr);
    WaitUntilActive(about);
    EXPECT_TRUE(CaptureWholeWindow(about).SavePng(ScreenshotPath(L"shell-about")));
    ClickButton(about, IDOK);
    EXPECT_TRUE(WaitUntilGone(about));
    EXPECT_TRUE(::IsWindowEnabled(frame));

    ::PostMessageW(frame, WM_COMMAND, ID_APP_EXIT, 0);
    // Exit is asked through the menu command, not Close, and is given up to about 30 s to end the
    // run.
    for (int i = 0; i < 6000 && !run.Ended(); ++i) Pause(5);
    EXPECT_TRUE(run.Ended());
    EXPECT_EQ(run.ExitCode(), 0);
}

TEST_F(ShellProgram, ACopyBesideAnExportedPlayerPlaysThePlayer) {
    // The export's set: F\Strings.dll (the player) and F\Strings\Strings.ksb.
    const std::wstring square = SquareWav(folder);
    KSamplerEngine engine;
    // "Strings" matches the program's title, so the export's library lands exactly on the
    // program's plug-in path, as asserted below.
    std::wcscpy(engine.libraryName, L"Strings");
    const int slot = engine.AddInstrument(1, 0);
    ASSERT_EQ(engine.instruments[slot]->AddZone(square.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    PlayerSet set;
    ASSERT_TRUE(MakePlayerSet(engine, folder.Path(), WinePath(KORVO_PLAYER_LIBRARY), set));
    ASSERT_EQ(set.library, Plugin());
    WriteTextFile(Ini(), DeviceSection(0));
    FloatOutputs(rig.Setup(), 2);
    rig.Setup().preferredSize = 256;

    GdiplusSession gdiplus;
    ShellRun run(Program());
    HWND frame = run.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(WindowText(frame), L"Strings");
    EXPECT_NE(::GetWindow(run.View()->m_hWnd, GW_CHILD), nullptr) << "the player's editor shows";
    ASSERT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 10));
    ASSERT_TRUE(rig.RestartStream());
    // A note-on for key 60 at velocity 100, to be heard as the zone's 441 Hz square.
    SendMidi(run.View(), 0x00643C90u, 100);
    ASSERT_TRUE(WaitForStream(rig.Record(), 22050));
    const std::vector<float> out = Streamed(rig.Record());
    // The tolerance of 2.5 Hz is about 0.57 % of 441 Hz.
    EXPECT_NEAR(ZeroCrossingFrequency(std::vector<float>(out.begin() + 4096, out.begin() + 20000), 0, 44100), 441.0,
                2.5);
    ::SetForegroundWindow(frame);
    Pause(300);
    CaptureWindow(frame);
    EXPECT_TRUE(CaptureWholeWindow(frame).SavePng(ScreenshotPath(L"shell-player")));
    EXPECT_TRUE(run.Close());
}
