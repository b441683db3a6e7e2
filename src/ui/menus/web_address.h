#pragma once
// The one check between text picked from the screen (a double-click, the
// popup's "Start URL") and the program that opens it: host text must never
// reach the shell as a file to run.

#include <string>
#include <string_view>

namespace ui {

// "winstart" with the address as one quoted argument, or empty when the text
// is not a web or mail address: http://, https://, ftp:// and www. (opened
// as http://) addresses, and mail addresses (opened as mailto:). An address
// holds only the characters a URI may, so it has no quote, no blank, no
// backslash and nothing a variable reference could expand.
std::string WebStartCommand(std::string_view address);

}  // namespace ui
