// A mouse gesture that the host's restore meets in its middle (the button
// pressed on one project, the restore, then the drag and the release) ends
// there: the project restored is left exactly as restored, byte for byte.
// Each gesture would otherwise carry what it read at its press (a knob's
// value, a zone's keys, the digit's number, the sample dragged) into the
// project restored.
#include "EditorRig.h"

#include "MessageBoxAnswerer.h"
#include "ProjectChunk.h"
#include "WavWriter.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// One gesture: where the button goes down, and the path of the drag after
// the restore (the release comes at its end).
struct Gesture {
    const char* name;
    POINT press;
    std::vector<POINT> drag;
    // Before the press (a hover that arms the zone map's edge).
    std::vector<POINT> approach;
    // Begun on the project it acts on, it changes that project (the list's
    // scroll fader only scrolls).
    bool edits;
};

void PrintTo(const Gesture& g, std::ostream* out) { *out << g.name; }

// The zone map's right edge of a zone whose last key is `key`: its two
// inner pixels.
constexpr int RightEdgeX(int key) { return kMapLeft + (key - 20) * 7 - 2; }

const Gesture kGestures[] = {
    {"VolumeKnob", {489, 76}, {{489, 66}, {489, 46}}, {}, true},
    {"SampleScrollFader", {800, 360}, {{800, 420}, {800, 480}}, {}, false},
    {"RootKeyDigit", {257, 356}, {{257, 336}, {257, 306}}, {}, true},
    {"ZoneMapDrag", {KeyX(35), VelocityY(100)}, {{KeyX(40), VelocityY(100)}, {KeyX(45), VelocityY(100)}}, {}, true},
    {"ZoneMapResize", {RightEdgeX(39), VelocityY(100)}, {{RightEdgeX(39) + 14, VelocityY(100)}, {RightEdgeX(39) + 35, VelocityY(100)}},
     {{RightEdgeX(39) - 3, VelocityY(100)}, {RightEdgeX(39), VelocityY(100)}}, true},
    {"SampleListDrop", {kListX, RowY(0)}, {{400, 250}, {KeyX(70), 200}}, {}, true},
};

class GestureRestore : public SamplerEditor, public ::testing::WithParamInterface<Gesture> {
protected:
    // The project the gesture begins on: zone 0 on keys 30..39, root 60,
    // the volume at 30 %, a sample folder with a WAV in it.
    std::vector<uint8_t> ProjectA() {
        KSamplerEngine engine;
        KInstrument& in = *engine.instruments[engine.AddInstrument(1, 0)];
        in.volume = 0.3;
        EXPECT_EQ(in.AddZone(wav.c_str(), 60, 30, 127, 39, 1, 1, nullptr, 0), 0);
        CopyWide(engine.sampleFolder, wavs.Path().c_str());
        return ChunkOf(engine, folder);
    }
    // The project restored: elsewhere, with other values.
    std::vector<uint8_t> ProjectB() {
        KSamplerEngine engine;
        KInstrument& in = *engine.instruments[engine.AddInstrument(2, 0)];
        in.volume = 0.8;
        EXPECT_EQ(in.AddZone(wav.c_str(), 72, 36, 127, 45, 1, 1, nullptr, 0), 0);
        EXPECT_EQ(in.AddZone(wav.c_str(), 50, 60, 127, 69, 1, 1, nullptr, 0), 1);
        CopyWide(engine.sampleFolder, wavs.Path().c_str());
        return ChunkOf(engine, folder);
    }

    TempFolder wavs;
    std::wstring wav = SquareWav(wavs);
};

// The gesture under the mouse; `between` runs once the button is down.
void Perform(HWND panel, const Gesture& g, const std::function<void()>& between) {
    for (const POINT& p : g.approach) {
        input::MoveTo(panel, p.x, p.y);
        PumpFor(20);
    }
    input::MoveTo(panel, g.press.x, g.press.y);
    input::LeftDown();
    PumpFor(50);
    between();
    for (const POINT& p : g.drag) {
        input::MoveTo(panel, p.x, p.y);
        PumpFor(30);
    }
    input::LeftUp();
    PumpFor(200);
    input::ForgetClicks();
}

TEST_P(GestureRestore, TheRestoredProjectStaysAsRestored) {
    const Gesture& g = GetParam();
    Restore(ProjectA());
    HWND panel = OpenEditor();
    ASSERT_NE(panel, nullptr);
    PumpFor(100);
    MessageBoxAnswerer messages(L"Korvo Sampler");
    std::vector<uint8_t> restored;
    Perform(panel, g, [&] {
        // The host restores another project: a song opened, an undo.
        Restore(ProjectB());
        restored = GetChunk(host);
        PumpFor(50);
    });
    ASSERT_FALSE(restored.empty());
    const std::vector<uint8_t> after = GetChunk(host);
    EXPECT_TRUE(after == restored) << g.name << ": the gesture wrote into the project restored";
    LoadedChunk expected, now;
    Load(restored, folder, expected);
    Load(after, folder, now);
    EXPECT_EQ(ChangedFields(expected, now), std::vector<std::string>{});
    EXPECT_EQ(messages.Texts(), std::vector<std::wstring>{});

    // The editor goes on working on the project restored: the same gesture
    // begun on it is taken. (Zone 0 of the restored project lies where zone
    // 0 of the first did.)
    if (std::string(g.name).rfind("ZoneMap", 0) == 0) {
        Restore(ProjectA());
        PumpFor(50);
    }
    const std::vector<uint8_t> before = GetChunk(host);
    Perform(panel, g, [] {});
    if (g.edits) {
        EXPECT_FALSE(GetChunk(host) == before) << g.name << ": a gesture on the project shown is taken";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryGesture, GestureRestore, ::testing::ValuesIn(kGestures),
                         [](const ::testing::TestParamInfo<Gesture>& info) { return std::string(info.param.name); });

} // namespace
