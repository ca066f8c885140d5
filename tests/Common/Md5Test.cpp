#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/Md5.h"
#include "Support/LogCapture.h"

using namespace Volux;
using VoluxTest::Narrow;

namespace {

std::string Show(const WString& text) { return Narrow(text.Text()); }

// The test suite of RFC 1321, appendix A.5.
struct Vector {
    const char* message;
    const char* hex;
};
const Vector _RFC_VECTORS[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, MatchesRfc1321Vectors) {
    for (const Vector& v : _RFC_VECTORS) {
        Md5Digest digest = ComputeMd5(v.message, strlen(v.message));
        EXPECT_EQ(Show(HexText(digest)), v.hex) << v.message;
    }
}

// Side-by-side hashing gives each message its own digest, whatever mix of lengths shares the
// lanes: the RFC vectors (a count that is no multiple of the lane count), lengths around the
// block and padding boundaries, and long messages next to short ones so lanes refill at
// different blocks.
TEST(Md5Test, BatchMatchesOneByOne) {
    EXPECT_GE(Md5BatchLanes(), 1);
    std::vector<unsigned char> pool(5000);
    for (size_t i = 0; i < pool.size(); i++)
        pool[i] = (unsigned char)(i * 131 + (i >> 8));
    std::vector<const void*> data;
    std::vector<size_t> lengths;
    for (const Vector& v : _RFC_VECTORS) {
        data.push_back(v.message);
        lengths.push_back(strlen(v.message));
    }
    size_t at = 0;
    for (size_t length : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 4099u, 1u, 700u, 2048u, 3u}) {
        data.push_back(pool.data() + at % 97);
        lengths.push_back(length);
        at += length;
    }
    // Every width this processor has (wider ones fall back to it), and the default choice.
    for (int lanes : {1, 4, 8, 16, 0}) {
        for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(5), size_t(9), data.size()}) {
            std::vector<Md5Digest> digests(data.size() + 1);
            if (lanes == 0)
                ComputeMd5Batch(data.data(), lengths.data(), digests.data(), count);
            else
                ComputeMd5BatchInLanes(lanes, data.data(), lengths.data(), digests.data(), count);
            for (size_t i = 0; i < count; i++)
                EXPECT_EQ(Show(HexText(digests[i])), Show(HexText(ComputeMd5(data[i], lengths[i]))))
                    << "message " << i << " of " << count << ", " << lanes << " lanes";
            EXPECT_TRUE(digests[count].IsZero()) << "written past the count " << count << ", " << lanes << " lanes";
        }
    }
}

// Every split of a message across Update calls, including ones that straddle the 64-byte
// block and the 56-byte padding boundary, gives the one-call digest.
TEST(Md5Test, IncrementalUpdatesMatchOneCall) {
    std::vector<unsigned char> message(200);
    for (size_t i = 0; i < message.size(); i++)
        message[i] = (unsigned char)(i * 37 + 11);
    for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
        Md5Digest whole = ComputeMd5(message.data(), length);
        for (size_t cut = 0; cut <= length; cut += 7) {
            Md5 md5;
            md5.Update(message.data(), cut);
            md5.Update(message.data() + cut, length - cut);
            EXPECT_EQ(Show(HexText(md5.Final())), Show(HexText(whole))) << "length " << length << " cut " << cut;
        }
        Md5 byteWise;
        for (size_t i = 0; i < length; i++)
            byteWise.Update(&message[i], 1);
        EXPECT_TRUE(byteWise.Final() == whole) << "length " << length;
    }
}

TEST(Md5Test, FinalStartsANewMessage) {
    Md5 md5;
    md5.Update("junk", 4);
    md5.Final();
    md5.Update("abc", 3);
    EXPECT_EQ(Show(HexText(md5.Final())), "900150983cd24fb0d6963f7d28e17f72");
}

// The checksum text prints the little-endian words D, C, B, A: it is the conventional text
// with its 4-byte groups reversed in order and each group byte-reversed.
TEST(Md5Test, ChecksumTextPrintsWordsDCBA) {
    struct Case {
        const char* message;
        const char* checksum;
        const char* hex;
    };
    const Case cases[] = {
        {"", "7e42f8ec980980e904b2008fd98c1dd4", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "727fe1287d3f96d6b04fd23c98500190", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "d061f1aa312f5a528d93b77c7d696bf9", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    for (const Case& c : cases) {
        Md5Digest digest = ComputeMd5(c.message, strlen(c.message));
        EXPECT_EQ(Show(ChecksumText(digest)), c.checksum) << c.message;
        EXPECT_EQ(Show(HexText(digest)), c.hex) << c.message;
    }
    Md5Digest abc = ComputeMd5("abc", 3);
    EXPECT_EQ(abc.Word(0), 0x98500190u);  // A
    EXPECT_EQ(abc.Word(3), 0x727fe128u);  // D
}

#if defined(__i386__)
// Enough messages that every width runs side by side.
constexpr size_t _ALIGN_COUNT = 17;
const void* gAlignData[_ALIGN_COUNT];
size_t gAlignLengths[_ALIGN_COUNT];
Md5Digest gAlignDigests[_ALIGN_COUNT];
int gAlignLanes = 4;

void HashInAlignLanes() { ComputeMd5BatchInLanes(gAlignLanes, gAlignData, gAlignLengths, gAlignDigests, _ALIGN_COUNT); }

// 32-bit Windows guarantees only 4-byte stack alignment (thread starts, callbacks): the lanes
// of every width must hash correctly when entered that way, not fault on a misaligned vector
// access.
TEST(Md5Test, LanesWorkOnAStackAlignedToFourBytesOnly) {
    std::vector<unsigned char> pool(6000, 0x5A);
    for (size_t i = 0; i < _ALIGN_COUNT; i++) {
        gAlignData[i] = pool.data() + i;
        gAlignLengths[i] = 100 + 300 * i;
    }
    for (int lanes : {4, 8, 16}) {
        gAlignLanes = lanes;
        for (Md5Digest& digest : gAlignDigests)
            digest = Md5Digest();
        void (*call)() = HashInAlignLanes;
        asm volatile("sub $4, %%esp\n\tcall *%0\n\tadd $4, %%esp" : : "r"(call) : "memory", "cc", "eax", "ecx", "edx");
        for (size_t i = 0; i < _ALIGN_COUNT; i++)
            EXPECT_TRUE(gAlignDigests[i] == ComputeMd5(gAlignData[i], gAlignLengths[i]))
                << "message " << i << ", " << lanes << " lanes";
    }
}
#endif

TEST(Md5Test, ZeroDigestPrintsZeros) {
    Md5Digest none;
    EXPECT_TRUE(none.IsZero());
    EXPECT_EQ(Show(ChecksumText(none)), std::string(32, '0'));
    EXPECT_FALSE(ComputeMd5("", 0).IsZero());
}

} // namespace
