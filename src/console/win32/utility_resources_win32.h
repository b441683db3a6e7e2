#pragma once
// The utility code's message tables and file versions from Windows: the
// tables as RCDATA resources of the program, a file's version from its
// version resource.

namespace console {

void InstallWin32UtilityResources();

}  // namespace console
