#pragma once

#include <filesystem>
#include <string_view>

#include "base/expected.h"

namespace nelo {

// What nelo-speech keeps about a user (their voice profile, the speaker mean, learned text, kept
// dictations) describes them: it is readable by them alone, and a file is never seen half
// written, whatever moment the process is killed at.

// Makes the folder and any missing parents, each created readable by its owner only (0700),
// and sets the folder itself to 0700 when it exists with other permissions. Parents that exist
// are never changed (a shared /tmp or a home folder stays as it is). A path that exists and is
// not a folder is an error.
MaybeError makePrivateFolder(const std::filesystem::path& folder);

// makePrivateFolder, then everything below the folder tightened: folders 0700, files 0600
// (execute bits kept for the owner). For folders that tools outside our control write with
// the process's umask (the training tools' adapted models). Symbolic links, and what they point
// at, are left alone.
MaybeError makePrivateTree(const std::filesystem::path& folder);

// Replaces the file with these bytes in one rename: written to a new hidden file beside it
// (0600), flushed to the disk, renamed over the file, then the folder flushed, so that after a
// crash the file holds either the old bytes or the new ones. The folder must exist. A failure
// leaves the old file as it was and no temporary file behind.
MaybeError writePrivateFile(const std::filesystem::path& file, std::string_view bytes);

// Flushes a folder's entries (a rename into it, a removal) to the disk.
MaybeError syncFolder(const std::filesystem::path& folder);

}  // namespace nelo
