// qodtool: builds and inspects hash archives for publishers. Run "qodtool --help".
#include <cstdio>
#include <cstring>

#include "Arguments.h"
#include "Common/Array.h"
#include "Common/EngineContext.h"
#include "Common/Log.h"
#include "Common/Memory.h"
#include "Common/StringEncoding.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Storage/HashArchive.h"
#include "Storage/HashArchiveCheck.h"
#include "Storage/ResourceManifest.h"

using namespace Volux;

namespace {

// Exit codes a build script can test.
enum ExitCode {
    _OK = 0,
    _PROBLEM = 1,   // verify found damage; a resource is missing or already present
    _USAGE = 2,     // wrong command line
    _FAILED = 3,    // a file or archive could not be opened, read or written
};

// Printed by Run for --help, -h or help, which exit 0, and for an empty command line, which exits
// _USAGE.
const char _HELP[] =
    "qodtool - build and inspect hash archives (.qod)\n"
    "\n"
    "usage: qodtool <verb> <archive> [arguments]\n"
    "\n"
    "  create <archive> <folder> [--spare N]\n"
    "      Makes a new archive from every file under the folder; a file's path relative to\n"
    "      the folder is its resource name. N empty slots are left for later additions\n"
    "      (default 64). An existing archive is replaced.\n"
    "  list <archive> [--names <folder>]\n"
    "      One line per resource: its key text, length in bytes, checksum text and whether\n"
    "      it is a compressed block. Archives store no names; with --names, keys of files\n"
    "      under the folder are shown with the file's name.\n"
    "  extract <archive> <name> <file>\n"
    "      Writes one resource (by name or by key text \"<...\") to a file.\n"
    "  extract <archive> --all <folder>\n"
    "      Writes every resource to the folder, each file named by its key (32 hex digits).\n"
    "  add <archive> <name> <file>\n"
    "      Adds the file as a new resource; fails if the name is already there.\n"
    "  replace <archive> <name> <file>\n"
    "      Replaces an existing resource; the old version stays until the new one is stored.\n"
    "  delete <archive> <name>\n"
    "      Removes a resource; its space is reused by later additions.\n"
    "  verify <archive>\n"
    "      Checks every chunk against its header and checksum and the item table against\n"
    "      the chunks: overlaps, chunks past the end, space no item accounts for.\n"
    "  compact <archive> [--spare N]\n"
    "      Rewrites the archive without free or lost space (through \"<archive>.tmp\").\n"
    "  manifest <folder|archive> <manifest> [--chunks <file>] [--names <folder>] [--text]\n"
    "      Writes a manifest of every file under the folder, or every resource of the\n"
    "      archive (named by key text, or by the names of files under --names): length and\n"
    "      checksum of each. With --chunks the resources are also laid one after another\n"
    "      into that chunk file and their offsets recorded, for the resource downloader to\n"
    "      fetch in ranges. Binary form unless --text.\n"
    "  print-manifest <manifest>\n"
    "      Version, root, chunk file size and one line per entry: offset, length, checksum\n"
    "      text, name and package.\n"
    "  check <archive> <manifest>\n"
    "      Reads every manifest entry from the archive and compares length and checksum;\n"
    "      lists what is missing or differs.\n"
    "\n"
    "exit codes: 0 done, 1 problem found (damage, missing or duplicate resource),\n"
    "            2 wrong command line, 3 a file could not be opened, read or written\n";

// Formats into a stack buffer of _FORMAT_BUFFER_CHARS characters, converts it to the ANSI code
// page and writes it to standard output as it is; callers supply their own line breaks.
void Out(const char16_t* format, ...) {
    char16_t buffer[_FORMAT_BUFFER_CHARS];
    va_list arguments;
    va_start(arguments, format);
    FormatInto(buffer, _FORMAT_BUFFER_CHARS, format, arguments);
    va_end(arguments);
    char* text = WideToAnsi(nullptr, 0, buffer);
    fputs(NonNull(text), stdout);
    MemFree(text);
}

// Formatted the same way as Out, but sent to standard error with a "qodtool: " prefix and a line
// break added, so messages are given without one.
void Err(const char16_t* format, ...) {
    char16_t buffer[_FORMAT_BUFFER_CHARS];
    va_list arguments;
    va_start(arguments, format);
    FormatInto(buffer, _FORMAT_BUFFER_CHARS, format, arguments);
    va_end(arguments);
    char* text = WideToAnsi(nullptr, 0, buffer);
    fprintf(stderr, "qodtool: %s\n", NonNull(text));
    MemFree(text);
}

// Engine log lines go to standard error, so output stays clean for scripts.
int LogToStderr(const char16_t* text, void*, bool lineBreak) {
    char* narrow = WideToAnsi(nullptr, 0, text);
    fputs(NonNull(narrow), stderr);
    if (lineBreak)
        fputc('\n', stderr);
    MemFree(narrow);
    return 1;
}

// Accepts only 1 to 9 decimal digits, so the value is at most 999999999 and the multiply cannot
// overflow 32 bits; signs, spaces and empty text fail. Example: "064" gives 0, then 6, then 64. On
// failure value may already hold a partial number, but Run then stops with _USAGE.
bool ParseCount(const WString& text, _dword& value) {
    if (text.IsEmpty() || text.Length() > 9)
        return false;
    value = 0;
    for (int i = 0; i < text.Length(); i++) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        value = value * 10 + _dword(text[i] - u'0');
    }
    return true;
}

