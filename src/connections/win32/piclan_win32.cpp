/*
 * Loads the PicLan client library PLAN32.DLL through console's library loader and resolves its
 * entries into one static PlanFunctions table, or reports that it is absent.
 */
#include "connections/win32/piclan_win32.h"

#include <windows.h>

#include "console/win32/library_load.h"

namespace connections {

namespace {

constexpr const wchar_t* kLibraryName = L"PLAN32.DLL";

// Casts GetProcAddress's result through void* to the entry's own function pointer type; the return
// is false when the name is not exported.
template <typename Entry>
bool Find(HMODULE library, const char* name, Entry& entry) {
    entry = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    return entry != nullptr;
}

}  // namespace

const platform::PlanFunctions* LoadPicLanLibrary() {
    static platform::PlanFunctions functions{};
    // The lambda runs once for the life of the program, and a failure is kept as well, so later
    // calls return null without loading again.
    static const bool loaded = [] {
        HMODULE library = console::LoadTrustedLibrary(kLibraryName);
        if (library == nullptr) return false;
        platform::PlanFunctions& f = functions;
        // The && chain stops at the first missing entry, and the library is then freed.
        const bool all = Find(library, "plan_init_mem", f.plan_init_mem) &&
                         Find(library, "plan_alloc_plcb", f.plan_alloc_plcb) &&
                         Find(library, "plan_find_servers", f.plan_find_servers) &&
                         Find(library, "plan_get_server", f.plan_get_server) &&
                         Find(library, "plan_open", f.plan_open) &&
                         Find(library, "plan_read", f.plan_read) &&
                         Find(library, "plan_write", f.plan_write) &&
                         Find(library, "plan_break", f.plan_break) &&
                         Find(library, "plan_close", f.plan_close) &&
                         Find(library, "plan_term_mem", f.plan_term_mem) &&
                         Find(library, "plan_error_message_win", f.plan_error_message_win);
        if (!all) FreeLibrary(library);
        return all;
    }();
    return loaded ? &functions : nullptr;
}

// Only asks whether a path is found, so it is cheap to call before offering the option.
bool PicLanLibraryPresent() {
    return !console::TrustedLibraryPath(kLibraryName).empty();
}

}  // namespace connections
