// The options panel: clearing it for the next sub-screen.
#include "options/panel.h"

#include "platform/graphics.h"

void clearOptionsPanel() {
    bar(panelLeft, panelTop, panelRight, panelBottom);
}
