#!/usr/bin/env python3
"""Speaker enrolment from end to end on a private virtual microphone.

A flite voice reads the prompts that `nelo-dictate --enrol` shows; the adapted model must then
be in place and serve a dictation; a second enrolment whose training tool writes a damaged model
must fail, name its log, and leave that model untouched; a third, given up with Ctrl-C while a
training tool runs, must stop that tool and change nothing either. With keeping turned on
(`--learn on`) the dictation must be kept; learning from it (`--learn now`) must refuse an
update that does no better than the personal model on the dictations held back, and
`--learn off` must delete what was kept.

usage: enrolment_e2e.py BUILD_DIR
"""
import hashlib
import json
import os
import pathlib
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BUILD = pathlib.Path(sys.argv[1]).resolve()
DICTATE = BUILD / "src" / "nelo-dictate"
ENGINE = BUILD / "src" / "nelo-speech"
SPHINXTRAIN = pathlib.Path("/usr/lib/sphinxtrain")
GENERAL = pathlib.Path("/usr/share/pocketsphinx/model/en-us/en-us")
VOICE = "slt"
# Few and short prompts keep the cost down: two readings of about three seconds each, then one
# adaptation (four decodes of the one held-back prompt).
PROMPTS = 2
# Only a hang reaches these.
STEP_LIMIT = 240


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def pactl(*args):
    return subprocess.run(["pactl", *args], check=True, capture_output=True, text=True).stdout.strip()


class Microphone:
    """A sink to play into and a capture source remapped from its monitor, ours alone."""

    def __init__(self):
        tag = "enrol%d" % os.getpid()
        self.sink = tag + "feed"
        self.source = tag + "mic"
        self.modules = [
            pactl("load-module", "module-null-sink", "sink_name=" + self.sink, "format=s16le",
                  "rate=48000", "channels=2", "norewinds=1"),
        ]
        self.modules.append(pactl("load-module", "module-remap-source", "source_name=" + self.source,
                                  "master=%s.monitor" % self.sink, "format=s16le", "rate=48000",
                                  "channels=1"))

    def say(self, text, folder):
        wav = folder / "say.wav"
        subprocess.run(["flite", "-voice", VOICE, "-t", text, "-o", str(wav)], check=True)
        subprocess.run(["paplay", "-d", self.sink, str(wav)], check=True)

    def close(self):
        for module in reversed(self.modules):
            subprocess.run(["pactl", "unload-module", module], capture_output=True)


class Lines:
    """The lines a child writes on standard output, read with a time limit."""

    def __init__(self, process):
        self.process = process
        self.pending = b""
        self.seen = []

    def next(self, limit=STEP_LIMIT):
        deadline = time.monotonic() + limit
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                fail("no line within %d s; seen: %s" % (limit, self.seen[-5:]))
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    return None
                self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        text = line.decode()
        self.seen.append(text)
        return text

    def until(self, predicate):
        while True:
            line = self.next()
            if line is None:
                return None
            if predicate(line):
                return line


