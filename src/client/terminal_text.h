#pragma once

#include <string>
#include <string_view>

namespace nelo::client {

enum class LineFeeds { replaced, kept };

// The text made safe to print on one line: control characters (including line feeds, escape
// and the C1 controls some terminals obey) become spaces and ill-formed UTF-8 bytes become "?",
// so a transcript can neither break a line nor move the cursor. With LineFeeds::kept, line
// feeds stay, for text that may span lines.
std::string printable(std::string_view text, LineFeeds lineFeeds = LineFeeds::replaced);

// How many terminal columns printable text takes: two for wide characters, none for combining
// marks, one for anything the C library cannot tell.
size_t displayWidth(std::string_view text);

// Writes all the bytes, retrying short writes; gives up silently when the reader has gone.
void writeAll(int fd, std::string_view bytes);

}  // namespace nelo::client
