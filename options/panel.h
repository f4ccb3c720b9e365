// The black panel of the options background that each options sub-screen, the control redefinition and
// the stronghold picker draw into.
#pragma once

// The panel, both corners included.
constexpr int panelLeft = 37, panelTop = 116, panelRight = 281, panelBottom = 180;
// Fills the panel in the current fill style (the options screen keeps it solid black).
void clearOptionsPanel();
