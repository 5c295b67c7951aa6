#include "pictures/picture_commands.h"

// Property reads are not built yet: every picture answers as a missing one does.
int32_t GetPicturePropertyByNumber(int32_t, int32_t property) {
    return property == 9 ? 0 : -1;
}
