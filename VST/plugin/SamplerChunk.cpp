// The sampler's state chunk (the whole project as a version-1300 file with
// its paths kept, made and read in memory) and the project operations of
// its editor.
//
// The host may ask for the chunk, or restore one, on any thread, while the
// editor opens, clears or edits the project on its window thread. Both sides
// meet at the engine's structure gate: a chunk is written inside its edit,
// and every project operation and editor edit holds it while it changes the
// project, so a chunk never holds half of an edit. A load keeps the gate
// for as long as it reads, its "Can not find samples" prompt included;
// meanwhile the chunk is the project as it stood before the load began (or
// the one a restore brings), so that a host's autosave never waits on the
// user. A restore asked for on another thread than the open editor's window
// is handed to the window's thread, which runs it between two of its
// messages; until then the chunk is the project it brings.
#include "SamplerVST.h"

#include "Platform.h"
#include "PluginPlatform.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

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

// How long getChunk waits for the gate before it looks again whether a load
// has begun (which then stands in for the project).
constexpr std::chrono::milliseconds kChunkWait{1};

} // namespace

VstInt32 KSamplerVST::getChunk(void** data, bool isPreset) {
    if (isPreset || data == nullptr || chunkBuffer == nullptr) return 0;
    std::lock_guard<std::mutex> one(chunkCallers_);
    int64_t size = -1;
    for (;;) {
        // A load is replacing the project (perhaps waiting for the user in
        // its prompt, perhaps on this very thread, which the gate would let
        // in): what stands in for it is whole.
        if (KSharedStream* standing = StandingProject()) {
            size = standing->Size();
            if (size > kChunkBufferSize || standing->ReadAt(0, chunkBuffer, size) != size) size = -1;
            standing->Release();
            break;
        }
        // Any other edit holds the gate briefly.
        if (engine.structure.TryEnterEdit()) {
            KFileJob job;
            size = engine.SaveState(chunkBuffer, kChunkBufferSize, job);
            engine.structure.LeaveEdit();
            break;
        }
        std::this_thread::sleep_for(kChunkWait);
    }
    if (size <= 0) return 0;
    *data = chunkBuffer;
    return static_cast<VstInt32>(size);
}

VstInt32 KSamplerVST::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    // A restore asked for from a load's own prompt would replace the project
    // under that load: refused, and nothing shown is touched.
    if (isPreset || LoadingOnThisThread()) return 0;
    if (data == nullptr || byteSize <= 0 || byteSize > kChunkBufferSize) return 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    KSharedStream* chunk = nullptr;
    try {
        chunk = KSharedStream::FromBytes(std::vector<uint8_t>(bytes, bytes + byteSize));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Hosts hand back chunks from files, undo histories and preset
    // browsers, where damage happens: one that is not whole is refused
    // before anything of the user's project is touched.
    if (chunk == nullptr || !KSamplerEngine::IsWhole(*chunk)) {
        if (chunk != nullptr) chunk->Release();
        return 0;
    }
    // From here the host's project is the chunk, whoever loads it.
    HandOver(chunk);
    // The editor's window thread shows and edits the project: a restore
    // from another thread is its to run, between two of its messages.
    if (editorHooks != nullptr && !editorHooks->OnWindowThread() && editorHooks->PostRestore()) return 1;
    return RestorePending() ? 1 : 0;
}

