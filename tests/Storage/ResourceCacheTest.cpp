/*
 * Tests of ResourceCache, which keeps a pointer-sized value per resource type and name. Names that
 * differ only in case, in slash direction or by "." segments share one entry. The cache can be
 * switched off, counts lookups and hits for its hit rate, and refuses types outside its table
 * range. Given a ResourceManager, it resolves bare names through the search paths or, when the
 * manifest is on, through the manifest's short names.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "Storage/ResourceCache.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"
#include "Support/LogCapture.h"

using namespace Volux;
using VoluxTest::LogCapture;

TEST(ResourceCacheTest, KeepsPointerSizedValuesPerTypeUnderNormalisedNames) {
    ResourceCache cache(nullptr);
    // A value above 32 bits must come back whole on 64-bit builds.
    uintptr_t big = uintptr_t(~uintptr_t(0)) - 5;
    cache.Put(3, u"Art/Hero.PNG", big);
    // This name normalises to the same one as above, but type 4 keeps its own table.
    cache.Put(4, u"art\\hero.png", 7);
    EXPECT_EQ(cache.Find(3, u"art\\.\\hero.png"), big);
    EXPECT_EQ(cache.Find(4, u"ART/HERO.png"), 7u);
    EXPECT_EQ(cache.Find(5, u"art\\hero.png"), 0u);
    EXPECT_EQ(cache.GetCount(), 2u);
    // Writing an existing name replaces its value and leaves the count unchanged.
    cache.Put(4, u"art/hero.png", 8);
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_EQ(cache.Find(4, u"art\\hero.png"), 8u);
    EXPECT_TRUE(cache.Remove(4, u"ART\\hero.png"));
    EXPECT_FALSE(cache.Remove(4, u"art\\hero.png"));
    EXPECT_EQ(cache.GetCount(), 1u);
}

// While off, Put stores nothing and Find neither returns nor counts, so the hit rate stays 0.
// Remove still works, so the entry stored before can be cleared.
TEST(ResourceCacheTest, DisabledStoresNothingAndCountsNoLookup) {
    ResourceCache cache(nullptr);
    cache.Put(0, u"a", 1);
    cache.SetEnabled(false);
    cache.Put(0, u"b", 2);
    EXPECT_EQ(cache.Find(0, u"a"), 0u);
    EXPECT_EQ(cache.GetHitRate(), 0.0f);
    // Remove works while off.
    EXPECT_TRUE(cache.Remove(0, u"a"));
    cache.SetEnabled(true);
    EXPECT_EQ(cache.Find(0, u"b"), 0u);
    EXPECT_EQ(cache.GetCount(), 0u);
}

TEST(ResourceCacheTest, HitRateCountsLookupsAndHits) {
    ResourceCache cache(nullptr);
    cache.Put(1, u"x", 1);
    for (const char16_t* name : {u"x", u"x", u"y", u"x"})
        cache.Find(1, name);
    // Three of the four lookups hit, which gives 0.75.
    EXPECT_FLOAT_EQ(cache.GetHitRate(), 0.75f);
}

TEST(ResourceCacheTest, TypeOutOfRangeIsRefusedWithoutTouchingATable) {
    LogCapture log;
    ResourceCache cache(nullptr);
    // Type 16 and everything above it are refused and logged.
    for (_dword type : {16u, 17u, 0xFFFFFFFFu}) {
        cache.Put(type, u"a", 1);
        EXPECT_EQ(cache.Find(type, u"a"), 0u);
        EXPECT_FALSE(cache.Remove(type, u"a"));
    }
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_NE(log.trace.find(u"out of range"), std::u16string::npos);
}

TEST(ResourceCacheTest, BareNameResolvesThroughSearchPathsOrManifest) {
    ResourceManager manager;
    manager.PushSearchPath(u"ui");
    manager.PushSearchPath(u"maps");
    ResourceCache cache(&manager);
    cache.Put(2, u"ui\\button.png", 10);
    cache.Put(2, u"maps\\start.map", 20);
    EXPECT_EQ(cache.Find(2, u"button.png"), 10u);
    EXPECT_EQ(cache.Find(2, u"start.map"), 20u);
    // A name with a folder part is taken as written.
    EXPECT_EQ(cache.Find(2, u"other\\button.png"), 0u);

    ResourceManifest manifest;
    manifest.SetEnabled(true);
    ASSERT_TRUE(manifest.AddEntry(u"deep\\art\\sky.png", 4, -1, Md5Digest(), u""));
    ResourceCache resolved(&manager);
    resolved.Put(2, u"deep\\art\\sky.png", 30);
    resolved.Put(2, u"ui\\button.png", 10);
    EXPECT_EQ(resolved.Find(2, u"SKY.png"), 30u);
    // With the manifest on, its short names decide: search paths are not walked.
    EXPECT_EQ(resolved.Find(2, u"button.png"), 0u);
    manager.ClearSearchPaths();
}
