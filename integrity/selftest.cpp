// The first-run self-test against CHECK.DAT: the coloured console dialogue, the check of the reference
// file itself and of every file it lists.
#include "integrity/selftest.h"

#include "core/fatal.h"
#include "core/field.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/dos_rules.h"
#include "platform/run.h"
#include "video/vga.h"

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

// The coloured tail of both questions, "Y/N] ", then keys until Y or N (either case); every other key,
// including keys without a character, is ignored. True for Y.
bool askYesNo(const char* activity) {
    printColoured(colourGreen, "Y");
    printColoured(colourWhite, "/");
    printColoured(colourRed, "N");
    printColoured(colourWhite, "] ");
    noteActivity(activity);
    for (;;) {
        int answer = std::toupper(biosReadCharacter());
        if (answer == 'Y') return true;
        if (answer == 'N') return false;
    }
}

// Checks CHECK.DAT's own table and length against its header; on a failure asks whether to go on. False
// when the user declined.
bool checkReference(std::FILE* stream, CheckHeader* header) {
    printColoured(colourLightGrey, "Checking reference file ... ");
    std::fseek(stream, checkTableOffset, SEEK_SET);
    FileChecksums computed = computeChecksums(stream);
    // A file shorter than its header reads as far as it goes; the rest stays 0 and fails the length test.
    *header = CheckHeader{};
    std::fseek(stream, 0, SEEK_SET);
    dosReadUpTo(header, sizeof *header, stream);
    ReferenceVerdict verdict = judgeReference(*header, computed, dosFileLength(stream));
    if (verdict == ReferenceVerdict::passed) {
        printColoured(colourGreen, "Passed.\n\r\n\r");
        return true;
    }
    printColoured(colourLightRed, verdictWords(verdict).lead);
    printColoured(colourYellow, verdictWords(verdict).finding);
    printColoured(colourRed, "\n\r\n\rWARNING: ");
    printColoured(colourYellow, "The reference file used to check the integrity of the\n\r");
    printColoured(colourYellow, "other files has been damaged.\n\r");
    printColoured(colourYellow, "         The other files cannot be checked reliably.\n\r");
    printColoured(colourWhite, "Continue anyway? [");
    bool yes = askYesNo("self-test: damaged reference file");
    char echo[8];
    std::snprintf(echo, sizeof echo, "%c\n\r\n\r", yes ? 'Y' : 'N');
    printColoured(yes ? colourLightGreen : colourLightRed, echo);
    consoleTextColour(colourLightGrey);
    return yes;
}

// What the disk says about the files CHECK.DAT lists. The directory is listed once for the whole test and
// each distinct file is looked at and checksummed once, however often it is listed, so the test costs what
// the files themselves cost to read, whatever the entry count.
struct FileSurvey {
    std::vector<FindRecord> directory;
    std::map<std::string, EntryObservation> seen; // by upper-case name
};

const EntryObservation& observe(FileSurvey& survey, const char* name) {
    const std::string key = dosListedName(name);
    auto known = survey.seen.find(key);
    if (known != survey.seen.end()) return known->second;
    EntryObservation seen{};
    for (const FindRecord& record : survey.directory) {
        if (key != record.name) continue;
        seen.found = true;
        seen.size = record.size;
        seen.dosTime = record.dosTime;
        seen.dosDate = record.dosDate;
        if (std::FILE* file = dosOpen(record.name, "rb")) {
            seen.sums = computeChecksums(file);
            // A read error ends the pass early; what it computed says nothing about the content.
            seen.read = !std::ferror(file);
            dosClose(file);
        }
        break;
    }
    return survey.seen.emplace(key, seen).first->second;
}

// The colour of a verdict's finding: green for a pass, light blue for a file that could not be read,
// yellow for a difference.
int findingColour(EntryVerdict verdict) {
    if (verdict == EntryVerdict::passed) return colourGreen;
    if (verdict == EntryVerdict::unreadable) return colourLightBlue;
    return colourYellow;
}

