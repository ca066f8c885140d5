// The resource manifest: every resource a game may need, with its length, checksum, place in
// the downloadable chunk file and package. The downloader learns from it what to fetch and
// how to verify it; the resource manager resolves short names through it.
//
// Binary form (little-endian; strings UTF-16LE without terminator):
//   0  4  magic "QOC1"          entry record: 4 name length n (UTF-16 units; 0 ends the
//   4  4  entry count                         list), 2n name, 16 checksum, 4 length,
//   8  4  version                             4 offset (-1 = not in the chunk file),
//  12     entry records                       4 package length m, 2m package
// Names and packages keep at most 1023 units; longer ones are cut, but all their units are
// consumed so the next record is read from its own start.
//
// Text form, one record per line, fields separated by "|" ("*" stands for an empty first
// field; the first field is lower-cased when read):
//   <root>|$                      root text
//   v<version>|#                  version number ("*" as second field too)
//   <folder>|[]                   folder of the entries below
//   <file>|<checksum>|<length>[|<package>]            not in the chunk file
//   <file>|<checksum>|#<offset>|<length>[|<package>]  in the chunk file
//
// A load that meets a cut-off record, a negative length, an offset below -1 or a resource
// reaching past 2^31 - 1 in the chunk file fails as a whole and keeps the previous content.
#pragma once

#include "Common/Array.h"
#include "Common/ByteBuffer.h"
#include "Common/Hash.h"
#include "Common/Md5.h"
#include "Common/StringReader.h"
#include "Platform/Thread.h"
#include "Common/WString.h"
#include "Storage/NameKey.h"

namespace Volux {

// Called for each entry in load order; false stops the walk.
using ManifestEntryCallback = bool (*)(const char16_t* name, int length, int offset, const Md5Digest& checksum,
                                       const char16_t* package, void* arg1, void* arg2);

class IResourceManifest {
public:
    virtual ~IResourceManifest() = default;                                                       // 0
    virtual bool IsEnabled() const = 0;                                                           // 1
    virtual void SetEnabled(bool enabled) = 0;                                                    // 2
    virtual WStringPtr GetVersionText() const = 0;                                                // 3
    virtual void SetVersionText(const char16_t* text) = 0;                                        // 4
    virtual WStringPtr GetRootText() const = 0;                                                   // 5
    virtual void SetRootText(const char16_t* text) = 0;                                           // 6
    virtual int GetChunkSize() const = 0;                                                         // 7
    virtual bool LoadText(StringReader& reader) = 0;                                              // 8
    virtual bool LoadBinary(StringReader& reader) = 0;                                            // 9
    virtual bool LoadFromResource(const char16_t* name) = 0;                                      // 10
    virtual bool SaveText(const char16_t* path) = 0;                                              // 11
    virtual bool GetEntry(const char16_t* name, int& length, int& offset, Md5Digest& checksum,
                          WString& package) const = 0;                                            // 12
    virtual bool GetEntryLength(const char16_t* name, int& length) const = 0;                     // 13
    virtual bool HasEntry(const char16_t* name) const = 0;                                        // 14
    virtual void Clear() = 0;                                                                     // 15
    virtual _dword GetEntryCount() const = 0;                                                     // 16
    virtual _dword GetPackageCount() const = 0;                                                   // 17
    virtual WStringPtr GetPackage(_dword index) const = 0;                                        // 18
    virtual bool HasPackage(const char16_t* name) const = 0;                                      // 19
    virtual int EnumerateEntries(ManifestEntryCallback callback, void* arg1, void* arg2) const = 0;  // 20
};

class ResourceManifest : public IResourceManifest {
public:
    // Longest name or package a record keeps, in UTF-16 units.
    static constexpr _dword _MAX_NAME_UNITS = 1023;

    ResourceManifest();
    ~ResourceManifest() override;
    ResourceManifest(const ResourceManifest&) = delete;
    ResourceManifest& operator=(const ResourceManifest&) = delete;

