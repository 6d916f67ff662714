// The player's editor made inside the test program, its widgets read
// directly: the faders' MIDI bytes, the display's following of what the
// engine dispatches, the instrument walk, the writes of moved controls into
// the instrument and its zones, the digit strip's glyphs, the skin by UI
// style, and the light's timer handed to the window's thread.
#include "EditorRig.h"
#include "PlayerSkinNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace {

// Drives the player's editor inside the test program through a fixture that builds a library with
// the rig, exports it, loads it into a player with its editor, and puts a MIDI recorder on the
// player. Each test adds instruments to the rig first, then calls Make or MakeOne, then reads the
// editor's widgets and the engine's fields directly. MIDI either comes in through Send, which goes
// through the player's AEffect, or leaves the editor and is collected by recorder->Render. Render
// also processes one block, which is when the engine dispatches what it received. The window tests
// open a HostWindow and pump its messages, because the display tick, the light's timer and the
// input all run on the window's thread.
class PlayerGUITest : public ::testing::Test {
protected:
    // The library made so far, exported and played with its editor.
    KPlayerGUI& Make() {
        // Whatever the rig holds at this moment goes into the set, so every AddInstrument must
        // come before this call; calling Make again replaces the set, the player and the recorder.
        set = rig.MakeSet();
        player = PlayerWithEditor(set.library);
        // The recorder is built after the player it wraps, and the tests reset it before the
        // player so it never outlives it.
        recorder = std::make_unique<MidiRecorder>(*player);
        return EditorOf(*player);
    }
    // A library of one instrument on `channel` with one zone on layer 1.
    KPlayerGUI& MakeOne(uint8_t channel) {
        // Channel, output pair 0, one zone on layer 1, and a generated wave file.
        rig.AddInstrument(channel, 0, {1}, rig.Wav(L"one.wav"));
        return Make();
    }
    // Status and two data bytes go straight to the plugin's AEffect, as a host would send them.
    void Send(uint8_t status, uint8_t d1, uint8_t d2) { SendMidi(player->getAeffect(), status, d1, d2); }

    // Held for the fixture's whole life, because the editor's bitmaps and the glyph captures below
    // need GDI+ running.
    GdiplusSession gdi;
    PlayerRig rig;
    PlayerSet set;
    std::unique_ptr<KPlayerVST> player;
    std::unique_ptr<MidiRecorder> recorder;
};

TEST_F(PlayerGUITest, TheFadersSendOnTheInstrumentsChannel) {
    KPlayerGUI& gui = MakeOne(0);
    KInstrument& in = *player->engine.instruments[0];
    // A fader value times 163.84 gives the 14-bit bend: 50 gives 8192, which splits into the bytes
    // 0x00 and 0x40, and 100 gives 16384, which the expected bytes split as 0x00 and 0x80. Channel
    // n goes out as status low nibble n-1, and channel 0 (omni) goes out on the nibble 0xF.
    // Modulation 100 gives 127 and 50 gives 63.
    const struct {
        uint8_t channel;
        float pitch;
        Message bend;
        float modulation;
        Message wheel;
    } cases[] = {
        {0, 50.0f, {0xEF, 0x00, 0x40}, 100.0f, {0xBF, 1, 127}},
        {0, 100.0f, {0xEF, 0x00, 0x80}, 0.0f, {0xBF, 1, 0}},
        {3, 0.0f, {0xE2, 0x00, 0x00}, 50.0f, {0xB2, 1, 63}},
        // 200 = 0xC8: the low byte keeps its top bit, the high byte holds it too.
        {16, 200.0f / 163.84f + 0.0001f, {0xEF, 0xC8, 0x01}, 1.0f, {0xBF, 1, 1}},
    };
    for (const auto& c : cases) {
        // The channel is read when each message is sent, so changing the field between cases is
        // enough and no refresh is needed.
        in.midiChannel = c.channel;
        gui.pitchFader.SetValue(c.pitch);
        gui.modulationFader.SetValue(c.modulation);
        gui.SendPitchBend();
        gui.SendModWheel();
        // Render both collects what the two sends produced and clears it, so each case sees only
        // its own pair of messages.
        EXPECT_EQ(recorder->Render(), (Messages{c.bend, c.wheel})) << int{c.channel} << " " << c.pitch;
    }
}

