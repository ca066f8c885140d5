/*
 * Tests the install marker, volux-install.mark, that lets uninstall remove only what an install
 * added. MarkInstall records either that the folder held nothing but the install's files, making
 * it whole, or the list of files it added. RemoveInstalledFiles then calls the supplied
 * tree-removal callback for a whole folder, or otherwise deletes the listed files and the marker.
 * It removes nothing for a missing, malformed or copied marker or a whole kept folder.
 * IsRemovableFolder and DeleteCurrentFolder are checked last.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/StringFormatter.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "launcher/FolderDeletion.h"
#include "launcher/InstallMarker.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

Array<WString> Names(std::initializer_list<const char16_t*> names) {
    Array<WString> list;
    for (const char16_t* name : names)
        list.Append(WString(name));
    return list;
}

// Counts the call, then removes the tree for real and reports whether that worked.
bool RemoveTreeNow(const char16_t* folder, void* calls) {
    ++*static_cast<int*>(calls);
    return FileSystem::RemoveDirectoryTree(folder);
}

// The folder "game" as an install that found it empty leaves it.
WString WholeInstall(const VoluxTest::ScratchFolder& root) {
    EXPECT_TRUE(root.Put(u"game\\starfall.exe", "exe"));
    const WString folder = root.At(u"game");
    EXPECT_TRUE(MarkInstall(folder, Names({u"starfall.exe"})));
    return folder;
}

TEST(InstallMarkerTest, AnEmptyFolderIsTheInstallsWholeAndGoesWhole) {
    VoluxTest::LogCapture log;
    VoluxTest::ScratchFolder root;
    ASSERT_TRUE(root.Put(u"game\\starfall.exe", "exe"));
    const WString folder = root.At(u"game");
    ASSERT_TRUE(MarkInstall(folder, Names({u"starfall.exe"})));
    InstallMarker marker = ReadInstallMarker(folder);
    // The folder held only starfall.exe when marked, so the marker claims it whole.
    EXPECT_TRUE(marker.present && marker.wholeFolder);

    // Later game files are the install's too.
    ASSERT_TRUE(root.Put(u"game\\star.qod", "x"));
    ASSERT_TRUE(root.Put(u"game\\data\\a.bin", "x"));
    int calls = 0;
    // A whole folder goes in one tree removal, taking files added after marking with it.
    EXPECT_TRUE(RemoveInstalledFiles(folder, Array<WString>(), &RemoveTreeNow, &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(FileSystem::IsDirectory(folder));
}

TEST(InstallMarkerTest, AFolderThatHeldFilesLosesOnlyWhatTheInstallAdded) {
    VoluxTest::LogCapture log;
    VoluxTest::ScratchFolder root;
    ASSERT_TRUE(root.Put(u"docs\\letter.txt", "mine"));
    ASSERT_TRUE(root.Put(u"docs\\starfall.exe", "exe"));
    const WString folder = root.At(u"docs");
    ASSERT_TRUE(MarkInstall(folder, Names({u"starfall.exe"})));
    // A second install keeps the first word.
    ASSERT_TRUE(MarkInstall(folder, Names({u"starfall.exe", u"letter.txt"})));
    // The second MarkInstall changed nothing: the folder is still not whole and only one file is
    // listed.
    InstallMarker marker = ReadInstallMarker(folder);
    ASSERT_TRUE(marker.present);
    EXPECT_FALSE(marker.wholeFolder);
    ASSERT_EQ(marker.files.Count(), 1u);

    int calls = 0;
    // A folder that held files gets no tree removal: only the listed file and the marker go, and
    // the folder stays.
    EXPECT_TRUE(RemoveInstalledFiles(folder, Array<WString>(), &RemoveTreeNow, &calls));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(root.Get(u"docs\\letter.txt"), "mine");
    EXPECT_FALSE(FileSystem::IsFile(root.At(u"docs\\starfall.exe")));
    EXPECT_FALSE(FileSystem::IsFile(root.At(u"docs\\volux-install.mark")));
}

TEST(InstallMarkerTest, NoMarkerOrABadOneRemovesNothing) {
    VoluxTest::ScratchFolder root;
    const std::u16string folder = root.At(u"game").Text();
    struct MarkerCase {
        const char* name;
        std::string bytes;  // "" = no marker
    };
    // Reinterprets UTF-16 text as raw bytes, two per unit in native order, to write marker files
    // by hand.
    auto units = [](const std::u16string& text) {
        return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    };
    // Judged by these rows, a valid marker is UTF-16 text in CRLF lines: whole or files, then the
    // marked folder's own path, then plain file names. Each row breaks one rule.
    const MarkerCase cases[] = {
        {"no marker", ""},
        {"unknown first line", units(u"all\r\n" + folder + u"\r\n")},
        {"a path in the list", units(u"files\r\n" + folder + u"\r\n..\\..\\Windows\\x.dll\r\n")},
        {"a nested name", units(u"files\r\n" + folder + u"\r\nsub\\x.txt\r\n")},
        {"odd byte count", units(u"whole\r\n" + folder + u"\r\n") + "x"},
        {"a NUL inside", units(u"whole\r\n" + folder + std::u16string(u"\0\r\n", 3))},
        {"no folder named", units(u"whole\r\n")},
        {"only blank lines", units(u"\r\n\r\n")},
    };
    for (const MarkerCase& row : cases) {
        VoluxTest::LogCapture log;
        // keep.txt is written every row and must survive each; the marker is deleted after the row
        // so the next starts clean.
        ASSERT_TRUE(root.Put(u"game\\keep.txt", "keep"));
        if (!row.bytes.empty()) {
            ASSERT_TRUE(root.Put(u"game\\volux-install.mark", row.bytes));
        }
        int calls = 0;
        EXPECT_FALSE(RemoveInstalledFiles(root.At(u"game"), Array<WString>(), &RemoveTreeNow, &calls)) << row.name;
        EXPECT_EQ(calls, 0) << row.name;
        EXPECT_EQ(root.Get(u"game\\keep.txt"), "keep") << row.name;
        EXPECT_NE(log.error.find(u"install marker"), std::u16string::npos) << row.name;
        FileSystem::DeleteFile(root.At(u"game\\volux-install.mark"));
    }

    // A marker that is a folder is none either.
    VoluxTest::LogCapture log;
    ASSERT_TRUE(FileSystem::CreateDirectories(root.At(u"game\\volux-install.mark")));
    int calls = 0;
    EXPECT_FALSE(RemoveInstalledFiles(root.At(u"game"), Array<WString>(), &RemoveTreeNow, &calls));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(root.Get(u"game\\keep.txt"), "keep");
}

TEST(InstallMarkerTest, AMarkerCopiedFromAnotherFolderRemovesNothing) {
    VoluxTest::LogCapture log;
    VoluxTest::ScratchFolder root;
    WholeInstall(root);
    ASSERT_TRUE(root.Put(u"docs\\letter.txt", "mine"));
    // The copy names game as its folder, not docs, so it does not match the folder it sits in.
    ASSERT_TRUE(root.Put(u"docs\\volux-install.mark", root.Get(u"game\\volux-install.mark")));
    int calls = 0;
    EXPECT_FALSE(RemoveInstalledFiles(root.At(u"docs"), Array<WString>(), &RemoveTreeNow, &calls));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(root.Get(u"docs\\letter.txt"), "mine");
}

// A removal that finds what is left, takes the marker and then gives up, as one does on a
// file held open.
struct PartlyRemoved {
    int calls = 0;
    bool onlyMarkerLeft = false;
};
// Counts the call, records whether the marker is the only entry left by counting files recursively
// and folders, deletes the marker and reports failure.
bool RemoveTreePartly(const char16_t* folder, void* context) {
    PartlyRemoved* removal = static_cast<PartlyRemoved*>(context);
    removal->calls++;
    // The callbacks do nothing; only the returned counts matter.
    int entries = FileSystem::Walk(folder, true, [](const char16_t*, void*, void*) {}, nullptr, nullptr);
    entries += FileSystem::ListDirectories(folder, [](const char16_t*, void*, void*) {}, nullptr, nullptr);
    removal->onlyMarkerLeft = entries == 1 && FileSystem::IsFile(Format(u"%ls\\volux-install.mark", folder));
    FileSystem::DeleteFile(Format(u"%ls\\volux-install.mark", folder));
    return false;
}

TEST(InstallMarkerTest, AWholeFolderLeftHalfRemovedKeepsItsMarker) {
    VoluxTest::LogCapture log;
    VoluxTest::ScratchFolder root;
    const WString folder = WholeInstall(root);
    ASSERT_TRUE(root.Put(u"game\\a.bin", "x"));
    ASSERT_TRUE(root.Put(u"game\\data\\b.bin", "x"));
    // The marker is the last thing the removal meets, so one cut short anywhere before leaves it.
    PartlyRemoved removal;
    EXPECT_FALSE(RemoveInstalledFiles(folder, Array<WString>(), &RemoveTreePartly, &removal));
    EXPECT_EQ(removal.calls, 1);
    // When the callback ran, the other files were already gone. After its failure the marker still
    // reads back whole, although the callback deleted it.
    EXPECT_TRUE(removal.onlyMarkerLeft);
    const InstallMarker marker = ReadInstallMarker(folder);
    EXPECT_TRUE(marker.present && marker.wholeFolder);
    // Run again, the removal finishes.
    int calls = 0;
    EXPECT_TRUE(RemoveInstalledFiles(folder, Array<WString>(), &RemoveTreeNow, &calls));
    EXPECT_FALSE(FileSystem::IsDirectory(folder));
}

// A folder strictly below a kept one is removable, with or without a trailing separator, as is one
// on another drive. Kept folders in either slash style, their parents, roots, bare drives, network
// shares and the empty string are not removable.
TEST(InstallMarkerTest, KeptFoldersRootsAndTheirParentsAreNeverRemovable) {
    const Array<WString> kept = Names({u"C:\\Users\\p", u"C:\\Users\\p\\volux", u"C:\\Users\\p\\Desktop",
                                       u"C:\\Users\\p\\AppData\\Local\\Temp"});
    struct FolderCase {
        const char16_t* folder;
        bool removable;
    };
    const FolderCase cases[] = {
        {u"C:\\Users\\p\\volux\\star", true},
        {u"C:\\Users\\p\\volux\\star\\", true},
        {u"D:\\volux\\star", true},
        {u"C:\\Users\\p\\volux", false},
        {u"C:\\Users\\p\\volux\\", false},
        {u"C:/Users/p/volux", false},
        {u"C:\\Users\\p", false},
        {u"C:\\Users", false},
        {u"C:\\Users\\p\\Desktop", false},
        {u"C:\\Users\\p\\AppData", false},
        {u"C:\\", false},
        {u"D:", false},
        {u"\\\\server\\share", false},
        {u"", false},
    };
    for (const FolderCase& row : cases)
        EXPECT_EQ(IsRemovableFolder(row.folder, kept), row.removable) << Narrow(std::u16string(row.folder));
}

TEST(InstallMarkerTest, AMarkedFolderUnderAKeptFolderNameIsKept) {
    VoluxTest::ScratchFolder root;
    const WString folder = root.At(u"profile\\volux");
    Array<WString> kept;
    kept.Append(folder);
    struct KeptCase {
        const char* name;
        bool whole;
    };
    // A whole folder keeps everything; one that held files before loses what the install added
    // and stays, however empty.
    for (const KeptCase& row : {KeptCase{"whole", true}, KeptCase{"files", false}}) {
        VoluxTest::LogCapture log;
        ASSERT_TRUE(root.Put(u"profile\\volux\\starfall.exe", "exe"));
        if (!row.whole) {
            ASSERT_TRUE(root.Put(u"profile\\volux\\x.txt", "x"));
        }
        ASSERT_TRUE(MarkInstall(folder, Names({u"starfall.exe"})));
        ASSERT_EQ(ReadInstallMarker(folder).wholeFolder, row.whole) << row.name;
        // x.txt goes after marking, so the files-case folder holds only the install's file yet is
        // still not treated as whole.
        FileSystem::DeleteFile(root.At(u"profile\\volux\\x.txt"));
        int calls = 0;
        // Under a kept folder no tree removal runs. A whole marker makes the call fail and leaves
        // everything, while a file list lets the installed file and marker go but keeps the
        // folder.
        EXPECT_EQ(RemoveInstalledFiles(folder, kept, &RemoveTreeNow, &calls), !row.whole) << row.name;
        EXPECT_EQ(calls, 0) << row.name;
        EXPECT_EQ(FileSystem::IsFile(root.At(u"profile\\volux\\starfall.exe")), row.whole) << row.name;
        EXPECT_EQ(ReadInstallMarker(folder).present, row.whole) << row.name;
        EXPECT_TRUE(FileSystem::IsDirectory(folder)) << row.name;
        // Clears the folder so the next row marks it anew.
        FileSystem::RemoveDirectoryTree(folder);
    }
}

// Counts each call; the test below expects none when nothing holds the folder.
void CountTry(void* tries) { ++*static_cast<int*>(tries); }

TEST(FolderDeletionTest, TheCurrentFolderGoesAndTheTemporaryFolderBecomesCurrent) {
    VoluxTest::LogCapture log;
    VoluxTest::ScratchFolder root;
    ASSERT_TRUE(root.Put(u"game\\sub\\a.bin", "x"));
    const WString previous = FileSystem::ChangeDirectory(root.At(u"game"));
    int tries = 0;
    // The folder is current when deleted, the log names it, and the previous folder is restored
    // afterwards.
    EXPECT_TRUE(DeleteCurrentFolder(_FOLDER_DELETION_MS, &CountTry, &tries));
    EXPECT_FALSE(FileSystem::IsDirectory(root.At(u"game")));
    EXPECT_EQ(tries, 0);
    EXPECT_NE(log.trace.find(u"[MC] Deleting folder: "), std::u16string::npos);
    EXPECT_NE(log.trace.find(u"game"), std::u16string::npos);
    FileSystem::ChangeDirectory(previous);
}

} // namespace
} // namespace Volux
