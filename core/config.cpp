// CONFIG.DAT: settings, high scores and saved-game slots, 436 bytes, kept open for update.
#include "core/frontend.h"

#include "platform/dos.h"

#include <cstring>

ConfigStore configStore;

namespace {

void writeAll() {
    std::fseek(configStore.stream, 0, SEEK_SET);
    std::fwrite(&configStore.settings, 1, sizeof configStore.settings, configStore.stream);
    std::fwrite(configStore.scores, 1, sizeof configStore.scores, configStore.stream);
    std::fwrite(configStore.slots, 1, sizeof configStore.slots, configStore.stream);
    std::fflush(configStore.stream);
}

} // namespace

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
