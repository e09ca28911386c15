// Registers every window class that the menus open (core/WindowRegistry.h):
// the program does it at start-up, and tests that open every window do the same.
#pragma once

void RegisterAllWindows();
