#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace nelo::ibus {

// What the field that has the focus lets the input method do: the IBus engine object's calls
// for its input context.
class InputContext {
 public:
  virtual ~InputContext() = default;

  // Puts text into the field at the cursor.
  virtual void commit(const std::string& text) = 0;
  // The pre-edit text, underlined at the cursor, not yet part of the field.
  virtual void showPreedit(const std::string& text) = 0;
  virtual void hidePreedit() = 0;
  // A line about the dictation (its state, the level, an error), beside the field.
  virtual void showStatus(const std::string& text) = 0;
  virtual void hideStatus() = 0;
  // Deletes characters just before the cursor.
  virtual void deleteBeforeCursor(size_t characters) = 0;
  // The languages to choose from in the input method's menu, and the chosen one.
  virtual void showLanguages(const std::vector<std::string>& languages,
                             const std::optional<std::string>& chosen) = 0;
};

// What the desktop offers beyond the field.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Puts text on the clipboard; false when there is none to put it on.
  virtual bool toClipboard(const std::string& text) = 0;
  // Tells the user something, outside any field (a desktop notification).
  virtual void notify(const std::string& summary, const std::string& body) = 0;
};

}  // namespace nelo::ibus
