// The short usage of "--help" and the version line of "--version".
#include "init/infoopt.h"

#include <cstdio>
#include <cstring>

#include "pal/linux/linuxpal.h"

namespace {

// The keywords by their execution classes, in the order the classes run; the full help with
// every keyword's arguments is "-h" ("-o -h" for the advanced keywords).
constexpr char kUsage[] =
    "Usage: tamsel [--report FILE] [--lock-wait S] KEYWORD [ARGUMENT...]...\n"
    "       tamsel [--report FILE] [--lock-wait S] @FILE\n"
    "       tamsel --help | --version\n"
    "\n"
    "Lists the Zandri SAS host bus adapters of this host, flashes firmware and boot images,\n"
    "uploads flash regions into files, programs manufacturing data and runs pass/fail tests.\n"
    "Keywords are case-sensitive. The whole command line is checked first; the commands then\n"
    "run class by class in the order below, whatever their order on the line, and the first\n"
    "one that fails stops the run. A keyword marked * is advanced: it needs -o before it.\n"
    "\n"
    "  switches      -o  -s  -debug  -l FILE  -force  -noreset  -devicename*  -h\n"
    "  version       -ver\n"
    "  all adapters  -fwall FILE  -biosall FILE  -resetall*\n"
    "  selection     -c N  -cpci [SEG:]BUS:DEV:FUNC\n"
    "  flash         -f FILE  -reset*  -dflash* FLASHFILE FWFILE\n"
    "  boot, tests   -b FILE  -e* N  -testfw* VERSION  -testbios* VERSION  -testls* PHY RATE\n"
    "                -testlsall*  -testprodid* ID  -testnvram* SIZE  -method* port\n"
    "  programming   -sbr  -sasadd* ADDRESS  -sasaddhi* HIGH  -scanchar* C  -vpd* FILE\n"
    "                -showvpd*  -eth* FILE  -showeth*  -assem* TEXT  -tracer* TEXT\n"
    "  uploads       -ufirmware FILE  -ubios FILE  -umpb* FILE  -unvdata* FILE\n"
    "                -ufwbackup* FILE  -uflash* FILE\n"
    "  listing       -listall  -list  -listallboards  -listsasadd*  -testssid* SSVID:SSDID\n"
    "\n"
    "  -h, -help, -?   the help of every basic keyword; -o -h adds the advanced ones\n"
    "  @FILE           take the keywords and their arguments from FILE (its only argument)\n"
    "  --report FILE   also write a JSON report of the run into FILE (- for standard error)\n"
    "  --lock-wait S   wait up to S seconds (default 60, 0: try once) for another process\n"
    "                  changing the same adapter\n"
    "  --help          this text\n"
    "  --version       the program's name and version\n"
    "\n"
    "Exit status: 0 when every command succeeded, 1 otherwise.\n"
    "The manual page tamsel(8) tells more.\n";

constexpr char kVersion[] = "tamsel (Tamsel) " TAMSEL_VERSION "\n";

}  // namespace

const char* InfoUsageText() {
  return kUsage;
}

INFO_OPTION InfoOptionOf(U16 argc, CHAR** argv) {
  for (U16 i = 1; i < argc; i++) {
    if (argv[i] == nullptr) continue;
    if (std::strcmp(argv[i], "--help") == 0) return INFO_OPTION::HELP;
    if (std::strcmp(argv[i], "--version") == 0) return INFO_OPTION::VERSION;
  }
  return INFO_OPTION::NONE;
}

U8 InfoOptionShow(INFO_OPTION option) {
  const char* text = option == INFO_OPTION::VERSION ? kVersion : kUsage;
  const size_t size = std::strlen(text);
  // A text that did not reach its reader (a full disk, a closed pipe) is no success.
  if (std::fwrite(text, 1, size, stdout) != size || !PalOutputWasWritten()) {
    std::fputs("tamsel: the text could not be written\n", stderr);
    return 1;
  }
  return 0;
}