// Relative paths in the order FileSystem::Walk reports them; Create, KeyNames and MakeManifest all
// use them as resource names.
struct FolderFiles {
    Array<WString> names;
};

// Walk callback: context is the FolderFiles being filled; the third argument is ignored.
void CollectFile(const char16_t* relative, void* context, void*) {
    static_cast<FolderFiles*>(context)->names.Append(WString(relative));
}

// Archives store keys, not names: the names of files under a folder, by the key they make.
struct KeyNames {
    // Parallel with names: keys[i] is the key text that names[i] makes.
    Array<WString> keys;
    Array<WString> names;

    // An empty folder means --names was not given, so both arrays stay empty and Find returns
    // empty text for every key.
    void Load(const WString& folder) {
        if (folder.IsEmpty())
            return;
        FolderFiles files;
        FileSystem::Walk(folder, true, &CollectFile, &files, nullptr);
        for (const WString& name : files.names) {
            // The key comes from the relative path, the same text Create passes as the resource
            // name, so a folder used for create maps its keys back to their files.
            keys.Append(NameKeyText(ComputeNameKey(name)));
            names.Append(name);
        }
    }
    // The name for the key text; empty when no file makes it.
    const char16_t* Find(const char16_t* key) const {
        // Linear search, so listing n resources against m names costs n*m comparisons; if two
        // files make the same key, the first one collected wins.
        for (_dword i = 0; i < keys.Count(); i++)
            if (keys[i] == key)
                return names[i];
        return u"";
    }
};

// Built beside the archive and renamed over it at the end: a run stopped by a fault leaves the
// old archive as it was.
int Create(const WString& archivePath, const WString& folder, _dword spare) {
    // Checked before anything is written, so a bad folder leaves no .tmp file behind.
    if (!FileSystem::IsDirectory(folder)) {
        Err(u"%ls is not a folder", folder.Text());
        return _FAILED;
    }
    FolderFiles files;
    FileSystem::Walk(folder, true, &CollectFile, &files, nullptr);
    WString temporary = Format(u"%ls.tmp", archivePath.Text());
    _qword payload = 0, fileLength = 0;
    int result = _OK;
    {
        // The archive's lifetime ends with this block, before the temporary file is moved or
        // deleted below.
        CriticalSection lock;
        HashArchive archive(&lock, u"");
        // Slots for every file plus the spare ones: 100 files with --spare 64 ask for 164. If this
        // fails, result is already _FAILED and the loop does not run.
        if (!archive.Create(temporary, files.names.Count() + spare))
            result = _FAILED;
        // Stops at the first file that fails; no later file is read.
        for (_dword i = 0; result == _OK && i < files.names.Count(); i++) {
            const WString& name = files.names[i];
            ByteBuffer bytes;
            if (!FileSystem::ReadFile(Format(u"%ls\\%ls", folder.Text(), name.Text()), bytes)) {
                Err(u"cannot read %ls", name.Text());
                result = _FAILED;
            } else if (archive.HasResource(name)) {
                Err(u"%ls has the same key as another file", name.Text());
                result = _PROBLEM;
            } else if (!archive.WriteResource(name, bytes.data, bytes.size, ComputeMd5(bytes.data, bytes.size))) {
                result = _FAILED;
            }
            // Added even for a file that failed, but the total is printed only on success.
            payload += bytes.size;
        }
        // Read while the archive still exists, for the summary line.
        fileLength = archive.FileLength();
    }
    // On failure MoveFile is never called and the temporary file is deleted. Only a failed rename
    // on an otherwise good run is reported here; other failures keep the result set in the loop.
    if (result != _OK || !FileSystem::MoveFile(temporary, archivePath)) {
        FileSystem::DeleteFile(temporary);
        if (result == _OK) {
            Err(u"cannot replace %ls", archivePath.Text());
            result = _FAILED;
        }
        return result;
    }
    Out(u"%ls: %u resources, %llu bytes of data, %llu bytes in the archive\n", archivePath.Text(),
        files.names.Count(), payload, fileLength);
    return _OK;
}

