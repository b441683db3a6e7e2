// Loads any bytes as a settings file through the same start-up path as a real
// file (a URL whose content is the input), then runs the exit check.

#include "commands/settings_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/startup_wiring.h"
#include "commands/settings_record.h"
#include "commands/startup_services.h"
#include "memory_url.h"

namespace {


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_url::Serve(data, size);
    commands::ResetSettingsToDefaults();
    commands::ResetSettingsFileState();
    app::ComposeStartupServices();
    // The URL's folder does not exist, so a save at exit fails without
    // touching the disk.
    commands::SettingsFile.SettingsFileName = "mem://fuzz/settings.def";
    commands::SettingsFile.SettingsSource = commands::kSettingsSourceNamed;
    commands::StartupInit(true, true);
    commands::ConfirmSaveSettings(true);
    fuzz_url::Stop();
    return 0;
}
