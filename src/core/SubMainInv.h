// Program start: the working context's start values and the main window.
#pragma once

// Runs the program: InitGlobals, the main window's load and the event loop.
// Returns the exit code; 1 when the installation's file list is empty or the
// system database cannot be opened. G.strAppPath must be set.
int Main();
