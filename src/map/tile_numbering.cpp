/*
 * Turns a layer cell's TileId into its ChipNumber, and reads or builds the four-digit shape code
 * of an autotile. Both directions share one table of decimal weights, so AutotileQuarterKind finds
 * each digit where AutotileNeighbourCode put it. No state is kept between calls.
 */
#include "map/tile_numbering.h"

namespace {

// Decimal weights of the quarters in a shape code, top-left first.
constexpr int32_t kQuarterWeights[4] = {1000, 100, 10, 1};

}  // namespace

int32_t ChipOfTileId(int32_t tileId) {
    if (tileId < 0 || tileId >= kAutotileIdEnd) return kNoChip;
    return tileId >= kAutotileIdUnit ? tileId / kAutotileIdUnit - 1 : tileId + kFirstTileChip;
}

bool IsAutotileId(int32_t tileId) {
    return tileId >= 2 * kAutotileIdUnit && tileId < kAutotileIdEnd;
}

int AutotileQuarterKind(int32_t tileId, int quarter) {
    if (quarter < 0 || quarter > 3) return -1;
    const int digit = (tileId % kAutotileIdUnit) / kQuarterWeights[quarter] % 10;
    return digit < kCornerKinds ? digit : -1;
}

int AutotileCornerKind(bool vertical, bool horizontal, bool diagonal) {
    if (vertical && horizontal) return diagonal ? 4 : 3;
    if (vertical) return 1;
    if (horizontal) return 2;
    return 0;
}

// The cell's own flag f[4] is not read. With only f[0], f[1] and f[3] set, the corner kinds are 4,
// 1, 2 and 0, which gives 4120.
int32_t AutotileNeighbourCode(const std::array<bool, 9>& f) {
    const int topLeft = AutotileCornerKind(f[1], f[3], f[0]);
    const int topRight = AutotileCornerKind(f[1], f[5], f[2]);
    const int bottomLeft = AutotileCornerKind(f[7], f[3], f[6]);
    const int bottomRight = AutotileCornerKind(f[7], f[5], f[8]);
    return topLeft * kQuarterWeights[0] + topRight * kQuarterWeights[1] + bottomLeft * kQuarterWeights[2] +
           bottomRight * kQuarterWeights[3];
}
