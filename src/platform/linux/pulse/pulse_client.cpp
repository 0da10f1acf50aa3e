#include "platform/linux/pulse/pulse_client.h"

#include <pulse/error.h>
#include <pulse/rtclock.h>

#include <cstdlib>
#include <mutex>

namespace nelo {

namespace {

constexpr const char* kApplicationName = "nelo-speech";

struct Deadline {
  explicit Deadline(PulseClient& owner) : client(&owner) {}
  PulseClient* client;
  bool passed = false;
};

void onDeadline(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
  auto* deadline = static_cast<Deadline*>(userdata);
  deadline->passed = true;
  deadline->client->signal();
}

void onContextState(pa_context*, void* userdata) {
  static_cast<PulseClient*>(userdata)->signal();
}

// libpulse writes its error messages to standard error (a home without a usable cookie file is
// enough for one on every connect), and standard error carries our one diagnostic line only.
// Its one switch is this variable, read at its first message; the first client is made during
// start-up, before other threads run, as setenv requires. A user's own setting is kept.
void keepLibpulseOffStandardError() {
  static std::once_flag once;
  std::call_once(once, [] { setenv("PULSE_LOG_SYSLOG", "1", 0); });
}

}  // namespace

PlatformError pulseError(int code) {
  return {pa_strerror(code), "pulseaudio", code};
}

PulseClient::PulseClient() {
  keepLibpulseOffStandardError();
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) return;
  pa_threaded_mainloop_set_name(loop_, "nelo-pulse");
  if (pa_threaded_mainloop_start(loop_) < 0) {
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }
}

PulseClient::~PulseClient() {
  if (loop_ == nullptr) return;
  mainLoopLock_.lock();
  disconnect();
  mainLoopLock_.unlock();
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
}

void PulseClient::signal() {
  pa_threaded_mainloop_signal(loop_, 0);
}

bool PulseClient::broken() const {
  if (context_ == nullptr) return true;
  const pa_context_state_t state = pa_context_get_state(context_);
  return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

void PulseClient::disconnect() {
  if (context_ == nullptr) return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

PulseClient::Request::Request(PulseClient& client)
    : client_(client), serial_(client.requestMutex_) {
  client.mainLoopLock_.lock();
}

PulseClient::Request::~Request() {
  client_.mainLoopLock_.unlock();
}

Expected<pa_context*> PulseClient::Request::context() {
  client_.mainLoopLock_.assertHeld();
  if (client_.loop_ == nullptr) return pulseError(PA_ERR_INTERNAL);
  if (client_.context_ != nullptr && pa_context_get_state(client_.context_) == PA_CONTEXT_READY) {
    return client_.context_;
  }
  client_.disconnect();
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(client_.loop_);
  client_.context_ = pa_context_new(api, kApplicationName);
  if (client_.context_ == nullptr) return pulseError(PA_ERR_INTERNAL);
  pa_context_set_state_callback(client_.context_, onContextState, &client_);
  // Never autospawn: on a desktop that would start a daemon behind the user's back.
  if (pa_context_connect(client_.context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    const int code = pa_context_errno(client_.context_);
    client_.disconnect();
    return pulseError(code);
  }
  pa_context* connecting = client_.context_;
  if (auto error =
          wait([connecting] { return pa_context_get_state(connecting) == PA_CONTEXT_READY; })) {
    client_.disconnect();
    return std::move(*error);
  }
  return client_.context_;
}

MaybeError PulseClient::Request::wait(const std::function<bool()>& done) {
  client_.mainLoopLock_.assertHeld();
  if (client_.context_ == nullptr) return pulseError(PA_ERR_BADSTATE);
  Deadline deadline(client_);
  const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(kPulseTimeout);
  pa_time_event* timer = pa_context_rttime_new(
      client_.context_, pa_rtclock_now() + pa_usec_t(timeout.count()), onDeadline, &deadline);
  while (!done() && !deadline.passed && !client_.broken()) {
    pa_threaded_mainloop_wait(client_.loop_);
  }
  if (timer != nullptr) pa_threaded_mainloop_get_api(client_.loop_)->time_free(timer);
  if (done()) return std::nullopt;
  if (deadline.passed) {
    client_.disconnect();
    return pulseError(PA_ERR_TIMEOUT);
  }
  const int code = pa_context_errno(client_.context_);
  return pulseError(code != PA_OK ? code : PA_ERR_CONNECTIONTERMINATED);
}

MaybeError PulseClient::Request::run(pa_operation* operation, const std::function<bool()>& done) {
  client_.mainLoopLock_.assertHeld();
  if (operation == nullptr) return pulseError(pa_context_errno(client_.context_));
  MaybeError error = wait(done);
  // After a timeout or a broken connection the operation never completes; its callback must not
  // run later against the caller's state.
  if (error) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  return error;
}

int probePulseConnection(PulseClient& client) {
  PulseClient::Request request(client);
  const auto context = request.context();
  return context.ok() ? PA_OK : context.error().code;
}

}  // namespace nelo
