/*
 * Lets a test player page through two lists drawn over a frozen, darkened copy of the game screen:
 * the pictures in use and the values of the variables. Opening a list captures the back buffer
 * first, then gathers its entries once, so the values shown do not change while the list is open.
 * From there a loop draws a page, presents it and waits in short steps that pump messages and poll
 * the input. Two globals carry the reached position from one opening to the next. The drawing
 * functions take the capture and the entries as arguments and rebuild the whole page on each call.
 */
#include "shell/test_play_lists.h"

#include <algorithm>

#include "catalogue/message_catalogue.h"
#include "core/run_values.h"
#include "data/compiled_text.h"
#include "data/database.h"
#include "data/text_encoding.h"
#include "interpreter/variable_store.h"
#include "platform/clock.h"
#include "platform/crt.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/window.h"
#include "services/debug_log_window.h"
#include "services/input_state.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "state/shell_state.h"

// Zero-based page at which the picture list was last left. It is clamped when the list opens, and
// goes back to 0 when the list is closed from its last page.
int PictureListPage = 0;
// Counted in columns, not rows or pages: the first row shown is this number times the rows per
// column. With 43 rows a column, a value of 2 starts the list at row 86.
int VariableListScroll = 0;

namespace {

constexpr int kListBandAlpha = 190;
constexpr uint32_t kHeadingColour = platform::RgbColour(255, 255, 111);
constexpr uint32_t kTextColour = platform::RgbColour(255, 255, 255);
constexpr int kHeaderX = 4;
constexpr int kHeaderY = 2;
// The lists begin below the header and end this far above the bottom (footer, page bar).
constexpr int kListTop = 14;
constexpr int kListBottomRoom = 28;
constexpr int kWaitStepMs = 16;

// Picture list: four rows a picture, a thumbnail of the screen with the picture's box, a rule.
constexpr int kRowHeight = 10;
constexpr int kSmallRowHeight = 9;
constexpr int kRowsPerPicture = 4;
constexpr size_t kShownTextBytes = 150;
constexpr int kThumbnailHeight = 30;
constexpr int kThumbnailX = 500;
constexpr int kWideThumbnailX = 630;
constexpr int kWideScreen = 800;
constexpr int kNarrowScreen = 640;
constexpr int kScrollBarX = 620;
constexpr int kWideScrollBarX = 780;
constexpr int kScrollBarWidth = 16;
constexpr uint32_t kThumbnailFrame = platform::RgbColour(128, 128, 128);
constexpr uint32_t kPictureBox = platform::RgbColour(255, 0, 0);
constexpr uint32_t kRuleColour = platform::RgbColour(60, 60, 255);
constexpr uint32_t kScrollTrack = platform::RgbColour(90, 90, 90);
constexpr uint32_t kScrollThumb = platform::RgbColour(200, 200, 200);
// Keys held for more steps than this turn the page once a step.
constexpr int kPictureRepeatSteps = 12;

// Variable list: columns of rows; system database types of the names.
constexpr int kColumnWidth = 320;
constexpr int kSeriesCount = 10;
constexpr int kFirstSeriesType = 14;
constexpr int kStringVariableType = 4;
constexpr int kSystemStringType = 5;
constexpr int kSystemVariableType = 6;
constexpr int kFirstNormalVariable = 2000000;
constexpr int kSeriesStride = 100000;
constexpr int kFirstStringVariable = 3000000;
constexpr int kFirstSystemVariable = 9000000;
constexpr int kFirstSystemString = 9900000;
constexpr unsigned kNameWidth = 36;
constexpr unsigned kStringEntryWidth = 40;
constexpr size_t kShownStringBytes = 32;
// A page of the variable list turns after a key held this many steps.
constexpr int kVariableRepeatSteps = 30;
// Page bar colours.
constexpr uint32_t kPageBarFrame = platform::RgbColour(225, 225, 255);
constexpr uint32_t kPageBarFill = platform::RgbColour(125, 125, 255);

// Several results are used as format strings, so a translated text must keep the same conversions
// in the same order as its key.
std::string L(const char16_t* key) {
    return GetLocalizedText(key);
}

// Sets both the font size and the row distance of the picture list. The variable list takes its
// font from here too, but spaces its rows by kRowHeight.
int RowHeight() {
    return TileSize == 16 && ScreenScale == 1 ? kSmallRowHeight : kRowHeight;
}

int ListFont() {
    return TestPlayToolFont(RowHeight());
}

// The game screen as it was when a list opened, and the pointer shown over the list.
class ListBackground {
public:
    ListBackground() : capture_(platform::MakeScreenImage(ScreenWidth, ScreenHeight, false)) {
        // The capture reads the current draw target, so the back buffer has to be selected first,
        // and the object must exist before the first page is drawn or the list itself would be in
        // the picture.
        platform::SetDrawTarget(platform::kBackBufferTarget);
        platform::CaptureDrawTarget(capture_, 0, 0, ScreenWidth, ScreenHeight);
        platform::SetMouseCursorVisible(true);
    }
    ~ListBackground() {
        platform::DeleteImage(capture_);
        // Returns to the visibility the game state asks for, not to a value saved on opening.
        platform::SetMouseCursorVisible(CurrentScreenState.mouseCursorShown != 0);
    }
    // A copy would hold the same image handle and delete it a second time.
    ListBackground(const ListBackground&) = delete;
    ListBackground& operator=(const ListBackground&) = delete;
    int Image() const { return capture_; }

private:
    int capture_;
    // The list's keys may be typed into the debug log window too.
    platform::NoticeInputScope noticeInput_;
};

// The capture under a dark veil.
void DrawDimmedCapture(int capture) {
    platform::SetDrawTarget(platform::kBackBufferTarget);
    platform::SetDrawBrightness(255, 255, 255);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    platform::DrawImage(capture, 0, 0, false);
    platform::SetDrawBlendMode(platform::BlendMode::Alpha, kListBandAlpha);
    platform::DrawBox(0, 0, ScreenWidth, ScreenHeight, platform::RgbColour(0, 0, 0), true);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
}

void Text(int x, int y, const std::string& text, uint32_t colour) {
    platform::DrawFontString(ListFont(), x, y, text, colour);
}

// Nobody can answer a list without a display unless a test scripts the input.
bool NobodyToAnswer() {
    return platform::IsHeadless() && !platform::IsInputScripted();
}

// One step of a list's wait: 16 ms with message pumping, then an input poll. False when the window
// was closed meanwhile (the game then ends).
bool WaitStep() {
    if (!platform::WaitMs(kWaitStepMs) || !platform::PumpMessages()) {
        // The scene change is made here, so callers only have to return when they get false.
        ShellState.SceneState = kSceneEnd;
        return false;
    }
    TheInputState.Poll();
    return true;
}

// The first bytes of a text, cut at the start of a character.
std::string FirstBytes(const std::string& text, size_t bytes) {
    // Backs up over UTF-8 continuation bytes, those of the form 10xxxxxx, until the cut lies on a
    // first byte. With three-byte characters and a limit of 32, byte 32 is the last byte of the
    // character starting at 30, so 30 bytes or ten characters remain.
    if (text.size() <= bytes) return text;
    size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

// "12 Ev3 コモン4 5行 ": who last showed or moved a picture; parts that are -1 are left out.
std::string EventPlace(const std::array<int, 4>& place) {
    // Each part brings its own separator, so any subset reads correctly: {-1, 3, -1, 5} gives \"
    // Ev3 5行 \", and four times -1 gives an empty text.
    std::string text;
    if (place[0] != -1) text += std::to_string(place[0]);
    if (place[1] != -1) text.append(" Ev").append(std::to_string(place[1]));
    if (place[2] != -1) text += L(u" コモン") + std::to_string(place[2]);
    if (place[3] != -1) text.append(" ").append(std::to_string(place[3])).append(L(u"行 "));
    return text;
}

// Builds the row in one of two layouts: a freely transformed picture lists its four corners, any
// other its position, anchor and size.
std::string PictureFirstRow(const PictureView& p) {
    std::string kind;
    std::string content = p.fileOrText;
    if (p.isString) {
        kind = L(u"文字列:");
        // The text is cut before line breaks become a visible \\n, so the escapes may push the
        // result past the limit, but the entry stays on one row.
        content = ReplaceAll(FirstBytes(CompiledTextToPlain(p.fileOrText), kShownTextBytes), "\n", "\\n");
    } else {
        kind = L(p.isWindow ? u"ウィンドウ:" : u"ファイル:");
    }
    if (p.freeTransform) {
        const auto& c = p.corners;
        return L(u"自由変形:") +
               platform::FormatText(L(u"■ID: %d / 左上[%d,%d] 右上[%d,%d] 左下[%d,%d] 右下[%d,%d] / %s%s").c_str(),
                                    p.number, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], kind.c_str(),
                                    content.c_str());
    }
    static const char16_t* const kAnchors[] = {u"左上", u"中心", u"左下", u"右上", u"右下", u"中央上", u"中央下"};
    // The clamp keeps the index inside the seven labels; a higher anchor value is shown with the
    // last one.
    std::string anchor = L(kAnchors[std::clamp(p.anchor, 0, 6)]);
    int width = p.width, height = p.height;
    if (p.isString) {
        // For a string picture the size comes from its computed bounds, not from the stored width
        // and height.
        std::array<int, 4> bounds = PictureBounds(p);
        width = bounds[2] - bounds[0];
        height = bounds[3] - bounds[1];
    }
    return platform::FormatText(L(u"■ID: %d / X:%d Y:%d [%s] サイズ=X:%d Y:%d / %s%s").c_str(), p.number, p.x, p.y,
                                anchor.c_str(), width, height, kind.c_str(), content.c_str());
}

// The screen in small with the picture's box on it.
void DrawThumbnail(const PictureView& p, int y) {
    int height = kThumbnailHeight;
    // Keeps the screen's proportions at a fixed height: 640x480 gives 30 * 640 / 480 = 40 pixels.
    // The lower limit of 1 prevents a division by zero.
    int width = kThumbnailHeight * ScreenWidth / std::max(1, ScreenHeight);
    int x = ScreenWidth > kWideScreen ? kWideThumbnailX : kThumbnailX;
    platform::DrawBox(x, y, x + width, y + height, kThumbnailFrame, false);
    std::array<int, 4> b = PictureBounds(p);
    // Bounds may lie far outside the screen: scale in 64 bits and keep the box on the thumbnail.
    auto scale = [](int value, int size, int span) {
        // With a 40 pixel thumbnail of a 640 pixel screen, 320 becomes 320 * 40 / 640 = 20. A left
        // edge at -5000 becomes -312 and is held at -1, one pixel outside the grey frame, so it
        // does not cover the frame's own line.
        return static_cast<int>(std::clamp<int64_t>(int64_t{value} * span / std::max(1, size), -1, span + 1));
    };
    platform::DrawBox(x + scale(b[0], ScreenWidth, width), y + scale(b[1], ScreenHeight, height),
                      x + scale(b[2], ScreenWidth, width), y + scale(b[3], ScreenHeight, height), kPictureBox, false);
}

// Needs at least one page, as it divides by the count. Widths between 640 and 800 get no bar,
// since neither fixed position is meant for them.
void DrawScrollBar(int page, int pages) {
    int x;
    if (ScreenWidth <= kNarrowScreen)
        x = kScrollBarX;
    else if (ScreenWidth >= kWideScreen)
        x = kWideScrollBarX;
    else
        return;
    int top = kListTop;
    int span = ScreenHeight - kListBottomRoom;
    platform::DrawBox(x, top, x + kScrollBarWidth, top + span, kScrollTrack, true);
    // The thumb covers the page's share of the track. At a height of 480 the track is 452 pixels
    // long, so page index 1 of 4 runs from 14 + 113 = 127 to 14 + 226 = 240.
    platform::DrawBox(x + 2, top + span * page / pages, x + kScrollBarWidth - 2, top + span * (page + 1) / pages,
                      kScrollThumb, true);
}

// The picture list's loop: which page, and whether it closes.
struct PictureListPager {
    int page;
    int pages;
    int forwardHeld = 0;
    int upHeld = 0;

