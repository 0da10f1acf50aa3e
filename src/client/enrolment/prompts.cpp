/*
 * Holds the fixed English sentences offered for enrolment and hands out one shared, read-only list
 * of them.
 */
#include "client/enrolment/prompts.h"

namespace nelo::client {

// The list is built on the first call, and later calls return the same object, so the reference
// stays valid until the program's static objects are destroyed. Callers cannot change it and must
// copy it to shuffle or shorten it. The order is the one written here, so an index means the same
// sentence throughout a run.
const std::vector<std::string>& enrolmentPrompts() {
  // Sentences are in lower case, without digits or punctuation, their words parted by single
  // spaces, which is also how keptRecordings joins the words of a dictation. A new sentence should
  // keep to that form, so "9" is written "nine" and "let's" becomes "let us". Each needs its
  // comma: C++ joins neighbouring string literals, so a forgotten one would silently fuse two
  // sentences into a single prompt.
  static const std::vector<std::string> prompts = {
      "please call me back when you get home",
      "the weather is much warmer than it was yesterday",
      "i need to buy bread milk and eggs on the way",
      "could you send me the report before the meeting",
      "we watched a good movie with our friends last night",
      "my brother lives in a small town near the river",
      "the children played outside until it got dark",
      "turn left at the next corner and park behind the shop",
      "she reads the newspaper every morning with her coffee",
      "how much does a ticket to the city cost",
      "the train was late again because of the snow",
      "remember to water the plants while we are away",
      "he fixed the broken chair with glue and a few nails",
      "this soup tastes better with a little more salt",
      "let us meet for lunch on thursday at noon",
      "the dog barked loudly at the mail carrier",
      "i usually go jogging in the park before work",
      "they painted the kitchen a bright shade of yellow",
      "our flight leaves early so we should pack tonight",
      "the doctor said i should drink more water",
      "can you help me carry these heavy boxes upstairs",
      "the museum is closed on mondays during the winter",
      "my phone battery died in the middle of the call",
      "we planted tomatoes and beans in the garden",
      "the teacher asked the students to read the first chapter",
      "please write your name and address on this form",
      "i think the store opens at nine in the morning",
      "the cat is sleeping on the warm blanket by the window",
      "he forgot his umbrella and got wet in the rain",
      "we are going to visit my grandmother this weekend",
      "the bank sent me a letter about my account",
      "there is a strange noise coming from the car engine",
      "she sings in a choir every sunday evening",
      "the price of gas went up again this month",
      "i would like a cup of tea with lemon please",
      "the kids built a huge snowman in the yard",
      "you can find the keys in the top drawer of the desk",
      "the baby finally fell asleep after a long day",
      "thank you for the lovely flowers and the kind note",
      "the hotel room had a beautiful view of the ocean",
      "our neighbors are throwing a party on saturday",
      "the judge will hear both sides of the story",
      "please check the oven so the cookies do not burn",
      "a young boy found a wallet and gave it back",
  };
  return prompts;
}

}  // namespace nelo::client
