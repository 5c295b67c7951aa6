// "Game.ini", the player's settings beside the program.
#include "fuzz/fuzz_target.h"
#include "services/game_ini.h"

namespace {

std::vector<fuzz::Seed> Seeds() {
    // Both seeds convert to Seed with valid left true, so each must end in status Read, even the
    // second with its missing section line, bare line feeds and -1.
    return {
        fuzz::AsBytes("[DEFAULT]\r\nStart=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3  # comment\r\n"
                      "FrameSkip=2\r\nProxy=proxy.example\r\nProxyPort=8080\r\nScreenShotFlag=1\r\nF12_Reset=1\r\n"
                      "Display_Number=0\r\nOld_DirectX_Use=0\r\nClipBoard_Use=1\r\nMainText_to_ClipBoard=0\r\n"
                      "SelectedText_to_ClipBoard_F2=0\r\n"),
        fuzz::AsBytes("Start=1\nWindowModeFlag=-1\nProxy=NO"),
    };
}

}  // namespace

FUZZ_TARGET(game_ini, Seeds) {
    // Written beside Data/, not inside it, because PointPathsAtFolder sets the program path there.
    fuzz::WriteFile("Game.ini", data, size);
    int start = 0, softMode = 0, windowMode = 0, seAndBgm = 0, frameSkip = 0;
    ReadGameIni(start, softMode, windowMode, seAndBgm, frameSkip);
    // The five numbers read are dropped; the status alone decides the answer.
    return GameIniReadStatus == GameIniStatus::Read;
}
