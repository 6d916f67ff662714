// The host saves (and restores) the plug-in's state from a thread of its
// own while the editor opens, clears and edits the project on its window
// thread and the audio thread renders: every chunk the host gets is a whole
// project with whole records, nothing either side reaches is freed under
// it, and neither side waits for ever (the sanitizers' builds show any
// access that is not ordered).
#include "SamplerVST.h"

#include "EffectBench.h"
#ifdef _WIN32
#include "DialogFinder.h"
#endif
#include "TempFolder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Chunk = std::vector<uint8_t>;

constexpr size_t kHeader = 20, kInfo = 3668, kInstrumentRecord = 6824, kZoneRecord = 680;
// Every zone of these tests is this many keys wide, and a move keeps it so.
constexpr int kZoneWidth = 9;

int32_t I32(const Chunk& b, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// What is wrong with a chunk: its records do not fill it as their counts
// say, or a zone's keys were read half moved. Empty when it is whole.
std::string Damage(const Chunk& b) {
    if (b.size() < kHeader + kInfo) return "shorter than a project";
    const int32_t instruments = I32(b, kHeader + 2612);
    if (instruments < 0 || instruments > 16) return "instrument count " + std::to_string(instruments);
    size_t at = kHeader + kInfo;
    for (int i = 0; i < instruments; ++i) {
        if (at + kInstrumentRecord > b.size()) return "instrument " + std::to_string(i) + " cut";
        const int32_t zones = I32(b, at + 520);
        at += kInstrumentRecord;
        if (zones < 0 || at + static_cast<size_t>(zones) * kZoneRecord > b.size()) return "zones cut";
        for (int z = 0; z < zones; ++z, at += kZoneRecord) {
            const int32_t low = I32(b, at + 572), high = I32(b, at + 580);
            if (high - low != kZoneWidth)
                return "instrument " + std::to_string(i) + " zone " + std::to_string(z) + " keys " +
                       std::to_string(low) + ".." + std::to_string(high);
        }
    }
    return at == b.size() ? std::string() : "bytes after the last record";
}

Chunk ChunkOf(KSamplerVST& plugin) {
    void* data = nullptr;
    const VstInt32 size = plugin.getChunk(&data, false);
    if (size <= 0 || data == nullptr) return {};
    return Chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

class SamplerThreads : public ::testing::Test {
protected:
    void SetUp() override {
        wav = folder.File(L"tone.wav");
        ASSERT_TRUE(WriteBytes(wav, WavWriter(1, 16).Generate(20000, [](int64_t i, int) {
            return static_cast<int32_t>(i % 100 < 50 ? 9000 : -9000);
        }).Build()));
        // The project files the editor opens: two instruments of four zones,
        // and one instrument of two.
        KSamplerEngine engine;
        for (int i = 0; i < 2; ++i) {
            KInstrument& in = *engine.instruments[engine.AddInstrument(static_cast<uint8_t>(i + 1), 0)];
            for (int z = 0; z < 4; ++z) ASSERT_GE(AddZone(in, 21 + z * 12), 0);
        }
        project = folder.File(L"project.kss");
        instrument = folder.File(L"instrument.kis");
        KFileJob job;
        ASSERT_TRUE(engine.SaveFile(project.c_str(), job, false, false, -1));
        engine.DeleteInstrument(1);
        engine.instruments[0]->DeleteZone(0);
        engine.instruments[0]->DeleteZone(1);
        KFileJob instrumentJob;
        ASSERT_TRUE(engine.SaveFile(instrument.c_str(), instrumentJob, false, false, 0));

        plugin = std::make_unique<KSamplerVST>(QuietHost);
        plugin->pluginFolder = folder.Path() + L"/";
        plugin->open();
        ASSERT_TRUE(plugin->LoadProject(project.c_str(), 0, false));
        restored = ChunkOf(*plugin);
        ASSERT_EQ(Damage(restored), "");
    }

    // The host's audio thread: blocks until stop, and never a note (the
    // editor's zone moves are read by note-ons without the gate by design).
    std::thread RenderUntil(const std::atomic<bool>& stop) {
        return std::thread([this, &stop] {
            AEffect* e = plugin->getAeffect();
            Outputs out(64);
            while (!stop) e->processReplacing(e, nullptr, out.pointers, 64);
        });
    }

    // Keeps the first damage of the chunks the host got.
    static void NoteDamage(const Chunk& chunk, std::string& first) {
        const std::string damage = chunk.empty() ? "no chunk" : Damage(chunk);
        if (!damage.empty() && first.empty()) first = damage;
    }

    int AddZone(KInstrument& in, int keyLow) {
        return in.AddZone(wav.c_str(), 60, keyLow, 127, keyLow + kZoneWidth, 1, 1, nullptr, 0);
    }

    // One of the editor's commands, as its window thread gives it: each
    // finds the instrument it acts on anew, as the editor's views do.
    void EditorCommand(int n) {
        KSamplerVST& p = *plugin;
        KSamplerEngine& e = p.engine;
        switch (n % 9) {
        case 0: // Open
            p.LoadProject(project.c_str(), 0, false);
            break;
        case 1: { // New: a project with its first instrument
            KStructureEdit edit(&e.structure);
            p.NewProject();
            p.slotMap[0] = e.AddInstrument(1, 0);
            break;
        }
        case 2: // Load Instrument
            p.LoadProject(instrument.c_str(), 0, true);
            break;
        case 3: // a slot button on an empty slot
            e.AddInstrument(static_cast<uint8_t>(n % 16 + 1), 0);
            break;
        case 4: // a slot button on a full one, answered Yes
            e.DeleteInstrument(n % 3);
            break;
        case 5: { // a sample added on the zone map
            KStructureEdit edit(&e.structure);
            if (KInstrument* in = e.instruments[0]) AddZone(*in, 21 + n % 60);
            break;
        }
        case 6: { // the Delete key on a selected zone
            KStructureEdit edit(&e.structure);
            if (KInstrument* in = e.instruments[0]) in->DeleteZone(n % 4);
            break;
        }
        default: { // a zone dragged across the map
            KStructureEdit edit(&e.structure);
            KInstrument* in = e.instruments[0];
            KSampleZone* zone = in != nullptr ? in->zones[0] : nullptr;
            if (zone == nullptr) break;
            const int low = 21 + (n * 7) % 70;
            zone->keyHigh = low + kZoneWidth;
            zone->keyLow = low;
            break;
        }
        }
    }

    TempFolder folder;
    std::wstring wav, project, instrument;
    std::unique_ptr<KSamplerVST> plugin;
    Chunk restored;
};

TEST_F(SamplerThreads, TheHostsThreadSavesWholeProjectsWhileTheEditorChangesThem) {
    std::atomic<bool> stop{false};
    std::atomic<int> chunks{0};
    std::string firstDamage;
    std::thread host([&] {
        while (!stop) {
            NoteDamage(ChunkOf(*plugin), firstDamage);
            chunks.fetch_add(1);
        }
    });
    // Blocks keep coming (a load holds them).
    std::thread audio = RenderUntil(stop);
    const auto started = std::chrono::steady_clock::now();
    for (int n = 0; n < 450 || chunks.load() < 200; ++n) {
        ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(150));
        EditorCommand(n);
    }
    stop = true;
    host.join();
    audio.join();
    EXPECT_EQ(firstDamage, "");
    EXPECT_EQ(Damage(ChunkOf(*plugin)), "");
}

// The editor as the plug-in sees it: a window whose thread (the test's
// own) runs the restores handed to it, and the load's prompt, which waits
// for the test to let it go.
struct WindowHooks : KSamplerEditorHooks {
    std::thread::id window;
    std::atomic<int> posted{0};
    std::atomic<bool> inPrompt{false}, letPromptGo{true};
    std::function<void()> duringPrompt;
    void RefreshInstrumentList() override {}
    void RefreshInstrumentView() override {}
    void SelectFirstInstrument() override {}
    void ForgetProject() override {}
    void ScanSampleFolder() override {}
    void UpdateOutputMeters(float, float) override {}
    void CloseWindow() override {}
    bool OnWindowThread() override { return window == std::thread::id() || window == std::this_thread::get_id(); }
    bool PostRestore() override {
        if (window == std::thread::id()) return false;
        posted.fetch_add(1);
        return true;
    }
    void* PromptOwner() override {
        if (duringPrompt) duringPrompt();
        inPrompt = true;
        while (!letPromptGo) std::this_thread::yield();
        inPrompt = false;
        return nullptr;
    }
};

} // namespace

