#include "mail/links.h"

namespace {

enum class LinkState { Start, Keyword, BeforeEquals, AfterEquals, Value };

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ExtractLinks(std::string_view text) {
  std::string out;
  LinkState state = LinkState::Start;
  std::string_view keyword;  // "href" or "src" while one is being read
  std::size_t matched = 0;   // letters of the keyword seen so far
  char quote = 0;

  for (char c : text) {
    switch (state) {
      case LinkState::Start: {
        char l = Lower(c);
        if (l == 'h' || l == 's') {
          keyword = (l == 'h') ? std::string_view("href") : std::string_view("src");
          matched = 1;
          state = LinkState::Keyword;
        }
        break;
      }
      case LinkState::Keyword:
        // A wrong letter is dropped, not taken as the start of a new keyword.
        if (Lower(c) != keyword[matched]) {
          state = LinkState::Start;
        } else if (++matched == keyword.size()) {
          state = LinkState::BeforeEquals;
        }
        break;
      case LinkState::BeforeEquals:
        if (c == '=') {
          state = LinkState::AfterEquals;
        } else if (!IsBlank(c)) {
          state = LinkState::Start;
        }
        break;
      case LinkState::AfterEquals:
        if (c == '"' || c == '\'') {
          quote = c;
          out += '<';
          out += keyword;
          out += '=';
          out += quote;
          state = LinkState::Value;
        } else if (!IsBlank(c)) {
          state = LinkState::Start;
        }
        break;
      case LinkState::Value:
        if (c == quote) {
          out += quote;
          out += '>';
          state = LinkState::Start;
        } else if (c != '\r' && c != '\n') {
          out += c;
        }
        break;
    }
  }
  return out;
}
