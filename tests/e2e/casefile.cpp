/*
 * Turns the text of an end-to-end case into a Case. ParseCase reads one line at a time and picks
 * the directive by its leading word; SplitWords cuts up the arguments where quoting is allowed.
 * Directives with a block pull their body through the same line reader until the marker line, so
 * one cursor and one line counter serve the whole text. Results are added to the Case as they are
 * read, and what was stored before an error stays there.
 */
#include "casefile.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace e2e {

bool StartsWith(const std::string& s, const std::string& prefix) {
  // A text shorter than the prefix simply compares unequal, so no length check is needed.
  return s.compare(0, prefix.size(), prefix) == 0;
}

// Quotes may open and close in the middle of a word: a"b c"d is the single word ab cd. *unclosed
// is only ever set, never cleared, so one flag can collect the result of many calls.
std::vector<std::string> SplitWords(const std::string& s, bool* unclosed) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t') {
      i++;
      continue;
    }
    std::string w;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') {
      if (s[i] != '"') {
        w += s[i++];
        continue;
      }
      i++;  // opening quote
      bool closed = false;
      while (i < s.size()) {
        // A backslash before any other character is kept as it stands, so "\n" inside quotes
        // remains two characters.
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
          w += s[i + 1];
          i += 2;
        } else if (s[i] == '"') {
          i++;
          closed = true;
          break;
        } else {
          w += s[i++];
        }
      }
      if (!closed && unclosed != nullptr) *unclosed = true;
    }
    words.push_back(w);
  }
  return words;
}

namespace {

// An exit status as a case gives it: a decimal number from 0 to 255.
bool ParseExitStatus(const std::string& text, int* status) {
  // At most three characters, all digits: signs and spaces are refused, and std::stoi can neither
  // throw nor overflow.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *status = std::stoi(text);
  return *status <= 255;
}

}  // namespace

