// The stand-in game: a small KOR.EXE that takes the front-end's launches, shows what it was launched
// with, lets the player change CONFIG.DAT the way the game does, and returns to START with a score.
#pragma once

// The program body (run through platformRun).
void standinMain(int argc, char** argv);