TEST_F(PlayerGUITest, ReleasingThePitchFaderSendsItsBendThenTheCentre) {
    KPlayerGUI& gui = MakeOne(1);
    HostWindow window(KPlayerGUI::kWidth, KPlayerGUI::kHeight);
    ASSERT_EQ(gui.open(window.hwnd()), 1);
    // The panel's own window takes the mouse; the coordinates below are relative to it, with the
    // thumb 17 pixels below the top of the track at 191.
    HWND panel = gui.panel.window;
    // From the thumb (at the centre) to the top of the track.
    input::MoveTo(panel, 15 + 5, 191 + 17 + 3);
    input::LeftDown();
    // Steps of 4 pixels upward, each of which produces a bend, until the pointer passes the top of
    // the track.
    for (int y = 191 + 17 + 3; y >= 191; y -= 4) input::MoveTo(panel, 20, y);
    const Messages dragged = recorder->Render();
    ASSERT_FALSE(dragged.empty());
    // One bend per step, rising from the centre to the top.
    int last = 8192;
    for (const Message& m : dragged) {
        ASSERT_EQ(m.size(), 3u);
        EXPECT_EQ(m[0], 0xE0) << "only bends on channel 1";
        // Rebuilds the 14-bit value as low seven bits plus high byte times 128, so bytes 0x00 and
        // 0x80 give 16384.
        const int bend = m[1] | m[2] << 7;
        EXPECT_GE(bend, last) << "rising";
        last = bend;
    }
    EXPECT_EQ(dragged.back(), (Message{0xE0, 0x00, 0x80})) << "at the top";
    // Letting go repeats the last bend, then sends the centre bytes 0x00 and 0x40, and leaves the
    // fader value back at 50.
    input::LeftUp();
    // The release sends the bend it was let go at, then the centre.
    EXPECT_EQ(recorder->Render(), (Messages{{0xE0, 0x00, 0x80}, {0xE0, 0x00, 0x40}}));
    EXPECT_EQ(gui.pitchFader.GetValue(), 50.0f);
    input::MoveTo(panel, 20, 200);
    // One wheel notch of 120 over the fader; the fader ignores it, so nothing is sent.
    input::Wheel(120);
    EXPECT_EQ(recorder->Render(), Messages{}) << "the wheel does not move it";
    gui.close();
}

TEST_F(PlayerGUITest, TheDisplayFollowsWhatTheEngineDispatches) {
    KPlayerGUI& gui = MakeOne(3);
    KInstrument& in = *player->engine.instruments[0];
    struct Case {
        const char* what;
        std::function<void()> before;
        std::vector<Message> sent;
        std::function<bool()> shown;
    };
    // Each case runs before(), sends its messages, renders a block, then runs the display tick and
    // checks shown(); the cases share one instrument on channel 3, so a key held in one case is
    // still held in the next (note 64 carries over into the controller 123 cases).
    const Case cases[] = {
        {"controller 7 at 64 sets the volume knob to 50", [] {}, {{0xB2, 7, 64}},
         [&] { return gui.volumeKnob.GetValue() == 50.0f; }},
        {"controller 7 at 0 leaves it", [&] { gui.volumeKnob.SetValueSilently(80.0f); }, {{0xB2, 7, 0}},
         [&] { return gui.volumeKnob.GetValue() == 80.0f; }},
        {"pan from 10 and from 8", [] {}, {{0xB2, 10, 32}},
         [&] { return gui.panKnob.GetValue() == 25.0f; }},
        {"balance", [] {}, {{0xB2, 8, 96}}, [&] { return gui.panKnob.GetValue() == 75.0f; }},
        {"send", [] {}, {{0xB2, 91, 16}}, [&] { return gui.sendKnob.GetValue() == 12.5f; }},
        {"modulation", [] {}, {{0xB2, 1, 127}}, [&] { return gui.modulationFader.thumbTop == 0; }},
        {"controllers off: no knob moves",
         [&] {
             in.midiControllersOn = 0;
             gui.volumeKnob.SetValueSilently(80.0f);
             gui.panKnob.SetValueSilently(30.0f);
             gui.sendKnob.SetValueSilently(10.0f);
             gui.modulationFader.SetValueSilently(0.0f);
         },
         {{0xB2, 7, 32}, {0xB2, 10, 100}, {0xB2, 8, 100}, {0xB2, 91, 64}, {0xB2, 1, 127}},
         [&] {
             return gui.volumeKnob.GetValue() == 80.0f && gui.panKnob.GetValue() == 30.0f &&
                    gui.sendKnob.GetValue() == 10.0f && gui.modulationFader.GetValue() == 0.0f;
         }},
        {"a note-on holds its key", [] {}, {{0x92, 60, 100}}, [&] { return gui.keyboard.IsHeld(60); }},
        {"velocity 0 releases it", [] {}, {{0x92, 60, 0}}, [&] { return !gui.keyboard.IsHeld(60); }},
        {"a note-off releases", [] {}, {{0x92, 61, 9}, {0x82, 61, 9}}, [&] { return !gui.keyboard.IsHeld(61); }},
        {"another channel is not shown", [] {}, {{0x90, 62, 100}}, [&] { return !gui.keyboard.IsHeld(62); }},
        {"keys off the keyboard", [] {}, {{0x92, 23, 100}, {0x92, 98, 100}},
         [&] { return !gui.keyboard.IsHeld(23) && !gui.keyboard.IsHeld(98); }},
        {"the pedal let go leaves a held key", [] {}, {{0x92, 64, 100}, {0xB2, 64, 0}},
         [&] { return gui.keyboard.IsHeld(64); }},
        {"controller 123 at 0 leaves the keys", [] {}, {{0xB2, 123, 0}}, [&] { return gui.keyboard.IsHeld(64); }},
        {"controller 123 clears them", [] {}, {{0xB2, 123, 5}}, [&] { return !gui.keyboard.IsHeld(64); }},
        {"controller 120 too, controllers on or off", [&] { in.midiControllersOn = 0; },
         {{0x92, 70, 100}, {0xB2, 120, 1}}, [&] { return !gui.keyboard.IsHeld(70); }},
        {"the bend moves the pitch fader", [] {}, {{0xE2, 0x7F, 0x7F}},
         [&] { return gui.pitchFader.thumbTop == 0; }},
        {"to the centre", [] {}, {{0xE2, 0x00, 0x40}}, [&] { return gui.pitchFader.thumbTop == 17; }},
        {"and to the bottom", [] {}, {{0xE2, 0x00, 0x00}}, [&] { return gui.pitchFader.thumbTop == 34; }},
        {"a key switch shows its layer", [&] { in.keySwitchOn = 1; }, {{0x92, 26, 100}},
         [&] { return gui.layerDigit.GetValue() == 3.0f && in.currentLayer == 3; }},
    };
    for (const Case& c : cases) {
        // Both switches are reset before each case, so a case that turns one off affects only
        // itself.
        in.midiControllersOn = 1;
        in.keySwitchOn = 0;
        c.before();
        for (const Message& m : c.sent) Send(m[0], m[1], m[2]);
        // The engine dispatches the messages during this block; the widgets change only on the
        // ShowRecord call after it.
        recorder->Render();
        gui.ShowRecord(); // the window's display tick
        EXPECT_TRUE(c.shown()) << c.what;
    }
}

