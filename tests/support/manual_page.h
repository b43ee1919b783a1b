// A program's --help against its manual page: the options the help names that the page does
// not. The page is read from its source, so that a page and a help that drift apart fail a
// test before they reach anyone.
#pragma once

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ztest {

// Plain scanning rather than std::regex, whose inlined code GCC 12 warns about under the
// sanitizers' optimisation.
inline bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-'; }

// The options a text names: words of one or two dashes and a letter ("-h", "--list-ports")
// that stand alone, not the tail of a word ("zentrova-cli") or a number ("-12.5").
inline std::set<std::string> OptionsNamed(const std::string& text) {
  std::set<std::string> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '-' || (i > 0 && IsWordChar(text[i - 1]))) continue;
    std::size_t j = i + (i + 1 < text.size() && text[i + 1] == '-' ? 2 : 1);
    if (j >= text.size() || text[j] < 'a' || text[j] > 'z') continue;
    std::size_t end = j;
    while (end < text.size() && IsWordChar(text[end])) ++end;
    const std::string word = text.substr(i, end - i);
    // Only lower-case letters, digits and dashes, not ending in a dash.
    bool plain = word.back() != '-';
    for (std::size_t k = j; k < end && plain; ++k) {
      const char c = text[k];
      plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    }
    if (plain) found.insert(word);
    i = end - 1;
  }
  return found;
}

// Every `from` in text replaced by `to`.
inline std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A manual page's source as a reader sees its words: roff's escaped dashes as dashes, its
// font changes left out.
inline std::string ManualPageText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  std::string text = source.str();
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) text = Replaced(text, font, "");
  return Replaced(text, "\\-", "-");
}

// The options of help that the page at path does not name.
inline std::vector<std::string> OptionsMissingFromPage(const std::string& help, const std::string& path) {
  const std::set<std::string> named = OptionsNamed(ManualPageText(path));
  std::vector<std::string> missing;
  for (const std::string& option : OptionsNamed(help)) {
    if (!named.count(option)) missing.push_back(option);
  }
  return missing;
}

}  // namespace ztest
