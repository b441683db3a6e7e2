#pragma once

// The directory lister of the text console: a paged, framed listing in
// cells of 26 columns from which a file is picked or a folder entered.

#include <cstdint>
#include <string>
#include <string_view>

namespace commands {

// Decimal with "," before the last three digits and, when the text is then
// longer than seven characters, before the last six; never cut.
std::string ListingNumber(int64_t value);
// Cells per row on a screen of that width: at least one.
int32_t ListingCellsPerRow(int32_t screenWidth);

// One listing and pick: picked is the folder's path and the picked name (a
// folder ends in "\"), empty after Esc or when nothing is listed.
void ShowDirectory(std::string_view pattern, std::string& picked);
// Listings repeated while the pick is a folder.
void BrowseDirectory(std::string_view pattern, std::string& picked);
// DIR and DIR/S: the browser with the cursor kept; the pick in the reply.
// Returns the pick.
std::string DirectoryCommand(std::string_view pattern);

}  // namespace commands