bool ParseCase(const std::string& text, Case* c, std::string* error, bool requireAll,
               bool* exitGivenOut) {
  size_t pos = 0;
  int lineNo = 0;
  // A newline at the end of the text does not produce an extra empty line. After a last line
  // without one, pos is one past the size of the text, so it must be compared with >= or < before
  // it is used.
  auto nextLine = [&](std::string* line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    *line = text.substr(pos, end - pos);
    pos = end + 1;
    lineNo++;
    return true;
  };
  // Returns false so that a caller can write "return fail(...)". The number is that of the last
  // line read; for a block that never ends, this is the last line of the text, not the directive.
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  bool exitGiven = false;
  bool unclosed = false;
  auto splitWords = [&unclosed](const std::string& part) { return SplitWords(part, &unclosed); };
  std::string line;
  while (nextLine(&line)) {
    // The flag is tested once per directive line instead of after every split. The test after the
    // loop covers a quote left open when no further line follows.
    if (unclosed) return fail("a quoted word without its closing quote");
    if (line.empty() || line[0] == '#') continue;
    if (line == "stdout:") {
      c->hasStdout = true;
      // The rest of the text is taken verbatim, lines starting with # included, so this section
      // has to come last. The comparison keeps substr from throwing when the text ends right after
      // "stdout:" without a newline.
      c->stdoutText = pos < text.size() ? text.substr(pos) : "";
      break;
    }
    if (line == "arg") {
      c->args.emplace_back();
    } else if (StartsWith(line, "arg ")) {
      // The rest of the line is one argument, spaces and quotes included: "arg a b" passes the
      // single argument "a b". A bare "arg" passes an empty one.
      c->args.push_back(line.substr(4));
    } else if (line == "input") {
      c->input += "\n";
    } else if (StartsWith(line, "input ")) {
      c->input += line.substr(6) + "\n";
    } else if (StartsWith(line, "input-raw ")) {
      // No newline is added, which allows input that ends in the middle of a line; the other two
      // forms always end theirs.
      c->input += line.substr(10);
    } else if (StartsWith(line, "setup ")) {
      std::vector<std::string> words = splitWords(line.substr(6));
      if (words.empty()) return fail("setup without a program");
      c->setup.push_back(words);
    } else if (StartsWith(line, "background ") || StartsWith(line, "check ")) {
      const bool isCheck = StartsWith(line, "check ");
      std::vector<std::string> words = splitWords(line.substr(isCheck ? 6 : 11));
      if (words.empty()) return fail("a program is needed");
      (isCheck ? c->checks : c->background).push_back(words);
    } else if (StartsWith(line, "output ")) {
      // output PROG ARG... <<MARKER, then the program's expected standard output.
      std::vector<std::string> words = splitWords(line.substr(7));
      // At least a program and the marker are needed, and a size below 3 means that nothing
      // follows the "<<".
      if (words.size() < 2 || !StartsWith(words.back(), "<<") || words.back().size() < 3) {
        return fail("expected: output PROG ARG... <<MARKER");
      }
      const std::string marker = words.back().substr(2);
      words.pop_back();
      std::string expected;
      bool closed = false;
      std::string body;
      // Body lines bypass the directive loop, so empty lines and lines starting with # are content
      // here. The marker must be the entire line.
      while (nextLine(&body)) {
        if (body == marker) {
          closed = true;
          break;
        }
        expected += body + "\n";
      }
      if (!closed) return fail("output block without its end marker " + marker);
      c->outputs.emplace_back(words, expected);
    } else if (StartsWith(line, "mode ")) {
      std::vector<std::string> words = splitWords(line.substr(5));
      if (words.size() != 2) return fail("expected: mode PATH OCTAL");
      c->modes.emplace_back(words[0], static_cast<unsigned>(std::stoul(words[1], nullptr, 8)));
    } else if (StartsWith(line, "entries ")) {
      std::vector<std::string> words = splitWords(line.substr(8));
      if (words.size() != 2 || !StartsWith(words[1], "<<") || words[1].size() < 3) {
        return fail("expected: entries DIR <<MARKER");
      }
      const std::string marker = words[1].substr(2);
      // Here path is the folder and content the expected names, one per line.
      ExpectedFile f{words[0], ""};
      bool closed = false;
      std::string body;
      while (nextLine(&body)) {
        if (body == marker) {
          closed = true;
          break;
        }
        f.content += body + "\n";
      }
      if (!closed) return fail("entries block without its end marker " + marker);
      c->entries.push_back(f);
    } else if (line == "terminal" || line == "terminal stderr") {
      c->terminal = line == "terminal" ? STDOUT_FILENO : STDERR_FILENO;
    } else if (StartsWith(line, "replay ") || StartsWith(line, "record ")) {
      std::vector<std::string> words = splitWords(line.substr(7));
      // The third letter tells the two apart: p in "replay", c in "record". Both prefixes are 7
      // characters long, so one substr serves them.
      if (words.size() != 1) return fail("expected: " + line.substr(0, 6) + " FILE");
      (line[2] == 'p' ? c->replayFile : c->recordFile) = words[0];
    } else if (StartsWith(line, "stderr <<") && line.size() > 9) {
      // The marker is the whole rest of the line, without word splitting or quotes. A second
      // stderr block appends to the first.
      const std::string marker = line.substr(9);
      bool closed = false;
      std::string body;
      while (nextLine(&body)) {
        if (body == marker) {
          closed = true;
          break;
        }
        c->stderrText += body + "\n";
      }
      if (!closed) return fail("stderr block without its end marker " + marker);
      c->hasStderr = true;
    } else if (line == "emulator" || StartsWith(line, "emulator ")) {
      c->emulator = true;
      // "emulator" is 8 characters, so the bare word yields an empty rest and no options;
      // otherwise the rest starts with a space that SplitWords skips. Options of repeated lines
      // add up.
      for (const std::string& w : splitWords(line.substr(8)))
        c->emulatorOptions.push_back(w);
    } else if (StartsWith(line, "exit ")) {
      if (!ParseExitStatus(line.substr(5), &c->exitStatus)) {
        return fail("exit N needs a decimal status from 0 to 255: " + line);
      }
      exitGiven = true;
    } else if (StartsWith(line, "bytes ")) {
      // bytes PATH [at OFFSET] <<MARKER, then lines of hexadecimal byte pairs.
      std::vector<std::string> words = splitWords(line.substr(6));
      ExpectedBytes b;
      if (words.size() == 4 && words[1] == "at") {
        // "at 0" is not the same as leaving the offset out: it still turns the whole-file
        // comparison off.
        b.wholeFile = false;
        // Base 0 takes the number's own prefix: 0x10 is 16, and 010 is octal 8.
        b.at = std::stoul(words[2], nullptr, 0);
      } else if (words.size() != 2) {
        return fail("expected: bytes PATH [at OFFSET] <<MARKER");
      }
      const std::string& end = words.back();
      if (!StartsWith(end, "<<") || end.size() < 3) return fail("bytes block without <<MARKER");
      b.path = words[0];
      std::string marker = end.substr(2);
      bool closed = false;
      std::string body;
      while (nextLine(&body)) {
        if (body == marker) {
          closed = true;
          break;
        }
        std::string digits;
        for (char ch : body) {
          if (std::isxdigit(static_cast<unsigned char>(ch))) {
            digits += ch;
          } else if (ch != ' ' && ch != '\t') {
            return fail("bytes block line holds more than hexadecimal pairs: " + body);
          }
        }
        // Spaces may stand anywhere, so "4d5a 90" is three bytes, but a pair cannot continue on
        // the next line.
        if (digits.size() % 2 != 0) return fail("odd number of hexadecimal digits: " + body);
        for (size_t i = 0; i < digits.size(); i += 2)
          b.bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
      }
      if (!closed) return fail("bytes block without its end marker " + marker);
      c->byteChecks.push_back(b);
    } else if (StartsWith(line, "file ") || StartsWith(line, "write ") ||
               StartsWith(line, "pipe ")) {
      bool isWrite = StartsWith(line, "write ");
      bool isPipe = StartsWith(line, "pipe ");
      // "file " and "pipe " are both 5 characters long, "write " is 6.
      std::vector<std::string> words = splitWords(line.substr(isWrite ? 6 : 5));
      if (words.size() != 2 || !StartsWith(words[1], "<<") || words[1].size() < 3) {
        return fail(std::string("expected: ") +
                    (isWrite  ? "write PATH"
                     : isPipe ? "pipe FD"
                              : "file PATH") +
                    " <<MARKER");
      }
      int fd = isPipe ? std::atoi(words[0].c_str()) : -1;
      // std::atoi gives 0 for text that is not a number, and 0 is an accepted descriptor, so the
      // digit test is what refuses a word such as "x".
      if (isPipe && (words[0].find_first_not_of("0123456789") != std::string::npos ||
                     fd == STDOUT_FILENO || fd == STDERR_FILENO || fd > 9)) {
        return fail("pipe FD: descriptor 0 or 3 to 9");
      }
      std::string marker = words[1].substr(2);
      ExpectedFile f{words[0], ""};
      bool closed = false;
      std::string body;
      while (nextLine(&body)) {
        if (body == marker) {
          closed = true;
          break;
        }
        f.content += body + "\n";
      }
      if (!closed) return fail("file block without its end marker " + marker);
      if (isPipe) {
        c->pipes.emplace_back(fd, f.content);
      } else {
        (isWrite ? c->writes : c->files).push_back(f);
      }
    } else {
      return fail("unknown directive: " + line);
    }
  }
  if (unclosed) return fail("a quoted word without its closing quote");
  // Stored before the completeness checks, so the caller gets it even when one of them fails, but
  // not after a format error.
  if (exitGivenOut != nullptr) *exitGivenOut = exitGiven;
  if (!requireAll) return true;
  if (!exitGiven) return fail("no exit status given (exit N)");
  // hasStdout belongs to the Case, so a section from an earlier part satisfies this check, whereas
  // the exit status must be in this text.
  if (!c->hasStdout) return fail("no stdout: section");
  return true;
}

}  // namespace e2e
