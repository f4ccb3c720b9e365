// The fatal-error exit and the reported score held until it is safely in the table.
#include "core/fatal.h"

#include "platform/dos.h"
#include "platform/graphics.h"

namespace {

uint32_t unsavedScore = 0;
uint16_t unsavedLevel = 0;

} // namespace

void holdReportedScore(uint32_t score, uint16_t level) {
    unsavedScore = score;
    unsavedLevel = level;
}

void releaseReportedScore() {
    unsavedScore = 0;
}

void reportUnsavedScore() {
    if (unsavedScore == 0) return;
    printOut("The score of the last game, %lu at level %u, could not be saved in the high-score table.\n",
             static_cast<unsigned long>(unsavedScore), static_cast<unsigned>(unsavedLevel));
    unsavedScore = 0;
}

void fatalError(const char* message) {
    closegraph();
    dosCloseAll();
    printOut("\nERROR: %s.\n", message);
    reportUnsavedScore();
    dosExit(1);
}
