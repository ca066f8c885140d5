// The resource cache: per resource type, the object already made from a resource name, so a
// second request for the name returns that object instead of loading again. Values are the
// callers' opaque handles (pointer-sized). Names are normalised as paths; a bare file name
// is also resolved through the manifest's short names or the resource manager's search
// paths, as the resource manager itself resolves it.
#pragma once

#include <cstdint>

#include "Common/Hash.h"
#include "Common/WString.h"

namespace Volux {

class IResourceManager;

class IResourceCache {
public:
    virtual ~IResourceCache() = default;                                               // 0
    virtual bool IsEnabled() const = 0;                                                // 1
    virtual void SetEnabled(bool enabled) = 0;                                         // 2
    virtual uintptr_t Find(_dword restype, const char16_t* name) = 0;                  // 3
    virtual void Put(_dword restype, const char16_t* name, uintptr_t value) = 0;       // 4
    virtual bool Remove(_dword restype, const char16_t* name) = 0;                     // 5
    virtual _dword GetCount() const = 0;                                               // 6
    virtual float GetHitRate() const = 0;                                              // 7
};

class ResourceCache : public IResourceCache {
public:
    static constexpr _dword _MAX_RESCACHE = 16;

    // The manager is not owned and may be null (no search-path resolution). Short names go
    // through the manifest registered as the engine's name resolver, when it is enabled. The
    // first cache made is the engine's, until it goes.
    explicit ResourceCache(IResourceManager* manager);
    ~ResourceCache() override;
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    bool IsEnabled() const override { return mEnabled; }
    void SetEnabled(bool enabled) override { mEnabled = enabled; }
    // 0 when nothing is stored (or the cache is off, which counts no lookup).
    uintptr_t Find(_dword restype, const char16_t* name) override;
    void Put(_dword restype, const char16_t* name, uintptr_t value) override;
    // Works whether the cache is on or off.
    bool Remove(_dword restype, const char16_t* name) override;
    _dword GetCount() const override;
    float GetHitRate() const override;

private:
    using Table = Hash<WString, uintptr_t>;
    bool CheckType(_dword restype) const;
    const uintptr_t* Lookup(_dword restype, const char16_t* name) const;

    IResourceManager* mManager;
    bool mEnabled = true;
    _dword mLookups = 0;
    _dword mHits = 0;
    Table* mTables[_MAX_RESCACHE] = {};  // made on first Put
};

} // namespace Volux
