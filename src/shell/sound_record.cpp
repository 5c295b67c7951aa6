#include "shell/sound_record.h"

namespace {

// Played from and written to until the program binds the live record.
SoundRecord UnboundSoundRecord;
SoundRecord* BoundSoundRecord = nullptr;

}  // namespace

void BindSoundRecord(SoundRecord& record) {
    BoundSoundRecord = &record;
}

SoundRecord& LiveSoundRecord() {
    return BoundSoundRecord != nullptr ? *BoundSoundRecord : UnboundSoundRecord;
}
