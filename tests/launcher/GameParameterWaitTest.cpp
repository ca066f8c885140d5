/*
 * Runs WaitForGameParameters against the main-window fixture, where a fake game page supplies form
 * fields, a location and a reload count. Complete fields hand the game over at once: the stage
 * becomes running, the page is recorded, a quit is posted and the loader host gets a remote or
 * local loader address. Incomplete fields leave the wait going. Without fields, ticks past the
 * application timeout reload the page while it is still at the game address, or give up when it
 * has moved to the frame address.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "FakePage.h"
#include "MainWindowFixture.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "launcher/GameParameterWait.h"
#include "launcher/LoaderTurn.h"
#include "launcher/MainWindowHooks.h"
#include "launcher/StartUp.h"
#include "loader/LoaderHost.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;
using VoluxTest::QuitPosted;

// The web mode's main window with its game page (id -1) on a game address; the page's document
// is the shared fake whose form fields each test sets. Data stays in a scratch current folder.
class GameParameterWaitTest : public VoluxTest::MainWindowFixture {
protected:
    // The base fixture comes first because EnsureMainWindow needs it, and the fake page is made on
    // that window before it becomes the game page. Ending at the found stage means each test
    // starts with a page already at the game's address.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(MainWindowFixture::SetUp());
        state.useCurrentPath = 1;
        state.frameURLs.Append(WString(u"http://frame.example/"));
        ASSERT_TRUE(EnsureMainWindow(state));
        page = VoluxTest::MakeFakePage(state.mainWindowRecord.window, document);
        ASSERT_NE(page, nullptr);
        AddGamePage(state.pages, page);
        document.location = u"http://g.example/play?sid=3";
        state.gameStage = _STAGE_FOUND;
    }
    void TearDown() override {
        // Unloading here keeps a loader configured by one test from carrying into the next.
        TheLoaderHost().Unload();
        MainWindowFixture::TearDown();
    }

    VoluxTest::FakePageDocument document;
    WebWindow* page = nullptr;
};

TEST_F(GameParameterWaitTest, FormFieldsHandTheGameToTheGameTurn) {
    struct Case {
        const char* name;
        const char16_t* fields;
        bool localFile;
        const char* address;  // the loader host's, empty when the wait goes on
        const char* logLine;
    } cases[] = {
        {"remote library", u"libmd5\nabc\nliburl\nhttp://cdn.example/l.lod\nparam1\ntickurl=http://t.example/\n", false,
         "http://cdn.example/l.lod", "[MC] Use remote loader: http://cdn.example/l.lod, abc"},
        {"the scripts' loader file", u"libmd5\nabc\nliburl\nhttp://cdn.example/l.lod\n", true, "local:\\", "[MC] Use local loader: "},
        {"no digest", u"liburl\nhttp://cdn.example/l.lod\nsize\n5\n", false, "", ""},
        {"one field", u"libmd5\nabc\n", false, "", ""},
    };
    for (const Case& c : cases) {
        // A handed-off case leaves the stage at running and the page recorded, so both are reset
        // before each case.
        state.gameStage = _STAGE_FOUND;
        state.gamePage = nullptr;
        state.loaderFile = c.localFile ? folder.At(u"mine.lod") : WString(u"");
        if (c.localFile) {
            ASSERT_TRUE(folder.Put(u"mine.lod", "MZ"));
        }
        document.fields = c.fields;
        VoluxTest::LogCapture log;
        WaitForGameParameters(state, 100);
        // An empty expected address marks a case where the wait must go on.
        const bool handed = c.address[0] != 0;
        EXPECT_EQ(state.gameStage, handed ? _STAGE_RUNNING : _STAGE_FOUND) << c.name;
        EXPECT_EQ(state.gamePage, handed ? page : nullptr) << c.name;
        EXPECT_EQ(QuitPosted(), handed) << c.name;
        if (!handed)
            continue;
        // rfind at position 0 checks only that the loader address starts with the expected text.
        EXPECT_EQ(Narrow(TheLoaderHost().LoaderAddress().Text()).rfind(c.address, 0), 0u)
            << c.name << ": " << Narrow(TheLoaderHost().LoaderAddress().Text());
        EXPECT_EQ(Narrow(TheLoaderHost().LoaderPath().Text()), Narrow(folder.At(u"volux3d.lod").Text())) << c.name;
        EXPECT_NE(Narrow(log.trace).find(c.logLine), std::string::npos) << c.name << ": " << Narrow(log.trace);
        EXPECT_EQ(state.paramTimerStart, 0u) << c.name;
    }
}

TEST_F(GameParameterWaitTest, WithoutFieldsTheWaitReloadsOrGivesUpTheFramePage) {
    struct Case {
        const char16_t* address;
        int reloads;
        int stageAfter;
    } cases[] = {
        {u"http://g.example/play?sid=3", 1, _STAGE_FOUND},
        {u"http://frame.example/lobby", 0, _STAGE_NONE},
    };
    for (const Case& c : cases) {
        document.location = c.address;
        document.reloads = 0;
        state.gameStage = _STAGE_FOUND;
        state.paramTimerStart = 0;
        state.appTimeout = 3000;
        VoluxTest::LogCapture log;
        // The timer starts at tick 1000. At 4000 exactly 3000 have passed, which is not past the
        // 3000 timeout, and at 4001 it has run out.
        WaitForGameParameters(state, 1000);
        WaitForGameParameters(state, 4000);
        EXPECT_EQ(document.reloads, 0);
        WaitForGameParameters(state, 4001);
        EXPECT_EQ(document.reloads, c.reloads) << Narrow(c.address);
        EXPECT_EQ(state.gameStage, c.stageAfter) << Narrow(c.address);
        EXPECT_EQ(state.paramTimerStart, 0u);
        EXPECT_NE(log.trace.find(std::u16string(u"[MC] Timeout of getting game param, refresh ") + c.address),
                  std::u16string::npos)
            << Narrow(log.trace);
    }
    // Nothing is read while no page has reached the game's address.
    state.gameStage = _STAGE_NONE;
    // Complete fields must still be ignored, and the timer left stopped, while the stage is none.
    document.fields = u"libmd5\nabc\nliburl\nhttp://cdn.example/l.lod\n";
    WaitForGameParameters(state, 99999);
    EXPECT_EQ(state.gameStage, _STAGE_NONE);
    EXPECT_EQ(state.paramTimerStart, 0u);
}

} // namespace
} // namespace Volux
