// MD5 after RFC 1321, written for speed on whole 64-byte blocks: large updates are hashed
// straight from the caller's memory, only partial blocks are copied.
#include "Common/Md5.h"

#include <cstring>

#include "Common/StringFormatter.h"

namespace Volux {

namespace {

inline _dword LoadLittle(const _byte* p) {
    // Byte assembly keeps the code independent of the host's byte order; compilers turn it
    // into one load on little-endian machines.
    return _dword(p[0]) | (_dword(p[1]) << 8) | (_dword(p[2]) << 16) | (_dword(p[3]) << 24);
}

inline void StoreLittle(_byte* p, _dword value) {
    p[0] = _byte(value);
    p[1] = _byte(value >> 8);
    p[2] = _byte(value >> 16);
    p[3] = _byte(value >> 24);
}


} // namespace

_dword Md5Digest::Word(int index) const {
    if (index < 0 || index > 3)
        return 0;
    return LoadLittle(bytes + 4 * index);
}

bool Md5Digest::IsZero() const {
    for (_byte b : bytes)
        if (b != 0)
            return false;
    return true;
}

bool Md5Digest::operator==(const Md5Digest& other) const {
    return memcmp(bytes, other.bytes, sizeof(bytes)) == 0;
}

void Md5::Init() {
    mState[0] = 0x67452301;
    mState[1] = 0xefcdab89;
    mState[2] = 0x98badcfe;
    mState[3] = 0x10325476;
    mLength = 0;
}

// The four round functions; G and I are written in the forms that need fewest operations.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// The rotation is written out so the same steps serve one state and four lanes of states.
#define MD5_STEP(f, a, b, c, d, x, t, s) \
    a += f(b, c, d) + (x) + _dword(t);   \
    a = ((a << (s)) | (a >> (32 - (s)))) + b;
#define MD5_ALL_STEPS(a, b, c, d, x) \
    MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7) \
    MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12) \
    MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17) \
    MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22) \
    MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7) \
    MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12) \
    MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17) \
    MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22) \
    MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7) \
    MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12) \
    MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17) \
    MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22) \
    MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7) \
    MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12) \
    MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17) \
    MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22) \
    MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5) \
    MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9) \
    MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14) \
    MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20) \
    MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5) \
    MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9) \
    MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14) \
    MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20) \
    MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5) \
    MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9) \
    MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14) \
    MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20) \
    MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5) \
    MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9) \
    MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14) \
    MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20) \
    MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4) \
    MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11) \
    MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16) \
    MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23) \
    MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4) \
    MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11) \
    MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16) \
    MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23) \
    MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4) \
    MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11) \
    MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16) \
    MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23) \
    MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4) \
    MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11) \
    MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16) \
    MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23) \
    MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6) \
    MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10) \
    MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15) \
    MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21) \
    MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6) \
    MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10) \
    MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15) \
    MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21) \
    MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6) \
    MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10) \
    MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15) \
    MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21) \
    MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6) \
    MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10) \
    MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15) \
    MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21)

