"""A private desktop session for the input method: an X server (Xvfb), a session bus, an
ibus-daemon that knows only the component files it is given (the system's, and ours for the
engine under test), and the
GTK entry window of entry_window.py typing through it. HOME and the XDG folders live in a
temporary folder, so no user's IBus configuration or nelo-speech settings are read or written.
Shared by the end-to-end test and the benchmark.

Each wait has a deadline: a hang fails the run instead of holding it."""
import json
import os
import pathlib
import select
import shutil
import signal
import subprocess
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
# The displays kept for this work on a shared machine.
DISPLAYS = range(71, 80)
STEP_LIMIT = 20


class Failure(Exception):
    pass


def wait_for(predicate, limit=STEP_LIMIT, what="a condition", pause=0.02):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(pause)
    raise Failure("timed out waiting for " + what)


def recording_streams():
    """The recording streams of clients on the audio server PULSE_SERVER names (not the
    virtual microphone's own, which a module holds)."""
    out = subprocess.run(["pactl", "list", "short", "source-outputs"], check=True,
                         capture_output=True, text=True, timeout=10).stdout
    return [line for line in out.splitlines() if len(line.split("\t")) > 2
            and line.split("\t")[2] != "-"]


class Window:
    """The entry window: commands in, events out."""

    def __init__(self, env):
        self.process = subprocess.Popen(
            ["/usr/bin/python3", str(HERE / "entry_window.py")], env=env, text=True,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.events = []
        self.buffer = ""

    def command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        word = line.split(" ", 1)[0]
        self.until(lambda e: e["event"] == "done" and e["command"] == word, start=len(self.events))

    def poll(self, timeout=0.0):
        """Reads the events that have arrived, waiting at most `timeout` for the first."""
        fd = self.process.stdout.fileno()
        got = []
        while select.select([fd], [], [], timeout)[0]:
            chunk = os.read(fd, 65536).decode()
            if not chunk:
                raise Failure("the entry window ended")
            self.buffer += chunk
            while "\n" in self.buffer:
                line, self.buffer = self.buffer.split("\n", 1)
                event = json.loads(line)
                self.events.append(event)
                got.append(event)
            timeout = 0.0
        return got

    def until(self, predicate, limit=STEP_LIMIT, start=None, what="an event"):
        """The first event from `start` on (by default, the next one) that satisfies
        `predicate`."""
        at = len(self.events) if start is None else start
        deadline = time.monotonic() + limit
        while True:
            while at < len(self.events):
                if predicate(self.events[at]):
                    return self.events[at]
                at += 1
            left = deadline - time.monotonic()
            if left <= 0:
                raise Failure("timed out waiting for " + what)
            self.poll(min(left, 0.5))

    def text(self, entry):
        """The entry's text as its last "changed" event told."""
        for event in reversed(self.events):
            if event["event"] == "changed" and event["entry"] == entry:
                return event["text"]
        return ""

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.flush()
                self.process.wait(timeout=5)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()


class Session:
    """The whole session, with the engine selected in the window's entry."""

    def __init__(self, build, engine_args=()):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="nelo-ibus-"))
        self.processes = []
        self.window = None
        self.ibus_pid = None
        self.dbus_pid = None
        try:
            self._start(pathlib.Path(build).resolve(), list(engine_args))
        except BaseException:
            self.close()
            raise

    def _start(self, build, engine_args):
        home = self.folder / "home"
        runtime = self.folder / "runtime"
        for folder in (home / ".config", home / ".cache", home / ".local/share", runtime):
            folder.mkdir(parents=True)
        runtime.chmod(0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "GTK_", "QT_", "IBUS_", "WAYLAND"))}
        env.update(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                   XDG_CACHE_HOME=str(home / ".cache"), XDG_DATA_HOME=str(home / ".local/share"),
                   XDG_RUNTIME_DIR=str(runtime), LANG="en_US.UTF-8", NO_AT_BRIDGE="1")
        self.config = home / ".config" / "nelo-speech"

        self.display = self._start_x(env)
        env["DISPLAY"] = ":%d" % self.display

        out = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1"], env=env, check=True, capture_output=True,
                             text=True, timeout=STEP_LIMIT).stdout.split()
        env["DBUS_SESSION_BUS_ADDRESS"], self.dbus_pid = out[0], int(out[1])

        components = self.folder / "components"
        components.mkdir()
        exec_line = " ".join([str(build / "src" / "ibus-engine-nelo"), "--ibus", *engine_args])
        template = (build / "src" / "ibus" / "nelo.xml").read_text()
        start = template.index("<exec>") + len("<exec>")
        (components / "nelo.xml").write_text(
            template[:start] + exec_line + template[template.index("</exec>"):])
        # The system's components, but for a nelo.xml of its own (a package's, or the one
        # scripts/setup.sh writes for a build): the daemon knows the engine under test only.
        for system in pathlib.Path("/usr/share/ibus/component").glob("*.xml"):
            if system.name != "nelo.xml":
                (components / system.name).symlink_to(system)
        ibus_env = dict(env, IBUS_COMPONENT_PATH=str(components))
        subprocess.run(["ibus-daemon", "--daemonize", "--xim", "--replace", "--panel=disable"],
                       env=ibus_env, check=True, timeout=STEP_LIMIT, stderr=subprocess.DEVNULL)
        self.env = env
        self.ibus_pid = wait_for(self._ibus_daemon_pid, what="ibus-daemon's address file")
        wait_for(lambda: "nelo" in self.ibus("list-engine"), what="IBus to list the engine")

        self.window = Window(dict(env, GTK_IM_MODULE="ibus"))
        self.window.until(lambda e: e["event"] == "ready", what="the entry window")
        # The entry's input context reaches the daemon within a second of the window showing.
        wait_for(lambda: self.select_engine(), what="the engine to be selected")

    def _start_x(self, env):
        for display in DISPLAYS:
            if os.path.exists("/tmp/.X%d-lock" % display):
                continue
            process = subprocess.Popen(["Xvfb", ":%d" % display, "-nolisten", "tcp",
                                        "-screen", "0", "800x200x24"], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            socket = "/tmp/.X11-unix/X%d" % display
            deadline = time.monotonic() + STEP_LIMIT
            while process.poll() is None and not os.path.exists(socket):
                if time.monotonic() > deadline:
                    break
                time.sleep(0.02)
            if process.poll() is None and os.path.exists(socket):
                self.processes.append(process)
                return display
            process.kill()
            process.wait()
        raise Failure("no free X display among :%d to :%d" % (DISPLAYS[0], DISPLAYS[-1]))

    def _ibus_daemon_pid(self):
        folder = pathlib.Path(self.env["XDG_CONFIG_HOME"]) / "ibus" / "bus"
        for file in folder.glob("*-unix-%d" % self.display):
            for line in file.read_text().splitlines():
                if line.startswith("IBUS_DAEMON_PID="):
                    return int(line.split("=", 1)[1])
        return None

    def ibus(self, *args):
        result = subprocess.run(["ibus", *args], env=self.env, capture_output=True, text=True,
                                timeout=STEP_LIMIT)
        return result.stdout.strip()

    def select_engine(self):
        self.ibus("engine", "nelo")
        return self.ibus("engine") == "nelo"

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.env, check=True,
                       timeout=STEP_LIMIT)

    def close(self):
        if self.window is not None:
            self.window.close()
        for pid in (self.ibus_pid, self.dbus_pid):
            if pid:
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in self.processes:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
