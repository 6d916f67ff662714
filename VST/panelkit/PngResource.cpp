/*
 * Copies a PNG resource into a movable global memory block, opens a memory stream over it and
 * decodes that with GDI+. Each failure returns null and leaves holder->block either untouched or
 * null; on success the caller owns the Bitmap.
 */
#include "PngResource.h"

#include <objidl.h>

#include <cstring>

Gdiplus::Bitmap* LoadPngResource(HRSRC resource, PngResourceHolder* holder) {
    if (resource == nullptr || holder == nullptr) return nullptr;
    const DWORD size = ::SizeofResource(holder->module, resource);
    if (size == 0) return nullptr;
    const HGLOBAL loaded = ::LoadResource(holder->module, resource);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr) return nullptr;
    // CreateStreamOnHGlobal needs a block from GlobalAlloc, so the locked resource bytes are
    // copied rather than wrapped.
    holder->block = ::GlobalAlloc(GMEM_MOVEABLE, size);
    if (holder->block == nullptr) return nullptr;
    void* copy = ::GlobalLock(holder->block);
    if (copy == nullptr) {
        ::GlobalFree(holder->block);
        holder->block = nullptr;
        return nullptr;
    }
    std::memcpy(copy, bytes, size);
    ::GlobalUnlock(holder->block);
    IStream* stream = nullptr;
    // The block goes with the stream's last reference, and the stream with
    // the image: GDI+ keeps its own reference for as long as it reads.
    if (::CreateStreamOnHGlobal(holder->block, TRUE, &stream) != S_OK) {
        ::GlobalFree(holder->block);
        holder->block = nullptr;
        return nullptr;
    }
    auto* image = new Gdiplus::Bitmap(stream);
    stream->Release();
    if (image->GetLastStatus() != Gdiplus::Ok) {
        delete image;
        // Only cleared, not freed: deleting the failed image drops the stream's last reference,
        // which takes the block with it.
        holder->block = nullptr;
        return nullptr;
    }
    return image;
}
