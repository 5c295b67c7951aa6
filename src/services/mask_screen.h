// The mask screen: a screen-sized mask that, while mask use is on, limits where drawing reaches.
// Events fill it and draw mask images into it with the effect command; pictures, character
// sprites and the tile layers switch mask use on and off around their drawing. MaskScreen keeps
// the record of every operation that shaped the current mask, so that the mask and its images can
// be built again after a screen reset. One instance, ScreenMask.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One recorded operation: a draw at (x, y) in screen pixels with the mask value `value` (the
// transparency mode 0 or 1), or a fill, marked by x = kMaskFillMarker, with `value`.
struct MaskOperation {
    int32_t x = 0;
    int32_t y = 0;
    int32_t value = 0;

    bool operator==(const MaskOperation&) const = default;
};

// The x of a recorded fill; every recorded draw lies at kMaskFillMarker + 1 or to the right.
inline constexpr int32_t kMaskFillMarker = -9999;
inline constexpr int32_t kMaskLeftmostDraw = kMaskFillMarker + 1;
// Kinds of MaskScreen::RecordOperation.
inline constexpr int kMaskRecordFill = -1;
inline constexpr int kMaskRecordDraw = 1;

class MaskScreen {
public:
    // 1 once the kit's mask screen was made through Create.
    int32_t maskScreenState = 0;
    // Mask image per name as the event gave it (not the expanded path); -1 for a name whose
    // image failed to load, so that it is reported once until the map is emptied.
    std::map<std::string, int32_t> maskHandles;
    // The operations since the last fill (which, when there is one, comes first), and the mask
    // name of each (empty for a fill).
    std::vector<MaskOperation> maskOperations;
    std::vector<std::string> maskOperationNames;
    // While greater than 0 operations are recorded (0 only inside Replay).
    int32_t maskRecording = 1;

    // Appends an operation of `kind` (fill or draw) to the record; a fill replaces the record.
    void RecordOperation(int kind, int x, int y, int value, const std::string& name);
    // Makes the kit's mask screen and records a fill with 0.
    void Create();
    // Fills the whole mask with `value` (made first when it does not exist) and records it.
    void Fill(int value);
    // Draws the mask image `name` at (x, y) game pixels, centred on that point when `centred` is
    // 1, writing mask value `mode` (0 or 1; other modes draw nothing). Loads the image on first
    // use; a missing image is reported once per run.
    void DrawMask(int x, int y, int mode, int centred, const std::string& name);
    // Deletes every mask image and, while the mask screen exists, fills it with 0.
    void DeleteAll();
    // Builds the kit's mask screen and its images again from the record (after a screen reset).
    void Replay();

private:
    // The mask image of `name`, loaded (and on failure reported) the first time.
    int32_t MaskImage(const std::string& name);
    // Loads the mask image of `name`; reports a missing file.
    static int32_t LoadMask(const std::string& name);
};

extern MaskScreen ScreenMask;

// Mask use on (1) or off (0 or -1) while the mask screen exists; anything else does nothing.
void SetMaskScreenUse(int flag);
