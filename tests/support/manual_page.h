// A program's --help against its manual page: the options the help names that the page does
// not. The page is read from its source, so that a page and a help that drift apart fail a
// test before they reach anyone.
#pragma once

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ztest {

// The options a text names: words of one or two dashes and a letter ("-h", "--list-ports")
// that stand alone, not the tail of a word ("zentrova-cli") or a number ("-12.5").
inline std::set<std::string> OptionsNamed(const std::string& text) {
  static const std::regex kOption(R"((?:^|[^A-Za-z0-9_\-])(--?[a-z](?:[a-z0-9\-]*[a-z0-9])?)(?![A-Za-z0-9_\-]))");
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kOption); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1].str());
  }
  return found;
}

// A manual page's source as a reader sees its words: roff's escaped dashes as dashes, its
// font changes left out.
inline std::string ManualPageText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  std::string text = std::regex_replace(source.str(), std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(text, std::regex(R"(\\-)"), "-");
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
