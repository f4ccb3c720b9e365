// The text console, handed to the backend (the terminal, a text screen in the window, or the recorder).
#include "platform/console.h"

#include "platform/machine/backend.h"
#include "platform/machine/machine.h"
#include "platform/machine/session.h"

namespace {
int textColour = colourLightGrey;
}

void consoleClear() {
    sessionReport(&SessionHooks::consoleClear, backendConsolePlace());
    backendConsoleClear();
}
void consoleTextColour(int colour) {
    textColour = colour & 0x0F;
}
void consolePrint(const char* text) {
    sessionReport(&SessionHooks::console, textColour, text, backendConsolePlace());
    backendConsoleWrite(textColour, text);
}
void consoleReset() {
    textColour = colourLightGrey;
}
