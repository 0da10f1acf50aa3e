#include "app/globals.h"

namespace nelo {

std::mutex outQueue;
std::vector<std::string> arguments;
std::string localeTag;
Locale locale;
std::optional<std::string> deviceUID;
std::shared_ptr<DictationSession> session;
std::mutex commandQueue;
CommandGate commandGate;

}  // namespace nelo
