// Small holders for GDI resources, so an early return leaks nothing: an object the code made
// and deletes, an object selected into a device context for a while, and the device contexts
// borrowed from a window or made in memory. None of them can be copied; the owning ones move.
#pragma once

#include <windows.h>

#include <utility>

namespace Volux {

// Owns a font, brush, pen, bitmap or region and deletes it when it goes. Release() hands the
// object over (to a window that takes it, SetWindowRgn for example) without deleting it.
template <class T>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(T handle) : mHandle(handle) {}
    ~GdiObject() { Reset(); }
    GdiObject(GdiObject&& other) noexcept : mHandle(other.Release()) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    T Get() const { return mHandle; }
    explicit operator bool() const { return mHandle != nullptr; }
    // Deletes the held object and takes the new one.
    void Reset(T handle = nullptr) {
        if (mHandle != nullptr && mHandle != handle)
            DeleteObject(mHandle);
        mHandle = handle;
    }
    T Release() {
        T handle = mHandle;
        mHandle = nullptr;
        return handle;
    }

private:
    T mHandle = nullptr;
};

// Selects an object into a device context and puts the previous one back when it goes: an
// object is deleted only once no context holds it, so this is declared after its object.
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC dc, HGDIOBJ object)
        : mDc(dc), mPrevious(dc != nullptr && object != nullptr ? SelectObject(dc, object) : nullptr) {}
    ~ScopedSelectObject() {
        if (mPrevious != nullptr && mPrevious != HGDI_ERROR)
            SelectObject(mDc, mPrevious);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC mDc;
    HGDIOBJ mPrevious;
};

// A window's device context, released when it goes: the client area (GetDC), the whole window
// with its frame (GetWindowDC, `wholeWindow`), or the screen for a null window.
class WindowDc {
public:
    explicit WindowDc(HWND window, bool wholeWindow = false)
        : mWindow(window), mDc(wholeWindow ? GetWindowDC(window) : GetDC(window)) {}
    ~WindowDc() {
        if (mDc != nullptr)
            ReleaseDC(mWindow, mDc);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;

    HDC Get() const { return mDc; }
    explicit operator bool() const { return mDc != nullptr; }

private:
    HWND mWindow;
    HDC mDc;
};

// A memory device context compatible with the screen, deleted when it goes.
class MemoryDc {
public:
    MemoryDc() : mDc(CreateCompatibleDC(nullptr)) {}
    ~MemoryDc() {
        if (mDc != nullptr)
            DeleteDC(mDc);
    }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    HDC Get() const { return mDc; }
    explicit operator bool() const { return mDc != nullptr; }

private:
    HDC mDc;
};

} // namespace Volux
