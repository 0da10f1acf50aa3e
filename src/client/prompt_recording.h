#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "client/enrolment_input.h"
#include "client/enrolment_view.h"
#include "client/interrupts.h"

namespace nelo::client {

// How one reading of a prompt ended.
struct PromptTake {
  enum class Kind { recorded, redo, finish, quit, failed } kind = Kind::failed;
  double seconds = 0;  // recorded
  std::string error;   // failed
};

// Records one reading with nelo-speech-record (the engine's own capture, in a process of its
// own, as a dictation would capture), showing its level meter, until the speaker asks for what
// comes next. Only a take that ends with `recorded` leaves its file.
PromptTake recordPrompt(const std::string& recorder, const std::optional<std::string>& device,
                        const std::filesystem::path& file, EnrolInput& input,
                        Interrupts& interrupts, EnrolView& view);

}  // namespace nelo::client
