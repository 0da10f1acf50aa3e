#pragma once

#include <string>
#include <vector>

#include "client/options.h"
#include "storage/settings.h"

namespace nelo::client {

// The keys of the user's settings file that nelo-dictate takes, each the default of the option
// beside it: language (--locale), device (--device), silence (--silence), no-speech
// (--no-speech) and silence-level (--silence-level); the phrases file gives the phrases
// (--phrase). The command line wins: a key whose option it gives is not looked at, and one
// --phrase replaces the file's whole list. An empty value leaves the option's own default.
//
// Sets what the files give and returns the messages for what they hold of no use, one line
// each ("FILE:LINE: silence needs a positive number of seconds, not 'two'; its default is
// used"), the readers' problems first. Keys of other programs (the input method's) are not
// nelo-dictate's to judge, and pass in silence.
std::vector<std::string> applyFileDefaults(Options& options, const UserSettings& settings,
                                           const UserPhrases& phrases);

// The same with the user's own files, read from where they are kept.
std::vector<std::string> applyUserFiles(Options& options);

}  // namespace nelo::client
