/*
 * Runs the export dialog: a skinned panel with export, browse and close buttons, the destination
 * folder text and a horizontal level meter used as a progress bar. Export runs synchronously on
 * the window thread and points the job's progress callback at OnProgress, which turns
 * job->progress into a meter level and forces repaints. Mouse and key input queued during the run
 * is thrown away afterwards. The busy flag makes close, browse and export do nothing while it
 * runs. A KDialogMark taken at construction ends the dialog without exporting if the project
 * changed since it opened.
 */
#include "ExportDialog.h"

#include "FolderPicker.h"
#include "SkinNames.h"

namespace {

constexpr uint32_t kTextColor = 0xFFD0D0D5;
constexpr float kEmpty = -100.0f; // the bar's floor
// The number of entries in skin::kExportDialogImages, given to the base so that Picture(n) can
// index them.
constexpr size_t kPictureCount = sizeof skin::kExportDialogImages / sizeof skin::kExportDialogImages[0];

HCURSOR SystemCursor(LPSTR id) { return ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(id)); }

} // namespace

KExportDlg::KExportDlg(HINSTANCE module, HWND parent, KFileJob* exportJob)
    : KSkinnedDialog(module, parent, skin::kExportDialogImages, kPictureCount), job(exportJob) {
    progressMeter.floorDb = -30.0f;
    progressMeter.levelDb = -120.0f;
    progressMeter.decayDb = 3.0f;
    ini.SetPath(L"korvosampler.ini");
    // Without an engine there is no mark, so OnExport skips the check and Export answers with the
    // folder message instead.
    if (job != nullptr && job->engine != nullptr) mark_.emplace(parent, *job->engine);
}

KExportDlg::~KExportDlg() { DestroyPanel(); }

void KExportDlg::OnInitDialog() {
    if (!CreatePanel(L"Export VSTi Player", OnCommand)) return;
    // In the order of skin::kExportDialogImages.
    Gdiplus::Bitmap* exportImage = Picture(1);
    Gdiplus::Bitmap* browseImage = Picture(2);
    Gdiplus::Bitmap* closeImage = Picture(3);
    Gdiplus::Bitmap* progressImage = Picture(4);

    SetWidgetImage(exportImage, &exportButton, kExportId, false, 90, 118);
    AddWidget(panel.model, &exportButton);
    folderText.Create(10, 67, 230, 78, folder, 0, true, true);
    folderText.textColor = kTextColor;
    FitFont(folderText);
    AddWidget(panel.model, &folderText);
    SetWidgetImage(browseImage, &browseButton, kBrowseId, false, 242, 63);
    AddWidget(panel.model, &browseButton);
    // Create runs after the constructor's settings, so floorDb is set again right after it, to the
    // -100 that Export and OnProgress treat as an empty bar.
    KLevelMeterH::Create(progressImage, &progressMeter, 5, 100);
    progressMeter.floorDb = kEmpty;
    AddWidget(panel.model, &progressMeter);
    SetWidgetImage(closeImage, &closeButton, kCloseId, false, 160, 118);
    AddWidget(panel.model, &closeButton);
}

void KExportDlg::OnCommand(int id, void* context) {
    auto* self = static_cast<KExportDlg*>(context);
    switch (id) {
    case kCloseId:
        if (!self->busy) ::EndDialog(self->DialogWindow(), 1);
        break;
    case kExportId: self->OnExport(); break;
    case kBrowseId: self->OnBrowse(); break;
    default: break;
    }
}

void KExportDlg::OnBrowse() {
    if (busy) return;
    wchar_t chosen[kPathLength] = {};
    if (!BrowseForFolder(panel.window, folder, chosen)) return;
    CopyWide(folder, chosen);
    folderText.SetText(folder);
    FitFont(folderText);
}

