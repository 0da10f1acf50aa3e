#include "ibus/dictation_engine.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <ibus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "host/user_language.h"
#include "ibus/input_settings.h"
#include "ibus/unplaced_text.h"
#include "text/writing_rules.h"

namespace nelo::ibus {

namespace {

using host::Change;
using host::Dictation;
using host::Phase;

constexpr int kMeterCells = 8;

std::string meter(double level) {
  const int filled = int(std::lround(std::clamp(level, 0.0, 1.0) * kMeterCells));
  std::string cells;
  for (int i = 0; i < kMeterCells; ++i) cells += i < filled ? "\u25ae" : "\u25af";
  return cells;
}

// An error as the person dictating reads it, with what to do about it.
std::string errorWords(const Dictation& dictation) {
  if (dictation.errorCode == "mic_denied") {
    return "the audio server refused the microphone: check its access rules";
  }
  if (dictation.errorCode == "locale_unsupported") {
    return dictation.errorMessage + ": choose an installed language in the input method's menu";
  }
  if (dictation.lacksInputDevice()) {
    return "no microphone: connect one (or start the audio server)";
  }
  return dictation.errorMessage.empty() ? dictation.errorCode : dictation.errorMessage;
}

}  // namespace

struct DictationEngine::Run {
  Run(DictationEngine& owner, host::DictationRun started, std::string saidInto, Spelling rules)
      : engine(owner),
        run(std::move(started)),
        field(std::move(saidInto)),
        spelling(std::move(rules)),
        outputFd(run.output()),
        errorsFd(run.errors()) {}
  ~Run() {
    for (guint watch : {outputWatch, errorsWatch}) {
      if (watch != 0) g_source_remove(watch);
    }
  }

  DictationEngine& engine;
  host::DictationRun run;
  std::string field;  // the field it was said into, the only one its text may go to
  Spelling spelling;
  const int outputFd;
  const int errorsFd;
  guint outputWatch = 0;
  guint errorsWatch = 0;
  bool cancelled = false;  // by the user: nothing of it reaches the field
  bool settled = false;    // its outcome has been delivered
};

struct DictationEngine::Owed {
  Owed(DictationEngine& owner, std::string owedTo, std::string words, Spelling rules)
      : engine(owner),
        field(std::move(owedTo)),
        text(std::move(words)),
        spelling(std::move(rules)) {}
  ~Owed() {
    if (timer != 0) g_source_remove(timer);
  }