// Panic is the engine's: it lets go of a held sustain pedal too, so a note
// after it ends with its note-off as with the pedal up.
TEST_F(PlayerGUITest, PanicLiftsTheSustainPedal) {
    // Ten seconds of sound at 44100 frames a second, so the note would still be sounding after the
    // one-second renders if it were not cut.
    rig.AddInstrument(0, 0, {1}, rig.Wav(L"long.wav", 10 * 44100)).sustainPedalOn = 1;
    KPlayerGUI& gui = Make();
    ASSERT_EQ(player->engine.instruments[0]->sustainPedalOn, 1);
    // The peak of the last block after `seconds` of rendering.
    auto render = [&](double seconds) {
        float peak = 0.0f;
        for (int n = 0; n < static_cast<int>(seconds * 44100 / 256) + 1; ++n) {
            Outputs out(256);
            player->processReplacing(nullptr, out.pointers, 256);
            peak = out.PeakOfAll();
        }
        return peak;
    };
    // Pedal down first, so the note below is sustained before panic.
    Send(0xB0, 64, 127);
    Send(0x90, 60, 100);
    ASSERT_GT(render(0.05), 0.1f) << "the note sounds";
    // Panic goes through the editor's widget handler, the same path as a click on the panic
    // button.
    KPlayerGUI::OnWidgetEvent(KPlayerGUI::kPanic, &gui);
    EXPECT_EQ(render(1.0), 0.0f) << "silence after panic";
    Send(0x90, 62, 100);
    ASSERT_GT(render(0.05), 0.1f) << "a later note sounds";
    Send(0x80, 62, 0);
    // A second of rendering after the note-off must end silent, which it would not if the pedal
    // were still down.
    EXPECT_EQ(render(1.0), 0.0f) << "and ends at its note-off: no pedal holds it";
}

TEST_F(PlayerGUITest, UpAndDownWalkTheLoadedInstruments) {
    const std::wstring wav = rig.Wav(L"walk.wav");
    for (const wchar_t* name : {L"Alpha", L"Beta", L"Gamma"}) CopyWide(rig.AddInstrument(0, 0, {1}, wav).name, name);
    KPlayerGUI& gui = Make();
    gui.RefreshInstrumentView();
    // Down at slot 0 and Up at the last slot both leave the selection where it is; each step also
    // checks that the keyboard widget points at the selected engine instrument.
    const struct {
        int id;
        int slot;
        const wchar_t* name;
    } steps[] = {{KPlayerGUI::kDown, 0, L"Alpha"}, {KPlayerGUI::kUp, 1, L"Beta"}, {KPlayerGUI::kUp, 2, L"Gamma"},
                 {KPlayerGUI::kUp, 2, L"Gamma"},   {KPlayerGUI::kDown, 1, L"Beta"}, {KPlayerGUI::kDown, 0, L"Alpha"}};
    for (const auto& s : steps) {
        KPlayerGUI::OnWidgetEvent(s.id, &gui);
        EXPECT_EQ(gui.selectedSlot, s.slot);
        EXPECT_EQ(gui.nameText.GetText(), s.name);
        EXPECT_EQ(gui.keyboard.instrument, player->engine.instruments[s.slot]);
    }
}

