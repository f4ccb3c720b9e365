// The text console, handed to the backend (the terminal, a text screen in the window, or the recorder).
#include "platform/console.h"

#include "platform/machine/backend.h"
#include "platform/machine/machine.h"
#include "platform/record/record.h"

namespace {
int textColour = colourLightGrey;
}

void consoleClear() {
    if (recordHooksOn) recordConsoleClear();
    backendConsoleClear();
}
void consoleTextColour(int colour) {
    textColour = colour & 0x0F;
}
void consolePrint(const char* text) {
    if (recordHooksOn) recordConsole(textColour, text);
    backendConsoleWrite(textColour, text);
}
void consoleReset() {
    textColour = colourLightGrey;
}
