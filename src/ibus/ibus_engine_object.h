#pragma once

#include <ibus.h>

#include "ibus/dictation_engine.h"

namespace nelo::ibus {

// The IBus engine type: an IBusEngine whose calls go to the one DictationEngine of the process,
// on behalf of the input context it serves. `engine` outlives every object of the type.
GType engineObjectType(DictationEngine& engine);

// Makes one engine object, as the factory's "create-engine" signal asks: one that is told which
// input context it serves at each focus change.
IBusEngine* createEngineObject(IBusFactory* factory, const gchar* name, gpointer data);

}  // namespace nelo::ibus
