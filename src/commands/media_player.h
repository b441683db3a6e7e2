#pragma once

// Media through the multimedia interface: one device under the alias
// "mysound" shown in a child window of the terminal, MCI command strings
// passed through, and wave sounds from files or URLs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace commands {

inline constexpr int32_t NoPlacement = -32000;
// The largest sound a URL gives PLAYSOUND.
inline constexpr size_t MaxUrlSound = 100000;

struct MediaPlayerState {
    bool MediaOpen = false;
    // Downloaded media files not yet deleted (a device held them open).
    std::vector<std::string> TempFiles;
};
extern MediaPlayerState MediaPlayer;
void ResetMediaPlayer();

// Closes the open device; an empty file stops there (true). Otherwise opens
// file (a URL is downloaded first), places its window (left NoPlacement: not
// placed; -1 the text area's edge; right or bottom 0 not given; cells or
// pixels) and starts it. False on any failure, without a message.
bool PlayMedia(std::string_view file, int32_t left, int32_t top, int32_t right, int32_t bottom,
               bool inCells);

// The plain form answers "ERROR" or empty; the reply form the error text,
// "OK" or "OK:" and the return text.
std::string MciCommandString(std::string_view command, bool replyForm);

// Plays at most MaxUrlSound bytes of a URL as a wave image; nothing when it
// cannot be read.
void PlaySoundUrl(std::string_view url);

// A wave image's RIFF size and chunk sizes cut to the bytes there are, so the
// player never reads past them.
void ClampWaveImage(std::vector<uint8_t>& image);

// The extension a downloaded file is given: the URL's last path component's,
// letters and digits only, at most 8; empty when it has none.
std::string TempExtensionOf(std::string_view url);

}  // namespace commands
