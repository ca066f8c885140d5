/*
 * Tests of the hash archive's on-disk layout, open checks, block growth, free-space handling,
 * stacked base and writable files, damaged-file recovery and stream lifetime. ArchiveFixture gives
 * each test a scratch folder, one critical section passed to every archive it builds, and captured
 * trace and error logs. A test usually writes resources through a HashArchive, destroys it with
 * reset() before reading or patching the raw bytes, then reopens the file to check what it holds.
 * Raw items are read and rewritten with DecodeItem and EncodeItem, which need the item's index
 * inside its block because each item is scrambled by that position.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "Common/LittleEndian.h"
#include "Storage/HashArchive.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"

using namespace Volux;
using VoluxTest::LogCapture;
using VoluxTest::Narrow;
using VoluxTest::ScratchFolder;

namespace {

// Deterministic content whose byte i is seed + 7 * i, cut to a char: Data(3, 'a') gives "aho".
// Different seeds give different bytes, so a test can tell which version of a resource it read
// back.
std::string Data(size_t length, char seed) {
    std::string data(length, 0);
    for (size_t i = 0; i < length; i++)
        data[i] = char(seed + i * 7);
    return data;
}

// An archive file in a scratch folder, written and inspected through a HashArchive or byte
// by byte.
class ArchiveFixture : public ::testing::Test {
protected:
    // Every archive file lives in the scratch folder, so the pair tests can keep a base and a top
    // file side by side.
    WString Path(const char16_t* name = u"game.qod") const { return folder.At(name); }

    // EXPECT rather than ASSERT: a failed Create is recorded but still returns the archive,
    // because a helper cannot stop the calling test.
    std::unique_ptr<HashArchive> Create(_dword items, const char16_t* name = u"game.qod") {
        auto archive = std::make_unique<HashArchive>(&lock, u"");
        EXPECT_TRUE(archive->Create(Path(name), items));
        return archive;
    }
    // Returns nullptr on any failed open, which the failure tests compare against. need is the
    // item count a writable open must provide; the growth tests show it adding a block when the
    // file has fewer.
    std::unique_ptr<HashArchive> Open(bool writable = true, _dword need = 0, const char16_t* name = u"game.qod") {
        auto archive = std::make_unique<HashArchive>(&lock, u"");
        if (!archive->Open(Path(name), writable, need))
            return nullptr;
        return archive;
    }
    // The MD5 of the data is passed as the stored checksum, so every resource written here has a
    // matching checksum.
    static bool Put(HashArchive& archive, const char16_t* name, const std::string& data) {
        Md5Digest checksum = ComputeMd5(data.data(), data.size());
        return archive.WriteResource(name, data.data(), _dword(data.size()), checksum);
    }
    // Reads the whole stream at offset 0. The sentinel strings make a comparison with real data
    // fail with a readable value, and empty data skips Read so &data[0] is never taken on an empty
    // string.
    static std::string Get(HashArchive& archive, const char16_t* name) {
        IDataStream* stream = archive.OpenStream(name);
        if (stream == nullptr)
            return "<missing>";
        std::string data(size_t(stream->GetLength()), 0);
        bool ok = data.empty() || stream->Read(&data[0], _dword(data.size()), 0);
        // The caller owns the stream returned by OpenStream.
        delete stream;
        return ok ? data : "<unreadable>";
    }
    std::string Bytes(const char16_t* name = u"game.qod") const { return folder.Get(name); }
    void Store(const std::string& bytes, const char16_t* name = u"game.qod") const { folder.Put(name, bytes); }
    // Little-endian store of four bytes: 0x10000 becomes 00 00 01 00.
    static void PutU32(std::string& bytes, size_t at, _dword value) {
        for (int i = 0; i < 4; i++)
            bytes[at + i] = char(value >> (8 * i));
    }
    // The item at the given place of the file, unscrambled.
    HashItem RawItem(size_t position, _dword indexInBlock) const {
        // Reads the file as it is on disk now, so it shows only what has already been written out.
        std::string bytes = Bytes();
        HashItem item;
        DecodeItem(reinterpret_cast<const _byte*>(bytes.data() + position), indexInBlock, item);
        return item;
    }

    // Holds every file a test makes, including the extra names used by the pair tests.
    ScratchFolder folder;
    CriticalSection lock;
    // Collects the trace and error lines that the tests search for messages.
    LogCapture log;
};

using HashArchiveFormat = ArchiveFixture;

// Layout for 1000 slots: a 40-byte header, 1000 items of 72 bytes (72000), then the single chunk
// at 72040, made of a 16-byte header and the 100 data bytes (116).
TEST_F(HashArchiveFormat, FreshArchiveWithOneResourceHasTheDocumentedLayout) {
    auto archive = Create(1000);
    std::string data = Data(100, 'a');
    ASSERT_TRUE(Put(*archive, u"textures\\hero.png", data));
    archive.reset();

    std::string bytes = Bytes();
    ASSERT_EQ(bytes.size(), 40u + 72000u + 116u);
    // Token then token version; the failure cases show that changing either one makes the open
    // fail with a magic error.
    EXPECT_EQ(bytes.substr(0, 8), std::string("PSH\0\1\0\0\0", 8));
    // Reserved bytes and the next-block offset stay zero while there is a single block.
    EXPECT_EQ(bytes.substr(12, 24), std::string(24, '\0'));
    EXPECT_EQ(ReadU32LE(reinterpret_cast<const _byte*>(bytes.data() + 36)), 1000u);
    // Chunk header then data.
    EXPECT_EQ(bytes.substr(72040, 16), std::string("USE\0\x74\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(bytes.substr(72056), data);

    HashItem item = RawItem(40, 0);
    EXPECT_EQ(item.magic, _CHUNK_USE_CODE);
    EXPECT_EQ(item.chunkOffset, 72040u);
    EXPECT_EQ(item.chunkLength, 116u);
    EXPECT_EQ(item.dataOffset, 72056u);
    EXPECT_EQ(item.dataLength, 100u);
    // The three key words are fixed for this name; the Enumerate test shows them again as the
    // name's key text.
    EXPECT_EQ(item.key[0], 0x9fba259eu);
    EXPECT_EQ(item.key[1], 0x94738eb9u);
    EXPECT_EQ(item.key[2], 0x47330d9bu);
    EXPECT_TRUE(item.checksum == ComputeMd5(data.data(), data.size()));
    // Unused items are "NOT" scrambled by position: the first with 0xD3 itself, the second
    // (position 0x48) with 0x48 + 0xD3.
    EXPECT_EQ(_byte(bytes[40 + 72 + 0]), _byte('N' ^ 0x1B));
    EXPECT_EQ(_byte(bytes[40 + 72 * 2 + 0]), _byte('N' ^ ItemScrambleByte(2)));
    EXPECT_EQ(ItemScrambleByte(0), 0xD3);
    EXPECT_EQ(ItemScrambleByte(1), 0x1B);
}

// The version reaches bytes 8..11 before the archive is closed, and reads back after reopening.
TEST_F(HashArchiveFormat, VersionIsWrittenAtOnce) {
    auto archive = Create(4);
    archive->SetVersion(0x01020304);
    EXPECT_EQ(Bytes().substr(8, 4), std::string("\4\3\2\1", 4));
    archive.reset();
    EXPECT_EQ(Open(false)->GetVersion(), 0x01020304u);
}

// Both resources start with the same 8 bytes, yet only the 24-byte one is flagged, so the flag
// needs more than those first bytes.
TEST_F(HashArchiveFormat, CompressedFlagFollowsTheBlockHeader) {
    auto archive = Create(4);
    std::string block("\xF7\xF4\xE4\xC8\xCA\xD7\xD5\xC2", 8);
    block += std::string(16, '\0');
    ASSERT_TRUE(Put(*archive, u"packed", block));
    ASSERT_TRUE(Put(*archive, u"plain", block.substr(0, 19)));
    HashItem item;
    ASSERT_TRUE(archive->FindItem(u"packed", item));
    EXPECT_EQ(item.compressed, 1u);
    ASSERT_TRUE(archive->FindItem(u"plain", item));
    EXPECT_EQ(item.compressed, 0u);
}

// ---- open failures

struct BrokenFile {
    const char* what;
    size_t length;            // bytes of a valid 2-item archive kept (0 = keep all)
    size_t patchAt;           // where to write patchValue (0 = nowhere)
    _dword patchValue;
    const char16_t* message;  // expected start of the logged line
};

// Each case starts from a fresh 2-slot archive of 40 + 2 * 72 = 184 bytes. A count of 3 needs 40 +
// 216 = 256 bytes, past the end. A next offset of 30 lands inside the header, reported in hex as
// 0x1e.
TEST_F(HashArchiveFormat, BrokenFilesFailWithTheirMessage) {
    const BrokenFile cases[] = {
        {"empty", 1, 0, 0, u"[RM] Can't read file token: "},
        {"bad magic", 0, 0 + 1, 0x00485351, u"[RM] Magic error: "},
        {"token version", 0, 4, 2, u"[RM] Magic error: "},
        {"no version", 8, 0, 0, u"[RM] Read version failed: "},
        {"short reserved", 20, 0, 0, u"[RM] Read reserved failed: "},
        {"no next", 28, 0, 0, u"[RM] Read next item offset failed: "},
        {"no count", 36, 0, 0, u"[RM] Read max file item count failed: "},
        {"count past end", 0, 36, 3, u"[RM] Item block of 3 items"},
        {"count huge", 0, 36, 0xFFFFFFFF, u"[RM] Item block of 4294967295 items"},
        {"chain past end", 0, 28, 0x10000, u"[RM] Item block chain broken at 0x10000"},
        {"chain into itself", 0, 28, 30, u"[RM] Item block chain broken at 0x1e"},
    };
    for (const BrokenFile& broken : cases) {
        SCOPED_TRACE(broken.what);
        Create(2).reset();
        std::string bytes = Bytes();
        // A length of 1 stands for an empty file, because 0 already means that every byte is kept.
        if (broken.length == 1)
            bytes.clear();
        else if (broken.length > 0)
            bytes.resize(broken.length);
        // A patchAt of 1 writes at offset 0, because 0 already means that nothing is patched.
        if (broken.patchAt == 1)
            PutU32(bytes, 0, broken.patchValue);
        else if (broken.patchAt > 1)
            PutU32(bytes, broken.patchAt, broken.patchValue);
        Store(bytes);
        log.Clear();
        EXPECT_EQ(Open(true), nullptr);
        // Each message must appear in both the trace log and the error log.
        EXPECT_NE(log.trace.find(broken.message), std::u16string::npos) << Narrow(log.trace);
        EXPECT_NE(log.error.find(broken.message), std::u16string::npos) << Narrow(log.error);
    }
    log.Clear();
    // A file that does not exist fails earlier, at the file open, with its own message.
    EXPECT_EQ(Open(true, 0, u"absent.qod"), nullptr);
    EXPECT_NE(log.trace.find(u"[RM] Open hash archive file failed: "), std::u16string::npos);
}

// Create(1) leaves 40 + 72 = 112 bytes. Opening with need 2 appends a block at 112 with a 12-byte
// header and 2 * 72 bytes, which makes 268 in all.
TEST_F(HashArchiveFormat, LoopingBlockChainIsRefused) {
    auto archive = Create(1);
    archive.reset();
    archive = Open(true, 2);  // appends a second block at 112
    ASSERT_NE(archive, nullptr);
    archive.reset();
    std::string bytes = Bytes();
    ASSERT_EQ(bytes.size(), 40u + 72 + 12 + 144);
    // The second block points back at itself.
    PutU32(bytes, 112, 112);
    Store(bytes);
    log.Clear();
    EXPECT_EQ(Open(false), nullptr);
    EXPECT_NE(log.trace.find(u"[RM] Item block chain broken at 0x70"), std::u16string::npos) << Narrow(log.trace);
}

TEST_F(HashArchiveFormat, ItemsPointingOutsideTheFileAreIgnored) {
    auto archive = Create(3);
    ASSERT_TRUE(Put(*archive, u"good", Data(10, 'g')));
    ASSERT_TRUE(Put(*archive, u"bad", Data(10, 'b')));
    archive.reset();
    // Move the second item's data far past the end.
    std::string bytes = Bytes();
    HashItem item;
    // The item is decoded and re-encoded with its in-block index 1, so its scrambling still
    // matches its position.
    DecodeItem(reinterpret_cast<const _byte*>(bytes.data() + 40 + 72), 1, item);
    item.dataOffset = 0x7FFFFF00;
    _byte encoded[_ITEM_SIZE];
    EncodeItem(item, 1, encoded);
    bytes.replace(40 + 72, 72, reinterpret_cast<const char*>(encoded), 72);
    Store(bytes);
    log.Clear();
    // The open succeeds; only the item whose data lies past the file end is dropped, counted and
    // logged.
    archive = Open(false);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(Get(*archive, u"good"), Data(10, 'g'));
    EXPECT_EQ(Get(*archive, u"bad"), "<missing>");
    EXPECT_EQ(archive->DamagedItemCount(), 1u);
    EXPECT_NE(log.trace.find(u"[RM] 1 damaged items ignored in "), std::u16string::npos);
}

// ---- growth

TEST_F(HashArchiveFormat, WritableOpenGrowsByABlockOfTheNeededCount) {
    // A need at or below the current 1000 slots keeps one block. A need of 1200 appends a block of
    // the whole 1200, not of the 200 missing, for 2200 slots in all.
    struct Case {
        _dword need;
        size_t blocks;
        _dword items;
    } cases[] = {{800, 1, 1000}, {1000, 1, 1000}, {1200, 2, 2200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.need);
        Create(1000).reset();
        log.Clear();
        auto archive = Open(true, c.need);
        ASSERT_NE(archive, nullptr);
        EXPECT_EQ(archive->BlockCount(), c.blocks);
        EXPECT_EQ(archive->ItemCount(), c.items);
        if (c.blocks == 2) {
            EXPECT_NE(log.trace.find(u"[RM] Expand qod, need 1200, current 1000"), std::u16string::npos);
            std::string bytes = Bytes();
            // 40 + 72000 for the first block, then a 12-byte header and 1200 * 72 bytes.
            EXPECT_EQ(bytes.size(), 40u + 72000 + 12 + 72 * 1200);
            // The header's next offset now points at the new block, which starts where the file
            // used to end.
            EXPECT_EQ(ReadU32LE(reinterpret_cast<const _byte*>(bytes.data() + 28)), 72040u);
            // The new block's header stores its own item count at byte 8.
            EXPECT_EQ(ReadU32LE(reinterpret_cast<const _byte*>(bytes.data() + 72040 + 8)), 1200u);
        }
    }
}

TEST_F(HashArchiveFormat, ResourcesInEveryBlockSurviveReopening) {
    auto archive = Create(2);
    ASSERT_TRUE(Put(*archive, u"one", Data(5, '1')));
    ASSERT_TRUE(Put(*archive, u"two", Data(6, '2')));
    log.Clear();
    // Both slots are taken, so the third write fails without growing the table; only a writable
    // open with a larger need adds slots.
    EXPECT_FALSE(Put(*archive, u"three", Data(7, '3')));
    EXPECT_NE(log.trace.find(u"[RM] Free item not found: three"), std::u16string::npos);
    archive.reset();
    archive = Open(true, 3);
    ASSERT_TRUE(Put(*archive, u"three", Data(7, '3')));
    ASSERT_TRUE(Put(*archive, u"four", Data(8, '4')));
    archive.reset();
    archive = Open(false);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->Enumerate(nullptr, nullptr, nullptr), 4);
    EXPECT_EQ(Get(*archive, u"one"), Data(5, '1'));
    EXPECT_EQ(Get(*archive, u"four"), Data(8, '4'));
    // The second block's items are scrambled from index 0 again.
    std::string bytes = Bytes();
    // The second block's items start after its 12-byte header.
    _qword second = ReadU32LE(reinterpret_cast<const _byte*>(bytes.data() + 28)) + 12;
    HashItem item = RawItem(size_t(second), 0);
    EXPECT_EQ(item.magic, _CHUNK_USE_CODE);
}

// ---- allocation and freeing

using HashArchiveSpace = ArchiveFixture;

// The chunk of b is last in the file, so deleting it shortens the file to its earlier length and
// leaves no free region; a second delete finds nothing.
TEST_F(HashArchiveSpace, DeletingTheLastChunkCutsTheFile) {
    auto archive = Create(4);
    ASSERT_TRUE(Put(*archive, u"a", Data(10, 'a')));
    _qword before = archive->FileLength();
    ASSERT_TRUE(Put(*archive, u"b", Data(20, 'b')));
    ASSERT_TRUE(archive->DeleteResource(u"b"));
    EXPECT_EQ(archive->FileLength(), before);
    EXPECT_EQ(Bytes().size(), size_t(before));
    EXPECT_EQ(archive->FreeRegionCount(), 0u);
    EXPECT_FALSE(archive->DeleteResource(u"b"));
}

TEST_F(HashArchiveSpace, FreedRegionsMergeOnBothSides) {
    // Chunks start after the 8 items, at 40 + 576 = 616, and each is 16 + 100 = 116 bytes long.
    auto archive = Create(8);
    const char16_t* names[] = {u"r0", u"r1", u"r2", u"r3", u"r4"};
    for (int i = 0; i < 5; i++)
        ASSERT_TRUE(Put(*archive, names[i], Data(100, char('a' + i))));
    _dword start = 40 + 8 * 72;
    ASSERT_TRUE(archive->DeleteResource(u"r1"));
    ASSERT_TRUE(archive->DeleteResource(u"r3"));
    ASSERT_EQ(archive->FreeRegionCount(), 2u);
    // r2 between them: one region from r1 to r3's end.
    ASSERT_TRUE(archive->DeleteResource(u"r2"));
    ASSERT_EQ(archive->FreeRegionCount(), 1u);
    EXPECT_EQ(archive->FreeRegion(0).chunkOffset, start + 116);
    EXPECT_EQ(archive->FreeRegion(0).chunkLength, 3u * 116);
    // The same holds after reopening: the merged item is what the file says.
    archive.reset();
    // The merged region is rebuilt from the items in the file, not kept in memory only.
    archive = Open(true);
    ASSERT_EQ(archive->FreeRegionCount(), 1u);
    EXPECT_EQ(archive->FreeRegion(0).chunkLength, 3u * 116);
    EXPECT_EQ(Get(*archive, u"r4"), Data(100, 'e'));
    EXPECT_EQ(Get(*archive, u"r0"), Data(100, 'a'));
}

// Deleting b frees its 116 bytes at start+116. small needs 16 + 30 = 46 and takes the front,
// leaving 70 bytes at start+162. exact needs 16 + 54 = 70 and uses all of it. large needs 216 and
// has to go to the file end.
TEST_F(HashArchiveSpace, FirstFitSplitsOrTakesARegionWhole) {
    auto archive = Create(8);
    for (const char16_t* name : {u"a", u"b", u"c"})
        ASSERT_TRUE(Put(*archive, name, Data(100, 'x')));
    _dword start = 40 + 8 * 72;
    ASSERT_TRUE(archive->DeleteResource(u"b"));  // region [start+116, 116)
    // A smaller chunk splits it from the front.
    ASSERT_TRUE(Put(*archive, u"small", Data(30, 's')));
    HashItem item;
    ASSERT_TRUE(archive->FindItem(u"small", item));
    EXPECT_EQ(item.chunkOffset, start + 116);
    ASSERT_EQ(archive->FreeRegionCount(), 1u);
    EXPECT_EQ(archive->FreeRegion(0).chunkOffset, start + 116 + 46);
    EXPECT_EQ(archive->FreeRegion(0).chunkLength, 70u);
    // A chunk of exactly the rest takes the region whole.
    ASSERT_TRUE(Put(*archive, u"exact", Data(54, 'e')));
    ASSERT_TRUE(archive->FindItem(u"exact", item));
    EXPECT_EQ(item.chunkOffset, start + 116 + 46);
    EXPECT_EQ(archive->FreeRegionCount(), 0u);
    // A chunk too large for any region goes to the end.
    _qword end = archive->FileLength();
    ASSERT_TRUE(Put(*archive, u"large", Data(200, 'l')));
    ASSERT_TRUE(archive->FindItem(u"large", item));
    EXPECT_EQ(item.chunkOffset, end);
    archive.reset();
    archive = Open(false);
    EXPECT_EQ(Get(*archive, u"small"), Data(30, 's'));
    EXPECT_EQ(Get(*archive, u"exact"), Data(54, 'e'));
    EXPECT_EQ(Get(*archive, u"c"), Data(100, 'x'));
}

// a, b and c fill slots 0 to 2 and the cursor rests on the last one taken. After a is deleted its
// 17-byte chunk stays as a region item in slot 0. d needs 16 + 4 = 20 bytes, so the region is too
// small and d goes into slot 3.
TEST_F(HashArchiveSpace, SlotCursorRotatesPastOccupiedSlots) {
    auto archive = Create(4);
    ASSERT_TRUE(Put(*archive, u"a", "1"));
    ASSERT_TRUE(Put(*archive, u"b", "2"));
    ASSERT_TRUE(Put(*archive, u"c", "3"));
    EXPECT_EQ(archive->SlotCursor(), 2u);
    // Freeing slot 0 (its chunk is not last, so it stays a region) and writing a larger
    // resource takes the next empty slot from the cursor, not slot 0.
    ASSERT_TRUE(archive->DeleteResource(u"a"));
    ASSERT_TRUE(Put(*archive, u"d", "4444"));
    EXPECT_EQ(archive->Item(3).magic, _CHUNK_USE_CODE);
    EXPECT_EQ(archive->Item(0).magic, 0u);
    EXPECT_TRUE(archive->Item(0).IsFreeRegion());
}

// With all three slots taken, deleting a leaves a 26-byte region (16 + 10) in slot 0. big needs 56
// bytes, more than the region holds, and no empty slot is left. The region's item is reused for
// big, the 26 bytes are given up and logged, and the new chunk goes to the file end.
TEST_F(HashArchiveSpace, FullTableReusesTheSmallestRegionItemAndLeaksItsSpace) {
    auto archive = Create(3);
    ASSERT_TRUE(Put(*archive, u"a", Data(10, 'a')));
    ASSERT_TRUE(Put(*archive, u"b", Data(20, 'b')));
    ASSERT_TRUE(Put(*archive, u"c", Data(30, 'c')));
    ASSERT_TRUE(archive->DeleteResource(u"a"));  // region of 26 bytes in slot 0
    _dword regionOffset = archive->Item(0).chunkOffset;
    _qword end = archive->FileLength();
    log.Clear();
    ASSERT_TRUE(Put(*archive, u"big", Data(40, 'B')));
    std::string offset = std::to_string(regionOffset);
    EXPECT_NE(log.trace.find(u"[RM] Qod leaks at " + std::u16string(offset.begin(), offset.end()) + u" - 26, new item at "),
              std::u16string::npos)
        << Narrow(log.trace);
    EXPECT_NE(log.error.find(u"[RM] Qod leaks at "), std::u16string::npos);
    HashItem item;
    ASSERT_TRUE(archive->FindItem(u"big", item));
    EXPECT_EQ(item.chunkOffset, end);
    EXPECT_EQ(archive->FreeRegionCount(), 0u);
    archive.reset();
    archive = Open(false);
    EXPECT_EQ(Get(*archive, u"big"), Data(40, 'B'));
    EXPECT_EQ(Get(*archive, u"b"), Data(20, 'b'));
}

// Names differ only in case here, so X replaces x and the live count stays at two.
TEST_F(HashArchiveSpace, ReplaceKeepsOneLiveItem) {
    auto archive = Create(4);
    ASSERT_TRUE(Put(*archive, u"x", Data(50, '1')));
    ASSERT_TRUE(Put(*archive, u"y", Data(5, 'y')));
    ASSERT_TRUE(Put(*archive, u"X", Data(80, '2')));
    EXPECT_EQ(Get(*archive, u"x"), Data(80, '2'));
    EXPECT_EQ(archive->Enumerate(nullptr, nullptr, nullptr), 2);
    archive.reset();
    archive = Open(true);
    EXPECT_EQ(Get(*archive, u"x"), Data(80, '2'));
    EXPECT_EQ(archive->Enumerate(nullptr, nullptr, nullptr), 2);
}

// The new version is written before the old one is freed, so a replace needs one empty slot
// more than the table may have: a full table grows by a block instead of refusing, and
// space is neither leaked nor lost.
TEST_F(HashArchiveSpace, ReplaceInAFullTableGrowsIt) {
    auto archive = Create(3);
    ASSERT_TRUE(Put(*archive, u"a", Data(10, 'a')));
    ASSERT_TRUE(Put(*archive, u"b", Data(20, 'b')));
    ASSERT_TRUE(Put(*archive, u"c", Data(30, 'c')));
    // Forty replaces of b in a table that starts full.
    for (int round = 0; round < 40; round++) {
        std::string version = Data(20, char('0' + round));
        ASSERT_TRUE(Put(*archive, u"b", version)) << "round " << round;
        ASSERT_EQ(Get(*archive, u"b"), version) << "round " << round;
    }
    // One added block is enough for all forty rounds, so the slots freed by earlier rounds are
    // reused.
    EXPECT_EQ(archive->BlockCount(), 2u);
    EXPECT_EQ(log.error.find(u"[RM] Qod leaks at "), std::u16string::npos);
    EXPECT_EQ(archive->Enumerate(nullptr, nullptr, nullptr), 3);
    archive.reset();
    archive = Open(false);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(Get(*archive, u"a"), Data(10, 'a'));
    EXPECT_EQ(Get(*archive, u"b"), Data(20, char('0' + 39)));
    EXPECT_EQ(Get(*archive, u"c"), Data(30, 'c'));
}

// The file is stretched to 0xFFFFFF00, which leaves 256 bytes below 4 GiB. fits needs 216 and is
// placed at the end, while passes needs 316 and is refused.
TEST_F(HashArchiveSpace, ChunksNeverPass4GiB) {
    auto archive = Create(3);
    ASSERT_TRUE(Put(*archive, u"a", "1"));
    archive.reset();
    {
        File file;
        ASSERT_TRUE(file.Open(Path(), File::_UPDATE));
        ASSERT_TRUE(file.SetSize(0xFFFFFF00ull));
    }
    archive = Open(true);
    ASSERT_NE(archive, nullptr);
    log.Clear();
    EXPECT_TRUE(Put(*archive, u"fits", Data(200, 'f')));
    EXPECT_FALSE(Put(*archive, u"passes", Data(300, 'p')));
    EXPECT_NE(log.trace.find(u"would pass 4 GiB"), std::u16string::npos) << Narrow(log.trace);
    EXPECT_EQ(archive->FileLength(), 0xFFFFFF00ull + 216);
    EXPECT_EQ(Get(*archive, u"fits"), Data(200, 'f'));
}

// ---- stacked pair

using HashArchivePair = ArchiveFixture;

// The same archive object opens the base file read-only and then the top file writable, which
// stacks them. Every change to a resource from the base is recorded in the top file.
TEST_F(HashArchivePair, WritableFileHidesAndReaddsBaseResources) {
    auto base = Create(4, u"base.qod");
    ASSERT_TRUE(Put(*base, u"shared", Data(10, 'o')));
    ASSERT_TRUE(Put(*base, u"gone", Data(10, 'g')));
    ASSERT_TRUE(Put(*base, u"kept", Data(10, 'k')));
    base.reset();
    Create(8, u"top.qod").reset();

    auto openPair = [this]() {
        auto archive = std::make_unique<HashArchive>(&lock, u"");
        EXPECT_TRUE(archive->Open(Path(u"base.qod"), false, 0));
        EXPECT_TRUE(archive->Open(Path(u"top.qod"), true, 0));
        return archive;
    };
    auto pair = openPair();
    EXPECT_EQ(Get(*pair, u"shared"), Data(10, 'o'));
    ASSERT_TRUE(Put(*pair, u"shared", Data(12, 'n')));
    ASSERT_TRUE(pair->DeleteResource(u"gone"));
    EXPECT_EQ(Get(*pair, u"shared"), Data(12, 'n'));
    EXPECT_EQ(Get(*pair, u"gone"), "<missing>");
    EXPECT_EQ(pair->Enumerate(nullptr, nullptr, nullptr), 2);
    // One "USE" and two "DEL" items in the writable file; the base file is untouched.
    int use = 0, del = 0;
    // The replaced shared resource gives one USE item in the top file. The DEL items hide the base
    // copies of shared and gone.
    for (_dword i = 0; i < pair->ItemCount(); i++) {
        use += pair->Item(i).magic == _CHUNK_USE_CODE;
        del += pair->Item(i).magic == _CHUNK_DEL_CODE;
    }
    EXPECT_EQ(use, 1);
    EXPECT_EQ(del, 2);
    pair.reset();

    pair = openPair();
    EXPECT_EQ(Get(*pair, u"shared"), Data(12, 'n'));
    EXPECT_EQ(Get(*pair, u"gone"), "<missing>");
    EXPECT_EQ(Get(*pair, u"kept"), Data(10, 'k'));
    HashItem item;
    ASSERT_TRUE(pair->FindItem(u"kept", item));
    // kept exists only in the base file, and its item reports origin 1.
    EXPECT_EQ(item.origin, 1u);
    // Re-adding a hidden base resource puts the new copy in the writable file.
    ASSERT_TRUE(Put(*pair, u"gone", Data(3, 'r')));
    pair.reset();
    pair = openPair();
    EXPECT_EQ(Get(*pair, u"gone"), Data(3, 'r'));
    // Opened alone, the base file still holds the old resource.
    auto alone = Open(false, 0, u"base.qod");
    EXPECT_EQ(Get(*alone, u"gone"), Data(10, 'g'));
}

TEST_F(HashArchivePair, ReplaceAndDeleteOfABaseResourceLastWithTooFewFreeSlots) {
    // A replace needs two slots (the new item and the marker over the base one), a delete one.
    struct Case {
        const char* what;
        _dword topSlots;
        bool replace;
    };
    const Case cases[] = {{"replace, one slot", 1, true}, {"replace, no slot", 0, true}, {"delete, no slot", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto base = Create(2, u"base.qod");
        ASSERT_TRUE(Put(*base, u"shared", Data(10, 'o')));
        base.reset();
        // The top file can have one slot or none, yet each operation below must still succeed and
        // still hold after reopening.
        Create(c.topSlots, u"top.qod").reset();
        auto openPair = [this]() {
            auto archive = std::make_unique<HashArchive>(&lock, u"");
            EXPECT_TRUE(archive->Open(Path(u"base.qod"), false, 0));
            EXPECT_TRUE(archive->Open(Path(u"top.qod"), true, 0));
            return archive;
        };
        auto pair = openPair();
        ASSERT_TRUE(c.replace ? Put(*pair, u"shared", Data(12, 'n')) : pair->DeleteResource(u"shared"));
        std::string expected = c.replace ? Data(12, 'n') : "<missing>";
        EXPECT_EQ(Get(*pair, u"shared"), expected);
        pair.reset();
        pair = openPair();
        EXPECT_EQ(Get(*pair, u"shared"), expected);
        // After a replace one resource is left, and after a delete none.
        EXPECT_EQ(pair->Enumerate(nullptr, nullptr, nullptr), c.replace ? 1 : 0);
    }
}

// Enumerate returns names as key text: "<", then 32 hex digits made of a zero word followed by
// key[2], key[1] and key[0] from the layout test. OpenStream accepts that text in place of the
// name.
TEST_F(HashArchivePair, EnumerateGivesKeyTextsAndStops) {
    auto archive = Create(4);
    ASSERT_TRUE(Put(*archive, u"textures\\hero.png", "1"));
    ASSERT_TRUE(Put(*archive, u"b", "2"));
    std::u16string names;
    auto collect = [](const char16_t* name, void* arg1, void*) {
        *static_cast<std::u16string*>(arg1) += name;
        return true;
    };
    EXPECT_EQ(archive->Enumerate(collect, &names, nullptr), 2);
    EXPECT_EQ(names.substr(0, 33), u"<0000000047330d9b94738eb99fba259e");
    EXPECT_EQ(Get(*archive, names.substr(0, 33).c_str()), "1");
    auto stop = [](const char16_t*, void*, void*) { return false; };
    // A callback that returns false stops the walk, and Enumerate then returns -1.
    EXPECT_EQ(archive->Enumerate(stop, nullptr, nullptr), -1);
}

// ---- damaged files: what an open keeps must survive the next writes

using HashArchiveDamage = ArchiveFixture;

// Rewrites the item at the file position, as a damaged file would hold it.
void PatchItem(std::string& bytes, size_t position, _dword indexInBlock, const HashItem& item) {
    _byte encoded[_ITEM_SIZE];
    EncodeItem(item, indexInBlock, encoded);
    memcpy(&bytes[position], encoded, _ITEM_SIZE);
}

TEST_F(HashArchiveDamage, IntactResourcesSurviveWritesAfterOpeningADamagedFile) {
    // Three resources in a full first block of three slots (items at 40, chunks from 256 on),
    // then a second block of six appended at the end.
    const size_t firstItems = 40, chunks = 40 + 3 * 72, secondHeader = chunks + 3 * 116;
    struct Case {
        const char* what;
        bool deleteB;  // b freed through the archive first: its slot is then a free region
        void (*damage)(std::string& bytes, HashItem& b, HashItem& a);
        bool bMayRemain;  // b is still intact in the file
    };
    const Case cases[] = {
        {"free region over the item table", true,
         [](std::string&, HashItem& b, HashItem&) { b.chunkOffset = 40; }, false},
        {"free region over the second block's header", true,
         [](std::string&, HashItem& b, HashItem&) { b.chunkOffset = _dword(40 + 3 * 72 + 3 * 116); }, false},
        {"two names sharing a chunk", false,
         [](std::string&, HashItem& b, HashItem& a) {
             b.chunkOffset = a.chunkOffset;
             b.dataOffset = a.dataOffset;
         },
         false},
        {"one name twice over one chunk", false,
         [](std::string& bytes, HashItem&, HashItem& a) {
             // a's item again in the first slot of the second block
             PatchItem(bytes, 40 + 3 * 72 + 3 * 116 + 12, 0, a);
         },
         true},
        {"data pointing into another resource's chunk", false,
         [](std::string&, HashItem& b, HashItem& a) { b.dataOffset = a.dataOffset; }, false},
        {"live chunk over the item table", false,
         [](std::string&, HashItem& b, HashItem&) {
             b.chunkOffset = 40;
             b.dataOffset = 56;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto archive = Create(3);
        ASSERT_TRUE(Put(*archive, u"a", Data(100, 'a')));
        ASSERT_TRUE(Put(*archive, u"b", Data(100, 'b')));
        ASSERT_TRUE(Put(*archive, u"c", Data(100, 'c')));
        archive.reset();
        // Reopening with need 6 appends the second block, so the file ends after its header and 6
        // * 72 bytes of items.
        archive = Open(true, 6);
        ASSERT_NE(archive, nullptr);
        ASSERT_EQ(archive->FileLength(), secondHeader + 12 + 6 * 72);
        if (c.deleteB) {
            ASSERT_TRUE(archive->DeleteResource(u"b"));
        }
        HashItem aItem, bItem;
        ASSERT_TRUE(archive->FindItem(u"a", aItem));
        // 3 is a not-found value, checked by the ASSERT_LT lines. b is found by its chunk offset,
        // the second chunk, which its slot still holds even after the delete turns it into a
        // region.
        _dword aSlot = 3, bSlot = 3;
        for (_dword i = 0; i < 3; i++) {
            if (archive->Item(i).chunkOffset == aItem.chunkOffset)
                aSlot = i;
            if (archive->Item(i).chunkOffset == chunks + 116)
                bSlot = i;
        }
        ASSERT_LT(aSlot, 3u);
        ASSERT_LT(bSlot, 3u);
        bItem = archive->Item(bSlot);
        archive.reset();

        std::string bytes = Bytes();
        // The damage changes copies of the items; only b's slot is written back, encoded with its
        // own index. The case that patches bytes directly leaves b's item as it was.
        c.damage(bytes, bItem, aItem);
        PatchItem(bytes, firstItems + bSlot * 72, bSlot, bItem);
        Store(bytes);

        archive = Open(true);
        ASSERT_NE(archive, nullptr);
        std::string b = Get(*archive, u"b");
        // Except where b's item is left intact, the open has to drop b rather than trust the
        // damaged item.
        if (!c.bMayRemain) {
            EXPECT_EQ(b, "<missing>");
        }
        // The writes a session does next: new resources into freed space, a replace, a delete.
        EXPECT_TRUE(Put(*archive, u"d", Data(100, 'd')));
        EXPECT_TRUE(Put(*archive, u"c", Data(100, 'C')));
        // The result is not checked, because b may already be gone.
        archive->DeleteResource(u"b");
        EXPECT_TRUE(Put(*archive, u"e", Data(100, 'e')));
        EXPECT_TRUE(Put(*archive, u"f", Data(30, 'f')));
        archive.reset();

        archive = Open(false);
        EXPECT_NE(archive, nullptr) << "the writes broke the table";
        if (archive == nullptr) {
            // The file is removed in both paths so that the next case starts without it.
            FileSystem::DeleteFile(Path());
            continue;
        }
        EXPECT_EQ(Get(*archive, u"a"), Data(100, 'a'));
        EXPECT_EQ(Get(*archive, u"c"), Data(100, 'C'));
        EXPECT_EQ(Get(*archive, u"d"), Data(100, 'd'));
        EXPECT_EQ(Get(*archive, u"e"), Data(100, 'e'));
        EXPECT_EQ(Get(*archive, u"f"), Data(30, 'f'));
        archive.reset();
        FileSystem::DeleteFile(Path());
    }
}

// ---- streams over freed bytes

TEST_F(HashArchiveSpace, StreamOverAFreedChunkFailsInsteadOfReachingItsNewOwner) {
    auto archive = Create(8);
    ASSERT_TRUE(Put(*archive, u"a", Data(100, 'a')));
    // With z after a, a's chunk is not the last one, so freeing it leaves a region instead of
    // shortening the file.
    ASSERT_TRUE(Put(*archive, u"z", Data(10, 'z')));  // keeps a's chunk from being cut off
    IDataStream* held = archive->OpenStream(u"a");
    ASSERT_NE(held, nullptr);
    std::string bytes(100, 0);
    ASSERT_TRUE(held->Read(&bytes[0], 100, 0));
    // a moves elsewhere; b takes a's old chunk whole.
    ASSERT_TRUE(Put(*archive, u"a", Data(50, 'A')));
    ASSERT_TRUE(Put(*archive, u"b", Data(100, 'b')));
    // The held stream still covers the old bytes, but now fails instead of reading or writing b's
    // data.
    EXPECT_FALSE(held->Read(&bytes[0], 100, 0));
    EXPECT_FALSE(held->Write("xxxx", 4, 0));
    EXPECT_EQ(Get(*archive, u"b"), Data(100, 'b'));
    // A stream the archive outlives or that outlives the archive goes quietly.
    IDataStream* other = archive->OpenStream(u"b");
    ASSERT_NE(other, nullptr);
    archive.reset();
    // A stream outliving its archive fails its reads, and it can still be deleted.
    EXPECT_FALSE(other->Read(&bytes[0], 10, 0));
    delete other;
    delete held;
}

} // namespace
