// CONFIG.DAT: settings, high scores and saved-game slots, 436 bytes, kept open for update.
#include "core/frontend.h"

#include "platform/dos.h"

#include <cstring>

ConfigStore configStore;

namespace {

const char* const DefaultNames[scoreRows] = {
    "  A great VGA  ", "game brought to", "    you by     ", "               ",
    "    TALVERO    ", "   Software    ", "  Enterprises  ", "               ",
};

void writeAll() {
    std::fseek(configStore.stream, 0, SEEK_SET);
    std::fwrite(&configStore.settings, 1, sizeof configStore.settings, configStore.stream);
    std::fwrite(configStore.scores, 1, sizeof configStore.scores, configStore.stream);
    std::fwrite(configStore.slots, 1, sizeof configStore.slots, configStore.stream);
    std::fflush(configStore.stream);
}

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

bool openConfig() {
    std::memset(&configStore, 0, sizeof configStore);
    configStore.stream = dosOpen("CONFIG.DAT", "rb+");
    if (configStore.stream == nullptr) return false;
    // A short file leaves the bytes not read at 0.
    std::fread(&configStore.settings, 1, sizeof configStore.settings, configStore.stream);
    std::fread(configStore.scores, 1, sizeof configStore.scores, configStore.stream);
    std::fread(configStore.slots, 1, sizeof configStore.slots, configStore.stream);
    return true;
}

void createConfig() {
    configStore.stream = dosOpen("CONFIG.DAT", "wb+");
    if (configStore.stream == nullptr) fatalError("Unable to create CONFIG.DAT");
    setConfigDefaults(configStore);
    writeAll();
}

void saveSettings() {
    if (!dosIsOpen(configStore.stream)) return;
    std::fseek(configStore.stream, 0, SEEK_SET);
    std::fwrite(&configStore.settings, 1, sizeof configStore.settings, configStore.stream);
    std::fflush(configStore.stream);
}

void reloadScores() {
    if (!dosIsOpen(configStore.stream)) return;
    std::fseek(configStore.stream, scoresOffset, SEEK_SET);
    std::fread(configStore.scores, 1, sizeof configStore.scores, configStore.stream);
}

void copyField(char* out, size_t outSize, const char* field, size_t fieldSize) {
    if (outSize == 0) return;
    size_t length = strnlen(field, fieldSize);
    if (length >= outSize) length = outSize - 1;
    std::memcpy(out, field, length);
    out[length] = '\0';
}
