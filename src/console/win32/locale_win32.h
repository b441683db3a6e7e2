#pragma once
// The system's locales behind console::Locales.

namespace console {

void InstallWin32Locales();

}  // namespace console
