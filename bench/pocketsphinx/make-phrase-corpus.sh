#!/bin/sh
# Speaks 24 dictation sentences, each with a name or term of phrase-list.txt, and 24 more whose
# terms no pronunciation dictionary holds (their files named "unknown-"), with flite's rms and awb
# voices (Debian package flite) into DIR, and prints corpus lines for them, one voice one
# speaker. The audio that pocketsphinx-phrases measures contextual phrases on.
set -eu
dir=${1:?usage: make-phrase-corpus.sh DIR}
mkdir -p "$dir"
sentences='please forward the invoice to siobhan dashwood
thaddeus nguyen will join the call on friday
ask cassandra bonaparte to review the contract
take two ibuprofen tablets after dinner
we had gnocchi with tomato sauce for lunch
add quinoa to the shopping list
the repository moved from mercurial last year
schedule a meeting with ingrid lindquist tomorrow
the patient is allergic to amoxicillin
remind me to water the bonsai and the orchids
marguerite fontaine is our new designer
bring a bottle of zinfandel to the party
the dalmatian chewed my new shoes
the shipment arrives in rotterdam on tuesday
ask bartholomew to fix the thermostat
upload the photos to dropbox tonight
order more espresso beans for the office
we rented a kayak for the weekend
she made tiramisu for dessert
send the draft to kenji nakamura
call professor kowalski about the lease
the invoice from ferreira was paid
benedikt will present the budget
the nguyen family moved to rotterdam'
unknown='we deploy the service on kubernetes
the grafana dashboard shows the latency
write the terraform plan before lunch
the ansible playbook failed again
she rewrote the app in kotlin
the mockups are in figma
open a jira ticket for the bug
the cache lives in redis
upgrade webpack to the next release
the shop runs on laravel
the new server is written in golang
connect to the office through wireguard
tailscale makes the network simple
send me the link on zulip
install the editor as a flatpak
he compiles everything on gentoo
my laptop runs manjaro now
the analysis is in a jupyter notebook
search the logs in kibana
train the model with keras
ask doctor adeyemi about the results
okonkwo will chair the meeting
tsipras met the ministers in athens
varoufakis wrote a book about debt'
speak() {
  kind=$1
  text=$2
  for voice in rms awb; do
    n=0
    echo "$text" | while IFS= read -r sentence; do
      n=$((n + 1))
      file="$dir/$voice-$kind-$n.wav"
      flite -voice "$voice" -t "$sentence" -o "$file"
      printf 'flite-%s\t%s\t%s\n' "$voice" "$file" "$sentence"
    done
  done
}
speak phrase "$sentences"
speak unknown "$unknown"
