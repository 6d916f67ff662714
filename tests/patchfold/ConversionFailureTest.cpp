// A conversion that cannot write everything: it stops, leaves no project,
// ends with 1 and names the file it could not write. On a sink that fails
// where a disk can, in both builds; natively also on real volumes, full or
// read-only, where the machine lets a test mount one.
#include "ConverterRig.h"
#include "FailingSink.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// A mono sample, a stereo pair and a project of two instruments.
Bytes Bank() {
    SoundFontWriter w;
    w.AddSample("A", std::vector<int16_t>(400, 1));
    const int pair = w.AddStereoPair("S", std::vector<int16_t>(300, 2), std::vector<int16_t>(300, 3));
    w.AddInstrument("Keys", {{{53, 0}}});
    w.AddInstrument("Pad", {{{53, static_cast<int16_t>(pair)}}, {{53, static_cast<int16_t>(pair + 1)}}});
    return w.Build();
}

struct Outcome {
    int exitCode;
    std::wstring message;
};

Outcome Convert(const std::wstring& bank, const std::wstring& prefix, OutputSink& out) {
    const wchar_t* argv[] = {L"patchfold.exe", bank.c_str(), prefix.c_str()};
    Outcome run;
    run.exitCode = Patchfold(3, argv, out, run.message);
    return run;
}

// The files of the output folder and their sizes, by their paths in it.
std::map<std::wstring, uintmax_t> FilesIn(const std::wstring& folder) {
    std::map<std::wstring, uintmax_t> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fs::path(folder), ec); !ec && it != fs::recursive_directory_iterator();
         ++it)
        if (it->is_regular_file()) files[fs::relative(it->path(), fs::path(folder)).wstring()] = it->file_size();
    return files;
}

void EmptyFolder(const std::wstring& folder) {
    fs::remove_all(fs::path(folder));
    fs::create_directories(fs::path(folder));
}

// A disk that fills up at any byte of the conversion: nothing of it is
// left, and the message names the file that did not fit.
TEST(ConversionFailureTest, ADiskThatFillsUpAnywhereEndsTheConversionWithoutAProject) {
    ConverterRig rig;
    const std::wstring bank = rig.Bank(Bank());
    const std::wstring prefix = rig.Prefix();
    const std::wstring project = prefix + L"Piano.kss";

    FailingSink roomy;
    ASSERT_EQ(Convert(bank, prefix, roomy).exitCode, 0);
    const int64_t total = INT64_MAX - roomy.bytesLeft;
    const std::map<std::wstring, uintmax_t> whole = FilesIn(rig.Out(L""));
    ASSERT_EQ(whole.size(), 4u) << "three WAVs and the project";

    // Where each file ends in the order written: the WAVs, then the project.
    std::vector<std::pair<int64_t, std::wstring>> ends;
    int64_t end = 0;
    for (const wchar_t* file : {L"Piano 0.wav", L"Piano 1.wav", L"Piano 2.wav"}) {
        end += static_cast<int64_t>(whole.at((fs::path(L"samples") / file).wstring()));
        ends.push_back({end, prefix + L"samples\\" + file});
    }
    ends.push_back({total, project});
    // Every 97th byte, and around the end of each file.
    std::vector<int64_t> sizes;
    for (int64_t n = 0; n < total; n += 97) sizes.push_back(n);
    for (size_t i = 0; i + 1 < ends.size(); ++i)
        for (int64_t n : {ends[i].first - 1, ends[i].first, ends[i].first + 1}) sizes.push_back(n);
    sizes.push_back(total - 1);
    for (int64_t bytes : sizes) {
        SCOPED_TRACE(testing::Message() << "room for " << bytes << " of " << total << " bytes");
        EmptyFolder(rig.Out(L""));
        FailingSink full;
        full.bytesLeft = bytes;
        const Outcome run = Convert(bank, prefix, full);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(FilesIn(rig.Out(L"")).empty()) << "nothing left";
        EXPECT_TRUE(fs::is_empty(fs::path(rig.Out(L"")))) << "not even a folder";
        // The first file that ends past the room.
        size_t failed = 0;
        while (ends[failed].first <= bytes) ++failed;
        const bool projectFailed = failed + 1 == ends.size();
        EXPECT_EQ(run.message, projectFailed ? L"Can not write the project " + project + L"; no project was left"
                                             : L"Can not write " + ends[failed].second + L"; no project was written");
    }

    EmptyFolder(rig.Out(L""));
    FailingSink exact;
    exact.bytesLeft = total;
    const Outcome run = Convert(bank, prefix, exact);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.message.empty());
    EXPECT_EQ(FilesIn(rig.Out(L"")), whole);
}

