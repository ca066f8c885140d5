/*
 * Provides stream types that all read and write at an offset within a fixed length: MemStream over
 * a private or shared memory block, DiskStream owning a whole File, and PackStream viewing a
 * window of a file owned by an archive, descrambled on read when asked. The DataStream base builds
 * whole-buffer helpers (ReadAll, WriteAll, IsCompressed) on the virtual Read and Write and counts
 * the live streams. Each Read and Write holds the lock passed in at construction, and the
 * scrambling functions derive four key words from a digest of the mixed key text.
 */
#include "Storage/DataStream.h"

#include <cstring>

#include "Common/Compression.h"
#include "Common/EngineContext.h"
#include "Common/Memory.h"
#include "Storage/DataArchive.h"
#include "Storage/ResourceManager.h"

namespace Volux {

namespace {

// Streams are made and destroyed on any thread.
std::atomic<int> sLiveStreams{0};

// Maps each byte of the key text before the digest; any fixed table works as long as every
// build that reads the same scrambled data uses this one.
struct KeyTable {
    _byte value[128];
    // Filled at compile time, so the table is a constant in every build.
    constexpr KeyTable() : value() {
        for (int i = 0; i < 128; i++)
            value[i] = _byte((i * 0x9D + 0x5B) ^ (i >> 3));
    }
};
constexpr KeyTable _KEY_TABLE;

} // namespace

DataStream::DataStream(CriticalSection* lock, const char16_t* name, int length, const Md5Digest& checksum)
    : mLock(lock), mName(NonNull(name)), mLength(length), mChecksum(checksum) {
    sLiveStreams++;
}

DataStream::~DataStream() { sLiveStreams--; }

// A snapshot only; streams on other threads may change it at once.
int DataStream::LiveCount() { return sLiveStreams.load(); }

bool DataStream::IsCompressed() {
    _byte header[_BLOCK_HEADER_SIZE];
    // A stream shorter than one block header cannot be compressed; the header is read from offset
    // 0.
    if (mLength < int(_BLOCK_HEADER_SIZE) || !Read(header, _BLOCK_HEADER_SIZE, 0))
        return false;
    return IsCompressedBlock(header, sizeof(header));
}

bool DataStream::ReadAll(ByteBuffer& buffer, bool decompress) {
    // A negative length is refused; a zero length yields an empty buffer without reading.
    if (mLength < 0 || !buffer.Resize(_dword(mLength)))
        return false;
    if (mLength > 0 && !Read(buffer.data, _dword(mLength), 0))
        return false;
    // Unpacked in place over the whole buffer.
    if (decompress && !UnpackBuffer(buffer))
        return false;
    return true;
}

bool DataStream::WriteAll(ByteBuffer& buffer, bool compress) {
    // Packed in place, so the caller's buffer holds the packed bytes even if the write then fails.
    if (compress && !PackBuffer(buffer, false))
        return false;
    return Write(buffer.data, buffer.size, 0);
}

// ---- memory stream

MemStream::MemStream(CriticalSection* lock, const char16_t* name, const Md5Digest& checksum)
    : DataStream(lock, name, 0, checksum) {}

MemStream::MemStream(CriticalSection* lock, const char16_t* name, void* sharedBlock, int length,
                     const Md5Digest& checksum)
    : DataStream(lock, name, sharedBlock != nullptr ? length : 0, checksum) {
    if (sharedBlock != nullptr) {
        // Takes a reference that FreeBuffer gives back; mShared decides between ReleaseShared and
        // MemFree.
        mBuffer = static_cast<_byte*>(AddRefShared(sharedBlock));
        mShared = true;
    }
}

MemStream::~MemStream() { FreeBuffer(); }

void MemStream::FreeBuffer() {
    if (mShared)
        ReleaseShared(mBuffer);
    else
        MemFree(mBuffer);
    mBuffer = nullptr;
    mShared = false;
}

bool MemStream::Allocate(int length) {
    FreeBuffer();
    mLength = 0;
    // mSized fixes the size: Allocate(0) succeeds with no buffer and later Writes cannot grow it,
    // while a negative length fails and leaves the stream unsized.
    mSized = length >= 0;
    if (length <= 0)
        return length == 0;
    mBuffer = static_cast<_byte*>(MemAlloc(size_t(length)));
    if (mBuffer == nullptr)
        return false;
    // Zero-filled so reads before any write return zeros.
    memset(mBuffer, 0, size_t(length));
    mLength = length;
    return true;
}

bool MemStream::Read(void* buffer, _dword size, _dword offset) {
    StreamLock hold(mLock);
    if (mBuffer == nullptr || !InRange(size, offset))
        return false;
    if (size > 0)
        memcpy(buffer, mBuffer + offset, size);
    return true;
}

bool MemStream::Write(const void* buffer, _dword size, _dword offset) {
    StreamLock hold(mLock);
    // An unsized stream with no buffer takes its length from the first write, so writing 10 bytes
    // gives a length of 10 that later writes must fit.
    if (mBuffer == nullptr) {
        if (mSized || size == 0 || size > _MAX_ALLOCATION)
            return false;
        mBuffer = static_cast<_byte*>(MemAlloc(size));
        if (mBuffer == nullptr)
            return false;
        mShared = false;
        mLength = int(size);
    }
    if (!InRange(size, offset))
        return false;
    if (size > 0)
        memcpy(mBuffer + offset, buffer, size);
    return true;
}

bool MemStream::WriteAll(ByteBuffer& buffer, bool compress) {
    if (compress && !PackBuffer(buffer, false))
        return false;
    StreamLock hold(mLock);
    // Replaces the whole block instead of writing through Write, so the length becomes the
    // buffer's size and the stream is then sized.
    FreeBuffer();
    mLength = 0;
    mSized = true;
    if (buffer.size == 0)
        return true;
    mBuffer = static_cast<_byte*>(MemAlloc(buffer.size));
    if (mBuffer == nullptr)
        return false;
    memcpy(mBuffer, buffer.data, buffer.size);
    mLength = int(buffer.size);
    return true;
}

// ---- disk stream

DiskStream::DiskStream(CriticalSection* lock, const char16_t* name, File* file)
    : DataStream(lock, name, 0, Md5Digest()), mFile(file) {
    _qword size = mFile != nullptr ? mFile->Size() : 0;
    // Clamped to the largest int, so only the first 0x7FFFFFFF bytes of a larger file are in
    // range.
    mLength = size <= 0x7FFFFFFF ? int(size) : 0x7FFFFFFF;
}

// The stream owns its File.
DiskStream::~DiskStream() { delete mFile; }

bool DiskStream::Read(void* buffer, _dword size, _dword offset) {
    StreamLock hold(mLock);
    return mFile != nullptr && mFile->Seek(offset) && mFile->Read(buffer, size);
}

bool DiskStream::Write(const void* buffer, _dword size, _dword offset) {
    StreamLock hold(mLock);
    return mFile != nullptr && mFile->Seek(offset) && mFile->Write(buffer, size);
}

// ---- pack stream

PackStream::PackStream(CriticalSection* lock, const char16_t* name, File* file, _dword baseOffset, int length,
                       const Md5Digest& checksum, bool scrambled, PackArchive* owner)
    : DataStream(lock, name, length, checksum), mFile(file), mOwner(owner), mBaseOffset(baseOffset),
      mScrambled(scrambled) {
    // Registered so the owner can detach it; the destructor unregisters under the same lock.
    if (mOwner != nullptr)
        mOwner->TrackStream(this);
}

PackStream::~PackStream() {
    StreamLock hold(mLock);
    if (mOwner != nullptr)
        mOwner->ForgetStream(this);
}

bool PackStream::Read(void* buffer, _dword size, _dword offset) {
    StreamLock hold(mLock);
    if (mFile == nullptr || !InRange(size, offset))
        return false;
    // Offsets are relative to the base and summed in 64 bits: offset 10 on base 4196 reads at
    // 4206.
    if (!mFile->Seek(_qword(mBaseOffset) + offset) || !mFile->Read(buffer, size))
        return false;
    // Descrambled by position within the stream, so any sub-range reads the same bytes as a full
    // read.
    if (mScrambled) {
        IResourceManager* manager = EngineContext::Get().resourceManager;
        if (manager != nullptr)
            DescrambleData(static_cast<_byte*>(buffer), size, offset, manager->GetKeyText());
    }
    return true;
}

bool PackStream::Write(const void* buffer, _dword size, _dword offset) {
    StreamLock hold(mLock);
    if (mFile == nullptr || !InRange(size, offset))
        return false;
    // Writes are stored as given, without scrambling.
    return mFile->Seek(_qword(mBaseOffset) + offset) && mFile->Write(buffer, size);
}

// ---- scrambling

void ScrambleKeyWords(const char16_t* keyText, _dword words[4]) {
    keyText = NonNull(keyText);
    int length = Text::Length(keyText);
    _byte mixed[16] = {};
    // The key text is repeated to fill 16 bytes, "abc" giving a, b, c, a, b, c and so on; only the
    // low byte of each unit is used, mixed through the table.
    for (int i = 0; i < 16 && length > 0; i++) {
        _byte c = _byte(keyText[i % length]);
        mixed[i] = _byte(_KEY_TABLE.value[c & 0x7F] ^ c);
    }
    // The digest of the 16 mixed bytes supplies the four key words.
    Md5Digest digest = ComputeMd5(mixed, sizeof(mixed));
    for (int i = 0; i < 4; i++)
        words[i] = digest.Word(i);
}

void DescrambleData(_byte* bytes, _dword size, _dword offset, const char16_t* keyText) {
    if (bytes == nullptr || NonNull(keyText)[0] == 0)
        return;
    _dword words[4];
    ScrambleKeyWords(keyText, words);
    for (_dword i = 0; i < size; i++) {
        _qword position = _qword(offset) + i;
        // In each 8-byte unit the first four bytes are XORed with one key word, low byte first,
        // and the last four are left alone; the word advances per unit and cycles every 32 bytes.
        // Position 9 XORs with byte 1 of word 1; position 13 is untouched.
        _dword inUnit = _dword(position % 8);
        if (inUnit >= 4)
            continue;
        _dword word = words[(position / 8) % 4];
        bytes[i] ^= _byte(word >> (8 * inUnit));
    }
}

} // namespace Volux
