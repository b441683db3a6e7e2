#pragma once

namespace platform {

// The shell, registry, Simple MAPI, multimedia, DDEML, COM automation and
// script-control services of Windows behind the commands' seams.
void InstallOutsideServicesWin32();

}  // namespace platform