// The song is saved from an eight-instrument player with slot 6 selected, then restored into a
// four-instrument one, and the selection must land on a slot that exists there.
TEST_F(PlayerGUITest, UpAndDownLeadBackIntoABankSmallerThanTheSong) {
    // A song saved with the eight-instrument bank selects its seventh; the
    // same code's bank of four then opens it.
    const std::wstring wav = rig.Wav(L"song.wav");
    const wchar_t* const names[] = {L"One", L"Two", L"Three", L"Four", L"Five", L"Six", L"Seven", L"Eight"};
    for (const wchar_t* name : names) CopyWide(rig.AddInstrument(0, 0, {1}, wav).name, name);
    KPlayerGUI& eight = Make();
    // Six Ups from slot 0 reach slot 6, the seventh instrument.
    for (int i = 0; i < 6; ++i) KPlayerGUI::OnWidgetEvent(KPlayerGUI::kUp, &eight);
    ASSERT_EQ(eight.selectedSlot, 6);
    void* data = nullptr;
    // getChunk hands out a buffer of 3712 bytes; it is copied here because the player that owns
    // the buffer is destroyed next.
    ASSERT_EQ(player->getChunk(&data, false), 3712);
    std::vector<uint8_t> song(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 3712);
    // The recorder goes before the player it wraps.
    recorder.reset();
    player.reset();
    // Slots 4 to 7 go from the source library, so the next Make exports only four instruments.
    for (int slot = 4; slot < 8; ++slot) rig.source.DeleteInstrument(slot);

    KPlayerGUI& gui = Make();
    ASSERT_EQ(player->engine.instrumentCount, 4);
    ASSERT_EQ(player->setChunk(song.data(), 3712, false), 1);
    // The restore asks for slot 6, which is out of range, and ends on slot 3, the last slot; from
    // there Up stays on 3 and Down walks to 0 and stays there.
    const struct {
        int id; // 0: none, the restore itself
        int slot;
    } steps[] = {{0, 3}, {KPlayerGUI::kDown, 2}, {KPlayerGUI::kUp, 3}, {KPlayerGUI::kUp, 3},
                 {KPlayerGUI::kDown, 2}, {KPlayerGUI::kDown, 1}, {KPlayerGUI::kDown, 0}, {KPlayerGUI::kDown, 0}};
    for (const auto& s : steps) {
        if (s.id != 0) KPlayerGUI::OnWidgetEvent(s.id, &gui);
        EXPECT_EQ(gui.selectedSlot, s.slot) << "after " << s.id;
        EXPECT_EQ(gui.nameText.GetText(), names[s.slot]) << "after " << s.id;
        EXPECT_EQ(gui.keyboard.instrument, player->engine.instruments[s.slot]);
    }
    // The controls act on what is shown.
    gui.volumeKnob.SetValue(30.0f);
    // Run with slot 0 selected, so it is instrument 0's volume that gets the knob's 30 as 0.3.
    KPlayerGUI::OnWidgetEvent(KPlayerGUI::kControls, &gui);
    EXPECT_DOUBLE_EQ(player->engine.instruments[0]->volume, 0.3);
}

// Layer 1 has the only zone. Knobs moved on layer 2 or 3 have no zone to write to, yet each
// display must still show its knob's value after the write.
TEST_F(PlayerGUITest, TheEnvelopeDisplaysFollowTheKnobsAlsoOnALayerWithoutZones) {
    KInstrument& source = rig.AddInstrument(0, 0, {1}, rig.Wav(L"env.wav"));
    KSampleZone& zone = *source.zones[0];
    zone.ampAttack = 100.0f;
    zone.ampDecay = 200.0f;
    zone.ampSustain = -6.0f;
    zone.ampRelease = 300.0f;
    KPlayerGUI& gui = Make();
    gui.RefreshInstrumentView();
    KDigit* const displays[] = {&gui.attackDigit, &gui.decayDigit, &gui.sustainDigit, &gui.releaseDigit};
    KKnob* const knobs[] = {&gui.attackKnob, &gui.decayKnob, &gui.sustainKnob, &gui.releaseKnob};
    // Knob index 0 to 3 is attack, decay, sustain, release, as in the two arrays above.
    const struct {
        int layer;
        int knob;
        float value;
    } cases[] = {
        {1, 0, 400.0f}, {1, 3, 900.0f},                                   // the layer's zone takes them
        {2, 0, 700.0f}, {2, 1, 50.0f}, {2, 2, -12.0f}, {2, 3, 1500.0f}, // no zone on layer 2
        {3, 2, -30.0f},
    };
    for (const auto& c : cases) {
        // The layer is changed only when it differs, and kLayer is what makes the editor take the
        // new digit value.
        if (static_cast<int>(gui.layerDigit.GetValue()) != c.layer) {
            gui.layerDigit.SetValue(static_cast<float>(c.layer));
            KPlayerGUI::OnWidgetEvent(KPlayerGUI::kLayer, &gui);
        }
        knobs[c.knob]->SetValue(c.value);
        KPlayerGUI::OnWidgetEvent(KPlayerGUI::kControls, &gui);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(displays[k]->GetValue(), knobs[k]->GetValue()) << "layer " << c.layer << ", knob " << c.knob
                                                                     << ": display " << k;
        EXPECT_EQ(displays[c.knob]->GetValue(), c.value);
    }
    // Only the values set while layer 1 was shown reach its zone: attack 400, the untouched decay
    // 200 and release 900.
    const KSampleZone& played = *player->engine.instruments[0]->zones[0];
    EXPECT_EQ(played.ampAttack, 400.0f) << "layer 1's zone only from layer 1";
    EXPECT_EQ(played.ampDecay, 200.0f);
    EXPECT_EQ(played.ampRelease, 900.0f);
}

