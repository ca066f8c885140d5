/*
 * Checks the GDI holders: whichever GdiObject holds a handle last deletes it, ScopedSelectObject
 * puts back a DC's previous object on leaving scope, and WindowDc gives client, whole-window and
 * screen DCs. Whether a handle still names an object is judged by GetObjectType.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <utility>

#include "ui/GdiHolders.h"

namespace Volux {
namespace {

HFONT NewFont() {
    LOGFONTW face = {};
    face.lfHeight = -12;
    return CreateFontIndirectW(&face);
}

// GetObjectType is 0 for a handle that no longer names an object.
bool Exists(HGDIOBJ object) { return GetObjectType(object) != 0; }

TEST(GdiHolders, AnOwnedObjectIsDeletedOnceWhoeverHoldsItLast) {
    HFONT font = NewFont();
    ASSERT_NE(font, nullptr);
    {
        GdiObject<HFONT> first(font);
        // The move empties the source, so only one holder ever deletes the font.
        GdiObject<HFONT> second(std::move(first));
        EXPECT_EQ(first.Get(), nullptr);
        EXPECT_EQ(second.Get(), font);
        GdiObject<HFONT> third;
        third = std::move(second);
        EXPECT_TRUE(Exists(font));
    }
    EXPECT_FALSE(Exists(font));

    // Reset deletes what was held; Release hands it over alive.
    HFONT kept = NewFont();
    HFONT replaced = NewFont();
    {
        GdiObject<HFONT> holder(replaced);
        holder.Reset(kept);
        EXPECT_FALSE(Exists(replaced));
        // Release empties the holder so its destructor deletes nothing; kept stays alive and is
        // deleted by hand below.
        EXPECT_EQ(holder.Release(), kept);
    }
    EXPECT_TRUE(Exists(kept));
    DeleteObject(kept);
}

TEST(GdiHolders, ASelectedObjectIsPutBackBeforeItsOwnerDeletesIt) {
    MemoryDc dc;
    ASSERT_TRUE(dc);
    HGDIOBJ original = GetCurrentObject(dc.Get(), OBJ_FONT);
    HFONT font = NewFont();
    {
        GdiObject<HFONT> owned(font);
        // Declared after owned, so it is destroyed first and reselects the original font before
        // owned deletes the font it had selected.
        ScopedSelectObject selected(dc.Get(), owned.Get());
        EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_FONT), font);
    }
    EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_FONT), original);
    EXPECT_FALSE(Exists(font));

    // Nothing to select (a font that could not be made) changes nothing.
    {
        ScopedSelectObject selected(dc.Get(), nullptr);
        EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_FONT), original);
    }
    EXPECT_EQ(GetCurrentObject(dc.Get(), OBJ_FONT), original);
}

TEST(GdiHolders, WindowDcsOfTheClientAreaAndOfTheWholeWindow) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 10, 10, 40, 30, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    {
        WindowDc client(window);
        // true asks for the whole window's DC; nullptr gives the screen's.
        WindowDc whole(window, true);
        WindowDc screen(nullptr);
        EXPECT_TRUE(client);
        EXPECT_TRUE(whole);
        EXPECT_TRUE(screen);
        EXPECT_EQ(WindowFromDC(client.Get()), window);
        EXPECT_EQ(WindowFromDC(whole.Get()), window);
    }
    DestroyWindow(window);
}

} // namespace
} // namespace Volux
