// The sampler's state chunk (the whole project as a version-1300 file with
// its paths kept) and the project operations of its editor.
#include "SamplerVST.h"

#include "Platform.h"
#include "PluginPlatform.h"

#include <atomic>
#include <cstring>

namespace {

// Counts a scope in and out.
class KCountedScope {
public:
    explicit KCountedScope(std::atomic<int>& count) : count_(count) { count_.fetch_add(1); }
    ~KCountedScope() { count_.fetch_sub(1); }
    KCountedScope(const KCountedScope&) = delete;
    KCountedScope& operator=(const KCountedScope&) = delete;

private:
    std::atomic<int>& count_;
};

// The load's "Can not find samples" prompt, modal to the editor's window
// while it is open, so that the editor takes no input meanwhile.
bool PromptForSamples(void* user, const wchar_t* title, wchar_t* folder, size_t capacity) {
    const auto* plugin = static_cast<const KSamplerVST*>(user);
    void* owner = plugin->editorHooks != nullptr ? plugin->editorHooks->PromptOwner() : nullptr;
    return PromptForFolder(title, folder, capacity, owner);
}

} // namespace

std::wstring KSamplerVST::ChunkFilePath() const {
    // Each object has its own file: objects sharing a folder never meet.
    const std::wstring beside = pluginFolder + chunkFileName_;
    KFile probe;
    if (beside.size() < kPathLength && probe.Create(beside.c_str())) return beside;
    return UserTemporaryFolder() + chunkFileName_;
}

VstInt32 KSamplerVST::getChunk(void** data, bool isPreset) {
    if (isPreset || data == nullptr || chunkBuffer == nullptr) return 0;
    const std::wstring path = ChunkFilePath();
    KFileJob job;
    if (!engine.SaveFile(path.c_str(), job, false, true, -1)) {
        RemoveFile(path.c_str());
        return 0;
    }
    KFile file;
    int64_t size = -1;
    if (file.OpenRead(path.c_str())) size = file.Size();
    // The length of what was written, which the buffer always holds.
    const bool read = size > 0 && size <= kChunkBufferSize && file.ReadAt(0, chunkBuffer, size) == size;
    file.Close();
    RemoveFile(path.c_str());
    if (!read) return 0;
    *data = chunkBuffer;
    return static_cast<VstInt32>(size);
}

VstInt32 KSamplerVST::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    // A restore asked for from a load's own prompt would replace the project
    // under that load: refused, and nothing shown is touched.
    if (isPreset || fileLoading_) return 0;
    if (data == nullptr || byteSize <= 0 || byteSize > kChunkBufferSize) return 0;
    const std::wstring path = ChunkFilePath();
    KFile file;
    const bool written = file.Create(path.c_str()) && file.Write(data, byteSize);
    file.Close();
    // Hosts hand back chunks from files, undo histories and preset
    // browsers, where damage happens: one that is not whole is refused
    // before anything of the user's project is touched.
    if (!written || !KSamplerEngine::IsWholeFile(path.c_str())) {
        RemoveFile(path.c_str());
        return 0;
    }
    // The project is replaced: nothing shown may point into it.
    if (editorHooks != nullptr) editorHooks->ForgetProject();
    const bool loaded = LoadProject(path.c_str(), 1, false);
    RemoveFile(path.c_str());
    if (!loaded) {
        // The file went between the check and the load: an empty project
        // that works.
        NewProject();
        for (auto& slot : slotMap) slot = -1;
    } else {
        for (int row = 0; row < kSlots; ++row) slotMap[row] = engine.instruments[row] != nullptr ? row : -1;
    }
    if (editorHooks != nullptr) {
        editorHooks->RefreshInstrumentList();
        editorHooks->SelectFirstInstrument();
        editorHooks->ScanSampleFolder();
    }
    // The gains and coefficients were recomputed by the load, under its edit.
    return loaded ? 1 : 0;
}

void KSamplerVST::NewProject() {
    if (fileLoading_) return;
    KCountedScope replacing(projectReplacing_);
    const bool wasBusy = busy.exchange(true);
    {
        // Waits for a block that is already rendering.
        KRenderHold hold(&engine.structure);
        for (int slot = 0; slot < KSamplerEngine::kInstruments; ++slot) engine.DeleteInstrument(slot);
        engine.projectPath[0] = 0;
        engine.UpdateGains();
        engine.ResetInfo();
    }
    if (!wasBusy) busy = false;
}

bool KSamplerVST::LoadProject(const wchar_t* path, int32_t pathsAsStored, bool keepProject) {
    // A file that cannot be read, or not all of it, leaves the user's work
    // as it is.
    if (!KSamplerEngine::IsWholeFile(path)) return false;
    if (fileLoading_) return false;
    KCountedScope replacing(projectReplacing_);
    busy = true;
    bool loaded;
    {
        // Silence while the project is replaced: a block that is rendering
        // ends first, and host automation waits for the new instruments.
        KRenderHold hold(&engine.structure);
        if (!keepProject) NewProject();
        KFileJob job;
        job.folderPrompt = PromptForSamples;
        job.folderPromptUser = this;
        fileLoading_ = true;
        loaded = engine.LoadFile(path, job, pathsAsStored != 0);
        fileLoading_ = false;
        if (loaded) engine.UpdateGains();
    }
    busy = false;
    if (!loaded) return false;
    modified = false;
    return true;
}

bool KSamplerVST::SaveProject(const wchar_t* path, int32_t instrumentIndex) {
    KFileJob job;
    const bool saved = engine.SaveFile(path, job, false, false, instrumentIndex);
    if (saved) modified = false;
    return saved;
}
