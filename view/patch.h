// The context's patch subdivider. Surfaces are not subdivided yet: this holds the
// subdivider's place in the context, with the Init that a new context calls.
#pragma once

class PATCHZERO {
 public:
  // Empties the subdivider's pools and tree.
  void Init() {}
};
