// ibus-engine-nelo: dictation as an IBus input method. IBus starts it (with --ibus, from its
// component file) and it runs nelo-speech for each dictation, as any host of the engine does.
#include <ibus.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/engine_location.h"
#include "ibus/desktop.h"
#include "ibus/dictation_engine.h"
#include "ibus/ibus_engine_object.h"
#include "ibus/input_settings.h"

using namespace nelo::ibus;

namespace {

constexpr const char* kComponent = "org.freedesktop.IBus.Nelo";

const char* const kUsage =
    "usage: ibus-engine-nelo [--ibus] [--engine PATH] [--field-return-seconds N]\n"
    "  --ibus                    started by ibus-daemon, from the component file\n"
    "  --engine PATH             the nelo-speech to run (default: the installed one)\n"
    "  --field-return-seconds N  how long a dictation waits for its field (default 60)\n";

// Without --ibus, for trying the engine from a terminal: it tells the daemon about itself.
void registerComponent(IBusBus* bus) {
  IBusComponent* component = ibus_component_new(kComponent, "Nelo dictation", NELO_VERSION, "MIT",
                                                "nelo-speech", "", "", "nelo-speech");
  ibus_component_add_engine(
      component, ibus_engine_desc_new("nelo", "Nelo dictation", "Dictation with nelo-speech", "en",
                                      "MIT", "nelo-speech", "audio-input-microphone", "default"));
  ibus_bus_register_component(bus, component);
  g_object_unref(component);
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // An engine that goes away while we write to it must not take us with it.
  std::signal(SIGPIPE, SIG_IGN);
  bool started = false;
  EngineSetup setup;
  // An option that needs a value but comes last fails its i + 1 test and ends at the usage text,
  // like an unknown argument. Only --help exits with 0.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ibus") {
      started = true;
    } else if (arg == "--engine" && i + 1 < argc) {
      setup.enginePath = argv[++i];
    } else if (arg == "--field-return-seconds" && i + 1 < argc) {
      // Text that is no number reads as 0 and negative values are raised to 0, so such a dictation
      // does not wait; "90" becomes 90000 milliseconds.
      setup.fieldReturnWait = std::chrono::milliseconds(
          std::llround(std::max(0.0, std::strtod(argv[++i], nullptr)) * 1000));
    } else {
      g_printerr("%s", kUsage);
      return arg == "--help" ? 0 : 2;
    }
  }
  if (setup.enginePath.empty()) setup.enginePath = nelo::host::installedEngine(argv[0]);
  auto settings = readInputSettings();
  // Printed before the list is moved into the setup further down, which leaves it unspecified
  // here.
  for (const auto& problem : settings.problems)
    g_printerr("ibus-engine-nelo: %s\n", problem.c_str());
  setup.dictationKey = settings.dictationKey;
  setup.language = settings.language;
  setup.device = settings.device;
  setup.settingsProblems = std::move(settings.problems);

  ibus_init();
  IBusBus* bus = ibus_bus_new();
  if (!ibus_bus_is_connected(bus)) {
    g_printerr("ibus-engine-nelo: no IBus daemon answers (is ibus-daemon running?)\n");
    return 1;
  }
  // Losing the daemon only ends the main loop; control then goes on to shutDown below, so
  // dictations still get their orderly end.
  g_signal_connect(bus, "disconnected", G_CALLBACK(+[](IBusBus*, gpointer) { ibus_quit(); }),
                   nullptr);

  // Declared outside the block so that it outlives the engine, which keeps a reference to it and
  // still needs the clipboard in its destructor for texts owed to fields.
  SessionDesktop desktop;
  {
    DictationEngine engine(std::move(setup), desktop);
    IBusFactory* factory = ibus_factory_new(ibus_bus_get_connection(bus));
    // This call also sets the engine pointer that the IBus callbacks use, ahead of the first
    // object the factory makes.
    ibus_factory_add_engine(factory, "nelo", engineObjectType(engine));
    g_signal_connect(factory, "create-engine", G_CALLBACK(createEngineObject), &engine);
    // Done last, once the factory can answer: taking the name or registering is what lets the
    // daemon start asking for engines. With --ibus it already knows the component from its file,
    // so the name is enough.
    if (started) {
      ibus_bus_request_name(bus, kComponent, 0);
    } else {
      registerComponent(bus);
    }
    ibus_main();
    // Has to come after ibus_main has returned, as it runs the main loop itself while it waits for
    // final texts, and before the block's end destroys the engine.
    engine.shutDown();
    g_object_unref(factory);
  }
  g_object_unref(bus);
  return 0;
}
