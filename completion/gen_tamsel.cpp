// Writes the bash completion of tamsel from the program's own keyword table, so the completion
// offers exactly the keywords the parser accepts and completes file names where a keyword takes
// a file.
//
//   tamsel-completion-gen OUTPUT
#include <cstdio>
#include <string>

#include "intrfc/comline.h"

namespace {

// "file" or "word" for each argument of a keyword, separated by spaces.
std::string ArgumentKinds(U32 argClass) {
  std::string kinds;
  const U32 count = argClass & PARAM_NUM_MASK;
  for (U32 i = 0; i < count; ++i) {
    const U32 desc = (argClass >> (PARAM_ONE_SHIFT * (i + 1))) & PARAM_DESC_MASK;
    if (!kinds.empty()) kinds += ' ';
    kinds += (desc & PARAM_TYPE_MASK) == PARAM_TYPE_FILE ? "file" : "word";
  }
  return kinds;
}

// Keywords whose string argument names a file all the same.
constexpr const char* kFileStrings[] = {"-l"};  // the log file

// The options taken off the command line before the keywords are parsed: the run report (a
// file) and the two that answer alone.
constexpr const char* kOptions[] = {"--report", "--lock-wait", "--help", "--version"};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tamsel-completion-gen OUTPUT\n");
    return 2;
  }
  std::string keywords, cases;
  for (const STRING_OPCODE_MAP& row : OpCodeStrMap) {
    if (row.opcode == 0) break;  // the end row
    const std::string word(row.opString);
    // Keywords are plain words of the form -name (and "-?"); anything else would need quoting.
    for (char c : word)
      if (!(c == '-' || c == '?' || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
        std::fprintf(stderr, "tamsel-completion-gen: keyword %s needs quoting\n", word.c_str());
        return 1;
      }
    keywords += (keywords.empty() ? "" : " ") + word;
    std::string kinds = ArgumentKinds(row.argClass);
    for (const char* k : kFileStrings)
      if (word == k) kinds = "file";
    if (!kinds.empty()) cases += "      '" + word + "') args=(" + kinds + ") ;;\n";
  }
  for (const char* option : kOptions)
    keywords += std::string(" ") + option;
  cases += "      '--report') args=(file) ;;\n";
  cases += "      '--lock-wait') args=(word) ;;\n";
  std::string script =
      "# bash completion for tamsel                                  -*- shell-script -*-\n"
      "# Generated from tamsel's keyword table; do not edit.\n"
      "\n"
      "_tamsel() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} i w\n"
      "  local -a args=() pending=()\n"
      "  COMPREPLY=()\n"
      "  # A single @FILE argument names a response file.\n"
      "  if [[ $COMP_CWORD -eq 1 && $cur == @* ]]; then\n"
      "    mapfile -t COMPREPLY < <(compgen -f -- \"${cur#@}\" | sed 's/^/@/')\n"
      "    return\n"
      "  fi\n"
      "  # The arguments still owed to the last keyword before the cursor.\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    w=${COMP_WORDS[i]}\n"
      "    if [[ ${#pending[@]} -gt 0 ]]; then\n"
      "      pending=(\"${pending[@]:1}\")\n"
      "      continue\n"
      "    fi\n"
      "    args=()\n"
      "    case $w in\n" +
      cases +
      "    esac\n"
      "    pending=(\"${args[@]}\")\n"
      "  done\n"
      "  if [[ ${#pending[@]} -gt 0 ]]; then\n"
      "    if [[ ${pending[0]} == file ]]; then\n"
      "      compopt -o filenames 2>/dev/null\n"
      "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
      "    fi\n"
      "    return\n"
      "  fi\n"
      "  mapfile -t COMPREPLY < <(compgen -W '" +
      keywords +
      "' -- \"$cur\")\n"
      "}\n"
      "complete -F _tamsel tamsel\n";
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool ok = std::fputs(script.c_str(), out) >= 0;
  if (std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "tamsel-completion-gen: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
