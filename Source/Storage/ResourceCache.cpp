/*
 * Caches one uintptr_t value per resource name in a separate hash table for each resource type,
 * creating a table on its first Put and keying it by the lower-cased path. The first cache
 * constructed registers itself in the engine context, and it unregisters itself only if it is
 * still the registered one. When Find misses on a bare name without separators, it retries with
 * the manifest's resolution of the short name, or otherwise with each search path of the resource
 * manager. Lookup and hit counters give the hit rate. While the cache is disabled, Find returns 0
 * and Put stores nothing.
 */
#include "Storage/ResourceCache.h"

#include <new>

#include "Common/EngineContext.h"
#include "Common/Log.h"
#include "Storage/ResourceManager.h"
#include "Storage/ResourceManifest.h"

namespace Volux {

ResourceCache::ResourceCache(IResourceManager* manager) : mManager(manager) {
    EngineContext& context = EngineContext::Get();
    IResourceCache* none = nullptr;
    context.resourceCache.compare_exchange_strong(none, this);
}

ResourceCache::~ResourceCache() {
    EngineContext& context = EngineContext::Get();
    IResourceCache* self = this;
    context.resourceCache.compare_exchange_strong(self, nullptr);
    for (Table*& table : mTables) {
        delete table;
        table = nullptr;
    }
}

// restype indexes mTables directly, so every public entry point checks it before touching a table.
bool ResourceCache::CheckType(_dword restype) const {
    if (restype < _MAX_RESCACHE)
        return true;
    PrintLine(u"[RM] Resource cache : type %u out of range", restype);
    return false;
}

const uintptr_t* ResourceCache::Lookup(_dword restype, const char16_t* name) const {
    const Table* table = mTables[restype];
    if (table == nullptr)
        return nullptr;
    return table->Find(Path::LowerPath(name));
}

// Returns 0 on a miss, so callers treat 0 as "not cached".
uintptr_t ResourceCache::Find(_dword restype, const char16_t* name) {
    if (!mEnabled || !CheckType(restype))
        return 0;
    mLookups++;
    const uintptr_t* value = Lookup(restype, name);
    // With search paths "a" then "b", a miss on "icon.png" tries "b/icon.png" first, then
    // "a/icon.png".
    if (value == nullptr && !Path::ContainsSeparator(name)) {
        if (const ResourceManifest* manifest = ResourceManifest::ActiveResolver()) {
            WString full = manifest->ResolveShortName(name);
            if (!full.IsEmpty())
                value = Lookup(restype, full);
        } else if (mManager != nullptr) {
            // The last pushed search path wins, as in the resource manager.
            for (_dword i = mManager->GetSearchPathCount(); i > 0 && value == nullptr; i--)
                value = Lookup(restype, Path::JoinPath(mManager->GetSearchPath(i - 1), name));
        }
    }
    if (value == nullptr)
        return 0;
    mHits++;
    return *value;
}

// A repeated name overwrites the slot. If a table cannot be allocated, the failure is logged and
// the value is dropped.
void ResourceCache::Put(_dword restype, const char16_t* name, uintptr_t value) {
    if (!mEnabled || !CheckType(restype))
        return;
    Table*& table = mTables[restype];
    if (table == nullptr) {
        table = new (std::nothrow) Table(397);
        if (table == nullptr) {
            PrintLine(u"[KL] Out of memory : resource cache table");
            return;
        }
    }
    uintptr_t* slot = table->Insert(Path::LowerPath(name));
    if (slot != nullptr)
        *slot = value;
}

bool ResourceCache::Remove(_dword restype, const char16_t* name) {
    if (!CheckType(restype) || mTables[restype] == nullptr)
        return false;
    return mTables[restype]->Remove(Path::LowerPath(name));
}

_dword ResourceCache::GetCount() const {
    _dword count = 0;
    for (const Table* table : mTables)
        if (table != nullptr)
            count += table->Count();
    return count;
}

// For example, 3 hits in 4 lookups give 0.75; with no lookups the rate is 0.
float ResourceCache::GetHitRate() const {
    return mLookups == 0 ? 0.0f : float(mHits) / float(mLookups);
}

} // namespace Volux
