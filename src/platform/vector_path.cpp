/*
 * Asks the processor for its widest loops, and works the shared atomics that hold the tests' cap
 * and each loop family's last path, which the header's inline functions read and write.
 */
#include "platform/vector_path.h"

#include <ostream>

namespace platform {

const char* VectorPathName(VectorPath path) {
    switch (path) {
        case VectorPath::Plain:
            return "Plain";
        case VectorPath::Avx2:
            return "Avx2";
        case VectorPath::Avx512:
            return "Avx512";
    }
    return "Unknown";
}

std::ostream& operator<<(std::ostream& out, VectorPath path) {
    return out << VectorPathName(path);
}

VectorPath DetectVectorPath() {
#if defined(__x86_64__) && defined(__GNUC__)
    // The feature table is filled in before it is read, whatever runs first.
    __builtin_cpu_init();
    // All four parts must be present; with avx512f alone the choice falls to the AVX2 check.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl"))
        return VectorPath::Avx512;
    if (__builtin_cpu_supports("avx2")) return VectorPath::Avx2;
#endif
    return VectorPath::Plain;
}

VectorPath CapVectorPath(VectorPath cap) {
    // One atomic swap, so the cap returned is exactly the one replaced.
    return detail::vectorPathCap.exchange(cap, std::memory_order_relaxed);
}

std::optional<VectorPath> LastVectorPath(VectorLoop loop) {
    const int noted = detail::lastVectorPath[static_cast<int>(loop)].load(std::memory_order_relaxed);
    if (noted == 0) return std::nullopt;
    // Undoes the shift by one: 1 gives Plain, 3 gives Avx512.
    return static_cast<VectorPath>(noted - 1);
}

void ForgetVectorPaths() {
    // Leaves the cap as it is.
    for (std::atomic<uint8_t>& noted : detail::lastVectorPath) noted.store(0, std::memory_order_relaxed);
}

}  // namespace platform