// Context handed through EnumerateItems to ListOne.
struct ListWalk {
    HashArchive* archive;
    const KeyNames* names;
};

// Each entry as it is stored: a key with two live items shows both.
bool ListOne(const char16_t* key, const HashItem& item, void* arg1) {
    ListWalk& walk = *static_cast<ListWalk*>(arg1);
    const char16_t* name = walk.names->Find(key);
    // Columns are key text, length, checksum and stored form; a space and the file name follow
    // only when --names supplied a name for the key.
    Out(u"%ls %10u %ls %ls%ls%ls\n", key, item.dataLength, ChecksumText(item.checksum).Text(),
        item.compressed ? u"compressed" : u"plain     ", name[0] ? u" " : u"", name);
    return true;
}

int List(HashArchive& archive, const WString& namesFolder) {
    KeyNames names;
    names.Load(namesFolder);
    // The key column is 33 wide: a key text is '<' followed by 32 hex digits, which ExtractOne
    // also relies on when it drops the first character.
    Out(u"%-33ls %10ls %-32ls %ls\n", u"key", u"length", u"checksum", u"stored");
    ListWalk walk{&archive, &names};
    // The count EnumerateItems returns is printed as the number of resources; a key with two live
    // items shows two lines.
    int count = archive.EnumerateItems(&ListOne, &walk);
    Out(u"%d resources\n", count);
    return _OK;
}

// OpenStream takes a name or a key text. The stream is deleted on every path once it is open, and
// the result is false if opening, reading or writing fails.
bool WriteResourceFile(HashArchive& archive, const char16_t* name, const char16_t* path) {
    IDataStream* stream = archive.OpenStream(name);
    if (stream == nullptr)
        return false;
    ByteBuffer bytes;
    bool ok = stream->ReadAll(bytes, false) && FileSystem::WriteFile(path, bytes.data, bytes.size);
    delete stream;
    return ok;
}

// lastKey and repeat number runs of equal key text, so only adjacent entries with the same key
// count as repeats; failed counts entries that could not be written.
struct ExtractWalk {
    HashArchive* archive;
    const WString* folder;
    int failed;
    WString lastKey;
    int repeat;
};

// Each entry to its own file: the key's digits, and ".2", ".3" for further live items of the
// same key (what a lookup yields is always the one without a suffix).
bool ExtractOne(const char16_t* key, const HashItem& item, void* arg1) {
    ExtractWalk& walk = *static_cast<ExtractWalk*>(arg1);
    // Example: keys A, A, B give repeat 1, 2, 1, so the files are A, A.2 and B.
    walk.repeat = walk.lastKey == key ? walk.repeat + 1 : 1;
    walk.lastKey = key;
    // key + 1 skips the leading '<' of the key text, leaving the 32 hex digits as the file name.
    WString path = walk.repeat == 1 ? Format(u"%ls\\%ls", walk.folder->Text(), key + 1)
                                    : Format(u"%ls\\%ls.%d", walk.folder->Text(), key + 1, walk.repeat);
    // Opened by the exact item rather than by a lookup, so every duplicate's own bytes are read.
    IDataStream* stream = walk.archive->OpenItemStream(key, item);
    ByteBuffer bytes;
    if (stream == nullptr || !stream->ReadAll(bytes, false) || !FileSystem::WriteFile(path, bytes.data, bytes.size)) {
        Err(u"cannot write %ls", path.Text());
        // A failure is counted and the walk goes on; Run subtracts the count of failures from the
        // total it prints.
        walk.failed++;
    }
    delete stream;
    return true;
}

