/*
 * Loads menus, dialog templates and accelerator tables in the language the settings choose: from
 * the language module when it holds them, and from the program's own resources otherwise.
 * InstallWin32LanguageDialogs puts the menu and accelerator refreshes into menuLanguageHooks and
 * loads the first accelerator table at once, so LanguageAccelerators has the current table before
 * any language change. The dialog calls share one template search, which also reports which module
 * the template came from.
 */
#include "ui/win32/language_dialogs.h"

#include "commands/settings_record.h"
#include "console/win32/terminal_window_win32.h"
#include "ui/language_module.h"
#include "ui/menus/menu_services.h"
#include "ui/menus/menu_state.h"

namespace ui {
namespace {

constexpr char kAcceleratorName[] = "ACC1";

struct LanguageResourcesUnit {
    HACCEL Accelerators = nullptr;
};
// Holds the current table between refreshes; LanguageAccelerators reads it.
LanguageResourcesUnit languageResources;

HMODULE ModuleFor(WORD languageId) {
    return reinterpret_cast<HMODULE>(ResourceModuleFor(languageId));
}

void RefreshMenuBar() {
    HWND window = console::TerminalWindowHandle();
    if (!window) return;
    // Kiosk mode's bar is built again as kiosk mode builds it, never as the full menu.
    if (MenuServices.KioskLevel() != -1) {
        SetupMainMenu();
        return;
    }
    HMENU menu = LoadMenuInLanguage(MenuServices.WindowMenuName().c_str());
    // With no menu of that name in either the module or the program, the current bar is kept.
    if (!menu) return;
    HMENU old = GetMenu(window);
    // The new bar is attached before the old one is destroyed, so the window never holds a
    // destroyed menu.
    SetMenu(window, menu);
    if (old) DestroyMenu(old);
}

void RefreshAccelerators() {
    // Tables from LoadAccelerators belong to their module and are not destroyed.
    languageResources.Accelerators = nullptr;
    if (HMODULE module = ModuleFor(commands::Settings.LanguageId.Get()))
        languageResources.Accelerators = LoadAcceleratorsA(module, kAcceleratorName);
    // With no module, or no table of that name in it, the program's own table is used; that can
    // still be null.
    if (!languageResources.Accelerators)
        languageResources.Accelerators =
            LoadAcceleratorsA(GetModuleHandleA(nullptr), kAcceleratorName);
}

}  // namespace

HMENU LoadLangMenu(HMODULE module, const char* menuName, WORD languageId) {
    if (!module) return nullptr;
    // The exact language is asked for, so a module without this menu in that language gives
    // nullptr rather than another language's copy.
    HRSRC found = FindResourceExA(module, reinterpret_cast<LPCSTR>(RT_MENU), menuName, languageId);
    if (!found) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    // The menu built is a new one that the caller owns and must attach or destroy.
    return data ? LoadMenuIndirectA(data) : nullptr;
}

HMENU LoadMenuInLanguage(const char* menuName) {
    WORD language = commands::Settings.LanguageId.Get();
    HMENU menu = LoadLangMenu(ModuleFor(language), menuName, language);
    // Falls back to the program's own menu, found by name alone.
    return menu ? menu : LoadMenuA(GetModuleHandleA(nullptr), menuName);
}

namespace {

// The dialog template of that name: the language module's copy when it has one, else the
// instance's (language-neutral, found by name); the module it came from goes to owner.
LPCDLGTEMPLATEA FindDialogTemplate(HINSTANCE instance, const char* templateName, WORD languageId,
                                   HINSTANCE& owner) {
    if (HMODULE module = ModuleFor(languageId)) {
        HRSRC found =
            FindResourceExA(module, reinterpret_cast<LPCSTR>(RT_DIALOG), templateName, languageId);
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        auto* dialog = loaded ? static_cast<LPCDLGTEMPLATEA>(LockResource(loaded)) : nullptr;
        if (dialog) {
            // The caller creates the dialog against the module the template came from.
            owner = module;
            return dialog;
        }
    }
    // No language is given here, so the system chooses which language's copy to use.
    HRSRC found = FindResourceA(instance, templateName, reinterpret_cast<LPCSTR>(RT_DIALOG));
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    owner = instance;
    return loaded ? static_cast<LPCDLGTEMPLATEA>(LockResource(loaded)) : nullptr;
}

}  // namespace

INT_PTR DialogBoxInLanguage(HINSTANCE instance, const char* templateName, HWND parent,
                            DLGPROC procedure, WORD languageId, LPARAM parameter) {
    HINSTANCE owner = nullptr;
    LPCDLGTEMPLATEA dialog = FindDialogTemplate(instance, templateName, languageId, owner);
    // Gives -1 when no template is found, the value the DialogBox calls give on failure.
    if (!dialog) return -1;
    return DialogBoxIndirectParamA(owner, dialog, parent, procedure, parameter);
}

HWND LangCreateDialog(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC procedure,
                      LPARAM parameter) {
    HINSTANCE owner = nullptr;
    LPCDLGTEMPLATEA dialog =
        FindDialogTemplate(instance, templateName, commands::Settings.LanguageId.Get(), owner);
    if (!dialog) return nullptr;
    return CreateDialogIndirectParamA(owner, dialog, parent, procedure, parameter);
}

INT_PTR LangDialogBox(HINSTANCE instance, const char* templateName, HWND parent, DLGPROC procedure,
                      LPARAM parameter) {
    return DialogBoxInLanguage(instance, templateName, parent, procedure,
                               commands::Settings.LanguageId.Get(), parameter);
}

LPCDLGTEMPLATEA DialogTemplateInLanguage(const char* templateName, HMODULE& module) {
    return FindDialogTemplate(GetModuleHandleA(nullptr), templateName,
                              commands::Settings.LanguageId.Get(), module);
}

HACCEL LanguageAccelerators() {
    return languageResources.Accelerators;
}

void InstallWin32PromptDialogs();

void InstallWin32LanguageDialogs() {
    menuLanguageHooks.RefreshMenuBar = RefreshMenuBar;
    menuLanguageHooks.RefreshAccelerators = RefreshAccelerators;
    RefreshAccelerators();
    InstallWin32PromptDialogs();
}

}  // namespace ui
