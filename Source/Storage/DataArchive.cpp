/*
 * Holds behaviour shared by the archives: name normalization, export of every resource into one
 * packed buffer, and PackArchive's bookkeeping of the PackStreams that read its file. Export runs
 * Enumerate with ExportOne, which loads each name through the global resource manager and appends
 * one record to the buffer carried in ExportWalk. PackArchive keeps a list of live streams, filled
 * and emptied by the streams themselves, so it can detach all of them when it is destroyed, or
 * only those over one region of a file.
 */
#include "Storage/DataArchive.h"

#include <cstring>

#include "Common/Compression.h"
#include "Storage/ResourceManager.h"

namespace Volux {

namespace {

// Carries the output buffer and a sticky failure flag through Enumerate's untyped argument.
struct ExportWalk {
    ByteBuffer* out;
    bool failed;
};

void AppendU32(ByteBuffer& out, _dword value, bool& failed) {
    // Little-endian whatever the host: 0x01020304 is appended as 04 03 02 01.
    _byte bytes[4] = {_byte(value), _byte(value >> 8), _byte(value >> 16), _byte(value >> 24)};
    if (!out.Append(bytes, 4))
        failed = true;
}

bool ExportOne(const char16_t* name, void* arg1, void*) {
    ExportWalk& walk = *static_cast<ExportWalk*>(arg1);
    IResourceManager* manager = GetResourceManager();
    ByteBuffer data;
    // Resources that cannot be loaded or are empty are skipped, and true keeps the walk going.
    if (manager == nullptr || !manager->LoadResource(name, data, true) || data.size == 0)
        return true;
    int length = Text::Length(name);
    AppendU32(*walk.out, _dword(length), walk.failed);
    // The bound includes the terminating zero, so a record is the unit count, length plus one
    // 16-bit units, the data size, then the data: "ab" with 3 bytes of data takes 4 + 6 + 4 + 3 =
    // 17 bytes.
    for (int i = 0; i <= length; i++) {
        _byte unit[2] = {_byte(name[i]), _byte(name[i] >> 8)};
        if (!walk.out->Append(unit, 2))
            walk.failed = true;
    }
    AppendU32(*walk.out, data.size, walk.failed);
    if (!walk.out->Append(data.data, data.size))
        walk.failed = true;
    // False after any failed append stops Enumerate, which Export sees as a negative result.
    return !walk.failed;
}

} // namespace

DataArchive::DataArchive(CriticalSection* lock, const char16_t* name, const char16_t* source)
    : mLock(lock), mName(NonNull(name)), mSource(NonNull(source)) {
    // Separators become backslashes and trailing backslashes and spaces are cut, so "." names the
    // root and becomes empty.
    Text::ReplaceChar(mName.text, u'/', u'\\');
    mName.TrimRight(u"\\ ");
    if (mName == u".")
        mName = u"";
}

WString DataArchive::NormalName(const char16_t* name) {
    WString result(NonNull(name));
    if (result.length == 0)
        return result;
    // Normalized in place; the result may begin past the start of the text, in which case a new
    // string is built from there, and the length is refreshed because normalizing can shorten the
    // text.
    char16_t* start = Path::NormalizePath(result.text);
    result.length = _dword(Text::Length(result.text));
    if (start != result.text)
        return WString(start);
    return result;
}

bool DataArchive::Export(ByteBuffer& buffer) {
    buffer.Reset();
    ExportWalk walk{&buffer, false};
    if (Enumerate(&ExportOne, &walk, nullptr) < 0 || walk.failed)
        return false;
    // An export with nothing loadable stays empty and unpacked, and still succeeds.
    if (buffer.size == 0)
        return true;
    return PackBuffer(buffer, true);
}

PackArchive::~PackArchive() {
    ArchiveLock hold(mLock);
    // Detached first so no stream calls back into an archive that is gone.
    for (PackStream* stream : mStreams)
        stream->Detach();
    mStreams.Clear();
}

PackStream* PackArchive::TrackStream(PackStream* stream) {
    if (stream != nullptr)
        mStreams.Append(stream);
    return stream;
}

void PackArchive::ForgetStream(PackStream* stream) {
    for (_dword i = 0; i < mStreams.Count(); i++) {
        if (mStreams[i] == stream) {
            mStreams.Remove(i);
            return;
        }
    }
}

void PackArchive::DetachStreams(const File* file, _qword offset, _qword length) {
    // Walked backwards so Remove(i) does not skip the following stream.
    for (_dword i = mStreams.Count(); i-- > 0;) {
        PackStream* stream = mStreams[i];
        _qword start = stream->BaseOffset();
        // A negative length counts as zero.
        _qword end = start + _dword(stream->GetLength() > 0 ? stream->GetLength() : 0);
        // An empty stream reads nothing, but a freed item of it still ends its life.
        bool meets = start < offset + length && (end > offset || (end == start && start >= offset));
        // Only streams on the same file whose span meets the region are cut: with offset 100 and
        // length 50, a stream at 140 of length 20 meets it, one at 150 does not, and an empty one
        // at 120 does.
        if (stream->GetFile() == file && meets) {
            stream->Detach();
            mStreams.Remove(i);
        }
    }
}

bool PackArchive::OpenPackFile(File& file, const char16_t* path, bool writable, _dword startOffset) {
    // A writable request tries update mode first and falls back to read-only, so it can succeed
    // without being writable.
    bool opened = writable && file.Open(path, File::_UPDATE);
    if (!opened)
        opened = file.Open(path, File::_READ);
    if (!opened)
        return false;
    // The seek is skipped when there is no start offset.
    return startOffset == 0 || file.Seek(startOffset);
}

} // namespace Volux
