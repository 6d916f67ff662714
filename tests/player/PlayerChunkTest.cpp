// The player's state chunk: 16 records of 232 bytes, read byte by byte as a
// host stores them, restored into the loaded instruments.
#include "PlayerRig.h"

#include "MessageBoxAnswerer.h"

#include <atomic>
#include <limits>

namespace {

using Chunk = std::vector<uint8_t>;

// Reads a T from any offset with memcpy, so unaligned offsets are fine. It does no bounds check:
// offset + sizeof(T) must lie within the chunk.
template <class T>
T At(const Chunk& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Writes the value's bytes at the offset in host byte order, the inverse of At. Like At, it relies
// on the caller to keep the write inside the chunk.
template <class T>
void Put(Chunk& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Each slot's record starts 232 bytes after the previous one, so slot 15 starts at 3480 and the 16
// records end at 3712, the size Get expects.
size_t Record(int slot) { return 232 * static_cast<size_t>(slot); }
// Returns the offset of one of the four floats (attack, decay, sustain, release for value 0 to 3)
// that a layer from 1 to 12 has in the slot's record: 36 + 16·(layer − 1) + 4·value. For example,
// slot 0, layer 2, value 3 gives 36 + 16 + 12 = 64. Layer 12, value 3 gives 224, whose float ends
// at 228, where the selection starts.
size_t Envelope(int slot, int layer, int value) {
    return Record(slot) + 36 + 16 * static_cast<size_t>(layer - 1) + 4 * static_cast<size_t>(value);
}

class PlayerChunkTest : public ::testing::Test {
protected:
    // A library of two instruments: slot 0 with zones on layers 1, 2 and 1,
    // slot 1 with one zone on layer 3.
    std::unique_ptr<KPlayerVST> Player() {
        const std::wstring wav = rig.Wav(L"c.wav");
        KInstrument& a = rig.AddInstrument(7, 2, {1, 2, 1}, wav);
        a.currentLayer = 2;
        a.reverbSend = 0.25;
        a.volume = 0.75;
        a.pan = 30.0;
        a.bendRange = 5;
        // Each row holds attack, decay, sustain and release for zones 0 to 2. Zones 0 and 2 share
        // layer 1 but differ, so a restore shows which zone a layer's envelope comes from.
        const float envelopes[3][4] = {{10, 20, -3, 400}, {11, 21, -4, 500}, {12, 22, -5, 600}};
        for (int z = 0; z < 3; ++z) {
            KSampleZone& zone = *a.zones[z];
            zone.ampAttack = envelopes[z][0];
            zone.ampDecay = envelopes[z][1];
            zone.ampSustain = envelopes[z][2];
            zone.ampRelease = envelopes[z][3];
        }
        // The second instrument has channel 0, which the offset test calls omni, and output pair
        // 3. Its one zone on layer 3 lets the test find that layer's envelope in record 1.
        KInstrument& b = rig.AddInstrument(0, 3, {3}, wav);
        b.bendRange = 12;
        b.zones[0]->ampRelease = 50.0f;
        set = rig.MakeSet();
        auto p = PlayerRig::Player(set.library);
        EXPECT_EQ(p->engine.instrumentCount, 2);
        return p;
    }

    // Asks getChunk for the bank form (false). It checks that the pointer handed out is the
    // player's own chunkBuffer and that the size is 3712, then copies the bytes, so later calls
    // cannot change the returned chunk.
    static Chunk Get(KPlayerVST& p) {
        void* data = nullptr;
        const VstInt32 size = p.getChunk(&data, false);
        EXPECT_EQ(size, 3712);
        EXPECT_EQ(data, p.chunkBuffer) << "the buffer stays the player's";
        // If the call fails, the copy is skipped and an empty chunk is returned; the callers' size
        // assertions then fail instead of reading through a null pointer.
        if (size <= 0 || data == nullptr) return {};
        return Chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }

    PlayerRig rig;
    PlayerSet set;
};

TEST_F(PlayerChunkTest, EveryFieldLiesAtItsOffset) {
    auto p = Player();
    // The editor's selection is written into offset 228 of every occupied record, which is checked
    // below for records 0 and 1.
    p->editorHooks->selectedSlot = 1;
    const Chunk c = Get(*p);
    ASSERT_EQ(c.size(), 3712u);
    EXPECT_EQ(c[0], 7) << "channel";
    EXPECT_EQ(c[1], 2) << "output pair";
    // Bytes 2 and 3 pad the record so the int32 layer sits at offset 4 and the three doubles at 8,
    // 16 and 24.
    EXPECT_EQ(c[2] | c[3], 0) << "padding";
    EXPECT_EQ(At<int32_t>(c, 4), 2) << "current layer";
    EXPECT_EQ(At<double>(c, 8), 0.25) << "reverb send";
    EXPECT_EQ(At<double>(c, 16), 0.75) << "volume";
    EXPECT_EQ(At<double>(c, 24), 30.0) << "pan";
    EXPECT_EQ(c[32], 5) << "bend range";
    EXPECT_EQ(c[33] | c[34] | c[35], 0) << "padding";
    // Layer 1 carries its first zone's envelope; layer 2 its one zone's.
    const float layer1[4] = {10, 20, -3, 400}, layer2[4] = {11, 21, -4, 500};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(At<float>(c, Envelope(0, 1, v)), layer1[v]) << v;
        EXPECT_EQ(At<float>(c, Envelope(0, 2, v)), layer2[v]) << v;
    }
    // A layer without zones: 0, 0, 0, 300.
    for (int layer = 3; layer <= 12; ++layer) {
        EXPECT_EQ(At<float>(c, Envelope(0, layer, 0)), 0.0f) << layer;
        EXPECT_EQ(At<float>(c, Envelope(0, layer, 1)), 0.0f) << layer;
        EXPECT_EQ(At<float>(c, Envelope(0, layer, 2)), 0.0f) << layer;
        EXPECT_EQ(At<float>(c, Envelope(0, layer, 3)), 300.0f) << layer;
    }
    EXPECT_EQ(At<int32_t>(c, 228), 1) << "the editor's selection";

    EXPECT_EQ(c[Record(1) + 0], 0) << "omni";
    EXPECT_EQ(c[Record(1) + 1], 3);
    EXPECT_EQ(c[Record(1) + 32], 12);
    EXPECT_EQ(At<float>(c, Envelope(1, 3, 3)), 50.0f);
    EXPECT_EQ(At<int32_t>(c, Record(1) + 228), 1) << "the same selection in every occupied record";
    // Records 2 to 15 belong to slots without an instrument and must be zero to the last byte.
    for (size_t i = Record(2); i < c.size(); ++i) ASSERT_EQ(c[i], 0) << "empty slots are zero: " << i;
}

TEST_F(PlayerChunkTest, AFailedPairingGivesZeros) {
    // Builds the library first so StampLibraryCode has one to rewrite; the player made afterwards
    // loads no instrument.
    Player();
    ASSERT_TRUE(StampLibraryCode(set.library, "Xxxx"));
    // Answers the message box the player shows when loading fails, so construction does not wait
    // on it.
    MessageBoxAnswerer answerer(L"Korvo Sampler Player");
    auto p = PlayerRig::Player(set.library);
    EXPECT_EQ(p->engine.instrumentCount, 0);
    const Chunk c = Get(*p);
    ASSERT_EQ(c.size(), 3712u);
    // With no instruments, every one of the 3712 bytes is zero.
    EXPECT_EQ(std::count(c.begin(), c.end(), 0), 3712);
}

TEST_F(PlayerChunkTest, ARestoreKeepsEveryInstrumentAndGivesALayerOneEnvelope) {
    auto p = Player();
    p->editorHooks->selectedSlot = 1;
    const Chunk saved = Get(*p);
    KInstrument& a = *p->engine.instruments[0];
    KInstrument& b = *p->engine.instruments[1];

    // The user plays with the settings, then the host restores its song.
    a.midiChannel = 16;
    a.outputPair = 0;
    a.currentLayer = 9;
    a.bendRange = 0;
    a.volume = 0.1;
    a.pan = 90.0;
    a.reverbSend = 1.0;
    b.zones[0]->ampRelease = 1.0f;
    p->editorHooks->selectedSlot = 0;
    // setChunk returns 1 when the chunk is accepted; every field changed above must come back from
    // the saved bytes.
    ASSERT_EQ(p->setChunk(const_cast<uint8_t*>(saved.data()), 3712, false), 1);

    EXPECT_EQ(a.midiChannel, 7);
    EXPECT_EQ(a.outputPair, 2);
    EXPECT_EQ(a.currentLayer, 2);
    EXPECT_EQ(a.bendRange, 5);
    EXPECT_EQ(a.volume, 0.75);
    EXPECT_EQ(a.pan, 30.0);
    EXPECT_EQ(a.reverbSend, 0.25);
    EXPECT_EQ(b.zones[0]->ampRelease, 50.0f);
    EXPECT_EQ(p->editorHooks->selectedSlot, 1);
    // The expected value, 0.75 · 30 / 50 = 0.45, shows that the target gain is recomputed from the
    // restored volume and pan, not left at the values set before the restore.
    EXPECT_FLOAT_EQ(a.targetGainRight, static_cast<float>(0.75 * 30.0 / 50.0)) << "gains follow";
    // Zones 0 and 2 (layer 1) now share the first one's envelope.
    for (int z : {0, 2}) {
        EXPECT_EQ(a.zones[z]->ampAttack, 10.0f) << z;
        EXPECT_EQ(a.zones[z]->ampDecay, 20.0f) << z;
        EXPECT_EQ(a.zones[z]->ampSustain, -3.0f) << z;
        EXPECT_EQ(a.zones[z]->ampRelease, 400.0f) << z;
    }
    EXPECT_EQ(a.zones[1]->ampRelease, 500.0f);
    // Reading the chunk again after the restore must give identical bytes.
    EXPECT_EQ(Get(*p), saved) << "the same state gives the same bytes";

    // The host may hand back the player's own buffer.
    void* own = nullptr;
    // The source passed to setChunk is chunkBuffer itself, so the copy into the buffer overlaps
    // its own source.
    p->getChunk(&own, false);
    EXPECT_EQ(p->setChunk(own, 3712, false), 1);
    EXPECT_EQ(Get(*p), saved);
}

TEST_F(PlayerChunkTest, AShortChunkOverwritesTheStartAndALongOneIsCut) {
    auto p = Player();
    // After construction the buffer is zero: a one-record chunk applies
    // zero records to the other slots.
    Chunk one = Get(*p);
    // Only the first record is kept, with its volume at offset 16 set to 0.5.
    one.resize(232);
    Put<double>(one, 16, 0.5);
    // A player that has never produced a chunk. The test relies on its buffer being zeroed, so
    // slot 1 is rebuilt from zeros.
    auto fresh = PlayerRig::Player(set.library);
    ASSERT_EQ(fresh->setChunk(one.data(), 232, false), 1);
    EXPECT_EQ(fresh->engine.instruments[0]->volume, 0.5);
    EXPECT_EQ(fresh->engine.instruments[1]->volume, 0.0) << "the rest of the buffer: zeros";
    EXPECT_EQ(fresh->engine.instruments[1]->midiChannel, 0);
    // Layer 0 is accepted (see the range test), even though no zone lies on it.
    EXPECT_EQ(fresh->engine.instruments[1]->currentLayer, 0) << "layer 0, which no zone has";
    EXPECT_EQ(fresh->engine.instruments[1]->zones[0]->ampRelease, 0.0f);

    // After a chunk call the rest keeps that call's bytes.
    const Chunk before = Get(*p);
    ASSERT_EQ(p->setChunk(one.data(), 232, false), 1);
    EXPECT_EQ(p->engine.instruments[0]->volume, 0.5);
    // The remaining 3480 bytes are exactly those of the preceding getChunk.
    EXPECT_EQ(std::memcmp(p->chunkBuffer + 232, before.data() + 232, 3712 - 232), 0);
    EXPECT_EQ(p->engine.instruments[1]->zones[0]->ampRelease, 50.0f) << "slot 1 restored from the kept bytes";

    Chunk longer = before;
    Put<double>(longer, 16, 0.125);
    // The padding to 9000 bytes with 0xEE must be ignored; only the first 3712 bytes are copied.
    longer.resize(9000, 0xEE);
    ASSERT_EQ(p->setChunk(longer.data(), static_cast<VstInt32>(longer.size()), false), 1);
    EXPECT_EQ(p->engine.instruments[0]->volume, 0.125);
    EXPECT_EQ(std::memcmp(p->chunkBuffer, longer.data(), 3712), 0) << "only what fits is taken";
}

TEST_F(PlayerChunkTest, OutOfRangeValuesKeepTheInstrumentsOwn) {
    // width is 1 for the byte fields at offsets 0, 1 and 32 and 4 for the int32 layer at offset 4.
    // The cases probe the edges of what is taken: channel up to 16, pair up to 3, layer 0 to 12,
    // bend up to 127.
    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
        int width; // bytes
        bool taken;
    };
    for (const Case& c : {Case{"channel 16", 0, 16, 1, true}, Case{"channel 17", 0, 17, 1, false},
                          Case{"channel 255", 0, 255, 1, false}, Case{"pair 3", 1, 3, 1, true},
                          Case{"pair 4", 1, 4, 1, false}, Case{"layer 1", 4, 1, 4, true}, Case{"layer 12", 4, 12, 4, true},
                          Case{"layer 0", 4, 0, 4, true}, Case{"layer 13", 4, 13, 4, false},
                          Case{"layer -1", 4, -1, 4, false}, Case{"bend 0", 32, 0, 1, true},
                          Case{"bend 12", 32, 12, 1, true}, Case{"bend 13", 32, 13, 1, true},
                          Case{"bend 127", 32, 127, 1, true}, Case{"bend 128", 32, 128, 1, false},
                          Case{"bend 255", 32, 255, 1, false}}) {
        // A fresh rig for each case keeps a value taken in one case from becoming the "before" of
        // the next.
        PlayerRig r;
        r.AddInstrument(2, 1, {1}, r.Wav(L"v.wav"));
        const PlayerSet s = r.MakeSet();
        auto p = PlayerRig::Player(s.library);
        KInstrument& in = *p->engine.instruments[0];
        // Values that differ from the defaults, so a refused byte is told apart from a zero.
        in.currentLayer = 6;
        in.bendRange = 7;
        Chunk chunk = Get(*p);
        if (c.width == 1) chunk[c.offset] = static_cast<uint8_t>(c.value);
        else Put<int32_t>(chunk, c.offset, c.value);
        ASSERT_EQ(p->setChunk(chunk.data(), 3712, false), 1) << c.what;
        // Picks the instrument field that the case's offset maps to.
        const int32_t now = c.offset == 0 ? in.midiChannel : c.offset == 1 ? in.outputPair : c.offset == 4 ? in.currentLayer
                                                                                                : in.bendRange;
        // Channel 2 and pair 1 come from AddInstrument's arguments; layer 6 and bend 7 were set
        // above.
        const int32_t before = c.offset == 0 ? 2 : c.offset == 1 ? 1 : c.offset == 4 ? 6 : 7;
        EXPECT_EQ(now, c.taken ? c.value : before) << c.what;
    }
}

TEST_F(PlayerChunkTest, ARestoredSelectionStaysWithinTheBank) {
    // Three instruments, slot 1 selected before each restore.
    const std::wstring wav = rig.Wav(L"s.wav");
    for (int i = 0; i < 3; ++i) rig.AddInstrument(0, 0, {1}, wav);
    set = rig.MakeSet();
    auto p = PlayerRig::Player(set.library);
    ASSERT_EQ(p->engine.instrumentCount, 3);
    // stored values from 3 to 15 name slots beyond the three instruments and are clamped to the
    // last one, 2. Values 16 and −1 name no slot and leave the selection at 1.
    const struct {
        int32_t stored, selected;
        const char* what;
    } cases[] = {{0, 0, "a loaded slot"},
                 {2, 2, "the last one"},
                 {3, 2, "beyond the bank: its last instrument"},
                 {15, 2, "the last slot"},
                 {16, 1, "no slot: kept"},
                 {-1, 1, "no slot either"}};
    for (const auto& c : cases) {
        p->editorHooks->selectedSlot = 1;
        Chunk chunk = Get(*p);
        // The selection is written into every occupied record; only these three records carry one.
        for (int slot = 0; slot < 3; ++slot) Put<int32_t>(chunk, Record(slot) + 228, c.stored);
        ASSERT_EQ(p->setChunk(chunk.data(), 3712, false), 1) << c.what;
        EXPECT_EQ(p->editorHooks->selectedSlot, c.selected) << c.what;
    }
}

TEST_F(PlayerChunkTest, ASongOfALargerBankSelectsTheLastInstrumentOfThisOne) {
    // Saved with eight instruments, reopened with the first four of them
    // under the same code.
    const std::wstring wav = rig.Wav(L"l.wav");
    // Volumes 0.1 to 0.8 make each record recognisable after the bank shrinks.
    for (int i = 0; i < 8; ++i) rig.AddInstrument(0, 0, {1}, wav).volume = 0.1 * (i + 1);
    set = rig.MakeSet();
    Chunk saved;
    {
        // The eight-instrument player lives only in this block, so it is gone before the source
        // loses instruments.
        auto eight = PlayerRig::Player(set.library);
        ASSERT_EQ(eight->engine.instrumentCount, 8);
        eight->editorHooks->selectedSlot = 6;
        saved = Get(*eight);
    }
    // Removes slots 4 to 7 from the source, so the rebuilt set holds the first four under the same
    // code.
    for (int slot = 4; slot < 8; ++slot) rig.source.DeleteInstrument(slot);
    set = rig.MakeSet();
    auto four = PlayerRig::Player(set.library);
    ASSERT_EQ(four->engine.instrumentCount, 4);
    ASSERT_EQ(four->setChunk(saved.data(), 3712, false), 1);
    // The saved selection of 6 lies beyond the four slots, so the last loaded one, slot 3, is
    // selected.
    EXPECT_EQ(four->editorHooks->selectedSlot, 3);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_NEAR(four->engine.instruments[slot]->volume, 0.1 * (slot + 1), 1e-6) << slot;
    // A bank that starts later than the selection: its first instrument.
    four->engine.DeleteInstrument(0);
    four->engine.DeleteInstrument(1);
    four->editorHooks->selectedSlot = 0;
    Chunk first = Get(*four);
    Put<int32_t>(first, Record(2) + 228, 1);
    Put<int32_t>(first, Record(3) + 228, 1);
    ASSERT_EQ(four->setChunk(first.data(), 3712, false), 1);
    EXPECT_EQ(four->editorHooks->selectedSlot, 2);
}

// The reverb send as the send knob sets it, 0..1: a value beyond is held to
// it, one that is no number keeps the instrument's (it would silence the
// instrument's output pair for good).
TEST_F(PlayerChunkTest, TheReverbSendIsHeldToTheKnobsRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double stored, taken;
    };
    // Values beyond 0 to 1, including the infinities and 1e300, go to the nearer end. NaN keeps
    // the 0.3 set below.
    for (const Case& c : {Case{0.0, 0.0}, Case{0.5, 0.5}, Case{1.0, 1.0}, Case{1.5, 1.0}, Case{-0.25, 0.0},
                          Case{1e300, 1.0}, Case{inf, 1.0}, Case{-inf, 0.0}, Case{nan, 0.3}}) {
        PlayerRig r;
        r.AddInstrument(2, 1, {1}, r.Wav(L"v.wav"));
        const PlayerSet s = r.MakeSet();
        auto p = PlayerRig::Player(s.library);
        KInstrument& in = *p->engine.instruments[0];
        // An own value that no other case produces, so the NaN case proves the field was left
        // alone.
        in.reverbSend = 0.3;
        Chunk chunk = Get(*p);
        Put<double>(chunk, 8, c.stored);
        ASSERT_EQ(p->setChunk(chunk.data(), 3712, false), 1) << c.stored;
        EXPECT_EQ(in.reverbSend, c.taken) << c.stored;
    }
}

