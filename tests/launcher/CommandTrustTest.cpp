/*
 * Tests two checks on commands from the web window. IsTrustedCommandSource accepts or refuses a
 * sender by its kind, its thread and its page address. ClassifyLaunchTarget sorts a target into a
 * web address, a folder inside the install folder, or a refusal. The folder cases run against real
 * folders made in a scratch folder, so whether a path exists, whether it is a file or a folder,
 * and how the file system treats the case of names all change the answer.
 */
#include <gtest/gtest.h>

#include "Support/ScratchFolder.h"
#include "launcher/CommandTrust.h"
#include "CommandValues.h"

namespace Volux {
namespace {

TEST(CommandTrustTest, SendersAndTheirAddresses) {
    PageAddressLists lists;
    lists.frameURLs.Append(WString(u"http://frame.example/"));
    lists.frameURLs.Append(WString(u""));  // an empty entry matches nothing
    lists.quietURLs.Append(WString(u"http://game.example/play"));
    lists.quietURLs.Append(WString(u""));
    // Addresses match by scheme and host, compared without case, and then by the listed path as a
    // prefix; a subdomain, a longer host, or the listed address inside a query does not match.
    struct Case {
        int kind;
        const char16_t* address;
        bool gamePage;
        bool crossThread;
        bool trusted;
    } cases[] = {
        {_SENDER_PLUGIN, u"", false, false, true},
        {_SENDER_PLUGIN, u"", false, true, false},  // another thread: never
        {_SENDER_PAGE, u"http://elsewhere.example/", true, false, true},  // the game page itself
        {_SENDER_PAGE, u"http://frame.example/login", false, false, true},
        {_SENDER_PAGE, u"HTTP://FRAME.EXAMPLE/login", false, false, true},  // scheme and host in any case
        {_SENDER_PAGE, u"http://game.example/play?id=1", false, false, true},
        {_SENDER_PAGE, u"http://cdn.game.example/play?id=1", false, false, false},  // another host
        {_SENDER_PAGE, u"http://frame.example.evil.net/", false, false, false},
        {_SENDER_PAGE, u"http://evil.net/?q=http://game.example/play", false, false, false},
        {_SENDER_PAGE, u"http://ads.example/", false, false, false},
        {_SENDER_PAGE, u"", false, false, false},
        {_SENDER_PAGE, u"http://frame.example/", false, true, false},
        {_SENDER_UNKNOWN, u"http://frame.example/", false, false, false},
    };
    for (const Case& c : cases) {
        CommandSender sender;
        sender.kind = c.kind;
        sender.address = c.address;
        // A sender marked as the game page is trusted whatever its address, but any sender on
        // another thread is refused.
        sender.gamePage = c.gamePage;
        sender.crossThread = c.crossThread;
        // The failure message shows the kind, the address length and the thread flag, not the
        // address text.
        EXPECT_EQ(IsTrustedCommandSource(lists, sender), c.trusted)
            << c.kind << " " << std::u16string(c.address).size() << " " << c.crossThread;
    }
}

TEST(CommandTrustTest, LaunchTargetsAreWebAddressesOrFoldersInsideTheInstallFolder) {
    VoluxTest::ScratchFolder root;
    ASSERT_TRUE(root.IsReady());
    // The install folder holds a screenshots folder and game.exe; outside and a sibling folder sit
    // beside it.
    const WString install = root.At(u"install");
    ASSERT_TRUE(FileSystem::CreateDirectories(root.At(u"install\\screenshots")));
    ASSERT_TRUE(FileSystem::CreateDirectories(root.At(u"outside")));
    ASSERT_TRUE(root.Put(u"install\\game.exe", "MZ"));
    const WString inside = root.At(u"install\\screenshots");
    const WString outside = root.At(u"outside");
    // Starts with the install path as text but climbs out through .., so it can only be judged
    // once the path is resolved.
    const WString climbing = install + u"\\..\\outside";
    const WString sibling = install + u"x";  // shares the install folder's text as a prefix
    ASSERT_TRUE(FileSystem::CreateDirectories(sibling));
    struct Case {
        const char16_t* target;
        int kind;
    } cases[] = {
        {u"http://game.example/help", _LAUNCH_WEB},
        {u"HTTPS://game.example/pay", _LAUNCH_WEB},
        {u"https://game.example/\" /c calc", _LAUNCH_REFUSED},  // quoted text
        {u"javascript:alert(1)", _LAUNCH_REFUSED},
        {u"file:///c:/windows/system32/calc.exe", _LAUNCH_REFUSED},
        {u"C:\\Windows", _LAUNCH_REFUSED},
        {u"C:\\Windows\\System32\\calc.exe", _LAUNCH_REFUSED},
        {u"screenshots", _LAUNCH_FOLDER},
        {u"screenshots\\", _LAUNCH_FOLDER},
        {inside.Text(), _LAUNCH_FOLDER},
        {install.Text(), _LAUNCH_FOLDER},
        {u"game.exe", _LAUNCH_REFUSED},  // a file, not a folder
        {u"missing", _LAUNCH_REFUSED},
        {u"..\\outside", _LAUNCH_REFUSED},
        {u"screenshots\\..\\..\\outside", _LAUNCH_REFUSED},
        {u"screenshots\\.. \\..\\outside", _LAUNCH_REFUSED},
        {climbing.Text(), _LAUNCH_REFUSED},
        {outside.Text(), _LAUNCH_REFUSED},
        {sibling.Text(), _LAUNCH_REFUSED},
        {u"\\\\server\\share", _LAUNCH_REFUSED},
        {u"\\\\?\\C:\\Windows", _LAUNCH_REFUSED},
        {u"\\Windows", _LAUNCH_REFUSED},
        {u"screenshots:stream", _LAUNCH_REFUSED},
        {u"\"screenshots\"", _LAUNCH_REFUSED},
        {u"", _LAUNCH_REFUSED},
    };
    // Relative targets resolve against the install folder and absolute ones must land inside it;
    // quoted text, streams, share paths, device paths and root-relative paths are refused.
    for (const Case& c : cases) {
        WString resolved;
        const int kind = ClassifyLaunchTarget(c.target, install, resolved);
        // The message shows the target only as question marks of its length, plus the row index.
        EXPECT_EQ(kind, c.kind) << std::string(WString(c.target).Length(), '?') << " case "
                                << (&c - cases);
        // resolved is filled exactly when the kind is not a refusal.
        EXPECT_EQ(resolved.IsEmpty(), kind == _LAUNCH_REFUSED);
    }
    WString resolved;
    // A null target and an empty install folder are both refused.
    EXPECT_EQ(ClassifyLaunchTarget(nullptr, install, resolved), _LAUNCH_REFUSED);
    EXPECT_EQ(ClassifyLaunchTarget(u"screenshots", u"", resolved), _LAUNCH_REFUSED);
    EXPECT_EQ(ClassifyLaunchTarget(u"screenshots", install, resolved), _LAUNCH_FOLDER);
    // A relative folder resolves to the full path under the install folder.
    EXPECT_EQ(resolved, inside);
}

TEST(CommandTrustTest, TheInstallFolderSpeltInAnotherCaseIsInsideOnlyWhereItIsTheSameFolder) {
    VoluxTest::ScratchFolder root;
    ASSERT_TRUE(root.IsReady());
    ASSERT_TRUE(FileSystem::CreateDirectories(root.At(u"install")));
    // Where names keep their case this is a folder of its own beside the install folder.
    ASSERT_TRUE(FileSystem::CreateDirectories(root.At(u"INSTALL\\other")));
    // Probes the file system: if install\other exists, the INSTALL created above named the same
    // folder, so names ignore case here.
    const bool sameFolder = FileSystem::IsDirectory(root.At(u"install\\other"));
    for (const WString& target : {root.At(u"INSTALL"), root.At(u"INSTALL\\other"), root.At(u"Install/other")}) {
        WString resolved;
        // Each spelling counts as inside only where it names the install folder itself, so the
        // expected kind follows the probe; in that case the forward slash in Install/other is
        // accepted as a separator.
        EXPECT_EQ(ClassifyLaunchTarget(target, root.At(u"install"), resolved), sameFolder ? _LAUNCH_FOLDER : _LAUNCH_REFUSED)
            << std::string(target.Length(), '?');
    }
}

} // namespace
} // namespace Volux
