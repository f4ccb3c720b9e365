// The instructions viewer.
#include "screens/instructions.h"

#include "core/fatal.h"
#include "formats/help.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/run.h"
#include "video/vga.h"

namespace {

// One byte of the file; past its end this is the low byte of EOF, 255, so a file that ends before its
// colour-0 record reads a length of 255 and is refused as damaged.
uint8_t readByte(std::FILE* file) {
    return static_cast<uint8_t>(std::fgetc(file) & 0xFF);
}

} // namespace

void showInstructions() {
    noteActivity("instructions");
    fadeOut();
    std::FILE* help = dosOpen("HELP.DAT", "rb");
    if (help == nullptr) fatalError("Unable to read HELP.DAT");
    std::fseek(help, 0, SEEK_SET);
    cleardevice();
    char text[helpTextLimit + 1];
    bool stop = false;
    while (!stop) {
        HelpRecordHeader record;
        record.x = readByte(help);
        record.y = readByte(help);
        record.colour = readByte(help);
        record.length = readByte(help);
        if (record.length > helpTextLimit) fatalError("Data error in HELP.DAT");
        size_t got = std::fread(text, 1, record.length, help);
        text[got] = '\0';
        setcolor(record.colour);
        outtextxy(record.x, record.y, text);
        if (record.colour == helpPageEnd) {
            fadeIn();
            if (biosReadCharacter() == charEsc) stop = true;
            fadeOut();
            cleardevice();
        }
        if (record.colour == helpFileEnd) stop = true;
    }
    dosClose(help);
}