    bool IsEnabled() const override { return AtomicRead(&mEnabled) != 0; }
    void SetEnabled(bool enabled) override { AtomicExchange(&mEnabled, enabled ? 1 : 0); }
    WStringPtr GetVersionText() const override { return mVersionText; }
    // Also takes the version number from the text when it is a decimal number, so a save
    // writes what was set.
    void SetVersionText(const char16_t* text) override;
    WStringPtr GetRootText() const override { return mContent->root; }
    void SetRootText(const char16_t* text) override { mContent->root = NonNull(text); }
    int GetChunkSize() const override { return mContent->chunkSize; }
    // Reads the text form, or the binary form when the bytes start with its magic.
    bool LoadText(StringReader& reader) override;
    bool LoadBinary(StringReader& reader) override;
    // Loads (and unpacks) the resource through the engine's resource manager.
    bool LoadFromResource(const char16_t* name) override;
    // Writes beside the file and moves the result over it, so a failed save keeps the old
    // file whole and a shorter manifest leaves no stale tail.
    bool SaveText(const char16_t* path) override;
    bool GetEntry(const char16_t* name, int& length, int& offset, Md5Digest& checksum,
                  WString& package) const override;
    bool GetEntryLength(const char16_t* name, int& length) const override;
    bool HasEntry(const char16_t* name) const override;
    void Clear() override;
    _dword GetEntryCount() const override { return mContent->entries.Count(); }
    _dword GetPackageCount() const override { return mContent->packages.Count(); }
    WStringPtr GetPackage(_dword index) const override;
    bool HasPackage(const char16_t* name) const override;
    int EnumerateEntries(ManifestEntryCallback callback, void* arg1, void* arg2) const override;

    // The full name a bare file name (the part after the last "\" or "/") resolves to: the first
    // listed entry of that file name, else the first resource made in memory under it; empty
    // when the manifest is not enabled or knows no such file name. The index is kept whether or
    // not the manifest is enabled, so enabling it later resolves at once.
    WString ResolveShortName(const char16_t* name) const;
    // The manifest registered as the engine's name resolver, when there is one and it is
    // enabled; null otherwise.
    static const ResourceManifest* ActiveResolver();
    // Resources made in memory are not listed: each one made adds its full name, each one gone
    // removes it again. They survive loads and clears of the listed entries, and never take a
    // file name over from a listed entry.
    void AddShortName(const char16_t* fullName);
    void RemoveShortName(const char16_t* fullName);
    // A listed resource deleted where it cannot be removed (a read-only folder): its file name
    // no longer leads to it.
    void DropListedShortName(const char16_t* fullName);
    int GetVersion() const { return mContent->version; }
    // Adds or replaces an entry. False (logged) for a length, offset or name the manifest
    // refuses to load.
    bool AddEntry(const char16_t* name, int length, int offset, const Md5Digest& checksum, const char16_t* package);
    // The two forms as bytes: the text form as UTF-16LE with a byte-order mark. False (logged)
    // when an entry cannot travel in that form (a name or package the form cannot carry).
    bool BuildText(ByteBuffer& out) const;
    bool BuildBinary(ByteBuffer& out) const;
    bool SaveBinary(const char16_t* path) const;

private:
    struct Entry {
        WString name;
        NameKey key;
        int length = 0;
        int offset = -1;
        Md5Digest checksum;
        WString package;
    };
    // Everything a load replaces; a load fills a new one and swaps it in only on success.
    struct Content {
        // A game's manifest lists tens of thousands of names; the chains stay short.
        Content() : index(4093), packageIndex(31) {}
        Array<Entry> entries;            // load order
        Hash<NameKey, _dword> index;     // key -> entries index
        Array<WString> packages;         // first-seen order
        Hash<WString, _dword> packageIndex;
        int version = 0;
        int chunkSize = 0;
        WString root;
    };

    static bool Add(Content& content, Entry& entry);
    static bool ParseBinary(const _byte* bytes, _dword length, Content& content);
    static bool ParseText(StringReader& reader, Content& content);
    bool Finish(Content* content, _qword start, bool binary);
    const Entry* Find(const char16_t* name) const;

    void IndexListedNames(const Content& content);

    volatile int mEnabled = 0;
    WString mVersionText;
    Content* mContent;                  // never null
    // Lookups come from every thread that loads resources; the lock guards only the two
    // file-name tables (lower-cased file name -> full names).
    mutable CriticalSection mShortNameLock;
    Hash<WString, WString> mListedNames;        // the first listed entry of each file name
    Hash<WString, Array<WString>> mMadeNames;  // resources made in memory, oldest first
};

} // namespace Volux
