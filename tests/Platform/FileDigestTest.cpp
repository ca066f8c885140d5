/*
 * Tests the file digest, the check for compressed files and in-place expansion, each test writing
 * its inputs into its own fresh folder. MakeData gives repeatable input and Packed compresses it
 * with the library's packer. The tests compare digests with a one-call MD5 and expanded contents
 * with the original bytes. Names lists the folder afterwards, so a temporary file left by an
 * expansion shows up as an extra name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ByteBuffer.h"
#include "Common/Compression.h"
#include "Common/Md5.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Support/DirectoryLink.h"
#include "Support/LogCapture.h"

using namespace Volux;
using VoluxTest::LogCapture;
using VoluxTest::Narrow;

namespace {

std::string Show(const WString& text) { return Narrow(text.Text()); }

// In each three runs of 64 bytes, the first run is pseudo-random and the next two repeat a short
// text, so packers meet hard and easy input; the fixed seed makes every call alike. For example i
// = 70 lies in run 1, so it takes the text's character at 70 % 18 = 16.
std::string MakeData(size_t length) {
    std::string data(length, ' ');
    unsigned state = 9;
    for (size_t i = 0; i < length; i++) {
        // Linear congruential step; unsigned wraparound is defined, and the bits from 16 up feed
        // the byte.
        state = state * 1103515245u + 12345u;
        data[i] = (i / 64) % 3 == 0 ? char(state >> 16) : "digest and expand "[i % 18];
    }
    return data;
}

// Returns what PackBuffer leaves in the buffer after packing data with LZMA or zlib. An attach or
// pack failure is only a non-fatal test failure, so the caller still gets whatever the buffer
// holds.
std::string Packed(const std::string& data, bool useLzma) {
    ByteBuffer buffer;
    EXPECT_TRUE(buffer.Attach(data.data(), _dword(data.size()), true));
    EXPECT_TRUE(PackBuffer(buffer, useLzma));
    return std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
}

// Each test works in a fresh folder under the system's temporary folder.
class FileDigestTest : public testing::Test {
protected:
    void SetUp() override {
        // TemporaryName makes a file with a unique name, so that file is deleted and a folder of
        // the same name made in its place.
        mRoot = FileSystem::TemporaryName(FileSystem::TemporaryFolder(), u"vfd");
        ASSERT_FALSE(mRoot.IsEmpty());
        ASSERT_TRUE(FileSystem::DeleteFile(mRoot));
        ASSERT_TRUE(FileSystem::CreateDirectories(mRoot));
    }
    void TearDown() override { EXPECT_TRUE(FileSystem::RemoveDirectoryTree(mRoot)) << Show(mRoot); }

    WString At(const char16_t* name) const { return Format(u"%ls\\%ls", mRoot.Text(), name); }
    void Put(const char16_t* name, const std::string& bytes) {
        ASSERT_TRUE(FileSystem::WriteFile(At(name), bytes.data(), _dword(bytes.size()))) << Narrow(name);
    }
    std::string Get(const char16_t* name) const {
        ByteBuffer buffer;
        if (!FileSystem::ReadFile(At(name), buffer))
            return "<unreadable>";
        return std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
    }
    // Names in the folder, to see that no temporary file stayed behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // Not recursive; the vector travels as the context pointer because the callback is a plain
        // function with no captures.
        FileSystem::Walk(mRoot, false, [](const char16_t* name, void* list, void*) {
            static_cast<std::vector<std::string>*>(list)->push_back(Narrow(name));
        }, &names, nullptr);
        return names;
    }

    WString mRoot;
};

TEST_F(FileDigestTest, DigestOfFilesMatchesOneCallMd5) {
    // Empty, within one 64 KiB block, exactly one block, and several blocks with a tail.
    for (size_t length : {size_t(0), size_t(1000), size_t(65536), size_t(3 * 65536 + 1234)}) {
        std::string data = MakeData(length);
        Put(u"data.bin", data);
        // Lengths 0, 1000, 65536 and 3 * 65536 + 1234 = 197842. Both digests are compared as hex
        // text, so a mismatch prints readable text.
        EXPECT_EQ(Show(HexText(FileSystem::FileDigest(At(u"data.bin")))), Show(HexText(ComputeMd5(data.data(), length))))
            << length;
    }
    Put(u"empty.bin", "");
    // The well-known MD5 of empty input, which shows that an empty file gets a real digest.
    EXPECT_EQ(Show(HexText(FileSystem::FileDigest(At(u"empty.bin")))), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(FileDigestTest, MissingFileOrDirectoryGivesZeroDigest) {
    EXPECT_TRUE(FileSystem::FileDigest(At(u"missing.bin")).IsZero());
    // A directory gives the same IsZero digest as a missing file.
    EXPECT_TRUE(FileSystem::FileDigest(mRoot).IsZero());
}

TEST_F(FileDigestTest, CompressedFileNeedsAFullHeader) {
    std::string block = Packed(MakeData(500), true);
    Put(u"packed.bin", block);
    // Keeps only the first 19 bytes of a packed block; the test expects this prefix not to count
    // as compressed.
    Put(u"short.bin", block.substr(0, 19));
    Put(u"plain.bin", MakeData(500));
    EXPECT_TRUE(FileSystem::IsCompressedFile(At(u"packed.bin")));
    EXPECT_FALSE(FileSystem::IsCompressedFile(At(u"short.bin")));
    EXPECT_FALSE(FileSystem::IsCompressedFile(At(u"plain.bin")));
    EXPECT_FALSE(FileSystem::IsCompressedFile(At(u"missing.bin")));
}

TEST_F(FileDigestTest, ExpandsLzmaAndZlibFilesInPlace) {
    std::string data = MakeData(200000);
    for (bool useLzma : {true, false}) {
        SCOPED_TRACE(useLzma ? "lzma" : "zlib");
        Put(u"res.bin", Packed(data, useLzma));
        EXPECT_TRUE(FileSystem::ExpandFileInPlace(At(u"res.bin")));
        // Compared with == inside EXPECT_TRUE, so a failure does not print 200000 bytes.
        EXPECT_TRUE(Get(u"res.bin") == data);
        EXPECT_EQ(Names(), std::vector<std::string>{"res.bin"});
    }
}

TEST_F(FileDigestTest, PlainAndShortFilesAreLeftAlone) {
    std::string plain = MakeData(3000);
    std::string shortBlock = Packed(plain, false).substr(0, 19);
    Put(u"plain.bin", plain);
    Put(u"short.bin", shortBlock);
    EXPECT_TRUE(FileSystem::ExpandFileInPlace(At(u"plain.bin")));
    EXPECT_TRUE(FileSystem::ExpandFileInPlace(At(u"short.bin")));
    EXPECT_TRUE(Get(u"plain.bin") == plain);
    EXPECT_TRUE(Get(u"short.bin") == shortBlock);
}

TEST_F(FileDigestTest, CorruptBlockKeepsTheOriginalAndLeavesNoTemporaryFile) {
    std::string block = Packed(MakeData(100000), true);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string corrupt = block;
    // Flips bits in every fifth byte from offset 30 on, leaving the first 30 bytes as packed.
    for (size_t i = 30; i < corrupt.size(); i += 5)
        corrupt[i] ^= 0x33;
    std::string truncated = block.substr(0, block.size() / 2);
    std::string lying = block;
    lying[16] = char(lying[16] + 1);  // promises one byte more than the stream holds
    const Case cases[] = {{"corrupt", corrupt}, {"truncated", truncated}, {"lying size", lying}};
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(u"res.bin", c.bytes);
        // Each damaged block must make the expansion fail and leave the file byte for byte as
        // written, with no second name beside it.
        EXPECT_FALSE(FileSystem::ExpandFileInPlace(At(u"res.bin")));
        EXPECT_TRUE(Get(u"res.bin") == c.bytes);
        EXPECT_EQ(Names(), std::vector<std::string>{"res.bin"});
    }
    // At least one failure reaches the trace log with this prefix.
    EXPECT_NE(log.trace.find(u"[FG] "), std::u16string::npos);
}

TEST_F(FileDigestTest, AReadOnlyFileIsExpandedOrKeptWithItsMark) {
    const std::string data = MakeData(100000);
    const std::string packed = Packed(data, true);
    const struct Case {
        const char* name;
        std::string bytes;
        bool expands;
    } cases[] = {{"whole", packed, true}, {"truncated", packed.substr(0, packed.size() / 2), false}};
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(u"res.bin", c.bytes);
        ASSERT_TRUE(FileSystem::SetReadOnly(At(u"res.bin"), true));
        // The whole block expands despite the read-only mark; the truncated one fails and, as
        // checked below, keeps its mark.
        EXPECT_EQ(FileSystem::ExpandFileInPlace(At(u"res.bin")), c.expands);
        EXPECT_TRUE(Get(u"res.bin") == (c.expands ? data : c.bytes));
        if (!c.expands) {
            EXPECT_TRUE(FileSystem::IsReadOnly(At(u"res.bin")));
        }
        EXPECT_EQ(Names(), std::vector<std::string>{"res.bin"});
        FileSystem::SetReadOnly(At(u"res.bin"), false);
    }
}

TEST_F(FileDigestTest, ATemporaryNameThatIsTheFileItselfIsNotWrittenThrough) {
    // "<path>.tmp" left behind as a second name of the packed file: writing the expansion
    // through it would empty the file it is read from.
    const std::string data = MakeData(100000);
    const std::string packed = Packed(data, true);
    Put(u"res.bin", packed);
    // Makes res.bin.tmp a second name of res.bin; the test is skipped where hard links cannot be
    // made.
    if (!VoluxTest::MakeFileLink(At(u"res.bin.tmp"), At(u"res.bin")))
        GTEST_SKIP() << "no hard links here";
    EXPECT_TRUE(FileSystem::ExpandFileInPlace(At(u"res.bin")));
    EXPECT_TRUE(Get(u"res.bin") == data);
    EXPECT_EQ(Names(), std::vector<std::string>{"res.bin"});
}

} // namespace
