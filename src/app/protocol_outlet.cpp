/*
 * Turns each dictation report into an event and picks its way out: written directly, posted to the
 * shared writer, or sent as the last line before the process exits. One writer carries both the
 * partials and the finalizing state.
 */
#include "app/protocol_outlet.h"

#include "protocol/event_channel.h"

namespace nelo {

namespace {

// Takes the progress as an Event, so that the integer and the fractions both pass through
// unconverted.
Event downloadingEvent(const Event& progress) {
  return {{"type", "state"}, {"state", "downloading"}, {"progress", progress}};
}

}  // namespace

void ProtocolOutlet::state(DictationState state) {
  switch (state) {
    case DictationState::preparing:
      emit(stateEvent("preparing"));
      return;
    case DictationState::downloading:
      emit(downloadingEvent(0));  // the integer 0: the later ones are fractions
      return;
    case DictationState::listening:
      emit(stateEvent("listening"));
      return;
    case DictationState::finalizing:
      writer_.post(stateEvent("finalizing"));
      return;
  }
}

void ProtocolOutlet::downloadProgress(double fractionCompleted) {
  emit(downloadingEvent(fractionCompleted));
}

void ProtocolOutlet::level(double value) {
  emitWithoutWaiting({{"type", "level"}, {"value", value}});
}

void ProtocolOutlet::partial(const std::string& text) {
  writer_.post({{"type", "partial"}, {"text", text}});
}

void ProtocolOutlet::final(const std::string& text) {
  writer_.flush();
  emitAndExit({{"type", "final"}, {"text", text}}, 0);
}

// Makes no flush, unlike final() and failed(): partials still queued are not waited for here.
void ProtocolOutlet::cancelled() {
  emitAndExit(stateEvent("cancelled"), 0);
}

void ProtocolOutlet::failed(const std::string& code, const std::string& message) {
  writer_.flush();
  fail(code, message);
}

}  // namespace nelo
