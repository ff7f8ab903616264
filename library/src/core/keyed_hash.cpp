/*
 * Computes SipHash-1-3 of a byte string under per-table keys, drawing those keys from a per-thread
 * splitmix64 generator that is seeded once from std::random_device.
 */
#include "core/keyed_hash.hpp"

#include <bit>
#include <cstring>
#include <random>

namespace wexla {

namespace {

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    // One SipRound over the four-word state; absorb mixes in a message word with a single round,
    // the 1 of SipHash-1-3.
    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

// One generator per thread, seeded once from the operating system; each table
// then takes its keys from it without a system call.
std::uint64_t next_random() {
    // Seeded on the thread's first call; each random_device draw is an unsigned int, so two draws
    // are combined to fill the 64-bit state.
    thread_local std::uint64_t state = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    // splitmix64
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

HashKeys HashKeys::random() { return {next_random(), next_random()}; }

std::uint64_t keyed_hash(const HashKeys& keys, std::string_view bytes) {
    SipState s{keys.k0 ^ 0x736f6d6570736575ULL, keys.k1 ^ 0x646f72616e646f6dULL, keys.k0 ^ 0x6c7967656e657261ULL,
               keys.k1 ^ 0x7465646279746573ULL};
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    // Whole 8-byte words are absorbed first; for example, 13 bytes give one word (whole = 8) and 5
    // tail bytes.
    std::size_t whole = n & ~static_cast<std::size_t>(7);
    for (std::size_t i = 0; i < whole; i += 8) {
        std::uint64_t m = 0;
        std::memcpy(&m, p + i, 8);
        s.absorb(m);
    }
    // The final word holds the length modulo 256 in its top byte and the leftover bytes below it,
    // so an empty text still absorbs one word.
    std::uint64_t last = static_cast<std::uint64_t>(n & 0xff) << 56;
    for (std::size_t i = whole; i < n; ++i) last |= static_cast<std::uint64_t>(p[i]) << (8 * (i - whole));
    s.absorb(last);
    // Finalisation puts the flag into v2 and then runs three rounds, the 3 of SipHash-1-3.
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace wexla
