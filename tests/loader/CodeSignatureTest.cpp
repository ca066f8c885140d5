/*
 * Tests CheckSignedProgram's verdicts on the signed fixtures that sit beside the test program,
 * each against a Deployment that lists publisher names and may pin keys. It also tests HeldFile,
 * which a successful check can fill in. While held, a file refuses writers, renames and deletion,
 * yet it can still be started from its full path. StillAtPath reports when another file has taken
 * the held file's path. LiesInside accepts a file only when it truly sits under the given folder,
 * whatever spelling was used to open it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Platform/WideText_win32.h"
#include "Support/DirectoryLink.h"
#include "Support/FileProbe.h"
#include "Support/ScratchFolder.h"
#include "TestPublisher.h"
#include "loader/CodeSignature.h"

namespace Volux {
namespace {

using VoluxTest::ScratchFolder;

// The signed fixtures sit beside the test program.
WString BesideProgram(const char16_t* name) {
    WString path = FileSystem::ProgramPath();
    const int slash = path.FindLastChar(u'\\');
    // Everything before the last backslash of the program path is its folder.
    return Format(u"%ls\\%ls", path.Substring(0, slash).Text(), name);
}

// The test publisher is listed second, so a match has to look past the first name. The key is
// pinned only when asked.
Deployment Publisher(bool pinKey, const char16_t* key = VOLUX_TEST_PUBLISHER_KEY) {
    Deployment deployment;
    deployment.publisherNames.Append(u"Someone Listed First");
    deployment.publisherNames.Append(VOLUX_TEST_PUBLISHER_NAME);
    if (pinKey)
        deployment.publisherKeys.Append(key);
    return deployment;
}

WString UpperCase(const char16_t* text) {
    WString result;
    for (const char16_t* c = text; *c != 0; c++)
        result.AppendChar(*c >= u'a' && *c <= u'z' ? char16_t(*c - 32) : *c);
    return result;
}

// Wine's trust provider accepts any certificate chain, so these self-made certificates pass it
// as a trusted root would: what is tested here is that the signature holds on the file and
// who signed it with which key.
TEST(CodeSignature, VerdictsOnReallySignedPrograms) {
    // A well-formed key that is not the test publisher's, used to give the wrong-key verdict.
    const WString otherKey = u"00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    const struct {
        const char* name;
        const char16_t* file;
        Deployment deployment;
        SignatureVerdict verdict;
    } cases[] = {
        {"publisher, names only", u"signed_publisher.dll", Publisher(false), _SIGNED_BY_PUBLISHER},
        {"publisher, key pinned", u"signed_publisher.dll", Publisher(true), _SIGNED_BY_PUBLISHER},
        {"publisher, key pinned in capitals", u"signed_publisher.dll",
         Publisher(true, UpperCase(VOLUX_TEST_PUBLISHER_KEY).Text()), _SIGNED_BY_PUBLISHER},
        {"publisher, another key pinned", u"signed_publisher.dll", Publisher(true, otherKey.Text()),
         _SIGNATURE_WRONG_KEY},
        {"publisher, no publishers", u"signed_publisher.dll", Deployment(), _SIGNATURE_UNKNOWN_SIGNER},
        {"unsigned", u"test_plugin_full.dll", Publisher(true), _SIGNATURE_MISSING},
        {"changed after signing", u"signed_tampered.dll", Publisher(false), _SIGNATURE_BROKEN},
        {"stranger", u"signed_stranger.dll", Publisher(false), _SIGNATURE_UNKNOWN_SIGNER},
        // Only the pinned key tells the impostor's certificate from the publisher's.
        {"impostor, names only", u"signed_impostor.dll", Publisher(false), _SIGNED_BY_PUBLISHER},
        {"impostor, key pinned", u"signed_impostor.dll", Publisher(true), _SIGNATURE_WRONG_KEY},
        {"missing file", u"no_such_program.dll", Publisher(false), _SIGNATURE_UNREADABLE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckSignedProgram(BesideProgram(c.file), c.deployment), c.verdict) << c.name;
}

TEST(CodeSignature, AHeldFileCannotChangeYetItsProgramStarts) {
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.IsReady());
    const WString path = scratch.At(u"program.exe");
    ASSERT_TRUE(FileSystem::CopyFile(BesideProgram(u"signed_publisher.dll"), path));
    const Md5Digest digest = FileSystem::FileDigest(path);

    HeldFile held;
    // The verdict holds for the file that stays open in the held object, which is why the digest
    // is compared right after.
    ASSERT_EQ(CheckSignedProgram(path, Publisher(true), &held), _SIGNED_BY_PUBLISHER);
    ASSERT_TRUE(held.IsOpen());
    EXPECT_EQ(held.Digest(), digest);
    // Writers, renames and deletion are refused; readers are not.
    EXPECT_FALSE(VoluxTest::OthersCanChange(path));
    // A rename must fail while the file is held, and the contents keep the digest taken before the
    // check.
    EXPECT_FALSE(MoveFileW(WidePtr(path.Text()), WidePtr(scratch.At(u"moved.exe").Text())));
    EXPECT_EQ(FileSystem::FileDigest(path), digest);
    // Once closed, the file can be deleted.
    held.Close();
    EXPECT_TRUE(FileSystem::DeleteFile(path));

    // A held program still starts.
    ASSERT_TRUE(FileSystem::CopyFile(BesideProgram(u"signed_program.exe"), path));
    ASSERT_EQ(CheckSignedProgram(path, Publisher(true), &held), _SIGNED_BY_PUBLISHER);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // The process starts from the held file's full path while the hold lasts.
    ASSERT_TRUE(CreateProcessW(WidePtr(held.FullPath().Text()), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    // Starting the program does not loosen the hold.
    EXPECT_FALSE(VoluxTest::OthersCanChange(path));
    WaitForSingleObject(process.hProcess, 10000);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    // The exit code shows the started program really ran to its end.
    EXPECT_EQ(exitCode, 7u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    held.Close();
    EXPECT_TRUE(FileSystem::DeleteFile(path));

    // A file someone is writing is not checked at all.
    ASSERT_TRUE(FileSystem::CopyFile(BesideProgram(u"signed_publisher.dll"), path));
    // The writer shares only reading, so the check cannot read the file and is expected to report
    // it unreadable and hold nothing.
    HANDLE writer = CreateFileW(WidePtr(path.Text()), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CheckSignedProgram(path, Publisher(true), &held), _SIGNATURE_UNREADABLE);
    EXPECT_FALSE(held.IsOpen());
    CloseHandle(writer);
}

// Some systems (Wine among them) let the folder of a held file be renamed and another file be
// put at its path; whoever then loads by path must notice.
TEST(CodeSignature, AHeldFileWhoseFolderIsSwappedNoLongerNamesItsPath) {
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.IsReady());
    ASSERT_TRUE(FileSystem::CreateDirectories(scratch.At(u"install")));
    const WString path = scratch.At(u"install\\loader.dll");
    ASSERT_TRUE(FileSystem::CopyFile(BesideProgram(u"signed_publisher.dll"), path));
    HeldFile held;
    ASSERT_EQ(CheckSignedProgram(path, Publisher(true), &held), _SIGNED_BY_PUBLISHER);
    EXPECT_TRUE(held.StillAtPath());
    // Where the system refuses to rename the folder of an open file, the held file must still be
    // at its path and the rest of the test does not apply.
    if (!MoveFileW(WidePtr(scratch.At(u"install").Text()), WidePtr(scratch.At(u"moved").Text()))) {
        EXPECT_TRUE(held.StillAtPath());  // the system keeps the folders of open files
        return;
    }
    ASSERT_TRUE(FileSystem::CreateDirectories(scratch.At(u"install")));
    // A stranger's file now sits at the old path, so the held file no longer matches it.
    ASSERT_TRUE(FileSystem::CopyFile(BesideProgram(u"signed_stranger.dll"), path));
    EXPECT_FALSE(held.StillAtPath());
    held.Close();
    // After Close nothing is held, so nothing can be at the path.
    EXPECT_FALSE(held.StillAtPath());
}

TEST(CodeSignature, AHeldFileLiesInsideAFolderOnlyAsAPlainFile) {
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.IsReady());
    ASSERT_TRUE(FileSystem::CreateDirectories(scratch.At(u"install\\sub")));
    ASSERT_TRUE(FileSystem::CreateDirectories(scratch.At(u"outside")));
    ASSERT_TRUE(scratch.Put(u"install\\plain.dll", "MZ"));
    ASSERT_TRUE(scratch.Put(u"install\\sub\\deeper.dll", "MZ"));
    ASSERT_TRUE(scratch.Put(u"outside\\other.dll", "MZ"));
    ASSERT_TRUE(scratch.Put(u"install-twin\\near.dll", "MZ"));
    // The hard link and the folder link may not be possible on this file system. Their cases run
    // only when the link was made.
    const bool hardLink = VoluxTest::MakeFileLink(scratch.At(u"install\\twin.dll"), scratch.At(u"outside\\other.dll"));
    const bool folderLink = VoluxTest::MakeDirectoryLink(scratch.At(u"install\\link"), scratch.At(u"outside"));
    const WString install = scratch.At(u"install");
    const WString plain = scratch.At(u"install\\plain.dll");
    ASSERT_TRUE(scratch.Put(u"install\\a long library name.dll", "MZ"));
    const WString longName = scratch.At(u"install\\a long library name.dll");
    wchar_t shortName[MAX_PATH] = {};
    const DWORD shortLength = GetShortPathNameW(WidePtr(longName.Text()), shortName, MAX_PATH);
    // The short name is used only when it fits the buffer. On a volume without short names it
    // equals the long name, and that case is skipped.
    const WString shortPath = shortLength > 0 && shortLength < MAX_PATH ? WString(EnginePtr(shortName)) : WString();
    // The same file through the local machine's administrative share.
    const WString share = WString(u"\\\\127.0.0.1\\") + plain.Substring(0, 1) + u"$" + plain.Substring(2);
    const struct {
        const char* name;
        WString path;
        bool inside;
        bool made;
    } cases[] = {
        {"plain file", scratch.At(u"install\\plain.dll"), true, true},
        {"in a subfolder", scratch.At(u"install\\sub\\deeper.dll"), true, true},
        {"by a dotted path", scratch.At(u"install\\sub\\..\\plain.dll"), true, true},
        {"outside", scratch.At(u"outside\\other.dll"), false, true},
        {"dotted out of the folder", scratch.At(u"install\\..\\outside\\other.dll"), false, true},
        {"in a folder whose name extends it", scratch.At(u"install-twin\\near.dll"), false, true},
        {"a second name of a file outside", scratch.At(u"install\\twin.dll"), false, hardLink},
        {"through a folder link", scratch.At(u"install\\link\\other.dll"), false, folderLink},
        {"by its long-path spelling", Format(u"\\\\?\\%ls", plain.Text()), true, true},
        {"with a trailing dot and space", plain + u". ", true, true},
        {"by its short name", shortPath, true, !shortPath.IsEmpty() && shortPath != longName},
        {"through a share", share, false, true},
    };
    for (const auto& c : cases) {
        if (!c.made)
            continue;  // the file system here cannot make that kind of link
        HeldFile held;
        // A spelling that cannot even be opened is refused as well as one that lies outside.
        const bool opened = held.Open(c.path);
        if (c.inside) {
            ASSERT_TRUE(opened) << c.name;
        }
        // The long-path, trailing dot-and-space and short-name spellings count as inside. A second
        // name of an outside file, a path through a folder link and the share path do not.
        EXPECT_EQ(opened && held.LiesInside(install), c.inside) << c.name;
    }
    // The folder link is removed unless the support code says the system removes links by itself.
    if (folderLink && !VoluxTest::EngineRemovesLinks())
        VoluxTest::RemoveDirectoryLink(scratch.At(u"install\\link"));
}

} // namespace
} // namespace Volux
