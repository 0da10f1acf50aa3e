#!/usr/bin/env python3
"""Dictates once with nelo-speech and prints what it reports. Enter (or the end of input) stops.

    python3 dictate.py [path/to/nelo-speech]
"""
import json
import subprocess
import sys
import threading

engine = subprocess.Popen([sys.argv[1] if len(sys.argv) > 1 else "nelo-speech"],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, encoding="utf-8")


def send(command):
    engine.stdin.write(json.dumps(command) + "\n")
    engine.stdin.flush()


def stop_on_enter():
    sys.stdin.readline()
    try:
        send({"cmd": "stop"})
    except (BrokenPipeError, ValueError):  # the engine has ended already
        pass


def describe(event):
    if event["type"] == "state" and "progress" in event:
        return f"state {event['state']} {event['progress']:.0%}"
    if event["type"] == "state":
        return f"state {event['state']}"
    if event["type"] in ("partial", "final"):
        return f"{event['type']} {event['text']}"
    if event["type"] == "error":
        return f"error {event['code']}: {event['message']}"
    return event["type"]


for line in engine.stdout:
    event = json.loads(line)
    if event["type"] == "ready":
        send({"cmd": "start", "contextualStrings": ["Nelo"]})
    elif event.get("state") == "listening":
        threading.Thread(target=stop_on_enter, daemon=True).start()
    if event["type"] != "level":
        print(describe(event), flush=True)
sys.exit(engine.wait())
