// The script object through the real script manager: what snippets of config.lua and
// launcher.lua leave in the launcher record, the frame records and the main-window record.
#include <gtest/gtest.h>

#include <vector>

#include <cstdio>
#include <functional>
#include <string>

#include "Common/StringEncoding.h"
#include "FakePage.h"
#include "Support/GameServer.h"
#include "Script/LuaScriptManager.h"
#include "Support/LogCapture.h"
#include "launcher/Frames.h"
#include "launcher/LauncherScript.h"
#include "launcher/ReportChannel.h"
// After windows.h: it takes back the DeleteFile macro.
#include "Platform/File.h"

namespace Volux {
namespace {

using VoluxTest::LogCapture;

// Keeps ASCII and writes '?' for anything else; the text is only used in failure messages.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text != 0; text++)
        out += *text < 0x80 ? char(*text) : '?';
    return out;
}

class LauncherScriptTest : public testing::Test {
protected:
    void SetUp() override {
        // The launcher record points at its own main-window record; one test sets it to null to
        // see fields with no window.
        state.mainWindow = &state.mainWindowRecord;
        // Classes, then the `_launcher` object, then the globals; the tests' scripts use all
        // three.
        ASSERT_TRUE(RegisterLauncherClasses(scripts));
        ASSERT_TRUE(CreateLauncherObject(scripts));
        RegisterLauncherGlobals(scripts);
    }
    // Runs while `scripts` still exists, since members are destroyed in reverse order and
    // `scripts` goes first.
    void TearDown() override {
        // Frames hold their buttons' script objects: they go while the manager is there.
        for (int slot = 0; slot < LauncherState::_FRAME_SLOTS; slot++)
            DestroyFrame(state, slot);
        // Clears the confirmation hook one test installs, so no later test calls it.
        SetConfirmFunction(nullptr);
    }
    void Run(const char16_t* text) {
        Variable ignored;
        // A script that fails to run fails the test and prints the manager's last error.
        EXPECT_TRUE(scripts.RunString(ignored, text, u"test.lua", _RUN_DISCARD)) << Narrow(scripts.GetLastError().Text());
    }
    std::u16string Eval(const char16_t* text) {
        Variable result;
        // `_RUN_CONVERT` keeps the script's return value, which is then read as text.
        EXPECT_TRUE(scripts.RunString(result, text, u"test.lua", _RUN_CONVERT)) << Narrow(scripts.GetLastError().Text());
        return std::u16string(result.AsText().Text());
    }

