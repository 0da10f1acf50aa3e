/*
 * Defines a GObject subclass of IBusEngine and translates between IBus and the DictationEngine in
 * both directions. IBus events arrive at free functions, which pass them to the one engine of the
 * process; the engine answers through the ContextCalls that each object owns. That engine pointer
 * has to be set before an object exists, so createEngineObject goes through engineObjectType,
 * which sets it. The calls object is made with the instance and deleted in destroy, after the
 * DictationEngine has been told.
 */
#include "ibus/ibus_engine_object.h"

#include <string>

// GObject's layout for the type: C structs, as the type system wants them. `calls` speaks for
// the object to the DictationEngine.
struct NeloEngine {
  // Has to stay the first member: the type system and the casts below treat a pointer to this
  // struct as a pointer to its parent.
  IBusEngine parent;
  nelo::ibus::InputContext* calls;
};
struct NeloEngineClass {
  IBusEngineClass parent;
};

namespace nelo::ibus {

namespace {

DictationEngine* theEngine = nullptr;

constexpr const char* kLanguageMenu = "language";
constexpr const char* kLanguagePrefix = "language:";
constexpr const char* kStatus = "status";

// Set once in initClass; the overrides that also need the parent's behaviour call it through this.
gpointer parentClass = nullptr;

// The new text has a floating reference, which the IBus call or property it is handed to takes
// over, so callers here do not release it.
IBusText* textOf(const std::string& text) {
  return ibus_text_new_from_string(text.c_str());
}

// What a DictationEngine asks of the input context, as this engine object's IBus calls.
class ContextCalls : public InputContext {
 public:
  // Holds the engine object without a reference: that object owns this one and deletes it in
  // destroy, before its parent class tears down the rest.
  explicit ContextCalls(IBusEngine* engine) : engine_(engine) {}
  ~ContextCalls() override {
    if (status_ != nullptr) g_object_unref(status_);
  }
  ContextCalls(const ContextCalls&) = delete;
  ContextCalls& operator=(const ContextCalls&) = delete;

  void commit(const std::string& text) override { ibus_engine_commit_text(engine_, textOf(text)); }

  void showPreedit(const std::string& text) override {
    IBusText* preedit = textOf(text);
    // Counted in characters, not bytes, as IBus wants for both the underline's range and the
    // cursor, which is put after the last character.
    const guint length = ibus_text_get_length(preedit);
    ibus_text_append_attribute(preedit, IBUS_ATTR_TYPE_UNDERLINE, IBUS_ATTR_UNDERLINE_SINGLE, 0,
                               gint(length));
    // Cleared, never committed, when the field loses the focus or is reset: the dictation puts
    // its final text in itself, where it belongs.
    ibus_engine_update_preedit_text_with_mode(engine_, preedit, length, TRUE,
                                              IBUS_ENGINE_PREEDIT_CLEAR);
  }

  void hidePreedit() override {
    ibus_engine_update_preedit_text_with_mode(engine_, textOf(""), 0, FALSE,
                                              IBUS_ENGINE_PREEDIT_CLEAR);
  }

  void showStatus(const std::string& text) override {
    ibus_engine_update_auxiliary_text(engine_, textOf(text), TRUE);
    updateStatusProperty(text);
  }

  void hideStatus() override {
    ibus_engine_hide_auxiliary_text(engine_);
    updateStatusProperty("Nelo: ready");
  }

  void deleteBeforeCursor(size_t characters) override {
    // The offset is relative to the cursor: for 5 characters it is -5 with a count of 5, the five
    // just before it. The cast comes before the minus sign because negating a size_t would wrap
    // around.
    ibus_engine_delete_surrounding_text(engine_, -gint(characters), guint(characters));
  }