    enum class Step { Stay, Redraw, Close, Leave };
    // Call it once per wait step, because the held counters measure time in calls. Leaving is
    // tested first and so wins over a page turn in the same step; forward is tested before up.
    Step Next(const InputState& input) {
        if (input.ctrlPressed != 0 || input.gameKeyHeld[kGameCancel] != 0 ||
            input.mouseHeld[kMouseButtonRight] != 0)
            return Step::Leave;
        bool decide = input.gameKeyPressed[kGameDecide] != 0 || input.mousePressed[kMouseButtonLeft] != 0;
        bool down = input.dirPressed[kDirDown] != 0 || input.mouseWheel < 0;
        bool up = input.dirPressed[kDirUp] != 0 || input.mouseWheel > 0;
        bool decideHeld = input.gameKeyHeld[kGameDecide] != 0 || input.mouseHeld[kMouseButtonLeft] != 0;
        // Decide, the left button and down share one counter, so changing from one to another
        // without a gap keeps the repeat running. The counter is not reset by a page turn: from
        // the 13th step on, each further step turns a page.
        forwardHeld = decideHeld || input.dirHeld[kDirDown] != 0 ? forwardHeld + 1 : 0;
        upHeld = input.dirHeld[kDirUp] != 0 ? upHeld + 1 : 0;
        bool repeat = forwardHeld > kPictureRepeatSteps;
        if (decide || down || repeat) {
            if (page + 1 < pages) {
                ++page;
                return Step::Redraw;
            }
            // On the last page decide and the left button close the list; down does nothing.
            if (decide || (repeat && decideHeld)) return Step::Close;
            return Step::Stay;
        }
        if ((up || upHeld > kPictureRepeatSteps) && page > 0) {
            --page;
            return Step::Redraw;
        }
        return Step::Stay;
    }
};

std::string Cut(const std::string& text, unsigned width) {
    return CutStringToWidth(text, width, true);
}

// Whether every key that turns a page of the variable list is released.
bool VariableListKeysIdle(const InputState& input) {
    return input.gameKeyHeld[kGameDecide] == 0 && input.mouseHeld[kMouseButtonLeft] == 0;
}

// Waits on a page of the variable list until decide or the left button is pressed, or one of them
// has been held for more than 30 steps. False when the window was closed.
bool WaitForNextVariablePage() {
    // The count starts anew on each page, so a key kept down turns a page about every half second:
    // 31 steps of 16 ms.
    int held = 0;
    for (;;) {
        // Once nobody can answer, each page counts as confirmed, so the caller runs through the
        // remaining pages and closes instead of waiting forever.
        if (NobodyToAnswer()) return true;
        if (!WaitStep()) return false;
        const InputState& input = TheInputState;
        if (input.gameKeyPressed[kGameDecide] != 0 || input.mousePressed[kMouseButtonLeft] != 0) return true;
        held = VariableListKeysIdle(input) ? 0 : held + 1;
        if (held > kVariableRepeatSteps) return true;
    }
}

// Must use the same row height as DrawVariableListPage, or a column would overrun the page bar. A
// 480 pixel screen gives (480 - 28 - 14) / 10 = 43 rows; the minimum of 1 keeps the divisor in
// that function above zero.
int RowsPerColumn() {
    return std::max(1, (ScreenHeight - kListBottomRoom - kListTop) / kRowHeight);
}

int ColumnsPerPage() {
    return std::max(1, ScreenWidth / kColumnWidth);
}

}  // namespace

