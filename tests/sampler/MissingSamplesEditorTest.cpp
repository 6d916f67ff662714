// Zones whose samples are missing, in the real library's editor: red on the
// zone map, the instrument's row marked, left as they were by the map's
// gestures and the zone's controls, and deleted all together, once asked,
// by a right double click on one of them.
#include "EditorRig.h"

#include "DialogFinder.h"
#include "MessageBoxAnswerer.h"
#include "ProjectChunk.h"
#include "WavWriter.h"

#include <thread>
#include <vector>

namespace {

struct Zone {
    int keyLow, keyHigh, layer;
    bool missing;
    bool operator==(const Zone& o) const {
        return keyLow == o.keyLow && keyHigh == o.keyHigh && layer == o.layer && missing == o.missing;
    }
};

std::ostream& operator<<(std::ostream& os, const Zone& z) {
    return os << "{keys " << z.keyLow << ".." << z.keyHigh << " layer " << z.layer << (z.missing ? " missing}" : "}");
}

std::vector<Zone> ZonesOf(const LoadedChunk& chunk) {
    std::vector<Zone> zones;
    const KInstrument* in = chunk.engine.instruments[0];
    if (in == nullptr) return zones;
    for (const KSampleZone* z : in->zones)
        if (z != nullptr) zones.push_back({z->keyLow, z->keyHigh, z->layer, z->IsMissing()});
    return zones;
}

// The instrument list's first row.
constexpr RECT kFirstRow = {677, 72, 800, 87};
// A point inside a zone of the map (keys low..high, velocities 1..127).
POINT Inside(int keyLow, int keyHigh) { return {KeyX((keyLow + keyHigh) / 2), VelocityY(90)}; }

bool Reddish(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > (rgb & 0xFF) + 60; }
bool Bluish(uint32_t rgb) { return (rgb & 0xFF) > ((rgb >> 16) & 0xFF) + 40; }

class MissingSamplesEditor : public SamplerEditor {
protected:
    // "Piano" with zones over a square wave on keys 40..50 and 80..85, and
    // over gone.wav on keys 60..64 and 70..74 and, on layer 2, 60..64.
    // gone.wav is deleted before the project is restored, and the prompt for
    // its folder is cancelled. The editor opens.
    HWND Show() {
        const std::wstring wav = SquareWav(folder), gone = folder.File(L"gone.wav");
        EXPECT_TRUE(WriteBytes(gone, WavWriter(1, 16).Generate(3000, [](int64_t i, int) {
            return static_cast<int32_t>(i % 60 < 30 ? 9000 : -9000);
        }).Build()));
        std::vector<uint8_t> chunk;
        {
            KSamplerEngine engine;
            KInstrument& in = *engine.instruments[engine.AddInstrument(1, 0)];
            CopyWide(in.name, L"Piano");
            for (const Zone& z : kZones)
                EXPECT_GE(in.AddZone(z.missing ? gone.c_str() : wav.c_str(), 60, z.keyLow, 127, z.keyHigh, 1, z.layer,
                                     nullptr, 0),
                          0);
            chunk = ChunkOf(engine, folder);
        }
        EXPECT_TRUE(::DeleteFileW(gone.c_str()));
        std::thread user([] {
            if (HWND prompt = WaitForDialogWithChild(L"SysTreeView32", 10000))
                ::PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
        });
        Restore(chunk);
        user.join();
        HWND panel = OpenEditor();
        PumpFor(50);
        return panel;
    }
    std::vector<Zone> Stored() {
        LoadedChunk now;
        ReadBack(now);
        return ZonesOf(now);
    }

    static inline const std::vector<Zone> kZones = {
        {40, 50, 1, false}, {60, 64, 1, true}, {70, 74, 1, true}, {60, 64, 2, true}, {80, 85, 1, false}};
};

TEST_F(MissingSamplesEditor, AreRedOnTheMapAndNoGestureEditsThem) {
    HWND panel = Show();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(Stored(), kZones) << "the zones whose sample is missing are kept";
    LoadedChunk before;
    ReadBack(before);

    // Selected, the zone's name reads "gone (missing)".
    const POINT missing = Inside(60, 64);
    input::Click(panel, missing.x, missing.y);
    PumpFor(30);
    const Capture shot = CaptureWindow(panel);
    SaveScreenshot(panel, L"sampler-editor-missing-samples");
    const POINT other = Inside(70, 74), present = Inside(80, 85);
    EXPECT_TRUE(Reddish(shot.Rgb(other.x, other.y))) << std::hex << shot.Rgb(other.x, other.y);
    EXPECT_TRUE(Reddish(shot.Rgb(missing.x, missing.y))) << std::hex << shot.Rgb(missing.x, missing.y);
    EXPECT_TRUE(Bluish(shot.Rgb(present.x, present.y))) << std::hex << shot.Rgb(present.x, present.y);

    // A drag, the wheel and a right click on the strip (the root key).
    input::MoveTo(panel, missing.x, missing.y);
    input::LeftDown();
    input::MoveTo(panel, missing.x + 30, missing.y - 20);
    input::LeftUp();
    input::ForgetClicks();
    input::Click(panel, missing.x, missing.y);
    input::Wheel(120);
    input::MoveTo(panel, KeyX(30), kStripY);
    input::RightDown();
    input::RightUp();
    input::ForgetClicks();
    PumpFor(30);
    LoadedChunk after;
    ReadBack(after);
    EXPECT_EQ(ChangedFields(before, after), std::vector<std::string>{});
    EXPECT_EQ(ZonesOf(after), kZones);
}

TEST_F(MissingSamplesEditor, ARightDoubleClickOnOneDeletesEveryMissingZoneOfTheInstrumentOnceAsked) {
    HWND panel = Show();
    ASSERT_NE(panel, nullptr);
    const std::vector<uint32_t> markedRow = Shown(panel, kFirstRow);
    const POINT missing = Inside(70, 74);
    {
        MessageBoxAnswerer no(L"Korvo Sampler", IDNO);
        input::RightDoubleClick(panel, missing.x, missing.y);
        input::ForgetClicks();
        PumpFor(30);
        EXPECT_EQ(no.Texts(),
                  std::vector<std::wstring>{L"Are you sure to delete the 3 missing samples of this instrument?"});
    }
    EXPECT_EQ(Stored(), kZones) << "No deletes nothing";

    {
        MessageBoxAnswerer yes(L"Korvo Sampler", IDYES);
        input::RightDoubleClick(panel, missing.x, missing.y);
        input::ForgetClicks();
        PumpFor(30);
        EXPECT_EQ(yes.Texts().size(), 1u);
    }
    EXPECT_EQ(Stored(), (std::vector<Zone>{{40, 50, 1, false}, {80, 85, 1, false}})) << "the other layer's too";
    EXPECT_NE(Shown(panel, kFirstRow), markedRow) << "the row is no longer marked";
    SaveScreenshot(panel, L"sampler-editor-missing-samples-deleted");
}

// As for any zone.
TEST_F(MissingSamplesEditor, TheDeleteKeyDeletesTheSelectedMissingZoneOnly) {
    HWND panel = Show();
    ASSERT_NE(panel, nullptr);
    const POINT missing = Inside(60, 64);
    input::Click(panel, missing.x, missing.y);
    input::Key(VK_DELETE);
    PumpFor(30);
    EXPECT_EQ(Stored(),
              (std::vector<Zone>{{40, 50, 1, false}, {70, 74, 1, true}, {60, 64, 2, true}, {80, 85, 1, false}}));
}

} // namespace
