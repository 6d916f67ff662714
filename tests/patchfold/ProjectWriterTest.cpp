/*
 * Checks the exact bytes of the converted project file: a header block, an info block, then each
 * instrument record followed by its zone records. The file also checks the counts that depend on
 * which zones are written. Record builds the expected bytes as a zero-filled buffer, so every byte
 * a test leaves unset must come out zero. FirstInstrumentsZones reads back the first instrument's
 * zone records, which the zone-count, stereo-link and root-key tests compare. Each test converts a
 * bank built with SoundFontWriter through ConverterRig and reads the project with rig.Project().
 */
#include "ConverterRig.h"

namespace {

// Expected records, built byte by byte from the format's tables.
struct Record {
    // Starts all zeros, so a test names only the fields it expects to be set.
    explicit Record(size_t size) : bytes(size, 0) {}
    Record& Text(size_t at, const std::string& s) {
        // Each character goes to every second byte from at, the low byte of UTF-16LE, and its high
        // byte stays zero; "AB" at 0 fills bytes 0 and 2. No terminator is written, so the zero
        // fill ends the text.
        for (size_t i = 0; i < s.size(); ++i) bytes[at + 2 * i] = static_cast<uint8_t>(s[i]);
        return *this;
    }
    Record& Text(size_t at, const std::wstring& s) {
        // Wide text is written straight into the buffer from at by WideToUtf16Le, which is given
        // 260 as its limit.
        WideToUtf16Le(s.c_str(), bytes.data() + at, 260);
        return *this;
    }
    Record& Int(size_t at, uint64_t v, int width) {
        // Little-endian: byte i takes bits 8i to 8i+7, so Int(4, 1000, 4) writes E8 03 00 00, and
        // a negative value cast to uint64_t with width 8 writes its two's-complement bytes.
        for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    Record& Float(size_t at, float f) {
        uint32_t bits;
        // The bit pattern is copied, not converted, so the output must match exactly rather than
        // within a tolerance.
        std::memcpy(&bits, &f, 4);
        return Int(at, bits, 4);
    }
    Record& Double(size_t at, double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return Int(at, bits, 8);
    }
    Bytes bytes;
};

Bytes Slice(const Bytes& b, size_t at, size_t size) {
    // A range past the end gives an empty vector, so a short project fails the comparison instead
    // of being read out of bounds.
    if (at + size > b.size()) return {};
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + size));
}

// Only the name, the zone count and the channel change between the instruments these tests write;
// every other set byte is the same fixed value in each of them.
Record InstrumentRecord(const std::string& name, int zones, int channel) {
    Record r(kInstrument1000);
    r.Text(0, name).Int(520, static_cast<uint32_t>(zones), 4).Int(524, static_cast<uint32_t>(channel), 1);
    r.Int(526, 1, 1).Int(527, 2, 1).Int(528, 1, 4);
    r.Double(552, 1.0).Double(560, 50.0).Double(592, 6000.0).Double(600, 3000.0).Int(608, 1, 1).Int(609, 1, 1);
    return r;
}

