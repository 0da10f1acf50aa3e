/*
 * Defines the shared process state, empty until start-up fills it.
 */
#include "app/globals.h"

namespace nelo {

std::vector<std::string> arguments;
std::string localeTag;
Locale locale;
std::optional<std::string> deviceUID;
std::shared_ptr<DictationSession> session;
CommandGate commandGate;

}  // namespace nelo
