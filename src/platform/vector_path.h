// The instruction sets that the per-pixel loops are compiled for, and the one switch that chooses
// among them. Blending (and with it every fill), the HSB filter, the blur's boxes and transposes
// and bilinear sampling each have a plain loop and wider ones (AVX2, AVX-512), chosen at run time
// by what the processor has. Every function that chooses reads AllowedVectorPath() once per call,
// so that a test can cap the width in one place and run the narrower loops that most players'
// processors take on a machine that has the wider ones.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <optional>

namespace platform {

// Narrowest first: a cap allows its own path and every narrower one.
enum class VectorPath : uint8_t { Plain, Avx2, Avx512 };

// "Plain", "Avx2" or "Avx512".
const char* VectorPathName(VectorPath path);
// Writes the name (so that test names and failures show it).
std::ostream& operator<<(std::ostream& out, VectorPath path);

// The widest path this processor runs (AVX-512 with its byte, word and double-word parts), asked
// of the processor once.
VectorPath DetectVectorPath();
inline VectorPath ProcessorVectorPath() {
    static const VectorPath path = DetectVectorPath();
    return path;
}

namespace detail {
inline std::atomic<VectorPath> vectorPathCap{VectorPath::Avx512};
}  // namespace detail

// The widest path a loop may take now: the processor's, unless a test has capped it.
inline VectorPath AllowedVectorPath() {
    return std::min(ProcessorVectorPath(), detail::vectorPathCap.load(std::memory_order_relaxed));
}

// For tests only: allows `cap` and narrower paths from now on (a cap wider than the processor's
// allows the processor's), and returns the cap it replaces. Prefer ScopedVectorPathCap.
VectorPath CapVectorPath(VectorPath cap);

// Caps the paths for its lifetime and puts the previous cap back after.
class ScopedVectorPathCap {
public:
    explicit ScopedVectorPathCap(VectorPath cap) : previous_(CapVectorPath(cap)) {}
    ~ScopedVectorPathCap() { CapVectorPath(previous_); }
    ScopedVectorPathCap(const ScopedVectorPathCap&) = delete;
    ScopedVectorPathCap& operator=(const ScopedVectorPathCap&) = delete;

private:
    VectorPath previous_;
};

// The families of loops that choose a path. Each function that chooses notes the path it takes as
// it hands over to the loop, so that a test that caps the paths can see the narrower loop really
// ran (a choice that ignored the cap would still give right pixels, and pass unseen). Noting is one
// relaxed store per choice, outside the loops: a note inside them changed how the compiler laid
// out the bilinear sampler, at a cost per pixel.
enum class VectorLoop : uint8_t { Blend, Hsb, BlurBoxes, Transpose, BilinearSample };
inline constexpr int kVectorLoopCount = 5;

namespace detail {
// Per family: 0 before any run, else the path + 1.
inline std::atomic<uint8_t> lastVectorPath[kVectorLoopCount] = {};
}  // namespace detail

inline void NoteVectorPath(VectorLoop loop, VectorPath path) {
    detail::lastVectorPath[static_cast<int>(loop)].store(static_cast<uint8_t>(static_cast<int>(path) + 1),
                                                         std::memory_order_relaxed);
}

// For tests: the path a family of loops ran last, none since ForgetVectorPaths.
std::optional<VectorPath> LastVectorPath(VectorLoop loop);
void ForgetVectorPaths();

}  // namespace platform
