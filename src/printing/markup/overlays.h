#pragma once
// Pictures on printed pages: the markup's page overlays (a picture, or a PCL
// form as printer macros), its pictures and barcodes in the text, and a
// picture file printed on a page of its own.
#include <cstdint>
#include <string>
#include <string_view>

namespace printing {

// A relative name joined to the markup's base path, with "/" turned into "\"
// for a local file; in a job holding the host's text, HostMarkupFile's answer.
std::string ResolveMarkupName(std::string_view name);
// A name in a host's markup: a plain file that is there in the download
// folder (a bare name, or a path inside it), as a path; empty for anything
// else (another folder, a drive, a URL, a network share, a device).
std::string HostMarkupFile(std::string_view name);
// Prepares the overlay named by its kind; an empty name does nothing.
void LoadOverlay(std::string_view name);
// The overlay picture and colours of the markup go to the job.
void HandOverlaysToJob();
// Once the job's page is open: a PCL overlay the markup named becomes macros.
void LoadMarkupPclOverlay();
// The IMG and BARCODE tags' drawing; false when the page failed.
[[nodiscard]] bool PrintMarkupPicture();
[[nodiscard]] bool PrintBarcodeTag();

}  // namespace printing
