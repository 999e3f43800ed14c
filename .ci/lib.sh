# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What the scripts of .ci share, sourced by each: . "$(dirname "$0")/lib.sh"
#   log TEXT...         a heading in the output, after log_prefix when the script sets one
#   die TEXT...         TEXT on standard error after the script's name, and exit 1
#   install_missing NEED:PACKAGE...
#                       installs with apt-get each PACKAGE whose NEED is missing: a command
#                       on PATH, or an absolute path (a glob) that must match a file
script_name=${0##*/}
log_prefix=${log_prefix:-}

log() { printf '\n=== %s%s\n' "$log_prefix" "$*"; }

die() {
    echo "$script_name: $*" >&2
    exit 1
}

install_missing() {
    local want need package missing=()
    for want in "$@"; do
        need=${want%%:*} package=${want#*:}
        if [[ $need == /* ]]; then
            compgen -G "$need" >/dev/null && continue
        else
            command -v "$need" >/dev/null && continue
        fi
        [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    ((EUID == 0)) || die "needs the Debian packages ${missing[*]}: install them, or run this as root"
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
