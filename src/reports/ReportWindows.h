// Registers the report windows by class name, so that the menu items and the
// Print buttons that name them can open them (core/WindowRegistry.h).
#pragma once

void RegisterReportWindows();
