#pragma once
#include <string>
#include <string_view>

// Bytes that name something (a host file name, a path) as text to show: valid UTF-8 is kept
// as it is and every byte that does not belong to a valid sequence becomes one U+FFFD, so a
// name is shown whole instead of ending at its first bad byte. Valid means the shortest form
// of a code point up to U+10FFFF that is not a surrogate. The result is for display only: the
// original bytes stay what names the file.
std::string KRDisplayText(std::string_view bytes);