  void showLanguages(const std::vector<std::string>& languages,
                     const std::optional<std::string>& chosen) override {
    IBusPropList* choices = ibus_prop_list_new();
    // While no language is chosen, the empty optional equals none of the tags and every entry
    // stays unchecked.
    for (const auto& language : languages) {
      const std::string key = kLanguagePrefix + language;
      ibus_prop_list_append(
          choices, ibus_property_new(
                       key.c_str(), PROP_TYPE_RADIO, textOf(language), nullptr, nullptr, TRUE, TRUE,
                       chosen == language ? PROP_STATE_CHECKED : PROP_STATE_UNCHECKED, nullptr));
    }
    const std::string label = "Language: " + chosen.value_or("your locale's");
    IBusPropList* properties = ibus_prop_list_new();
    ibus_prop_list_append(properties, ibus_property_new(kLanguageMenu, PROP_TYPE_MENU,
                                                        textOf(label), "preferences-desktop-locale",
                                                        textOf("The language you dictate in"), TRUE,
                                                        TRUE, PROP_STATE_UNCHECKED, choices));
    // A later call with a new list replaces the property, so the reference kept from the previous
    // call is given back first.
    if (status_ != nullptr) g_object_unref(status_);
    status_ = ibus_property_new(kStatus, PROP_TYPE_NORMAL, textOf("Nelo: ready"),
                                "audio-input-microphone", textOf("Dictation"), TRUE, TRUE,
                                PROP_STATE_UNCHECKED, nullptr);
    g_object_ref_sink(status_);  // ours as well as the list's, for later updates
    ibus_prop_list_append(properties, status_);
    ibus_engine_register_properties(engine_, properties);
  }

 private:
  void updateStatusProperty(const std::string& text) {
    // Until showLanguages has made the property there is nothing to update, and a status appears
    // only as auxiliary text.
    if (status_ == nullptr) return;
    ibus_property_set_label(status_, textOf(text));
    ibus_engine_update_property(engine_, status_);
  }

