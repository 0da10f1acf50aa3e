#include "base/bcp47.h"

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

using IdBuffer = std::array<char, ULOC_FULLNAME_CAPACITY>;

// The text an ICU call wrote, or none when it failed or did not fit. A result that exactly fills
// the buffer comes with U_STRING_NOT_TERMINATED_WARNING and no terminating NUL: that is not a
// result either, however successful the status looks.
std::optional<std::string> written(const IdBuffer& buffer, int32_t length, UErrorCode status) {
  if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
  if (length < 0 || size_t(length) >= buffer.size()) return std::nullopt;
  return std::string(buffer.data(), size_t(length));
}

// The ICU locale ID for a POSIX name or a language tag, or none when it names no language.
std::optional<std::string> icuLocaleId(const std::string& name) {
  IdBuffer id{};
  UErrorCode status = U_ZERO_ERROR;
  if (name.find('-') != std::string::npos) {
    int32_t parsed = 0;
    const int32_t length =
        uloc_forLanguageTag(name.c_str(), id.data(), int32_t(id.size()), &parsed, &status);
    if (parsed != int32_t(name.size())) return std::nullopt;
    return written(id, length, status);
  }
  const int32_t length = uloc_canonicalize(name.c_str(), id.data(), int32_t(id.size()), &status);
  return written(id, length, status);
}

std::string subtag(const std::string& id,
                   int32_t (*get)(const char*, char*, int32_t, UErrorCode*)) {
  IdBuffer part{};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = get(id.c_str(), part.data(), int32_t(part.size()), &status);
  return written(part, length, status).value_or(std::string());
}

// One reading of the text as a language: the tag ICU renders for it, or none.
std::optional<std::string> renderedOnce(const std::string& typed) {
  // ICU reads C strings, so a NUL byte would hide the rest of the text from it.
  if (typed.size() > kLongestLocaleName || typed.find('\0') != std::string::npos) {
    return std::nullopt;
  }

  // A POSIX name is language[_territory][.codeset][@modifier].
  std::string name = typed;
  std::string modifier;
  if (auto at = name.find('@'); at != std::string::npos) {
    modifier = name.substr(at + 1);
    name.resize(at);
  }
  if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  if (name == "C" || name == "POSIX") return "en-US";

  std::optional<std::string> id = icuLocaleId(name);
  if (!id) return std::nullopt;
  const std::string language = subtag(*id, uloc_getLanguage);
  if (language.empty()) return std::nullopt;
  if (const std::string script = scriptOfModifier(modifier); !script.empty()) {
    std::string rebuilt = language + "_" + script;
    if (const std::string country = subtag(*id, uloc_getCountry); !country.empty()) {
      rebuilt += "_" + country;
    }
    id = rebuilt;
  }

  IdBuffer tag{};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      uloc_toLanguageTag(id->c_str(), tag.data(), int32_t(tag.size()), /*strict=*/1, &status);
  return written(tag, length, status);
}

}  // namespace

std::optional<std::string> parsedBcp47(const Locale& locale) {
  // ICU may canonicalise a tag it has just rendered once more when it reads it back: from
  // "zh_GUOYUh_GUOYU" it renders "zh-guoyu-guoyuh", and reads that as "cmn-guoyuh" (the legacy
  // "zh-guoyu" is Mandarin). The tag given is the one that reads back as itself, so that every
  // place that takes a tag (the model catalogue, folder names) names the same language with it.
  std::optional<std::string> tag = renderedOnce(locale.identifier);
  for (int round = 0; tag && round < 4; ++round) {
    std::optional<std::string> again = renderedOnce(*tag);
    if (again == tag) return tag;
    tag = std::move(again);
  }
  return std::nullopt;
}

std::string bcp47(const Locale& locale) {
  return parsedBcp47(locale).value_or(locale.identifier);
}

}  // namespace nelo
