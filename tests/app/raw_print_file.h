#pragma once
// A raw printer that is a temporary file: what the composed program prints
// is read back from it. The settings point the raw port at the file; the
// print engine is reset around each use.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands/settings_record.h"
#include "printing/engine/recording_device.h"
#include "printing/print_interface.h"

namespace app_test {

class RawPrintFile {
  public:
    explicit RawPrintFile(const std::string& name)
        : path_((std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid())))
                    .string()) {}
    ~RawPrintFile() {
        printing::ResetPrintEngine();
        printing::ResetRecordingDevice();
        std::filesystem::remove(path_);
    }
    // Raw printing, no wizard and no set-up file, into an empty file.
    void Use() {
        commands::Settings.PrintWizard = 0;
        commands::Settings.PrintInitFile = "";
        commands::Settings.PrintLevel = printing::ModeRaw;
        commands::Settings.RawPortName = path_;
        printing::ResetPrintEngine();
        std::filesystem::remove(path_);
    }
    // Ends the job and gives what reached the file.
    std::string Printed() const {
        printing::ClosePrintJob(false, false);
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    std::string path_;
};

}  // namespace app_test
