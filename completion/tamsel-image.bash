# bash completion for tamsel-image                             -*- shell-script -*-

_tamsel_image() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  if [[ $COMP_CWORD -eq 1 ]]; then
    mapfile -t COMPREPLY < <(compgen -W "firmware boot flash vpd eth inspect help --help --version" -- "$cur")
    return
  fi
  case $prev in
    --out | --image-out | --firmware | --backup | --boot | --mpb)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --as)
      mapfile -t COMPREPLY < <(compgen -W "firmware boot flash vpd eth" -- "$cur")
      return ;;
    --style)
      mapfile -t COMPREPLY < <(compgen -W "lines equals oneline" -- "$cur")
      return ;;
    --product-id | --vendor-id | --fw-version | --nvdata-version | --tesk-version | \
      --package-version | --device | --nvdata | --extra | --name | --vendor-name | \
      --package-name | --body-size | --spoil | --x86 | --efi | --fcode | --image | --app | \
      --set-device | --region | --id | --serial | --keyword | --reserved | --host | --flags | \
      --media | --mac | --ip | --mask | --gateway | --dns1 | --dns2)
      return ;;
  esac
  local opts="--help"
  case ${COMP_WORDS[1]} in
    firmware) opts+=" --out --it --ir --product-id --vendor-id --fw-version --nvdata-version --tesk-version --package-version --device --nvdata --no-nvdata --extra --name --vendor-name --package-name --body-size --no-init --no-bootloader --no-devices --spoil" ;;
    boot) opts+=" --out --x86 --efi --fcode --image --app --device --set-device --spoil" ;;
    flash) opts+=" --out --firmware --backup --boot --mpb --region --spoil" ;;
    vpd) opts+=" --out --image-out --id --serial --keyword --reserved --style --no-end-tag --no-comments --no-checksum" ;;
    eth) opts+=" --out --host --flags --media --mac --ip --mask --gateway --dns1 --dns2 --ipv6" ;;
    inspect) opts+=" --as --json" ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
  else
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -F _tamsel_image tamsel-image
