// The windows of user administration, registered by class name so that
// their menu items come alive: the user list (with its print, the user list
// report), the rights editor and the change of password.
#pragma once

void RegisterUserAdminWindows();
