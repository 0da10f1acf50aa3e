#!/usr/bin/env node
// Dictates once with nelo-speech and prints its events (all but the level meter's).
// Enter, or the end of input, stops.   node dictate.js [path/to/nelo-speech]
const { spawn } = require("node:child_process");
const readline = require("node:readline");

const path = process.argv[2] || "nelo-speech";
const engine = spawn(path, [], { stdio: ["pipe", "pipe", "inherit"] });
const send = (command) => engine.stdin.write(JSON.stringify(command) + "\n");
const stop = () => send({ cmd: "stop" });
engine.stdin.on("error", () => {}); // the engine may have ended before we stop it
engine.on("error", (error) => {
  console.error(`cannot start ${path}: ${error.message}`);
  process.exit(1);
});
process.on("SIGINT", () => {
  console.error("interrupted");
  process.exit(130);
});

readline.createInterface({ input: engine.stdout }).on("line", (line) => {
  const event = JSON.parse(line);
  if (event.type === "ready") send({ cmd: "start", contextualStrings: ["Nelo"] });
  if (event.state === "listening") process.stdin.once("data", stop).once("end", stop);
  if (event.type !== "level") console.log(line);
});
engine.on("close", (status) => process.exit(status ?? 1));
