// A state chunk is taken whole or not at all: a chunk that is refused
// (random bytes, cut short, counts beyond its bytes, another version, a good
// header over garbage) leaves the project, the editor's rows and views and
// the chunk the plug-in gives back exactly as they were.
#include "SamplerVST.h"

#include "ByteFields.h"
#include "DiskFaults.h"
#include "EffectBench.h"
#include "ProjectChunk.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Chunk = std::vector<uint8_t>;

// Byte sizes of the chunk's parts: a header, the kInfo block, one record per instrument and one
// per zone. SetUp checks that the whole chunk is exactly their sum, so every offset the tests
// below build from these sizes lands where they mean it to.
constexpr size_t kHeader = 20;
constexpr size_t kInfo = 3668;
constexpr size_t kInstrumentRecord = 6824;
constexpr size_t kZoneRecord = 680;

// Copies out what getChunk hands back, asked with isPreset false. A size of zero or less, or a
// null pointer, gives an empty vector, so a failed read compares unequal to `good` and does not
// crash. Taking a copy lets a chunk be compared after the plug-in has been called again.
Chunk ChunkOf(KSamplerVST& plugin) {
    void* data = nullptr;
    const VstInt32 size = plugin.getChunk(&data, false);
    if (size <= 0 || data == nullptr) return {};
    return Chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// The same seed gives the same bytes on every run and every standard library, because std::mt19937
// is fully specified. Each byte is the low 8 bits of one draw, so a failing case named by its seed
// and size can be run again exactly.
Chunk Random(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Chunk bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Writes the value least significant byte first, whatever byte order the machine uses: -1 becomes
// FF FF FF FF and 1 << 30 becomes 00 00 00 40. Nothing checks `at`, so callers keep at + 4 within
// the chunk.
void PutI32(Chunk& bytes, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// Counts what the plug-in asks of its editor.
struct CountingHooks : KSamplerEditorHooks {
    // Only the hooks that would change or reload what the editor shows raise `calls`. The others
    // answer fixed values and are not counted, so a refused chunk must leave `calls` at 0.
    int calls = 0;
    void RefreshInstrumentList() override { ++calls; }
    void RefreshInstrumentView() override { ++calls; }
    void SelectFirstInstrument() override { ++calls; }
    void ForgetProject() override { ++calls; }
    void* PromptOwner() override { return nullptr; }
    bool OnWindowThread() override { return true; }
    bool PostRestore() override { return false; }
    void ScanSampleFolder() override { ++calls; }
    void UpdateOutputMeters(float, float) override {}
    void CloseWindow() override {}
};

// `what` is streamed into every failure message, so a failing case names itself among the dozens
// that ExpectRefused runs.
struct Refusal {
    std::string what;
    Chunk bytes;
};

class SamplerChunkTest : public ::testing::Test {
protected:
    // Three instruments with 2, 0 and 3 zones, in engine slots 0, 1 and 3,
    // shown in rows 0, 2 and 5.
    void SetUp() override {
        plugin = std::make_unique<KSamplerVST>(QuietHost);
        plugin->pluginFolder = folder.Path() + L"/";
        const std::wstring wav = SquareWav(folder);
        KSamplerEngine& e = plugin->engine;
        ASSERT_GE(e.AddInstrument(2, 1), 0);
        ASSERT_GE(e.AddInstrument(3, 2), 0);
        // The third instrument must land in engine slot 3. That leaves slot 2 empty, so the chunk
        // has to skip a gap between filled slots.
        ASSERT_EQ(e.AddInstrument(4, 3), 3);
        e.DeleteInstrument(2);
        // Indexed by engine slot. The entry for the empty slot 2 is never read, because the loop
        // skips null slots.
        const int zones[] = {2, 0, 0, 3};
        for (int slot = 0; slot < 4; ++slot) {
            KInstrument* in = e.instruments[slot];
            if (in == nullptr) continue;
            // The third and fifth arguments run 0–29, 30–59 and 60–89 for z = 0, 1 and 2, so no
            // two zones of one instrument share a range.
            for (int z = 0; z < zones[slot]; ++z)
                ASSERT_GE(in->AddZone(wav.c_str(), 60, z * 30, 127, z * 30 + 29, 1, 1, nullptr, 0), 0);
        }
        // Every row is cleared first, so only rows 0, 2 and 5 point at engine slots. Rows that
        // show nothing sit between rows that do, and a restore must keep that layout.
        for (auto& row : plugin->slotMap) row = -1;
        plugin->slotMap[0] = 0;
        plugin->slotMap[2] = 1;
        plugin->slotMap[5] = 3;
        // The hooks are attached only after the project is built, so nothing SetUp does reaches
        // them.
        plugin->editorHooks = &hooks;
        good = ChunkOf(*plugin);
        // Worked out: 20 + 3668 + 3 × 6824 + (2 + 0 + 3) × 680 = 3688 + 20472 + 3400 = 27560
        // bytes. The empty slot 2 adds no record.
        ASSERT_EQ(good.size(), kHeader + kInfo + 3 * kInstrumentRecord + 5 * kZoneRecord);
    }
    // `hooks` is destroyed after `plugin` in any case. Detaching it still keeps anything the
    // plug-in does while it is destroyed from reaching the counter.
    void TearDown() override { plugin->editorHooks = nullptr; }

    // Each chunk is refused, and nothing the host or the user sees changes.
    void ExpectRefused(const std::vector<Refusal>& cases) {
        for (const Refusal& c : cases) {
            int32_t rows[KSamplerVST::kSlots];
            // The rows are snapshotted before each case, so a refused chunk that left a row
            // changed is caught even when the chunk bytes come out right.
            for (int i = 0; i < KSamplerVST::kSlots; ++i) rows[i] = plugin->slotMap[i];
            hooks.calls = 0;
            // setChunk takes a non-const pointer, so it gets a copy and the case's own bytes stay
            // as built. An empty case is passed as a null pointer with size 0.
            Chunk copy = c.bytes;
            EXPECT_EQ(plugin->setChunk(copy.empty() ? nullptr : copy.data(), static_cast<VstInt32>(copy.size()), false), 0)
                << c.what;
            const Chunk after = ChunkOf(*plugin);
            EXPECT_EQ(after.size(), good.size()) << c.what;
            // Every case is compared with `good`, not with the state before it. If one case were
            // wrongly accepted, later cases would fail as well, so read the first failure.
            EXPECT_TRUE(after == good) << c.what << ": the project changed";
            for (int i = 0; i < KSamplerVST::kSlots; ++i) EXPECT_EQ(plugin->slotMap[i], rows[i]) << c.what << " row " << i;
            EXPECT_EQ(hooks.calls, 0) << c.what << ": the editor was told of a project that did not come";
        }
    }

    // Members are destroyed in reverse order, so the temporary folder and its WAV outlive the
    // plug-in that reads them.
    TempFolder folder;
    CountingHooks hooks;
    std::unique_ptr<KSamplerVST> plugin;
    Chunk good;
};

TEST_F(SamplerChunkTest, RandomBytesAreRefused) {
    std::vector<Refusal> cases;
    // 4 seeds × 8 sizes = 32 cases. The sizes are one byte, one short of the header, the bare
    // header, one short of header plus kInfo, exactly header plus kInfo (3688), the full project
    // length, and two far longer buffers.
    for (unsigned seed : {1u, 2u, 3u, 4u})
        for (size_t size : {size_t{1}, size_t{19}, size_t{20}, size_t{3687}, size_t{3688}, good.size(), size_t{100000},
                            size_t{1} << 20})
            cases.push_back({"seed " + std::to_string(seed) + ", " + std::to_string(size) + " bytes", Random(size, seed)});
    ExpectRefused(cases);
}

TEST_F(SamplerChunkTest, AChunkCutShortIsRefused) {
    std::vector<Refusal> cases;
    // k/16 of 27560 bytes, truncated. For example, k = 1 keeps 1722 bytes and k = 15 keeps 25837,
    // so the cuts fall inside records as well as between them.
    for (size_t k = 1; k < 16; ++k)
        cases.push_back({"cut at " + std::to_string(k) + "/16", Chunk(good.begin(), good.begin() + good.size() * k / 16)});
    // One byte short, and a zone record's worth short.
    cases.push_back({"one byte short", Chunk(good.begin(), good.end() - 1)});
    // 27560 − 680 = 26880 ends exactly where the last zone record begins. Every record present is
    // whole, and only the count announces one more.
    cases.push_back({"a zone short", Chunk(good.begin(), good.end() - kZoneRecord)});
    ExpectRefused(cases);
}

TEST_F(SamplerChunkTest, CountsBeyondTheBytesAreRefused) {
    // The third instrument's record starts at 20 + 3668 + 2 × 6824 + 2 × 680 = 18696, so its zone
    // count sits at 19216. The first instrument's count sits at 4208.
    constexpr size_t kInstrumentCount = kHeader + 2612;
    constexpr size_t kFirstZoneCount = kHeader + kInfo + 520;
    // The third instrument's record follows the first's two zones and the
    // second's none.
    constexpr size_t kThirdZoneCount = kHeader + kInfo + 2 * kInstrumentRecord + 2 * kZoneRecord + 520;
    struct Count {
        const char* what;
        size_t at;
        int32_t value;
    };
    std::vector<Refusal> cases;
    // Counts below the data ("two instruments", "two zones in the last") leave whole records
    // unclaimed, and those chunks must be refused as well as the counts that run past the end.
    for (const Count& c : {Count{"four instruments", kInstrumentCount, 4}, Count{"a billion instruments", kInstrumentCount, 1 << 30},
                           Count{"-1 instruments", kInstrumentCount, -1}, Count{"two instruments", kInstrumentCount, 2},
                           Count{"three zones in the first", kFirstZoneCount, 3},
                           Count{"a million zones in the first", kFirstZoneCount, 1 << 20},
                           Count{"-1 zones in the first", kFirstZoneCount, -1},
                           Count{"four zones in the last", kThirdZoneCount, 4},
                           Count{"two zones in the last", kThirdZoneCount, 2}}) {
        Chunk bytes = good;
        PutI32(bytes, c.at, c.value);
        cases.push_back({c.what, bytes});
    }
    ExpectRefused(cases);
}

TEST_F(SamplerChunkTest, AnotherVersionOrAGoodHeaderOverGarbageIsRefused) {
    std::vector<Refusal> cases;
    // These values at byte 4 must each be refused, whatever else the chunk holds.
    for (int32_t version : {0, 1299, 1301, -1300}) {
        Chunk bytes = good;
        PutI32(bytes, 4, version);
        cases.push_back({"version " + std::to_string(version), bytes});
    }
    // 3 seeds × 4 lengths = 12 cases. The kInfo length and the project's own length give chunks
    // whose header and total size look right but whose contents are random.
    for (unsigned seed : {5u, 6u, 7u})
        for (size_t size : {kInfo, good.size() - kHeader, size_t{100000}, size_t{1} << 20}) {
            Chunk bytes = Random(kHeader + size, seed);
            std::copy(good.begin(), good.begin() + kHeader, bytes.begin());
            cases.push_back({"a good header over " + std::to_string(size) + " random bytes, seed " + std::to_string(seed),
                             bytes});
        }
    // A whole project with a tail that no record claims.
    Chunk tail = good;
    // resize fills the new 680 bytes with zeros. Every record stays whole and correct, so only the
    // trailing bytes can cause the refusal.
    tail.resize(good.size() + kZoneRecord, 0);
    cases.push_back({"a zone's worth of zeros after the last record", tail});
    ExpectRefused(cases);
}

TEST_F(SamplerChunkTest, AWholeChunkIsTakenAndShown) {
    // A separate instance, so acceptance is judged on a plug-in that held nothing before.
    auto fresh = std::make_unique<KSamplerVST>(QuietHost);
    fresh->pluginFolder = folder.Path() + L"/";
    CountingHooks shown;
    fresh->editorHooks = &shown;
    Chunk copy = good;
    EXPECT_EQ(fresh->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false), 1);
    EXPECT_TRUE(ChunkOf(*fresh) == good);
    // Above zero shows the editor was told of the new project. A refusal, by contrast, must leave
    // the count at 0.
    EXPECT_GT(shown.calls, 0);
    // `shown` is declared after `fresh` and so is destroyed first. Detaching it keeps the
    // plug-in's destructor from calling into a dead object.
    fresh->editorHooks = nullptr;
}

// The chunk is made and read in memory: on a full disk, or with nothing
// writable, the host still saves and restores the project byte for byte.
TEST_F(SamplerChunkTest, TheChunkNeedsNoWritableDisk) {
    auto fresh = std::make_unique<KSamplerVST>(QuietHost);
    fresh->pluginFolder = folder.Path() + L"/";
    int faults = 0;
    for (DiskFault fault : {DiskFault::Full, DiskFault::ReadOnly}) {
        const char* what = fault == DiskFault::Full ? "full disk" : "read-only disk";
        // Hosts without this kind of fault skip that case. `faults` then keeps the test from
        // passing when neither fault could be installed.
        DiskFaults disk(reinterpret_cast<const void*>(&KSamplerEngine::IsWholeFile), fault);
        if (!disk.installed()) continue; // natively a disk cannot be made read-only
        ++faults;
        EXPECT_TRUE(ChunkOf(*plugin) == good) << what << ": the host saves the project";
        Chunk copy = good;
        EXPECT_EQ(fresh->setChunk(copy.data(), static_cast<VstInt32>(copy.size()), false), 1) << what;
        EXPECT_TRUE(ChunkOf(*fresh) == good) << what << ": the host restores it";
        // 100 bytes is shorter than the header plus kInfo. After the refusal, `fresh` must still
        // hold the project from the setChunk just before.
        EXPECT_EQ(fresh->setChunk(copy.data(), 100, false), 0) << what << ": a damaged chunk is still refused";
        EXPECT_TRUE(ChunkOf(*fresh) == good) << what;
    }
    EXPECT_GT(faults, 0);
}

// A damaged project file opened from the editor leaves the project as the
// user had it, as a refused chunk does.
TEST_F(SamplerChunkTest, ADamagedProjectFileLeavesTheProject) {
    struct File {
        std::string what;
        Chunk bytes;
    };
    std::vector<File> files;
    // Cuts at 2/16, 8/16 and 15/16 of the project, i.e. 3445, 13780 and 25837 bytes.
    for (size_t k : {size_t{2}, size_t{8}, size_t{15}})
        files.push_back({"cut at " + std::to_string(k) + "/16", Chunk(good.begin(), good.begin() + good.size() * k / 16)});
    Chunk inflated = good;
    // The same offset the counts test uses for the instrument count. Nine announced against three
    // present runs far past the end.
    PutI32(inflated, kHeader + 2612, 9);
    files.push_back({"nine instruments announced", inflated});
    for (const File& f : files) {
        const std::wstring path = folder.File(L"damaged.kss");
        ASSERT_TRUE(WriteBytes(path, f.bytes));
        // Set before each load. A refused file must not clear the unsaved-changes flag the user
        // had.
        plugin->modified = true;
        EXPECT_FALSE(plugin->LoadProject(path.c_str(), 0, false)) << f.what;
        EXPECT_TRUE(ChunkOf(*plugin) == good) << f.what;
        EXPECT_TRUE(plugin->modified) << f.what;
    }
    // An instrument file cut short adds nothing.
    Chunk single(kHeader + kInstrumentRecord + kZoneRecord);
    // The file is built as the header, the first instrument's record and only one of its two zone
    // records, so it ends one zone short.
    std::copy(good.begin(), good.begin() + kHeader, single.begin());
    std::copy(good.begin() + kHeader + kInfo, good.begin() + kHeader + kInfo + kInstrumentRecord + kZoneRecord,
              single.begin() + kHeader);
    PutI32(single, 12, 1);
    const std::wstring path = folder.File(L"cut.kis");
    ASSERT_TRUE(WriteBytes(path, single));
    EXPECT_FALSE(plugin->LoadProject(path.c_str(), 0, true));
    EXPECT_TRUE(ChunkOf(*plugin) == good);
}

// The filter envelope that automation sets comes back in a fresh instance
// from the state chunk, as the host reads it (parameters 7 to 10).
TEST_F(SamplerChunkTest, TheFilterEnvelopeComesBackFromTheChunk) {
    const float set[] = {0.2f, 0.1f, 0.3f, 0.05f};
    // Row 0 shows slot 0, whose two zones are on layer 1. The values travel to the zones through
    // setParameter and then through the chunk.
    for (int p = 0; p < 4; ++p) plugin->setParameter(7 + p, set[p]);
    Chunk chunk = ChunkOf(*plugin);
    auto fresh = std::make_unique<KSamplerVST>(QuietHost);
    fresh->pluginFolder = folder.Path() + L"/";
    ASSERT_EQ(fresh->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false), 1);
    for (int p = 0; p < 4; ++p) EXPECT_NEAR(fresh->getParameter(7 + p), set[p], 1e-6) << "parameter " << 7 + p;
    // As the parameters scale them: 1000 and 500 ms, 30 %, 250 ms.
    auto scaled = [&](int p, double scale) { return static_cast<float>(set[p] * scale); };
    for (int z = 0; z < 2; ++z) {
        const KSampleZone& back = *fresh->engine.instruments[0]->zones[z];
        EXPECT_EQ(back.filterAttack, scaled(0, 5000.0)) << z;
        EXPECT_EQ(back.filterDecay, scaled(1, 5000.0)) << z;
        EXPECT_EQ(back.filterSustain, scaled(2, 100.0)) << z;
        EXPECT_EQ(back.filterRelease, scaled(3, 5000.0)) << z;
    }
}

} // namespace