// What a write stores is heard from the next block: the coefficients of
// the zones it wrote follow their fields (a sustain below 0 dB with its
// decay), the gains follow volume and pan, and nothing else is worked out
// (a value no working-out gives stays).
TEST_F(PlayerGUITest, AWriteReachesTheNextBlockForWhatItWroteOnly) {
    // Zones on layers 1, 2 and 1 fill slots 0 to 2, so a layer-1 write reaches slots 0 and 2 but
    // not slot 1.
    rig.AddInstrument(0, 0, {1, 2, 1}, rig.Wav(L"c.wav"));
    KPlayerGUI& gui = Make();
    gui.RefreshInstrumentView();
    KInstrument& in = *player->engine.instruments[0];
    AEffect* e = player->getAeffect();
    // effOpen is sent before processing so the block below runs on an opened plugin.
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    Outputs out(64);
    // A value no working-out produces, so any field that is recomputed moves away from it, and any
    // field left alone still equals it.
    constexpr float kUntouched = -7.0f;
    for (KSampleZone* z : in.zones)
        if (z != nullptr) z->ampSustainLevel = z->ampDecayCoef = z->ampReleaseCoef = kUntouched;
    gui.sustainKnob.SetValue(-12.0f);
    gui.panKnob.SetValue(20.0f);
    KPlayerGUI::OnWidgetEvent(KPlayerGUI::kControls, &gui);
    e->processReplacing(e, nullptr, out.pointers, 64);

    for (int slot : {0, 2}) {
        const KSampleZone& z = *in.zones[slot];
        // The sustain is converted from dB: 10^(-12/20) gives about 0.2512.
        EXPECT_FLOAT_EQ(z.ampSustainLevel, static_cast<float>(std::pow(10.0, -12.0 / 20.0))) << slot;
        EXPECT_NE(z.ampDecayCoef, kUntouched) << slot << ": the decay that brings the sustain";
        EXPECT_EQ(z.ampReleaseCoef, kUntouched) << slot << ": the release was not moved";
    }
    EXPECT_EQ(in.zones[1]->ampSustainLevel, kUntouched) << "layer 2's zone";
    // The pan knob at 20 is expected to leave the left gain at 1.0 and bring the right gain down
    // to 0.4.
    EXPECT_FLOAT_EQ(in.targetGainLeft, 1.0f);
    EXPECT_FLOAT_EQ(in.targetGainRight, 0.4f);
}

