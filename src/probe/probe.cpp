/*
 * Builds one report from the platform's answers: microphone permission and input devices first,
 * then speech support from whichever of the two speech interfaces the system version selects. Both
 * branches fill the same keys, so a reader of the report needs no separate handling for them.
 */
#include "probe/probe.h"

#include "audio/input_devices.h"
#include "base/bcp47.h"
#include "session/permission_names.h"

namespace nelo {

namespace {

Event tags(const std::vector<Locale>& locales) {
  Event list = Event::array();
  for (const auto& locale : locales) list.push_back(bcp47(locale));
  return list;
}

}  // namespace

Event runProbe(Platform& platform) {
  Event report = {{"type", "availability"}};
  report["mic"] = permissionName(platform.microphonePermission().authorizationStatus());

  AudioHardware& hardware = platform.audioHardware();
  const auto defaultID = defaultInputDeviceID(hardware);
  Event devices = Event::array();
  for (const auto& device : inputDevices(hardware)) {
    devices.push_back(
        {{"uid", device.uid}, {"name", device.name}, {"isDefault", defaultID == device.id}});
  }
  report["inputDevices"] = std::move(devices);

  if (platform.operatingSystemVersion().isAtLeast26()) {
    report["engine"] = "analyzer";
    // A fixed value: this branch asks the platform for no speech authorisation status.
    report["speech"] = "granted";
    SpeechTranscription& transcription = platform.speechTranscription();
    report["supportedLocales"] = tags(transcription.supportedLocales());
    report["installedLocales"] = tags(transcription.installedLocales());
  } else {
    SpeechRecognition& recognition = platform.speechRecognition();
    report["engine"] = "legacy";
    report["speech"] = speechPermissionName(recognition.authorizationStatus());
    const auto supported = recognition.supportedLocales();
    // This interface lists no installed languages, so they are derived: a language counts when a
    // recogniser can be made for it and works on the device. If one of three languages yields
    // null, at most two are listed.
    std::vector<Locale> installed;
    for (const auto& candidate : supported) {
      const auto recognizer = recognition.makeRecognizer(candidate);
      if (recognizer && recognizer->supportsOnDeviceRecognition()) installed.push_back(candidate);
    }
    report["supportedLocales"] = tags(supported);
    report["installedLocales"] = tags(installed);
  }
  return report;
}

}  // namespace nelo
