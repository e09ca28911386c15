// Registers the stock adjustment windows (FrmShortStk, FrmExcsStk,
// FrmOpStkWIP) by class name, so that their menu items come alive.
#pragma once

void RegisterStockAdjustWindows();
