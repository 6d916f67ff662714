// A player set's files, written under temporary names of one export's own
// and put in place together, and the exclusion that lets exports of one
// library into one folder, from this program or another, put their sets in
// place one at a time. Together they keep a player copy beside the bank it
// was made with, whatever runs at the same time, and keep the set from
// before when anything fails.
//
// Threads: any; one StagedSet per export.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

bool IsFolder(const std::wstring& path);
bool IsFile(const std::wstring& path);

// The tag of one export's temporary names: no other export, in this program
// or another, has it.
std::wstring NewExportTag();
// The temporary name of target for the export of that tag.
std::wstring StagedName(const std::wstring& target, const std::wstring& tag);

class StagedSet {
public:
    StagedSet(std::wstring bankFolder, std::wstring tag) : bankFolder_(std::move(bankFolder)), tag_(std::move(tag)) {}
    // What is not put in place is removed, and so is a bank folder this
    // export made and left empty.
    ~StagedSet();
    StagedSet(const StagedSet&) = delete;
    StagedSet& operator=(const StagedSet&) = delete;

    bool MakeBankFolder();
    // The temporary name of target; one per target (a second picture of
    // the same name replaces the first, as a copy over it would).
    std::wstring Stage(const std::wstring& target);
    // Waits until every staged file is on the disk: the index of one that
    // cannot be, or -1.
    int FlushAll();
    // In the order staged, each over the file of its name, which is set
    // aside until the whole set is in place and then removed. When one
    // fails, every one placed is taken back and the files set aside return:
    // the index of the one that failed, or -1.
    int PlaceAll();
    const std::wstring& Target(int index) const { return files_[static_cast<size_t>(index)].target; }

private:
    struct File {
        std::wstring part, target, aside;
        bool linked = false;   // aside is a second name of the file still at target
        bool placed = false;
    };
    bool SetAside(File& f);
    void PutBack(size_t end);

    std::wstring bankFolder_, tag_;
    bool madeBankFolder_ = false;
    std::vector<File> files_;
};

// Held by one export at a time for a place (the player copy's path, in any
// spelling of it), across processes: the system's named mutex, which it
// releases itself when a process that holds it ends. Waits up to a minute.
class PlacementLock {
public:
    explicit PlacementLock(const std::wstring& place);
    ~PlacementLock();
    PlacementLock(const PlacementLock&) = delete;
    PlacementLock& operator=(const PlacementLock&) = delete;

    bool Held() const { return held_; }

private:
    HANDLE mutex_ = nullptr;
    bool held_ = false;
};
