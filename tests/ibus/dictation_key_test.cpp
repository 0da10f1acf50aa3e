// The dictation key as the user writes it, and as key events tell it.
#include <gtest/gtest.h>
#include <ibus.h>

#include "ibus/dictation_key.h"

namespace nelo::ibus {
namespace {

TEST(DictationKey, ReadsTheChordsAUserWrites) {
  const std::vector<std::pair<std::string, std::optional<KeyChord>>> cases = {
      {"Ctrl+Shift+Space", KeyChord{IBUS_KEY_space, kControl | kShift}},
      {"control+shift+space", KeyChord{IBUS_KEY_space, kControl | kShift}},
      {" Super + F9 ", KeyChord{IBUS_KEY_F9, kSuper}},
      {"Alt+d", KeyChord{IBUS_KEY_d, kAlt}},
      {"Ctrl+Shift+A", KeyChord{IBUS_KEY_a, kControl | kShift}},
      {"Ctrl++", KeyChord{IBUS_KEY_plus, kControl}},
      {"Pause", KeyChord{IBUS_KEY_Pause, 0}},
      {"escape", KeyChord{IBUS_KEY_Escape, 0}},
      {"", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"Hyper+x", std::nullopt},
      {"Ctrl+Nokey", std::nullopt},
      {"Ctrl+a+b", std::nullopt},
  };
  for (const auto& [text, chord] : cases) EXPECT_EQ(parseKeyChord(text), chord) << text;
}

TEST(DictationKey, APressCountsOnceHoweverLongTheKeyIsHeld) {
  KeyReader keys(defaultDictationKey());
  const guint chord = IBUS_CONTROL_MASK | IBUS_SHIFT_MASK;
  const std::vector<std::pair<KeyEvent, KeyMeaning>> steps = {
      {{IBUS_KEY_space, 0}, KeyMeaning::other},
      {{IBUS_KEY_space, IBUS_SHIFT_MASK}, KeyMeaning::other},
      {{IBUS_KEY_space, chord}, KeyMeaning::dictationKey},
      {{IBUS_KEY_space, chord}, KeyMeaning::held},  // the key repeating
      // Released after the modifiers: still the key's own release.
      {{IBUS_KEY_space, IBUS_RELEASE_MASK}, KeyMeaning::held},
      {{IBUS_KEY_space, chord | IBUS_LOCK_MASK | IBUS_MOD2_MASK}, KeyMeaning::dictationKey},
      {{IBUS_KEY_space, chord | IBUS_RELEASE_MASK}, KeyMeaning::held},
      // A release whose press we never saw is the application's.
      {{IBUS_KEY_space, chord | IBUS_RELEASE_MASK}, KeyMeaning::other},
      {{IBUS_KEY_Escape, 0}, KeyMeaning::escape},
      {{IBUS_KEY_Escape, IBUS_RELEASE_MASK}, KeyMeaning::other},
      {{IBUS_KEY_Escape, IBUS_SHIFT_MASK}, KeyMeaning::other},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(keys.read(steps[i].first), steps[i].second) << "step " << i;
  }
}

TEST(DictationKey, ALetterChordIgnoresTheShiftedKeysym) {
  KeyReader keys(*parseKeyChord("Super+Shift+d"));
  // With Shift held, the key event carries the capital letter's keysym; X servers tell Super as
  // Mod4 alone.
  EXPECT_EQ(keys.read({IBUS_KEY_D, IBUS_SHIFT_MASK | IBUS_MOD4_MASK}), KeyMeaning::dictationKey);
  EXPECT_EQ(keys.read({IBUS_KEY_d, IBUS_SUPER_MASK}), KeyMeaning::held);
}

}  // namespace
}  // namespace nelo::ibus