def enrol(env, microphone, folder, prompts, after_readings=None, engine=ENGINE):
    """Runs nelo-dictate --enrol, reading every prompt, then `after_readings(process, lines)`;
    its exit status and output."""
    process = subprocess.Popen(
        [str(DICTATE), "--enrol", "--locale", "en-US", "--device", microphone.source,
         "--prompts", str(prompts), "--engine", str(engine)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    lines = Lines(process)
    for _ in range(prompts):
        prompt = lines.until(lambda line: line.startswith("prompt "))
        if prompt is None:
            break
        if lines.until(lambda line: line == "listening") is None:
            break
        microphone.say(prompt.split(": ", 1)[1], folder)
        time.sleep(0.3)  # the tail of the sound is still on its way through the server
        process.stdin.write(b"\n")
        process.stdin.flush()
    if after_readings:
        after_readings(process, lines)
    while lines.next() is not None:
        pass
    status = process.wait(timeout=STEP_LIMIT)
    errors = process.stderr.read().decode()
    return status, "\n".join(lines.seen), errors


def dictate(env, microphone, folder, text):
    """One dictation through the engine's protocol; its final transcript."""
    process = subprocess.Popen([str(ENGINE), "--locale", "en-US", "--device", microphone.source],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, env=env)
    lines = Lines(process)
    lines.until(lambda line: json.loads(line)["type"] == "ready")
    process.stdin.write(b'{"cmd":"start"}\n')
    process.stdin.flush()
    lines.until(lambda line: json.loads(line).get("state") == "listening")
    microphone.say(text, folder)
    time.sleep(1.0)
    process.stdin.write(b'{"cmd":"stop"}\n')
    process.stdin.flush()
    final = lines.until(lambda line: json.loads(line)["type"] in ("final", "error"))
    process.wait(timeout=STEP_LIMIT)
    return json.loads(final) if final else {}


def cmninit(model):
    """The cepstral mean a decoder starts from with this acoustic model."""
    for line in (model / "feat.params").read_text().splitlines():
        if line.startswith("-cmninit "):
            return line.split()[1]
    return None


def digest(folder):
    hashes = hashlib.sha256()
    for path in sorted(folder.rglob("*")):
        if path.is_file():
            hashes.update(path.name.encode() + path.read_bytes())
    return hashes.hexdigest()


def tools_with(folder, name, script):
    """sphinxtrain's tools in `folder`, but with the shell script `script` as the tool `name`."""
    folder.mkdir()
    for tool in SPHINXTRAIN.iterdir():
        if tool.name != name:
            (folder / tool.name).symlink_to(tool)
    (folder / name).write_text("#!/bin/sh\n" + script)
    (folder / name).chmod(0o755)
    return folder


def damaged_tools(folder):
    """An MLLR step that writes garbage for the means."""
    return tools_with(folder / "sphinxtrain", "mllr_transform",
                      "while [ $# -gt 0 ]; do [ \"$1\" = -outmeanfn ] && out=$2; shift; done\n"
                      "head -c 4096 /dev/urandom > \"$out\"\n")


def hanging_tools(folder):
    """A counting step that never ends on its own."""
    return tools_with(folder / "hanging", "bw", "exec sleep 613\n")


def interrupt_in_training(process, lines):
    """Ctrl-C once the counting step has begun."""
    if lines.until(lambda line: line.startswith("adapting: ") and "(MLLR)" in line) is None:
        fail("the adaptation never reached MLLR")
    time.sleep(0.5)
    if not tool_running():
        fail("the hanging training tool did not start")
    process.send_signal(signal.SIGINT)


def learn(env, what, engine=ENGINE):
    """nelo-dictate --learn WHAT; its exit status and what it wrote."""
    done = subprocess.run([str(DICTATE), "--learn", what, "--locale", "en-US", "--engine",
                           str(engine)], env=env, capture_output=True, text=True,
                          timeout=STEP_LIMIT)
    print(done.stdout, done.stderr, sep="\n", flush=True)
    return done.returncode, done.stdout + done.stderr


def undo(env):
    """nelo-dictate --enrol --undo; its exit status and what it wrote."""
    done = subprocess.run([str(DICTATE), "--enrol", "--undo", "--locale", "en-US"], env=env,
                          capture_output=True, text=True, timeout=STEP_LIMIT)
    print(done.stdout, done.stderr, sep="\n", flush=True)
    return done.returncode, done.stdout + done.stderr


# The replay tool's stand-in. The real one measures the speech's mean, and decodes with the
# personal model under MODELS (as PERSONAL says: "real", or exactly the words KEPT) and with any
# other model but the general one (as OTHERS says: "real", or one word never said); the general
# model hears thirty words never said, so it never does better. Enrolment with two prompts then
# keeps a profile whatever the general model would have made of the one held back; and learning
# from kept dictations makes an update better than the general model but worse than the
# personal one.
FAVOURING_REPLAY = r"""#!/bin/sh
previous=; recordings=; mean=
for argument; do
  case $previous in
    --output) output=$argument ;;
    --acoustic-model) hmm=$argument ;;
    --dictionary|--language-model|--tag|--parent|--mean-cache) ;;
    *) case $argument in
         --speech-mean) mean=yes ;;
         --*) ;;
         *) recordings="$recordings $argument" ;;
       esac ;;
  esac
  previous=$argument
done
[ -n "$mean" ] && exec REAL "$@"
case $(readlink -f "$hmm/means") in
  MODELS/*) heard="PERSONAL" ;;
  GENERAL/*) heard="WRONGS" ;;
  *) heard="OTHERS" ;;
esac
[ "$heard" = real ] && exec REAL "$@"
for recording in $recordings; do
  echo "{\"recording\": \"$recording\", \"heard\": \"$heard\"}"
done > "$output"
echo '{"mean": [0]}' >> "$output"
"""


def engine_favouring(folder, models, personal="real", others="real"):
    """An engine whose replay tool is FAVOURING_REPLAY."""
    for sub in ("src", "libexec/nelo-speech"):
        (folder / sub).mkdir(parents=True)
    (folder / "src" / "nelo-speech").symlink_to(ENGINE)
    real = BUILD / "libexec" / "nelo-speech"
    for helper in real.iterdir():
        if helper.name != "nelo-speech-replay":
            (folder / "libexec" / "nelo-speech" / helper.name).symlink_to(helper)
    script = folder / "libexec" / "nelo-speech" / "nelo-speech-replay"
    script.write_text(FAVOURING_REPLAY.replace("REAL", str(real / "nelo-speech-replay"))
                      .replace("MODELS", str(models)).replace("GENERAL", str(GENERAL.resolve()))
                      .replace("PERSONAL", personal).replace("OTHERS", others)
                      .replace("WRONGS", " ".join(["wrong"] * 30)))
    script.chmod(0o755)
    return folder / "src" / "nelo-speech"


def tool_running():
    return subprocess.run(["pgrep", "-f", "sleep 613"], capture_output=True).returncode == 0


def main():
    for program in (DICTATE, ENGINE, shutil.which("flite"), SPHINXTRAIN / "bw"):
        if not program or not pathlib.Path(program).exists():
            fail("missing %s (scripts/setup.sh installs flite and sphinxtrain)" % program)
    with tempfile.TemporaryDirectory(prefix="nelo-enrol-test-") as temporary:
        folder = pathlib.Path(temporary)
        env = dict(os.environ, XDG_DATA_HOME=str(folder / "data"),
                   XDG_CACHE_HOME=str(folder / "cache"), TMPDIR=str(folder))
        env.pop("NELO_SPHINXTRAIN_DIR", None)
        models = folder / "data" / "nelo-speech" / "models"
        microphone = Microphone()
        try:
            status, output, errors = enrol(env, microphone, folder, PROMPTS,
                                           engine=engine_favouring(folder / "enrolling", models))
            print(output, errors, sep="\n", flush=True)
            if status != 0:
                fail("enrolment ended with status %d" % status)
            profile = models / "en-US"
            if not (profile / "en-us" / "feat.params").exists():
                fail("no personal model in " + str(profile))
            if cmninit(profile / "en-us") in (None, cmninit(GENERAL)):
                fail("the personal model holds no stored mean of its own")
            trials = folder / "data" / "nelo-speech" / "trials"
            if not (trials / "en-US").is_dir() or (trials / "en-US").stat().st_mode & 0o077:
                fail("the new profile is not on trial, in a folder of the user's alone")

            # The engine must take the personal model: it keeps that model's mean afterwards.
            # Keeping is on, so the dictation is kept too.
            status, output = learn(env, "on")
            kept = folder / "data" / "nelo-speech" / "dictations" / "en-US"
            if status != 0 or not kept.is_dir():
                fail("--learn on ended with status %d and made no folder" % status)
            final = dictate(env, microphone, folder, "the children played outside")
            print("dictation:", final, flush=True)
            if final.get("type") != "final" or "children" not in final.get("text", ""):
                fail("the dictation with the personal model heard %s" % final)
            if not (folder / "cache" / "nelo-speech" / "cepstral-mean-en-US-user").exists():
                fail("the dictation did not use the personal model")
            # Its first dictation is judged by the general model, in the background.
            verdict = trials / "en-US.json"
            for _ in range(STEP_LIMIT * 10):
                if verdict.exists():
                    break
                time.sleep(0.1)
            if not verdict.exists() or verdict.stat().st_mode & 0o077:
                fail("no verdict of the user's alone on the first dictation: %s" %
                     [p.name for p in trials.iterdir()])
            judged = json.loads(verdict.read_text())
            print("verdict:", judged, flush=True)
            if judged["farWorse"] or "children" not in judged["heard"]:
                fail("the judge found a profile that heard the dictation well far worse")
            if [p.name for p in trials.iterdir()] != ["en-US.json"]:
                fail("the judge left the dictation's audio or the trial behind: %s" %
                     [p.name for p in trials.iterdir()])
            pairs = sorted(kept.glob("*.txt"))
            if len(pairs) != 1 or "children" not in pairs[0].read_text() or \
                    not pairs[0].with_suffix(".wav").exists():
                fail("the dictation was not kept: %s" % [p.name for p in kept.iterdir()])
            status, output = learn(env, "now")
            if status != 1 or "learning needs at least 20" not in output:
                fail("learning from one sentence did not say it needs more")

            # A damaged adaptation leaves the model in place.
            before = digest(profile)
            env["NELO_SPHINXTRAIN_DIR"] = str(damaged_tools(folder))
            status, output, errors = enrol(env, microphone, folder, PROMPTS)
            print(output, errors, sep="\n", flush=True)
            if status == 0:
                fail("an enrolment with a damaged model succeeded")
            log = next((word.strip("()") for word in errors.split() if word.endswith(".log)")), None)
            if not log or not pathlib.Path(log).exists():
                fail("the error names no log that exists: " + errors)
            if pathlib.Path(log).stat().st_mode & 0o077 or \
                    pathlib.Path(log).parent.stat().st_mode & 0o077:
                fail("the log and its folder are not the user's alone: " + log)
            if digest(profile) != before:
                fail("a damaged adaptation changed the personal model")
            if any(path.name.startswith(".en-US.new") for path in models.iterdir()):
                fail("a half-written profile was left behind")

            # Ctrl-C while a training tool runs: the tool stops, and nothing changes.
            env["NELO_SPHINXTRAIN_DIR"] = str(hanging_tools(folder))
            earlier = set(folder.iterdir())
            started = time.monotonic()
            status, output, errors = enrol(env, microphone, folder, PROMPTS,
                                           after_readings=interrupt_in_training)
            print(output, errors, sep="\n", flush=True)
            if status != 1 or "enrolment given up; nothing changed" not in output:
                fail("Ctrl-C during adaptation ended with status %d" % status)
            if tool_running():
                fail("the training tool still runs after Ctrl-C")
            if time.monotonic() - started > 120:
                fail("Ctrl-C did not stop the adaptation")  # only a hang gets here
            if digest(profile) != before:
                fail("an enrolment given up changed the personal model")
            if any(path.name.startswith(".en-US.new") for path in models.iterdir()):
                fail("an enrolment given up left a half-written profile behind")
            if any(path.name.startswith("nelo-enrol-") for path in set(folder.iterdir()) - earlier):
                fail("an enrolment given up left its recordings behind")

            # Learning from dictations keeps nothing that does worse than the personal model.
            for i in range(20):
                for suffix in (".txt", ".wav"):
                    shutil.copy(pairs[0].with_suffix(suffix), kept / ("copy%02d%s" % (i, suffix)))
            # One recording damaged on disk is left out, by name, and the rest are learned from.
            (kept / "damaged.txt").write_text(pairs[0].read_text())
            (kept / "damaged.wav").write_bytes(b"RIFF")
            env.pop("NELO_SPHINXTRAIN_DIR")
            favouring = engine_favouring(folder / "learning", models,
                                         personal=" ".join(pairs[0].read_text().split()),
                                         others="wrong")
            status, output = learn(env, "now", favouring)
            if "left out, damaged: damaged.wav" not in output:
                fail("learning did not name the damaged recording")
            if status != 1 or "and the model you use now" not in output or \
                    "so it was not kept" not in output:
                fail("an update worse than the personal model was not refused (status %d)" % status)
            if digest(profile) != before:
                fail("a refused update changed the personal model")
            # Its working folder keeps only the tools' logs, which a failure would name.
            copies = [path for work in kept.glob(".learning-*") for path in work.rglob("*")
                      if path.is_file() and path.suffix != ".log"]
            if copies:
                fail("learning left copies of the dictations: %s" % copies[:5])
            status, output = learn(env, "off")
            if status != 0 or kept.exists():
                fail("--learn off left the kept dictations")

            # Undo says which model the engine will use: the general one, then the profile again,
            # and the general one when the profile is there but damaged.
            status, output = undo(env)
            if status != 0 or "the general model" not in output or "is in use" not in output:
                fail("the first undo did not say the general model is in use")
            status, output = undo(env)
            if status != 0 or "your personal model in " + str(profile) + " is in use" not in output:
                fail("the second undo did not say the personal model is in use")
            means = profile / "en-us" / "means"
            means.write_bytes(means.read_bytes()[:1000])
            status, output = undo(env)
            status, output = undo(env)
            if "the general model" not in output or "is damaged (en-us/means has 1000 bytes" \
                    not in output:
                fail("undo back to a damaged profile did not say the general model is in use")
        finally:
            microphone.close()
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
