#pragma once

// A soft-font download that reads on across receive passes: what the receive loop and the
// keyboard ask of it, apart from the loader itself so that they need not see the loader.

namespace emulation {

// Whether a download is under way.
bool SoftFontLoading();
// Reads on in a download under way, with the receive pass's budget; true
// while it goes on, when nothing else of the host's may be read yet.
bool ContinueSoftFontLoad();
// Ends a download under way (the stop keys), keeping the glyphs loaded.
void StopSoftFontLoad();
void ResetSoftFontLoad();

}  // namespace emulation
