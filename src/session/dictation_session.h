#pragma once

#include <string>
#include <vector>

namespace nelo {

// One dictation, driven by the command layer without knowing which back end runs. Each operation
// is called on a task of its own and may overlap with the others. None reports a failure to its
// caller: everything, failures and the end included, goes to the dictation's outlet, which
// decides what becomes of the process.
class DictationSession {
 public:
  DictationSession() = default;
  DictationSession(const DictationSession&) = delete;
  DictationSession& operator=(const DictationSession&) = delete;
  virtual ~DictationSession() = default;

  // `contextual`: phrases the recogniser should favour, possibly none.
  virtual void start(std::vector<std::string> contextual) = 0;
  virtual void stop() = 0;
  virtual void cancel() = 0;
};

}  // namespace nelo
