// Registers the product master's windows under their class names, so that
// their menu items come alive.
#pragma once

void RegisterProductWindows();
