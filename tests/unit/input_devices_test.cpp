/*
 * Runs device listing, default lookup and device selection against simulated hardware described by
 * JSON scenarios. A test builds a Machine from a scenario, calls the function through the hardware
 * interface, and compares a flattened list, an id, or the sample rate the engine ends up with. The
 * selection tests also capture standard error, because a refused device is reported there as text
 * while the program carries on with the device it had.
 */
#include "audio/input_devices.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "captured_output.h"
#include "platform/sim/sim_audio.h"

namespace nelo {
namespace {

using sim::Json;

// The simulator's device queries, answering from a scenario's "devices" and "hardware".
struct Machine {
  // Members are initialised in the order they are declared, and each of catalogue and hardware is
  // built from the one before it, so scenario must stay first and hardware after catalogue.
  explicit Machine(Json doc) : scenario{std::move(doc)}, catalogue(scenario), hardware(catalogue) {}
  sim::Scenario scenario;
  sim::Journal journal;
  sim::SimDeviceCatalogue catalogue;
  sim::SimAudioHardware hardware;
};

// Gives "id:uid:name " for each device, so expected strings end in a space and an empty list gives
// "". Order and duplicates both show in the text.
std::string describe(const std::vector<InputDevice>& devices) {
  std::string text;
  for (const auto& d : devices) text += std::to_string(d.id) + ":" + d.uid + ":" + d.name + " ";
  return text;
}

TEST(InputDevices, ListsOnlyUsableDevicesInPlatformOrder) {
  struct Case {
    const char* what;
    Json doc;
    std::string listed;
  };
  // A failing query counts as no answer, not as a reason to drop the device, except where the
  // answer is essential. Device 2 has its hidden flag set but the query fails, so it is listed; a
  // failing name falls back to the uid; a failing uid or stream query removes the device. If the
  // device list itself or its size cannot be read, the result is empty.
  const std::vector<Case> cases = {
      {"microphone and speakers",
       {{"devices",
         {{{"id", 5}, {"uid", "spk"}, {"inputStreams", false}},
          {{"id", 3}, {"uid", "mic"}, {"name", "Mic"}}}}},
       "3:mic:Mic "},
      {"hidden flag 1 hides; a failed flag query or another value does not",
       {{"devices",
         {{{"id", 1}, {"uid", "a"}, {"name", "A"}, {"hidden", 1}},
          {{"id", 2}, {"uid", "b"}, {"name", "B"}, {"hidden", 1}, {"failing", {"hidden"}}},
          {{"id", 4}, {"uid", "c"}, {"name", "C"}, {"hidden", 2}}}}},
       "2:b:B 4:c:C "},
      {"no name: the uid stands in; no uid: never listed",
       {{"devices",
         {{{"id", 1}, {"uid", "a"}, {"name", nullptr}},
          {{"id", 2}, {"uid", "b"}, {"failing", {"name"}}},
          {{"id", 3}, {"uid", nullptr}, {"name", "No UID"}},
          {{"id", 4}, {"name", "X"}, {"failing", {"uid"}}}}}},
       "1:a:a 2:b:b "},
      {"stream query failing drops the device",
       {{"devices", {{{"id", 1}, {"uid", "a"}, {"name", "A"}, {"failing", {"streams"}}}}}},
       ""},
      {"duplicates are kept, order is the platform's",
       {{"devices",
         {{{"id", 9}, {"uid", "z"}, {"name", "Z"}}, {{"id", 2}, {"uid", "z"}, {"name", "Z"}}}}},
       "9:z:Z 2:z:Z "},
      {"unfilled slots name no device",
       {{"devices", {{{"id", 7}, {"uid", "a"}, {"name", "A"}}}}, {"hardware", {{"extraSlots", 3}}}},
       "7:a:A "},
      {"no devices at all", {{"devices", Json::array()}}, ""},
      {"device list size fails",
       {{"devices", {{{"id", 1}, {"uid", "a"}}}}, {"hardware", {{"failing", {"deviceListSize"}}}}},
       ""},
      {"device list fails",
       {{"devices", {{{"id", 1}, {"uid", "a"}}}}, {"hardware", {{"failing", {"deviceList"}}}}},
       ""},
  };
  for (const auto& c : cases) {
    Machine machine(c.doc);
    EXPECT_EQ(describe(inputDevices(machine.hardware)), c.listed) << c.what;
  }
}

TEST(DefaultInputDeviceID, IsNoneWhenUnsetZeroOrFailing) {
  const Json device = {{"devices", {{{"id", 4}, {"uid", "a"}}}}};
  // All four start from the same single device. The failing one also has a valid default of 4, so
  // an empty result can only come from the failed query.
  Json set = device, unset = device, zero = device, failing = device;
  set["defaultDevice"] = 4;
  zero["defaultDevice"] = 0;
  failing["defaultDevice"] = 4;
  failing["hardware"] = {{"failing", {"defaultDevice"}}};
  struct Case {
    Json doc;
    std::optional<AudioObjectID> id;
  };
  for (const auto& c : {Case{set, 4u}, Case{unset, std::nullopt}, Case{zero, std::nullopt},
                        Case{failing, std::nullopt}}) {
    Machine machine(c.doc);
    EXPECT_EQ(defaultInputDeviceID(machine.hardware), c.id) << c.doc.dump();
  }
}

TEST(SelectInputDevice, PointsTheEngineAtTheFirstListedMatch) {
  struct Case {
    const char* what;
    std::optional<std::string> uid;
    int selectStatus;
    double expectedRate;  // the engine's input format afterwards tells which device it uses
    std::string standardError;
  };
  // Every device has a rate of its own, so the rate names the device: 44100 is the first "usb",
  // 32000 the second, and 8000 would mean that a hidden device had been chosen.
  const Json doc = {
      {"devices",
       {{{"id", 1}, {"uid", "default"}, {"format", {{"sampleRate", 48000}}}},
        {{"id", 2}, {"uid", "hidden"}, {"hidden", 1}, {"format", {{"sampleRate", 8000}}}},
        {{"id", 3}, {"uid", "usb"}, {"format", {{"sampleRate", 44100}}}},
        {{"id", 4}, {"uid", "usb"}, {"format", {{"sampleRate", 32000}}}}}},
      {"defaultDevice", 1}};
  // A uid that is missing, empty, unknown or hidden leaves the default device in use without a
  // message. Only a refusal by the engine is reported, with its status as a plain signed decimal.
  const std::vector<Case> cases = {
      {"no uid", std::nullopt, 0, 48000, ""},
      {"empty uid", "", 0, 48000, ""},
      {"unknown uid", "nothing", 0, 48000, ""},
      {"hidden device", "hidden", 0, 48000, ""},
      {"first of two matches", "usb", 0, 44100, ""},
      {"refused", "usb", -10851, 48000, "could not select input device usb: -10851\n"},
      {"refused, positive status", "usb", 560227702, 48000,
       "could not select input device usb: 560227702\n"},
  };
  for (const auto& c : cases) {
    Json scenario = doc;
    // The status goes into a copy of the document before the machine and engine are built from it,
    // so no case affects the next.
    scenario["engine"] = {{"selectStatus", c.selectStatus}};
    Machine machine(scenario);
    sim::SimAudioEngine engine(machine.scenario, machine.catalogue, machine.journal);
    test::CapturedOutput err(STDERR_FILENO);
    test::CapturedOutput out(STDOUT_FILENO);
    selectInputDevice(machine.hardware, engine, c.uid);
    EXPECT_EQ(engine.inputNode().outputFormat(0).sampleRate, c.expectedRate) << c.what;
    EXPECT_EQ(err.take(), c.standardError) << c.what;
    // Standard output carries the events for the host, so even a refusal must print nothing there.
    EXPECT_EQ(out.take(), "") << c.what;
  }
}

TEST(SelectInputDevice, DoesNothingWithoutAnAudioUnit) {
  // Two signs would give away an attempt to select "b": its rate of 8000, or an error message
  // caused by the status of -1. The test expects neither.
  Machine machine(
      {{"devices",
        {{{"id", 1}, {"uid", "a"}}, {{"id", 2}, {"uid", "b"}, {"format", {{"sampleRate", 8000}}}}}},
       {"defaultDevice", 1},
       {"engine", {{"audioUnit", false}, {"selectStatus", -1}}}});
  sim::SimAudioEngine engine(machine.scenario, machine.catalogue, machine.journal);
  test::CapturedOutput err(STDERR_FILENO);
  selectInputDevice(machine.hardware, engine, "b");
  EXPECT_EQ(engine.inputNode().outputFormat(0).sampleRate, 48000);
  EXPECT_EQ(err.take(), "");
}

}  // namespace
}  // namespace nelo
