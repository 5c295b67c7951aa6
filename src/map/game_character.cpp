/*
 * Moves, animates and places one map character. The grid position x, y counts half tiles, while
 * realX and realY hold the drawn position in quarter pixels and chase the grid target. Update
 * first runs a jump, a move or a stop, which feed animCounter, then the effects, then the
 * animation that uses up that counter, and finally the move route. ScreenX, ScreenY and ScreenZ
 * turn the real position into pixels relative to the map's display position and fold it on looping
 * maps; ScreenZ is the sort key for the draw order.
 */
#include "map/game_character.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "core/run_values.h"
#include "data/basic_settings.h"
#include "map/game_map_state.h"
#include "map/map_arithmetic.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

CharacterAnimationTable CharacterAnimation;

namespace {

// Basic byte settings of the char-chips.
constexpr size_t kByteWholeTileSteps = 8;
constexpr size_t kByteFullHeight = 9;
constexpr int kEightDirectionRows = 8;
constexpr int kThreeFrames = 3;
constexpr int kFiveFrames = 5;
// Speed tables of the 16-bit settings: the party's and everyone else's.
constexpr int kPartySpeedTable = 0;
constexpr int kOtherSpeedTable = 1;
// Standing and step animation run at three quarters of the walking pace.
constexpr double kStepAnimePace = 0.75;
constexpr int32_t kPercent = 100;

// The frame step of countdowns, never below 1.
int FrameStep() {
    return std::max(FrameTimeFactor, 1);
}

// The ceiling of v / 4, for negative v too.
int64_t CeilQuarter(int64_t v) {
    // Integer division truncates toward zero, which already is the ceiling for negative values: 5
    // gives 2 and -5 gives -1.
    return v >= 0 ? (v + 3) / 4 : -((-v) / 4);
}

int64_t GameScreenWidth() {
    return ScreenWidth / std::max(ScreenScale, 1);
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Adds `step` of a whole map length to `value` until it is at least `lower` (arithmetically).
int64_t RaiseToAtLeast(int64_t value, int64_t lower, int64_t step) {
    // A step of 0, as from a map without size, must leave here before the division. Otherwise -70
    // with lower bound 0 and step 640 becomes 570.
    if (step <= 0 || value >= lower) return value;
    return value + ((lower - value + step - 1) / step) * step;
}

}  // namespace

// ---- Animation table ----

int32_t CharacterAnimationTable::At(int animSpeed) const {
    return frames[std::clamp(animSpeed, 0, kSpeedLevels - 1)];
}

void CharacterAnimationTable::AdjustOnce() {
    // Update calls this for every character on every frame, and the scaling below works in place,
    // so a second run would shrink the table again.
    if (checked) return;
    checked = true;
    if (TheBasicSettings.CharacterFrames() != kFiveFrames) return;
    // The five-frame cycle has eight steps instead of four, so halving the wait keeps a full cycle
    // about as long.
    for (int i = 1; i <= 4; ++i) frames[i] /= 2;
    frames[5] = 2 * frames[5] / 3;
    frames[6] = 3 * frames[6] / 4;
}

// ---- Shared helpers ----

int32_t HalfTilesToQuarterPixels(int64_t halfTiles) {
    // Half a tile is TileSize / 2 pixels, or TileSize * 2 quarter pixels: 3 half tiles of 32
    // pixels give 192, which is 48 pixels.
    return SaturateInt32(halfTiles * TileSize * 2);
}

// Picks the shortest signed way from b to a: 1 and 19 on a loop of 20 give -2 rather than -18. On
// a tie the direct difference stays.
int32_t LoopDifference(int32_t a, int32_t b, int32_t size, bool loops) {
    int64_t d = int64_t{a} - b;
    if (loops && size > 0) {
        int64_t best = d;
        for (int64_t candidate : {d - size, d + size})
            if (std::llabs(candidate) < std::llabs(best)) best = candidate;
        d = best;
    }
    return SaturateInt32(d);
}

int32_t GameStepUnit() {
    // Counted in half tiles, so 2 is a whole tile.
    return TheBasicSettings.Byte(kByteWholeTileSteps) == 1 ? 2 : 1;
}

// Moves the grid and real positions by the same distance, so a character in mid-step keeps its
// remaining way and does not cross the whole map. Position -1 on an axis of 40 becomes 39, and
// with 32-pixel tiles real grows by 2560. The shift is returned in quarter pixels, 0 when nothing
// was wrapped.
int64_t WrapOntoLoopingAxis(GridCoordinate& position, int32_t& real, int64_t size) {
    if (size <= 0 || (position >= 0 && position < size)) return 0;
    const int64_t wrapped = ((int64_t{position} % size) + size) % size;
    const int64_t shift = (wrapped - position) * TileSize * 2;
    position = static_cast<int32_t>(wrapped);
    real = SaturateInt32(real + shift);
    return shift;
}

// ---- Construction and settings ----

Game_Character::Game_Character() {
    eightDirectionChips = TheBasicSettings.CharacterDirections() == kEightDirectionRows ? 1 : 0;
    pattern = TheBasicSettings.CharacterFrames() == kFiveFrames ? 2 : 1;
    // The empty graphic of a new character: no sprite draws it yet, so the sprites are not asked
    // to look at their images again (and the static instances touch no other global here).
    graphicFile.clear();
    layoutKind = 0;
    ApplyChipSettings();
}

void Game_Character::Refresh(int flag) {
    (void)flag;
}

void Game_Character::ApplyChipSettings() {
    fullHeight = TheBasicSettings.Byte(kByteFullHeight) == 1 ? 1 : 0;
    stepUnit = GameStepUnit();
    int frames = TheBasicSettings.CharacterFrames();
    // Frame counts other than 3 and 5 leave both patterns as they are.
    if (frames == kThreeFrames) patternBase = restPattern = 1;
    if (frames == kFiveFrames) patternBase = restPattern = 2;
}

// ---- Per-frame update ----

int32_t Game_Character::TargetRealX() const {
    return SaturateInt32(int64_t{HalfTilesToQuarterPixels(x)} + 4LL * pixelOffsetX);
}
int32_t Game_Character::TargetRealY() const {
    return SaturateInt32(int64_t{HalfTilesToQuarterPixels(y)} + 4LL * pixelOffsetY);
}

int32_t Game_Character::MoveStep() const {
    int table = (isPlayer || isFollower) ? kPartySpeedTable : kOtherSpeedTable;
    int speed = TheBasicSettings.MoveSpeed(std::clamp<int>(moveSpeed, 0, kSpeedLevels - 1), table);
    // The speed is at least 1, so a zero table entry cannot leave a move without progress.
    return SaturateInt32(int64_t{std::max(speed, 1)} * FrameStep());
}

// Also stores the answer in `moving`, which Update copies into the movement history. A jump skips
// this call in Update, so the stored value then stays from an earlier call.
bool Game_Character::IsMoving() {
    moving = (int64_t{realX} - 4LL * pixelOffsetX != HalfTilesToQuarterPixels(x) ||
              int64_t{realY} - 4LL * pixelOffsetY != HalfTilesToQuarterPixels(y))
                 ? 1
                 : 0;
    return moving != 0;
}

void Game_Character::Update() {
    CharacterAnimation.AdjustOnce();
    if (jumpCount > 0)
        UpdateJump();
    else if (IsMoving() || pixelMoving != 0)
        UpdateMove();
    else
        UpdateStop();

    // Flash and opacity count updates one by one, whereas waits, stops and animation advance by
    // the frame step.
    if (flashFramesLeft > 0) --flashFramesLeft;
    // A length of 0 switches the loop off and also guards the remainders below. Mode 0 runs
    // through twice the length before it restarts, mode 1 through the length once.
    if (colorLoopFrames > 0) {
        if (colorLoopMode == 0)
            colorLoopCounter = SaturateInt32((int64_t{colorLoopCounter} + 1) % (2LL * colorLoopFrames));
        if (colorLoopMode == 1) colorLoopCounter = SaturateInt32((int64_t{colorLoopCounter} + 1) % colorLoopFrames);
    }
    UpdateShakeEffect();
    if (opacityFramesLeft > 0) --opacityFramesLeft;
    UpdateAnimation();

    // The update in which the wait reaches 0 does not run the route yet; that happens in the next
    // one.
    if (routeWait > 0)
        routeWait = SaturateInt32(int64_t{routeWait} - FrameStep());
    else if (!isPlayer && routeForced)
        RunMoveRoute();

    // The older value has to be shifted first, or both history fields would hold the current
    // frame. The same goes for the pixel deltas.
    movedTwoFramesAgo = movedLastFrame;
    movedLastFrame = moving;
    pixelDeltaX2 = pixelDeltaX1;
    pixelDeltaY2 = pixelDeltaY1;
    pixelDeltaX1 = pixelDeltaX;
    pixelDeltaY1 = pixelDeltaY;
}

void Game_Character::UpdateMove() {
    const int32_t step = MoveStep();
    const int32_t tx = TargetRealX();
    const int32_t ty = TargetRealY();
    // The slower axis steps of a diagonal move, at least one quarter pixel.
    const int32_t diagonalX = std::max(SaturateInt32(int64_t{step} * CurrentScreenState.diagonalSpeedX / kPercent), 1);
    // Step 16 at 70 percent gives 11. Without the lower bound a small step would round to 0 and
    // the axis would stand still.
    const int32_t diagonalY = std::max(SaturateInt32(int64_t{step} * CurrentScreenState.diagonalSpeedY / kPercent), 1);

    // Downward movement comes before the horizontal one and upward movement after it. As soon as
    // one axis has arrived, the axes handled later in this frame use the full step. Each change is
    // clamped to the target, since overshooting would keep IsMoving true and make the character
    // swing around it.
    if (realY < ty) realY = SaturateInt32(std::min<int64_t>(int64_t{realY} + (realX == tx ? step : diagonalY), ty));
    const int32_t horizontal = realY == ty ? step : diagonalX;
    if (realX > tx) realX = SaturateInt32(std::max<int64_t>(int64_t{realX} - horizontal, tx));
    if (realX < tx) realX = SaturateInt32(std::min<int64_t>(int64_t{realX} + horizontal, tx));
    if (realY > ty) realY = SaturateInt32(std::max<int64_t>(int64_t{realY} - (realX == tx ? step : diagonalY), ty));

    if (realX > tx && realY == ty) slideOnce = 0;
    if (realX == tx && realY == ty) stopCount = SaturateInt32(int64_t{stopCount} + FrameStep());
    if (walkAnime)
        animCounter += FrameStep();
    else if (stepAnime)
        animCounter += kStepAnimePace * FrameStep();
}

void Game_Character::UpdateStop() {
    if (keepWalkAnimation == 1 && walkAnime)
        animCounter += FrameStep();
    else if (stepAnime)
        animCounter += kStepAnimePace * FrameStep();
    else if (pattern != restPattern)
        animCounter += FrameStep();
    // Without walking or step animation, the counter above still runs until UpdateAnimation has
    // brought the pattern back to rest.
    stopCount = SaturateInt32(int64_t{stopCount} + FrameStep());
}

void Game_Character::UpdateJump() {
    // Dividing the remaining way by the frames left gives even steps: from 0 to 300 with count 3
    // the position becomes 100, 200 and 300. At count 0 the formula yields exactly the target.
    jumpCount = std::max(jumpCount - FrameStep(), 0);
    // Products of a real position and the count need 64 bits.
    realX = SaturateInt32((int64_t{realX} * jumpCount + TargetRealX()) / (int64_t{jumpCount} + 1));
    realY = SaturateInt32((int64_t{realY} * jumpCount + TargetRealY()) / (int64_t{jumpCount} + 1));
}

void Game_Character::UpdateAnimation() {
    // The counter must exceed the table value: with 8 and a frame step of 1, the pattern changes
    // on the 9th frame, or on the 11th at the three-quarter pace.
    if (!(animCounter > CharacterAnimation.At(animSpeed))) return;
    const int frames = TheBasicSettings.CharacterFrames();
    // If stopCount was 0, the frame of arrival raises it to one frame step, which is not enough
    // yet. The walking pose thus survives that frame and a directly following step does not
    // flicker through the rest pattern.
    if (!stepAnime && stopCount > FrameStep() && keepWalkAnimation == 0) {
        pattern = restPattern;
        animStep = 0;
    } else if (TheBasicSettings.ContinuousAnimation() != 0) {
        const int f = std::max(frames, 1);
        animStep = static_cast<int16_t>((animStep + 1) % f);
        // With three frames and base 1 this runs 2, 0, 1 and starts over, without swinging back.
        pattern = static_cast<int16_t>((patternBase + animStep) % f);
    } else if (frames != kFiveFrames) {
        // 1, 2, 1, 0 around the base.
        animStep = static_cast<int16_t>((animStep + 1) % 4);
        pattern = static_cast<int16_t>(animStep < 2 ? patternBase + animStep : patternBase - animStep + 2);
    } else {
        // 2, 3, 4, 3, 2, 1, 0, 1 around the base.
        animStep = static_cast<int16_t>((animStep + 1) % 8);
        pattern = static_cast<int16_t>(animStep <= 4 ? patternBase + 2 - std::abs(2 - animStep)
                                                     : patternBase - 2 + std::abs(6 - animStep));
    }
    animCounter = 0.0;
}

void Game_Character::UpdateShakeEffect() {
    // The offsets are cleared one update after the count has run out, so the character returns to
    // its exact place.
    if (shakeCount <= 0) {
        shakeOffsetX = shakeOffsetY = 0;
        return;
    }
    const int64_t period = std::max(shakePeriod, 1);
    const int64_t phase = shakePhase;
    auto displacement = [&](int64_t amplitude) {
        // The phase falls from twice the period to 1. With amplitude 8 and period 4 the offset is
        // 0 at phase 8, 4 at 6, 8 at 4 and 4 again at 2: one half swing out and back.
        return phase < period ? amplitude * phase / period : amplitude - amplitude * (phase - period) / period;
    };
    // The parity of the count chooses the side, so each finished half swing flips the direction.
    const int64_t sign = (shakeCount % 2 == 1) ? 1 : -1;
    shakeOffsetX = SaturateInt32(displacement(shakeAmplitudeX) * sign);
    shakeOffsetY = SaturateInt32(displacement(shakeAmplitudeY) * sign);
    --shakePhase;
    if (shakePhase <= 0) {
        // An endless shake alternates between an even and the next odd count, so that its
        // half swings keep changing side.
        if (shakeCount >= kEndlessShakeCount)
            shakeCount = (shakeCount % 2 == 0) ? shakeCount + 1 : shakeCount - 1;
        else
            --shakeCount;
        shakePhase = SaturateInt32(2 * period);
    }
}

// ---- Effects ----

void Game_Character::Straighten() {
    if (walkAnime || stepAnime) pattern = restPattern;
    lockedDirection = 0;
    animCounter = 0.0;
}

void Game_Character::StartFlash(int32_t color, int32_t frames) {
    flashColor = color;
    flashFramesLeft = flashDuration = frames;
}

void Game_Character::StartShake(int32_t amplitudeX, int32_t amplitudeY, int32_t count, int32_t period) {
    shakeAmplitudeX = amplitudeX;
    shakeAmplitudeY = amplitudeY;
    shakeCount = count;
    // Twice the period must still be a 32-bit count of frames.
    shakePeriod = std::clamp(period, 1, std::numeric_limits<int32_t>::max() / 2);
    // At twice the period the displacement is 0, so the shake starts without a jump.
    shakePhase = 2 * shakePeriod;
}

void Game_Character::StartColorLoop(int32_t color, int32_t mode, int32_t frames) {
    colorLoopColor = color;
    colorLoopMode = mode;
    colorLoopFrames = frames;
    colorLoopCounter = 0;
}

int32_t Game_Character::OpacityOffset() const {
    const int64_t span = int64_t{opacityTarget} - opacityStart;
    // Interpolates by the frames left: from 0 to -100 over 10 frames, with 4 left, gives -60. With
    // none left it is exactly the target.
    return SaturateInt32(opacityTarget - span * opacityFramesLeft / std::max(opacityDuration, 1));
}

void Game_Character::StartOpacityFade(int32_t target, int32_t frames) {
    // Has to be read before the fields below are overwritten, so that a fade started during
    // another continues from the current offset. A length of 0 applies the target at once.
    opacityStart = OpacityOffset();
    opacityTarget = target;
    opacityFramesLeft = opacityDuration = frames;
}

void Game_Character::SetGraphic(const std::string& name) {
    if (erased && !isPlayer && !isFollower) return;
    graphicFile = name;
    layoutKind = 0;
    // These are case-sensitive substring tests, so any name with a capital T before the extension
    // gets the standing cell layout, such as CAT.png. If several match, the last one wins.
    if (Contains(name, "T.png") || Contains(name, "T.PNG")) layoutKind = 1;
    if (Contains(name, "TX.png") || Contains(name, "TX.PNG")) layoutKind = 2;
    if (Contains(name, "$.png") || Contains(name, "$.PNG")) layoutKind = -1;
    ShellState.EventSpriteRefreshPending = 1;
}

void Game_Character::SetOverlayGraphic(const std::string& name, int layer) {
    if (erased && !isPlayer && !isFollower) return;
    // Layers count from 1. Setting layer 3 of an empty list creates two empty names before it;
    // clearing it again lets the trimming below remove all three.
    layer = std::clamp(layer, 1, kOverlayLayers);
    if (overlayGraphics.size() < static_cast<size_t>(layer)) overlayGraphics.resize(static_cast<size_t>(layer));
    overlayGraphics[static_cast<size_t>(layer) - 1] = name;
    overlaysChanged = 1;
    while (!overlayGraphics.empty() && overlayGraphics.back().empty()) overlayGraphics.pop_back();
}

uint8_t Game_Character::TerrainTag() const {
    return CurrentMap.TerrainTag(x, y);
}

bool Game_Character::StopCountPassesFrequencyGate() const {
    // Grows with the square of the frequency value: 3 requires more than 180 counted stop frames.
    return stopCount > int64_t{moveFrequency} * moveFrequency * 20;
}

// ---- Screen coordinates ----

int32_t Game_Character::ScreenX(bool wrap) const {
    const int64_t t = TileSize;
    int64_t sx = CeilQuarter(int64_t{realX} - CurrentMap.displayX) + t / 2;
    if (CurrentMap.loopX && wrap) {
        const int64_t mapWidth = t * CurrentMap.Width();
        const int64_t w = GameScreenWidth();
        sx = RaiseToAtLeast(sx, 0, mapWidth);
        // On a 1280-pixel map and a 640-pixel screen the limit is 960, so 1270 becomes -10 and a
        // character just past the left edge is drawn there. The shake is added afterwards and
        // cannot switch sides.
        if (sx > w + std::max<int64_t>((mapWidth - w) / 2, 0)) sx -= mapWidth;
    }
    return SaturateInt32(sx + shakeOffsetX);
}

namespace {

// The lowest drawn y of a wrapped character: above the screen by the rows that the widened
// visible range draws there.
int64_t LowestWrappedY() {
    if (CurrentScreenState.zoomOutExtendedMap < 1) return 0;
    // A first visible row of -3 with 32-pixel tiles gives -256; rows from -1 upward give 0.
    return std::min<int64_t>(int64_t{TileSize} * (int64_t{ShellState.MapVisibleRange[1]} + 1) * 4, 0);
}

}  // namespace

int32_t Game_Character::ScreenY(bool wrap) const {
    const int64_t t = TileSize;
    const int64_t lift = std::max<int64_t>(160 / std::max<int64_t>(t, 1), 1);
    const int64_t fromPeak = std::llabs(int64_t{jumpCount} - jumpPeak);
    // A parabola that is 0 at count 0 and at twice the peak. With peak 10 and 32-pixel tiles, lift
    // is 5 and the highest point is 60 pixels up.
    const int64_t arc = (fromPeak * fromPeak - int64_t{jumpPeak} * jumpPeak) * 3 / lift;
    int64_t sy = arc + CeilQuarter(int64_t{realY} - CurrentMap.displayY) + t - altitude;
    if (CurrentMap.loopY && wrap) {
        const int64_t mapHeight = t * CurrentMap.Height();
        const int64_t lower = LowestWrappedY();
        sy = RaiseToAtLeast(sy, lower, mapHeight);
        if (sy > mapHeight) {
            sy -= mapHeight;
            if (sy <= lower) sy += mapHeight;
        }
    }
    return SaturateInt32(sy + shakeOffsetY);
}

int32_t Game_Character::ScreenZ() const {
    const int64_t t = TileSize;
    // Jump arc and altitude are left out, so a character in the air is still sorted by the ground
    // below it.
    int64_t sz = CeilQuarter(int64_t{realY} - CurrentMap.displayY) + t;
    if (CurrentMap.loopY) {
        const int64_t mapHeight = t * CurrentMap.Height();
        const int64_t lower = LowestWrappedY();
        sz = RaiseToAtLeast(sz, lower, mapHeight);
        // With a 640-pixel map, displayY 800 and a lower bound of -256, 500 exceeds 440 and
        // becomes -140, sorting it above the screen. With a lower bound of 0 it is put back to
        // 500.
        if (sz > mapHeight - CurrentMap.displayY / 4) {
            sz -= mapHeight;
            if (sz <= lower) {
                sz += mapHeight;
                if (sz > mapHeight) sz -= mapHeight;
            }
        }
    }
    return SaturateInt32(sz + shakeOffsetY);
}
