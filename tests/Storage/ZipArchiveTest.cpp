/*
 * Builds zip bytes by hand and checks that ZipArchive opens them from memory, finds entries by
 * backslashed names, keeps only one extension when asked, and rejects bad or oversized input.
 * Entry lays out one local file header field by field and appends the stored or deflated data, and
 * CentralDirectory appends a bare central record after the entries. Read opens a stream through
 * the archive's interface and reads all of it. Every fault case must make the whole Open fail, not
 * just drop the bad entry.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "Storage/MemArchive.h"

using namespace Volux;

namespace {

// Little-endian writers, which is the zip byte order; U16 keeps only the low 16 bits of v.
void U16(std::string& out, unsigned v) {
    out += char(v);
    out += char(v >> 8);
}
void U32(std::string& out, _dword v) {
    for (int i = 0; i < 4; i++)
        out += char(v >> (8 * i));
}

std::string RawDeflate(const std::string& data) {
    z_stream stream = {};
    // Negative window bits make zlib write raw deflate, with no zlib header or trailer, which is
    // the form zip method 8 holds; level 9, memory level 8.
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The output buffer is the input size plus 64, and the resize to total_out trims it to what
    // deflate wrote.
    std::string out(data.size() + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// One local file header and its data, as a zip packer writes them.
std::string Entry(const std::string& name, const std::string& data, unsigned method, _dword crcDelta = 0,
                  unsigned flags = 0) {
    // Method 8 stores deflated data; any other method stores the bytes as given, so method 12
    // below is a plain body under a method number the archive must reject.
    std::string packed = method == 8 ? RawDeflate(data) : data;
    std::string out;
    U32(out, 0x04034B50);
    // Version needed 20, then flags and method; time and date are left zero.
    U16(out, 20);
    U16(out, flags);
    U16(out, method);
    U16(out, 0);
    U16(out, 0);
    // The CRC is always taken over the unpacked data, and crcDelta is added to it; a delta of 1,
    // as in the crc case, gives a header that no longer matches its data.
    U32(out, _dword(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))) + crcDelta);
    U32(out, _dword(packed.size()));
    U32(out, _dword(data.size()));
    U16(out, unsigned(name.size()));
    // Extra field length zero, so the name starts at offset 30 and the data follows the name
    // directly.
    U16(out, 0);
    return out + name + packed;
}

// A central directory signature and 42 zero bytes make one 46-byte fixed-size central header,
// which ends the run of local entries.
std::string CentralDirectory() {
    std::string out;
    U32(out, 0x02014B50);
    return out + std::string(42, '\0');
}

// Returns "<missing>" when no stream opens, so a failed EXPECT_EQ shows the absence rather than an
// empty string.
std::string Read(IDataArchive& archive, const char16_t* name) {
    IDataStream* stream = archive.OpenStream(name);
    if (stream == nullptr)
        return "<missing>";
    std::string data(size_t(stream->GetLength()), 0);
    if (!data.empty())
        stream->Read(&data[0], _dword(data.size()), 0);
    delete stream;
    return data;
}

TEST(ZipArchive, ReadsStoredAndDeflatedEntries) {
    std::string text(2000, 'z');
    std::string zip = Entry("a.txt", "stored bytes", 0) + Entry("dir/b.lua", text, 8) + CentralDirectory();
    ZipArchive archive(nullptr, u"zip", u"");
    ASSERT_TRUE(archive.Open(zip.data(), _dword(zip.size())));
    EXPECT_EQ(Read(archive, u"a.txt"), "stored bytes");
    // The entry was packed as dir/b.lua; the lookup uses a backslash.
    EXPECT_EQ(Read(archive, u"dir\\b.lua"), text);
    _dword length;
    Md5Digest checksum;
    ASSERT_TRUE(archive.GetResourceInfo(u"a.txt", length, checksum));
    // The checksum's first word carries the entry's CRC-32, here of the 12 stored bytes.
    EXPECT_EQ(checksum.Word(0), _dword(crc32(0, reinterpret_cast<const Bytef*>("stored bytes"), 12)));
    // Streams are named by the resource alone; export gives nothing.
    IDataStream* stream = archive.OpenStream(u"a.txt");
    EXPECT_EQ(std::u16string(stream->GetName().Text()), u"a.txt");
    delete stream;
    ByteBuffer blob;
    EXPECT_TRUE(archive.Export(blob));
    EXPECT_EQ(blob.size, 0u);
}

TEST(ZipArchive, NamesFlaggedUtf8AreReadAsUtf8) {
    // Flag 0x800 marks the name as UTF-8; the two multibyte sequences must come back as U+00E9 and
    // U+65E5 in the lookup below.
    std::string zip = Entry("caf\xC3\xA9/\xE6\x97\xA5.txt", "u", 0, 0, 0x800) + CentralDirectory();
    ZipArchive archive(nullptr, u"", u"");
    ASSERT_TRUE(archive.Open(zip.data(), _dword(zip.size())));
    EXPECT_EQ(Read(archive, u"caf\u00e9\\\u65e5.txt"), "u");
}

TEST(ZipArchive, SourceKeepsOnlyItsExtension) {
    // There is no central directory here, yet Open still succeeds on the local entries alone.
    std::string zip = Entry("a.txt", "t", 0) + Entry("b.lua", "l", 0);
    ZipArchive archive(nullptr, u"", u"lua");
    ASSERT_TRUE(archive.Open(zip.data(), _dword(zip.size())));
    // Only b.lua is kept, so the count is 1; dropping a.txt is not an error.
    EXPECT_EQ(archive.Enumerate(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(Read(archive, u"b.lua"), "l");
}

TEST(ZipArchive, FaultsFailTheWholeOpen) {
    std::string good = Entry("a.txt", "some text", 0);
    // Local header offsets used below: 6 is the low byte of the flags and 22 is the low byte of
    // the unpacked size.
    std::string sizes = Entry("s.txt", "abc", 0);
    sizes[22] = 5;  // unpacked size differs from the stored size
    std::string pastEnd = Entry("p.txt", "abcdef", 0);
    // Dropping the last two bytes leaves a header that claims 6 data bytes where only 4 remain.
    pastEnd.resize(pastEnd.size() - 2);
    std::string flagged = Entry("f.txt", "abc", 0);
    flagged[6] = char(0x80);
    std::string liar = Entry("l.txt", std::string(100, 'a'), 8);
    liar[22] = char(0xFF), liar[23] = char(0xFF), liar[24] = char(0xFF);  // claims ~16 MB from a few bytes
    struct Case {
        const char* what;
        std::string zip;
    } cases[] = {
        {"method 12", Entry("m.txt", "abc", 12) + good},
        {"crc mismatch", good + Entry("c.txt", "abc", 8, 1)},
        {"stored sizes differ", sizes},
        {"data past the end", good + pastEnd},
        {"flag 0x80", flagged},
        {"bad signature", good + "PK\5\6" + std::string(40, '\0')},
        {"too short", std::string(30, '\0')},
        {"inflated size lies", liar},
    };
    // Each case gets its own archive, and the streamed message names the case that opened when it
    // should not have.
    for (const Case& c : cases) {
        ZipArchive archive(nullptr, u"", u"");
        EXPECT_FALSE(archive.Open(c.zip.data(), _dword(c.zip.size()))) << c.what;
    }
}

TEST(ZipArchive, PackedZerosCannotFillMemory) {
    // 130 entries of 1 MiB of zeros, about 1 KiB each packed: over the archive's ceiling.
    std::string zeros(1 << 20, '\0');
    std::string one = Entry("z000", zeros, 8);
    std::string zip;
    for (int i = 0; i < 130; i++) {
        std::string entry = one;
        // Bytes 31 to 33 are the three digits after the z in the name at offset 30, so i = 57
        // gives z057 and every name is distinct.
        entry[30 + 1] = char('0' + i / 100), entry[30 + 2] = char('0' + i / 10 % 10), entry[30 + 3] = char('0' + i % 10);
        zip += entry;
    }
    // This guards the premise: about 130 MiB unpacked must come from fewer than 200000 packed
    // bytes.
    ASSERT_LT(zip.size(), 200000u);
    ZipArchive archive(nullptr, u"", u"");
    EXPECT_FALSE(archive.Open(zip.data(), _dword(zip.size())));
}

} // namespace
