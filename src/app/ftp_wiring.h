#pragma once
// The FTP client filled with the program: its Internet library, the
// keyboard and messages between pieces, the login defaults of the current
// connection, and (in the Windows program) its windows.

namespace app {

void ConnectFtpToProgram();

}  // namespace app