// The list starts at 14 and uses at most the height less 28, so its blocks end at least 14 pixels
// above the bottom, clear of the footer. At 480 pixels and 10 pixel rows this is 452 / 40 = 11
// pictures.
int PicturesPerPage() {
    return std::max(1, (ScreenHeight - kListBottomRoom) / (kRowsPerPicture * RowHeight()));
}

void DrawPictureListPage(int capture, const std::vector<PictureView>& pictures, int page, int pages) {
    DrawDimmedCapture(capture);
    Text(kHeaderX, kHeaderY,
         L(u"■ピクチャ詳細一覧 (上下キー・ホイールでページ切り替え / キャンセル･Ctrlで抜ける）"), kHeadingColour);
    int row = RowHeight();
    int perPage = PicturesPerPage();
    size_t first = static_cast<size_t>(page) * static_cast<size_t>(perPage);
    int y = kListTop;
    // Both limits are needed: the last page is usually shorter, and an empty list draws just the
    // header, footer and scroll bar.
    for (size_t i = first; i < pictures.size() && i < first + static_cast<size_t>(perPage); ++i) {
        const PictureView& p = pictures[i];
        Text(kHeaderX, y, PictureFirstRow(p), kTextColour);
        Text(kHeaderX, y + row,
             platform::FormatText(
                 L(u"\u3000不透明度:%d / 角度:%d / 拡大率 横%d％ 縦%d％ /動作フレーム:残%d(ディレイ:%d)").c_str(),
                 p.opacity, p.angle, p.zoomX, p.zoomY, p.framesLeft, p.delay),
             kTextColour);
        Text(kHeaderX, y + 2 * row,
             platform::FormatText(L(u"\u3000最後に[表示]したEv 【%s】 /  最後に[移動]したEv 【%s】").c_str(),
                                  EventPlace(p.lastShow).c_str(), EventPlace(p.lastMove).c_str()),
             kTextColour);
        DrawThumbnail(p, y + 1);
        int ruleY = y + kRowsPerPicture * row - 2;
        platform::DrawLine(0, ruleY, ScreenWidth, ruleY, kRuleColour);
        y += kRowsPerPicture * row;
    }
    std::string footer = platform::FormatText(L(u"■■■■  %d / %d ■■■■").c_str(), page + 1, pages);
    Text((ScreenWidth - platform::GetStringWidth(ListFont(), footer)) / 2, ScreenHeight - kListTop + 2, footer,
         kHeadingColour);
    DrawScrollBar(page, pages);
}