  DictationEngine& engine;
  std::string field;
  std::string text;
  Spelling spelling;
  guint timer = 0;
};

std::string describe(const KeyChord& chord) {
  std::string text;
  if (chord.modifiers & kControl) text += "Ctrl+";
  if (chord.modifiers & kShift) text += "Shift+";
  if (chord.modifiers & kAlt) text += "Alt+";
  if (chord.modifiers & kSuper) text += "Super+";
  const gchar* name = ibus_keyval_name(chord.keyval);
  std::string key = name != nullptr ? name : "?";
  if (!key.empty() && key[0] >= 'a' && key[0] <= 'z') key[0] = char(key[0] - 'a' + 'A');
  return text + key;
}

DictationEngine::DictationEngine(EngineSetup setup, Desktop& desktop)
    : setup_(std::move(setup)),
      desktop_(desktop),
      keys_(setup_.dictationKey),
      chosenLanguage_(rememberedLanguage()) {}

DictationEngine::~DictationEngine() {
  endProbe();
  if (fieldTextTimer_ != 0) g_source_remove(fieldTextTimer_);
  // No field can take them any more: they are kept where the user finds them.
  while (!owed_.empty()) {
    keepUnplaced(owed_.front()->text, desktop_);
    owed_.pop_front();
  }
  runs_.clear();
}

void DictationEngine::focusIn(InputContext& context, const std::string& field,
                              const std::string& client) {
  context_ = &context;
  // The field's text stays what was last reported: IBus does not pass on a report that repeats
  // the one before it, whichever field made that one.
  secret_ = false;
  // IBus's stand-in while no field has the focus takes no text.
  if (client == "fake") {
    focused_.reset();
    return;
  }
  focused_ = field;
  context.showLanguages(languages_, chosenLanguage_);
  if (!probeStarted_) startProbe();
  sameFieldBack_ = false;
  if (owes(field)) {
    // The text goes in once the field's own text shows it is the field it was said into.
    if (fieldTextTimer_ != 0) g_source_remove(fieldTextTimer_);
    fieldTextTimer_ = g_timeout_add(guint(setup_.fieldTextWait.count()), onFieldTextTimeout, this);
  }
}

void DictationEngine::shutDown() {
  focused_.reset();
  context_ = nullptr;
  for (auto& run : runs_) {
    if (!run->cancelled) run->run.stop();
  }
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!runs_.empty() && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
}

void DictationEngine::focusOut(const std::string& field) {
  // An unnamed field loses the focus however the loss is told.
  if (!focused_ || (*focused_ != field && *focused_ != kUnnamedField)) return;
  const std::string lost = *focused_;
  if (Run* run = current(); run != nullptr && run->field == lost) {
    run->run.stop();  // its text waits for the field to come back
  }
  textAtLoss_[lost] = knownFieldText();
  focused_.reset();
  context_ = nullptr;
  if (fieldTextTimer_ != 0) g_source_remove(fieldTextTimer_);
  fieldTextTimer_ = 0;
}

void DictationEngine::contextGone(InputContext& context) {
  if (context_ != &context) return;
  if (focused_) focusOut(*focused_);
  context_ = nullptr;
}

void DictationEngine::setReportsText(bool reports) {
  reportsText_ = reports;
}

void DictationEngine::setSecret(bool secret) {
  secret_ = secret;
  // A dictation never runs on into a field that turned secret.
  if (Run* run = current(); secret && run != nullptr && focusedOn(run->field)) {
    run->cancelled = true;
    run->run.cancel();
    if (context_) context_->hidePreedit();
  }
}

void DictationEngine::setFieldText(FieldText text) {
  fieldText_ = std::move(text);
  if (!focused_ || !owes(*focused_)) return;
  if (fieldTextTimer_ != 0) {
    g_source_remove(fieldTextTimer_);
    fieldTextTimer_ = 0;
    sameFieldBack_ = isOwedFieldBack();
  }
  // A field that comes back with its text selected (as a field reached with Tab does) would
  // have the dictation replace it: the text waits until the cursor is placed.
  if (sameFieldBack_ && !fieldText_->hasSelection) payOwed();
}

bool DictationEngine::isOwedFieldBack() const {
  // It is the field the texts are owed to if it still holds what it held when it lost the focus
  // (wherever the cursor is now); otherwise the same input context serves another field, and
  // they wait for the next return. A field that does not report its text is taken at its word.
  const auto lost = textAtLoss_.find(*focused_);
  if (!reportsText_ || lost == textAtLoss_.end() || !lost->second) return true;
  return fieldText_ &&
         lost->second->before + lost->second->after == fieldText_->before + fieldText_->after;
}

bool DictationEngine::processKey(const KeyEvent& event) {
  const KeyMeaning meaning = keys_.read(event);
  if (!focused_ || context_ == nullptr) return meaning == KeyMeaning::held;
  switch (meaning) {
    case KeyMeaning::held:
      return true;
    case KeyMeaning::dictationKey:
      return onDictationKey();
    case KeyMeaning::escape:
      if (Run* run = current(); run != nullptr && focusedOn(run->field)) {
        run->cancelled = true;
        run->run.cancel();
        context_->hidePreedit();
        context_->hideStatus();
        return true;
      }
      return false;
    case KeyMeaning::other:
      return false;
  }
  return false;
}

bool DictationEngine::onDictationKey() {
  if (!problemsShown_ && !setup_.settingsProblems.empty()) {
    problemsShown_ = true;
    std::string lines;
    for (const auto& problem : setup_.settingsProblems) lines += problem + "\n";
    desktop_.notify("Nelo dictation: a setting was not used", lines);
  }
  if (secret_) {
    show("no dictation into password fields");
    return true;
  }
  Run* run = current();
  if (run != nullptr && !run->run.toldToEnd()) {
    run->run.stop();
    showRunStatus(*run);
    return true;
  }
  startDictation();
  return true;
}

void DictationEngine::startDictation() {
  const std::string tag = language();
  std::vector<std::string> problems;
  auto phrases = readPhrases(&problems);
  for (const auto& problem : problems) g_printerr("ibus-engine-nelo: %s\n", problem.c_str());
  std::vector<std::string> args = {"--locale", tag};
  if (setup_.device) args.insert(args.end(), {"--device", *setup_.device});
  auto started = host::DictationRun::start(setup_.enginePath, args, phrases);
  if (auto* reason = std::get_if<std::string>(&started)) {
    show("cannot start " + setup_.enginePath + ": " + *reason);
    return;
  }
  Spelling spelling{writingRulesFor(tag), std::move(phrases)};
  auto run = std::make_unique<Run>(*this, std::move(std::get<host::DictationRun>(started)),
                                   *focused_, std::move(spelling));
  const auto condition = GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR);
  run->outputWatch = g_unix_fd_add(run->outputFd, condition, onReadable, run.get());
  run->errorsWatch = g_unix_fd_add(run->errorsFd, condition, onReadable, run.get());
  showRunStatus(*run);
  runs_.push_back(std::move(run));
}

