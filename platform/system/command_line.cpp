/*
 * Walks the string once, building each word while tracking whether it is inside quotes, where
 * blanks do not end a word.
 */
#include "platform/system/command_line.h"

namespace platform {

std::vector<std::string> SplitCommandLine(const char* parameters) {
  std::vector<std::string> words;
  if (parameters == nullptr) return words;
  const char* p = parameters;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    std::string word;
    bool quoted = false;
    while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t backslashes = 0;
        while (*p == '\\') ++backslashes, ++p;
        if (*p == '"') {
          // 2n backslashes and a quote: n backslashes, the quote toggles;
          // 2n+1: n backslashes and a literal quote.
          word.append(backslashes / 2, '\\');
          // With an even count the quote is left unread, and the next turn of the loop deals with
          // it.
          if (backslashes % 2 == 1) {
            word.push_back('"');
            ++p;
          }
        } else {
          word.append(backslashes, '\\');
        }
      } else if (*p == '"') {
        // Inside quotes a doubled quote is one literal quote and quoting goes on: "a""b" gives
        // a"b.
        if (quoted && p[1] == '"') {
          word.push_back('"');
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        word.push_back(*p++);
      }
    }
    // Pushed even when empty, so a bare "" still passes an empty argument.
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace platform
