#pragma once

#include <filesystem>
#include <string>

#include "base/expected.h"

namespace nelo {

// A per-user model is only what its files hold, and a truncated or overwritten file turns a
// dictation into nonsense without any error from the decoder. So whatever writes one (a profile
// install, and any later writer of per-user models) records the size and checksum (XXH3, 64
// bits) of every file in its folder, and the engine checks them before it loads the model.
// Symbolic links (a profile's links to the system's dictionary and language model) are recorded
// by where they point: the system's files are not the user's to damage.

// The file in a model folder that holds the record.
inline constexpr const char* kModelChecksumsFile = "nelo-speech.checksums";

// Records every file under the folder, replacing an older record (a private file, written in one
// rename).
MaybeError recordModelChecksums(const std::filesystem::path& folder);

struct ChecksumVerdict {
  enum class Kind {
    intact,      // every file is as recorded, and no file was added
    unrecorded,  // no record (a model the user installed by hand)
    changed,     // a file is missing, added, or differs: the reason says which and how
  };
  Kind kind = Kind::unrecorded;
  std::string reason;
};

// Compares the folder with its record. Reads every file once (a few milliseconds for a model
// of tens of megabytes in the page cache); stops at the first difference.
ChecksumVerdict verifyModelChecksums(const std::filesystem::path& folder);

}  // namespace nelo
