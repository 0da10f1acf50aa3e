#!/bin/sh
# Speaks the Harvard sentences with three of flite's voices (Debian package flite) into DIR and
# prints corpus lines for them, one voice one speaker. More audio to choose decoder settings on;
# these voices are ones PocketSphinx recognises well.
set -eu
dir=${1:?usage: make-synthetic-corpus.sh DIR}
mkdir -p "$dir"
sentences='the birch canoe slid on the smooth planks
glue the sheet to the dark blue background
it is easy to tell the depth of a well
these days a chicken leg is a rare dish
rice is often served in round bowls
the juice of lemons makes fine punch
the box was thrown beside the parked truck
the hogs were fed chopped corn and garbage
four hours of steady work faced us
a large size in stockings is hard to sell
the boy was there when the sun rose
a rod is used to catch pink salmon
the source of the huge river is the clear spring
kick the ball straight and follow through
help the woman get back to her feet
a pot of tea helps to pass the evening
smoky fires lack flame and heat
the soft cushion broke the fall of the man
the salt breeze came across from the sea
the girl at the booth sold fifty bonds'
for voice in rms awb slt; do
  n=0
  echo "$sentences" | while IFS= read -r sentence; do
    n=$((n + 1))
    file="$dir/$voice-$n.wav"
    flite -voice "$voice" -t "$sentence" -o "$file"
    printf 'flite-%s\t%s\t%s\n' "$voice" "$file" "$sentence"
  done
done