namespace {

// A project whose sample has gone: its load asks where the samples are.
Chunk MissingSampleChunk(const TempFolder& folder) {
    const std::wstring gone = folder.File(L"gone.wav");
    WriteBytes(gone, WavWriter(1, 16).Generate(2000, [](int64_t i, int) { return static_cast<int32_t>(i * 7); }).Build());
    Chunk bytes;
    {
        KSamplerEngine engine;
        KInstrument& in = *engine.instruments[engine.AddInstrument(3, 0)];
        EXPECT_GE(in.AddZone(gone.c_str(), 60, 40, 127, 40 + kZoneWidth, 1, 1, nullptr, 0), 0);
        std::vector<uint8_t> buffer(static_cast<size_t>(engine.StateSize()));
        KFileJob job;
        EXPECT_EQ(engine.SaveState(buffer.data(), static_cast<int64_t>(buffer.size()), job),
                  static_cast<int64_t>(buffer.size()));
        bytes = buffer;
    }
    RemoveFile(gone.c_str());
    return bytes;
}

} // namespace

// While a load waits for the user in its "Can not find samples" prompt, it
// holds the project; a host's autosave thread asking for the chunk then gets
// at once the project as it was before the load began (a restore: the
// project it brings), and so does a call from the prompt's own message loop.
TEST_F(SamplerThreads, AChunkAskedForDuringALoadsPromptIsTheProjectBeforeItWithoutWaiting) {
    const Chunk missing = MissingSampleChunk(folder);
    const std::wstring missingFile = folder.File(L"missing.kss");
    ASSERT_TRUE(WriteBytes(missingFile, missing));
    WindowHooks hooks;
    plugin->editorHooks = &hooks;
    struct Case {
        const char* what;
        std::function<bool()> load;
        const Chunk* during;
    };
    const Case cases[] = {
        {"Open", [&] { return plugin->LoadProject(missingFile.c_str(), 0, false); }, &restored},
        {"a restore", [&] {
             Chunk copy = missing;
             return plugin->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false) == 1;
         }, &missing},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(plugin->LoadProject(project.c_str(), 0, false));
        ASSERT_EQ(ChunkOf(*plugin), restored);
        Chunk fromThePrompt;
        hooks.duringPrompt = [&] { fromThePrompt = ChunkOf(*plugin); };
        hooks.letPromptGo = false;
        std::atomic<bool> loaded{false};
#ifdef _WIN32
        // The system's folder picker comes after the hooks: cancelled, as a
        // user who has no other folder would.
        std::thread user([] {
            if (HWND picker = WaitForDialogWithChild(L"SysTreeView32", 20000))
                ::PostMessageW(picker, WM_COMMAND, IDCANCEL, 0);
        });
#endif
        std::thread window([&] { loaded = c.load(); });
        while (!hooks.inPrompt) std::this_thread::yield();
        const auto asked = std::chrono::steady_clock::now();
        const Chunk fromTheHost = ChunkOf(*plugin);
        const auto waited = std::chrono::steady_clock::now() - asked;
        hooks.letPromptGo = true;
        window.join();
#ifdef _WIN32
        user.join();
#endif
        EXPECT_TRUE(loaded) << c.what;
        EXPECT_EQ(fromTheHost, *c.during) << c.what << ": the host's thread";
        EXPECT_EQ(fromThePrompt, *c.during) << c.what << ": from the prompt's message loop";
        EXPECT_LT(waited, std::chrono::seconds(5)) << c.what << ": the host's thread waited for the user";
        // Afterwards the project loaded, its missing zone kept for when its
        // sample is back.
        const Chunk after = ChunkOf(*plugin);
        EXPECT_EQ(Damage(after), "") << c.what;
        EXPECT_EQ(after.size(), kHeader + kInfo + kInstrumentRecord + kZoneRecord) << c.what;
    }
    hooks.duringPrompt = nullptr;
    plugin->editorHooks = nullptr;
}