// Every value of a record that a control of the player's editor sets goes
// through that control's range: far beyond it, the nearer end; no number,
// the instrument's own; the ends exactly.
TEST_F(PlayerChunkTest, EveryValueIsHeldToItsControlsRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Field {
        const char* name;
        size_t offset;
        bool isFloat; // else double
        double low, high, own;
        // A non-capturing lambda turns into this function pointer and reads the applied value back
        // from the instrument.
        double (*taken)(const KInstrument&);
    };
    // The own values are those Player() gives slot 0. The envelope fields are those of layer 1,
    // which carries zone 0's values.
    const Field fields[] = {
        {"volume", 16, false, 0, 1, 0.75, [](const KInstrument& in) { return in.volume; }},
        {"pan", 24, false, 0, 100, 30, [](const KInstrument& in) { return in.pan; }},
        {"send", 8, false, 0, 1, 0.25, [](const KInstrument& in) { return in.reverbSend; }},
        {"attack", Envelope(0, 1, 0), true, 0, 2000, 10, [](const KInstrument& in) { return double(in.zones[0]->ampAttack); }},
        {"decay", Envelope(0, 1, 1), true, 0, 2000, 20, [](const KInstrument& in) { return double(in.zones[0]->ampDecay); }},
        {"sustain", Envelope(0, 1, 2), true, -100, 0, -3, [](const KInstrument& in) { return double(in.zones[0]->ampSustain); }},
        {"release", Envelope(0, 1, 3), true, 0, 2000, 400, [](const KInstrument& in) { return double(in.zones[0]->ampRelease); }},
    };
    auto p = Player();
    const Chunk saved = Get(*p);
    for (const Field& f : fields) {
        // Each field gets a value far above its range, far below it, NaN and both ends.
        for (double value : {1e9, -1e9, nan, f.low, f.high}) {
            const std::string what = std::string(f.name) + " stored as " + std::to_string(value);
            // Restoring the saved chunk first puts every field back to its own value. Without it,
            // a NaN case would keep the value clamped in the case before.
            ASSERT_EQ(p->setChunk(const_cast<uint8_t*>(saved.data()), 3712, false), 1);
            Chunk c = saved;
            // The envelope values are floats in the record; 1e9 and −1e9 still fit a float.
            if (f.isFloat) Put<float>(c, f.offset, static_cast<float>(value));
            else Put<double>(c, f.offset, value);
            ASSERT_EQ(p->setChunk(c.data(), 3712, false), 1) << what;
            const double taken = f.taken(*p->engine.instruments[0]);
            // Only NaN compares unequal to itself, so this branch runs only for the NaN case.
            if (value != value) {
                EXPECT_EQ(taken, f.own) << what << ": the instrument's own";
            }
            // The range checks cover NaN too, since the instrument's own values lie inside their
            // ranges.
            EXPECT_GE(taken, f.low) << what;
            EXPECT_LE(taken, f.high) << what;
            if (value == f.low || value == f.high) {
                // Under the zone's sustain of -3 dB a decay of 0 becomes 1 ms:
                // the sustain is heard.
                const double kept = std::string(f.name) == "decay" && value == 0.0 ? 1.0 : value;
                EXPECT_EQ(taken, kept) << what << ": an end is kept";
            }
        }
    }
}

