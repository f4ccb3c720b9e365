// CONFIG.DAT: settings, high scores and saved-game slots, 436 bytes, kept open for update.
//
// The file is the player's: every write is checked, and a file is never left torn by this program. A new
// file (and the completion of a short one) is written whole under a temporary name and renamed into place,
// so CONFIG.DAT is either absent or complete; later changes overwrite one block in place with a single
// write, synced before the program goes on.
#include "core/config.h"

#include "core/fatal.h"

#include "platform/dos.h"

#include <cerrno>
#include <cstring>

ConfigStore configStore;

namespace {

constexpr const char* configName = "CONFIG.DAT";

// The three blocks back to back, as the file holds them.
struct ConfigImage {
    uint8_t bytes[configFileSize];
};

ConfigImage imageOf(const ConfigStore& store) {
    ConfigImage image{};
    std::memcpy(image.bytes, &store.settings, sizeof store.settings);
    std::memcpy(image.bytes + scoresOffset, store.scores, sizeof store.scores);
    std::memcpy(image.bytes + slotsOffset, store.slots, sizeof store.slots);
    return image;
}

void loadImage(ConfigStore& store, const ConfigImage& image) {
    std::memcpy(&store.settings, image.bytes, sizeof store.settings);
    std::memcpy(store.scores, image.bytes + scoresOffset, sizeof store.scores);
    std::memcpy(store.slots, image.bytes + slotsOffset, sizeof store.slots);
}

// "CONFIG.DAT in /games/kor <problem> (<reason>)" as a fatal error.
[[noreturn]] void configTrouble(const char* problem, int error) {
    char where[512];
    dosCurrentDirectory(where, sizeof where);
    char message[1024];
    if (error != 0)
        std::snprintf(message, sizeof message, "%s in %s %s (%s)", configName, where, problem,
                      std::strerror(error));
    else
        std::snprintf(message, sizeof message, "%s in %s %s", configName, where, problem);
    fatalError(message);
}

// Writes the whole file from the in-memory blocks and opens it again for update.
bool replaceWhole() {
    dosClose(configStore.stream);
    configStore.stream = nullptr;
    ConfigImage image = imageOf(configStore);
    if (!dosReplaceFile(configName, image.bytes, sizeof image.bytes)) return false;
    configStore.stream = dosOpen(configName, "rb+");
    return configStore.stream != nullptr;
}

// The file exists but cannot be opened for update: says what is wrong instead of taking it for a first run,
// which would replace the player's table with the defaults.
[[noreturn]] void reportUnusable(int openError) {
    if (std::FILE* readable = dosOpen(configName, "rb")) {
        dosClose(readable);
        configTrouble("can be read but not written", openError);
    }
    int readError = errno;
    if (openError == EISDIR || readError == EISDIR) configTrouble("is not a file", 0);
    configTrouble("cannot be read", readError);
}

} // namespace

bool openConfig() {
    std::memset(&configStore, 0, sizeof configStore);
    configStore.stream = dosOpen(configName, "rb+");
    if (configStore.stream == nullptr) {
        int openError = errno;
        if (!dosExists(configName)) return false;
        reportUnusable(openError);
    }
    // What the file holds is kept; a file cut short (by a full disk or a kill while an older version of this
    // program wrote it) takes the defaults for the part it lacks and is completed on the disk at once.
    setConfigDefaults(configStore);
    ConfigImage image = imageOf(configStore);
    size_t length = std::fread(image.bytes, 1, sizeof image.bytes, configStore.stream);
    if (std::ferror(configStore.stream)) configTrouble("cannot be read", errno);
    loadImage(configStore, image);
    if (length < sizeof image.bytes) {
        if (!replaceWhole()) {
            // The folder takes no new file (it is read-only), but the file itself may still be written: the
            // missing part is appended in place with one write. A kill before it leaves the short file,
            // which the next start completes.
            configStore.stream = dosOpen(configName, "rb+");
            if (configStore.stream == nullptr) configTrouble("is too short and cannot be completed", errno);
            writeConfigBlock(static_cast<long>(length), image.bytes + length, sizeof image.bytes - length,
                             "the missing part was");
        }
        printNotice("%s was %zu bytes long; the missing %zu bytes now hold the defaults.", configName, length,
                    sizeof image.bytes - length);
    }
    return true;
}

void createConfig() {
    std::memset(&configStore, 0, sizeof configStore);
    setConfigDefaults(configStore);
    if (replaceWhole()) return;
    char where[512];
    dosCurrentDirectory(where, sizeof where);
    printNotice("%s could not be written in %s: %s", configName, where, std::strerror(errno));
    fatalError("Unable to create CONFIG.DAT");
}

void writeConfigBlock(long offset, const void* block, size_t size, const char* what) {
    if (!dosIsOpen(configStore.stream)) return;
    bool ok = std::fseek(configStore.stream, offset, SEEK_SET) == 0 &&
              std::fwrite(block, 1, size, configStore.stream) == size;
    if (ok) ok = dosCommit(configStore.stream);
    if (ok) return;
    char problem[128];
    std::snprintf(problem, sizeof problem, "could not be written: %s not saved", what);
    configTrouble(problem, errno);
}

void saveSettings() {
    writeConfigBlock(0, &configStore.settings, sizeof configStore.settings, "the settings were");
}

void reloadScores() {
    if (!dosIsOpen(configStore.stream)) return;
    std::fseek(configStore.stream, scoresOffset, SEEK_SET);
    dosReadUpTo(configStore.scores, sizeof configStore.scores, configStore.stream);
}

bool configIsOpen() {
    return dosIsOpen(configStore.stream);
}

void readScoreRow(int row, ScoreEntry& entry) {
    std::fseek(configStore.stream, scoresOffset + static_cast<long>(sizeof entry) * row, SEEK_SET);
    dosReadUpTo(&entry, sizeof entry, configStore.stream);
}

void writeScoreRow(int row, const ScoreEntry& entry, const char* what) {
    writeConfigBlock(scoresOffset + static_cast<long>(sizeof entry) * row, &entry, sizeof entry, what);
}

void writeScoreTable(const ScoreEntry (&table)[scoreRows], const char* what) {
    writeConfigBlock(scoresOffset, table, sizeof table, what);
}