bool KSamplerVST::RestorePending() {
    // A load of this thread is reading (its prompt's loop brought the
    // call): the restore waits for the load's end.
    if (LoadingOnThisThread()) return false;
    bool loaded;
    {
        // The editor lets go of the project, the load replaces it and the
        // editor shows the new one, all inside one edit: no chunk meets the
        // project half replaced.
        KStructureEdit edit(&engine.structure);
        KSharedStream* chunk = TakeHandedOver();
        if (chunk == nullptr) return true; // another thread restored it
        if (editorHooks != nullptr) editorHooks->ForgetProject();
        loaded = ReplaceProject(*chunk, L"", true, false, chunk);
        if (!loaded) {
            // An empty project that works.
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
        Stand(nullptr);
        chunk->Release();
    }
    // The gains and coefficients were recomputed by the load, under its edit.
    return loaded;
}

void KSamplerVST::NewProject() {
    if (LoadingOnThisThread()) return;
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
    if (path == nullptr) return false;
    KSharedStream* file = KSharedStream::Open(path);
    if (file == nullptr) return false;
    const bool loaded = ReplaceProject(*file, path, pathsAsStored != 0, keepProject, nullptr);
    file->Release();
    return loaded;
}

bool KSamplerVST::ReplaceProject(KSharedStream& source, const wchar_t* path, bool pathsAsStored, bool keepProject,
                                 KSharedStream* bringing) {
    // A file that cannot be read, or not all of it, leaves the user's work
    // as it is.
    if (LoadingOnThisThread() || !KSamplerEngine::IsWhole(source)) return false;
    KFileJob job;
    if (!CopyWide(job.path, path)) return false;
    job.folderPrompt = PromptForSamples;
    job.folderPromptUser = this;
    KCountedScope replacing(projectReplacing_);
    busy = true;
    bool loaded;
    {
        // Silence while the project is replaced: a block that is rendering
        // ends first, and host automation waits for the new instruments.
        KRenderHold hold(&engine.structure);
        KSharedStream* standing = bringing;
        if (standing != nullptr) standing->AddRef();
        else standing = CaptureProject();
        Stand(standing);
        if (!keepProject) NewProject();
        loadingThread_ = std::this_thread::get_id();
        loaded = engine.LoadStream(source, job, pathsAsStored);
        loadingThread_ = std::thread::id();
        if (loaded) engine.UpdateGains();
        Stand(nullptr);
    }
    busy = false;
    // A restore that came during the load (from the prompt's message loop)
    // follows it.
    if (editorHooks != nullptr && HandedOverWaits()) editorHooks->PostRestore();
    if (!loaded) return false;
    modified = false;
    return true;
}

void KSamplerVST::PutInSlot(KSharedStream*& slot, KSharedStream* project) {
    KSharedStream* before;
    {
        std::lock_guard<std::mutex> lock(standingLock_);
        before = slot;
        slot = project;
    }
    if (before != nullptr) before->Release();
}

void KSamplerVST::Stand(KSharedStream* project) { PutInSlot(standing_, project); }

KSharedStream* KSamplerVST::StandingProject() {
    std::lock_guard<std::mutex> lock(standingLock_);
    // The latest the host asked for comes first.
    KSharedStream* project = handedOver_ != nullptr ? handedOver_ : standing_;
    if (project != nullptr) project->AddRef();
    return project;
}

// A restore still waiting is replaced by the later one.
void KSamplerVST::HandOver(KSharedStream* chunk) { PutInSlot(handedOver_, chunk); }

KSharedStream* KSamplerVST::TakeHandedOver() {
    KSharedStream* chunk;
    KSharedStream* before;
    {
        std::lock_guard<std::mutex> lock(standingLock_);
        chunk = handedOver_;
        handedOver_ = nullptr;
        if (chunk == nullptr) return nullptr;
        // Stands at once: getChunk never sees the project it replaces again.
        chunk->AddRef();
        before = standing_;
        standing_ = chunk;
    }
    if (before != nullptr) before->Release();
    return chunk;
}

bool KSamplerVST::HandedOverWaits() {
    std::lock_guard<std::mutex> lock(standingLock_);
    return handedOver_ != nullptr;
}

KSharedStream* KSamplerVST::CaptureProject() {
    // Without the memory, a chunk asked for during the load waits for it.
    try {
        std::vector<uint8_t> bytes(static_cast<size_t>(engine.StateSize()));
        KFileJob job;
        const int64_t size = engine.SaveState(bytes.data(), static_cast<int64_t>(bytes.size()), job);
        if (size != static_cast<int64_t>(bytes.size())) return nullptr;
        return KSharedStream::FromBytes(std::move(bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool KSamplerVST::SaveProject(const wchar_t* path, int32_t instrumentIndex) {
    KFileJob job;
    const bool saved = engine.SaveFile(path, job, false, false, instrumentIndex);
    if (saved) modified = false;
    return saved;
}
