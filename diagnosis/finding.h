#pragma once

namespace brenmoor::diagnosis {

// What a diagnosis came to: a pair's, or the interconnect step's.
enum class Finding {
  NoFault,   // every check seen, and each read back what it should
  OneFault,  // one fault of the model fits what was found
  Several,   // several fit equally: the patterns cannot tell them apart
  Outside,   // none fits: more than one fault, or one outside the model
  Unknown,   // some checks were not seen (noise, a silent pod): no guess is made
};

}  // namespace brenmoor::diagnosis
