# Shared by the Windows build and test scripts.

# Where the parts built once per machine are kept.
lv_win_cache() {
  local dir=${XDG_CACHE_HOME:-$HOME/.cache}/lumivane
  mkdir -p "$dir"
  echo "$dir"
}

# lv_start_cached_build NAME VERSION: sets $prefix to NAME's folder in the cache and, when it
# was built there already, prints it and ends the script; otherwise empties it and sets $work to
# a temporary folder that goes when the script ends.
lv_start_cached_build() {
  prefix=$(lv_win_cache)/$1-mingw-${2//:/_}
  if [ -e "$prefix/.done" ]; then
    echo "$prefix"
    exit 0
  fi
  rm -rf "$prefix"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# Debian's 64-bit Wine loader.
lv_wine64() {
  if [ -x /usr/lib/wine/wine64 ]; then echo /usr/lib/wine/wine64; else command -v wine64 || command -v wine; fi
}

# Wine's settings for every program the tests run: a prefix of its own, no Mono or Gecko
# (Debian has neither, and Wine would offer to download them), no debug chatter, the FFmpeg
# DLLs on the search path, and the loopback guard preloaded into Wine's own processes: the
# Wine server makes the connects of its programs, so it must carry the guard too.
lv_wine_environment() {
  export WINEPREFIX=${LV_WINEPREFIX:-$(lv_win_cache)/wineprefix}
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ -n "${LV_WINE_DLL_PATH:-}" ]; then export WINEPATH=$LV_WINE_DLL_PATH; fi
  if [ -n "${LV_LOOPBACK_GUARD:-}" ]; then export LD_PRELOAD=$LV_LOOPBACK_GUARD; fi
  # Wine asks for a display only when a program opens a window; none of these does.
  unset DISPLAY WAYLAND_DISPLAY
}
