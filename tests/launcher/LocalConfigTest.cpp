/*
 * Checks how the launcher's switch file is read. ParseLocalConfig is fed UTF-16 text directly.
 * ReadLocalConfig is fed real files written into a scratch folder: missing, in three encodings,
 * and at and just past the size ceiling. A last test pins UserDataFolder to the profile folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Support/ScratchFolder.h"
#include "launcher/LocalConfig.h"

namespace Volux {
namespace {

struct SwitchCase {
    const char* text;  // ASCII
    bool fileLogging;
    bool autoUpgrade;
};

// A switch counts when its exact lowercase spelling appears anywhere in the text. Uppercase or
// split spellings leave the defaults: fileLogging false, autoUpgrade true.
TEST(LocalConfigTest, OnlyTheExactCaseSensitiveWordsCount) {
    const SwitchCase cases[] = {
        {"", false, true},
        {"mclog", true, true},
        {"MCLOG NoAutoUpgrade", false, true},
        {"noautoupgrade\r\nmclog\r\n", true, false},
        // Containment, not whole words: the file is a bag of switches.
        {"xmclogx", true, true},
        {"mclo g noautoupgrad", false, true},
    };
    for (const SwitchCase& row : cases) {
        SCOPED_TRACE(row.text);
        std::string narrow(row.text);
        // Widening each char to char16_t one by one is only correct because every row is ASCII.
        std::u16string text(narrow.begin(), narrow.end());
        LocalConfig config = ParseLocalConfig(text.c_str());
        EXPECT_EQ(config.fileLogging, row.fileLogging);
        EXPECT_EQ(config.autoUpgrade, row.autoUpgrade);
    }
}

// A switch file in a scratch folder, removed again with the test.
class LocalConfigFileTest : public testing::Test {
protected:
    // Only the path is fixed here; no file exists until a test calls Write.
    void SetUp() override { path = scratch.At(u"mc.cfg"); }

    VoluxTest::ScratchFolder scratch;

    void Write(const std::string& bytes) {
        ASSERT_TRUE(FileSystem::WriteFile(path, bytes.data(), _dword(bytes.size())));
    }

    WString path;
};

TEST_F(LocalConfigFileTest, MissingFileLeavesBothSwitchesAtTheirDefaults) {
    LocalConfig config = ReadLocalConfig(path);
    EXPECT_FALSE(config.fileLogging);
    EXPECT_TRUE(config.autoUpgrade);
}

struct EncodedFile {
    const char* encoding;
    std::string bytes;
};

// All rows overwrite the same file, so each read sees only that row's bytes.
TEST_F(LocalConfigFileTest, SwitchesAreFoundInEveryTextEncoding) {
    const EncodedFile files[] = {
        {"ANSI", "mclog noautoupgrade"},
        {"UTF-8 with mark", "\xEF\xBB\xBFmclog noautoupgrade"},
        {"UTF-16LE with mark", std::string("\xFF\xFEm\0c\0l\0o\0g\0 \0n\0o\0a\0u\0t\0o\0u\0p\0g\0r\0a\0d\0e\0", 40)},
    };
    for (const EncodedFile& file : files) {
        SCOPED_TRACE(file.encoding);
        Write(file.bytes);
        LocalConfig config = ReadLocalConfig(path);
        EXPECT_TRUE(config.fileLogging);
        EXPECT_FALSE(config.autoUpgrade);
    }
}

TEST_F(LocalConfigFileTest, AnOversizedFileIsNotReadAtAll) {
    std::string switches = "mclog noautoupgrade ";
    // The switches take 20 bytes, so padding of ceiling minus 20 makes the file exactly
    // _MAX_LOCAL_CONFIG_BYTES long, which is still read.
    std::string atCeiling = switches + std::string(_MAX_LOCAL_CONFIG_BYTES - switches.size(), ' ');
    Write(atCeiling);
    EXPECT_TRUE(ReadLocalConfig(path).fileLogging);
    // One byte over the ceiling and nothing is read, so both switches fall back to their defaults.
    Write(atCeiling + " ");
    LocalConfig config = ReadLocalConfig(path);
    EXPECT_FALSE(config.fileLogging);
    EXPECT_TRUE(config.autoUpgrade);
}

TEST(LocalConfigTest, UserDataFolderIsVoluxUnderTheProfile) {
    WString profile = FileSystem::SpecialFolderPath(FileSystem::_PROFILE);
    // Stops the test before the comparison if there is no profile path to build the expected
    // folder from.
    ASSERT_FALSE(profile.IsEmpty());
    EXPECT_TRUE(UserDataFolder() == Format(u"%ls\\volux", profile.Text()));
}

} // namespace
} // namespace Volux