gboolean DictationEngine::onReadable(gint fd, GIOCondition, gpointer data) {
  auto& run = *static_cast<Run*>(data);
  DictationEngine& engine = run.engine;
  bool open = true;
  if (fd == run.outputFd) {
    run.run.readOutput([&](Change change) { engine.onChange(run, change); });
    open = run.run.output() >= 0;
    if (!open) run.outputWatch = 0;
  } else {
    run.run.readErrors([&](std::string_view line) { engine.onEngineNote(line); });
    open = run.run.errors() >= 0;
    if (!open) run.errorsWatch = 0;
  }
  // Delivers what has ended and may free this run (only once both its outputs have ended):
  // nothing of it is touched after this.
  engine.settle();
  return open ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void DictationEngine::onChange(Run& run, Change change) {
  if (run.cancelled) return;
  const Dictation& dictation = run.run.dictation();
  if (dictation.phase == Phase::failed) {
    if (focusedOn(run.field) && context_ != nullptr) {
      context_->hidePreedit();
      show(errorWords(dictation));
    }
    // Perhaps the language is gone, or a new one came: the menu is asked again.
    if (dictation.errorCode == "locale_unsupported") probeStarted_ = false;
    return;
  }
  if (&run != current() || !focusedOn(run.field)) return;
  if (change == Change::transcript) showTranscript();
  if (change == Change::phase || change == Change::level || change == Change::progress) {
    showRunStatus(run);
  }
}

void DictationEngine::onEngineNote(std::string_view line) {
  g_printerr("nelo-speech: %.*s\n", int(line.size()), line.data());
}

void DictationEngine::settle() {
  // The texts go in the order they were said: an older dictation still finishing holds back
  // the newer ones.
  for (auto& run : runs_) {
    const Dictation& dictation = run->run.dictation();
    const bool over = dictation.ended() || run->cancelled || run->run.output() < 0;
    if (!over) break;
    if (run->settled) continue;
    run->settled = true;
    if (run->cancelled) continue;
    if (dictation.phase == Phase::finished) {
      deliver(run->field, dictation.transcript, run->spelling);
    } else if (!dictation.ended() && focusedOn(run->field) && context_ != nullptr) {
      context_->hidePreedit();
      show("the engine stopped without a result");
    }
  }
  // Runs whose outcome is delivered and whose engine has closed both outputs are reaped.
  for (auto it = runs_.begin(); it != runs_.end();) {
    Run& run = **it;
    if (run.settled && !run.run.running()) {
      run.run.finish();
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
}

void DictationEngine::deliver(const std::string& field, const std::string& text,
                              const Spelling& spelling) {
  const bool owedBefore = owes(field);
  if (isScratchThat(text)) {
    // A text the field has not had yet is simply never put in.
    if (owedBefore) {
      for (auto it = owed_.rbegin(); it != owed_.rend(); ++it) {
        if ((*it)->field == field) {
          owed_.erase(std::next(it).base());
          break;
        }
      }
      return;
    }
    if (focusedOn(field)) takeBack();
    return;
  }
  if (text.empty()) {
    if (focusedOn(field) && context_ != nullptr && current() == nullptr) {
      context_->hidePreedit();
      show("nothing was heard");
    }
    return;
  }
  if (focusedOn(field) && !owedBefore && fieldTextTimer_ == 0) return commitNow(text, spelling);
  owe(field, text, spelling);
}

void DictationEngine::commitNow(const std::string& text, const Spelling& spelling) {
  const std::string placed = placeDictation(text, knownFieldText(), spelling);
  if (current() == nullptr) context_->hidePreedit();
  context_->commit(placed);
  lastCommitted_ = Committed{*focused_, placed};
  // Until the field reports its text again, it holds what it held and the dictation.
  if (fieldText_) fieldText_->before += placed;
  if (Run* run = current(); run != nullptr) {
    showTranscript();
    showRunStatus(*run);
  } else {
    context_->hideStatus();
  }
}

void DictationEngine::takeBack() {
  const auto length = lastCommitted_ && lastCommitted_->field == *focused_
                          ? scratchLength(knownFieldText(), lastCommitted_->text)
                          : std::nullopt;
  if (!length) {
    if (current() == nullptr) context_->hidePreedit();
    show(reportsText_ ? "nothing to take back: the last dictation is no longer just before the "
                        "cursor"
                      : "this field cannot take back text");
    return;
  }
  if (current() == nullptr) context_->hidePreedit();
  context_->deleteBeforeCursor(*length);
  if (fieldText_)
    fieldText_->before.resize(fieldText_->before.size() - lastCommitted_->text.size());
  lastCommitted_.reset();
  context_->hideStatus();
}

void DictationEngine::owe(const std::string& field, const std::string& text,
                          const Spelling& spelling) {
  auto owed = std::make_unique<Owed>(*this, field, text, spelling);
  owed->timer =
      g_timeout_add(guint(setup_.fieldReturnWait.count()), onFieldReturnTimeout, owed.get());
  owed_.push_back(std::move(owed));
}

void DictationEngine::payOwed() {
  if (!focused_ || context_ == nullptr) return;
  const std::string field = *focused_;
  for (auto it = owed_.begin(); it != owed_.end();) {
    if ((*it)->field != field) {
      ++it;
      continue;
    }
    const auto owed = std::move(*it);
    it = owed_.erase(it);
    commitNow(owed->text, owed->spelling);
  }
  textAtLoss_.erase(field);
}

gboolean DictationEngine::onFieldReturnTimeout(gpointer data) {
  auto* owed = static_cast<Owed*>(data);
  owed->timer = 0;
  owed->engine.giveUpOwed(owed->field);
  return G_SOURCE_REMOVE;
}

void DictationEngine::giveUpOwed(std::string field) {
  // The oldest text owed to the field has waited longest: it, and any owed to the same field
  // after it, which must not go in without it.
  std::string text;
  for (auto it = owed_.begin(); it != owed_.end();) {
    if ((*it)->field == field) {
      text += (text.empty() ? "" : " ") + (*it)->text;
      it = owed_.erase(it);
    } else {
      ++it;
    }
  }
  textAtLoss_.erase(field);
  if (text.empty()) return;
  if (desktop_.toClipboard(text)) {
    desktop_.notify("Your dictation is on the clipboard",
                    "The field you dictated into did not come back within a minute, so the "
                    "text is on the clipboard: paste it where you want it.\n\n" +
                        text);
    show("your last dictation is on the clipboard: its field did not come back");
  } else {
    keepUnplaced(text, desktop_);
  }
}

gboolean DictationEngine::onFieldTextTimeout(gpointer data) {
  auto& engine = *static_cast<DictationEngine*>(data);
  engine.fieldTextTimer_ = 0;
  // No new report: the field holds what was last reported (IBus passes on no repeat).
  engine.sameFieldBack_ = engine.isOwedFieldBack();
  const auto& text = engine.knownFieldText();
  if (engine.sameFieldBack_ && !(text && text->hasSelection)) engine.payOwed();
  return G_SOURCE_REMOVE;
}

void DictationEngine::chooseLanguage(const std::string& tag) {
  chosenLanguage_ = tag;
  if (!rememberLanguage(tag)) g_printerr("ibus-engine-nelo: could not keep the language choice\n");
  if (context_ != nullptr && focused_) context_->showLanguages(languages_, chosenLanguage_);
}

bool DictationEngine::owes(const std::string& field) const {
  return std::any_of(owed_.begin(), owed_.end(),
                     [&](const auto& each) { return each->field == field; });
}

DictationEngine::Run* DictationEngine::current() {
  if (runs_.empty()) return nullptr;
  Run* run = runs_.back().get();
  return run->cancelled || run->run.dictation().ended() ? nullptr : run;
}

std::optional<FieldText> DictationEngine::knownFieldText() const {
  return reportsText_ ? fieldText_ : std::nullopt;
}

std::string DictationEngine::language() const {
  if (chosenLanguage_) return *chosenLanguage_;
  return setup_.language.value_or(host::userLanguage());
}

void DictationEngine::showTranscript() {
  Run* run = current();
  if (context_ == nullptr) return;
  if (run == nullptr || !focusedOn(run->field) || run->run.dictation().transcript.empty()) {
    context_->hidePreedit();
    return;
  }
  context_->showPreedit(
      placeDictation(run->run.dictation().transcript, knownFieldText(), run->spelling));
}

void DictationEngine::showRunStatus(const Run& run) {
  const Dictation& dictation = run.run.dictation();
  std::string status(host::describe(dictation.phase));
  if (dictation.phase == Phase::downloading && dictation.progress) {
    status += " " + std::to_string(int(std::lround(*dictation.progress * 100))) + "%";
  }
  if (run.run.toldToEnd() && dictation.phase != Phase::finalizing) {
    status = "finishing the transcript";
  } else if (dictation.phase == Phase::listening) {
    status += " " + meter(dictation.level) + "   " + describe(setup_.dictationKey) +
              ": done, Escape: cancel";
  }
  show(status);
}

void DictationEngine::show(const std::string& status) {
  if (context_ != nullptr && focused_) context_->showStatus("Nelo: " + status);
}

void DictationEngine::startProbe() {
  if (probe_.joinable()) return;  // one at a time
  // The probe runs on a thread of its own, so the field never waits for it; its end is told
  // through a pipe, since GLib's own locks are beyond the thread checker's sight.
  if (::pipe2(probeDone_, O_CLOEXEC) != 0) return;
  probeStarted_ = true;
  probeWatch_ = g_unix_fd_add(probeDone_[0], GIOCondition(G_IO_IN | G_IO_HUP), onProbeDone, this);
  probe_ = std::thread([this] {
    auto outcome = host::runProbe(setup_.enginePath);
    {
      MutexLock lock(probeLock_);
      probed_ = std::move(outcome);
    }
    const char done = 1;
    while (::write(probeDone_[1], &done, 1) < 0 && errno == EINTR) {
    }
  });
}

gboolean DictationEngine::onProbeDone(gint, GIOCondition, gpointer data) {
  static_cast<DictationEngine*>(data)->onProbed();
  return G_SOURCE_REMOVE;
}

void DictationEngine::endProbe() {
  if (probe_.joinable()) probe_.join();
  if (probeWatch_ != 0) g_source_remove(probeWatch_);
  probeWatch_ = 0;
  for (int& fd : probeDone_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void DictationEngine::onProbed() {
  probeWatch_ = 0;  // its callback returns G_SOURCE_REMOVE
  endProbe();
  std::optional<host::ProbeOutcome> outcome;
  {
    MutexLock lock(probeLock_);
    outcome = std::move(probed_);
    probed_.reset();
  }
  if (!outcome) return;
  if (!outcome->errors.empty()) g_printerr("%s", outcome->errors.c_str());
  if (!outcome->report) {
    g_printerr("ibus-engine-nelo: %s\n", outcome->failure.c_str());
    return;
  }
  languages_ = host::installedLocales(*outcome->report);
  if (context_ != nullptr && focused_) context_->showLanguages(languages_, chosenLanguage_);
}

}  // namespace nelo::ibus