// A volume or send far beyond its knob, with the reverb on: after the note
// the outputs fall silent.
TEST_F(PlayerChunkTest, ALoudValueStillDiesAway) {
    struct Case {
        const char* what;
        size_t offset;
        double value;
    };
    // One volume and two send values far outside their knobs, each followed by a note. The output
    // must still fall silent after note-off.
    for (const Case& c : {Case{"volume 1e9", 16, 1e9}, Case{"send 1e9", 8, 1e9}, Case{"send -1e9", 8, -1e9}}) {
        PlayerRig r;
        KInstrument& source = r.AddInstrument(0, 0, {1}, r.Wav(L"d.wav"));
        source.reverbOn = 1;
        source.reverbSend = 0.5;
        source.zones[0]->ampRelease = 20.0f;
        const PlayerSet s = r.MakeSet();
        auto p = PlayerRig::Player(s.library);
        AEffect* e = p->getAeffect();
        // Opens the effect and switches mains on before any audio is processed.
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
        e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0);
        Chunk chunk = Get(*p);
        Put<double>(chunk, c.offset, c.value);
        ASSERT_EQ(p->setChunk(chunk.data(), 3712, false), 1) << c.what;
        // Note-on for key 60 at full velocity on the first channel, which the instrument's channel
        // 0 receives.
        SendMidi(e, 0x90, 60, 127);
        constexpr int kBlock = 512;
        float tail = 0.0f;
        // Processes 6 · 44100 samples in blocks of 512 and releases the note after 20 blocks
        // (10240 samples). The peak is taken only over blocks starting from sample 220500, well
        // after the 20 ms release.
        for (int done = 0; done < 6 * 44100; done += kBlock) {
            if (done == 20 * kBlock) SendMidi(e, 0x80, 60, 0);
            Outputs out(kBlock);
            e->processReplacing(e, nullptr, out.pointers, kBlock);
            if (done >= 5 * 44100) tail = std::max(tail, out.PeakOfAll());
        }
        EXPECT_LT(tail, 1e-3f) << c.what << ": the output must die away";
        p->close();
    }
}

