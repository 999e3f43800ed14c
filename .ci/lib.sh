# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What the scripts of .ci share, sourced by each: . "$(dirname "$0")/lib.sh"
#   log TEXT...         a heading in the output, after log_prefix when the script sets one
#   die TEXT...         TEXT on standard error after the script's name, and exit 1
#   install_missing NEED:PACKAGE...
#                       installs with apt-get each PACKAGE whose NEED is missing: a command
#                       on PATH, or an absolute path (a glob) that must match a file
#   need_node MAJOR     node of version MAJOR or later, and npm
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

# Debian's nodejs and npm where they are missing; where that node is older than MAJOR (Debian
# 12's is 18, and the npm package asks for 20), the npm registry's node package, installed
# globally: its node goes into /usr/local/bin, ahead of Debian's on PATH.
need_node() {
    local want=$1 major
    install_missing node:nodejs npm:npm
    major=$(node -p 'process.versions.node.split(".")[0]')
    ((major >= want)) && return 0
    ((EUID == 0)) || die "needs Node.js $want or later, not $(node --version): install it, or run this as root"
    log "installing Node.js $want from the npm registry, in place of $(node --version)"
    npm install --global --no-audit --no-fund "node@$want"
    hash -r
    major=$(node -p 'process.versions.node.split(".")[0]')
    ((major >= want)) || die "node is $(node --version) after installing node@$want"
}
