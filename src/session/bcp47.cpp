#include "session/bcp47.h"

#include <unicode/uloc.h>

#include <array>
#include <string_view>
#include <utility>

namespace nelo {

namespace {

// POSIX modifiers that name a script; every other modifier ("euro" and the like) says nothing
// about the language and is dropped.
std::string scriptOfModifier(std::string_view modifier) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> scripts{{
      {"latin", "Latn"},
      {"cyrillic", "Cyrl"},
      {"devanagari", "Deva"},
      {"arabic", "Arab"},
  }};
  for (const auto& [name, script] : scripts) {
    if (modifier == name) return std::string(script);
  }
  return {};
}

// The ICU locale ID for a POSIX name or a language tag, or empty when it names no language.
std::string icuLocaleId(const std::string& name) {
  std::array<char, ULOC_FULLNAME_CAPACITY> id{};
  UErrorCode status = U_ZERO_ERROR;
  if (name.find('-') != std::string::npos) {
    int32_t parsed = 0;
    uloc_forLanguageTag(name.c_str(), id.data(), int32_t(id.size()), &parsed, &status);
    if (U_FAILURE(status) || parsed != int32_t(name.size())) return {};
  } else {
    uloc_canonicalize(name.c_str(), id.data(), int32_t(id.size()), &status);
    if (U_FAILURE(status)) return {};
  }
  return id.data();
}

std::string subtag(const std::string& id,
                   int32_t (*get)(const char*, char*, int32_t, UErrorCode*)) {
  std::array<char, ULOC_FULLNAME_CAPACITY> part{};
  UErrorCode status = U_ZERO_ERROR;
  get(id.c_str(), part.data(), int32_t(part.size()), &status);
  return U_SUCCESS(status) ? std::string(part.data()) : std::string();
}

}  // namespace

std::string bcp47(const Locale& locale) {
  const std::string& typed = locale.identifier;

  // A POSIX name is language[_territory][.codeset][@modifier].
  std::string name = typed;
  std::string modifier;
  if (auto at = name.find('@'); at != std::string::npos) {
    modifier = name.substr(at + 1);
    name.resize(at);
  }
  if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  if (name == "C" || name == "POSIX") return "en-US";

  std::string id = icuLocaleId(name);
  const std::string language = subtag(id, uloc_getLanguage);
  if (language.empty()) return typed;
  if (const std::string script = scriptOfModifier(modifier); !script.empty()) {
    std::string rebuilt = language + "_" + script;
    if (const std::string country = subtag(id, uloc_getCountry); !country.empty()) {
      rebuilt += "_" + country;
    }
    id = rebuilt;
  }

  std::array<char, ULOC_FULLNAME_CAPACITY> tag{};
  UErrorCode status = U_ZERO_ERROR;
  uloc_toLanguageTag(id.c_str(), tag.data(), int32_t(tag.size()), /*strict=*/1, &status);
  if (U_FAILURE(status)) return typed;
  return tag.data();
}

}  // namespace nelo