TEST(ProjectWriterTest, EveryRecordHoldsItsFieldsAndZerosElsewhere) {
    ConverterRig rig;
    SoundFontWriter w;
    // Sample 0 has 300 frames at pitch 61; sample 1 has 200 frames at pitch 70 with a loop from 50
    // to 180.
    w.AddSample("A", std::vector<int16_t>(300, 5), 61, 0, 0);
    w.AddSample("B", std::vector<int16_t>(200, 6), 70, 50, 180);
    // Its one zone plays sample 1 (generator 53), and each generator value is traced into the zone
    // record below.
    w.AddInstrument("ABCDEFGHIJKLMNOPQRST", // 20 characters, no zero byte
                    {{SfRange(43, 21, 108), SfRange(44, 10, 90), {0, -7}, {34, -12000}, {36, 1300}, {37, 60},
                      {38, 0}, {52, 33}, {54, 1}, {58, 57}, {53, 1}}});
    // One zone on sample 0, so its record names Piano 0.wav.
    w.AddInstrument("Second", {{{53, 0}}});
    ASSERT_EQ(rig.Convert(w.Build()), PatchfoldResult::kConverted);
    const Bytes b = rig.Project();
    // No zone is skipped here, so the file is the header, the info block and two
    // instrument-and-zone pairs.
    ASSERT_EQ(b.size(), kProjectHeader + kProjectInfo + 2 * kInstrument1000 + 2 * kZone1000);

    Record header(kProjectHeader);
    // Zero except the 1000 at byte 4 and the four tag bytes copied over the start.
    header.Text(0, "").Int(4, 1000, 4);
    std::memcpy(header.bytes.data(), "KRVO", 4);
    EXPECT_EQ(Slice(b, 0, kProjectHeader), header.bytes);

    const std::wstring projectPath = rig.Prefix() + L"Piano.kss";
    Record info(kProjectInfo);
    // The 2 at 2612 is the instrument count, the same field TwentyInstrumentsGiveSixteenRecords
    // reads.
    info.Text(0, projectPath).Text(520, "SoundFont").Int(2612, 2, 4).Int(2616, 1, 1);
    std::memcpy(info.bytes.data() + 2600, "krvo", 4);
    EXPECT_EQ(Slice(b, kProjectHeader, kProjectInfo), info.bytes);

    size_t at = kProjectHeader + kProjectInfo;
    EXPECT_EQ(Slice(b, at, kInstrument1000), InstrumentRecord("ABCDEFGHIJKLMNOPQRST", 1, 1).bytes);
    at += kInstrument1000;
    Record zone(kZone1000);
    // Sample 1 gives Piano 1.wav: 400 is its 200 frames at two bytes each, -7 the start offset
    // from generator 0, 200 its frame count and 50 and 180 its loop.
    zone.Text(0, "Piano 1.wav").Int(528, 400, 8).Int(536, static_cast<uint64_t>(-7), 8).Int(544, 200, 8);
    zone.Int(552, 50, 8).Int(560, 180, 8).Int(568, 2, 4);
    // The key range 21..108 and velocity range 10..90 from generators 43 and 44.
    zone.Int(572, 21, 4).Int(576, 90, 4).Int(580, 108, 4).Int(584, 10, 4);
    // Converted values: -12000 timecents of attack gives 0.9765625 ms, a decay of 1300 is held at
    // 1999, 60 centibels of sustain is -6 dB, and a release of 0 is 1000 ms; the 0 and 50 are the
    // values a zone without volume or pan generators takes.
    zone.Float(588, 0.0f).Float(592, 50.0f).Float(596, 0.9765625f).Float(600, 1999.0f).Float(604, -6.0f);
    // 33 is the fine tune, and 57 the overriding root key, which replaces the sample's pitch of
    // 70.
    zone.Float(608, 1000.0f).Int(616, 33, 4).Int(620, 57, 1).Int(621, 1, 1).Int(624, 1, 4);
    EXPECT_EQ(Slice(b, at, kZone1000), zone.bytes);
    at += kZone1000;

    EXPECT_EQ(Slice(b, at, kInstrument1000), InstrumentRecord("Second", 1, 2).bytes);
    at += kInstrument1000;
    // Only the fields that differ from the first zone are checked: the path, the 300 frames and
    // the root key, which is the sample's pitch of 61.
    EXPECT_EQ(TextAt(b, at), "Piano 0.wav");
    EXPECT_EQ(I64At(b, at + 544), 300);
    EXPECT_EQ(b[at + 620], 61);
}

// The paths and the count of the zone records of the first instrument.
struct WrittenZones {
    // Stays -1 when the project is too short to hold the first instrument record.
    int32_t count = -1;
    std::vector<std::string> paths;
    std::vector<int> rootKeys;
};
WrittenZones FirstInstrumentsZones(const Bytes& b) {
    WrittenZones z;
    const size_t instrument = kProjectHeader + kProjectInfo;
    if (b.size() < instrument + kInstrument1000) return z;
    z.count = I32At(b, instrument + 520);
    // Stops at the record's zone count or at the last whole zone record in the bytes, whichever
    // comes first, so a wrong count cannot read past the end.
    for (size_t at = instrument + kInstrument1000, n = 0; n < static_cast<size_t>(z.count) && at + kZone1000 <= b.size();
         ++n, at += kZone1000) {
        z.paths.push_back(TextAt(b, at));
        // The root-key byte, which EveryRootKeyIsAKey compares.
        z.rootKeys.push_back(b[at + 620]);
    }
    return z;
}

