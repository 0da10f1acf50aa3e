/*
 * Adds a dictation to a private file by reading the old contents and writing them back with the
 * new text at the end; if the folder or the write fails, the text goes to stderr and into the
 * notification itself.
 */
#include "ibus/unplaced_text.h"

#include <fstream>
#include <iterator>

#include <glib.h>

#include "storage/private_files.h"
#include "storage/user_folders.h"

namespace nelo::ibus {

void keepUnplaced(const std::string& text, Desktop& desktop) {
  const auto folder = userDataFolder();
  if (folder && !makePrivateFolder(*folder)) {
    const auto file = *folder / "unplaced-dictations.txt";
    std::ifstream stream(file, std::ios::binary);
    // A file that does not exist yet reads as empty.
    std::string kept((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (!writePrivateFile(file, kept + text + "\n")) {
      desktop.notify("Your dictation is kept in a file",
                     "No field or clipboard could take it: it is at the end of " + file.string());
      return;
    }
  }
  // Nowhere left to keep it but the log the desktop keeps of us.
  g_printerr("ibus-engine-nelo: a dictation no field could take: %s\n", text.c_str());
  desktop.notify("A dictation could not be placed", text);
}

}  // namespace nelo::ibus
