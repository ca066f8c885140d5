/*
 * Validates a hash archive file and can rewrite it in compact form. ReadTable reads the header and
 * follows the chain of item blocks. It decodes every item and records the byte ranges that the
 * header and tables occupy. CheckHashArchive then tests each item's chunk against the file,
 * verifies checksums of live data and flags keys with more than one live item. It also sorts all
 * ranges to find overlaps and bytes no range covers. CompactHashArchive also calls ReadTable first
 * and copies only live items and deletion markers into a new archive.
 */
#include "Storage/HashArchiveCheck.h"

#include <algorithm>
#include <cstring>

#include "Common/LittleEndian.h"
#include "Common/StringFormatter.h"
#include "Platform/File.h"
#include "Storage/HashArchive.h"

namespace Volux {

namespace {

// A half-open byte range [start, end) of the file and the item owning it; the sweep in
// CheckHashArchive sorts these by start.
struct Span {
    _qword start;
    _qword end;
    _dword item;  // _NONE_ITEM for the header and block tables
};
constexpr _dword _NONE_ITEM = 0xFFFFFFFFu;

// Every item of the file as stored, with the spans the header and tables take.
bool ReadTable(File& file, const char16_t* path, Array<HashItem>& items, Array<Span>& spans, _dword& version,
               ArchiveCheckReport& report) {
    // fileLength is set before any check, so the caller sees it even when reading fails.
    _qword length = file.Size();
    report.fileLength = length;
    _byte header[_HASH_HEADER_SIZE];
    if (length < _HASH_HEADER_SIZE || !file.Read(header, sizeof(header))) {
        report.problems.Append(Format(u"%ls: too short for a hash archive", path));
        return false;
    }
    // The second header word must be 1; the archive version is the separate third word.
    if (ReadU32LE(header) != _HASH_MAGIC || ReadU32LE(header + 4) != 1) {
        report.problems.Append(Format(u"%ls: not a hash archive (magic 0x%x, token version 0x%x)", path,
                                      ReadU32LE(header), ReadU32LE(header + 4)));
        return false;
    }
    version = ReadU32LE(header + 8);
    // The next block offset is split into low and high words at 28 and 32; for example words 0x100
    // and 0x1 give 0x100000100. Zero ends the chain.
    _qword next = _qword(ReadU32LE(header + 28)) | (_qword(ReadU32LE(header + 32)) << 32);
    _dword count = ReadU32LE(header + 36);
    _qword position = _HASH_HEADER_SIZE;
    spans.Append(Span{0, _HASH_HEADER_SIZE, _NONE_ITEM});
    for (;;) {
        // The tests run in this order so length - position cannot underflow and count items cannot
        // reach past the file; the item total over all blocks is capped at _MAX_ITEM_COUNT.
        if (position > length || count > (length - position) / _ITEM_SIZE ||
            items.Count() + _qword(count) > _MAX_ITEM_COUNT) {
            report.problems.Append(Format(u"item block at 0x%llx: %u items do not fit in the file", position, count));
            return false;
        }
        report.blocks++;
        // Each block's item array gets a span, even when count is zero and the span is empty.
        spans.Append(Span{position, position + _qword(count) * _ITEM_SIZE, _NONE_ITEM});
        Array<_byte> bytes;
        _byte item[_ITEM_SIZE];
        if (!file.Seek(position)) {
            report.problems.Append(Format(u"item block at 0x%llx cannot be read", position));
            return false;
        }
        for (_dword i = 0; i < count; i++) {
            if (!file.Read(item, _ITEM_SIZE)) {
                report.problems.Append(Format(u"item block at 0x%llx cannot be read", position));
                return false;
            }
            HashItem decoded;
            // DecodeItem receives the index within this block, not the index over all blocks.
            DecodeItem(item, i, decoded);
            items.Append(decoded);
        }
        if (next == 0)
            break;
        _qword itemsEnd = position + _qword(count) * _ITEM_SIZE;
        _byte blockHeader[_ITEM_BLOCK_HEADER_SIZE];
        // A next block must start at or after the current items and have its whole header inside
        // the file, so the chain never points back into blocks already read.
        if (next < itemsEnd || next > length || length - next < _ITEM_BLOCK_HEADER_SIZE || !file.Seek(next) ||
            !file.Read(blockHeader, sizeof(blockHeader))) {
            report.problems.Append(Format(u"item block chain broken at 0x%llx", next));
            return false;
        }
        spans.Append(Span{next, next + _ITEM_BLOCK_HEADER_SIZE, _NONE_ITEM});
        position = next + _ITEM_BLOCK_HEADER_SIZE;
        // A block header holds the next offset as low and high words, then the item count at
        // offset 8.
        next = _qword(ReadU32LE(blockHeader)) | (_qword(ReadU32LE(blockHeader + 4)) << 32);
        count = ReadU32LE(blockHeader + 8);
    }
    report.items = items.Count();
    return true;
}

WString KeyOf(const HashItem& item) { return NameKeyText(item.Key()); }

} // namespace

// Returns false only when the file cannot be opened or its table cannot be read; chunk problems
// are collected in report.problems and the result is still true.
bool CheckHashArchive(const char16_t* path, ArchiveCheckReport& report) {
    report = ArchiveCheckReport();
    File file;
    if (!file.Open(path, File::_READ)) {
        report.problems.Append(Format(u"%ls cannot be opened", NonNull(path)));
        return false;
    }
    Array<HashItem> items;
    Array<Span> spans;
    _dword version = 0;
    if (!ReadTable(file, NonNull(path), items, spans, version, report))
        return false;
    _qword length = report.fileLength;
    Array<_byte> data;
    for (_dword i = 0; i < items.Count(); i++) {
        const HashItem& item = items[i];
        if (!item.HasChunk())
            continue;
        // Widened to 64 bits so offset plus length cannot wrap.
        _qword end = _qword(item.chunkOffset) + item.chunkLength;
        if (item.magic == _CHUNK_USE_CODE)
            report.resources++;
        else if (item.magic == _CHUNK_DEL_CODE)
            report.markers++;
        else if (item.magic == 0) {
            report.freeRegions++;
            report.freeBytes += item.chunkLength;
        } else {
            report.problems.Append(Format(u"item %u: unknown magic 0x%x", i, item.magic));
            continue;
        }
        // A free region needs only one byte, but a resource or marker chunk must at least hold its
        // chunk header.
        if (end > length || item.chunkLength < (item.magic == 0 ? 1u : _CHUNK_HEADER_SIZE)) {
            report.problems.Append(Format(u"item %u (%ls): chunk 0x%x + %u passes the end of the file (%llu bytes)", i,
                                          KeyOf(item).Text(), item.chunkOffset, item.chunkLength, length));
            continue;
        }
        spans.Append(Span{item.chunkOffset, end, i});
        // Free regions count toward coverage but have no header to read.
        if (item.magic == 0)
            continue;
        _byte chunkHeader[_CHUNK_HEADER_SIZE];
        // Resource and marker chunks alike must begin with _CHUNK_USE_CODE and their own chunk
        // length; only the item's magic tells them apart.
        if (!file.Seek(item.chunkOffset) || !file.Read(chunkHeader, sizeof(chunkHeader)) ||
            ReadU32LE(chunkHeader) != _CHUNK_USE_CODE || ReadU32LE(chunkHeader + 4) != item.chunkLength) {
            report.problems.Append(Format(u"item %u (%ls): no chunk header at 0x%x", i, KeyOf(item).Text(),
                                          item.chunkOffset));
            continue;
        }
        // Data must start 16 bytes into the chunk and fill the rest of it after the header.
        if (item.dataLength + _CHUNK_HEADER_SIZE != item.chunkLength || item.dataOffset != item.chunkOffset + 16) {
            report.problems.Append(Format(u"item %u (%ls): data 0x%x + %u does not match its chunk", i,
                                          KeyOf(item).Text(), item.dataOffset, item.dataLength));
            continue;
        }
        // Only live items with a nonzero checksum are hashed; markers are not.
        if (item.magic != _CHUNK_USE_CODE || item.checksum.IsZero())
            continue;
        // The checksum is of the bytes as stored; scrambled data is checked as it lies.
        Md5 digest;
        // Data is hashed in 64 KiB pieces, so a large item never needs a buffer of its full size.
        _byte piece[65536];
        _dword left = item.dataLength;
        bool read = file.Seek(item.dataOffset);
        while (read && left > 0) {
            _dword n = std::min<_dword>(left, sizeof(piece));
            read = file.Read(piece, n);
            digest.Update(piece, n);
            left -= n;
        }
        if (!read)
            report.problems.Append(Format(u"item %u (%ls): data cannot be read", i, KeyOf(item).Text()));
        else if (digest.Final() != item.checksum)
            report.problems.Append(Format(u"item %u (%ls): checksum mismatch", i, KeyOf(item).Text()));
    }
    // Two live items of one key: a replace was interrupted; a lookup reads the first.
    Array<WString> liveKeys;
    for (const HashItem& item : items)
        if (item.magic == _CHUNK_USE_CODE && item.HasChunk())
            liveKeys.Append(KeyOf(item));
    std::sort(liveKeys.begin(), liveKeys.end(), [](const WString& a, const WString& b) { return a.Compare(b) < 0; });
    // Each run of equal keys is reported once, at its last element: for keys a, b, b, b, c only
    // the third b reports.
    for (_dword i = 1; i < liveKeys.Count(); i++)
        if (liveKeys[i] == liveKeys[i - 1] && (i + 1 == liveKeys.Count() || liveKeys[i + 1] != liveKeys[i]))
            report.problems.Append(Format(u"%ls has more than one live item (an interrupted replace); the first is read",
                                          liveKeys[i].Text()));
    // The sweep keeps covered as the furthest end seen so far and owner as the span that set it. A
    // span starting below covered overlaps; a gap before it counts as lost. For spans [0,40),
    // [40,100) and [120,150) in a 160-byte file, lostBytes is 20 + 10 = 30.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    _qword covered = 0;
    _dword owner = _NONE_ITEM;
    for (const Span& span : spans) {
        if (span.start < covered) {
            report.problems.Append(Format(u"%ls overlaps %ls at 0x%llx",
                                          span.item == _NONE_ITEM ? u"item table" : Format(u"item %u", span.item).Text(),
                                          owner == _NONE_ITEM ? u"the item table" : Format(u"item %u", owner).Text(),
                                          span.start));
        } else {
            report.lostBytes += span.start - covered;
        }
        // A span nested inside an earlier, longer one leaves covered and owner unchanged.
        if (span.end > covered) {
            covered = span.end;
            owner = span.item;
        }
    }
    if (length > covered)
        report.lostBytes += length - covered;
    return true;
}

// Returns false on any read or create or write failure; spare adds empty item slots to the new
// table beyond those needed.
bool CompactHashArchive(const char16_t* from, const char16_t* to, _dword spare) {
    ArchiveCheckReport report;
    File file;
    if (!file.Open(from, File::_READ))
        return false;
    Array<HashItem> items;
    Array<Span> spans;
    _dword version = 0;
    if (!ReadTable(file, NonNull(from), items, spans, version, report))
        return false;
    _dword kept = 0;
    for (const HashItem& item : items)
        kept += (item.HasChunk() && (item.magic == _CHUNK_USE_CODE || item.magic == _CHUNK_DEL_CODE)) ? 1 : 0;
    CriticalSection lock;
    HashArchive out(&lock, u"");
    // The sum is tested in 64 bits before kept + spare is passed as a 32-bit count.
    if (_qword(kept) + spare > _MAX_ITEM_COUNT || !out.Create(to, kept + spare))
        return false;
    out.SetVersion(version);
    Array<_byte> data;
    for (const HashItem& item : items) {
        // Items whose data would pass the end of the source are skipped, without
        // CheckHashArchive's other chunk checks.
        if (!item.HasChunk() || _qword(item.dataOffset) + item.dataLength > report.fileLength)
            continue;
        WString key = KeyOf(item);
        if (item.magic == _CHUNK_DEL_CODE) {
            if (!out.WriteDeletionMarker(key, item.checksum))
                return false;
        } else if (item.magic == _CHUNK_USE_CODE) {
            data.Clear();
            // The buffer is sized to dataLength by appending zeros one at a time.
            for (_dword k = 0; k < item.dataLength; k++)
                data.Append(0);
            if (!file.Seek(item.dataOffset) || (item.dataLength > 0 && !file.Read(data.begin(), item.dataLength)))
                return false;
            // Bytes are copied as stored, together with the checksum and scrambled flag, so
            // scrambled data is never decoded here.
            if (!out.WriteRaw(key, data.begin(), item.dataLength, item.checksum, item.scrambled != 0))
                return false;
        }
    }
    return true;
}

} // namespace Volux