TEST_F(PlayerGUITest, AWriteStoresTheMovedControlOnly) {
    const std::wstring wav = rig.Wav(L"w.wav");
    // Channel 7, output pair 2, and zones on layers 1, 2, 1; each row of envelopes below holds
    // attack, decay, sustain and release for one zone.
    KInstrument& source = rig.AddInstrument(7, 2, {1, 2, 1}, wav);
    const float envelopes[3][4] = {{10, 20, -3, 400}, {11, 21, -4, 500}, {12, 0, 0, 600}};
    for (int z = 0; z < 3; ++z) {
        KSampleZone& zone = *source.zones[z];
        zone.ampAttack = envelopes[z][0];
        zone.ampDecay = envelopes[z][1];
        zone.ampSustain = envelopes[z][2];
        zone.ampRelease = envelopes[z][3];
    }
    // More than the bend digit and the attack knob show. The bank and the
    // chunk hold what they load to the controls' ranges, so these stand for
    // any other writer.
    auto beyondTheControls = [](KPlayerVST& p) {
        // A bend range of 24 and an attack of 5000 ms are values the controls can't show. They
        // must still survive any write that moves some other control.
        KInstrument& in = *p.engine.instruments[0];
        in.bendRange = 24;
        in.zones[0]->ampAttack = 5000.0f;
    };
    Make();
    beyondTheControls(*player);
    struct Case {
        const char* what;
        std::function<void(KPlayerGUI&)> move;
        std::function<bool(const KInstrument&)> stored;
    };
    // Zone 1 is on layer 2, so its attack of 11 must survive every layer-1 write.
    auto untouched = [](const KInstrument& in) {
        return in.bendRange == 24 && in.zones[0]->ampAttack == 5000.0f && in.zones[1]->ampAttack == 11.0f;
    };
    // Each case moves one control and checks that its field was stored while the fields that stand
    // for other writers stay as they were. The output digit is one more than the pair, so digit 1
    // stores pair 0, and the bend digit stores 5.7 as 5. A sustain of -12 dB keeps zone 0's decay
    // of 20, while zone 2's decay of 0 becomes 1.
    const Case cases[] = {
        {"nothing moved", [](KPlayerGUI&) {},
         [&](const KInstrument& in) { return untouched(in) && in.midiChannel == 7 && in.outputPair == 2; }},
        {"output digit 1 is pair 0", [](KPlayerGUI& g) { g.outputDigit.SetValue(1.0f); },
         [&](const KInstrument& in) { return in.outputPair == 0 && untouched(in); }},
        {"channel 0 is omni", [](KPlayerGUI& g) { g.channelDigit.SetValue(0.0f); },
         [&](const KInstrument& in) { return in.midiChannel == 0 && untouched(in); }},
        {"a dragged digit stores its whole part", [](KPlayerGUI& g) { g.bendRangeDigit.SetValue(5.7f); },
         [](const KInstrument& in) { return in.bendRange == 5; }},
        {"volume", [](KPlayerGUI& g) { g.volumeKnob.SetValue(40.0f); },
         [&](const KInstrument& in) { return in.volume == 0.4 && untouched(in); }},
        {"pan", [](KPlayerGUI& g) { g.panKnob.SetValue(20.0f); },
         [](const KInstrument& in) { return in.pan == 20.0; }},
        {"send", [](KPlayerGUI& g) { g.sendKnob.SetValue(25.0f); },
         [](const KInstrument& in) { return in.reverbSend == 0.25; }},
        {"attack: every zone of the current layer", [](KPlayerGUI& g) { g.attackKnob.SetValue(300.0f); },
         [](const KInstrument& in) {
             return in.zones[0]->ampAttack == 300.0f && in.zones[2]->ampAttack == 300.0f &&
                    in.zones[1]->ampAttack == 11.0f && in.zones[0]->ampRelease == 400.0f &&
                    in.zones[2]->ampRelease == 600.0f;
         }},
        {"release", [](KPlayerGUI& g) { g.releaseKnob.SetValue(1000.0f); },
         [](const KInstrument& in) {
             return in.zones[0]->ampRelease == 1000.0f && in.zones[2]->ampRelease == 1000.0f &&
                    in.zones[1]->ampRelease == 500.0f;
         }},
        {"a sustain below 0 dB gets a decay", [](KPlayerGUI& g) { g.sustainKnob.SetValue(-12.0f); },
         [](const KInstrument& in) {
             return in.zones[0]->ampSustain == -12.0f && in.zones[0]->ampDecay == 20.0f &&
                    in.zones[2]->ampSustain == -12.0f && in.zones[2]->ampDecay == 1.0f;
         }},
    };
    for (const Case& c : cases) {
        // A fresh library for each.
        auto p = PlayerWithEditor(set.library);
        beyondTheControls(*p);
        KPlayerGUI& gui = EditorOf(*p);
        gui.RefreshInstrumentView();
        c.move(gui);
        KPlayerGUI::OnWidgetEvent(KPlayerGUI::kControls, &gui);
        EXPECT_TRUE(c.stored(*p->engine.instruments[0])) << c.what;
    }

    // The refresh after a write shows the first zone of the layer; the
    // layer digit shows another layer.
    KPlayerGUI& gui = EditorOf(*player);
    gui.RefreshInstrumentView();
    gui.decayKnob.SetValue(100.0f);
    KPlayerGUI::OnWidgetEvent(KPlayerGUI::kControls, &gui);
    // The knob stops at 2000, but the digit next to it still shows the stored 5000.
    EXPECT_EQ(gui.attackKnob.GetValue(), 2000.0f) << "5000 ms shown as far as the knob goes";
    EXPECT_EQ(gui.attackDigit.GetValue(), 5000.0f);
    EXPECT_EQ(gui.decayDigit.GetValue(), 100.0f);
    // Switching to layer 2 shows zone 1's envelope (11, 21, 500), so the decay of 100 written on
    // layer 1 did not reach it.
    gui.layerDigit.SetValue(2.0f);
    KPlayerGUI::OnWidgetEvent(KPlayerGUI::kLayer, &gui);
    EXPECT_EQ(player->engine.instruments[0]->currentLayer, 2);
    EXPECT_EQ(gui.attackKnob.GetValue(), 11.0f);
    EXPECT_EQ(gui.releaseDigit.GetValue(), 500.0f);
    EXPECT_EQ(gui.decayKnob.GetValue(), 21.0f) << "layer 2 kept its own decay";
}

