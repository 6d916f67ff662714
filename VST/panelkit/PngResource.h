// Skin images: PNG resources decoded with GDI+.
#pragma once

#include <windows.h>
#include <gdiplus.h>

// The owner sets the module; each load leaves the memory block that backs
// the new image in `block`, for the owner to know, not to free: the image
// owns it.
struct PngResourceHolder {
    HGLOBAL block;
    HINSTANCE module;
};

// Decodes a resource that the caller found with FindResourceW (holder's
// module, the name, type "PNG"). Null when it is empty, cannot be loaded or
// does not decode. The image reads its bytes lazily from a memory stream
// over a block of their own; deleting the image frees both, so an editor
// made and deleted again and again costs nothing lasting.
Gdiplus::Bitmap* LoadPngResource(HRSRC resource, PngResourceHolder* holder);
