#include "services/game_random.h"

#include <chrono>

namespace {

constexpr uint64_t kMultiplier = 16807;
constexpr uint64_t kModulus = 2147483647;  // 2^31 - 1
// Draws above this are drawn again, so that every result fits the range callers expect.
constexpr uint32_t kLargestKept = 2000000000;

// The system's milliseconds since it started, as the seed of a fresh state. (The platform's own
// tick starts with the program, which would give every run the same numbers.)
uint32_t SystemTickCount() {
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    uint32_t tick = static_cast<uint32_t>(ms.count());
    // A tick of 0 would seed the fixed point 0, from which the generator never moves.
    return tick != 0 ? tick : 1;
}

uint32_t& GameRandomState() {
    static uint32_t state = SystemTickCount();
    return state;
}

}  // namespace

uint32_t GameRandom(int mode, uint32_t value) {
    uint32_t& x = GameRandomState();
    if (mode == kRandomNext) {
        do {
            x = static_cast<uint32_t>(static_cast<uint64_t>(x) * kMultiplier % kModulus);
        } while (x > kLargestKept);
    } else if (mode == kRandomSet) {
        x = value;
    }
    if (x == 0) x = SystemTickCount();
    return x;
}
