#include "ibus/desktop.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace nelo::ibus {

bool SessionDesktop::toClipboard(const std::string& text) {
  if (!gtkStarted_ && !gtkFailed_) {
    gtkStarted_ = gtk_init_check(nullptr, nullptr);
    gtkFailed_ = !gtkStarted_;
  }
  if (!gtkStarted_) return false;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.c_str(), int(text.size()));
  // A clipboard manager, where the desktop runs one, keeps it even once we are gone.
  gtk_clipboard_store(clipboard);
  return true;
}

void SessionDesktop::notify(const std::string& summary, const std::string& body) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return;
  GVariantBuilder actions, hints;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  // Answered or not: a desktop without a notification service is told in the field's status
  // line as well.
  g_dbus_connection_call(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
      "org.freedesktop.Notifications", "Notify",
      g_variant_new("(susssasa{sv}i)", "Nelo dictation", 0u, "audio-input-microphone",
                    summary.c_str(), body.c_str(), &actions, &hints, -1),
      nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  g_object_unref(bus);
}

}  // namespace nelo::ibus
