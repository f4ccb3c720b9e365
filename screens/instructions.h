// The instructions viewer: pages of positioned, coloured text lines read from HELP.DAT (formats/help.h).
#pragma once

// Shows the pages one by one (draw while black, fade in, a key, fade out) until the file ends or Esc is
// pressed. Fatal errors: "Unable to read HELP.DAT", "Data error in HELP.DAT" (a length above 41).
void showInstructions();