TEST_F(PlayerChunkTest, TheLastOccupiedRecordsSelectionStays) {
    auto p = Player();
    Chunk c = Get(*p);
    // Slot 0 stores 1 and slot 1, the last occupied record, stores 0. Slot 5 is empty, so its 13
    // is ignored, and the result of 0 shows the last occupied record decides.
    Put<int32_t>(c, 228, 1);
    Put<int32_t>(c, Record(1) + 228, 0);
    Put<int32_t>(c, Record(5) + 228, 13); // an empty slot: ignored
    ASSERT_EQ(p->setChunk(c.data(), 3712, false), 1);
    EXPECT_EQ(p->editorHooks->selectedSlot, 0);
}

TEST_F(PlayerChunkTest, PresetsAndEmptyChunksAreRefused) {
    auto p = Player();
    void* data = nullptr;
    // The preset form (true) is refused: getChunk returns 0 and leaves the pointer null.
    EXPECT_EQ(p->getChunk(&data, true), 0);
    EXPECT_EQ(data, nullptr);
    const Chunk before = Get(*p);
    const int32_t selected = p->editorHooks->selectedSlot;
    Chunk c = before;
    Put<double>(c, 16, 0.5);
    // setChunk refuses, each with 0, a preset chunk, a null pointer, a size of zero and a negative
    // size.
    EXPECT_EQ(p->setChunk(c.data(), 3712, true), 0);
    EXPECT_EQ(p->setChunk(nullptr, 3712, false), 0);
    EXPECT_EQ(p->setChunk(c.data(), 0, false), 0);
    EXPECT_EQ(p->setChunk(c.data(), -5, false), 0);
    EXPECT_EQ(p->engine.instruments[0]->volume, 0.75) << "nothing applied";
    // A refused chunk leaves the buffer a later short chunk fills up, and
    // the state the host reads back.
    EXPECT_EQ(std::memcmp(p->chunkBuffer, before.data(), before.size()), 0);
    EXPECT_EQ(p->editorHooks->selectedSlot, selected);
    EXPECT_EQ(Get(*p), before);
}

