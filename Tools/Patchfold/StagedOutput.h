// A conversion's files, written under temporary names in a folder of its
// own and put in place together once every one of them is whole: a
// conversion that fails leaves every file it did not make as it was.
//
// Each file is flushed to the disk before it is put in place, and takes its
// name only where nothing has it, or where a file it may replace has it;
// that file is set aside first and comes back when anything fails.
#pragma once

#include "OutputSink.h"

#include <string>
#include <vector>

class StagedOutput {
public:
    explicit StagedOutput(OutputSink& out) : out_(out) {}
    // Unless everything was put in place: removes what was written and the
    // folders made. Once it was: removes the files set aside.
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Makes folder where there is none (an existing one is fine).
    bool MakeFolder(const std::wstring& folder);
    // Makes the staging folder in parent (a folder path ending in a
    // backslash), under a name no other conversion holds at the time (see
    // OutputNames.h).
    bool Begin(const std::wstring& parent);
    const std::wstring& Folder() const { return folder_; }

    // The temporary path to write the file that goes to target; replaces:
    // a file there may be replaced.
    std::wstring Add(const std::wstring& target, bool replaces);
    // Flushes every file and puts them in place in the order added. The
    // index of the file that failed, with nothing put in place, or -1.
    int PlaceAll();
    const std::wstring& Target(int index) const { return files_[static_cast<size_t>(index)].target; }

private:
    struct File {
        std::wstring staged, target, setAside;
        bool replaces = false, placed = false;
    };
    // Takes back the files before `end` that were put in place, and the
    // files set aside.
    void PutBack(size_t end);

    OutputSink& out_;
    std::wstring folder_;
    std::vector<std::wstring> madeFolders_;
    std::vector<File> files_;
    bool placed_ = false;
};
