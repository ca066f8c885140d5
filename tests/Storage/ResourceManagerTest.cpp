/*
 * Tests of ResourceManager: each test mounts memory, disk or hash archives, writes and loads
 * resources through the manager, and checks the bytes, return values and captured log lines. The
 * fixture gives each test its own scratch folder, log capture and manager, and Load turns every
 * failed read into "<missing>" so results compare as plain strings. Tests that build a
 * ResourceManifest rely on it registering itself as the engine's name resolver while it lives, so
 * they keep it in a scope. The last test runs two reader threads against a writer and counts any
 * load that sees a partial or foreign version.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Common/EngineContext.h"
#include "Common/StringFormatter.h"
#include "Common/StringReader.h"
#include "Storage/HashArchive.h"
#include "Platform/Thread.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"
#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"

using namespace Volux;
using VoluxTest::LogCapture;
using VoluxTest::Narrow;
using VoluxTest::ScratchFolder;

namespace {

// Returns the whole resource as a string, or "<missing>" when LoadResource fails; folder.Get uses
// the same marker for absent files, so disk and manager results compare alike.
std::string Load(IResourceManager& manager, const char16_t* name) {
    ByteBuffer buffer;
    if (!manager.LoadResource(name, buffer, false))
        return "<missing>";
    return std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
}

// Members are built in the order folder, log, manager and destroyed in reverse, so the manager's
// closing messages still reach the capture while the scratch folder exists.
class ResourceManagerTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    LogCapture log;
    ResourceManager manager;
};

// With no archive mounted, names are full file paths: loads read the file, MoveResource moves it
// on disk, and a failed load logs an error with the "[RM] Load resource failed : " prefix.
TEST_F(ResourceManagerTest, WithoutArchivesFilesAreUsedDirectly) {
    ASSERT_TRUE(folder.Put(u"plain.txt", "plain"));
    EXPECT_EQ(Load(manager, folder.At(u"plain.txt")), "plain");
    ASSERT_TRUE(manager.MoveResource(folder.At(u"plain.txt"), folder.At(u"moved.txt")));
    EXPECT_EQ(folder.Get(u"moved.txt"), "plain");
    EXPECT_EQ(folder.Get(u"plain.txt"), "<missing>");
    EXPECT_EQ(Load(manager, folder.At(u"plain.txt")), "<missing>");
    EXPECT_NE(log.error.find(u"[RM] Load resource failed : "), std::u16string::npos);
}

// An archive named "info" owns ".info" names: a.info written to the general archive stays
// invisible to HasResource, while b.txt in the same archive is found.
TEST_F(ResourceManagerTest, ExtensionArchivesAndTheInfoRule) {
    IDataArchive* info = manager.CreateMemArchive(u"info", u"");
    IDataArchive* general = manager.CreateMemArchive(u"", u"");
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(general->WriteResource(u"a.info", "general", 7, Md5Digest()));
    ASSERT_TRUE(general->WriteResource(u"b.txt", "b", 1, Md5Digest()));
    EXPECT_FALSE(manager.HasResource(u"a.info"));
    EXPECT_TRUE(manager.HasResource(u"b.txt"));
    ASSERT_TRUE(info->WriteResource(u"a.info", "own", 3, Md5Digest()));
    EXPECT_EQ(Load(manager, u"a.info"), "own");
}

// Of two unnamed mounts the later one wins; FindArchive matches names case-insensitively and
// returns null for the empty name even though unnamed archives are mounted.
TEST_F(ResourceManagerTest, LaterMountsWinAndNamedOnesComeFirst) {
    IDataArchive* unnamedOld = manager.CreateMemArchive(u"", u"");
    IDataArchive* unnamedNew = manager.CreateMemArchive(u"", u"");
    IDataArchive* named = manager.CreateMemArchive(u"pack", u"");
    unnamedOld->WriteResource(u"r", "old", 3, Md5Digest());
    unnamedNew->WriteResource(u"r", "new", 3, Md5Digest());
    EXPECT_EQ(Load(manager, u"r"), "new");
    named->WriteResource(u"r", "named", 5, Md5Digest());
    EXPECT_EQ(Load(manager, u"r"), "named");
    EXPECT_EQ(manager.FindArchive(u"PACK"), named);
    EXPECT_EQ(manager.FindArchive(u""), nullptr);
}

// The list after the pushes is old, new, OLD; each pop removes one entry, so the case-different
// "OLD" survives and, matched case-insensitively, makes "x.txt" load "old".
TEST_F(ResourceManagerTest, ShortNamesAreRetriedUnderSearchPathsNewestFirst) {
    IDataArchive* archive = manager.CreateMemArchive(u"", u"");
    archive->WriteResource(u"old\\x.txt", "old", 3, Md5Digest());
    archive->WriteResource(u"new\\x.txt", "new", 3, Md5Digest());
    manager.PushSearchPath(u"old");
    manager.PushSearchPath(u"new");
    EXPECT_EQ(Load(manager, u"x.txt"), "new");
    manager.PushSearchPath(u"OLD");
    manager.PopSearchPath(u"new");
    manager.PopSearchPath(u"old");
    ASSERT_EQ(manager.GetSearchPathCount(), 1u);
    EXPECT_EQ(Load(manager, u"x.txt"), "old");
    // An index past the end gives an empty string rather than failing.
    EXPECT_EQ(std::u16string(manager.GetSearchPath(5).Text()), u"");
    // A name with a folder part is not retried.
    EXPECT_EQ(Load(manager, u"sub\\x.txt"), "<missing>");
}

// A disabled manifest leaves short names to the search paths; enabled, its listed entries resolve
// file names case-insensitively and unlisted ones are not found.
TEST_F(ResourceManagerTest, TheEnginesManifestResolvesShortNamesWhileItLives) {
    IDataArchive* archive = manager.CreateMemArchive(u"", u"");
    ASSERT_TRUE(archive->WriteResource(u"art\\sky.png", "sky", 3, Md5Digest()));
    ASSERT_TRUE(archive->WriteResource(u"ui\\sky.png", "other", 5, Md5Digest()));
    manager.PushSearchPath(u"ui");
    {
        ResourceManifest manifest;
        ResourceManifest second;  // one per engine: the first made is the one registered
        ASSERT_EQ(EngineContext::Get().nameResolver.load(), &manifest);
        // Off, the search paths still decide.
        EXPECT_EQ(Load(manager, u"sky.png"), "other");

        // From here the manifest's entry outranks the "ui" search path pushed above.
        manifest.SetEnabled(true);
        ASSERT_TRUE(manifest.AddEntry(u"art\\sky.png", 3, -1, Md5Digest(), u""));
        EXPECT_EQ(Load(manager, u"SKY.png"), "sky");
        EXPECT_TRUE(manager.HasResource(u"sky.png"));
        EXPECT_FALSE(manager.HasResource(u"unlisted.png"));

        // A resource made in memory is found by its file name while it exists; one that shares
        // a listed file name neither takes that name over nor takes it away when deleted.
        ASSERT_TRUE(archive->WriteResource(u"made\\note.txt", "note", 4, Md5Digest()));
        // This one shares the listed file name "sky.png", which must keep pointing at art\sky.png.
        ASSERT_TRUE(archive->WriteResource(u"made\\sky.png", "made", 4, Md5Digest()));
        EXPECT_EQ(Load(manager, u"note.txt"), "note");
        ASSERT_TRUE(archive->DeleteResource(u"made\\note.txt"));
        ASSERT_TRUE(archive->DeleteResource(u"made\\sky.png"));
        EXPECT_FALSE(manager.HasResource(u"note.txt"));
        EXPECT_EQ(Load(manager, u"sky.png"), "sky");
    }
    // Gone with the manifest: the registration is cleared, the search paths decide again.
    EXPECT_EQ(EngineContext::Get().nameResolver.load(), nullptr);
    // The manifest's destructor cleared the registration, so "sky.png" resolves through the "ui"
    // search path again.
    EXPECT_EQ(Load(manager, u"sky.png"), "other");
    manager.ClearSearchPaths();
}

// Parses manifest text through a reader attached over the caller's string, which must outlive the
// parse; returns LoadText's result.
bool LoadManifestText(ResourceManifest& manifest, const std::string& text) {
    StringReader reader;
    reader.Attach(text.data(), _dword(text.size()), true);
    return manifest.LoadText(reader);
}

// The file-name index through the manifest's changes: loads before enabling, loads and clears
// while memory resources exist, "/" in listed names, and memory resources sharing file names
// with each other or with a listed entry.
TEST_F(ResourceManagerTest, ManifestFileNamesFollowLoadsAndMemoryResources) {
    IDataArchive* archive = manager.CreateMemArchive(u"", u"");
    ASSERT_TRUE(archive->WriteResource(u"art\\sky.png", "sky", 3, Md5Digest()));
    ASSERT_TRUE(archive->WriteResource(u"art\\tree.png", "tree", 4, Md5Digest()));
    ResourceManifest manifest;
    ASSERT_EQ(EngineContext::Get().nameResolver.load(), &manifest);
    // Made while the manifest is off, loaded before it is turned on.
    ASSERT_TRUE(archive->WriteResource(u"made\\note.txt", "note", 4, Md5Digest()));
    // The manifest is still off here, yet note.txt, made before the load, is found by file name
    // once it is enabled.
    ASSERT_TRUE(LoadManifestText(manifest, "art|[]\r\nsky.png|0|3\r\n"));
    manifest.SetEnabled(true);
    EXPECT_EQ(Load(manager, u"sky.png"), "sky");
    EXPECT_EQ(Load(manager, u"note.txt"), "note");
    // Loading another manifest or clearing it keeps what memory holds.
    ASSERT_TRUE(LoadManifestText(manifest, "art|[]\r\nsky.png|0|3\r\n"));
    // Clear drops listed entries, so "sky.png" is no longer resolved even though art\sky.png still
    // exists, while the memory resource note.txt keeps its file name.
    manifest.Clear();
    EXPECT_EQ(Load(manager, u"note.txt"), "note");
    EXPECT_EQ(Load(manager, u"sky.png"), "<missing>");
    // A "/" in a listed name resolves like "\\", and the lookup ignores case ("Tree.png").
    ASSERT_TRUE(manifest.AddEntry(u"art/tree.png", 4, -1, Md5Digest(), u""));
    EXPECT_EQ(Load(manager, u"Tree.png"), "tree");

    // A listed entry outranks a memory resource of the same file name made before it, and
    // keeps its file name when that resource goes.
    ASSERT_TRUE(archive->WriteResource(u"made\\sky.png", "made", 4, Md5Digest()));
    // Listed after the memory resource of the same file name, yet it wins, and it still resolves
    // after that resource is deleted.
    ASSERT_TRUE(manifest.AddEntry(u"art\\sky.png", 3, -1, Md5Digest(), u""));
    EXPECT_EQ(Load(manager, u"sky.png"), "sky");
    ASSERT_TRUE(archive->DeleteResource(u"made\\sky.png"));
    EXPECT_EQ(Load(manager, u"sky.png"), "sky");
    // Two memory resources of one file name: the other one is found when the first goes; a
    // rewritten one goes with its one deletion.
    ASSERT_TRUE(archive->WriteResource(u"other\\note.txt", "other", 5, Md5Digest()));
    // Rewriting made\note.txt adds no second index entry: one deletion removes it, and
    // other\note.txt is then the one found.
    ASSERT_TRUE(archive->WriteResource(u"made\\note.txt", "note2", 5, Md5Digest()));
    ASSERT_TRUE(archive->DeleteResource(u"made\\note.txt"));
    EXPECT_EQ(Load(manager, u"note.txt"), "other");
    ASSERT_TRUE(archive->DeleteResource(u"other\\note.txt"));
    EXPECT_FALSE(manager.HasResource(u"note.txt"));
}

// WriteLooseResource lands as a file under the disk archive's folder and skips the hash archive,
// while plain WriteResource puts h.txt in the hash archive.
TEST_F(ResourceManagerTest, LooseWritesNeverGoIntoHashArchives) {
    IDataArchive* disk = manager.CreateDiskArchive(u"", folder.At(u"loose"));
    IDataArchive* hash = manager.CreateHashArchive(u"", folder.At(u"game.qod"), 16);
    ASSERT_NE(disk, nullptr);
    ASSERT_NE(hash, nullptr);
    ASSERT_TRUE(manager.WriteLooseResource(u"w.txt", "loose", 5, Md5Digest()));
    EXPECT_EQ(folder.Get(u"loose\\w.txt"), "loose");
    EXPECT_FALSE(hash->HasResource(u"w.txt"));
    ASSERT_TRUE(manager.WriteResource(u"h.txt", "hash", 4, Md5Digest()));
    EXPECT_TRUE(hash->HasResource(u"h.txt"));
}

// A failed load with two pushed loads traces the stack by index, outer first; ResetFailureTotal
// leaves the total at 2 while the stack is non-empty and only clears it once both loads are
// popped.
TEST_F(ResourceManagerTest, LoadFailureShowsTheLoadStack) {
    manager.CreateMemArchive(u"", u"");
    manager.PushLoad(u"outer.lua");
    manager.PushLoad(u"inner.lua");
    EXPECT_EQ(Load(manager, u"gone.txt"), "<missing>");
    EXPECT_NE(log.trace.find(u"[RM] Load Stack : [0] outer.lua"), std::u16string::npos) << Narrow(log.trace);
    EXPECT_NE(log.trace.find(u"[RM] +----------- [1] inner.lua"), std::u16string::npos);
    EXPECT_EQ(manager.GetFailureTotal(), 2);
    manager.ResetFailureTotal();
    EXPECT_EQ(manager.GetFailureTotal(), 2);
    manager.PopLoad();
    manager.PopLoad();
    manager.ResetFailureTotal();
    EXPECT_EQ(manager.GetFailureTotal(), 0);
}

// model.bin itself is absent; the call still succeeds from model.bin.info, names the extra buffer
// "info\\model.bin" without the suffix, and traces no failure. The log is cleared first so only
// this call's lines count.
TEST_F(ResourceManagerTest, InfoResourceStandsInForAMissingOne) {
    manager.CreateMemArchive(u"", u"");
    IDataArchive* archive = manager.CreateMemArchive(u"info", u"");
    archive->WriteResource(u"model.bin.info", "described", 9, Md5Digest());
    ByteBuffer buffer, extra;
    log.Clear();
    ASSERT_TRUE(manager.LoadResourceWithInfo(u"model.bin", buffer, extra, false));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(extra.data), extra.size), "described");
    EXPECT_EQ(std::u16string(extra.name.Text()), u"info\\model.bin");
    EXPECT_EQ(log.trace.find(u"Load resource failed"), std::u16string::npos);
}

// A missing hash file mounts nothing and logs an error; a created archive traces " => game"; a
// hash archive file is refused as a chunk archive.
TEST_F(ResourceManagerTest, MountMessagesNameThePathAndTheArchive) {
    EXPECT_EQ(manager.OpenHashArchive(u"game", folder.At(u"none.qod"), true, 0, 0, 0), nullptr);
    EXPECT_NE(log.error.find(u"[RM] Open hash archive failed : "), std::u16string::npos);
    EXPECT_EQ(manager.GetArchiveCount(), 0u);
    ASSERT_NE(manager.CreateHashArchive(u"game", folder.At(u"g.qod"), 4), nullptr);
    EXPECT_NE(log.trace.find(u" => game"), std::u16string::npos);
    EXPECT_EQ(manager.OpenChunkArchive(u"c", folder.At(u"g.qod"), true, 0, 0), nullptr);
}

// Copying overwrites the same-named "stale" resource with the source's bytes and checksum and
// keeps resources only the target holds; the load spells the name through "installed\\..", which
// must normalize to a.bin.
TEST_F(ResourceManagerTest, ArchiveContentsMergeIntoAHashArchive) {
    IDataArchive* pack = manager.CreateHashArchive(u"pack", folder.At(u"pack.qod"), 8);
    IDataArchive* installed = manager.CreateHashArchive(u"installed", folder.At(u"game.qod"), 8);
    std::string a(50, 'a');
    pack->WriteResource(u"a.bin", a.data(), 50, ComputeMd5(a.data(), 50));
    installed->WriteResource(u"a.bin", "stale", 5, Md5Digest());
    installed->WriteResource(u"keep.bin", "keep", 4, Md5Digest());
    ASSERT_TRUE(manager.CopyArchiveContents(pack, installed));
    EXPECT_EQ(Load(manager, u"installed\\..\\a.bin"), a);
    _dword length;
    Md5Digest checksum;
    ASSERT_TRUE(installed->GetResourceInfo(u"a.bin", length, checksum));
    EXPECT_TRUE(checksum == ComputeMd5(a.data(), 50));
    EXPECT_TRUE(installed->HasResource(u"keep.bin"));
}

// AddRef returns the same pointer; Release clears the caller's pointer and returns true only for
// the last reference. The second manager opened no streams yet reports one leak, so the count
// spans all managers; after the last release a new manager reports none.
TEST_F(ResourceManagerTest, StreamsAreCountedAndLeaksReported) {
    ByteBuffer bytes;
    bytes.Append("abc", 3);
    IDataStream* stream = manager.CreateMemStream(u"m", bytes, Md5Digest());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(manager.AddRef(stream), stream);
    IDataStream* second = stream;
    EXPECT_FALSE(manager.Release(second));
    EXPECT_EQ(second, nullptr);
    {
        LogCapture inner;
        ResourceManager* other = new ResourceManager();
        delete other;
        std::u16string rule(76, u'-');
        EXPECT_NE(inner.trace.find(rule + u"\n[RD] Caution! DataStream leaks : 1\n" + rule), std::u16string::npos)
            << Narrow(inner.trace);
        EXPECT_NE(inner.error.find(u"[RD] Caution! DataStream leaks : 1"), std::u16string::npos);
    }
    EXPECT_TRUE(manager.Release(stream));
    EXPECT_EQ(stream, nullptr);
    IDataStream* none = nullptr;
    EXPECT_FALSE(manager.Release(none));
    LogCapture last;
    delete new ResourceManager();
    EXPECT_NE(last.trace.find(u"[RD] Congratulations! No data stream leaks!"), std::u16string::npos);
}

} // namespace

namespace {

// The archives are closed by the end of the scope before merging; game.qod was made with 2 slots
// and already holds a and z, yet after the merge it holds 4 resources: a from the pack, b, c and
// its own z. The merge leaves no archive mounted.
TEST_F(ResourceManagerTest, PackFileMergesIntoAFullInstalledArchive) {
    {
        CriticalSection lock;
        HashArchive pack(&lock, u""), installed(&lock, u"");
        ASSERT_TRUE(pack.Create(folder.At(u"pack.qod"), 4));
        ASSERT_TRUE(installed.Create(folder.At(u"game.qod"), 2));
        for (const char16_t* name : {u"a", u"b", u"c"})
            ASSERT_TRUE(pack.WriteResource(name, "pack", 4, Md5Digest()));
        ASSERT_TRUE(installed.WriteResource(u"a", "old", 3, Md5Digest()));
        ASSERT_TRUE(installed.WriteResource(u"z", "own", 3, Md5Digest()));
    }
    ASSERT_TRUE(MergeHashArchiveFile(manager, folder.At(u"pack.qod"), folder.At(u"game.qod")));
    EXPECT_EQ(manager.GetArchiveCount(), 0u);
    IDataArchive* merged = manager.OpenHashArchive(u"", folder.At(u"game.qod"), false, 0, 0, 0);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->Enumerate(nullptr, nullptr, nullptr), 4);
    EXPECT_EQ(Load(manager, u"a"), "pack");
    EXPECT_EQ(Load(manager, u"z"), "own");
    EXPECT_FALSE(MergeHashArchiveFile(manager, folder.At(u"none.qod"), folder.At(u"game.qod")));
}

} // namespace

namespace {

// With the only slot taken, writing, copying or moving to "b" fails, and the failed move must not
// delete "a".
TEST_F(ResourceManagerTest, FailedWritesAreReportedAndNeverCostTheSource) {
    // One slot, taken: nothing more fits.
    IDataArchive* full = manager.CreateHashArchive(u"", folder.At(u"full.qod"), 1);
    ASSERT_NE(full, nullptr);
    ASSERT_TRUE(manager.WriteResource(u"a", "kept", 4, Md5Digest()));
    EXPECT_FALSE(manager.WriteResource(u"b", "new", 3, Md5Digest()));
    EXPECT_FALSE(manager.CopyResource(u"a", u"b"));
    EXPECT_FALSE(manager.MoveResource(u"a", u"b"));
    EXPECT_EQ(Load(manager, u"a"), "kept");
    EXPECT_EQ(Load(manager, u"b"), "<missing>");
}

// Each spelling differs only in case, separator, "." or "..", so it names the same resource; the
// move succeeds and keeps it. Moving a missing resource onto itself fails.
TEST_F(ResourceManagerTest, MovingAResourceOntoItselfKeepsIt) {
    manager.CreateMemArchive(u"", u"");
    ASSERT_TRUE(manager.WriteResource(u"res\\a.txt", "a", 1, Md5Digest()));
    for (const char16_t* spelling : {u"res\\a.txt", u"RES/A.TXT", u"res\\.\\a.txt", u"res\\sub\\..\\a.txt"}) {
        SCOPED_TRACE(Narrow(spelling));
        EXPECT_TRUE(manager.MoveResource(u"res\\a.txt", spelling));
        EXPECT_EQ(Load(manager, u"res\\a.txt"), "a");
    }
    EXPECT_FALSE(manager.MoveResource(u"res\\gone.txt", u"RES\\GONE.TXT"));
}

// Names that climb out of the disk archive's root are refused on copy, write and open, even
// "..\\root\\ok.txt", which would land back inside; the copy reports false yet stores ok.txt.
TEST_F(ResourceManagerTest, NoStoredNameLeavesADiskArchive) {
    IDataArchive* disk = manager.CreateDiskArchive(u"", folder.At(u"root"));
    IDataArchive* zip = manager.CreateMemArchive(u"zip", u"");
    ASSERT_NE(disk, nullptr);
    for (const char16_t* name : {u"../x1", u"..\\..\\x2", u"a\\..\\..\\x3", u"ok.txt"})
        ASSERT_TRUE(zip->WriteResource(name, "z", 1, Md5Digest()));
    EXPECT_FALSE(manager.CopyArchiveContents(zip, disk));
    EXPECT_EQ(folder.Get(u"root\\ok.txt"), "z");
    EXPECT_EQ(folder.Get(u"x1"), "<missing>");
    EXPECT_EQ(folder.Get(u"x3"), "<missing>");
    EXPECT_EQ(folder.Get(u"..\\x2"), "<missing>");
    EXPECT_FALSE(disk->WriteResource(u"..\\x4", "z", 1, Md5Digest()));
    EXPECT_EQ(folder.Get(u"x4"), "<missing>");
    EXPECT_EQ(disk->OpenStream(u"..\\root\\ok.txt"), nullptr);
    // Removes any x2 written one level above the scratch folder, which the folder itself does not
    // cover.
    FileSystem::DeleteFile(folder.At(u"..\\x2"));
}

// After unmounting, the open stream's reads and writes return false, and it can still be released
// as the last reference.
TEST_F(ResourceManagerTest, UnmountingWithAStreamOpenLeavesTheStreamFailingSafely) {
    IDataArchive* archive = manager.CreateHashArchive(u"", folder.At(u"game.qod"), 4);
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(manager.WriteResource(u"a", "abcd", 4, Md5Digest()));
    IDataStream* stream = manager.OpenStream(u"a");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(manager.UnmountArchive(archive));
    char bytes[4];
    EXPECT_FALSE(stream->Read(bytes, 4, 0));
    EXPECT_FALSE(stream->Write("wxyz", 4, 0));
    EXPECT_TRUE(manager.Release(stream));
}

// Two threads load one resource while a third replaces it and writes another: every load
// sees a whole version of it. Run for a bounded time; the faults show as reads of another
// resource's bytes or, under the address checker, as use after free.
struct LoadRace {
    // Shared by the test thread and both readers: stop ends the readers, bad counts partial or
    // foreign loads, loads counts every attempt.
    IResourceManager* manager;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> loads{0};
};

// A load counts as bad if it fails, is shorter than 64 bytes or holds any byte other than 'a';
// every version written is 64 to 160 'a's, so a 'b' means another resource's bytes leaked in.
_dword LoadLoop(void* parameter) {
    LoadRace& race = *static_cast<LoadRace*>(parameter);
    while (!race.stop.load()) {
        ByteBuffer buffer;
        bool ok = race.manager->LoadResource(u"res\\a", buffer, false);
        std::string bytes = ok ? std::string(reinterpret_cast<const char*>(buffer.data), buffer.size) : "";
        if (bytes.size() < 64 || bytes.find_first_not_of('a') != std::string::npos)
            race.bad++;
        race.loads++;
    }
    return 0;
}

// Runs once on a memory archive and once on a hash archive of 64 slots, each in its own manager.
TEST_F(ResourceManagerTest, LoadsDuringReplacesSeeWholeVersions) {
    const char* kinds[] = {"memory", "hash"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        ResourceManager own;
        if (kind[0] == 'm')
            ASSERT_NE(own.CreateMemArchive(u"", u""), nullptr);
        else
            ASSERT_NE(own.CreateHashArchive(u"", folder.At(u"race.qod"), 64), nullptr);
        std::string a(100, 'a');
        ASSERT_TRUE(own.WriteResource(u"res\\a", a.data(), _dword(a.size()), Md5Digest()));
        LoadRace race;
        race.manager = &own;
        Thread readers[2];
        for (Thread& reader : readers)
            ASSERT_TRUE(reader.Create(&LoadLoop, &race, false));
        _qword start = PerformanceCounter();
        auto elapsed = [start]() { return ElapsedMilliseconds(start, PerformanceCounter()); };
        // Writes for at least 400 ms, and past that until the readers have made 20 loads, giving
        // up at 10 s.
        for (int round = 0; elapsed() < 400 || (race.loads.load() < 20 && elapsed() < 10000); round++) {
            // Lengths change every round (round 0 gives 64 bytes, round 96 gives 160), so a load
            // that mixes two versions or two resources shows as wrong bytes.
            std::string replaced(size_t(64 + round % 97), 'a');
            std::string other(size_t(64 + round % 89), 'b');
            ASSERT_TRUE(own.WriteResource(u"res\\a", replaced.data(), _dword(replaced.size()), Md5Digest()));
            ASSERT_TRUE(own.WriteResource(u"res\\b", other.data(), _dword(other.size()), Md5Digest()));
        }
        race.stop = true;
        for (Thread& reader : readers)
            EXPECT_TRUE(reader.Wait(10000));
        EXPECT_EQ(race.bad.load(), 0) << "of " << race.loads.load() << " loads";
        // Unmounts before the manager leaves scope, after both readers have stopped.
        own.UnmountAll();
    }
}

} // namespace

