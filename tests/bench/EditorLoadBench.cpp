// Each plug-in's editor open while the host renders 512-frame blocks as fast
// as it can and sends notes (an export with the editor shown): blocks per
// second, the window's paints per second and their cost, the longest loop
// that drains its messages, the longest wait of a posted message, and the
// audio thread's window-system calls. Not a test: run it from a Windows
// tree (tools/bench.sh).
#include "EditorUnderLoad.h"
#include "PlayerSet.h"
#include "PluginHost.h"
#include "ProjectChunk.h"
#include "TempFolder.h"
#include "WindowRig.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kSeconds = 5.0;

// One instrument on all channels, a zone looped past its preload so that
// the voices stream and the disk light works.
void AddStreamedInstrument(KSamplerEngine& engine, const std::wstring& wav) {
    KInstrument& in = *engine.instruments[engine.AddInstrument(0, 0)];
    if (in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0) != 0) return;
    in.zones[0]->loopMode = kLoop;
    in.zones[0]->loopStart = 1000;
    in.zones[0]->loopEnd = 190000;
}

void Report(const char* name, const EditorLoad& load) {
    std::printf("%-8s %7.0f blocks/s  %5.1f paints/s of %5.1f ms  longest drain %6.0f ms%s  answers in %4.1f ms,"
                " longest %4.0f ms  audio-thread window calls %d\n",
                name, load.BlocksPerSecond(), load.PaintsPerSecond(), load.PaintMs(), load.longestDrainMs,
                load.drained ? "" : " (no end)", load.MeanAnswerMs(), load.longestAnswerMs, load.audioWindowCalls);
}

EditorLoad Run(PluginHost& host, int width, int height) {
    HostWindow window(width, height);
    host.Open(44100.0f, 512);
    host.Dispatch(effEditOpen, 0, 0, window.hwnd());
    PumpMessages();
    const EditorLoad load = RunEditorUnderLoad(host, {kSeconds, 512, 10.0, 0});
    host.Dispatch(effEditClose);
    PumpMessages();
    return load;
}

} // namespace

int main() {
    GdiplusSession gdi;
    TempFolder folder;
    const std::wstring wav = folder.File(L"long.wav");
    if (!WriteLongSquareWav(wav)) return 1;

    {
        KSamplerEngine engine;
        AddStreamedInstrument(engine, wav);
        const std::vector<uint8_t> chunk = ChunkOf(engine, folder);
        PluginHost host(WinePath(KORVO_SAMPLER_DLL));
        if (host.effect() == nullptr) return 1;
        host.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), const_cast<uint8_t*>(chunk.data()));
        Report("sampler", Run(host, 820, 610));
    }
    {
        KSamplerEngine engine;
        std::memcpy(engine.uniqueId, "BnCh", 4);
        CopyWide(engine.libraryName, L"Bench");
        AddStreamedInstrument(engine, wav);
        PlayerSet set;
        if (!MakePlayerSet(engine, folder.Path(), WinePath(KORVO_PLAYER_LIBRARY), set)) return 1;
        PluginHost host(set.library);
        if (host.effect() == nullptr) return 1;
        Report("player", Run(host, 593, 242));
    }
    return 0;
}
