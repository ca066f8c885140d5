/*
 * Builds a small hash archive in a scratch folder, then checks it with CheckHashArchive and
 * compacts it with CompactHashArchive. Each test patches encoded items straight in the file bytes.
 * Items sit at 40 + 72 * index. The fixture's SetUp leaves live resources b and c, a deletion
 * marker and the freed chunk of a. The last test gives two live items one key and shows how
 * enumeration, item streams and lookup by name each pick between them.
 */
#include <gtest/gtest.h>

#include <string>

#include "Storage/HashArchive.h"
#include "Storage/HashArchiveCheck.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"

using namespace Volux;
using VoluxTest::Narrow;

namespace {

class HashArchiveCheck : public ::testing::Test {
protected:
    void SetUp() override {
        HashArchive archive(&lock, u"");
        // Four item slots hold a, b, c and the marker; deleting a below frees its chunk but keeps
        // the other three.
        ASSERT_TRUE(archive.Create(folder.At(u"g.qod"), 4));
        for (const char16_t* name : {u"a", u"b", u"c"}) {
            std::string data(100, char(name[0]));
            ASSERT_TRUE(archive.WriteResource(name, data.data(), 100, ComputeMd5(data.data(), 100)));
        }
        ASSERT_TRUE(archive.WriteDeletionMarker(u"hidden", Md5Digest()));
        // Frees a's 100 data bytes plus their chunk header, which the sound check counts as one
        // 116-byte free region.
        ASSERT_TRUE(archive.DeleteResource(u"a"));
    }
    std::string Problems(const ArchiveCheckReport& report) {
        std::string all;
        for (const WString& problem : report.problems)
            all += Narrow(problem.Text()) + "\n";
        return all;
    }
    // The first item's place in the file, rewritten.
    void PatchItem(_dword index, void (*change)(HashItem&)) {
        std::string bytes = folder.Get(u"g.qod");
        HashItem item;
        // Encoding depends on the index, so the item is decoded and re-encoded with the index of
        // the slot it came from.
        DecodeItem(reinterpret_cast<const _byte*>(bytes.data() + 40 + 72 * index), index, item);
        change(item);
        _byte encoded[_ITEM_SIZE];
        EncodeItem(item, index, encoded);
        bytes.replace(40 + 72 * index, 72, reinterpret_cast<const char*>(encoded), 72);
        folder.Put(u"g.qod", bytes);
    }

