// Start-up: the command line, the program and data folders, finding the game data as a folder or
// as ".zelk" archives with the archive key of their generation, the basic settings, the screen,
// "Game.ini" with the detection of a start that never finished, the window and the loading
// picture, the game's fonts, preloads, MIDI, the databases, and then the outer loop.
#pragma once

#include <string>
#include <vector>

#include "core/run_values.h"

// The program's own version as major * 100 + minor / 10.
inline constexpr int kProgramVersionMajor = 3;
inline constexpr int kProgramVersionMinor = 250;
// Command-line tokens.
inline constexpr const char* kTestPlayToken = "Test_Of_Main";
inline constexpr const char* kDataFolderToken = "-f";
inline constexpr const char* kDebugWindowToken = "Use_Debug_Window";
// At most this many tokens of at most this many bytes; only the first 40 are looked at.
inline constexpr int kMaxTokens = 50;
inline constexpr size_t kMaxTokenBytes = 255;
inline constexpr int kExaminedTokens = 40;
// A game frame lasts 60 / frames-per-second steps of 60 Hz.
inline constexpr int kStepsPerSecond = 60;
// Archives of this size or more are read from disk as needed instead of being preloaded.
inline constexpr long long kPreloadMaxArchiveBytes = 134217728;
inline constexpr long long kPreloadBudgetCap = 3145728000LL;

extern std::string CommandLine;
// English name of the system's language ("Japanese", "English", ...).
extern std::string SystemLocaleLanguageName;
// Font files the game ships, added for this run only.
extern std::vector<std::string> AddedFontFiles;
// Archives read into memory once at start.
extern std::vector<std::string> PreloadedArchives;

// The blank-separated tokens of the command line (at most 50, each cut to 255 bytes).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// Reads the tokens that start-up acts on among the first 40: "Test_Of_Main" sets testPlay to 1,
// "-f" and the next token make the data folder (that token followed by "/").
void ReadCommandLineTokens(const std::vector<std::string>& tokens, int& testPlay, std::string& dataFolder);
// The English name of the system's language from the locale environment.
std::string QuerySystemLanguageName();

// Sets TileSize, ScreenScale, ScreenWidth, ScreenHeight and FrameTimeFactor from the basic
// settings (the scale and the factor at least 1), and the window's scaling options.
void ChooseScreen();

// Starts the game and runs it until it ends. -1 when start-up stopped after a message,
// otherwise the outer loop's exit code (0, or 1 when the game data could not be loaded).
int RunGame(const std::string& commandLine);