namespace {

// One block's 64 steps over its words x, added into the state: one message's words, or lanes
// of several messages' words. Always inlined, so the lanes are built with the instructions of
// the function they are hashed in.
template <typename Word>
__attribute__((always_inline)) inline void AddBlock(Word* state, const Word* x) {
    Word a = state[0], b = state[1], c = state[2], d = state[3];
    MD5_ALL_STEPS(a, b, c, d, x)
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void Md5::Transform(const _byte* block) {
    _dword x[16];
    for (int i = 0; i < 16; i++)
        x[i] = LoadLittle(block + 4 * i);
    AddBlock(mState, x);
}

void Md5::Update(const void* data, size_t length) {
    if (data == nullptr || length == 0)
        return;
    const _byte* input = static_cast<const _byte*>(data);
    size_t used = size_t(mLength & 63);
    mLength += length;
    if (used != 0) {
        size_t take = 64 - used;
        if (length < take) {
            memcpy(mPending + used, input, length);
            return;
        }
        memcpy(mPending + used, input, take);
        Transform(mPending);
        input += take;
        length -= take;
    }
    for (; length >= 64; input += 64, length -= 64)
        Transform(input);
    if (length != 0)
        memcpy(mPending, input, length);
}

Md5Digest Md5::Final() {
    // Padding: one 0x80 byte, zeros up to 56 mod 64, then the bit count little-endian.
    _qword bitCount = mLength * 8;
    _byte padding[72] = {0x80};
    size_t used = size_t(mLength & 63);
    size_t padLength = used < 56 ? 56 - used : 120 - used;
    for (int i = 0; i < 8; i++)
        padding[padLength + i] = _byte(bitCount >> (8 * i));
    Update(padding, padLength + 8);

    Md5Digest digest;
    for (int i = 0; i < 4; i++)
        StoreLittle(digest.bytes + 4 * i, mState[i]);
    Init();
    return digest;
}

Md5Digest ComputeMd5(const void* data, size_t length) {
    Md5 md5;
    md5.Update(data, length);
    return md5.Final();
}

namespace {

// One message in a lane: its whole blocks straight from the caller, then one or two padded
// tail blocks of its own.
struct Lane {
    const _byte* data = nullptr;
    size_t wholeBlocks = 0;
    size_t blocks = 0;  // whole + tail
    size_t next = 0;
    size_t message = 0;
    bool active = false;
    _byte tail[128];

    void Load(const void* bytes, size_t length, size_t index) {
        data = static_cast<const _byte*>(bytes);
        wholeBlocks = length / 64;
        size_t rest = length % 64;
        size_t tailLength = rest < 56 ? 64 : 128;
        std::memset(tail, 0, sizeof(tail));
        if (rest != 0)
            std::memcpy(tail, data + 64 * wholeBlocks, rest);
        tail[rest] = 0x80;
        _qword bitCount = _qword(length) * 8;
        for (int i = 0; i < 8; i++)
            tail[tailLength - 8 + size_t(i)] = _byte(bitCount >> (8 * i));
        blocks = wholeBlocks + tailLength / 64;
        next = 0;
        message = index;
        active = true;
    }
    const _byte* Block() const { return next < wholeBlocks ? data + 64 * next : tail + 64 * (next - wholeBlocks); }
};

// 32-bit lanes of one vector register: four in SSE2/NEON, eight in AVX2, sixteen in AVX-512.
typedef _dword Lanes4 __attribute__((vector_size(16)));
typedef _dword Lanes8 __attribute__((vector_size(32)));
typedef _dword Lanes16 __attribute__((vector_size(64)));

// Always inlined into a caller compiled for the registers it needs (see below), so the
// vectors never cross a call and the steps are built with the caller's instructions.
template <typename Lanes, int N>
__attribute__((always_inline)) inline void HashInLanes(const void* const* data, const size_t* lengths,
                                                       Md5Digest* digests, size_t count) {
    static const _byte _IDLE_BLOCK[64] = {};
    static const _dword _START[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    Lane lanes[N];
    Lanes state[4];
    size_t queued = 0;
    int active = 0;
    for (int k = 0; k < N; k++) {
        for (int w = 0; w < 4; w++)
            state[w][k] = _START[w];
        if (queued < count) {
            lanes[k].Load(data[queued], lengths[queued], queued);
            queued++;
            active++;
        }
    }
    while (active > 0) {
        const _byte* block[N];
        for (int k = 0; k < N; k++)
            block[k] = lanes[k].active ? lanes[k].Block() : _IDLE_BLOCK;
        Lanes x[16];
        for (int i = 0; i < 16; i++)
            for (int k = 0; k < N; k++)
                x[i][k] = LoadLittle(block[k] + 4 * i);
        AddBlock(state, x);
        // A finished lane hands its digest over and takes the next message.
        for (int k = 0; k < N; k++) {
            Lane& lane = lanes[k];
            if (!lane.active || ++lane.next < lane.blocks)
                continue;
            for (int w = 0; w < 4; w++) {
                StoreLittle(digests[lane.message].bytes + 4 * w, state[w][k]);
                state[w][k] = _START[w];
            }
            lane.active = false;
            active--;
            if (queued < count) {
                lane.Load(data[queued], lengths[queued], queued);
                queued++;
                active++;
            }
        }
    }
}

void HashOneByOne(const void* const* data, const size_t* lengths, Md5Digest* digests, size_t count) {
    for (size_t i = 0; i < count; i++)
        digests[i] = ComputeMd5(data[i], lengths[i]);
}

// Without vector registers the compiler would split the lanes into plain words, no faster than
// one message after another. x86 builds carry the lane code for SSE2, AVX2 and AVX-512 and use
// what the processor has: a 32-bit build for the oldest processors still gets four lanes on any
// recent one. AVX-512 also rotates and combines three words in one instruction each, so its
// sixteen lanes hash well over twice as fast as AVX2's eight.
#if defined(__i386__) || defined(__x86_64__)
// 32-bit Windows keeps the stack aligned to 4 bytes only (thread starts, callbacks), while the
// lane code reads its vectors with instructions that need 16: the lane functions align their
// own frame.
#if defined(__i386__)
#define MD5_LANE_FRAME __attribute__((force_align_arg_pointer))
#else
#define MD5_LANE_FRAME
#endif
MD5_LANE_FRAME __attribute__((target("sse2"))) void HashInFourLanes(const void* const* data, const size_t* lengths,
                                                     Md5Digest* digests, size_t count) {
    HashInLanes<Lanes4, 4>(data, lengths, digests, count);
}

MD5_LANE_FRAME __attribute__((target("avx2"))) void HashInEightLanes(const void* const* data, const size_t* lengths,
                                                      Md5Digest* digests, size_t count) {
    HashInLanes<Lanes8, 8>(data, lengths, digests, count);
}

MD5_LANE_FRAME __attribute__((target("avx512f,avx512vl"))) void HashInSixteenLanes(const void* const* data,
                                                                                   const size_t* lengths,
                                                                                   Md5Digest* digests, size_t count) {
    HashInLanes<Lanes16, 16>(data, lengths, digests, count);
}

// lanes: 4, 8 or 16, no more than WidestLanes.
void HashSideBySide(int lanes, const void* const* data, const size_t* lengths, Md5Digest* digests, size_t count) {
    if (lanes >= 16)
        HashInSixteenLanes(data, lengths, digests, count);
    else if (lanes >= 8)
        HashInEightLanes(data, lengths, digests, count);
    else
        HashInFourLanes(data, lengths, digests, count);
}

int WidestLanes() {
    __builtin_cpu_init();
    // The support test also asks whether the system saves the registers (XCR0).
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
        return 16;
    if (__builtin_cpu_supports("avx2"))
        return 8;
    return __builtin_cpu_supports("sse2") ? 4 : 1;
}
#elif defined(__ARM_NEON)
void HashSideBySide(int, const void* const* data, const size_t* lengths, Md5Digest* digests, size_t count) {
    HashInLanes<Lanes4, 4>(data, lengths, digests, count);
}

int WidestLanes() { return 4; }
#else
// Never asked for: with one lane the batch hashes one message after another.
void HashSideBySide(int, const void* const* data, const size_t* lengths, Md5Digest* digests, size_t count) {
    HashOneByOne(data, lengths, digests, count);
}

int WidestLanes() { return 1; }
#endif

} // namespace

int Md5BatchLanes() {
    static const int lanes = WidestLanes();
    return lanes;
}

void ComputeMd5BatchInLanes(int lanes, const void* const* data, const size_t* lengths, Md5Digest* digests,
                            size_t count) {
    if (count == 0 || data == nullptr || lengths == nullptr || digests == nullptr)
        return;
    if (lanes > Md5BatchLanes())
        lanes = Md5BatchLanes();
    // Few messages gain nothing from lanes that would mostly idle: the narrowest width that
    // takes them all at once, up to the widest asked for.
    if (count < 2 || lanes < 4) {
        HashOneByOne(data, lengths, digests, count);
        return;
    }
    int width = 4;
    while (width * 2 <= lanes && size_t(width) < count)
        width *= 2;
    HashSideBySide(width, data, lengths, digests, count);
}

void ComputeMd5Batch(const void* const* data, const size_t* lengths, Md5Digest* digests, size_t count) {
    ComputeMd5BatchInLanes(Md5BatchLanes(), data, lengths, digests, count);
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I
#undef MD5_STEP
#undef MD5_ALL_STEPS
#undef MD5_LANE_FRAME

WString ChecksumText(const Md5Digest& digest) {
    return Format(u"%.8x%.8x%.8x%.8x", digest.Word(3), digest.Word(2), digest.Word(1), digest.Word(0));
}

WString HexText(const Md5Digest& digest) {
    static const char16_t _DIGITS[] = u"0123456789abcdef";
    char16_t text[2 * _MD5_DIGEST_SIZE + 1];
    for (int i = 0; i < _MD5_DIGEST_SIZE; i++) {
        text[2 * i] = _DIGITS[digest.bytes[i] >> 4];
        text[2 * i + 1] = _DIGITS[digest.bytes[i] & 15];
    }
    text[2 * _MD5_DIGEST_SIZE] = 0;
    return WString(text);
}

} // namespace Volux