  IBusEngine* engine_;
  IBusProperty* status_ = nullptr;
};

// Valid from initInstance until destroy, which deletes the calls object and clears the pointer.
InputContext& callsOf(IBusEngine* engine) {
  return *reinterpret_cast<NeloEngine*>(engine)->calls;
}

// The text around the cursor, split at the cursor (which IBus counts in characters).
FieldText splitAtCursor(IBusText* text, guint cursor, guint anchor) {
  const gchar* bytes = text != nullptr ? ibus_text_get_text(text) : "";
  const glong length = g_utf8_strlen(bytes, -1);
  // The cursor is limited to the text's length, as stepping past the terminator would read beyond
  // the string: cursor 9 in a text of 4 characters gives 4 and an empty second part. The pointer
  // difference is then in bytes, so "né" with cursor 2 puts 3 bytes in the first part. An anchor
  // apart from the cursor means that something is selected.
  const gchar* at = g_utf8_offset_to_pointer(bytes, std::min<glong>(glong(cursor), length));
  return {std::string(bytes, size_t(at - bytes)), std::string(at), anchor != cursor};
}

// The hardware keycode is dropped, since chords are matched by keysym and state. A true result
// tells IBus that the key was handled, which keeps it from the application.
gboolean processKeyEvent(IBusEngine*, guint keyval, guint, guint state) {
  return theEngine->processKey({keyval, state});
}

void focusInId(IBusEngine* engine, const gchar* path, const gchar* client) {
  // Asks the field to report its text around the cursor from now on.
  ibus_engine_get_surrounding_text(engine, nullptr, nullptr, nullptr);
  theEngine->focusIn(callsOf(engine), path, client != nullptr ? client : "");
}

void focusOutId(IBusEngine*, const gchar* path) {
  theEngine->focusOut(path);
}

// The daemon learns that we name input contexts only from its first question to a new engine
// object, which it does not wait for: the first focus may come without a name.
void focusIn(IBusEngine* engine) {
  ibus_engine_get_surrounding_text(engine, nullptr, nullptr, nullptr);
  theEngine->focusIn(callsOf(engine), kUnnamedField, "");
}

void focusOut(IBusEngine*) {
  theEngine->focusOut(kUnnamedField);
}

void enable(IBusEngine* engine) {
  ibus_engine_get_surrounding_text(engine, nullptr, nullptr, nullptr);
}

void setCapabilities(IBusEngine*, guint capabilities) {
  theEngine->setReportsText((capabilities & IBUS_CAP_SURROUNDING_TEXT) != 0);
}

// Any other purpose clears the mark again, so it does not stick after a password field. The hints
// in the last argument are not looked at.
void setContentType(IBusEngine*, guint purpose, guint) {
  theEngine->setSecret(purpose == IBUS_INPUT_PURPOSE_PASSWORD || purpose == IBUS_INPUT_PURPOSE_PIN);
}

void setSurroundingText(IBusEngine* engine, IBusText* text, guint cursor, guint anchor) {
  // The parent keeps it too, for ibus_engine_get_surrounding_text.
  IBUS_ENGINE_CLASS(parentClass)->set_surrounding_text(engine, text, cursor, anchor);
  theEngine->setFieldText(splitAtCursor(text, cursor, anchor));
}

// Only an entry that is switched on counts as a choice. "language:en-GB" yields "en-GB", while the
// menu's own name, "language", has no colon and fails the prefix test.
void propertyActivate(IBusEngine*, const gchar* name, guint state) {
  const std::string property = name != nullptr ? name : "";
  if (property.starts_with(kLanguagePrefix) && state == PROP_STATE_CHECKED) {
    theEngine->chooseLanguage(property.substr(std::string(kLanguagePrefix).size()));
  }
}

// GObject may dispose of an object more than once, so the pointer is cleared and tested. The
// DictationEngine hears of the loss while the calls object still exists, because it was handed a
// reference to it at focus-in and must not use it after the delete.
void destroy(IBusObject* object) {
  auto* engine = reinterpret_cast<NeloEngine*>(object);
  if (engine->calls != nullptr) {
    theEngine->contextGone(*engine->calls);
    delete engine->calls;
    engine->calls = nullptr;
  }
  IBUS_OBJECT_CLASS(parentClass)->destroy(object);
}

// GObject hands out zeroed memory and runs no C++ constructor or destructor, so the calls object
// is made and freed by hand.
void initInstance(GTypeInstance* instance, gpointer) {
  auto* engine = reinterpret_cast<NeloEngine*>(instance);
  engine->calls = new ContextCalls(&engine->parent);
}

// Runs once, before the first instance. The class struct starts as a copy of the parent's, so
// slots not assigned here keep the parent's functions.
void initClass(gpointer typeClass, gpointer) {
  parentClass = g_type_class_peek_parent(typeClass);
  auto* engineClass = static_cast<IBusEngineClass*>(typeClass);
  engineClass->process_key_event = processKeyEvent;
  engineClass->focus_in = focusIn;
  engineClass->focus_out = focusOut;
  engineClass->focus_in_id = focusInId;
  engineClass->focus_out_id = focusOutId;
  engineClass->enable = enable;
  engineClass->set_capabilities = setCapabilities;
  engineClass->set_content_type = setContentType;
  engineClass->set_surrounding_text = setSurroundingText;
  engineClass->property_activate = propertyActivate;
  static_cast<IBusObjectClass*>(typeClass)->destroy = destroy;
}

// Gives each object a D-Bus path of its own, as two objects cannot share one on a connection; the
// first ends in "/1".
int engineCount = 0;

}  // namespace

// A type name can be registered only once per process, hence the static; a later call only points
// theEngine at the engine it is given.
GType engineObjectType(DictationEngine& engine) {
  theEngine = &engine;
  static const GType type = [] {
    const GTypeInfo info = {
        .class_size = sizeof(NeloEngineClass),
        .base_init = nullptr,
        .base_finalize = nullptr,
        .class_init = initClass,
        .class_finalize = nullptr,
        .class_data = nullptr,
        .instance_size = sizeof(NeloEngine),
        .n_preallocs = 0,
        .instance_init = initInstance,
        .value_table = nullptr,
    };
    return g_type_register_static(IBUS_TYPE_ENGINE, "NeloEngine", &info, GTypeFlags(0));
  }();
  return type;
}

// `data` is the DictationEngine that was given when the signal was connected. The has-focus-id
// property asks for the focus callbacks that carry the input context's path, on which the matching
// of texts to fields rests.
IBusEngine* createEngineObject(IBusFactory* factory, const gchar* name, gpointer data) {
  const std::string path = "/org/freedesktop/IBus/Engine/Nelo/" + std::to_string(++engineCount);
  GObject* object = static_cast<GObject*>(g_object_new(
      engineObjectType(*static_cast<DictationEngine*>(data)), "engine-name", name, "object-path",
      path.c_str(), "connection", ibus_service_get_connection(IBUS_SERVICE(factory)),
      "has-focus-id", TRUE, nullptr));
  return IBUS_ENGINE(object);
}

}  // namespace nelo::ibus