int Verify(const WString& path) {
    ArchiveCheckReport report;
    // Problems are printed even when the file could not be read. The result is _FAILED when it is
    // unreadable, _PROBLEM when any problem was found, and _OK otherwise.
    bool readable = CheckHashArchive(path, report);
    for (const WString& problem : report.problems)
        Out(u"problem: %ls\n", problem.Text());
    if (!readable)
        return _FAILED;
    Out(u"%ls: %llu bytes, %u blocks, %u slots, %u resources, %u deletion markers\n", path.Text(), report.fileLength,
        report.blocks, report.items, report.resources, report.markers);
    Out(u"free: %u regions, %llu bytes; lost: %llu bytes%ls\n", report.freeRegions, report.freeBytes, report.lostBytes,
        report.lostBytes > 0 ? u" (compact recovers them)" : u"");
    Out(u"%ls\n", report.problems.Count() == 0 ? u"archive is sound" : u"archive is damaged");
    return report.problems.Count() == 0 ? _OK : _PROBLEM;
}

int Compact(const WString& path, _dword spare) {
    WString temporary = Format(u"%ls.tmp", path.Text());
    // A partial <path>.tmp is deleted when compaction fails.
    if (!CompactHashArchive(path, temporary, spare)) {
        FileSystem::DeleteFile(temporary);
        Err(u"cannot compact %ls", path.Text());
        return _FAILED;
    }
    _qword before = 0, after = 0;
    {
        // Both File objects are gone before the rename. A size stays 0 if its file cannot be
        // opened; that affects only the printed line.
        File a, b;
        if (a.Open(path, File::_READ))
            before = a.Size();
        if (b.Open(temporary, File::_READ))
            after = b.Size();
    }
    // Renamed over the archive: there is no moment without one.
    if (!FileSystem::MoveFile(temporary, path)) {
        // The compacted copy is kept and named, so it can still be moved into place by hand.
        Err(u"cannot replace %ls (the compacted copy is %ls)", path.Text(), temporary.Text());
        return _FAILED;
    }
    Out(u"%ls: %llu bytes, was %llu\n", path.Text(), after, before);
    return _OK;
}

// -- manifests -------------------------------------------------------------------------------

bool LoadManifest(const WString& path, ResourceManifest& manifest) {
    // The file is read whole and parsed by LoadText; a failure at any of the three steps gives the
    // same message and false.
    ByteBuffer bytes;
    StringReader reader;
    if (!FileSystem::ReadFile(path, bytes) || !reader.Attach(bytes.data, bytes.size, false) ||
        !manifest.LoadText(reader)) {
        Err(u"cannot read the manifest %ls", path.Text());
        return false;
    }
    return true;
}

// One resource for a manifest: its name and bytes.
struct ManifestSource {
    // Collects the resources for MakeManifest and keeps the running state that AddToManifest needs
    // for each call.
    ResourceManifest* manifest;
    File* chunks;     // null: entries get no place in a chunk file
    // Also the offset of the next resource in the chunk file.
    _qword written;   // chunk file bytes so far
    // Set by AddArchiveItem so that MakeManifest can see a failure after the enumeration ends.
    bool failed;
    KeyNames* names;  // --names: the names key texts stand for
};

// With a chunk file the bytes are appended and the offset is the chunk length before them; without
// one the offset is -1. Example: resources of 10 and 5 bytes get offsets 0 and 10, and written
// ends at 15.
bool AddToManifest(ManifestSource& source, const WString& name, const ByteBuffer& bytes) {
    int offset = -1;
    if (source.chunks != nullptr) {
        // Offsets and lengths are stored as int, so the total is capped at 0x7FFFFFFF. The check
        // comes before the write, so a rejected resource adds nothing to the chunk file.
        if (source.written + bytes.size > 0x7FFFFFFF) {
            Err(u"the chunk file would pass 2 GiB at %ls", name.Text());
            return false;
        }
        // A zero-length resource writes nothing but still gets an offset, equal to the next
        // resource's offset.
        if (bytes.size > 0 && !source.chunks->Write(bytes.data, bytes.size)) {
            Err(u"cannot write the chunk file");
            return false;
        }
        offset = int(source.written);
        source.written += bytes.size;
    }
    // The checksum is the MD5 of the bytes, and the package text is empty.
    return source.manifest->AddEntry(name, int(bytes.size), offset, ComputeMd5(bytes.data, bytes.size), u"");
}