void ShowPictureList() {
    if (TestPlay == 0 || NobodyToAnswer()) return;
    ListBackground background;
    std::vector<PictureView> pictures = ListPicturesForTools();
    // Shift or the middle button held on opening narrows the list to pictures under the mouse.
    // This has to happen before the pages are counted.
    if (TheInputState.shiftHeld != 0 || TheInputState.mouseHeld[kMouseButtonMiddle] != 0) {
        std::erase_if(pictures, [](const PictureView& p) { return !p.underMouse; });
    }
    int perPage = PicturesPerPage();
    // Rounds up: 23 pictures at 11 a page give 33 / 11 = 3 pages. No pictures still give one page,
    // which the clamp below and the scroll bar's division rely on.
    int pages = std::max(1, static_cast<int>((pictures.size() + static_cast<size_t>(perPage) - 1) / perPage));
    PictureListPager pager{std::clamp(PictureListPage, 0, pages - 1), pages};
    DrawPictureListPage(background.Image(), pictures, pager.page, pages);
    platform::PresentBackBuffer();
    for (;;) {
        if (!WaitStep()) {
            PictureListPage = pager.page;
            return;
        }
        switch (pager.Next(TheInputState)) {
            case PictureListPager::Step::Stay:
                break;
            case PictureListPager::Step::Redraw:
                DrawPictureListPage(background.Image(), pictures, pager.page, pages);
                platform::PresentBackBuffer();
                break;
            case PictureListPager::Step::Close:
                PictureListPage = 0;
                return;
            case PictureListPager::Step::Leave:
                PictureListPage = pager.page;
                return;
        }
    }
}

