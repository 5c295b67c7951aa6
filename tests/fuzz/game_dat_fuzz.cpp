// "Game.dat", the basic settings.
#include "data/basic_settings.h"
#include "fuzz/fuzz_target.h"
#include "support/data_file_writer.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    using namespace testsupport;
    std::vector<fuzz::Seed> seeds;
    seeds.push_back(GameDatFile(DefaultGameDat()));
    seeds.push_back(GameDatFile(DefaultGameDat(40)));
    DataFileOptions scrambled;
    scrambled.form = HeaderForm::Scrambled;
    scrambled.seeds = {0x21, 0x43, 0x65};
    seeds.push_back(GameDatFile(DefaultGameDat(), scrambled));
    DataFileOptions protectedForm;
    protectedForm.form = HeaderForm::Protected;
    protectedForm.seeds = {3, 5, 7};
    protectedForm.protectedBlock = {1, 2, 3, 4};
    GameDatContents newer = DefaultGameDat();
    newer.versionByte = 0xC3;
    newer.extraCount = 2;
    newer.wordSettings[18] = 400;  // an editor newer than this program
    seeds.push_back(GameDatFile(newer, protectedForm));
    // Text in the game's code page: Japanese title, byte 17 choosing the first Japanese slot.
    DataFileOptions codePage;
    codePage.utf8 = false;
    GameDatContents japanese = DefaultGameDat();
    japanese.stringSettings[0] = CodePageText(932, "テストゲーム");
    japanese.byteSettings[17] = 1;
    seeds.push_back(GameDatFile(japanese, codePage));
    return seeds;
}

}  // namespace

FUZZ_TARGET(game_dat, Seeds) {
    const std::string path = fuzz::WriteFile("Data/BasicData/Game.dat", data, size);
    BasicSettings settings;
    // With `warn`, as at start-up: the messages of a damaged or newer file are shown too.
    const bool loaded = settings.Load(path, true);
    return settings.Load(path, false) && loaded;
}