struct ArchiveManifestWalk {
    HashArchive* archive;
    ManifestSource* source;
    // Key of the previous item, for skipping later live items of the same key that come next to
    // it.
    WString lastKey;
};

bool AddArchiveItem(const char16_t* key, const HashItem& item, void* arg1) {
    ArchiveManifestWalk& walk = *static_cast<ArchiveManifestWalk*>(arg1);
    // A second live item of one key is not what a lookup yields: the first one counts.
    if (walk.lastKey == key)
        return true;
    walk.lastKey = key;
    // Named by the --names file that makes the key, or else by the key text itself.
    WString name = walk.source->names->Find(key);
    if (name.IsEmpty())
        name = key;
    IDataStream* stream = walk.archive->OpenItemStream(key, item);
    ByteBuffer bytes;
    bool ok = stream != nullptr && stream->ReadAll(bytes, false);
    delete stream;
    if (!ok)
        Err(u"cannot read %ls", name.Text());
    // A read or add failure sets failed and returns false; MakeManifest checks failed after the
    // enumeration.
    if (!ok || !AddToManifest(*walk.source, name, bytes)) {
        walk.source->failed = true;
        return false;
    }
    return true;
}

// A folder source is read file by file under its relative paths; any other path is opened as an
// archive, with the same false flag Run passes for reading verbs. The chunk file is created first,
// so a failure later leaves it partly written and saves no manifest.
int MakeManifest(const WString& from, const WString& manifestPath, const WString& chunkPath, const WString& namesFolder,
                 bool text) {
    ResourceManifest manifest;
    File chunks;
    if (!chunkPath.IsEmpty() && !chunks.Open(chunkPath, File::_CREATE)) {
        Err(u"cannot create %ls", chunkPath.Text());
        return _FAILED;
    }
    KeyNames names;
    // With no --chunks the pointer is null, so every entry gets offset -1 and written stays 0.
    ManifestSource source{&manifest, chunkPath.IsEmpty() ? nullptr : &chunks, 0, false, &names};
    if (FileSystem::IsDirectory(from)) {
        FolderFiles files;
        FileSystem::Walk(from, true, &CollectFile, &files, nullptr);
        for (const WString& name : files.names) {
            ByteBuffer bytes;
            if (!FileSystem::ReadFile(Format(u"%ls\\%ls", from.Text(), name.Text()), bytes)) {
                Err(u"cannot read %ls", name.Text());
                return _FAILED;
            }
            if (!AddToManifest(source, name, bytes))
                return _FAILED;
        }
    } else {
        CriticalSection lock;
        HashArchive archive(&lock, u"");
        if (!archive.Open(from, false, 0))
            return _FAILED;
        // --names is used only for archive sources; folder sources already have file names.
        names.Load(namesFolder);
        ArchiveManifestWalk walk{&archive, &source, WString()};
        archive.EnumerateItems(&AddArchiveItem, &walk);
        if (source.failed)
            return _FAILED;
    }
    // Closed before the manifest is saved; written now equals the chunk file's length.
    chunks.Close();
    if (!(text ? manifest.SaveText(manifestPath) : manifest.SaveBinary(manifestPath))) {
        Err(u"cannot write %ls", manifestPath.Text());
        return _FAILED;
    }
    Out(u"%ls: %u entries, chunk file %llu bytes\n", manifestPath.Text(), manifest.GetEntryCount(), source.written);
    return _OK;
}

bool PrintEntry(const char16_t* name, int length, int offset, const Md5Digest& checksum, const char16_t* package,
                void*, void*) {
    // Offset is -1 for entries made without a chunk file; the " | " separator and the package
    // appear only when the package text is not empty.
    Out(u"%10d %10d %ls %ls%ls%ls\n", offset, length, ChecksumText(checksum).Text(), name, package[0] ? u" | " : u"",
        package);
    return true;
}

