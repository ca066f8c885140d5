/*
 * Tests a manifest that maps resource names to a length, an offset in a chunk file (-1 for none),
 * an MD5 checksum and a package name, and that reads and writes both a binary and a text form.
 * BinaryWriter assembles raw binary images field by field, and LoadBytes feeds any bytes to
 * LoadText or LoadBinary through a StringReader. Listing flattens a manifest to one line per
 * entry, so two manifests compare as plain vectors. Each fixture holds a LogCapture, so trace
 * messages can be checked. The damage tests first add an entry named "previous", so each case can
 * show whether a failed load kept the old contents.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"

using namespace Volux;
using VoluxTest::LogCapture;
using VoluxTest::Narrow;
using VoluxTest::ScratchFolder;

namespace {

// Builds binary manifests byte by byte, so a test can write any field, true or not.
struct BinaryWriter {
    // The image built so far, in the exact order the binary loader reads it.
    std::string bytes;

    // Header: four magic characters, then the entry count and the version, each as a 32-bit field.
    BinaryWriter(_dword count, _dword version) {
        bytes = "QOC1";
        U32(count);
        U32(version);
    }
    // Writes the low byte first, so 0x01020304 becomes 04 03 02 01.
    BinaryWriter& U32(_dword value) {
        for (int i = 0; i < 4; i++)
            bytes.push_back(char(value >> (8 * i)));
        return *this;
    }
    // Each UTF-16 unit is written as two bytes, low byte first, with no terminator; the caller
    // writes the unit count separately.
    BinaryWriter& Units(const std::u16string& text) {
        for (char16_t c : text) {
            bytes.push_back(char(c & 0xFF));
            bytes.push_back(char(c >> 8));
        }
        return *this;
    }
    // One record is the name count and units, 16 checksum bytes all 0x11, then length, offset,
    // package count and package units. An offset of -1 is cast to _dword and written as FF FF FF
    // FF.
    BinaryWriter& Record(const std::u16string& name, int length, int offset, const std::u16string& package = u"") {
        U32(_dword(name.size())).Units(name);
        bytes.append(16, '\x11');
        U32(_dword(length)).U32(_dword(offset)).U32(_dword(package.size())).Units(package);
        return *this;
    }
};

bool LoadBytes(ResourceManifest& manifest, const std::string& bytes, bool text) {
    StringReader reader;
    reader.Attach(bytes.data(), _dword(bytes.size()), true);
    return text ? manifest.LoadText(reader) : manifest.LoadBinary(reader);
}

// Copies a built buffer into a std::string, so it can be compared with file contents or passed
// back to LoadBytes.
std::string Bytes(const ByteBuffer& buffer) { return std::string(reinterpret_cast<const char*>(buffer.data), buffer.size); }

// Every entry as one line of text, in load order.
std::vector<std::string> Listing(const ResourceManifest& manifest) {
    std::vector<std::string> lines;
    // arg1 carries the output vector. Returning true keeps the walk going, and each line reads
    // "name length offset checksum [package]" with the name lowercased.
    manifest.EnumerateEntries(
        [](const char16_t* name, int length, int offset, const Md5Digest& checksum, const char16_t* package, void* arg1,
           void*) {
            auto* out = static_cast<std::vector<std::string>*>(arg1);
            out->push_back(Narrow(std::u16string(Format(u"%ls %d %d %ls [%ls]", WString(name).ToLower().Text(), length,
                                                            offset, ChecksumText(checksum).Text(), package).Text())));
            return true;
        },
        &lines, nullptr);
    return lines;
}

// Byte i of the digest is fill + i, so Digest(1) begins 01 02 03, and different fills give
// different checksums.
Md5Digest Digest(_byte fill) {
    Md5Digest digest;
    for (int i = 0; i < _MD5_DIGEST_SIZE; i++)
        digest.bytes[i] = _byte(fill + i);
    return digest;
}

// Three entries in two folders, two packages, one outside the chunk file.
void FillSample(ResourceManifest& manifest) {
    // Only panel.png (0..100) and font.ttf (100..120) lie in the chunk file, so the expected chunk
    // size is 120. town.map, at offset -1, does not count.
    ASSERT_TRUE(manifest.AddEntry(u"ui\\panel.png", 100, 0, Digest(1), u"base"));
    ASSERT_TRUE(manifest.AddEntry(u"ui\\font.ttf", 20, 100, Digest(2), u""));
    ASSERT_TRUE(manifest.AddEntry(u"maps\\town.map", 7, -1, Digest(3), u"town"));
    // The leading "v" is dropped, so GetVersionText gives "42" and GetVersion gives 42.
    manifest.SetVersionText(u"v42");
    manifest.SetRootText(u"game");
}

class ResourceManifestTest : public ::testing::Test {
protected:
    LogCapture log;
    ResourceManifest manifest;
};

TEST_F(ResourceManifestTest, LookupsPackagesAndChunkSize) {
    FillSample(manifest);
    int length = 0;
    int offset = 0;
    Md5Digest checksum;
    WString package;
    // The lookup uses a different case and forward slashes, yet still finds "ui\\font.ttf". A bare
    // file name without its folder, checked next, does not match.
    ASSERT_TRUE(manifest.GetEntry(u"UI/Font.ttf", length, offset, checksum, package));
    EXPECT_EQ(length, 20);
    EXPECT_EQ(offset, 100);
    EXPECT_EQ(checksum, Digest(2));
    EXPECT_TRUE(package.IsEmpty());
    EXPECT_FALSE(manifest.HasEntry(u"font.ttf"));
    EXPECT_FALSE(manifest.GetEntryLength(u"ui\\missing", length));
    EXPECT_EQ(manifest.GetChunkSize(), 120);
    // Packages are counted in order of first use: "base", "", "town". An index past the end gives
    // an empty string, and HasPackage is case-sensitive.
    ASSERT_EQ(manifest.GetPackageCount(), 3u);
    EXPECT_EQ(std::u16string(manifest.GetPackage(0)), u"base");
    EXPECT_EQ(std::u16string(manifest.GetPackage(1)), u"");
    EXPECT_TRUE(manifest.GetPackage(3).IsEmpty());
    EXPECT_TRUE(manifest.HasPackage(u"town"));
    EXPECT_FALSE(manifest.HasPackage(u"Town"));
    EXPECT_EQ(std::u16string(manifest.GetVersionText()), u"42");
    // With no callback, every entry is counted. A callback returning false stops the walk after
    // the first entry, so 1 is returned.
    EXPECT_EQ(manifest.EnumerateEntries(nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(manifest.EnumerateEntries([](const char16_t*, int, int, const Md5Digest&, const char16_t*, void*,
                                           void*) { return false; },
                                        nullptr, nullptr),
              1);
}

TEST_F(ResourceManifestTest, BothFormsRoundTripEveryField) {
    FillSample(manifest);
    // This entry has length 0 at offset 120, so it ends exactly where the chunk already ends and
    // leaves the chunk size at 120.
    ASSERT_TRUE(manifest.AddEntry(u"top.txt", 0, 120, Digest(4), u"base"));
    for (bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "binary");
        ByteBuffer bytes;
        ASSERT_TRUE(text ? manifest.BuildText(bytes) : manifest.BuildBinary(bytes));
        ResourceManifest copy;
        ASSERT_TRUE(LoadBytes(copy, Bytes(bytes), text));
        EXPECT_EQ(Listing(copy), Listing(manifest));
        EXPECT_EQ(copy.GetVersion(), 42);
        EXPECT_EQ(copy.GetChunkSize(), 120);
        EXPECT_EQ(copy.GetPackageCount(), 3u);
        // Only the text form carries the root text; a manifest read from the binary form has an
        // empty one.
        EXPECT_EQ(std::u16string(copy.GetRootText()), text ? u"game" : u"");
    }
}

TEST_F(ResourceManifestTest, SaveReplacesALongerFileAndLoadsBack) {
    ScratchFolder folder;
    // The old file is 100000 bytes, far longer than the new manifest. An exact byte match
    // afterwards shows the file was replaced, not overwritten in place, and no .tmp file may be
    // left behind.
    ASSERT_TRUE(folder.Put(u"list.txt", std::string(100000, 'x')));
    FillSample(manifest);
    ASSERT_TRUE(manifest.SaveText(folder.At(u"list.txt")));
    ByteBuffer expected;
    ASSERT_TRUE(manifest.BuildText(expected));
    EXPECT_EQ(folder.Get(u"list.txt"), Bytes(expected));
    EXPECT_FALSE(FileSystem::IsFile(folder.At(u"list.txt.tmp")));

    ASSERT_TRUE(manifest.SaveBinary(folder.At(u"list.bin")));
    for (const char16_t* file : {u"list.txt", u"list.bin"}) {
        ResourceManifest copy;
        ASSERT_TRUE(LoadBytes(copy, folder.Get(file), true));
        EXPECT_EQ(Listing(copy), Listing(manifest));
    }
}

TEST_F(ResourceManifestTest, NamesTheTextFormCannotCarryAreRefusedOnSave) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.Put(u"list.txt", "old"));
    // '|' separates fields in the text form, so this name cannot be written. SaveText must fail,
    // leave the old file untouched and log the name.
    ASSERT_TRUE(manifest.AddEntry(u"a|b", 1, -1, Digest(0), u""));
    EXPECT_FALSE(manifest.SaveText(folder.At(u"list.txt")));
    EXPECT_EQ(folder.Get(u"list.txt"), "old");
    EXPECT_NE(log.trace.find(u"[RM] Manifest entry cannot be written : a|b"), std::u16string::npos);
}

TEST_F(ResourceManifestTest, LongNamesConsumeAllTheirUnits) {
    // The name and package are longer than 1023 units. They are kept cut to 1023 units, but every
    // unit is consumed, so the records that follow still parse. Chunk size 5 comes from "last" at
    // offset 2 with length 3.
    std::u16string longName(1500, u'n');
    std::u16string longPackage(2000, u'p');
    std::string bytes = BinaryWriter(3, 1)
                            .Record(longName, 1, -1)
                            .Record(u"after\\name", 2, 0, longPackage)
                            .Record(u"last", 3, 2)
                            .bytes;
    ASSERT_TRUE(LoadBytes(manifest, bytes, false));
    EXPECT_EQ(manifest.GetEntryCount(), 3u);
    EXPECT_TRUE(manifest.HasEntry(std::u16string(1023, u'n').c_str()));
    EXPECT_TRUE(manifest.HasEntry(u"after\\name"));
    EXPECT_TRUE(manifest.HasEntry(u"last"));
    EXPECT_TRUE(manifest.HasPackage(std::u16string(1023, u'p').c_str()));
    EXPECT_EQ(manifest.GetChunkSize(), 5);
}

// Damaged binary manifests: the load either reads the listed entries or fails and keeps what
// was there.
TEST_F(ResourceManifestTest, DamagedBinaryManifests) {
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
        _dword entries;
    };
    // Claims 0xFFFFFFFF name units but only three follow.
    std::string huge = BinaryWriter(1, 1).U32(0xFFFFFFFFu).Units(u"abc").bytes;
    // Claims 20 name units but only five are present.
    std::string cutName = BinaryWriter(1, 1).U32(20).Units(u"short").bytes;
    std::string cutRecord = BinaryWriter(1, 1).Record(u"a", 1, -1).bytes;
    // Dropping the last two bytes cuts into the package-count field of the only record.
    cutRecord.resize(cutRecord.size() - 2);
    // entries is the count after the load: the records read on success, or 1 when "previous"
    // survives. A zero-count header fails but still leaves the manifest empty. INT_MAX - 10 + 11
    // goes past 2^31 - 1, while + 10 ends exactly on it and loads.
    const Case cases[] = {
        {"list ended early by a zero name length", BinaryWriter(10, 1).Record(u"a", 1, -1).Record(u"b", 1, -1).Record(u"c", 1, -1).Record(u"d", 1, -1).U32(0).bytes, true, 4},
        {"no entries", BinaryWriter(0, 1).bytes, false, 0},
        {"count beyond the records", BinaryWriter(3, 1).Record(u"a", 1, -1).Record(u"b", 1, -1).bytes, false, 1},
        {"huge name length", huge, false, 1},
        {"name cut off", cutName, false, 1},
        {"record cut off", cutRecord, false, 1},
        {"header cut off", std::string("QOC1\x01\0\0\0", 8), false, 1},
        {"wrong magic", BinaryWriter(1, 1).Record(u"a", 1, -1).bytes.replace(3, 1, "2"), false, 1},
        {"negative length", BinaryWriter(1, 1).Record(u"a", -1, -1).bytes, false, 1},
        {"offset below -1", BinaryWriter(1, 1).Record(u"a", 1, -2).bytes, false, 1},
        {"resource past 2^31 - 1", BinaryWriter(1, 1).Record(u"a", 11, INT_MAX - 10).bytes, false, 1},
        {"resource ending at 2^31 - 1", BinaryWriter(1, 1).Record(u"a", 10, INT_MAX - 10).bytes, true, 1},
        {"empty name", BinaryWriter(1, 1).Record(std::u16string(3, u'\0'), 1, -1).bytes, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceManifest loaded;
        ASSERT_TRUE(loaded.AddEntry(u"previous", 1, -1, Digest(9), u""));
        EXPECT_EQ(LoadBytes(loaded, c.bytes, false), c.loads);
        EXPECT_EQ(loaded.GetEntryCount(), c.entries);
        // A successful load replaces the old contents, so "previous" must remain only when the
        // load failed and the count is 1.
        EXPECT_EQ(loaded.HasEntry(u"previous"), !c.loads && c.entries == 1);
    }
}

TEST_F(ResourceManifestTest, DamagedAndOddTextManifests) {
    struct Case {
        const char* what;
        const char* text;
        bool loads;
        const char* listing;  // first entry, or the version as "v<n>"
    };
    // Lines end in \r\n, \n or \r. "v12|#" or "12|*" sets the version, and "name|[]" sets the
    // folder for the entries that follow, with "*|[]" going back to the top level. An entry reads
    // "name|hex|length" or "name|hex|#offset|length|package". A checksum shorter than 32 hex
    // digits is padded with leading zeros.
    const Case cases[] = {
        {"version with v", "v12|#\r\na|ff|1\r\n", true, "v12"},
        {"version without v", "12|*\na|ff|1\n", true, "v12"},
        {"short checksum padded with zeros", "A|ff|1", true, "a 1 -1 000000000000000000000000000000ff []"},
        {"entry in a folder with package", "Data|[]\rx.bin|1|#4|5|pack\r", true,
         "data\\x.bin 5 4 00000000000000000000000000000001 [pack]"},
        {"folder reset by *", "d|[]\n*|[]\nx|2|3\n", true, "x 3 -1 00000000000000000000000000000002 []"},
        {"line cut after the checksum", "a|ff|1\nb|ff", false, nullptr},
        {"line cut after the offset", "a|ff|#1", false, nullptr},
        {"one field", "a", false, nullptr},
        {"checksum not hex", "a|xyz|1", false, nullptr},
        {"checksum too long", "a|000000000000000000000000000000001|1", false, nullptr},
        {"length not a number", "a|ff|1x", false, nullptr},
        {"negative length", "a|ff|-1", false, nullptr},
        {"offset below -1", "a|ff|#-2|1", false, nullptr},
        {"resource past 2^31 - 1", "a|ff|#2147483647|1", false, nullptr},
        {"length beyond 32 bits", "a|ff|4294967296", false, nullptr},
        {"version not a number", "v1x|#\na|ff|1", false, nullptr},
        {"empty file name", "*|ff|1", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceManifest loaded;
        ASSERT_TRUE(loaded.AddEntry(u"previous", 1, -1, Digest(9), u""));
        EXPECT_EQ(LoadBytes(loaded, c.text, true), c.loads);
        // Every failed text load must keep the entry added before it.
        if (!c.loads) {
            EXPECT_TRUE(loaded.HasEntry(u"previous"));
            continue;
        }
        if (c.listing[0] == 'v')
            EXPECT_EQ("v" + Narrow(std::u16string(loaded.GetVersionText())), c.listing);
        else
            EXPECT_EQ(Listing(loaded).at(0), c.listing);
    }
}

TEST_F(ResourceManifestTest, EntryOutsideTheChunkFileLeavesTheChunkSize) {
    // a ends at 10 + 5 = 15. b has no #offset, so it lies outside the chunk file, and its length
    // of 1000 does not change the chunk size.
    ASSERT_TRUE(LoadBytes(manifest, "a|1|#10|5\nb|2|1000\n", true));
    EXPECT_EQ(manifest.GetChunkSize(), 15);
    EXPECT_NE(log.trace.find(u"[RM] Load manifest(txt) costs "), std::u16string::npos);
}

TEST_F(ResourceManifestTest, ShortNamesResolveToTheFirstLoaded) {
    // The same short name, differing only in case, appears in two folders.
    const std::string text = "one|[]\nTex.png|1|1\ntwo|[]\ntex.png|2|2\n";
    ASSERT_TRUE(LoadBytes(manifest, text, true));
    // The short-name index is built during a load, which is why the same text is loaded again
    // after enabling it.
    EXPECT_TRUE(manifest.ResolveShortName(u"tex.png").IsEmpty());  // not enabled

    manifest.SetEnabled(true);
    ASSERT_TRUE(LoadBytes(manifest, text, true));
    // The folder in the query is ignored and case does not matter. The first-loaded full name is
    // returned, lowercased.
    EXPECT_EQ(std::u16string(manifest.ResolveShortName(u"x\\TEX.PNG")), u"one\\tex.png");
    EXPECT_TRUE(manifest.ResolveShortName(u"other.png").IsEmpty());
    manifest.Clear();
    EXPECT_TRUE(manifest.ResolveShortName(u"tex.png").IsEmpty());
    EXPECT_EQ(manifest.GetEntryCount(), 0u);
}

TEST_F(ResourceManifestTest, LoadsFromAResourceOfTheManager) {
    ResourceManager manager;
    // LoadFromResource finds list.txt through the manager's archive; the test does not hand the
    // archive to the manifest.
    IDataArchive* archive = manager.CreateMemArchive(u"", u"");
    ASSERT_NE(archive, nullptr);
    const char text[] = "v3|#\na|ff|1\n";
    ASSERT_TRUE(archive->WriteResource(u"list.txt", text, sizeof(text) - 1, Md5Digest()));
    ASSERT_TRUE(manifest.LoadFromResource(u"list.txt"));
    EXPECT_TRUE(manifest.HasEntry(u"a"));
    EXPECT_EQ(manifest.GetVersion(), 3);
    // A missing resource fails and leaves the entries of the earlier load in place.
    EXPECT_FALSE(manifest.LoadFromResource(u"missing.txt"));
    EXPECT_TRUE(manifest.HasEntry(u"a"));
}

} // namespace
