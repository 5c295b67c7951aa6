#include "interpreter/commands/pictures.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "catalogue/message_catalogue.h"
#include "data/compiled_text.h"
#include "interpreter/command_arguments.h"
#include "pictures/picture.h"
#include "pictures/picture_commands.h"
#include "platform/crt.h"
#include "services/debug_log_window.h"

namespace {

// The option word (int argument 1) of the picture command, by bits:
//   0-3 operation, 4-7 kind of a show, 8-11 blend mode, 12-15 anchor (a show's display option),
//   16-19 the value 1 makes shows and moves relative, 20-23 zoom form, 24 a range of numbers,
//   25 the picture follows the map, 26 placement by four corners, 27 a frame repeats its edges.
constexpr size_t kArgOptions = 1;
constexpr int kOperationShift = 0;
constexpr int kShowKindShift = 4;
constexpr int kBlendShift = 8;
constexpr int kAnchorShift = 12;
constexpr int kRelativeShift = 16;
constexpr int kZoomFormShift = 20;
constexpr uint32_t kNibble = 0xF;
constexpr uint32_t kRangeBit = 1u << 24;
constexpr uint32_t kFollowsMapBit = 1u << 25;
constexpr uint32_t kCornersBit = 1u << 26;
constexpr uint32_t kTiledFrameBit = 1u << 27;
constexpr uint32_t kRelativeValue = 1;
// What the map and frame bits add to a show's blend value.
constexpr int32_t kFollowsMapFlag = 0x100;
constexpr int32_t kTiledFrameFlag = 0x200;

enum Operation : uint32_t { kShow = 0, kMove = 1, kErase = 2, kResetDelays = 3 };
enum ShowKind : uint32_t { kImageFile = 0, kImageOfVariable = 1, kString = 2, kShape = 3, kShapeOfVariable = 4 };
enum ZoomForm : uint32_t { kBothZooms = 0, kOnlyY = 1, kOnlyX = 2, kEachZoom = 3, kKeepZooms = 4 };

// Int arguments of a show or a move (all resolved, but the colour, which is a literal).
constexpr size_t kArgFirst = 2;
constexpr size_t kArgFrames = 3;
constexpr size_t kArgDivX = 4;
constexpr size_t kArgDivY = 5;
constexpr size_t kArgPattern = 6;
constexpr size_t kArgOpacity = 7;
constexpr size_t kArgX = 8;
constexpr size_t kArgY = 9;
constexpr size_t kArgZoom = 10;
constexpr size_t kArgAngle = 11;
constexpr size_t kArgNameVariable = 12;
constexpr size_t kArgColor = 13;
constexpr size_t kArgDelay = 14;
constexpr size_t kArgLast = 15;
constexpr size_t kArgRed = 16;
constexpr size_t kArgGreen = 17;
constexpr size_t kArgBlue = 18;
constexpr size_t kArgZoomY = 19;
// Corners 2 to 4 of the four-corner form (corner 1 is x, y).
constexpr size_t kArgCorners = 20;
// An erase: its delay and the end of its range; a reset: the end of its range.
constexpr size_t kArgEraseDelay = 4;
constexpr size_t kArgEraseLast = 6;
constexpr size_t kArgResetLast = 3;

// Colours: R x 65536 + G x 256 + B, each 0..200 with 100 neutral; bit 25 of the colour argument
// takes the components from arguments 16 to 18.
constexpr int32_t kNeutralColor = 100 * 65536 + 100 * 256 + 100;
constexpr uint32_t kColorFromArgumentsBit = 1u << 25;
constexpr int32_t kColorMax = 200;
constexpr int32_t kRedUnit = 65536;
constexpr int32_t kGreenUnit = 256;
constexpr int32_t kNeutralZoom = 100;
// An erase keeps the colour.
constexpr int32_t kKeepColor = kColorWordKeepBit;

// Whether the command holds int argument `index`: arguments 13 and on exist only in commands of at
// least 14 int arguments (the code included), and so on.
bool Has(const EventCommand& command, size_t index) {
    return IntArgumentCount(command) > index;
}

int32_t Resolved(EventInterpreter& self, const EventCommand& command, size_t index) {
    return self.ResolveNumberArg(IntArg(command, index));
}

// The operation's name in a watch line.
std::string OperationName(uint32_t operation, int32_t delay) {
    std::string name;
    switch (operation) {
        case kShow: name = GetLocalizedText(u"New"); break;
        case kMove: name = GetLocalizedText(u"Move"); break;
        case kErase: name = GetLocalizedText(u"Delete"); break;
        case kResetDelays: return GetLocalizedText(u"Delay Reset");
        default: return "";
    }
    // Appended part by part: GCC 12 takes "(" + std::string(...) for an overlapping copy (-Wrestrict).
    if (delay >= 1) {
        name += '(';
        name += GetLocalizedText(u"D");
        name += std::to_string(delay);
        name += ')';
    }
    return name;
}

// One watch line per watched picture of first..last, while the debug log window is open.
void LogWatchedPictures(int32_t first, int32_t last, uint32_t operation, int32_t delay) {
    if (DebugWindowOpen < 1 || WatchedPictures.empty()) return;
    const std::string name = OperationName(operation, delay);
    for (auto it = WatchedPictures.lower_bound(first); it != WatchedPictures.end() && *it <= last; ++it) {
        std::string line = platform::FormatText(GetLocalizedText(u"# PictureWatch=> %d <%s>"), *it, name.c_str());
        line += "\r\n    ";
        line += " -->[";
        if (RunningMapEventId != -1) line += platform::FormatText("MapEv%d/", RunningMapEventId);
        if (RunningCommonEventId != -1)
            line += platform::FormatText(GetLocalizedText(u"ｺﾓﾝ%d/"), RunningCommonEventId);
        line += platform::FormatText(GetLocalizedText(u"%d行]"), RunningLine);
        AppendDebugLogLine(line);
    }
}

// The values of a show or a move that the option word and the arguments give.
struct PictureValues {
    int32_t frames = 0;
    int32_t pattern = 0, opacity = 0;
    int32_t x = 0, y = 0;
    int32_t zoomX = kNeutralZoom, zoomY = kNeutralZoom;
    int32_t angle = 0;
    int32_t color = kNeutralColor;
    int32_t delay = 0;
    // Corners 1 to 4 of the four-corner form.
    int32_t corners[8] = {};
};

int32_t ColorComponent(EventInterpreter& self, const EventCommand& command, size_t index) {
    return std::clamp(Resolved(self, command, index), 0, kColorMax);
}

PictureValues ReadValues(EventInterpreter& self, const EventCommand& command, uint32_t options) {
    PictureValues v;
    v.frames = Resolved(self, command, kArgFrames);
    v.pattern = Resolved(self, command, kArgPattern);
    v.opacity = Resolved(self, command, kArgOpacity);
    v.x = Resolved(self, command, kArgX);
    v.y = Resolved(self, command, kArgY);
    const int32_t zoom = Resolved(self, command, kArgZoom);
    switch ((options >> kZoomFormShift) & kNibble) {
        case kBothZooms: v.zoomX = v.zoomY = zoom; break;
        case kOnlyY: v.zoomY = zoom; break;
        case kOnlyX: v.zoomX = zoom; break;
        case kEachZoom:
            v.zoomX = zoom;
            if (Has(command, kArgZoomY)) v.zoomY = Resolved(self, command, kArgZoomY);
            break;
        case kKeepZooms: v.zoomX = v.zoomY = kPictureKeepValue; break;
        default: break;
    }
    v.angle = Resolved(self, command, kArgAngle);
    if (Has(command, kArgColor)) {
        v.color = IntArg(command, kArgColor);
        if ((static_cast<uint32_t>(v.color) & kColorFromArgumentsBit) != 0)
            v.color = ColorComponent(self, command, kArgRed) * kRedUnit +
                      ColorComponent(self, command, kArgGreen) * kGreenUnit + ColorComponent(self, command, kArgBlue);
    }
    if (Has(command, kArgDelay)) v.delay = Resolved(self, command, kArgDelay);
    v.corners[0] = v.x;
    v.corners[1] = v.y;
    if ((options & kCornersBit) != 0)
        for (size_t k = 0; k < 6; ++k) v.corners[2 + k] = Resolved(self, command, kArgCorners + k);
    return v;
}

// The show operation's image or shape name: string argument 0, or the text of the string
// variable of argument 12 turned back into escape source.
std::string ShowName(EventInterpreter& self, const EventCommand& command, uint32_t kind) {
    if (kind == kImageOfVariable)
        return CompiledTextToSourceOneLine(self.ResolveStringArg(IntArg(command, kArgNameVariable)));
    if (kind == kShapeOfVariable) return CompiledTextToSource(self.ResolveStringArg(IntArg(command, kArgNameVariable)));
    return StringArg(command, 0);
}

void Show(EventInterpreter& self, const EventCommand& command, uint32_t options, int32_t first, int32_t last,
          const PictureValues& v) {
    const uint32_t kind = (options >> kShowKindShift) & kNibble;
    int32_t blend = static_cast<int32_t>((options >> kBlendShift) & kNibble);
    if ((options & kTiledFrameBit) != 0)
        blend += kTiledFrameFlag;
    else if ((options & kFollowsMapBit) != 0)
        blend += kFollowsMapFlag;
    const int32_t anchor = static_cast<int32_t>((options >> kAnchorShift) & kNibble);
    const uint8_t relative = ((options >> kRelativeShift) & kNibble) == kRelativeValue ? 1 : 0;
    const int32_t divX = Resolved(self, command, kArgDivX);
    const int32_t divY = Resolved(self, command, kArgDivY);
    const int32_t* c = v.corners;
    switch (kind) {
        case kImageFile:
        case kImageOfVariable: {
            const std::string name = ShowName(self, command, kind);
            if ((options & kCornersBit) != 0)
                ShowPicturesFreeTransform(first, last, name, divX, divY, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7],
                                          v.pattern, v.opacity, blend, v.frames, kPictureKeepValue, kPictureKeepValue,
                                          kPictureKeepValue, anchor, v.color, v.delay, relative);
            else
                ShowPictures(first, last, name, divX, divY, v.x, v.y, v.pattern, v.opacity, blend, v.frames, v.zoomX,
                             v.zoomY, v.angle, anchor, v.color, v.delay, relative, 0);
            break;
        }
        case kString: {
            const std::string text = self.CompileText(StringArg(command, 0));
            ShowStringPictures(first, last, text, v.x, v.y, v.pattern, v.opacity, blend, v.frames, v.zoomX, v.zoomY,
                               v.angle, anchor, v.color, v.delay, relative);
            break;
        }
        case kShape:
        case kShapeOfVariable:
            ShowPictures(first, last, ShowName(self, command, kind), divX, divY, v.x, v.y, v.pattern, v.opacity, blend,
                         v.frames, v.zoomX, v.zoomY, v.angle, anchor, v.color, v.delay, relative, 1);
            break;
        default:
            break;
    }
}

}  // namespace