// Takes the values through two functions, so the rows can be built without the variable store.
// Each section lists as many entries as its database type holds, and a type without entries leaves
// its heading alone.
std::vector<VariableListRow> BuildVariableListRows(const std::function<int(int)>& number,
                                                   const std::function<std::string(int)>& text) {
    std::vector<VariableListRow> rows;
    auto name = [](int type, int entry, unsigned width) {
        return Cut(SystemDatabase.DataName(type, entry, 0), width);
    };
    rows.push_back({L(u"■通常変数-----"), true});
    for (int s = 0; s < kSeriesCount; ++s) {
        int type = kFirstSeriesType + s;
        for (int i = 0; i < SystemDatabase.DataCount(type); ++i) {
            // Series 3, entry 7 reads variable 2000000 + 3 * 100000 + 7 = 2300007, takes its name
            // from type 14 + 3 = 17 and appears as V3-07.
            int value = number(kFirstNormalVariable + s * kSeriesStride + i);
            rows.push_back(
                {platform::FormatText(L(u"■V%d-%.2i:%5d(%s)").c_str(), s, i, value, name(type, i, kNameWidth).c_str())});
        }
    }
    auto addStrings = [&](const char16_t* heading, const char16_t* format, int type, int firstNumber) {
        rows.push_back({L(heading), true});
        for (int i = 0; i < SystemDatabase.DataCount(type); ++i) {
            // The value is cut by bytes first and the finished entry by width afterwards, so an
            // overlong entry loses the end of its name before its value.
            std::string value = FirstBytes(text(firstNumber + i), kShownStringBytes) + "(" +
                                SystemDatabase.DataName(type, i, 0) + ")";
            rows.push_back({Cut(platform::FormatText(L(format).c_str(), i, value.c_str()), kStringEntryWidth)});
        }
    };
    addStrings(u"■文字列変数---", u"●S%.2i:%s", kStringVariableType, kFirstStringVariable);
    rows.push_back({L(u"■ｼｽﾃﾑ変数-----"), true});
    for (int n = 0; n < SystemDatabase.DataCount(kSystemVariableType); ++n) {
        rows.push_back({platform::FormatText(L(u"★Sys%.2i:%5d(%s)").c_str(), n, number(kFirstSystemVariable + n),
                                             name(kSystemVariableType, n, kNameWidth).c_str())});
    }
    addStrings(u"■ｼｽﾃﾑ文字列(読み取り専用)---", u"※SysS%.2i:%s", kSystemStringType, kFirstSystemString);
    return rows;
}

