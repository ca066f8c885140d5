/*
 * Fills a scratch folder with cache files and look-alike decoys, then checks which ones CleanCache
 * deletes and how many names CacheFiles lists for a resource name. The fixture captures the log
 * through LogCapture. Remaining returns what survives, sorted, so it can be compared directly with
 * the expected decoy list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Support/LogCapture.h"
#include "Support/ScratchFolder.h"
#include "launcher/CacheCleaning.h"

namespace Volux {
namespace {

using VoluxTest::Narrow;

// Walks the folder including its subfolders, which show up as relative paths such as sub\star.qod,
// and sorts the result so the walk order does not matter.
std::vector<std::string> Remaining(const VoluxTest::ScratchFolder& folder) {
    std::vector<std::string> names;
    FileSystem::Walk(
        folder.path, true,
        [](const char16_t* name, void* context, void*) {
            static_cast<std::vector<std::string>*>(context)->push_back(Narrow(std::u16string(name)));
        },
        &names, nullptr);
    std::sort(names.begin(), names.end());
    return names;
}

class CacheCleaningTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.IsReady());
        const char16_t* const files[] = {
            // the four groups
            u"volux3d.lod", u"volux3d.qob", u"@volux3d.qob", u"voluxmclient.tmp", u"voluxnotifier.exe",
            u"voluxsetup.exe", u"loading.swf", u"star.qob", u"@star.qob", u"star.qoc", u"star.qod", u"star.shr",
            u"STAR2.QOD", u"star-old.qodx", u"starmap.LOD", u"star.xqodz",
            // decoys: other games, look-alike names, kept files, subfolders
            u"moon.qod", u"moon.lod", u"mystar.qod", u"star.qob.bak", u"star.txt", u"star", u"volux3d.lod.old",
            u"starfall.exe", u"install.inf", u"sub\\star.qod", u"sub\\volux3d.qob"};
        for (const char16_t* file : files)
            ASSERT_TRUE(folder.Put(file, "x")) << Narrow(std::u16string(file));
        // Read-only files go too.
        ASSERT_TRUE(FileSystem::SetReadOnly(folder.At(u"star.qod"), true));
        ASSERT_TRUE(FileSystem::SetReadOnly(folder.At(u"volux3d.qob"), true));
    }
    // Clears the read-only flags whether or not the files are still there; the results are ignored
    // because a deleted file has no flag to clear.
    void TearDown() override {
        FileSystem::SetReadOnly(folder.At(u"star.qod"), false);
        FileSystem::SetReadOnly(folder.At(u"volux3d.qob"), false);
    }

    VoluxTest::LogCapture log;
    VoluxTest::ScratchFolder folder;
    // Kept in sorted order, since it is compared directly with the sorted output of Remaining.
    const std::vector<std::string> decoys = {"install.inf", "moon.lod",  "moon.qod",  "mystar.qod",
                                             "star",        "star.qob.bak", "star.txt", "starfall.exe",
                                             "sub\\star.qod", "sub\\volux3d.qob", "volux3d.lod.old"};
};

TEST_F(CacheCleaningTest, TheFourGroupsGoAndTheDecoysStay) {
    // 16 is the seven fixed names plus the nine star files. The star names match in any case
    // (STAR2.QOD, starmap.LOD), and the two read-only files are among those removed.
    EXPECT_EQ(CleanCache(folder.path, u"star", false), 16);
    EXPECT_EQ(Remaining(folder), decoys);
}

TEST_F(CacheCleaningTest, ASetLoaderFileKeepsTheLoaderLibrary) {
    CleanCache(folder.path, u"star", true);
    std::vector<std::string> kept = decoys;
    // With the third argument true, volux3d.lod is spared and stays beside the decoys.
    kept.push_back("volux3d.lod");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Remaining(folder), kept);
}

TEST_F(CacheCleaningTest, ResourceNamesThatAreNoFileNamesAddNothing) {
    // Only the fixed names go: no prefix matches other games' archives, no name leaves the folder.
    for (const char16_t* resName : {u"", u"..\\star", u"sub\\star", u"*", u"st*", u"?tar", u"...", u"C:star"}) {
        Array<WString> files = CacheFiles(folder.path, resName, false);
        // 7 is the fixed-name group alone: a resource name that is not a plain file name adds no
        // file.
        EXPECT_EQ(files.Count(), 7u) << Narrow(std::u16string(resName));
    }
    // An empty folder path gives no files at all.
    EXPECT_EQ(CacheFiles(u"", u"star", false).Count(), 0u);
}

} // namespace
} // namespace Volux