// A folder that cannot be written, at each place the conversion writes: it
// stops there, names it, and leaves nothing of itself. A project from an
// earlier conversion stays.
TEST(ConversionFailureTest, AFolderThatCannotBeWrittenEndsTheConversionAndIsNamed) {
    struct Case {
        const char* what;
        const wchar_t* unwritable;   // under the output folder
        const wchar_t* failed;
        PatchfoldResult result;
    } cases[] = {
        {"the output folder", L"", L"samples\\", PatchfoldResult::kNoSample},
        {"the samples folder", L"samples\\", L"samples\\", PatchfoldResult::kNoSample},
        {"the second WAV", L"samples\\Piano 1.wav", L"samples\\Piano 1.wav", PatchfoldResult::kNoSample},
        {"the project", L"Piano.kss", L"Piano.kss", PatchfoldResult::kNoProject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConverterRig rig;
        const std::wstring bank = rig.Bank(Bank());
        const Bytes earlier(100, 7);
        ASSERT_TRUE(WriteBytes(rig.Out(L"Piano.kss"), earlier));
        FailingSink out;
        out.unwritable = rig.Prefix() + c.unwritable;
        std::wstring failed;
        EXPECT_EQ(ConvertBank(bank.c_str(), rig.Prefix().c_str(), out, failed), c.result);
        EXPECT_EQ(failed, rig.Prefix() + c.failed);
        EXPECT_EQ(rig.WaveCount(), 0);
        EXPECT_EQ(rig.Project(), earlier) << "not touched";
        EXPECT_EQ(FilesIn(rig.Out(L"")).size(), 1u) << "nothing but the earlier project";
    }
}

#ifndef _WIN32
// Real volumes, mounted in a namespace of the test's own (where the machine
// allows one without privileges): a 2 MB volume that a 6 MB bank's samples
// overfill, and a read-only one. The volume goes with its namespace, so what
// is left on it is listed from inside.
struct VolumeCase {
    const char* what;
    const char* options;
    int exitCode;
    const char* message;   // its start; the failed path follows
};

bool NamespacesAllowed() { return std::system("unshare -rm true > /dev/null 2>&1") == 0; }

TEST(ConversionFailureTest, OnAFullOrReadOnlyVolumeTheProgramEndsWithOneAndLeavesNoProject) {
    if (!NamespacesAllowed()) GTEST_SKIP() << "this machine mounts no volume for a test";
    ConverterRig rig;
    SoundFontWriter w;
    for (int i = 0; i < 6; ++i) w.AddSample("S" + std::to_string(i), std::vector<int16_t>(500000, static_cast<int16_t>(i)));
    w.AddInstrument("Big", {{{53, 0}}, {{53, 5}}});
    const std::wstring bank = rig.Bank(w.Build());
    const VolumeCase cases[] = {
        {"a 2 MB volume", "size=2m", 1, "Can not write "},
        {"a read-only volume", "ro,size=2m", 1, "Can not write "},
        {"a 16 MB volume", "size=16m", 0, ""},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string volume = WideToUtf8(rig.Out(L"volume").c_str());
        fs::create_directories(volume);
        const std::string log = WideToUtf8(rig.folder.File(L"log.txt").c_str());
        const std::string listing = WideToUtf8(rig.folder.File(L"listing.txt").c_str());
        const std::string command = "unshare -rm sh -c 'mount -t tmpfs -o " + std::string(c.options) + " none \"" + volume +
                                    "\" || exit 99; \"" PATCHFOLD_PROGRAM "\" \"" + WideToUtf8(bank.c_str()) + "\" \"" +
                                    volume + "/\" 2> \"" + log + "\"; echo $?; ls \"" + volume + "\"' > \"" + listing + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(listing);
        std::string exitCode;
        std::getline(in, exitCode);
        std::vector<std::string> files;
        for (std::string line; std::getline(in, line);) files.push_back(line);
        EXPECT_EQ(exitCode, std::to_string(c.exitCode));
        const std::string printed = PrintedText(ReadBytes(rig.folder.File(L"log.txt")));
        EXPECT_EQ(printed.compare(0, std::strlen(c.message), c.message), 0) << printed;
        if (c.exitCode != 0) {
            EXPECT_EQ(std::count(files.begin(), files.end(), "Piano.kss"), 0);
        } else {
            EXPECT_EQ(files, (std::vector<std::string>{"Piano.kss", "samples"}));
        }
    }
}
#endif

} // namespace