bool CmdPicture(EventInterpreter& self, const EventCommand& command) {
    const uint32_t options = static_cast<uint32_t>(IntArg(command, kArgOptions));
    const uint32_t operation = (options >> kOperationShift) & kNibble;
    int32_t first = Resolved(self, command, kArgFirst);
    int32_t last = first;
    // The range's end: its own argument per operation, used only with the range bit.
    const size_t lastArgument = operation == kErase ? kArgEraseLast : operation == kResetDelays ? kArgResetLast : kArgLast;
    const bool hasRangeEnd = operation <= kResetDelays && Has(command, lastArgument);
    if ((options & kRangeBit) != 0 && hasRangeEnd) {
        const int32_t end = Resolved(self, command, lastArgument);
        last = std::max(first, end);
        first = std::min(first, end);
    }
    const bool changes = operation == kShow || operation == kMove;
    PictureValues values;
    if (changes) values = ReadValues(self, command, options);
    const int32_t eraseDelay =
        operation == kErase && Has(command, kArgEraseDelay) ? Resolved(self, command, kArgEraseDelay) : 0;
    LogWatchedPictures(first, last, operation, changes ? values.delay : eraseDelay);

    const bool relative = ((options >> kRelativeShift) & kNibble) == kRelativeValue;
    const int32_t blend = static_cast<int32_t>((options >> kBlendShift) & kNibble);
    const int32_t* c = values.corners;
    switch (operation) {
        case kShow:
            Show(self, command, options, first, last, values);
            break;
        case kMove:
            if ((options & kCornersBit) != 0)
                MovePicturesFreeTransform(first, last, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], values.pattern,
                                          values.opacity, blend, values.frames, kPictureKeepValue, kPictureKeepValue,
                                          kPictureKeepValue, values.color, values.delay, relative);
            else
                MovePictures(first, last, values.x, values.y, values.pattern, values.opacity, blend, values.frames,
                             values.zoomX, values.zoomY, values.angle, values.color, values.delay, relative);
            break;
        case kErase:
            ErasePictures(first, last, Resolved(self, command, kArgFrames), eraseDelay, kKeepColor);
            break;
        case kResetDelays:
            ResetPictureDelays(first, last);
            break;
        default:
            break;
    }
    return true;
}
