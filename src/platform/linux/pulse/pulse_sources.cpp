/*
 * Turns libpulse's asynchronous source and server queries into blocking calls that return copied
 * values. Each query opens a Request, starts an operation with a reply struct on the stack, and
 * waits until the main-loop callback has filled it. Lookups of one source take the front of the
 * same list answer. A query must not start in a main-loop callback or on a thread that already
 * holds a Request, since it takes the request mutex and then waits.
 */
#include "platform/linux/pulse/pulse_sources.h"

#include <pulse/error.h>
#include <pulse/introspect.h>

#include <optional>

namespace nelo {

namespace {

// Collects the answers of one source query; the server ends every list with eol > 0, or fails
// it with eol < 0.
struct SourceReply {
  explicit SourceReply(PulseClient& owner) : client(&owner) {}
  PulseClient* client;
  std::vector<PulseSource> sources;
  bool finished = false;
  int error = PA_OK;
};

PulseSource fromInfo(const pa_source_info& info) {
  PulseSource source;
  source.index = info.index;
  source.name = info.name != nullptr ? info.name : "";
  source.description = info.description != nullptr ? info.description : "";
  source.sampleSpec = info.sample_spec;
  source.channelMap = info.channel_map;
  source.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX;
  return source;
}

// Runs once per source with eol 0 and then once to finish, so three sources make four calls.
// libpulse owns `info` only for the length of the call, hence the copy.
void onSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* userdata) {
  auto* reply = static_cast<SourceReply*>(userdata);
  if (eol < 0) {
    reply->error = pa_context_errno(context);
    reply->finished = true;
  } else if (eol > 0) {
    reply->finished = true;
  } else if (info != nullptr) {
    reply->sources.push_back(fromInfo(*info));
  }
  reply->client->signal();
}

// Sends the query that `start` makes and waits for its whole answer.
template <class Start>
Expected<std::vector<PulseSource>> querySources(PulseClient& client, Start start) {
  PulseClient::Request request(client);
  auto context = request.context();
  if (!context.ok()) return context.error();
  SourceReply reply(client);
  pa_operation* operation = start(context.value(), &reply);
  if (auto error = request.run(operation, [&reply] { return reply.finished; })) return *error;
  // A query the server refuses still sets `finished`, so run() reports success and the refusal
  // shows only here.
  if (reply.error != PA_OK) return pulseError(reply.error);
  return std::move(reply.sources);
}

Expected<PulseSource> onlySource(Expected<std::vector<PulseSource>> sources) {
  if (!sources.ok()) return sources.error();
  if (sources.value().empty()) return pulseError(PA_ERR_NOENTITY);
  return std::move(sources.value().front());
}

struct ServerReply {
  explicit ServerReply(PulseClient& owner) : client(&owner) {}
  PulseClient* client;
  // Unset until the server answers; an empty string is an answer that names no source.
  std::optional<std::string> defaultSource;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
  auto* reply = static_cast<ServerReply*>(userdata);
  const char* name = info != nullptr ? info->default_source_name : nullptr;
  reply->defaultSource = name != nullptr ? name : "";
  reply->client->signal();
}

}  // namespace

Expected<std::vector<PulseSource>> listSources(PulseClient& client) {
  return querySources(client, [](pa_context* context, SourceReply* reply) {
    return pa_context_get_source_info_list(context, onSourceInfo, reply);
  });
}

Expected<PulseSource> sourceByIndex(PulseClient& client, uint32_t index) {
  return onlySource(querySources(client, [index](pa_context* context, SourceReply* reply) {
    return pa_context_get_source_info_by_index(context, index, onSourceInfo, reply);
  }));
}

Expected<PulseSource> sourceByName(PulseClient& client, const std::string& name) {
  // The server would read an empty name as "the default source".
  if (name.empty()) return pulseError(PA_ERR_NOENTITY);
  return onlySource(querySources(client, [&name](pa_context* context, SourceReply* reply) {
    return pa_context_get_source_info_by_name(context, name.c_str(), onSourceInfo, reply);
  }));
}

Expected<std::string> defaultSourceName(PulseClient& client) {
  // Released on return, which lets captureSource follow with sourceByName: requestMutex_ is not
  // recursive.
  PulseClient::Request request(client);
  auto context = request.context();
  if (!context.ok()) return context.error();
  ServerReply reply(client);
  pa_operation* operation = pa_context_get_server_info(context.value(), onServerInfo, &reply);
  if (auto error = request.run(operation, [&reply] { return reply.defaultSource.has_value(); })) {
    return *error;
  }
  return std::move(*reply.defaultSource);
}

Expected<PulseSource> captureSource(PulseClient& client, const std::string& chosen) {
  // A chosen name skips the monitor test below; PulseSourceUnit::setProperty has already turned
  // monitors away.
  if (!chosen.empty()) return sourceByName(client, chosen);
  auto name = defaultSourceName(client);
  if (!name.ok()) return name.error();
  // An empty default name comes back from here as PA_ERR_NOENTITY.
  auto source = sourceByName(client, name.value());
  if (source.ok() && source.value().isMonitor) return pulseError(PA_ERR_NOENTITY);
  return source;
}

}  // namespace nelo
