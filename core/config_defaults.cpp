// The contents of a new CONFIG.DAT. Kept apart from the file handling so that the data-file tool writes
// exactly the same defaults.
#include "core/config.h"

#include <cstring>

namespace {

const char* const DefaultNames[scoreRows] = {
    "  A great VGA  ", "game brought to", "    you by     ", "               ",
    "    TALVERO    ", "   Software    ", "  Enterprises  ", "               ",
};

} // namespace

void setConfigDefaults(ConfigStore& store) {
    std::memset(&store.settings, 0, sizeof store.settings);
    std::memset(store.scores, 0, sizeof store.scores);
    std::memset(store.slots, 0, sizeof store.slots);
    Settings& settings = store.settings;
    std::memcpy(settings.levelFile, "KOR00000.LVL", 13);
    settings.levelReached = 0;
    settings.gameDelay = 1100;
    settings.soundMode = 1;
    settings.skillLevel = 3;
    const uint16_t keys[6] = {72, 80, 75, 77, 127, 126};
    std::memcpy(settings.controlKeys, keys, sizeof keys);
    for (int i = 0; i < scoreRows; ++i) {
        store.scores[i].score = static_cast<uint32_t>(2000 - 200 * i);
        store.scores[i].level = static_cast<uint32_t>(9 - i);
        std::memcpy(store.scores[i].name, DefaultNames[i], 16);
    }
    for (SaveSlot& slot : store.slots)
        slot.slotState = slotEmpty;
}