std::wstring KExportDlg::InstallFolder() {
    wchar_t value[kIniReadChars] = {};
    const int length = ini.ReadString(L"path", L"install", L"", value);
    // A value that fills the whole buffer may have been cut short, so only a shorter one is taken.
    if (length > 0 && length < static_cast<int>(kIniReadChars)) return value;
    wchar_t own[kPathLength] = {};
    const DWORD n = ::GetModuleFileNameW(module_, own, kPathLength);
    // Zero means failure and a count of kPathLength means the path was truncated; either gives an
    // empty folder. Otherwise the part before the last backslash is kept, e.g.
    // C:\Plugins\Sampler.dll gives C:\Plugins.
    if (n == 0 || n >= kPathLength) return {};
    std::wstring path(own, n);
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

void KExportDlg::ShowProgress() {
    progressMeter.Invalidate();
    // The bar is on the panel, a child of the dialog: it must be painted
    // now, while the export holds the window thread.
    if (panel.window != nullptr) ::UpdateWindow(panel.window);
}

KExportResult KExportDlg::Export() {
    KExportResult result;
    const std::wstring path = folderText.GetText();
    if (path.empty() || job == nullptr || job->engine == nullptr) {
        result.message = L"Choose the folder to export to.";
        return result;
    }
    busy = true;
    job->progressCallback = OnProgress;
    job->progressUser = this;
    // The meter only rises by itself: a new export starts it empty.
    progressMeter.levelDb = kEmpty;
    ShowProgress();

    // The string InstallFolder returns lives until the end of this statement, so its c_str pointer
    // stays valid for the whole call.
    result = ExportPlayerFolder(*job->engine, path.c_str(), InstallFolder().c_str(), *job);

    if (result.ok) progressMeter.SetLevel(0.0f);
    else progressMeter.levelDb = kEmpty; // nothing of it was kept
    ShowProgress();
    // Unhooked after the run so the job no longer calls back into this dialog.
    job->progressCallback = nullptr;
    job->progressUser = nullptr;
    busy = false;
    return result;
}

void KExportDlg::DropPendingInput() {
    MSG message;
    // A null window takes the messages of every window on this thread, so clicks and keys aimed at
    // the panel and its buttons are both discarded.
    while (::PeekMessageW(&message, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    while (::PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
}

void KExportDlg::OnExport() {
    if (busy) return;
    // The user chose to export the project shown when the dialog came up.
    if (mark_ && !mark_->Holds()) {
        ::EndDialog(DialogWindow(), 0);
        return;
    }
    const HCURSOR previous = ::SetCursor(SystemCursor(IDC_WAIT));
    const KExportResult result = Export();
    ::SetCursor(previous != nullptr ? previous : SystemCursor(IDC_ARROW));
    // The buttons were inert while the export ran.
    DropPendingInput();
    const HWND dialog = DialogWindow();
    if (result.ok) {
        Message(L"Export Succeed!", MB_OK | MB_ICONINFORMATION);
        // The message box runs its own message loop, so the dialog is checked again before ending
        // it; after a failure the dialog stays open for another try.
        if (dialog != nullptr && ::IsWindow(dialog)) ::EndDialog(dialog, 1);
        return;
    }
    std::wstring text = L"Export Failed!";
    if (!result.message.empty()) text += L"\n\n" + result.message;
    Message(text.c_str(), MB_OK | MB_ICONERROR);
}

void KExportDlg::OnProgress(void* user, int) {
    auto* self = static_cast<KExportDlg*>(user);
    if (self == nullptr || self->job == nullptr) return;
    // Progress 0..1 maps to -100..0 dB, so kEmpty is the empty bar: 0.25 gives -75.
    float level = static_cast<float>(self->job->progress * 100.0 - 100.0);
    if (level > 0.0f) level = 0.0f; // the sum of the zones' shares may pass 1 by a rounding
    self->progressMeter.SetLevel(level);
    self->ShowProgress();
    // And the dialog's own frame, once.
    MSG message;
    const HWND dialog = self->DialogWindow();
    // Only that one paint message is taken, so nothing else, such as a click, is handled while the
    // export holds the thread.
    if (dialog != nullptr && ::PeekMessageW(&message, dialog, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageW(&message);
}
