/*
 * Keeps a table of resource entries, each a name, a checksum, a length, an optional offset into a
 * chunk file and a package, and looks them up by a key computed from the name. The table is read
 * from a binary form (magic, count, version, then records) or a pipe-separated text form, and
 * either form can be written back through a temporary file. Each load builds a fresh Content and
 * Finish swaps it in, so a failed parse leaves the previous table in place. A separate short-name
 * index, guarded by mShortNameLock, maps a lower-cased file name to a full name: listed names come
 * from the entries and the first one wins, while made names are added and removed by callers. The
 * constructor registers the manifest as the engine's name resolver only if no resolver is set yet.
 */
#include "Storage/ResourceManifest.h"

#include <climits>
#include <cstring>
#include <new>

#include "Common/EngineContext.h"
#include "Common/LittleEndian.h"
#include "Common/Log.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Platform/Thread.h"
#include "Storage/ResourceManager.h"

namespace Volux {

namespace {

// The four bytes that open the binary form; LoadText checks for them to tell the binary form from
// the text form.
constexpr char _MAGIC[4] = {'Q', 'O', 'C', '1'};
// The binary header is the magic, the entry count and the version, four bytes each.
constexpr _dword _HEADER_SIZE = 12;
// A 16-byte checksum written as text is four 32-bit words of eight hex digits.
constexpr _dword _CHECKSUM_TEXT_DIGITS = 32;

// A little-endian reader over the binary form that never reads past the end.
struct BinaryCursor {
    const _byte* bytes;
    _dword length;
    _dword at;