TEST_F(PlayerChunkTest, RestoresWhileTheAudioThreadRenders) {
    auto p = Player();
    const Chunk c = Get(*p);
    AEffect* e = p->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    std::atomic<bool> stop{false};
    // Alternates note-on and note-off messages with status 0x96 and 0x86 over keys 40 to 79,
    // rendering blocks of 64 until stop is set.
    std::thread audio([&] {
        for (int block = 0; !stop; ++block) {
            SendMidi(e, block % 2 ? 0x86 : 0x96, static_cast<uint8_t>(40 + block % 40), 100);
            Outputs out(64);
            e->processReplacing(e, nullptr, out.pointers, 64);
        }
    });
    // Two hundred restores on this thread race the rendering thread; each must be accepted.
    for (int round = 0; round < 200; ++round) {
        Chunk changed = c;
        Put<double>(changed, 16, round / 200.0);
        ASSERT_EQ(p->setChunk(changed.data(), 3712, false), 1);
    }
    stop = true;
    audio.join();
    // After the join, the last restore's volume of 199/200 must be the one left.
    EXPECT_EQ(p->engine.instruments[0]->volume, 199 / 200.0);
}

// The chunk holds each layer's amplitude envelope and no filter envelope: a
// song reopened on a fresh player keeps the filter envelope its bank brings.
TEST_F(PlayerChunkTest, ARestoreKeepsTheBanksFilterEnvelope) {
    KInstrument& in = rig.AddInstrument(0, 0, {1, 2}, rig.Wav(L"f.wav"));
    for (KSampleZone* zone : {in.zones[0], in.zones[1]}) {
        zone->filterAttack = 1000.0f;
        zone->filterDecay = 500.0f;
        zone->filterSustain = 30.0f;
        zone->filterRelease = 250.0f;
    }
    set = rig.MakeSet();
    // The chunk comes from a temporary player; a second, fresh player restores it, as a reopened
    // song would.
    const Chunk saved = Get(*PlayerRig::Player(set.library));
    auto p = PlayerRig::Player(set.library);
    ASSERT_EQ(p->setChunk(const_cast<uint8_t*>(saved.data()), 3712, false), 1);
    for (int z = 0; z < 2; ++z) {
        const KSampleZone& back = *p->engine.instruments[0]->zones[z];
        EXPECT_EQ(back.filterAttack, 1000.0f) << z;
        EXPECT_EQ(back.filterDecay, 500.0f) << z;
        EXPECT_EQ(back.filterSustain, 30.0f) << z;
        EXPECT_EQ(back.filterRelease, 250.0f) << z;
    }
}