int PrintManifest(const WString& path) {
    ResourceManifest manifest;
    if (!LoadManifest(path, manifest))
        return _FAILED;
    Out(u"version %d, root \"%ls\", chunk file %d bytes, %u entries, %u packages\n", manifest.GetVersion(),
        manifest.GetRootText().Text(), manifest.GetChunkSize(), manifest.GetEntryCount(), manifest.GetPackageCount());
    Out(u"%10ls %10ls %-32ls %ls\n", u"offset", u"length", u"checksum", u"name");
    manifest.EnumerateEntries(&PrintEntry, nullptr, nullptr);
    return _OK;
}

struct CheckWalk {
    HashArchive* archive;
    int missing;
    int different;
};

// Looked up by the manifest's name, which may be a file name or a key text. An unreadable stream
// counts as missing. A zero checksum in the manifest skips the checksum test and leaves only the
// length.
bool CheckEntry(const char16_t* name, int length, int, const Md5Digest& checksum, const char16_t*, void* arg1, void*) {
    CheckWalk& walk = *static_cast<CheckWalk*>(arg1);
    IDataStream* stream = walk.archive->OpenStream(name);
    ByteBuffer bytes;
    bool read = stream != nullptr && stream->ReadAll(bytes, false);
    delete stream;
    if (!read) {
        Out(u"missing: %ls\n", name);
        walk.missing++;
    } else if (bytes.size != _dword(length) || (!checksum.IsZero() && ComputeMd5(bytes.data, bytes.size) != checksum)) {
        // The archive's MD5 is computed again here, to show it beside the manifest's.
        Out(u"differs: %ls (%u bytes, %ls; manifest %d bytes, %ls)\n", name, bytes.size,
            ChecksumText(ComputeMd5(bytes.data, bytes.size)).Text(), length, ChecksumText(checksum).Text());
        walk.different++;
    }
    return true;
}

int CheckAgainstManifest(const WString& archivePath, const WString& manifestPath) {
    ResourceManifest manifest;
    if (!LoadManifest(manifestPath, manifest))
        return _FAILED;
    CriticalSection lock;
    HashArchive archive(&lock, u"");
    if (!archive.Open(archivePath, false, 0))
        return _FAILED;
    CheckWalk walk{&archive, 0, 0};
    manifest.EnumerateEntries(&CheckEntry, &walk, nullptr);
    Out(u"%u entries: %d missing, %d differ\n", manifest.GetEntryCount(), walk.missing, walk.different);
    // Any missing or differing entry gives _PROBLEM, and nothing else changes the result.
    return walk.missing + walk.different == 0 ? _OK : _PROBLEM;
}

