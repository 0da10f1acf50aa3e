#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nelo::ibus {

// The modifiers a key chord may name, as bits of their own (IBus has two for Super).
enum Modifier : uint32_t {
  kShift = 1,
  kControl = 2,
  kAlt = 4,
  kSuper = 8,
};

// A key with the modifiers held with it, as the user writes it in the settings:
// "Ctrl+Shift+Space", "Super+F9", "Alt+d". Modifier names in any case (Ctrl or Control, Shift,
// Alt, Super), then one key by its X keysym name, also in another case ("Space", "f9").
struct KeyChord {
  uint32_t keyval = 0;     // the keysym, a letter in lower case
  uint32_t modifiers = 0;  // Modifier bits
  bool operator==(const KeyChord&) const = default;
};

// The default dictation key: Ctrl+Shift+Space.
KeyChord defaultDictationKey();

// Reads a chord; none when it names no key, an unknown key or modifier, or more than one key.
std::optional<KeyChord> parseKeyChord(std::string_view text);

// One key event as IBus gives it: the keysym, and its state (IBus modifier mask bits).
struct KeyEvent {
  uint32_t keyval = 0;
  uint32_t state = 0;
};

// What a key event means to the input method.
enum class KeyMeaning {
  other,         // for the application
  dictationKey,  // the dictation key pressed
  held,          // the dictation key repeating while held, or released: nothing more
  escape,        // Escape pressed, without modifiers
};

// Tells the dictation key from the others. A held key repeats its press: only the first counts
// until the key is released. Caps Lock, Num Lock and the mouse buttons do not change a chord.
class KeyReader {
 public:
  explicit KeyReader(KeyChord key) : key_(key) {}

  KeyMeaning read(const KeyEvent& event);

 private:
  KeyChord key_;
  bool held_ = false;
};

}  // namespace nelo::ibus
