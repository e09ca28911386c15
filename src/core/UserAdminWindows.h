// The windows of user administration, registered by class name so that
// their menu items come alive: the user list, the rights editor and the
// change of password. (The user list prints through the registered RptTermMst.)
#pragma once

void RegisterUserAdminWindows();
