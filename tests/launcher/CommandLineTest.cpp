/*
 * Checks how SplitStartCommand divides a start line into the program part, which is passed on as
 * switches, and the link text after a --link marker. Plain lines pass through whole. Once the
 * marker is the first word after the program, everything after it is link data and never switches.
 * A link with a tab, a line break, too many characters or a cut-off line is refused and left
 * empty. The second argument tells the split that the line lost its end on the way in.
 */
#include <gtest/gtest.h>

#include <string>

#include "Support/LogCapture.h"
#include "launcher/CommandLine.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

TEST(CommandLineTest, PlainCommandLinesReachTheScriptsWhole) {
    // None of these has the marker as the first word after the program, including --linked and a
    // --link that sits inside a quoted path.
    const char16_t* const lines[] = {
        u"\"C:\\Games\\star fall.exe\" /uninstall",
        u"C:\\Games\\starfall.exe /copy \"C:\\x y\\z.exe\"",
        u"starfall.exe",
        u"",
        // The marker counts only as the first word after the program.
        u"starfall.exe /setup --link x",
        u"starfall.exe --linked",
        u"\"C:\\--link\\starfall.exe\" /install",
    };
    for (const char16_t* line : lines) {
        StartCommand command = SplitStartCommand(line, false);
        EXPECT_FALSE(command.fromLink) << Narrow(line);
        // switches holds the line exactly as given, even the empty one.
        EXPECT_EQ(std::u16string(command.switches.Text()), std::u16string(line));
        EXPECT_TRUE(command.link.IsEmpty()) << Narrow(line);
    }
}

TEST(CommandLineTest, HostileLinksStayDataAndNeverBecomeSwitches) {
    // The program path is quoted, so its spaces and backslashes do not split it.
    const std::u16string program = u"\"C:\\Users\\p\\volux\\star\\starfall.exe\"";
    struct LinkCase {
        const char16_t* filled;  // what the shell puts where the registered command says "%1"
        const char16_t* link;    // what the scripts get as the link; null = refused
    };
    const LinkCase cases[] = {
        {u"starfall://server/7", u"starfall://server/7"},
        {u"starfall:/uninstall", u"starfall:/uninstall"},
        {u"starfall:x\" /uninstall \"", u"starfall:x\" /uninstall \""},
        {u"starfall:\" /copy C:\\evil.exe", u"starfall:\" /copy C:\\evil.exe"},
        {u"starfall:a /delete C:\\Windows", u"starfall:a /delete C:\\Windows"},
        {u"starfall:%2Funinstall%20%2Fdelete", u"starfall:%2Funinstall%20%2Fdelete"},
        {u"starfall:%22 /uninstall", u"starfall:%22 /uninstall"},
        {u"starfall:--link /uninstall", u"starfall:--link /uninstall"},
        {u"--link\" --link \"/uninstall", u"--link\" --link \"/uninstall"},
        {u"starfall:x%00 /uninstall", u"starfall:x%00 /uninstall"},
        {u"starfall:\u2215uninstall \uFF0Fdelete", u"starfall:\u2215uninstall \uFF0Fdelete"},
        {u"   ", u""},
        {u"starfall:a\tb", nullptr},
        {u"starfall:a\nb /uninstall", nullptr},
    };
    for (const LinkCase& row : cases) {
        // Appends the marker and a quoted fill, as a registered command would be expanded; many
        // fills hold quotes that would close that quoting early.
        const std::u16string line = program + u" --link \"" + row.filled + u"\"";
        StartCommand command = SplitStartCommand(line.c_str(), false);
        EXPECT_TRUE(command.fromLink) << Narrow(row.filled);
        // Whatever the fill holds, the switches are the program alone.
        EXPECT_EQ(std::u16string(command.switches.Text()), program) << Narrow(row.filled);
        // Refusal is reported apart from the link text. A fill of only spaces gives an empty link
        // that is not refused, while a tab or a line break is refused.
        EXPECT_EQ(command.linkRefused, row.link == nullptr) << Narrow(row.filled);
        EXPECT_EQ(std::u16string(command.link.Text()), std::u16string(row.link ? row.link : u""))
            << Narrow(row.filled);
    }
}

TEST(CommandLineTest, WhatFollowsTheMarkerNeverReadsAsSwitches) {
    struct LineCase {
        const char16_t* line;
        const char16_t* switches;
        const char16_t* link;
    };
    const LineCase cases[] = {
        // Unquoted, as another program might start it.
        {u"s.exe --link starfall:a /uninstall /copy x", u"s.exe", u"starfall:a /uninstall /copy x"},
        {u"s.exe\t--link\t\"starfall:a\"", u"s.exe", u"starfall:a"},
        {u"s.exe --link", u"s.exe", u""},
        // An unquoted program path that holds the marker loses its switches rather than gain any.
        {u"C:\\a --link b\\prog.exe /uninstall", u"C:\\a", u"b\\prog.exe /uninstall"},
    };
    for (const LineCase& row : cases) {
        StartCommand command = SplitStartCommand(row.line, false);
        EXPECT_TRUE(command.fromLink) << Narrow(row.line);
        EXPECT_EQ(std::u16string(command.switches.Text()), std::u16string(row.switches)) << Narrow(row.line);
        EXPECT_EQ(std::u16string(command.link.Text()), std::u16string(row.link)) << Narrow(row.line);
    }
}

TEST(CommandLineTest, OverlongOrCutLinksAreRefused) {
    // "starfall:" is 9 characters, so this link is exactly _MAX_LINK_CHARS long, the longest that
    // is accepted.
    const std::u16string longest = u"starfall:" + std::u16string(_MAX_LINK_CHARS - 9, u'a');
    const std::u16string line = u"s.exe --link \"" + longest + u"\"";
    EXPECT_EQ(SplitStartCommand(line.c_str(), false).link.Length(), _MAX_LINK_CHARS);

    // One character more is refused outright, not shortened, and the switches still leave out the
    // link.
    const std::u16string over = u"s.exe --link \"" + longest + u"b\"";
    StartCommand tooLong = SplitStartCommand(over.c_str(), false);
    EXPECT_TRUE(tooLong.fromLink && tooLong.linkRefused && tooLong.link.IsEmpty());
    EXPECT_EQ(std::u16string(tooLong.switches.Text()), u"s.exe");

    // The line lost its end on the way in: what is left of the link is not the link.
    StartCommand cut = SplitStartCommand(u"s.exe --link \"starfall:/serv", true);
    // With the cut flag set, even a well-formed start of a link is refused.
    EXPECT_TRUE(cut.fromLink && cut.linkRefused && cut.link.IsEmpty());
}

} // namespace
} // namespace Volux
