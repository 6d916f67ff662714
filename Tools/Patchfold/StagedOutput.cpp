/*
 * Stages a conversion's files. The caller calls MakeFolder as needed, then Begin, then Add for
 * each file before writing it at the returned path, and finally PlaceAll. files_, folder_,
 * madeFolders_ and placed_ are shared by these calls and the destructor, which cleans up according
 * to whether PlaceAll finished.
 */
#include "StagedOutput.h"

#include "OutputNames.h"

namespace {
// Folders of conversions that did not finish (a program stopped midway)
// may be left over: the first free number is taken.
constexpr int kMaxStagingFolders = 1000;
} // namespace

// Before placement, every staged file is removed. After it, only the originals that were set aside
// are removed.
StagedOutput::~StagedOutput() {
    for (const File& f : files_) {
        if (!placed_) out_.Remove(f.staged.c_str());
        else if (!f.setAside.empty()) out_.Remove(f.setAside.c_str());
    }
    // A file set aside that could not be put back keeps the folder, and is
    // found there.
    if (!folder_.empty()) out_.RemoveFolder(folder_.c_str());
    // Folders are removed newest first, so a nested one goes before its parent.
    if (!placed_)
        for (auto f = madeFolders_.rbegin(); f != madeFolders_.rend(); ++f) out_.RemoveFolder(f->c_str());
}

// Only folders it creates are recorded, so cleanup never removes one that was already there.
bool StagedOutput::MakeFolder(const std::wstring& folder) {
    if (out_.CreateNewFolder(folder.c_str())) {
        madeFolders_.push_back(folder);
        return true;
    }
    return out_.CreateFolder(folder.c_str());
}

// Leftover folders are skipped: with ~patchfold1 and ~patchfold2 taken, it uses 3. A name that is
// free but cannot be made ends the search.
bool StagedOutput::Begin(const std::wstring& parent) {
    for (int n = 1; n <= kMaxStagingFolders; ++n) {
        const std::wstring folder = StagingFolder(parent, n);
        if (out_.CreateNewFolder(folder.c_str())) {
            folder_ = folder;
            return true;
        }
        if (!out_.Exists(folder.c_str())) return false;
    }
    return false;
}

// Call after Begin: the staged name is the folder followed by the file's index, the first file
// getting 0.
std::wstring StagedOutput::Add(const std::wstring& target, bool replaces) {
    File f;
    f.staged = StagedPath(folder_, files_.size());
    f.target = target;
    f.replaces = replaces;
    files_.push_back(f);
    return f.staged;
}

// Walks from end - 1 down to 0. It removes each target that was placed, then moves the file set
// aside back under its name.
void StagedOutput::PutBack(size_t end) {
    for (size_t i = end; i-- > 0;) {
        File& f = files_[i];
        if (f.placed && out_.Remove(f.target.c_str())) f.placed = false;
        if (!f.placed && !f.setAside.empty() && out_.Move(f.setAside.c_str(), f.target.c_str())) f.setAside.clear();
    }
}

int StagedOutput::PlaceAll() {
    // Every file is flushed before any is moved, so a failed flush returns with nothing placed.
    for (size_t i = 0; i < files_.size(); ++i)
        if (!out_.Flush(files_[i].staged.c_str())) return static_cast<int>(i);
    for (size_t i = 0; i < files_.size(); ++i) {
        File& f = files_[i];
        // Only a file is set aside; anything else at the target makes the move below fail.
        if (f.replaces && out_.IsFile(f.target.c_str())) {
            const std::wstring aside = SetAsidePath(folder_, i);
            if (!out_.Move(f.target.c_str(), aside.c_str())) {
                // File i is untouched here, so only the files before it are put back.
                PutBack(i);
                return static_cast<int>(i);
            }
            f.setAside = aside;
        }
        if (!out_.Move(f.staged.c_str(), f.target.c_str())) {
            // This includes file i, whose original may already be set aside.
            PutBack(i + 1);
            return static_cast<int>(i);
        }
        f.placed = true;
    }
    placed_ = true;
    return -1;
}