TEST_F(PlayerGUITest, AControllerTheEngineTookIsNoEditOfTheUser) {
    KPlayerGUI& gui = MakeOne(1);
    KInstrument& in = *player->engine.instruments[0];
    gui.RefreshInstrumentView();
    // Controller 7 reaches the engine and is applied during the render below.
    Send(0xB0, 7, 127);
    recorder->Render();
    EXPECT_EQ(in.volume, 1.0) << "the engine's 127 / 127";
    gui.panKnob.SetValue(10.0f);
    KPlayerGUI::OnWidgetEvent(KPlayerGUI::kControls, &gui);
    EXPECT_EQ(in.pan, 10.0);
    // The knob shows 127/128 of its range, about 99.2, not 100. Because it was not moved, the pan
    // write leaves the engine's 1.0 in place.
    EXPECT_EQ(in.volume, 1.0) << "the knob shows 127 / 128 but was not moved";
}

TEST_F(PlayerGUITest, EveryVoiceCountShowsInFullWithTheStripsGlyphs) {
    const std::wstring wav = rig.Wav(L"v.wav");
    // Sixteen instruments on channel 0 each take every note, so 32 notes give 16 × 32 = 512
    // voices.
    for (int i = 0; i < 16; ++i) rig.AddInstrument(0, 0, {1}, wav);
    KPlayerGUI& gui = Make();
    // The player has its own copies of the samples, so removing the source files changes nothing
    // it plays.
    rig.RemoveSources(); // the player's own copies are enough
    for (int note = 40; note < 72; ++note) Send(0x90, static_cast<uint8_t>(note), 100);
    recorder->Render();
    ASSERT_EQ(player->engine.CountActiveVoices(), 512);
    // The timer handler is called directly, without a window, and copies the voice count into its
    // digit.
    gui.OnTimer(KPlayerGUI::kVoicesTimer);
    EXPECT_EQ(gui.voicesDigit.GetValue(), 512.0f);

    // The strip is 13 glyphs of 7 pixels (blank, 0-9, minus, plus); a
    // display draws glyph g + 1 for the digit g, right-aligned.
    const Capture strip = CaptureBitmap(gui.digitImage);
    // 13 glyphs of 7 pixels give a strip 91 pixels wide.
    ASSERT_EQ(strip.width, 91);
    ASSERT_EQ(strip.height, 11);
    auto expectShows = [&](KDigit& digit, std::vector<int> cells, const char* what) {
        // One 7-pixel cell per expected glyph, so a display with four cells is drawn 28 pixels
        // wide.
        const int width = 7 * static_cast<int>(cells.size());
        Gdiplus::Bitmap image(width, 11, PixelFormat32bppARGB);
        {
            Gdiplus::Graphics graphics(&image);
            graphics.Clear(Gdiplus::Color(0xFF000000));
            digit.Draw(graphics);
        }
        const Capture shown = CaptureBitmap(&image);
        for (size_t cell = 0; cell < cells.size(); ++cell)
            for (int y = 0; y < 11; ++y)
                for (int x = 0; x < 7; ++x) {
                    // The strip's pixel at row y, column glyph × 7 + x.
                    const uint32_t glyph = strip.pixels[static_cast<size_t>(y * 91 + cells[cell] * 7 + x)];
                    // Drawn over black: the glyph's colour scaled by its alpha.
                    const uint32_t a = glyph >> 24;
                    // Blending onto black keeps colour × alpha / 255, rounded: a channel of 200 at
                    // alpha 128 gives (25600 + 127) / 255 = 100.
                    auto over = [a](uint32_t c) { return (c * a + 127) / 255; };
                    const uint32_t expected = over((glyph >> 16) & 255) << 16 | over((glyph >> 8) & 255) << 8 |
                                              over(glyph & 255);
                    const uint32_t got = shown.Rgb(static_cast<int>(cell) * 7 + x, y);
                    // Each colour channel may differ by up to 2 from the expected value.
                    for (int shift : {0, 8, 16})
                        ASSERT_NEAR(static_cast<int>((got >> shift) & 255), static_cast<int>((expected >> shift) & 255),
                                    2)
                            << what << " cell " << cell << " at " << x << "," << y;
                }
    };
    // The digits 5, 1, 2 draw glyphs 6, 2 and 3.
    expectShows(gui.voicesDigit, {6, 2, 3}, "512");
    gui.sustainDigit.SetValueSilently(-30.0f);
    // In four cells, right-aligned: a blank, the minus at 11, then 3 and 0 as glyphs 4 and 1.
    expectShows(gui.sustainDigit, {0, 11, 4, 1}, "-30");
    gui.attackDigit.SetValueSilently(7.0f);
    // A single digit 7 takes the last cell as glyph 8, after three blanks.
    expectShows(gui.attackDigit, {0, 0, 0, 8}, "7");
}