    LauncherState state;
    // Declared after `state`, so it is destroyed before `state`.
    LuaScriptManager scripts;
};

// A name for the trace, a Lua snippet and the checks on the record it leaves.
struct SnippetCase {
    const char* name;
    const char16_t* script;
    std::function<void(const LauncherState&)> check;
};

TEST_F(LauncherScriptTest, SnippetsLeaveTheirSettingsInTheRecord) {
    const SnippetCase cases[] = {
        {"appName fills the empty names", u"_launcher.appName = 'game'",
         [](const LauncherState& s) {
             // The names were empty, so the first appName also fills fileName and resName.
             EXPECT_EQ(s.appName, u"game");
             EXPECT_EQ(s.fileName, u"game");
             EXPECT_EQ(s.resName, u"game");
         }},
        {"a second appName changes only appName", u"_launcher.appName = 'other'",
         [](const LauncherState& s) {
             // A second appName changes only appName; fileName keeps "game".
             EXPECT_EQ(s.appName, u"other");
             EXPECT_EQ(s.fileName, u"game");
         }},
        {"empty and nil leave filtered names", u"_launcher.appName = '' _launcher.appName = nil _launcher.resName = 'nil'",
         [](const LauncherState& s) {
             // '' and nil leave appName as it was, and the text 'nil' is refused for resName in
             // the same way.
             EXPECT_EQ(s.appName, u"other");
             EXPECT_EQ(s.resName, u"game");
         }},
        {"fileName fills only resName", u"_launcher.resName = 'r' _launcher.fileName = 'f'",
         [](const LauncherState& s) {
             // resName is set first, so fileName changes only itself and resName stays "r".
             EXPECT_EQ(s.fileName, u"f");
             EXPECT_EQ(s.resName, u"r");
         }},
        {"title is not filtered", u"_launcher.title = 'T' _launcher.title = ''",
         [](const LauncherState& s) { EXPECT_EQ(s.title, u""); }},
        {"flag fields switch their bits", u"_launcher.resizable = false _launcher.maximAtStart = true",
         [](const LauncherState& s) { EXPECT_EQ(s.windowFlags, 0x71u | 0x80u | 0x100u); }},
        {"button switches clear and set their bits",
         u"_launcher.resizable = true _launcher.maximAtStart = false _launcher:enableMaxButton(false) "
         u"_launcher:enableMinButton(false) _launcher:enableSystemButton(true)",
         [](const LauncherState& s) { EXPECT_EQ(s.windowFlags, 0x01u | 0x10u); }},
        {"border colour keeps 24 bits", u"_launcher.borderColor = 0x12345678 _launcher.borderWidth = 3",
         [](const LauncherState& s) {
             // 0x12345678 keeps its low 24 bits, 0x345678.
             EXPECT_EQ(s.mainWindowRecord.borderColour, 0x345678);
             EXPECT_EQ(s.mainWindowRecord.borderWidth, 3);
         }},
        {"shortcut flags 0 store 1", u"_launcher:createShortcut('ignored', 0)",
         [](const LauncherState& s) { EXPECT_EQ(s.shortcutFlags, 1); }},
        {"copyTo trims spaces", u"_launcher:copyTo('   C:\\\\old dir\\\\mc.exe  ')",
         [](const LauncherState& s) {
             EXPECT_EQ(s.fileOperation, 1);
             // Spaces at both ends are trimmed, and the Lua literal's doubled backslashes are
             // single ones in the record.
             EXPECT_EQ(s.fileOperationPath, u"C:\\old dir\\mc.exe");
         }},
        {"deleteFile with nothing", u"_launcher:deleteFile()",
         [](const LauncherState& s) {
             EXPECT_EQ(s.fileOperation, 2);
             // deleteFile with no path still records operation 2, with an empty path.
             EXPECT_EQ(s.fileOperationPath, u"");
         }},
        {"startLoader without a file changes nothing", u"_launcher:startGame('http://g/') _launcher:startLoader('')",
         [](const LauncherState& s) {
             // startGame set the URL; startLoader with an empty file leaves mcType and loaderFile
             // untouched.
             EXPECT_EQ(s.mcType, 0);
             EXPECT_EQ(s.gameURL, u"http://g/");
             EXPECT_EQ(s.loaderFile, u"");
         }},
        {"numbers where texts belong and texts where numbers belong",
         u"_launcher.width = 'wide' _launcher.height = 640.9 _launcher:setLoadingSize('a')",
         [](const LauncherState& s) {
             // A text width gives 0, 640.9 is cut to 640, and a text loading width gives 0.
             EXPECT_EQ(s.width, 0);
             EXPECT_EQ(s.height, 640);
             EXPECT_EQ(s.loadingWidth, 0);
         }},
        {"prompts: empty texts keep the old ones", u"_launcher:setPrompts('', 'VIP', nil)",
         [](const LauncherState& s) {
             // The empty first text and the nil third leave their old texts; only the second
             // changes.
             EXPECT_EQ(s.exitPrompt, u"是否确定退出微端？");
             EXPECT_EQ(s.vipMenuText, u"VIP");
         }},
        {"address lists take the given texts in order",
         u"_launcher:setFrameURLs('a', '', 'c') _launcher:setQuietURLs() _launcher:setKickFunc('') "
         u"_launcher:setKickFunc('kick')",
         [](const LauncherState& s) {
             // The empty text is skipped, so 'a', '', 'c' gives two entries with "c" second.
             ASSERT_EQ(s.frameURLs.Count(), 2u);
             EXPECT_EQ(s.frameURLs[1], u"c");
             EXPECT_EQ(s.quietURLs.Count(), 0u);
             // setKickFunc('') is ignored, and the following call stores "kick".
             EXPECT_EQ(s.kickFunction, u"kick");
         }},
        {"checkMC stores nothing unless both addresses are usable",
         u"_launcher:checkMC('http://up/', 'nil') _launcher:setupPlugin('') _launcher:setupPlugin('http://p/')",
         [](const LauncherState& s) {
             // With 'nil' as the second address nothing is stored, and an empty plugin address is
             // ignored too.
             EXPECT_EQ(s.upgradeURL, u"");
             EXPECT_EQ(s.pluginURL, u"http://p/");
         }},
        {"info server needs its template", u"_launcher:setInfoServer('', 'id') _launcher:setInfoServer('t', 'id', 'alt')",
         [](const LauncherState& s) {
             // The first call lacks the template and is dropped; the second leaves errorKey empty
             // since it was not given.
             EXPECT_EQ(s.infoServer.urlTemplate, u"t");
             EXPECT_EQ(s.infoServer.altIdKey, u"alt");
             EXPECT_EQ(s.infoServer.errorKey, u"");
         }},
        {"game margins and loader size", u"_launcher:setGameMargins(1, 2, 3) _launcher:setLoadingSize(640, 480)",
         [](const LauncherState& s) {
             // Three margins are given, so the fourth stays 0.
             EXPECT_EQ(s.gameMargins[2], 3);
             EXPECT_EQ(s.gameMargins[3], 0);
             EXPECT_EQ(s.loadingHeight, 480);
         }},
        {"a method called with '.' instead of ':' still works", u"_launcher.startGame('http://dot/')",
         [](const LauncherState& s) { EXPECT_EQ(s.gameURL, u"http://dot/"); }},
    };
    // The rows run in order on one record: later rows see what earlier ones set.
    for (const SnippetCase& row : cases) {
        // Each row's name appears in any failure its checks report.
        SCOPED_TRACE(row.name);
        Run(row.script);
        row.check(state);
    }
}

TEST_F(LauncherScriptTest, FieldsReadBackAsScriptsExpect) {
    // Set straight in the record; scripts can only read these back.
    state.exeName = u"mc.exe";
    state.cmd = u"mc.exe /install";
    state.protocolLink = u"game:/uninstall";
    // Sets a colour with more than 24 bits, to see it read back cut.
    Run(u"_launcher.appName = 'game' _launcher.borderColor = 0x1FFFFFF _launcher.appAutoStart = true");
    struct ReadCase {
        const char16_t* expression;
        const char16_t* expected;
    };
    const ReadCase cases[] = {
        {u"_launcher.exeName", u"mc.exe"},
        {u"_launcher.cmd", u"mc.exe /install"},
        {u"_launcher.link", u"game:/uninstall"},
        {u"_launcher.resName", u"game"},
        {u"tostring(_launcher.borderColor)", u"16777215"},
        {u"tostring(_launcher.resizable)", u"true"},
        {u"tostring(_launcher.appAutoStart)", u"true"},
        {u"_launcher.width .. 'x' .. _launcher.height", u"1200x900"},
        {u"_launcher.appSize .. ',' .. _launcher.appTimeout", u"900,3000"},
        {u"_Launcher.typeid .. _launcher.typestr", u"30_Launcher"},
        {u"_LauncherButton.typeid .. _LauncherButton.typestr", u"31_LauncherButton"},
        {u"tostring(_launcher.screenWidth > 0 and _launcher.tick >= 0)", u"true"},
    };
    for (const ReadCase& row : cases) {
        SCOPED_TRACE(Narrow(row.expression));
        // Each expression runs as "return <expression>" and is compared as text.
        EXPECT_EQ(Eval((std::u16string(u"return ") + row.expression).c_str()), row.expected);
    }
}

TEST_F(LauncherScriptTest, MainWindowFieldsAreEmptyWithoutTheRecord) {
    // With no main-window record, main-window fields are neither stored nor readable.
    state.mainWindow = nullptr;
    Run(u"_launcher.titleFont = 'Arial' _launcher.borderWidth = 4 _launcher:setMinSize(800, 600) "
        u"_launcher:addGameMenu('Game')");
    // Texts read back empty and numbers read back 0.
    EXPECT_EQ(Eval(u"return _launcher.titleFont .. '|' .. _launcher.borderWidth"), u"|0");
    EXPECT_TRUE(state.mainWindowRecord.titleFontFace.IsEmpty());
    EXPECT_EQ(state.mainWindowRecord.minWidth, 0);
    EXPECT_EQ(state.mainWindowRecord.menuCommands.Count(), 0u);
    // addGameMenu adds no command either.
    EXPECT_EQ(state.commands.Count(), 0u);
}

TEST_F(LauncherScriptTest, FramesCollectTheirControls) {
    // Slot 2, placed at 10,20, 300 by 200; each call after it names slot 2 as its last argument.
    Run(u"_launcher:newFrameWin(2, 'Boss key', 10, 20, 300, 200, 0) "
        u"_launcher:setBackground('up.png', 2) _launcher:setBackground('missing.png', 2) "
        u"_launcher:addCloseButton(270, 4, 24, 24, 'up.png', 'hover.png', 'down.png', 2) "
        u"_launcher:addLabel(7, 10, 10, 200, 20, 'Hello', 'Arial', 0xFF0000, 16, 9, 2) "
        u"_launcher:addProgressBar(0, 10, 150, 280, 12, 'Arial', 0xFFFFFF, 12, 1, 'up.png', 'down.png', 2) "
        u"_launcher:addCheckBox(1, 10, 40, 16, 16, 2) "
        u"_launcher:addHotkeyBox(2, 30, 40, 100, 20, 'Arial', 5, 14, 6, 2) "
        u"_launcher:addComboBox(3, 10, 70, 100, -20, 'Arial', 1, 14, 2, 2)");
    FrameWindow* frame = state.frames[2];
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(IsWindow(frame->window));
    frame->DecodeArt();  // a hidden frame decodes its art when it is first drawn
    // Setting a missing image leaves the earlier background in place.
    EXPECT_EQ(frame->background.name, u"up.png");  // the missing one left it
    EXPECT_NE(frame->background.image, nullptr);
    ASSERT_EQ(frame->buttons.Count(), 1u);
    EXPECT_EQ(frame->buttons[0].kind, 0);
    // Right edge is left plus width: 270 + 24 = 294.
    EXPECT_EQ(frame->buttons[0].rect.right, 294);
    EXPECT_EQ(frame->buttons[0].imageHover.name, u"hover.png");
    ASSERT_EQ(frame->labels.Count(), 1u);
    EXPECT_EQ(frame->labels[0].text, u"Hello");
    EXPECT_EQ(frame->labels[0].alignment, 0);  // 9 is no alignment
    ASSERT_EQ(frame->progressBars.Count(), 1u);
    // SetProgress returns true and stores the value in the bar.
    EXPECT_TRUE(frame->SetProgress(0.5f));
    EXPECT_FLOAT_EQ(frame->progressBars[0].progress, 0.5f);
    EXPECT_EQ(frame->checkBoxes.Count(), 1u);
    ASSERT_EQ(frame->hotkeyBoxes.Count(), 1u);
    // The ninth argument, 6, lands in value2.
    EXPECT_EQ(frame->hotkeyBoxes[0].value2, 6);
    ASSERT_EQ(frame->comboBoxes.Count(), 1u);
    // Top 70 with a height of -20 leaves bottom at 70.
    EXPECT_EQ(frame->comboBoxes[0].rect.bottom, 70);  // a negative height is none
}

TEST_F(LauncherScriptTest, BadSlotsAndTakenSlotsDoNothing) {
    LogCapture log;
    // Only the first call makes a frame; a taken slot, slots out of range, numbers that wrap or
    // are not whole, NaN and texts are all refused, and so are controls for frames that do not
    // exist.
    Run(u"_launcher:newFrameWin(1, 'one', 0, 0, 100, 100, 0) "
        u"_launcher:newFrameWin(1, 'again', 0, 0, 50, 50, 0) "
        u"_launcher:newFrameWin(7, 'seven', 0, 0, 50, 50, 0) "
        u"_launcher:newFrameWin(-1, 'negative', 0, 0, 50, 50, 0) "
        u"_launcher:newFrameWin(2^32, 'wrapped to 0', 0, 0, 50, 50, 0) "
        u"_launcher:newFrameWin(2^32 + 3, 'wrapped to 3', 0, 0, 50, 50, 0) "
        u"_launcher:newFrameWin(0/0, 'not a number', 0, 0, 50, 50, 0) "
        u"_launcher:newFrameWin(2.5, 'a fraction', 0, 0, 50, 50, 0) "
        u"_launcher:newFrameWin('2', 'a text', 0, 0, 50, 50, 0) "
        u"_launcher:addLabel(1, 0, 0, 1, 1, 'x', 'Arial', 0, 10, 0, 5) "
        u"_launcher:addCloseButton(0, 0, 1, 1, 'up.png', 'up.png', 'up.png', 99) "
        u"_launcher:addWebWindow(0, 0, 10, 10, 'http://x/', 0, false, 4) "
        u"b = _launcher:addUserButton(0, 0, 1, 1, 'up.png', 'up.png', 'up.png', 1, 6)");
    ASSERT_NE(state.frames[1], nullptr);
    // The second call on slot 1 left the first frame's width of 100.
    EXPECT_EQ(state.frames[1]->width, 100);
    EXPECT_EQ(state.frames[0], nullptr);
    for (int slot = 2; slot < LauncherState::_FRAME_SLOTS; slot++)
        EXPECT_EQ(state.frames[slot], nullptr) << slot;
    // A web window for a missing frame does not switch mcType.
    EXPECT_EQ(state.mcType, 0);
    // addUserButton for a missing frame returns nil.
    EXPECT_EQ(Eval(u"return tostring(b)"), u"nil");
    // These refusals write no error lines.
    EXPECT_TRUE(log.error.empty()) << Narrow(log.error.c_str());
}

TEST_F(LauncherScriptTest, OverLongTextsLeaveKeptSettingsAsTheyWere) {
    // Each 9000-character text is refused and leaves the earlier setting as it was.
    Run(u"_launcher.title = 'Game' _launcher:setCleanCachePrompt('Caption', 'Prompt') "
        u"long = string.rep('t', 9000) "
        u"_launcher.title = long _launcher:setCleanCachePrompt(long, long) _launcher:deleteFile(long) "
        u"_launcher:startGame(long)");
    EXPECT_EQ(state.title, u"Game");
    EXPECT_EQ(state.promptCaption, u"Caption");
    EXPECT_EQ(state.cleanCachePrompt, u"Prompt");
    // The refused deleteFile records no operation at all.
    EXPECT_EQ(state.fileOperation, 0);
    EXPECT_TRUE(state.gameURL.IsEmpty());
}

TEST_F(LauncherScriptTest, SendMsgTakesOnlyMessagesWithPlainNumbers) {
    // A window that records what reaches it stands in for the game frame.
    static std::vector<UINT> received;
    received.clear();
    Run(u"_launcher:newFrameWin(0, 'game', 0, 0, 100, 100, 0)");
    ASSERT_NE(state.frames[0], nullptr);
    // The frame's own handlers are saved and put back once the messages have been sent.
    const FrameWindowEvents kept = state.frames[0]->events;
    // Records only the kinds of message this test sends and returns false for all of them.
    state.frames[0]->events.onMessage = [](const FrameMessage& message) {
        if (message.message == WM_NCCREATE || message.message == WM_SETTEXT || message.message >= WM_USER ||
            message.message == WM_COMMAND)
            received.push_back(message.message);
        return false;
    };
    // Creation, destruction and text messages carry pointers; 1086, 1225, 1226 and 1281 too.
    Run(u"_launcher:sendMsg(0x81, 0, 1) _launcher:sendMsg(0x82, 0, 0) _launcher:sendMsg(0x0C, 0, 1) "
        u"_launcher:sendMsg(1086, 0, 1) _launcher:sendMsg(1225, 1, 0) _launcher:sendMsg(1226, 1, 0) "
        u"_launcher:sendMsg(1281, 1, 0) "
        u"_launcher:sendMsg(0x111, 5, 0) _launcher:sendMsg(1128, 2, 0)");
    state.frames[0]->events = kept;
    // Only WM_COMMAND (0x111) and 1128 get through, in the order they were sent.
    EXPECT_EQ(received, std::vector<UINT>({WM_COMMAND, 1128}));
    // The WM_NCDESTROY that was refused left the window alive.
    EXPECT_TRUE(IsWindow(state.frames[0]->window));
}

TEST_F(LauncherScriptTest, ClicksOnFrameButtonsReachTheScriptAndTheLaunchersHandler) {
    // The last argument, 1, differs from the 0 the other frames are made with.
    Run(u"_launcher:newFrameWin(2, 'Boss key', 100, 100, 300, 200, 1) "
        u"_launcher:addMinimizeButton(200, 10, 30, 30, 'up.png', 'hover.png', 'down.png', 2) "
        u"_launcher:addCloseButton(250, 10, 30, 30, 'up.png', 'hover.png', 'down.png', 2) "
        u"clicks = 0 "
        u"local b = _launcher:addUserButton(20, 100, 80, 30, 'up.png', 'hover.png', 'down.png', 1, 2) "
        u"b.onClick = function() clicks = clicks + 1 end");
    FrameWindow* frame = state.frames[2];
    ASSERT_NE(frame, nullptr);
    frame->Show();
    // Press and release with the cursor where the system would report it.
    auto click = [frame](int x, int y) {
        POINT point = {x, y};
        ClientToScreen(frame->window, &point);
        SetCursorPos(point.x, point.y);
        SendMessageW(frame->window, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
        SendMessageW(frame->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessageW(frame->window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    };
    // 60,115 lies inside the user button at 20..100 by 100..130, so both clicks count.
    click(60, 115);
    click(60, 115);
    EXPECT_EQ(Eval(u"return tostring(clicks)"), u"2");
    click(60, 100);  // on the border: not a click
    EXPECT_EQ(Eval(u"return tostring(clicks)"), u"2");
    // 265,25 falls in the close button at 250..280 by 10..40.
    click(265, 25);  // close on slots 1 to 3 hides the frame
    EXPECT_FALSE(IsWindowVisible(frame->window));
    frame->Show();
    // 215,25 falls in the minimise button at 200..230.
    click(215, 25);  // minimise
    EXPECT_TRUE(IsIconic(frame->window));
}

TEST_F(LauncherScriptTest, UserButtonsCallTheirOnClickAndOutliveTheScriptsHold) {
    Run(u"_launcher:newFrameWin(3, 'Confirm', 0, 0, 200, 100, 0) "
        u"clicks = 0 "
        u"local b = _launcher:addUserButton(10, 10, 80, 24, 'up.png', 'hover.png', 'down.png', 1, 3) "
        u"b.onClick = function() clicks = clicks + 1 end "
        u"b.onClick = function() clicks = clicks + 10 end "
        u"onClickRead = b.onClick "
        u"typeOfButton = b.typeid");
    // Reading onClick back gives 0, not the function, and typeid gives the button class id 31.
    EXPECT_EQ(Eval(u"return onClickRead .. ',' .. typeOfButton"), u"0,31");
    // The script kept no reference: only the frame's hold keeps the object.
    scripts.CollectGarbage();
    scripts.CollectGarbage();
    FrameWindow* frame = state.frames[3];
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->buttons.Count(), 1u);
    // A user button is kind 2, and the eighth argument, 1, gives the hand cursor.
    EXPECT_EQ(frame->buttons[0].kind, 2);
    EXPECT_EQ(frame->buttons[0].handCursor, 1);
    auto* button = static_cast<VoluxLauncherButton*>(frame->buttons[0].button);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->Click());
    EXPECT_TRUE(button->Click());
    // Two clicks of 10 each: only the second onClick was kept.
    EXPECT_EQ(Eval(u"return tostring(clicks)"), u"20");  // the replaced function is gone
}

TEST_F(LauncherScriptTest, AddWebWindowRecordsThePageAndTheAttachedPlace) {
    Run(u"_launcher:newFrameWin(1, 'Pages', 0, 0, 400, 300, 0) "
        u"_launcher:addWebWindow(5, 6, 300, 200, 'http://a/', 2, true, 1) "
        u"_launcher:addWebWindow(0, 0, 0, 0, 'http://b/', 2, false, 1)");
    // A web window switches mcType to 1.
    EXPECT_EQ(state.mcType, 1);
    // The later page's address becomes firstPageURL.
    EXPECT_EQ(state.firstPageURL, u"http://b/");
    ASSERT_EQ(state.pageRequests.Count(), 2u);
    // The first call's true gives force 1.
    EXPECT_EQ(state.pageRequests[0].force, 1);
    FrameWindow* frame = state.frames[1];
    // The second page's zero place and size leave the first one's.
    EXPECT_EQ(frame->attachedX, 5);
    EXPECT_EQ(frame->attachedHeight, 200);
    // Only the first call has a non-zero place and size, and the attached page does not follow.
    EXPECT_EQ(frame->followAttached, 0);
}

TEST_F(LauncherScriptTest, MenusFillTheRowsAndTheCommandTable) {
    Run(u"_launcher:addCustomCloseButton(1, 'up.png', 'hover.png', 'down.png') "
        u"_launcher:addCustomTrayButton(4, 'up.png', 'hover.png', 'down.png') "
        u"_launcher:addCustomMinButton(3, 'up.png', 'hover.png', 'down.png') "
        u"_launcher:addCustomMaxButton(2, 'up.png', 'missing.png', 'down.png') "
        u"_launcher:addCustomURLMenu(0, 'Home', 100, 'http://home/', 'up.png', 'hover.png', 'down.png') "
        u"_launcher:addCustomUserMenu(1, '', 'up.png', '', '', 0, 'user', 'logout') "
        u"_launcher:addCustomBossMenu(0, 'Boss', 'missing.png') "
        u"_launcher:addURLMenu(1001, 'refused', 'http://x/') "
        u"_launcher:addURLMenu(7, 'Forum', 'http://forum/', 0, 1) "
        u"_launcher:addGameMenu('Game')");
    const MainWindow& main = state.mainWindowRecord;
    // Sorted by order, whatever the order of the calls; the max button lacked an image.
    const Array<TitleBarButton>& system = main.rows[_ROW_SYSTEM];
    // Close (order 1), min (3) and tray (4) end up as 1005, 1008 and 1009; the max button is
    // missing because one of its images is missing.
    ASSERT_EQ(system.Count(), 3u);
    EXPECT_EQ(system[0].id, 1005);
    EXPECT_EQ(system[1].id, 1008);
    EXPECT_EQ(system[2].id, 1009);
    // The tray button is visible in every state, 255.
    EXPECT_EQ(system[2].visibleIn, 255);
    ASSERT_EQ(main.rows[_ROW_LEFT].Count(), 1u);
    EXPECT_EQ(main.rows[_ROW_LEFT][0].value, u"http://home/");
    ASSERT_EQ(main.rows[_ROW_RIGHT].Count(), 1u);
    // The user menu goes to the right row as id 1013 with visibleIn 0; its last two texts become
    // server info keys.
    EXPECT_EQ(main.rows[_ROW_RIGHT][0].id, 1013);
    EXPECT_EQ(main.rows[_ROW_RIGHT][0].visibleIn, 0);
    EXPECT_EQ(state.serverInfoKeys.logoutKey, u"logout");
    // Id 1001 is refused; Forum keeps id 7, and the game menu gets 1000.
    ASSERT_EQ(main.menuCommands.Count(), 2u);
    EXPECT_EQ(main.menuCommands[0].id, 7);
    // The last argument, 1, lands in extra[1].
    EXPECT_EQ(main.menuCommands[0].extra[1], 1);
    EXPECT_EQ(main.menuCommands[1].id, 1000);
    std::u16string ids;
    for (_dword i = 0; i < state.commands.Count(); i++)
        ids += std::u16string(u" ") + char16_t(u'0' + state.commands[i].id % 10);
    EXPECT_EQ(ids, u" 5 9 8 0 3 7 0");  // last digits: 1005 1009 1008 100 1013 7 1000
}

TEST_F(LauncherScriptTest, PopupSettingsKeepColoursAndBothCloseLooks) {
    Run(u"_launcher:setIMParams(1, 2, 320, -5, 0x1FF0000, 0x00FF00, 'Arial', ' - Chat') "
        u"_launcher:setIMCloseButton('up.png', 'missing.png', 3, 4) "
        u"_launcher:setVideoCloseButton('up.png', 'hover.png', 3, 4) "
        u"_launcher:setVideoTitleBg('down.png')");
    // Width is taken as given, height -5 becomes 0, and the caption colour keeps only its low 24
    // bits.
    EXPECT_EQ(state.chatPopup.width, 320);
    EXPECT_EQ(state.chatPopup.height, 0);
    EXPECT_EQ(state.chatPopup.captionColour, 0xFF0000);
    EXPECT_EQ(state.chatPopup.titleSuffix, u" - Chat");
    // A missing hover image leaves the chat close button with no image at all.
    EXPECT_TRUE(state.chatPopup.closeImage.IsEmpty());
    EXPECT_EQ(state.videoPopup.closeHoverImage, u"hover.png");
    // The video close button's images and offset are kept, since both images exist.
    EXPECT_EQ(state.videoPopup.closeTop, 4);
    EXPECT_EQ(state.videoPopup.captionImage, u"down.png");
}

TEST_F(LauncherScriptTest, InfoAndPrintJoinTheirArgumentsOnOneTraceLine) {
    LogCapture log;
    Run(u"_info('a', 2, true) print('solo')");
    // _info joins its arguments with ", " on one line; print does the same for its single
    // argument.
    EXPECT_NE(log.trace.find(u"a, 2, true\n"), std::u16string::npos) << Narrow(log.trace.c_str());
    EXPECT_NE(log.trace.find(u"solo\n"), std::u16string::npos);
}

TEST_F(LauncherScriptTest, OverLongTextsAreRefusedWithOneLine) {
    LogCapture log;
    // Both texts are refused: the 9000-character name and the 100000-character address.
    Run(u"_launcher.appName = 'game' _launcher.appName = string.rep('x', 9000) "
        u"_launcher:startGame(string.rep('y', 100000))");
    EXPECT_EQ(state.appName, u"game");
    EXPECT_EQ(state.gameURL, u"");
    // The refusal writes an error line containing "longer than".
    EXPECT_NE(log.error.find(u"longer than"), std::u16string::npos);
}

TEST_F(LauncherScriptTest, CleanCacheAsksOnceAndClearsTheQuestion) {
    static int sAsked = 0;
    sAsked = 0;
    // Counts the questions, checks the texts and declines.
    SetConfirmFunction([](HWND, const char16_t* text, const char16_t* caption) {
        sAsked++;
        EXPECT_EQ(std::u16string(text), u"Clean?");
        EXPECT_EQ(std::u16string(caption), u"Game");
        return false;
    });
    Run(u"_launcher:setCleanCachePrompt('Game', 'Clean?') _launcher:cleanCache()");
    // Asked once; the declined answer leaves nothing pending.
    EXPECT_EQ(sAsked, 1);
    EXPECT_EQ(state.pendingConfirmation, 0);
    // With the confirmation frame the box's own buttons answer later.
    Run(u"_launcher:newFrameWin(3, 'Confirm', 0, 0, 200, 100, 0) _launcher:addLabel(0, 0, 0, 10, 10, '') "
        u"_launcher:cleanCache()");
    EXPECT_EQ(sAsked, 1);
    // The hook was not called again, and the answer stays pending at 2.
    EXPECT_EQ(state.pendingConfirmation, 2);
}

TEST_F(LauncherScriptTest, GetIniValueReadsTheCurrentFoldersFile) {
    const char text[] = "[game]\r\nserver = 10.0.0.1 \r\n[other]\r\nserver=wrong\r\n";
    // sizeof - 1 leaves the string's terminator out of the file.
    ASSERT_TRUE(FileSystem::WriteFile(u"launcher-test.ini", text, sizeof(text) - 1));
    // Section and key match regardless of case, and the value loses its surrounding spaces; the
    // same key in [other] is not read.
    EXPECT_EQ(Eval(u"return _launcher:getIniValue('launcher-test.ini', 'GAME', 'Server')"), u"10.0.0.1");
    // A missing key and a missing file both read as an empty text.
    EXPECT_EQ(Eval(u"return _launcher:getIniValue('launcher-test.ini', 'game', 'port')"), u"");
    EXPECT_EQ(Eval(u"return _launcher:getIniValue('no-such.ini', 'game', 'server')"), u"");
    // Written to the current folder, so it is removed there.
    FileSystem::DeleteFile(u"launcher-test.ini");
}

TEST_F(LauncherScriptTest, EntriesTakeTextOffsetAlternateHoverAndTextBackgrounds) {
    // The chat entry takes a text offset of 3, alternate hover and two text backgrounds.
    Run(u"_launcher:addCustomIMMenu(1, 'Chat', 'up.png', 'hover.png', 'down.png', 3, 'imurl', 'imtitle', 1, "
        u"'filled.png', 'empty.png') "
        u"_launcher:addCustomBossMenu(0, 'Boss', 'up.png', 'hover.png', 'down.png', 2, 0, 'filled.png') "
        u"_launcher:addCustomURLMenu(0, 'Home', 100, 'http://home/', 'up.png', 'hover.png', 'down.png', 0, 0, "
        u"'missing.png') "
        u"_launcher:addCustomGameMenu(0, 'Game', 'up.png', 'hover.png', 'down.png', 5, 7)");
    const MainWindow& main = state.mainWindowRecord;
    ASSERT_EQ(main.rows[_ROW_RIGHT].Count(), 1u);
    const TitleBarButton& chat = main.rows[_ROW_RIGHT][0];
    EXPECT_EQ(chat.textTop, 3);
    EXPECT_EQ(chat.state, _ALTERNATE_HOVER);
    EXPECT_EQ(chat.textBack, u"filled.png");
    EXPECT_EQ(chat.textBackHover, u"empty.png");
    // The URL entry named a missing background: it is not added at all.
    ASSERT_EQ(main.rows[_ROW_LEFT].Count(), 2u);
    const TitleBarButton& boss = main.rows[_ROW_LEFT][0];
    EXPECT_EQ(boss.textTop, 2);
    EXPECT_EQ(boss.state, 0);
    EXPECT_EQ(boss.textBack, u"filled.png");
    // Given one background, the boss entry uses it for both looks.
    EXPECT_EQ(boss.textBackHover, u"filled.png");  // one background serves both looks
    const TitleBarButton& game = main.rows[_ROW_LEFT][1];
    EXPECT_EQ(game.textTop, 5);
    // The game entry takes text offset 5 and alternate hover but has no text background.
    EXPECT_EQ(game.state, _ALTERNATE_HOVER);
    EXPECT_TRUE(game.textBack.IsEmpty());
}

TEST_F(LauncherScriptTest, GotoURLNavigatesTheGamePageToWebAddressesOnly) {
    Run(u"_launcher:gotoURL('http://game.example/none')");  // no game page yet: nothing
    // A hidden popup parent for the fake page.
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    VoluxTest::FakePageDocument document;
    WebWindow* page = VoluxTest::MakeFakePage(parent, document);
    ASSERT_NE(page, nullptr);
    // The fake page becomes the game page that gotoURL navigates.
    AddGamePage(state.pages, page);
    LogCapture log;
    Run(u"_launcher:gotoURL('http://game.example/next') _launcher:gotoURL('javascript:alert(1)') "
        u"_launcher:gotoURL('') _launcher:gotoURL('about:blank')");
    // Only http and about:blank reach the page; the javascript address is refused and the empty
    // one ignored.
    EXPECT_EQ(document.navigated, std::vector<std::u16string>({u"http://game.example/next", u"about:blank"}));
    EXPECT_NE(log.trace.find(u"[MC] Go to javascript:alert(1) refused"), std::u16string::npos);
    // The list is cleared before the page it points to is destroyed.
    state.pages.Clear();
    DestroyWebWindow(page);
    DestroyWindow(parent);
}

// The reports go out on their own connection as the frames' messages advance it; the server's
// log shows each one arrived.
TEST_F(LauncherScriptTest, ReportChannelSendsEachWebAddressOnce) {
    REQUIRE_GAME_SERVER();
    const WString address = VoluxTest::ServerUrl("/report?tag=channel-one");
    LogCapture log;
    // A web address, a file address that is refused, and the text 'nil'.
    Run((WString(u"_launcher:reportChannel('") + address + u"') _launcher:reportChannel('file:///c:/x') "
         u"_launcher:reportChannel('nil')")
            .Text());
    EXPECT_NE(log.trace.find(u"[MC] Report to file:///c:/x refused"), std::u16string::npos);
    const DWORD began = GetTickCount();
    // Pumps the channel until it is idle or 10 seconds have passed.
    while (ReportsBusy() && GetTickCount() - began < 10000) {
        PumpReports();
        Sleep(5);
    }
    EXPECT_FALSE(ReportsBusy());
    const std::string text = VoluxTest::ServerLog();
    size_t count = 0;
    // Counts every occurrence of the tag in the server's log.
    for (size_t at = text.find("tag=channel-one"); at != std::string::npos; at = text.find("tag=channel-one", at + 1))
        count++;
    EXPECT_NE(VoluxTest::LogLinesWith(text, "tag=channel-one").find("report"), std::string::npos);
    // Exactly one arrival: the refused and 'nil' calls sent nothing, and the web address went
    // once.
    EXPECT_EQ(count, 1u);
    // Closes the channel so no report carries into another test.
    CloseReports();
}

// A server that never answers: the script's calls return at once, at most 64 reports wait,
// the rest are dropped with a line each, and an overlong address never reaches the channel.
TEST_F(LauncherScriptTest, ReportsToAStalledServerWaitInABoundedQueue) {
    REQUIRE_GAME_SERVER();
    const WString address = VoluxTest::ServerUrl("/stall/report?tag=stalled");
    LogCapture log;
    const DWORD began = GetTickCount();
    // 100 reports to the stalling address, then one whose text is more than 10000 characters long.
    Run((WString(u"for i = 1, 100 do _launcher:reportChannel('") + address + u"') end " +
         u"_launcher:reportChannel('" + address + u"&pad=' .. string.rep('x', 10000))")
            .Text());
    const DWORD spent = GetTickCount() - began;
    // A few pumps must return quickly even though the server never answers.
    for (int i = 0; i < 20; i++)
        PumpReports();
    const DWORD pumped = GetTickCount() - began;
    EXPECT_TRUE(ReportsBusy());
    size_t sent = 0;
    size_t dropped = 0;
    // Counts each "[MC] Report to " line, either as queued or as dropped.
    for (size_t at = log.trace.find(u"[MC] Report to "); at != std::u16string::npos;
         at = log.trace.find(u"[MC] Report to ", at + 1)) {
        const size_t end = log.trace.find(u'\n', at);
        const std::u16string line = log.trace.substr(at, end - at);
        (line.find(u" dropped: 64 reports") != std::u16string::npos ? dropped : sent)++;
    }
    // 64 wait and the other 36 of the 100 are dropped.
    EXPECT_EQ(sent, 64u);
    EXPECT_EQ(dropped, 36u);
    // The overlong address is refused before it reaches the channel.
    EXPECT_NE(log.trace.find(u"[MC] Script text argument 1 longer than 8192 characters ignored"), std::u16string::npos);
    // Generous: the calls only queue; a blocked UI thread would sit out the server's stall.
    EXPECT_LT(spent, 5000u);
    EXPECT_LT(pumped, 5000u);
    // Closing must give up on the stalled reports and return promptly.
    CloseReports();
    const DWORD closed = GetTickCount() - began;
    EXPECT_FALSE(ReportsBusy());
    EXPECT_LT(closed, 5000u);
    // Prints the three times measured; none of them is checked here.
    std::printf("reports to a stalled server: 101 calls %lu ms, 20 pumps %lu ms, closing %lu ms\n",
                static_cast<unsigned long>(spent), static_cast<unsigned long>(pumped - spent),
                static_cast<unsigned long>(closed - pumped));
}

} // namespace
} // namespace Volux
