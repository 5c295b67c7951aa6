/*
 * Builds a small world for tests of the message and choice windows and drives it one frame at a
 * time. The constructor fills the program's globals (screen size, system database, sounds, fonts,
 * input) and only then makes the two windows and points the global window pointers at them. A test
 * names images and sounds in SystemDatabase, hands commands to Start and calls Frame with that
 * frame's input. It then checks the picture through Pixel and the sounds through TakePlayedSounds.
 * Because this state is global, a second world alive at the same time would overwrite the first
 * one's.
 */
#include "support/window_world.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/error_front.h"
#include "core/run_values.h"
#include "data/database.h"
#include "data/database_access.h"
#include "data/paths.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/graphics.h"
#include "platform/png_file.h"
#include "services/game_ini.h"
#include "services/image_cache.h"
#include "services/input_state.h"
#include "services/key_config.h"
#include "services/sound_manager.h"
#include "shell/startup.h"
#include "state/screen_state.h"
#include "state/shell_state.h"
#include "support/cell_image_writer.h"
#include "support/exact_glyph_widths.h"
#include "text/font_manager.h"
#include "text/text_renderer.h"
#include "text/window_images.h"

namespace testsupport {

namespace {

// The system database types of the world: those of the interpreter world, with the sound types
// (a file and three numbers), the window images (a file and a pattern count) and the colours.
constexpr int kSoundTypeSe = 3;
constexpr int kColourType = 12;
constexpr int kSoundEntries = 3;
constexpr int kTemporarySoundEntries = 10;
// Colours: 0 white, 1 red, 2 gold, 3 sky blue.
constexpr int kColours[][3] = {{255, 255, 255}, {230, 60, 60}, {255, 210, 60}, {120, 200, 255}};

// Entries of type 10 start naming no image, with one pattern.
void NameWindowImageIn(Database& db, int entry) {
    SetDatabaseString(db, kWindowImageType, entry, 0, "");
    SetDatabaseInt(db, kWindowImageType, entry, 1, 1);
}

Database WorldSystemDatabase() {
    std::vector<TestDbType> types(16, TestDbType{{false}, 1, {}});
    types[0] = TestDbType{{false, false, true}, 3, {7, 8}};
    for (int t = 1; t <= kSoundTypeSe; ++t)
        types[static_cast<size_t>(t)] =
            TestDbType{{true, false, false, false}, kSoundEntries + kTemporarySoundEntries, {}};
    types[kWindowImageType] = TestDbType{{true, false}, 3, {}};
    types[kColourType] = TestDbType{{false, false, false}, static_cast<int>(std::size(kColours)), {}};
    types[14] = TestDbType{{false}, 10, {}};
    types[15] = TestDbType{{false}, 5, {}};
    Database db = TestDatabase(2, types);
    for (int entry = 0; entry < 3; ++entry) NameWindowImageIn(db, entry);
    // Field 0 is the sound's file, so the numbers start at field 1: three types of 3 + 10 = 13
    // entries with three numbers each make 117 zeros.
    for (int t = 1; t <= kSoundTypeSe; ++t)
        for (int e = 0; e < kSoundEntries + kTemporarySoundEntries; ++e)
            for (int f = 1; f <= 3; ++f) *db.IntFieldSlot(t, e, f) = 0;
    // Colours have no file field, so their numbers start at field 0: entry 2 gets 255, 210 and 60.
    for (int i = 0; i < static_cast<int>(std::size(kColours)); ++i)
        for (int f = 0; f < 3; ++f) *db.IntFieldSlot(kColourType, i, f) = kColours[i][f];
    return db;
}

// Each path is also written as the content of its file, which lets TakePlayedSounds tell from the
// bytes which file was played. The position in this list is the entry number that UseChoiceSounds
// gives the file.
const char* const kSoundFiles[] = {"SE/cursor.wav", "SE/decide.wav", "SE/cancel.wav"};

}  // namespace

// The two saved globals are read in the initialiser list, before the body overwrites them. The
// windows are made near the end, once the settings, database and fonts are in place.
WindowWorld::WindowWorld(bool exactWidths) : savedDataPath_(DataPath), savedSoundGate_(SEandBGM) {
    ScreenWidth = 640;
    ScreenHeight = 480;
    ScreenScale = 1;
    TileSize = 32;
    FrameTimeFactor = 1;
    SystemLanguage = 0;
    DataPath = world.folder.Path() + "/";
    SystemDatabase = WorldSystemDatabase();
    SEandBGM = 3;
    SoundManager::ResetTempSoundEntries();
    SoundManager = decltype(SoundManager)();
    SoundManager.SetupTables();
    for (int se = 0; se < 3; ++se) world.folder.Write(kSoundFiles[se], kSoundFiles[se]);
    GameFonts = FontManager();
    GameFonts.ChooseDefaultFont();
    if (exactWidths) SetTextWidthSource(ExactGlyphWidth);
    ResetInputGlobals();
    CurrentKeyConfig() = KeyConfig();
    TheInputState = InputState();
    platform::ForgetGamePathCache();
    target = platform::MakeScreenImage(640, 480, false);
    message.emplace();
    choice.emplace();
    MessageWindowPtr = &*message;
    ChoiceWindowPtr = &*choice;
    ErrorPopupHistory().clear();
}

// The global pointers lead to the windows held in message and choice, so they are cleared before
// those objects go. Only SEandBGM and DataPath return to their earlier values; the flags at the
// end get fixed ones.
WindowWorld::~WindowWorld() {
    MessageWindowPtr = nullptr;
    ChoiceWindowPtr = nullptr;
    interpreter = EventInterpreter();
    choice.reset();
    message.reset();
    SetTextWidthSource(nullptr);
    ReleaseCachedImages();
    GameFonts = FontManager();
    platform::DeleteAllFontHandles();
    SoundManager = decltype(SoundManager)();
    SEandBGM = savedSoundGate_;
    DataPath = savedDataPath_;
    SoftModeFlag = 0;
    MainText_to_ClipBoard = 0;
    ClipBoard_Use = 1;
    TheInputState = InputState();
}

void WindowWorld::NameWindowImage(int entry, const std::string& file, int patterns) {
    SetDatabaseString(SystemDatabase, kWindowImageType, entry, 0, file);
    SetDatabaseInt(SystemDatabase, kWindowImageType, entry, 1, patterns);
}

// Writes the image first, then names it in the database, and last drops the cached paths, so that
// a lookup made before the file existed does not hide it. The two setters below keep the same
// order.
void WindowWorld::SetWaitCursor(int width, int cellHeight, int patterns) {
    RequireWritten(platform::SavePng(world.folder / "wait.png", PatternStripPixels(width, cellHeight, patterns)),
                   world.folder / "wait.png");
    NameWindowImage(kWaitCursorEntry, "wait.png", patterns);
    platform::ForgetGamePathCache();
}

void WindowWorld::SetChoiceFrame(int cell) {
    RequireWritten(platform::SavePng(world.folder / "frame.png", NinePartPixels(cell, 1)), world.folder / "frame.png");
    NameWindowImage(kChoiceFrameEntry, "frame.png", 1);
    platform::ForgetGamePathCache();
}

void WindowWorld::SetChoiceCursor(int cell, int patterns) {
    RequireWritten(platform::SavePng(world.folder / "cursor.png", NinePartPixels(cell, patterns)),
                   world.folder / "cursor.png");
    NameWindowImage(kChoiceCursorEntry, "cursor.png", patterns);
    platform::ForgetGamePathCache();
}

// Makes the windows that already exist load their cursor images again, for use after SetWaitCursor
// or SetChoiceCursor has named new ones. The choice frame is not loaded here.
void WindowWorld::ReloadWindowImages() {
    message->LoadWaitCursorImage();
    choice->LoadCursorImage();
}

// The constructor only puts the sound files into the folder. This names them in entries 0 to 2 of
// the sound type and selects them for moving, deciding and cancelling in a choice.
void WindowWorld::UseChoiceSounds() {
    for (int se = 0; se < 3; ++se) SetDatabaseString(SystemDatabase, kSoundTypeSe, se, 0, kSoundFiles[se]);
    CurrentScreenState.choiceCursorSound = kCursorSe;
    CurrentScreenState.choiceDecideSound = kDecideSe;
    CurrentScreenState.choiceCancelSound = kCancelSe;
}

// Gives the sounds played since the last call, in order. soundCallsSeen_ keeps its place in the
// log between calls, so a sound is reported once.
std::vector<std::string> WindowWorld::TakePlayedSounds() {
    std::vector<std::string> played;
    for (; soundCallsSeen_ < sounds.calls.size(); ++soundCallsSeen_) {
        int handle = 0;
        // Log lines other than plays are passed over, yet still count as seen.
        if (std::sscanf(sounds.calls[soundCallsSeen_].c_str(), "play %d", &handle) != 1) continue;
        const auto found = sounds.sounds.find(handle);
        // For "play 7" this is the content of sound 7, such as SE/cursor.wav, or "?" when no sound
        // has that handle.
        played.push_back(found == sounds.sounds.end() ? "?" : found->second.bytes);
    }
    return played;
}

// A fresh interpreter takes the place of the old one, so commands still running from an earlier
// Start are dropped.
void WindowWorld::Start(std::vector<EventCommand> commands) {
    list_ = CommandList(std::move(commands));
    interpreter = EventInterpreter();
    interpreter.Start(list_, -1, -1);
}

void WindowWorld::Frame(const platform::InputFrame& input) {
    // Input is scripted only for the poll: an error popup of the frame then goes on at once
    // instead of waiting for a key that no script gives.
    platform::StartScriptedInput();
    platform::QueueInputFrame(input);
    TheInputState.Poll();
    platform::StopScriptedInput();
    // The interpreter goes before the windows, so what its commands change this frame is there
    // when the windows update and draw.
    if (interpreter.IsRunning()) world.RunFrame(interpreter);
    choice->Update();
    message->Update();
    SoundManager.Update();
    // The caller's draw target is kept and put back after drawing. The background box covers the
    // last frame's picture, and the choice is drawn after the message, so it lies on top where
    // they overlap.
    const int previous = platform::DrawTarget();
    platform::SetDrawTarget(target);
    platform::SetDrawBlendMode(platform::BlendMode::None, 255);
    platform::DrawBox(0, 0, 640, 480, kWorldBackground, true);
    message->Draw();
    choice->Draw();
    platform::SetDrawTarget(previous);
}

// Positions outside the picture give 0, as x = 640 does on the 640 wide target. The image is read
// back on each call.
uint32_t WindowWorld::Pixel(int x, int y) const {
    const platform::PixelBuffer pixels = platform::ReadImagePixels(target);
    if (x < 0 || y < 0 || x >= pixels.width || y >= pixels.height) return 0;
    return pixels.At(x, y);
}

// The same input goes to each frame: three frames of one key hold it down throughout, with no
// release between them.
void WindowWorld::Frames(int count, const platform::InputFrame& input) {
    for (int i = 0; i < count; ++i) Frame(input);
}

platform::InputFrame WindowWorld::Key(int scanCode) {
    platform::InputFrame input;
    input.Hold(scanCode);
    return input;
}

platform::InputFrame WindowWorld::Mouse(int x, int y, int buttons) {
    platform::InputFrame input;
    input.mouseX = x;
    input.mouseY = y;
    input.mouseButtons = buttons;
    return input;
}

}  // namespace testsupport
