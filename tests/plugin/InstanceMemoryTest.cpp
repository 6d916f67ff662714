// Both built libraries as hosts use them all the time (plug-in scans, undo,
// duplicated tracks, project reloads): instance after instance in one
// process, each made, given a project, played and closed. After a warm-up
// the process's committed private memory stays flat.
#include "Engine.h"
#include "PlayerSet.h"
#include "PluginHost.h"
#include "ProjectChunk.h"
#include "TempFolder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr int kWarmUp = 50;
constexpr int kMeasured = 250;
// Generous: the sampler lost about 228 KB an instance.
constexpr double kMostBytesPerCycle = 20 * 1024;

// Committed private memory of the process: heaps, stacks, locked buffers.
size_t CommittedPrivateBytes() {
    size_t total = 0;
    MEMORY_BASIC_INFORMATION m;
    for (const char* at = nullptr; ::VirtualQuery(at, &m, sizeof m) == sizeof m;) {
        if (m.State == MEM_COMMIT && m.Type == MEM_PRIVATE) total += m.RegionSize;
        const char* next = static_cast<const char*>(m.BaseAddress) + m.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// Three instruments, each over a looped stereo WAV of 0.7 s.
void AddLoopedInstruments(KSamplerEngine& engine, const TempFolder& folder) {
    for (int i = 0; i < 3; ++i) {
        const std::wstring wav = folder.File(L"loop" + std::to_wstring(i) + L".wav");
        ASSERT_TRUE(WriteBytes(wav, WavWriter(2, 16).Generate(30870, [i](int64_t f, int) {
            return static_cast<int32_t>(8000.0 * std::sin(0.02 * (i + 1) * static_cast<double>(f)));
        }).Smpl(60, {{1000, 30000}}).Build()));
        KInstrument& in = *engine.instruments[engine.AddInstrument(static_cast<uint8_t>(i + 1), 0)];
        ASSERT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
        KSampleZone& z = *in.zones[0];
        z.loopMode = kLoop;
        z.loopStart = 1000;
        z.loopEnd = 30000;
    }
}

// One host's life: made, opened, given its project (when there is one),
// four blocks with a note, closed.
void Cycle(const std::wstring& library, const std::vector<uint8_t>& chunk) {
    PluginHost host(library);
    ASSERT_NE(host.effect(), nullptr);
    host.Open(44100.0f, 512);
    if (!chunk.empty()) {
        ASSERT_EQ(host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()),
                                const_cast<uint8_t*>(chunk.data())),
                  1);
    }
    host.SendMidi({{0x90, 60, 100, 0}, {0x91, 60, 100, 0}, {0x92, 60, 100, 0}});
    for (int b = 0; b < 4; ++b) host.Render(512);
    host.Close();
}

void ExpectFlat(const char* what, const std::function<void()>& cycle) {
    for (int i = 0; i < kWarmUp; ++i) cycle();
    const size_t before = CommittedPrivateBytes();
    for (int i = 0; i < kMeasured; ++i) cycle();
    const size_t after = CommittedPrivateBytes();
    const double perCycle = (static_cast<double>(after) - static_cast<double>(before)) / kMeasured;
    std::printf("%s: %.0f bytes a cycle over %d cycles (%zu KB committed after)\n", what, perCycle, kMeasured,
                after / 1024);
    EXPECT_LT(perCycle, kMostBytesPerCycle) << what;
}

TEST(InstanceMemory, TheSamplerStaysFlatOverInstances) {
    TempFolder folder;
    std::vector<uint8_t> chunk;
    {
        KSamplerEngine engine;
        AddLoopedInstruments(engine, folder);
        chunk = ChunkOf(engine, folder);
    }
    ASSERT_FALSE(chunk.empty());
    const std::wstring library = WinePath(KORVO_SAMPLER_DLL);
    // Loaded the whole time, as a host keeps it: only instances come and go.
    HMODULE kept = ::LoadLibraryW(library.c_str());
    ASSERT_NE(kept, nullptr);
    ExpectFlat("sampler", [&] { Cycle(library, chunk); });
    ::FreeLibrary(kept);
}

TEST(InstanceMemory, ThePlayerStaysFlatOverInstances) {
    TempFolder folder;
    const std::wstring libs = folder.Path() + L"\\Libs";
    ASSERT_TRUE(CreateFolder(libs.c_str()));
    PlayerSet set;
    {
        KSamplerEngine engine;
        CopyWide(engine.libraryName, L"Loops");
        std::memcpy(engine.uniqueId, "LpLp", 5);
        AddLoopedInstruments(engine, folder);
        ASSERT_TRUE(MakePlayerSet(engine, libs, WinePath(KORVO_PLAYER_LIBRARY), set));
    }
    HMODULE kept = ::LoadLibraryW(set.library.c_str());
    ASSERT_NE(kept, nullptr);
    // The player loads its own bank when it is made.
    ExpectFlat("player", [&] { Cycle(set.library, {}); });
    ::FreeLibrary(kept);
}

} // namespace