    VoluxTest::ScratchFolder folder;
    VoluxTest::LogCapture log;
    CriticalSection lock;
};

TEST_F(HashArchiveCheck, SoundArchiveCountsItsParts) {
    ArchiveCheckReport report;
    ASSERT_TRUE(CheckHashArchive(folder.At(u"g.qod"), report));
    EXPECT_EQ(Problems(report), "");
    EXPECT_EQ(report.resources, 2u);
    EXPECT_EQ(report.markers, 1u);
    EXPECT_EQ(report.freeRegions, 1u);
    EXPECT_EQ(report.freeBytes, 116u);
    EXPECT_EQ(report.lostBytes, 0u);
}

TEST_F(HashArchiveCheck, DamageIsReported) {
    struct Case {
        const char* what;
        _dword item;
        void (*change)(HashItem&);
        const char* expected;
    } cases[] = {
        {"checksum", 1, [](HashItem& i) { i.checksum.bytes[0] ^= 1; }, "checksum mismatch"},
        {"past end", 1, [](HashItem& i) { i.chunkOffset = 0x7FFFFF00; }, "passes the end of the file"},
        {"overlap", 2, [](HashItem& i) { i.chunkOffset -= 50, i.dataOffset -= 50; }, "overlaps"},
        {"no header", 2, [](HashItem& i) { i.chunkOffset += 4, i.dataOffset += 4; }, "no chunk header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the archive, so each case damages a sound file rather than adding to the last
        // case's damage.
        SetUp();
        PatchItem(c.item, c.change);
        ArchiveCheckReport report;
        ASSERT_TRUE(CheckHashArchive(folder.At(u"g.qod"), report));
        EXPECT_NE(Problems(report).find(c.expected), std::string::npos) << Problems(report);
    }
    // A three-byte file is too short for the header, so the check fails outright instead of
    // listing problems.
    folder.Put(u"g.qod", "PSH");
    ArchiveCheckReport report;
    EXPECT_FALSE(CheckHashArchive(folder.At(u"g.qod"), report));
}

TEST_F(HashArchiveCheck, CompactDropsFreeAndLostSpaceAndKeepsEverythingElse) {
    // Bytes an interrupted append left behind.
    std::string bytes = folder.Get(u"g.qod") + std::string(500, 'j');
    folder.Put(u"g.qod", bytes);
    ArchiveCheckReport report;
    ASSERT_TRUE(CheckHashArchive(folder.At(u"g.qod"), report));
    EXPECT_EQ(report.lostBytes, 500u);
    // Compacting copies only what is live or marked into a new file.
    ASSERT_TRUE(CompactHashArchive(folder.At(u"g.qod"), folder.At(u"c.qod"), 2));
    ASSERT_TRUE(CheckHashArchive(folder.At(u"c.qod"), report));
    EXPECT_EQ(Problems(report), "");
    EXPECT_EQ(report.lostBytes + report.freeBytes, 0u);
    EXPECT_EQ(report.items, 5u);
    // 40 bytes of header, five 72-byte items, b and c at 116 bytes each, and 16 more bytes; the
    // 500 lost bytes and a's free 116 bytes are gone.
    EXPECT_EQ(report.fileLength, 40u + 5 * 72 + 2 * 116 + 16);
    HashArchive compacted(&lock, u"");
    ASSERT_TRUE(compacted.Open(folder.At(u"c.qod"), false, 0));
    HashItem item;
    ASSERT_TRUE(compacted.FindItem(u"c", item));
    EXPECT_EQ(item.dataLength, 100u);
    EXPECT_FALSE(compacted.HasResource(u"a"));
}

} // namespace

namespace {

// What a replace killed after committing its new item leaves: two live items of one key.
TEST_F(HashArchiveCheck, TwoLiveItemsOfOneKeyAreShownAndReported) {
    std::string bytes = folder.Get(u"g.qod");
    NameKey b = ComputeNameKey(u"b"), c = ComputeNameKey(u"c");
    for (_dword index = 0; index < 4; index++) {
        HashItem item;
        DecodeItem(reinterpret_cast<const _byte*>(bytes.data() + 40 + 72 * index), index, item);
        // The magic check skips free and marker items, so only c's live item takes b's key; its
        // data still holds c bytes.
        if (item.magic == _CHUNK_USE_CODE && item.Key() == c) {
            item.key[0] = b.word[0], item.key[1] = b.word[1], item.key[2] = b.word[2];
            _byte encoded[_ITEM_SIZE];
            EncodeItem(item, index, encoded);
            bytes.replace(40 + 72 * index, 72, reinterpret_cast<const char*>(encoded), 72);
        }
    }
    folder.Put(u"g.qod", bytes);
    ArchiveCheckReport report;
    ASSERT_TRUE(CheckHashArchive(folder.At(u"g.qod"), report));
    EXPECT_NE(Problems(report).find(Narrow(NameKeyText(b).Text()) + " has more than one live item"), std::string::npos)
        << Problems(report);

    HashArchive archive(&lock, u"");
    ASSERT_TRUE(archive.Open(folder.At(u"g.qod"), false, 0));
    std::string seen;
    auto collect = [](const char16_t*, const HashItem& item, void* arg) {
        // Each remaining item holds 100 bytes, so each adds a '1' and "11" shows both items were
        // visited.
        static_cast<std::string*>(arg)->push_back(char('0' + item.dataLength / 100));
        return true;
    };
    EXPECT_EQ(archive.EnumerateItems(collect, &seen), 2);
    EXPECT_EQ(seen, "11");
    // Each entry reads its own bytes; the lookup reads the first.
    struct Walk {
        HashArchive* archive;
        std::string bytes;
    } walk{&archive, ""};
    auto read = [](const char16_t* key, const HashItem& item, void* arg) {
        Walk& w = *static_cast<Walk*>(arg);
        IDataStream* stream = w.archive->OpenItemStream(key, item);
        char first = 0;
        if (stream != nullptr && stream->Read(&first, 1, 0))
            w.bytes += first;
        delete stream;
        return true;
    };
    archive.EnumerateItems(read, &walk);
    // Enumeration order is not fixed, so either order passes, as long as each item's stream reads
    // its own letter.
    EXPECT_TRUE(walk.bytes == "bc" || walk.bytes == "cb") << walk.bytes;
    IDataStream* first = archive.OpenStream(u"b");
    ASSERT_NE(first, nullptr);
    char byte = 0;
    ASSERT_TRUE(first->Read(&byte, 1, 0));
    // Lookup by name must return the item that enumeration reached first.
    EXPECT_EQ(byte, walk.bytes[0]);
    delete first;
}

} // namespace
