// A text the person reads, in both of the program's languages: the window, the chart and the
// command line's report all pick theirs the same way.
#pragma once

struct Bilingual {
  const char* ru;
  const char* en;

  // The text of language: 0 Russian, 1 English; nullptr for any other number, which picks no
  // text (the window then leaves what it shows as it was).
  constexpr const char* In(int language) const {
    if (language == 0) return ru;
    if (language == 1) return en;
    return nullptr;
  }
};
