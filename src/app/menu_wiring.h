#pragma once
// What the menus read and do of the other units, as the program fills it.
#include "ui/key_editor/key_editor.h"
#include "ui/menus/menu_services.h"

namespace app {

ui::MenuServiceTable ProgramMenuServices();
// The key editor's access to the key macros.
ui::KeyEditorServiceTable ProgramKeyEditorServices();
// Installs those as ui::MenuServices.
void ComposeMenus();

}  // namespace app
