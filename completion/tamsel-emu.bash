# bash completion for tamsel-emu                               -*- shell-script -*-

_tamsel_emu() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="init add run replay capture show fault set unset blob help"
  COMPREPLY=()
  if [[ $COMP_CWORD -eq 1 ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
    return
  fi
  local cmd=${COMP_WORDS[1]} i
  # After "run DIR ... --" the rest is a command line of its own.
  if [[ $cmd == run || $cmd == replay ]]; then
    for ((i = 2; i < COMP_CWORD; i++)); do
      if [[ ${COMP_WORDS[i]} == -- ]]; then
        if [[ $i -eq $((COMP_CWORD - 1)) ]]; then
          mapfile -t COMPREPLY < <(compgen -c -- "$cur")
        else
          compopt -o default 2>/dev/null
        fi
        return
      fi
    done
  fi
  case $prev in
    --transcript | --record | --file)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --node)
      mapfile -t COMPREPLY < <(compgen -W "/dev/vorn2ctl_fd /dev/vorn2ctl /dev/hpvsactl /dev/vorn3ctl" -- "$cur")
      return ;;
    --profile)
      mapfile -t COMPREPLY < <(compgen -W "it ir empty" -- "$cur")
      return ;;
    --ioctl)
      mapfile -t COMPREPLY < <(compgen -W "info command reset map any" -- "$cur")
      return ;;
    --signal)
      mapfile -t COMPREPLY < <(compgen -W "SIGINT SIGTERM SIGHUP" -- "$cur")
      return ;;
    --ioc | --device-id | --revision | --subsystem | --pci | --vendor | --driver-version | \
      --adapter | --errno | --open-errno | --nth | --from | --hex | --at)
      return ;;
  esac
  local opts="--help"
  case $cmd in
    init) opts+=" --empty" ;;
    add) opts+=" --node --ioc --device-id --revision --subsystem --pci --vendor --driver-version --profile" ;;
    run) opts+=" --transcript --record --" ;;
    replay) opts+=" --" ;;
    capture) opts+=" --node --ioc" ;;
    show) opts+=" --json" ;;
    fault) opts+=" --clear --node --open-errno --adapter --ioctl --errno --signal --once --nth --from --dead" ;;
    set | unset) opts+=" --adapter" ;;
    blob) opts+=" --adapter --file --hex --erase --at" ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
  elif [[ $cmd == replay ]]; then
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  else
    compopt -o dirnames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
  fi
}
complete -F _tamsel_emu tamsel-emu