    // Counts in 64 bits so that callers asking for 2 * n units cannot wrap. It relies on at never
    // passing length, so that length - at cannot wrap either.
    bool Has(_qword n) const { return n <= _qword(length - at); }
    // Does no bounds check of its own, so every call must follow a successful Has(4) or the
    // header's Has(_HEADER_SIZE).
    _dword U32() {
        _dword value = ReadU32LE(bytes + at);
        at += 4;
        return value;
    }
    // A string of n units of which at most _MAX_NAME_UNITS are kept; all n are consumed.
    bool Units(_dword n, WString& out) {
        // Refuses before allocating or moving the cursor, so a count of 0x80000000 units fails
        // here rather than reading past the end.
        if (!Has(_qword(n) * 2))
            return false;
        _dword keep = n < ResourceManifest::_MAX_NAME_UNITS ? n : ResourceManifest::_MAX_NAME_UNITS;
        _dword units = 0;
        // Stops at the first zero unit. For n = 5 with units "ab", 0, "cd", only "ab" is kept, yet
        // all 10 bytes are consumed.
        while (units < keep && ReadU16LE(bytes + at + 2 * units) != 0)
            units++;
        char16_t* text = static_cast<char16_t*>(MemAlloc(size_t(units + 1) * sizeof(char16_t)));
        // On a failed allocation the cursor has not moved and the caller stops parsing.
        if (text == nullptr)
            return false;
        for (_dword i = 0; i < units; i++)
            text[i] = char16_t(ReadU16LE(bytes + at + 2 * i));
        text[units] = 0;
        out.Assign(text, int(units));
        MemFree(text);
        // Skips the whole field, including any units cut or after a zero, so the next field is
        // read from its true start.
        at += 2 * n;
        return true;
    }
};

// Accepts an optional leading minus and one or more digits, with no plus sign and no spaces; ""
// and "-" are refused. On failure value is left unchanged.
bool IsDecimal(const char16_t* text, int& value) {
    bool negative = *text == u'-';
    if (negative)
        text++;
    if (*text == 0)
        return false;
    long long number = 0;
    for (; *text != 0; text++) {
        if (*text < u'0' || *text > u'9')
            return false;
        number = number * 10 + (*text - u'0');
        // The bound is INT_MAX + 1 so that "-2147483648" passes; it also keeps number from growing
        // without limit on long digit runs.
        if (number > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    number = negative ? -number : number;
    // Refuses "2147483648", which passed the loop only because a negative value could have that
    // magnitude.
    if (number > INT_MAX || number < INT_MIN)
        return false;
    value = int(number);
    return true;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The engine's checksum text read back: digits in groups of eight from the right, the last
// group being word A; missing digits are leading zeros.
bool ParseChecksumText(const WString& text, Md5Digest& checksum) {
    // Zeroed first because digits are OR'ed in; a refused text can still leave some bytes filled.
    checksum = Md5Digest();
    _dword digits = text.length;
    if (digits == 0 || digits > _CHECKSUM_TEXT_DIGITS)
        return false;
    for (_dword i = 0; i < digits; i++) {
        int value = HexDigit(text.text[digits - 1 - i]);
        if (value < 0)
            return false;
        // Digit i from the right is nibble i % 8 of word i / 8; words are stored little-endian.
        _dword word = i / 8;
        _dword nibble = i % 8;
        // For "1F", digit F (i = 0) sets the low nibble of byte 0 and digit 1 (i = 1) sets its
        // high nibble, giving 0x1F. Digit i = 2 goes to the low nibble of byte 1.
        checksum.bytes[4 * word + nibble / 2] |= _byte(value << (4 * (nibble % 2)));
    }
    return true;
}

// Why a length and offset pair is refused, or null when it is sound.
const char16_t* PlacementFault(int length, int offset) {
    // An offset of -1 means the entry has no place in a chunk file; the text writer omits the
    // offset field for it.
    if (length < 0)
        return u"negative length";
    if (offset < -1)
        return u"offset below -1";
    // Adds in 64 bits: offset 2147483000 with length 1000 is refused. This keeps the int sum in
    // Add from overflowing.
    if (offset != -1 && _qword(offset) + _qword(length) > _qword(INT_MAX))
        return u"resource past the end of a chunk file";
    return nullptr;
}

// What the file-name index is keyed by: the part after the last folder separator ("/"
// separates folders as "\\" does, to the name key and to the archives), lower-cased as names
// are compared everywhere in the engine.
WString FileNameKey(const char16_t* name) {
    name = NonNull(name);
    int slash = Text::FindLastChar(name, u'\\');
    int otherSlash = Text::FindLastChar(name, u'/');
    // With no separator both finds give -1, so the whole name is the key. For "Data/UI\\Icon.PNG"
    // the key is "icon.png".
    WString key(name + (otherSlash > slash ? otherSlash : slash) + 1);
    key.ToLower();
    return key;
}

// The first listed entry of a file name keeps it; the table's lock is held by the caller.
void ListFileName(Hash<WString, WString>& listed, const WString& fullName) {
    WString shortName = FileNameKey(fullName);
    // A later entry with the same short name leaves the earlier mapping in place.
    if (listed.Find(shortName) == nullptr)
        listed.Insert(shortName, fullName);
}

// A field the text form cannot carry: it would split the line or the record.
bool BreaksTextForm(const WString& text) {
    return text.FindChar(u'|') >= 0 || text.FindChar(u'\r') >= 0 || text.FindChar(u'\n') >= 0;
}

void AppendUnits(ByteBuffer& out, const char16_t* text) {
    for (; *text != 0; text++) {
        // Each unit is written low byte first, with no terminator.
        _byte unit[2] = {_byte(*text & 0xFF), _byte(*text >> 8)};
        out.Append(unit, 2);
    }
}

void AppendU32(ByteBuffer& out, _dword value) {
    _byte bytes[4] = {_byte(value), _byte(value >> 8), _byte(value >> 16), _byte(value >> 24)};
    out.Append(bytes, 4);
}

// Writes "<path>.tmp" and moves it over path, so the old file stays whole until the new one
// is complete.
bool WriteReplacing(const char16_t* path, const ByteBuffer& bytes) {
    WString temporaryPath = Format(u"%ls.tmp", NonNull(path));
    // The move happens only after the whole buffer is written, so a failed write never touches the
    // file at path.
    if (FileSystem::WriteFile(temporaryPath, bytes.data, bytes.size) && FileSystem::MoveFile(temporaryPath, path))
        return true;
    // Removes a partial temporary file, if one was written, after either step fails.
    FileSystem::DeleteFile(temporaryPath);
    PrintLine(u"[RM] Save manifest failed : %ls", NonNull(path));
    return false;
}

} // namespace

ResourceManifest::ResourceManifest() : mContent(new Content()), mListedNames(397), mMadeNames(97) {
    EngineContext& context = EngineContext::Get();
    ResourceManifest* none = nullptr;
    // Succeeds only when no resolver is registered, so an existing one stays in place.
    context.nameResolver.compare_exchange_strong(none, this);
}

ResourceManifest::~ResourceManifest() {
    EngineContext& context = EngineContext::Get();
    ResourceManifest* self = this;
    // Clears the registration only if it still points at this manifest, leaving another manifest's
    // registration alone.
    context.nameResolver.compare_exchange_strong(self, nullptr);
    delete mContent;
}

const ResourceManifest* ResourceManifest::ActiveResolver() {
    const ResourceManifest* manifest = EngineContext::Get().nameResolver;
    // A disabled manifest is reported as none, so callers treat it the same as having no resolver.
    return manifest != nullptr && manifest->IsEnabled() ? manifest : nullptr;
}

void ResourceManifest::IndexListedNames(const Content& content) {
    ScopedLock hold(mShortNameLock);
    // Rebuilt from scratch so that names of entries from a replaced table do not linger.
    mListedNames.Clear();
    for (_dword i = 0; i < content.entries.Count(); i++)
        ListFileName(mListedNames, content.entries[i].name);
}

void ResourceManifest::AddShortName(const char16_t* fullName) {
    if (fullName == nullptr || *fullName == 0)
        return;
    WString shortName = FileNameKey(fullName);
    ScopedLock hold(mShortNameLock);
    Array<WString>* names = mMadeNames.Insert(shortName);
    // A null result from Insert leaves the name unrecorded.
    if (names != nullptr)
        names->Append(WString(fullName));
}

void ResourceManifest::RemoveShortName(const char16_t* fullName) {
    if (fullName == nullptr || *fullName == 0)
        return;
    WString shortName = FileNameKey(fullName);
    ScopedLock hold(mShortNameLock);
    Array<WString>* names = mMadeNames.Find(shortName);
    if (names == nullptr)
        return;
    // Removes only the first matching full name.
    for (_dword i = 0; i < names->Count(); i++) {
        if (Text::Compare((*names)[i], fullName, false) == 0) {
            names->Remove(i);
            break;
        }
    }
    // An emptied list is dropped, so a made name exists only while it has at least one full name.
    if (names->Count() == 0)
        mMadeNames.Remove(shortName);
}

void ResourceManifest::DropListedShortName(const char16_t* fullName) {
    if (fullName == nullptr || *fullName == 0)
        return;
    WString shortName = FileNameKey(fullName);
    ScopedLock hold(mShortNameLock);
    const WString* held = mListedNames.Find(shortName);
    // Drops the mapping only if it points at this full name, so another entry's claim on the short
    // name survives.
    if (held != nullptr && Text::Compare(*held, fullName, false) == 0)
        mListedNames.Remove(shortName);
}

void ResourceManifest::SetVersionText(const char16_t* text) {
    WString value(NonNull(text));
    // "v12" becomes "12" and sets version 12. Text that is not a decimal is still kept as the
    // version text, but the numeric version is unchanged.
    value.TrimLeftChar(u'v');
    int version = 0;
    if (IsDecimal(value, version))
        mContent->version = version;
    mVersionText = value;
}

void ResourceManifest::Clear() {
    mVersionText = u"";
    {
        ScopedLock hold(mShortNameLock);
        mListedNames.Clear();
    }
    // The root is carried over to the new table. If the allocation fails, the entries and index
    // are cleared in place instead.
    Content* empty = new (std::nothrow) Content();
    if (empty == nullptr) {
        mContent->entries.Clear();
        mContent->index.Clear();
        return;
    }
    empty->root = mContent->root;
    delete mContent;
    mContent = empty;
}

bool ResourceManifest::Add(Content& content, Entry& entry) {
    // Placement is checked before any state changes, so a refused entry leaves content untouched.
    const char16_t* fault = entry.name.IsEmpty() ? u"empty name" : PlacementFault(entry.length, entry.offset);
    if (fault != nullptr) {
        PrintLine(u"[RM] Manifest entry refused (%ls) : %ls", fault, entry.name.Text());
        return false;
    }
    entry.key = ComputeNameKey(entry.name);
    // Packages are numbered in the order they are first seen, which is the index GetPackage takes.
    if (content.packageIndex.Find(entry.package) == nullptr) {
        content.packageIndex.Insert(entry.package, content.packages.Count());
        content.packages.Append(entry.package);
    }
    // Tracks the furthest end of any placed entry: offset 100 with length 50 raises chunkSize to
    // at least 150.
    if (entry.offset != -1 && entry.offset + entry.length > content.chunkSize)
        content.chunkSize = entry.offset + entry.length;
    _dword* at = content.index.Find(entry.key);
    if (at != nullptr) {
        // A duplicate key replaces the entry at its old position, keeping the entry order. The
        // entry is moved from, so callers must not read it afterwards.
        content.entries[*at] = std::move(entry);
        return true;
    }
    if (content.index.Insert(entry.key, content.entries.Count()) == nullptr)
        return false;
    content.entries.Append(std::move(entry));
    return true;
}

bool ResourceManifest::ParseBinary(const _byte* bytes, _dword length, Content& content) {
    BinaryCursor in{bytes, length, 0};
    if (bytes == nullptr || !in.Has(_HEADER_SIZE) || memcmp(bytes, _MAGIC, 4) != 0)
        return false;
    // Skips the magic; the Has(_HEADER_SIZE) check above covers both header words read next.
    in.at = 4;
    _dword count = in.U32();
    content.version = int(in.U32());
    // Each record is checked against what remains, so the count never drives an allocation.
    for (_dword i = 0; i < count; i++) {
        if (!in.Has(4))
            break;
        _dword n = in.U32();
        // A zero name length ends the list early, and the entries read so far count as complete.
        if (n == 0)
            return true;
        Entry entry;
        // 28 more bytes are needed for the checksum, length, offset and package length.
        if (!in.Units(n, entry.name) || !in.Has(16 + 4 + 4 + 4))
            break;
        memcpy(entry.checksum.bytes, bytes + in.at, 16);
        in.at += 16;
        entry.length = int(in.U32());
        // An offset written as 0xFFFFFFFF reads back as -1 through the int cast.
        entry.offset = int(in.U32());
        _dword m = in.U32();
        if (m != 0 && !in.Units(m, entry.package))
            break;
        if (!Add(content, entry))
            return false;
        // Returns once count records are read; any bytes after them are ignored.
        if (i + 1 == count)
            return true;
    }
    // An empty list parses, but Finish then reports failure because there are no entries.
    if (count == 0)
        return true;
    // Reached when a record runs past the end of the buffer, after the entries before it were
    // added.
    PrintLine(u"[RM] Manifest cut off after %d of %u entries", int(content.entries.Count()), count);
    return false;
}

// Line forms are "root|$", "vN|#" or "vN|*", "folder|[]", and
// "file|checksum|[#offset|]length[|package]". A "*" in the first field stands for empty, and first
// fields are lower-cased.
bool ResourceManifest::ParseText(StringReader& reader, Content& content) {
    reader.SetSeparators(u"|");
    WString folder;
    WString first;
    WString second;
    WString field;
    while (reader.ReadWord(first)) {
        if (!reader.ReadWordInLine(second)) {
            PrintLine(u"[RM] Manifest line cut off : %ls", first.Text());
            return false;
        }
        if (first == u"*")
            first = u"";
        first.ToLower();
        if (second == u"$") {
            // A "*|$" line gives an empty root.
            content.root = first;
        } else if (second == u"#" || second == u"*") {
            first.TrimLeftChar(u'v');
            if (!IsDecimal(first, content.version)) {
                PrintLine(u"[RM] Manifest version refused : %ls", first.Text());
                return false;
            }
        } else if (second == u"[]") {
            // Later file names are joined to this folder; "*|[]" returns to no folder.
            folder = first;
        } else {
            Entry entry;
            entry.name = folder.IsEmpty() ? first : folder + u"\\" + first;
            bool sound = ParseChecksumText(second, entry.checksum) && reader.ReadWordInLine(field);
            // A leading "#" marks an optional offset field, and the length then follows in the
            // next field.
            if (sound && field[0] == u'#') {
                field.TrimLeftChar(u'#');
                sound = IsDecimal(field, entry.offset) && reader.ReadWordInLine(field);
            }
            // A file written as "*" became empty above and is refused here.
            sound = sound && IsDecimal(field, entry.length) && !first.IsEmpty();
            if (!sound) {
                PrintLine(u"[RM] Manifest line refused : %ls", entry.name.Text());
                return false;
            }
            // The package field is optional, so a missing one is not an error.
            reader.ReadWordInLine(entry.package);
            // The same cut as the binary form's, so both forms hold the same names.
            if (entry.name.length > _MAX_NAME_UNITS)
                entry.name = entry.name.Substring(0, int(_MAX_NAME_UNITS));
            if (entry.package.length > _MAX_NAME_UNITS)
                entry.package = entry.package.Substring(0, int(_MAX_NAME_UNITS));
            if (!Add(content, entry))
                return false;
        }
        // Fields beyond the ones a line type takes are ignored.
        while (reader.ReadWordInLine(field)) {
        }
    }
    return true;
}

bool ResourceManifest::Finish(Content* content, _qword start, bool binary) {
    // Takes ownership of content, even when it has no entries.
    delete mContent;
    mContent = content;
    IndexListedNames(*content);
    // The version text is rewritten from the number, so text set earlier through SetVersionText is
    // lost.
    mVersionText = Format(u"%ld", long(content->version));
    PrintLine(binary ? u"[RM] Load manifest(bin) costs %3.2f ms" : u"[RM] Load manifest(txt) costs %3.2f ms",
              ElapsedMilliseconds(start, PerformanceCounter()));
    return content->entries.Count() > 0;
}

bool ResourceManifest::LoadBinary(StringReader& reader) {
    _qword start = PerformanceCounter();
    Content* content = new (std::nothrow) Content();
    if (content == nullptr)
        return false;
    // The binary form has no root field, so the current root is kept; a "$" line in the text form
    // replaces it.
    content->root = mContent->root;
    const ByteBuffer& buffer = reader.buffer;
    if (!ParseBinary(buffer.data != nullptr ? buffer.data + buffer.Offset() : nullptr, buffer.Remaining(), *content)) {
        delete content;
        return false;
    }
    return Finish(content, start, true);
}

bool ResourceManifest::LoadText(StringReader& reader) {
    _qword start = PerformanceCounter();
    Content* content = new (std::nothrow) Content();
    if (content == nullptr)
        return false;
    content->root = mContent->root;
    const ByteBuffer& buffer = reader.buffer;
    const _byte* bytes = buffer.data != nullptr ? buffer.data + buffer.Offset() : nullptr;
    bool binary = bytes != nullptr && buffer.Remaining() >= 4 && memcmp(bytes, _MAGIC, 4) == 0;
    // Text-form content is parsed from the reader's current position, with "|" set as its
    // separator.
    bool parsed = binary ? ParseBinary(bytes, buffer.Remaining(), *content) : ParseText(reader, *content);
    if (!parsed) {
        delete content;
        return false;
    }
    return Finish(content, start, false);
}

bool ResourceManifest::LoadFromResource(const char16_t* name) {
    IResourceManager* manager = EngineContext::Get().resourceManager;
    StringReader reader;
    if (manager == nullptr || !manager->LoadResource(name, reader.buffer, true))
        return false;
    // Rewinds the cursor to the start of the buffer so that LoadText reads from the first byte.
    reader.buffer.cursor = reader.buffer.data;
    return LoadText(reader);
}

bool ResourceManifest::AddEntry(const char16_t* name, int length, int offset, const Md5Digest& checksum,
                                const char16_t* package) {
    Entry entry;
    entry.name = NonNull(name);
    entry.length = length;
    entry.offset = offset;
    entry.checksum = checksum;
    entry.package = NonNull(package);
    // Unlike the loaders, which cut long names, names over _MAX_NAME_UNITS are refused here.
    if (entry.name.IsEmpty() || _dword(entry.name.Length()) > _MAX_NAME_UNITS ||
        _dword(entry.package.Length()) > _MAX_NAME_UNITS) {
        PrintLine(u"[RM] Manifest entry refused (name) : %ls", entry.name.Text());
        return false;
    }
    if (!Add(*mContent, entry))
        return false;
    ScopedLock hold(mShortNameLock);
    // The entry was moved into the table, so its stored copy is found again by its key; Add has
    // just placed it there, so Find is not null.
    ListFileName(mListedNames, mContent->entries[*mContent->index.Find(ComputeNameKey(name))].name);
    return true;
}

bool ResourceManifest::BuildText(ByteBuffer& out) const {
    out.Reset();
    // The text starts with a byte order mark, and lines end with CRLF.
    WString text(u"\xFEFF");
    const Content& c = *mContent;
    if (!c.root.IsEmpty()) {
        // A root of "*" would read back as empty.
        if (BreaksTextForm(c.root) || c.root == u"*") {
            PrintLine(u"[RM] Manifest root cannot be written : %ls", c.root.Text());
            return false;
        }
        text += Format(u"%ls|$\r\n", c.root.Text());
    }
    // A version of 0 writes no version line.
    if (c.version != 0)
        text += Format(u"v%d|#\r\n", c.version);
    WString folder;
    for (_dword i = 0; i < c.entries.Count(); i++) {
        const Entry& entry = c.entries[i];
        // "/" is a separator to the name key too, so splitting at it keeps the key; ":" is
        // not, so a name is never split there (the reader joins with "\").
        int slash = entry.name.FindLastChar(u'\\');
        int otherSlash = entry.name.FindLastChar(u'/');
        if (otherSlash > slash)
            slash = otherSlash;
        WString entryFolder = slash >= 0 ? entry.name.Substring(0, slash) : WString();
        WString file = entry.name.Substring(slash + 1);
        // A name starting with its only separator has an empty folder, which reads back as none.
        if (file.IsEmpty() || file == u"*" || entryFolder == u"*" || (slash >= 0 && entryFolder.IsEmpty()) ||
            BreaksTextForm(entry.name) ||
            BreaksTextForm(entry.package)) {
            PrintLine(u"[RM] Manifest entry cannot be written : %ls", entry.name.Text());
            return false;
        }
        // A folder line is written only when the folder changes, so entries sharing a folder in a
        // row share one line.
        if (entryFolder != folder) {
            text += Format(u"%ls|[]\r\n", entryFolder.IsEmpty() ? u"*" : entryFolder.Text());
            folder = entryFolder;
        }
        WString checksum = ChecksumText(entry.checksum);
        if (entry.offset == -1)
            text += Format(u"%ls|%ls|%d", file.Text(), checksum.Text(), entry.length);
        else
            text += Format(u"%ls|%ls|#%d|%d", file.Text(), checksum.Text(), entry.offset, entry.length);
        // The package travels in a field of its own, which is where the reader looks.
        if (!entry.package.IsEmpty())
            text += Format(u"|%ls", entry.package.Text());
        text += u"\r\n";
    }
    AppendUnits(out, text);
    // Each unit takes two bytes; a size mismatch means some append fell short.
    return out.size == _dword(text.Length()) * 2;
}

bool ResourceManifest::BuildBinary(ByteBuffer& out) const {
    out.Reset();
    const Content& c = *mContent;
    out.Append(_MAGIC, 4);
    // The same record layout that ParseBinary reads. Add refuses empty names, so no record ends
    // the list early.
    AppendU32(out, c.entries.Count());
    AppendU32(out, _dword(c.version));
    _qword expected = _HEADER_SIZE;
    for (_dword i = 0; i < c.entries.Count(); i++) {
        const Entry& entry = c.entries[i];
        AppendU32(out, _dword(entry.name.Length()));
        AppendUnits(out, entry.name);
        out.Append(entry.checksum.bytes, 16);
        AppendU32(out, _dword(entry.length));
        AppendU32(out, _dword(entry.offset));
        AppendU32(out, _dword(entry.package.Length()));
        AppendUnits(out, entry.package);
        // Counted in 64 bits. A name of one unit with no package adds 34 bytes: 4 + 2 + 16 + 4 + 4
        // + 4.
        expected += 4 + 2 * _qword(entry.name.Length()) + 16 + 4 + 4 + 4 + 2 * _qword(entry.package.Length());
    }
    return out.size == expected;
}

bool ResourceManifest::SaveText(const char16_t* path) {
    ByteBuffer bytes;
    return BuildText(bytes) && WriteReplacing(path, bytes);
}

bool ResourceManifest::SaveBinary(const char16_t* path) const {
    ByteBuffer bytes;
    return BuildBinary(bytes) && WriteReplacing(path, bytes);
}

const ResourceManifest::Entry* ResourceManifest::Find(const char16_t* name) const {
    const _dword* at = mContent->index.Find(ComputeNameKey(name));
    return at != nullptr ? &mContent->entries[*at] : nullptr;
}

bool ResourceManifest::GetEntry(const char16_t* name, int& length, int& offset, Md5Digest& checksum,
                                WString& package) const {
    const Entry* entry = Find(name);
    if (entry == nullptr)
        return false;
    length = entry->length;
    offset = entry->offset;
    checksum = entry->checksum;
    package = entry->package;
    return true;
}

bool ResourceManifest::GetEntryLength(const char16_t* name, int& length) const {
    const Entry* entry = Find(name);
    if (entry == nullptr)
        return false;
    length = entry->length;
    return true;
}

bool ResourceManifest::HasEntry(const char16_t* name) const { return Find(name) != nullptr; }

WStringPtr ResourceManifest::GetPackage(_dword index) const {
    // An index out of range gives an empty pointer rather than failing.
    return index < mContent->packages.Count() ? WStringPtr(mContent->packages[index]) : WStringPtr();
}

bool ResourceManifest::HasPackage(const char16_t* name) const {
    // Package names are matched exactly as stored, unlike entry names, which go through
    // ComputeNameKey.
    return mContent->packageIndex.Find(WString(NonNull(name))) != nullptr;
}

int ResourceManifest::EnumerateEntries(ManifestEntryCallback callback, void* arg1, void* arg2) const {
    const Array<Entry>& entries = mContent->entries;
    if (callback == nullptr)
        return int(entries.Count());
    int visited = 0;
    for (_dword i = 0; i < entries.Count(); i++) {
        const Entry& e = entries[i];
        // The entry whose callback stopped the walk is included in the count.
        visited++;
        if (!callback(e.name, e.length, e.offset, e.checksum, e.package, arg1, arg2))
            break;
    }
    return visited;
}

WString ResourceManifest::ResolveShortName(const char16_t* name) const {
    if (!IsEnabled())
        return WString();
    WString shortName = FileNameKey(name);
    ScopedLock hold(mShortNameLock);
    // Listed names win over made names; among made names, the first one added wins.
    if (const WString* listed = mListedNames.Find(shortName))
        return *listed;
    const Array<WString>* made = mMadeNames.Find(shortName);
    return made != nullptr && made->Count() > 0 ? (*made)[0] : WString();
}

} // namespace Volux