// A sustain below 0 dB that a chunk brings over a decay of 0 (which would
// hold the level at the peak) gets a decay of 1 ms: the sustain is heard.
TEST_F(PlayerChunkTest, ASustainTheChunkSetsIsHeard) {
    rig.AddInstrument(0, 0, {1}, rig.Wav(L"h.wav"));
    set = rig.MakeSet();
    // 20·log10(0.5) ≈ −6.02 dB, half the peak amplitude.
    const float sustain = static_cast<float>(20.0 * std::log10(0.5));
    // Builds a player and sets decay and sustain either through a chunk or directly, followed by
    // UpdateGains. It plays one note and returns the RMS of output 0 over blocks 8 to 31, skipping
    // the first 4096 samples.
    auto level = [&](float decay, bool byChunk) {
        auto p = PlayerRig::Player(set.library);
        KSampleZone& zone = *p->engine.instruments[0]->zones[0];
        if (byChunk) {
            Chunk c = Get(*p);
            Put<float>(c, Envelope(0, 1, 1), decay);
            Put<float>(c, Envelope(0, 1, 2), sustain);
            EXPECT_EQ(p->setChunk(c.data(), 3712, false), 1);
            // A decay of 0 under a sustain below 0 dB is turned into 1 ms when it comes from a
            // chunk.
            EXPECT_EQ(zone.ampDecay, 1.0f) << "the decay that reaches the sustain";
        } else {
            zone.ampDecay = decay;
            zone.ampSustain = sustain;
            p->engine.UpdateGains();
        }
        AEffect* e = p->getAeffect();
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
        SendMidi(e, 0x90, 60, 127);
        double sum = 0.0;
        int n = 0;
        for (int block = 0; block < 32; ++block) {
            Outputs out(512);
            e->processReplacing(e, nullptr, out.pointers, 512);
            if (block < 8) continue;
            for (float v : out.data[0]) sum += double(v) * v;
            n += 512;
        }
        p->close();
        return std::sqrt(sum / n);
    };
    // Set directly, a decay of 0 holds the peak, while a 1 ms decay reaches the sustain.
    const double atPeak = level(0.0f, false), reached = level(1.0f, false);
    // The sustain level must lie clearly below the peak, at about half of it.
    ASSERT_LT(reached, 0.6 * atPeak);
    // The chunk's decay of 0 must sound within 1% of the level reached with a 1 ms decay.
    EXPECT_NEAR(level(0.0f, true), reached, 0.01 * reached) << atPeak << " at the peak";
}

} // namespace
