/*
 * Builds the off-screen surface used for composing: a 32-bit top-down DIB section that is selected
 * into a memory context. Pixels are exposed only when both the section and the context exist.
 */
#include "ui/OffscreenBitmap.h"

#include "ui/ResourceImage.h"

namespace Volux {

namespace {

bool FitsBitmap(int width, int height) {
    return width > 0 && height > 0 && width <= _IMAGE_MAX_EDGE && height <= _IMAGE_MAX_EDGE;
}

HBITMAP NewSection(int width, int height, void** bits) {
    if (!FitsBitmap(width, height))
        return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top row in memory, so Pixel can index it as y * width + x.
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

} // namespace

OffscreenBitmap::OffscreenBitmap(int newWidth, int newHeight)
    : width(newWidth), height(newHeight), mBitmap(NewSection(newWidth, newHeight, &mBits)),
      mSelected(mBitmap ? mDc.Get() : nullptr, mBitmap.Get()) {
    // A fresh section is all zero: fully transparent.
    if (mBitmap && mDc)
        pixels = static_cast<uint32_t*>(mBits);
}

OffscreenBitmap::~OffscreenBitmap() = default;

uint32_t OffscreenBitmap::Pixel(int x, int y) const {
    // Reads outside the bitmap, or on an invalid one, give 0 rather than touching memory.
    if (pixels == nullptr || x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    // Flushes pending GDI drawing first, so the value read includes what was just drawn into the
    // context.
    GdiFlush();
    // The index is computed in size_t so a large y * width cannot overflow int.
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

} // namespace Volux
