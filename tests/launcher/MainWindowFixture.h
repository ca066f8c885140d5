// The ground of the launcher tests that build the main window: a scratch current folder, a
// launcher state of 400 x 300, and the shutdown after each test.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include "Platform/File.h"
#include "Support/ScratchFolder.h"
#include "launcher/StartUp.h"

namespace VoluxTest {

// Takes a WM_QUIT from this thread's queue: true when one was posted.
inline bool QuitPosted() {
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// A test's SetUp runs this one's first (ASSERT_NO_FATAL_FAILURE), then fills the state its
// windows need and builds them.
class MainWindowFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsReady());
        Volux::FileSystem::ChangeDirectory(folder.path);
        state.width = 400;
        state.height = 300;
    }
    // Shutting down posts a WM_QUIT; left in the queue, it would end the next test's loop.
    void TearDown() override {
        Volux::ShutDown(state);
        QuitPosted();
    }

    ScratchFolder folder;
    CurrentFolderGuard currentFolder;  // restored before the folder goes
    Volux::LauncherState state;
};

} // namespace VoluxTest