TEST_F(PlayerGUITest, AStyleOutsideTheSevenShowsTheDefault) {
    const std::wstring wav = rig.Wav(L"s.wav");
    rig.AddInstrument(0, 0, {1}, wav);
    // Seven styles, 0 to 6, and values outside that range: 7, 255, negative, and very large.
    for (int32_t style : {0, 1, 2, 3, 4, 5, 6, 7, 255, -1, 1 << 30}) {
        rig.source.uiStyle = style;
        KPlayerGUI& gui = Make();
        // Outside 0 to 6 the expected style is 0; the background must load and the editor must
        // keep its size either way.
        const int expected = style >= 0 && style <= 6 ? style : 0;
        EXPECT_EQ(gui.ShownStyle(), expected) << style;
        ASSERT_NE(gui.background, nullptr) << style;
        ERect* rect = nullptr;
        ASSERT_EQ(gui.getRect(&rect), 1);
        EXPECT_EQ(rect->right, 593) << style;
        EXPECT_EQ(rect->bottom, 242) << style;
        // The recorder and player are reset each round, so the next Make builds a new pair with
        // the next style.
        recorder.reset();
        player.reset();
    }
}

// With no window open the audio thread changes no widget (a restore may be
// showing the instrument on the host's thread meanwhile): the keys and the
// bend it recorded show when the editor opens; a light lit meanwhile is past.
TEST_F(PlayerGUITest, WithNoWindowTheRecordWaitsForTheEditorToOpen) {
    KPlayerGUI& gui = MakeOne(0);
    const int restingThumb = gui.pitchFader.thumbTop;
    // Runs on a thread of its own, as the host's audio thread would; the editor has no window yet.
    std::thread audio([&] {
        Send(0x90, 60, 100);
        Send(0xE0, 0x7F, 0x7F);
        recorder->Render();
    });
    // After the join, the audio thread's work is done and the checks read what it left.
    audio.join();
    EXPECT_FALSE(gui.keyboard.IsHeld(60)) << "no widget written by the audio thread";
    EXPECT_EQ(gui.pitchFader.thumbTop, restingThumb);
    EXPECT_FALSE(gui.midiLed.on);
    HostWindow window(KPlayerGUI::kWidth, KPlayerGUI::kHeight);
    ASSERT_EQ(gui.open(window.hwnd()), 1);
    // Opening the window shows what was recorded: the key held and the bend moved to the top.
    EXPECT_TRUE(gui.keyboard.IsHeld(60)) << "shown as the window opens";
    EXPECT_EQ(gui.pitchFader.thumbTop, 0) << "the bend to the top";
    // The note that lit the light came before the window opened, so the light stays off.
    EXPECT_FALSE(gui.midiLed.on) << "the light of a note before the window is past";
    gui.close();
}

// The audio thread only records the note: nothing is posted to the window
// and no widget changes. The window's display tick lights the light and
// starts its timer on the window's thread; the light goes out when it fires.
TEST_F(PlayerGUITest, TheAudioThreadRecordsTheLightAndTheWindowLightsItAndStartsItsTimer) {
    KPlayerGUI& gui = MakeOne(0);
    HostWindow window(KPlayerGUI::kWidth, KPlayerGUI::kHeight);
    ASSERT_EQ(gui.open(window.hwnd()), 1);
    PumpMessages();
    HWND panel = gui.panel.window;
    ::KillTimer(panel, KPlayerGUI::kVoicesTimer); // only the light's and the display's timers here
    std::thread audio([&] {
        Send(0x90, 60, 100);
        recorder->Render();
        Send(0x90, 62, 100);
        recorder->Render();
    });
    audio.join();
    EXPECT_FALSE(gui.midiLed.on) << "the audio thread touches no widget";
    EXPECT_FALSE(gui.keyboard.IsHeld(60));
    // No WM_COMMAND may be waiting for the panel after the audio thread is done.
    MSG waiting;
    EXPECT_FALSE(::PeekMessageW(&waiting, panel, WM_COMMAND, WM_COMMAND, PM_NOREMOVE)) << "nothing posted";
    RECT invalid;
    EXPECT_FALSE(::GetUpdateRect(panel, &invalid, FALSE)) << "nothing invalidated";

    // Pumps the window's messages until the condition turns false or one second passes, whichever
    // comes first.
    auto pumpWhile = [](const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        while (condition() && std::chrono::steady_clock::now() < end) PumpMessages();
    };
    // The display tick is what lights the light and starts its timer, here on the window's thread.
    pumpWhile([&] { return !gui.midiLed.on; });
    EXPECT_TRUE(gui.midiLed.on) << "lit by the window's display tick";
    EXPECT_TRUE(gui.midiLedLit);
    EXPECT_TRUE(gui.keyboard.IsHeld(60) && gui.keyboard.IsHeld(62)) << "the keys show held";
    // The light stays on until its timer fires, which turns it off and clears midiLedLit.
    pumpWhile([&] { return gui.midiLed.on.load(); });
    EXPECT_FALSE(gui.midiLed.on) << "out when the light's timer fires";
    EXPECT_FALSE(gui.midiLedLit);
    gui.close();
}

} // namespace