// Fills the columns from top to bottom, then left to right, and returns the index after the last
// row drawn, which is the start of the next page.
size_t DrawVariableListPage(int capture, const std::vector<VariableListRow>& rows, size_t first) {
    DrawDimmedCapture(capture);
    const EventInterpreter& main = CurrentScreenState.mainInterpreter;
    Text(kHeaderX, kHeaderY,
         platform::FormatText(L(u"Ev%d CommonEv%d %d行").c_str(), main.mapEventId, main.commonEventId, main.pc),
         kTextColour);
    size_t perColumn = static_cast<size_t>(RowsPerColumn());
    size_t end = std::min(rows.size(), first + perColumn * static_cast<size_t>(ColumnsPerPage()));
    for (size_t i = first; i < end; ++i) {
        // With 43 rows a column, the 50th row after the first lands in column 1, row 7, at x = 4 +
        // 320 and y = 14 + 70.
        int column = static_cast<int>((i - first) / perColumn);
        int y = kListTop + static_cast<int>((i - first) % perColumn) * kRowHeight;
        Text(kHeaderX + column * kColumnWidth, y, rows[i].text, rows[i].heading ? kHeadingColour : kTextColour);
    }
    DrawPageBar(static_cast<int>(first), static_cast<int>(end), static_cast<int>(rows.size()));
    return end;
}

void ShowVariableList(int resetScroll) {
    if (TestPlay == 0 || NobodyToAnswer()) return;
    if (resetScroll == 1) VariableListScroll = 0;
    ListBackground background;
    std::vector<VariableListRow> rows =
        BuildVariableListRows([](int n) { return GetNumberVariable(n); }, [](int n) { return GetStringVariable(n); });
    size_t perColumn = static_cast<size_t>(RowsPerColumn());
    // Guards against a negative stored position and against one beyond the current rows.
    size_t first = std::min(rows.size(), static_cast<size_t>(std::max(0, VariableListScroll)) * perColumn);
    for (;;) {
        size_t end = DrawVariableListPage(background.Image(), rows, first);
        platform::PresentBackBuffer();
        if (!WaitForNextVariablePage()) return;
        // Tested after the wait, so the last page also stays until it is confirmed. Closing the
        // window returns earlier and leaves the scroll position as it is.
        if (end >= rows.size()) break;
        first = end;
        // Moves by the columns just shown, which keeps the stored position in step with the first
        // row.
        VariableListScroll += ColumnsPerPage();
    }
    VariableListScroll = 0;
}

void DrawPageBar(int shownFirst, int shownEnd, int total) {
    int width = ScreenWidth;
    int height = ScreenHeight;
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    platform::DrawBox(5, height - 10, width - 5, height, kPageBarFrame, false);
    // An empty list shows the frame alone.
    if (total <= 0) return;
    // Entry counts times the screen width: in 64 bits, as a long list could pass 2^31.
    int64_t span = width - 10;
    // On a 640 pixel screen, rows 86 to 172 of 300 fill 630 * 86 / 300 + 5 = 185 to 630 * 172 /
    // 300 + 5 = 366. The clamps keep the fill inside the frame for positions out of range.
    int x1 = static_cast<int>(span * std::clamp(shownFirst, 0, total) / total + 5);
    int x2 = static_cast<int>(span * std::clamp(shownEnd, 0, total) / total + 5);
    platform::DrawBox(x1, height - 9, x2, height - 1, kPageBarFill, true);
}
