// The keyboard module's reset, for tests only: screens never call it.
#pragma once

// Back to the state at program start (table, flags, last key all 0, not installed). Does not touch the
// interrupt vector.
void keyboardModuleReset();