TEST(ProjectWriterTest, ZoneCountsLeaveOutSkippedPartners) {
    struct Case {
        const char* what;
        std::vector<int16_t> samples;
        std::vector<std::string> paths;
    } cases[] = {
        {"A, L, R, B", {0, 1, 2, 3}, {"Piano 0.wav", "Piano 1.wav", "Piano 3.wav"}},
        {"L, B, R: the pair and B", {1, 3, 2}, {"Piano 1.wav", "Piano 3.wav"}},
        {"X (left, linked to B but not back), B: B sounds in X's zone", {4, 3}, {"Piano 4.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConverterRig rig;
        SoundFontWriter w;
        w.AddSample("A", std::vector<int16_t>(10, 1));
        w.AddStereoPair("S", std::vector<int16_t>(10, 2), std::vector<int16_t>(10, 3));
        w.AddSample("B", std::vector<int16_t>(10, 4));
        // X is sample 4, a left sample linked to B (sample 3), and B is not linked back to it.
        w.AddSample("X", std::vector<int16_t>(10, 5), 60, 0, 0, 44100, kSfLeftSample, 3);
        std::vector<std::vector<SfGen>> zones;
        // Each zone holds only generator 53, so a case's list gives the sample index of each zone
        // in order.
        for (int16_t s : c.samples) zones.push_back({{53, s}});
        w.AddInstrument("AB", zones);
        ASSERT_EQ(rig.Convert(w.Build()), PatchfoldResult::kConverted);
        const Bytes b = rig.Project();
        // The file grows by one zone record per written zone, so a skipped partner leaves no
        // record and no gap.
        EXPECT_EQ(b.size(), kProjectHeader + kProjectInfo + kInstrument1000 + c.paths.size() * kZone1000);
        const WrittenZones written = FirstInstrumentsZones(b);
        EXPECT_EQ(written.count, static_cast<int32_t>(c.paths.size()));
        EXPECT_EQ(written.paths, c.paths);
    }
}

// A written zone: its sample's WAV and that WAV's channel count.
struct Zone {
    std::string path;
    int channels;
    bool operator==(const Zone& o) const { return path == o.path && channels == o.channels; }
};
void PrintTo(const Zone& z, std::ostream* os) { *os << z.path << " (" << z.channels << " channels)"; }

// A stereo link gives one stereo zone, whichever way it runs and whichever
// member's zone comes first: a zone that names a partner which does not name
// it back skips that partner's zone as a pair linked both ways does, and a
// zone whose partner already sounds in a stereo zone before it is skipped.
TEST(ProjectWriterTest, AStereoLinkMakesOneStereoZoneWhicheverWayItRuns) {
    // 0 mono A, 1 and 2 the pair L and R linked both ways, 3 mono B; linked
    // one way only: 4 a left P naming the right Q (5), which names B; 7 a
    // right V naming the left U (6), which names B.
    SoundFontWriter w;
    w.AddSample("A", std::vector<int16_t>(10, 1));
    w.AddStereoPair("S", std::vector<int16_t>(10, 2), std::vector<int16_t>(10, 3));
    w.AddSample("B", std::vector<int16_t>(10, 4));
    w.AddSample("P", std::vector<int16_t>(10, 5), 60, 0, 0, 44100, kSfLeftSample, 5);
    w.AddSample("Q", std::vector<int16_t>(10, 6), 60, 0, 0, 44100, kSfRightSample, 3);
    w.AddSample("U", std::vector<int16_t>(10, 7), 60, 0, 0, 44100, kSfLeftSample, 3);
    w.AddSample("V", std::vector<int16_t>(10, 8), 60, 0, 0, 44100, kSfRightSample, 6);
    struct Case {
        const char* what;
        std::vector<int16_t> samples;
        std::vector<Zone> zones;
    } cases[] = {
        {"L, R: linked both ways", {1, 2}, {{"Piano 1.wav", 2}}},
        {"R, L: linked both ways", {2, 1}, {{"Piano 2.wav", 2}}},
        {"P, Q: the left names the right", {4, 5}, {{"Piano 4.wav", 2}}},
        {"Q, P: the left names the right, which comes first", {5, 4}, {{"Piano 5.wav", 2}}},
        {"V, U: the right names the left", {7, 6}, {{"Piano 7.wav", 2}}},
        {"U, V: the right names the left, which comes first", {6, 7}, {{"Piano 6.wav", 2}}},
        {"P, A, Q: the named zone later", {4, 0, 5}, {{"Piano 4.wav", 2}, {"Piano 0.wav", 1}}},
        {"P, Q, P, Q: the pair twice", {4, 5, 4, 5}, {{"Piano 4.wav", 2}, {"Piano 4.wav", 2}}},
        {"A, B: an unlinked pair", {0, 3}, {{"Piano 0.wav", 1}, {"Piano 3.wav", 1}}},
        {"U, P: stereo samples not linked to each other", {6, 4}, {{"Piano 6.wav", 2}, {"Piano 4.wav", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of the shared samples, so each case's bank holds only that case's instrument.
        SoundFontWriter bank = w;
        std::vector<std::vector<SfGen>> zones;
        for (int16_t s : c.samples) zones.push_back({{53, s}});
        bank.AddInstrument("Link", zones);
        ConverterRig rig;
        ASSERT_EQ(rig.Convert(bank.Build()), PatchfoldResult::kConverted);
        const WrittenZones written = FirstInstrumentsZones(rig.Project());
        EXPECT_EQ(written.count, static_cast<int32_t>(c.zones.size()));
        std::vector<Zone> made;
        for (const std::string& path : written.paths) {
            // Zone paths are ASCII, so widening each char gives the file name under samples/.
            const Bytes wave = ReadBytes(rig.Out(L"samples/" + std::wstring(path.begin(), path.end())));
            // Byte 22 of a canonical WAV header is the channel count; a missing or short file
            // gives 0.
            made.push_back({path, wave.size() > 22 ? U16At(wave, 22) : 0});
        }
        EXPECT_EQ(made, c.zones);
    }
}

// The root key is always a key: an unpitched sample (originalPitch 255) or
// a pitch that is no key plays from 60, an override that is no key leaves
// the sample's pitch (and 60 when that is none either).
TEST(ProjectWriterTest, EveryRootKeyIsAKey) {
    // 0 marks a case with no override generator, so an override of 0 cannot be a case here.
    constexpr int16_t kNoOverride = 0;
    struct Case {
        const char* what;
        uint8_t originalPitch;
        int16_t rootOverride;
        int rootKey;
    } cases[] = {
        {"originalPitch 60", 60, kNoOverride, 60},
        {"originalPitch 0", 0, kNoOverride, 0},
        {"originalPitch 127", 127, kNoOverride, 127},
        {"originalPitch 255, unpitched", 255, kNoOverride, 60},
        {"originalPitch 200", 200, kNoOverride, 60},
        {"originalPitch 128", 128, kNoOverride, 60},
        {"override 64", 60, 64, 64},
        {"override 127", 60, 127, 127},
        {"override 64 of an unpitched sample", 255, 64, 64},
        {"override 200 with pitch 62", 62, 200, 62},
        {"override 128 with pitch 70", 70, 128, 70},
        {"override -1 with pitch 62", 62, -1, 62},
        {"override 200 with pitch 255", 255, 200, 60},
        {"override -1 with pitch 130", 130, -1, 60},
    };
    ConverterRig rig;
    SoundFontWriter w;
    std::vector<std::vector<SfGen>> zones;
    std::vector<int> expected;
    for (const Case& c : cases) {
        // AddSample returns the new sample's index, and the zone names that index with generator
        // 53.
        const int16_t sample = static_cast<int16_t>(w.AddSample(c.what, std::vector<int16_t>(10, 1), c.originalPitch));
        // The override comes before the sample, so it belongs to the same zone.
        if (c.rootOverride != kNoOverride) zones.push_back({{58, c.rootOverride}, {53, sample}});
        else zones.push_back({{53, sample}});
        expected.push_back(c.rootKey);
    }
    w.AddInstrument("Keys", zones);
    ASSERT_EQ(rig.Convert(w.Build()), PatchfoldResult::kConverted);
    const WrittenZones written = FirstInstrumentsZones(rig.Project());
    ASSERT_EQ(written.rootKeys.size(), expected.size());
    // All cases share one instrument, so zone i holds case i.
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(written.rootKeys[i], expected[i]) << cases[i].what;
}

TEST(ProjectWriterTest, TwentyInstrumentsGiveSixteenRecords) {
    // 1 stays under the cap, and 20 goes over it.
    for (int n : {1, 20}) {
        ConverterRig rig;
        SoundFontWriter w;
        w.AddSample("A", std::vector<int16_t>(10, 1));
        for (int i = 0; i < n; ++i) w.AddInstrument("I" + std::to_string(i), {{{53, 0}}});
        ASSERT_EQ(rig.Convert(w.Build()), PatchfoldResult::kConverted);
        const Bytes b = rig.Project();
        const int expected = std::min(n, 16);
        EXPECT_EQ(I32At(b, kProjectHeader + 2612), expected);
        ASSERT_EQ(b.size(), kProjectHeader + kProjectInfo + expected * (kInstrument1000 + kZone1000));
        // Each instrument has one zone, so each record is one instrument-and-zone pair apart; with
        // 16 kept, the last is named I15.
        const size_t last = kProjectHeader + kProjectInfo + (expected - 1) * (kInstrument1000 + kZone1000);
        EXPECT_EQ(TextAt(b, last), "I" + std::to_string(expected - 1));
        // The n-th instrument gets channel n (1 for the first, 2 for the second above), so the
        // last of 16 is on channel 16.
        EXPECT_EQ(b[last + 524], expected) << "MIDI channel";
    }
}

} // namespace
