#!/usr/bin/env node
// Dictates once with nelo-speech and prints what it reports. Enter (or the end of
// input) stops.
//   node dictate.js [path/to/nelo-speech]
const { spawn } = require("node:child_process");
const readline = require("node:readline");

const engine = spawn(process.argv[2] || "nelo-speech", [], { stdio: ["pipe", "pipe", "inherit"] });
const send = (command) => engine.stdin.write(JSON.stringify(command) + "\n");
const stop = () => send({ cmd: "stop" });
engine.stdin.on("error", () => {}); // the engine may have ended before we send "stop"

function describe(event) {
  switch (event.type) {
    case "state":
      return "progress" in event
        ? `state ${event.state} ${Math.round(event.progress * 100)}%`
        : `state ${event.state}`;
    case "partial":
    case "final":
      return `${event.type} ${event.text}`;
    case "error":
      return `error ${event.code}: ${event.message}`;
    default:
      return event.type;
  }
}

readline.createInterface({ input: engine.stdout }).on("line", (line) => {
  const event = JSON.parse(line);
  if (event.type === "ready") send({ cmd: "start", contextualStrings: ["Nelo"] });
  if (event.state === "listening") process.stdin.once("data", stop).once("end", stop);
  if (event.type !== "level") console.log(describe(event));
});
engine.on("close", (status) => process.exit(status ?? 1));