// Compares one listed file with its entry: the directory's size, time and date, then the checksums of its
// content. A name that cannot name a file is unreadable without a look at the disk.
EntryVerdict checkEntry(FileSurvey& survey, const CheckEntry& entry, const char* name) {
    if (!isCheckableName(name)) return judgeEntry(entry, EntryObservation{});
    return judgeEntry(entry, observe(survey, name));
}

} // namespace

void printColoured(int colour, const char* text) {
    consoleTextColour(colour);
    consolePrint(text);
}

FilesCheck checkFiles(std::FILE* stream) {
    CheckHeader header;
    if (!checkReference(stream, &header)) return FilesCheck::damageReported;

    std::fseek(stream, checkTableOffset, SEEK_SET);
    FileSurvey survey;
    if (header.entryCount > 0) survey.directory = dosListFiles();
    bool anyFailed = false;
    for (unsigned i = 0; i < header.entryCount; ++i) {
        // The count is covered neither by the checksums nor by the length test: a count larger than the
        // entries present ends the list at the end of the file. The files the missing entries would have
        // listed go unchecked, so this counts as a failure and the damage question follows.
        CheckEntry entry;
        if (std::fread(&entry, sizeof entry, 1, stream) != 1) {
            printColoured(colourLightRed, "Reference file ends early.\n\r");
            anyFailed = true;
            break;
        }
        // The name field is read at most to its 13th byte, terminated or not.
        char name[sizeof entry.fileName + 1];
        copyField(name, sizeof name, entry.fileName, sizeof entry.fileName);
        char column[32];
        std::snprintf(column, sizeof column, "%13s ", name);
        printColoured(colourLightGrey, "Checking ");
        printColoured(colourWhite, column);
        printColoured(colourLightGrey, "... ");

        const EntryVerdict verdict = checkEntry(survey, entry, name);
        const VerdictWords words = verdictWords(verdict);
        if (isFailure(verdict)) {
            printColoured(colourLightRed, words.lead);
            anyFailed = true;
        }
        char finding[48];
        std::snprintf(finding, sizeof finding, "%s\n\r", words.finding);
        printColoured(findingColour(verdict), finding);
    }
    printColoured(anyFailed ? colourLightRed : colourLightGreen, "\n\rCheck complete.\n\r");
    printColoured(colourLightGrey, " \n\r");
    return anyFailed ? FilesCheck::damageReported : FilesCheck::allPassed;
}

SelfTestOutcome runSelfTest() {
    consoleClear();
    printColoured(colourWhite, "KORVANTHELM v2.0\n\r");
    checkVga();

    std::FILE* reference = dosOpen("CHECK.DAT", "rb");
    if (reference == nullptr) {
        printColoured(colourLightRed, "\n\rERROR: File CHECK.DAT not found.\n\r");
        printColoured(colourLightGrey, "This file is necessary to ensure the program files\n\r");
        printColoured(colourLightGrey, "have not been tampered with.\n\r");
        printColoured(colourWhite, "\n\rDo you wish to continue anyway? [");
        return askYesNo("self-test: CHECK.DAT missing") ? SelfTestOutcome::goOn : SelfTestOutcome::stop;
    }

    printColoured(colourLightGrey, "\n\rThe program will now test itself and its data\n\r");
    printColoured(colourLightGrey, "files for damage.\n\r");
    printColoured(colourWhite, "Press any key or ESC to abort.\n\r");
    noteActivity("self-test: press any key");
    if (biosReadCharacter() == charEsc) fatalError("User abort");

    printColoured(colourLightGrey, "\n\rTesting files...\n\r");
    if (checkFiles(reference) == FilesCheck::allPassed) {
        dosClose(reference);
        return SelfTestOutcome::goOn;
    }
    printColoured(colourYellow, "\n\rWARNING: Files necessary to the game have been damaged\n\r");
    printColoured(colourYellow, "or tampered with. The game may not work correctly.\n\r");
    printColoured(colourWhite, "Continue anyway? [");
    bool yes = askYesNo("self-test: damaged files");
    dosClose(reference);
    return yes ? SelfTestOutcome::goOn : SelfTestOutcome::stop;
}