// The host restores on its own thread while the editor's window is open:
// the restore is handed to the window's thread, which runs it between its
// own commands, so no command meets a project freed under it. Meanwhile
// the host gets the project it restored.
TEST_F(SamplerThreads, RestoresFromTheHostsThreadRunBetweenTheEditorsCommands) {
    WindowHooks hooks;
    hooks.window = std::this_thread::get_id();
    plugin->editorHooks = &hooks;
    const Chunk other = [&] {
        KSamplerEngine engine;
        for (int i = 0; i < 3; ++i) {
            KInstrument& in = *engine.instruments[engine.AddInstrument(static_cast<uint8_t>(i + 5), 1)];
            for (int z = 0; z < 2; ++z) EXPECT_GE(AddZone(in, 30 + z * 20), 0);
        }
        std::vector<uint8_t> buffer(static_cast<size_t>(engine.StateSize()));
        KFileJob job;
        engine.SaveState(buffer.data(), static_cast<int64_t>(buffer.size()), job);
        return buffer;
    }();
    std::atomic<bool> stop{false};
    std::atomic<int> restores{0}, refused{0};
    std::string firstDamage;
    std::thread host([&] {
        for (int round = 0; !stop; ++round) {
            Chunk bring = round % 2 == 0 ? other : restored;
            if (plugin->setChunk(bring.data(), static_cast<VstInt32>(bring.size()), false) != 1) refused.fetch_add(1);
            // Until the window runs it, or after, the project is the one
            // restored, unless the editor changed it since.
            NoteDamage(ChunkOf(*plugin), firstDamage);
            restores.fetch_add(1);
        }
    });
    std::thread audio = RenderUntil(stop);
    const auto started = std::chrono::steady_clock::now();
    int ran = 0;
    for (int n = 0; n < 90 || restores.load() < 30; ++n) {
        ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(150));
        EditorCommand(n);
        // The window's message loop: a posted restore comes between commands.
        if (hooks.posted.load() > 0) {
            hooks.posted.fetch_sub(1);
            EXPECT_TRUE(plugin->RestorePending());
            ++ran;
        }
    }
    stop = true;
    host.join();
    audio.join();
    while (hooks.posted.load() > 0) {
        hooks.posted.fetch_sub(1);
        plugin->RestorePending();
    }
    EXPECT_GT(ran, 0);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(firstDamage, "");
    // The last restore is what the plug-in holds now.
    const Chunk last = ChunkOf(*plugin);
    EXPECT_TRUE(last == other || last == restored);
    plugin->editorHooks = nullptr;
}
