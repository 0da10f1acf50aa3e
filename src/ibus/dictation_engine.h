#pragma once

#include <glib.h>

#include <chrono>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/dictation_run.h"
#include "host/engine_probe.h"
#include "ibus/dictation_key.h"
#include "ibus/input_context.h"
#include "ibus/placement.h"

namespace nelo::ibus {

// The name of a field whose input context IBus did not name. A text owed to it can never be
// told to have come back: it goes to the clipboard.
inline constexpr const char* kUnnamedField = "";

// How the input method runs its dictations.
struct EngineSetup {
  std::string enginePath;  // nelo-speech
  KeyChord dictationKey = defaultDictationKey();
  // The settings file's language (until one is chosen in the menu) and microphone.
  std::optional<std::string> language;
  std::optional<std::string> device;
  // How long the text of a dictation whose field lost the focus waits for that field to come
  // back before it goes to the clipboard.
  std::chrono::milliseconds fieldReturnWait = std::chrono::minutes(1);
  // How long a field that reports its text may take to send it once it has the focus again,
  // before the waiting text goes in without that check.
  std::chrono::milliseconds fieldTextWait = std::chrono::milliseconds(500);
  // Lines to show once, at the first dictation key: the settings that could not be used.
  std::vector<std::string> settingsProblems;
};

// The input method's logic: dictations started and stopped with the key, their transcript as
// pre-edit text, their final text put into the field they were said into and nowhere else. One
// for the process: IBus moves its engine object from field to field (or makes a new one), and
// what a dictation owes a field outlives both. Runs on the GLib main loop; every call comes from
// it.
class DictationEngine {
 public:
  DictationEngine(EngineSetup setup, Desktop& desktop);
  // Text still owed to a field goes to the clipboard.
  ~DictationEngine();
  DictationEngine(const DictationEngine&) = delete;
  DictationEngine& operator=(const DictationEngine&) = delete;

  // A field got the focus: `field` names its input context for as long as it lives (its D-Bus
  // object path; kUnnamedField when IBus did not name it), `client` the program ("fake" for
  // IBus's stand-in when no field has it).
  void focusIn(InputContext& context, const std::string& field, const std::string& client);
  void focusOut(const std::string& field);
  // The engine object that spoke for `context` is gone.
  void contextGone(InputContext& context);
  // What the focused field tells about itself.
  void setReportsText(bool reports);  // whether it reports the text around the cursor
  void setSecret(bool secret);        // a password or PIN field
  void setFieldText(FieldText text);

  // A key pressed or released in the focused field; true when it was the input method's.
  bool processKey(const KeyEvent& event);

  // The user chose a language in the menu; it is kept for the next dictations.
  void chooseLanguage(const std::string& tag);

  // The input method is going (IBus went away): every dictation is stopped and given a few
  // seconds for its final text, which, with any text still owed to a field, is kept where the
  // user finds it. Runs the main loop meanwhile.
  void shutDown();

  // How many dictations still have an engine process.
  size_t dictationsRunning() const { return runs_.size(); }

 private:
  struct Run;
  struct Owed;

  bool onDictationKey();
  void startDictation();
  void onChange(Run& run, host::Change change);
  void onEngineNote(std::string_view line);
  // Reaps the runs that have ended, oldest first, and delivers their text in that order.
  void settle();
  void deliver(const std::string& field, const std::string& text, const Spelling& spelling);
  void commitNow(const std::string& text, const Spelling& spelling);
  void takeBack();
  void owe(const std::string& field, const std::string& text, const Spelling& spelling);
  bool owes(const std::string& field) const;
  bool isOwedFieldBack() const;
  void payOwed();
  void giveUpOwed(std::string field);  // a copy: the texts it names go
  void showTranscript();
  void showRunStatus(const Run& run);
  void show(const std::string& status);
  bool focusedOn(const std::string& field) const { return focused_ && *focused_ == field; }
  // The newest dictation, while it has not ended and was not cancelled.
  Run* current();
  std::optional<FieldText> knownFieldText() const;
  std::string language() const;
  void startProbe();
  void onProbed();
  void endProbe();

  static gboolean onReadable(gint fd, GIOCondition condition, gpointer data);
  static gboolean onFieldReturnTimeout(gpointer data);
  static gboolean onFieldTextTimeout(gpointer data);
  static gboolean onProbeDone(gint fd, GIOCondition condition, gpointer data);

  EngineSetup setup_;
  Desktop& desktop_;
  KeyReader keys_;

  // The field with the focus, and what it reported since it got it.
  InputContext* context_ = nullptr;
  std::optional<std::string> focused_;
  bool reportsText_ = false;
  bool secret_ = false;
  std::optional<FieldText> fieldText_;
  // The text of each field when it lost the focus, for the fields that are owed a text.
  std::map<std::string, std::optional<FieldText>> textAtLoss_;

  std::list<std::unique_ptr<Run>> runs_;  // oldest first; only the newest may still listen
  std::deque<std::unique_ptr<Owed>> owed_;
  guint fieldTextTimer_ =
      0;  // runs while a field owed a text is back and has not said what it holds
  bool sameFieldBack_ = false;  // it has, and it is the field the texts are owed to

  // The last dictation put into a field, for "scratch that".
  struct Committed {
    std::string field;
    std::string text;
  };
  std::optional<Committed> lastCommitted_;

  std::vector<std::string> languages_;
  std::optional<std::string> chosenLanguage_;
  bool probeStarted_ = false;
  std::thread probe_;
  int probeDone_[2] = {-1, -1};  // the probe thread writes a byte when it is done
  guint probeWatch_ = 0;
  Mutex probeLock_;
  std::optional<host::ProbeOutcome> probed_ GUARDED_BY(probeLock_);
  bool problemsShown_ = false;
};

// A key chord as a user reads it: "Ctrl+Shift+Space".
std::string describe(const KeyChord& chord);

}  // namespace nelo::ibus
