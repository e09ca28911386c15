// Registers the account master and the product rate and tax windows by class
// name (RegisterWindow), so that menu items and the product master can open
// them.
#pragma once

void RegisterAccountWindows();
