/*
 * Turns the text of a key setting into a keysym with modifier bits, then sorts key events against
 * that pair. Parsing splits the text at '+', reads every part but the last as a modifier, and
 * looks the last up as an IBus key name. The keysyms of the setting and of the events are both
 * folded to lower case, so a Shift or Caps Lock that turns "d" into "D" does not hide a match. The
 * reader remembers whether the key is down, so events must reach it in the order they happened.
 */
#include "ibus/dictation_key.h"

#include <ibus.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace nelo::ibus {

namespace {

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return lower;
}

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::optional<uint32_t> modifierNamed(std::string_view name) {
  const std::string lower = lowerAscii(name);
  if (lower == "ctrl" || lower == "control") return kControl;
  if (lower == "shift") return kShift;
  if (lower == "alt") return kAlt;
  if (lower == "super") return kSuper;
  return std::nullopt;
}

// The keysym a name gives: as written, else in lower case ("Space"), else with a capital first
// letter and the rest in lower case ("escape" for Escape).
uint32_t keyvalNamed(const std::string& name) {
  // Keysym names are case sensitive, hence several tries: "f9" fails as written and in lower case,
  // then "F9" is found.
  std::vector<std::string> spellings = {name, lowerAscii(name)};
  std::string capitalised = lowerAscii(name);
  if (!capitalised.empty()) capitalised[0] = char(std::toupper(capitalised[0]));
  spellings.push_back(capitalised);
  for (const auto& spelling : spellings) {
    const uint32_t keyval = ibus_keyval_from_name(spelling.c_str());
    // IBus answers VoidSymbol for a name it does not know. Zero is passed over too, since it is
    // this function's own answer for "no such key".
    if (keyval != IBUS_KEY_VoidSymbol && keyval != 0) return ibus_keyval_to_lower(keyval);
  }
  return 0;
}

// The chord's modifiers among an event's state.
uint32_t modifiersOf(uint32_t state) {
  // State bits not tested here, such as Caps Lock, drop out, which lets read compare modifiers
  // with plain equality.
  uint32_t modifiers = 0;
  if (state & IBUS_SHIFT_MASK) modifiers |= kShift;
  if (state & IBUS_CONTROL_MASK) modifiers |= kControl;
  if (state & IBUS_MOD1_MASK) modifiers |= kAlt;
  if (state & (IBUS_SUPER_MASK | IBUS_MOD4_MASK)) modifiers |= kSuper;
  return modifiers;
}

}  // namespace

KeyChord defaultDictationKey() {
  return {IBUS_KEY_space, kControl | kShift};
}

std::optional<KeyChord> parseKeyChord(std::string_view text) {
  KeyChord chord;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t plus = text.find('+', start);
    // "Ctrl++" names the plus key: a '+' right after a separator is the key itself.
    if (plus == start && plus + 1 == text.size() && !parts.empty()) {
      parts.push_back("plus");
      break;
    }
    // After the last '+', plus is npos and the length far exceeds what is left; substr then stops
    // at the end of the text.
    parts.push_back(trimmed(text.substr(start, plus - start)));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    const auto modifier = modifierNamed(parts[i]);
    if (!modifier) return std::nullopt;
    chord.modifiers |= *modifier;
  }
  // An empty text and one that ends in a separator, such as "Ctrl+", both leave an empty last
  // part.
  if (parts.back().empty()) return std::nullopt;
  chord.keyval = keyvalNamed(parts.back());
  if (chord.keyval == 0) return std::nullopt;
  return chord;
}

KeyMeaning KeyReader::read(const KeyEvent& event) {
  const bool released = (event.state & IBUS_RELEASE_MASK) != 0;
  const bool isKey = ibus_keyval_to_lower(event.keyval) == key_.keyval;
  // While the key is held its modifiers no longer matter. A user may let go of Ctrl before Space;
  // if that release were not recognised, held_ would stay set and the next press would be taken
  // for a repeat.
  if (isKey && (held_ || modifiersOf(event.state) == key_.modifiers)) {
    if (released) {
      const bool wasHeld = held_;
      held_ = false;
      return wasHeld ? KeyMeaning::held : KeyMeaning::other;
    }
    if (held_) return KeyMeaning::held;
    held_ = true;
    return KeyMeaning::dictationKey;
  }
  if (!released && event.keyval == IBUS_KEY_Escape && modifiersOf(event.state) == 0) {
    return KeyMeaning::escape;
  }
  return KeyMeaning::other;
}

}  // namespace nelo::ibus
