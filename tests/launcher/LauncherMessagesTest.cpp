#include <gtest/gtest.h>

#include "launcher/LauncherMessages.h"

namespace Volux {
namespace {

// The posted-message filter and a script's sendMsg read the same mark: no private message a
// script may send is one the filter stops, and the page texts are stopped by both.
TEST(LauncherMessagesTest, ScriptsSendNoMessageWhosePointerThePostedFilterStops) {
    for (UINT message = WM_USER; message < 0xC000; message++) {
        if (IsPointerMessage(message)) {
            EXPECT_FALSE(IsScriptSendable(message)) << message;
        }
    }
    for (UINT message : {_WM_INVOKE, _WM_PAGE_TITLE, _WM_PAGE_LOG, _WM_PLATFORM_PAGE})
        EXPECT_TRUE(IsPointerMessage(message)) << message;
    for (UINT message : {UINT(WM_CLOSE), _WM_CONFIRMED, _WM_FRAME_DISMISSED, _WM_PAGE_NEW_MESSAGE, UINT(WM_USER + 7)})
        EXPECT_TRUE(IsScriptSendable(message)) << message;
    EXPECT_FALSE(IsScriptSendable(WM_SETTEXT));
}

} // namespace
} // namespace Volux
