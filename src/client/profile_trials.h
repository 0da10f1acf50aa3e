#pragma once

#include <string>
#include <vector>

namespace nelo::client {

// A new speaker profile is on trial until its first dictation: the engine keeps that dictation,
// and its judge decodes it again with the general model afterwards, in the background, and
// leaves a verdict (profileTrialsFolder in storage/user_folders.h). nelo-dictate puts a profile
// on trial when it installs one, withdraws the trial when the profile is undone, and tells the
// user when the general model found the profile's words far worse than its own.

// Puts the newly installed profile of the language (as the engine names it, "en-US") on trial,
// in place of any trial or verdict of the one before. The reason when it cannot.
std::string putProfileOnTrial(const std::string& tag);
// The profile of the language is no longer new: no trial, no verdict.
void withdrawProfileTrial(const std::string& tag);

// The languages whose profile is on trial now.
std::vector<std::string> profilesOnTrial();

// After a dictation: waits a while for the verdict on each of `before` (profilesOnTrial() from
// before the dictation) that this dictation has taken to the judge, then reports each verdict
// that has come, once: a profile found far worse is named on `fd` with what both models heard,
// and --enrol --undo suggested; any other verdict just goes.
void reportProfileVerdicts(const std::vector<std::string>& before, int fd);

}  // namespace nelo::client