// The arguments after the archive are split into options, which may appear anywhere, and
// positional rest, and each verb then checks how many rest holds. An option missing its value
// falls into rest: "create a.qod dir --spare" leaves rest with 2 arguments, so needs(1) fails with
// _USAGE.
int Run(Array<WString>& args) {
    if (args.Count() == 0 || args[0] == u"--help" || args[0] == u"-h" || args[0] == u"help") {
        fputs(_HELP, stdout);
        return args.Count() == 0 ? _USAGE : _OK;
    }
    const WString verb = args[0];
    if (args.Count() < 2) {
        Err(u"%ls needs an archive (see qodtool --help)", verb.Text());
        return _USAGE;
    }
    const WString archivePath = args[1];
    // The default matches the 64 stated in the help text.
    _dword spare = 64;
    WString namesFolder;
    bool all = false;
    bool text = false;
    WString chunkPath;
    Array<WString> rest;
    for (_dword i = 2; i < args.Count(); i++) {
        if (args[i] == u"--spare" && i + 1 < args.Count()) {
            if (!ParseCount(args[++i], spare)) {
                Err(u"--spare needs a whole number");
                return _USAGE;
            }
        } else if (args[i] == u"--names" && i + 1 < args.Count()) {
            namesFolder = args[++i];
        } else if (args[i] == u"--all") {
            all = true;
        } else if (args[i] == u"--text") {
            text = true;
        } else if (args[i] == u"--chunks" && i + 1 < args.Count()) {
            chunkPath = args[++i];
        } else {
            rest.Append(args[i]);
        }
    }
    // Prints its own error, so callers only return _USAGE.
    auto needs = [&](_dword n) {
        if (rest.Count() == n)
            return true;
        Err(u"%ls: wrong number of arguments (see qodtool --help)", verb.Text());
        return false;
    };

    // These verbs open their files themselves and are dispatched before the shared archive open
    // below.
    if (verb == u"create")
        return needs(1) ? Create(archivePath, rest[0], spare) : _USAGE;
    if (verb == u"verify")
        return needs(0) ? Verify(archivePath) : _USAGE;
    if (verb == u"compact")
        return needs(0) ? Compact(archivePath, spare) : _USAGE;
    if (verb == u"manifest")
        return needs(1) ? MakeManifest(archivePath, rest[0], chunkPath, namesFolder, text) : _USAGE;
    if (verb == u"print-manifest")
        return needs(0) ? PrintManifest(archivePath) : _USAGE;
    if (verb == u"check")
        return needs(1) ? CheckAgainstManifest(archivePath, rest[0]) : _USAGE;

    // add, replace and delete open the archive for writing; list and extract open it for reading.
    bool writes = verb == u"add" || verb == u"replace" || verb == u"delete";
    if (!writes && verb != u"list" && verb != u"extract") {
        Err(u"unknown verb %ls (see qodtool --help)", verb.Text());
        return _USAGE;
    }
    // extract takes a folder with --all and otherwise a name and a file.
    if ((verb == u"list" && !needs(0)) || (verb == u"delete" && !needs(1)) ||
        ((verb == u"add" || verb == u"replace") && !needs(2)) || (verb == u"extract" && !needs(all ? 1 : 2)))
        return _USAGE;
    CriticalSection lock;
    HashArchive archive(&lock, u"");
    // An open failure returns _FAILED with no message of its own here.
    if (!archive.Open(archivePath, writes, 0))
        return _FAILED;
    if (verb == u"list")
        return List(archive, namesFolder);
    if (verb == u"extract") {
        if (all) {
            if (!FileSystem::CreateDirectories(rest[0]))
                return _FAILED;
            ExtractWalk walk{&archive, &rest[0], 0, WString(), 0};
            int count = archive.EnumerateItems(&ExtractOne, &walk);
            Out(u"%d resources written to %ls\n", count - walk.failed, rest[0].Text());
            return walk.failed == 0 ? _OK : _FAILED;
        }
        // Tested first so that an absent name gives _PROBLEM, kept apart from read or write
        // failures, which give _FAILED.
        if (!archive.HasResource(rest[0])) {
            Err(u"%ls is not in %ls", rest[0].Text(), archivePath.Text());
            return _PROBLEM;
        }
        return WriteResourceFile(archive, rest[0], rest[1]) ? _OK : _FAILED;
    }
    if (verb == u"delete") {
        // A false result is reported as the name being absent.
        if (!archive.DeleteResource(rest[0])) {
            Err(u"%ls is not in %ls", rest[0].Text(), archivePath.Text());
            return _PROBLEM;
        }
        return _OK;
    }
    // Decides both checks: add needs the name absent, and replace needs it present.
    bool present = archive.HasResource(rest[0]);
    if (verb == u"add" && present) {
        Err(u"%ls is already in %ls (use replace)", rest[0].Text(), archivePath.Text());
        return _PROBLEM;
    }
    if (verb == u"replace" && !present) {
        Err(u"%ls is not in %ls (use add)", rest[0].Text(), archivePath.Text());
        return _PROBLEM;
    }
    ByteBuffer bytes;
    if (!FileSystem::ReadFile(rest[1], bytes)) {
        Err(u"cannot read %ls", rest[1].Text());
        return _FAILED;
    }
    // A slot is reserved before the write, and a failure in either gives _FAILED with no message
    // here.
    if (!archive.ReserveSlots(1) ||
        !archive.WriteResource(rest[0], bytes.data, bytes.size, ComputeMd5(bytes.data, bytes.size)))
        return _FAILED;
    return _OK;
}

} // namespace

int main(int argc, char** argv) {
    // Engine print and error output is sent to standard error before any other engine call,
    // without timestamps, so standard output carries only the tool's own lines.
    EngineContext::Get().printSink = {&LogToStderr, nullptr};
    EngineContext::Get().errorSink = {&LogToStderr, nullptr};
    logTimestamp = false;
    Array<WString> args = CommandArguments(argc, argv);
    return Run(args);
}
