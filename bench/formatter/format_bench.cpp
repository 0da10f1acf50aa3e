// What the decoding thread pays to format one result: a volatile text of an utterance in
// progress (the whole utterance so far, formatted again each time) and its final text, with
// the 28 contextual phrases of the phrase measurement as the host's spellings, and without.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text/dictation_formatter.h"

namespace nelo {
namespace {

const std::vector<std::string> kPhrases{"Siobhan Dashwood",
                                        "Thaddeus Nguyen",
                                        "Cassandra Bonaparte",
                                        "ibuprofen",
                                        "gnocchi",
                                        "quinoa",
                                        "Mercurial",
                                        "Ingrid Lindquist",
                                        "amoxicillin",
                                        "bonsai",
                                        "orchids",
                                        "Marguerite Fontaine",
                                        "zinfandel",
                                        "Dalmatian",
                                        "Rotterdam",
                                        "Bartholomew",
                                        "thermostat",
                                        "Dropbox",
                                        "espresso",
                                        "kayak",
                                        "tiramisu",
                                        "Kenji Nakamura",
                                        "Kowalski",
                                        "Ferreira",
                                        "Benedikt",
                                        "Okafor",
                                        "SharePoint",
                                        "prosciutto"};

// An utterance of 12 words (what a pause usually closes) and one of 60 (a speaker who does not
// pause), both with numbers, punctuation and a phrase.
const std::string kShort =
    "send twenty five copies to siobhan dashwood comma please by three thirty pm period";
const std::string kLong =
    "i think we should meet kenji nakamura at three thirty on monday comma and order two "
    "thousand twenty six boxes of espresso period the shipment arrives in rotterdam on the "
    "twenty first of may comma about fifty percent of it by sea new paragraph ask cassandra "
    "bonaparte open parenthesis she knows close parenthesis whether five dollars is fair "
    "question mark then call thaddeus nguyen before eleven o'clock";

void formatResult(benchmark::State& state, const std::string& words, bool phrases) {
  DictationFormatter formatter(writingRulesFor("en-US"),
                               phrases ? kPhrases : std::vector<std::string>{});
  for (auto _ : state) benchmark::DoNotOptimize(formatter.format(words, false));
}

BENCHMARK_CAPTURE(formatResult, words12_phrases28, kShort, true);
BENCHMARK_CAPTURE(formatResult, words12_noPhrases, kShort, false);
BENCHMARK_CAPTURE(formatResult, words60_phrases28, kLong, true);

}  // namespace
}  // namespace nelo

BENCHMARK_MAIN();
