#!/usr/bin/env python3
"""Dictates once with nelo-speech and prints its events (all but the level meter's).
Enter, or the end of input, stops.   python3 dictate.py [path/to/nelo-speech]"""
import json
import subprocess
import sys
import threading

path = sys.argv[1] if len(sys.argv) > 1 else "nelo-speech"
try:
    engine = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              encoding="utf-8")
except OSError as error:
    sys.exit(f"cannot start {path}: {error.strerror}")


def send(command):
    engine.stdin.write(json.dumps(command) + "\n")
    engine.stdin.flush()


def stop_on_enter():
    sys.stdin.readline()
    try:
        send({"cmd": "stop"})
    except (BrokenPipeError, ValueError):  # the engine has ended already
        pass


try:
    for line in engine.stdout:
        event = json.loads(line)
        if event["type"] == "ready":
            send({"cmd": "start", "contextualStrings": ["Nelo"]})
        elif event.get("state") == "listening":
            threading.Thread(target=stop_on_enter, daemon=True).start()
        if event["type"] != "level":
            print(line, end="", flush=True)
except KeyboardInterrupt:
    sys.exit("interrupted")
sys.exit(engine.wait())
